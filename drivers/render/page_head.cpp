/*
 * Writes the markup that surrounds a report's data rows and turns numeric text into fixed-decimal
 * text for output. write_page_header_info starts a page and write_page_footer_info ends it. Both
 * call smaller writers that append to the same OutputStream, so the order of the calls is the
 * order of the markup in the page. What appears depends on RunContext settings such as template,
 * colours, title style and report style. The label writers read their per-column vectors through
 * item_or, so a short vector gives defaults. The number functions share no state with the page
 * writers.
 */
#include "render/page_head.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/escape.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/html_writer.h"
#include "render/page_template.h"

namespace {

constexpr int kPlainPages = 4;  // RPT_COMPATIBILITY bit: pages carry no script
// Serves as both the size of the item array in html_display_param and the limit handed to
// getargs3, so the limit cannot exceed the array.
constexpr int kParamItemMax = 128;

int stream_result(OutputStream* out) { return out && out->ok() ? 0 : -1; }

void write_breaks(OutputStream* out, int count) {
    for (int i = 0; i < count; ++i) out->write("<BR>");
}

bool has_template(const RunContext* ctx) { return !ctx->template_name.empty(); }

// Reads v[i], or gives the fallback when i is negative or past the end. The sign is tested before
// the cast, because a negative int cast to size_t would become a huge index.
template <typename T>
T item_or(const std::vector<T>& v, int i, T fallback) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[i] : fallback;
}

// An empty text passes. That lets "12." count as a number with no decimals, but callers that need
// at least one digit must test for empty themselves.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number as a database writes it: an optional '-', then "0" or
// digits without a leading zero.
bool plain_whole_number(std::string_view s) {
    // Only one sign is removed, so "-" alone leaves an empty text and fails, as does "--5". "0"
    // and "-40" pass, while "007" and "+5" fail and are read as doubles by print_number_text.
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    return !s.empty() && all_digits(s) && (s[0] != '0' || s.size() == 1);
}

}  // namespace

// Formats without padding first and pads afterwards. For 3.14159 with precision 2 the digits are
// "3.14"; width 8 puts four blanks in front and width -8 puts four behind. A text already as long
// as the width is returned uncut.
std::string print_fixed(double value, int width, int precision) {
    // As "%*.*f" with '.' as the decimal point whatever the locale. Bounds
    // keep the work buffer's size computation in range.
    if (precision < 0) precision = 6;
    if (precision > 1000) precision = 1000;
    if (width > 4096) width = 4096;
    // The lower bound also makes the later -width well defined, since negating the smallest int
    // would overflow.
    if (width < -4096) width = -4096;
    // Room for every digit of the largest double and the decimals; on the
    // stack for the usual precisions.
    char small[512];
    std::unique_ptr<char[]> large;
    // The largest double has 309 digits before the point, so 400 also leaves room for sign and
    // point. Precision 112 needs exactly 512 characters and stays on the stack; 113 and up take
    // the heap buffer, at most 1400 characters.
    size_t room = 400 + static_cast<size_t>(precision);
    char* work = small;
    if (room > sizeof small) {
        large.reset(new char[room]);
        work = large.get();
    }
    auto res = std::to_chars(work, work + room, value, std::chars_format::fixed, precision);
    // If to_chars reports an error the text is empty, so the caller gets only the padding rather
    // than undefined buffer contents.
    std::string digits(work, res.ec == std::errc() ? res.ptr : work);
    size_t w = static_cast<size_t>(width < 0 ? -width : width);
    if (digits.size() >= w) return digits;
    return width < 0 ? digits + std::string(w - digits.size(), ' ')
                     : std::string(w - digits.size(), ' ') + digits;
}

// Whole numbers are extended as text because a double holds integers exactly only up to 2^53, so a
// 19-digit key would change in its last digits. The defaults and bounds repeat those of
// print_fixed so that both paths lay out a number alike: "-7" with width 8 and precision 2 becomes
// three blanks and "-7.00".
std::string print_number_text(std::string_view text, int width, int precision) {
    if (!plain_whole_number(text)) return print_fixed(read_double(text), width, precision);
    if (precision < 0) precision = 6;
    if (precision > 1000) precision = 1000;
    if (width > 4096) width = 4096;
    if (width < -4096) width = -4096;
    std::string digits(text);
    if (precision > 0) {
        digits += '.';
        digits.append(static_cast<size_t>(precision), '0');
    }
    size_t w = static_cast<size_t>(width < 0 ? -width : width);
    if (digits.size() >= w) return digits;
    return width < 0 ? digits + std::string(w - digits.size(), ' ')
                     : std::string(w - digits.size(), ' ') + digits;
}

