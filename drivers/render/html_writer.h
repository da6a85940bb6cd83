// HTML table, row and cell writers.
//
// Every report page is made of the tables these write. One contract for the
// whole family, told on html_col:
//   - A cell is *styled* when ctx->usefmt is on, the column (0-based) is 0 or
//     more, an extra_format table is registered and the column's set flag of
//     the member's style (td_set for data, th_set for header) is 1; then the
//     texts of cell_styles.h are written, else the member's plain form.
//   - The value is shown with every "&semi" turned into ';' (the travel
//     escape of ';'-separated lists); the caller's text is never changed.
//   - Values are HTML: a writer puts them into the page as given, since
//     callers hand in cells they built themselves ("<BR>", nested tags).
//     Text that comes from the database or a request must be escaped by the
//     caller with html_escape_text (escape.h) first.
//   - Nothing but the forms' own placeholders is interpreted: a '%' in a
//     value, style, colour or link is written unchanged.
//   - Stream writers return 0, or -1 when the stream failed (unless told
//     otherwise); buffer writers replace the buffer's content and return it.
//
// Alignment codes: 1 CENTER, 2 LEFT, 3 RIGHT; any other writes no ALIGN.
// A width is written only when it is not 0 and ctx->widthadjust is on.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "core/escape.h"
#include "core/output_stream.h"
#include "text_basics.h"

struct RunContext;

// The value as shown in a cell: every "&semi" becomes ';'.
std::string show_semicolons(std::string_view value);

// A cell as text: "<" tag, `attrs`, ">", prefix, value, suffix and the end tag.
std::string html_plain_cell(const char* tag, std::string_view attrs, std::string_view prefix,
                            std::string_view value, std::string_view suffix);
// The condition form: `attrs`, one blank and `cond_attr` in the start tag;
// `cond_font` and one blank before the prefix.
std::string html_condition_cell(const char* tag, std::string_view attrs,
                                std::string_view cond_attr, std::string_view cond_font,
                                std::string_view prefix, std::string_view value,
                                std::string_view suffix);

// --- Tables, rows and plain texts

int html_write_str(OutputStream* out, std::string_view text);  // 0, or 1 on failure
int html_title(OutputStream* out, std::string_view title);     // "<TITLE>%s</TITLE>\n"; 0 or 1
int html_table(OutputStream* out, int border);                 // "<TABLE>" / "<TABLE BORDER>"
int html_crosstab_table(OutputStream* out, int border);        // "<TABLE CROSSTAB>[ BORDER]"
// The report table's start tag: the table style of `record` when styled,
// else by ctx->table_default_layout, the border (0 or 1) and width adjustment.
int html_table_width(RunContext* ctx, OutputStream* out, int border, int record);
int write_html_nl(OutputStream* out, std::string_view colour);  // "<TR BGCOLOR=%s>\n" or "<TR>\n"
std::string& get_html_nl(std::string& buf, std::string_view colour);

// --- Empty cells

int write_html_empty_col(OutputStream* out, RunContext* ctx, int column);  // 0, or 1 on failure
int write_html_empty_col_width(OutputStream* out, RunContext* ctx, int width, int column);
std::string get_html_empty_col(RunContext* ctx, int column);
int write_html_empty_col_color(std::string_view colour, OutputStream* out);  // colour first
int write_html_brk_empty_col(OutputStream* out);                              // "<TD></TD>"
int write_html_brk_empty_col_color(OutputStream* out, std::string_view colour);
const char* get_html_brk_empty_col();

// --- Value cells written to a stream

int html_col(OutputStream* out, std::string_view value, std::string_view prefix,
             std::string_view suffix, int align, RunContext* ctx, int column);
// html_col of a fetched value not yet escaped: the plain cell takes the
// value's cell text (see html_cell_text_pieces) straight into the stream;
// a styled cell is built as html_col builds it. Same bytes as html_col of
// the escaped text.
int html_value_col(OutputStream* out, std::string_view value, std::string_view prefix,
                   std::string_view suffix, int align, RunContext* ctx, int column);
// html_value_col of one column, its fixed parts (start tag and prefix,
// suffix and end tag) made once: a whole column of values is written with
// the same bytes html_value_col writes.
// True when the column's data cell takes its plain form (not styled).
bool plain_data_cell(RunContext* ctx, int column);
class PlainValueCell {
public:
    PlainValueCell(std::string_view prefix, std::string_view suffix, int align);
    // With `digits`, the caller knows the value holds only digits, '.' and
    // signs: nothing to escape.
    void write(OutputStream* out, std::string_view value, RunContext* ctx, int column, bool digits = false) const {
        if (framed_ && plain_data_cell(ctx, column)) {
            // Both parts are copied whole (a fixed size, no call); only their
            // lengths are kept.
            if (char* dst = out->reserve(sizeof open_ + 6 * value.size() + sizeof close_)) {
                std::memcpy(dst, open_, sizeof open_);
                char* p = dst + open_len_;
                const size_t n = value.size();
                if (digits) {
                    copy_short(p, value.data(), n);
                    p += n;
                } else {
                    p += html_cell_text_into(p, value);
                }
                std::memcpy(p, close_, sizeof close_);
                out->commit(static_cast<size_t>(p + close_len_ - dst));
                return;
            }
        }
        write_general(out, value, ctx, column);
    }

private:
    void write_general(OutputStream* out, std::string_view value, RunContext* ctx, int column) const;
    std::string_view prefix_, suffix_;
    int align_;
    bool framed_ = false;  // both parts fit their arrays
    unsigned char open_len_ = 0, close_len_ = 0;
    char open_[48] = {}, close_[24] = {};
};
int html_bold_col(OutputStream* out, std::string_view value, std::string_view prefix,
                  std::string_view suffix, int align, RunContext* ctx, int column);
