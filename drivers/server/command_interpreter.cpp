// The command interpreter: one call reads lines until one action is
// complete. Setting lines fill the run context and are answered with the
// short prompt; an action (listing, file command, block end) runs and ends
// the call. The prompt lines are the protocol's whole flow control.
#include "server/command_interpreter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/param_form.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/plsql_block.h"
#include "definitions/reader_services.h"
#include "render/conditional_format.h"
#include "render/delivery.h"
#include "render/mail_programs.h"
#include "render/image_chart.h"
#include "runners/runner_services.h"
#include "server/definition_files.h"
#include "server/document_listings.h"
#include "server/repository_commands.h"
#include "server/report_scheduling.h"
#include "server/service_calls.h"
#include "server/setting_commands.h"

namespace {

// The long form opens a call that reads standard input, the short form answers a line that leaves
// the call reading. They differ only in the trailing blank, so neither may be trimmed or
// reformatted.
constexpr const char* kLongPrompt = "\nVEXOSQL> ";
constexpr const char* kShortPrompt = "\nVEXOSQL>";
constexpr size_t kBlkcmdMax = 1024;

}  // namespace

CommandCall::CommandCall() = default;
CommandCall::~CommandCall() = default;

// --------------------------------------------------------------- line reader

LineReader::LineReader(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {}

// The reader of standard input is built without ownership, so its descriptor stays open; readers
// made by open() own theirs and close it here.
LineReader::~LineReader() {
    if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

std::unique_ptr<LineReader> LineReader::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<LineReader>(fd, true);
}

// Returns 1 with a line (its newline included, except for an unterminated last line), 2 after
// dropping an over-long line, 0 at the end of input, -1 on a poll or read error with errno set,
// and -2 when a signal was caught. Bytes beyond the returned line stay in buffer_ from pos_ on, so
// one call may answer without reading at all.
int LineReader::next(std::string* line) {
    // The limit counts the text without its newline. If kCommandLineMax were 10, nine characters
    // and a newline would be accepted and ten characters would be refused.
    constexpr size_t piece = kCommandLineMax - 1;
    for (;;) {
        size_t nl = buffer_.find('\n', pos_);
        if (skipping_) {
            // The rest of a line over the limit is dropped up to its end.
            if (nl != std::string::npos || eof_) {
                pos_ = nl != std::string::npos ? nl + 1 : buffer_.size();
                skipping_ = false;
                line->clear();
                return 2;
            }
            // No line end yet, so everything buffered belongs to the refused line. Marking it as
            // consumed lets the erase below empty the buffer, and a line of any length is skipped
            // without memory growing.
            pos_ = buffer_.size();
        } else {
            size_t avail = buffer_.size() - pos_;
            if (nl != std::string::npos && nl - pos_ <= piece) {
                line->assign(buffer_, pos_, nl - pos_ + 1);
                pos_ = nl + 1;
                return 1;
            }
            if (avail > piece) {  // longer than the limit: refused whole, never split
                skipping_ = true;
                continue;
            }
            // Input that ends without a newline still yields its last line. The following call
            // finds nothing left and returns 0.
            if (eof_ && avail > 0) {
                line->assign(buffer_, pos_, avail);
                pos_ += avail;
                return 1;
            }
        }
        if (eof_) return 0;
        // Consumed bytes are removed only when more input is needed, not after each line. At this
        // point at most `piece` unread bytes remain, so the buffer never holds more than that plus
        // one chunk.
        if (pos_ > 0) {
            buffer_.erase(0, pos_);
            pos_ = 0;
        }
        // Wait for input or a signal: the handler's byte in the wake pipe
        // ends the wait even when the signal came before it began.
        if (g_signal_caught) return -2;
        // Without a wake pipe only the first entry is polled; the revents of the second keeps its
        // initial 0, so the test after the poll stays valid. The timeout of -1 waits without
        // limit.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
        if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno != EINTR) return -1;
            continue;
        }
        if (fds[1].revents != 0 && g_signal_caught) return -2;
        // Only the wake pipe reported something and no signal is flagged. Going round again avoids
        // a read() that could block on an input with no data.
        if (fds[0].revents == 0) continue;
        char chunk[65536];
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            // The end is only noted here. The next round first hands out a partial line that is
            // still buffered, and then returns 0.
            eof_ = true;
        } else if (errno == EINTR) {
            if (g_signal_caught) return -2;
        } else {
            return -1;
        }
    }
}

// ----------------------------------------------------------------- helpers

