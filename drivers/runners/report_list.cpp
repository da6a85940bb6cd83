// The tabular report with breaks: the default runner.
//
// Leading columns are break columns grouped in levels; a repeated break
// value is shown as an empty cell, and when a break column changes the
// summary rows of the closing levels are written before the row. Rows stream
// from the database to the pages (nothing grows with the number of rows);
// every row also goes to the CSV copy and, when asked, to a one-page copy.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "db/output_manager.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/page_head.h"
#include "render/sql_error_page.h"
#include "runners/report_list.h"
#include "runners/runner_frame.h"
#include "runners/runner_services.h"
#include "runners/summary_rows.h"

namespace {

// Everything one run holds, released on every way out: the page streams, the
// page copy, the value buffers (in RunColumns), the frame item's name.
class ReportRun {
public:
    // The name is saved before a frame run adds its part suffix, and the lock count is taken
    // before this run can add locks, so the destructor can put back the first and release just the
    // locks added since.
    ReportRun(RunContext* ctx, int part) : ctx_(ctx), part_(part), saved_name_(ctx->output_name) {
        lock_mark_ = ctx->output_locks.size();
    }
    // Early returns leave finished_ false, and then the page, the copy and the CSV are closed
    // here. In a compound the page belongs to the context and stays open for the items that
    // follow.
    ~ReportRun() {
        if (!finished_) {
            if (!ctx_->in_compound) page_.reset();
            copy_.reset();
            close_csvfile(ctx_);
        }
        ctx_->output_name = saved_name_;
        // The context only borrows this pointer from the run's RunColumns, which is declared after
        // the ReportRun and so is already destroyed by now; left set, it would dangle.
        ctx_->column_widths = nullptr;
        ctx_->extra_formats = nullptr;
        first_.reset();
        release_output_locks(ctx_, lock_mark_);  // the run's pages are closed: others may write the name
    }

    // A failed setting, describe or write: audit, close, -1.
    int settings_failure() {
        audit_info(ctx_, 1, 20, rows, start);
        return -1;
    }
    // A failed parse, execute or fetch: as above, then the SQL error page.
    int database_failure() {
        // The page is closed and the name loses its frame suffix before sql_error runs, so that
        // call sees the name the caller gave. In a compound no error page is made, since the open
        // stream is shared with other items.
        audit_info(ctx_, 1, 20, rows, start);
        if (!ctx_->in_compound) {
            page_.reset();
            ctx_->output_name = saved_name_;
            sql_error(ctx_);
        }
        return -1;
    }

    // Returns the owning pointer by reference, not the stream, because page breaks are handed this
    // same pointer and may put another stream in it.
    std::unique_ptr<OutputStream>& page() { return ctx_->in_compound ? ctx_->out_file : page_; }

    RunContext* ctx_;
    int part_;
    std::string saved_name_;
    std::unique_ptr<OutputStream> page_, first_, copy_;
    // Set only once last_page has succeeded; until then each way out counts as a failed run and
    // the destructor does the closing.
    bool finished_ = false;
    size_t lock_mark_ = 0;
    // Rows accepted into the report. A row fetched beyond max_rows is not counted.
    long rows = 0;
    std::clock_t start = 0;
};

// Writes the same text to the page and the page copy.
struct Both {
    // A reference to the owner, so writes after a page break reach the new page. The copy is a
    // plain pointer because it stays one stream for the whole run; it is null when no copy was
    // asked for.
    std::unique_ptr<OutputStream>& page;
    OutputStream* copy;
    void write(std::string_view text) {
        page->write(text);
        if (copy) copy->write(text);
    }
};

}  // namespace

