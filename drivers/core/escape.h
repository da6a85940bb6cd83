// Escapers, one per output format the server writes into.
//
// Each is pure: it takes a text and returns the text as it must stand in its
// place of the output, never failing and never touching anything else. Use
// them on every value that comes from the database, a run parameter or a
// request where it lands in a page; texts the report designer wrote (titles,
// style texts, the writers' own tags) are written as given.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

// HTML text content (between tags): '&', '<' and '>' become entities, and
// both quote characters too, so the result is also safe inside a quoted
// attribute value. Entities are written with their ';' ("&lt;").
std::string html_escape_text(std::string_view text);

// The same text without a copy where it can: `text` itself when nothing in
// it needs escaping, else `scratch` (replaced) holding the escaped text. The
// result lives as long as both arguments.
std::string_view html_escaped_view(std::string_view text, std::string& scratch);

// A fetched value as it stands in a data cell, produced in one pass: each
// "&semi" (the travelling form of ';') shown as ';', everything else escaped
// as html_escape_text does. `write` receives consecutive pieces of the
// result (runs of the value itself and the replacements), so a caller can
// copy straight into its output. Same bytes as
// html_escape_text(show_semicolons(text)).
namespace escape_detail {
// The bytes a data cell's text cannot carry as they are.
struct CellSpecials {
    bool at[256] = {};
    constexpr CellSpecials() {
        at[static_cast<unsigned char>('&')] = at[static_cast<unsigned char>('<')] = true;
        at[static_cast<unsigned char>('>')] = at[static_cast<unsigned char>('"')] = true;
        at[static_cast<unsigned char>('\'')] = true;
    }
};
inline constexpr CellSpecials kCellSpecials{};
}  // namespace escape_detail

template <class Write>
void html_cell_text_pieces(std::string_view text, Write&& write) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t run = 0;
    for (size_t i = 0;; ++i) {
        // Plain bytes are only looked up, never compared one by one.
        while (i < n && !escape_detail::kCellSpecials.at[static_cast<unsigned char>(p[i])]) ++i;
        if (i == n) break;
        std::string_view entity;
        switch (p[i]) {
        case '&':
            if (n - i >= 5 && p[i + 1] == 's' && p[i + 2] == 'e' && p[i + 3] == 'm' && p[i + 4] == 'i') {
                write(std::string_view(p + run, i - run));
                write(std::string_view(";", 1));
                i += 4;
                run = i + 1;
                continue;
            }
            entity = "&amp;";
            break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        default: entity = "&#39;"; break;
        }
        write(std::string_view(p + run, i - run));
        write(entity);
        run = i + 1;
    }
    write(std::string_view(p + run, n - run));
}

// The same text written into `dst`, which must have room for
// 6 * text.size() bytes (the longest replacement, "&quot;", per byte): the
// bytes are looked at and copied in one pass. Returns the length written.
inline size_t html_cell_text_into(char* dst, std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    const bool* special = escape_detail::kCellSpecials.at;
    auto at = [&](size_t k) { return special[static_cast<unsigned char>(p[k])]; };
    char* o = dst;
    size_t i = 0;
    for (;;) {
        // Runs of plain bytes go four at a time: four lookups, one test.
        while (n - i >= 4 && !(at(i) | at(i + 1) | at(i + 2) | at(i + 3))) {
            std::memcpy(o, p + i, 4);
            o += 4;
            i += 4;
        }
        if (i == n) break;
        const char c = p[i++];
        if (!special[static_cast<unsigned char>(c)]) {
            *o++ = c;
            continue;
        }
        switch (c) {
        case '&':
            if (n - i >= 4 && p[i] == 's' && p[i + 1] == 'e' && p[i + 2] == 'm' && p[i + 3] == 'i') {
                *o++ = ';';
                i += 4;
            } else {
                std::memcpy(o, "&amp;", 5);
                o += 5;
            }
            break;
        case '<': std::memcpy(o, "&lt;", 4); o += 4; break;
        case '>': std::memcpy(o, "&gt;", 4); o += 4; break;
        case '"': std::memcpy(o, "&quot;", 6); o += 6; break;
        default: std::memcpy(o, "&#39;", 5); o += 5; break;
        }
    }
    return static_cast<size_t>(o - dst);
}

// HTML attribute value written without quotes (the writers' style, as in
// <TD BGCOLOR=red>): everything html_escape_text escapes, and every byte that
// would end an unquoted value (blank, tab, CR, LF, FF, '=' and '`') as a
// numeric character reference.
std::string html_escape_attr(std::string_view text);

// The inside of a JavaScript string quoted with ' or " (as in
// document.writeln('...')), itself standing inside an HTML <SCRIPT> block:
// '\\', both quotes, CR and LF are backslash-escaped, other control bytes
// written as \xNN, and '<' '>' '&' as \x3C \x3E \x26 so that the text can
// never close the script block ("</SCRIPT>") or open a comment.
std::string js_string_escape(std::string_view text);

// A URL query value: every byte except the unreserved ones (letters,
// digits, "-", "_", "." and "~") written as "%XX" (upper-case hexadecimal),
// so that the value can neither end its parameter nor the URL.
std::string url_encode(std::string_view text);

// One CSV field (RFC 4180 quoting within our delimiter setting).
// A field holding the delimiter (as a substring), a double quote, a CR or a
// LF is put between double quotes with every double quote doubled. Any other
// field is written unchanged, or between double quotes when `quote_all` is
// set. With an empty delimiter nothing is quoted for its content (the output
// is then no CSV at all, but a plain concatenation the caller asked for);
// `quote_all` still applies (and then doubles quotes too).
std::string csv_escape_field(std::string_view field, std::string_view delimiter, bool quote_all);

// True when `field` must be quoted under the rule of csv_escape_field.
bool csv_field_needs_quotes(std::string_view field, std::string_view delimiter);

// The bytes that make a field quoted under csv_escape_field's rule with the
// one-byte delimiter `delimiter`: the delimiter, '"', CR and LF.
struct CsvSpecials {
    explicit CsvSpecials(char delimiter);
    char delimiter;
    bool at[256];
};

// `field` as csv_escape_field(field, delimiter, quote_all) gives it, written
// into `dst`, the quoting decided while the bytes are copied (the field is
// read once). `dst` must have room for 2 * field.size() + 2 bytes. Returns
// the number of bytes written.
size_t csv_field_into(char* dst, std::string_view field, const CsvSpecials& specials, bool quote_all);