namespace {

// Tells whether an error should wait for the end marker instead of ending the call. The codes are
// those h_start sets for report, chart, query, parameter and csv blocks; compound blocks are
// recognised by in_compound. A new block type whose errors should wait must be added here as well
// as to the keyword table.
bool in_block(const RunContext* ctx) {
    switch (ctx->command_code) {
    case 8: case 15: case 32: case 2: case 18: case 37: case 38: case 44:
        return true;
    default:
        return ctx->in_compound != 0;
    }
}

// "user_max_rows=" caps every report, parameter and chart run.
void cap_max_rows(RunContext* ctx) {
    // A cap of zero or less means no cap. With a cap of 500, a max_rows of 0 or 2000 becomes 500
    // and one of 100 stays, because a value below 1 is treated as unlimited. It has to be applied
    // before the runner starts.
    if (ctx->user_max_rows <= 0) return;
    if (ctx->max_rows < 1 || ctx->max_rows > ctx->user_max_rows) ctx->max_rows = ctx->user_max_rows;
}

// Runs the pending "spblk=" (kind 1) or "spblkpost=" (kind 2) block.
// 0, or -1 after printing the error.
int run_statement_block(RunContext* ctx, CommandCall* call, int kind) {
    // With no pending block this succeeds without doing anything. The callers give up the run when
    // kind 1 fails, but ignore the result of kind 2, because by then the runner has finished and
    // the failure only needs printing.
    bool pending = kind == 1 ? call->spblk_pending : call->spblkpost_pending;
    if (!pending) return 0;
    const std::string& text = kind == 1 ? call->spblk : call->spblkpost;
    if (execute_plsql_block(ctx, text, kind) < 0) {
        out_error_msg(ctx);
        return -1;
    }
    return 0;
}

void report_failure(RunContext* ctx, int rc) {
    if (rc < 0) out_error_msg(ctx);
}

// The cached-data export (PDF, Java report page, XML).
int run_cached_export(RunContext* ctx, bool java_page, bool empty_replay_path) {
    // The flag is written on both paths, so a 1 left by an earlier Java page cannot carry over
    // into a PDF or XML export. replay_path is emptied only after the build, which therefore still
    // finds it; h_start tests the same field to decide on recording.
    ctx->java_report_page = java_page ? 1 : 0;
    int rc = build_cache_data(ctx);
    if (empty_replay_path) ctx->replay_path.clear();
    return rc;
}

// The runner chosen by "repstyle=" for report and parameter blocks.
int run_by_repstyle(RunContext* ctx, bool empty_replay_path) {
    // The empty_replay_path argument matters only for styles 10 and 13, which go through the
    // cached export. Style 12 is settled at run time by check_substyle, and a style not listed
    // here falls to process_report_list, so an unknown number still produces a report.
    switch (ctx->repstyle) {
    case 5: return process_drill_report(ctx, 0);
    case 6: return process_drill_chart(ctx, 0);
    case 1: case 2: case 8: case 11: return process_query_list(ctx, 0);
    case 3: case 4: return master_detail_report(ctx, 0);
    case 12:
        return check_substyle(ctx) ? process_drill_report(ctx, 0) : process_drill_to_style(ctx, 0);
    case 10: case 13: return run_cached_export(ctx, ctx->repstyle == 13, empty_replay_path);
    default: return process_report_list(ctx, 0);
    }
}

// The chart run of "chart-end", and of "para-end" for parameterized charts
// (`from_para`: no folder creation, and the image runs after a failed runner).
LineResult run_chart(RunContext* ctx, bool from_para) {
    // The returned LineResult tells the caller whether spblkpost should follow: next_line means
    // yes, and anything else means the call is already answered. Without an image, or with a
    // fourth axis, the runner does the whole work and the chart ends here.
    if (!ctx->axis4.empty() || !ctx->gen_image) {
        report_failure(ctx, process_chart_list(ctx, 0));
        return LineResult::end_call;
    }
    std::string path = image_script_path(ctx);
    // Mode 0700 gives the owner execute permission, and nobody else any access to the generated
    // script.
    ctx->image_script = OutputStream::open(path, "w", static_cast<size_t>(ctx->buffer_cache_size), 0700);
    if (!ctx->image_script && !from_para) {
        // The first open may fail because the folder is missing, so it is created and the open
        // tried once more. A folder that cannot be created stops the server instead of just ending
        // the call; end_chart passes that result up unchanged.
        if (create_dir(ctx) < 0) return LineResult::stop_server;
        ctx->image_script = OutputStream::open(path, "w", static_cast<size_t>(ctx->buffer_cache_size), 0700);
    }
    if (!ctx->image_script) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0365", 1)));
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    if (prepare_image_script(ctx) < 0) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0366", 1)));
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    if (prepare_image_data(ctx) < 0) {
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    int rc = process_chart_list(ctx, 0);
    if (rc < 0) out_error_msg(ctx);
    if (rc < 0 && !from_para) ctx->image_script.reset();  // the script is not run
    if (rc >= 0 || from_para) {
        if (gen_image_chart(ctx) < 0) {
            out_error_msg(ctx);
            return LineResult::end_call;
        }
    }
    return LineResult::next_line;  // go on with the post-run block
}

// ------------------------------------------------------------ keyword table

struct Keyword;
using Handler = LineResult (*)(RunContext*, CommandCall*, std::string_view, const Keyword&);

// One keyword of the table. It matches a line that begins with its first
// `compare` characters (all of `text` when 0) and does not begin with
// `unless`. `code` is the command code it sets (second pass in `code2`);
// `service` names the operation that answers an action.
struct Keyword {
    // A set of first characters, not a label: find_keyword looks for the line's first character in
    // it. "beiq" thus serves lines that begin with b, e, i or q, and a keyword put in a group
    // without its own first letter would never match.
    const char* group;
    const char* text;
    Handler handler;
    // h_action leaves the context's command code alone when this is negative; several other
    // handlers assign the value as it is, so their entries need a real code.
    int code = -1;
    const char* service = nullptr;
    // A value below the keyword's length also lets incomplete lines through. "frm-start;" compares
    // nine characters, so a line without the semicolon still reaches h_start, which answers it
    // with SQ0206.
    size_t compare = 0;
    // Needed where a short keyword comes before a longer one: "all-sp" excludes "all-spr", which
    // would otherwise be taken for the file listing and never reach the procedure listing.
    const char* unless = nullptr;
    int code2 = -1;
};

// A setting or session line of the settings service; a keyword it does not
// handle gets the short prompt and a not_built error for the block end.
LineResult h_setting(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword&) {
    LineResult r = session_setting_command(ctx, call, line);
    return r == LineResult::unknown ? not_built_setting(ctx, call, line) : r;
}

// A session or file action of the settings service.
LineResult h_session(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword& kw) {
    LineResult r = session_setting_command(ctx, call, line);
    // Unlike h_action, this does not apply kw.code to the context. The code in the table entry has
    // no effect on this path.
    return r == LineResult::unknown ? service_command(ctx, call, line, kw.service ? kw.service : kw.text) : r;
}

LineResult h_ignored(RunContext*, CommandCall*, std::string_view, const Keyword&) {
    // These keywords are in the table so that they count as known. Otherwise they would go to
    // handle_missing_command, which inside a block leaves an error that keeps the block from
    // running.
    return LineResult::next_line;
}

LineResult h_exit(RunContext*, CommandCall*, std::string_view, const Keyword&) {
    return LineResult::stop_server;
}

// "blkcmd=" reaches the dispatch only with an empty value.
LineResult h_blkcmd(RunContext* ctx, CommandCall*, std::string_view, const Keyword&) {
    // A "blkcmd=" item inside a running batch arrives here too, even with a value, because
    // read_commands splits only lines that did not come from a batch. Batches therefore cannot be
    // nested.
    set_error(ctx, std::string(sqgetmsg(ctx, "SQ0277")));
    output_error_msg(ctx, "get_command");
    return LineResult::end_call;
}

// An action answered by the service the keyword table names.
LineResult h_action(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword& kw) {
    if (kw.code >= 0) ctx->command_code = kw.code;
    return service_command(ctx, call, line, kw.service ? kw.service : kw.text);
}

// Repository commands: one trailing ";" is dropped first.
LineResult h_repository(RunContext* ctx, CommandCall*, std::string_view line, const Keyword& kw) {
    std::string text(line);
    if (!text.empty() && text.back() == ';') text.pop_back();
    // A nonzero result is passed on as unknown, so the line ends up in handle_missing_command and
    // is reported like a keyword that is not in the table.
    return repository_command(ctx, kw.text, text) == 0 ? LineResult::end_call : LineResult::unknown;
}

// "findrepfile=" and its kin: does the named file exist ("Yes" or "No").
LineResult h_find(RunContext* ctx, CommandCall*, std::string_view line, const Keyword& kw) {
    static const char* const kinds[] = {"findrepfile=", "findrptfile=", "findchtfile=", "findchthtml=",
                                        "findcubhtml=", "findsqlfile=", "findfrmfile=", "findctabhtml="};
    ctx->command_code = kw.code;
    // The kind is the position in the array counted from 1, so "findsqlfile=" gives 6. The order
    // of the names is part of the agreement with check_exist; a new name belongs at the end, with
    // the loop bound raised.
    int kind = 1;
    for (int i = 0; i < 8; ++i)
        if (std::string_view(kw.text) == kinds[i]) kind = i + 1;
    check_exist(ctx, value_of(line), kind);
    return LineResult::end_call;
}

// Listings of the document tree (of the repository while it is open) and
// the commands that print a saved file back.
LineResult h_listing(RunContext* ctx, CommandCall*, std::string_view line, const Keyword& kw) {
    const std::string_view text = kw.text;
    // The spelling of the keyword selects the operation, so the order of these tests matters.
    // "rpt-ext=" also ends with "=" and has to be caught by the "-ext=" test before the file
    // print. A new listing keyword that ends in "=" will be treated as a request to print a file.
    if (text == "getchild=") {
        getchild_command(ctx, value_of(line));
    } else if (text.ends_with("-ext=")) {
        ext_listing_command(ctx, kw.code, value_of(line));
    } else if (text.ends_with("=")) {
        ctx->command_code = kw.code;
        print_user_file(ctx, text, value_of(line));
    } else {
        listing_command(ctx, kw.code, kw.code2);
    }
    // "ctab-html" and "ctab-nt-html" keep the call reading.
    return text.starts_with("ctab-") ? LineResult::next_line : LineResult::end_call;
}

// Scheduling: "sche=" submits a job with the connect text of the current
// connection, "getsche" lists the user's jobs, "delsche=" deletes one.
LineResult h_schedule(RunContext* ctx, CommandCall*, std::string_view line, const Keyword& kw) {
    ctx->command_code = kw.code;
    const std::string_view text = kw.text;
    if (text == "sche=") {
        ScheduleRequest request;
        request.login = ctx->login;
        call_scheduler(ctx, &request, value_of(line));
    } else if (text == "getsche") {
        get_schedule(ctx);
    } else {
        std::string id = remove_white(value_of(line));
        // A blank job id is ignored: nothing is deleted and no message is printed.
        if (!id.empty()) del_schedule(ctx, id);
    }
    return LineResult::end_call;
}

// "geturl=": answers with the page at the path.
LineResult h_geturl(RunContext* ctx, CommandCall*, std::string_view line, const Keyword&) {
    sendurl(ctx, value_of(line));
    return LineResult::end_call;
}

LineResult h_describe(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword&) {
    // The table has a single entry, "describe", which also matches "describe-sp". The longer form
    // must therefore be told apart here, before the table description sets code 9.
    if (line.starts_with("describe-sp")) {
        ctx->command_code = 112;
        return service_command(ctx, call, line, "process_parameter");
    }
    ctx->command_code = 9;
#ifdef VEXO_SYBASE
    // "describe" has eight characters and the ninth is the separator, so "describe tempdb.t1"
    // leaves tempdb.t1. A shorter line leaves an empty name and goes on to the ordinary column
    // service.
    std::string table = line.size() > 9 ? std::string(line.substr(9)) : std::string();
    if (table.starts_with("tempdb.")) {
        get_temp_columns(ctx, table.c_str());
        return LineResult::end_call;
    }
#endif
    return service_command(ctx, call, line, "process_column");
}

#ifdef VEXO_SYBASE
LineResult h_datasource(RunContext* ctx, CommandCall*, std::string_view, const Keyword&) {
    ctx->command_code = 36;
    get_datasource(ctx);
    return LineResult::end_call;
}
#endif

LineResult h_getjoin(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword& kw) {
    ctx->command_code = kw.code;
    std::string value = remove_white(value_of(line));
    // The value must contain a semicolon. Blanks are removed only for this test; the service
    // receives the line as it was passed in.
    if (value.find(';') == std::string::npos) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0212")));
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    return service_command(ctx, call, line, "get_join_list");
}

// "sql=": outside a block a value list of the statement (the current-user
// macros replaced); inside a block the line ends the call without running
// anything.
LineResult h_sql(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword&) {
    if (ctx->command_code != 0) return LineResult::end_call;
    return service_command(ctx, call, line, "get_data_value");
}

// Block start markers.
LineResult h_start(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword& kw) {
    std::string_view marker = kw.text;
    if (marker == "frm-start;") {
        // Everything after the first semicolon is the form name, so "frm-start;f1" gives f1.
        size_t semi = line.find(';');
        if (semi == std::string_view::npos) {
            set_error(ctx, std::string(sqgetmsg(ctx, "SQ0206")));
            output_error_msg(ctx, "get_command");
            return LineResult::end_call;
        }
        ctx->command_code = kw.code;
        call->form_name = std::string(line.substr(semi + 1));
        // Each form block starts with a fresh runtime, replacing one left by an earlier block. The
        // setting lines that follow come before "frm-end", which requires this object and releases
        // it.
        ctx->hrunp = std::make_unique<ParamFormRuntime>();
        init_html_runtime(ctx->hrunp.get());
        return LineResult::next_line;
    }
    // The code set here outlives this line. in_block uses it to decide how errors are handled,
    // h_sql to refuse a statement, and end_para to tell the parameterized block types apart, since
    // they share one end marker.
    ctx->command_code = kw.code;
    if (marker == "csv-start") ctx->repstyle = 1;
    if (marker == "com-start" || marker == "cmr-start") {
        ctx->in_compound = 1;
        // Items left over from an unfinished compound block must not join the new one. The
        // parameterized frame below empties the list for the same reason, although it sets
        // in_frame and not in_compound.
        call->compound_items.clear();
    }
    if (marker == "frame-start") ctx->in_frame = 1;
    if (marker == "framepar-start") {
        ctx->in_frame = 1;
        call->compound_items.clear();
    }
    if (marker == "p-start") {
        ctx->hrunp = std::make_unique<ParamFormRuntime>();
        init_html_runtime(ctx->hrunp.get());
    }
    // Report, parameterized report and crosstab blocks record their lines
    // for the output manager's definition.
    bool record = false;
    // An empty replay_path means that the block is being typed in, not replayed. In batch mode the
    // path is set from the start, so report and parameter blocks read from the file are not
    // recorded, while crosstab blocks are recorded in both cases.
    if (marker == "report-start" || marker == "para-start") record = ctx->replay_path.empty();
    if (marker == "cross-start" || marker == "pcross-start") record = true;
    if (record && !ctx->recording) {
        ctx->recording = 1;
        // The start marker is added by hand because read_commands records a line before
        // dispatching it, when recording was still off for this one. If recording was already on,
        // the marker is in the list, and the outer test prevents a duplicate.
        ctx->recorded_lines.emplace_back(line);
    }
    return LineResult::next_line;
}

// Runs the block in a fixed order: row cap, alert file cleanup, the spblk= block, the report, the
// spblkpost= block. A failing first block ends the call before the report; a failing report is
// printed and the last block still runs.
LineResult end_report(RunContext* ctx, CommandCall* call) {
    cap_max_rows(ctx);
    cleanup_alert_file(ctx);
    if (run_statement_block(ctx, call, 1) < 0) return LineResult::end_call;
    int rc;
    int t = ctx->out_type;
    // The output type is looked at before the report style, so types 4, 5, 11 and 12 take the
    // cached export whatever "repstyle=" says. A call started with pdf 1 gets type 4 and comes
    // this way unless a later line changes the type.
    if (t == 4 || t == 5 || t == 11 || t == 12)
        rc = run_cached_export(ctx, t == 5, true);
    else
        rc = run_by_repstyle(ctx, true);
    report_failure(ctx, rc);
    run_statement_block(ctx, call, 2);
    return LineResult::end_call;
}

// Ends every parameterized block, so the start marker's command code decides what runs. Results
// are handled as in end_report: the run's failure is printed, and the post-run block follows,
// except after a chart that already answered the call.
LineResult end_para(RunContext* ctx, CommandCall* call) {
    cap_max_rows(ctx);
    if (!ctx->run_parameters.empty()) {
        // The parameters are separated and substituted before anything runs. Both statement blocks
        // are handed over here as well, so this has to come before run_statement_block executes
        // the first of them.
        if (separateParameters(ctx, call->spblk, call->spblkpost, call->run_parameters_copy) < 0 ||
            process_substitution(ctx) < 0) {
            out_error_msg(ctx);
            return LineResult::end_call;
        }
    }
    cleanup_alert_file(ctx);
    if (run_statement_block(ctx, call, 1) < 0) return LineResult::end_call;
    int t = ctx->out_type;
    int code = ctx->command_code;
    // The cached export goes first and takes parameterized charts and cubes too. Code 86, the
    // crosstab, is exempt for types 4, 11 and 12 and goes to its own runner, but type 5 takes it
    // like the others.
    if (((t == 4 || t == 11 || t == 12) && code != 86) || t == 5) {
        report_failure(ctx, run_cached_export(ctx, t == 5, true));
    } else if (code == 37 || code == 38) {
        // The parameterized code is replaced by that of the plain block before the runner starts:
        // 37 becomes 15 and 38 becomes 32, the codes of "chart-start" and "chart2d-start". The
        // crosstab (86 to 81) and the cube (55 to 27) below follow the same rule.
        ctx->command_code = code == 37 ? 15 : 32;
        if (run_chart(ctx, true) != LineResult::next_line) return LineResult::end_call;
    } else if (code == 86) {
        ctx->command_code = 81;
        report_failure(ctx, process_crosstab(ctx, 0));
    } else if (code == 55) {
        ctx->command_code = 27;
        report_failure(ctx, process_cube(ctx, 0));
    } else {
        // Style 12 runs under code 8, the one "report-start" sets; other styles keep the code of
        // the parameter block.
        if (ctx->repstyle == 12) ctx->command_code = 8;
        report_failure(ctx, run_by_repstyle(ctx, false));
    }
    run_statement_block(ctx, call, 2);
    return LineResult::end_call;
}

LineResult end_chart(RunContext* ctx, CommandCall* call) {
    cap_max_rows(ctx);
    if (run_statement_block(ctx, call, 1) < 0) return LineResult::end_call;
    LineResult r = run_chart(ctx, false);
    // Only next_line leads on to the post-run block. The other results have already been answered,
    // or carry the request to stop the server, and must be returned as they are.
    if (r != LineResult::next_line) return r;
    run_statement_block(ctx, call, 2);
    return LineResult::end_call;
}

// Runs one plain runner between the pending statement blocks.
LineResult end_simple(RunContext* ctx, CommandCall* call, int (*runner)(RunContext*, int)) {
    // The row cap and the alert file cleanup of end_report are not part of this path. A runner
    // that needs them requires its own end function.
    if (run_statement_block(ctx, call, 1) < 0) return LineResult::end_call;
    report_failure(ctx, runner(ctx, 0));
    run_statement_block(ctx, call, 2);
    return LineResult::end_call;
}

void end_compound(RunContext* ctx, CommandCall* call) {
    // Has to run on every way out of a compound block, failures included. While in_compound is
    // set, in_block takes each line as part of a block and holds back errors that should be
    // answered at once.
    call->compound_items.clear();
    ctx->in_compound = 0;
}

// Block end markers: the end marker alone chooses what runs.
LineResult h_end(RunContext* ctx, CommandCall* call, std::string_view line, const Keyword& kw) {
    std::string_view marker = kw.text;
    bool compound_end = marker == "com-end" || marker == "cmr-end";
    // This is where errors held back inside a block come out: a bad setting or an unknown line let
    // the reading go on, and the end marker now answers with the error instead of running. When
    // saving was requested, save_mode_end gives the answer.
    if (ctx->error_flag) {
        if (call->save_mode || call->save_file)
            save_mode_end(ctx, call, line);
        else
            out_error_msg(ctx);
        if (compound_end) {
            if (ctx->image_script) ctx->image_script.reset();
            end_compound(ctx, call);
        }
        return LineResult::end_call;
    }
    // In save mode the block is handed to save_mode_end and no runner starts. The test has to stay
    // ahead of the marker comparisons, which would otherwise run the block.
    if (call->save_mode) {
        save_mode_end(ctx, call, line);
        if (compound_end) end_compound(ctx, call);
        return LineResult::end_call;
    }
    if (marker == "report-end") return end_report(ctx, call);
    if (marker == "para-end") return end_para(ctx, call);
    if (marker == "chart-end") return end_chart(ctx, call);
    if (marker == "query-end" || marker == "csv-end") return end_simple(ctx, call, process_query_list);
    if (marker == "cross-end") return end_simple(ctx, call, process_crosstab);
    if (marker == "cube-end") return end_simple(ctx, call, process_cube);
    if (marker == "com-end") {
        report_failure(ctx, process_compound(ctx, call->compound_items, call->replay_folder, ctx->login));
        end_compound(ctx, call);
        return LineResult::end_call;
    }
    // Both parameterized forms pass their collected items and run parameters to the same function.
    // Only "cmr-end" clears the compound state, because "framepar-start" did not set in_compound.
    if (marker == "cmr-end" || marker == "framepar-end") {
        report_failure(ctx, parsePresentationPar(ctx, nullptr, ctx->run_parameters, call->compound_items,
                                                 call->replay_folder, ctx->login));
        if (compound_end) end_compound(ctx, call);
        return LineResult::end_call;
    }
    if (marker == "frame-end") {
        report_failure(ctx, process_frame(ctx, call->replay_folder, ctx->login));
        return LineResult::end_call;
    }
    if (marker == "p-end") {
        // Without a procedure name the block ends silently, with neither a run nor an error.
        if (!call->replay_name.empty())
            report_failure(ctx, process_procedure(ctx, call->replay_name, call->enpwd, ctx->login, 0));
        return LineResult::end_call;
    }
    if (marker == "frm-end") {
        // A missing runtime means that no start marker created one in advance, so the end marker
        // is refused with SQ0204 instead of building a form from nothing.
        if (!ctx->hrunp) {
            set_error(ctx, std::string(sqgetmsg(ctx, "SQ0204")));
            output_error_msg(ctx, "get_command");
            return LineResult::end_call;
        }
        // The form builders print their own failures.
        build_html_runtime_form(ctx, call->form_name, ctx->login, 0, 0);
        // Releasing the runtime makes a second "frm-end" fail the test above until a new block has
        // been started.
        ctx->hrunp.reset();
        return LineResult::end_call;
    }
    return LineResult::end_call;
}

// Shorthands for the table.
constexpr Handler S = h_setting;   // setting keyword (settings service)
constexpr Handler A = h_session;   // session or file action (settings service)
constexpr Handler I = h_ignored;   // ignored: short prompt
constexpr Handler L = h_action;    // action of another service
constexpr Handler B = h_start;     // block start marker
constexpr Handler E = h_end;       // block end marker
constexpr Handler R = h_repository;
constexpr Handler G = h_listing;
constexpr Handler K = h_schedule;    // scheduling     // document-tree listing or file print

// The keyword table: groups by first character, keywords in matching order.
const Keyword kKeywords[] = {
    // V u v w y
    {"Vuvwy", "ui_info=", S},
    {"Vuvwy", "user_allow_cartesian=", S},
    {"Vuvwy", "user_max_rows=", S},
    {"Vuvwy", "use_font_point=", S},
    {"Vuvwy", "widthadjust=", S},
    {"Vuvwy", "yformat=", S},
    {"Vuvwy", "user-table", L, 4, "process_tables"},
    {"Vuvwy", "user-spr", L, 111, "process_procedures"},
    {"Vuvwy", "usefmt=", S},
    {"Vuvwy", "vsn=", I},
    {"Vuvwy", "version", A},
    {"Vuvwy", "Vexo_end", I},
    // U: repository commands
    {"U", "UMconn", R, -1, "UMconnect"},
    {"U", "UMver=", R}, {"U", "UMver1=", R}, {"U", "UMuds=", R}, {"U", "UMgroup", R}, {"U", "UMuser", R},
    {"U", "UMgu=", R}, {"U", "UMgg=", R}, {"U", "UMuaf=", R}, {"U", "UMuaf1=", R}, {"U", "UMgaf=", R},
    {"U", "UMgaf1=", R}, {"U", "UMpggs=", R}, {"U", "UMpugs=", R}, {"U", "UMgrf=", R}, {"U", "UMluf=", R},
    {"U", "UMlgf=", R},
#ifndef VEXO_SYBASE
    {"U", "UMlufp=", R}, {"U", "UMlgfp=", R},
#endif
    {"U", "UMsdf=", R}, {"U", "UMldf=", R}, {"U", "UMidf=", R}, {"U", "UMcfd=", R}, {"U", "UMindf=", R},
    {"U", "UMefdc=", R}, {"U", "UMefdt=", R}, {"U", "UMefds=", R}, {"U", "UMrdf=", R}, {"U", "UMup=", R},
    {"U", "UMgp=", R}, {"U", "UMug=", R}, {"U", "UMuf=", R}, {"U", "UMgf=", R}, {"U", "UMdds=", R},
    {"U", "UMcds=", R}, {"U", "UMeds=", R}, {"U", "UMeu=", R}, {"U", "UMcomb=", R}, {"U", "UMcu=", R},
    {"U", "UMeupw=", R}, {"U", "UMeud=", R}, {"U", "UMaug=", R}, {"U", "UMrug=", R}, {"U", "UMadsu=", R},
    {"U", "UMruds=", R}, {"U", "UMdu=", R}, {"U", "UMcg=", R}, {"U", "UMegd=", R}, {"U", "UMagg=", R},
    {"U", "UMrgg=", R}, {"U", "UMdg=", R}, {"U", "UMdf=", R}, {"U", "UMds", R}, {"U", "UM1ds=", R},
    {"U", "UM1g=", R}, {"U", "UM1u=", R},
    // a: listings, dictionary, settings
    {"a", "all-chart", G, 21, "getfile"},
    {"a", "all-nt-chart", G, 61, "getfile"},
    {"a", "all-cht", G, 20, "getfile"},
    {"a", "all-nt-cht", G, 57, "getfile"},
    {"a", "all-cmp", G, 43, "getfile"},
    {"a", "all-cmr", G, 94, "getfile"},
    {"a", "all-nt-cmp", G, 62, "getfile"},
    {"a", "all-nt-cmr", G, 95, "getfile"},
    {"a", "all-cube", G, 78, "getfile"},
    {"a", "all-nt-cube", G, 79, "getfile"},
    {"a", "all-cub", G, 76, "getfile"},
    {"a", "all-nt-cub", G, 77, "getfile"},
    {"a", "all-cbr", G, 97, "getfile"},
    {"a", "all-nt-cbr", G, 98, "getfile"},
    {"a", "all-desc", G, 47, "getfile", 0, nullptr, 48},
    {"a", "all-htmlreport", G, 16, "getfile", 0, nullptr, 73},
    {"a", "all-htmlpage", G, 93, "getfile", 0, nullptr, 96},
    {"a", "all-map", G, 46, "getfile"},
    {"a", "all-par", G, 22, "getfile"},
    {"a", "all-nt-par", G, 59, "getfile"},
    {"a", "all-pcht", G, 39, "getfile"},
    {"a", "all-nt-pcht", G, 58, "getfile"},
    {"a", "all-pm", G, 53, "getfile"},
    {"a", "all-frm", G, 82, "getfile"},
    {"a", "all-nt-frm", G, 83, "getfile"},
    {"a", "all-sp", G, 64, "getfile", 0, "all-spr"},
    {"a", "all-nt-sp", G, 65, "getfile"},
    {"a", "all-rpt", G, 17, "getfile", 0, nullptr, 64},
    {"a", "all-nt-rpt", G, 56, "getfile", 0, nullptr, 65},
    {"a", "all-ctb", G, 84, "getfile"},
    {"a", "all-nt-ctb", G, 85, "getfile"},
    {"a", "all-ctr", G, 91, "getfile"},
    {"a", "all-nt-ctr", G, 92, "getfile"},
    {"a", "all-table", L, 6, "process_tables"},
    {"a", "all-spr", L, 110, "process_procedures"},
    {"a", "allcolor=", S},
    {"a", "allcond=", S},
    {"a", "alljoin=", S},
    {"a", "allunion=", S},
    {"a", "altcolor=", S},
    {"a", "appletsize=", S},
    {"a", "appletype=", S},
    {"a", "auditlevel=", S},
    {"a", "axis1=", S},
    {"a", "axis2=", S},
    {"a", "axis3=", S},
    {"a", "axis4=", S},
    // b e i q
    {"beiq", "blkcmd=", h_blkcmd},
    {"beiq", "bgcond=", S},
    {"beiq", "bldform=", A, 70, "build_html_runtime_form"},
    {"beiq", "exit", h_exit},
    {"beiq", "expsql=", L, 34, "write_sql"},
    {"beiq", "econnect", A, 7, "econnect"},
    {"beiq", "enpwd=", S},
    {"beiq", "impsql=", L, 33, "read_sql"},
    {"beiq", "inline=", S},
    {"beiq", "invar=", S},
    {"beiq", "instruc=", S},
    {"beiq", "query-start", B, 2},
    {"beiq", "query-end", E},
    // c
    {"c", "chart-start", B, 15},
    {"c", "chart2d-start", B, 32},
    {"c", "chart-end", E},
    {"c", "com-start", B, 40},
    {"c", "com-end", E},
    {"c", "cmr-end", E},
    {"c", "cmr-start", B, 96},
    {"c", "cube-start", B, 27},
    {"c", "cube-end", E},
    {"c", "cross-start", B, 81},
    {"c", "cross-end", E},
    {"c", "csv-start", B, 44},
    {"c", "csv-end", E},
    {"c", "charset=", S},
    {"c", "chartaxes=", S},
    {"c", "chartcolor=", S},
    {"c", "chartdef=", S},
    {"c", "chartemplate=", S},
    {"c", "chartfile=", S},
    {"c", "chartmeas=", S},
    {"c", "charttype=", S},
    {"c", "codebase=", S},
    {"c", "col_alias=", S},
    {"c", "col_type=", S},
    {"c", "column_global_setting=", S},
    {"c", "col_format=", S},
    {"c", "collen=", S},
    {"c", "combo_chart", S},
    {"c", "comdef=", S},
    {"c", "country=", S},
    {"c", "comfile=", S},
    {"c", "ctab-html", G, 87, "getfile"},
    {"c", "ctab-nt-html", G, 88, "getfile", 9},
    {"c", "connect", A, 7, "connect"},
    {"c", "cartesian=", S},
    {"c", "cgicallback=", S},
    {"c", "csvdelimiter=", S},
    {"c", "csv_header=", S},
    // d
    {"d", "datarange=", S},
    {"d", "datefmt=", S},
#ifdef VEXO_SYBASE
    {"d", "data_source", h_datasource, 36, "get_datasource"},
#endif
    {"d", "del=", A, 23, "del_file"},
    {"d", "delsche=", K, 50, "del_schedule"},
    {"d", "describe", h_describe, 9, "process_column"},
    {"d", "description=", S},
    {"d", "detail=", S},
    {"d", "dim=", S},
    {"d", "dimsql=", S},
    {"d", "dimparent=", S},
    {"d", "dimfmt=", S},
    {"d", "drill=", S},
    {"d", "diszero=", S},
    {"d", "delimiter=", I},
    {"d", "decrypt=", S},
    {"d", "dtemptab=", S},
    // f
    {"f", "fborder=", S},
    {"f", "findrepfile=", h_find, 26, "check_exist"},
    {"f", "findrptfile=", h_find, 26, "check_exist"},
    {"f", "findchtfile=", h_find, 26, "check_exist"},
    {"f", "findchthtml=", h_find, 26, "check_exist"},
    {"f", "findcubhtml=", h_find, 26, "check_exist"},
    {"f", "findsqlfile=", h_find, 26, "check_exist"},
    {"f", "findfrmfile=", h_find, 26, "check_exist"},
    {"f", "findctabhtml=", h_find, 26, "check_exist"},
    {"f", "format=", S},
    {"f", "footer=", S},
    {"f", "framepar-start", B, 99},
    {"f", "frame-start", B, 54},
    {"f", "frame-end", E},
    {"f", "framepar-end", E},
    {"f", "framelist=", S},
    {"f", "framesize=", S},
    {"f", "formula=", S},
    {"f", "flabel=", S},
    {"f", "frametemp", G, 80, "getfile"},
    {"f", "frm-start;", B, 70, nullptr, 9},
    {"f", "frm-end", E},
    {"f", "fromtab=", S},
    {"f", "fetchmax=", S},
    {"f", "ftemplate=", S},
    {"f", "file-end=", A},
    {"f", "ftype=", I},
    // g
    {"g", "getpv", L, -1, "getpagercfg"},
    {"g", "geturl=", h_geturl, -1, "sendurl"},
    {"g", "getdatalist=", L, 30, "get_data_list"},
    {"g", "getdbtype", A},
    {"g", "getchild=", G, -1, "get_child"},
    {"g", "getjoin=", h_getjoin, 31, "get_join_list"},
    {"g", "getcmp=", G, 19, "getfile"},
    {"g", "getcmr=", G, 19, "getfile"},
    {"g", "getcmrpar=", G, 19, "getfile"},
    {"g", "getcmrparlist=", L, 29, "get_data_list"},
    {"g", "getdbfun", L, 45, "getdbfun"},
    {"g", "getdesc=", G, 75, "getfile"},
    {"g", "getpar=", G, 19, "getfile"},
    {"g", "getufile=", G, 94, "getfile"},
    {"g", "getparlist=", L, 29, "get_data_list"},
    {"g", "getsche", K, 25, "get_schedule"},
    {"g", "getsqlfile", G, 35, "getfile"},
    {"g", "groupby=", S},
    {"g", "gen_image=", S},
    {"g", "gen_image", S},
    {"g", "getpid", A},
    // h
    {"h", "having=", S},
    {"h", "hcolor=", S},
    {"h", "header=", S},
    {"h", "hier=", S},
    {"h", "horizontal=", S},
    {"h", "html-ext=", G, 73, "getfile_ext"},
    {"h", "html-nt-ext=", G, 74, "getfile_ext"},
    {"h", "hinside=", S},
    // j
    {"j", "jinfo=", S},
    // l
    {"l", "levelexist=", S},
    {"l", "load", S},
    {"l", "labelsize=", S},
    {"l", "language=", S},
    {"l", "l=", A},
    // m
    {"m", "mapfile=", S},
    {"m", "mcolor=", S},
    {"m", "meas=", S},
    {"m", "meascht=", S},
    {"m", "measumm=", S},
    {"m", "metainfo=", S},
    {"m", "multipage=", S},
    // n
    {"n", "needesc=", S},
    {"n", "needheader=", S},
    {"n", "nullzero=", S},
    {"n", "nogroup", S},
    {"n", "ntiers=", S},
    {"n", "numfmt=", S},
    {"n", "nosort=", S},
    // o
    {"o", "onebrkline=", S},
    {"o", "onesumline=", S},
    {"o", "onepage=", S},
    {"o", "office97=", S},
    {"o", "out_type=", S},
    {"o", "ord_asc=", S},
    {"o", "ord_col=", S},
    {"o", "outvar=", I},
    {"o", "outcol=", I},
    // p
    {"p", "pagenum=", S},
    {"p", "pageSetup=", S},
    {"p", "para-start", B, 18},
    {"p", "pcht-start", B, 37},
    {"p", "pcht2d-start", B, 38},
    {"p", "pcross-start", B, 86},
    {"p", "pcube-start", B, 55},
    {"p", "pquery-start", B, 102},
    {"p", "para-end", E},
    {"p", "paradef=", S},
    {"p", "param=", S},
    {"p", "paramval=", S},
    {"p", "pmfile=", S},
    {"p", "printing_only=", S},
    {"p", "p-start", B, 63},
    {"p", "p-end", E},
    {"p", "ptype=", S},
    {"p", "poplist=", S},
    {"p", "putufile=", A, 95},
    {"p", "parpos=", S},
    {"p", "playout=", S},
    // r
    {"r", "repdef=", S},
    {"r", "repfile=", S},
    {"r", "repstyle=", S},
    {"r", "reptitle=", S},
    {"r", "rdesc", S},
    {"r", "rfolderid", S},
    {"r", "report-start", B, 8},
    {"r", "report-end", E},
    {"r", "rep-align=", S},
    {"r", "repdate=", S},
    {"r", "repformat=", S},
    {"r", "repmaxrow=", S},
    {"r", "replevel=", S},
    {"r", "row_num=", S},
    {"r", "rowpages=", S},
    {"r", "rprefix=", S},
    {"r", "rpt_datasource=", S},
    {"r", "rsuffix=", S},
    {"r", "rpt-ext=", G, 71, "getfile_ext"},
    {"r", "rpt-nt-ext=", G, 72, "getfile_ext"},
    {"r", "runcar=", A, 41, "parse_car"},
    {"r", "runpar=", A, 42, "parse_par"},
    // s
    {"s", "sche=", K, 24, "call_scheduler"},
    {"s", "scolor=", S},
    {"s", "sel_col=", S},
    {"s", "setuser=", S},
    {"s", "setfileowner=", S},
    {"s", "shfmt=", S},
    {"s", "sdfmt=", S},
    {"s", "showpar=", S},
    {"s", "showtot=", S},
    {"s", "slabel=", S},
    {"s", "sorting=", S},
    {"s", "sqlcol_alias=", S},
    {"s", "spblk=", S},
    {"s", "spblkpost=", S},
    {"s", "sql=", h_sql, -1, "get_data_value"},
    {"s", "startbrk=", S},
    {"s", "startfun=", S},
    {"s", "startqry=", S},
    {"s", "stylesheet=", S},
    {"s", "startcol=", S},
    {"s", "stylesheetlist", G, 120, "getfile"},
    {"s", "submit=", S},
    {"s", "substyle=", S},
    {"s", "seterr=", S},
    {"s", "setjs=", S},
    {"s", "system-table", L, 5, "process_tables"},
    // t
    {"t", "tmprepfile=", S},
    {"t", "tmpcomfile=", S},
    {"t", "tmpchartfile=", S},
    {"t", "tmpsp=", S},
    {"t", "taborder=", S},
    {"t", "tbfmt=", S},
    {"t", "thfmt=", S},
    {"t", "tdfmt=", S},
    {"t", "tcolor=", S},
    {"t", "template=", S},
    {"t", "templatelist", G, 28, "getfile"},
    {"t", "temptab=", S},
    {"t", "tics=", S},
    {"t", "trigrep=", S},
};

// The first keyword of the line's group that the line begins with.
const Keyword* find_keyword(std::string_view line) {
    if (line.empty()) return nullptr;
    char first = line[0];
    // The first match wins, so the table's order carries meaning. "all-cube" has to stand before
    // "all-cub", or a line "all-cube" would list with code 76 instead of 78; likewise "gen_image="
    // stands before "gen_image". Put a longer keyword ahead of one that is its beginning, or give
    // the shorter one an `unless`.
    for (const Keyword& kw : kKeywords) {
        if (std::strchr(kw.group, first) == nullptr) continue;
        size_t n = kw.compare ? kw.compare : std::strlen(kw.text);
        // Only the beginning of the line is compared, so the rest may hold any value. A line
        // shorter than the compared length cannot match, since its own prefix is then shorter too.
        if (line.substr(0, n) != std::string_view(kw.text).substr(0, n)) continue;
        if (kw.unless && line.starts_with(kw.unless)) continue;
        return &kw;
    }
    return nullptr;
}

// Commands accepted before a connection is open or a user is named. The
// repository commands other than "UMconn", "UMver=" and "UMver1=" need the
// report connection itself.
bool passes_gate(const RunContext* ctx, std::string_view line) {
    // This test comes first so that a named user alone does not open the repository commands: with
    // user_set but no connection, "UMuds=" is refused although an ordinary listing is allowed.
    if (line.starts_with("UM") && !line.starts_with("UMconn") && !line.starts_with("UMver=") &&
        !line.starts_with("UMver1="))
        return ctx->connected != 0;
    if (ctx->user_set || ctx->connected) return true;
    static const char* const open_commands[] = {"econnect", "connect",  "UMver=",       "UMver1=",
                                                "setuser=", "version",  "language=",    "country=",
                                                "charset=", "exit",     "setfileowner=", "UMconn"};
    // Commands are matched by their beginnings, so a new command that starts with one of these
    // words is accepted without a connection as well. Lines starting with "@" are not listed and
    // need a user or a connection.
    for (const char* c : open_commands)
        if (line.starts_with(c)) return true;
    return false;
}

// The end of standard input: disconnect step, SQ0182 or SQ0184, status 0.
[[noreturn]] void end_of_input(RunContext* ctx, int read_errno) {
    // An errno of 0 stands for a plain end of input; another value comes from a failed read and is
    // spelled out in the message. The text is put together before disconnect_report and printed
    // after it.
    std::string text = read_errno ? catalogue_text(ctx, "SQ0182", {std::strerror(read_errno)})
                                  : catalogue_text(ctx, "SQ0184", {"standard input"});
    disconnect_report(ctx);
    print_text(text);
    std::exit(0);
}

// Splits a "blkcmd=" value at every pair of vertical tabs (at most 1024).
std::vector<std::string> split_blkcmd(std::string_view value) {
    std::vector<std::string_view> items = split_view(value, "\v\v", kBlkcmdMax);
    // split_view returns views into the caller's text. They are copied because read_commands keeps
    // the items across later rounds of its loop, when the string they point into is gone.
    return std::vector<std::string>(items.begin(), items.end());
}

// Resets of the start of a call.
void start_call(RunContext* ctx, int pdf) {
    init_command(ctx);
    reset_call(ctx);
    // The PDF type is set after both resets so that neither can undo it.
    if (pdf == 1) ctx->out_type = 4;
}

}  // namespace

// ------------------------------------------------------------------- public

std::vector<InterpreterKeyword> interpreter_keywords() {
    std::vector<InterpreterKeyword> out;
    for (const Keyword& kw : kKeywords)
        out.push_back({kw.group, kw.text, kw.compare ? kw.compare : std::strlen(kw.text)});
    return out;
}

std::string_view match_keyword(std::string_view line) {
    // An empty view means that no keyword matched. Otherwise the view points at the table's own
    // literal and stays valid after the line is gone.
    const Keyword* kw = find_keyword(line);
    return kw ? std::string_view(kw->text) : std::string_view();
}

int handle_missing_command(RunContext* ctx, std::string_view line) {
    // The echoed command is one reply line: a carriage return inside it is a blank.
    const std::string echo = one_line(line);
    // Inside a block the error is only stored and 0 lets the reading go on, so the sender can
    // finish the block and gets one answer at its end marker. Outside a block there is no later
    // point for the answer, so it is printed now and -1 ends the call.
    if (in_block(ctx)) {
        set_error(ctx, catalogue_text(ctx, "SQ0213", {std::string_view(echo)}) + "\n");
        return 0;
    }
    set_error(ctx, catalogue_text(ctx, "SQ0214", {std::string_view(echo)}) + "\n");
    out_error_msg(ctx);
    return -1;
}

std::string replaceSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a blank followed by another blank is replaced, so the last one of a run stays a
        // normal blank: three blanks become two "&nbsp" and one blank, and a single blank is
        // unchanged.
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ')
            out += "&nbsp";
        else
            out += text[i];
    }
    return out;
}

