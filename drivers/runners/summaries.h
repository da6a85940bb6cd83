// Summary definitions and computation of the break runners.
//
// The break runners turn "startbrk=", "startfun=" (and "formula="),
// "slabel=", "rprefix=" and "rsuffix=" into the tables below, accumulate
// every fetched row into them and turn the accumulators into texts when a
// break level closes and at the end of the report. Every value is computed
// from the detail rows or from additive running state (sum and count for an
// average, a set of values for a distinct count), never from other totals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runners/distinct_values.h"

struct RunContext;
struct summary_format;

// Summary function codes.
enum SummaryCode {
    kSumSum = 10,
    kSumAvg = 11,
    kSumMax = 12,
    kSumMin = 13,
    kSumCount = 14,
    kSumDistinct = 101,
};

constexpr int kMaxSumFunctions = 256;
constexpr int kMaxFormulas = 50;
constexpr int kMaxReportSummaries = 100;
constexpr int kMaxBreakSummaries = 100;
constexpr int kMaxBreakItems = 256;
// Break columns leave at least one detail column of a select list of at
// most 255 columns.
constexpr int kMaxBreakColumns = 254;

// One summary function of a column at a break level (level 0: the report).
struct sum_function {
    int column = 0;        // 1-based
    int level = 0;
    int code = 0;
    int formula_flag = 0;  // 1: hidden operand added for a formula
    std::string word;      // "Sum", ... or "Formula"
    std::string label;     // "slabel=" item or "null"
    summary_format* style = nullptr;
    // running state since the last reset
    int count = 0;
    double sum = 0;
    double maximum = 0;
    double minimum = 0;
    bool has_extreme = false;         // maximum/minimum hold a value
    DistinctValues distinct;          // distinct non-empty values
};

// One user formula ("r_formula=").
struct formula_function {
    int column = 0;
    int level = 0;
    int reserved = 0;
    int code = kSumSum;  // first function word in the expression
    std::string expression;
    std::string word = "Formula";
    std::string label;
    summary_format* style = nullptr;
};

struct report_summary {
    int index = 0;  // of its sum_function (or formula)
    int column = 0;
    int code = 0;
    int heading_position = 0;
    int formula_flag = 0;
    std::string label;
    std::string value_cell;  // a finished HTML cell
    std::string raw_value;   // unformatted value, read by formulas
    summary_format* style = nullptr;
};

struct break_summary {
    int index = 0;
    int column = 0;
    int code = 0;
    int level = 0;
    int formula_flag = 0;
    std::string label_text;
    std::string value_text;
    std::string raw_value;
    summary_format* style = nullptr;
};

// Break specification: per-level column counts (level 1 first).
struct BreakSpec {
    std::vector<int> level_columns;
    int levels() const { return static_cast<int>(level_columns.size()); }
    // Summed in 64 bits; get_break_info keeps it at most kMaxBreakColumns.
    int break_columns() const;
};

// "%*.*f" of a summary value, rounded half away from zero as the databases do.
std::string summary_fixed(double v, int width, int precision);

// Default word and report label of a code ("Sum", "Report Sum"); empty for others.
const char* summary_default_word(int code);
const char* summary_report_label(int code);

// Parses `startbrk`: empty gives no breaks (0). A count below 1 fails with
// SQ1615; a level count or column counts whose sum exceeds kMaxBreakColumns
// fail with SQ0375 (no select list leaves a detail column after them).
int get_break_info(RunContext* ctx, BreakSpec* spec);

// Level (1-based) and column range [first, end) of a 0-based break column;
// returns 0, leaving the outputs alone when the column is no break column.
int get_blevel(int column, const BreakSpec& spec, int* level, int* first, int* end);

// Per-column prefix and suffix from `rprefix`/`rsuffix` ("null" items: none).
int get_prefix_suffix_info(RunContext* ctx, std::vector<std::string>* prefixes,
                           std::vector<std::string>* suffixes, int column_count);

// Builds the function and formula tables from `startfun` and `slabel`; resets
// and fills the context's summary styles. A column (also a formula operand's)
// must lie after the `break_column_count` break columns (else SQ1617) and
// within the select list's `column_count` columns (else SQ1609). 0, or -1
// with the message pending.
int get_formula_function_info(RunContext* ctx, std::vector<sum_function>* functions,
                              std::vector<formula_function>* formulas, int break_column_count, int column_count);

// The drill chart's function table from `startfun` and `slabel` (no
// formulas, no styles): a word other than the six function words fails with
// SQ1693, columns as above. 0, or -1 with the message pending.
int get_function_info(RunContext* ctx, std::vector<sum_function>* functions, int break_column_count,
                      int column_count);

// Splits the sorted functions into report entries (level 0) and break entries.
int get_sumfun_info(RunContext* ctx, const std::vector<sum_function>& functions,
                    std::vector<report_summary>* reports, std::vector<break_summary>* breaks);

// Stable order by level, highest level first.
void brkfun_straight_sort(std::vector<sum_function>* functions);

// Drill styles: reverses each run of consecutive triples of equal level.
void rearrange_fun(std::vector<std::string>* items, std::vector<std::string>* labels,
                   std::vector<int>* styles);

// Accumulates the functions of 0-based column `column` for the current row.
int calc_break_function(int column, int row_number, const std::vector<std::string>& current,
                        const std::vector<std::string>& previous, std::vector<sum_function>* functions);

// A distinct count needs no previous value; kept for the runners' calling order.
int backup_distinct_count_data(int column, std::vector<sum_function>* functions,
                               const std::vector<std::string>& current, std::vector<std::string>* previous);
int reset_distinct_count_col(std::vector<sum_function>* functions, std::vector<std::string>* previous,
                             int break_column_count);

// The value text of function `index`, then resets its accumulator.
// `has_number_format` with formulas gives averages 4 decimals.
int calc_break_summary(int index, int formula_count, bool has_number_format, int width, int precision,
                       std::string* text, std::vector<sum_function>* functions);

// Tries the formulas a run will evaluate (levels 1 to `break_levels`, and
// level 0 when `report_level`) with 1 for every operand, so that a formula
// that can never be evaluated fails before any page is opened, with the
// evaluator's message (SQ1632 with the formula when it has none). Whether a
// value divides by zero is left to the run. 0, or -1 with the message pending.
int check_formulas(RunContext* ctx, const std::vector<formula_function>& formulas, int break_levels,
                   bool report_level);

// Substitutes the break entries' raw values of `level` into `expression` and
// evaluates it: 0 with the value, 2 when undefined (division by zero), -1 on failure.
int compute_formula(RunContext* ctx, std::string_view expression, int level,
                    const std::vector<break_summary>& breaks, double* result);

// Report level: substitutes the report entries' raw values. Same results.
int compute_report_formula(RunContext* ctx, std::string_view expression,
                           const std::vector<report_summary>& reports, double* result);