// Works in three stages: read and check all settings and execute the statement, then open the
// outputs and write the headings, then stream the rows and close with the summaries. Failures
// return early and leave the cleanup to ReportRun. In a compound the caller must already have
// opened ctx->out_file.
int process_report_list(RunContext* ctx, int part) {
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    ctx->error_flag = 0;
    ctx->error_text.clear();

    ReportRun run(ctx, part);
    run.start = std::clock();
    // Part 2 of "sales" is written as "sales__2". The destructor restores "sales", so the next
    // part does not build its name on this one.
    if (ctx->in_frame) ctx->output_name = run.saved_name_ + "__" + std::to_string(part);

    bool crosstab_folder = (ctx->origin_command_code == 81 || ctx->origin_command_code == 86) && !ctx->in_compound &&
                           !ctx->in_frame;
    std::string base = ctx->tmp_output ? doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name
                                       : doc_root(ctx) + "/morvelta/user/" + ctx->user + "/" +
                                             (crosstab_folder ? "crosstab" : "html") + "/" + ctx->output_name;

    // The settings are read and the statement parsed and executed before
    // any file of the output is opened: a run that fails here leaves the
    // previous output of the name as it was.
    if (!ctx->in_compound && check_output_names(ctx) != 0) return -1;
    RunColumns cols;
    bool db_failure = false;
    if (prepare_select(ctx, &cols, &db_failure) != 0)
        return db_failure ? run.database_failure() : run.settings_failure();
    const int n = cols.count;

    BreakSpec spec;
    if (get_break_info(ctx, &spec) != 0) return run.settings_failure();
    const int break_cols = spec.break_columns();
    // At least one detail column must remain: with 3 columns, 2 break columns pass and 3 are
    // refused. The second test lets a result without columns or breaks through.
    if (break_cols >= n && break_cols > 0) {
        runner_error(ctx, "SQ0375");
        return run.settings_failure();
    }
    // The conditions and the summary functions are settings too: read before
    // the page is opened.
    cols.conds.assign(n > 0 ? n : 1, cond_format{});
    if (get_conditional_format_info(ctx, cols.conds.data(), n, nullptr) != 0) return run.settings_failure();
    std::vector<sum_function> functions;
    std::vector<formula_function> formulas;
    std::vector<report_summary> reports;
    std::vector<break_summary> breaks;
    if (get_formula_function_info(ctx, &functions, &formulas, break_cols, n) != 0) return run.settings_failure();
    if (get_sumfun_info(ctx, functions, &reports, &breaks) != 0) return run.settings_failure();
    // Formulas are checked only against the rows that will be written: break formulas are
    // calculated only with onebrkline, and summary formulas only with onesumline, so the counts
    // passed are zero or false otherwise.
    if (check_formulas(ctx, formulas, ctx->onebrkline ? spec.levels() : 0, ctx->onesumline && !reports.empty()) != 0)
        return run.settings_failure();

    std::unique_ptr<OutputStream>& page = run.page();
    if (!ctx->in_compound) {
        if (open_htmlfile(ctx, run.page_) != 0) return -1;
        if (!ctx->xls_path.empty()) {
            run.copy_ = OutputStream::open(ctx->xls_path, "w", static_cast<size_t>(ctx->buffer_cache_size));
            if (!run.copy_) return runner_error(ctx, "SQ0738");
            run.copy_->write_behind();
        }
        if (open_csvfile(ctx) != 0) return -1;
    }
    if (!page) return runner_error(ctx, "SQ0738");
    Both both{page, run.copy_.get()};

    std::string cur_page;
    set_cur_page(ctx, base, cur_page);
    // Also guards the modulo at the end of the row loop, which would divide by zero.
    if (ctx->rows_per_page <= 0) ctx->rows_per_page = 200;
    std::vector<std::string> level_labels;
    // A level is labelled by its first column, found by adding up the sizes of the levels before
    // it. Level sizes 2 and 1 give columns 0 and 2.
    for (int l = 0, first = 0; l < spec.levels(); first += spec.level_columns[l], ++l)
        level_labels.push_back(first < n ? cols.labels[first] : "");

    write_page_header_info(ctx, page.get(), 0, 0, 0, nullptr);
    if (run.copy_) write_page_header_info(ctx, run.copy_.get(), 0, 0, 0, nullptr);
    both.write("<CENTER>\n");
    html_table_width(ctx, page.get(), ctx->taborder, 0);
    if (run.copy_) html_table_width(ctx, run.copy_.get(), ctx->taborder, 0);

    calc_column_width(ctx, &cols);
    ctx->column_widths = cols.pixel_widths.data();
    // Widths for the PDF definition, in characters: the wider of label and data, so "Amount" over
    // a 4-wide column gives 6.
    std::vector<int> def_widths(n);
    for (int i = 0; i < n; ++i)
        def_widths[i] = std::max<int>(static_cast<int>(cols.labels[i].size()), cols.widths[i]);

    for (OutputStream* out : {page.get(), run.copy_.get()}) {
        if (!out) continue;
        html_report_title_20(ctx, out, n, ctx->title);
        detail_header(ctx, out, cols.labels, cols.aligns, cols.pixel_widths, 0, n);
    }
    csv_header(ctx, cols.labels, n);

    // The count of function entries before any formula runs. calc_formula receives the same
    // vector, so it is cut back to this size at each break, and entries from an earlier break
    // cannot pile up.
    const size_t function_entries = breaks.size();
    const int formula_count = static_cast<int>(formulas.size());
    // The columns some function reads, and those with a distinct count: the
    // others skip the summary calls on every row.
    std::vector<char> summed(n > 0 ? n : 1, 0), distinct(n > 0 ? n : 1, 0);
    for (const auto& f : functions) {
        // Function columns count from 1; a number outside the result is skipped here because it
        // would index past the flags.
        if (f.column < 1 || f.column > n) continue;
        summed[f.column - 1] = 1;
        if (f.code == kSumDistinct) distinct[f.column - 1] = 1;
    }

    SummaryColumns scols{&cols.labels, &cols.prefixes, &cols.suffixes, &cols.kinds,
                         &cols.widths, &cols.scales,   cols.formats.data(), cols.format_count};

    std::vector<std::string> current(n), previous(n);
    // The row's values: views into the fetch buffers, or into `current` for
    // the columns whose values the breaks and functions read or keep.
    std::vector<std::string_view> values(n > 0 ? n : 1);
    std::vector<char> kept(n > 0 ? n : 1, 0);
    // Only these columns are compared or remembered across rows, so only they are copied. For the
    // others current[i] stays empty; read values[i], which points into the fetch buffers and holds
    // until the next fetch.
    for (int i = 0; i < n; ++i) kept[i] = i < break_cols || summed[i] || distinct[i];

    std::vector<DataCellColumn> data_cells;
    data_cells.reserve(n);
    for (int i = 0; i < n; ++i)
        data_cells.emplace_back(ctx, i, cols.kinds[i], cols.format_count, cols.formats.data(), &cols.conds[i],
                                cols.prefixes[i], cols.suffixes[i], cols.widths[i], cols.scales[i], cols.aligns[i], 0,
                                cols.desc[i].dbtype == 12);
    auto cell = [&](int i, OutputStream* out) { data_cells[i].write(out, values[i]); };
    auto write_cell = [&](int i) {
        cell(i, page.get());
        if (run.copy_) cell(i, run.copy_.get());
    };

    // Break entries of the functions of `low` and deeper get their texts.
    auto fill_breaks = [&](int low) {
        breaks.resize(function_entries);
        for (auto& e : breaks)
            if (e.level >= low)
                fill_break_entry(ctx, &e, &functions, e.index, formula_count, spec, previous, level_labels, scols);
    };
    // Summary rows of the levels from the deepest up to `low`.
    auto write_break_rows = [&](int low) -> int {
        if (ctx->onebrkline) {
            fill_breaks(low);
            if (formula_count > 0)
                for (int l = low; l <= spec.levels(); ++l)
                    if (calc_formula(ctx, formulas, l, &breaks, spec, previous, level_labels, scols) != 0) return -1;
            for (OutputStream* out : {page.get(), run.copy_.get()})
                if (out) output_brk_summary(ctx, out, breaks, spec.levels(), low, 0, n);
            return 0;
        }
        breaks.resize(function_entries);
        for (auto& e : breaks) {
            if (e.level < low) continue;
            const sum_function& f = functions[e.index];
            std::string break_value = summary_break_value(ctx, f.level, spec, previous, scols);
            std::string value = break_function_text(ctx, &functions, e.index, formula_count, scols, nullptr);
            for (OutputStream* out : {page.get(), run.copy_.get()})
                if (out) write_function_row(ctx, out, f, level_labels[f.level - 1], break_value, value, scols);
        }
        return 0;
    };

    // The row start tags of odd and even rows, made once.
    const std::string row_start[2] = {get_html_row_color(ctx, 2), get_html_row_color(ctx, 1)};
    // Holds the row's start tag and leading cells back until it is known whether summary rows must
    // come first. Written at once, they would leave an opened row in front of the summary rows.
    std::string pending;
    std::string page_path;
    int page_no = 0;  // breaks made so far
    // Set after a row fills the page but acted on only when another row arrives, so no empty page
    // ends the report. With 200 rows per page, 400 rows make one break, before row 201.
    bool page_due = false;
    for (;;) {
        int got = fetch_row(ctx, &cols);
        if (got < 0) return run.database_failure();
        if (got == 0) break;
        // The row over the limit is fetched and dropped before it touches the counter, `current`
        // or `previous`, so the closing summaries still describe the last row shown.
        if (ctx->max_rows > 0 && run.rows + 1 > ctx->max_rows) break;
        ++run.rows;
        const long row = run.rows;
        for (int i = 0; i < n; ++i) {  // a value is read as a C string: up to its first NUL
            const char* v = cols.buffers[i];
            std::string_view value = v ? std::string_view(v) : std::string_view();
            if (kept[i]) {  // into the row's own strings: no allocation per row
                current[i].assign(value);
                value = current[i];
            }
            values[i] = value;
        }
        // The CSV takes the values before break handling, so a repeated break value appears in
        // full there while its HTML cell is empty.
        write_csv_row(ctx, values.data(), n);

        if (page_due) {
            page_due = false;
            ++page_no;
            if (write_table_header(ctx, page, run.first_, base, cur_page, page_path, cols.labels, cols.pixel_widths,
                                   cols.aligns, 0, n, page_no, part) != 0)
                return run.settings_failure();
        }

        // Level of the first break column that changed in this row; 0 while none has. Levels rise
        // from left to right, so later columns are on this level or a deeper one.
        int row_level = 0;
        bool wrote_summary = false;
        bool is_pending = false;
        pending.clear();
        auto flush = [&]() {
            if (is_pending) both.write(pending);
            pending.clear();
            is_pending = false;
        };
        // No group can end before row 1, so its start tag is written directly instead of being
        // held back.
        if (row == 1) {
            html_row_color(ctx, 1, page.get());
            if (run.copy_) html_row_color(ctx, 1, run.copy_.get());
        } else {
            pending.assign(row_start[row % 2]);
            is_pending = true;
        }
        // Take region as level 1, city as level 2 and a row where only the city changes. Region
        // adds an empty cell to `pending`; city sets row_level to 2 and writes the level 2 summary
        // rows, then adds its cell, and the flush sends start tag, empty cell and city out after
        // them.
        for (int i = 0; i < n; ++i) {
            // Detail columns come after all break columns, so a group's summary rows are already
            // written when the new row's detail values reach the functions. Moving this call ahead
            // of the loop would mix the new row into the ended group.
            if (summed[i]) calc_break_function(i, static_cast<int>(row), current, previous, &functions);
            if (i < break_cols) {
                int level = 0, first = 0, end = 0;
                get_blevel(i, spec, &level, &first, &end);
                bool changed = current[i] != previous[i];
                if (row >= 2 && row_level == 0 && !changed) {
                    pending += "<TD></TD>";
                } else if (row >= 2 && changed) {
                    if (row_level == 0) row_level = level;
                    // An outer level has already changed and its summary rows covered this deeper
                    // level too, so only the cell is left to write.
                    if (row_level < level) {
                        flush();
                        write_cell(i);
                    } else {
                        // Only a change in the first column of a level ends the group; a change in
                        // a later column just shows the new value.
                        if (i == first) {
                            if (write_break_rows(level) != 0) return run.settings_failure();
                            wrote_summary = true;
                            // Must follow the summary rows, which still need the counts of the
                            // ended group.
                            reset_distinct_count_col(&functions, &previous, break_cols);
                        }
                        std::string buf;
                        get_html_format_col(ctx, buf, i, current[i], cols.kinds[i], cols.format_count,
                                            cols.formats.data(), &cols.conds[i], cols.prefixes[i], cols.suffixes[i],
                                            cols.widths[i], cols.scales[i], cols.aligns[i], 0,
                                            cols.desc[i].dbtype == 12);
                        pending += buf;
                    }
                } else if (row == 1) {
                    write_cell(i);
                } else if (row_level == level) {
                    // Unchanged column on the level that changed: the value repeats, so it stays
                    // blank.
                    pending += "<TD></TD>";
                } else {
                    // Unchanged value on a deeper level than the one that changed. It is shown
                    // again because it opens a new group: city "Main" under a new region is not a
                    // repeat.
                    flush();
                    write_cell(i);
                }
                if (wrote_summary && is_pending) flush();
                // Stored only after the comparison and any summary rows, since both need the old
                // value.
                previous[i] = current[i];
            } else {
                // Detail columns enter `previous` only through this call, and only where a
                // distinct count needs them.
                if (distinct[i]) backup_distinct_count_data(i, &functions, current, &previous);
                flush();
                write_cell(i);
            }
        }
        flush();
        both.write("</TR>\n");
        // Checked on each row, so a long report stops soon after a write fails instead of fetching
        // to the end.
        if (!page->ok() || (run.copy_ && !run.copy_->ok())) {
            check_error(ctx);
            // A failed write is an error even when errno tells nothing.
            if (!ctx->error_flag) set_error(ctx, catalogue_text(ctx, "SQ0831", {"write failed"}) + "\n");
            return run.settings_failure();
        }
        if (row % ctx->rows_per_page == 0) page_due = true;
    }

    if (run.rows > 0) {
        if (spec.levels() > 0) {
            // No further row will trigger the last break, so all open levels are closed here;
            // `previous` still holds the last row.
            if (write_break_rows(1) != 0) return run.settings_failure();
        }
        if (!reports.empty()) {
            if (ctx->onesumline) {
                // Entries whose index lies past the functions are not filled here; the formula
                // step that follows receives the whole list.
                for (auto& r : reports)
                    if (r.index < static_cast<int>(functions.size()))
                        fill_report_entry(ctx, &r, &functions, formula_count, scols);
                if (formula_count > 0 && calc_summary_formula(ctx, formulas, &reports, scols) != 0)
                    return run.settings_failure();
                for (OutputStream* out : {page.get(), run.copy_.get()})
                    if (out) output_summary(ctx, out, reports, 0, n);
            } else {
                for (auto& r : reports) {
                    // Formula entries get no row in this layout, where each row is built from an
                    // entry of `functions`.
                    if (r.formula_flag) continue;
                    fill_report_entry(ctx, &r, &functions, formula_count, scols);
                    for (OutputStream* out : {page.get(), run.copy_.get()})
                        if (out) write_report_function_row(ctx, out, functions[r.index], r);
                }
            }
        }
    } else {
        // An empty result still gets one row of empty cells under the headings.
        for (OutputStream* out : {page.get(), run.copy_.get()}) {
            if (!out) continue;
            html_row_color(ctx, 1, out);
            for (int i = 0; i < n; ++i) write_html_empty_col(out, ctx, i);
            out->write("</TR>\n");
        }
    }
    both.write("</TABLE><BR>\n");

    if (ctx->out_type == 7) {
        // The output manager turns the CSV copy and the definition into the
        // PDF; the HTML report is finished below as usual.
        ctx->csv_page_path.clear();
        std::string def_path;
        if (createDefFile(ctx, &def_path, n, def_widths, 0) != 0) return run.settings_failure();
        std::string csv_path;
        getCSVRPTFileName(ctx, csv_path, "csv");
        // The CSV must be closed before the PDF step reads it, so that buffered rows are in the
        // file and a late write error is noticed.
        if (close_csvfile(ctx) != 0) {
            check_error(ctx);
            return run.settings_failure();
        }
        if (genPDFFile(ctx, def_path, csv_path) < 0) return run.settings_failure();
    }

    if (last_page(ctx, page, run.first_, run.copy_.get(), page_no, n, part, base, page_path, run.saved_name_,
                  cols.conds.data()) != 0)
        return run.settings_failure();
    // From here the streams are closed by hand, and the destructor only restores the context and
    // releases the locks.
    run.finished_ = true;
    if (!ctx->in_compound) page.reset();
    run.copy_.reset();
    audit_info(ctx, 1, 8, run.rows, run.start);
    close_csvfile(ctx);
    return 0;
}

