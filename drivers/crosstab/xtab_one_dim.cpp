/*
 * Lays out a crosstab that has only column dimensions: each measure is a row, and the combinations
 * of dimension values run across the top. build_one_dim_crosstab reads the data file, collects the
 * values of each dimension, sums the rows into a table with one line per combination and computes
 * the formula measures from those sums. A OneDim object then carries the table and the settings
 * into the CSV, single-table or master/detail output. The combination number ties the steps
 * together: loading builds it from value positions and value_index takes it apart again, so both
 * must keep the last dimension fastest.
 */
#include "crosstab/xtab_one_dim.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "core/catalogue_text.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "crosstab/create_dim.h"
#include "crosstab/xtab_cells.h"
#include "crosstab/xtab_load.h"
#include "crosstab/xtab_run.h"
#include "crosstab/xtab_summary_settings.h"
#include "crosstab/xtab_totals.h"
#include "render/delivery.h"
#include "render/cell_value.h"
#include "render/csv_writer.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/page_head.h"

namespace {

std::string_view trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The fields are views into the line, so the file text must outlive them. Fields past
// kXtabFieldItems are dropped, and a line that ends in ';' gets a final empty field.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < static_cast<size_t>(kXtabFieldItems)) {
        size_t semi = line.find(';', start);
        if (semi == std::string_view::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, semi - start));
        start = semi + 1;
    }
    return fields;
}

bool missing(double x) { return test_crosstab_null(x) != 0; }

// The crosstab on its side, as one run lays it out.
struct OneDim {
    RunContext* ctx = nullptr;
    // M counts all measures and B the base measures among them. Base measures hold the indices 0
    // to B-1 and formula measures B to M-1, which is why tests such as m >= B pick out the
    // formulas.
    int dims = 0, M = 0, B = 0;
    std::vector<std::string> dim_names, measure_names;
    std::vector<std::vector<std::string>> values;  // per column dimension
    // Number of values per dimension; these are the radixes of the combination number.
    std::vector<long> counts;
    long combos = 0;
    // Measure m of combination c is at c * M + m. Combinations without a data row have their place
    // too and hold kXtabNull.
    std::vector<double> table;  // combos × M
    // As used here, h[m] is 0 for no total, 2 for cells shown as a percentage of the measure's
    // total, and any other value for a plain formatted total.
    XTabSummaryCodes codes;
    // Set when at least one measure has a total code other than 0. The column then exists for
    // every measure, and those without a total fill it with an empty cell.
    bool total_column = false;
    std::vector<std::string> labels;
    std::vector<int> show;
    std::vector<column_format> formats;
    int format_count = 0;
    std::vector<cond_format> conds;
    bool csv = false;

    // Index of dimension d's value in combination c.
    long value_index(long c, int d) const {
        // Divides away the faster dimensions, then takes the remainder. With counts {2, 3},
        // combination 4 gives 4 / 3 = 1 for dimension 0 and 4 % 3 = 1 for dimension 1.
        for (int j = dims - 1; j > d; --j) c /= std::max<long>(1, counts[j]);
        return c % std::max<long>(1, counts[d]);
    }
    std::string value(long c, int d) const {
        std::string v = show_semicolons(values[d][value_index(c, d)]);
        // Escaping is for HTML only; CSV text stays plain here, and quoting is left to the CSV
        // writer.
        return csv ? v : html_escape_text(v);
    }
    // Totals per measure of combinations [first, end): base sums, formulas over them.
    std::vector<double> totals(long first, long end) const {
        // Sums start at 0, so a base measure with no value in the range totals 0 and not null.
        // Formula totals are computed from the summed base measures, never by adding up formula
        // cells: for a ratio over sums 10 and 4 the total is 2.5, whatever the single ratios were.
        std::vector<double> t(M, 0.0);
        for (long c = first; c < end; ++c)
            for (int m = 0; m < B; ++m)
                if (!missing(table[c * M + m])) t[m] += table[c * M + m];
        if (M > B) calc_xtab_formula(ctx, B, t.data());
        return t;
    }
};

