/*
 * Writes the side files and applet lines that a cube or chart page needs, and runs the external
 * builder for it. build_dim_sql_matfile stores the dimension items in "<base>.mat", and
 * write_cgicallback_info then names that file in an applet parameter, so both need the same base.
 * fillChartSubvalue turns the stored chart values into one parameter per subchart. For a
 * warehouse, write_structure_file comes first, then run_warehouse_builder, whose script reads
 * "<name>.str" and fills "<name>.log", then check_builder_log, which reads that log for the
 * outcome.
 */
#include "render/cube_files.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/catalogue_text.h"
#include "core/child_process.h"
#include "core/document_tree.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "core/text_utils.h"
#include "db/java_script.h"
#include "db/select_guard.h"
#include "render/applet_lines.h"
#include "render/chart_applet.h"
#include "render/chart_store.h"
#include "core/file_checks.h"

namespace {

int fail(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}) {
    return set_error(ctx, catalogue_text(ctx, key, args) + "\n");
}

bool chart_block(const RunContext* ctx) {
    int c = ctx->command_code;
    return c == 15 || c == 32 || c == 37 || c == 38;
}

// "Axis1" for an empty text or one that begins with ';'; otherwise the text
// before its first ';', after its last '.'.
std::string bare_axis(std::string_view text, const char* fallback) {
    // The cut at ';' comes before the search for '.', so a dot in a later part has no effect:
    // "t.region;u.city" gives "region".
    if (text.empty() || text[0] == ';') return fallback;
    text = text.substr(0, text.find(';'));
    size_t dot = text.rfind('.');
    return std::string(dot == std::string_view::npos ? text : text.substr(dot + 1));
}

std::string trim_blanks(std::string_view text) { return remove_white(text); }

}  // namespace

// Narrows an expression to its column name by cutting at the last '.', the last '(', then the
// first ',' and ')'. "to_char(s.day, 'YYYY')" becomes "day, 'YYYY')" and then "day";
// "upper(in/out)" ends as "in_out".
std::string build_dim_name(std::string_view text) {
    size_t at = text.rfind('.');
    if (at != std::string_view::npos) text = text.substr(at + 1);
    at = text.rfind('(');
    if (at != std::string_view::npos) text = text.substr(at + 1);
    text = text.substr(0, text.find(','));
    text = text.substr(0, text.find(')'));
    std::string name = trim_blanks(text);
    for (char& c : name)
        if (c == ' ' || c == '/' || c == '\\') c = '_';
    return name;
}

int build_dim_sql_matfile(RunContext* ctx, std::array<std::string, 8>& items, const std::string& base,
                          std::vector<std::string> names, int count) {
    for (auto& item : items) item.clear();
    if (ctx->dimsql.empty()) return 0;
    {
        // An empty item keeps its slot, so items[i] still pairs with names[i]: "a|~|~c" fills
        // slots 0 and 2. Text after the eighth item is dropped.
        std::string_view rest = ctx->dimsql;
        for (size_t i = 0; i < items.size(); ++i) {
            size_t sep = rest.find("|~");
            items[i] = std::string(rest.substr(0, sep));
            if (sep == std::string_view::npos) break;
            rest = rest.substr(sep + 2);
        }
    }
    // Chart commands take their names from the context instead of the caller, and the shortened
    // axis texts stay in ctx. The caller's count stands unless axis4 adds names.
    if (chart_block(ctx)) {
        ctx->axis1 = bare_axis(ctx->axis1, "Axis1");
        names = {ctx->axis1};
        if (!ctx->axis3.empty()) {
            ctx->axis3 = bare_axis(ctx->axis3, "Axis3");
            names.push_back(ctx->axis3);
            std::vector<std::string> extra = split_items(ctx->axis4, ';', 7);
            for (auto& name : extra) names.push_back(name);
            if (!extra.empty()) count = static_cast<int>(names.size());
        }
    }
    const std::string path = base + ".mat";
    // Mode 0600 keeps the file, which holds the encoded login, to its owner. A failed open is
    // tried once more after create_dir, since the folders may not exist yet.
    auto file = OutputStream::open(path, "w", 0, 0600);
    if (!file) {
        create_dir(ctx);
        file = OutputStream::open(path, "w", 0, 0600);
        if (!file) return fail(ctx, "SQ0738");
    }
    file->write("EN_UID=" + ctx->encoded_login + "\n");
    for (int i = 0; i < count && i < static_cast<int>(items.size()) && i < static_cast<int>(names.size()); ++i) {
        const std::string& item = items[i];
        if (item.empty()) continue;
        file->write(names[i] + ";");
        // An item without '/' for which always_validate_select returns non-zero gets the user's
        // report folder in front: for user "ann", item "q1" named "Region" is written as
        // "Region;ann/rpt/q1".
        if (item.find('/') == std::string::npos && always_validate_select(item.c_str()) != 0)
            file->write(ctx->user + "/rpt/");
        file->write(item);
        file->put('\n');
    }
    if (file->close() != 0) {
        // errno may say nothing useful after a failed close; EIO gives check_error a real cause to
        // report.
        if (errno == 0 || errno == EINVAL) errno = EIO;
        check_error(ctx);
        return -1;
    }
    return 0;
}

