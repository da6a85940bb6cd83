#include "render/number_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/escape.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/applet_lines.h"
#include "render/html_writer.h"

namespace {

// --- list reading

// Splits a ';' list into at most kFormatListItemMax items (empty items count).
std::vector<std::string_view> split_list(std::string_view list) {
    return split_view(list, ";", static_cast<size_t>(kFormatListItemMax));
}

int set_catalogue_error(RunContext* ctx, const char* key) {
    return set_error(ctx, sqgetmsg(ctx, key, 1));
}

// --- number formatting

// Output templates by currency: with decimals (digits, separator, decimals)
// and without (digits alone). '\' is byte 0x5C, shown as the yen sign by
// Japanese code pages; 0x80 is the euro sign of Windows-1252.
struct CurrencyLead {
    const char* positive;
    const char* negative;
};
CurrencyLead currency_lead(int currency) {
    switch (currency) {
    case 1: return {"$", "-$"};
    case 2: return {"\\", "-\\"};
    case 3: return {"DM ", "-DM "};
    case 4: return {"BPS ", "-BPS "};
    case 5: return {"\\ ", "-\\ "};
    case 6: return {"\x80 ", "-\x80 "};
    default: return {"", "-"};
    }
}

// Separators after every third integer digit from the right.
std::string group_digits(std::string_view digits, char separator) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

// --- date formatting

const char* const kEnglishMonths[13] = {"Illegal month", "January", "February", "March",
                                        "April",         "May",     "June",     "July",
                                        "August",        "September", "October", "November",
                                        "December"};
const char* const kShortMonths[13] = {"Illegal month", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// ISO 8859-1 bytes: 0xFC u-umlaut, 0xC4 A-umlaut.
const char* const kGermanMonths[13] = {"Ung\xFCltiger Monat", "JAN", "FEB", "M\xC4R", "APR",
                                       "MAI", "JUN", "JUL", "AUG", "SEP", "OKT", "NOV", "DEZ"};

// The 29 layouts: the text for a four-digit year and for a two-digit one.
// Placeholders: {DD} day as read, {D} day without a leading zero, {MM}
// month number, {MON} three-letter name, {MOND} three-letter name in the
// page language, {Month} English name, {YYYY} year as read, {YY} two
// digits; {Y} {M} {N} the Shift_JIS year, month and day signs.
// Two-digit years are 19YY, except in layout 24 (20YY).
struct DateLayout {
    const char* four;
    const char* two;
};
const DateLayout kDateLayouts[29] = {
    {"{MM}/{DD}/{YY}", "{MM}/{DD}/{YY}"},                     // 1
    {"{MM}/{DD}", "{MM}/{DD}"},                               // 2
    {"{DD}-{MON}-{YY}", "{DD}-{MON}-{YY}"},                   // 3
    {"{DD}-{MON}", "{DD}-{MON}"},                             // 4
    {"{MON}-{YY}", "{MON}-{YY}"},                             // 5
    {"{Month}-{YY}", "{Month}-{YY}"},                         // 6
    {"{Month} {DD}, {YYYY}", "{Month} {DD}, 19{YY}"},         // 7
    {"{MM}-{DD}-{YY}", "{MM}-{DD}-{YY}"},                     // 8
    {"{MM}-{YY}", "{MM}-{YY}"},                               // 9
    {"{MM}/{YY}", "{MM}/{YY}"},                               // 10
    {"{MM}/{DD}/{YYYY}", "{MM}/{DD}/19{YY}"},                 // 11
    {"{MON}-{DD}-{YY}", "{MON}-{DD}-{YY}"},                   // 12
    {"{YYYY}/{MM}/{DD}", "19{YY}/{MM}/{DD}"},                 // 13
    {"{YY}{Y}{MM}{M}{DD}{N}", "{YY}{Y}{MM}{M}{DD}{N}"},       // 14
    {"{YY}{Y}{MM}{M}", "{YY}{Y}{MM}{M}"},                     // 15
    {"{MM}{M}{DD}{N}", "{MM}{M}{DD}{N}"},                     // 16
    {"{YY}/{MM}", "{YY}/{MM}"},                               // 17
    {"{YYYY}/{MM}", "19{YY}/{MM}"},                           // 18
    {"{YYYY}{Y}{MM}{M}{DD}{N}", "19{YY}{Y}{MM}{M}{DD}{N}"},   // 19
    {"{YYYY}{Y}{MM}{M}", "19{YY}{Y}{MM}{M}"},                 // 20
    {"{MON} {YYYY}", "{MON} 19{YY}"},                         // 21
    {"{Month} {YYYY}", "{Month} 19{YY}"},                     // 22
    {"{DD}/{MM}/{YY}", "{DD}/{MM}/{YY}"},                     // 23
    {"{DD}/{MM}/{YYYY}", "{DD}/{MM}/20{YY}"},                 // 24
    {"{YYYY}-{MM}-{DD}", "19{YY}-{MM}-{DD}"},                 // 25
    {"{YY}-{MM}-{DD}", "{YY}-{MM}-{DD}"},                     // 26
    {"{D}.{MOND} {YYYY}", "{D}.{MOND} 19{YY}"},               // 27
    {"{DD}.{MM}.{YYYY}", "{DD}.{MM}.19{YY}"},                 // 28
    {"{DD}.{MM}.{YY}", "{DD}.{MM}.{YY}"},                     // 29
};

struct DateParts {
    std::string day, month, year;  // month: number text after translation, or the word
    int month_number = 0;          // 1..12, 0 when not recognised
    std::string yy;                // two-digit year
    bool german = false;
};

std::string expand_layout(const char* pattern, const DateParts& p) {
    std::string out;
    for (const char* s = pattern; *s;) {
        if (*s != '{') {
            out += *s++;
            continue;
        }
        const char* end = std::strchr(s, '}');
        std::string_view key(s + 1, static_cast<size_t>(end - s - 1));
        s = end + 1;
        if (key == "DD") out += p.day;
        else if (key == "D") out += (p.day.size() > 1 && p.day[0] == '0') ? p.day.substr(1) : p.day;
        else if (key == "MM") out += p.month;
        else if (key == "MON") out += kShortMonths[p.month_number];
        else if (key == "MOND") out += (p.german ? kGermanMonths : kShortMonths)[p.month_number];
        else if (key == "Month") out += kEnglishMonths[p.month_number];
        else if (key == "YYYY") out += p.year;
        else if (key == "YY") out += p.yy;
        else if (key == "Y") out += "\x94\x4E";
        else if (key == "M") out += "\x8C\x8E";
        else if (key == "N") out += "\x93\xFA";
    }
    return out;
}

// Words separated by blanks (runs of blanks count as one).
std::vector<std::string> split_words(const std::string& text, size_t limit) {
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < limit) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
        if (i >= text.size()) break;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Date words longer than this are no date: the text is copied unchanged.
constexpr size_t kDateWordMax = 16;

// --- formatted cells

// Writes `text` and reports the stream's state: 0, or -1 once it failed.
int put(OutputStream* out, std::string_view text) {
    out->write(text);
    return out->ok() ? 0 : -1;
}

// The formatted, HTML-escaped cell value; false for kinds that write nothing.
bool formatted_cell_value(RunContext* ctx, std::string_view value, const column_format& entry,
                          std::string& text) {
    std::string formatted;
    if (entry.kind == 1) {
        format_num(ctx, read_double(value), entry, formatted);
    } else if (entry.kind == 2) {
        format_date(value, entry, formatted, ctx->locale_language);
    } else {
        return false;
    }
    text = html_escape_text(formatted);
    return true;
}

// One formatted cell: "<TD" or "<TH", then `lead` attributes, the number
// alignment in its place, `attrs`, ">", font markup with its blank, prefix,
// value, suffix and the end tag.
struct CellShape {
    int span = 0;             // COLSPAN when above 0
    bool span_first = false;  // COLSPAN before ALIGN (the conditional span form)
    bool cond = false;        // condition form: " %s" attributes and "%s " font
    std::string_view attrs{}, font{};
};

std::string formatted_cell(const column_format& entry, int header, const CellShape& shape,
                           std::string_view prefix, std::string_view value,
                           std::string_view suffix) {
    std::string span;
    if (shape.span > 0) span = " COLSPAN=" + std::to_string(shape.span);
    std::string attrs;
    if (shape.span_first) attrs += span;
    if (entry.kind == 1) attrs += " ALIGN=RIGHT";  // numbers
    if (!shape.span_first) attrs += span;
    const char* tag = header == 1 ? "TH" : "TD";
    if (shape.cond)
        return html_condition_cell(tag, attrs, shape.attrs, shape.font, prefix, value, suffix);
    return html_plain_cell(tag, attrs, prefix, value, suffix);
}

// Writes the formatted cell of the given shape; nothing when the value is not
// shown.
int put_formatted(RunContext* ctx, OutputStream* out, std::string_view value,
                  const column_format& entry, const CellShape& shape, std::string_view prefix,
                  std::string_view suffix, int header) {
    std::string text;
    if (!formatted_cell_value(ctx, value, entry, text)) return 0;
    return put(out, formatted_cell(entry, header, shape, prefix, text, suffix));
}

// --- y-axis format codes

// One row of the y-axis table: chart float data V, chart format F, cube
// float data, cube format, and the pattern (null: none).
struct YFormat {
    int v, f, cube_v, cube_f;
    const char* pattern;
};
const char* const kDollarPattern = "-$##,$##,$##";
const char* const kPercentPattern = "-##%,##%,##%";
const char* const kYenPattern = "-\\\\##,\\\\##,\\\\##";  // two backslash bytes each time

const YFormat kYFormats[28] = {
    {10, 0, -12, 0, nullptr},                 // 1  0 decimals
    {11, -1, -11, -1, nullptr},               // 2  1
    {12, -2, 10, -2, nullptr},                // 3  2
    {10, -10, -12, -10, nullptr},             // 4  grouped 0
    {11, -11, -11, -11, nullptr},             // 5  grouped 1
    {12, -12, 10, -12, nullptr},              // 6  grouped 2
    {10, -10, -12, -10, kDollarPattern},      // 7  dollar 0
    {11, -11, -11, -11, kDollarPattern},      // 8  dollar 1
    {12, -12, 10, -12, kDollarPattern},       // 9  dollar 2
    {10, 0, -12, 0, kPercentPattern},         // 10 percent 0
    {11, -1, -11, -1, kPercentPattern},       // 11 percent 1
    {12, -2, 10, -2, kPercentPattern},        // 12 percent 2
    {10, -10, 10, -10, kYenPattern},          // 13 yen 0
    {11, -11, 11, -11, kYenPattern},          // 14 yen 1
    {12, -12, 12, -12, kYenPattern},          // 15 yen 2
    {13, -13, 13, -13, kYenPattern},          // 16 yen 3
    {13, -3, 11, -3, nullptr},                // 17 3 decimals
    {14, -4, 12, -4, nullptr},                // 18 4
    {15, -5, 13, -5, nullptr},                // 19 5
    {13, -13, 11, -13, nullptr},              // 20 grouped 3
    {14, -14, 12, -14, nullptr},              // 21 grouped 4
    {15, -15, 13, -15, nullptr},              // 22 grouped 5
    {13, -13, 11, -13, kDollarPattern},       // 23 dollar 3
    {14, -14, 12, -14, kDollarPattern},       // 24 dollar 4
    {15, -15, 13, -15, kDollarPattern},       // 25 dollar 5
    {13, -3, 11, -13, kPercentPattern},       // 26 percent 3
    {14, -4, 12, -14, kPercentPattern},       // 27 percent 4
    {15, -5, 13, -15, kPercentPattern},       // 28 percent 5
};

int yformat_code(int code) { return (code < 1 || code > 28) ? 3 : code; }

int write_yformat_lines(OutputStream* out, RunContext* ctx, int v, int f, const char* pattern) {
    std::string prefix, suffix;
    applet_line_wrappers(ctx, prefix, suffix);
    auto line = [&](const char* name, const std::string& value) {
        std::string text = prefix;
        text += "<param name=";
        text += name;
        text += " value=\"";
        text += value;
        text += "\">";
        text += suffix;
        text += '\n';
        out->write(text);
    };
    line("floatdata", std::to_string(v));
    line("format", std::to_string(f));
    if (pattern) {
        line("chartformat", pattern);
        line("reportformat", pattern);
    }
    return out->ok() ? 0 : -1;
}

}  // namespace

// --- format lists

int get_number_format(RunContext* ctx, std::string_view list, column_format* table, int* count) {
    std::vector<std::string_view> items = split_list(list);
    if (items.empty() || items.size() % 4 != 0) return set_catalogue_error(ctx, "SQ0778");
    // Column, decimals, grouping, currency: the column must name a place in
    // a select list and the decimals stay within what the formatter writes
    // (a negative count is left to format_num's own message).
    const NumberRange ranges[4] = {{1, kFormatColumnMax}, {INT_MIN, kMaxDecimals}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX}};
    std::vector<int> values(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (!read_bounded(items[i], ranges[i % 4], &values[i])) return set_catalogue_error(ctx, "SQ0778");
    int groups = static_cast<int>(items.size() / 4);
    int stored = 0;
    for (int g = 0; g < groups && stored < kNumberFormatMax; ++g) {
        column_format& e = table[stored++];
        e = column_format{};
        e.kind = 1;
        e.column = values[g * 4];
        e.decimals = values[g * 4 + 1];
        e.grouping = values[g * 4 + 2];
        e.currency = values[g * 4 + 3];
    }
    *count = stored;
    return 0;
}

int get_date_format(RunContext* ctx, std::string_view list, column_format* table, int* count) {
    std::vector<std::string_view> items = split_list(list);
    if (items.empty() || items.size() % 2 != 0) return set_catalogue_error(ctx, "SQ0779");
    // Column and layout; a layout outside 1 to 29 copies the date unchanged.
    const NumberRange ranges[2] = {{1, kFormatColumnMax}, {INT_MIN, INT_MAX}};
    std::vector<int> values(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        if (!read_bounded(items[i], ranges[i % 2], &values[i])) return set_catalogue_error(ctx, "SQ0779");
    int pairs = static_cast<int>(items.size() / 2);
    int base = *count;
    int stored = 0;
    for (int p = 0; p < pairs && stored < kDateFormatMax && base + stored < kColumnFormatCapacity;
         ++p) {
        column_format& e = table[base + stored++];
        e = column_format{};
        e.kind = 2;
        e.column = values[p * 2];
        e.layout = values[p * 2 + 1];
    }
    *count = base + stored;
    return 0;
}

int convert_number_format(RunContext* ctx, int offset) {
    if (ctx->numfmt.empty()) return 0;
    std::vector<std::string_view> items = split_list(ctx->numfmt);
    if (items.size() % 4 != 0) return set_catalogue_error(ctx, "SQ0778");
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        long long n = read_long(items[i]);
        if (i % 4 == 0) n += offset;  // the column number of each group (64 bits: never wraps)
        text += std::to_string(n);
        text += ';';
    }
    text.pop_back();
    ctx->numfmt = std::move(text);
    return 0;
}

int format_exist(int column_index, const column_format* table, int count, int* index) {
    *index = 0;
    for (int i = 0; i < count; ++i) {
        if (table[i].column == column_index + 1) {
            *index = i;
            return table[i].kind;
        }
    }
    return 0;
}

// --- numbers

int format_num(RunContext* ctx, double value, const column_format& entry, std::string& out) {
    out.clear();
    if (entry.decimals < 0) {
        std::fputs(sqgetmsg(ctx, "SQ0770", 1), stdout);
        std::fflush(stdout);
        return -1;
    }
    bool negative = value < 0;
    double magnitude = std::fabs(value);

    // The C conversion does the rounding (that of the double as stored). The
    // length is asked first so that no value is ever cut.
    int length = std::snprintf(nullptr, 0, "%.*f", entry.decimals, magnitude);
    if (length < 0) return -1;
    std::string fixed(static_cast<size_t>(length) + 1, '\0');
    // The buffer was sized by the call above; GCC cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
    std::snprintf(fixed.data(), fixed.size(), "%.*f", entry.decimals, magnitude);
#pragma GCC diagnostic pop
    fixed.resize(static_cast<size_t>(length));

    std::string digits = fixed, decimals;
    if (entry.decimals > 0) {
        size_t dot = fixed.find('.');
        if (dot != std::string::npos) {
            digits = fixed.substr(0, dot);
            decimals = fixed.substr(dot + 1);
        }
    }
    char separator = '.';
    if (entry.grouping == 1) {
        digits = group_digits(digits, ',');
    } else if (entry.grouping == 2) {
        digits = group_digits(digits, '.');
        separator = ',';
    }

    CurrencyLead lead = currency_lead(entry.currency);
    out = negative ? lead.negative : lead.positive;
    out += digits;
    if (entry.decimals > 0) {
        // The positive pound template always writes '.' before the decimals.
        out += (entry.currency == 4 && !negative) ? '.' : separator;
        out += decimals;
    }
    return 0;
}

// --- dates

void translate_month(std::string& text) {
    static const char* const names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (text.size() < 3) return;
    for (int m = 0; m < 12; ++m) {
        if (text.compare(0, 3, names[m]) == 0) {
            char number[3] = {static_cast<char>('0' + (m + 1) / 10),
                              static_cast<char>('0' + (m + 1) % 10), '\0'};
            text = number;
            return;
        }
    }
}

void format_date(std::string_view date, const column_format& entry, std::string& out,
                 std::string_view language) {
    out.assign(date);
    if (entry.layout < 1 || entry.layout > 29) return;
    DateParts p;
    p.german = language == "de";
#ifdef VEXO_SYBASE
    // "Mar 15 2004 12:00AM": month word, day, year; every layout uses the
    // four-digit column.
    std::vector<std::string> words = split_words(std::string(date), 6);
    if (words.size() < 3) return;
    for (int i = 0; i < 3; ++i)
        if (words[i].size() > kDateWordMax) return;
    static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    p.month = words[0];
    for (int m = 0; m < 12; ++m)
        if (words[0] == names[m]) p.month = std::to_string(m + 1);
    p.day = words[1];
    p.year = words[2];
    bool two_digit = false;
#else
    // "15-MAR-2004" with an optional time: day, month name, year.
    if (date.find('-') == std::string_view::npos) return;
    std::string copy(date);
    for (char& c : copy)
        if (c == ':' || c == '-') c = ' ';
    std::vector<std::string> words = split_words(copy, 3);
    if (words.size() < 3) return;
    for (const std::string& w : words)
        if (w.size() > kDateWordMax) return;
    p.day = words[0];
    p.month = words[1];
    p.year = words[2];
    translate_month(p.month);
    bool two_digit = p.year.size() == 2;
#endif
    int m = read_int(p.month);
    p.month_number = (m >= 1 && m <= 12) ? m : 0;
    p.yy = two_digit ? p.year : (p.year.size() > 2 ? p.year.substr(2) : std::string());
    const DateLayout& layout = kDateLayouts[entry.layout - 1];
    out = expand_layout(two_digit ? layout.two : layout.four, p);
}

// --- small converters

void translate_day(std::string& text) {
    if (text.compare(0, 8, "Everyday") == 0) { text = "0-6"; return; }
    if (text.compare(0, 7, "Weekday") == 0) { text = "1-5"; return; }
    // Saturday and Sunday as a list: cron refuses the descending range "6-0".
    if (text.compare(0, 7, "Weekend") == 0) { text = "0,6"; return; }
    if (text.empty()) return;
    char second = text.size() > 1 ? text[1] : '\0';
    switch (text[0]) {
    case 'M': text = "1"; break;
    case 'W': text = "3"; break;
    case 'F': text = "5"; break;
    case 'T': text = (second == 'H' || second == 'h') ? "4" : "2"; break;
    case 'S': text = (second == 'U' || second == 'u') ? "0" : "6"; break;
    default: break;  // lower case and anything else stays
    }
}

void escape_char(std::string& text, char c, char escape) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == c) out += escape;
        out += ch;
    }
    text = std::move(out);
}

