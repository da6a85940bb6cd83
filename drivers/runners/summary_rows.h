// Summary rows of the break runners: filling break entries at a break,
// formulas over them, and writing break and report summary rows.
#pragma once

#include <string>
#include <vector>

#include "runners/summaries.h"

struct RunContext;
class OutputStream;
struct column_format;

// What the row writers need to know of the run's columns.
struct SummaryColumns {
    const std::vector<std::string>* labels = nullptr;    // column labels
    const std::vector<std::string>* prefixes = nullptr;
    const std::vector<std::string>* suffixes = nullptr;
    const std::vector<int>* kinds = nullptr;             // 1 text, 2 number
    const std::vector<int>* widths = nullptr;            // value widths
    const std::vector<int>* scales = nullptr;            // decimals for formatting
    const column_format* formats = nullptr;
    int format_count = 0;
};

// Fills the break entry of function `function_index` at a break: label text
// from the level's break value (`previous` row values), value text from the
// accumulator (which is reset). `level_labels[l-1]` is the label of level l.
int fill_break_entry(RunContext* ctx, break_summary* entry, std::vector<sum_function>* functions,
                     int function_index, int formula_count, const BreakSpec& spec,
                     const std::vector<std::string>& previous, const std::vector<std::string>& level_labels,
                     const SummaryColumns& cols);

// The value of function `index` for the group that ended (its accumulator
// is reset), as the summary rows show it: the column's number format for
// numbers (counts keep their digits), trimmed, without prefix and suffix.
// `raw` (may be null) receives the unformatted text that formulas read.
std::string break_function_text(RunContext* ctx, std::vector<sum_function>* functions, int index, int formula_count,
                                const SummaryColumns& cols, std::string* raw);

// The break value of `level`: the previous row's value of the level's first
// column, formatted by that column's format, escaped for the page.
std::string summary_break_value(RunContext* ctx, int level, const BreakSpec& spec,
                                const std::vector<std::string>& previous, const SummaryColumns& cols);

// The row of one break function when every function has a row of its own
// ("onebrkline=0"): "<TR>", a label cell spanning the columns before the
// function's column (its label, or its word "of" the level label, with the
// break value in blue), the value cell with the column's prefix and suffix
// (in the function's value style when it has one), "</TR>".
void write_function_row(RunContext* ctx, OutputStream* out, const sum_function& f, const std::string& level_label,
                        const std::string& break_value_text, const std::string& value, const SummaryColumns& cols);

// The row of one report function when each has a row of its own
// ("onesumline=0"): one label cell spanning the columns before the
// function's column, its label (or "Report" and its word) followed by the
// value of the filled entry `e` in blue.
void write_report_function_row(RunContext* ctx, OutputStream* out, const sum_function& f, const report_summary& e);

// Appends one break entry per formula of `level`.
int calc_formula(RunContext* ctx, const std::vector<formula_function>& formulas, int level,
                 std::vector<break_summary>* breaks, const BreakSpec& spec,
                 const std::vector<std::string>& previous, const std::vector<std::string>& level_labels,
                 const SummaryColumns& cols);

// Fills the report entry of a function: raw value and finished value cell.
int fill_report_entry(RunContext* ctx, report_summary* entry, std::vector<sum_function>* functions,
                      int formula_count, const SummaryColumns& cols);

// Completes the report entries with the report-level formulas.
int calc_summary_formula(RunContext* ctx, const std::vector<formula_function>& formulas,
                         std::vector<report_summary>* reports, const SummaryColumns& cols);

// Writes the break summary rows of the levels from `high` down to `low`.
int output_brk_summary(RunContext* ctx, OutputStream* out, const std::vector<break_summary>& breaks,
                       int high, int low, int column_offset, int column_count);

// Writes the report summary rows.
int output_summary(RunContext* ctx, OutputStream* out, const std::vector<report_summary>& reports,
                   int column_offset, int column_count);

// The value text of function `index` for the group that ended (its
// accumulator is reset): a number column with a number format gets that
// format (counts keep their digits), a column with a date format gets the
// date layout, others the plain text; trimmed, without prefix and suffix.
// With formulas `raw` (may be null) receives the unformatted text they read.
std::string summary_value_text(RunContext* ctx, std::vector<sum_function>* functions, int index, int formula_count,
                               const SummaryColumns& cols, std::string* raw);

// One value cell per formula of `level`, written to `out` (formulas read the
// break entries' raw values of that level): "Undefined" for a division by
// zero, the column's number format or two decimals otherwise. 0, or -1 with
// the message pending when a formula cannot be evaluated.
int calc_formula_value(RunContext* ctx, const std::vector<formula_function>& formulas, int level,
                       const std::vector<break_summary>& breaks, const SummaryColumns& cols, OutputStream* out);

// The value text of one formula at `level`: "Undefined" or prefix, the value
// with two decimals and suffix. 0, or -1 with the message pending.
int calc_formula_out_str(RunContext* ctx, const formula_function& formula, int level,
                         const std::vector<break_summary>& breaks, const SummaryColumns& cols, std::string* text);

// The report summary rows of a drill page whose header cells are numbered
// from 1: entries with a heading position form one row per code, the first
// entry's label spanning `label_span` cells and each value under its
// heading cell, empty cells up to `column_count`; entries without a heading
// position follow in a table of their own, one row each.
int output_drill_summary(RunContext* ctx, OutputStream* out, const std::vector<report_summary>& reports,
                         const std::vector<std::string>& labels, int label_span, int column_count);
