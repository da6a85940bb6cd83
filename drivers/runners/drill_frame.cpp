/*
 * Holds one drill run from set-up to clean-up, with the shared report context changed on the way
 * and put back at the end. prepare() reads the select list, break levels, summaries and formulas
 * into members, and the later steps work from these. first_page_header() builds the heading map
 * that place_report_formulas() reads, so it has to come first. next_row() refills the row buffer
 * that the view points at, and check_writes() tests the open pages. A run ends through finish(),
 * or the destructor treats it as failed and closes what is still open.
 */
#include "runners/drill_frame.h"

#include <cstdlib>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/file_checks.h"
#include "core/document_tree.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/delivery.h"
#include "db/report_connection.h"
#include "render/sql_error_page.h"
#include "render/cell_styles.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/page_head.h"

// Takes copies of the two context settings that a run may overwrite, so the destructor can restore
// them on whatever path the run ends.
DrillRun::DrillRun(RunContext* c, int p)
    : ctx(c), part(p), saved_name(c->output_name), saved_encode_links(c->encode_links) {
    start = std::clock();
    // Locks beyond this count belong to this run; the destructor passes the mark back, so locks
    // held earlier are kept.
    lock_mark = c->output_locks.size();
}

DrillRun::~DrillRun() {
    if (!finished) {
        pages.levels.clear();  // flushed and closed without a verdict: the run failed anyway
        if (!ctx->in_compound) main_owned.reset();
        close_csvfile(ctx);
    }
    pages.main = nullptr;
    ctx->output_name = saved_name;
    ctx->encode_links = saved_encode_links;
    // Pointed into cols, which dies with this object, so it must not outlive the run in the
    // context.
    ctx->column_widths = nullptr;
    ctx->extra_formats = nullptr;
    ctx->column_labels.clear();
    main_owned.reset();
    release_output_locks(ctx, lock_mark);  // the run's pages are closed: others may write the name
}

int DrillRun::fail() {
    ctx->error_flag = 1;
    audit_info(ctx, 1, 20, rows, start);
    return -1;
}

// Unlike fail(), this does not set error_flag itself. The level pages and the run's own first page
// are closed, and the saved output name is back, before sql_error() runs. In a compound page the
// shared file is left open for its owner.
int DrillRun::database_failure() {
    audit_info(ctx, 1, 20, rows, start);
    pages.levels.clear();
    if (!ctx->in_compound) {
        main_owned.reset();
        ctx->output_name = saved_name;
        sql_error(ctx);
    }
    return -1;
}

int DrillRun::open_main() {
    if (ctx->in_compound) {
        pages.main = ctx->out_file.get();
        if (!pages.main) return runner_error(ctx, "SQ0738");
    } else {
        if (open_htmlfile(ctx, main_owned) != 0) return -1;
        pages.main = main_owned.get();
        // Further pages live beside the first, whichever folder holds it.
        const std::string& path = main_owned->path();
        // The folder comes from the file really opened: a path of "/a/b/x.htm" with output name
        // "x" gives the base "/a/b/x". In a compound page base is not touched here.
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) base = path.substr(0, slash + 1) + ctx->output_name;
        if (open_csvfile(ctx) != 0) return -1;
    }
    std::string page;
    set_cur_page(ctx, base, page);
    return 0;
}

