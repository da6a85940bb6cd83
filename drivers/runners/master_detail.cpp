// The master/detail report (repstyle 3 and 4).
//
// The break columns form the master: a small table of label and value pairs
// (all in one row in style 3, one row each in style 4) written whenever the
// master changes; the detail columns follow in a table with its own heading
// row. A master group ends with its summary rows; the report summaries close
// the report. Long reports are split into pages (B.html, B__1.htm, ...,
// with a copy of the last page as B__last.htm) that repeat the current
// master at their top, or with "onepage=" into several detail tables on one
// page. Rows stream; only the current and the previous row are held.
//
// Contract for callers that run other blocks as master/detail (a crosstab
// without column axis, run as a report): set repstyle 3 or 4, the break
// levels in "startbrk=", the labels in "startcol=" and origin_command_code;
// the further pages and the last-page copy are written beside the first
// page, in whichever folder open_htmlfile chose for it.
#include <memory>
#include <string>
#include <vector>

#include "core/document_tree.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/select_guard.h"
#include "render/cell_styles.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/page_head.h"
#include "runners/drill_frame.h"
#include "runners/runner_services.h"

namespace {

bool is_extreme_or_average(int code) { return code == kSumAvg || code == kSumMax || code == kSumMin; }

class MasterDetail {
public:
    MasterDetail(RunContext* ctx, int part) : ctx_(ctx), run_(ctx, part) {}
    ~MasterDetail() {
        // A compound item that broke pages holds the presentation page in
        // first_: it goes back to the presentation, the later page is closed.
        if (ctx_->in_compound && first_) {
            ctx_->out_file = std::move(first_);
            run_.pages.main = ctx_->out_file.get();
        }
    }
    int execute();

private:
    std::unique_ptr<OutputStream>& slot() { return ctx_->in_compound ? ctx_->out_file : run_.main_owned; }
    OutputStream* page() { return slot().get(); }
    std::string master_value(int level, bool formatted);
    std::string label_with_value(const sum_function& f, const std::string& value, const char* colour_tag);
    void function_row(int index, const std::string& text, bool formatted_master, bool show_value);
    int take_break(int level);
    int detail_column(int c, long row);
    void master_and_table();
    int end_of_data();

