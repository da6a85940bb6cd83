// The cached-data export (output kinds 4, 5, 11, 12; report styles 10, 13).
//
// Every row goes into a CSV file that the outside programs read: values
// trimmed, joined by ",", quoted when they hold a comma, a quote or a line
// end (quotes doubled). A definition file with the column widths goes
// beside it. Then either the Java report page names both files, or the
// output manager turns them into a PDF or XML file. Rows stream from the
// database to the file: memory does not grow with the row count.
#include "runners/cache_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/output_manager.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/applet_lines.h"
#include "render/delivery.h"
#include "render/sql_error_page.h"
#include "runners/report_list.h"
#include "runners/runner_frame.h"
#include "runners/runner_services.h"

namespace {

// The page path beside the CSV file: its last three characters become "html".
std::string page_path_of(const std::string& csv_path) {
    return csv_path.substr(0, csv_path.size() - 3) + "html";
}

// A path as the web server serves it: from its "morvelta" part on (the
// whole path when it has none), after the web folder name.
std::string web_path(const RunContext* ctx, const std::string& path) {
    size_t m = path.find("morvelta");
    return ctx->http_path + "/" + ctx->web_word + "/" + (m == std::string::npos ? path : path.substr(m));
}

// Writes one field and returns the bytes written: the value as it is, or
// between double quotes with every quote doubled when it holds a comma, a
// quote, a carriage return or a line feed.
size_t write_field(OutputStream* out, std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        out->write(value);
        return value.size();
    }
    size_t written = value.size() + 2;
    out->put('"');
    size_t start = 0;
    for (size_t q; (q = value.find('"', start)) != std::string_view::npos; start = q + 1) {
        out->write(value.substr(start, q + 1 - start));
        out->put('"');
        ++written;
    }
    out->write(value.substr(start));
    out->put('"');
    return written;
}

// What a file was before the output manager ran.
struct FileStamp {
    bool exists = false;
    struct stat st {};
};

FileStamp stamp_of(const std::string& path) {
    FileStamp stamp;
    stamp.exists = ::stat(path.c_str(), &stamp.st) == 0;
    return stamp;
}

// The output manager's run counts only when it left a new, non-empty result
// file; otherwise the first error line of its log (or a line naming the
// missing file) becomes the run's error. 0 or -1.
int check_manager_result(RunContext* ctx, const std::string& result, const FileStamp& before,
                         const std::string& log) {
    FileStamp after = stamp_of(result);
    bool changed = !before.exists || after.st.st_ino != before.st.st_ino ||
                   after.st.st_size != before.st.st_size ||
                   after.st.st_mtim.tv_sec != before.st.st_mtim.tv_sec ||
                   after.st.st_mtim.tv_nsec != before.st.st_mtim.tv_nsec;
    if (after.exists && after.st.st_size > 0 && changed) return 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Error", 0) != 0) continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        return set_error(ctx, line + "\n");
    }
    size_t slash = result.rfind('/');
    return set_error(ctx, "Error: The output manager did not write " + result.substr(slash + 1) + "\n");
}

// One export: the CSV file and the audit clock, released on every way out.
class ExportRun {
public:
    explicit ExportRun(RunContext* ctx) : ctx_(ctx) {}
    ~ExportRun() {
        if (csv) csv.reset();
        ctx_->column_widths = nullptr;
        ctx_->extra_formats = nullptr;
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // A failure after the message was stored: the CSV file is closed (and
    // stays), the audit record of a failed report, -1.
    int failure() {
        if (csv) csv->close();
        csv.reset();
        audit_info(ctx_, 1, 20, rows, start);
        return -1;
    }
    // A database failure: the same, then the SQL error page unless the CSV
    // file did not close cleanly.
    int database_failure() {
        bool closed_clean = !csv || csv->close() == 0;
        csv.reset();
        audit_info(ctx_, 1, 20, rows, start);
        if (closed_clean) sql_error(ctx_);
        return -1;
    }
    // A failed write of the CSV file: the disk error, or a generic one.
    int write_failure() {
        check_error(ctx_);
        if (!ctx_->error_flag) set_error(ctx_, catalogue_text(ctx_, "SQ0831", {"write failed"}) + "\n");
        return failure();
    }

    RunContext* ctx_;
    std::unique_ptr<OutputStream> csv;
    long rows = 0;
    std::clock_t start = 0;
};

}  // namespace

int createJavaReportHTML(RunContext* ctx, OutputStream* out, const std::string& def_path, long rows) {
    // The printable page has its own signed-applet setting.
    const int saved_sign = ctx->sign_applet;
    ctx->sign_applet = ctx->sign_applet_printing;
    std::string prefix, suffix;
    getSignAppletPrefixSuffix(ctx, prefix, suffix);
    auto quoted = [&](std::string_view v) { return applet_param_value(v, true, prefix); };
    auto bare = [&](std::string_view v) { return applet_param_value(v, false, prefix); };
    auto line = [&](const std::string& tag) { write_applet_line(out, prefix, tag, suffix); };

    out->write("<HTML>\n<HEADER><TITLE></TITLE></HEADER>\n<BODY><CENTER>\n");
    set_javascript_chart_header(ctx, out, "print-pa.js");
    line("<applet codebase=\"/" + ctx->web_word + "/packages/\" " + ctx->javareport_code + ">");
    set_javascript_chart_content(ctx, out, ctx->javareport_code);
    line("<param name=sparesize value=\"10,10,80,25\">");
    line("<param name=parnames value=\"chase,ssqltop,ssqlside,normal,color,plain\">");
    line("<param name=username value=\"" + quoted(ctx->user) + "\">");
    line("<param name=rowcount value=" + std::to_string(rows) + ">");
    line("<param name=print_callback value=" + bare(ctx->cgipath + "/vexocont61") + ">");
    if (!ctx->printing_only.empty()) line("<param name=printing_only value=" + bare(ctx->printing_only) + ">");
    line("<param name=rowsetname value=\"" + quoted(web_path(ctx, ctx->csv_page_path)) + "\">");
    line("<param name=rptfile value=\"" + quoted(web_path(ctx, def_path)) + "\">");
    line("<param name=vexohome value=\"" + quoted(ctx->http_path + "/" + ctx->web_word + "/") + "\">");
    set_javascript_chart_tailer(ctx, out);
    if (!ctx->sign_applet) out->write("</applet>");
    out->write("</CENTER></BODY>\n</HTML>\n");
    ctx->sign_applet = saved_sign;
    return out->ok() ? 0 : -1;
}

