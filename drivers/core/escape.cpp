#include "core/escape.h"

#include <cstdio>
#include <cstring>

namespace {

// A numeric character reference for one byte, "&#NN;".
void append_char_ref(std::string& out, unsigned char c) {
    char ref[8];
    std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(c));
    out += ref;
}

}  // namespace

// --- HTML text

namespace {

// The bytes html_escape_text replaces.
constexpr bool html_text_special(char c) {
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

// Position of the first byte to escape, or text.size().
size_t first_html_special(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (html_text_special(text[i])) return i;
    return text.size();
}

// Appends the escaped text, from `start` on (the bytes before it need no
// escaping).
void append_html_escaped(std::string& out, std::string_view text, size_t start) {
    out.append(text.data(), start);
    size_t run = start;  // start of the bytes copied unchanged
    for (size_t i = start; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
        case '&': entity = "&amp;"; break;   // would start an entity
        case '<': entity = "&lt;"; break;    // would start a tag
        case '>': entity = "&gt;"; break;    // would end a tag we are inside of
        case '"': entity = "&quot;"; break;  // would end a "..." attribute value
        case '\'': entity = "&#39;"; break;  // would end a '...' attribute value
        default: continue;
        }
        out.append(text.data() + run, i - run);
        out += entity;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

}  // namespace

std::string html_escape_text(std::string_view text) {
    size_t first = first_html_special(text);
    if (first == text.size()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    append_html_escaped(out, text, first);
    return out;
}

std::string_view html_escaped_view(std::string_view text, std::string& scratch) {
    size_t first = first_html_special(text);
    if (first == text.size()) return text;
    scratch.clear();
    append_html_escaped(scratch, text, first);
    return scratch;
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
    if (delimiter.size() == 1) {  // the usual case: one pass over the field
        const char d = delimiter[0];
        for (char c : field)
            if (c == d || c == '"' || c == '\r' || c == '\n') return true;
        return false;
    }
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

CsvSpecials::CsvSpecials(char d) : delimiter(d), at{} {
    at[static_cast<unsigned char>(d)] = true;
    at[static_cast<unsigned char>('"')] = true;
    at[static_cast<unsigned char>('\r')] = true;
    at[static_cast<unsigned char>('\n')] = true;
}

size_t csv_field_into(char* dst, std::string_view field, const CsvSpecials& specials, bool quote_all) {
    const char* p = field.data();
    const size_t n = field.size();
    size_t i = 0;
    if (!quote_all) {
        // Copied as it is up to the first byte that asks for quotes; most
        // fields have none.
        for (; i < n; ++i) {
            const char c = p[i];
            if (specials.at[static_cast<unsigned char>(c)]) break;
            dst[i] = c;
        }
        if (i == n) return n;
        std::memmove(dst + 1, dst, i);  // room for the opening quote
    }
    dst[0] = '"';
    char* o = dst + 1 + i;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == '"') *o++ = '"';  // inside quotes a quote is written twice
        *o++ = c;
    }
    *o++ = '"';
    return static_cast<size_t>(o - dst);
}

std::string url_encode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}
