// The pieces that frame every HTML page of a run: page start (head, scripts,
// template head, report date, output links, parameters, title), the column
// header row and master label rows of the report table, data row starts and
// the page end (description, template tail, closing tags).
//
// None of these opens or closes the page stream; the caller owns it. Texts
// the report designer wrote (title, description, labels, templates) are
// written as given; run parameters and fetched values are HTML-escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RunContext;
class OutputStream;
struct column_format;
struct cond_format;

// Page start: "<HTML>\n", head and body start, report date, link row,
// parameters and title. `page_name` may be null. Returns 0.
int write_page_header_info(RunContext* ctx, OutputStream* out, int page_number, int drill_level,
                           int level_page, const char* page_name);

// "<HEAD>" ... "</HEAD>\n<BODY>\n", the inline body script and the template
// head when a template is set. Returns 0.
int html_page_header(RunContext* ctx, OutputStream* out);

// The "Render.js" include (nothing without a stream or with bit value 4 of
// RPT_COMPATIBILITY). Returns 0.
int html_add_script(RunContext* ctx, OutputStream* out);

// The inline "RenderLite.js" script of the home directory's scripts folder
// (nothing when setjs= is off, without a stream, with bit value 4 of
// RPT_COMPATIBILITY or when the file cannot be read). Returns 0.
int html_add_body_script(RunContext* ctx, OutputStream* out);

// The report date table. 0, or -1 when the last write failed.
int get_time(RunContext* ctx, OutputStream* out);

// The run parameter table (only with showpar= 1; otherwise the run's
// parameter text is emptied). Returns 0.
int html_display_param(RunContext* ctx, OutputStream* out);

// The centred title table. `unused` is not read. 0 or -1 on a failed write.
int html_report_title(RunContext* ctx, OutputStream* out, int unused, const std::string& color,
                      const std::string& title);

// The title as a header row spanning `span` columns (title styles 1 and 3).
int html_report_title_20(RunContext* ctx, OutputStream* out, int span, const std::string& title);

// The description block (needesc= 1 and a description). 0 or -1.
int write_description(RunContext* ctx, OutputStream* out);

// Template tail and "</BODY>\n".
int html_page_footer(RunContext* ctx, OutputStream* out);
// "</TABLE></CENTER>\n" and then write_page_final_footer_info.
int write_page_footer_info(RunContext* ctx, OutputStream* out);
// Description, template tail, "</BODY>\n", "</HTML>\n".
int write_page_final_footer_info(RunContext* ctx, OutputStream* out);

// Row start of data row `row` (counted from 1): alternate colour on even
// rows when set, else the row colour, else "<TR>\n".
int html_row_color(RunContext* ctx, int row, OutputStream* out);
std::string get_html_row_color(RunContext* ctx, int row);

// The column header row: header cells for columns [first, end).
int detail_header(RunContext* ctx, OutputStream* out, const std::vector<std::string>& labels,
                  const std::vector<int>& alignments, const std::vector<int>& widths, int first,
                  int end);

// Master label rows of a master/detail report: for each of `count` fields a
// label cell and its formatted value cell; ends with "</TR>\n" (the caller
// closes the table). Per-field vectors are indexed by field.
int master_label(RunContext* ctx, OutputStream* out, int count,
                 const std::vector<std::string>& labels, const std::vector<std::string>& values,
                 const std::vector<std::string>& prefixes, const std::vector<std::string>& suffixes,
                 const std::vector<int>& kinds, const std::vector<int>& cell_widths,
                 const std::vector<int>& widths, const std::vector<int>& decimals,
                 int format_count, const column_format* formats, cond_format* conds);

// The master label table of a crosstab: label and current value per field.
int master_xtab_label(RunContext* ctx, OutputStream* out, const std::vector<std::string>& labels,
                      const std::vector<std::vector<std::string>>& values,
                      const std::vector<int>& positions, int count);

// 1 for the spreadsheet output kinds 2, 3 and 7, else 0.
int isExcelOutType(int out_type);

// Completes a numeric text to `precision` decimals (digits stay text) or,
// when it is not plain digits, formats its number with "%*.*f".
std::string floatConvertCharToChar(std::string_view text, int width, int precision);
// The same into `out` (replaced), reusing its storage.
void floatConvertCharToChar(std::string_view text, int width, int precision, std::string& out);
// True when floatConvertCharToChar gives `text` back unchanged whatever the
// width (digits with at least `precision` decimals): the text can be used
// as it is.
bool number_text_complete(std::string_view text, int precision);
// number_text_complete of a text that is not empty and has no blank, tab or
// line end at either end, in one pass from the end. `digits` tells, when
// true is returned, whether the text is only digits and a '.' after an
// optional sign (nothing in it to escape).
bool number_text_shown_as_is(std::string_view text, int precision, bool& digits);
inline bool number_text_shown_as_is(std::string_view text, int precision) {
    bool digits = false;
    return number_text_shown_as_is(text, precision, digits);
}

// `value` as "%*.*f" would print it, with '.' whatever the locale.
std::string print_fixed(double value, int width, int precision);
// The number of a numeric text as "%*.*f" prints it. A whole number written
// plainly ("-1234567890", "9223372036854775807") keeps every digit, however
// many a double could hold; any other text is read as a double.
std::string print_number_text(std::string_view text, int width, int precision);