int isExcelOutType(int out_type) { return out_type == 2 || out_type == 3 || out_type == 7; }

std::string floatConvertCharToChar(std::string_view text, int width, int precision) {
    std::string out;
    floatConvertCharToChar(text, width, precision, out);
    return out;
}

// Width counts only when the number is formatted by print_fixed or print_number_text. Text
// completed in place is never padded: "12.5" with width 8 and precision 2 gives "12.50", while
// "-7" has a sign, goes to print_number_text and comes back padded to 8.
void floatConvertCharToChar(std::string_view text, int width, int precision, std::string& out) {
    size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        // Only the part after the first '.' is checked; what stands before it is copied as it is.
        // An exponent or a trailing blank in the fraction sends the text through read_double
        // instead.
        std::string_view fraction = text.substr(dot + 1);
        if (!all_digits(fraction)) {
            out = print_fixed(read_double(text), width, precision);
            return;
        }
        out.assign(text);
        int have = static_cast<int>(fraction.size());
        // Decimals are added but not removed or rounded: with precision 2, "1.5" becomes "1.50"
        // and "1.2345" stays "1.2345".
        if (have < precision) out.append(static_cast<size_t>(precision - have), '0');
        return;
    }
    if (!all_digits(text)) {
        out = print_number_text(text, width, precision);
        return;
    }
    out.assign(text);
    if (precision > 0) {
        out += '.';
        out.append(static_cast<size_t>(precision), '0');
    }
}

// Mirrors the branches of floatConvertCharToChar that leave the text alone, so a change to one
// needs the same change in the other. A signed whole number such as "-7" gives false even with
// precision 0, because there the width could pad it.
bool number_text_complete(std::string_view text, int precision) {
    size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        std::string_view fraction = text.substr(dot + 1);
        return all_digits(fraction) && static_cast<int>(fraction.size()) >= precision;
    }
    return precision <= 0 && all_digits(text);
}

// For "-12.50" with precision 2 the backward scan stops at k = 4, just after the dot. The two
// digits behind it meet the precision, and the loop over "-12" finds only a sign and digits, so
// both the result and `digits` are true.
bool number_text_shown_as_is(std::string_view text, int precision, bool& digits) {
    digits = false;
    if (text.empty()) return false;
    size_t k = text.size();  // the digits at the end
    while (k > 0 && text[k - 1] >= '0' && text[k - 1] <= '9') --k;
    if (k == 0) {
        digits = true;
        return precision <= 0;
    }
    // Otherwise the text is complete only when a digit run follows its
    // first '.': the byte before the run must be that dot.
    if (text[k - 1] != '.') return false;
    bool plain = true;  // the part before the dot: an optional sign and digits
    for (size_t i = 0; i + 1 < k; ++i) {
        const char ch = text[i];
        // An earlier dot means the digit run does not follow the first one. number_text_complete
        // would see "2.3" as the fraction of "1.2.3" and refuse it, so this does too.
        if (ch == '.') return false;
        if (!(ch >= '0' && ch <= '9') && !(i == 0 && (ch == '-' || ch == '+'))) plain = false;
    }
    if (static_cast<int>(text.size() - k) < precision) return false;
    digits = plain;
    const char front = text[0];  // the last byte is a digit or the dot
    return front != ' ' && front != '\t' && front != '\n' && front != '\r';
}

int html_add_script(RunContext* ctx, OutputStream* out) {
    if (!out || (ctx->rpt_compatibility & kPlainPages)) return 0;
    out->write("<SCRIPT LANGUAGE=\"JavaScript1.2\"\n");
    out->write("SRC=\"/" + ctx->web_word + "/scripts/util/Render.js\">\n");
    out->write("</SCRIPT>\n");
    return 0;
}

