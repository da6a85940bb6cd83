// The drill report with level styles (repstyle 12).
//
// "substyle=" names the substyle level k and the level style. Break levels
// 1 to k - 1 are drill levels: the first page lists the groups of level 1
// with their summaries, each group linking to a page of level 2 that lists
// the groups inside it, and so on. From level k down the rows are drawn in
// the level style, on one page of level k per group of level k - 1: a break
// table (0), record tables (2), master/detail (3, 4), labels (8), or, in the
// drill style (5), further drill levels with detail pages below level n.
//
// Page names: with ntiers 1 every level page is named after the break
// values above it (constr_ntier_file) and lies, with the first page, in a
// folder named after the output; each name is listed in the run's
// description file for the registration. Otherwise the drill names
// B__L_k.htm (B__dP_L_k.htm in a compound item) lie beside the first page.
// One page per level is open at a time; rows stream and are never sorted.
//
// Contract for callers that run other blocks this way (a crosstab without
// column axis with "ntiers=1"): set repstyle 12, "substyle=", "startbrk=",
// "startcol=" and origin_command_code (81 or 86: the pages go to the
// crosstab folder); the call returns 0, or -1 with the message pending.
#include <sys/stat.h>

#include <cerrno>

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
#include "render/page_head.h"
#include "runners/drill_frame.h"
#include "runners/level_styles.h"
#include "runners/runner_services.h"

namespace {

class DrillToStyle {
public:
    DrillToStyle(RunContext* ctx, int part) : ctx_(ctx), run_(ctx, part) {}
    int execute();

private:
    OutputStream* page(int level) const { return run_.pages.stream(level); }
    bool drill_style() const { return style_ == kLevelDrill; }
    // The deepest level whose pages are drill pages.
    int last_drill_level() const { return drill_style() ? levels_ : k_ - 1; }
    int open_page(int level, bool first_row);
    int break_cell(int column, int level);
    std::string group_label();
    void add_to_summary_line(const std::string& label, const std::string& value);
    int level_summaries(int changed_level, bool end);
    int replace_pages(int changed_level);
    int detail_column(int column, long row);
    void break_part(OutputStream* out);
    void record_break_lines(OutputStream* out);
    void detail_table_start(OutputStream* out, int first_column);
    int end_of_rows();

