#include "crosstab/xtab_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/child_process.h"
#include "core/catalogue_text.h"
#include "crosstab/crosstab_limits.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "core/text_utils.h"
#include "crosstab/xtab_load.h"
#include "crosstab/xtab_one_dim.h"
#include "crosstab/xtab_run.h"
#include "crosstab/xtab_summary_settings.h"
#include "render/delivery.h"
#include "db/java_script.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/cell_styles.h"
#include "render/csv_writer.h"
#include "core/escape.h"
#include "render/html_writer.h"
#include "render/page_head.h"
#include "render/sql_error_page.h"
#include "runners/cache_export.h"
#include "runners/report_list.h"
#ifdef VEXO_SYBASE
#include "sybase/syb_statements.h"
#endif

namespace {

int fail_with(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}, bool line_end = true) {
    std::string text = catalogue_text(ctx, key, args);
    if (line_end && (text.empty() || text.back() != '\n')) text += '\n';
    return set_error(ctx, text);
}

// Text without a trailing ';'.
std::string list_text(std::string text) {
    remove_semicolon(text);
    return text;
}

// Everything one run holds, released on every way out.
class CrosstabRun {
public:
    CrosstabRun(RunContext* ctx, int part) : ctx_(ctx), part_(part), saved_name_(ctx->output_name) {
        lock_mark_ = ctx->output_locks.size();
    }
    ~CrosstabRun() {
        data_.reset();
        if (!data_path.empty()) ::unlink(data_path.c_str());
        if (!ctx_->in_compound) page_.reset();
        ctx_->output_name = saved_name_;
        ctx_->extra_formats = nullptr;
        release_output_locks(ctx_, lock_mark_);  // the run's pages are closed: others may write the name
    }

    std::unique_ptr<OutputStream>& page() { return ctx_->in_compound ? ctx_->out_file : page_; }

    // A failure after the statement ran: audit, close everything, -1.
    int failure() {
        audit_info(ctx_, 1, kAuditReportError, rows, start);
        data_.reset();
        if (!ctx_->in_compound) page_.reset();
        close_csvfile(ctx_);
        if (ctx_->repstyle == 1 && !ctx_->csv_page_path.empty()) {
            ::unlink(ctx_->csv_page_path.c_str());
            ctx_->csv_page_path.clear();
        }
        return -1;
    }
    // A failed parse, execute or fetch: the database message and the SQL error page.
    int database_failure() {
        if (ctx_->error_text.empty()) get_errmsg(ctx_);
        ctx_->output_name = saved_name_;
        if (!ctx_->in_compound) {
            page_.reset();
            sql_error(ctx_);
            ctx_->error_flag = 1;
        }
        return failure();
    }

    RunContext* ctx_;
    size_t lock_mark_ = 0;
    int part_;
    std::string saved_name_;
    std::unique_ptr<OutputStream> page_;
    std::unique_ptr<OutputStream> data_;
    std::string data_path;  // the run's own data file until it is renamed
    ColumnBuffers buffers;
    std::vector<ColumnDesc> desc;
    std::vector<int16_t> indicators;
#ifdef VEXO_SYBASE
    std::unique_ptr<SybBindArea> bound;  // one 1025-byte buffer per column
#endif
    long rows = 0;
    std::clock_t start = 0;
};

// The labels of the CSV header line: the row axis, the column axis and the
// measures.
std::vector<std::string> csv_labels(RunContext* ctx) {
    std::string axis1 = list_text(ctx->axis1), axis3 = list_text(ctx->axis3);
    std::string all = axis1.empty() ? axis3 : axis1 + ";" + axis3;
    size_t measures = ctx->axis2.find(';');
    if (measures != std::string::npos) all += ctx->axis2.substr(measures);
    return split_items(all, ';', 256);
}

// The marked table head of report style 14: one header cell per field.
void marked_table_head(RunContext* ctx, OutputStream* out) {
    html_crosstab_table(out, ctx->taborder == 1 ? 1 : 0);
    write_html_nl(out, ctx->hcolor);
    auto rows = split_items(list_text(ctx->axis1), ';', 7);
    for (size_t i = 0; i < rows.size(); ++i) html_crosstab_col(ctx, out, rows[i], 2, i == 0 ? 1 : 4);
    auto cols = split_items(list_text(ctx->axis3), ';', 7);
    for (size_t i = 0; i < cols.size(); ++i) html_crosstab_col(ctx, out, cols[i], 2, i == 0 ? 2 : 4);
    auto measures = split_items(list_text(ctx->axis2), ';', 17);
    for (size_t i = 1; i < measures.size(); ++i) html_crosstab_col(ctx, out, measures[i], 3, 3);
    out->write("</TR>\n");
}

