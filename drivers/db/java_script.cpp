/*
 * Writes the process environment out as shell assignments at the head of a script, so that a
 * program started from it sees the server's own variables. Names are filtered and values quoted,
 * because both become shell source text.
 */
#include "db/java_script.h"

#include <cstring>
#include <string>

#include "core/output_stream.h"
#include "core/shell_words.h"

extern char** environ;

namespace {

bool shell_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool ok = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int set_java_path(OutputStream* script, std::string_view folder, std::string_view language) {
    script->write("#!/bin/sh\n");
    for (char** env = environ; env && *env; ++env) {
        std::string_view entry(*env);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = entry.substr(0, eq);
        if (name == "LOGNAME" || !shell_name(name)) continue;
        std::string line(name);
        line += '=';
        line += shell_single_quoted(entry.substr(eq + 1));
        line += "; export ";
        line += name;
        line += '\n';
        script->write(line);
    }
    // These lines follow the environment, so they override a LANG handed on from the server; for
    // other languages the inherited LANG, if there is one, stays in force.
    if (language == "de" || language == "es" || language == "fr") {
        script->write("LANG=");
        script->write(language);
        script->write("; export LANG\n");
    }
    script->write("cd " + shell_single_quoted(folder) + "\n");
    return 0;
}
