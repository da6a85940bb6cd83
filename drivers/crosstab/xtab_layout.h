// Crosstab layout: the row dimension values down the left side, the column
// dimension values across the top (one column per measure under every
// column combination), the measure cells, a total column per measure, break
// summary rows and grand total rows; written as HTML pages, CSV, master/
// detail blocks, drill-down level pages or an n-tier folder, or, for output
// kind 11, as an XML document.
#pragma once

#include <memory>
#include <vector>

#include "crosstab/xtab_run.h"

struct RunContext;
class OutputStream;

// Lays out and writes the crosstab of `shape` (its cells unsorted on entry)
// into `page` (the page or CSV stream the runner opened, or the compound
// page). On success the page is closed and announced (not in compound and
// frame runs). Returns 0, or -1 with the error pending (SQ1152 when a level
// page cannot be created; the format readers' and page writers' errors).
// The formula labels ("flabel=") of the run are cleared at the end.
int crosstab_report(RunContext* ctx, std::unique_ptr<OutputStream>& page, XTabShape& shape);

// The column header rows of one table (and the name row when "needheader="
// is 1). `level` matters in the drill-down styles only: a level page above
// the detail level shows one row-header column. Returns 0.
int crosstab_header(RunContext* ctx, OutputStream* out, XTabRun& run, int level);

// The data cells and total columns of row `row`, then the row end. Returns 0.
int write_crosstab_row(RunContext* ctx, XTabRun& run, OutputStream* out, uint64_t row);

// Odometer carry: from the last row dimension to the first, a position that
// reached its value count becomes 0 and the position before it grows by one.
int reset_break_position(RunContext* ctx, int row_dims, std::vector<long>& positions,
                         const std::vector<long>& counts);

// With break levels, sets `level` to the first row dimension below
// `break_levels` whose new and old positions differ; leaves it unchanged
// when none differs.
int get_break_position(RunContext* ctx, int row_dims, int break_levels, const std::vector<long>& now,
                       const std::vector<long>& old, int* level);

// The value indices of row index `row` (last row dimension fastest).
std::vector<long> xtab_row_positions(const XTabRun& run, uint64_t row);
