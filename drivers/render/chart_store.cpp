/*
 * Turns the lines of a chart data file into a dense array of cells and writes that array out with
 * its axes. set_rdb_inline splits the lines into dimension texts and measures and hands them to
 * create_chart_dim, which numbers the distinct texts, computes the cell of each row and writes the
 * result. Output goes one of two ways: parameters in the page plus one values file, or a file per
 * axis plus arguments appended to the image script. The dimension texts are views into the lines
 * held by set_rdb_inline, so those strings must stay unchanged until the writing is done.
 */
#include "render/chart_store.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>

#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "core/text_utils.h"
#include "render/applet_lines.h"
#include "render/chart_applet.h"
#include "render/image_chart.h"
#include "render/page_head.h"

long add_field(std::vector<DimValueList>& lists, int dimension, std::string_view text) {
    DimValueList& list = lists[dimension];
    // The current list length is offered as the new index, and try_emplace ignores it when the
    // text is already there. An index is therefore also the text's position in values: "A", "B",
    // "A" give 0, 1, 0.
    auto [it, added] = list.index.try_emplace(text, static_cast<long>(list.values.size()));
    if (added) list.values.push_back(text);
    return it->second;
}

void swapfield(std::vector<std::string_view>& values, long i, long j) { std::swap(values[i], values[j]); }

std::string convertFloatToString(double value, int decimals) {
    if (decimals < 0) decimals = 2;
    std::string text = print_fixed(value, 0, decimals);
    size_t point = text.find('.');
    // The decimals go all together or not at all: 12.00 becomes "12", but 12.50 stays "12.50".
    if (point != std::string::npos && text.find_first_not_of('0', point + 1) == std::string::npos) text.resize(point);
    return text;
}

namespace {

constexpr std::string_view kNoAxis4 = "Error: VEXO-0103: Internal error, axis4 is not defined correctly\n";

// Decimals of the values by the y-axis format code.
int value_decimals(int yformat) {
    // Codes 17 to 28 run in groups of three with 3, 4 and 5 decimals, so 20 gives 3, 21 gives 4
    // and 22 gives 5.
    switch (yformat) {
    case 17: case 20: case 23: case 26: return 3;
    case 18: case 21: case 24: case 27: return 4;
    case 19: case 22: case 25: case 28: return 5;
    default: return 2;
    }
}

// The folder of an image chart's files under the document root.
std::string image_folder(const RunContext* ctx) {
    // Temporary output takes precedence over the compound and frame cases. Each result ends in
    // '/', because callers append the file name directly.
    const std::string& doc = doc_root(ctx);
    if (ctx->tmp_output) return doc + "/morvelta/tmp/";
    if (ctx->in_compound || ctx->in_frame) return doc + "/morvelta/user/" + ctx->user + "/html/";
    return doc + "/morvelta/user/" + ctx->user + "/chart/";
}

// A name that becomes part of a file name: '/' and '\' written as '_'.
std::string file_name_part(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '/' || c == '\\') c = '_';
    return out;
}

void script_write(RunContext* ctx, std::string_view text) {
    if (ctx->image_script) ctx->image_script->write(text);
}

// An axis value or name for an applet parameter: "&semi" back to ';', then
// the escapes of applet texts (';' becomes "&semi" again), then the script
// string's escapes on wrapped lines.
std::string axis_text(std::string_view value, std::string_view prefix) {
    // An empty prefix means the line goes into the page as it is; otherwise the text ends up
    // inside a script string and needs the second escaping. The "&semi" form is undone first so
    // that the applet escaping sees the real ';'.
    std::string text(value);
    replacesemibyfix(text);
    text = htmlEscSpecChar(text);
    return prefix.empty() ? text : js_string_escape(text);
}

// The axis parameters of the applet: one per list, the measures last.
void write_applet_axes(RunContext* ctx, OutputStream* page, const std::vector<std::vector<std::string_view>>& lists,
                       const std::vector<std::string>& names) {
    std::string prefix, suffix;
    applet_line_wrappers(ctx, prefix, suffix);
    const int n = static_cast<int>(lists.size()) - 1;
    for (int d = 0; d <= n; ++d) {
        // Axis numbers run against the list order: with two dimensions, list 0 is axis3, list 1 is
        // axis2 and the measures, which come last, are axis1.
        std::string line = prefix + "<param name=axis" + std::to_string(n + 1 - d) + " value=\"" +
                           axis_text(names[d], prefix) + ';';
        const auto& values = lists[d];
        for (size_t i = 0; i < values.size(); ++i) {
            line += axis_text(values[i], prefix);
            // Leaving before the separator keeps the last value free of a trailing ';'. An empty
            // list leaves just the name and its ';'.
            if (i + 1 == values.size()) break;
            line += ';';
            // Breaks long parameters after values 10, 20 and so on, counted from 0. On wrapped
            // lines the script string has to be closed and joined to a new one, since it cannot
            // run over a line end.
            if (i > 0 && i % 10 == 0) line += prefix.empty() ? "\n" : "' + \n'";
        }
        line += "\">" + suffix + "\n";
        page->write(line);
    }
}

