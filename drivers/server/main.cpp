// Report server entry point: the server form ("VEXOHOME=<home>", a command
// loop on standard input) and the batch form (one definition, then a final
// "Schedule job ran ..." line).
#include <csignal>
#include <new>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "core/text_utils.h"
#include "db/plsql_block.h"
#include "db/repository_connection.h"
#include "definitions/reader_services.h"
#include "render/conditional_format.h"
#include "render/delivery.h"
#include "render/mail_programs.h"
#include "render/image_chart.h"
#include "runners/runner_services.h"
#include "server/batch_form.h"
#include "server/command_interpreter.h"
#include "server/service_calls.h"

namespace {

// Sizes the pointer array in split_definition and is also the limit handed to both splitters, so
// the two cannot drift apart.
constexpr int kItemLimit = 128;

// The handled signals only set a flag and wake the reader through a pipe;
// the reading loop sees it and takes the disconnect step. SIGXFSZ is
// ignored: a write past the file-size limit then fails and takes the
// write-error path with its message instead of killing the server.
void install_signal_handlers() {
    // The wake pipe has to exist before the handlers are installed, because a signal may arrive
    // right after the first sigaction.
    open_signal_wake();
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = sigcatch;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART a blocking read returns with EINTR when a signal arrives, so the reading
    // loop gets to look at the flag instead of going on waiting.
    sa.sa_flags = 0;
    for (int signo : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGABRT}) sigaction(signo, &sa, nullptr);
}

// Splits a definition argument at ";" (outside `quote` stretches when given)
// into at most 128 items.
std::vector<std::string> split_definition(const std::string& text, char quote) {
    // The splitters take a writable, zero-terminated buffer, so they work on a copy and `text`
    // stays as it was. The items are copied into strings before the buffer is released.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* items[kItemLimit];
    int count = 0;
    // With the quote "'" the text "a.par;'x;y'" is two items; without a quote the same text is cut
    // at both semicolons and gives three.
    if (quote)
        getargs3(buffer.data(), &count, items, kItemLimit, quote);
    else
        setargs(buffer.data(), &count, items, kItemLimit);
    return std::vector<std::string>(items, items + count);
}

// The image-chart branch of a parameterized chart or cube.
void run_image_chart(RunContext* ctx, const std::vector<std::string>& items) {
    ctx->image_script = OutputStream::open(image_script_path(ctx), "w", 0, 0700);
    if (!ctx->image_script) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0365")));
        output_error_msg(ctx, "main");
    } else if (prepare_image_script(ctx) < 0) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0366")));
        output_error_msg(ctx, "main");
    }
    // Set on the failure path too, since the error test comes after it. That test looks at
    // error_flag and not at the branch taken above, so an error raised earlier in the run stops
    // here as well.
    ctx->gen_image = 1;
    // The failure above was printed once already.
    if (ctx->error_flag) return;
    if (parse_car_img(ctx, items, 0, "") < 0) {
        output_error_msg(ctx, "parse_car_img");
        return;
    }
    if (gen_image_chart(ctx) < 0) out_error_msg(ctx);
}

// A chart image from a chart definition (".cht" with "img=").
void run_chart_image(RunContext* ctx, const std::string& definition) {
    // Takes what follows the first "=": "img=sales.cht" gives "sales.cht". The caller has made
    // sure that "img=" occurs in the definition.
    std::string chart = definition.substr(definition.find('=') + 1);
    ctx->image_script = OutputStream::open(image_script_path(ctx), "w", 0, 0700);
    if (!ctx->image_script) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0367")));
        output_error_msg(ctx, "main2");
    } else if (extract_image_script(ctx) < 0) {
        set_error(ctx, std::string(sqgetmsg(ctx, "SQ0368")));
        output_error_msg(ctx, "main");
    } else {
        // A home with or without a final "/" gives the same folder: "/opt/v/" and "/opt/v" both
        // become "/opt/v/server". It is quoted because a home path may hold blanks.
        std::string folder = ctx->home + (!ctx->home.empty() && ctx->home.back() == '/' ? "server" : "/server");
        ctx->image_script->write("cd " + shell_single_quoted(folder) + "\n");
    }
    ctx->gen_image = 1;
    // The failure above was printed once already.
    if (ctx->error_flag) return;
    if (parse_img(ctx, chart, 0) < 0) {
        output_error_msg(ctx, "parse_img");
        return;
    }
    if (gen_image_chart(ctx) < 0) out_error_msg(ctx);
}

