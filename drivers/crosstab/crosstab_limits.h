// The check that runs before every crosstab: limits on measures and
// dimension columns, what drill-down and n-tier crosstabs need, and a
// crosstab without a column axis turned into a list report.
#pragma once

#include <string>

struct RunContext;

constexpr int kCrosstabMaxMeasures = 15;
constexpr int kCrosstabMaxDimensions = 7;
constexpr int kCrosstabAxisItems = 128;
constexpr int kCrosstabMeasItems = 17;

// The crosstab engine's rewrite of the break, level-style and summary
// settings for a list report over `vertical_columns` dimension columns
// followed by the measures (convert_crosstab_summ_info): 0, or -1 with the
// error pending. Installed by the crosstab engine; until then a crosstab
// without column axis fails with a pending "not available" error.
using CrosstabSummaryConverter = int (*)(RunContext* ctx, int vertical_columns);
void set_crosstab_summary_converter(CrosstabSummaryConverter converter);

// The crosstab limit check. With a non-empty axis3: 0 with the dimension
// count stored, or -1 after SQ0837 (too many measures, printed), SQ0838 (too
// many dimension columns, printed; the server goes on), or SQ0839, SQ0840,
// SQ0841 pending for a drill-down or n-tier crosstab without what it needs.
// With an empty axis3 the block is rewritten as a list report and run by the
// runner its output kind and report style choose (a runner's error is
// printed whole); 0 unless the rewrite fails.
int check_dim_meas(RunContext* ctx, int* dimension_count, int part);

// The rewrite of a crosstab without column axis into a list report:
// startcol becomes axis1 and the measures of axis2, bgcond gets one "null;"
// per vertical column so that its entries keep pointing at the measures.
// Returns the number of vertical columns.
int crosstab_as_list_report(RunContext* ctx);