int cannot_open(RunContext* ctx) { return set_error(ctx, catalogue_text(ctx, "SQ0940") + "\n"); }

// Image chart: one file per list (name and values, no line end) and their
// "@" arguments, measures first.
int write_image_axes(RunContext* ctx, const std::vector<std::vector<std::string_view>>& lists,
                     const std::vector<std::string>& names, int part) {
    const int n = static_cast<int>(lists.size()) - 1;
    std::vector<std::string> paths(n + 1);
    for (int d = 0; d <= n; ++d) {
        paths[d] = get_image_dim_file(ctx, names[d], part);
        auto file = OutputStream::open(paths[d], "w", 0, 0644);
        if (!file) return cannot_open(ctx);
        file->write(names[d]);
        file->put(';');
        for (size_t i = 0; i < lists[d].size(); ++i) {
            if (i > 0) file->put(';');
            file->write(lists[d][i]);
        }
        if (file->close() != 0) return cannot_open(ctx);
    }
    // The arguments are written only after all axis files are closed, so a file that fails leaves
    // no partial argument list in the script. Going down from n puts the measures first, then the
    // last dimension, then the earlier ones.
    for (int d = n; d >= 0; --d) script_write(ctx, shell_double_quoted("@" + paths[d]) + " ");
    return 0;
}

}  // namespace

std::string chart_values_path(const RunContext* ctx) {
    const std::string& doc = doc_root(ctx);
    if (ctx->tmp_output) return doc + "/morvelta/tmp/" + ctx->output_name + ".dat";
    return doc + "/morvelta/user/" + ctx->user + "/chart/" + ctx->output_name + ".dat";
}

std::string get_image_dim_file(RunContext* ctx, std::string_view dim_name, int part) {
    // For output "rep", part 0 and dimension "A/B" the name is "rep__0_A_B.dat"; the values file
    // beside it is "rep__0.dat".
    return image_folder(ctx) + ctx->output_name + "__" + std::to_string(part) + "_" + file_name_part(dim_name) + ".dat";
}