int write_cgicallback_info(RunContext* ctx, OutputStream* page, const std::string& base) {
    if (ctx->dimsql.empty()) return 0;
#ifdef VEXO_SYBASE
    const char* program = "/dacross_sybs, ";
#else
    const char* program = "/dacross_orcl, ";
#endif
    const std::string value = ctx->cgipath + program + subFileSeparator(base) + ".mat, b";
    if (ctx->rpt_compatibility & 4) return write_param(ctx, page, "cgicallback", value, true);
    std::string prefix, suffix;
    applet_line_wrappers(ctx, prefix, suffix);
    // The single quotes end and reopen a script string, so the result of setCgiCallBack_613() is
    // put before the value when the page runs.
    write_applet_line(page, prefix,
                      "<param name=cgicallback value=\"' + setCgiCallBack_613() + '" +
                          applet_param_value(value, true, prefix) + "\"' + '>",
                      suffix);
    return 0;
}

int fillChartSubvalue(RunContext* ctx, OutputStream* page, int subcharts) {
    const std::string path = chart_values_path(ctx);
    std::ifstream in(path, std::ios::binary);
    // Without a values file there is nothing to write, and that is not an error.
    if (!in) return 0;
    std::stringstream buffer;
    buffer << in.rdbuf();
    in.close();
    const std::string text = buffer.str();
    std::string prefix, suffix;
    applet_line_wrappers(ctx, prefix, suffix);
    for (int i = 1; i <= subcharts; ++i) {
        std::string line = prefix + "<param name=subvalues" + std::to_string(i) + " value=\"";
        size_t start = 0;
        long index = 0;
        bool first = true;
        for (;;) {
            size_t semi = text.find(';', start);
            std::string_view item = std::string_view(text).substr(start, semi == std::string::npos ? std::string::npos
                                                                                                  : semi - start);
            // Values are dealt out in turn: with 2 subcharts, "10;20;30;40" gives "10;30" to
            // subvalues1 and "20;40" to subvalues2. The loop does not run for a count below 1, so
            // the modulo never divides by zero.
            if (index % subcharts == i - 1) {
                // The flag, not the text so far, decides on the separator, so an empty first value
                // still keeps its place.
                if (!first) line += ';';
                line += applet_param_value(item, true, prefix);
                first = false;
            }
            ++index;
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        line += "\">" + suffix + "\n";
        page->write(line);
    }
    // The values serve one page only; a later call finds no file unless it is written again.
    remove_a_file(path);
    return 0;
}

// Returns -1 without setting an error, so reporting is left to the caller. The path must be the
// "<folder>/<name>.str" that the builder script passes on.
int write_structure_file(const std::string& path, const std::string& name, const std::vector<std::string>& dims,
                         bool drill_chart) {
    auto file = OutputStream::open(path, "w", 0, 0644);
    if (!file) return -1;
    file->write("\"/htdocs/tolq/\"\n0\n\"" + name + "\" \"DBengine\" \".\"");
    for (const std::string& dim : dims) file->write(" \"" + dim + "\"");
    file->write(" \"Measure\"");
    if (drill_chart) file->put('\n');
    return file->close() == 0 ? 0 : -1;
}

int run_warehouse_builder(RunContext* ctx, const std::string& folder, const std::string& name, bool drill_chart,
                          const char* script_key) {
    const std::string script_path = folder + "/" + name + ".sh";
    auto script = OutputStream::open(script_path, "w", 0, 0700);
    if (!script) return fail(ctx, script_key);
    if (drill_chart) {
        set_java_path(script.get(), folder, "");
    } else {
        script->write("#!/bin/sh\ncd " + shell_single_quoted(folder) + "\n");
    }
    // The log redirection stands before 2>&1, so error output lands in the log too, where
    // check_builder_log looks for it.
    script->write(shell_double_quoted(ctx->javapath) + " -" + ctx->java_cp_option + " " +
                  shell_double_quoted(ctx->classpath) + " vexorbl.WarehouseEngine.BuildDB 2003 " +
                  shell_double_quoted(name) + " - " + shell_double_quoted(folder + "/" + name + ".str") + " > " +
                  shell_double_quoted(folder + "/" + name + ".log") + " 2>&1\n");
    // The script must be closed before the shell starts, or buffered text could be missing from
    // it.
    if (script->close() != 0) return fail(ctx, script_key);
    ChildProgram sh;
    sh.program = "/bin/sh";
    sh.args = {script_path};
    // The child's result is not looked at here; 0 means only that the script was written and
    // handed to the shell.
    run_child(sh);
    return 0;
}

int check_builder_log(RunContext* ctx, const std::string& folder, const std::string& name, bool drill_chart,
                      const char* missing_key) {
    std::ifstream log(folder + "/" + name + ".log", std::ios::binary);
    if (!log) return fail(ctx, missing_key);
    std::string line;
    while (std::getline(log, line)) {
        // For a drill chart the first line alone decides, and a match anywhere in it counts.
        // Otherwise every line is read until one begins with "error" or "fatal error". An empty
        // log passes in both cases.
        if (drill_chart) {
            if (line.size() > 98303) line.resize(98303);
            line = remove_white(line);
            if (line.find("error") != std::string::npos || line.find("java.") != std::string::npos)
                return fail(ctx, "SQ0314", {line});
            return 0;
        }
        line = remove_white(line);
        if (line.rfind("fatal error", 0) == 0 || line.rfind("error", 0) == 0) return fail(ctx, "SQ0314", {line});
    }
    return 0;
}
