// Text splitting, trimming and escaping for the server's flat setting texts.
//
// The splitters cut a writable NUL-terminated text in place: separators that
// end items become NUL bytes and `items[i]` point into the text itself, so the
// items live as long as the text. Every splitter writes `*count`, stores at
// most `limit` items (a limit of 0 stores nothing) and returns 0. Empty items
// count: "a;;b;" gives "a", "", "b", "". An empty text gives one empty item.
// When the text holds `limit` or more separators, the last stored item ends at
// its own separator and the rest of the text is ignored.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text_basics.h"

struct RunContext;
class OutputStream;

// ';' separated.
int setargs(char* text, int* count, char** items, int limit);
// ';' outside stretches between two `quote` bytes (quotes stay in the items).
int getargs3(char* text, int* count, char** items, int limit, char quote);
// One blank separates; consecutive blanks give empty items.
int get_param(char* text, int* count, char** items, int limit);
// One character `sep`, found with mbchr (multibyte-aware).
int get_list(char* text, int* count, char** items, int limit, int sep);
// One character `sep` outside quoted stretches.
int get_list3(char* text, int* count, char** items, int limit, int sep, char quote);
// Every occurrence of the string `delim`; all its bytes become NUL.
int get_delimiter_list(char* text, int* count, char** items, int limit, const char* delim);
// As get_delimiter_list, but only the delimiter's first byte becomes NUL.
int get_list2(char* text, int* count, char** items, int limit, const char* delim);
// A presentation entry "file &a=1 &b=2": the first item ends at the first blank
// (later blanks skipped), each later item begins at the '&' of a " &".
int get_par_car_list(char* text, int* count, char** items, int limit);
// As get_par_car_list, with the blank and " &" searched outside quotes.
int get_par_car_list3(char* text, int* count, char** items, int limit, char quote);

// The items of a `sep`-separated list, at most `max_items` (an empty text
// gives none; a trailing separator adds no empty item).
std::vector<std::string> split_items(std::string_view text, char sep, size_t max_items);

// Bounded whole numbers. Every number of a setting list that sizes, indexes,
// counts or is summed ("startbrk=", "startfun=", "numfmt=", "datefmt=",
// crosstab axis and measure codes, widths) is read here: the item is read as
// read_long reads it (64 bits, held at the ends of the range, never wrapping)
// and must lie in [low, high], a range that fits an int. Callers sum the
// values in 64 bits and check the sum against the columns it refers to.
struct NumberRange {
    long long low;
    long long high;
};
// One item: true with `*out` set when it lies in `range`; false (out
// untouched) otherwise.
bool read_bounded(std::string_view item, NumberRange range, int* out);
// The items of `text` split as split_items splits (at most `max_items`, a
// trailing separator adds none); item i must lie in ranges[i % ranges.size()]
// (an empty `ranges` accepts every int). True with every value in `out`;
// false with `out` holding the values before the first item out of range and
// `*bad` (when given) its index.
bool read_number_list(std::string_view text, char sep, size_t max_items, const std::vector<NumberRange>& ranges,
                      std::vector<int>* out, size_t* bad = nullptr);

// First position of character `c` in `text`, walking characters of the
// process locale's multibyte set; nullptr when absent. `c` >= 256 stands for
// the two-byte character (c / 256, c % 256).
char* mbchr(const char* text, int c);
// First `c` outside quoted stretches (quote bytes counted from `text`), or nullptr.
char* get_next_char(const char* text, int c, char quote);
// First `pattern` outside quoted stretches, or nullptr.
char* get_next_str(const char* text, const char* pattern, char quote);

// Trims blanks, tabs, line feeds and carriage returns at both ends: the end
// of `src` is cut in place, what is left is copied to `dst` (which may be
// `src`). A null or empty `src` leaves `dst` empty. Returns `dst`.
char* remove_white(char* src, char* dst);
// The same for owned text.
std::string remove_white(std::string_view text);
void remove_white_in_place(std::string& text);

// Copies `text` into `out` with `insert` written before every occurrence of
// `pattern` (which stays). Returns out.
std::string& delimitSpecialChar(std::string_view text, std::string& out, std::string_view pattern,
                                std::string_view insert);

// When `text` begins and ends with `quote`, `out` receives the inside with
// every doubled quote written as `replacement`; otherwise `text` unchanged.
// Returns 0, or -1 when text is null.
int undelimite(const char* text, std::string& out, std::string_view replacement, char quote);

// The text after the first "=" of a setting line; empty without one.
std::string_view value_of(std::string_view line);

// Case-insensitive (ASCII) comparisons.
bool equal_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view text, std::string_view prefix);

// Replaces the current-user macros of `text` ("%CURR_USER%", "$CURR_USER$",
// "$curr_user$", quoted or bare) by `user`; inside quotes the name's "'" are
// doubled. A bare form outside quotes takes only a name valid_name_component
// accepts; with any other name it stays as it is. Returns 0.
int sub_macro(const std::string& user, std::string& text);

// Removes everything up to and including the first '\', then up to and
// including the first '/' of what remains, then the first ':' of what
// remains, and trims the rest; returns `text`.
std::string& get_base_name(std::string& text);

// Removes one ';' at the end. Returns 0.
int remove_semicolon(char* text);
int remove_semicolon(std::string& text);

// Every ';' becomes "&semi" (the escape of values in ';' lists).
std::string& removesemibyfix(std::string& text);
std::string& htmlEscSpecCharsemi(std::string& text);
// Every exact "&semi" becomes ';', in place. Returns `text` (null stays null).
char* replacesemibyfix(char* text);
char* htmlEscSpecChar3(char* text);
std::string& replacesemibyfix(std::string& text);

// Copies `src` to `dst` with '<' '>' '"' '&' ';' written as "&lt" "&gt"
// "&quot" "&amp" "&semi" (no closing ';'). `dst` needs 5 * strlen(src) + 1 bytes.
char* htmlEscSpecChar(const char* src, char* dst);
// The same into a buffer of `dst_size` bytes: the text stops before the first
// escape or character that would not fit (always terminated).
char* htmlEscSpecChar(const char* src, char* dst, size_t dst_size);
std::string htmlEscSpecChar(std::string_view src);

// Date text ("2004-03-15", "2004 3 15 13:45:30") to the database's 7-byte
// date: century+100, year-of-century+100, month, day, hour+1, minute+1,
// second+1. Three, five or six fields are accepted. 0, or -1 with a message
// on standard output.
int date_convert(const char* text, unsigned char* out);

// Numbers read the way strtod and atof read them, with "." as the decimal
// point whatever the process locale.
double c_strtod(const char* text, char** end);
double c_atof(const char* text);

// Closes the stream and clears the handle (also on failure). A failed write or close
// stores SQ0830 (disk full) or SQ0831 (system error) as the pending error.
// 0, or -1 when the close failed; 0 for an unset handle.
int close_file(RunContext* ctx, std::unique_ptr<OutputStream>* stream);
