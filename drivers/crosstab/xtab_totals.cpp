/*
 * Sums the sparse cells of a crosstab into row, column, break and grand totals and writes them as
 * HTML or CSV summary cells. For each row the caller adds the cells to the accumulators, and the
 * writers later turn these into summary rows. Formula measures are left out of the sums and
 * computed from the base totals just before they are shown. The cells must be sorted by row
 * position, since rows are found by binary search. Shares of the grand total need the grand totals
 * to be ready before the first such cell is written. The break and drill writers clear a level's
 * accumulator after showing it, so they must run once the group's last row is added and before the
 * next group's first.
 */
#include "crosstab/xtab_totals.h"

#include <algorithm>
#include <cstdlib>

#include "core/formula_evaluator.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/cell_value.h"
#include "render/csv_writer.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/page_head.h"

// Output type 11 counts only when the command is not 81 ("cross-start"); types 4 and 5 count for
// both commands.
bool xtab_output_manager_run(const RunContext* ctx) {
    return ctx->repstyle == 13 &&
           (ctx->out_type == 4 || ctx->out_type == 5 || (ctx->out_type == 11 && ctx->command_code != 81));
}

// Base measures come first in every group and formula measures fill the rest. The result is held
// at 0 when there are more formulas than measures.
int xtab_base_count(RunContext* ctx, int measures) {
    int base = measures - ctx->xtab_formula_count;
    return base < 0 ? 0 : base;
}

// --- computation

int compute_xtab_formula(RunContext* ctx, const std::string& equation, int base_count,
                         const double* values, double* result) {
    // The equation is rewritten with numbers in place of its references. With the values 50 and
    // 200, "m1/m2*100" becomes "50.0000/200.0000*100" and evaluates to 25. Every "m" starts a
    // reference, which runs to the next blank, operator or parenthesis.
    std::string expr;
    expr.reserve(equation.size() + 16);
    for (size_t i = 0; i < equation.size(); ++i) {
        char c = equation[i];
        if (c != 'm') {
            expr.push_back(c);
            continue;
        }
        size_t end = i + 1;
        while (end < equation.size() && std::string_view(" +-/*()").find(equation[end]) == std::string_view::npos)
            ++end;
        // Read in 64 bits: a number past the ends of int never wraps onto a measure.
        long long n = read_long(std::string_view(equation).substr(i + 1, end - i - 1));
        // With two base measures "m9+m1" loses both "m9" and the "+", and only the value of m1 is
        // left.
        bool known = n >= 1 && n <= base_count;
        if (known) expr += print_fixed(values[n - 1], 0, 4);
        // The character that ended the reference goes with it.
        if (end < equation.size() && known) expr.push_back(equation[end]);
        // The ending character has been copied or dropped already, so the loop's own increment
        // steps past it.
        i = end < equation.size() ? end : equation.size();
    }
    // One failing cell must not fail the run: the evaluator's error is undone.
    int saved_flag = ctx->error_flag;
    // The text is copied before the evaluator can replace it, and put back after success as well
    // as failure.
    std::string saved_text = ctx->error_text;
    double value = 0;
    int rc = evaluateExpression(ctx, expr.c_str(), &value);
    ctx->error_flag = saved_flag;
    ctx->error_text = std::move(saved_text);
    if (rc == 1) {
        *result = value;
        return 0;
    }
    // The result is not stored on these paths, so the caller's variable keeps its old value.
    return rc == 2 ? 2 : -1;
}

// The vector needs room for base_count entries plus one per formula. References reach base values
// only, so a formula cannot use another formula's result, and the order of the formulas does not
// matter.
int calc_xtab_formula(RunContext* ctx, int base_count, double* vector) {
    for (int j = 0; j < ctx->xtab_formula_count && j < kXtabFormulaMax; ++j) {
        double r = kXtabNull;
        if (compute_xtab_formula(ctx, ctx->xtab_formulas[j], base_count, vector, &r) != 0) r = kXtabNull;
        vector[base_count + j] = r;
    }
    return 0;
}

void calc_xtab_formula_columns(RunContext* ctx, int base_count, int measures, long combinations,
                               double* vector) {
    if (ctx->xtab_formula_count <= 0 || measures <= base_count) return;
    // Each combination owns M neighbouring entries. With 3 measures, 2 of them base, group 1
    // starts at index 3 and its formula result goes to index 5.
    for (long c = 0; c < combinations; ++c) calc_xtab_formula(ctx, base_count, vector + c * measures);
}

