/*
 * Prepares, resets and releases the process's RunContext, and carries a caught signal from the
 * handler to ordinary code. alloc_space fills in the home directory and reserves the session
 * buffers; reset_call and reset_command then replace whole base records with fresh ones, leaving
 * InstallSettings and SessionState in place, and free_space closes the streams before it empties
 * the rest. Signals travel through g_signal_caught and the pipe in g_wake: sigcatch sets both, and
 * stop_if_signalled turns the flag into an exception.
 */
#include "core/run_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/catalogue_text.h"
#include "core/cell_formats.h"
#include "core/cookie_cipher.h"
#include "core/message_catalogue.h"
#include "core/param_form.h"
#include "sql_engine.h"

RunContext* inputptr = nullptr;
volatile sig_atomic_t g_signal_caught = 0;

// Defaulted here because the header only declares CookieContext and MSGCTX, and destroying a
// unique_ptr needs the complete type.
RunContext::RunContext() = default;
RunContext::~RunContext() = default;

int set_error(RunContext* ctx, std::string_view text) {
    // Keeps at most 1023 bytes; a later error replaces an earlier one.
    ctx->error_text.assign(text.substr(0, textsize::error_text - 1));
    ctx->error_flag = 1;
    return -1;
}

int not_built(RunContext* ctx, std::string_view service) {
    return set_error(ctx, "Error: VEXO-9000: " + std::string(service) + " is not available in this build\n");
}

namespace {
int g_wake[2] = {-1, -1};
}

extern "C" void sigcatch(int signo) {
    g_signal_caught = signo;
    sqlengine::interrupt_all_connections();
    if (g_wake[1] >= 0) {
        int saved = errno;
        char c = 1;
        ssize_t r = ::write(g_wake[1], &c, 1);  // non-blocking: a full pipe already wakes
        (void)r;
        // The interrupted code may be about to read errno, which write() can change.
        errno = saved;
    }
}

int open_signal_wake() {
    // A second call keeps the existing pipe. After a failure both ends are -1, which sigcatch
    // takes as no pipe to write to.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    return g_wake[0];
}

int signal_wake_fd() { return g_wake[0]; }

void stop_if_signalled() {
    // The flag is not cleared here, so later calls throw again while the stack unwinds or
    // afterwards.
    if (g_signal_caught) throw SignalStop{};
}

namespace {

// Reserves a fixed buffer's observable size so that filling it never
// reallocates; the text starts empty.
void prepare(std::string& buffer, size_t size) {
    buffer.clear();
    buffer.reserve(size);
}

void clear_hash(HASHTAB& table) {
    for (auto& head : table.buckets) head.reset();
}

}  // namespace

int alloc_space(int argc, char** argv, RunContext* ctx) {
    // Home directory: "VEXOHOME=<home>" alone (server form), or the first of
    // six or more arguments (batch form).
    if (argc == 2 && argv[1] && std::strncmp(argv[1], "VEXOHOME=", 9) == 0) {
        // Cuts at the first "=", so "VEXOHOME=/a=b" gives "/a=b".
        ctx->home = std::strchr(argv[1], '=') + 1;
    } else if (argc >= 6) {
        ctx->home = argv[1];
    } else {
        std::string msg = catalogue_text(ctx, "SQ0000", {static_cast<long long>(argc)});
        // Only the message's first line is kept, so that the "(alloc_space)" tag follows it
        // directly.
        size_t nl = msg.find('\n');
        if (nl != std::string::npos) msg.resize(nl);
        print_text("\nVEXOSQL> " + msg + "(alloc_space)\n\nVEXOSQL> ");
        std::exit(1);
    }

    ctx->cookie = std::make_unique<CookieContext>();

    // The session's text buffers keep their room for the whole process (the
    // command buffers are fresh records at every command reset).
    prepare(ctx->def_path, textsize::def_path);
    prepare(ctx->user, textsize::user);
    prepare(ctx->file_owner, textsize::file_owner);
    prepare(ctx->db_user, textsize::db_user);
    prepare(ctx->output_name, textsize::output_name);
    prepare(ctx->meascht, textsize::meascht);
    prepare(ctx->replay_path, textsize::replay_path);
    return argc;
}