int html_col_color(OutputStream* out, std::string_view value, std::string_view prefix,
                   std::string_view suffix, std::string_view colour, int align, RunContext* ctx,
                   int column);
int html_bold_col_color(OutputStream* out, std::string_view value, std::string_view prefix,
                        std::string_view suffix, std::string_view colour, int align,
                        RunContext* ctx, int column);
int html_bold_col_span(OutputStream* out, std::string_view value, std::string_view prefix,
                       std::string_view suffix, int span, int align, RunContext* ctx, int column);
int html_bold_col_span_filter(OutputStream* out, std::string_view value, std::string_view prefix,
                              std::string_view suffix, int span, int align, RunContext* ctx,
                              int column);
int html_col_width(RunContext* ctx, OutputStream* out, int width, std::string_view value,
                   std::string_view prefix, std::string_view suffix, int align, int column);
int html_bold_col_width(RunContext* ctx, OutputStream* out, int width, std::string_view value,
                        std::string_view prefix, std::string_view suffix, int align, int column);
int html_bold_col_width_filter(RunContext* ctx, OutputStream* out, int width,
                               std::string_view value, std::string_view prefix,
                               std::string_view suffix, int align, int column);
int html_bold_col_color_width(OutputStream* out, std::string_view value, std::string_view prefix,
                              std::string_view suffix, std::string_view colour, int align,
                              int width, RunContext* ctx, int column);
// Condition members: `cond_attr` (e.g. "BGCOLOR=red") goes inside the start
// tag after one blank, `cond_font` directly after ">", then one blank. They
// take the column's style only when both condition texts are empty.
int html_condition_col(OutputStream* out, std::string_view value, std::string_view prefix,
                       std::string_view suffix, std::string_view cond_attr,
                       std::string_view cond_font, int align, RunContext* ctx, int column);
int html_bold_condition_col(OutputStream* out, std::string_view value, std::string_view prefix,
                            std::string_view suffix, std::string_view cond_attr,
                            std::string_view cond_font, int align, RunContext* ctx, int column);
int html_condition_col_width(RunContext* ctx, OutputStream* out, int width,
                             std::string_view value, std::string_view prefix,
                             std::string_view suffix, std::string_view cond_attr,
                             std::string_view cond_font, int align, int column);
// Crosstab field header: field kind 1 ROWFIELD, 2 COLFIELD, 3 DATAFIELD, other
// PAGEFIELD. Never styled. Returns the bytes written, or -1.
int html_crosstab_col(RunContext* ctx, OutputStream* out, std::string_view value, int align,
                      int field_kind);

// --- Value cells built into a buffer (header 1: a TH cell)

std::string& get_html_col(std::string_view value, std::string& buf, std::string_view prefix,
                          std::string_view suffix, int align, RunContext* ctx, int column);
std::string& get_html_bold_col(std::string_view value, std::string& buf, std::string_view prefix,
                               std::string_view suffix, int align, RunContext* ctx, int column);
std::string& get_html_col_width(std::string_view value, std::string& buf, std::string_view prefix,
                                std::string_view suffix, int align, RunContext* ctx, int column,
                                int header, int width);
std::string& get_html_condition_col(std::string_view value, std::string& buf,
                                    std::string_view prefix, std::string_view suffix,
                                    std::string_view cond_attr, std::string_view cond_font,
                                    int align, RunContext* ctx, int column, int header);
std::string& get_html_condition_col_width(std::string_view value, std::string& buf,
                                          std::string_view prefix, std::string_view suffix,
                                          std::string_view cond_attr, std::string_view cond_font,
                                          int align, RunContext* ctx, int column, int header,
                                          int width);

// --- Link cells: with a non-empty link source a header cell holding an
// anchor to the page that build_href_path makes of it (passed through
// getAssignedCGIScript for its handler text); without one a data cell.

int html_bold_href_col(RunContext* ctx, OutputStream* out, std::string_view value,
                       std::string_view link_source, std::string_view prefix,
                       std::string_view suffix, int align, int column);
int html_bold_href_col_target(RunContext* ctx, OutputStream* out, std::string_view value,
                              std::string_view link_source, std::string_view prefix,
                              std::string_view suffix, int align, int column);
int html_bold_href_color(RunContext* ctx, OutputStream* out, std::string_view value,
                         std::string_view link_source, std::string_view colour,
                         std::string_view prefix, std::string_view suffix, int align, int column);
int html_bold_href_color_target(RunContext* ctx, OutputStream* out, std::string_view value,
                                std::string_view link_source, std::string_view colour,
                                std::string_view prefix, std::string_view suffix, int align,
                                int column);
int html_bold_cond_href_col(RunContext* ctx, OutputStream* out, std::string_view value,
                            std::string_view link_source, std::string_view prefix,
                            std::string_view suffix, std::string_view cond_attr,
                            std::string_view cond_font, int align, int column);
int html_bold_cond_href_col_target(RunContext* ctx, OutputStream* out, std::string_view value,
                                   std::string_view link_source, std::string_view prefix,
                                   std::string_view suffix, std::string_view cond_attr,
                                   std::string_view cond_font, int align);
