// The drill-down report (repstyle 5): a tree of linked pages.
//
// The break levels of "startbrk=" split the select list: level 1 is listed
// on the first page, each deeper level gets one page per group of its
// parent, and the detail columns go to one detail page (detail=1) or CSV
// file (detail=2) per group of the deepest level. The first break column of
// a group links one level down; every deeper page starts with breadcrumb
// rows linking back up. A group's summaries are written into its row and
// repeated at the foot of the page one level down.
//
// Page names, from the output name B (links) or the base path (files):
//   level L page k   B__L_k.htm           (compound item: B__dP_L_k.htm)
//   detail page k    B__0_k.htm           detail file k: B__0_k.csv
// Rows stream from the database to the pages: one page per level is open
// at a time and only the current and previous row are held. Rows are never
// sorted; the runner relies on the query's order of the break columns.
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "runners/drill_summary.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/select_guard.h"
#include "render/cell_styles.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/html_writer.h"
#include "render/page_head.h"
#include "runners/drill_frame.h"
#include "runners/runner_services.h"

namespace {

// Builds the whole report in one pass over the rows. execute() walks each row from left to right:
// a changed break column makes take_break() finish the ended groups and turn the pages below them,
// group_cell() then writes the new group's cells, and detail_cell() writes the remaining columns.
// That order matters, because a group's link uses the page number that take_break() has just
// advanced.
class DrillReport {
public:
    DrillReport(RunContext* ctx, int part) : ctx_(ctx), run_(ctx, part) {}
    int execute();

private:
    // Level 0 is the detail page or file and level 1 the first page, which open_level_page() is
    // never asked to open.
    OutputStream* page(int level) const { return run_.pages.stream(level); }
    std::string name_of(const std::string& base, int level, int number) const;
    int open_level_page(int level, bool first);
    int open_detail(bool first);
    int group_cell(int column, int level, int first);
    int take_break(int level);
    int detail_cell(int column, bool first_row);
    int end_of_data();
    int close_deeper_pages();

