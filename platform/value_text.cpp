#include "value_text.h"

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
        double n = std::round(a * kPow[k]);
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

std::string_view normalized_number_view(std::string_view text, std::string& out) {
    bool plain = !text.empty();
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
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
    int y = d.year - (d.month < 3 ? 1 : 0);
    int sum = y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + t[(d.month - 1) % 12] + d.day;
    return (sum % 7 + 7) % 7;
}

}  // namespace

bool parse_iso(std::string_view t, DateTime& result) {
    DateTime d;  // `result` stays unchanged on failure
    size_t i = 0;
    bool neg = false;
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
    if (d.hour >= 24 || d.minute >= 60 || d.second >= 61) return false;
    result = d;
    return true;
}

std::string to_iso(const DateTime& d) {
    char buf[48];
    if (d.hour == 0 && d.minute == 0 && d.second == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
    return buf;
}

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

void to_seven_bytes(const DateTime& d, unsigned char* b) {
    b[0] = static_cast<unsigned char>(d.year / 100 + 100);
    b[1] = static_cast<unsigned char>(d.year % 100 + 100);
    b[2] = static_cast<unsigned char>(d.month);
    b[3] = static_cast<unsigned char>(d.day);
    b[4] = static_cast<unsigned char>(d.hour + 1);
    b[5] = static_cast<unsigned char>(d.minute + 1);
    b[6] = static_cast<unsigned char>(d.second + 1);
}

bool DateFormat::set(std::string_view f) {
    struct Word {
        std::string_view w;
        El el;
    };
    // Longest words first so that "MONTH" wins over "MON" and "HH24" over "HH".
    static constexpr Word kWords[] = {
        {"MONTH", El::month}, {"YYYY", El::yyyy}, {"RRRR", El::yyyy}, {"HH24", El::hh24}, {"HH12", El::hh12},
        {"DAY", El::day},     {"MON", El::mon},   {"YY", El::yy},     {"RR", El::yy},     {"MM", El::mm},
        {"DD", El::dd},       {"DY", El::dy},     {"HH", El::hh12},   {"MI", El::mi},     {"SS", El::ss},
        {"AM", El::am},       {"PM", El::am},     {"FM", El::fm},
    };
    std::vector<Item> items;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"') {
            size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            items.push_back({El::literal, Case::upper, std::string(f.substr(i + 1, end - i - 1))});
            i = end + 1;
            continue;
        }
        if (std::strchr(" -/,.;:", c)) {
            items.push_back({El::literal, Case::upper, std::string(1, c)});
            ++i;
            continue;
        }
        bool found = false;
        for (const Word& w : kWords) {
            if (i + w.w.size() > f.size()) continue;
            bool match = true;
            for (size_t k = 0; k < w.w.size(); ++k)
                if (std::toupper(static_cast<unsigned char>(f[i + k])) != w.w[k]) match = false;
            if (!match) continue;
            Case cs = Case::upper;
            bool first_upper = std::isupper(static_cast<unsigned char>(f[i]));
            bool second_upper = w.w.size() > 1 && std::isupper(static_cast<unsigned char>(f[i + 1]));
            if (!first_upper) cs = Case::lower;
            else if (!second_upper) cs = Case::capital;
            items.push_back({w.el, cs, {}});
            i += w.w.size();
            found = true;
            break;
        }
        if (!found) return false;
    }
    items_ = std::move(items);
    text_.assign(f);
    return true;
}

void DateFormat::format(const DateTime& d, std::string& out) const {
    out.clear();
    bool fill = true;  // FM switches the padding of words off (and on again)
    // As "%0*d" (or "%d" without fill), the digits written by hand for the
    // usual non-negative fields.
    auto num = [&](int v, int width) {
        if (v < 0) {
            char buf[16];
            if (fill) std::snprintf(buf, sizeof buf, "%0*d", width, v);
            else std::snprintf(buf, sizeof buf, "%d", v);
            out += buf;
            return;
        }
        char digits[12];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (fill && n < width) out.append(static_cast<size_t>(width - n), '0');
        while (n) out += digits[--n];
    };
    auto word = [&](std::string_view w, Case cs, size_t pad) {
        for (size_t k = 0; k < w.size(); ++k) {
            char ch = w[k];
            if (cs == Case::lower || (cs == Case::capital && k > 0))
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            out += ch;
        }
        if (fill && w.size() < pad) out.append(pad - w.size(), ' ');
    };
    for (const Item& it : items_) {
        switch (it.el) {
        case El::literal:
            out += it.lit;
            break;
        case El::fm:
            fill = !fill;
            break;
        case El::yyyy:
            num(d.year, 4);
            break;
        case El::yy:
            num(((d.year % 100) + 100) % 100, 2);
            break;
        case El::mm:
            num(d.month, 2);
            break;
        case El::mon:
            word(std::string_view(kMonths[d.month - 1]).substr(0, 3), it.cs, 3);
            break;
        case El::month:
            word(kMonths[d.month - 1], it.cs, 9);
            break;
        case El::dd:
            num(d.day, 2);
            break;
        case El::dy:
            word(std::string_view(kDays[weekday(d)]).substr(0, 3), it.cs, 3);
            break;
        case El::day:
            word(kDays[weekday(d)], it.cs, 9);
            break;
        case El::hh12:
            num(d.hour % 12 == 0 ? 12 : d.hour % 12, 2);
            break;
        case El::hh24:
            num(d.hour, 2);
            break;
        case El::mi:
            num(d.minute, 2);
            break;
        case El::ss:
            num(d.second, 2);
            break;
        case El::am:
            word(d.hour < 12 ? "AM" : "PM", it.cs, 2);
            break;
        }
    }
}

}  // namespace valuetext
