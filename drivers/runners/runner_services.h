// Entry points of the report runners.
//
// Every runner takes the run context filled by a block's setting lines and
// returns 0 on success, or a negative value with the message pending in
// `error_text` and `error_flag` set (the caller prints it). The part number
// is 0 outside compound presentations, else the item number that names the
// output (base name, "__" and the number).
#pragma once

struct RunContext;

// The tabular report with breaks, summaries and formulas.
int process_report_list(RunContext* ctx, int part);
// List and record views ("query-end", "csv-end", repstyle 1, 2, 8, 11) and
// the SQL text of the batch mode letter 6.
int process_query_list(RunContext* ctx, int part);
// Drill-down, drill-chart, master/detail and level-style runners.
int process_drill_report(RunContext* ctx, int part);
int process_drill_chart(RunContext* ctx, int part);
int master_detail_report(RunContext* ctx, int part);
int process_drill_to_style(RunContext* ctx, int part);
// The chart runner (image charts when gen_image is set).
int process_chart_list(RunContext* ctx, int part);
// The cube and crosstab runners.
int process_cube(RunContext* ctx, int part);
int process_crosstab(RunContext* ctx, int part);
// The cached-data export for out_type 4, 5, 11 and 12 (PDF, Java report
// page, XML through the output manager).
int build_cache_data(RunContext* ctx);
