/*
 * Writes a crosstab as one XML document in two steps. crosstab_XML_header comes first: it writes
 * the declaration, the measures and the column axis, and leaves the Document and Tables elements
 * open. writeXMLYBreak then adds the row axis with the measure values and closes both elements.
 * Dimensions before run.u belong to the row axis, those from run.u on to the column axis, and
 * cells are taken in groups of run.M.
 */
#include "crosstab/xtab_xml.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "crosstab/xtab_layout.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/page_head.h"

std::string xtab_xml_text(std::string_view text) {
    std::string plain(text);
    // This has to come before the escape, which would turn the "&" of "&semi" into an entity, so
    // that the mark would no longer be found. "A&semiB" becomes "A;B".
    replacesemibyfix(plain);
    return html_escape_text(plain);
}

int buildXMLSimpleTag(OutputStream* xml, std::string_view tag) {
    if (!xml) return 0;
    // The tag goes out as given, so any data inside it must already have passed through
    // xtab_xml_text.
    xml->write(tag);
    xml->put('\n');
    return 0;
}

int buildXTabXMLHeader(RunContext* ctx, OutputStream* xml) {
    std::string charset = ctx->charset.empty() ? "ISO-8859-1" : ctx->charset;
    // Written straight to the stream, so xml must not be null here, although the tag helper
    // accepts that.
    xml->write("<?xml version=\"1.0\" encoding=\"" + xtab_xml_text(charset) + "\" ?>");
    buildXMLSimpleTag(xml, "<Document>");
    buildXMLSimpleTag(xml, "<Tables>");
    return 0;
}

int buildXTabXMLTail(RunContext*, OutputStream* xml) {
    buildXMLSimpleTag(xml, "</Tables>");
    buildXMLSimpleTag(xml, "</Document>");
    return 0;
}

int writeMeasureHeader(RunContext*, OutputStream* xml, const XTabRun& run) {
    buildXMLSimpleTag(xml, "<AllMeasure>");
    for (int m = 0; m < run.M; ++m) {
        // The same number, counted from 0, stands in the Measure attribute of each data cell and
        // ties the value to its name.
        buildXMLSimpleTag(xml, "<Measure Index=\"" + std::to_string(m) + "\">");
        buildXMLSimpleTag(xml, "<Header>");
        xml->write(xtab_xml_text(run.shape->measure_names[m]));
        buildXMLSimpleTag(xml, "</Header>");
        buildXMLSimpleTag(xml, "</Measure>");
    }
    buildXMLSimpleTag(xml, "</AllMeasure>");
    return 0;
}