namespace {

// Unifies the spelling only: "a\b//c" becomes "a/b/c". Dot segments are kept.
std::string normalise_path(std::string path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

// Widths 6 and 12 give "collen=6;12;" with a closing semicolon and a newline.
std::string collen_line(const std::vector<int>& widths) {
    std::string line = "collen=";
    for (int w : widths) line += std::to_string(w) + ";";
    return line + "\n";
}

// A definition path the runner writes must lie inside the document tree.
bool inside_document_tree(RunContext* ctx, const std::string& path) {
    std::string resolved;
    std::string root = doc_root(ctx);
    // The slash is part of the comparison, so a root of "/srv/docs" does not accept
    // "/srv/docs2/x". Only the part after the root goes on to resolve_inside.
    if (path.rfind(root + "/", 0) != 0) return false;
    return resolve_inside(root, path.substr(root.size() + 1), resolved);
}

}  // namespace

// Either completes an existing definition named by replay_path or writes a new one from the
// recorded lines. Once a path is settled, path_out is set before the tree check and the open, so
// it may be filled even when the call fails. An unsupported kind leaves it untouched.
int createDefFile(RunContext* ctx, std::string* path_out, int /*column_count*/, const std::vector<int>& widths,
                  int kind) {
    auto open_failed = [ctx](const std::string& path) {
        return set_error(ctx, "Error: VEXO-1040:Fail to open " + path + " PDF rpt file\n");
    };
    if (!ctx->replay_path.empty()) {
        std::string path = normalise_path(ctx->replay_path);
        // Used once: the next call on this context writes a new definition unless the path is set
        // again.
        ctx->replay_path.clear();
        *path_out = path;
        if (!inside_document_tree(ctx, path)) return open_failed(path);
        std::ifstream in(path);
        if (!in) return open_failed(path);
        std::string line;
        // A definition that already has its widths is left as it is, so replaying it repeatedly
        // does not add a second line.
        while (std::getline(in, line))
            if (starts_with_nocase(line, "collen=")) return 0;
        in.close();
        if (widths.empty()) return 0;
        auto out = OutputStream::open(path, "a");
        if (!out) return open_failed(path);
        out->write(collen_line(widths));
        if (out->close() != 0) return open_failed(path);
        return 0;
    }
    std::string path;
    if (!ctx->csv_page_path.empty()) {
        path = ctx->csv_page_path;
    } else {
        getCSVRPTFileName(ctx, path, kind == 9 ? "csv" : "rpt");
    }
    path = normalise_path(path);
    // Kind 9 is stored as "ctb" although its name was derived with "csv"; the ending is swapped
    // below, so "r.csv" becomes "r.ctb". Kinds other than 0 and 9 are refused before any file is
    // opened.
    const char* ext = kind == 9 ? "ctb" : kind == 0 ? "rpt" : nullptr;
    if (!ext) {
        return set_error(ctx, "Error: VEXO-0450:This report style is not supported: " + std::to_string(kind) + "\n");
    }
    if (path.find('.') != std::string::npos && path.size() >= 3)
        path.replace(path.size() - 3, 3, ext);
    else
        path += std::string(".") + ext;
    *path_out = path;
    if (!inside_document_tree(ctx, path)) return open_failed(path);
    auto out = OutputStream::open(path, "w");
    if (!out) return open_failed(path);
    for (const auto& line : ctx->recorded_lines) {
        out->write(line);
        out->put('\n');
        // The widths follow directly after each closing line of a report, paragraph or crosstab
        // block, so a definition with two blocks gets them twice.
        if (!widths.empty() && (starts_with_nocase(line, "report-end") || starts_with_nocase(line, "para-end") ||
                                starts_with_nocase(line, "cross-end")))
            out->write(collen_line(widths));
    }
    // The writes above are not checked one by one; a failure is picked up from the result of the
    // close.
    if (out->close() != 0) return open_failed(path);
    return 0;
}
