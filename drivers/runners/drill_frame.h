// The frame the drill runners share (the drill-down report and the drill
// report with level styles): the run's set-up from the block's settings,
// its pages, the header of the first page with its summary heading map, and
// the one way out that closes every page and puts back what the run changed.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "render/drill_labels.h"
#include "runners/runner_frame.h"
#include "runners/summaries.h"
#include "runners/summary_rows.h"

struct RunContext;
class OutputStream;

// The path base of a drill run's pages: "<doc>/morvelta/tmp/<out>" for
// temporary outputs, else "<doc>/morvelta/user/<user>/<folder>/<out>" with
// the folder "crosstab" for a crosstab run as a report (outside compound
// and frame items), "html" otherwise.
std::string drill_base_path(RunContext* ctx);

// One summary heading cell of the first page.
struct HeadingMapEntry {
    int column = 0;
    int level = 0;
    int code = 0;
    int position = 0;  // among all header cells, from 1
    bool formula = false;
};

// Everything one drill run holds. The destructor closes the pages the run
// opened (never the compound page), the CSV copy of an unfinished run, and
// puts back the output name, encode_links and the run's published tables.
class DrillRun {
public:
    DrillRun(RunContext* ctx, int part);
    ~DrillRun();
    DrillRun(const DrillRun&) = delete;
    DrillRun& operator=(const DrillRun&) = delete;

    // A failed run: the audit record of a failed report (operation 20), the
    // pages closed, -1. The message is pending.
    int fail();
    // A failed parse, describe, execute or fetch: as fail(), then (outside
    // compound pages) the SQL error page.
    int database_failure();

    // Opens the first page and the CSV copy (or takes the compound page) and
    // records the base path as the current page; the base path becomes the
    // first page's folder and the output name. 0, or -1 pending.
    int open_main();

    // Formats, select list, labels, break levels, summaries, conditional
    // formats, widths and the row buffers, with the checks of the runner:
    // the drill-down report refuses missing level counts, the level styles
    // fewer levels than `substyle_level`, both a report without break level;
    // master/detail takes none; the formulas the run evaluates are tried
    // (check_formulas). 0, or -1 with the message pending
    // (`*database` set when the database reported it).
    enum class Kind { drill_report, level_styles, master_detail };
    int prepare(Kind kind, int substyle_level, bool* database);

    // The report summaries stand in the first page's heading columns: level
    // 1 has two or more summary headings, or one beside a formula.
    bool summaries_in_columns() const;

    // The first page's header cells (level 1), the heading map and the
    // layout of the report summaries; refills the report entries for the
    // column layout. Returns the header cell count.
    int first_page_header(std::string& cells);

    // Reads the fetched row into `current` (trimmed when `trim`). 1 a row,
    // 0 the end, -1 a database failure.
    int next_row(bool trim);

    // Closes the page of `level`: footer, close (a failed close is the
    // run's error). 0 or -1 pending.
    int close_page(int level);

    // The value text of a function for its ended group, its raw value kept
    // in the function's break entry for the formulas.
    std::string function_value(int index);
    // The break entry of function `index`, or null for report functions.
    break_summary* entry_of(int index);

    // Puts the break entries back to one per function (formula entries of
    // an earlier group dropped).
    void reset_break_entries();

    // After a row: a failed write to any open page or the CSV copy is the
    // run's error (SQ0830, SQ0831). 0 or -1 pending.
    int check_writes();

    // Finishes the first page: page foot, the frame suffix taken off the
    // output name, the page closed and announced (not in compound pages,
    // not announced in frames), the alerts mailed. 0 or -1 pending.
    int finish_first_page();

    // The CSV copy is closed, the audit record written: the run succeeded.
    void finish();

    // After calc_summary_formula: a report formula's entry without a heading
    // position takes the position of the level-1 formula on its column.
    void place_report_formulas();

    RunContext* ctx;
    int part;
    std::string saved_name;
    int saved_encode_links;
    std::clock_t start = 0;
    long rows = 0;
    size_t lock_mark = 0;  // output locks held before the run
    std::string base;  // path base of the level pages
    std::unique_ptr<OutputStream> main_owned;
    DrillPages pages;
    RunColumns cols;
    BreakSpec spec;
    int n = 0;              // columns
    int break_columns = 0;  // b
    std::vector<sum_function> functions;
    std::vector<formula_function> formulas;
    std::vector<report_summary> reports;
    std::vector<break_summary> breaks;
    size_t function_entries = 0;
    std::vector<int> entry_index;  // function -> its break entry, -1 for level 0
    std::vector<std::string> current, previous;
    DrillColumns view;
    SummaryColumns scols;
    std::vector<LevelSummaryHeading> headings, formula_headings;
    std::vector<HeadingMapEntry> heading_map;
    bool column_layout = false;
    bool finished = false;
};
