// Date-text comparison for sorted crosstab dimensions.
#include "core/date_compare.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "core/text_utils.h"

// The index is the month number that getMon returns; entry 0 stands for no match.
const char* const TMONTH[13] = {"Illegal month", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL",           "AUG", "SEP", "OCT", "NOV", "DEC"};
// Indexed like the months, with Sunday as 1, so weekdays sort from Sunday to Saturday.
const char* const TWEEKDAY[8] = {"Illegal Wday", "Sunday",   "Monday", "Tuesday",
                                 "Wednesday",    "Thursday", "Friday", "Saturday"};

namespace {

constexpr size_t kMaxDateText = 99;  // working copy of one text
constexpr size_t kMaxDateWord = 9;   // one word of a full date

// Runs of white space separate words and never produce an empty one, even at either end of the
// text.
std::vector<std::string> words_of(const char* text) {
    std::vector<std::string> words;
    const char* p = text;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        words.emplace_back(start, p);
    }
    return words;
}

std::string word_at(const std::vector<std::string>& words, size_t i) { return i < words.size() ? words[i] : ""; }

// Three letters decide, so "March" matches "MAR", while a shorter word such as "Ma" fails at its
// end.
bool same3(const char* a, const char* b) { return strncasecmp(a, b, 3) == 0; }

}  // namespace

int numcmp(int a, int b) {
    if (a < b) return -1;
    if (a == b) return 0;
    return 1;
}

void initDate(DateParts* parts) { *parts = DateParts{}; }

int getMon(const char* word) {
    if (!word) return -1;
    // A number from 1 to 12 is taken as it is; any other word goes on to the name comparison,
    // where "September" gives 9.
    int n = read_int(word);
    if (n >= 1 && n <= 12) return n;
    for (int i = 0; i < 13; ++i)
        if (same3(TMONTH[i], word)) return i;
    return 0;
}

int scanWDAY(const char* text) {
    if (!text) return -1;
    for (int i = 0; i < 8; ++i)
        if (same3(TWEEKDAY[i], text)) return i;
    return 0;
}

// The order says where the month stands: 2 and 5 put the year first, 4 puts the month first, and
// the others put the day first or, with fewer than three words, the month.
int scanMON(const char* text, int order) {
    std::vector<std::string> w = words_of(text);
    std::string word;
    if (order == 2 || order == 5)
        word = word_at(w, 1);
    else if (order == 4)
        word = word_at(w, 0);
    else
        word = w.size() >= 3 ? word_at(w, 1) : word_at(w, 0);
    return getMon(word.c_str());
}

int scanMON_YEAR(DateParts* parts, const char* text, int order) {
    // A text without a blank is refused, which scandate turns into an error.
    if (!std::strchr(text, ' ')) return -1;
    std::vector<std::string> w = words_of(text);
    std::string mon, year;
    if (order == 2 || order == 5) {
        year = word_at(w, 0);
        mon = word_at(w, 1);
    } else if (order == 4) {
        mon = word_at(w, 0);
        year = word_at(w, 2);
    } else if (w.size() >= 3) {
        mon = word_at(w, 1);
        year = word_at(w, 2);
    } else if (w.size() == 2) {
        mon = word_at(w, 0);
        year = word_at(w, 1);
    } else {
        // Reached with a single word beside a blank, such as " 1999": the word serves as both
        // month and year.
        mon = year = word_at(w, 0);
    }
    parts->mon = getMon(mon.c_str());
    // An unknown month is not an error here. It becomes -1 and sorts before January of the same
    // year.
    if (parts->mon == 0) parts->mon = -1;
    parts->year = read_int(year);
    return 0;
}

// Cuts a trailing time in place: "2001 03 15 10:30:00" becomes "2001 03 15" and gives 1. The first
// colon must follow the last blank, so "10:30 AM" gives -1; a text without a colon is left alone
// and gives 0.
int timeTransform(char* text) {
    const char* colon = std::strchr(text, ':');
    if (!colon) return 0;
    char* blank = std::strrchr(text, ' ');
    if (!blank || colon < blank) return -1;
    *blank = '\0';
    return 1;
}