// For cells with row positions 0, 0, 2, 2, 2, row 2 gives the range 2 to 5 and row 1 gives 2 to 2.
// An empty range is how a row without cells shows up, and loops over it simply do nothing.
void xtab_row_range(const std::vector<XTabCell>& cells, uint64_t row, size_t* first, size_t* last) {
    auto lo = std::lower_bound(cells.begin(), cells.end(), row,
                               [](const XTabCell& c, uint64_t r) { return c.row_position < r; });
    auto hi = std::upper_bound(lo, cells.end(), row,
                               [](uint64_t r, const XTabCell& c) { return r < c.row_position; });
    *first = static_cast<size_t>(lo - cells.begin());
    *last = static_cast<size_t>(hi - cells.begin());
}

int calc_row_sum(RunContext* ctx, uint64_t row, long data_columns, int measures,
                 const std::vector<XTabCell>& cells, std::vector<double>* rowtot) {
    rowtot->assign(measures, 0.0);
    int base = xtab_base_count(ctx, measures);
    size_t first, last;
    xtab_row_range(cells, row, &first, &last);
    // A cell's key counts data columns through the whole table: row times data_columns plus
    // column. The product is formed in double, so it cannot wrap like an integer.
    double row_base = static_cast<double>(row) * static_cast<double>(data_columns);
    for (size_t i = first; i < last; ++i) {
        const XTabCell& c = cells[i];
        if (test_crosstab_null(c.value)) continue;
        // With 6 data columns and 3 measures, key 16 in row 2 is column 16 - 12 = 4, which belongs
        // to measure 4 % 3 = 1.
        long m = modula(c.key - row_base, measures);
        if (m < base) (*rowtot)[m] += c.value;
    }
    // Ratios cannot be added up: for 10/20 and 30/40 the cells show 0.5 and 0.75, but the total
    // must be 40/60, about 0.67. So the formula runs over the finished base totals.
    if (measures > base) calc_xtab_formula(ctx, base, rowtot->data());
    return 0;
}

int calc_row_sum(RunContext* ctx, long data_columns, int measures, const std::vector<double>& values,
                 std::vector<double>* rowtot) {
    rowtot->assign(measures, 0.0);
    int base = xtab_base_count(ctx, measures);
    // The loop stops at the shorter of data_columns and the vector, so a short vector is summed as
    // far as it goes.
    for (long i = 0; i < data_columns && i < static_cast<long>(values.size()); ++i) {
        long m = i % measures;
        if (m < base && !test_crosstab_null(values[i])) (*rowtot)[m] += values[i];
    }
    if (measures > base) calc_xtab_formula(ctx, base, rowtot->data());
    return 0;
}

// Adds to coltot without clearing it. The caller must size it to data_columns, set it to zero
// before the first row and call this once per row, or cells count twice.
int calc_column_sum(RunContext* ctx, uint64_t row, long data_columns, int measures,
                    const std::vector<XTabCell>& cells, std::vector<double>* coltot) {
    int base = xtab_base_count(ctx, measures);
    size_t first, last;
    xtab_row_range(cells, row, &first, &last);
    double row_base = static_cast<double>(row) * static_cast<double>(data_columns);
    for (size_t i = first; i < last; ++i) {
        const XTabCell& c = cells[i];
        if (test_crosstab_null(c.value)) continue;
        long col = static_cast<long>(c.key - row_base);
        if (col % measures < base) (*coltot)[col] += c.value;
    }
    return 0;
}

int calc_break_sum(RunContext* ctx, int levels, uint64_t row, long data_columns, int measures,
                   const std::vector<XTabCell>& cells, std::vector<std::vector<double>>* acc) {
    if (levels <= 0) return 0;
    int base = xtab_base_count(ctx, measures);
    size_t first, last;
    xtab_row_range(cells, row, &first, &last);
    double row_base = static_cast<double>(row) * static_cast<double>(data_columns);
    for (size_t i = first; i < last; ++i) {
        const XTabCell& c = cells[i];
        if (test_crosstab_null(c.value)) continue;
        long col = static_cast<long>(c.key - row_base);
        if (col % measures >= base) continue;
        // Every level gets the same cell, because each is cleared at its own time by the summary
        // writers. acc needs at least `levels` rows of data_columns entries.
        for (int l = 0; l < levels; ++l) (*acc)[l][col] += c.value;
    }
    return 0;
}

