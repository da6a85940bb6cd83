/*
 * Builds the navigation parts of drill pages: breadcrumb rows that lead back to upper levels,
 * header cells of a level, and break cells whose first column links down to the next page. A cell
 * goes through one of the substyle writers, which either hand it to the shared drill cell writer
 * or treat it as part of the level style. Link targets come from the page numbers in DrillPages,
 * so those must be current before a row is written, while the cell writers raise the row counters
 * kept beside them. Column lookups tolerate absent or short lists and fall back to defaults, and a
 * level without a stream is skipped with result 0.
 */
#include "render/drill_labels.h"

#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/delivery.h"
#include "render/cell_styles.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/output_links.h"
#include "render/page_head.h"

namespace {

// Lives as long as the program, so lookups that find nothing can return a reference to it.
const std::string kNone;

// Returns a reference either into the list or to `fallback` itself, so `fallback` must outlive the
// use of the result; a temporary would dangle.
template <typename T>
const T& item(const std::vector<T>* list, int i, const T& fallback) {
    return list && i >= 0 && i < static_cast<int>(list->size()) ? (*list)[i] : fallback;
}

const std::string& text_at(const std::vector<std::string>* list, int i) { return item(list, i, kNone); }

// Returns by value, so literal defaults can be passed as `fallback`.
int int_at(const std::vector<int>* list, int i, int fallback) {
    return list && i >= 0 && i < static_cast<int>(list->size()) ? (*list)[i] : fallback;
}

// There is no range check here, unlike in the lookups above: `column` must have a record whenever
// `conds` is set.
cond_format* cond_at(const DrillColumns& cols, int column) { return cols.conds ? cols.conds + column : nullptr; }

// The anchor of a page link and its click handler.
void page_link(RunContext* ctx, const std::string& name, std::string& link, std::string& handler) {
    // The link must be complete before the handler is asked for, because the handler is derived
    // from the finished link.
    build_href_path(ctx, name, link);
    getAssignedCGIScript(ctx, link, &handler);
}

// Link target of break level `level`'s page: the first page for level 1,
// else the drill page of that level at its current number.
std::string upper_page_name(RunContext* ctx, const DrillPages& pages, int level, int part) {
    if (level <= 1) return drill_first_page_name(ctx);
    std::string name;
    // A level beyond the table counts as being on page 1, the same start value that resize gives
    // to new entries.
    int page = level < static_cast<int>(pages.page_numbers.size()) ? pages.page_numbers[level] : 1;
    constr_drill_file(ctx, name, ctx->output_name, part, level, page);
    return name;
}

bool ntier_pages(const RunContext* ctx) { return ctx->ntiers == 1; }

// One breadcrumb row inside a level's report table.
void crumb_row(RunContext* ctx, OutputStream* out, const DrillPages& pages, const DrillColumns& cols, int level,
               int span, int part) {
    int first = cols.first_column(level);
    std::string value = drill_level_text(ctx, cols, level);
    const std::string& label = text_at(cols.labels, first);
    const std::string& prefix = text_at(cols.prefixes, first);
    const std::string& suffix = text_at(cols.suffixes, first);
    std::string row = "<TR BGCOLOR=" + ctx->hcolor + "><TH ALIGN=CENTER COLSPAN=" + std::to_string(span) + ">";
    if (ntier_pages(ctx)) {
        row += label + ": " + prefix + html_escape_text(value) + suffix + "</TH></TR>\n";
    } else {
        // "&semi" has to be turned into ';' before escaping: escaping first would make it
        // "&amp;semi", which would no longer be recognised.
        std::string link, handler;
        page_link(ctx, upper_page_name(ctx, pages, level, part), link, handler);
        row += "<A HREF=\"" + link + "\" " + handler + ">" + label + ": " + prefix +
               html_escape_text(show_semicolons(value)) + suffix + "</a></TH></TR>\n";
    }
    out->write(row);
}

// The one-row table naming the level above the substyle level.
void substyle_crumb_table(RunContext* ctx, OutputStream* out, const DrillPages& pages, const DrillColumns& cols,
                          int level_count, int part) {
    // The caller makes sure that `level_count` is at least 2, so `upper` is a real break level.
    // With level_counts {1, 2, 1} and `level_count` 3, `upper` is 2 and its first column is 1.
    int upper = level_count - 1;
    int first = cols.first_column(upper);
    std::string value = drill_level_text(ctx, cols, upper);
    const std::string& label = text_at(cols.labels, first);
    const std::string& prefix = text_at(cols.prefixes, first);
    const std::string& suffix = text_at(cols.suffixes, first);
    std::string text = "<TABLE>";
    if (ntier_pages(ctx)) {
        text += "<TR BGCOLOR=" + ctx->mcolor + "><TH ALIGN=LEFT>" + label + " " + prefix + html_escape_text(value) +
                suffix + "</TH></TR>\n";
    } else {
        std::string link, handler;
        page_link(ctx, upper_page_name(ctx, pages, upper, part), link, handler);
        // The link to the first page ends with "</A>", a drill page's with "</a>".
        text += "<TR BGCOLOR=" + ctx->mcolor + "><TH ALIGN=LEFT><A HREF=\"" + link + "\" " + handler + ">" + label +
                ": " + prefix + html_escape_text(show_semicolons(value)) + suffix +
                (level_count == 2 ? "</A>" : "</a>") + "</TH></TR>\n";
    }
    text += "</TABLE><BR>\n";
    out->write(text);
}

// A cell of a drill level: at the level's first column a new row and a link
// to the next level's page holding the group, elsewhere a plain cell.
int drill_cell(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols) {
    int level = cell.level;
    int col = cell.column;
    OutputStream* out = pages.stream(level);
    // A deeper level with no open page is not an error; the cell is dropped.
    if (!out) return 0;
    const std::string& value = text_at(cols.values, col);
    int kind = int_at(cols.kinds, col, 1);
    int width = int_at(cols.widths, col, 0);
    int decimals = int_at(cols.decimals, col, 2);
    int align = int_at(cols.aligns, col, 2);
    // Only the first column of a level starts a row and carries the link, so the columns of a
    // level must arrive in ascending order.
    if (col != cols.first_column(level)) {
        html_format_col(ctx, out, col, value, kind, cols.format_count, cols.formats, cond_at(cols, col),
                        text_at(cols.prefixes, col), text_at(cols.suffixes, col), width, decimals, align, 0, 0);
        return 0;
    }
    // The counter is raised before use, so the first row on a page is coloured as row 1. This has
    // to come before the cell, which belongs inside the new row.
    if (level < static_cast<int>(pages.row_counters.size())) html_row_color(ctx, ++pages.row_counters[level], out);
    // The deepest level wraps round to the detail page, level 0. With `link_limit` 3, level 2
    // gives 3 % 4 = 3 and level 3 gives 4 % 4 = 0.
    int target = (level + 1) % (cell.link_limit + 1);
    int page = target < static_cast<int>(pages.page_numbers.size()) ? pages.page_numbers[target] : 1;
    std::string name;
    // The name is built before the cell is written, so on failure no link cell is output, though
    // the row counter has already been raised.
    if (drill_link_name(ctx, name, cols, level, target, page, cell.part) != 0) return -1;
    drilldown_format_href_col(ctx, out, col, value, kind, cols.format_count, cols.formats, cond_at(cols, col),
                              text_at(cols.prefixes, col), text_at(cols.suffixes, col), width, decimals, align, 0,
                              name, level, cell.link_limit, 0);
    return 0;
}

}  // namespace