int scanDD_MON_YEAR(DateParts* parts, const char* text, int order) {
    std::string work = text;
    if (order == 2 || order == 4 || order == 5) {
        if (timeTransform(work.data()) == -1) return -1;
        // The cut only wrote a NUL into the buffer; the string's length must follow it.
        work.resize(std::strlen(work.c_str()));
    }
    // Counts runs of blanks, not single ones. Exactly two runs and three words are required, so
    // "15  MAR 2001" passes, but a leading or trailing blank adds a run and fails.
    int runs = 0;
    for (size_t i = 0; i < work.size(); ++i)
        if (work[i] == ' ' && (i == 0 || work[i - 1] != ' ')) ++runs;
    if (runs != 2) return -1;
    std::vector<std::string> w = words_of(work.c_str());
    if (w.size() != 3) return -1;
    for (const std::string& s : w)
        if (s.size() > kMaxDateWord) return -1;
    std::string day, mon, year;
    if (order == 2 || order == 5) {
        year = w[0], mon = w[1], day = w[2];
    } else if (order == 4) {
        mon = w[0], day = w[1], year = w[2];
    } else {
        day = w[0], mon = w[1], year = w[2];
    }
    parts->mday = read_int(day);
    parts->mon = getMon(mon.c_str());
    parts->year = read_int(year);
    return 0;
}

int scandate(RunContext* ctx, DateParts* parts, const char* text, int kind, int order) {
    // Once an error is pending no further date is read, so every later comparison of a date kind
    // falls back to text order.
    if (ctx->error_flag) return -1;
    bool ok = false;
    switch (kind) {
        case kKindWeekday:
            parts->wday = scanWDAY(text);
            ok = parts->wday > 0;
            break;
        case kKindMonth:
            parts->mon = scanMON(text, order);
            ok = parts->mon > 0;
            break;
        case kKindMonthYear:
            ok = scanMON_YEAR(parts, text, order) != -1;
            break;
        case kKindDayMonthYear:
            // All three values must be positive, because read_int and getMon results are stored
            // unchecked.
            ok = scanDD_MON_YEAR(parts, text, order) != -1 && parts->mday > 0 && parts->mon > 0 && parts->year > 0;
            break;
        default:
            break;
    }
    if (ok) return 0;
    ctx->error_flag = 1;
    return -1;
}

int timecmp(RunContext* ctx, const char* a, const char* b, int kind) {
    // strcmp promises only a sign, so the result is reduced to -1, 0 or 1, as numcmp returns.
    auto text_order = [&] {
        int c = std::strcmp(a, b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    if (kind < kKindWeekday || kind > kKindDayMonthYear) return text_order();
    // A text longer than the working copy cannot be read as a date.
    if (std::strlen(a) > kMaxDateText || std::strlen(b) > kMaxDateText) {
        ctx->error_flag = 1;
        return text_order();
    }
    // Slashes and dashes become blanks, so "15-MAR-2001" reaches the scanners as three words.
    auto blanked = [](const char* s) {
        std::string w = s;
        for (char& c : w)
            if (c == '/' || c == '-') c = ' ';
        return w;
    };
    std::string wa = blanked(a), wb = blanked(b);
    DateParts pa, pb;
    int order = ctx->db_type_code;
    // If either text fails, both are compared as the original texts, and the second is not read
    // after the first fails.
    if (scandate(ctx, &pa, wa.c_str(), kind, order) != 0 || scandate(ctx, &pb, wb.c_str(), kind, order) != 0)
        return text_order();
    int c = 0;
    switch (kind) {
        case kKindWeekday: c = numcmp(pa.wday, pb.wday); break;
        case kKindMonth: c = numcmp(pa.mon, pb.mon); break;
        case kKindMonthYear:
            c = numcmp(pa.year, pb.year);
            if (c == 0) c = numcmp(pa.mon, pb.mon);
            break;
        case kKindDayMonthYear:
            // The most significant field decides first: 15-MAR-2001 against 02-APR-2001 has equal
            // years, then 3 against 4 gives -1, although text order would give 1.
            c = numcmp(pa.year, pb.year);
            if (c == 0) c = numcmp(pa.mon, pb.mon);
            if (c == 0) c = numcmp(pa.mday, pb.mday);
            break;
    }
    return c;
}

// The scanners above set only wday, mday, mon and year; the other fields print whatever they held
// before.
void dumpDate(const DateParts* p) {
    std::printf("sec=%d ", p->sec);
    std::printf("min=%d ", p->min);
    std::printf("hour=%d ", p->hour);
    std::printf("mday=%d ", p->mday);
    std::printf("mon=%d ", p->mon);
    std::printf("year=%d ", p->year);
    std::printf("wday=%d ", p->wday);
    std::printf("qtr=%d\n", p->qtr);
    std::fflush(stdout);
}
