/*
 * Turns a fetched value into the HTML of one table cell, either written to a stream or built in a
 * string buffer. The cell builders first run the value through format_value, which picks a number
 * format, a date format, plain number printing or the unchanged text, and reports which path it
 * took. That path decides what the column's conditions are tested against: the fetched value for a
 * number format, the produced text otherwise. Conditions are tested on unescaped text, and the
 * escaped text goes into the cell. DataCellColumn settles the per-column choices once, so that
 * plain cells can skip these steps.
 */
#include "render/cell_value.h"

#include <charconv>

#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/conditional_format.h"
#include "render/html_writer.h"
#include "render/number_format.h"
#include "render/page_head.h"

namespace {

constexpr std::string_view kNullLinkText = "NULL VALUE";

// A null pointer and a record with a count of zero both mean that the column has no conditions, so
// callers may pass either.
bool has_conditions(const cond_format* cond) { return cond && cond->count > 0; }


// A cell's text as it lands in the page: the ';' travel escape shown as ';',
// then HTML-escaped, since fetched values are never markup.
std::string cell_text(std::string_view text) { return html_escape_text(show_semicolons(text)); }

// The same without copies where nothing changes: `text` itself, or one of
// the scratch buffers.
std::string_view cell_text_view(std::string_view text, std::string& shown_buf,
                                std::string& escaped_buf) {
    // The result may point into `text` or into either buffer, so all three must outlive its use.
    // Two buffers are needed because the escaping step may read from shown_buf while it fills
    // escaped_buf.
    std::string_view shown = text;
    size_t amp = text.find('&');
    // The search for the escape starts at the first '&', so a text without one costs a single scan
    // and no copy. In "a&b&semi;c" the first '&' is not the escape, but the second search still
    // finds it further on.
    if (amp != std::string_view::npos && text.find("&semi", amp) != std::string_view::npos) {
        shown_buf = show_semicolons(text);
        shown = shown_buf;
    }
    return html_escaped_view(shown, escaped_buf);
}

// Evaluates the conditions on `tested` (a copy: the evaluator trims it).
void condition_tags(RunContext* ctx, cond_format* cond, int kind, std::string_view tested, int col,
                    std::string& bg, std::string& font) {
    std::string value(tested);
    // Both results are cleared first, so nothing left over from the caller is used as a tag when
    // the evaluator sets nothing.
    bg.clear();
    font.clear();
    get_bg_font(cond, kind, value, bg, font, ctx, col);
}

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result of the formatting step shared by the value operations.
enum class Path { kNull, kNumberFormat, kFormatted };

// `text` owns nothing: it views either the caller's value or the buffer given to format_value, and
// is valid only while that storage is unchanged. On the null path it stays empty.
struct Formatted {
    Path path = Path::kFormatted;
    std::string_view text;  // unescaped cell text: the value itself or the buffer's
};

// `numeric_printed` chooses the "%*.*f" form (link and buffer operations)
// over the completion of the digits (data cells) for numbers without format.
// A text that is formatted is built in `buf`; an unformatted one is the
// value itself.
Formatted format_value(RunContext* ctx, std::string_view value, int kind, int format_count,
                       const column_format* formats, int col, int width, int decimals,
                       bool numeric_printed, std::string& buf) {
    // `value` must not view `buf`, because the format branches clear the buffer before they read
    // the value. A column format wins over `kind`; kind 2, a number, matters only when no number
    // or date format was found for the column.
    Formatted f;
    if (value.empty()) {
        f.path = Path::kNull;
        return f;
    }
    // `index` is meaningful only when format_exist returns non-zero; 1 selects a number format and
    // 2 a date format.
    int index = 0;
    int fkind = formats && format_count > 0 ? format_exist(col, formats, format_count, &index) : 0;
    if (fkind == 1) {
        f.path = Path::kNumberFormat;
        buf.clear();
        format_num(ctx, read_double(value), formats[index], buf);
        f.text = buf;
    } else if (fkind == 2) {
        buf.clear();
        format_date(value, formats[index], buf, ctx->locale_language);
        f.text = buf;
    } else if (kind == 2) {
        // front() and back() are allowed here because an empty value has already returned above.
        if (!numeric_printed && number_text_complete(value, decimals) && !white(value.front()) &&
            !white(value.back())) {
            f.text = value;  // nothing to complete or trim: no copy
            return f;
        }
        if (numeric_printed) buf = print_number_text(value, width, decimals);
        else floatConvertCharToChar(value, width, decimals, buf);
        // Printing to a width can pad the text. With width 8 and 2 decimals, 3.5 prints as four
        // blanks and "3.50", and the blanks must not reach the cell or the condition test.
        if (!buf.empty() && (white(buf.front()) || white(buf.back()))) remove_white_in_place(buf);
        f.text = buf;
    } else {
        f.text = value;
    }
    return f;
}

}  // namespace

