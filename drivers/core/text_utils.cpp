// Text splitting, trimming and escaping.
#include "core/text_utils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <vector>

#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"

namespace {

// Byte length of the character at `p` in the process locale (at least 1).
size_t char_len(const char* p) {
    // A fresh state makes every call independent of earlier ones. Invalid or cut-off sequences and
    // the NUL itself (length 0) count as one byte, so a caller that steps by the result always
    // moves on.
    std::mbstate_t state{};
    size_t n = std::mbrlen(p, MB_CUR_MAX, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n < 1) return 1;
    return n;
}

// The splitting frame: `find` gives the separator that ends the item starting
// at `p` (or nullptr) and the length to skip behind it; `cut` gives how many
// of its bytes become NUL.
template <typename Find>
int split(char* text, int* count, char** items, int limit, Find find) {
    *count = 0;
    // The loop stores an item before it looks at the limit, so a limit below 1 has to be turned
    // away here.
    if (!text || limit <= 0) return 0;
    char* p = text;
    for (;;) {
        // The start is stored before the search for its end. That is why an empty text gives one
        // item and a separator at the very end gives a final empty one.
        items[(*count)++] = p;
        size_t skip = 0, cut = 0;
        char* sep = find(p, skip, cut);
        if (!sep) break;
        std::memset(sep, 0, cut);
        p = sep + skip;
        // Tested after the cut, so that the last stored item is still terminated. "a;b;c" with
        // limit 2 gives "a" and "b", and "c" is dropped.
        if (*count >= limit) break;
    }
    return 0;
}

// The parameter-list split: first item up to the first blank, later items
// from each '&' of " &"; `first_blank` and `next_amp` do the searches.
template <typename FirstBlank, typename NextAmp>
int split_par_car(char* text, int* count, char** items, int limit, FirstBlank first_blank, NextAmp next_amp) {
    *count = 0;
    if (!text || limit <= 0) return 0;
    items[(*count)++] = text;
    char* blank = first_blank(text);
    // Without a blank the whole text is the first item, even if it contains '&'.
    if (!blank) return 0;
    *blank = '\0';
    char* p = blank + 1;
    while (*p == ' ') ++p;
    while (*count < limit) {
        // In "file &a=1 &b=2" the second item starts at "&a=1". Nothing checks for the '&' here,
        // so "file x" gives "x" as second item and "file " gives an empty one.
        items[(*count)++] = p;
        char* sep = next_amp(p);
        if (!sep) break;
        // the blank of " &" and every blank directly before it end the item
        char* q = sep;
        while (q >= p && *q == ' ') *q-- = '\0';
        // Only the blanks were cut, so the next item keeps its leading '&'. The backward loop
        // stops at `p` and cannot run into the item before.
        p = sep + 1;
        if (*count >= limit) break;
    }
    return 0;
}

}  // namespace

int setargs(char* text, int* count, char** items, int limit) {
    return split(text, count, items, limit, [](char* p, size_t& skip, size_t& cut) {
        skip = cut = 1;
        return std::strchr(p, ';');
    });
}

// Quotes are counted anew from the start of each item. This agrees with a count over the whole
// text, because a separator is accepted only with an even number of quotes before it. With '"' as
// quote, a;"b;c";d gives three items.
int getargs3(char* text, int* count, char** items, int limit, char quote) {
    return split(text, count, items, limit, [quote](char* p, size_t& skip, size_t& cut) {
        skip = cut = 1;
        return get_next_char(p, ';', quote);
    });
}

int get_param(char* text, int* count, char** items, int limit) {
    return split(text, count, items, limit, [](char* p, size_t& skip, size_t& cut) {
        skip = cut = 1;
        return std::strchr(p, ' ');
    });
}

int get_list(char* text, int* count, char** items, int limit, int sep) {
    return split(text, count, items, limit, [sep](char* p, size_t& skip, size_t& cut) {
        // The separator's own byte length is both cut and skipped, so no trailing byte of a
        // multibyte separator is left at the start of the next item. The 1 is a filler that split
        // ignores when nothing is found.
        char* at = mbchr(p, sep);
        skip = cut = at ? char_len(at) : 1;
        return at;
    });
}

int get_list3(char* text, int* count, char** items, int limit, int sep, char quote) {
    return split(text, count, items, limit, [sep, quote](char* p, size_t& skip, size_t& cut) {
        char* at = get_next_char(p, sep, quote);
        skip = cut = at ? char_len(at) : 1;
        return at;
    });
}