int create_chart_dim(RunContext* ctx, OutputStream* page, CreateDimInput& in) {
    const int n = in.dims, m = in.measures;
    // At least one dimension is required. Zero rows or zero measures pass and lead to a store of 0
    // cells and an empty values file.
    if (n <= 0 || m < 0 || in.rows < 0) return -1;
    const bool image = ctx->gen_image != 0;
    try {
        std::vector<DimValueList> lists(n);
        // The list positions are kept per row because a cell position depends on the final list
        // lengths, which are known only after the last row has been read.
        std::vector<long> indexes(static_cast<size_t>(in.rows) * n);
        for (long r = 0; r < in.rows; ++r)
            for (int d = 0; d < n; ++d) {
                const size_t at = static_cast<size_t>(r) * n + d;
                indexes[at] = add_field(lists, d, in.row_texts[at]);
            }
        // The cell count in 64 bits, refused past the store's limit.
        uint64_t cells = static_cast<uint64_t>(m);
        std::vector<uint64_t> counts(n);
        for (int d = 0; d < n; ++d) {
            counts[d] = lists[d].values.size();
            // Dividing the limit avoids an overflowing product, and the test for 0 avoids a
            // division by zero. With 3 measures and lists of 5000 and 2000, cells is 15000 after
            // the first; 16777216 / 2000 is 8388, so the second is refused.
            if (counts[d] > 0 && cells > kChartCellMax / counts[d]) return -1;
            cells *= counts[d];
        }
        if (cells > kChartCellMax) return -1;
        std::vector<uint64_t> positions(static_cast<size_t>(in.rows));
        for (long r = 0; r < in.rows; ++r) {
            uint64_t p = 0;
            // With list lengths 3 and 4 and indexes 2 and 1 this gives (0 * 3 + 2) * 4 + 1 = 9.
            // With two measures, the second one then lands in cell 9 * 2 + 1 = 19 of 24.
            for (int d = 0; d < n; ++d) p = p * counts[d] + static_cast<uint64_t>(indexes[static_cast<size_t>(r) * n + d]);
            positions[r] = p;
        }
        indexes = {};
        std::vector<double> values(cells, 0.0);
        // Cells start as valid zeros, so a combination of dimension values that no row has is
        // written as "0", not as "NULL".
        std::vector<char> valid(cells, 1);
        for (long r = 0; r < in.rows; ++r)
            for (int k = 0; k < m; ++k) {
                const size_t at = static_cast<size_t>(positions[r] * m + k);
                const size_t from = static_cast<size_t>(r) * m + k;
                // Rows with the same dimension texts share a cell, and the later row replaces the
                // earlier one; nothing is summed.
                values[at] = in.row_measures[from];
                if (in.valid) valid[at] = (*in.valid)[from];
            }

        std::vector<std::vector<std::string_view>> axes(n + 1);
        std::vector<std::string> names(in.dim_names);
        // Copies the views, not the texts, so the lists can be cleared below while the axes still
        // point into the caller's row store.
        for (int d = 0; d < n; ++d) axes[d] = lists[d].values;
        for (const std::string& name : in.measure_names) axes[n].push_back(name);
        names.push_back(in.axis_label);
        lists.clear();

        const int decimals = value_decimals(ctx->yformat);
        if (!image) {
            write_applet_axes(ctx, page, axes, names);
            auto file = OutputStream::open(chart_values_path(ctx), "w", 0, 0644);
            if (!file) return cannot_open(ctx);
            if (!ctx->combo_chart) {
                write_param(ctx, page, "values", "@" + ctx->output_name + ".dat", false);
                // This is the web path of the folder that chart_values_path writes to; change both
                // together.
                std::string path = ctx->tmp_output ? "/vexorbl/morvelta/tmp/" : "/vexorbl/morvelta/user/" + ctx->user + "/chart/";
                write_param(ctx, page, "path", path, false);
            }
            std::string text;
            for (uint64_t c = 0; c < cells; ++c) {
                // Separators stand only between values here, whereas the image branch below ends
                // every value with ';'. The test is on c because text is emptied after each flush.
                if (c > 0) text += ';';
                text += valid[c] ? convertFloatToString(values[c], decimals) : "NULL";
                // Writing in pieces of about 64 KB keeps the buffer small even for a store of
                // millions of cells.
                if (text.size() >= 65536) {
                    file->write(text);
                    text.clear();
                }
            }
            file->write(text);
            if (file->close() != 0) return cannot_open(ctx);
            return 0;
        }

        const std::string values_path = image_folder(ctx) + ctx->output_name + "__" + std::to_string(in.part) + ".dat";
        auto file = OutputStream::open(values_path, "w", 0, 0644);
        if (!file) return cannot_open(ctx);
        // The axis arguments must reach the script before the rest of the command line, which is
        // appended further down.
        if (write_image_axes(ctx, axes, names, in.part) != 0) return -1;
        if (!ctx->combo_chart) script_write(ctx, "- - ");
        std::string text;
        for (uint64_t c = 0; c < cells; ++c) {
            text += valid[c] ? convertFloatToString(values[c], decimals) : "NULL";
            text += ';';
            if (text.size() >= 65536) {
                file->write(text);
                text.clear();
            }
        }
        file->write(text);
        if (file->close() != 0) return cannot_open(ctx);
        ImageSize size = image_size(ctx);
        // The line end is written only here, once the values file has closed without error. The
        // axis order agrees with the "axisorder" of set_rdb_inline for one and two dimensions.
        script_write(ctx, shell_double_quoted("@" + values_path) + (n == 1 ? " \"2,1\"" : " \"3,1,2\"") +
                              " - \"0,1,2\" " + shell_double_quoted(size.width) + " " +
                              shell_double_quoted(size.height) + " >" + shell_double_quoted(image_log_path(ctx)) +
                              " 2>&1\n");
        return 0;
    } catch (const std::bad_alloc&) {
        // No error text is set, just as for a store over the limit; set_rdb_inline takes that as
        // the sign to report SQ0911.
        return -1;
    }
}

namespace {

// The short name of an axis setting: its text before the first ';', after
// its last '.'; `fallback` when it begins with ';'.
std::string axis_name(std::string_view setting, const char* fallback) {
    // "T1.REGION;x" gives "REGION", ";x" gives the fallback, and an empty setting gives an empty
    // name.
    if (!setting.empty() && setting[0] == ';') return fallback;
    std::string_view text = setting.substr(0, setting.find(';'));
    size_t dot = text.rfind('.');
    if (dot != std::string_view::npos) text = text.substr(dot + 1);
    return std::string(text);
}

// At most `limit` ';' fields of a line (the last ends at its own ';').
void split_fields(std::string_view line, std::vector<std::string_view>& fields, size_t limit) {
    // The fields are views into the line, so the line must outlive them. "a;b;" gives "a", "b" and
    // an empty third field.
    fields.clear();
    size_t start = 0;
    while (fields.size() < limit) {
        size_t semi = line.find(';', start);
        if (semi == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, semi - start));
        start = semi + 1;
    }
}

