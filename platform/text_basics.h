// Small text jobs shared by the connector and the report server: trimming,
// splitting, reading numbers, printf-style formatting and hexadecimal.
// Nothing here depends on the process locale.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// memcpy of `n` bytes for the short texts of a row (most are at most 16
// bytes): two copies of a fixed size that may overlap, without a call.
inline void copy_short(char* dst, const char* src, size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        std::memcpy(dst, src, n);
    }
}

// The white space every trimmer of the servers removes.
inline constexpr std::string_view kLineBlanks = " \t\r\n";

// `text` without the characters of `blanks` at either end (a view into
// `text`; empty when nothing else is left).
std::string_view trim_view(std::string_view text, std::string_view blanks = kLineBlanks);

// What happens to the text after `max_items` items.
enum class SplitRest {
    ignored,  // the text after the last stored item's separator is dropped
    in_last,  // the last item runs to the end of the text, separators and all
};

// The items of `text` between occurrences of `sep` (views into `text`).
// Empty items count: "a;;b;" gives "a", "", "b", ""; an empty text gives one
// empty item. At most `max_items` items (none for 0), the rest as `rest`
// says. An empty `sep` gives the whole text as one item.
std::vector<std::string_view> split_view(std::string_view text, std::string_view sep, size_t max_items,
                                         SplitRest rest = SplitRest::ignored);

// Numbers read by the C library's atoi and atof rules, with "." whatever the
// locale: leading white space (" \t\n\v\f\r") is skipped, then one optional
// "+" or "-"; the digits (read_int, read_long) or the decimal number with an
// optional exponent, "inf" or "nan" (read_double) that follow are read and
// anything after them is ignored. A text without them reads 0. Integers out
// of range are held at the nearest end of the range.
int read_int(std::string_view text);
long long read_long(std::string_view text);
double read_double(std::string_view text);

// printf into a string: a short result is formatted on the stack, a long one
// in a heap buffer of its exact size. False (and `out` empty) when the format
// cannot be applied.
bool format_text(std::string& out, const char* fmt, va_list args);

// Hexadecimal through Nettle's base16: two digits a byte, lower case unless
// `upper`.
std::string hex_encode(std::string_view bytes, bool upper = false);
// The bytes of a text of hexadecimal digits (either case, an even count, no
// other character). False, with `out` empty, for anything else.
bool hex_decode(std::string_view text, std::string& out);

// A value written into a reply line: every carriage return and line feed
// becomes a blank, so that no value can end the line or forge the next one.
std::string one_line(std::string_view value);
void make_one_line(std::string& value);
