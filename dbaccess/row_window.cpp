/*
 * Takes an optional pair of numbers off the front of a text by running one digit reader twice over
 * a shared position, where each successful run stops just behind its semicolon.
 */
#include "row_window.h"

#include <cctype>
#include <climits>

namespace conn {

namespace {

enum class WindowRead { kOk, kTooLong, kNotNumeric };

// Reads the digits at `pos` up to the next ";" (at most 31 digits; a value
// that does not fit an int is not numeric). `pos` ends after the ";".
WindowRead read_window_number(const std::string& text, size_t& pos, int& value) {
    std::string digits;
    for (;;) {
        // The semicolon is required, so a text that ends after its digits is refused.
        if (pos >= text.size()) return WindowRead::kNotNumeric;
        char c = text[pos];
        if (c == ';') break;
        if (!std::isdigit(static_cast<unsigned char>(c))) return WindowRead::kNotNumeric;
        // Leading zeros count towards the 31 digits.
        if (digits.size() == 31) return WindowRead::kTooLong;
        digits += c;
        ++pos;
    }
    ++pos;
    long long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Tested after each digit, so v stays far below the limit of long long: 2147483648 is
        // refused at its last digit. No digits at all give 0, so "5;;" means start 5 and count 0.
        if (v > INT_MAX) return WindowRead::kNotNumeric;
    }
    value = static_cast<int>(v);
    return WindowRead::kOk;
}

}  // namespace

bool read_row_window(const std::string& text, size_t& pos, int& start, int& count, std::string& refusal) {
    pos = 0;
    start = count = 0;
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return true;
    switch (read_window_number(text, pos, start)) {
    case WindowRead::kTooLong: refusal = "Error: start fetch count more than 31 digits\n"; return false;
    case WindowRead::kNotNumeric: refusal = "Error: start fetch count parameter not numeric value\n"; return false;
    case WindowRead::kOk: break;
    }
    switch (read_window_number(text, pos, count)) {
    case WindowRead::kTooLong: refusal = "Error: number of fetch row more that 31 digits\n"; return false;
    case WindowRead::kNotNumeric: refusal = "Error: number of fetch row parameter  not numeric value\n"; return false;
    case WindowRead::kOk: break;
    }
    return true;
}

}  // namespace conn
