/*
 * Writes a crosstab from its cell array as HTML pages or CSV, with an additional XML file for
 * output type 11. crosstab_report runs a Layout: prepare sorts the cells and settles the style,
 * the pages and header are opened, then write_row and transition alternate for each row, and
 * finish closes the output. Sizes, style flags, running totals and level pages sit in one XTabRun
 * that the header, row and summary writers share, so a row's totals must be added up before its
 * cells are written. A negative result ends the run, and the destructor releases the level pages
 * still open.
 */
#include "crosstab/xtab_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/delivery.h"
#include "render/drill_labels.h"
#include "render/cell_value.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/page_head.h"
#include "crosstab/xtab_summary_settings.h"
#include "crosstab/xtab_totals.h"
#include "crosstab/xtab_xml.h"

// Carries an overflow leftwards like an odometer: positions {0, 4} with counts {3, 4} become {1,
// 0}. The first dimension is not wrapped, so it may reach its count.
int reset_break_position(RunContext*, int row_dims, std::vector<long>& positions, const std::vector<long>& counts) {
    for (int d = row_dims - 1; d > 0; --d)
        if (positions[d] >= counts[d]) {
            positions[d] = 0;
            ++positions[d - 1];
        }
    return 0;
}

// Finds the outermost break dimension that changed: from {1, 2, 0} to {1, 3, 0} with two break
// levels it is 1. When none changed, *level is left as it was, so callers set it to -1 beforehand.
int get_break_position(RunContext*, int row_dims, int break_levels, const std::vector<long>& now,
                       const std::vector<long>& old, int* level) {
    if (break_levels <= 0) return 0;
    for (int d = 0; d < break_levels && d < row_dims; ++d)
        if (now[d] != old[d]) {
            *level = d;
            return 0;
        }
    return 0;
}

// Undoes the folding of a row index, last dimension first: row 9 with counts 3 and 4 gives 9 % 4 =
// 1 and then 9 / 4 = 2, so {2, 1}.
std::vector<long> xtab_row_positions(const XTabRun& run, uint64_t row) {
    std::vector<long> pos(run.u, 0);
    for (int d = run.u - 1; d >= 0; --d) {
        uint64_t c = static_cast<uint64_t>(std::max<long>(1, run.shape->counts[d]));
        pos[d] = static_cast<long>(row % c);
        row /= c;
    }
    return pos;
}

namespace {

bool plain_html(const XTabRun& run) { return !run.csv && !run.md && !run.drill; }

std::string shown_value(const XTabRun& run, int dim, long index) {
    const auto& list = run.shape->values[dim];
    // An index outside the list shows as an empty text.
    std::string v = index >= 0 && index < static_cast<long>(list.size()) ? list[index] : std::string();
    v = show_semicolons(v);
    return run.csv ? v : html_escape_text(v);
}

// Row-header columns of a table at `level`.
int row_header_columns(const XTabRun& run, int level) {
    if (run.csv) return run.u;
    // Master/detail output puts the break dimensions above the table, which leaves the others as
    // row headers.
    if (run.md) return run.u - run.nbrk;
    // A page above the detail level lists the values of one break dimension; the detail page shows
    // all dimensions after the breaks.
    if (run.drill) return level < run.nbrk ? 1 : run.u - run.nbrk;
    return run.u;
}

// The first row-header dimension of a table at `level`.
int first_header_dimension(const XTabRun& run, int level) {
    if (run.md) return run.nbrk;
    if (run.drill) return level < run.nbrk ? level : run.nbrk;
    return 0;
}

void header_value_cell(const XTabRun& run, OutputStream* out, const std::string& value) {
    out->write("<TH ALIGN=LEFT BGCOLOR=" + run.ctx->hcolor + ">" + value + "</TH>");
}

// errno becomes EIO when it is 0 or EINVAL, before check_error runs. If that leaves error_flag
// unset, SQ0831 is stored, so the caller has an error pending either way.
int close_failed(RunContext* ctx) {
    if (errno == 0 || errno == EINVAL) errno = EIO;
    check_error(ctx);
    if (!ctx->error_flag) set_error(ctx, catalogue_text(ctx, "SQ0831", {"close failed"}) + "\n");
    return -1;
}

}  // namespace