// The file is opened before any tag is written, so an unreadable script leaves no empty SCRIPT
// element in the page. It is read again for each page that calls this.
int html_add_body_script(RunContext* ctx, OutputStream* out) {
    if (!ctx->setjs || !out || (ctx->rpt_compatibility & kPlainPages)) return 0;
    std::string path = ctx->home + "/scripts/util/RenderLite.js";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "r"), std::fclose);
    if (!in) return 0;
    // Spreadsheet pages keep the script out of the sheet.
    bool skip = isExcelOutType(ctx->out_type) || (ctx->repstyle == 0 && ctx->office97);
    if (skip) out->write("<!--BEGIN SKIP-->\n");
    out->write("<SCRIPT LANGUAGE=\"JavaScript1.2\">\n");
    char piece[2048];
    while (std::fgets(piece, sizeof piece, in.get())) {
        // fgets keeps the line end, so the text is cut at '\r' first and at '\n' otherwise. Both
        // "x\r\n" and "x\n" are therefore written as "x\n".
        char* end = std::strchr(piece, '\r');
        if (!end) end = std::strchr(piece, '\n');
        if (end) *end = '\0';
        out->write(piece);
        out->write("\n");
    }
    out->write("</SCRIPT>\n");
    if (skip) out->write("<!--END SKIP-->\n");
    return 0;
}

// `out` must not be null here, although the two script writers accept that. The template head
// comes last because it belongs inside the body, after the inline script; html_page_footer writes
// the matching tail.
int html_page_header(RunContext* ctx, OutputStream* out) {
    out->write("<HEAD>\n");
    out->write("<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=" + ctx->charset +
               "\">\n");
    html_title(out, "");
    html_add_script(ctx, out);
    out->write("</HEAD>\n");
    out->write("<BODY>\n");
    html_add_body_script(ctx, out);
    if (has_template(ctx)) get_templatefile(ctx, out);
    return 0;
}

int get_time(RunContext* ctx, OutputStream* out) {
    std::string label = sqgetmsg(ctx, "REPORTDATE");
    std::string format = sqgetmsg(ctx, "STRFTIME");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char when[60] = {};
    // strftime returns 0 when the result does not fit into the 60 characters, and the buffer
    // contents are then unspecified. Emptying it leaves just the label in the cell.
    if (std::strftime(when, sizeof when, format.c_str(), &tm) == 0) when[0] = '\0';
    out->write("<TABLE>\n");
    out->write("<TR><TD> " + label + " " + when + "</TD></TR>\n");
    out->write("</TABLE>");
    write_breaks(out, ctx->title_br_count_1);
    out->write("\n");
    return stream_result(out);
}

// With showpar other than 1 the parameter text is cleared in the context itself, so later calls in
// the run, and other readers of run_parameters, find it empty.
int html_display_param(RunContext* ctx, OutputStream* out) {
    if (ctx->run_parameters.empty()) return 0;
    if (ctx->showpar != 1) {
        ctx->run_parameters.clear();
        return 0;
    }
    // getargs3 takes a writable buffer, so it works on a copy and run_parameters keeps its text
    // for the next page.
    std::string copy = ctx->run_parameters;
    char* items[kParamItemMax];
    int count = 0;
    getargs3(copy.data(), &count, items, kParamItemMax, '\'');
    out->write("<TABLE>\n");
    for (int i = 0; i < count; ++i) {
        std::string_view item = items[i];
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        // Names carry the parameter marker of the SQL text as first character.
        std::string_view name = item.substr(0, eq);
        // The split is at the first '=', so a value may contain more of them: "&dept=a=b" shows as
        // "dept: a=b". The test for empty matters for an item such as "=5", since removing a
        // prefix from an empty view is undefined.
        if (!name.empty()) name.remove_prefix(1);
        out->write("<TR BGCOLOR=" + ctx->mcolor + "><TH ALIGN=LEFT>" + html_escape_text(name) +
                   ": " + html_escape_text(item.substr(eq + 1)) + "</TH></TR>\n");
    }
    out->write("</TABLE><BR>\n");
    return 0;
}