int DrillColumns::first_column(int level) const {
    // Adds up the column counts of the levels before this one. With level_counts {2, 1, 3}, levels
    // 1 to 4 give 0, 2, 3 and 6; any higher level stays at 6, and level 0 gives 0 like level 1.
    int first = 0;
    for (int l = 1; l < level && l - 1 < levels(); ++l) first += level_counts[l - 1];
    return first;
}

// The reference points into the current row, so it holds only until the runner changes or replaces
// those values.
const std::string& DrillColumns::level_value(int level) const { return text_at(values, first_column(level)); }

const std::string& DrillColumns::level_label(int level) const { return text_at(labels, first_column(level)); }

void DrillPages::resize(int top) {
    // Levels 0 and 1 always get entries, even when `top` is below 1; a `top` of 3 gives four
    // entries, 0 to 3.
    size_t n = static_cast<size_t>(top < 1 ? 2 : top + 1);
    // Each table only grows, so open streams and running counters survive repeated calls; new
    // pages start at number 1 with no rows counted.
    if (levels.size() < n) levels.resize(n);
    if (page_numbers.size() < n) page_numbers.resize(n, 1);
    if (row_counters.size() < n) row_counters.resize(n, 0);
}

OutputStream* DrillPages::stream(int level) const {
    // A level's own stream takes precedence, so level 0 or 1 stops writing to `main` as soon as it
    // has one.
    if (level >= 0 && level < static_cast<int>(levels.size()) && levels[level]) return levels[level].get();
    return level <= 1 ? main : nullptr;
}

