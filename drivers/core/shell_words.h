// Texts written into generated shell scripts as one shell word each, so
// that no character of a value ends the quoting or is read by the shell.
#pragma once

#include <string>
#include <string_view>

// 'text' with every ' written as '\'' (close, escaped quote, reopen).
std::string shell_single_quoted(std::string_view text);

// "text" with every ", \, $ and ` preceded by a backslash (the form of
// the double-quoted words in the engines' command lines).
std::string shell_double_quoted(std::string_view text);