int get_delimiter_list(char* text, int* count, char** items, int limit, const char* delim) {
    size_t n = delim ? std::strlen(delim) : 0;
    return split(text, count, items, limit, [delim, n](char* p, size_t& skip, size_t& cut) -> char* {
        // strstr finds an empty pattern at once and the split would never move on. A null or empty
        // delimiter therefore leaves the whole text as one item.
        if (n == 0) return nullptr;
        skip = cut = n;
        return std::strstr(p, delim);
    });
}

int get_list2(char* text, int* count, char** items, int limit, const char* delim) {
    size_t n = delim ? std::strlen(delim) : 0;
    return split(text, count, items, limit, [delim, n](char* p, size_t& skip, size_t& cut) -> char* {
        if (n == 0) return nullptr;
        // With "||" the text "a||b" becomes a, NUL, |, b: the items are still "a" and "b", but the
        // second bar stays in the buffer between them.
        skip = n;
        cut = 1;
        return std::strstr(p, delim);
    });
}

int get_par_car_list(char* text, int* count, char** items, int limit) {
    return split_par_car(
        text, count, items, limit, [](char* p) { return std::strchr(p, ' '); },
        [](char* p) { return std::strstr(p, " &"); });
}

// As in getargs3, the quote count starts again at each item, here for the blank as well as for "
// &".
int get_par_car_list3(char* text, int* count, char** items, int limit, char quote) {
    return split_par_car(
        text, count, items, limit, [quote](char* p) { return get_next_char(p, ' ', quote); },
        [quote](char* p) { return get_next_str(p, " &", quote); });
}

// Walking by whole characters keeps a trailing byte of a multibyte character from being taken for
// `c`. The walk ends at the NUL, so a search for 0 finds nothing, unlike strchr.
char* mbchr(const char* text, int c) {
    if (!text) return nullptr;
    if (c < 0) c &= 0xff;  // a plain char above 127 passed as int
    std::mbstate_t state{};
    wchar_t wc_target = 0;
    // btowc gives WEOF when the byte is no complete character in this locale. The wide comparison
    // below is then ruled out and only one-byte characters can match.
    if (c < 256) wc_target = std::btowc(c);
    for (const char* p = text; *p;) {
        size_t n = char_len(p);
        if (n == 1) {
            if (c < 256 && static_cast<unsigned char>(*p) == static_cast<unsigned>(c)) return const_cast<char*>(p);
        } else if (c >= 256) {
            // The high part of `c` is the first byte: 41377 is 161 * 256 + 161 and matches the
            // bytes 161, 161.
            if (n == 2 && static_cast<unsigned char>(p[0]) == static_cast<unsigned>(c / 256) &&
                static_cast<unsigned char>(p[1]) == static_cast<unsigned>(c % 256))
                return const_cast<char*>(p);
        } else {
            // A multibyte character matches a one-byte `c` only if both decode to the same wide
            // character.
            wchar_t wc = 0;
            state = {};
            if (std::mbrtowc(&wc, p, n, &state) == n && wc_target != static_cast<wchar_t>(WEOF) &&
                wc == wc_target)
                return const_cast<char*>(p);
        }
        // never step over the terminating NUL
        size_t step = 0;
        while (step < n && p[step]) ++step;
        p += step ? step : 1;
    }
    return nullptr;
}

// A candidate is accepted when an even number of quote bytes lies between `text` and it. In
// "a;b";c with '"' as quote, the ';' at index 2 has one quote before it and is rejected, the one
// at index 5 has two and is returned. After an opening quote that is never closed nothing is
// found.
char* get_next_char(const char* text, int c, char quote) {
    if (!text) return nullptr;
    const char* from = text;
    while (*from) {
        char* cand = mbchr(from, c);
        if (!cand) return nullptr;
        int quotes = 0;
        // Counting restarts at `text`, not at `from`: the parity needs the quotes before the
        // rejected candidates too.
        for (const char* q = text; q < cand; ++q)
            if (*q == quote) ++quotes;
        if (quotes % 2 == 0) return cand;
        from = cand + char_len(cand);
    }
    return nullptr;
}

char* get_next_str(const char* text, const char* pattern, char quote) {
    // An empty pattern is refused because strstr would report it at every position.
    if (!text || !pattern || !*pattern) return nullptr;
    const char* from = text;
    while (*from) {
        const char* cand = std::strstr(from, pattern);
        if (!cand) return nullptr;
        int quotes = 0;
        for (const char* q = text; q < cand; ++q)
            if (*q == quote) ++quotes;
        if (quotes % 2 == 0) return const_cast<char*>(cand);
        // One byte further, not the pattern's length, so that an occurrence overlapping the
        // rejected one is still examined.
        from = cand + 1;
    }
    return nullptr;
}