// Writes one header row per column dimension, each cell spanning the columns of the dimensions
// below it. With counts 2 and 3 and 2 measures, the first row has 2 cells of span 6 and the second
// has 2 × 3 cells of span 2; both cover 12 columns.
int crosstab_header(RunContext* ctx, OutputStream* out, XTabRun& run, int level) {
    const XTabShape& s = *run.shape;
    const int c = s.col_dims;
    if (!run.csv) {
        if (plain_html(run)) out->write("<CENTER>\n");
        html_table_width(ctx, out, ctx->taborder, 0);
    }
    const int rh = row_header_columns(run, level);
    long repeats = 1;
    for (int i = 0; i < c; ++i) {
        const int dim = run.u + i;
        long span = run.M;
        for (int j = dim + 1; j < s.dims; ++j) span *= std::max<long>(1, s.counts[j]);
        for (int k = 0; k < rh; ++k) {
            if (run.csv) xtab_csv_field(run, out, "");
            else write_html_brk_empty_col(out);
        }
        for (long r = 0; r < repeats; ++r)
            for (long v = 0; v < s.counts[dim]; ++v) {
                std::string value = shown_value(run, dim, v);
                if (run.csv) {
                    // CSV has no spanning cells, so the value is repeated once per column it
                    // covers.
                    for (long k = 0; k < span; ++k) xtab_csv_field(run, out, value);
                } else if (!ctx->hcolor.empty()) {
                    out->write("<TH BGCOLOR=" + ctx->hcolor + " COLSPAN=" + std::to_string(span) + ">" + value +
                               "</TH>");
                } else {
                    out->write("<TH COLSPAN=" + std::to_string(span) + ">" + value + "</TH>");
                }
            }
        if (i == 0) {
            // Row summary titles are written once, in the first header row, and reach down past
            // the other rows: two column dimensions plus the row of measure names give 3.
            const int rowspan = c + (ctx->needheader == 1 ? 1 : 0);
            for (int m = 0; m < run.M; ++m) {
                if (run.codes.h[m] == 0) continue;
                const std::string& label = run.labels[0];
                if (run.csv) {
                    xtab_csv_field(run, out, run.show[0] ? label + " " + s.measure_names[m] : label);
                } else if (run.show[0]) {
                    out->write(std::string("<TH") + (ctx->scolor.empty() ? "" : " BGCOLOR=" + ctx->scolor) +
                               " ROWSPAN=" + std::to_string(rowspan) + " ALIGN=RIGHT>" + label + " " +
                               s.measure_names[m] + "</TH>");
                } else {
                    out->write("<TH ROWSPAN=" + std::to_string(rowspan) + " ALIGN=RIGHT>" + label + "</TH>");
                }
            }
        }
        xtab_end_row(run, out);
        repeats *= std::max<long>(1, s.counts[dim]);
    }
    if (ctx->needheader == 1) {
        if (!run.csv) write_html_nl(out, ctx->hcolor);
        const int first = first_header_dimension(run, level);
        for (int d = first; d < first + rh && d < run.u; ++d) {
            if (run.csv) xtab_csv_field(run, out, s.dim_names[d]);
            else html_bold_col(out, s.dim_names[d], "", "", 2, ctx, -1);
        }
        // The measure names repeat under every column combination, in the order in which
        // write_crosstab_row writes the values.
        for (long k = 0; k < run.K; ++k)
            for (int m = 0; m < run.M; ++m) {
                if (run.csv) xtab_csv_field(run, out, s.measure_names[m]);
                else html_bold_col(out, s.measure_names[m], "", "", 1, ctx, -1);
            }
        xtab_end_row(run, out);
    }
    return 0;
}

