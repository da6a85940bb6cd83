#include "render/escape.h"

#include <cstdio>

namespace {

// A numeric character reference for one byte, "&#NN;".
void append_char_ref(std::string& out, unsigned char c) {
    char ref[8];
    std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(c));
    out += ref;
}

}  // namespace

// --- HTML text

std::string html_escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;   // would start an entity
        case '<': out += "&lt;"; break;    // would start a tag
        case '>': out += "&gt;"; break;    // would end a tag we are inside of
        case '"': out += "&quot;"; break;  // would end a "..." attribute value
        case '\'': out += "&#39;"; break;  // would end a '...' attribute value
        default: out += c;
        }
    }
    return out;
}

// --- HTML attribute value, unquoted

std::string html_escape_attr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // An unquoted value ends at white space and at '>'; '=' and '`' are
        // refused there by the HTML grammar and confuse old parsers.
        case ' ': case '\t': case '\r': case '\n': case '\f': case '=': case '`':
            append_char_ref(out, static_cast<unsigned char>(c));
            break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// --- JavaScript string

std::string js_string_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;  // the escape character itself
        case '\'': out += "\\'"; break;   // would end a '...' string
        case '"': out += "\\\""; break;   // would end a "..." string
        case '\n': out += "\\n"; break;   // a line end inside a string is a syntax error
        case '\r': out += "\\r"; break;
        // The string stands inside <SCRIPT>: "</SCRIPT>" or "<!--" in it
        // would end or hide the block whatever the quotes say; '&' is kept
        // from forming entities in pages parsed as XHTML.
        case '<': out += "\\x3C"; break;
        case '>': out += "\\x3E"; break;
        case '&': out += "\\x26"; break;
        default:
            if (u < 0x20 || u == 0x7F) {  // other control bytes: invisible, some end lines
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// --- CSV field

bool csv_field_needs_quotes(std::string_view field, std::string_view delimiter) {
    // Without a delimiter there are no fields to keep apart.
    if (delimiter.empty()) return false;
    // A delimiter inside would split the field; a quote would be read as the
    // start or end of a quoted field; CR and LF would end the record
    // (RFC 4180, 2.6).
    return field.find(delimiter) != std::string_view::npos ||
           field.find_first_of("\"\r\n") != std::string_view::npos;
}

std::string csv_escape_field(std::string_view field, std::string_view delimiter, bool quote_all) {
    if (!quote_all && !csv_field_needs_quotes(field, delimiter)) return std::string(field);
    std::string out;
    out.reserve(field.size() + 8);
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';  // inside quotes a quote is written twice (RFC 4180, 2.7)
        out += c;
    }
    out += '"';
    return out;
}