void percent_data_cell(OneDim& x, OutputStream* out, const std::string& text) {
    html_col(out, text, "", "", 3, x.ctx, -1);
}

}  // namespace

// The master pair of a block: the dimension's name and the value.
static void ctb_master_block(RunContext* ctx, OutputStream* out, const std::string& name, const std::string& value) {
    out->write("<LEFT>\n");
    html_table(out, 0);
    write_html_nl(out, ctx->mcolor);
    out->write("<TH ALIGN=LEFT>" + name + "</TH><TH ALIGN=LEFT>" + value + "</TH>");
    out->write("</TABLE><BR>\n");
}

// A header row of combination values: the only dimension's, or with two or
// more dimensions the second one's, for combinations first .. first+count-1.
// The caller ends the row.
static void ctb_dim_header(RunContext* ctx, OutputStream* out, const OneDim& x, long first, long count,
                           bool master_detail) {
    write_html_nl(out, ctx->hcolor);
    write_html_brk_empty_col(out);
    // With two dimensions the first one is shown elsewhere, in the spanning header row or in the
    // master block, so this row names the second.
    int d = x.dims == 1 ? 0 : 1;
    for (long c = first; c < first + count; ++c) {
        if (master_detail) html_bold_col_width(ctx, out, 240, x.value(c, d), "", "", 3, -1);
        else html_bold_col(out, x.value(c, d), "", "", 3, ctx, -1);
    }
}

// One row per measure over combinations first .. end-1, with the total column.
static void ctb_dim_detail(RunContext* ctx, OutputStream* out, OneDim& x, long first, long end) {
    // Totals cover only the given range. In a master/detail block a percentage is therefore a
    // share of that block's total, not of the whole table.
    std::vector<double> t = x.totals(first, end);
    for (int m = 0; m < x.M; ++m) {
        int h = x.codes.h[m];
        html_row_color(ctx, m + 1, out);
        html_bold_col_color(out, x.measure_names[m], "", "", ctx->hcolor, 2, ctx, -1);
        for (long c = first; c < end; ++c) {
            double v = x.table[c * x.M + m];
            // A percentage needs a total above 0; otherwise the cell stays empty, which also
            // avoids a division by zero. With v = 30 and a total of 120 the cell shows the
            // percentage for 25.
            if (missing(v) || (h == 2 && (missing(t[m]) || t[m] <= 0))) write_html_empty_col(out, ctx, -1);
            else if (h == 2) percent_data_cell(x, out, xtab_percent(v * 100 / t[m]));
            else format_measure_col(ctx, out, m, v, x.format_count, x.formats.data(), x.conds.data(), 0, 1, 0);
        }
        if (x.total_column) {
            // Formula measures are tested first: they show their computed total whatever their
            // code is, as soon as the column exists.
            if (m >= x.B) {
                if (missing(t[m])) write_html_empty_col(out, ctx, -1);
                else format_measure_col(ctx, out, m, t[m], x.format_count, x.formats.data(), x.conds.data(), 1, 0, 1);
            } else if (h == 0) {
                // The blank cell keeps the row as wide as the rows of measures that do have a
                // total.
                html_bold_col_color(out, "<BR>", "", "", ctx->scolor, 3, ctx, -1);
            } else if (h == 2) {
                html_bold_col_color(out, t[m] <= 0 ? "<BR>" : "100%", "", "", ctx->scolor, 3, ctx, -1);
            } else {
                format_measure_col(ctx, out, m, t[m], x.format_count, x.formats.data(), x.conds.data(), 1, 0, 1);
            }
        }
        out->write("</TR>\n");
    }
}