char* remove_white(char* src, char* dst) {
    if (!src || !*src) {
        // If `dst` is `src`, it is already empty or null and needs no write.
        if (dst && dst != src) *dst = '\0';
        return dst;
    }
    std::string_view all(src, std::strlen(src));
    std::string_view kept = trim_view(all);
    // An all-blank text gives an empty view whose pointer is not relied on; offset 0 then empties
    // `src` from its start.
    size_t begin = kept.empty() ? 0 : static_cast<size_t>(kept.data() - src);
    src[begin + kept.size()] = '\0';
    // memmove because `dst` may overlap `src`; the extra byte is the NUL. For two blanks, "ab" and
    // a blank, `begin` is 2, the NUL goes to src[4] and three bytes are moved. With a null `dst`
    // only the end is trimmed and leading blanks stay.
    if (dst) std::memmove(dst, src + begin, kept.size() + 1);
    return dst;
}

std::string remove_white(std::string_view text) { return std::string(trim_view(text)); }

// The trimmed copy is complete before the assignment overwrites the text it was read from.
void remove_white_in_place(std::string& text) { text = remove_white(std::string_view(text)); }

int remove_semicolon(char* text) {
    if (!text) return 0;
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == ';') text[len - 1] = '\0';
    return 0;
}

int remove_semicolon(std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
    return 0;
}

// The escape contains no ';' itself, so an escaped value stays one item when the list around it is
// split.
std::string& htmlEscSpecCharsemi(std::string& text) {
    if (text.find(';') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == ';')
            out += "&semi";
        else
            out += c;
    }
    text.swap(out);
    return text;
}

std::string& removesemibyfix(std::string& text) { return htmlEscSpecCharsemi(text); }

// Five bytes shrink to one, so the write position never passes the read position and no second
// buffer is needed. strncmp stops at the NUL, so a cut-off "&sem" at the end is copied as it is.
char* htmlEscSpecChar3(char* text) {
    if (!text) return text;
    char* w = text;
    for (const char* r = text; *r;) {
        if (std::strncmp(r, "&semi", 5) == 0) {
            *w++ = ';';
            r += 5;
        } else {
            *w++ = *r++;
        }
    }
    *w = '\0';
    return text;
}

char* replacesemibyfix(char* text) {
    if (!text || !*text) return text;
    return htmlEscSpecChar3(text);
}

