/*
 * Trims, splits, reads and formats short texts without asking the process locale. The number
 * readers share number_start for blanks and sign; read_int narrows what read_long gives, and both
 * hold an overflow at the end of the range. trim_view and split_view hand out views, so the text
 * they were given must outlive the result. The hexadecimal pair goes through Nettle, with the
 * digits checked before the decoder runs.
 */
#include "text_basics.h"

#include <nettle/base16.h>

#include <charconv>
#include <climits>
#include <cstdio>

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Position after the white space and the one optional sign of an atoi-style
// number; `negative` tells the sign.
size_t number_start(std::string_view text, bool& negative) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return i;
}

}  // namespace

std::string_view trim_view(std::string_view text, std::string_view blanks) {
    size_t b = text.find_first_not_of(blanks);
    // With nothing but blanks there is no first kept character, and npos must not reach substr,
    // which would throw.
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(blanks);
    return text.substr(b, e - b + 1);
}

std::vector<std::string_view> split_view(std::string_view text, std::string_view sep, size_t max_items,
                                         SplitRest rest) {
    std::vector<std::string_view> items;
    if (max_items == 0) return items;
    if (sep.empty()) {
        items.push_back(text);
        return items;
    }
    size_t from = 0;
    for (;;) {
        size_t at = text.find(sep, from);
        // With "a;b;c", ";" and max_items 2, the second round is the last: in_last stores "b;c",
        // while ignored stores "b" and drops "c".
        bool last = items.size() + 1 == max_items;
        if (at == std::string_view::npos || (last && rest == SplitRest::in_last)) {
            items.push_back(text.substr(from));
            return items;
        }
        items.push_back(text.substr(from, at - from));
        if (last) return items;
        from = at + sep.size();
    }
}

long long read_long(std::string_view text) {
    bool negative = false;
    size_t i = number_start(text, negative);
    size_t e = i;
    while (e < text.size() && is_digit(text[e])) ++e;
    unsigned long long magnitude = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + e, magnitude);
    (void)ptr;
    // The negative side reaches one further than the positive: 2^63 against 2^63 - 1. from_chars
    // leaves magnitude at 0 when the digits overflow even 64 bits, so ec has to be looked at as
    // well.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
    if (ec == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
    else if (ec != std::errc()) return 0;
    if (!negative) return static_cast<long long>(magnitude);
    // LLONG_MIN is returned by name because its magnitude does not fit a long long, so it cannot
    // be made by negating one.
    return magnitude == limit ? LLONG_MIN : -static_cast<long long>(magnitude);
}

int read_int(std::string_view text) {
    long long v = read_long(text);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double read_double(std::string_view text) {
    bool negative = false;
    size_t i = number_start(text, negative);
    // A second sign is no number (from_chars itself would take a "-").
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)ptr;
    if (ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

bool format_text(std::string& out, const char* fmt, va_list args) {
    out.clear();
    char small[512];
    va_list again;
    // The first vsnprintf uses up args, so a second pass over a long result needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // One byte more than the result, for the terminator vsnprintf writes; the resize below
        // takes it off again.
        out.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return n >= 0;
}

std::string hex_encode(std::string_view bytes, bool upper) {
    std::string out(BASE16_ENCODE_LENGTH(bytes.size()), '\0');
    base16_encode_update(out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    if (upper)
        for (char& c : out)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool hex_decode(std::string_view text, std::string& out) {
    out.clear();
    // base16 skips white space; a hexadecimal text here holds digits only.
    for (char c : text)
        if (!is_digit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    if (text.size() % 2) return false;
    base16_decode_ctx ctx;
    base16_decode_init(&ctx);
    std::string bytes(BASE16_DECODE_LENGTH(text.size()), '\0');
    size_t length = bytes.size();
    if (!base16_decode_update(&ctx, &length, reinterpret_cast<uint8_t*>(bytes.data()), text.size(), text.data()) ||
        !base16_decode_final(&ctx))
        return false;
    // The decoder reports in length how many bytes it wrote. out is set only now, so a failure on
    // the way leaves it empty.
    bytes.resize(length);
    out = std::move(bytes);
    return true;
}

void make_one_line(std::string& value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
}

std::string one_line(std::string_view value) {
    std::string out(value);
    make_one_line(out);
    return out;
}
