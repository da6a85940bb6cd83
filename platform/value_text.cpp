/*
 * Writes numbers as canonical decimal text and moves dates between ISO text, a seven-byte form and
 * formatted output. Doubles go through format_double, number texts through normalized_number_view,
 * which turns to format_double only for texts that are not plain decimals. Dates meet in DateTime:
 * parse_iso and from_seven_bytes fill one, while to_iso, to_seven_bytes and DateFormat read one. A
 * DateFormat has to be set first; set compiles the format into steps over a pool of literals and
 * names, and format_to then walks those steps for a date without looking at the format text again.
 */
#include "value_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace valuetext {

void format_integer(int64_t v, std::string& out) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.assign(buf, r.ptr);
}

namespace {

// A value with few decimals (prices, quantities) without the general
// shortest-digits search: the least k <= 6 for which v * 10^k is an integer
// n below 10^15 that divides back to v exactly. Then n * 10^-k reads back to
// v, and as no other decimal of 15 digits or fewer names the same double it
// is the shortest text to_chars would find. False when there is no such k.
bool few_decimals(double v, std::string& out) {
    static constexpr double kPow[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    static constexpr uint64_t kIntPow[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    double a = std::fabs(v);
    if (!(a < 1e15)) return false;
    for (int k = 0; k <= 6; ++k) {
        // For 12.5, k = 0 rounds to 13, which is not 12.5; k = 1 gives n = 125, and 125 / 10 is
        // exactly 12.5. digits is then 125, split into "12" and "5".
        double n = std::round(a * kPow[k]);
        // A larger k only makes n larger, so the search can stop here.
        if (!(n < 1e15)) return false;
        if (n / kPow[k] != a) continue;
        uint64_t digits = static_cast<uint64_t>(n);
        char buf[32];
        char* p = buf;
        if (v < 0 && digits != 0) *p++ = '-';  // "-0" is written "0"
        p = std::to_chars(p, buf + sizeof buf, digits / kIntPow[k]).ptr;
        if (k > 0) {
            *p++ = '.';
            uint64_t frac = digits % kIntPow[k];
            // Filled from the right over exactly k places, which keeps the leading zeros of the
            // fraction: 0.05 has k = 2 and frac = 5, and comes out as "05" after the point.
            for (int i = k - 1; i >= 0; --i) {
                p[i] = static_cast<char>('0' + frac % 10);
                frac /= 10;
            }
            p += k;
        }
        out.assign(buf, p);
        return true;
    }
    return false;
}

}  // namespace

void format_double(double v, std::string& out) {
    char buf[400];
    if (std::isnan(v)) {
        out = "NaN";
        return;
    }
    if (std::isinf(v)) {
        out = v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    double a = std::fabs(v);
    // Zero is kept out of this branch, since it is below 1e-10 as well but must be written "0".
    if (a != 0 && (a >= 1e21 || a < 1e-10)) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        out.assign(buf, r.ptr);
        // "1e+25" -> "1E+25"
        for (char& c : out)
            if (c == 'e') c = 'E';
        return;
    }
    if (few_decimals(v, out)) return;
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.assign(buf, r.ptr);
    if (out == "-0") out = "0";
}

void normalize_number(std::string_view text, std::string& out) {
    std::string_view v = normalized_number_view(text, out);
    if (v.data() != out.data() || v.size() != out.size()) out.assign(v);
}

// The result points either into text or into out, so it holds only while both stay as they are.
// out is written only when a new text has to be built; otherwise the answer is text itself or a
// front part of it. "1.500" becomes "1.5", "7.00" becomes "7", "-0.0" becomes "0" and "1e+20"
// becomes "100000000000000000000".
std::string_view normalized_number_view(std::string_view text, std::string& out) {
    // The usual text, digits with perhaps a fraction not ending in '0', is
    // its own canonical form.
    {
        size_t i = 0;
        const size_t n = text.size();
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        if (i > 0) {
            if (i == n) return text;
            if (text[i] == '.') {
                size_t j = i + 1;
                while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
                if (j == n && j > i + 1 && text[n - 1] != '0') return text;
            }
        }
    }
    bool plain = !text.empty();
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            // A second point makes the text no plain number, so "1.2.3" is handed back as it came.
            if (dot != std::string_view::npos) plain = false;
            dot = i;
        } else if (!(c >= '0' && c <= '9') && !(i == 0 && (c == '-' || c == '+'))) {
            plain = false;
        }
    }
    if (!plain) {
        // Exponent forms ("1e+20") are re-read; anything else passes unchanged.
        double d = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        // The whole text has to be used up: "12abc" would read as 12 and must not lose its tail.
        if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
            format_double(d, out);
            return out;
        }
        return text;
    }
    size_t end = text.size();
    if (dot != std::string_view::npos) {
        while (end > dot + 1 && text[end - 1] == '0') --end;
        if (end == dot + 1) end = dot;
    }
    std::string_view kept = text.substr(0, end);
    if (kept == "-0") {
        out = "0";
        return out;
    }
    return kept;
}

