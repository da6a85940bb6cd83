// Per-column cell styles of tables and summaries, and the tag builders that
// turn them into HTML.
//
// Five style lists of the run settings feed two record tables:
//   tbfmt= (report table) thfmt= (header cells) tdfmt= (data cells)
//     -> extra_format, one record per column, registered in ctx->extra_formats
//   shfmt= (summary labels) sdfmt= (summary values)
//     -> summary_format, one record per column, ctx->summary_formats
// A column item is a '|' list of attribute values; items are ';'-separated.
// An unset attribute is the empty text and is left out of every tag.
//
// Style texts are written by the report designer and are written as given;
// the builders never read them as formats. Builders that take a buffer
// replace (or, where told, append to) its content and return it.
#pragma once

#include <string>
#include <string_view>

#include "core/cell_formats.h"

class OutputStream;
struct RunContext;

constexpr int kExtraFormatCount = 256;  // records of an extra_format table
constexpr int kStyleAttrCount = 15;     // attributes of a cell style
constexpr int kTableAttrCount = 8;      // attributes of the table style
constexpr size_t kStyleAttrCut = 128;   // class, extra attributes and lead text are cut here

// Resets `count` records (set flags 0, attributes `empty`) and registers the
// table in ctx->extra_formats for the run. Returns 0.
int init_extra_format(RunContext* ctx, extra_format* table, const char* empty, int count);
// Resets `count` records of the context's summary table the same way. Returns 0.
int init_summary_format(RunContext* ctx, summary_format* table, const char* empty, int count);

// Parses a style list: kind 0 tbfmt= (record 0), 1 thfmt=, 2 tdfmt=.
// *count receives the number of column items (1 for kind 0; 0 when the whole
// list sets nothing). Returns 0, or -1 for another kind (nothing changed).
int get_extra_format_args(int kind, RunContext* ctx, std::string_view list, extra_format* table,
                          int* count);
// Kind 5 shfmt=, 6 sdfmt=. Returns 0, or -1 for another kind.
int get_summary_format_args(int kind, RunContext* ctx, std::string_view list,
                            summary_format* table, int* count);

// Table start tag from record `record`'s table style.
std::string& get_EF_TB_tag(std::string& buf, RunContext* ctx, int record);

// Header cell of a column (0-based). open 1 starts the buffer with "<TH";
// open 0 appends the attributes, ">" and lead text to what it holds. A span
// above 0 is written as COLSPAN in place of the style's own.
std::string& get_EF_TH_begin_tag(int open, std::string& buf, RunContext* ctx, int column, int span);
// The header font tag or the empty text; *font_flag 1 when a tag was built.
std::string& get_EF_TH_font_tag(std::string& buf, RunContext* ctx, int column, int* font_flag);
// "</FONT>" when font_flag is 1, then the trail text.
std::string& get_EF_TH_end_tag(int font_flag, std::string& buf, RunContext* ctx, int column);
// A whole header-styled cell.
std::string& get_EF_html_bold_col(std::string_view value, std::string& buf, std::string_view prefix,
                                  std::string_view suffix, RunContext* ctx, int column);

// The data-style counterparts (span: callers pass -1).
std::string& get_EF_TD_begin_tag(int open, std::string& buf, RunContext* ctx, int column, int span);
std::string& get_EF_TD_font_tag(std::string& buf, RunContext* ctx, int column, int* font_flag);
std::string& get_EF_TD_end_tag(int font_flag, std::string& buf, RunContext* ctx, int column);
std::string& get_EF_html_col(std::string_view value, std::string& buf, std::string_view prefix,
                             std::string_view suffix, RunContext* ctx, int column);
// Completes a styled cell whose start tag is in `buf`: the font tag of the
// column's header (`header_style`) or data style, prefix, value, suffix, the
// style's closing text and `end_tag`.
std::string& finish_EF_cell(std::string& buf, RunContext* ctx, int column, bool header_style,
                            std::string_view prefix, std::string_view value,
                            std::string_view suffix, const char* end_tag);
// A header cell in the column's data style (summary and formula values);
// `align` 1 CENTER, 2 LEFT, 3 RIGHT for an attribute-less "<TD>".
std::string& get_EF_html_bold_align_col(std::string_view value, std::string& buf,
                                        std::string_view prefix, std::string_view suffix,
                                        RunContext* ctx, int column, int align);

// Summary value start tag: cell_kind 1 "<TD", 2 "<TH"; ALIGN=RIGHT by default.
std::string& get_SF_SD_begin_tag(int cell_kind, std::string& buf, RunContext* ctx,
                                 const summary_format* fmt, int span);
// Appends the summary value font tag (nothing when none); sets *font_flag.
std::string& get_SF_SD_font_tag(std::string& buf, RunContext* ctx, const summary_format* fmt,
                                int* font_flag);
// Closing text and "</TD>" or "</TH>" by cell kind.
std::string& get_SF_SD_end_tag(int font_flag, int cell_kind, std::string& buf, RunContext* ctx,
                               const summary_format* fmt);
// Summary label start tag; `default_align` "1" CENTER, "2" LEFT, "3" RIGHT,
// empty or null LEFT, other none.
std::string& get_SF_SH_begin_tag(int open, std::string& buf, RunContext* ctx,
                                 const summary_format* fmt, int span, const char* default_align);
std::string& get_SF_SH_font_tag(std::string& buf, RunContext* ctx, const summary_format* fmt,
                                int* font_flag);
std::string& get_SF_SH_end_tag(int font_flag, std::string& buf, RunContext* ctx,
                               const summary_format* fmt);

// Summary label cell: the label (unless absent or "null..."), else
// "<word> of <column>"; the value text after it. `fmt` may be null (plain
// form). Null texts count as absent. The buffer form leaves the empty text
// when no cell can be built; the writer then writes nothing and returns -1.
std::string* get_SF_Sum_Label(RunContext* ctx, std::string* buf, const summary_format* fmt,
                              int span, const char* label, const char* word,
                              const char* column_name, const char* value,
                              const char* default_align);
int write_SF_Sum_Label(RunContext* ctx, OutputStream* out, const summary_format* fmt, int span,
                       const char* label, const char* word, const char* column_name,
                       const char* value, const char* default_align);
// Summary value cell; `header` 1 makes it a TH cell. Returns 0, or -1 when a
// styled cell's value holds "<TH" with no ">" after it (nothing written).
int write_SF_Sum_Value(RunContext* ctx, OutputStream* out, const summary_format* fmt, int span,
                       int header, const char* prefix, const char* value, const char* suffix);