// The steps build on each other: the select list gives n, the break levels give break_columns, and
// the summaries need both. Only prepare_select() can set the database flag; later failures are
// reported as plain errors.
int DrillRun::prepare(Kind kind, int substyle_level, bool* database) {
    const bool drill_report = kind == Kind::drill_report;
    const bool master_detail = kind == Kind::master_detail;
    *database = false;
    if (prepare_select(ctx, &cols, database) != 0) return -1;
    n = cols.count;
    ctx->column_labels = cols.labels;

    if (drill_report) {
        // A level count that names levels without a column count of their own.
        auto items = split_items(ctx->startbrk, ';', kMaxBreakItems);
        // The first item is the level count and the rest are column counts: "2;1;1" passes, while
        // "2;1" has two items where three are needed and is refused.
        int levels = items.empty() ? 0 : read_int(items[0]);
        if (levels >= 1 && static_cast<long long>(items.size()) < static_cast<long long>(levels) + 1)
            return set_error(ctx,
                             "Error: VEXO-0315: Internal error,  break columns contain zero or negative column "
                             "value\n");
    }
    if (get_break_info(ctx, &spec) != 0) return -1;
    if (!master_detail && spec.levels() == 0) return runner_error(ctx, "SQ0388");
    if (kind == Kind::level_styles && spec.levels() < substyle_level) return runner_error(ctx, "SQ0373");
    break_columns = spec.break_columns();
    if (get_formula_function_info(ctx, &functions, &formulas, break_columns, n) != 0) return -1;
    // A summary of a level the report does not have has no group to end:
    // it is left out rather than written to a page that does not exist.
    const int levels = spec.levels();
    // Must run before get_sumfun_info(), because the break entries refer to functions by index and
    // a later erase would shift them.
    std::erase_if(functions, [levels](const sum_function& f) { return f.level > levels || f.level < 0; });
    std::erase_if(formulas, [levels](const formula_function& f) { return f.level > levels || f.level < 0; });
    if (master_detail) {
        size_t semi = ctx->mcolor.find(';');  // a colour list: its colour only
        if (semi != std::string::npos) ctx->mcolor.resize(semi);
    }
    if (get_sumfun_info(ctx, functions, &reports, &breaks) != 0) return -1;
    // Guarantees at least one detail column, and so n of at least 1. The accesses to column
    // break_columns and column 0 below rely on it.
    if (break_columns >= n) return runner_error(ctx, "SQ0375");

    cols.conds.assign(n, cond_format{});
    if (get_conditional_format_info(ctx, cols.conds.data(), n, nullptr) != 0) return -1;
    if (drill_report)
        for (const auto& c : cols.conds)
            if (!c.alert_list.empty() || !c.pager_list.empty()) ctx->encode_links = 1;

    calc_column_width(ctx, &cols);
    if (master_detail) {
        if (break_columns > 0) {
            // The first detail column is widened so that it lines up under the master.
            int label = static_cast<int>(cols.labels[break_columns].size());
            // Label 20 over precision 10 gives 300; label 40 over precision 10 gives 480; label 5
            // with precision 12 gives 300. With precision 50 and label 40 the computed width
            // stays.
            int precision = cols.precisions[break_columns];
            int& width = cols.pixel_widths[break_columns];
            if (label > precision && label <= 30) width = 300;
            else if (label > precision) width = 12 * label;
            else if (precision < 30) width = 300;
        }
    } else {
        for (int i = 0; i < break_columns; ++i)
            if (cols.aligns[i] == 3) cols.aligns[i] = 1;
        // A width of zero or less is left alone; only 1 to 299 is raised.
        if (cols.pixel_widths[0] >= 1 && cols.pixel_widths[0] <= 299) cols.pixel_widths[0] = 300;
    }
    // Points into the vector's storage, so pixel_widths must not be resized while the run lasts.
    ctx->column_widths = cols.pixel_widths.data();

    current.assign(n, std::string());
    previous.assign(n, std::string());
    // Remembers how many entries belong to functions, so that reset_break_entries() can cut off
    // those added later.
    function_entries = breaks.size();
    entry_index.assign(functions.size(), -1);
    for (size_t e = 0; e < breaks.size(); ++e)
        if (breaks[e].index >= 0 && breaks[e].index < static_cast<int>(functions.size()))
            entry_index[breaks[e].index] = static_cast<int>(e);

    // The view and scols hold pointers to this object's members, not copies. next_row() assigns
    // current in place, so the view shows the new row without being set again.
    view.values = &current;
    view.labels = &cols.labels;
    view.prefixes = &cols.prefixes;
    view.suffixes = &cols.suffixes;
    view.kinds = &cols.kinds;
    view.widths = &cols.precisions;
    view.decimals = &cols.scales;
    view.aligns = &cols.aligns;
    view.formats = cols.formats.data();
    view.format_count = cols.format_count;
    view.conds = cols.conds.data();
    view.level_counts = spec.level_columns;

    scols = SummaryColumns{&cols.labels, &cols.prefixes, &cols.suffixes, &cols.kinds,
                           &cols.widths, &cols.scales,   cols.formats.data(), cols.format_count};

    for (const auto& f : functions) {
        LevelSummaryHeading h;
        h.level = f.level;
        h.column = f.column;
        h.hidden = f.formula_flag != 0;
        h.word = f.word;
        h.label = f.label;
        h.style = f.style;
        headings.push_back(std::move(h));
    }
    for (const auto& f : formulas) {
        LevelSummaryHeading h;
        h.level = f.level;
        h.column = f.column;
        h.word = f.word;
        h.label = f.label;
        h.style = f.style;
        formula_headings.push_back(std::move(h));
    }
    // The formulas the run will evaluate are tried now: one that can never
    // be evaluated fails here rather than after the pages are opened.
    const bool break_formulas = !master_detail || ctx->onebrkline;
    const bool report_formulas = master_detail || summaries_in_columns();
    return check_formulas(ctx, formulas, break_formulas ? levels : 0, report_formulas);
}

// Counts visible level-1 functions plus level-1 formulas. One level-1 sum alone gives false; the
// same sum with a formula on level 2 gives true, since the second test accepts a formula of any
// level.
bool DrillRun::summaries_in_columns() const {
    size_t m = 0;
    for (const auto& f : functions) m += f.level == 1 && !f.formula_flag;
    for (const auto& f : formulas) m += f.level == 1;
    return m >= 2 || (m == 1 && !formulas.empty());
}