int calc_grand_total(RunContext* ctx, long /*data_columns*/, int measures, const std::vector<XTabCell>& cells,
                     std::vector<double>* grand) {
    grand->assign(measures, 0.0);
    int base = xtab_base_count(ctx, measures);
    for (const XTabCell& c : cells) {
        if (test_crosstab_null(c.value)) continue;
        // No row offset is needed here: data_columns is a multiple of measures, so key 16 with 3
        // measures gives measure 1 whatever its row.
        long m = modula(c.key, measures);
        if (m < base) (*grand)[m] += c.value;
    }
    if (measures > base) calc_xtab_formula(ctx, base, grand->data());
    return 0;
}

int check_zero_row(RunContext*, uint64_t row, const std::vector<XTabCell>& cells) {
    return binarySearchRowPos(cells.data(), static_cast<double>(row), static_cast<long>(cells.size())) < 0 ? 1 : 0;
}

// The tolerance lets rounding residue pass as zero, such as the tiny rest of 0.1 + 0.2 - 0.3. A
// count of 0 gives 1.
int check_all_zero_values(RunContext*, long count, const double* vector) {
    for (long i = 0; i < count; ++i) {
        double x = vector[i];
        if (test_crosstab_null(x)) continue;
        if (x < -1e-9 || x > 1e-9) return 0;
    }
    return 1;
}

// --- cells

namespace {

bool missing(double x) { return test_crosstab_null(x) != 0; }
// Guards divisors: a total that is missing, zero or negative gives an empty cell instead of a
// percentage.
bool not_positive(double x) { return missing(x) || x <= 0; }
bool zero(double x) { return missing(x) || (x >= -1e-9 && x <= 1e-9); }

// A sum shown in a summary cell: bold; in the total columns of data rows
// also with the summary colour and the measure's conditional colours.
void sum_cell(XTabRun& run, OutputStream* out, int m, double value, bool data_row_total) {
    // A missing sum still writes a cell, since dropping it would shift the rest of the row to the
    // left.
    if (missing(value)) return xtab_empty_cell(run, out);
    if (run.csv) {
        std::string text;
        csv_num_format(run.ctx, m, value, run.format_count, run.formats.data(), text);
        return xtab_csv_field(run, out, text);
    }
    format_measure_col(run.ctx, out, m, value, run.format_count, run.formats.data(), run.conds.data(),
                       data_row_total ? 1 : 0, data_row_total ? 1 : 0, 1);
}

// A percentage in a summary cell: bold and right-aligned.
void percent_cell(XTabRun& run, OutputStream* out, const std::string& text, bool data_row_total) {
    if (run.csv) return xtab_csv_field(run, out, text);
    if (data_row_total && !run.ctx->scolor.empty())
        html_bold_col_color(out, text, "", "", run.ctx->scolor, 3, run.ctx, -1);
    else
        html_bold_col(out, text, "", "", 3, run.ctx, -1);
}

void start_summary_row(XTabRun& run, OutputStream* out) {
    if (!run.csv) write_html_nl(out, run.ctx->scolor);
}

// The label of a summary row over `span` row-header columns.
void label_cell(XTabRun& run, OutputStream* out, const std::string& label, int span) {
    if (run.csv) {
        xtab_csv_field(run, out, label);
        // CSV has no spanning cells, so `span` is ignored and empty fields fill the other
        // row-header columns: with u = 3 the label is followed by two of them.
        for (int i = 1; i < run.u; ++i) xtab_csv_field(run, out, "");
        return;
    }
    html_bold_col_span(out, label, "", "", span < 1 ? 1 : span, 2, run.ctx, -1);
}

// The break value of row dimension `dim` at `position`, ready for the page.
std::string break_value(XTabRun& run, int dim, long position) {
    const auto& list = run.shape->values[dim];
    // A position outside the value list gives an empty text rather than a read past its end.
    std::string value = position >= 0 && position < static_cast<long>(list.size()) ? list[position] : "";
    value = show_semicolons(value);
    return run.csv ? value : html_escape_text(value);
}

std::string level_label(XTabRun& run, int level, const std::vector<long>& positions) {
    // Levels count from 0 here, while slot 0 of labels and show is the grand total, hence the + 1.
    std::string label = run.labels[level + 1];
    if (run.show[level + 1]) label += " " + break_value(run, level, positions[level]);
    return label;
}

// Row totals per measure of an accumulator row, formula totals recomputed.
std::vector<double> totals_of(XTabRun& run, std::vector<double>& acc) {
    // This changes acc in place: its formula columns hold no usable value until now. The writers
    // therefore call totals_of before they read single columns of acc.
    calc_xtab_formula_columns(run.ctx, run.B, run.M, run.K, acc.data());
    std::vector<double> rt;
    calc_row_sum(run.ctx, run.KM, run.M, acc, &rt);
    return rt;
}

// Formula columns are skipped because they are not recomputed yet at this point, and a formula can
// give a nonzero result from empty data.
bool has_base_data(XTabRun& run, const std::vector<double>& acc) {
    for (long i = 0; i < run.KM; ++i)
        if (i % run.M < run.B && !zero(acc[i])) return true;
    return false;
}

}  // namespace