    RunContext* ctx_;
    DrillRun run_;
    int k_ = 2;        // substyle level
    int style_ = 0;    // level style
    int levels_ = 0;   // n
    int last_ = 0;     // last page level: k, or n + 1 in the drill style
    int lower_first_ = 0;  // first lower break column
    int header_count_ = 0;
    int detail_rows_ = 0;
    bool new_table_ = false;
    std::string break_cells_;
    int break_cell_count_ = 0;
    int master_open_ = 0;
    std::string summary_line_, group_label_;
    std::vector<std::string> level_labels_;
    std::vector<std::pair<int, std::string>> report_rows_;  // row layout: function, value
};

int DrillToStyle::open_page(int level, bool first_row) {
    std::string path;
    if (ctx_->ntiers == 1) {
        std::vector<std::string> names, values;
        for (int l = 1; l < level && l <= levels_; ++l) {
            names.push_back(run_.view.level_label(l));
            values.push_back(run_.view.level_value(l));
        }
        std::vector<int> ones(names.size(), 1);
        if (constr_ntier_file(ctx_, path, run_.base, names, values, ones, level - 1, last_) != 0) return -1;
    } else {
        constr_drill_file(ctx_, path, run_.base, run_.part, level, run_.pages.page_numbers[level]);
    }
    auto& slot = run_.pages.levels[level];
    slot = OutputStream::open(path, "w", static_cast<size_t>(std::max(ctx_->buffer_cache_size, 0)));
    if (!slot) return runner_error(ctx_, first_row ? "SQ0352" : "SQ0354");
    run_.pages.row_counters[level] = 0;
    std::string current_page;
    set_cur_page(ctx_, path, current_page);
    OutputStream* out = slot.get();
    write_page_header_info(ctx_, out, 0, level, run_.pages.page_numbers[level], path.c_str());
    if (level > levels_) return 0;  // a detail page of the drill style: its table comes with its rows

    std::string cells;
    int span = drill_column_header(ctx_, level, run_.view, run_.headings, run_.formula_headings, cells);
    std::string header_row = "<TR BGCOLOR=" + ctx_->hcolor + ">" + cells + "</TR>\n";
    if (level < k_) {
        out->write("<CENTER>\n");
        html_table_width(ctx_, out, ctx_->taborder, 0);
        if (write_drill_up_label(ctx_, run_.pages, level, span, k_, run_.part, run_.view) != 0) return -1;
        out->write(header_row);
    } else if (level == k_) {
        if (write_drill_up_label(ctx_, run_.pages, level, span, k_, run_.part, run_.view) != 0) return -1;
        if (drill_style()) {
            html_table_width(ctx_, out, ctx_->taborder, 0);
            out->write(header_row);
        }
    } else {  // a deeper break level of the drill style
        html_table_width(ctx_, out, ctx_->taborder, 0);
        if (write_drill_up_label(ctx_, run_.pages, level, span, k_, run_.part, run_.view) != 0) return -1;
        out->write(header_row);
    }
    return 0;
}

int DrillToStyle::break_cell(int column, int level) {
    LevelCell cell;
    cell.column = column;
    cell.level = level;
    cell.substyle_level = drill_style() ? levels_ + 1 : k_;
    cell.link_limit = last_;
    cell.part = run_.part;
    switch (style_) {
    case kLevelDrill: return drill_report_substyle(ctx_, run_.pages, cell, run_.view);
    case kLevelMasterRow:
    case kLevelMasterColumn:
        return master_detail_substyle(ctx_, run_.pages, cell, run_.view, style_, master_open_);
    case kLevelBreak: return break_substyle(ctx_, run_.pages, cell, run_.view, &break_cells_, &break_cell_count_);
    default:  // form and label: the record tables show the lower break values themselves
        return break_substyle(ctx_, run_.pages, cell, run_.view, nullptr, nullptr);
    }
}

// "label <font color=blue>value</font>" of the ended group of level k - 1.
std::string DrillToStyle::group_label() {
    int upper = k_ - 1;
    int first = run_.view.first_column(upper);
    RunColumns& cols = run_.cols;
    std::string value;
    format_num_col(ctx_, value, run_.previous[first], cols.kinds[first], cols.format_count, cols.formats.data(),
                   cols.precisions[first], cols.scales[first], first);
    return cols.labels[first] + " <font color=blue>" + html_escape_text(show_semicolons(remove_white(value))) +
           "</font>";
}

void DrillToStyle::add_to_summary_line(const std::string& label, const std::string& value) {
    if (summary_line_.empty()) {
        if (group_label_.empty()) group_label_ = group_label();
        summary_line_ = "<TR BGCOLOR=" + ctx_->scolor + "><TH ALIGN=LEFT>" + group_label_ + "</TH><TH ALIGN=LEFT>" +
                        label + "</TH><TH ALIGN=RIGHT>" + value + "</TH>\n";
    } else {
        summary_line_ += "<TH ALIGN=LEFT>" + label + "</TH><TH ALIGN=RIGHT>" + value + "</TH>\n";
    }
}

// The summaries of the groups of `changed_level` and deeper that ended (at
// the end of the rows, of every group). Writes the drill-row cells, fills
// the break entries of the level-style levels and their rows, and builds the
// summary line of the level-k page.
int DrillToStyle::level_summaries(int changed_level, bool end) {
    RunColumns& cols = run_.cols;
    summary_line_.clear();
    group_label_.clear();
    run_.reset_break_entries();
    const int formula_count = static_cast<int>(run_.formulas.size());
    for (size_t i = 0; i < run_.functions.size(); ++i) {
        const sum_function& f = run_.functions[i];
        if (f.level < changed_level) continue;
        const int ci = f.column - 1;
        if (f.level == 0) {  // only at the end of the rows
            std::string raw;
            std::string text =
                summary_value_text(ctx_, &run_.functions, static_cast<int>(i), formula_count, run_.scols, &raw);
            if (run_.column_layout) {
                for (auto& r : run_.reports) {
                    if (r.index != static_cast<int>(i)) continue;
                    r.raw_value = raw;
                    get_html_bold_col(text, r.value_cell, cols.prefixes[ci], cols.suffixes[ci], 3, ctx_, ci);
                }
            } else if (!f.formula_flag) {
                report_rows_.emplace_back(static_cast<int>(i), text);
            }
            continue;
        }
        std::string text = run_.function_value(static_cast<int>(i));
        if (drill_style() || f.level < k_) {
            if (f.level == k_ - 1 && group_label_.empty()) group_label_ = group_label();
            if (f.formula_flag) continue;
            html_bold_col(page(f.level), text, cols.prefixes[ci], cols.suffixes[ci], 3, ctx_, ci);
            if (f.level == k_ - 1)
                add_to_summary_line(summary_heading_label(ctx_, run_.headings[i], cols.labels[ci]),
                                    cols.prefixes[ci] + text + cols.suffixes[ci]);
            continue;
        }
        break_summary* e = run_.entry_of(static_cast<int>(i));
        if (!e) continue;
        int first = run_.view.first_column(f.level);
        std::string value;
        format_num_col(ctx_, value, run_.previous[first], cols.kinds[first], cols.format_count, cols.formats.data(),
                       cols.precisions[first], cols.scales[first], first);
        value = html_escape_text(show_semicolons(remove_white(value)));
        e->label_text = f.label != "null"
                            ? f.label + " <font color=blue>" + value + "</font>"
                            : f.word + " of " + level_labels_[f.level - 1] + " <font color=blue>" + value + "</font>";
        e->value_text =
            (f.code == kSumCount || f.code == kSumDistinct) ? text : cols.prefixes[ci] + text + cols.suffixes[ci];
    }
    const int from = std::max(changed_level, 1);
    if (formula_count > 0)
        for (int l = from; l <= last_ - 1; ++l)
            if (calc_formula_value(ctx_, run_.formulas, l, run_.breaks, run_.scols, page(l)) != 0) return -1;
    for (int l = last_drill_level(); l >= from; --l) page(l)->write("</TR>\n");

    if (end) {
        const int label_span = run_.spec.level_columns[0];
        for (const auto& [index, text] : report_rows_) {
            const sum_function& f = run_.functions[index];
            const int ci = f.column - 1;
            std::string label = f.label != "null" ? f.label : f.word + " of " + cols.labels[ci];
            write_html_nl(run_.pages.main, ctx_->scolor);
            html_bold_col_span(run_.pages.main, label, "", "", label_span, 2, ctx_, 0);
            html_bold_col(run_.pages.main, text, cols.prefixes[ci], cols.suffixes[ci], 3, ctx_, ci);
            run_.pages.main->write("</TR>\n");
        }
    }

    if (!drill_style()) {
        const int low = std::max(changed_level, k_);
        if (formula_count > 0)
            for (int l = low; l <= levels_; ++l)
                if (calc_formula(ctx_, run_.formulas, l, &run_.breaks, run_.spec, run_.previous, level_labels_,
                                 run_.scols) != 0)
                    return -1;
        if (style_ == kLevelBreak || style_ == kLevelMasterRow || style_ == kLevelMasterColumn) {
            int offset = style_ == kLevelBreak ? lower_first_ : run_.break_columns;
            output_brk_summary(ctx_, page(k_), run_.breaks, levels_, low, offset, run_.n);
        }
    }
    if (end && run_.column_layout) {
        if (formula_count > 0) {
            if (calc_summary_formula(ctx_, run_.formulas, &run_.reports, run_.scols) != 0) return -1;
            run_.place_report_formulas();
        }
        const int label_span = run_.spec.level_columns[0];
        output_drill_summary(ctx_, run_.pages.main, run_.reports, cols.labels, label_span,
                             label_span + static_cast<int>(run_.heading_map.size()));
    }
    if ((style_ == kLevelMasterRow || style_ == kLevelMasterColumn) && changed_level >= k_) {
        detail_rows_ = 0;  // the next detail row starts a new detail table
        new_table_ = false;
    }
    if (end || changed_level < k_) {
        // The formulas of level k - 1 close the summary line of the page.
        for (const auto& f : run_.formulas) {
            if (f.level != k_ - 1) continue;
            std::string text;
            if (calc_formula_out_str(ctx_, f, k_ - 1, run_.breaks, run_.scols, &text) != 0) return -1;
            if (text.empty()) continue;
            add_to_summary_line(f.label != "null" ? f.label : cols.labels[f.column - 1], text);
        }
    }
    OutputStream* out = page(k_);
    if (end) {
        if (style_ != kLevelForm) out->write("</TABLE><BR>\n");
        out->write("<TABLE>" + summary_line_ + "\n");
        return 0;
    }
    std::string line = summary_line_.empty() ? std::string() : "<TABLE>" + summary_line_ + "\n</TABLE><BR>\n";
    switch (style_) {
    case kLevelMasterRow:
    case kLevelMasterColumn: out->write("</TABLE><BR>\n" + line); break;
    case kLevelForm: out->write(line); break;
    default:
        if (!line.empty()) out->write("</TABLE><BR>\n" + line);
    }
    return 0;
}

// The pages of the levels below `changed_level` get the next page of their
// level, for the new group.
int DrillToStyle::replace_pages(int changed_level) {
    for (int level = changed_level + 1; level <= last_; ++level) {
        if (run_.close_page(level) != 0) return -1;
        ++run_.pages.page_numbers[level];
        if (open_page(level, false) != 0) return -1;
    }
    if (changed_level < last_ && (drill_style() || changed_level < k_)) {
        detail_rows_ = 0;
        new_table_ = false;
        break_cells_.clear();
        break_cell_count_ = 0;
    }
    reset_distinct_count_col(&run_.functions, &run_.previous, run_.break_columns);
    return 0;
}

void DrillToStyle::detail_table_start(OutputStream* out, int first_column) {
    RunColumns& cols = run_.cols;
    html_table_width(ctx_, out, ctx_->taborder, 0);
    detail_header(ctx_, out, cols.labels, cols.aligns, cols.pixel_widths, first_column, run_.n);
}

// Break style: the lower break cells of the row, aligned to their columns.
void DrillToStyle::break_part(OutputStream* out) {
    const int lower = run_.break_columns - lower_first_;
    if (break_cell_count_ > 0) {
        for (int i = break_cell_count_; i < lower; ++i) write_html_brk_empty_col(out);
        out->write(break_cells_);
        break_cells_.clear();
        break_cell_count_ = 0;
    } else {
        for (int i = 0; i < lower; ++i) write_html_brk_empty_col(out);
    }
}

// Form and label styles: one line per lower break column of the record.
void DrillToStyle::record_break_lines(OutputStream* out) {
    RunColumns& cols = run_.cols;
    for (int c = lower_first_; c < run_.break_columns; ++c) {
        html_row_color(ctx_, detail_rows_, out);
        if (ctx_->needheader) html_bold_col_color(out, cols.labels[c], "", "", ctx_->hcolor, 2, ctx_, c);
        html_format_col(ctx_, out, c, run_.current[c], cols.kinds[c], cols.format_count, cols.formats.data(),
                        &cols.conds[c], cols.prefixes[c], cols.suffixes[c], cols.precisions[c], cols.scales[c], 2, 0,
                        0);
        out->write("</TR>\n");
    }
}

int DrillToStyle::detail_column(int c, long row) {
    RunColumns& cols = run_.cols;
    backup_distinct_count_data(c, &run_.functions, run_.current, &run_.previous);
    const int b = run_.break_columns;
    const bool records = style_ == kLevelForm || style_ == kLevelLabel;
    OutputStream* level_page = page(k_);
    if (c == b) {
        bool row_started = false;
        if (new_table_) {
            if (!records) {
                OutputStream* out = drill_style() ? page(last_) : level_page;
                out->write("</TABLE><BR>\n");
                detail_table_start(out, style_ == kLevelBreak ? lower_first_ : b);
            }
            new_table_ = false;
        } else if (detail_rows_ == 0) {
            switch (style_) {
            case kLevelMasterRow:
            case kLevelMasterColumn: detail_table_start(level_page, b); break;
            case kLevelDrill:
                if (row == 1 && open_page(last_, false) != 0) return -1;
                detail_table_start(page(last_), b);
                break;
            case kLevelBreak:
                detail_table_start(level_page, lower_first_);
                html_row_color(ctx_, detail_rows_ + 1, level_page);
                break_part(level_page);
                row_started = true;
                break;
            default: break;
            }
        }
        ++detail_rows_;
        switch (style_) {
        case kLevelMasterRow:
        case kLevelMasterColumn: html_row_color(ctx_, detail_rows_, level_page); break;
        case kLevelDrill: html_row_color(ctx_, detail_rows_, page(last_)); break;
        case kLevelBreak:
            if (!row_started) {
                html_row_color(ctx_, detail_rows_, level_page);
                break_part(level_page);
            }
            break;
        case kLevelLabel: {
            const long n = detail_rows_;
            const long per_table = static_cast<long>(std::max(ctx_->rows_per_page, 1)) * ctx_->labelsize;
            if (n == 1) {
                html_table_width(ctx_, level_page, ctx_->taborder, 0);
                level_page->write("<TR>\n");
            } else if ((n - 1) % per_table == 0) {
                level_page->write("</TABLE><BR>\n");
                html_table_width(ctx_, level_page, ctx_->taborder, 0);
                level_page->write("<TR>\n");
            }
            if ((n - 1) % ctx_->labelsize == 0) level_page->write("</TR>\n<TR>");
            level_page->write("<TD valign=TOP>\n<TABLE>");
            record_break_lines(level_page);
            break;
        }
        case kLevelForm:
            html_table_width(ctx_, level_page, ctx_->taborder, 0);
            record_break_lines(level_page);
            break;
        default: break;
        }
    }
    OutputStream* out = page(last_);
    int align = cols.aligns[c];
    if (records) {
        html_row_color(ctx_, detail_rows_, out);
        align = 2;
        if (ctx_->needheader) html_bold_col_color(out, cols.labels[c], "", "", ctx_->hcolor, 2, ctx_, c);
    }
    html_format_col(ctx_, out, c, run_.current[c], cols.kinds[c], cols.format_count, cols.formats.data(),
                    &cols.conds[c], cols.prefixes[c], cols.suffixes[c], cols.precisions[c], cols.scales[c], align, 0,
                    0);
    if (records) out->write("</TR>\n");
    return 0;
}

int DrillToStyle::end_of_rows() {
    OutputStream* main = run_.pages.main;
    if (run_.rows == 0) {
        html_row_color(ctx_, 1, main);
        for (int i = 0; i < header_count_; ++i) write_html_empty_col(main, ctx_, i);
        main->write("</TR>\n");
        return 0;
    }
    if (level_summaries(0, true) != 0) return -1;
    for (int level = 2; level <= last_; ++level)
        if (run_.close_page(level) != 0) return -1;
    return 0;
}

int DrillToStyle::execute() {
    RunContext* ctx = ctx_;
    if (ctx->in_compound || ctx->in_frame) ctx->ntiers = 0;
    if (get_substyle_info(ctx, &k_) != 0) return -1;
    style_ = ctx->substyle_kind;
    if (ctx->tmp_output) ctx->ntiers = 0;  // temporary outputs keep the drill names in the tmp folder
    if (ctx->in_frame) ctx->output_name = run_.saved_name + "__" + std::to_string(run_.part);
    run_.base = drill_base_path(ctx);
    // Settings, parse and execute before any page or folder is made: a
    // failed run leaves the previous output as it was.
    if (!ctx->in_compound && check_output_names(ctx) != 0) return run_.fail();
    bool database = false;
    if (run_.prepare(DrillRun::Kind::level_styles, k_, &database) != 0)
        return database ? run_.database_failure() : run_.fail();
    if (ctx->ntiers == 1) {
        // The output's folder holds the first page and every level page.
        if (::mkdir(run_.base.c_str(), 0755) != 0 && errno != EEXIST) {
            create_dir(ctx);
            ::mkdir(run_.base.c_str(), 0755);
        }
        run_.base += "/" + ctx->output_name;
    }
    if (run_.open_main() != 0) return run_.fail();
    levels_ = run_.spec.levels();
    last_ = drill_style() ? levels_ + 1 : k_;
    lower_first_ = run_.view.first_column(k_);
    for (int l = 1; l <= levels_; ++l) level_labels_.push_back(run_.view.level_label(l));
    run_.pages.resize(last_);
    if (drill_style()) run_.pages.page_numbers[last_] = 1;

    OutputStream* main = run_.pages.main;
    std::string cells;
    header_count_ = run_.first_page_header(cells);
    csv_header(ctx, run_.cols.labels, run_.n);
    write_page_header_info(ctx, main, 0, 0, 0, nullptr);
    main->write("<CENTER>\n");
    html_table_width(ctx, main, ctx->taborder, 0);
    html_report_title_20(ctx, main, header_count_, ctx->title);
    main->write("<TR BGCOLOR=" + ctx->hcolor + ">" + cells + "</TR>\n");

    std::vector<char> summed(run_.n, 0);
    for (const auto& f : run_.functions)
        if (f.column >= 1 && f.column <= run_.n) summed[f.column - 1] = 1;
    const int b = run_.break_columns;
    for (;;) {
        int got = run_.next_row(false);
        if (got < 0) return run_.database_failure();
        if (got == 0) break;
        if (ctx->max_rows > 0 && run_.rows + 1 > ctx->max_rows) break;
        const long row = ++run_.rows;
        write_csv_row(ctx, run_.current, run_.n);
        int changed_level = 0;
        bool unchanged_seen = false;
        for (int c = 0; c < run_.n; ++c) {
            remove_white_in_place(run_.current[c]);
            if (summed[c]) calc_break_function(c, static_cast<int>(row), run_.current, run_.previous, &run_.functions);
            if (c >= b) {
                if (detail_column(c, row) != 0) return run_.fail();
                continue;
            }
            int level = 0, first = 0, end = 0;
            get_blevel(c, run_.spec, &level, &first, &end);
            bool write = false;
            if (row == 1) {
                if (c == first && level >= 2 && level <= last_ && open_page(level, true) != 0) return run_.fail();
                write = true;
            } else if (run_.current[c] != run_.previous[c]) {
                if (changed_level == 0) changed_level = level;
                if (level > changed_level) {
                    write = true;
                } else if (c != first && unchanged_seen) {
                    runner_error(ctx, "SQ0353");
                    return run_.fail();
                } else {
                    if (c == first) {
                        unchanged_seen = false;
                        if (level_summaries(changed_level, false) != 0 || replace_pages(changed_level) != 0)
                            return run_.fail();
                    }
                    write = true;
                }
            } else if (changed_level > 0) {
                write = true;
            } else {
                unchanged_seen = true;
            }
            if (write && break_cell(c, level) != 0) return run_.fail();
            run_.previous[c] = run_.current[c];
        }
        if (style_ == kLevelLabel) {
            page(k_)->write("</TABLE></TD>\n");
        } else if (style_ == kLevelForm) {
            page(k_)->write("</TABLE><BR>\n");
        } else {
            page(last_)->write("</TR>\n");
            if (detail_rows_ > 0 && detail_rows_ % std::max(ctx->rows_per_page, 1) == 0) new_table_ = true;
        }
        if (run_.check_writes() != 0) return run_.fail();
    }
    if (end_of_rows() != 0) return run_.fail();
    if (run_.check_writes() != 0) return run_.fail();
    if (run_.finish_first_page() != 0) return run_.fail();
    run_.finish();
    return 0;
}

}  // namespace

int process_drill_to_style(RunContext* ctx, int part) {
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    ctx->error_flag = 0;
    ctx->error_text.clear();
    DrillToStyle report(ctx, part);
    return report.execute();
}