int build_cache_data(RunContext* ctx) {
    // The files are named after the output: an empty name would leave only
    // their suffixes.
    if (ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    if (check_output_names(ctx) != 0) return -1;
    ctx->error_flag = 0;
    ctx->error_text.clear();

    ExportRun run(ctx);
    run.start = std::clock();

    std::string root = doc_root(ctx);
    while (!root.empty() && root.back() == '/') root.pop_back();
    const bool crosstab_folder = (ctx->origin_command_code == 81 || ctx->origin_command_code == 86) &&
                                 !ctx->in_compound && !ctx->in_frame;
    ctx->csv_page_path = ctx->tmp_output ? root + "/morvelta/tmp/" + ctx->output_name + ".csv"
                                         : root + "/morvelta/user/" + ctx->user + "/" +
                                               (crosstab_folder ? "crosstab" : "html") + "/" +
                                               ctx->output_name + ".csv";
    const std::string csv_path = ctx->csv_page_path;

    // The statement runs and its first row is fetched before the CSV file
    // is opened, so that a request failing before its first row leaves an
    // earlier export whole.
    RunColumns cols;
    SelectOptions options;
    options.names_are_labels = true;
    options.keep_scale = true;
    options.date_formats = false;
    bool db_failure = false;
    if (prepare_select(ctx, &cols, &db_failure, options) != 0)
        return db_failure ? run.database_failure() : run.failure();
    const int n = cols.count;
    int got = fetch_row(ctx, &cols);
    if (got < 0) return run.database_failure();

    // Runs of one output name take the lock of its page before writing.
    if (lock_output(ctx, page_path_of(csv_path)) != 0) return run.failure();
    const size_t buffer = ctx->buffer_cache_size > 0 ? static_cast<size_t>(ctx->buffer_cache_size) : 0;
    run.csv = OutputStream::open(csv_path, "w", buffer);
    if (!run.csv) {
        create_dir(ctx);
        run.csv = OutputStream::open(csv_path, "w", buffer);
    }
    if (!run.csv) {
        runner_error(ctx, "SQ0385");
        return run.failure();
    }

    std::vector<int> widths(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        widths[i] = std::max<int>(cols.widths[i], static_cast<int>(cols.labels[i].size()));

    OutputStream* csv = run.csv.get();
    for (; got > 0; got = fetch_row(ctx, &cols)) {
        if (ctx->max_rows > 0 && run.rows + 1 > ctx->max_rows) break;
        ++run.rows;
        for (int i = 0; i < n; ++i) {
            char* value = cols.buffers[i];
            if (value) remove_white(value, value);
            size_t len = write_field(csv, value ? std::string_view(value) : std::string_view());
            widths[i] = std::max(widths[i], static_cast<int>(len));
            if (i + 1 < n) csv->put(',');
        }
        csv->put('\n');
        if (!csv->ok()) return run.write_failure();
        if (ctx->user_max_rows >= 1 && run.rows >= ctx->user_max_rows) break;
    }
    if (got < 0) return run.database_failure();

    std::string def_path;
    if (createDefFile(ctx, &def_path, n, widths, 0) != 0) return run.failure();
    if (run.csv->close() != 0) return run.write_failure();
    run.csv.reset();

    if (ctx->java_report_page) {
        if (ctx->in_compound) {
            if (!ctx->out_file || createJavaReportHTML(ctx, ctx->out_file.get(), def_path, run.rows) != 0) {
                runner_error(ctx, "SQ0781");
                return run.failure();
            }
            audit_info(ctx, 1, 8, run.rows, run.start);
            sendfile(ctx);
            return 0;
        }
        auto page = OutputStream::open(page_path_of(csv_path), "w", buffer);
        if (!page) {
            runner_error(ctx, "SQ0781");
            return run.failure();
        }
        createJavaReportHTML(ctx, page.get(), def_path, run.rows);
        if (page->close() != 0) {
            check_error(ctx);
            if (!ctx->error_flag) runner_error(ctx, "SQ0781");
            return run.failure();
        }
        ctx->repstyle = 0;
        audit_info(ctx, 1, 8, run.rows, run.start);
        sendfile(ctx);
        return 0;
    }

    // The manager writes XML for output kinds 11 and 12, else PDF, beside
    // the CSV file; its standard output is the log.
    const std::string stem = csv_path.substr(0, csv_path.size() - 3);
    const std::string result = stem + (ctx->out_type == 11 || ctx->out_type == 12 ? "xml" : "pdf");
    const FileStamp before = stamp_of(result);
    if (genPDFFile(ctx, def_path, csv_path) != 0) return run.failure();
    if (check_manager_result(ctx, result, before, stem + "pdf_log") != 0) return run.failure();
    ctx->repstyle = 10;
    audit_info(ctx, 1, 8, run.rows, run.start);
    sendfile(ctx);
    return 0;
}
