/*
 * Scans statement texts with just enough lexical knowledge (quotes, comments, dollar quotes) to
 * find placeholders and statement ends without parsing SQL. The main pass copies the text into a
 * rewritten form and notes for each output byte where it came from, so that an error position in
 * the backend text can be traced to the caller's text. The check for a procedure block uses the
 * same pass to make sure its body is one statement. No state is kept between calls, and an
 * unclosed quote or comment runs to the end of the text instead of failing.
 */
#include "sql_text.h"

#include <algorithm>
#include <cctype>

namespace sqltext {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Digits may start a placeholder name, so ":1" is found just like ":id".
bool is_name_start(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Skips blanks and comments from `i`; returns the next significant offset.
size_t skip_insignificant(std::string_view t, size_t i) {
    while (i < t.size()) {
        if (is_blank(t[i])) {
            ++i;
        } else if (t.compare(i, 2, "--") == 0) {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (t.compare(i, 2, "/*") == 0) {
            size_t end = t.find("*/", i + 2);
            i = end == std::string_view::npos ? t.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// Length of a PostgreSQL dollar-quote opener "$tag$" at i, or 0.
size_t dollar_tag(std::string_view t, size_t i) {
    if (t[i] != '$') return 0;
    size_t j = i + 1;
    // A digit after the dollar sign means a parameter such as "$1", not a quote. "$$" gives 2 and
    // "$fn$" gives 4.
    if (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) return 0;
    while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '_')) ++j;
    if (j < t.size() && t[j] == '$') return j - i + 1;
    return 0;
}

}  // namespace

size_t skip_blanks(std::string_view text, size_t from) { return skip_insignificant(text, from); }

Scan scan(std::string_view sql, Dialect dialect) {
    Scan s;
    s.rewritten.reserve(sql.size() + 8);
    s.origin.reserve(sql.size() + 9);
    // Output bytes go through here so that rewritten and origin grow in step; adding to one alone
    // would shift each later offset.
    auto put = [&](char c, size_t at) {
        s.rewritten.push_back(c);
        s.origin.push_back(static_cast<uint32_t>(at));
    };
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (is_blank(c)) {
            put(c, i++);
            continue;
        }
        if (sql.compare(i, 2, "--") == 0 || sql.compare(i, 2, "/*") == 0) {
            size_t end = skip_insignificant(sql, i);
            // Keep comments (hints and line structure stay as written).
            while (i < end) put(sql[i], i), ++i;
            continue;
        }
        if (c == ';') {
            size_t next = skip_insignificant(sql, i + 1);
            if (next >= n) break;  // one trailing ";" (and blanks) is dropped
            if (sql[next] == ';') {  // ";;" counts as more text
                s.multiple = true;
                s.second_at = next;
                break;
            }
            s.multiple = true;
            s.second_at = next;
            break;
        }
        // This is set at the first significant byte. A text that starts with a symbol, such as
        // "(", is not empty yet has an empty first_word.
        if (s.empty) {
            s.empty = false;
            size_t j = i;
            while (j < n && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
            s.first_word = upper(sql.substr(i, j - i));
        }
        if (c == '\'' || c == '"') {
            put(c, i++);
            while (i < n) {
                put(sql[i], i);
                if (sql[i] == c) {
                    // A doubled quote is an escaped one: 'it''s' stays a single literal, and a
                    // ":name" after the pair is still quoted text.
                    if (i + 1 < n && sql[i + 1] == c) {
                        ++i;
                        put(sql[i], i);
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (dialect == Dialect::postgresql && c == '$') {
            size_t tag = dollar_tag(sql, i);
            if (tag) {
                std::string_view opener = sql.substr(i, tag);
                size_t close = sql.find(opener, i + tag);
                size_t end = close == std::string_view::npos ? n : close + tag;
                while (i < end) put(sql[i], i), ++i;
                continue;
            }
        }
        // In "a::int" the first colon is followed by a colon and the second preceded by one, so
        // neither matches; in ":=" the "=" starts no name.
        if (c == ':' && i + 1 < n && is_name_start(sql[i + 1]) && (i == 0 || sql[i - 1] != ':')) {
            size_t j = i + 1;
            while (j < n && is_name_char(sql[j])) ++j;
            std::string name = upper(sql.substr(i + 1, j - i - 1));
            auto it = std::find(s.placeholders.begin(), s.placeholders.end(), name);
            // The number is the position in placeholders plus one: ":a + :b + :A" becomes "?1 + ?2
            // + ?1" for SQLite, with the names A and B.
            size_t number = static_cast<size_t>(it - s.placeholders.begin()) + 1;
            if (it == s.placeholders.end()) s.placeholders.push_back(name);
            std::string mark = (dialect == Dialect::postgresql ? "$" : "?") + std::to_string(number);
            // The bytes of the mark all point at the colon, so an error at "$12" is reported where
            // the caller wrote the name.
            for (char m : mark) put(m, i);
            i = j;
            continue;
        }
        if (is_name_char(c)) {
            // Copy a whole word so that "a:b" inside names is not split oddly.
            while (i < n && is_name_char(sql[i])) put(sql[i], i), ++i;
            continue;
        }
        put(c, i++);
    }
    // The extra entry serves errors reported at the very end of the text; after a dropped ";" it
    // holds the offset of that ";".
    s.origin.push_back(static_cast<uint32_t>(std::min(i, n)));
    return s;
}

size_t char_offset(std::string_view text, size_t byte_offset) {
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // adds one.
    for (size_t i = 0; i < byte_offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

std::string leading_words(std::string_view sql, int words) {
    std::string out;
    size_t i = 0;
    for (int w = 0; w < words; ++w) {
        i = skip_insignificant(sql, i);
        size_t j = i;
        while (j < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[j])) || sql[j] == '_')) ++j;
        // Anything but a letter or "_" ends the search, so fewer words may come back: "select 1"
        // asked for two gives "SELECT".
        if (j == i) break;
        if (!out.empty()) out += ' ';
        out += upper(sql.substr(i, j - i));
        i = j;
    }
    return out;
}

bool is_ddl_word(std::string_view w) {
    static constexpr std::string_view kDdl[] = {"CREATE", "DROP",   "ALTER",  "TRUNCATE",
                                                "GRANT",  "REVOKE", "RENAME", "COMMENT"};
    // The comparison is exact, so the word must already be upper case, as scan and leading_words
    // deliver it.
    return std::find(std::begin(kDdl), std::end(kDdl), w) != std::end(kDdl);
}

bool block_call(std::string_view sql, std::string& call, size_t& call_at) {
    size_t i = skip_insignificant(sql, 0);
    if (leading_words(sql.substr(i), 1) != "BEGIN") return false;
    i += 5;
    // The body ends at the last "END" followed only by ";" and blanks.
    size_t end = sql.size();
    while (end > i && (is_blank(sql[end - 1]) || sql[end - 1] == ';')) --end;
    if (end < i + 3 || upper(sql.substr(end - 3, 3)) != "END") return false;
    // This rejects a longer word that merely finishes in "end", as in "BEGIN append;".
    if (end - 3 > i && is_name_char(sql[end - 4])) return false;
    size_t body_end = end - 3;
    size_t b = skip_insignificant(sql, i);
    size_t e = body_end;
    while (e > b && (is_blank(sql[e - 1]) || sql[e - 1] == ';')) --e;
    if (e <= b) return false;
    std::string_view body = sql.substr(b, e - b);
    // One call only: no further ";" outside quotes.
    Scan inner = scan(body, Dialect::postgresql);
    // "BEGIN a(1); b(2); END;" leaves the body "a(1); b(2)", which scan reports as multiple.
    if (inner.multiple || inner.empty) return false;
    call.assign(body);
    // For "BEGIN pay(1); END;" the call is "pay(1)" and its offset is 6.
    call_at = b;
    return true;
}

size_t numeric_literal_length(std::string_view s) {
    auto digit = [&s](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (digit(i)) ++i, ++exponent;
        // An exponent without digits voids the whole literal: "1e" gives 0, not 1, while "-1.5e3x"
        // gives 6 and ".5" gives 2.
        if (exponent == 0) return 0;
    }
    return i;
}

}  // namespace sqltext