std::string drill_first_page_name(RunContext* ctx) {
    // Spreadsheet output is tested first, so it decides the suffix even inside a frame.
    if (ctx->office97) return ctx->output_name + ".xls";
    if (ctx->in_frame) return ctx->output_name + ".htm";
    return ctx->output_name + ".html";
}

int drill_link_name(RunContext* ctx, std::string& out, const DrillColumns& cols, int level, int target, int page,
                    int part) {
    // Drill names depend on `target` and `page`; the n-tier name below uses neither and identifies
    // the page by the group's values instead.
    if (!ntier_pages(ctx)) return constr_drill_file(ctx, out, ctx->output_name, part, target, page);
    std::vector<std::string> names, values;
    // Each level contributes one label and value pair, taken from its first column only, so
    // further columns of a level do not affect the name.
    for (int l = 1; l <= level && l <= cols.levels(); ++l) {
        names.push_back(cols.level_label(l));
        values.push_back(cols.level_value(l));
    }
    // Sized after the loop, so that it has exactly one entry per collected name.
    std::vector<int> ones(names.size(), 1);
    return constr_ntier_file(ctx, out, ctx->output_name, names, values, ones, level, level);
}

std::string drill_level_text(RunContext* ctx, const DrillColumns& cols, int level) {
    int first = cols.first_column(level);
    std::string text;
    // The first column stands for the whole level. Without column data it is formatted as text,
    // with width 0 and two decimals.
    format_num_col(ctx, text, text_at(cols.values, first), int_at(cols.kinds, first, 1), cols.format_count,
                   cols.formats, int_at(cols.widths, first, 0), int_at(cols.decimals, first, 2), first);
    remove_white_in_place(text);
    return text;
}

int write_drill_up_label(RunContext* ctx, DrillPages& pages, int level, int span, int level_count, int part,
                         const DrillColumns& cols) {
    // The first page has no level above it. The check comes before the stream lookup, so nothing
    // reaches the page.
    if (level == 1) return set_error(ctx, catalogue_text(ctx, "SQ0780") + "\n");
    OutputStream* out = pages.stream(level);
    if (!out) return 0;
    // Requiring level 2 or more guarantees that there is a level above for the table to name.
    if (ctx->repstyle == 12 && level == level_count && level >= 2) {
        substyle_crumb_table(ctx, out, pages, cols, level_count, part);
        return 0;
    }
    // A page normally lists the levels above it: level 3 gets rows 1 and 2. The detail page, level
    // 0, lists all break levels, so a `level_count` of 3 gives rows 1, 2 and 3.
    int from = 1, to = level - 1;
    if (level == 0) {
        to = level_count;
    } else if (ntier_pages(ctx) && ctx->substyle_kind == 5 && level_count < level && level_count >= 1) {
        // The rows start at the deepest break level instead of level 1. With `level_count` 2 and
        // `level` 4, rows 2 and 3 are written.
        from = level_count;
    }
    for (int l = from; l <= to; ++l) crumb_row(ctx, out, pages, cols, l, span, part);
    return 0;
}