int build_one_dim_crosstab(std::unique_ptr<OutputStream>& page, const std::string& data_path, long row_count,
                           RunContext* ctx, int /*part*/, const std::string& saved_name) {
    // Keeps an error text that is already pending and falls back to SQ1111, so callers always find
    // both a text and the flag.
    auto fail = [ctx]() {
        if (ctx->error_text.empty()) set_error(ctx, catalogue_text(ctx, "SQ1111") + "\n");
        ctx->error_flag = 1;
        return -1;
    };
    try {
        OneDim x;
        x.ctx = ctx;
        auto measures = split_items(ctx->axis2, ';', kXtabMeasureItems);
        if (measures.size() > 1) x.measure_names.assign(measures.begin() + 1, measures.end());
        x.B = static_cast<int>(x.measure_names.size());
        std::vector<std::string> labels;
        // Nothing is added to the error here, as set_xtab_formulas has already left its text
        // pending. The formula names must follow the base names to match the slots
        // calc_xtab_formula fills.
        if (set_xtab_formulas(ctx, &labels) != 0) return -1;
        x.measure_names.insert(x.measure_names.end(), labels.begin(), labels.end());
        x.M = static_cast<int>(x.measure_names.size());
        std::string axis3 = ctx->axis3;
        remove_semicolon(axis3);
        x.dim_names = split_items(axis3, ';', kXtabAxisItems);
        if (x.dim_names.empty()) {
            std::fputs("Error: Wrong value for axis1 or axis3\n", stdout);
            std::fflush(stdout);
            return fail();
        }
        x.dims = static_cast<int>(x.dim_names.size());
        if (x.M == 0) return fail();

        // Written to the run context itself, so the functions called later see the default as
        // well.
        if (ctx->rows_per_page <= 0) ctx->rows_per_page = 200;
        x.formats.assign(kColumnFormatCapacity, column_format{});
        if (!ctx->numfmt.empty() && get_number_format(ctx, ctx->numfmt, x.formats.data(), &x.format_count) < 0)
            return -1;
        x.conds.assign(x.M, cond_format{});
        if (get_conditional_format_info(ctx, x.conds.data(), x.M, nullptr) != 0) return -1;
        get_crosstab_summ_info(ctx, x.M, 1, &x.codes);
        // These two styles are laid out as style 0. The change is made before style is copied
        // below, so the choice of output already sees it.
        if (ctx->repstyle == 5 || ctx->repstyle == 12) {
            ctx->repstyle = 0;
            ctx->ntiers = 0;
        }
        for (int h : x.codes.h) x.total_column = x.total_column || h != 0;
        get_xtab_summ_label(ctx, 0, &x.labels, &x.show);
        const int style = ctx->repstyle;
        x.csv = style == 1 || style == 13;
        // Master/detail needs a first dimension for the master and a second for the columns. With
        // a single dimension, styles 3 and 4 produce the ordinary table.
        const bool md = (style == 3 || style == 4) && x.dims >= 2;

        // The rows, read once: the value lists first, then the combinations.
        std::string data;
        {
            std::ifstream file(data_path, std::ios::binary);
            if (!file) return set_error(ctx, catalogue_text(ctx, "SQ0336") + "\n");
            std::ostringstream all;
            all << file.rdbuf();
            data = std::move(all).str();
        }
        // Views into data, like the value lists built from them, so data has to stay unchanged
        // until the table is filled.
        std::vector<std::vector<std::string_view>> lines;
        std::string_view all(data);
        size_t at = 0;
        while (static_cast<long>(lines.size()) < row_count && at < all.size()) {
            size_t end = all.find('\n', at);
            std::string_view line = all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            at = end == std::string_view::npos ? all.size() : end + 1;
            lines.push_back(fields_of(trimmed(line)));
        }
        // All values must be listed before any cell can be placed, because the counts of the later
        // dimensions decide the position of a combination. A field absent from a short line counts
        // as the empty text.
        std::vector<DimValueList> lists(x.dims);
        for (const auto& f : lines)
            for (int d = 0; d < x.dims; ++d) add_field(lists, d, d < static_cast<int>(f.size()) ? f[d] : "");
        for (int d = 0; d < x.dims; ++d)
            if (ctx->dimfmt_given && d < kDimFormatMax && ctx->dimfmt_format[d] != -1 && ctx->dimfmt_format[d] != 0) {
                // Sorting changes the positions of the values, so the lookup from text to position
                // is rebuilt afterwards. With the old index, sums would land under the wrong
                // headings.
                qsort_field(ctx, d, lists[d], 0, static_cast<long>(lists[d].values.size()) - 1);
                lists[d].index.clear();
                for (long i = 0; i < static_cast<long>(lists[d].values.size()); ++i)
                    lists[d].index.emplace(lists[d].values[i], i);
            }
        x.combos = 1;
        for (int d = 0; d < x.dims; ++d) {
            x.counts.push_back(static_cast<long>(lists[d].values.size()));
            x.values.emplace_back(lists[d].values.begin(), lists[d].values.end());
            x.combos *= std::max<long>(1, x.counts.back());
            // The table is dense, so its size is the product of all value counts and the measures:
            // 100, 100 and 50 values with 2 measures need 1,000,000 cells. The test runs after
            // each dimension, in floating point, and before anything is allocated.
            if (static_cast<double>(x.combos) * x.M > kXtabKeySpaceMax / 1024) return fail();
        }
        // Null rather than 0, so a combination without data can be told from one that sums to 0.
        x.table.assign(static_cast<size_t>(x.combos) * x.M, kXtabNull);
        std::vector<char> seen(static_cast<size_t>(x.combos), 0);
        for (const auto& f : lines) {
            long c = 0;
            // The reverse of value_index: with counts {2, 3}, positions 1 and 2 give 1 * 3 + 2 =
            // 5. The lookup uses the same text, including "" for an absent field, that was passed
            // to add_field.
            for (int d = 0; d < x.dims; ++d)
                c = c * x.counts[d] + lists[d].index[d < static_cast<int>(f.size()) ? f[d] : ""];
            double* row = &x.table[static_cast<size_t>(c) * x.M];
            for (int m = 0; m < x.B; ++m) {
                size_t i = static_cast<size_t>(x.dims + m);
                double v = i < f.size() && !f[i].empty() ? read_double(f[i]) : kXtabNull;
                if (missing(v)) continue;
                // Rows of the same combination are added up. The first value replaces the null and
                // missing ones are skipped, so 5, missing and 7 give 12.
                row[m] = missing(row[m]) ? v : row[m] + v;
            }
            // Set even if all measures of the row are missing; it records that a row exists, not
            // that it has values.
            seen[c] = 1;
        }
        // Formulas wait until all rows are summed, because they work on the sums. Combinations
        // without a row are left out and keep null in their formula cells.
        for (long c = 0; c < x.combos; ++c)
            if (seen[c] && x.M > x.B) calc_xtab_formula(ctx, x.B, &x.table[static_cast<size_t>(c) * x.M]);
        // The value texts were copied into x.values as strings, so the lists and the line views
        // are no longer needed.
        lists.clear();
        lines.clear();

        OutputStream* out = page.get();
        if (!out) return set_error(ctx, catalogue_text(ctx, "SQ0738") + "\n");
        // Totals over the whole table, for the CSV output and the "ALL" block; ctb_dim_detail
        // computes its own for its range.
        const std::vector<double> totals = x.totals(0, x.combos);
        const std::string& total_label = x.labels[0];
        // The first field of a line gets no delimiter in front of it.
        auto csv_field = [&](const std::string& text, bool first) {
            csv_Delimiter_Out_File(out, first ? "" : ctx->csv_delimiter.c_str(), ctx->csv_delimiter, text.c_str(),
                                   ctx->double_quote_csv != 0);
        };

        if (x.csv) {
            csv_field("", true);
            // CSV has no spanning cells, so the first dimension's value is repeated for each
            // combination. With values A, B and x, y, z the two header lines read A A A B B B and
            // x y z x y z.
            for (long c = 0; c < x.combos; ++c) csv_field(x.value(c, 0), false);
            if (x.dims == 1 && x.total_column) csv_field(total_label, false);
            out->put('\n');
            if (x.dims >= 2) {
                csv_field("", true);
                for (long c = 0; c < x.combos; ++c) csv_field(x.value(c, 1), false);
                // The total label goes on the last header line, the one directly above the data.
                if (x.total_column) csv_field(total_label, false);
                out->put('\n');
            }
            for (int m = 0; m < x.M; ++m) {
                int h = x.codes.h[m];
                csv_field(x.measure_names[m], true);
                for (long c = 0; c < x.combos; ++c) {
                    double v = x.table[c * x.M + m];
                    std::string text;
                    // An empty field is still written for a missing value, so the later columns
                    // stay under their headings.
                    if (missing(v) || (h == 2 && (missing(totals[m]) || totals[m] <= 0))) text.clear();
                    else if (h == 2) text = xtab_percent(v * 100 / totals[m]);
                    else csv_num_format(ctx, m, v, x.format_count, x.formats.data(), text);
                    csv_field(text, false);
                }
                if (x.total_column) {
                    std::string text;
                    // Same order of cases as in the HTML output: formula measures show their
                    // computed total regardless of their code.
                    if (m >= x.B) {
                        if (!missing(totals[m])) csv_num_format(ctx, m, totals[m], x.format_count, x.formats.data(), text);
                    } else if (h == 2) {
                        text = "100%";
                    } else if (h != 0) {
                        csv_num_format(ctx, m, totals[m], x.format_count, x.formats.data(), text);
                    }
                    csv_field(text, false);
                }
                out->put('\n');
            }
        } else {
            if (style == 0) out->write("<CENTER>\n");
            if (!md) {
                html_table_width(ctx, out, ctx->taborder, 0);
                if (x.dims == 1) {
                    ctb_dim_header(ctx, out, x, 0, x.combos, false);
                } else {
                    write_html_nl(out, ctx->hcolor);
                    write_html_brk_empty_col(out);
                    // Number of neighbouring columns that share one value of the first dimension.
                    // With counts {2, 3} it is 6 / 2 = 3, so headings start at combinations 0 and
                    // 3 and span three columns each.
                    long run_length = x.combos / std::max<long>(1, x.counts[0]);
                    for (long c = 0; c < x.combos; c += run_length)
                        html_bold_col_span(out, x.value(c, 0), "", "", static_cast<int>(run_length), 1, ctx, -1);
                }
                // Written once, in the first header row. With two dimensions it spans both rows,
                // so the second row must not add a total heading of its own.
                if (x.total_column)
                    out->write("<TH ROWSPAN=" + std::to_string(x.dims) + " ALIGN=RIGHT>" + total_label + "</TH>");
                out->write("</TR>\n");
                if (x.dims == 2) {
                    ctb_dim_header(ctx, out, x, 0, x.combos, false);
                    out->write("</TR>\n");
                }
                ctb_dim_detail(ctx, out, x, 0, x.combos);
                out->write("</TABLE><BR>\n");
            } else {
                // Each value of the first dimension owns one unbroken run of combinations, as that
                // dimension is the slowest. Every run becomes a block with its own table and
                // totals.
                long run_length = x.combos / std::max<long>(1, x.counts[0]);
                for (long c = 0; c < x.combos; c += run_length) {
                    ctb_master_block(ctx, out, x.dim_names[0], x.value(c, 0));
                    html_table_width(ctx, out, ctx->taborder, 0);
                    ctb_dim_header(ctx, out, x, c, run_length, true);
                    if (x.total_column) out->write("<TH ROWSPAN=1 ALIGN=RIGHT>" + total_label + "</TH>");
                    out->write("</TR>\n");
                    ctb_dim_detail(ctx, out, x, c, c + run_length);
                    out->write("</TABLE><BR>\n");
                }
                // "ALL": each second-level value summed over the first dimension.
                ctb_master_block(ctx, out, x.dim_names[0], "ALL");
                html_table_width(ctx, out, ctx->taborder, 0);
                // The second-level headings are taken from the last run. With counts {2, 3} these
                // are combinations 3 to 5, whose second-dimension positions are again 0, 1 and 2.
                long last = x.combos - run_length;
                ctb_dim_header(ctx, out, x, last, run_length, true);
                if (x.total_column) out->write("<TH ROWSPAN=1 ALIGN=RIGHT>" + total_label + "</TH>");
                out->write("</TR>\n");
                for (int m = 0; m < x.M; ++m) {
                    int h = x.codes.h[m];
                    html_row_color(ctx, m + 1, out);
                    html_bold_col_color(out, x.measure_names[m], "", "", ctx->hcolor, 2, ctx, -1);
                    // Column j collects combinations j, j + run_length and so on: for runs of 3,
                    // column 1 adds up combinations 1 and 4. All base measures are summed even
                    // though one is shown, because a formula may need the others.
                    for (long j = 0; j < run_length; ++j) {
                        std::vector<double> sums(x.M, 0.0);
                        bool any = false;
                        for (long c = j; c < x.combos; c += run_length)
                            for (int k = 0; k < x.B; ++k) {
                                double v = x.table[c * x.M + k];
                                if (!missing(v)) sums[k] += v, any = true;
                            }
                        if (x.M > x.B) calc_xtab_formula(ctx, x.B, sums.data());
                        // The sums start at 0, so this flag is what leaves the cell empty when the
                        // column had no base value at all.
                        double v = any ? sums[m] : kXtabNull;
                        if (missing(v) || (h == 2 && (missing(totals[m]) || totals[m] <= 0)))
                            write_html_empty_col(out, ctx, -1);
                        else if (h == 2) percent_data_cell(x, out, xtab_percent(v * 100 / totals[m]));
                        else format_measure_col(ctx, out, m, v, x.format_count, x.formats.data(), x.conds.data(), 0, 1, 0);
                    }
                    if (x.total_column) {
                        // The same cases as in ctb_dim_detail, but with the totals of the whole
                        // table.
                        if (m >= x.B || (h != 0 && h != 2)) {
                            if (missing(totals[m])) write_html_empty_col(out, ctx, -1);
                            else format_measure_col(ctx, out, m, totals[m], x.format_count, x.formats.data(),
                                                    x.conds.data(), 1, 0, 1);
                        } else if (h == 0) {
                            html_bold_col_color(out, "<BR>", "", "", ctx->scolor, 3, ctx, -1);
                        } else {
                            html_bold_col_color(out, totals[m] <= 0 ? "<BR>" : "100%", "", "", ctx->scolor, 3, ctx, -1);
                        }
                    }
                    out->write("</TR>\n");
                }
                out->write("</TABLE><BR>\n");
            }
            write_description(ctx, out);
            html_page_footer(ctx, out);
            out->write("</HTML>\n");
        }

        // set_xtab_formulas returns early on an empty flabel, so a later crosstab in the same run
        // starts without these formulas. The error returns above leave the labels in place.
        ctx->flabel.clear();
        // In a compound run the page stays open and remains with the caller. Otherwise it is
        // closed here and the caller's pointer is empty afterwards, even when closing fails.
        if (!ctx->in_compound) {
            int rc = page->close();
            page.reset();
            if (rc != 0) {
                // The close may fail without a useful errno, so 0 and EINVAL are replaced by EIO
                // before check_error is called.
                if (errno == 0 || errno == EINVAL) errno = EIO;
                check_error(ctx);
                return fail();
            }
            // A frame run only gets its output name back and sends nothing. In other runs the file
            // is sent unless xtab_output_manager_run reports true.
            if (ctx->in_frame) ctx->output_name = saved_name;
            else if (!xtab_output_manager_run(ctx)) sendfile(ctx);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return fail();
    }
}