namespace {

// Reads exactly n digits from position at into v. v may be left changed on failure, so callers
// pass a variable they can throw away.
bool digits(std::string_view t, size_t at, size_t n, int& v) {
    if (at + n > t.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    return true;
}

constexpr const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr const char* kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Division rounding down, so that the calendar sums below also hold for the
// years before 1 (year 0 is 1 BC).
int floor_div(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

int weekday(const DateTime& d) {
    // Sakamoto's method; 0 = Sunday. The remainder is taken non-negative: a
    // year before 1 would otherwise index before the table of day names.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the year before, which puts the leap day at the end
    // of the counted year. For 2024-03-01 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518
    // mod 7 is 5, a Friday.
    int y = d.year - (d.month < 3 ? 1 : 0);
    int sum = y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + t[(d.month - 1) % 12] + d.day;
    return (sum % 7 + 7) % 7;
}

}  // namespace

bool parse_iso(std::string_view t, DateTime& result) {
    // A date alone ("YYYY-MM-DD", how the databases send a date) is read
    // straight; anything else goes the long way below.
    if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
        unsigned v[8];
        static constexpr int kAt[] = {0, 1, 2, 3, 5, 6, 8, 9};
        bool ok = true;
        for (int k = 0; k < 8; ++k) {
            // A character below '0' wraps round to a large unsigned number, so the one test v[k]
            // <= 9 refuses both sides.
            v[k] = static_cast<unsigned>(static_cast<unsigned char>(t[kAt[k]]) - '0');
            ok &= v[k] <= 9;
        }
        if (ok) {
            const int month = static_cast<int>(v[4] * 10 + v[5]), day = static_cast<int>(v[6] * 10 + v[7]);
            if (month < 1 || month > 12 || day < 1 || day > 31) return false;
            result = DateTime{};
            result.year = static_cast<int>(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3]);
            result.month = month;
            result.day = day;
            return true;
        }
    }
    DateTime d;  // `result` stays unchanged on failure
    size_t i = 0;
    bool neg = false;
    // A leading "-" marks a year before 1: "-0044-03-15" gives year -44.
    if (!t.empty() && t[0] == '-') neg = true, i = 1;
    size_t y_end = i;
    while (y_end < t.size() && t[y_end] >= '0' && t[y_end] <= '9') ++y_end;
    if (y_end - i < 4 || y_end - i > 5) return false;
    int y = 0;
    if (!digits(t, i, y_end - i, y)) return false;
    d.year = neg ? -y : y;
    i = y_end;
    if (i >= t.size() || t[i] != '-' || !digits(t, i + 1, 2, d.month) || i + 3 >= t.size() || t[i + 3] != '-' ||
        !digits(t, i + 4, 2, d.day))
        return false;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return false;
    i += 6;
    if (i == t.size()) {
        result = d;
        return true;
    }
    if (t[i] != ' ' && t[i] != 'T') return false;
    ++i;
    if (!digits(t, i, 2, d.hour) || i + 2 >= t.size() || t[i + 2] != ':' || !digits(t, i + 3, 2, d.minute))
        return false;
    i += 5;
    // Seconds may be missing, as in "10:30". Fraction digits are skipped, not rounded, so
    // 10:30:59.9 stays at second 59.
    if (i < t.size() && t[i] == ':') {
        if (!digits(t, i + 1, 2, d.second)) return false;
        i += 3;
        if (i < t.size() && t[i] == '.') {
            ++i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        }
    }
    // A zone ("+01", "+05:30", "Z") may follow; it is not shown.
    if (i < t.size() && t[i] != '+' && t[i] != '-' && t[i] != 'Z' && t[i] != ' ') return false;
    // Second 60 passes, as in a leap second; from_seven_bytes stops at 59.
    if (d.hour >= 24 || d.minute >= 60 || d.second >= 61) return false;
    result = d;
    return true;
}