// Clears the setting in its destructor, so each return and each exception leaves axis4 empty.
struct Axis4Clear {
    RunContext* ctx;
    ~Axis4Clear() { ctx->axis4.clear(); }
};

}  // namespace

int set_rdb_inline(OutputStream* page, const std::string& data_path, long rows, RunContext* ctx, int part) {
    Axis4Clear clear_axis4{ctx};
    try {
        CreateDimInput in;
        in.part = part;
        // The first item names the measure axis and the others name the measures:
        // "Amount;Sales;Cost" gives the label "Amount" and two measures.
        std::vector<std::string> axis2 = split_items(ctx->axis2, ';', 16);
        if (!axis2.empty()) in.axis_label = axis2[0];
        for (size_t i = 1; i < axis2.size() && i <= 15; ++i) in.measure_names.push_back(axis2[i]);
        in.measures = static_cast<int>(in.measure_names.size());

        in.dim_names.push_back(axis_name(ctx->axis1, "Axis1"));
        // The order axis1, axis3, axis4 fixes the dimension numbers, and so also which field of a
        // data line belongs to which dimension.
        if (!ctx->axis3.empty()) in.dim_names.push_back(axis_name(ctx->axis3, "Axis3"));
        if (!ctx->axis4.empty()) {
            std::vector<std::string> extra = split_items(ctx->axis4, ';', 7);
            if (std::all_of(extra.begin(), extra.end(), [](const std::string& item) { return item.empty(); }))
                return set_error(ctx, kNoAxis4);
            for (auto& name : extra) in.dim_names.push_back(name);
        }
        const int n = static_cast<int>(in.dim_names.size());
        const int m = in.measures;
        in.dims = n;

        std::ifstream data(data_path, std::ios::binary);
        std::vector<std::string> lines;
        lines.reserve(static_cast<size_t>(rows > 0 ? rows : 0));
        std::string line;
        while (std::getline(data, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        data.close();
        // A file that cannot be opened yields no lines and so ends up here as well, unless rows is
        // 0.
        if (static_cast<long>(lines.size()) != rows)
            return set_error(ctx, catalogue_text(ctx, "SQ0912", {static_cast<long long>(rows),
                                                                 static_cast<long long>(lines.size())}) + "\n");

        std::vector<char> valid;
        in.rows = rows;
        in.row_texts.reserve(static_cast<size_t>(rows) * n);
        in.row_measures.reserve(static_cast<size_t>(rows) * m);
        valid.reserve(static_cast<size_t>(rows) * m);
        std::vector<std::string_view> fields;
        for (const std::string& text : lines) {
            // The limit of 24 matches the item limits above: one axis1, one axis3, seven axis4
            // items and fifteen measures.
            split_fields(text, fields, 24);
            for (int d = 0; d < n; ++d)
                in.row_texts.push_back(d < static_cast<int>(fields.size()) ? fields[d] : std::string_view());
            for (int k = 0; k < m; ++k) {
                // Measures follow the n dimension texts in a line. One missing from a short line
                // counts as "NULL", while a missing dimension text is an empty value.
                size_t f = static_cast<size_t>(n + k);
                std::string_view value = f < fields.size() ? fields[f] : std::string_view("NULL");
                // "NULL" anywhere in the field marks it as missing. The number is still stored to
                // keep the two arrays in step, but the flag decides what is written.
                valid.push_back(value.find("NULL") == std::string_view::npos);
                in.row_measures.push_back(read_double(value));
            }
        }
        in.valid = &valid;

        if (!ctx->gen_image) {
            std::string order;
            if (n == 2)
                order = "3,1,2";
            else if (n == 1)
                order = "2,1";
            else {
                order = std::to_string(n + 1) + ",1";
                // For three dimensions this gives "4,1" and then ",3" and ",2", so "4,1,3,2".
                for (int d = n; d >= 2; --d) order += "," + std::to_string(d);
            }
            write_param(ctx, page, "axisorder", order, true);
        }
        if (create_chart_dim(ctx, page, in) < 0) {
            // A text already pending, such as that of a file that could not be created, is kept;
            // without one, the failure is reported as a store that could not be held.
            if (!ctx->error_text.empty()) {
                ctx->error_flag = 1;
                return -1;
            }
            return set_error(ctx, catalogue_text(ctx, "SQ0911") + "\n");
        }
        return 0;
    } catch (const std::bad_alloc&) {
        if (ctx->error_text.empty()) return set_error(ctx, catalogue_text(ctx, "SQ0911") + "\n");
        ctx->error_flag = 1;
        return -1;
    }
}