// Walks the row's cells and its KM columns side by side, which works because both ascend by key.
// Expects run.rowtot to hold the totals of this very row, since percentages divide by them.
int write_crosstab_row(RunContext* ctx, XTabRun& run, OutputStream* out, uint64_t row) {
    if (run.no_rows) return 0;
    const bool null_zero = ctx->set_null_zero || ctx->nullzero;
    size_t first, last;
    xtab_row_range(run.shape->cells, row, &first, &last);
    size_t at = first;
    // Row 2 with 4 column combinations and 2 measures starts at key 16, so its column 3 has key
    // 19.
    const double row_base = static_cast<double>(row) * static_cast<double>(run.KM);
    for (long i = 0; i < run.KM; ++i) {
        const int m = static_cast<int>(i % run.M);
        const double key = row_base + static_cast<double>(i);
        while (at < last && run.shape->cells[at].key < key) ++at;
        // A combination without a cell reads as missing.
        double value = at < last && run.shape->cells[at].key == key ? run.shape->cells[at].value : kXtabNull;
        bool made_zero = false;
        if (test_crosstab_null(value) && null_zero) {
            value = 0;
            made_zero = true;
            // The zero is also stored when the cell exists; an absent combination is just shown as
            // 0.
            if (at < last && run.shape->cells[at].key == key) run.shape->cells[at].value = 0;
        }
        const bool percent = run.codes.h[m] == 2;
        // Three cases leave the cell empty: a missing value, a percentage without a positive row
        // total, and a formula measure whose zero was merely filled in for a missing value.
        if (test_crosstab_null(value) || (percent && (test_crosstab_null(run.rowtot[m]) || run.rowtot[m] <= 0)) ||
            (made_zero && m >= run.B)) {
            xtab_empty_cell(run, out);
        } else if (percent) {
            // A value of 30 in a row total of 120 gives 25.
            std::string text = xtab_percent(value * 100 / run.rowtot[m]);
            if (run.csv) xtab_csv_field(run, out, text);
            else html_col(out, text, "", "", 3, ctx, -1);
        } else if (run.csv) {
            std::string text;
            csv_num_format(ctx, m, value, run.format_count, run.formats.data(), text);
            xtab_csv_field(run, out, text);
        } else {
            format_measure_col(ctx, out, m, value, run.format_count, run.formats.data(), run.conds.data(), 0, 1, 0);
        }
    }
    // The row summaries come after the data cells, below the titles that crosstab_header put at
    // the right end.
    meas_row_summary(ctx, run, out);
    xtab_end_row(run, out);
    return 0;
}

namespace {

// Everything crosstab_report holds while it writes, released on every way out.
class Layout {
public:
    Layout(RunContext* ctx, std::unique_ptr<OutputStream>& page, XTabShape& shape)
        : ctx_(ctx), page_(page), s_(shape) {}
    ~Layout() {
        for (auto& p : run_.pages) p.stream.reset();
        ctx_->flabel.clear();
    }

    int run();

private:
    int prepare();
    int open_level_page(int level, const std::vector<long>& pos);
    int close_level_page(int level);
    std::vector<OutputStream*> level_streams();
    // Level 0 is the main page, which the caller owns; the deeper levels have streams of their own
    // in run_.pages.
    OutputStream* level_stream(int level) { return level == 0 ? page_.get() : run_.pages[level].stream.get(); }
    int header(OutputStream* out, int level) { return crosstab_header(ctx_, out, run_, level); }
    int write_row(uint64_t r, const std::vector<long>& pos, int b_in);
    int transition(const std::vector<long>& pos, const std::vector<long>* next, uint64_t r, const uint64_t* r_next);
    int finish();
    std::string level_page_name(int level, const std::vector<long>& pos);