std::string to_iso(const DateTime& d) {
    char buf[48];
    // Midnight is taken for a date without a time, so 2024-03-05 00:00:00 is written "2024-03-05".
    if (d.hour == 0 && d.minute == 0 && d.second == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
    return buf;
}

// Century and year of the century are stored 100 too high, the time fields 1 too high: 120, 124,
// 3, 15, 1, 1, 1 is 2024-03-15 at midnight. The offsets are taken off before the ranges are
// tested, so d is already overwritten when a bad month or hour gives false.
bool from_seven_bytes(const unsigned char* b, DateTime& d) {
    if (b[0] < 100 || b[1] < 100) return false;
    d.year = (b[0] - 100) * 100 + (b[1] - 100);
    d.month = b[2];
    d.day = b[3];
    d.hour = b[4] - 1;
    d.minute = b[5] - 1;
    d.second = b[6] - 1;
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 && d.hour < 24 &&
           d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}

// The reverse of from_seven_bytes, which needs room for seven bytes at b: the year 1987 is written
// as 119 and 187.
void to_seven_bytes(const DateTime& d, unsigned char* b) {
    b[0] = static_cast<unsigned char>(d.year / 100 + 100);
    b[1] = static_cast<unsigned char>(d.year % 100 + 100);
    b[2] = static_cast<unsigned char>(d.month);
    b[3] = static_cast<unsigned char>(d.day);
    b[4] = static_cast<unsigned char>(d.hour + 1);
    b[5] = static_cast<unsigned char>(d.minute + 1);
    b[6] = static_cast<unsigned char>(d.second + 1);
}

namespace {

enum class Element { literal, yyyy, yy, mm, mon, month, dd, dy, day, hh12, hh24, mi, ss, am, fm };
enum class LetterCase { upper, capital, lower };

// A name as the element was written: "JAN", "Jan" or "jan", padded with
// blanks to `pad` when `fill`.
std::string cased_name(std::string_view w, LetterCase cs, size_t pad, bool fill) {
    std::string out;
    for (size_t k = 0; k < w.size(); ++k) {
        char ch = w[k];
        // The tables hold upper case, so only the other two styles change letters; capital leaves
        // the first one alone.
        if (cs == LetterCase::lower || (cs == LetterCase::capital && k > 0))
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        out += ch;
    }
    if (fill && w.size() < pad) out.append(pad - w.size(), ' ');
    return out;
}

// `v` in decimal at `o`, as "%0*d" with `fill` or "%d" without. Returns the
// end.
char* put_number(char* o, int v, int width, bool fill) {
    // snprintf counts the sign within the width, so -44 in four places is "-044".
    if (v < 0) {
        char buf[16];
        int n = fill ? std::snprintf(buf, sizeof buf, "%0*d", width, v) : std::snprintf(buf, sizeof buf, "%d", v);
        std::memcpy(o, buf, static_cast<size_t>(n));
        return o + n;
    }
    char digits[12];
    int n = 0;
    // The digits come out last first and are copied back in reverse; the do-while gives 0 its one
    // digit.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (fill)
        for (; n < width; --width) *o++ = '0';
    while (n) *o++ = digits[--n];
    return o;
}

// The digits of x, from 0 to 99, begin at offset 2 * x.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// Compiles f into local steps, pool and names, and moves them into the members only after the last
// character has been understood. On false, for an unclosed quote or an unknown word, the format
// set before stays in force.
bool DateFormat::set(std::string_view f) {
    struct Word {
        std::string_view w;
        Element el;
    };
    // Longest words first so that "MONTH" wins over "MON" and "HH24" over "HH".
    static constexpr Word kWords[] = {
        {"MONTH", Element::month}, {"YYYY", Element::yyyy}, {"RRRR", Element::yyyy}, {"HH24", Element::hh24},
        {"HH12", Element::hh12},   {"DAY", Element::day},   {"MON", Element::mon},   {"YY", Element::yy},
        {"RR", Element::yy},       {"MM", Element::mm},     {"DD", Element::dd},     {"DY", Element::dy},
        {"HH", Element::hh12},     {"MI", Element::mi},     {"SS", Element::ss},     {"AM", Element::am},
        {"PM", Element::am},       {"FM", Element::fm},
    };
    std::vector<Step> steps;
    std::string pool;
    std::vector<Piece> names;
    size_t max_size = 0;
    bool fill = true;  // FM switches the padding off (and on again)
    auto literal = [&](std::string_view lit) {
        if (lit.empty()) return;
        // Neighbouring literals grow into one step, as in "dd, mm", where the comma and the blank
        // are copied together. That needs the last literal to end where the pool ends.
        if (!steps.empty() && steps.back().op == Op::literal && steps.back().at + steps.back().len == pool.size()) {
            steps.back().len += static_cast<uint32_t>(lit.size());
        } else {
            // The field of a literal is not used for output, but format_to reads v[s.field] for
            // every step, so it must be a valid index.
            steps.push_back({Op::literal, year, fill, 0, static_cast<uint32_t>(pool.size()),
                             static_cast<uint32_t>(lit.size())});
        }
        pool.append(lit);
        max_size += lit.size();
    };
    auto number = [&](Field field, int width) {
        Op op = !fill ? Op::number : width == 2 ? Op::two : Op::four;
        steps.push_back({op, field, fill, static_cast<uint8_t>(width), 0, 0});
        max_size += 11;  // any int with its sign
    };
    bool weekday = false;
    auto named = [&](Field field, const char* const* words, size_t count, size_t keep, size_t pad, LetterCase cs) {
        if (field == day_name) weekday = true;
        Step s{Op::name, field, fill, 0, static_cast<uint32_t>(names.size()), static_cast<uint32_t>(count)};
        size_t longest = 0;
        for (size_t k = 0; k < count; ++k) {
            // Names are cut, cased and padded once here, so that format_to only has to pick one:
            // "Month" stores "March" with four blanks after it, and "FMMonth" stores it without
            // them.
            std::string name = cased_name(std::string_view(words[k]).substr(0, keep), cs, pad, fill);
            names.push_back({static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(name.size())});
            pool += name;
            longest = std::max(longest, name.size());
        }
        steps.push_back(s);
        max_size += longest;
    };
    static constexpr const char* kAmPm[] = {"AM", "PM"};
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"') {
            size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            literal(f.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (std::strchr(" -/,.;:", c)) {
            literal(f.substr(i, 1));
            ++i;
            continue;
        }
        const Word* found = nullptr;
        for (const Word& w : kWords) {
            if (i + w.w.size() > f.size()) continue;
            bool match = true;
            for (size_t k = 0; k < w.w.size(); ++k)
                if (std::toupper(static_cast<unsigned char>(f[i + k])) != w.w[k]) match = false;
            if (match) {
                found = &w;
                break;
            }
        }
        if (!found) return false;
        LetterCase cs = LetterCase::upper;
        // The first two letters decide the style: "MON" gives "JAN", "Mon" gives "Jan" and "mon"
        // gives "jan".
        bool first_upper = std::isupper(static_cast<unsigned char>(f[i]));
        bool second_upper = found->w.size() > 1 && std::isupper(static_cast<unsigned char>(f[i + 1]));
        if (!first_upper) cs = LetterCase::lower;
        else if (!second_upper) cs = LetterCase::capital;
        switch (found->el) {
        // Gives no step of its own; it changes how the elements after it are compiled.
        case Element::fm: fill = !fill; break;
        case Element::yyyy: number(year, 4); break;
        case Element::yy: number(yy, 2); break;
        case Element::mm: number(month, 2); break;
        case Element::dd: number(day, 2); break;
        case Element::hh12: number(hh12, 2); break;
        case Element::hh24: number(hh24, 2); break;
        case Element::mi: number(minute, 2); break;
        case Element::ss: number(second, 2); break;
        case Element::mon: named(month_name, kMonths, 12, 3, 3, cs); break;
        case Element::month: named(month_name, kMonths, 12, 9, 9, cs); break;
        case Element::dy: named(day_name, kDays, 7, 3, 3, cs); break;
        case Element::day: named(day_name, kDays, 7, 9, 9, cs); break;
        case Element::am: named(am_pm, kAmPm, 2, 2, 2, cs); break;
        case Element::literal: break;
        }
        i += found->w.size();
    }
    pool.append(kSlack, '\0');  // short pieces are copied kSlack bytes at a time
    steps_ = std::move(steps);
    pool_ = std::move(pool);
    names_ = std::move(names);
    // A short last piece writes kSlack bytes whatever its length, so the room asked for reaches
    // that much beyond the longest text.
    max_size_ = max_size + kSlack;
    weekday_ = weekday;
    text_.assign(f);
    return true;
}

// Needs max_size_ bytes at dst, more than the result may use, and writes no terminator. The month
// has to be in 1 to 12, as it picks an entry of names_.
size_t DateFormat::format_to(const DateTime& d, char* dst) const {
    int v[kFields];
    v[year] = d.year;
    // The second remainder keeps years before 1 within 0 to 99: -44 becomes 56.
    v[yy] = ((d.year % 100) + 100) % 100;
    v[month] = d.month;
    v[day] = d.day;
    v[hh12] = d.hour % 12 == 0 ? 12 : d.hour % 12;
    v[hh24] = d.hour;
    v[minute] = d.minute;
    v[second] = d.second;
    v[month_name] = d.month - 1;
    // The weekday sum is worked out only when the format shows a day name; without one the slot is
    // not read.
    v[day_name] = weekday_ ? weekday(d) : 0;
    v[am_pm] = d.hour < 12 ? 0 : 1;
    char* o = dst;
    // A piece of the pool: a short one as a copy of fixed size (the pool is
    // padded, `dst` has the room), only its length counted.
    auto piece = [&](uint32_t at, uint32_t len) {
        if (len <= kSlack) std::memcpy(o, pool_.data() + at, kSlack);
        else std::memcpy(o, pool_.data() + at, len);
        o += len;
    };
    for (const Step& s : steps_) {
        const int x = v[s.field];
        switch (s.op) {
        case Op::literal: piece(s.at, s.len); break;
        case Op::two:
            if (static_cast<unsigned>(x) < 100) {
                std::memcpy(o, kTwoDigits + 2 * x, 2);
                o += 2;
            } else {
                o = put_number(o, x, s.width, s.fill);
            }
            break;
        case Op::four:
            // True for 1000 to 9999: smaller and negative years wrap to large unsigned values and,
            // like longer ones, go to put_number. 2024 is copied as "20" and "24".
            if (static_cast<unsigned>(x) - 1000 < 9000) {
                std::memcpy(o, kTwoDigits + 2 * (x / 100), 2);
                std::memcpy(o + 2, kTwoDigits + 2 * (x % 100), 2);
                o += 4;
            } else {
                o = put_number(o, x, s.width, s.fill);
            }
            break;
        case Op::number: o = put_number(o, x, s.width, s.fill); break;
        case Op::name: {
            const Piece& n = names_[s.at + static_cast<uint32_t>(x)];
            piece(n.at, n.len);
            break;
        }
        }
    }
    return static_cast<size_t>(o - dst);
}

void DateFormat::format(const DateTime& d, std::string& out) const {
    if (steps_.empty()) {  // no format set
        out.clear();
        return;
    }
    // format_to may write past the text it counts, so out is first made max_size_ long and then
    // cut.
    out.resize(max_size_);
    out.resize(format_to(d, out.data()));
}

}  // namespace valuetext
