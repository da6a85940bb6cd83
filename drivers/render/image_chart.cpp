/*
 * Turns a chart request into shell command lines for an external Java engine and reads that
 * engine's log to learn the outcome. For images, prepare_image_data adds a command to the script
 * held in the run context, with descriptor and paths worked out from the same context.
 * gen_image_chart then closes and drops that script, runs a script given by folder and name, and
 * checks the log, so preparation has to come first. gen_olap_info works on its own: it writes,
 * runs and removes a script, then copies the applet lines from its log into the page.
 */
#include "render/image_chart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "core/catalogue_text.h"
#include "core/child_process.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "core/text_utils.h"
#include "render/chart_applet.h"
#include "render/number_format.h"
#include "render/page_head.h"

namespace {

bool is_none(std::string_view text) { return text.empty() || text == "none"; }

// Descriptor names by the beginning of the chart type, in the order tested.
struct DescriptorWord {
    const char* word;
    const char* name;
};
constexpr DescriptorWord kDescriptors3D[] = {
    {"bar", "default3D"}, {"box", "box3D"},     {"pie", "pie3D"},         {"line", "line3D"},
    {"stack", "stack3D"}, {"area", "area3D"},   {"contour", "contour3D"}, {"xy", "xy3D"},
};
constexpr DescriptorWord kDescriptors2D[] = {
    {"bar", "default2D"}, {"box", "box2D"},   {"pie", "pie2D"}, {"line", "line2D"},
    {"stack", "stack2D"}, {"area", "area2D"}, {"xy", "xy2D"},   {"map", "map2D"},
};

// The first word that begins the type wins, compared with case: "barstack" gives the "bar" entry,
// never "stack". An empty type or one shorter than the word doesn't match, and nullptr leaves the
// fallback to the caller.
template <size_t N>
const char* match_descriptor(std::string_view type, const DescriptorWord (&table)[N]) {
    for (const DescriptorWord& d : table)
        if (type.substr(0, std::string_view(d.word).size()) == d.word) return d.name;
    return nullptr;
}

int fail(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}) {
    return set_error(ctx, catalogue_text(ctx, key, args) + "\n");
}