// Returns without output where the title belongs in the report table instead. That case needs
// title style 1 or 3, one of the three command codes and one of the listed report styles together;
// if one of them is missing, the centred table is written here.
int html_report_title(RunContext* ctx, OutputStream* out, int /*unused*/, const std::string& color,
                      const std::string& title) {
    if (title.empty()) return 0;
    // Title styles 1 and 3 show a report's title as the table's spanning row.
    bool report_block = ctx->command_code == 8 || ctx->command_code == 18 ||
                        ctx->command_code == 51;
    int rs = ctx->repstyle;
    bool spanning_style = rs == 0 || rs == 2 || rs == 5 || rs == 8 || rs == 11 || rs == 12;
    if ((ctx->title_style == 1 || ctx->title_style == 3) && report_block && spanning_style)
        return 0;
    // Macros are replaced in a copy, so the caller's title keeps them and can be expanded again on
    // the next page.
    std::string text = title;
    sub_macro(ctx->user, text);
    if (ctx->hinside == 1) return 0;  // the chart applet shows the title
    out->write("<CENTER>");
    html_table_width(ctx, out, 0, -1);
    // In style 4 the title is put straight between the row tags, so its text has to bring its own
    // table cells. The other styles wrap it in a header cell and use the font colour when one is
    // given.
    if (ctx->title_style == 4)
        out->write("<TR>" + text + "</TR>\n");
    else if (!color.empty())
        out->write("<TR><TH ALIGN=CENTER><font color=" + color + " size=+2>" + text +
                   "</font></TH></TR>\n");
    else
        out->write("<TR><TH ALIGN=CENTER><font size=+2>" + text + "</font></TH></TR>\n");
    int result = stream_result(out);
    out->write("</TABLE></CENTER>");
    write_breaks(out, ctx->title_br_count_2);
    out->write("\n");
    return result;
}

// Writes only a row, so the caller must have a table open. `span` should equal that table's column
// count for the title to cover its full width.
int html_report_title_20(RunContext* ctx, OutputStream* out, int span, const std::string& title) {
    if (title.empty()) return 0;
    std::string text = title;
    sub_macro(ctx->user, text);
    // Tested again after the substitution, because a title made only of macros can turn out empty;
    // no blank row is written then.
    if (text.empty() || (ctx->title_style != 1 && ctx->title_style != 3)) return 0;
    std::string colour = ctx->tcolor.empty() ? "cccccc" : ctx->tcolor;
    out->write("<TR><TH ALIGN=CENTER BGCOLOR=" + colour + " COLSPAN=" + std::to_string(span) +
               "><font size=+2>" + text + "</font></TH></TR>\n");
    return 0;
}

int write_description(RunContext* ctx, OutputStream* out) {
    if (!ctx->needesc || ctx->description.empty()) return 0;
    out->write("<BR><CENTER><TABLE>\n");
    out->write("<TR><TH><font size=+2>" + ctx->description + "</font></TH></TR>\n");
    out->write("</TABLE></CENTER>\n");
    return stream_result(out);
}

int html_page_footer(RunContext* ctx, OutputStream* out) {
    if (has_template(ctx)) get_footer(ctx, out);
    out->write("</BODY>\n");
    return 0;
}

// For pages whose report table is already closed or was never opened. The results of the
// description and the footer are dropped, so a caller that needs to know about failed writes must
// ask the stream.
int write_page_final_footer_info(RunContext* ctx, OutputStream* out) {
    write_description(ctx, out);
    html_page_footer(ctx, out);
    out->write("</HTML>\n");
    return 0;
}

// Expects an open TABLE inside an open CENTER, and closes them before the description so that the
// description's own table is not nested in the report table.
int write_page_footer_info(RunContext* ctx, OutputStream* out) {
    out->write("</TABLE></CENTER>\n");
    return write_page_final_footer_info(ctx, out);
}

// Leaves HTML and BODY open for the caller's content, to be closed by one of the footer functions.
// The date is left out inside a compound report. The title colour passed here is the font colour,
// whereas html_report_title_20 uses the same setting as a background.
int write_page_header_info(RunContext* ctx, OutputStream* out, int page_number, int drill_level,
                           int level_page, const char* page_name) {
    out->write("<HTML>\n");
    html_page_header(ctx, out);
    if (!ctx->in_compound && ctx->repdate) get_time(ctx, out);
    csv_xls_link(ctx, out, page_number, drill_level, level_page, page_name ? page_name : "");
    html_display_param(ctx, out);
    if (!ctx->title.empty()) html_report_title(ctx, out, 0, ctx->tcolor, ctx->title);
    return 0;
}

// The alternate colour wins on even rows. With only altcolor set to "eeeeee", row 2 starts with
// "<TR BGCOLOR=eeeeee>" and row 3 with a plain "<TR>".
std::string get_html_row_color(RunContext* ctx, int row) {
    if (!ctx->altcolor.empty() && row % 2 == 0) return "<TR BGCOLOR=" + ctx->altcolor + ">\n";
    if (!ctx->allcolor.empty()) return "<TR BGCOLOR=" + ctx->allcolor + ">\n";
    return "<TR>\n";
}