int DrillRun::first_page_header(std::string& cells) {
    int count = drill_column_header(ctx, 1, view, headings, formula_headings, cells);
    // Positions continue after the level-1 break columns: with two of them, the first summary
    // heading gets position 3. Visible functions are numbered first, then formulas.
    int position = spec.levels() > 0 ? spec.level_columns[0] : 0;
    heading_map.clear();
    for (const auto& f : functions)
        if (f.level == 1 && !f.formula_flag) heading_map.push_back({f.column, 1, f.code, ++position, false});
    for (const auto& f : formulas)
        if (f.level == 1) heading_map.push_back({f.column, 1, f.code, ++position, true});
    column_layout = summaries_in_columns();
    if (column_layout) {
        // In the column layout the entries from get_sumfun_info() are replaced by one per level-0
        // function, placed under the level-1 heading with the same column and code.
        reports.clear();
        for (size_t i = 0; i < functions.size(); ++i) {
            const sum_function& f = functions[i];
            if (f.level != 0) continue;
            report_summary r;
            r.index = static_cast<int>(i);
            r.column = f.column;
            r.code = f.code;
            r.formula_flag = f.formula_flag;
            r.style = f.style;
            r.label = f.label != "null" ? f.label : summary_report_label(f.code);
            for (const auto& h : heading_map)
                if (!h.formula && h.column == f.column && h.code == f.code) r.heading_position = h.position;
            reports.push_back(std::move(r));
        }
    }
    return count;
}

// Zero and negative fetch results pass straight through and leave current as it was. A null buffer
// becomes an empty string, so null and empty look alike afterwards. The rows counter is not
// advanced here.
int DrillRun::next_row(bool trim) {
    int got = fetch_row(ctx, &cols);
    if (got <= 0) return got;
    for (int i = 0; i < n; ++i) {
        const char* v = cols.buffers[i];
        if (v) current[i].assign(v);
        else current[i].clear();
        if (trim) remove_white_in_place(current[i]);
    }
    return 1;
}

// A level out of range or without an open page counts as success, so callers need not test first.
int DrillRun::close_page(int level) {
    if (level < 0 || level >= static_cast<int>(pages.levels.size()) || !pages.levels[level]) return 0;
    write_page_footer_info(ctx, pages.levels[level].get());
    return close_file(ctx, &pages.levels[level]);
}

std::string DrillRun::function_value(int index) {
    break_summary* entry = entry_of(index);
    std::string raw;
    std::string text =
        summary_value_text(ctx, &functions, index, static_cast<int>(formulas.size()), scols, &raw);
    if (entry) entry->raw_value = raw;
    return text;
}

// The pointer leads into breaks and may dangle once entries are appended there.
break_summary* DrillRun::entry_of(int index) {
    if (index < 0 || index >= static_cast<int>(entry_index.size()) || entry_index[index] < 0) return nullptr;
    return &breaks[entry_index[index]];
}

// With three function entries and two appended for formulas, five shrink back to three. The
// indexes in entry_index stay valid because function entries come first.
void DrillRun::reset_break_entries() { breaks.resize(function_entries); }

void DrillRun::finish() {
    // Keeps the destructor from taking the failure path and closing the CSV copy again.
    finished = true;
    audit_info(ctx, 1, 8, rows, start);
    close_csvfile(ctx);
}

// A page that is not open counts as good. check_error() goes first so that a system error, where
// there is one, supplies the message.
int DrillRun::check_writes() {
    bool ok = !pages.main || pages.main->ok();
    for (const auto& page : pages.levels) ok = ok && (!page || page->ok());
    ok = ok && (!ctx->csv_file || ctx->csv_file->ok());
    if (ok) return 0;
    check_error(ctx);
    // A failed write is an error even when errno tells nothing.
    if (!ctx->error_flag) set_error(ctx, catalogue_text(ctx, "SQ0831", {"write failed"}) + "\n");
    return -1;
}

// The footer goes out while the page is open, and the saved name is back before sendfile() runs. A
// compound page is neither closed nor sent, and pages.main keeps pointing at it.
int DrillRun::finish_first_page() {
    write_page_footer_info(ctx, pages.main);
    ctx->output_name = saved_name;
    if (!ctx->in_compound) {
        pages.main = nullptr;
        if (close_file(ctx, &main_owned) != 0) return -1;
        if (!ctx->in_frame) sendfile(ctx);
    }
    alert_user(ctx, cols.conds.data(), n);
    return 0;
}

std::string drill_base_path(RunContext* ctx) {
    // Tested first, so a temporary crosstab run also goes to the tmp folder.
    if (ctx->tmp_output) return doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name;
    bool crosstab = (ctx->origin_command_code == 81 || ctx->origin_command_code == 86) && !ctx->in_compound &&
                    !ctx->in_frame;
    return doc_root(ctx) + "/morvelta/user/" + ctx->user + "/" + (crosstab ? "crosstab" : "html") + "/" +
           ctx->output_name;
}

// Needs the heading map from first_page_header(). Entries already placed are skipped. The heading
// is matched by column alone, not by code, and if several level-1 formulas share the column the
// last one wins.
void DrillRun::place_report_formulas() {
    for (const auto& f : formulas) {
        if (f.level != 0) continue;
        for (auto& r : reports) {
            if (r.column != f.column || r.code != f.code || r.heading_position > 0) continue;
            for (const auto& h : heading_map)
                if (h.formula && h.column == f.column) r.heading_position = h.position;
        }
    }
}
