/*
 * Copies a text once into a pair of quotes and escapes on the way: it's becomes 'it'\''s' in the
 * single form, a$b becomes "a\$b" in the double form.
 */
#include "core/shell_words.h"

std::string shell_single_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string shell_double_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Inside double quotes the shell still reads these four.
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}