void check_signal(RunContext* ctx) {
    // Returns only when no signal is flagged; otherwise the process ends here with status 0.
    // Callers may rely on that and need no branch of their own for the signal.
    if (!g_signal_caught) return;
    disconnect_report(ctx);
    std::exit(0);
}

namespace {
int read_commands(RunContext* ctx, const char* path, int pdf);
}

// Returns 0 when the call is complete, whether its action succeeded or printed an error, and -1
// when the server should stop. The end of standard input does not return at all, because it ends
// the process.
int get_command(RunContext* ctx, const char* path, int pdf) {
    try {
        return read_commands(ctx, path, pdf);
    } catch (const SignalStop&) {
        // A run stopped by a signal: its files are closed, nothing was announced.
        check_signal(ctx);
        return -1;
    }
}

namespace {

// Takes lines from the pending batch or the reader and passes each through audit, recording, the
// connection gate, the keyword lookup and the handler. The handler's LineResult controls the loop:
// next_line prompts and goes on, end_call leaves it, stop_server leaves it with -1, and unknown is
// turned into one of the first two by handle_missing_command.
int read_commands(RunContext* ctx, const char* path, int pdf) {
    CommandCall call;
    call.pdf = pdf;
    start_call(ctx, pdf);

    if (ctx->batch_mode) {
        call.input = LineReader::open(path ? path : "");
        // A definition file that cannot be opened ends the process with status 1, whereas the end
        // of standard input ends it with status 0, so a batch caller can tell the failure from a
        // normal finish.
        if (!call.input) {
            set_error(ctx, catalogue_text(ctx, "SQ0184", {path ? path : ""}));
            output_error_msg(ctx, "get_command");
            disconnect_report(ctx);
            std::exit(1);
        }
        call.from_file = true;
        // Marks the run as a replay, which keeps h_start from recording report and parameter
        // blocks, and gives "@" lines a current path.
        ctx->replay_path = path;
    } else {
        ctx->output_name.clear();
        ctx->replay_path.clear();
    }
    ctx->recorded_lines.clear();
    if (!call.from_file) {
        ctx->out_file.reset();
        print_text(kLongPrompt);
    }

    // Static because a read may fetch more than one line: commands sent ahead remain in its buffer
    // for the next get_command. A reader created for each call would lose them.
    static LineReader standard_input(STDIN_FILENO, false);
    int result = 0;
    for (;;) {
        check_signal(ctx);
        std::string raw;
        bool from_batch = false;
        if (ctx->blkcmd_mode) {
            if (call.blkcmd_next < call.blkcmd.size()) {
                raw = call.blkcmd[call.blkcmd_next++];
                // An empty item is an error even within a block, and the rest of the batch is
                // given up with the call.
                if (raw.empty()) {
                    set_error(ctx, std::string(sqgetmsg(ctx, "SQ0279")));
                    output_error_msg(ctx, "get_command");
                    break;
                }
                from_batch = true;
            } else {
                // The batch ran out without ending the call, so reading returns to the normal
                // input. The one prompt printed here answers the whole batch, since the prompt at
                // the bottom of the loop is held back while blkcmd_mode is set.
                call.blkcmd.clear();
                call.blkcmd_next = 0;
                ctx->blkcmd_mode = 0;
                if (!call.from_file) print_text(kShortPrompt);
                continue;
            }
        } else {
            LineReader* reader = call.from_file ? call.input.get() : &standard_input;
            int rc = reader->next(&raw);
            // next() returns -2 only with the signal flag set, so check_signal ends the process
            // here and the value does not reach the end-of-input branch below.
            if (rc == -2) check_signal(ctx);
            if (rc == 2) {
                // Nothing of an over-long line runs: in a block the error
                // stays pending for the block's end, elsewhere it ends the call.
                set_error(ctx, "Error: Line too long, only handle upto " + std::to_string(kCommandLineMax - 1) +
                                   " bytes\n");
                if (in_block(ctx)) {
                    if (!call.from_file) print_text(kShortPrompt);
                    continue;
                }
                out_error_msg(ctx);
                break;
            }
            if (rc <= 0) {
                if (call.from_file) break;  // end of the file ends the call
                end_of_input(ctx, rc < 0 ? errno : 0);
            }
            // An empty line is skipped without a prompt, an audit entry or a recorded line, so a
            // sender must not wait for an answer to it.
            if (raw == "\n") continue;
            if (!raw.empty() && raw.back() == '\n') raw.pop_back();
        }

        // A "blkcmd=" line becomes a batch of commands split at double
        // vertical tabs; its first command is taken at once.
        if (!from_batch && raw.starts_with("blkcmd=")) {
            std::string value = raw.substr(7);
            // Removes one closing separator, so that a batch ending in a pair of vertical tabs
            // does not leave an empty last command, which would be refused with SQ0279. A value
            // that is empty after this falls through to h_blkcmd.
            for (int i = 0; i < 2 && !value.empty() && value.back() == '\v'; ++i) value.pop_back();
            if (!value.empty()) {
                call.blkcmd = split_blkcmd(value);
                call.blkcmd_next = 0;
                ctx->blkcmd_mode = 1;
                continue;
            }
        }

        std::string line = remove_white(raw);
        // The audit comes before the gate, so refused commands are audited too. Recording also
        // precedes the dispatch, which puts the end marker into recorded_lines before its handler
        // runs.
        audit_info_command(ctx, line);
        if (ctx->recording) ctx->recorded_lines.push_back(line);

        // A refusal ends the whole call, and with it any remaining commands of a batch.
        if (!passes_gate(ctx, line)) {
            set_error(ctx, std::string(sqgetmsg(ctx, "SQ0185")));
            output_error_msg(ctx, "get_command");
            break;
        }

        LineResult r;
        if (!line.empty() && line[0] == '@') {
            call.keyword = "@";
            // "@" lines are not in the keyword table. The settings service gets the first chance,
            // and the replay service handles the line only when the former does not know it.
            r = session_setting_command(ctx, &call, line);
            if (r == LineResult::unknown) r = service_command(ctx, &call, line, "replay");
            if (call.from_file && r != LineResult::end_call && r != LineResult::stop_server) {
                // While a file is being read, the new file replaces it and the previous reader is
                // closed. Reading does not come back to the first file, so its lines after the "@"
                // line are not run.
                call.input = LineReader::open(ctx->replay_path);
                if (!call.input) {
                    set_error(ctx, catalogue_text(ctx, "SQ0184", {ctx->replay_path}));
                    output_error_msg(ctx, "get_command");
                    break;
                }
            }
        } else if (const Keyword* kw = find_keyword(line)) {
            call.keyword = kw->text;
            r = kw->handler(ctx, &call, line, *kw);
        } else {
            call.keyword = nullptr;
            r = LineResult::unknown;
        }
        if (r == LineResult::unknown) r = handle_missing_command(ctx, line) == 0 ? LineResult::next_line
                                                                                  : LineResult::end_call;
        if (r == LineResult::end_call) break;
        if (r == LineResult::stop_server) {
            result = -1;
            break;
        }
        // A result other than next_line that reaches this point keeps the call reading without a
        // prompt. Lines from a batch or a file get none either, since no one is waiting for each
        // of them.
        if (r == LineResult::next_line && !ctx->blkcmd_mode && !call.from_file) print_text(kShortPrompt);
    }

    // End of the call: the batch and the copy of the run parameters are
    // dropped, a file being read is closed, the recorded lines and the
    // output locks released.
    release_output_locks(ctx);
    // The batch itself is local to this call. A flag left set would start the next call in a batch
    // that no longer exists, and print an extra prompt.
    ctx->blkcmd_mode = 0;
    ctx->recorded_lines.clear();
    return result;
}

}  // namespace
