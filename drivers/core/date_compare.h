// Comparison of date texts as the connected database prints them: weekday
// names, month names, month and year, and full dates.
//
// A text that cannot be read is no error for the caller: the comparison
// falls back to byte order and the run context's error flag is set. While
// the flag stays set every later reading fails at once (text order).
#pragma once

struct RunContext;

// Comparison kinds shared with the sorted lists.
enum DateKind { kKindWeekday = 3, kKindMonth = 4, kKindMonthYear = 5, kKindDayMonthYear = 6 };

struct DateParts {
    int sec = 0, min = 0, hour = 0;
    int mday = 0;
    int mon = 0;   // 1-12; 0 unrecognised (-1 in the month-and-year kind)
    int year = 0;  // as written, no century added
    int wday = 0;  // 1 Sunday .. 7 Saturday, 0 unrecognised
    int qtr = 0;
};

extern const char* const TMONTH[13];
extern const char* const TWEEKDAY[8];

// Negative, 0 or positive as `a` sorts before, with or after `b` under `kind`.
int timecmp(RunContext* ctx, const char* a, const char* b, int kind);
// -1, 0 or 1.
int numcmp(int a, int b);
void initDate(DateParts* parts);
// Reads one text (with '/' and '-' already blanks) for `kind`; `order` is the
// database type code (2 and 5 year first, 4 month first, else day first).
// 0, or -1 with the error flag set.
int scandate(RunContext* ctx, DateParts* parts, const char* text, int kind, int order);
// Month of a word: 1-12 from a number or the first three letters; 0 when not
// recognised; -1 for no word.
int getMon(const char* word);
// Weekday from the first three characters: 1-7, 0 not recognised, -1 no text.
int scanWDAY(const char* text);
int scanMON(const char* text, int order);
int scanMON_YEAR(DateParts* parts, const char* text, int order);
int scanDD_MON_YEAR(DateParts* parts, const char* text, int order);
// Cuts a trailing time of day at the last blank: 0 no ':' (unchanged),
// 1 cut, -1 the first ':' is not behind the last blank (unchanged).
int timeTransform(char* text);
void dumpDate(const DateParts* parts);