    RunContext* ctx_;
    DrillRun run_;
    int levels_ = 0;       // n
    int detail_mode_ = 1;  // D
    int rows_per_table_ = 200;
    int first_of_last_ = 0;  // j, the first column of level n
    // Columns of the first page: the title is given this count, and a report without rows gets
    // this many empty cells.
    int header_count_ = 0;
    // Rows in the current detail table, not on the whole page; back to 0 when a table is full or a
    // new HTML detail page opens.
    int detail_rows_ = 0;
    // Set after the row that fills a table but acted on by the next detail row, so a group ending
    // exactly there gets no empty table.
    bool new_table_ = false;
    // The latest summary text per level, function and column, kept until the foot of the page one
    // level down has repeated it.
    std::vector<DrillSummaryEntry> store_;
};

// Page `number` of `level` (0: the detail level) under `base`.
std::string DrillReport::name_of(const std::string& base, int level, int number) const {
    std::string name;
    constr_drill_file(ctx_, name, base, run_.part, level, number);
    // Swaps the last four characters, so B__0_3.htm becomes B__0_3.csv; the built name must
    // therefore end in a dot and three letters. Links and files both get their names here, which
    // keeps them in step.
    if (level == 0 && detail_mode_ == 2) name.replace(name.size() - 4, 4, ".csv");
    return name;
}

// Opens the page that page_numbers[level] names, so a caller moving to the next group closes the
// old page and advances the number first. The flag `first` only selects the error code. The table
// is left open, ready for group_cell().
int DrillReport::open_level_page(int level, bool first) {
    auto& slot = run_.pages.levels[level];
    const int number = run_.pages.page_numbers[level];
    std::string path = name_of(run_.base, level, number);
    // A negative cache size is raised to 0 first, since the cast to size_t would turn it into a
    // huge number.
    slot = OutputStream::open(path, "w", static_cast<size_t>(std::max(ctx_->buffer_cache_size, 0)));
    if (!slot) return runner_error(ctx_, first ? "SQ0380" : "SQ0354");
    std::string current_page;
    set_cur_page(ctx_, path, current_page);
    OutputStream* out = slot.get();
    write_page_header_info(ctx_, out, 0, level, number, nullptr);
    out->write("<CENTER>\n");
    html_table_width(ctx_, out, ctx_->taborder, 0);
    std::string cells;
    // The header cells are collected in a string because the breadcrumb rows, written before them,
    // need their column count as the span.
    int span = drill_column_header(ctx_, level, run_.view, run_.headings, run_.formula_headings, cells);
    if (write_drill_up_label(ctx_, run_.pages, level, span, levels_, run_.part, run_.view) != 0) return -1;
    out->write("<TR BGCOLOR=" + ctx_->hcolor + ">" + cells + "</TR>\n");
    // group_cell() counts up before colouring, so the first group on each new page is row 1 again.
    run_.pages.row_counters[level] = 0;
    return 0;
}

int DrillReport::open_detail(bool first) {
    auto& slot = run_.pages.levels[0];
    const int number = run_.pages.page_numbers[0];
    std::string path = name_of(run_.base, 0, number);
    slot = OutputStream::open(path, "w", static_cast<size_t>(std::max(ctx_->buffer_cache_size, 0)));
    if (!slot) return runner_error(ctx_, first ? "SQ0356" : "SQ0355");
    std::string current_page;
    set_cur_page(ctx_, path, current_page);
    OutputStream* out = slot.get();
    const RunColumns& cols = run_.cols;
    if (detail_mode_ == 2) {
        // One heading line: the label of column j, then the detail labels.
        bool quote = ctx_->double_quote_csv != 0;
        csv_Delimiter_Out_File(out, "", ctx_->csv_delimiter, cols.labels[first_of_last_].c_str(), quote);
        for (int c = run_.break_columns; c < run_.n; ++c)
            csv_Delimiter_Out_File(out, ctx_->csv_delimiter.c_str(), ctx_->csv_delimiter, cols.labels[c].c_str(),
                                   quote);
        out->write("\n");
        return 0;
    }
    write_page_header_info(ctx_, out, 0, 0, number, nullptr);
    out->write("<CENTER>\n");
    html_table_width(ctx_, out, ctx_->taborder, 0);
    detail_rows_ = 0;
    // With 7 columns of which 3 are break columns, the breadcrumb rows span the 4 detail columns.
    int span = run_.n - run_.break_columns;
    if (write_drill_up_label(ctx_, run_.pages, 0, span, levels_, run_.part, run_.view) != 0) return -1;
    detail_header(ctx_, out, cols.labels, cols.aligns, cols.pixel_widths, run_.break_columns, run_.n);
    return 0;
}

// The cell a break column writes for a new group: at the level's first
// column a new row with a link one level down, else a plain cell.
int DrillReport::group_cell(int c, int level, int first) {
    RunColumns& cols = run_.cols;
    OutputStream* out = page(level);
    const std::string& value = run_.current[c];
    if (c != first) {
        html_format_col(ctx_, out, c, value, cols.kinds[c], cols.format_count, cols.formats.data(), &cols.conds[c],
                        cols.prefixes[c], cols.suffixes[c], cols.precisions[c], cols.scales[c], cols.aligns[c], 0,
                        0);
        return 0;
    }
    // The row started here stays open while its group lasts. take_break() or end_of_data() adds
    // the summary cells, known only then, and closes it.
    html_row_color(ctx_, ++run_.pages.row_counters[level], out);
    // Slot 0 belongs to the detail level, so the modulo sends the deepest level there: with 3
    // levels, 1 links to 2, 2 to 3, and 3 to (3 + 1) % 4 = 0.
    int target = (level + 1) % (levels_ + 1);
    std::string link;
    // Without detail pages the deepest level has no target, and its link stays empty.
    if (!(level == levels_ && detail_mode_ == 0))
        link = name_of(ctx_->output_name, target, run_.pages.page_numbers[target]);
    html_format_href_col(ctx_, out, c, value, cols.kinds[c], cols.format_count, cols.formats.data(), &cols.conds[c],
                         cols.prefixes[c], cols.suffixes[c], cols.precisions[c], cols.scales[c], cols.aligns[c], 0,
                         link, 0);
    return 0;
}

// The groups of `level` and deeper ended: their summaries, the summary rows
// at the foot of the deeper pages, and the next page of every deeper level.
int DrillReport::take_break(int level) {
    // With 3 levels and a break at level 2, the open rows on pages 2 and 3 are finished, page 3
    // and the detail page are replaced, and page 2 stays open for the next group's row.
    RunColumns& cols = run_.cols;
    for (size_t i = 0; i < run_.functions.size(); ++i) {
        const sum_function& f = run_.functions[i];
        // Groups of outer levels are still running, and level 0 functions cover the whole report
        // and wait for end_of_data().
        if (f.level < level) continue;
        std::string text = run_.function_value(static_cast<int>(i));
        // A formula function gets no cell here, but its text is stored all the same, because
        // write_drill_detail_summary() takes formula functions too.
        if (!f.formula_flag)
            write_SF_Sum_Value(ctx_, page(f.level), f.style, 0, 1, cols.prefixes[f.column - 1].c_str(), text.c_str(),
                               cols.suffixes[f.column - 1].c_str());
        store_drill_summary(text, f.level, f.code, f.column, f.style, store_);
    }
    if (!run_.formulas.empty())
        for (int l = level; l <= levels_; ++l)
            if (calc_formula_value(ctx_, run_.formulas, l, run_.breaks, run_.scols, page(l)) != 0) return -1;
    for (int l = levels_; l >= level; --l) page(l)->write("</TR>\n");
    for (int l = level + 1; l <= levels_; ++l) {
        // The foot of page l shows values of level l - 1, so the loop over the functions must have
        // stored them all by now. run_.previous still holds the ended group's break values,
        // because execute() overwrites a column only after its break is taken.
        write_drill_summary(ctx_, page(l), l, run_.spec.level_columns, run_.previous, cols.prefixes, cols.suffixes,
                            store_, run_.functions);
        if (run_.close_page(l) != 0) return -1;
        ++run_.pages.page_numbers[l];
        if (open_level_page(l, false) != 0) return -1;
    }
    if (detail_mode_ == 1) {
        write_drill_detail_summary(ctx_, page(0), levels_, run_.spec.level_columns, store_, run_.functions, run_.n);
        if (run_.close_page(0) != 0) return -1;
        ++run_.pages.page_numbers[0];
        if (open_detail(false) != 0) return -1;
        // The new page already begins with a fresh table. A flag left by a group that exactly
        // filled its last table would close this one while it is empty.
        new_table_ = false;
    } else if (detail_mode_ == 2) {
        if (close_file(ctx_, &run_.pages.levels[0]) != 0) return -1;
        ++run_.pages.page_numbers[0];
        if (open_detail(false) != 0) return -1;
    }
    reset_distinct_count_col(&run_.functions, &run_.previous, run_.break_columns);
    return 0;
}

// Columns must arrive in order, as the first detail column starts the row and the last one ends
// it. The distinct-count backup runs even when no detail is written.
int DrillReport::detail_cell(int c, bool first_row) {
    RunColumns& cols = run_.cols;
    backup_distinct_count_data(c, &run_.functions, run_.current, &run_.previous);
    if (detail_mode_ == 0) return 0;
    const int b = run_.break_columns;
    // The first detail page waits for the first row, so a report without rows creates none;
    // take_break() opens the later ones.
    if (first_row && c == b && open_detail(true) != 0) return -1;
    OutputStream* out = page(0);
    const std::string& value = run_.current[c];
    if (detail_mode_ == 2) {
        bool quote = ctx_->double_quote_csv != 0;
        if (c == b) {
            const std::string& lead = run_.current[first_of_last_];
            // This lead value stands under the first label of the heading line from open_detail();
            // without it the values would sit one column too far left.
            csv_Delimiter_Out_File(out, "", ctx_->csv_delimiter, lead.empty() ? "NULL VALUE" : lead.c_str(), quote);
        }
        csv_Delimiter_Out_File(out, ctx_->csv_delimiter.c_str(), ctx_->csv_delimiter, value.c_str(), quote);
        if (c == run_.n - 1) out->write("\n");
        return 0;
    }
    if (c == b) {
        if (new_table_) {
            out->write("</TABLE><BR>\n");
            html_table_width(ctx_, out, ctx_->taborder, 0);
            detail_header(ctx_, out, cols.labels, cols.aligns, cols.pixel_widths, b, run_.n);
            new_table_ = false;
        }
        ++detail_rows_;
        html_row_color(ctx_, detail_rows_ + 1, out);
    }
    html_format_col(ctx_, out, c, value, cols.kinds[c], cols.format_count, cols.formats.data(), &cols.conds[c],
                    cols.prefixes[c], cols.suffixes[c], cols.precisions[c], cols.scales[c], cols.aligns[c], 0, 0);
    if (c == run_.n - 1) out->write("</TR>\n");
    return 0;
}

// Writes the same page feet as take_break() but opens no successors. Level 1 is left out because
// execute() ends the first page through finish_first_page().
int DrillReport::close_deeper_pages() {
    RunColumns& cols = run_.cols;
    if (detail_mode_ == 1) {
        write_drill_detail_summary(ctx_, page(0), levels_, run_.spec.level_columns, store_, run_.functions, run_.n);
        if (run_.close_page(0) != 0) return -1;
    } else if (detail_mode_ == 2) {
        if (close_file(ctx_, &run_.pages.levels[0]) != 0) return -1;
    }
    for (int l = 2; l <= levels_; ++l) {
        // run_.previous holds the break values of the last counted row, even if the row limit
        // dropped a further row that was already fetched.
        write_drill_summary(ctx_, page(l), l, run_.spec.level_columns, run_.previous, cols.prefixes, cols.suffixes,
                            store_, run_.functions);
        if (run_.close_page(l) != 0) return -1;
    }
    return 0;
}

int DrillReport::end_of_data() {
    OutputStream* main = run_.pages.main;
    RunColumns& cols = run_.cols;
    // Deeper pages are opened by the first row, so without rows there is nothing to close, and one
    // row of empty cells is the whole result.
    if (run_.rows == 0) {
        html_row_color(ctx_, 1, main);
        for (int i = 0; i < header_count_; ++i) write_html_empty_col(main, ctx_, i);
        main->write("</TR>\n");
        return 0;
    }
    const int formula_count = static_cast<int>(run_.formulas.size());
    std::vector<std::pair<int, std::string>> report_rows;  // row layout: function, value
    for (size_t i = 0; i < run_.functions.size(); ++i) {
        const sum_function& f = run_.functions[i];
        const int ci = f.column - 1;
        // Report totals are only collected at this point, because the last group's row on the
        // first page stays open until the loop below closes it.
        if (f.level == 0) {
            std::string raw;
            std::string text = summary_value_text(ctx_, &run_.functions, static_cast<int>(i), formula_count,
                                                  run_.scols, &raw);
            if (run_.column_layout) {
                for (auto& r : run_.reports) {
                    if (r.index != static_cast<int>(i)) continue;
                    // Raw value and formatted cell must both be filled in before the reports go to
                    // calc_summary_formula().
                    r.raw_value = raw;
                    get_EF_html_bold_align_col(text, r.value_cell, cols.prefixes[ci], cols.suffixes[ci], ctx_, ci, 3);
                }
            } else if (!f.formula_flag) {
                report_rows.emplace_back(static_cast<int>(i), text);
            }
            continue;
        }
        // At the end every level finishes at once, so this is the summary step of take_break() for
        // all levels from 1 up.
        std::string text = run_.function_value(static_cast<int>(i));
        if (!f.formula_flag)
            write_SF_Sum_Value(ctx_, page(f.level), f.style, 0, 1, cols.prefixes[ci].c_str(), text.c_str(),
                               cols.suffixes[ci].c_str());
        store_drill_summary(text, f.level, f.code, f.column, f.style, store_);
    }
    if (formula_count > 0)
        for (int l = 1; l <= levels_; ++l)
            if (calc_formula_value(ctx_, run_.formulas, l, run_.breaks, run_.scols, page(l)) != 0) return -1;
    for (int l = levels_; l >= 1; --l) page(l)->write("</TR>\n");

    const int label_span = run_.spec.level_columns[0];
    for (const auto& [index, text] : report_rows) {
        const sum_function& f = run_.functions[index];
        const int ci = f.column - 1;
        // The literal text "null" marks a function without a label of its own; its word and the
        // column label then form one.
        std::string label = f.label != "null" ? f.label : f.word + " of " + cols.labels[ci];
        write_html_nl(main, ctx_->scolor);
        html_bold_col_span(main, label, "", "", label_span, 2, ctx_, 0);
        write_SF_Sum_Value(ctx_, main, f.style, 0, 1, cols.prefixes[ci].c_str(), text.c_str(),
                           cols.suffixes[ci].c_str());
        main->write("</TR>\n");
    }
    if (run_.column_layout) {
        if (formula_count > 0) {
            if (calc_summary_formula(ctx_, run_.formulas, &run_.reports, run_.scols) != 0) return -1;
            run_.place_report_formulas();
        }
        output_drill_summary(ctx_, main, run_.reports, cols.labels, label_span,
                             label_span + static_cast<int>(run_.heading_map.size()));
    }
    return close_deeper_pages();
}

int DrillReport::execute() {
    RunContext* ctx = ctx_;
    ctx->rows_per_page_given = 1;  // every page is one page: no page numbers, no navigation
    ctx->pagenum = 0;
    ctx->ntiers = 0;  // drill pages are named by level and number, beside the first page
    detail_mode_ = ctx->detail;
    // With office97 set, a request for CSV detail files falls back to HTML detail pages.
    if (ctx->office97 && detail_mode_ == 2) detail_mode_ = 1;
    rows_per_table_ = ctx->rows_per_page > 0 ? ctx->rows_per_page : 200;

    // Must come before the base path is built: files are named from run_.base and links from
    // output_name, and both need the part suffix. Part 2 of a saved name S becomes S__2.
    if (ctx->in_frame) ctx->output_name = run_.saved_name + "__" + std::to_string(run_.part);
    run_.base = drill_base_path(ctx);
    // Settings, parse and execute before any page is opened: a failed run
    // leaves the previous output as it was.
    if (!ctx->in_compound && check_output_names(ctx) != 0) return run_.fail();
    // Set by prepare() to tell a database failure from other errors, which take a different way
    // out.
    bool database = false;
    if (run_.prepare(DrillRun::Kind::drill_report, 0, &database) != 0) return database ? run_.database_failure() : run_.fail();
    if (run_.open_main() != 0) return run_.fail();
    levels_ = run_.spec.levels();
    first_of_last_ = run_.view.first_column(levels_);
    run_.pages.resize(levels_);

    OutputStream* main = run_.pages.main;
    std::string cells;
    header_count_ = run_.first_page_header(cells);
    write_page_header_info(ctx, main, 0, 1, 0, nullptr);
    main->write("<CENTER>\n");
    html_table_width(ctx, main, ctx->taborder, 0);
    html_report_title_20(ctx, main, header_count_, ctx->title);
    main->write("<TR BGCOLOR=" + ctx->hcolor + ">" + cells + "</TR>\n");
    csv_header(ctx, run_.cols.labels, run_.n);

    // Marks the columns that have a summary function, so the others skip calc_break_function().
    // Function columns count from 1, this table from 0.
    std::vector<char> summed(run_.n, 0);
    for (const auto& f : run_.functions)
        if (f.column >= 1 && f.column <= run_.n) summed[f.column - 1] = 1;
    const int b = run_.break_columns;
    for (;;) {
        int got = run_.next_row(false);
        if (got < 0) return run_.database_failure();
        if (got == 0) break;
        // Tested before the row is counted: with max_rows 100, row 101 is fetched but dropped, and
        // the summaries cover 100 rows.
        if (ctx->max_rows > 0 && run_.rows + 1 > ctx->max_rows) break;
        const long row = ++run_.rows;
        write_csv_row(ctx, run_.current, run_.n);
        // The outermost level that changed in this row, 0 while none has. Every break column after
        // the change belongs to a new group, even if its value is the same.
        int changed_level = 0;     // F
        bool unchanged_seen = false;  // U
        for (int c = 0; c < run_.n; ++c) {
            if (summed[c]) calc_break_function(c, static_cast<int>(row), run_.current, run_.previous, &run_.functions);
            if (c >= b) {
                if (detail_cell(c, row == 1) != 0) return run_.fail();
                continue;
            }
            int level = 0, first = 0, end = 0;
            get_blevel(c, run_.spec, &level, &first, &end);
            bool write = false;
            if (row == 1) {
                if (c == first && level >= 2 && open_level_page(level, true) != 0) return run_.fail();
                write = true;
            } else if (run_.current[c] != run_.previous[c]) {
                if (changed_level == 0) changed_level = level;
                // A level below the changed one needs just its cells, since the break already
                // taken has finished its old group and turned its page.
                if (level > changed_level) {
                    write = true;
                } else if (c > first && unchanged_seen) {
                    // The first column of a level identifies the group. If it kept its value while
                    // a later column of that level changed, say code 10 with a new name, the run
                    // stops here.
                    runner_error(ctx, "SQ0353");
                    return run_.fail();
                } else {
                    if (c == first) {
                        // Unchanged outer levels have set this flag. Left on, a change in the next
                        // column of this level would be reported as an error.
                        unchanged_seen = false;
                        if (take_break(changed_level) != 0) return run_.fail();
                    }
                    write = true;
                }
            } else if (changed_level > 0) {
                write = true;  // a new group of this level under a new parent, or a later column of it
            } else {
                unchanged_seen = true;
            }
            if (write && group_cell(c, level, first) != 0) return run_.fail();
            run_.previous[c] = run_.current[c];
        }
        // With 200 rows per table, row 200 sets the flag and row 201 starts the next table.
        if (detail_mode_ == 1 && detail_rows_ > 0 && detail_rows_ % rows_per_table_ == 0) {
            new_table_ = true;
            detail_rows_ = 0;
        }
        if (run_.check_writes() != 0) return run_.fail();
    }
    if (end_of_data() != 0) return run_.fail();
    if (run_.check_writes() != 0) return run_.fail();
    if (run_.finish_first_page() != 0) return run_.fail();
    run_.finish();
    return 0;
}

}  // namespace

// An empty output name is accepted only inside a compound item. Both checks come before the error
// state is cleared and the report object is built.
int process_drill_report(RunContext* ctx, int part) {
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    ctx->error_flag = 0;
    ctx->error_text.clear();
    DrillReport report(ctx, part);
    return report.execute();
}