namespace {

std::string break_tag(int level, long index, const std::string& name, const std::string& value) {
    return "<Break Level=\"" + std::to_string(level) + "\" Index=\"" + std::to_string(index) + "\" Name=\"" +
           xtab_xml_text(name) + "\" Value=\"" + xtab_xml_text(value) + "\">";
}

void dimension_columns(OutputStream* xml, const XTabRun& run, int first, int end) {
    buildXMLSimpleTag(xml, "<AllColumn>");
    for (int d = first; d < end; ++d) {
        // Index restarts at 0 on each axis: with first = 2, dimension 3 gets Index 1.
        buildXMLSimpleTag(xml, "<Column Index=\"" + std::to_string(d - first) + "\">");
        buildXMLSimpleTag(xml, "<Name>" + xtab_xml_text(run.shape->dim_names[d]) + "</Name>");
        buildXMLSimpleTag(xml, "</Column>");
    }
    buildXMLSimpleTag(xml, "</AllColumn>");
}

// The crosstab as plain text, for whoever looks at the working folder.
void write_trace(const XTabRun& run) {
    const XTabShape& s = *run.shape;
    std::string t = "nx: " + std::to_string(s.col_dims) + "\nny: " + std::to_string(s.row_dims) +
                    "\nndims: " + std::to_string(s.dims) + "\n";
    for (int d = 0; d < s.dims; ++d) {
        // Row dimensions come first in the shape, and levels count from 1 on each axis: with
        // row_dims = 2, dimension 2 is horizontal level 1.
        bool row = d < s.row_dims;
        t += std::string(row ? "\nVertical Axis Level " : "\nHorizontal Axis Level ") +
             std::to_string(row ? d + 1 : d - s.row_dims + 1) + "\n";
        for (const auto& v : s.values[d]) t += "\t" + v;
    }
    for (int d = 0; d < s.dims; ++d) t += "\nVertical Axis Level " + std::to_string(d + 1) + "\n";
    t += "\nMeasure Value";
    t += "\n\tNumber of Measures: " + std::to_string(s.cells.size()) + "\n";
    for (const XTabCell& c : s.cells)
        t += "\tLoc: " + print_fixed(c.key, 0, 6) + " Row: " + std::to_string(c.row_position) +
             "  Value: " + print_fixed(c.value, 0, 6) + "\n";
    // The trace is an extra: when the file can't be opened, or is a symbolic link, the XML is
    // written without it.
    int fd = ::open("test.out", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < t.size()) {
        // A write may take fewer bytes than asked for, so the loop goes on from done. An error
        // ends it and leaves the trace short.
        ssize_t n = ::write(fd, t.data() + done, t.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace

int printBreakLevel(OutputStream* xml, int dimension, int end, int level, const XTabRun& run) {
    if (dimension >= end) return 0;
    const XTabShape& s = *run.shape;
    // Each value encloses all breaks of the deeper dimensions: 2 values over 3 give 2 outer breaks
    // with 3 inner ones each, 8 in all. A dimension without values writes nothing and ends the
    // descent.
    for (long k = 0; k < static_cast<long>(s.values[dimension].size()); ++k) {
        buildXMLSimpleTag(xml, break_tag(level, k, s.dim_names[dimension], s.values[dimension][k]));
        printBreakLevel(xml, dimension + 1, end, level + 1, run);
        buildXMLSimpleTag(xml, "</Break>");
    }
    return 0;
}

int crosstab_XML_header(RunContext* ctx, OutputStream* xml, XTabRun& run) {
    buildXTabXMLHeader(ctx, xml);
    writeMeasureHeader(ctx, xml, run);
    buildXMLSimpleTag(xml, "<XDimension>");
    dimension_columns(xml, run, run.u, run.shape->dims);
    buildXMLSimpleTag(xml, "<AllBreak>");
    printBreakLevel(xml, run.u, run.shape->dims, 1, run);
    buildXMLSimpleTag(xml, "</AllBreak>");
    buildXMLSimpleTag(xml, "</XDimension>");
    return 0;
}

int getBreakPosition(uint64_t row, double key, const XTabRun& run, std::vector<long>* rows,
                     std::vector<long>* cols) {
    *rows = xtab_row_positions(run, row);
    const XTabShape& s = *run.shape;
    // The column part of the key is taken apart from the last dimension, which varies fastest.
    // With run.M = 2, run.K = 6 and counts 2 and 3, key 10 gives 5; 5 % 3 = 2, then 5 / 3 = 1, so
    // cols is {1, 2}.
    uint64_t col = static_cast<uint64_t>(key / run.M) % static_cast<uint64_t>(run.K);
    cols->assign(s.col_dims, 0);
    for (int j = s.col_dims - 1; j >= 0; --j) {
        // At least 1, since a count of 0 would divide by zero.
        uint64_t c = static_cast<uint64_t>(std::max<long>(1, s.counts[run.u + j]));
        (*cols)[j] = static_cast<long>(col % c);
        col /= c;
    }
    return 0;
}

int writeXMLMeasureData(RunContext*, OutputStream* xml, size_t first, const XTabRun& run,
                        const std::vector<long>& cols) {
    std::string dim;
    // Indices {1, 2} become "1:2".
    for (size_t j = 0; j < cols.size(); ++j) dim += (j ? ":" : "") + std::to_string(cols[j]);
    xml->write("<Row Index=\"0\">");
    for (int m = 0; m < run.M; ++m) {
        double v = first + m < run.shape->cells.size() ? run.shape->cells[first + m].value : kXtabNull;
        xml->write("<Cell Index=\"" + std::to_string(m) + "\" Measure=\"" + std::to_string(m) + "\" Dim=\"" + dim +
                   "\">");
        // A missing value (no row, or a formula that failed) stays empty.
        if (!test_crosstab_null(v)) xml->write(print_fixed(v, 0, 6));
        xml->write("</Cell>");
    }
    xml->write("</Row>");
    return 0;
}

int writeXMLYBreak(RunContext* ctx, OutputStream* xml, XTabRun& run) {
    if (ctx->out_type != 11 || !xml) return 0;
    write_trace(run);
    const XTabShape& s = *run.shape;
    buildXMLSimpleTag(xml, "<YDimension>");
    buildXMLSimpleTag(xml, "<AllBreak>");
    dimension_columns(xml, run, 0, run.u);
    std::vector<long> previous, rows, cols;
    bool data_open = false;
    for (size_t g = 0; g + run.M <= s.cells.size(); g += run.M) {
        const XTabCell& first = s.cells[g];
        getBreakPosition(first.row_position, first.key, run, &rows, &cols);
        // The outermost row level that differs from the group before; -1 keeps the open breaks and
        // adds another Row to the same Data element.
        int changed = -1;
        if (previous.empty()) changed = 0;
        else
            for (int d = 0; d < run.u; ++d)
                if (rows[d] != previous[d]) {
                    changed = d;
                    break;
                }
        if (changed >= 0) {
            if (data_open) xml->write("</Data>");
            xml->put('\n');
            // Levels from changed inward are closed and reopened, outer ones stay open. With three
            // levels, {0,1,2} followed by {0,2,0} gives changed = 1, so two breaks close and two
            // open.
            if (!previous.empty())
                for (int d = changed; d < run.u; ++d) buildXMLSimpleTag(xml, "</Break>");
            for (int d = changed; d < run.u; ++d)
                buildXMLSimpleTag(xml, break_tag(d + 1, 1, s.dim_names[d], s.values[d][rows[d]]));
            xml->write("<Data>");
            data_open = true;
        }
        writeXMLMeasureData(ctx, xml, g, run, cols);
        previous = rows;
    }
    if (data_open) {
        xml->write("</Data>\n");
        for (int d = 0; d < run.u; ++d) buildXMLSimpleTag(xml, "</Break>");
    }
    buildXMLSimpleTag(xml, "</AllBreak>");
    buildXMLSimpleTag(xml, "</YDimension>");
    buildXTabXMLTail(ctx, xml);
    return 0;
}
