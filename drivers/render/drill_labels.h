// Drill pages: the breadcrumb rows at the top of a level page, the header
// cells of a level, and the cells of a row written in the level style of a
// style-12 report.
//
// A drill run writes one page stream per level: level 1 is the run's first
// page, each deeper level has pages of its own (one per group of the level
// above), and the detail rows go to level 0 (style 5) or to the level after
// the deepest break level (the drill style of a style-12 report). The
// runners keep their pages in a DrillPages record and describe the break
// columns of the current row with a DrillColumns view; the writers here read
// both and never open or close a page.
//
// Values are fetched text: they are HTML-escaped where they land in a page
// (in link rows with every "&semi" shown as ';', in n-tier rows unchanged).
// Labels, prefixes and suffixes are the designer's texts, written as given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/output_stream.h"

struct RunContext;
struct column_format;
struct cond_format;
struct summary_format;

// What the writers read of the run's columns, indexed by the 0-based column.
struct DrillColumns {
    const std::vector<std::string>* values = nullptr;  // the current row
    const std::vector<std::string>* labels = nullptr;
    const std::vector<std::string>* prefixes = nullptr;
    const std::vector<std::string>* suffixes = nullptr;
    const std::vector<int>* kinds = nullptr;     // 1 text, 2 number
    const std::vector<int>* widths = nullptr;    // field width of numbers without a format
    const std::vector<int>* decimals = nullptr;  // decimals of numbers without a format
    const std::vector<int>* aligns = nullptr;    // 1 centre, 2 left, 3 right
    const column_format* formats = nullptr;
    int format_count = 0;
    cond_format* conds = nullptr;  // one record per column, or null
    std::vector<int> level_counts;  // columns of break levels 1..n

    int levels() const { return static_cast<int>(level_counts.size()); }
    // First column (0-based) of break level `level` (1-based); the break
    // column count for level n + 1.
    int first_column(int level) const;
    // The current value of the first column of `level`, empty when absent.
    const std::string& level_value(int level) const;
    // The label of the first column of `level`, empty when absent.
    const std::string& level_label(int level) const;
};

// The page streams of a drill run and their counters, indexed by page
// level. `main` is the run's first page (or the compound page) and is not
// owned; the level pages are. A level without a stream of its own that is
// 0 or 1 writes to `main`.
struct DrillPages {
    OutputStream* main = nullptr;
    std::vector<std::unique_ptr<OutputStream>> levels;
    std::vector<int> page_numbers;  // the page of each level now being written
    std::vector<int> row_counters;  // rows started on that page (row colours)

    // Sizes the tables for page levels 0..`top` (nothing is dropped).
    void resize(int top);
    // The stream of `level`; null for a deeper level without an open page.
    OutputStream* stream(int level) const;
};

// The name pages link to for the run's first page: "%s.html" with the
// output name, "%s.htm" in a frame item, "%s.xls" with spreadsheet output.
std::string drill_first_page_name(RunContext* ctx);

// The name other pages link to for the page of `target` that holds the
// current group of `level`: the n-tier name made of the values of levels
// 1..`level` when ntiers is 1 (listed in the run's description file when
// outputs are registered, see constr_ntier_file), else the drill name of
// `target` with `page` (constr_drill_file). 0, or -1 with the error pending
// when the description file cannot be opened.
int drill_link_name(RunContext* ctx, std::string& out, const DrillColumns& cols, int level, int target,
                    int page, int part);

// The formatted value of the first column of `level` (format_num_col,
// trimmed), not escaped.
std::string drill_level_text(RunContext* ctx, const DrillColumns& cols, int level);

// Breadcrumb rows at the top of the level-`level` page: one row per upper
// level naming its label, prefix, formatted value and suffix, as a link back
// to that level's current page (the first page for level 1), or without a
// link with ntiers 1. Level 0 is the detail page: rows for levels 1 to
// `level_count` - 1 and then `level_count`. For repstyle 12 at
// `level` == `level_count` (the substyle level) a table of its own holds one
// row for the level above, in the master colour. `span` is the column span
// of the rows. 0; -1 with SQ0780 pending for level 1 (nothing written).
int write_drill_up_label(RunContext* ctx, DrillPages& pages, int level, int span, int level_count, int part,
                         const DrillColumns& cols);

// Breadcrumb rows of a crosstab level page (for the crosstab engine): for
// each level i from 1 to `level` one row on the page of `level` naming
// dimension i - 1 and its current value value_lists[i-1][positions[i-1]].
// With ntiers 1 the rows carry no link and, from level 2 on, the n-tier
// page name made of the values of levels 1..i is listed once in the run's
// description file (constr_xtab_ntier_file); otherwise each row links to the
// first page (level 1) or to the drill page of level i - 1 at its current
// page number. 0; -1 when the description file cannot be opened.
int write_xtab_drill_up_label(RunContext* ctx, DrillPages& pages, int level, int part,
                              const std::vector<std::string>& dimension_names,
                              const std::vector<std::vector<std::string>>& value_lists,
                              const std::vector<int>& positions, int break_count);

// A summary function or formula as a level header shows it.
struct LevelSummaryHeading {
    int level = 0;
    int column = 0;       // 1-based
    bool hidden = false;  // an operand a formula added: computed, never shown
    std::string word;     // "Sum", "Average", ... ("Formula" for formulas)
    std::string label;    // the designer's label, or "null"
    summary_format* style = nullptr;
};

// The header label of a summary function: "%s of %s" (word, column label)
// for "null", "%s %s" (label, column label) with bit value 1 of
// RPT_COMPATIBILITY, else the label.
std::string summary_heading_label(RunContext* ctx, const LevelSummaryHeading& f, const std::string& column_label);

// Builds the header cells of a drill page of `level` into `buf` (replaced):
// the level's break column labels, then one cell per shown summary function
// of the level and one per formula of the level (its label, or the column
// label for "null"). Returns the number of cells.
int drill_column_header(RunContext* ctx, int level, const DrillColumns& cols,
                        const std::vector<LevelSummaryHeading>& functions,
                        const std::vector<LevelSummaryHeading>& formulas, std::string& buf);

// One break cell of the current row in a style-12 report. `level` is the
// column's break level, `substyle_level` k the first level drawn in the
// level style, `link_limit` the deepest page level (a link cell of level L
// points at level (L + 1) mod (link_limit + 1)). On a drill level (all
// levels for drill_report_substyle, levels above k for the others) the
// first column of the level starts a row on the level's page (its row
// counter raised) and is written as a link to the next level's page holding
// the group; the level's other columns are plain cells. Each returns 0.
struct LevelCell {
    int column = 0;
    int level = 0;
    int substyle_level = 0;
    int link_limit = 0;
    int part = 0;
};
int drill_report_substyle(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols);
// From level k down: each break column is a master line on the page of
// level k (write_master_data); a master table opens at the first column of
// level k or while none is open (`master_open`), and closes after the last
// break column. `level_style` 3 puts the master in one row, 4 a row per
// column.
int master_detail_substyle(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols,
                           int level_style, int& master_open);
// From level k down: the column's formatted cell is appended to `buffer`
// and `cell_count` raised; nothing is written. A null buffer keeps nothing.
int break_substyle(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols,
                   std::string* buffer, int* cell_count);