int html_row_color(RunContext* ctx, int row, OutputStream* out) {
    out->write(get_html_row_color(ctx, row));
    return 0;
}

int detail_header(RunContext* ctx, OutputStream* out, const std::vector<std::string>& labels,
                  const std::vector<int>& alignments, const std::vector<int>& widths, int first,
                  int end) {
    out->write("<TR BGCOLOR=" + ctx->hcolor + ">\n");
    // A spreadsheet first page gets the filter forms of the header cells.
    bool filter = ctx->repstyle == 0 && ctx->office97;
    // True for a range of one column that is not the first, such as [3, 4). Those cells are
    // written with a column span of 1 and without their width. A table whose only column is [0, 1)
    // still takes the width form.
    bool single = first > 0 && end - first == 1;
    for (int col = first; col < end; ++col) {
        std::string label = item_or(labels, col, std::string());
        int align = item_or(alignments, col, 0);
        int width = item_or(widths, col, 0);
        if (single && filter)
            html_bold_col_span_filter(out, label, "", "", 1, align, ctx, col);
        else if (single)
            html_bold_col_span(out, label, "", "", 1, align, ctx, col);
        else if (filter)
            html_bold_col_width_filter(ctx, out, width, label, "", "", align, col);
        else
            html_bold_col_width(ctx, out, width, label, "", "", align, col);
    }
    out->write("</TR>\n");
    return 0;
}

// The label cell of a field is followed directly by its value cell, so the pairs line up in style
// 4 and run on side by side otherwise. `conds` may be null; if not, it must hold at least `count`
// entries, because field i uses conds + i.
int master_label(RunContext* ctx, OutputStream* out, int count,
                 const std::vector<std::string>& labels, const std::vector<std::string>& values,
                 const std::vector<std::string>& prefixes, const std::vector<std::string>& suffixes,
                 const std::vector<int>& kinds, const std::vector<int>& cell_widths,
                 const std::vector<int>& widths, const std::vector<int>& decimals,
                 int format_count, const column_format* formats, cond_format* conds) {
    html_table(out, 0);
    for (int i = 0; i < count; ++i) {
        // Report style 3 puts all fields into one row, style 4 one per row.
        if (i == 0 || ctx->repstyle == 4) write_html_nl(out, ctx->mcolor);
        html_bold_col(out, item_or(labels, i, std::string()), "", "", 2, ctx, i);
        html_format_col(ctx, out, i, item_or(values, i, std::string()), item_or(kinds, i, 0),
                        format_count, formats, conds ? conds + i : nullptr,
                        item_or(prefixes, i, std::string()), item_or(suffixes, i, std::string()),
                        item_or(widths, i, 0), item_or(decimals, i, 0), 2,
                        item_or(cell_widths, i, 0), 0);
    }
    out->write("</TR>\n");
    return 0;
}

// Starts by closing a table, so it must be called while one is open; its own table is closed again
// at the end.
int master_xtab_label(RunContext* ctx, OutputStream* out, const std::vector<std::string>& labels,
                      const std::vector<std::vector<std::string>>& values,
                      const std::vector<int>& positions, int count) {
    out->write("</TABLE><BR>\n");
    out->write("<LEFT>\n");
    out->write("<TABLE>");
    for (int i = 0; i < count; ++i) {
        if (i == 0 || ctx->repstyle == 4) write_html_nl(out, ctx->mcolor);
        std::string value;
        if (static_cast<size_t>(i) < values.size()) {
            // values[i] holds the values of field i and positions[i] picks the current one: with
            // {"East", "West"} and position 1 the cell shows "West". A missing field or a position
            // out of range leaves the cell empty.
            int at = item_or(positions, i, 0);
            value = item_or(values[i], at, std::string());
        }
        // Escaping runs last so that it also covers whatever show_semicolons puts into the value.
        // The label is written unescaped.
        out->write("<TH ALIGN=LEFT>" + item_or(labels, i, std::string()) + "</TH><TH ALIGN=LEFT>" +
                   html_escape_text(show_semicolons(value)) + "</TH>");
    }
    out->write("</TABLE><BR>\n");
    return 0;
}