// The run of the batch form; the end sequence follows in main.
void run_batch(RunContext* ctx, const BatchArguments& args, const std::string& login_argument) {
    // Set before anything can fail: main reads it to choose the closing line and the exit status,
    // so a run that returns early from here still ends as a batch job.
    ctx->batch_mode = 1;
    // The job scripts of periodic schedules export this variable, which brings the character set
    // of the scheduling session into the job.
    if (const char* charset = std::getenv("charset"))
        ctx->charset = std::string(charset).substr(0, textsize::charset - 1);

    const char mode = args.mode.empty() ? '\0' : args.mode[0];
    bool cookie_login = true;
    int pdf = 0;
    // Modes 1 and 3 to 7 take the login argument as a cookie to decipher; mode 2 and any other
    // value take it as the plain login. Only mode 7 sets pdf, which reaches just parse_par and
    // get_command below.
    switch (mode) {
    case '3': ctx->tmp_output = 1; break;
    case '2': ctx->tmp_output = 1; cookie_login = false; break;
    case '1': ctx->tmp_output = 0; break;
    case '4': ctx->tmp_output = 1; ctx->seterr = 1; break;
    case '5': ctx->tmp_output = 0; ctx->seterr = 1; break;
    case '6': ctx->tmp_output = 1; ctx->seterr = 1; break;
    case '7': ctx->tmp_output = 0; ctx->out_type = 4; pdf = 1; break;
    default: ctx->tmp_output = 0; cookie_login = false; break;
    }

    // The login is never printed: it holds the password.
    std::string login;
    if (cookie_login) {
        if (decode_login_cookie(ctx, login_argument, &login) < 0) {
            output_error_msg(ctx, "main");
            return;
        }
    } else {
        login = login_argument;
    }
    ctx->login = login;

    if (connect_report(ctx, login) < 0) {
        ctx->error_flag = 1;  // a failed connect is never a successful job
        return;
    }

    std::string definition = args.definition;
    // In mode 6 the definition is query text and not a document path, so no user can be read from
    // it.
    if (mode != '6') {
        BatchUser named = batch_definition_user(definition);
        // The order matters: when both names are present the path's user is stored last and
        // becomes ctx->user, while user_set stays 1 from the prefix.
        for (const std::string* name : {&named.prefix_user, &named.path_user}) {
            if (name->empty()) continue;
            // The name becomes a folder name in document paths, so it is checked before it is
            // stored.
            if (check_name_component(ctx, *name) < 0) {
                output_error_msg(ctx, "main");
                return;
            }
            ctx->user = name->substr(0, textsize::user - 1);
            if (name == &named.prefix_user) ctx->user_set = 1;
        }
    }

    if (ctx->record_batch_files && !ctx->use_comm) UMconnect(ctx);

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ctx->output_name = batch_output_name(args.output, ctx->rpt_compatibility, local);
    // Recorded before the output name is checked, so a run refused for its name is in the audit as
    // well.
    audit_info_command(ctx, "sche=" + definition);

    if (mode == '6') {
        // Replaces the name built by batch_output_name above with the plain argument, cut to the
        // field size.
        ctx->output_name = args.output.substr(0, textsize::output_name - 1);
        if (check_name_component(ctx, ctx->output_name) < 0) {
            output_error_msg(ctx, "main");
            return;
        }
        ctx->sql = definition;
        if (process_query_list(ctx, 0) < 0)
            output_error_msg(ctx, "process_query_list");
        else
            send_result(ctx);
        return;
    }
    if (check_name_component(ctx, ctx->output_name) < 0) {
        output_error_msg(ctx, "main");
        return;
    }

    // Searches the entire definition, parameter values included, so the order of the branches
    // decides when more than one extension occurs in it.
    auto holds = [&definition](const char* text) { return definition.find(text) != std::string::npos; };
    if (holds(".cmr")) {
        if (save_parameter(ctx, definition) < 0) {
            output_error_msg(ctx, "parsePresentationPar");
            return;
        }
        size_t semi = definition.find(';');
        if (semi == std::string::npos) {
            // Nothing to run is not a successful job.
            set_error(ctx, "Error: VEXO-0297: Invalid parameter list\n");
            output_error_msg(ctx, "parsePresentationPar");
            return;
        }
        // Only the first ";" cuts: "ann/rpt/a.cmr;p;q" gives the name "ann/rpt/a.cmr" and the
        // parameters "p;q".
        std::string name = definition.substr(0, semi);
        if (parsePresentationPar(ctx, name.c_str(), definition.substr(semi + 1), {}, "", login) < 0)
            output_error_msg(ctx, "parsePresentationPar");
    } else if (holds(".car") || holds(".cbr")) {
        if (save_parameter(ctx, definition) < 0) {
            output_error_msg(ctx, "parse_car");
            return;
        }
        std::vector<std::string> items = split_definition(definition, 0);
        // Only the first item is searched, so an "img=" inside a later parameter does not turn the
        // run into an image.
        if (!items.empty() && items[0].find("img=") != std::string::npos) {
            run_image_chart(ctx, items);
        } else if (parse_car(ctx, items, 0, "") < 0) {
            output_error_msg(ctx, "parse_car");
        }
    } else if (holds(".par") || holds(".ctr")) {
        if (save_parameter(ctx, definition) < 0) {
            output_error_msg(ctx, "parse_par");
            return;
        }
        std::vector<std::string> items = split_definition(definition, '\'');
        if (parse_par(ctx, items, 0, "", pdf) < 0) output_error_msg(ctx, "parse_par");
    } else if (holds(".cht") && holds("img=")) {
        // A ".cht" without "img=" goes on to the last branch and is run like a plain definition
        // file.
        run_chart_image(ctx, definition);
    } else {
        std::string path;
        if (get_filepath(ctx, definition, path) < 0) {
            output_error_msg(ctx, "get_filepath");
            return;
        }
        // The path makes get_command run this one file; the server loop in main calls it with an
        // empty path instead.
        get_command(ctx, path.c_str(), pdf);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Static storage keeps the address stored in inputptr valid until the process ends.
    static RunContext pinput;
    RunContext* ctx = &pinput;
    install_signal_handlers();
    inputptr = ctx;

    // Messages up to this size then need no further allocation when an error is being reported.
    ctx->error_text.reserve(textsize::error_text);

    try {
        alloc_space(argc, argv, ctx);
    } catch (const std::bad_alloc&) {
        print_text(std::string(sqgetmsg(ctx, "SQ0004", 1)));
        free_space(ctx);
        return 1;
    }
    init_param(ctx);
    init_nls(ctx, ctx->locale_language.c_str());
    init_command(ctx);
#ifdef VEXO_SYBASE
    // The client context with its message callbacks, before any argument is read.
    if (syb_start_context(ctx) != 0) return 1;
#endif

    bool mail = false;
    std::string mail_list;
    if (argc == 2 && std::strncmp(argv[1], "VEXOHOME=", 9) == 0) {
        for (;;) {
            int rc = get_command(ctx, "", 0);
            // Comes before the test of rc, so a signal that ended the command is handled before
            // the loop is left.
            check_signal(ctx);
            if (rc != 0) break;
            // The login starts at the ninth character of the command text; a text of eight
            // characters or fewer connects with an empty login.
            if (ctx->command_code == 7) connect_report(ctx, ctx->sql.size() > 8 ? ctx->sql.substr(8) : "");
        }
    } else {
        std::vector<std::string> args(argv + 1, argv + argc);
        BatchArguments layout = batch_arguments(args);
        if (!layout.ok) {
            set_error(ctx, catalogue_text(ctx, "SQ0315", {static_cast<long>(argc)}));
            output_error_msg(ctx, "main");
        } else {
            mail = layout.has_mail;
            mail_list = layout.mail_list;
            if (!layout.run_nothing) {
                try {
                    // args leaves out the program name, so args[1] is the second command line
                    // argument, the login or its cookie. It is read only after the layout was
                    // accepted.
                    run_batch(ctx, layout, args[1]);
                } catch (const SignalStop&) {
                    // A signal that unwinds the run ends here, so the end sequence below still
                    // gets its turn.
                    check_signal(ctx);
                }
            }
        }
    }
    check_signal(ctx);

    // End sequence of both forms.
    audit_info(ctx, 1, kAuditLogout);
    if (mail) send_mail(ctx, mail_list);
    const bool batch = ctx->batch_mode != 0;
    // Read after send_mail, so an error flag raised while mailing also makes the job unsuccessful.
    const bool failed = ctx->error_flag != 0;
    if (batch)
        print_text(failed ? "Schedule job ran unsuccessfully\n" : "Schedule job ran successfully\n");
    else
        print_text("\nVEXOSQL> ");
    disconnect_report(ctx);
    // The batch status agrees with the line printed above, 0 for success. The server form ends
    // with 1 however the session went.
    if (batch) return failed ? 1 : 0;
    return 1;
}