// Databases that do not return grouped rows in order get an ORDER BY over
// every dimension column.
void order_by_dimensions(RunContext* ctx, int dimensions) {
    if (ctx->db_type_code != 3 && ctx->db_type_code != 6) return;
    if (ctx->sql.find("order") != std::string::npos || ctx->sql.find("ORDER") != std::string::npos) return;
    ctx->sql += " ORDER BY 1";
    for (int i = 2; i <= dimensions; ++i) ctx->sql += "," + std::to_string(i);
}

// Opens the run's own data file beside "<out>.rdb" in the tmp folder.
int open_data_file(RunContext* ctx, CrosstabRun& run) {
    std::string pattern = doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name + ".rdb.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail_with(ctx, "SQ0336");
    ::close(fd);
    run.data_path = name.data();
    size_t buffer = ctx->buffer_cache_size > 0 ? static_cast<size_t>(ctx->buffer_cache_size) : 0;
    run.data_ = OutputStream::open(run.data_path, "w", buffer, 0600);
    if (!run.data_) return fail_with(ctx, "SQ0336");
    return 0;
}

// One data-file line: the values trimmed, ';' written "&semi", an empty
// dimension value "NULL" and an empty measure "0".
void write_data_line(OutputStream* out, const ColumnBuffers& buffers, int count, int dimensions,
                     std::string& work) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) out->put(';');
        work = remove_white(std::string_view(buffers[i] ? buffers[i] : ""));
        if (work.empty()) {
            out->write(i < dimensions ? "NULL" : "0");
            continue;
        }
        if (work.find(';') != std::string::npos) removesemibyfix(work);
        out->write(work);
    }
    out->put('\n');
}

// The output manager's files and run for PDF (4) and XML (11), and the Java
// report page (5), once the engine wrote the CSV file; the output is
// announced here, when it exists.
int complete_by_output_manager(RunContext* ctx) {
    std::string doc = doc_root(ctx);
    while (doc.size() > 1 && doc.back() == '/') doc.pop_back();
    const std::string folder =
        ctx->tmp_output ? doc + "/morvelta/tmp/" : doc + "/morvelta/user/" + ctx->user + "/crosstab/";
    const std::string csv = folder + ctx->output_name + ".csv";
    ctx->csv_page_path = csv;
    auto beside = [&](const char* ext) { return csv.substr(0, csv.size() - 3) + ext; };

    if (ctx->out_type == 5) {
        ctx->java_report_page = 1;
        std::unique_ptr<OutputStream> own;
        OutputStream* page = ctx->in_compound ? ctx->out_file.get() : nullptr;
        if (!ctx->in_compound) {
            own = OutputStream::open(beside("html"), "w");
            if (!own) return fail_with(ctx, "SQ0738");
            page = own.get();
        }
        std::string def;
        if (createDefFile(ctx, &def, 0, {}, 9) != 0) return -1;
        createJavaReportHTML(ctx, page, def, 0);
        if (own && own->close() != 0) {
            if (errno == 0 || errno == EINVAL) errno = EIO;
            check_error(ctx);
            ctx->error_flag = 1;
            return -1;
        }
        ctx->repstyle = 9;
        if (!ctx->in_compound && !ctx->in_frame) sendfile(ctx);
        ctx->replay_path.clear();
        return 0;
    }

    const bool pdf = ctx->out_type == 4;
    const std::string result = beside(pdf ? "pdf" : "xml");
    const std::string log = beside(pdf ? "pdf_log" : "xml_log");
    const std::string script_path = beside("bat");
    ctx->java_report_page = 1;
    std::string def;
    if (createDefFile(ctx, &def, 0, {}, 9) != 0) return -1;
    auto script = OutputStream::open(script_path, "w", 0, 0700);
    if (!script) return fail_with(ctx, "SQ1740");
    set_java_path(script.get(), folder, ctx->locale_language);
    script->write(ctx->javapath + " -" + ctx->java_cp_option + " " + shell_double_quoted(ctx->classpath) + " " +
                  ctx->class_rptfilegen + " " + shell_double_quoted(ctx->user) + " " + shell_double_quoted(def) + " " +
                  shell_double_quoted(csv) + " " + shell_double_quoted(ctx->home) + " " +
                  shell_double_quoted(result) + " " + std::to_string(ctx->out_type) + "\n");
    if (script->close() != 0) {
        if (errno == 0 || errno == EINVAL) errno = EIO;
        check_error(ctx);
        return -1;
    }
    ChildProgram sh;
    sh.program = "/bin/sh";
    sh.args = {script_path};
    sh.stdout_path = log;
    run_child(sh);
    ctx->repstyle = 9;
    if (!ctx->in_compound && !ctx->in_frame) sendfile(ctx);
    return 0;
}

}  // namespace