int write_xtab_drill_up_label(RunContext* ctx, DrillPages& pages, int level, int part,
                              const std::vector<std::string>& dimension_names,
                              const std::vector<std::vector<std::string>>& value_lists,
                              const std::vector<int>& positions, int break_count) {
    OutputStream* out = pages.stream(level);
    if (!out) return 0;
    for (int i = 1; i <= level; ++i) {
        const std::string& name = item(&dimension_names, i - 1, kNone);
        std::string value;
        // The value stays empty when a list or position is missing, and the row is still written
        // with the dimension name alone. For i = 2 and positions[1] = 3 the value is
        // value_lists[1][3].
        if (i - 1 < static_cast<int>(value_lists.size()) && i - 1 < static_cast<int>(positions.size())) {
            const auto& list = value_lists[i - 1];
            int at = positions[i - 1];
            if (at >= 0 && at < static_cast<int>(list.size())) value = list[at];
        }
        std::string row = "<TR BGCOLOR=" + ctx->mcolor + "><TH ALIGN=LEFT>";
        if (ntier_pages(ctx)) {
            if (i >= 2) {
                // The name itself is not used in the row; the call is made for the entry it adds
                // to the description file. If it fails, the rows of earlier levels are already on
                // the page.
                std::string listed;
                if (constr_xtab_ntier_file(ctx, listed, ctx->output_name, dimension_names, value_lists, positions, i,
                                           break_count) != 0)
                    return -1;
            }
            row += name + "</TH><TH ALIGN=LEFT>" + html_escape_text(show_semicolons(value)) + "</TH></TR>\n";
        } else {
            // Row i leads to the page one level up from i: row 1 to the first page, row 3 to the
            // drill page of level 2 at page_numbers[2].
            std::string target;
            if (i == 1) target = drill_first_page_name(ctx);
            else
                constr_drill_file(ctx, target, ctx->output_name, part, i - 1,
                                  i - 1 < static_cast<int>(pages.page_numbers.size()) ? pages.page_numbers[i - 1] : 1);
            std::string link, handler;
            page_link(ctx, target, link, handler);
            row += "<A HREF=\"" + link + "\" " + handler + ">" + name + ": " +
                   html_escape_text(show_semicolons(value)) + "</a></TH></TR>\n";
        }
        out->write(row);
    }
    return 0;
}

std::string summary_heading_label(RunContext* ctx, const LevelSummaryHeading& f, const std::string& column_label) {
    // The text "null" marks a missing label and is tested first, so the compatibility bit has no
    // effect on it. For word "Sum" and column "Sales" this gives "Sum of Sales"; a label "Total"
    // gives "Total Sales" with the bit set, else "Total".
    if (f.label == "null") return f.word + " of " + column_label;
    if (ctx->rpt_compatibility & 1) return f.label + " " + column_label;
    return f.label;
}