std::string xtab_percent(double value) { return print_fixed(value, 0, 2) + "%"; }
std::string xtab_grand_percent(double value) { return print_fixed(value, 9, 2) + "%"; }

void xtab_empty_cell(XTabRun& run, OutputStream* out) {
    if (run.csv) return xtab_csv_field(run, out, "");
    write_html_empty_col(out, run.ctx, -1);
}

void xtab_csv_field(XTabRun& run, OutputStream* out, const std::string& text) {
    // The delimiter is written in front of a field, so the first field of a line goes without one.
    // xtab_end_row sets the flag again for the next line.
    csv_Delimiter_Out_File(out, run.csv_line_start ? "" : run.ctx->csv_delimiter.c_str(), run.ctx->csv_delimiter,
                           text.c_str(), run.ctx->double_quote_csv != 0);
    run.csv_line_start = false;
}

void xtab_end_row(XTabRun& run, OutputStream* out) {
    if (run.csv) {
        out->put('\n');
        run.csv_line_start = true;
        return;
    }
    out->write("</TR>\n");
}

// Needs run.rowtot filled for this row and run.grand for the whole table. Horizontal code 2 is a
// fixed "100%", 4 the share of the grand total, and other nonzero codes the sum: a row total of 50
// against a grand total of 200 shows 25.00% under code 4.
int meas_row_summary(RunContext*, XTabRun& run, OutputStream* out) {
    for (int m = 0; m < run.M; ++m) {
        int h = run.codes.h[m];
        if (h == 0) continue;
        double total = run.rowtot[m];
        if (h == 2) {
            percent_cell(run, out, "100%", true);
        } else if (h == 4) {
            if (missing(total) || zero(run.grand[m])) xtab_empty_cell(run, out);
            else percent_cell(run, out, xtab_grand_percent(total / run.grand[m] * 100), true);
        } else {
            sum_cell(run, out, m, total, true);
        }
        run.rowtot[m] = 0;
    }
    return 0;
}