int process_crosstab(RunContext* ctx, int part) {
    ctx->error_flag = 0;
    ctx->error_text.clear();
    set_crosstab_summary_converter(convert_crosstab_summ_info);
    int dimensions = 0;
    if (check_dim_meas(ctx, &dimensions, part) < 0) {
        ctx->error_flag = 1;
        return -1;
    }
    if (ctx->axis3.empty()) return 0;  // run as a list report by the limit check
    if (ctx->out_type == 12) return fail_with(ctx, "SQ1155");
    if (!ctx->in_compound && ctx->output_name.empty()) return fail_with(ctx, "SQ0371");
    if (ctx->out_type == 4 || ctx->out_type == 5) ctx->repstyle = 13;
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return fail_with(ctx, "SQ0372");
    order_by_dimensions(ctx, dimensions);

    CrosstabRun run(ctx, part);
    run.start = std::clock();
    if ((ctx->in_frame || ctx->in_compound) && ctx->ntiers) {
        ctx->ntiers = 0;
        ctx->repstyle = 5;
    }

    ReportConnection* conn = ctx->report_connection.get();
    if (!conn || !ctx->connected) return set_error(ctx, "Error: Not yet connected\n");
#ifdef VEXO_SYBASE
    if (sql_exec(ctx) < 0) return run.database_failure();
    const int columns = get_numcol(ctx);
    if (columns < 0) return run.database_failure();
    if (columns > kMaxSelectColumns) {
        fail_with(ctx, "SQ1230", {static_cast<long long>(kMaxSelectColumns)});
        return run.failure();
    }
    run.buffers = ColumnBuffers();
    for (int i = 0; i < columns; ++i)
        if (!run.buffers.make(static_cast<size_t>(i), 1025)) return fail_with(ctx, "SQ1205", {}, false);
    run.bound = std::make_unique<SybBindArea>(ctx);
    if (run.bound->alloc(std::vector<int>(static_cast<size_t>(columns), 1024)) < 0 || run.bound->bind() != 0)
        return run.database_failure();
#else
    if (oparse(&conn->cursor, ctx->sql.c_str(), -1, 0, 2) != 0) return run.database_failure();
    run.desc.assign(kMaxSelectColumns, ColumnDesc{});
    run.buffers = ColumnBuffers();
    run.indicators.assign(kMaxSelectColumns, 0);
    const int columns = get_column_info(ctx, run.desc.data(), run.buffers, run.indicators.data());
    if (columns < 0) {
        bool limit = ctx->error_text.find("VEXO-1230") != std::string::npos ||
                     ctx->error_text.find("VEXO-1205") != std::string::npos;
        if (limit) {
            if (ctx->error_text.back() != '\n') ctx->error_text += '\n';
            ctx->error_flag = 1;
            return run.failure();
        }
        return run.database_failure();
    }
    if (oexec(&conn->cursor) != 0) return run.database_failure();
#endif

    if (ctx->in_frame) ctx->output_name = run.saved_name_ + "__" + std::to_string(part);
    if (ctx->ntiers && !ctx->tmp_output) {
        std::string folder = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/crosstab/" + ctx->output_name;
        if (valid_name_component(ctx->output_name)) ::mkdir(folder.c_str(), 0755);
    }

    std::unique_ptr<OutputStream>& page = run.page();
    if (!ctx->in_compound) {
        if (open_htmlfile(ctx, run.page_) != 0) return -1;
        if (open_csvfile(ctx) != 0) return -1;
    }
    if (!page) return fail_with(ctx, "SQ0738");

    std::vector<extra_format> styles(kExtraFormatCount);
    const bool marked = ctx->repstyle == 14;
    if (!marked) {
        if (open_data_file(ctx, run) != 0) return run.failure();
        init_extra_format(ctx, styles.data(), "", kExtraFormatCount);
        int count = 0;
        if (!ctx->tbfmt.empty()) get_extra_format_args(0, ctx, ctx->tbfmt, styles.data(), &count);
        if (!ctx->thfmt.empty()) get_extra_format_args(1, ctx, ctx->thfmt, styles.data(), &count);
        if (!ctx->tdfmt.empty()) get_extra_format_args(2, ctx, ctx->tdfmt, styles.data(), &count);
        if (ctx->repstyle != 1 && ctx->repstyle != 13) write_page_header_info(ctx, page.get(), 0, 0, 0, nullptr);
        if (ctx->out_type == 8 || ctx->out_type == 1 || ctx->out_type == 3) {
            auto labels = csv_labels(ctx);
            csv_header(ctx, labels, static_cast<int>(labels.size()));
        }
    } else {
        marked_table_head(ctx, page.get());
    }

    std::vector<std::string> values(columns);
    std::string work;
#ifdef VEXO_SYBASE
    for (;;) {
        int fetched = fetch_a_row(ctx);
        if (fetched == CS_ROW_FAIL || fetched == CS_FAIL) return run.database_failure();
        if (fetched != CS_SUCCEED) break;
        // The values trimmed, as the release-7 path reads them.
        for (int i = 0; i < columns; ++i) {
            run.bound->take(static_cast<size_t>(i), work);
            std::snprintf(run.buffers[i], 1025, "%s", work.c_str());
        }
#else
    Cda_Def& cursor = conn->cursor;
    for (;;) {
        stop_if_signalled();
        if (ofen(&cursor, 1) != 0) {
            stop_if_signalled();  // an interrupted statement may end as if its rows were done
            if (cursor.rc == 1403) break;
            if (cursor.rc != 1406) {
                get_errmsg(ctx);
                return run.database_failure();
            }
            // A cut value: the row is used only once it is whole.
            if (complete_cut_values(ctx, columns, run.buffers, run.indicators.data()) != 0)
                return run.database_failure();
        }
#endif
        if (ctx->max_rows > 0 && run.rows + 1 > ctx->max_rows) break;
        ++run.rows;
        for (int i = 0; i < columns; ++i) values[i] = run.buffers[i] ? run.buffers[i] : "";
        write_csv_row(ctx, values, columns);
        if (marked) {
            OutputStream* out = page.get();
            out->write("<TR>");
            for (int i = 0; i < columns; ++i) html_col(out, html_escape_text(values[i]), "", "", 0, ctx, i);
            out->write("</TR>\n");
            if (!out->ok()) {
                check_error(ctx);
                if (!ctx->error_flag) fail_with(ctx, "SQ0831", {"write failed"});
                return run.failure();
            }
        } else {
            write_data_line(run.data_.get(), run.buffers, columns, dimensions, work);
            if (!run.data_->ok()) {
                check_error(ctx);
                if (!ctx->error_flag) fail_with(ctx, "SQ0831", {"write failed"});
                return run.failure();
            }
        }
    }

    if (marked) page->write("</TABLE>\n");
    if (run.rows == 0) {
        fail_with(ctx, "SQ0328");
        return run.failure();
    }

    if (!marked) {
        if (run.data_->close() != 0) {
            check_error(ctx);
            if (!ctx->error_flag) fail_with(ctx, "SQ0831", {"write failed"});
            return run.failure();
        }
        run.data_.reset();
        int rc = list_text(ctx->axis1).empty()
                     ? build_one_dim_crosstab(page, run.data_path, run.rows, ctx, part, run.saved_name_)
                     : set_rdb_crosstab(page, run.data_path, run.rows, ctx, part, run.saved_name_);
        if (rc < 0) {
            if (!ctx->error_flag) ctx->error_flag = 1;
            if (ctx->error_text.empty()) fail_with(ctx, "SQ1111");
            return run.failure();
        }
        // The data file keeps its name for whoever reads it after the run.
        std::string final_path = doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name + ".rdb";
        if (::rename(run.data_path.c_str(), final_path.c_str()) == 0) run.data_path.clear();
    } else {
        OutputStream* out = page.get();
        html_page_footer(ctx, out);
        write_description(ctx, out);
        out->write("</HTML>\n");
        if (!ctx->in_compound) {
            int rc = run.page_->close();
            run.page_.reset();
            if (rc != 0) {
                if (errno == 0 || errno == EINVAL) errno = EIO;
                check_error(ctx);
                return run.failure();
            }
            if (ctx->in_frame) ctx->output_name = run.saved_name_;
            else sendfile(ctx);
        }
    }

    if (xtab_output_manager_run(ctx)) {
        if (complete_by_output_manager(ctx) != 0) return run.failure();
    }

    ctx->output_name = run.saved_name_;
    audit_info(ctx, 1, kAuditReport, run.rows, run.start);
    close_csvfile(ctx);
    if (ctx->repstyle == 1) ctx->csv_page_path.clear();
    return 0;
}