int drill_column_header(RunContext* ctx, int level, const DrillColumns& cols,
                        const std::vector<LevelSummaryHeading>& functions,
                        const std::vector<LevelSummaryHeading>& formulas, std::string& buf) {
    buf.clear();
    int cells = 0;
    int first = cols.first_column(level);
    // A level outside 1..n has no break columns, so its header consists of summary cells only.
    int count = level >= 1 && level <= cols.levels() ? cols.level_counts[level - 1] : 0;
    std::string cell;
    for (int col = first; col < first + count; ++col) {
        get_html_bold_col(text_at(cols.labels, col), cell, "", "", int_at(cols.aligns, col, 1), ctx, col);
        buf += cell;
        ++cells;
    }
    for (const auto& f : functions) {
        // Hidden operands are left out of both the cells and the count, so the returned number
        // matches what `buf` holds.
        if (f.level != level || f.hidden) continue;
        // Summary columns are 1-based and the label list is 0-based. A column of 0 becomes -1 and
        // yields an empty label.
        std::string label = summary_heading_label(ctx, f, text_at(cols.labels, f.column - 1));
        get_SF_Sum_Label(ctx, &cell, f.style, 1, label.c_str(), nullptr, nullptr, nullptr, nullptr);
        buf += cell;
        ++cells;
    }
    for (const auto& f : formulas) {
        if (f.level != level) continue;
        // Formulas take the bare column label for "null", without the "... of" wording, and the
        // compatibility bit does not apply to them.
        const std::string& label = f.label == "null" ? text_at(cols.labels, f.column - 1) : f.label;
        get_SF_Sum_Label(ctx, &cell, f.style, 1, label.c_str(), nullptr, nullptr, nullptr, nullptr);
        buf += cell;
        ++cells;
    }
    return cells;
}

int drill_report_substyle(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols) {
    // `substyle_level` is not consulted here: every level is treated as a drill level.
    return drill_cell(ctx, pages, cell, cols);
}

int master_detail_substyle(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols,
                           int level_style, int& master_open) {
    const int k = cell.substyle_level;
    if (cell.level < k) return drill_cell(ctx, pages, cell, cols);
    // Columns of level k and of all deeper levels share the page of level k, so the stream is
    // looked up by k and not by the cell's own level.
    OutputStream* out = pages.stream(k);
    if (!out) return 0;
    int col = cell.column;
    // Stays 0 for columns below level k; only the columns of level k itself pass that level's
    // first column.
    int link_column = 0;
    if (cell.level == k) {
        link_column = cols.first_column(k);
        // Counts one row per group of level k, at its first column, however many columns follow.
        if (col == link_column && k < static_cast<int>(pages.row_counters.size())) ++pages.row_counters[k];
    }
    // first_column(levels() + 1) is the total number of break columns: 3 for level_counts {1, 2}.
    // `master_open` carries the table's state from one cell to the next, so the caller must pass
    // the same variable throughout.
    write_master_data(ctx, out, cond_at(cols, col), text_at(cols.labels, col), text_at(cols.values, col),
                      text_at(cols.prefixes, col), text_at(cols.suffixes, col), int_at(cols.kinds, col, 1), col,
                      cols.first_column(cols.levels() + 1), link_column, level_style, master_open, cols.format_count,
                      cols.formats, int_at(cols.widths, col, 0), int_at(cols.decimals, col, 2));
    return 0;
}

int break_substyle(RunContext* ctx, DrillPages& pages, const LevelCell& cell, const DrillColumns& cols,
                   std::string* buffer, int* cell_count) {
    // Levels above k are still written straight to their own pages; only the cells from level k
    // down are collected for the caller to output.
    if (cell.level < cell.substyle_level) return drill_cell(ctx, pages, cell, cols);
    // Returns before `cell_count` is touched, so the count covers only cells that were appended.
    if (!buffer) return 0;
    int col = cell.column;
    std::string text;
    get_html_format_col(ctx, text, col, text_at(cols.values, col), int_at(cols.kinds, col, 1), cols.format_count,
                        cols.formats, cond_at(cols, col), text_at(cols.prefixes, col), text_at(cols.suffixes, col),
                        int_at(cols.widths, col, 0), int_at(cols.decimals, col, 2), int_at(cols.aligns, col, 2), 0, 0);
    *buffer += text;
    if (cell_count) ++*cell_count;
    return 0;
}