// Goes from the deepest level outwards, so inner groups are closed before the outer group that
// contains them. With 3 break levels and `level` 1, it writes level 2 and then level 1. A negative
// `level` writes nothing.
int crosstab_break_summary(RunContext* ctx, XTabRun& run, OutputStream* out, int level,
                           const std::vector<long>& positions) {
    if (!run.any_v || run.nbrk == 0 || level < 0) return 0;
    // In the master/detail style the label covers only the row headers left after the break
    // dimensions.
    const int span = run.md ? run.u - run.nbrk : run.u;
    for (int l = run.nbrk - 1; l >= level; --l) {
        if (run.codes.entries[l + 1] == 0) continue;
        std::vector<double>& acc = run.acc[l];
        // An empty level keeps quiet unless zero rows are shown.
        if (!ctx->show_zero_rows && !has_base_data(run, acc)) continue;
        std::vector<double> rt = totals_of(run, acc);
        std::string label = level_label(run, l, positions);

        start_summary_row(run, out);
        label_cell(run, out, label, span);
        // Vertical code 2 shows each column as its share of the group's row total, so 30 of 120
        // gives 25.00%. Code 3 shows the sum here and its percentage in a second row below.
        for (long i = 0; i < run.KM; ++i) {
            int m = static_cast<int>(i % run.M);
            int v = run.codes.v[m];
            if (v == 0 || missing(acc[i])) xtab_empty_cell(run, out);
            else if (v == 2) {
                if (not_positive(rt[m])) xtab_empty_cell(run, out);
                else percent_cell(run, out, xtab_percent(acc[i] * 100 / rt[m]), false);
            } else {
                sum_cell(run, out, m, acc[i], false);
            }
        }
        for (int m = 0; m < run.M; ++m) {
            int h = run.codes.h[m], v = run.codes.v[m];
            if (h == 0) continue;
            // With vertical code 3 the total column shows the sum in this row, and the share of
            // the grand total moves to the second row.
            if (h == 4 && v != 3) {
                if (not_positive(rt[m]) || zero(run.grand[m])) xtab_empty_cell(run, out);
                else percent_cell(run, out, xtab_grand_percent(rt[m] / run.grand[m] * 100), false);
            } else if (v == 2) {
                if (not_positive(rt[m])) xtab_empty_cell(run, out);
                else percent_cell(run, out, "100%", false);
            } else {
                sum_cell(run, out, m, rt[m], false);
            }
        }
        xtab_end_row(run, out);

        // One measure with code 3 is enough for the second row; the other measures fill it with
        // empty cells to keep the columns aligned.
        if (run.any_v3) {
            start_summary_row(run, out);
            label_cell(run, out, label, span);
            for (long i = 0; i < run.KM; ++i) {
                int m = static_cast<int>(i % run.M);
                if (run.codes.v[m] != 3 || missing(acc[i]) || not_positive(rt[m])) xtab_empty_cell(run, out);
                else percent_cell(run, out, xtab_percent(acc[i] * 100 / rt[m]), false);
            }
            for (int m = 0; m < run.M; ++m) {
                int h = run.codes.h[m];
                if (h == 0) continue;
                if (run.codes.v[m] != 3) xtab_empty_cell(run, out);
                else if (h == 4) {
                    if (not_positive(rt[m]) || zero(run.grand[m])) xtab_empty_cell(run, out);
                    else percent_cell(run, out, xtab_grand_percent(rt[m] / run.grand[m] * 100), false);
                } else {
                    percent_cell(run, out, "100%", false);
                }
            }
            xtab_end_row(run, out);
        }
        // The next group starts from zero. This must come after the second row, which still reads
        // acc.
        std::fill(acc.begin(), acc.end(), 0.0);
    }
    return 0;
}

// Writes each level's totals to two pages: streams[l] is the page above and streams[l + 1] the
// group's own page. The vector needs nbrk + 1 entries; a null entry skips that page.
int crosstab_drill_summary(RunContext* ctx, XTabRun& run, std::vector<OutputStream*> streams, int level,
                           const std::vector<long>& positions) {
    if (!run.any_v || run.nbrk == 0 || level < 0) return 0;
    for (int l = run.nbrk - 1; l >= level; --l) {
        if (run.codes.entries[l + 1] == 0) continue;
        std::vector<double>& acc = run.acc[l];
        if (!ctx->show_zero_rows && !has_base_data(run, acc)) continue;
        std::vector<double> rt = totals_of(run, acc);
        OutputStream* upper = streams[l];
        OutputStream* own = streams[l + 1];
        // The page of the deepest level carries the remaining u - nbrk row headers, while pages
        // further up have a single header column.
        const int span = l == run.nbrk - 1 ? run.u - run.nbrk : 1;
        std::string label = level_label(run, l, positions);

        // Writes only the total cells and the row end, so the row and its first cell must already
        // be open on the stream it gets.
        auto sums = [&](OutputStream* out) {
            for (long i = 0; i < run.KM; ++i) {
                int m = static_cast<int>(i % run.M);
                int v = run.codes.v[m];
                if (v == 0 || missing(acc[i])) xtab_empty_cell(run, out);
                else if (v == 2) {
                    if (not_positive(rt[m])) xtab_empty_cell(run, out);
                    else percent_cell(run, out, xtab_percent(acc[i] * 100 / rt[m]), false);
                } else {
                    sum_cell(run, out, m, acc[i], false);
                }
            }
            for (int m = 0; m < run.M; ++m) {
                int h = run.codes.h[m], v = run.codes.v[m];
                if (h == 0) continue;
                if (h == 4 && v != 3) {
                    if (not_positive(rt[m]) || zero(run.grand[m])) xtab_empty_cell(run, out);
                    else percent_cell(run, out, xtab_grand_percent(rt[m] / run.grand[m] * 100), false);
                } else if (v != 2) {
                    sum_cell(run, out, m, rt[m], false);
                } else if (not_positive(rt[m])) {
                    xtab_empty_cell(run, out);
                } else {
                    percent_cell(run, out, "100%", false);
                }
            }
            out->write("</TR>\n");
        };
        auto percents = [&](OutputStream* out) {
            for (long i = 0; i < run.KM; ++i) {
                int m = static_cast<int>(i % run.M);
                if (run.codes.v[m] != 3 || missing(acc[i]) || not_positive(rt[m])) xtab_empty_cell(run, out);
                else percent_cell(run, out, xtab_percent(acc[i] * 100 / rt[m]), false);
            }
            for (int m = 0; m < run.M; ++m) {
                int h = run.codes.h[m];
                if (h == 0) continue;
                if (run.codes.v[m] != 3) xtab_empty_cell(run, out);
                else if (h == 4) {
                    if (not_positive(rt[m]) || zero(run.grand[m])) xtab_empty_cell(run, out);
                    else percent_cell(run, out, xtab_grand_percent(rt[m] / run.grand[m] * 100), false);
                } else {
                    percent_cell(run, out, "100%", false);
                }
            }
            out->write("</TR>\n");
        };

        // The group's link row is already open on the page above, so the sums go straight into it
        // and close it. The group's own page needs a new row with a label first.
        if (upper) sums(upper);
        if (own) {
            start_summary_row(run, own);
            label_cell(run, own, label, span);
            sums(own);
        }
        if (run.any_v3) {
            if (upper) {
                // The link row was closed by the sums, so the percentages need a row of their own,
                // headed by the break value.
                start_summary_row(run, upper);
                upper->write("<TH ALIGN=LEFT BGCOLOR=" + ctx->hcolor + ">" + break_value(run, l, positions[l]) +
                             "</TH>");
                percents(upper);
            }
            if (own) {
                start_summary_row(run, own);
                label_cell(run, own, label, span);
                percents(own);
            }
        }
        // Both pages read the same accumulator, so it is cleared only after the last of them is
        // written.
        std::fill(acc.begin(), acc.end(), 0.0);
    }
    return 0;
}

