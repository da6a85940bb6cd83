// Conditional cell formats ("bgcond=") and the alerts they raise.
//
// Each column may carry up to eight conditions: an operator, a compare value
// and attributes (background colour, font colour, font size, and in the
// first condition the alert mail and pager lists). A cell takes the style of
// the first condition it meets. When the column has an alert mail list, the
// cell is also added as a row to the alert page of that condition, and at the
// end of the run alert_user mails (and pages) once per distinct condition.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class OutputStream;
struct RunContext;

constexpr int kCondMax = 8;                 // conditions kept per column
constexpr int kCondFormatCount = 256;       // records a runner keeps
constexpr size_t kCondColorMax = 19;        // colour and size texts
constexpr size_t kCondValueMax = 79;        // compare value
constexpr size_t kCondListMax = 255;        // mail list, pager list, matched tag text

// One condition of a column.
struct cond_item {
    int bg_flag = 0;     // 1 when a background colour is set
    int fg_flag = 0;     // 2 when a font colour is set
    int fsize_flag = 0;  // 3 when a font size is set
    int op = 0;          // 1 >=, 2 <=, 3 =, 4 != or <>, 5 >, 6 <, 7 all; 0 never matches
    std::string bg_color, font_color, font_size;
    std::string value;   // compare value, trimmed
};

// The conditions of one column and the alerts met during the run.
struct cond_format {
    int count = 0;  // 0 to kCondMax
    cond_item conds[kCondMax];
    std::string alert_list;               // al= of the first condition
    std::string pager_list;               // pl= of the first condition
    std::vector<std::string> alert_tags;  // distinct tags met this run, in order
};

// Clears every record's count, then parses ctx->bgcond into the first
// `column_count` records. `kinds` (may be null: every column is text) gives
// 2 for a numeric column. Returns 0, or -1 with the error pending at the
// first bad condition.
int get_conditional_format_info(RunContext* ctx, cond_format* records, int column_count,
                                const int* kinds);

// Parses one column's item into `record`. Returns 0 or -1.
int get_condition(RunContext* ctx, cond_format* record, std::string_view item, int kind);

// Evaluates `value` (trimmed in place for a text column) against the
// record's conditions. On the first match sets `bg_attr` ("BGCOLOR=...") and
// `font_tag` ("<font ...>"), and records the alert for the column at
// `column_index`; both stay empty when nothing matches. Returns 0.
int get_bg_font(cond_format* record, int kind, std::string& value, std::string& bg_attr,
                std::string& font_tag, RunContext* ctx, int column_index);

// Style of master rows from "mcolor=" ("red;fg=white;fsize=2"). Returns 0.
int extract_bg_font(std::string_view text, std::string& bg_attr, std::string& font_tag);

// Appends one row to the alert page at `path` (creating it with its head).
// `value` is the raw cell value and is HTML-escaped. Returns 0, or -1 when
// the page cannot be opened or written.
int create_alert_file(const std::string& path, std::string_view value, std::string_view bg_attr,
                      std::string_view font_tag, RunContext* ctx, std::string_view tag);

// Deletes this output's alert pages (files named "<output>__alert_*.html" in
// the user's html folder) and no other file. Returns 0.
int cleanup_alert_file(RunContext* ctx);

// Closes the alert pages of every met condition and sends the alert and
// pager mail once per distinct condition; the met conditions are then
// forgotten, so a second call closes and mails nothing twice. Nothing for
// tmp outputs or without MAIL_SERVER. Returns 0.
int alert_user(RunContext* ctx, cond_format* records, int column_count);

// Hands one alert message to the configured mail program (MAILER: empty or
// "vexomail", or "postie", under <home>/bin) with an argument vector and
// waits for it (postie with a configured sender writes its standard output
// to "test.out", which is removed afterwards). Returns 0 when the program
// ran, -1 when the addresses were refused, no such program is configured
// (VEXO-3920 printed) or it could not be started.
int send_alert_mail(RunContext* ctx, std::string_view addresses, std::string_view timestamp,
                    std::string_view message, std::string_view extra, std::string_view subject);

// Makes `page` (with ".html" added unless it holds ".htm") the current page
// name: `out` receives the name, ctx->page_base_name its base name. Returns 0.
int set_cur_page(RunContext* ctx, std::string_view page, std::string& out);

// 1 when `path` names an existing, non-empty file, else 0.
int file_exists_with_content(const std::string& path);

// 1 when the address list is not empty and holds none of the characters that
// could change what the mail program does (; ` ' " \ & $ : | [ ] < > / * ~
// ( ) ^ ? = { }); else 0.
int verify_email(std::string_view addresses);

// The alert tag of a condition: "<label>_<op>_<value>" or "<label>_all".
std::string alert_tag(std::string_view label, const cond_item& cond);
