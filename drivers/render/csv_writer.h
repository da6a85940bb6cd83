// The CSV copy of a run: its path, opening and closing, the header line and
// rows, the field writer shared with the crosstab engine, and the link row
// (CSV, spreadsheet and PDF copies) at the top of each page.
//
// Lines end with "\n" alone; fields are separated by ctx->csv_delimiter
// ("," unless "csvdelimiter=" set it) and quoted by csv_escape_field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text_utils.h"

class OutputStream;
struct RunContext;

// True for the output kinds that write a CSV file (1, 3, 7, 8).
bool csv_output_kind(int out_type);

// Path of the run's CSV file with extension `ext` ("csv", "csv_null", ...)
// under the document root: tmp folder, user's crosstab folder (command codes
// 81 and 86) or html folder, with an output folder level when ntiers is set.
std::string& getCSVRPTFileName(RunContext* ctx, std::string& path, std::string_view ext);

// office97: switches out_type to 0 and returns 0. For a CSV output kind opens
// ctx->csv_file (creating the run's folders once when the first open fails);
// -1 with SQ0738 pending when it cannot be opened. Other kinds: 0.
int open_csvfile(RunContext* ctx);

// Kinds 1, 3, 8 with csv_header_on, outside compound presentations: the
// column names as one line. Returns 0.
int csv_header(RunContext* ctx, const std::vector<std::string>& names, int count);

// Kinds 1, 3, 7, 8 outside compound presentations: one line. Returns 0.
int write_csv_row(RunContext* ctx, const std::vector<std::string>& fields, int count);
// The same for `count` fields written as given (a field ends at its view's
// end, not at a NUL).
int write_csv_row(RunContext* ctx, const std::string_view* fields, int count);

// One field of a line: the delimiter before it unless column 0, "\n" after
// the last column (column_count - 1). Returns 0.
int write_csv_col(RunContext* ctx, std::string_view field, int column, int column_count);

// Restores the delimiter to ","; closes ctx->csv_file for CSV kinds.
// Returns 0, or -1 when the close reported a failed write (SQ0738 is not
// used: the caller decides; the file is not complete).
int close_csvfile(RunContext* ctx);

// Writes `prefix` and then the field by the quoting rule (csv_escape_field).
// Returns the number of bytes written, or -1 when `field` is absent (null)
// or the stream failed; nothing is written for an absent field.
int csv_Delimiter_Out_File(OutputStream* out, const char* prefix, std::string_view delimiter,
                           const char* field, bool quote_all);

// The link to the spreadsheet view of the page file `page_file` (replaces
// `link`); left as it was for repstyle 1 and inside compound presentations.
std::string& build_xls_path(RunContext* ctx, std::string_view page_file, std::string& link);

// Writes the row of CSV, spreadsheet and PDF links at the top of a page.
// Returns 0, or -1 when the stream failed.
int csv_xls_link(RunContext* ctx, OutputStream* page, int page_number, int drill_level,
                 int level_page_number, std::string_view page_name);