    RunContext* ctx_;
    // A reference to the caller's pointer: finish may reset it, and write_row fetches the raw
    // stream again after a page break.
    std::unique_ptr<OutputStream>& page_;
    XTabShape& s_;
    XTabRun run_;
    std::unique_ptr<OutputStream> first_;  // page 1 inside compound presentations
    std::unique_ptr<OutputStream> xml_;
    std::string base_path_, folder_, page_path_;
    long rows_written_ = 0;
    // Restarts after each repeated header when a master/detail report has rows_per_page_given.
    long rows_since_break_ = 0;
    // Number of the last page break carried out, which finish passes to last_page.
    int breaks_made_ = 0;
    int pending_break_ = 0;   // page number of a pending page break, 0 none
    bool md_table_open_ = false;
    bool header_due_ = false;  // master/detail with one page: a fresh header is due
    long main_rows_ = 0;       // link rows on the main page (drill styles)
};

// The pointers are borrowed and indexed by level. They last until close_level_page resets a
// stream, so the list is built afresh for each summary.
std::vector<OutputStream*> Layout::level_streams() {
    std::vector<OutputStream*> streams(run_.nbrk + 1, nullptr);
    streams[0] = page_.get();
    for (int l = 1; l <= run_.nbrk; ++l) streams[l] = run_.pages[l].stream.get();
    return streams;
}

// N-tier pages are named from the dimension values, other drill pages from the level's running
// page number. An empty name means failure.
std::string Layout::level_page_name(int level, const std::vector<long>& pos) {
    std::string name;
    if (run_.ntier) {
        std::vector<int> idx(pos.begin(), pos.end());
        if (constr_xtab_ntier_file(ctx_, name, ctx_->output_name, s_.dim_names, s_.values, idx, level, run_.nbrk) != 0)
            return {};
    } else {
        constr_drill_file(ctx_, name, ctx_->output_name, s_.part, level, static_cast<int>(run_.pages[level].page));
    }
    return name;
}

// Opens the page of one level for the group that `pos` lies in and writes its head and breadcrumb
// table. Upper levels get their table header at once; on the deepest level it waits for the first
// row, which also closes the breadcrumb table.
int Layout::open_level_page(int level, const std::vector<long>& pos) {
    XTabLevelPage& p = run_.pages[level];
    std::string name = level_page_name(level, pos);
    if (name.empty()) return -1;
    p.name = name;
    p.path = folder_ + "/" + name;
    size_t buffer = ctx_->buffer_cache_size > 0 ? static_cast<size_t>(ctx_->buffer_cache_size) : 0;
    p.stream = OutputStream::open(p.path, "w", buffer);
    if (!p.stream) return set_error(ctx_, catalogue_text(ctx_, "SQ1152") + "\n");
    p.rows = 0;
    p.detail_rows = 0;
    p.touched = false;
    OutputStream* out = p.stream.get();
    write_page_header_info(ctx_, out, 0, level, static_cast<int>(p.page), name.c_str());
    out->write("<LEFT>\n");
    html_table(out, 0);
    // Breadcrumb rows back to the upper levels; the writer takes the pages
    // in its own table for the call.
    DrillPages crumbs;
    crumbs.main = page_.get();
    crumbs.resize(run_.nbrk);
    for (int l = 1; l <= run_.nbrk; ++l) crumbs.page_numbers[l] = static_cast<int>(run_.pages[l].page);
    // The stream object itself stays where it is, so `out` remains valid while ownership moves.
    crumbs.levels[level] = std::move(p.stream);
    std::vector<int> idx(pos.begin(), pos.end());
    int crumbs_rc = write_xtab_drill_up_label(ctx_, crumbs, level, s_.part, s_.dim_names, s_.values, idx, run_.nbrk);
    // Taken back before the result is checked; otherwise `crumbs` would destroy the page on
    // leaving this function.
    p.stream = std::move(crumbs.levels[level]);
    if (crumbs_rc < 0) return -1;
    if (level < run_.nbrk) {
        out->write("</TABLE><BR>\n");
        header(out, level);
        p.header_pending = false;
    } else {
        p.header_pending = true;
    }
    return 0;
}

int Layout::close_level_page(int level) {
    XTabLevelPage& p = run_.pages[level];
    // A level without an open stream counts as closed, so a second call does nothing.
    if (!p.stream) return 0;
    p.stream->write("</TABLE></LEFT>\n");
    write_page_final_footer_info(ctx_, p.stream.get());
    // The result is kept while the stream is released, so a failed close leaves no stream behind.
    int rc = p.stream->close();
    p.stream.reset();
    if (rc != 0) return close_failed(ctx_);
    return 0;
}

// Derives everything the writers read from run_: sizes, sorted cells, summary codes, style flags,
// formats and paths. Nothing may be written before it has succeeded.
int Layout::prepare() {
    RunContext* ctx = ctx_;
    XTabRun& r = run_;
    r.ctx = ctx;
    r.shape = &s_;
    r.u = s_.row_dims;
    r.M = s_.measures;
    r.B = xtab_base_count(ctx, r.M);
    r.F = r.M - r.B;
    r.K = 1;
    // An empty dimension counts as 1, as it does in create_dim, so the keys divide the same way on
    // both sides.
    for (int d = r.u; d < s_.dims; ++d) r.K *= std::max<long>(1, s_.counts[d]);
    r.R = 1;
    for (int d = 0; d < r.u; ++d) r.R *= std::max<long>(1, s_.counts[d]);
    r.KM = r.K * r.M;

    // The cells arrive in order of first appearance. The row list in run and the column walk in
    // write_crosstab_row both depend on this sort.
    qsortXTabCell(s_.cells.data(), 0, static_cast<long>(s_.cells.size()) - 1, compLocValue);

    get_crosstab_summ_info(ctx, r.M, r.u, &r.codes);
    r.nbrk = r.codes.break_levels;
    for (int m = 0; m < r.M; ++m) {
        r.any_h = r.any_h || r.codes.h[m] != 0;
        r.any_v = r.any_v || r.codes.v[m] != 0;
        r.any_v3 = r.any_v3 || r.codes.v[m] == 3;
    }
    int style = ctx->repstyle;
    // Styles 5 and 12 need a vertical summary on some measure; without one they fall back to the
    // plain style and n-tier is switched off.
    if (!r.any_v && (style == 5 || style == 12)) {
        style = 0;
        ctx->ntiers = 0;
    }
    // Without break levels just the plain and the two CSV styles make sense here; the others turn
    // into style 0.
    if (r.nbrk == 0 && style != 0 && style != 1 && style != 13) {
        style = 0;
        ctx->ntiers = 0;
    }
    // Written back so that code reading the context from here on sees the settled style.
    ctx->repstyle = style;
    r.style = style;
    r.csv = style == 1 || style == 13;
    r.md = style == 3 || style == 4;
    // CSV and master/detail take precedence, so n-tier makes a drill report only when neither
    // applies.
    r.drill = !r.csv && !r.md && (style == 5 || style == 12 || ctx->ntiers);
    r.ntier = r.drill && ctx->ntiers;
    r.no_rows = style == 11;
    r.paged = style == 0;

    get_xtab_summ_label(ctx, r.nbrk, &r.labels, &r.show);
    calc_grand_total(ctx, r.KM, r.M, s_.cells, &r.grand);

    // Row dimension values are shown with their ';' back.
    for (int d = 0; d < r.u; ++d)
        for (auto& v : s_.values[d]) replacesemibyfix(v);

    r.coltot.assign(r.KM, 0.0);
    r.acc.assign(r.nbrk, std::vector<double>(r.KM, 0.0));
    r.rowtot.assign(r.M, 0.0);
    // write_row takes row counts modulo this value, so 0 must not get through.
    if (ctx->rows_per_page <= 0) ctx->rows_per_page = 200;
    r.formats.assign(kColumnFormatCapacity, column_format{});
    if (!ctx->numfmt.empty() && get_number_format(ctx, ctx->numfmt, r.formats.data(), &r.format_count) < 0)
        return -1;
    r.conds.assign(std::max(r.M, 1), cond_format{});
    if (get_conditional_format_info(ctx, r.conds.data(), r.M, nullptr) != 0) return -1;

    const std::string& doc = doc_root(ctx);
    if (ctx->tmp_output) {
        base_path_ = doc + "/morvelta/tmp/" + ctx->output_name;
    } else if (ctx->in_frame || ctx->in_compound) {
        base_path_ = doc + "/morvelta/user/" + ctx->user + "/html/" + ctx->output_name;
    } else {
        base_path_ = doc + "/morvelta/user/" + ctx->user + "/crosstab/" + ctx->output_name;
        // An n-tier crosstab gets a directory named after the output, and its pages are placed
        // inside it.
        if (ctx->ntiers) {
            ::mkdir(base_path_.c_str(), 0755);
            base_path_ += "/" + ctx->output_name;
        }
    }
    // Level pages are opened in the directory part of the base path.
    folder_ = base_path_.substr(0, base_path_.rfind('/'));
    return 0;
}

// One written row: page rhythm, totals, row-header cells and data cells.
int Layout::write_row(uint64_t r, const std::vector<long>& pos, int b_in) {
    RunContext* ctx = ctx_;
    XTabRun& run = run_;
    const int rp = ctx->rows_per_page;
    OutputStream* out = page_.get();
    auto page_header = [this](RunContext*, OutputStream* o) { return header(o, 0); };

    // The totals take in this row before any cell is written, because percentages divide by the
    // row total and the summaries after the row include it.
    calc_row_sum(ctx, r, run.KM, run.M, s_.cells, &run.rowtot);
    calc_column_sum(ctx, r, run.KM, run.M, s_.cells, &run.coltot);
    calc_break_sum(ctx, run.nbrk, r, run.KM, run.M, s_.cells, &run.acc);
    ++rows_written_;
    ++rows_since_break_;

    if (run.csv) {
        for (int d = 0; d < run.u; ++d) xtab_csv_field(run, out, shown_value(run, d, pos[d]));
        return write_crosstab_row(ctx, run, out, r);
    }

    if (run.drill) {
        for (int d = 0; d < run.nbrk; ++d) {
            // b_in is the outermost break level that changed on entering this row, -1 for none.
            // With two break levels, 0 adds a link on the main page and on level 1, while 1 adds
            // one on level 1 alone.
            if (b_in < 0 || d < b_in) continue;
            OutputStream* lp = level_stream(d);
            // Each page counts its own link rows, and the count sets the row colour.
            long& counter = d == 0 ? main_rows_ : run.pages[d].rows;
            ++counter;
            if (d > 0) run.pages[d].touched = true;
            html_row_color(ctx, static_cast<int>(counter), lp);
            std::string target;
            if (run.ntier) {
                // The link must carry the name open_level_page gave the page. Both go through
                // level_page_name, and transition has already opened the page for this group.
                target = level_page_name(d + 1, pos);
                if (target.empty()) return -1;
                html_bold_href_color_target(ctx, lp, shown_value(run, d, pos[d]), target, ctx->hcolor, "", "", 2, -1);
            } else {
                constr_drill_file(ctx, target, ctx->output_name, s_.part, d + 1,
                                  static_cast<int>(run.pages[d + 1].page));
                html_bold_href_color(ctx, lp, shown_value(run, d, pos[d]), target, ctx->hcolor, "", "", 2, -1);
            }
        }
        XTabLevelPage& detail = run.pages[run.nbrk];
        OutputStream* dp = detail.stream.get();
        // A long detail page repeats its header after rp rows. A row that starts a group needs no
        // such test, because its page is new and has the header pending.
        if (detail.detail_rows >= rp && b_in < 0) detail.header_pending = true;
        if (detail.header_pending) {
            dp->write("</TABLE><BR>\n");
            header(dp, run.nbrk);
            detail.header_pending = false;
            detail.detail_rows = 0;
        }
        ++detail.rows;
        // Restarts with each repeated header, while `rows` runs on and keeps the colours
        // alternating.
        ++detail.detail_rows;
        detail.touched = true;
        html_row_color(ctx, static_cast<int>(detail.rows), dp);
        for (int d = run.nbrk; d < run.u; ++d) header_value_cell(run, dp, shown_value(run, d, pos[d]));
        return write_crosstab_row(ctx, run, dp, r);
    }

    if (run.md) {
        // With rows_per_page_given, the report stays on one page and repeats the header; otherwise
        // it is split into pages.
        if (ctx->rows_per_page_given) {
            if (header_due_ && b_in < 0) {
                out->write("</TABLE><BR>\n");
                header(out, 0);
                md_table_open_ = true;
            }
            // Dropped at a break as well, since the new block brings its own header.
            header_due_ = false;
        } else if (pending_break_ > 0) {
            int n = pending_break_;
            pending_break_ = 0;
            if (write_xtab_page_break(ctx, page_, first_, base_path_, page_path_, page_header, n, s_.part) < 0)
                return -1;
            breaks_made_ = n;
            // The break may have put another stream into page_, so the old pointer must not be
            // used further.
            out = page_.get();
            md_table_open_ = false;
            // In the middle of a group the new page repeats the group's labels and header. At a
            // break the block below writes them.
            if (b_in < 0) {
                std::vector<int> idx(pos.begin(), pos.end());
                master_xtab_label(ctx, out, s_.dim_names, s_.values, idx, run.nbrk);
                header(out, 0);
                md_table_open_ = true;
            }
        }
        bool new_block = false;
        auto pair = [&](int d) {
            out->write("<TH ALIGN=LEFT>" + s_.dim_names[d] + "</TH><TH ALIGN=LEFT>" + shown_value(run, d, pos[d]) +
                       "</TH>");
        };
        for (int d = 0; d < run.nbrk; ++d) {
            if (b_in < 0 || d < b_in) continue;
            // The first changed level opens the label table and writes every value from the
            // outermost one down to itself; deeper levels then add theirs. With three break levels
            // and b_in 1, the first pass writes values 0 and 1 and the next adds value 2.
            if (new_block) {
                if (run.style == 4) write_html_nl(out, ctx->mcolor);
                pair(d);
                continue;
            }
            if (md_table_open_) out->write("</TABLE><BR>\n");
            out->write("<LEFT>\n");
            html_table(out, 0);
            write_html_nl(out, ctx->mcolor);
            for (int j = 0; j <= d; ++j) {
                // Style 4 puts each name and value on a row of its own, style 3 puts them all on
                // one row.
                if (j > 0 && run.style == 4) write_html_nl(out, ctx->mcolor);
                pair(j);
            }
            new_block = true;
            md_table_open_ = true;
        }
        if (new_block) {
            out->write("</TABLE><BR>\n");
            header(out, 0);
            md_table_open_ = true;
        }
        html_row_color(ctx, static_cast<int>(rows_written_), out);
        for (int d = run.nbrk; d < run.u; ++d) header_value_cell(run, out, shown_value(run, d, pos[d]));
        int rc = write_crosstab_row(ctx, run, out, r);
        if (ctx->rows_per_page_given) {
            if (rows_since_break_ >= rp) {
                header_due_ = true;
                rows_since_break_ = 0;
            }
        } else if (rows_written_ % rp == 0) {
            // The break is just noted here and carried out when another row arrives, so a row
            // count that is an exact multiple of rp leaves no empty last page. With rp 200, row
            // 400 notes break 2.
            pending_break_ = static_cast<int>(rows_written_ / rp);
        }
        return rc;
    }

    // Plain styles.
    if (pending_break_ > 0) {
        int n = pending_break_;
        pending_break_ = 0;
        if (write_xtab_page_break(ctx, page_, first_, base_path_, page_path_, page_header, n, s_.part) < 0)
            return -1;
        breaks_made_ = n;
        out = page_.get();
    }
    html_row_color(ctx, static_cast<int>(rows_written_), out);
    bool print_rest = false;
    for (int d = 0; d < run.u; ++d) {
        bool is_break = d < run.nbrk;
        // Unchanged outer break values are left blank, and from the first changed one on all are
        // printed. With two break levels, three row dimensions and b_in 1, the first cell is blank
        // and the other two are filled.
        if (is_break && !print_rest && (b_in < 0 || d < b_in)) {
            write_html_brk_empty_col_color(out, ctx->hcolor);
            continue;
        }
        if (is_break) print_rest = true;
        header_value_cell(run, out, shown_value(run, d, pos[d]));
    }
    int rc = write_crosstab_row(ctx, run, out, r);
    if (run.paged && rows_written_ % rp == 0) pending_break_ = static_cast<int>(rows_written_ / rp);
    return rc;
}

// After row r: the break between it and the next written row (none: the end).
int Layout::transition(const std::vector<long>& pos, const std::vector<long>* next, uint64_t r,
                       const uint64_t* r_next) {
    XTabRun& run = run_;
    int b = -1;
    // The end of the data closes every break level, so it counts as a break at the outermost one.
    if (!next) b = run.nbrk > 0 ? 0 : -1;
    else get_break_position(ctx_, run.u, run.nbrk, *next, pos, &b);
    if (b < 0) return 0;
    if (!run.drill) return crosstab_break_summary(ctx_, run, page_.get(), b, pos);
    // The summaries go onto the pages of the ending group, so they must be written before the loop
    // closes those pages.
    crosstab_drill_summary(ctx_, run, level_streams(), b, pos);
    // Pages down to the changed level stay open and go on; the deeper ones are closed and, if a
    // row follows, opened for its group.
    for (int l = b + 1; l <= run.nbrk; ++l) {
        if (close_level_page(l) < 0) return -1;
        if (!next) continue;
        // Groups between r and the next written row, which had no cells,
        // still count: page names stay those of a run that showed them.
        uint64_t group = 1;
        for (int d = l; d < run.u; ++d) group *= static_cast<uint64_t>(std::max<long>(1, s_.counts[d]));
        // `group` is the number of row indexes one page at this level covers. With counts 3, 4 and
        // 5 and l = 1 it is 20, so going from row 19 to row 45 takes 45 / 20 - 19 / 20 = 2 steps.
        uint64_t steps = *r_next / group - r / group;
        run.pages[l].page += static_cast<long>(steps > 0 ? steps : 1);
        if (open_level_page(l, *next) < 0) return -1;
    }
    return 0;
}

int Layout::finish() {
    RunContext* ctx = ctx_;
    XTabRun& run = run_;
    OutputStream* out = page_.get();
    // For output type 11 the row loop is skipped, so no column totals have been added up.
    if (!run.no_rows && ctx->out_type != 11) last_summary(ctx, run, out);

    if (run.csv || ctx->out_type == 11) {
        if (xml_ && xml_->close() != 0) return close_failed(ctx);
        // Inside a compound presentation the page stays open for its owner.
        if (!ctx->in_compound) {
            int rc = page_->close();
            page_.reset();
            if (rc != 0) return close_failed(ctx);
            // The output manager's output is announced by the runner once it exists.
            if (!ctx->in_frame && !xtab_output_manager_run(ctx)) sendfile(ctx);
        }
        return 0;
    }
    out->write("</TR>\n");
    out->write("</TABLE><BR>\n");
    return last_page(ctx, page_, first_, nullptr, breaks_made_, run.M, s_.part, base_path_, page_path_,
                     s_.saved_name, run.conds.data());
}

// Drives the layout from preparation to the closing of the output. Errors return -1 at once,
// leaving the release of open level pages to the destructor.
int Layout::run() {
    RunContext* ctx = ctx_;
    if (prepare() != 0) return -1;
    XTabRun& run = run_;
    if (!page_) return set_error(ctx, catalogue_text(ctx, "SQ1152") + "\n");

    if (ctx->out_type == 11) {
        std::string path = ctx->tmp_output ? doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name + ".xml"
                                           : doc_root(ctx) + "/morvelta/user/" + ctx->user + "/crosstab/" +
                                                 ctx->output_name + ".xml";
        xml_ = OutputStream::open(path, "w+");
        if (!xml_) return set_error(ctx, catalogue_text(ctx, "SQ0336") + "\n");
        crosstab_XML_header(ctx, xml_.get(), run);
    }

    // The rows in order: every row index with "diszero=", else the rows
    // that hold cells.
    std::vector<uint64_t> rows;
    const bool every_row = ctx->show_zero_rows != 0;
    if (!every_row) {
        // After the sort, equal row positions stand side by side, so comparing with the last entry
        // is enough to list each row once.
        for (const XTabCell& c : s_.cells)
            if (rows.empty() || rows.back() != c.row_position) rows.push_back(c.row_position);
    }
    const uint64_t total_rows = every_row ? static_cast<uint64_t>(run.R) : rows.size();
    auto row_at = [&](uint64_t i) { return every_row ? i : rows[i]; };

    if (run.drill) {
        run.pages.clear();
        run.pages.resize(run.nbrk + 1);
        // Without rows, the level pages are still opened, for the first value of each dimension.
        std::vector<long> first = total_rows ? xtab_row_positions(run, row_at(0)) : std::vector<long>(run.u, 0);
        for (int l = 1; l <= run.nbrk; ++l)
            if (open_level_page(l, first) < 0) return -1;
    }
    // Master/detail output gets its headers from write_row, one per block.
    if (!run.md) header(page_.get(), 0);
    if (xml_) writeXMLYBreak(ctx, xml_.get(), run);

    if (ctx->out_type != 11) {
        // The first row counts as a break at level 0, so all its break values are written.
        int b_in = 0;
        for (uint64_t i = 0; i < total_rows; ++i) {
            if (g_signal_caught) return set_error(ctx, "Error: interrupted\n");
            uint64_t r = row_at(i);
            std::vector<long> pos = xtab_row_positions(run, r);
            if (write_row(r, pos, b_in) < 0) return -1;
            // A page break inside write_row can leave the page missing or failed, so it is tested
            // before the next use.
            if (!page_ || !page_->ok()) {
                if (!ctx->error_flag) close_failed(ctx);
                return -1;
            }
            if (i + 1 < total_rows) {
                uint64_t r_next = row_at(i + 1);
                std::vector<long> next = xtab_row_positions(run, r_next);
                // Must be reset before the call, which leaves it alone when no break level
                // changed. The value is meant for the next write_row; transition works out its
                // own.
                b_in = -1;
                get_break_position(ctx, run.u, run.nbrk, next, pos, &b_in);
                if (transition(pos, &next, r, &r_next) < 0) return -1;
            } else if (transition(pos, nullptr, r, nullptr) < 0) {
                return -1;
            }
        }
        // After the last row transition has already closed these pages, and the calls do nothing.
        // They matter when there were no rows.
        for (int l = 1; l <= run.nbrk && run.drill; ++l)
            if (close_level_page(l) < 0) return -1;
    }
    return finish();
}

}  // namespace

int crosstab_report(RunContext* ctx, std::unique_ptr<OutputStream>& page, XTabShape& shape) {
    Layout layout(ctx, page, shape);
    return layout.run();
}