// `raw` is what the conditions test and `text` is what the cell shows. `text` must already be
// escaped, as html_format_col passes it. A cell_width of 0 selects the writers that take no width.
int write_format_data(RunContext* ctx, OutputStream* out, int col, std::string_view raw,
                      std::string_view text, int kind, cond_format* cond, std::string_view prefix,
                      std::string_view suffix, int align, int cell_width) {
    if (!has_conditions(cond)) {
        if (cell_width) html_col_width(ctx, out, cell_width, text, prefix, suffix, align, col);
        else html_col(out, text, prefix, suffix, align, ctx, col);
        return 0;
    }
    std::string bg, font;
    condition_tags(ctx, cond, kind, raw, col, bg, font);
    if (cell_width)
        html_condition_col_width(ctx, out, cell_width, text, prefix, suffix, bg, font, align, col);
    else
        html_condition_col(out, text, prefix, suffix, bg, font, align, ctx, col);
    return 0;
}

int html_format_col(RunContext* ctx, OutputStream* out, int col, std::string_view value, int kind,
                    int format_count, const column_format* formats, cond_format* cond,
                    std::string_view prefix, std::string_view suffix, int width, int decimals,
                    int align, int cell_width, int /*date_flag*/) {
    // Scratch buffers kept across cells: a row costs no allocation once
    // they have grown to the longest value.
    thread_local std::string formatted, shown, escaped;
    // f.text may view the thread's `formatted` buffer, so it has to be used up before the next
    // call on this thread overwrites it.
    Formatted f = format_value(ctx, value, kind, format_count, formats, col, width, decimals, false,
                               formatted);
    // An empty value gets the empty cell before conditions, prefix or suffix are looked at, so a
    // condition cannot colour it here.
    if (f.path == Path::kNull) {
        write_html_empty_col(out, ctx, col);
        return 0;
    }
    if (cell_width == 0 && !has_conditions(cond)) {
        // The usual cell, as write_format_data writes it: the value escaped
        // on its way into the stream.
        html_value_col(out, f.text, prefix, suffix, align, ctx, col);
        return 0;
    }
    std::string_view text = cell_text_view(f.text, shown, escaped);
    if (f.path == Path::kNumberFormat) {
        // Conditions test the fetched value, not the formatted one.
        if (has_conditions(cond)) {
            std::string bg, font;
            condition_tags(ctx, cond, kind, value, col, bg, font);
            html_condition_col(out, text, prefix, suffix, bg, font, align, ctx, col);
        } else {
            html_col(out, text, prefix, suffix, align, ctx, col);
        }
        return 0;
    }
    // The unescaped text goes in as `raw` and the escaped one as `text`: a value A<B is tested as
    // A<B, while the page receives its escaped form.
    return write_format_data(ctx, out, col, f.text, text, kind, cond, prefix, suffix, align,
                             cell_width);
}

DataCellColumn::DataCellColumn(RunContext* ctx, int col, int kind, int format_count, const column_format* formats,
                               cond_format* cond, std::string_view prefix, std::string_view suffix, int width,
                               int decimals, int align, int cell_width, int date_flag)
    : ctx_(ctx), col_(col), kind_(kind), format_count_(format_count), formats_(formats), cond_(cond),
      prefix_(prefix), suffix_(suffix), width_(width), decimals_(decimals), align_(align), cell_width_(cell_width),
      date_flag_(date_flag), cell_(prefix, suffix, align) {
    // `plain_` is worked out once per column, so formats, conditions and width must be settled
    // before construction. Conditions added to `cond` afterwards would be missed by the fast path
    // in write(). The index found here is not kept, since format_value looks it up again.
    int index = 0;
    bool formatted = formats && format_count > 0 && format_exist(col, formats, format_count, &index) != 0;
    plain_ = !formatted && cell_width == 0 && !has_conditions(cond);
}

int DataCellColumn::write(OutputStream* out, std::string_view value) const {
    bool digits = false;
    // The fast path takes a non-empty value that is not a number, or a number whose text needs no
    // change for `decimals_`. For other kinds the number test is not run and `digits` stays false.
    // Everything else goes through html_format_col, which handles empty values and completes
    // numbers.
    if (plain_ && !value.empty() && (kind_ != 2 || number_text_shown_as_is(value, decimals_, digits))) {
        cell_.write(out, value, ctx_, col_, digits);
        return 0;
    }
    return html_format_col(ctx_, out, col_, value, kind_, format_count_, formats_, cond_, prefix_, suffix_, width_,
                           decimals_, align_, cell_width_, date_flag_);
}

