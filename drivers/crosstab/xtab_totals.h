// Crosstab totals and formula measures: the formula evaluation over measure
// values, the row, column, break and grand totals, and the writers of the
// total columns, break summary rows, drill summary rows and grand total rows.
//
// Formula measures are never summed: wherever a total of a formula measure
// is shown it is the formula over the totals of the base measures. Missing
// cells (the null marker) are skipped by every sum.
#pragma once

#include <string>
#include <vector>

#include "crosstab/xtab_run.h"

struct RunContext;
class OutputStream;

// Evaluates one equation ("m1 / m2 * 100": "m" and a number N refers to base
// value N, 1 .. `base_count`) over `values`. A reference to a measure outside
// 1 .. base_count is left out together with the character after it; a missing
// value counts as 0; operands are rounded to 4 decimals. Returns 0 with the
// result stored, 2 for a division by zero, -1 otherwise. The run's error
// text and flag are left as they were.
int compute_xtab_formula(RunContext* ctx, const std::string& equation, int base_count,
                         const double* values, double* result);

// vector[B + j] := formula j over vector[0 .. B-1] for every formula of the
// run context, the null marker where it fails. Returns 0.
int calc_xtab_formula(RunContext* ctx, int base_count, double* vector);

// The same for each of the `combinations` groups of M entries of `vector`.
void calc_xtab_formula_columns(RunContext* ctx, int base_count, int measures, long combinations,
                               double* vector);

// Row totals of row `row`: each non-missing cell added to its measure's total,
// then the formula totals recomputed. Returns 0.
int calc_row_sum(RunContext* ctx, uint64_t row, long data_columns, int measures,
                 const std::vector<XTabCell>& cells, std::vector<double>* rowtot);
// The dense form: `values` holds one double per data column of one row (the
// column totals); the result is the total per measure.
int calc_row_sum(RunContext* ctx, long data_columns, int measures, const std::vector<double>& values,
                 std::vector<double>* rowtot);

// Adds each non-missing cell of the row to the column total of its data
// column. Formula columns are not summed; they are recomputed from the base
// columns when read (calc_xtab_formula_columns). Returns 0.
int calc_column_sum(RunContext* ctx, uint64_t row, long data_columns, int measures,
                    const std::vector<XTabCell>& cells, std::vector<double>* coltot);

// Adds each non-missing cell of the row to the accumulator of its data
// column at every break level. Returns 0.
int calc_break_sum(RunContext* ctx, int levels, uint64_t row, long data_columns, int measures,
                   const std::vector<XTabCell>& cells, std::vector<std::vector<double>>* acc);

// Grand totals per measure over every non-missing cell; formula measures as
// the formula over the base grand totals. Returns 0.
int calc_grand_total(RunContext* ctx, long data_columns, int measures, const std::vector<XTabCell>& cells,
                     std::vector<double>* grand);

// 1 when the row has no cell, else 0.
int check_zero_row(RunContext* ctx, uint64_t row, const std::vector<XTabCell>& cells);

// 1 when every one of the first `count` values is within 1e-9 of zero or missing.
int check_all_zero_values(RunContext* ctx, long count, const double* vector);

// The cells of row `row` in the sorted array: [first, last).
void xtab_row_range(const std::vector<XTabCell>& cells, uint64_t row, size_t* first, size_t* last);

// --- writers

// Cell texts of the percentages.
std::string xtab_percent(double value);        // "%.2f%"
std::string xtab_grand_percent(double value);  // "%9.2f%"

// The total columns of a data row (one per measure with a horizontal code),
// then the row totals are reset to 0. Returns 0.
int meas_row_summary(RunContext* ctx, XTabRun& run, OutputStream* out);

// Break summary rows of the plain, master/detail and CSV styles for the
// levels from the deepest up to `level`; `positions` are the value indices of
// the group's last row (its break values label the rows). Returns 0.
int crosstab_break_summary(RunContext* ctx, XTabRun& run, OutputStream* out, int level,
                           const std::vector<long>& positions);

// Drill summary rows of the drill-down styles for the levels from the
// deepest break level up to `level`, into the link row of the group on the
// page above and as a row of its own on the group's page. Returns 0.
int crosstab_drill_summary(RunContext* ctx, XTabRun& run, std::vector<OutputStream*> streams, int level,
                           const std::vector<long>& positions);

// The grand total rows. Returns 0.
int last_summary(RunContext* ctx, XTabRun& run, OutputStream* out);

// Cell helpers shared with the layout: an empty cell, a field of the CSV line.
void xtab_empty_cell(XTabRun& run, OutputStream* out);
void xtab_csv_field(XTabRun& run, OutputStream* out, const std::string& text);
void xtab_end_row(XTabRun& run, OutputStream* out);
