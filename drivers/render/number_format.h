// Per-column number and date formats ("numfmt=", "datefmt="), the y-axis
// format codes of charts and cubes ("yformat="), formatted table cells and a
// few small converters used around them.
//
// Numbers are always written with '.' as the C conversion gives it; the
// grouping styles then swap in the separators they name. Nothing here reads
// the process locale.
#pragma once

#include <string>
#include <string_view>

class OutputStream;
struct RunContext;

// One formatted column. Number entries come first in a table, date entries
// after them; a runner keeps the table in its own frame for one run.
struct column_format {
    int column = 0;    // column number, counted from 1
    int kind = 0;      // 1 number format, 2 date format
    int decimals = 0;  // number formats: digits after the decimal separator
    int grouping = 0;  // 1 "1,234.5"; 2 "1.234,5"; other: no grouping, '.'
    int currency = 0;  // 1 to 6 (see format_num); other: none
    int layout = 0;    // date formats: layout 1 to 29
};

constexpr int kNumberFormatMax = 64;   // number entries kept from "numfmt="
constexpr int kDateFormatMax = 128;    // date entries kept from "datefmt="
constexpr int kColumnFormatCapacity = kNumberFormatMax + kDateFormatMax;
constexpr int kFormatListItemMax = 256;  // items read from either list
// Column numbers of the lists name a place in a select list of at most 255
// columns. Decimals stop at the digits a double carries (DBL_DIG): more only
// writes noise, and a count in the millions wrote megabytes per cell.
constexpr int kFormatColumnMax = 255;
constexpr int kMaxDecimals = 15;

// Parses "numfmt=" (groups of column;decimals;grouping;currency) into
// table[0..] with kind 1 and sets *count to the number of groups (at most
// kNumberFormatMax entries are stored). `table` holds kColumnFormatCapacity
// entries. Returns 0; -1 with SQ0778 pending when the item count is not a
// non-zero multiple of four, a column is outside 1 to kFormatColumnMax or
// the decimals exceed kMaxDecimals (table and count then unchanged).
int get_number_format(RunContext* ctx, std::string_view list, column_format* table, int* count);

// Parses "datefmt=" (pairs column;layout) and appends kind-2 entries from
// index *count on; *count grows by the pairs stored (at most kDateFormatMax).
// Returns 0; -1 with SQ0779 pending when the item count is odd or zero or a
// column is outside 1 to kFormatColumnMax (table and count then unchanged).
int get_date_format(RunContext* ctx, std::string_view list, column_format* table, int* count);

// Rewrites ctx->numfmt with `offset` added to every column number. An empty
// text stays; a malformed one gives SQ0778 and -1 and stays unchanged.
int convert_number_format(RunContext* ctx, int offset);

// Kind (1 or 2) of the first entry for the 0-based column, its index in
// *index; 0 and index 0 when the column has no entry.
int format_exist(int column_index, const column_format* table, int count, int* index);

// Formats `value` by the entry's decimals, grouping and currency into `out`.
// A negative decimal count prints SQ0770 on standard output, leaves `out`
// empty and returns -1; otherwise 0. The text is never cut, however long
// the fixed-point form of the value is (1e300 gives all its digits).
int format_num(RunContext* ctx, double value, const column_format& entry, std::string& out);

// Rewrites a database date text ("15-MAR-2004", or in the Sybase build
// "Mar 15 2004 12:00AM") in the entry's layout into `out`. `language` is
// ctx->locale_language ("de" picks the German month names of layout 27).
// Unknown layouts and texts that do not parse are copied unchanged.
void format_date(std::string_view date, const column_format& entry, std::string& out,
                 std::string_view language);

// "JAN".."DEC" at the start of `text` (upper case) becomes "01".."12".
void translate_month(std::string& text);

// Crontab weekday field: "Everyday" "0-6", "Weekday" "1-5", "Weekend" "0,6",
// else by the first letter (M 1, T 2 or Th 4, W 3, F 5, S 6 or Su 0);
// any other text stays.
void translate_day(std::string& text);

// Writes `escape` before every occurrence of `c` ('%' and '%' in practice).
void escape_char(std::string& text, char c, char escape);

// The value by the 0-based column's number format, else "%.2f".
int csv_num_format(RunContext* ctx, int column_index, double value, int count,
                   const column_format* table, std::string& out);

// The value text by the column's number or date format, else unchanged.
int csv_format(RunContext* ctx, int column_index, std::string_view value, int count,
               const column_format* table, std::string& out);

// Font size of a cell style: emptied for out_type 7; with use_font_point the
// point size becomes an HTML size 1..7; else unchanged.
void adjustFontSize(RunContext* ctx, std::string& size);

// Formatted table cells. `value` is the raw database text: kind 1 reads it
// as a number and formats it with format_num, kind 2 reformats it with
// format_date, any other kind writes nothing. The formatted text is
// HTML-escaped; prefix, suffix, cell attributes and font markup are the
// designer's and the condition's texts and are written as given. `header` 1
// writes a TH cell, else TD. Results: 0, or -1 when the stream failed.
int do_file_output(RunContext* ctx, OutputStream* out, std::string_view value,
                   const column_format& entry, std::string_view prefix, std::string_view suffix,
                   int header);
int do_file_cond_output(RunContext* ctx, OutputStream* out, std::string_view value,
                        const column_format& entry, std::string_view cell_attrs,
                        std::string_view font, std::string_view prefix, std::string_view suffix,
                        int header);
int do_file_output_span(RunContext* ctx, OutputStream* out, std::string_view value,
                        const column_format& entry, int span, std::string_view prefix,
                        std::string_view suffix, int header);
int do_file_cond_output_span(RunContext* ctx, OutputStream* out, std::string_view value,
                             const column_format& entry, int span, std::string_view cell_attrs,
                             std::string_view font, std::string_view prefix,
                             std::string_view suffix, int header);
// The cell text with the value alone into `buf`; returns buf.
std::string& do_string_output(RunContext* ctx, std::string& buf, std::string_view value,
                              const column_format& entry, int header);

// Y-axis format parameters of a chart page (floatdata, format and, for codes
// with a pattern, chartformat and reportformat), each line wrapped in the
// page's applet-line prefix and suffix. Codes outside 1..28 count as 3.
int get_yformat(OutputStream* out, int code, RunContext* ctx);
// The same for cube and drill-chart pages, with the cube float data values.
int get_cube_yformat(OutputStream* out, int code, RunContext* ctx);
// Image charts: fills the chart format F, float data V and, for codes with a
// pattern, the pattern P (left untouched otherwise); returns the code used.
int get_yformat_string(int code, std::string& format, std::string& floatdata,
                       std::string& pattern);
