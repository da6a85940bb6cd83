// Run parameters: the "name=value" items a parameterized run is given (the
// batch argument, a presentation item, "runpar="/"runcar=", a "paramval="
// line), sorted by the texts that name them and substituted into the SQL,
// the title, the column labels and the applet callback.
//
// A name occurs in a text where its characters stand and the character after
// them is not an identifier character (letter, digit, "_"; the end of the
// text counts as one that is not). Lists are ";"-separated; a ";" inside a
// single-quoted stretch does not separate; at most 128 items are looked at.
//
// A value goes into SQL text only in one of these forms (anything else is
// refused with SQ0243 and nothing is substituted):
//   - a literal list as it stands: comma-separated elements (blanks around
//     them allowed), each a number, a single-quoted literal whose only inner
//     quotes are doubled, or a bare word of letters, digits, "_", "$", "#"
//     and "." starting with a letter or "_"; the empty value too;
//   - otherwise a value that starts and ends with "'": one literal, its inner
//     quotes doubled.
// Titles and column labels receive the value with its enclosing quotes
// stripped (other quotes become blanks), HTML-escaped; the callback text
// receives it URL-encoded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RunContext;

// The most items of a list that are looked at.
inline constexpr size_t kRunParameterMax = 128;
// The longest SQL text (the SQL buffer less its terminator).
inline constexpr size_t kSqlTextMax = 98303;

// 1 for a letter A-Z or a-z, a digit or "_", else 0.
int alpha_num_character(char c);

// Cuts `item` at its first "=": `name` before, `value` after. 0, or -1 (both
// untouched) when the item holds no "=".
int get_param_val(std::string_view item, std::string& name, std::string& value);

// The ";"-separated items of `text`, single-quoted stretches kept whole, at
// most kRunParameterMax.
std::vector<std::string> parameter_items(std::string_view text);

// The form in which `value` stands in SQL text (see above) into `out`.
// False when the value has no such form.
bool sql_parameter_value(std::string_view value, std::string& out);

// The value as titles and labels show it: a value of at least two
// characters enclosed in "'" loses both quotes and every other "'" in it
// becomes a blank.
std::string display_parameter_value(std::string_view value);

// Replaces every occurrence of `name` (followed by no identifier character)
// in `text` by `value`; the search goes on behind the inserted text. Returns
// the number of replacements. An empty name replaces nothing.
size_t replace_parameter(std::string& text, std::string_view name, std::string_view value);

// Substitutes one parameter into the SQL text (checked form), then into the
// title, the column labels and the callback text (display form, escaped for
// each). 0; -1 with SQ0243 pending for a value refused in SQL, or SQ0071
// when the SQL text would grow past kSqlTextMax (nothing is changed then).
int sub_para_str(RunContext* ctx, const std::string& name, const std::string& value);

// Substitutes one parameter into `text` (a temporary table's SQL) in the
// checked SQL form. 0; -1 with SQ0243 or SQ0071 pending (text unchanged).
int sub_para_str2(RunContext* ctx, std::string& text, const std::string& name, const std::string& value);