int csv_num_format(RunContext* ctx, int column_index, double value, int count,
                   const column_format* table, std::string& out) {
    int index = 0;
    if (format_exist(column_index, table, count, &index) == 1) {
        format_num(ctx, value, table[index], out);
        return 0;
    }
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.2f", value);
    if (n >= 0 && static_cast<size_t>(n) < sizeof text) {
        out = text;
    } else {  // huge values: ask for the length, never cut
        out.assign(static_cast<size_t>(std::snprintf(nullptr, 0, "%.2f", value)) + 1, '\0');
        std::snprintf(out.data(), out.size(), "%.2f", value);
        out.pop_back();
    }
    return 0;
}

int csv_format(RunContext* ctx, int column_index, std::string_view value, int count,
               const column_format* table, std::string& out) {
    int index = 0;
    switch (format_exist(column_index, table, count, &index)) {
    case 1: format_num(ctx, read_double(value), table[index], out); break;
    case 2: format_date(value, table[index], out, ctx->locale_language); break;
    default: out.assign(value);
    }
    return 0;
}

void adjustFontSize(RunContext* ctx, std::string& size) {
    if (ctx->out_type == 7) {  // the PDF copy sizes its own fonts
        size.clear();
        return;
    }
    if (!ctx->use_font_point) return;
    int points = read_int(size);
    int html = points <= 5 ? 1 : points <= 11 ? 2 : points == 12 ? 3 : points <= 17 ? 4
             : points <= 23 ? 5 : points <= 29 ? 6 : 7;
    size = std::to_string(html);
}