void reset_command(RunContext* ctx) {
    // What a command reset keeps: the output place while a presentation or a
    // batch run is open, and a header colour already given.
    const int tmp_output = ctx->tmp_output;
    std::string hcolor = std::move(ctx->hcolor);
    // The cast limits the assignment to one base record. Replacing RunState also destroys its
    // streams, which closes a list or CSV file still open.
    static_cast<CommandSettings&>(*ctx) = CommandSettings{};
    static_cast<RunState&>(*ctx) = RunState{};
    // These three flags live in CallSettings and SessionState, so they still hold their values
    // after the two assignments above.
    if (ctx->in_compound || ctx->in_frame || ctx->batch_mode) ctx->tmp_output = tmp_output;
    if (!hcolor.empty()) ctx->hcolor = std::move(hcolor);
}


void reset_call(RunContext* ctx) { static_cast<CallSettings&>(*ctx) = CallSettings{}; }

int init_command(RunContext* ctx) {
    reset_command(ctx);

    // Locale from the environment, but numbers are always read and written
    // with "." (the numeric category stays "C").
    std::setlocale(LC_ALL, "");
    // Must follow the LC_ALL call, which sets the numeric category too.
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

RunContext* free_space(RunContext* ctx) {
    // Streams first: each closes its file.
    ctx->image_script.reset();
    ctx->ntier_list_file.reset();
    // Destroying a stream hides a failed write; a caller that needs the outcome calls close()
    // beforehand.
    ctx->out_file.reset();
    ctx->csv_file.reset();
    for (std::string* s :
         {&ctx->def_path, &ctx->ntier_name, &ctx->template_name, &ctx->ftemplate, &ctx->startcol, &ctx->sql,
          &ctx->startfun, &ctx->startbrk, &ctx->substyle, &ctx->numfmt, &ctx->datefmt, &ctx->slabel,
          &ctx->rsuffix, &ctx->rprefix, &ctx->tbfmt, &ctx->thfmt, &ctx->tdfmt, &ctx->sdfmt, &ctx->shfmt,
          &ctx->bgcond, &ctx->title, &ctx->axis1, &ctx->axis2, &ctx->axis3, &ctx->axis4, &ctx->user,
          &ctx->file_owner, &ctx->db_user, &ctx->output_name, &ctx->hcolor, &ctx->allcolor, &ctx->scolor,
          &ctx->mcolor, &ctx->altcolor, &ctx->tcolor, &ctx->framelist, &ctx->dim, &ctx->dimparent, &ctx->meas,
          &ctx->hier, &ctx->appletsize, &ctx->tics, &ctx->datarange, &ctx->charttype, &ctx->format,
          &ctx->chartcolor, &ctx->mapfile, &ctx->chartemplate, &ctx->pmfile, &ctx->run_parameters,
          &ctx->printing_only, &ctx->footer, &ctx->meascht, &ctx->rdesc, &ctx->rfolderid, &ctx->description,
          &ctx->invar, &ctx->submit, &ctx->poplist, &ctx->collen, &ctx->instruc, &ctx->replay_path,
          &ctx->javareport_code, &ctx->page_setup, &ctx->chart_link_text, &ctx->csv_page_path, &ctx->asurl,
          &ctx->xls_path, &ctx->cgicallback, &ctx->dimsql, &ctx->flabel, &ctx->encoded_password,
          &ctx->encoded_login, &ctx->login}) {
        // Swapping with an empty temporary gives the memory back, where clear() would keep the
        // capacity.
        std::string().swap(*s);
    }
    // The table has no entries from here until reset_command builds its 256 again.
    ctx->summary_formats.clear();
    ctx->summary_formats.shrink_to_fit();
    ctx->iptunnel_parms.clear();
    ctx->temptab_statements.clear();
    for (auto& text : ctx->chart_texts) text.clear();
    ctx->recorded_lines.clear();
    ctx->recording = 0;
    ctx->hrunp.reset();
    // Only alloc_space makes this record; the resets leave it null.
    ctx->cookie.reset();
    ctx->msgctx.reset();
    ctx->report_connection.reset();
    ctx->repository_connection.reset();
    clear_hash(ctx->ntier_names);
    clear_hash(ctx->temp_tables);
    return ctx;
}

void exit_free_partial(RunContext* ctx) {
    // std::exit does not unwind main's frame, so the context's destructor would not run and open
    // streams would keep their buffered bytes.
    free_space(ctx);
    print_text("\nVEXOSQL> ");
    std::exit(1);
}