std::string& replacesemibyfix(std::string& text) {
    size_t pos = text.find("&semi");
    if (pos == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    while (pos != std::string::npos) {
        // Copies the run between two escapes. For "a&semib" `pos` is 1, the run is "a", `from`
        // becomes 6 and the final append adds "b".
        out.append(text, from, pos - from);
        out += ';';
        from = pos + 5;
        pos = text.find("&semi", from);
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
    return text;
}

// Each source character is translated once, so the '&' of an inserted escape is not escaped again:
// a<b; becomes a&ltb&semi.
std::string htmlEscSpecChar(std::string_view src) {
    std::string out;
    out.reserve(src.size());
    for (char c : src) {
        switch (c) {
            case '<': out += "&lt"; break;
            case '>': out += "&gt"; break;
            case '"': out += "&quot"; break;
            case '&': out += "&amp"; break;
            case ';': out += "&semi"; break;
            default: out += c;
        }
    }
    return out;
}

char* htmlEscSpecChar(const char* src, char* dst) {
    if (!dst) return dst;
    // The result is complete before `dst` is written, so here the two buffers may overlap.
    std::string out = htmlEscSpecChar(std::string_view(src ? src : ""));
    std::memcpy(dst, out.c_str(), out.size() + 1);
    return dst;
}

// Unlike the form without a size, this one writes while it reads, so `src` and `dst` must not
// overlap. A size of 0 leaves `dst` untouched, without even a NUL.
char* htmlEscSpecChar(const char* src, char* dst, size_t dst_size) {
    if (!dst || dst_size == 0) return dst;
    size_t used = 0;
    for (const char* p = src ? src : ""; *p; ++p) {
        char one[2] = {*p, '\0'};
        std::string piece = htmlEscSpecChar(std::string_view(one, 1));
        // The 1 keeps room for the NUL. For ab< a size of 6 holds "ab&lt" (2 + 3 + 1), while a
        // size of 5 stops at "ab". Escapes go in whole or not at all.
        if (used + piece.size() + 1 > dst_size) break;
        std::memcpy(dst + used, piece.data(), piece.size());
        used += piece.size();
    }
    dst[used] = '\0';
    return dst;
}

// `out` must have room for 7 bytes. The fields are converted before their number is checked, so
// after a -1 for a wrong number `out` may already be partly overwritten.
int date_convert(const char* text, unsigned char* out) {
    if (!text || !out) {
        std::printf("Error when converting date: Memory is not allocated!\n");
        std::fflush(stdout);
        return -1;
    }
    std::string work = remove_white(std::string_view(text));
    // fields are the runs between blanks, '-' and ':'
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < work.size()) {
        while (i < work.size() && std::strchr(" -:", work[i])) ++i;
        if (i >= work.size()) break;
        size_t j = i;
        while (j < work.size() && !std::strchr(" -:", work[j])) ++j;
        fields.push_back(work.substr(i, j - i));
        i = j;
    }
    // The bound of 6 keeps surplus fields from being written past out[6]; the switch on the field
    // count then rejects them.
    for (size_t f = 0; f < fields.size() && f < 6; ++f) {
        long v = read_int(fields[f]);
        switch (f) {
            case 0:
                // 2004 gives 2004 / 100 + 100 = 120 and 2004 % 100 + 100 = 104.
                out[0] = static_cast<unsigned char>(v / 100 + 100);
                out[1] = static_cast<unsigned char>(v % 100 + 100);
                break;
            case 1: out[2] = static_cast<unsigned char>(v); break;
            case 2: out[3] = static_cast<unsigned char>(v); break;
            // Fields 3 to 5 go to out[4] to out[6], each one higher: 13:45:30 is stored as 14, 46,
            // 31.
            default: out[f + 1] = static_cast<unsigned char>(v + 1); break;
        }
    }
    switch (fields.size()) {
        // A missing time part means zero, which is stored as 1 in this format. A lone hour (four
        // fields) is refused.
        case 3: out[4] = out[5] = out[6] = 1; break;
        case 5: out[6] = 1; break;
        case 6: break;
        default:
            std::printf("Date Format Error, only %d columns!\n", static_cast<int>(fields.size()));
            std::fflush(stdout);
            return -1;
    }
    return 0;
}

double c_strtod(const char* text, char** end) {
    // Created at the first call and kept for the life of the process. In a locale with a decimal
    // comma plain strtod would read "1.5" as 1; it is used only if the C locale object cannot be
    // created.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c_locale) return std::strtod(text, end);
    return strtod_l(text, end, c_locale);
}

double c_atof(const char* text) { return text ? c_strtod(text, nullptr) : 0.0; }

int close_file(RunContext* ctx, std::unique_ptr<OutputStream>* stream) {
    if (!stream || !*stream) return 0;
    // errno still tells why an earlier buffered write failed
    int rc = (*stream)->close();
    stream->reset();
    if (rc == 0) return 0;
    if (check_error(ctx) != 0) return -1;
    // A failed write or close is an error even when errno says nothing.
    errno = EIO;
    return check_error(ctx);
}

std::vector<std::string> split_items(std::string_view text, char sep, size_t max_items) {
    // The items are views into `text`. The address test below tells an empty item at the very end
    // from one further forward, which is kept. The return copies them into strings, so the result
    // does not depend on `text`.
    std::vector<std::string_view> items = split_view(text, std::string_view(&sep, 1), max_items);
    // An empty text, or the separator that ends it, adds no empty item.
    if (!items.empty() && items.back().empty() && items.back().data() == text.data() + text.size())
        items.pop_back();
    return std::vector<std::string>(items.begin(), items.end());
}

bool read_bounded(std::string_view item, NumberRange range, int* out) {
    long long v = read_long(item);
    // The comparison is done in 64 bits before the narrowing cast, so 4294967297 is refused and
    // not wrapped to 1. The int limits apply even if the caller's range is wider.
    if (v < range.low || v > range.high || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

bool read_number_list(std::string_view text, char sep, size_t max_items, const std::vector<NumberRange>& ranges,
                      std::vector<int>* out, size_t* bad) {
    out->clear();
    std::vector<std::string_view> items = split_view(text, std::string_view(&sep, 1), max_items);
    if (!items.empty() && items.back().empty() && items.back().data() == text.data() + text.size())
        items.pop_back();
    const NumberRange any{INT_MIN, INT_MAX};
    for (size_t i = 0; i < items.size(); ++i) {
        int v = 0;
        // The ranges repeat over the items: with two of them, items 0, 2, 4 use the first and 1,
        // 3, 5 the second. The test for an empty list comes first because the modulo would
        // otherwise divide by zero.
        if (!read_bounded(items[i], ranges.empty() ? any : ranges[i % ranges.size()], &v)) {
            if (bad) *bad = i;
            return false;
        }
        out->push_back(v);
    }
    return true;
}

// For the user O'Neil the text x='%CURR_USER%' becomes x='O''Neil'.
int sub_macro(const std::string& user, std::string& text) {
    // At each place the quoted forms are tried first, so that the bare forms
    // do not eat their inside; one pass from left to right, so that an
    // inserted name is never searched again.
    static const char* const quoted[] = {"'%CURR_USER%'", "'$CURR_USER$'", "'$curr_user$'"};
    static const char* const bare[] = {"%CURR_USER%", "$CURR_USER$", "$curr_user$"};
    if (text.find("CURR_USER") == std::string::npos && text.find("curr_user") == std::string::npos) return 0;
    // Inside quotes the name is a literal's text: each "'" in it is doubled.
    std::string doubled;
    for (char c : user) {
        if (c == '\'') doubled += '\'';
        doubled += c;
    }
    // Outside quotes the name stands bare: only a name the one name rule
    // accepts is put there (any other leaves the macro as it is).
    const bool bare_allowed = valid_name_component(user);
    std::string out;
    out.reserve(text.size());
    bool in_quotes = false;
    size_t i = 0;
    auto at = [&text, &i](std::string_view macro) { return std::string_view(text).substr(i).starts_with(macro); };
    while (i < text.size()) {
        bool done = false;
        for (const char* m : quoted) {
            if (!at(m)) continue;
            // Both quotes of the form are consumed together and written again, so `in_quotes`
            // needs no change here.
            out += "'" + doubled + "'";
            i += std::strlen(m);
            done = true;
            break;
        }
        if (done) continue;
        for (const char* m : bare) {
            if (!at(m)) continue;
            // A macro with other text around it inside a literal, as in 'by %CURR_USER%', still
            // needs the doubled name.
            if (in_quotes)
                out += doubled;
            else
                out += bare_allowed ? user : std::string(m);
            // The macro is stepped over even when it was written back unchanged.
            i += std::strlen(m);
            done = true;
            break;
        }
        if (done) continue;
        // A doubled quote inside a literal flips the state twice and so leaves it as it was.
        if (text[i] == '\'') in_quotes = !in_quotes;
        out += text[i++];
    }
    text = std::move(out);
    return 0;
}

std::string& get_base_name(std::string& text) {
    // Each kind of separator is cut once, at its first occurrence, and the order matters: "C:\a/b"
    // becomes "a/b" and then "b", but "C:\a\b" ends as "a\b".
    for (char separator : {'\\', '/', ':'}) {
        size_t cut = text.find(separator);
        if (cut != std::string::npos) text.erase(0, cut + 1);
    }
    // The view points into `text`, so it is copied to a new string before the assignment.
    text = std::string(trim_view(text));
    return text;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    // ASCII letters only, whatever the process locale.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // Equal lengths are also what keeps b[i] within `b` in the loop.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

std::string& delimitSpecialChar(std::string_view text, std::string& out, std::string_view pattern,
                                std::string_view insert) {
    // `out` is emptied before `text` is read, so `text` must not be a view of `out`.
    out.clear();
    // An empty pattern would be found again and again at the same place without `start` moving.
    if (pattern.empty()) {
        out.assign(text);
        return out;
    }
    size_t start = 0;
    // The search resumes behind the whole pattern, so occurrences do not overlap: "aaa" with
    // pattern "aa" and insert "-" gives "-aaa".
    for (size_t hit; (hit = text.find(pattern, start)) != std::string_view::npos;
         start = hit + pattern.size()) {
        out.append(text.substr(start, hit - start));
        out.append(insert);
        out.append(pattern);
    }
    out.append(text.substr(start));
    return out;
}

int undelimite(const char* text, std::string& out, std::string_view replacement, char quote) {
    if (!text) return -1;
    std::string_view t(text);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (t.size() < 2 || t.front() != quote || t.back() != quote) {
        out.assign(t);
        return 0;
    }
    std::string_view inside = t.substr(1, t.size() - 2);
    // `text` must not point into `out`, which is emptied while `inside` is still to be read.
    // 'it''s' with quote ' and replacement \' gives it\'s.
    out.clear();
    for (size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == quote) {
            out.append(replacement);  // the first of a doubled pair; its partner is skipped
            ++i;
        } else {
            out += inside[i];
        }
    }
    return 0;
}

// Later '=' signs belong to the value: "a=b=c" gives "b=c". The result points into `line` and must
// not outlive it.
std::string_view value_of(std::string_view line) {
    size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}