    RunContext* ctx_;
    DrillRun run_;
    std::unique_ptr<OutputStream> first_;
    std::vector<std::string> level_labels_;
    std::string page_name_, page_path_;
    int rows_per_page_ = 200;
    bool one_page_ = false;
    int page_no_ = 0;
    bool page_pending_ = false;
    bool master_due_ = false;  // M
    int detail_rows_ = 0;
};

// The value of the first column of `level` in the ended group (the previous
// row), formatted by its column format when asked, ready for the page.
std::string MasterDetail::master_value(int level, bool formatted) {
    int first = run_.view.first_column(level);
    const std::string& raw = run_.previous[first];
    if (!formatted) return html_escape_text(show_semicolons(raw));
    RunColumns& cols = run_.cols;
    std::string text;
    format_num_col(ctx_, text, raw, cols.kinds[first], cols.format_count, cols.formats.data(), cols.precisions[first],
                   cols.scales[first], first);
    return html_escape_text(show_semicolons(remove_white(text)));
}

// "label value" or "word of level-label value" with the value in blue.
std::string MasterDetail::label_with_value(const sum_function& f, const std::string& value, const char* colour_tag) {
    std::string label = f.label != "null" ? f.label : f.word + " of " + level_labels_[f.level - 1];
    return label + colour_tag + value + "</font>";
}

// One row per function ("onebrkline=0"): label and value share a cell on
// the first detail column, else a label cell spans the detail columns
// before the value. Without `show_value` the value is left out.
void MasterDetail::function_row(int index, const std::string& text, bool formatted_master, bool show_value) {
    const sum_function& f = run_.functions[index];
    RunColumns& cols = run_.cols;
    const int ci = f.column - 1;
    const int b = run_.break_columns;
    OutputStream* out = page();
    out->write("<TR>\n");
    if (ci == b) {
        std::string cell = "<TH ALIGN=RIGHT COLSPAN=1>" +
                           label_with_value(f, master_value(f.level, true), " <font color=blue>");
        if (show_value) cell += " <BR> " + cols.prefixes[ci] + text + cols.suffixes[ci] + "</TH>";
        else cell += ": </TH>";
        out->write(cell);
    } else {
        out->write("<TH ALIGN=LEFT COLSPAN=" + std::to_string(ci - b) + ">" +
                   label_with_value(f, master_value(f.level, formatted_master), " <font color=blue>") + "</TH>");
        if (show_value) html_bold_col(out, text, cols.prefixes[ci], cols.suffixes[ci], 3, ctx_, ci);
        else html_bold_col(out, "<BR>", "", "", 3, ctx_, ci);
    }
    out->write("</TR>\n");
}

// The master group of `level` and deeper ended.
int MasterDetail::take_break(int level) {
    RunColumns& cols = run_.cols;
    if (ctx_->onebrkline) {
        run_.reset_break_entries();
        for (size_t i = 0; i < run_.functions.size(); ++i) {
            const sum_function& f = run_.functions[i];
            if (f.level < level) continue;
            break_summary* e = run_.entry_of(static_cast<int>(i));
            std::string blue;
            if (!(f.style && f.style->sh_show_value == "0"))
                blue = " <FONT COLOR=\"BLUE\">" + master_value(f.level, true) + "</FONT>";
            std::string label = f.label != "null" ? f.label : f.word + " of " + level_labels_[f.level - 1];
            std::string text = run_.function_value(static_cast<int>(i));
            if (!e) continue;
            e->label_text = label + blue;
            const int ci = f.column - 1;
            e->value_text =
                (f.code == kSumCount || f.code == kSumDistinct) ? text : cols.prefixes[ci] + text + cols.suffixes[ci];
        }
        if (!run_.formulas.empty())
            for (int l = level; l <= run_.spec.levels(); ++l)
                if (calc_formula(ctx_, run_.formulas, l, &run_.breaks, run_.spec, run_.previous, level_labels_,
                                 run_.scols) != 0)
                    return -1;
        output_brk_summary(ctx_, page(), run_.breaks, run_.spec.levels(), level, run_.break_columns, run_.n);
    } else {
        for (size_t i = 0; i < run_.functions.size(); ++i) {
            if (run_.functions[i].level < level) continue;
            std::string text = run_.function_value(static_cast<int>(i));
            function_row(static_cast<int>(i), text, false, true);
        }
    }
    reset_distinct_count_col(&run_.functions, &run_.previous, run_.break_columns);
    page()->write("</TABLE><BR>\n");
    detail_rows_ = 0;
    master_due_ = true;
    return 0;
}

// The current master (when there is one), then a new detail table.
void MasterDetail::master_and_table() {
    RunColumns& cols = run_.cols;
    OutputStream* out = page();
    const int b = run_.break_columns;
    if (b > 0)
        master_label(ctx_, out, b, cols.labels, run_.current, cols.prefixes, cols.suffixes, cols.kinds,
                     cols.pixel_widths, cols.precisions, cols.scales, cols.format_count, cols.formats.data(),
                     cols.conds.data());
    out->write("</TABLE><BR>\n");
    html_table_width(ctx_, out, ctx_->taborder, 0);
    detail_header(ctx_, out, cols.labels, cols.aligns, cols.pixel_widths, b, run_.n);
}

int MasterDetail::detail_column(int c, long row) {
    RunColumns& cols = run_.cols;
    const int b = run_.break_columns;
    if (c == b) {
        ++detail_rows_;
        if (page_pending_ || master_due_) {
            if (row == 1 || one_page_) {
                if (master_due_) {
                    master_and_table();
                } else {
                    if (row > 1) page()->write("</TABLE><BR>\n");
                    html_table_width(ctx_, page(), ctx_->taborder, 0);
                    detail_header(ctx_, page(), cols.labels, cols.aligns, cols.pixel_widths, b, run_.n);
                }
            } else {
                if (page_pending_) {
                    if (write_table_header(ctx_, slot(), first_, run_.base, page_name_, page_path_, cols.labels,
                                           cols.pixel_widths, cols.aligns, b, run_.n, page_no_, run_.part) != 0)
                        return -1;
                    run_.pages.main = page();
                    if (b == 0) {
                        html_table_width(ctx_, page(), ctx_->taborder, 0);
                        detail_header(ctx_, page(), cols.labels, cols.aligns, cols.pixel_widths, b, run_.n);
                    }
                }
                if (b > 0) master_and_table();
            }
            page_pending_ = false;
            master_due_ = false;
        }
        html_row_color(ctx_, detail_rows_, page());
    }
    html_format_col(ctx_, page(), c, run_.current[c], cols.kinds[c], cols.format_count, cols.formats.data(),
                    &cols.conds[c], cols.prefixes[c], cols.suffixes[c], cols.precisions[c], cols.scales[c],
                    cols.aligns[c], 0, 0);
    backup_distinct_count_data(c, &run_.functions, run_.current, &run_.previous);
    return 0;
}

int MasterDetail::end_of_data() {
    RunColumns& cols = run_.cols;
    OutputStream* out = page();
    const int n = run_.n;
    if (run_.rows == 0) {
        html_table_width(ctx_, out, ctx_->taborder, 0);
        write_html_nl(out, ctx_->hcolor);
        for (int c = 0; c < n; ++c)
            html_bold_col_width(ctx_, out, cols.pixel_widths[c], cols.labels[c], "", "", cols.kinds[c] == 2 ? 3 : 2,
                                c);
        out->write("</TR>\n<TR>");
        for (int c = 0; c < n; ++c) write_html_empty_col(out, ctx_, c);
        out->write("</TR>\n");
        return 0;
    }
    const bool one_row = run_.rows == 1;
    const int formula_count = static_cast<int>(run_.formulas.size());
    run_.reset_break_entries();
    for (size_t i = 0; i < run_.functions.size(); ++i) {
        const sum_function& f = run_.functions[i];
        if (f.level == 0) {
            // The first report function: every report entry gets its cell.
            for (auto& r : run_.reports) {
                const int ci = r.column - 1;
                std::string text = summary_value_text(ctx_, &run_.functions, r.index, formula_count, run_.scols,
                                                      &r.raw_value);
                if (one_row && is_extreme_or_average(r.code))
                    get_html_bold_col("<BR>", r.value_cell, "", "", 3, ctx_, ci);
                else
                    get_EF_html_bold_align_col(text, r.value_cell, cols.prefixes[ci], cols.suffixes[ci], ctx_, ci,
                                               3);
            }
            break;
        }
        std::string text = run_.function_value(static_cast<int>(i));
        if (!ctx_->onebrkline) {
            function_row(static_cast<int>(i), text, true, !(one_row && is_extreme_or_average(f.code)));
            continue;
        }
        break_summary* e = run_.entry_of(static_cast<int>(i));
        if (!e) continue;
        std::string blue;
        if (!(f.style && f.style->sh_show_value == "0"))
            blue = " <FONT COLOR=\"BLUE\">" + master_value(f.level, true) + "</FONT>";
        e->label_text = (f.label != "null" ? f.label : f.word + " of " + level_labels_[f.level - 1]) + blue;
        const int ci = f.column - 1;
        e->value_text =
            (f.code == kSumCount || f.code == kSumDistinct) ? text : cols.prefixes[ci] + text + cols.suffixes[ci];
    }
    if (ctx_->onebrkline && run_.spec.levels() > 0) {
        if (formula_count > 0)
            for (int l = 1; l <= run_.spec.levels(); ++l)
                if (calc_formula(ctx_, run_.formulas, l, &run_.breaks, run_.spec, run_.previous, level_labels_,
                                 run_.scols) != 0)
                    return -1;
        output_brk_summary(ctx_, out, run_.breaks, run_.spec.levels(), 1, run_.break_columns, n);
    }
    if (formula_count > 0 && calc_summary_formula(ctx_, run_.formulas, &run_.reports, run_.scols) != 0) return -1;
    output_summary(ctx_, out, run_.reports, run_.break_columns, n);
    return 0;
}

int MasterDetail::execute() {
    RunContext* ctx = ctx_;
    ctx->ntiers = 0;  // the pages are numbered beside the first page
    if (ctx->rows_per_page <= 0) ctx->rows_per_page = 200;
    rows_per_page_ = ctx->rows_per_page;
    one_page_ = ctx->rows_per_page_given != 0;
    if (ctx->in_frame) ctx->output_name = run_.saved_name + "__" + std::to_string(run_.part);
    run_.base = drill_base_path(ctx);
    // Settings, parse and execute before any page is opened: a failed run
    // leaves the previous output as it was.
    if (!ctx->in_compound && check_output_names(ctx) != 0) return run_.fail();
    bool database = false;
    if (run_.prepare(DrillRun::Kind::master_detail, 0, &database) != 0)
        return database ? run_.database_failure() : run_.fail();
    if (run_.open_main() != 0) return run_.fail();
    for (int l = 1; l <= run_.spec.levels(); ++l) level_labels_.push_back(run_.view.level_label(l));

    write_page_header_info(ctx, page(), 0, 0, 0, nullptr);
    const int b = run_.break_columns;
    if (b == 0) page_pending_ = true;
    csv_header(ctx, run_.cols.labels, run_.n);

    std::vector<char> summed(run_.n, 0);
    for (const auto& f : run_.functions)
        if (f.column >= 1 && f.column <= run_.n) summed[f.column - 1] = 1;
    for (;;) {
        int got = run_.next_row(false);
        if (got < 0) return run_.database_failure();
        if (got == 0) break;
        if (ctx->max_rows > 0 && run_.rows + 1 > ctx->max_rows) break;
        const long row = ++run_.rows;
        write_csv_row(ctx, run_.current, run_.n);  // as fetched
        int changed_level = 0;
        for (int c = 0; c < run_.n; ++c) {
            remove_white_in_place(run_.current[c]);
            if (summed[c]) calc_break_function(c, static_cast<int>(row), run_.current, run_.previous, &run_.functions);
            if (c >= b) {
                if (detail_column(c, row) != 0) return run_.fail();
                continue;
            }
            int level = 0, first = 0, end = 0;
            get_blevel(c, run_.spec, &level, &first, &end);
            if (row == 1) {
                if (c == 0) page()->write("<LEFT>\n");
                if (c == b - 1) {
                    master_due_ = true;
                    detail_rows_ = 0;
                }
            } else if (changed_level == 0 && run_.current[c] != run_.previous[c]) {
                changed_level = level;
                // A change confined to a later column of a level is no master change.
                if (c == first && take_break(level) != 0) return run_.fail();
            }
            run_.previous[c] = run_.current[c];
        }
        page()->write("</TR>\n");
        long counted = one_page_ ? detail_rows_ : row;
        if (counted > 0 && counted % rows_per_page_ == 0) {
            page_no_ = static_cast<int>(row / rows_per_page_);
            page_pending_ = true;
            detail_rows_ = 0;
        }
        if (run_.check_writes() != 0) return run_.fail();
    }
    if (end_of_data() != 0) return run_.fail();
    page()->write("</TABLE><BR>\n");
    if (run_.check_writes() != 0) return run_.fail();
    if (run_.rows > 0 && run_.rows % rows_per_page_ == 0 && page_no_ > 0) --page_no_;
    if (last_page(ctx, slot(), first_, nullptr, page_no_, run_.n, run_.part, run_.base, page_path_, run_.saved_name,
                  run_.cols.conds.data()) != 0)
        return run_.fail();
    run_.pages.main = page();
    run_.finish();
    return 0;
}

}  // namespace

int master_detail_report(RunContext* ctx, int part) {
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    ctx->error_flag = 0;
    ctx->error_text.clear();
    MasterDetail report(ctx, part);
    return report.execute();
}
