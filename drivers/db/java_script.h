// The head of the shell scripts that start the outside engines (output
// manager, chart engines): the shell line, the server's environment handed
// on, the language and the working folder.
#pragma once

#include <string_view>

class OutputStream;

// Writes "#!/bin/sh", then for every environment variable in environment
// order except LOGNAME "NAME='value'; export NAME" (the value one single-
// quoted word, so the engine gets it back unchanged), "LANG=x; export LANG"
// when `language` is exactly "de", "es" or "fr", and "cd 'folder'".
// A variable whose name is not a shell name (letters, digits, "_", not
// starting with a digit) is left out: the shell would run such a line as a
// command. Returns 0; a failed write shows when the caller closes `script`.
int set_java_path(OutputStream* script, std::string_view folder, std::string_view language);