int last_summary(RunContext*, XTabRun& run, OutputStream* out) {
    if (!run.any_v) return 0;
    // The column totals were summed for base measures only, so the formula columns must be filled
    // in before the loops below show them.
    calc_xtab_formula_columns(run.ctx, run.B, run.M, run.K, run.coltot.data());
    std::vector<double> gt;
    calc_row_sum(run.ctx, run.KM, run.M, run.coltot, &gt);
    const int span = run.drill ? 1 : run.md ? run.u - run.nbrk : run.u;
    const std::string& label = run.labels[0];

    start_summary_row(run, out);
    label_cell(run, out, label, span);
    for (long i = 0; i < run.KM; ++i) {
        int m = static_cast<int>(i % run.M);
        int v = run.codes.v[m];
        double col = run.coltot[i];
        if (v == 0 || missing(col)) xtab_empty_cell(run, out);
        else if (v == 2) {
            // Only zero or missing totals are shut out here, unlike in the break rows, so a
            // negative total still gives a share: -50 of -200 shows 25.00%.
            if (zero(col) || zero(gt[m])) xtab_empty_cell(run, out);
            else percent_cell(run, out, xtab_percent(col * 100 / gt[m]), false);
        } else {
            sum_cell(run, out, m, col, false);
        }
    }
    for (int m = 0; m < run.M; ++m) {
        int h = run.codes.h[m], v = run.codes.v[m];
        if (h == 0) continue;
        // The grand total is its own basis, so percentage codes show a fixed "100%". With vertical
        // code 3 the sum stands here and the "100%" follows in the second row.
        if (v == 2 || (h == 4 && v != 3)) percent_cell(run, out, "100%", false);
        else sum_cell(run, out, m, gt[m], false);
    }
    xtab_end_row(run, out);

    if (run.any_v3) {
        start_summary_row(run, out);
        label_cell(run, out, label, span);
        for (long i = 0; i < run.KM; ++i) {
            int m = static_cast<int>(i % run.M);
            double col = run.coltot[i];
            // The zero test also covers missing values, so no separate check for them is needed
            // before the division.
            if (run.codes.v[m] != 3 || zero(col) || zero(gt[m])) xtab_empty_cell(run, out);
            else percent_cell(run, out, xtab_percent(col * 100 / gt[m]), false);
        }
        for (int m = 0; m < run.M; ++m) {
            if (run.codes.h[m] == 0) continue;
            if (run.codes.v[m] == 3) percent_cell(run, out, "100%", false);
            else xtab_empty_cell(run, out);
        }
        xtab_end_row(run, out);
    }
    return 0;
}
