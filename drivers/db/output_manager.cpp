/*
 * Writes a one-command shell script beside a CSV file, runs it with /bin/sh and waits for it.
 * genPDFFile derives its sibling paths from the CSV path, writes the script's head, tests the CSV,
 * and only then adds the command line. The script must be closed before it is run, since closing
 * is what reveals a failed write.
 */
#include "db/output_manager.h"

#include <cerrno>
#include <fstream>
#include <unistd.h>

#include "core/child_process.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "db/java_script.h"

namespace {

int catalogue_error(RunContext* ctx, const char* key) {
    return set_error(ctx, sqgetmsg(ctx, key, 1));
}

// The folder the script changes to: where the run's outputs lie.
std::string working_folder(RunContext* ctx) {
    const std::string& root = doc_root(ctx);
    if (ctx->tmp_output) return root + "/morvelta/tmp/";
    const bool crosstab = ctx->command_code == 81 || ctx->command_code == 86 ||
                          ctx->origin_command_code == 81 || ctx->origin_command_code == 86;
    return root + "/morvelta/user/" + ctx->user + (crosstab ? "/crosstab/" : "/html/");
}

// A path made of slashes only is reduced to "/", not to an empty word.
std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

int genPDFFile(RunContext* ctx, const std::string& def_path, const std::string& csv_path) {
    // Only the last three characters are replaced, so the dot stays: "run.csv" gives "run.pdf",
    // "run.pdf_log" and "run.bat". On a shorter path the unsigned subtraction below would wrap
    // around.
    if (csv_path.size() < 3) return catalogue_error(ctx, "SQ1800");
    const std::string stem = csv_path.substr(0, csv_path.size() - 3);
    const std::string pdf_path = stem + "pdf";
    const std::string log_path = stem + "pdf_log";
    const std::string script_path = stem + "bat";

    // A fresh file, so that it gets mode 0700 and no old link is followed.
    ::unlink(script_path.c_str());
    auto script = OutputStream::open(script_path, "w", 0, 0700);
    if (!script) return catalogue_error(ctx, "SQ1740");
    set_java_path(script.get(), working_folder(ctx), ctx->locale_language);

    int csv_error = 0;
    {
        std::ifstream csv(csv_path, std::ios::binary);
        if (!csv)
            csv_error = 1800;
        else if (csv.peek() == std::ifstream::traits_type::eof())
            csv_error = ctx->out_type == 11 ? 1802 : 1801;
    }
    // The script is already open here, so it is closed before the error is returned.
    if (csv_error != 0) {
        script->close();
        return catalogue_error(ctx, csv_error == 1800 ? "SQ1800" : csv_error == 1802 ? "SQ1802" : "SQ1801");
    }

    std::string line = shell_single_quoted(ctx->javapath);
    line += " -classpath ";
    for (const std::string& word : {ctx->classpath, ctx->class_rptfilegen, ctx->user, def_path, csv_path,
                                    without_trailing_slash(ctx->home), pdf_path}) {
        line += shell_single_quoted(word);
        line += ' ';
    }
    line += std::to_string(ctx->out_type);
    line += '\n';
    script->write(line);
    // check_error has the first say about the cause; the SQ1740 text is used only when it leaves
    // the error flag clear.
    if (script->close() != 0) {
        check_error(ctx);
        if (!ctx->error_flag) catalogue_error(ctx, "SQ1740");
        return -1;
    }

    // The shell's own complaints (a missing program, a folder it cannot
    // enter) go to the log too, never to the server's reply stream.
    ChildProgram sh;
    sh.program = "/bin/sh";
    sh.args = {script_path};
    sh.stdout_path = log_path;
    sh.stderr_to_stdout = true;
    run_child(sh);
    return 0;
}