// The linked counterpart of write_format_data, with the same split between tested `raw` and shown
// `text`. `target` selects the writers for links that open in another window.
int write_format_href_data(RunContext* ctx, OutputStream* out, int col, std::string_view raw,
                           std::string_view text, int kind, cond_format* cond,
                           std::string_view prefix, std::string_view suffix, int align,
                           std::string_view link, bool target) {
    if (!has_conditions(cond)) {
        if (target) html_bold_href_col_target(ctx, out, text, link, prefix, suffix, align, col);
        else html_bold_href_col(ctx, out, text, link, prefix, suffix, align, col);
        return 0;
    }
    std::string bg, font;
    condition_tags(ctx, cond, kind, raw, col, bg, font);
    if (target)
        html_bold_cond_href_col_target(ctx, out, text, link, prefix, suffix, bg, font, align);
    else
        html_bold_cond_href_col(ctx, out, text, link, prefix, suffix, bg, font, align, col);
    return 0;
}

namespace {

int href_cell(RunContext* ctx, OutputStream* out, int col, std::string_view value, int kind,
              int format_count, const column_format* formats, cond_format* cond,
              std::string_view prefix, std::string_view suffix, int width, int decimals,
              int align, std::string_view link, bool target) {
    std::string buf;
    Formatted f = format_value(ctx, value, kind, format_count, formats, col, width, decimals, true,
                               buf);
    if (f.path == Path::kNull) {
        // An empty value still gets a link, with the fixed text in place of the value, so the row
        // stays reachable. Conditions are not evaluated for it.
        if (target) html_bold_href_col_target(ctx, out, kNullLinkText, link, prefix, suffix, align, col);
        else html_bold_href_col(ctx, out, kNullLinkText, link, prefix, suffix, align, col);
        return 0;
    }
    // A number format's conditions test the fetched value; the other paths
    // test the text they produced.
    std::string_view tested = f.path == Path::kNumberFormat ? value : f.text;
    // The string returned by cell_text is a temporary that lives until this call ends, so passing
    // it on as a view is sound as long as the view is not kept.
    return write_format_href_data(ctx, out, col, tested, cell_text(f.text), kind, cond, prefix,
                                  suffix, align, link, target);
}

}  // namespace

int html_format_href_col(RunContext* ctx, OutputStream* out, int col, std::string_view value,
                         int kind, int format_count, const column_format* formats,
                         cond_format* cond, std::string_view prefix, std::string_view suffix,
                         int width, int decimals, int align, int /*cell_width*/,
                         std::string_view link, int /*date_flag*/) {
    return href_cell(ctx, out, col, value, kind, format_count, formats, cond, prefix, suffix, width,
                     decimals, align, link, false);
}

int drilldown_format_href_col(RunContext* ctx, OutputStream* out, int col, std::string_view value,
                              int kind, int format_count, const column_format* formats,
                              cond_format* cond, std::string_view prefix,
                              std::string_view suffix, int width, int decimals, int align,
                              int /*cell_width*/, std::string_view link, int /*level*/,
                              int /*level_count*/, int /*date_flag*/) {
    // N-tier level-style pages open the next level in a window of its own.
    bool target = ctx->ntiers == 1 && ctx->repstyle == 12;
    return href_cell(ctx, out, col, value, kind, format_count, formats, cond, prefix, suffix, width,
                     decimals, align, link, target);
}

// The buffer form of write_format_data: conditions test `raw` and the cell shows `text`.
int get_format_data(RunContext* ctx, std::string& buffer, int col, std::string_view raw,
                    std::string_view text, int kind, cond_format* cond, std::string_view prefix,
                    std::string_view suffix, int align, int cell_width) {
    if (!has_conditions(cond)) {
        get_html_col_width(text, buffer, prefix, suffix, align, ctx, col, 0, cell_width);
        return 0;
    }
    std::string bg, font;
    condition_tags(ctx, cond, kind, raw, col, bg, font);
    // With conditions, the width form is used only when a width is given and ctx->widthadjust is
    // set; otherwise the width is left out.
    if (cell_width && ctx->widthadjust)
        get_html_condition_col_width(text, buffer, prefix, suffix, bg, font, align, ctx, col, 0,
                                     cell_width);
    else
        get_html_condition_col(text, buffer, prefix, suffix, bg, font, align, ctx, col, 0);
    return 0;
}

int get_html_format_col(RunContext* ctx, std::string& buffer, int col, std::string_view value,
                        int kind, int format_count, const column_format* formats,
                        cond_format* cond, std::string_view prefix, std::string_view suffix,
                        int width, int decimals, int align, int cell_width, int /*date_flag*/) {
    std::string buf;
    Formatted f = format_value(ctx, value, kind, format_count, formats, col, width, decimals, true,
                               buf);
    if (f.path == Path::kNull) {
        // The buffer's former content is replaced by the empty cell, again without testing
        // conditions.
        buffer = get_html_empty_col(ctx, col);
        return 0;
    }
    std::string text = cell_text(f.text);
    if (f.path == Path::kNumberFormat) {
        // As in the stream form, a number format's conditions see the fetched value: 1234.5 is
        // tested as such, even if the cell shows it with separators.
        if (has_conditions(cond)) {
            std::string bg, font;
            condition_tags(ctx, cond, kind, value, col, bg, font);
            get_html_condition_col_width(text, buffer, prefix, suffix, bg, font, align, ctx, col,
                                         0, cell_width);
        } else {
            get_html_col_width(text, buffer, prefix, suffix, align, ctx, col, 0, cell_width);
        }
        return 0;
    }
    return get_format_data(ctx, buffer, col, f.text, text, kind, cond, prefix, suffix, align,
                           cell_width);
}