std::string local_machine() {
    // The zeroed array and the size less one keep a terminating null even when a long host name is
    // cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

// The log name carries no part number, unlike image_base_path. In a frame the name is cut at the
// first "__", so "sales__2" logs to "sales.log"; a name without "__" stays whole. Temporary output
// takes precedence over the user folders.
std::string image_log_path(const RunContext* ctx) {
    const std::string& doc = doc_root(ctx);
    std::string name = ctx->output_name;
    if (ctx->in_frame) name = name.substr(0, name.find("__"));
    if (ctx->tmp_output) return doc + "/morvelta/tmp/" + name + ".log";
    if (ctx->in_compound || ctx->in_frame) return doc + "/morvelta/user/" + ctx->user + "/html/" + name + ".log";
    return doc + "/morvelta/user/" + ctx->user + "/chart/" + name + ".log";
}

// The part counts only in a compound or a frame, where "sales" and part 2 give "sales__2".
// Elsewhere each part gets the same path.
std::string image_base_path(const RunContext* ctx, int part) {
    const std::string& doc = doc_root(ctx);
    if (ctx->in_compound || ctx->in_frame) {
        std::string name = ctx->output_name + "__" + std::to_string(part);
        return ctx->tmp_output ? doc + "/morvelta/tmp/" + name : doc + "/morvelta/user/" + ctx->user + "/html/" + name;
    }
    return ctx->tmp_output ? doc + "/morvelta/tmp/" + ctx->output_name
                           : doc + "/morvelta/user/" + ctx->user + "/chart/" + ctx->output_name;
}

// "800,600" gives 800 by 600, a lone "500" serves for both sides, and empty text gives 620 by 400.
// Only the first comma splits, and the pieces aren't checked to be numbers.
ImageSize image_size(const RunContext* ctx) {
    const std::string& text = ctx->appletsize;
    if (text.empty()) return {"620", "400"};
    size_t comma = text.find(',');
    if (comma == std::string::npos) return {text, text};
    return {text.substr(0, comma), text.substr(comma + 1)};
}

void image_descriptor(RunContext* ctx, std::string& folder, std::string& name) {
    const bool three_d = ctx->command_code == 15;
    if (!is_none(ctx->chartemplate)) {
        size_t user_at = ctx->chartemplate.find("user/");
        if (user_at != std::string::npos) {
            folder = ctx->home + "/morvelta/user/" + ctx->user + "/chart";
            // The 5 is the length of "user/", so "user/mybar.x" leaves "mybar.x", which the last
            // step shortens to "mybar".
            name = ctx->chartemplate.substr(user_at + 5);
        } else {
            folder = ctx->home + "/morvelta/chartemplate";
            name = ctx->chartemplate;
        }
    } else {
        folder = ctx->home + "/morvelta/chartemplate";
        const char* found = three_d ? match_descriptor(ctx->charttype, kDescriptors3D)
                                    : match_descriptor(ctx->charttype, kDescriptors2D);
        // A type that matches no word gets a second try with the text sqgetmsg returns for it. An
        // empty type skips this and takes the default.
        if (!found && !ctx->charttype.empty()) {
            std::string word = sqgetmsg(ctx, ctx->charttype.c_str());
            found = three_d ? match_descriptor(word, kDescriptors3D) : match_descriptor(word, kDescriptors2D);
        }
        name = found ? found : (three_d ? "default3D" : "default2D");
    }
    name = name.substr(0, name.find('.'));
}

int prepare_image_data(RunContext* ctx, int part) {
    // With a fourth axis no command is written and gen_image is cleared; the result is still 0, so
    // callers must look at the flag.
    if (!ctx->axis4.empty()) {
        ctx->gen_image = 0;
        return 0;
    }
    // Quoted here rather than in the command line, because an unset template must vanish there
    // instead of arriving as an empty argument.
    std::string template_argument;
    if (!is_none(ctx->pmfile))
        template_argument = shell_double_quoted(doc_root(ctx) + "/morvelta/chartemplate/" + ctx->pmfile);
    const int dims = ctx->axis3.empty() ? 2 : 3;
    ctx->inline_ = 1;
    const std::string base = image_base_path(ctx, part);
    std::string folder, name;
    image_descriptor(ctx, folder, name);

    // floatdata and pattern are filled only when the context has no format of its own; otherwise
    // both stay empty in the texts below.
    std::string format = ctx->format, floatdata, pattern;
    if (format.empty()) get_yformat_string(ctx->yformat, format, floatdata, pattern);
    // Without a third axis and with empty floatdata this gives ";12,,-,-,-".
    const std::string axis_spec = ";1" + std::to_string(dims) + "," + floatdata + ",-,-,-";
    std::string title;
    if (ctx->hinside == 1 && !ctx->title.empty()) title = ctx->title;
    // Title, pattern and format travel as one argument, each ended by "#+#+". The marks stay when
    // a piece is empty, so the positions hold.
    title += "#+#+" + pattern + "#+#+" + format + "#+#+";

    // The same test on code 15 picks the descriptor in image_descriptor, so change both together.
    const char* engine = ctx->command_code == 15 ? "vexorbl.ChartLib.ChartEngine" : "vexorbl.Chart2DLib.Chart2DEng";
    std::string line = shell_double_quoted(ctx->javapath) + " -" + ctx->java_cp_option + " " +
                       shell_double_quoted(ctx->classpath) + " " + engine + "  " + shell_double_quoted(folder) + " " +
                       shell_double_quoted(name) + " " + shell_double_quoted(base) + " " + shell_double_quoted(title) +
                       " \"--\" " + template_argument + " " + shell_double_quoted(axis_spec) + " ";
    // The line ends in a blank without a newline, so the next text written to the script continues
    // this command.
    if (ctx->image_script) ctx->image_script->write(line);
    return 0;
}

int gen_image_chart(RunContext* ctx, const std::string& folder, const std::string& name) {
    // Closing comes before the run so that buffered text reaches the file and a failed write is
    // noticed.
    if (ctx->image_script) {
        int rc = ctx->image_script->close();
        ctx->image_script.reset();
        if (rc != 0) {
            // errno may hold nothing useful after a failed close; EIO gives check_error a real
            // error to report.
            if (errno == 0 || errno == EINVAL) errno = EIO;
            check_error(ctx);
            return -1;
        }
    }
    ChildProgram sh;
    sh.program = "/bin/sh";
    sh.args = {folder + "/" + name};
    // The child's result isn't used here; the log decides.
    run_child(sh);

    std::ifstream log(image_log_path(ctx), std::ios::binary);
    if (!log) return fail(ctx, "SQ0790");
    std::string first;
    if (!std::getline(log, first)) return 0;  // an empty log: the engine had nothing to say
    // Only the first line counts, cut to 255 bytes. "java." catches exception names such as
    // java.lang.
    first = remove_white(first.substr(0, 255));
    if (first.find("error") != std::string::npos || first.find("java.") != std::string::npos)
        return fail(ctx, "SQ0796", {first});
    return 0;
}

int gen_olap_info(RunContext* ctx, OutputStream* page, const std::string& folder) {
    const std::string script_path = folder + "/olap.sh";
    const std::string log_path = folder + "/olap.log";
    {
        auto script = OutputStream::open(script_path, "w", 0, 0700);
        if (!script) return fail(ctx, "SQ1740");
        // Without a cookie context this stays empty but is still passed quoted, so the arguments
        // after it keep their places.
        std::string user_cookie;
        if (CookieContext* cc = cookie_of(ctx)) cookie_create(cc, ctx->user, user_cookie);
        const std::string& home = ctx->olaphome;
        const std::string& name = ctx->output_name;
        script->write("#!/bin/sh\n");
        script->write("setlocal\npushd " + shell_single_quoted(home + "/server") + "\n");
        script->write(shell_single_quoted(ctx->javapath) + " -classpath " +
                      shell_single_quoted(home + "/lib/classes.zip;" + home + "/packages") +
                      " -DDEBUG=\"TRUE\" -DDBTYPE=\"OrbelEngine\" -DMACHINE=" + shell_single_quoted(local_machine()) +
                      " -DDBPARAM=" + shell_single_quoted(folder + "/" + name + ".str") +
                      " -DDBNAME=" + shell_single_quoted(name) + " vexorbl.OrbelOLAP.OOGen " +
                      shell_single_quoted(home) + " " + shell_single_quoted(user_cookie) + " " +
                      shell_single_quoted(ctx->encoded_password) + " > " + shell_single_quoted(log_path) + "\n");
        script->write("popd\nendlocal\n");
        if (script->close() != 0) {
            if (errno == 0 || errno == EINVAL) errno = EIO;
            ::unlink(script_path.c_str());
            if (check_error(ctx) != 0) return -1;
        }
    }
    ChildProgram sh;
    sh.program = "/bin/sh";
    sh.args = {script_path};
    run_child(sh);
    ::unlink(script_path.c_str());

    std::ifstream log(log_path, std::ios::binary);
    if (!log) return fail(ctx, "SQ1755");
    std::string line, last;
    bool copying = false, ended = false;
    while (std::getline(log, line)) {
        if (line.size() > 4095) line.resize(4095);
        last = line;
        // Tested before the copying state, so the end mark stops the loop even if no start mark
        // came. Neither mark's line is copied to the page.
        if (starts_with(line, "</applet>")) {
            ended = true;
            break;
        }
        if (!copying) {
            // Error lines count only ahead of the start mark; later ones are copied like other
            // text.
            if (starts_with(line, "Error:")) return fail(ctx, "SQ1714", {line});
            if (starts_with(line, "<applet>")) copying = true;
            continue;
        }
        page->write(line);
        page->put('\n');
    }
    // With neither mark seen, the last line read becomes the message text; it is empty for an
    // empty log.
    if (!ended && !copying) return fail(ctx, "SQ1714", {last});
    end_applet(page, ctx);
    write_description(ctx, page);
    html_page_footer(ctx, page);
    page->write("</HTML>\n");
    return 0;
}