// --- formatted cells

int do_file_output(RunContext* ctx, OutputStream* out, std::string_view value,
                   const column_format& entry, std::string_view prefix, std::string_view suffix,
                   int header) {
    return put_formatted(ctx, out, value, entry, CellShape{}, prefix, suffix, header);
}

int do_file_cond_output(RunContext* ctx, OutputStream* out, std::string_view value,
                        const column_format& entry, std::string_view cell_attrs,
                        std::string_view font, std::string_view prefix, std::string_view suffix,
                        int header) {
    CellShape shape{.cond = true, .attrs = cell_attrs, .font = font};
    return put_formatted(ctx, out, value, entry, shape, prefix, suffix, header);
}

int do_file_output_span(RunContext* ctx, OutputStream* out, std::string_view value,
                        const column_format& entry, int span, std::string_view prefix,
                        std::string_view suffix, int header) {
    return put_formatted(ctx, out, value, entry, CellShape{.span = span}, prefix, suffix, header);
}

int do_file_cond_output_span(RunContext* ctx, OutputStream* out, std::string_view value,
                             const column_format& entry, int span, std::string_view cell_attrs,
                             std::string_view font, std::string_view prefix,
                             std::string_view suffix, int header) {
    CellShape shape{
        .span = span, .span_first = true, .cond = true, .attrs = cell_attrs, .font = font};
    return put_formatted(ctx, out, value, entry, shape, prefix, suffix, header);
}

std::string& do_string_output(RunContext* ctx, std::string& buf, std::string_view value,
                              const column_format& entry, int header) {
    std::string text;
    buf.clear();
    if (formatted_cell_value(ctx, value, entry, text))
        buf = formatted_cell(entry, header, {}, "", text, "");
    return buf;
}

// --- y-axis formats

int get_yformat(OutputStream* out, int code, RunContext* ctx) {
    const YFormat& y = kYFormats[yformat_code(code) - 1];
    return write_yformat_lines(out, ctx, y.v, y.f, y.pattern);
}

int get_cube_yformat(OutputStream* out, int code, RunContext* ctx) {
    const YFormat& y = kYFormats[yformat_code(code) - 1];
    return write_yformat_lines(out, ctx, y.cube_v, y.cube_f, y.pattern);
}

int get_yformat_string(int code, std::string& format, std::string& floatdata,
                       std::string& pattern) {
    code = yformat_code(code);
    if (code >= 13 && code <= 16) code = 3;  // image charts have no yen format
    const YFormat& y = kYFormats[code - 1];
    format = code == 7 ? "0" : std::to_string(y.f);
    floatdata = std::to_string(y.v);
    if (y.pattern) pattern = y.pattern;
    return code;
}
