// Value texts as the call interface delivers them: numbers with "." and no
// grouping, dates in the session's date format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace valuetext {

// Integer in decimal.
void format_integer(int64_t v, std::string& out);
// Shortest text that reads back to the same double, in plain notation with a
// leading "0" ("0.5", "-0.25", "5000"); scientific ("1E+25") only for
// magnitudes outside 1e-10 .. 1e21.
void format_double(double v, std::string& out);
// A backend's decimal text made canonical: trailing fraction zeros and a
// bare "." dropped ("5000.00" -> "5000", "0.50" -> "0.5"); exponent forms
// are rewritten through format_double. Other texts are returned unchanged.
void normalize_number(std::string_view text, std::string& out);
// The same text without a copy where it can: a leading part of `text` when
// normalizing only cuts trailing zeros, else `scratch` (replaced) holding it.
std::string_view normalized_number_view(std::string_view text, std::string& scratch);

struct DateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// Reads "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM[:SS[.f]]"
// and a zone, which is ignored. False for anything else (`out` unchanged).
bool parse_iso(std::string_view text, DateTime& out);
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (the time only when not midnight).
std::string to_iso(const DateTime& d);
// The 7-byte date form: century+100, year-of-century+100, month, day,
// hour+1, minute+1, second+1.
bool from_seven_bytes(const unsigned char* b, DateTime& out);
void to_seven_bytes(const DateTime& d, unsigned char* b);

// A parsed session date format. Elements: YYYY, RRRR, YY, RR, MM, MON,
// MONTH, DD, DY, DAY, HH, HH12, HH24, MI, SS, AM, PM, FM; punctuation, blanks
// and "quoted text" are copied. MON, MONTH, DY, DAY and AM follow the case of
// the element as written ("MON" JAN, "Mon" Jan, "mon" jan).
//
// The format is compiled once by set() into steps whose padding and case are
// settled: each name element holds its names already cased and padded, so a
// date is written with copies of known texts and digits.
class DateFormat {
public:
    // False (format unchanged) when the text holds an unknown element.
    bool set(std::string_view format);
    const std::string& text() const { return text_; }
    void format(const DateTime& d, std::string& out) const;
    // Room format_to needs: the longest text plus some bytes it may write
    // past the text's end.
    size_t max_size() const { return max_size_; }
    // Writes the date into `dst` (max_size() bytes of room); returns the
    // length of the text.
    size_t format_to(const DateTime& d, char* dst) const;

private:
    static constexpr uint32_t kSlack = 16;
    // What a step writes: a literal, a number (two padded digits, four
    // padded digits, any other) or a name, of one of the date's fields.
    enum class Op : uint8_t { literal, two, four, number, name };
    enum Field : uint8_t { year, yy, month, day, hh12, hh24, minute, second, month_name, day_name, am_pm, kFields };
    struct Step {
        Op op;
        Field field;
        bool fill;         // numbers padded with zeros
        uint8_t width;     // digits of a padded number
        uint32_t at, len;  // literal: its bytes in pool_; names: first of the names in names_
    };
    struct Piece {
        uint32_t at, len;  // in pool_
    };
    std::vector<Step> steps_;
    std::string pool_;           // literal texts and names, then kSlack bytes of padding
    std::vector<Piece> names_;   // month, day or AM/PM names as written
    size_t max_size_ = 0;
    bool weekday_ = false;  // a step names the day of the week
    std::string text_;
};

}  // namespace valuetext
