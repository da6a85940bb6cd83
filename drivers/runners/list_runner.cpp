// The list runner: the rows of a request without breaks or summaries, as
// delimited text (style 1), label and value records (2), a grid of records
// (8), records with breaks (11) or a plain table (any other style: the batch
// SQL mode, a query block without style, the crosstab check).
//
// Rows stream from the database to the page (nothing grows with the row
// count); every row also goes to the CSV copy. There is no page copy.
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/number_format.h"
#include "render/page_head.h"
#include "render/sql_error_page.h"
#include "runners/runner_frame.h"
#include "runners/runner_services.h"
#include "runners/summaries.h"

namespace {

// Characters of a UTF-8 text (bytes that do not continue a sequence).
int text_chars(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// One run: the page stream, the frame item's name and the audit clock,
// released and restored on every way out.
class ListRun {
public:
    ListRun(RunContext* ctx, int part) : ctx_(ctx), part_(part), saved_name_(ctx->output_name) {
        lock_mark_ = ctx->output_locks.size();
    }
    ~ListRun() {
        if (!finished_) {
            if (!ctx_->in_compound) page_.reset();
            close_csvfile(ctx_);
        }
        ctx_->output_name = saved_name_;
        ctx_->column_widths = nullptr;
        ctx_->extra_formats = nullptr;
        ctx_->column_labels.clear();
        first_.reset();
        release_output_locks(ctx_, lock_mark_);  // the run's pages are closed: others may write the name
    }
    ListRun(const ListRun&) = delete;
    ListRun& operator=(const ListRun&) = delete;

    // Settings, describe and write failures: audit record, -1 (the
    // destructor closes and restores).
    int settings_failure() {
        audit_info(ctx_, 1, 20, rows, start);
        return -1;
    }
    // Parse, execute and fetch failures: the same, then the SQL error page.
    int database_failure() {
        audit_info(ctx_, 1, 20, rows, start);
        if (!ctx_->in_compound) {
            page_.reset();
            close_csvfile(ctx_);
            ctx_->output_name = saved_name_;
            sql_error(ctx_);
        }
        return -1;
    }
    // A page write that failed: the disk error, or a generic one when errno
    // tells nothing.
    int write_failure() {
        check_error(ctx_);
        if (!ctx_->error_flag) set_error(ctx_, catalogue_text(ctx_, "SQ0831", {"write failed"}) + "\n");
        return settings_failure();
    }

    std::unique_ptr<OutputStream>& page() { return ctx_->in_compound ? ctx_->out_file : page_; }

    RunContext* ctx_;
    int part_;
    std::string saved_name_;
    std::unique_ptr<OutputStream> page_, first_;
    bool finished_ = false;
    size_t lock_mark_ = 0;
    long rows = 0;
    std::clock_t start = 0;
};

enum class Layout { delimited, record, grid, record_breaks, table };

Layout layout_of(int style) {
    switch (style) {
    case 1: return Layout::delimited;
    case 2: return Layout::record;
    case 8: return Layout::grid;
    case 11: return Layout::record_breaks;
    default: return Layout::table;
    }
}

// The writers of the five layouts over one run's columns.
class ListWriter {
public:
    ListWriter(RunContext* ctx, ListRun& run, RunColumns& cols, Layout layout, const std::string& base)
        : ctx_(ctx), run_(run), cols_(cols), layout_(layout), base_(base) {}

    // The settings of the layout, read before any file is opened: records
    // need "startcol=", records with breaks a valid "startbrk=". 0, or -1
    // with the message pending.
    int settings();
    // The header of the layout.
    void header();
    // One fetched row (values in `current`). 0, or -1 with the message pending.
    int row(long number, const std::vector<std::string>& current);
    // The end of the page (not of style 1). 0, or -1 with the message pending.
    int finish(long rows);

    std::string cur_page;
    std::string page_path;
    int page_no = 0;  // page breaks made so far

private:
    OutputStream* out() { return run_.page().get(); }
    int break_page();  // the next page, when the previous row completed one
    std::string formatted(int i, std::string_view value);
    void write_delimited(const std::vector<std::string>& values, bool format);
    void write_record(long number, const std::vector<std::string>& current);
    void write_record_breaks(long number, const std::vector<std::string>& current);
    void write_table_row(long number, const std::vector<std::string>& current);
    int records_per_page() const {
        return layout_ == Layout::grid ? ctx_->rows_per_page * ctx_->labelsize : ctx_->rows_per_page;
    }

    RunContext* ctx_;
    ListRun& run_;
    RunColumns& cols_;
    Layout layout_;
    const std::string& base_;
    int n_ = 0;  // described columns, known from header() on
    bool page_due_ = false;
    bool fresh_page_ = false;  // the row opens a page other than the first
    int label_width_ = 0;   // records: 12 x the widest label
    int value_width_ = 0;   // records: the widest pixel width
    int break_cols_ = 0;    // records with breaks
    std::string scratch_, bg_, font_;
};

std::string ListWriter::formatted(int i, std::string_view value) {
    std::string text;
    csv_format(ctx_, i, value, cols_.format_count, cols_.formats.data(), text);
    return text;
}

int ListWriter::settings() {
    n_ = cols_.count;
    if ((layout_ == Layout::record || layout_ == Layout::grid) && ctx_->startcol.empty()) {
        set_error(ctx_, catalogue_text(ctx_, "SQ0318") + "\n");
        return -1;
    }
    if (layout_ == Layout::record_breaks) {
        BreakSpec spec;
        if (get_break_info(ctx_, &spec) != 0) return -1;
        break_cols_ = std::min(spec.break_columns(), n_);
    }
    return 0;
}

void ListWriter::header() {
    OutputStream* page = out();
    switch (layout_) {
    case Layout::delimited:
        write_delimited(cols_.labels, false);
        break;
    case Layout::record:
    case Layout::grid: {
        int widest = 0;
        for (const auto& label : cols_.labels) widest = std::max(widest, text_chars(label));
        label_width_ = 12 * widest;
        write_page_header_info(ctx_, page, 0, 0, 0, nullptr);
        break;
    }
    case Layout::record_breaks:
        std::fill(cols_.aligns.begin(), cols_.aligns.end(), 2);
        write_page_header_info(ctx_, page, 0, 0, 0, nullptr);
        break;
    case Layout::table:
        write_page_header_info(ctx_, page, 0, 0, 0, nullptr);
        page->write("<CENTER>\n");
        html_table_width(ctx_, page, ctx_->taborder, 0);
        html_report_title_20(ctx_, page, n_, ctx_->title);
        detail_header(ctx_, page, cols_.labels, cols_.aligns, cols_.pixel_widths, 0, n_);
        break;
    }
}

// Style 1 line: every field through the CSV field writer, then a line end.
void ListWriter::write_delimited(const std::vector<std::string>& values, bool format) {
    OutputStream* page = out();
    const bool quote_all = ctx_->double_quote_csv != 0;
    for (int i = 0; i < n_; ++i) {
        const std::string& value = values[static_cast<size_t>(i)];
        const char* lead = i == 0 ? "" : ctx_->csv_delimiter.c_str();
        if (format && !value.empty()) {
            scratch_.clear();
            csv_format(ctx_, i, value, cols_.format_count, cols_.formats.data(), scratch_);
            csv_Delimiter_Out_File(page, lead, ctx_->csv_delimiter, scratch_.c_str(), quote_all);
        } else {
            csv_Delimiter_Out_File(page, lead, ctx_->csv_delimiter, value.c_str(), quote_all);
        }
    }
    page->put('\n');
}

int ListWriter::break_page() {
    if (!page_due_) return 0;
    page_due_ = false;
    fresh_page_ = true;
    ++page_no;
    return write_table_header(ctx_, run_.page(), run_.first_, base_, cur_page, page_path, cols_.labels,
                              cols_.pixel_widths, cols_.aligns, 0, n_, page_no, run_.part_);
}

int ListWriter::row(long number, const std::vector<std::string>& current) {
    if (layout_ == Layout::delimited) {
        write_delimited(current, true);
        return 0;
    }
    if (break_page() != 0) return -1;
    switch (layout_) {
    case Layout::record:
    case Layout::grid: write_record(number, current); break;
    case Layout::record_breaks: write_record_breaks(number, current); break;
    default: write_table_row(number, current); break;
    }
    fresh_page_ = false;
    if (number % records_per_page() == 0) page_due_ = true;
    return 0;
}

void ListWriter::write_record(long number, const std::vector<std::string>& current) {
    OutputStream* page = out();
    const bool grid = layout_ == Layout::grid;
    if (number == 1)
        for (int w : cols_.pixel_widths) value_width_ = std::max(value_width_, w);
    if (grid) {
        if (number == 1) {
            page->write("<CENTER>\n");
            html_table_width(ctx_, page, ctx_->taborder, 0);
            html_report_title_20(ctx_, page, ctx_->labelsize, ctx_->title);
            page->write("<TR>");
        } else if ((number - 1) % ctx_->labelsize == 0) {
            // A new page has no grid line open yet.
            page->write(fresh_page_ ? "<TR>" : "</TR>\n<TR>");
        }
        page->write("<TD valign=TOP>\n<TABLE WIDTH=100%>\n");
    } else {
        html_table_width(ctx_, page, ctx_->taborder, 0);
        // A new page repeats the title; otherwise only the first record has it.
        if (number == 1 || fresh_page_) html_report_title_20(ctx_, page, 2, ctx_->title);
    }
    const std::string& record_bg =
        (!ctx_->altcolor.empty() && number % 2 == 0) ? ctx_->altcolor : ctx_->allcolor;
    for (int i = 0; i < n_; ++i) {
        page->write("<TR>");
        if (ctx_->needheader)
            html_bold_col_color_width(page, cols_.labels[i], "", "", ctx_->hcolor, 2, label_width_, ctx_, i);
        std::string value = current[static_cast<size_t>(i)];
        if (!value.empty()) {
            get_bg_font(&cols_.conds[i], cols_.kinds[i], value, bg_, font_, ctx_, i);
            if (bg_.empty() && !record_bg.empty()) bg_ = "BGCOLOR=" + record_bg;
            html_condition_col_width(ctx_, page, value_width_, html_escape_text(formatted(i, value)),
                                     cols_.prefixes[i], cols_.suffixes[i], bg_, font_, 2, i);
        } else if (!record_bg.empty()) {
            write_html_empty_col_color(record_bg, page);
        } else {
            write_html_empty_col_width(page, ctx_, value_width_, i);
        }
        page->write("</TR>\n");
    }
    page->write(grid ? "</TABLE></TD>\n" : "</TABLE><BR>\n");
}

void ListWriter::write_record_breaks(long number, const std::vector<std::string>& current) {
    OutputStream* page = out();
    const int first_detail = break_cols_;
    if (number == 1 && first_detail < n_) {
        // The first detail column, which heads the detail lines, takes the
        // widest of their widths (none when one of them has none).
        int w = cols_.pixel_widths[first_detail];
        for (int j = first_detail; j < n_; ++j)
            if (cols_.pixel_widths[j] > w || cols_.pixel_widths[j] == 0) w = cols_.pixel_widths[j];
        cols_.pixel_widths[first_detail] = w;
    }
    page->write("<LEFT>\n");
    html_table_width(ctx_, page, ctx_->taborder, 0);
    if (number == 1 || fresh_page_) html_report_title_20(ctx_, page, break_cols_ + 1, ctx_->title);
    auto cell = [&](int i) {
        const std::string& value = current[static_cast<size_t>(i)];
        if (value.empty()) {
            write_html_empty_col_width(page, ctx_, cols_.pixel_widths[i], i);
            return;
        }
        html_format_col(ctx_, page, i, value, cols_.kinds[i], cols_.format_count, cols_.formats.data(),
                        &cols_.conds[i], cols_.prefixes[i], cols_.suffixes[i], cols_.precisions[i],
                        cols_.scales[i], cols_.aligns[i], cols_.pixel_widths[i], i < break_cols_);
    };
    html_row_color(ctx_, static_cast<int>(number), page);
    for (int i = 0; i <= first_detail && i < n_; ++i) cell(i);
    page->write("</TR>\n");
    for (int i = first_detail + 1; i < n_; ++i) {
        html_row_color(ctx_, static_cast<int>(number), page);
        for (int b = 0; b < break_cols_; ++b) write_html_brk_empty_col(page);
        cell(i);
        page->write("</TR>\n");
    }
    page->write("</TABLE><BR>\n</LEFT>\n");
}

void ListWriter::write_table_row(long number, const std::vector<std::string>& current) {
    OutputStream* page = out();
    html_row_color(ctx_, static_cast<int>(number), page);
    for (int i = 0; i < n_; ++i) {
        const std::string& value = current[static_cast<size_t>(i)];
        if (value.empty()) {
            write_html_empty_col(page, ctx_, i);
            continue;
        }
        const int align = cols_.kinds[i] == 2 ? 3 : 0;
        std::string_view shown = html_escaped_view(value, scratch_);
        if (cols_.conds[i].count == 0) {
            html_col(page, shown, cols_.prefixes[i], cols_.suffixes[i], align, ctx_, i);
        } else {
            std::string tested = value;
            get_bg_font(&cols_.conds[i], cols_.kinds[i], tested, bg_, font_, ctx_, i);
            html_condition_col(page, shown, cols_.prefixes[i], cols_.suffixes[i], bg_, font_, align, ctx_, i);
        }
    }
    page->write("</TR>\n");
}

int ListWriter::finish(long rows) {
    OutputStream* page = out();
    switch (layout_) {
    case Layout::record:
    case Layout::grid:
        if (rows == 0) {
            html_table_width(ctx_, page, ctx_->taborder, 0);
            html_report_title_20(ctx_, page, 2, ctx_->title);
            for (int i = 0; i < n_; ++i)
                page->write("<TR><TH ALIGN=LEFT BGCOLOR=" + ctx_->hcolor + ">" + cols_.labels[i] +
                            "</TH><TD><BR></TD></TR>\n");
            page->write("</TABLE><BR>\n");
        } else if (layout_ == Layout::grid) {
            page->write("</TABLE><BR>\n");
        }
        break;
    default:
        if (rows == 0) {
            html_row_color(ctx_, 1, page);
            for (int i = 0; i < n_; ++i) write_html_empty_col(page, ctx_, i);
            page->write("</TR>\n");
        }
        page->write("</TABLE><BR>\n");
        break;
    }
    return page->ok() ? 0 : -1;
}

}  // namespace

int process_query_list(RunContext* ctx, int part) {
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    ctx->error_flag = 0;
    ctx->error_text.clear();

    ListRun run(ctx, part);
    run.start = std::clock();
    if (ctx->in_frame) ctx->output_name = run.saved_name_ + "__" + std::to_string(part);

    const bool crosstab_folder = (ctx->origin_command_code == 81 || ctx->origin_command_code == 86) &&
                                 !ctx->in_compound && !ctx->in_frame;
    const std::string base = ctx->tmp_output ? doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name
                                             : doc_root(ctx) + "/morvelta/user/" + ctx->user + "/" +
                                                   (crosstab_folder ? "crosstab" : "html") + "/" +
                                                   ctx->output_name;

    // Settings, parse and execute come before any file of the output is
    // opened: a run that fails there leaves the previous output as it was.
    if (!ctx->in_compound && check_output_names(ctx) != 0) return -1;
    RunColumns cols;
    // Conditions are read before the formats, for every column a select
    // list may have.
    cols.conds.assign(kCondFormatCount, cond_format{});
    if (get_conditional_format_info(ctx, cols.conds.data(), kCondFormatCount, nullptr) != 0)
        return run.settings_failure();

    SelectOptions options;
    options.names_are_labels = true;
    options.keep_scale = true;
    bool db_failure = false;
    if (prepare_select(ctx, &cols, &db_failure, options) != 0)
        return db_failure ? run.database_failure() : run.settings_failure();
    const int n = cols.count;
    ctx->column_labels = cols.labels;
    const Layout layout = layout_of(ctx->repstyle);
    ListWriter writer(ctx, run, cols, layout, base);
    if (writer.settings() != 0) return run.settings_failure();

    std::unique_ptr<OutputStream>& page = run.page();
    if (!ctx->in_compound) {
        if (open_htmlfile(ctx, run.page_) != 0) return -1;
        if (open_csvfile(ctx) != 0) return -1;
    }
    if (!page) return runner_error(ctx, "SQ0738");

    set_cur_page(ctx, base, writer.cur_page);
    if (ctx->rows_per_page <= 0) ctx->rows_per_page = 200;
    if (ctx->labelsize < 1) ctx->labelsize = 3;

    calc_column_width(ctx, &cols);
    ctx->column_widths = cols.pixel_widths.data();
    csv_header(ctx, cols.labels, n);
    writer.header();

    std::vector<std::string> current(static_cast<size_t>(n));
    for (;;) {
        int got = fetch_row(ctx, &cols);
        if (got < 0) return run.database_failure();
        if (got == 0) break;
        if (ctx->max_rows > 0 && run.rows + 1 > ctx->max_rows) break;
        ++run.rows;
        for (int i = 0; i < n; ++i) {
            const char* v = cols.buffers[i];
            if (v) current[static_cast<size_t>(i)].assign(v);
            else current[static_cast<size_t>(i)].clear();
        }
        write_csv_row(ctx, current, n);
        if (writer.row(run.rows, current) != 0) return run.settings_failure();
        if (!page->ok()) return run.write_failure();
    }

    // Every file is complete before the output is announced.
    if (layout == Layout::delimited) {
        page->put('\n');
        if (!ctx->in_compound && page->close() != 0) return run.write_failure();
        if (close_csvfile(ctx) != 0) return run.settings_failure();
        run.finished_ = true;
        if (!ctx->in_compound) page.reset();
        sendfile(ctx);
    } else {
        if (writer.finish(run.rows) != 0) return run.write_failure();
        if (close_csvfile(ctx) != 0) return run.settings_failure();
        if (last_page(ctx, page, run.first_, nullptr, writer.page_no, n, part, base, writer.page_path,
                      run.saved_name_, cols.conds.data()) != 0)
            return run.settings_failure();
        run.finished_ = true;
        if (!ctx->in_compound) page.reset();
    }
    audit_info(ctx, 1, 8, run.rows, run.start);
    return 0;
}
