// The records the crosstab engine shares between its steps: the shape that
// create_dim builds (value lists and cells) and the state of one layout run
// (summary codes, totals, formats, level pages).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "crosstab/xtab_cells.h"
#include "crosstab/xtab_summary_settings.h"
#include "render/conditional_format.h"
#include "render/number_format.h"

struct RunContext;
class OutputStream;

// A crosstab as create_dim hands it to crosstab_report.
struct XTabShape {
    int col_dims = 0;    // column dimensions
    int row_dims = 0;    // row dimensions (at least 1)
    int dims = 0;        // row plus column dimensions
    double key_space = 0;  // product of all value counts and M
    int measures = 0;    // M: base measures, then formula measures
    int part = 0;        // 0, or the item number inside presentations
    std::vector<long> counts;  // value count per dimension, then M
    std::vector<XTabCell> cells;
    std::vector<std::string> measure_names;
    std::vector<std::string> dim_names;               // row dimensions, then column dimensions
    std::vector<std::vector<std::string>> values;     // per dimension in index order, then the measure names
    std::string saved_name;  // the output name before a frame suffix
};

// One page of a drill-down level (levels 1 .. break levels; the last is the
// detail page).
struct XTabLevelPage {
    std::unique_ptr<OutputStream> stream;
    std::string name;      // file name (n-tier: as built from the values)
    std::string path;      // full path
    long page = 1;         // page counter
    long rows = 0;         // rows on the current page (row colours)
    long detail_rows = 0;  // detail rows since the last detail header
    bool touched = false;  // received a row since it was opened
    bool header_pending = false;
};

// The state of one crosstab layout run.
struct XTabRun {
    RunContext* ctx = nullptr;
    XTabShape* shape = nullptr;
    long K = 1;   // column combinations
    long KM = 0;  // data columns per row
    long R = 1;   // row combinations
    int u = 0;    // row dimensions
    int M = 0, B = 0, F = 0;  // measures, base measures, formula measures

    // Report style as laid out.
    int style = 0;
    bool csv = false, md = false, drill = false, ntier = false, no_rows = false, paged = false;

    XTabSummaryCodes codes;
    int nbrk = 0;  // break levels
    bool any_h = false, any_v = false, any_v3 = false;
    std::vector<std::string> labels;  // 0 grand total, L break level L
    std::vector<int> show;

    std::vector<double> grand;   // M
    std::vector<double> rowtot;  // M
    std::vector<double> coltot;  // KM
    std::vector<std::vector<double>> acc;  // per break level, KM

    std::vector<column_format> formats;
    int format_count = 0;
    std::vector<cond_format> conds;

    // CSV line state of the main stream.
    bool csv_line_start = true;

    std::vector<XTabLevelPage> pages;  // index = level; pages[0] unused (the main stream)
};

// True when the runner completes the output through the output manager (or
// writes the Java report page) after the engine's CSV file: report style 13
// with output kind 4 or 5, or 11 from a "pcross-start" block. The engine then
// leaves the announcement to the runner.
bool xtab_output_manager_run(const RunContext* ctx);

// Base measures of the run context's formula count for M measures.
int xtab_base_count(RunContext* ctx, int measures);