// Produces only the formatted text: no cell tags, escaping or conditions, so a caller that puts it
// into a page must escape it. An empty value gives an empty text. `value` must not view `out`,
// which is cleared before the value is read.
int format_num_col(RunContext* ctx, std::string& out, std::string_view value, int kind,
                   int format_count, const column_format* formats, int width, int decimals,
                   int col) {
    out.clear();
    if (value.empty()) return 0;
    int index = 0;
    int fkind = formats ? format_exist(col, formats, format_count, &index) : 0;
    if (fkind == 1) format_num(ctx, read_double(value), formats[index], out);
    else if (fkind == 2) format_date(value, formats[index], out, ctx->locale_language);
    else if (kind == 2) out = print_number_text(value, width, decimals);
    else out = std::string(value);
    return 0;
}

// Writes one master field as a label and value pair and is called once per field in column order.
// `table_open` carries the state between calls. With first_index 0 and end_index 3, column 0 opens
// the table, column 1 adds to it and column 2 closes it.
int write_master_data(RunContext* ctx, OutputStream* out, cond_format* cond, std::string_view label,
                      std::string_view value, std::string_view prefix, std::string_view suffix,
                      int kind, int col, int end_index, int first_index, int level_style,
                      int& table_open, int format_count, const column_format* formats, int width,
                      int decimals) {
    // The table is also opened when none is open, so a run that does not start at first_index
    // still gets one.
    if (col == first_index || !table_open) {
        html_table(out, 0);
        write_html_nl(out, ctx->mcolor);
        table_open = 1;
    } else if (level_style == 4) {
        write_html_nl(out, ctx->mcolor);  // style 4: one row per master field
    }
    out->write("<TH ALIGN=LEFT>");
    out->write(label);
    out->write("</TH>");
    html_format_col(ctx, out, col, value, kind, format_count, formats, cond, prefix, suffix, width,
                    decimals, 2, 0, 0);
    // `end_index` is one past the last field. In style 4 each field closes its own row; in the
    // other styles the row stays open until the last field.
    bool last = col + 1 == end_index;
    if (last || level_style == 4) out->write("</TR>\n");
    if (last) {
        out->write("</TABLE><BR>\n");
        table_open = 0;
    }
    return 0;
}

int format_measure_col(RunContext* ctx, OutputStream* out, int measure, double value,
                       int format_count, const column_format* formats, cond_format* conds,
                       int color_flag, int condition_flag, int bold_flag) {
    constexpr int kRight = 3;
    // `plain` is kept apart from `text` because the conditions test this unformatted number, while
    // the cell may show the formatted one.
    std::string plain = print_fixed(value, 0, 2);
    std::string text = plain;
    int index = 0;
    // Only a number format (1) is applied to a measure; with a date format or none, the plain text
    // stays.
    if (formats && format_exist(measure, formats, format_count, &index) == 1)
        format_num(ctx, value, formats[index], text);
    text = html_escape_text(text);

    // `conds` is an array indexed by measure, so a negative measure must not be added to the
    // pointer and means no conditions.
    cond_format* cond = conds && measure >= 0 ? conds + measure : nullptr;
    // A measure with active conditions takes its colours from them, and color_flag is then
    // ignored. The writers get -1 as column instead of the measure's number.
    if (condition_flag && has_conditions(cond)) {
        std::string bg, font;
        condition_tags(ctx, cond, 2, plain, measure, bg, font);
        if (bold_flag) html_bold_condition_col(out, text, "", "", bg, font, kRight, ctx, -1);
        else html_condition_col(out, text, "", "", bg, font, kRight, ctx, -1);
        return 0;
    }
    // Without conditions the two flags combine freely, giving four forms; ctx->scolor is used only
    // when color_flag is set.
    if (bold_flag && color_flag) html_bold_col_color(out, text, "", "", ctx->scolor, kRight, ctx, -1);
    else if (bold_flag) html_bold_col(out, text, "", "", kRight, ctx, -1);
    else if (color_flag) html_col_color(out, text, "", "", ctx->scolor, kRight, ctx, -1);
    else html_col(out, text, "", "", kRight, ctx, -1);
    return 0;
}
