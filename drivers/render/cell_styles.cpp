/*
 * Reads style lists into records and builds the start, font and end tags of tables, header cells,
 * data cells and summary cells from them. The parsers split a list at ";" into one item per record
 * and an item at "|" into values stored by position. The builders look at a record through a Style
 * view, or at an empty record when there is none, and share the same helpers for attributes, fonts
 * and closing text. Where a cell is built in steps, the font flag set by the font step has to be
 * handed to the end step, so that the font tag is closed exactly when it was opened.
 */
#include "render/cell_styles.h"

#include <array>
#include <vector>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/number_format.h"

namespace {

constexpr int kListMax = 256;  // items of a style list, values of an item

// --- list reading

// Splits a copy of `text` with the server's splitters: ';' lists with
// setargs, '|' lists with get_list (which steps over multibyte characters,
// whose second byte may equal '|').
std::vector<std::string> split(std::string_view text, char sep) {
    // The splitters work on a writable buffer and hand back pointers, so the values are copied
    // into strings while `buf` still lives.
    std::string buf(text);
    std::array<char*, kListMax> items{};
    int count = 0;
    if (sep == ';') setargs(buf.data(), &count, items.data(), kListMax);
    else get_list(buf.data(), &count, items.data(), kListMax, sep);
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.emplace_back(items[static_cast<size_t>(i)]);
    return out;
}

// The match is exact, while stored_value goes by the first four characters. An item "nullx"
// therefore marks its record as set although the stored field stays empty.
bool sets_nothing(std::string_view text) { return text.empty() || text == "null"; }

// An empty vector counts as setting nothing too.
bool all_set_nothing(const std::vector<std::string>& values) {
    for (const std::string& v : values)
        if (!sets_nothing(v)) return false;
    return true;
}

// A stored value: one that begins with "null" (such as "nullx") is unset.
std::string stored_value(const std::string& v) {
    return v.compare(0, 4, "null") == 0 ? std::string() : v;
}

// --- views of the records' attribute fields

// The fifteen attributes of one cell style, in list order.
using StyleFields = std::array<std::string*, kStyleAttrCount>;

// The order is the list format: fill_style stores value n in field n, so moving a field changes
// what existing lists mean. Counting from 0, h_align is 3, bg_color is 7 and trail_text is 14.
#define VEXO_STYLE_FIELDS(rec, p)                                                            \
    StyleFields {                                                                            \
        &rec.p##no_wrap, &rec.p##row_span, &rec.p##col_span, &rec.p##h_align,                \
            &rec.p##v_align, &rec.p##cell_width, &rec.p##cell_height, &rec.p##bg_color,      \
            &rec.p##font_face, &rec.p##font_size, &rec.p##font_color, &rec.p##css_class,     \
            &rec.p##extra_attrs, &rec.p##lead_text, &rec.p##trail_text                       \
    }

StyleFields th_fields(extra_format& r) { return VEXO_STYLE_FIELDS(r, th_); }
StyleFields td_fields(extra_format& r) { return VEXO_STYLE_FIELDS(r, td_); }
StyleFields sd_fields(summary_format& r) { return VEXO_STYLE_FIELDS(r, sd_); }
StyleFields sh_fields(summary_format& r) { return VEXO_STYLE_FIELDS(r, sh_); }
#undef VEXO_STYLE_FIELDS

// Tables have their own shorter order of eight values, from h_align at 0 to lead_text at 7, and no
// trailing text.
std::array<std::string*, kTableAttrCount> tb_fields(extra_format& r) {
    return {&r.tb_h_align,    &r.tb_width,       &r.tb_border,      &r.tb_cell_spacing,
            &r.tb_cell_padding, &r.tb_css_class, &r.tb_extra_attrs, &r.tb_lead_text};
}

// Read-only view used by the builders.
struct Style {
    // The members refer into the record and copy nothing, so a Style must not outlive its record
    // or a resize of the table holding it. VEXO_STYLE fills them by position, so both orders have
    // to match.
    const std::string &no_wrap, &row_span, &col_span, &h_align, &v_align, &cell_width,
        &cell_height, &bg_color, &font_face, &font_size, &font_color, &css_class, &extra_attrs,
        &lead_text, &trail_text;
};
#define VEXO_STYLE(rec, p)                                                                   \
    Style {                                                                                  \
        rec.p##no_wrap, rec.p##row_span, rec.p##col_span, rec.p##h_align, rec.p##v_align,    \
            rec.p##cell_width, rec.p##cell_height, rec.p##bg_color, rec.p##font_face,        \
            rec.p##font_size, rec.p##font_color, rec.p##css_class, rec.p##extra_attrs,       \
            rec.p##lead_text, rec.p##trail_text                                              \
    }

// Builders read an absent table or column as a record with nothing set.
const extra_format& ef_record(RunContext* ctx, int column) {
    static const extra_format empty;
    // The index is checked against kExtraFormatCount and not against the count given to
    // init_extra_format, so the table in ctx has to be that long.
    if (!ctx->extra_formats || column < 0 || column >= kExtraFormatCount) return empty;
    return ctx->extra_formats[column];
}
const summary_format& sf_record(const summary_format* fmt) {
    static const summary_format empty;
    return fmt ? *fmt : empty;
}
Style th_style(RunContext* ctx, int column) { return VEXO_STYLE(ef_record(ctx, column), th_); }
Style td_style(RunContext* ctx, int column) { return VEXO_STYLE(ef_record(ctx, column), td_); }
Style sd_style(const summary_format* fmt) { return VEXO_STYLE(sf_record(fmt), sd_); }
Style sh_style(const summary_format* fmt) { return VEXO_STYLE(sf_record(fmt), sh_); }
#undef VEXO_STYLE

// --- parsing

// Fills one style (cell or table) from a '|' item; returns the set flag (0
// or 1). `values` of a set item are stored by position, the rest unset.
template <size_t N>
int fill_style(const std::array<std::string*, N>& fields, std::string_view item,
               std::string* sixteenth) {
    // Clearing comes before any return, so a record used again keeps nothing of its former style,
    // even when the new item is unset.
    for (std::string* f : fields) f->clear();
    if (sixteenth) sixteenth->clear();
    if (sets_nothing(item)) return 0;
    std::vector<std::string> values = split(item, '|');
    if (all_set_nothing(values)) return 0;
    // Missing values stay unset and surplus ones are ignored. The cell item "1|null|2|1" sets
    // no_wrap, col_span and h_align, which append_start_attrs turns into NOWRAP COLSPAN=2
    // ALIGN=CENTER when the caller gives no span.
    for (size_t n = 0; n < values.size() && n < fields.size(); ++n)
        *fields[n] = stored_value(values[n]);
    // For a cell style this is value 15 counting from 0; get_summary_format_args receives
    // sh_show_value this way.
    if (sixteenth && values.size() > fields.size()) *sixteenth = stored_value(values[fields.size()]);
    return 1;
}

// --- tag pieces

void append_cut(std::string& buf, const std::string& text) {
    // append takes at most kStyleAttrCut bytes from the start, and a shorter text whole.
    buf.append(text, 0, kStyleAttrCut);
}

const char* align_attr(const std::string& code) {
    if (code == "1") return " ALIGN=CENTER";
    if (code == "2") return " ALIGN=LEFT";
    if (code == "3") return " ALIGN=RIGHT";
    return "";
}

const char* valign_attr(const std::string& code) {
    if (code == "1") return " VALIGN=MIDDLE";
    if (code == "2") return " VALIGN=TOP";
    if (code == "3") return " VALIGN=BOTTOM";
    return "";
}

// The tail of every start tag: CLASS, the extra attributes, ">" and the lead
// text, each cut to the stored length.
void append_tag_tail(std::string& buf, const std::string& css_class,
                     const std::string& extra_attrs, const std::string& lead_text) {
    if (!css_class.empty()) {
        buf += " CLASS=";
        append_cut(buf, css_class);
    }
    if (!extra_attrs.empty()) {
        buf += ' ';
        append_cut(buf, extra_attrs);
    }
    // The lead text stands behind the ">" and so belongs to the cell's content, ahead of any font
    // tag.
    buf += '>';
    append_cut(buf, lead_text);
}

// The attributes of a start tag in their fixed order, then ">" and the lead
// text. Unset h_align or cell_width take the builder's defaults.
void append_start_attrs(std::string& buf, const Style& s, int span, const char* default_align,
                        const std::string& default_width) {
    if (s.no_wrap == "1") buf += " NOWRAP";
    if (!s.row_span.empty()) buf += " ROWSPAN=" + s.row_span;
    // A positive span from the caller overrides the record's col_span; with 0 or -1 the record
    // decides.
    if (span > 0) buf += " COLSPAN=" + std::to_string(span);
    else if (!s.col_span.empty()) buf += " COLSPAN=" + s.col_span;
    // The default applies only to an unset h_align. A code other than 1, 2 or 3 gives no ALIGN at
    // all, not the default.
    buf += s.h_align.empty() ? default_align : align_attr(s.h_align);
    buf += valign_attr(s.v_align);
    if (!s.cell_width.empty()) buf += " WIDTH=" + s.cell_width;
    else if (!default_width.empty()) buf += " WIDTH=" + default_width;
    if (!s.cell_height.empty()) buf += " HEIGHT=" + s.cell_height;
    if (!s.bg_color.empty()) buf += " BGCOLOR=" + s.bg_color;
    append_tag_tail(buf, s.css_class, s.extra_attrs, s.lead_text);
}

// "<FONT FACE=.. SIZE=.. COLOR=..>", or the empty text when none is set.
std::string font_tag(const Style& s, int* font_flag) {
    *font_flag = 0;
    // The flag is still 0 at this return, which tells closing_text that there is no font tag to
    // close.
    if (s.font_face.empty() && s.font_size.empty() && s.font_color.empty()) return {};
    std::string tag = "<FONT";
    if (!s.font_face.empty()) tag += " FACE=" + s.font_face;
    if (!s.font_size.empty()) tag += " SIZE=" + s.font_size;
    if (!s.font_color.empty()) tag += " COLOR=" + s.font_color;
    tag += '>';
    *font_flag = 1;
    return tag;
}

std::string closing_text(const Style& s, int font_flag) {
    // The trailing text follows the closing font tag, so the cell's font does not apply to it.
    std::string text = font_flag == 1 ? "</FONT>" : "";
    text += s.trail_text;  // used whole
    return text;
}

// The width the run's column width table gives a header cell.
std::string header_default_width(RunContext* ctx, int column) {
    // Empty means no default, and append_start_attrs then writes no WIDTH unless the record has
    // one.
    if (!ctx->widthadjust || !ctx->column_widths || column < 0 || column >= kExtraFormatCount)
        return {};
    // A width of 0 or less counts as not given.
    int width = ctx->column_widths[column];
    return width > 0 ? std::to_string(width) : std::string();
}

const char* summary_label_default_align(const char* code) {
    // Unlike align_attr, a missing code means left here, while an unknown code still gives no
    // ALIGN.
    if (!code || !*code) return " ALIGN=LEFT";
    std::string_view c(code);
    if (c == "1") return " ALIGN=CENTER";
    if (c == "2") return " ALIGN=LEFT";
    if (c == "3") return " ALIGN=RIGHT";
    return "";
}

// The context's own summary table, grown to at least `count` records.
summary_format* own_summary_table(RunContext* ctx, int count) {
    // The table grows but never shrinks. Growing can move the records, so pointers taken into it
    // earlier must be fetched again.
    if (ctx->summary_formats.size() < static_cast<size_t>(count))
        ctx->summary_formats.resize(static_cast<size_t>(count));
    return ctx->summary_formats.data();
}

// An empty text counts as present; just a null pointer does not.
bool present(const char* text) { return text != nullptr; }
// An empty label is usable, but one that begins with "null" is treated like a missing one.
bool usable_label(const char* label) {
    return label && std::string_view(label).compare(0, 4, "null") != 0;
}

}  // namespace

// --- tables

int init_extra_format(RunContext* ctx, extra_format* table, const char* empty, int count) {
    // A null `empty` stands for the empty text, which the builders read as unset.
    std::string unset = empty ? empty : "";
    for (int i = 0; i < count; ++i) {
        extra_format& r = table[i];
        r.tb_set = r.th_set = r.td_set = 0;
        for (std::string* f : tb_fields(r)) *f = unset;
        for (std::string* f : th_fields(r)) *f = unset;
        for (std::string* f : td_fields(r)) *f = unset;
    }
    // ctx keeps the pointer and no copy, so the table has to live as long as ctx uses it. With a
    // count of 0 no record is touched and this assignment is all that happens.
    ctx->extra_formats = table;
    return 0;
}

int init_summary_format(RunContext* ctx, summary_format* table, const char* empty, int count) {
    // A null `table` means the context's own one. A table passed in is reset but, unlike in
    // init_extra_format, not attached to ctx.
    if (!table) table = own_summary_table(ctx, count);  // sized on first use
    std::string unset = empty ? empty : "";
    for (int i = 0; i < count; ++i) {
        summary_format& r = table[i];
        r.sd_set = r.sh_set = 0;
        // sh_show_value is not among sh_fields, so it needs its own reset.
        r.sh_show_value = unset;
        for (std::string* f : sd_fields(r)) *f = unset;
        for (std::string* f : sh_fields(r)) *f = unset;
    }
    return 0;
}

int get_extra_format_args(int kind, RunContext* ctx, std::string_view list, extra_format* table,
                          int* count) {
    // 0 is the table style, 1 the header cells and 2 the data cells; any other kind leaves the
    // table and the count untouched.
    if (kind < 0 || kind > 2) return -1;
    if (kind == 0) {
        *count = 1;
        // The table style is one item, so the list is not split at ";", and the count is 1 even
        // when nothing is set.
        table[0].tb_set = fill_style(tb_fields(table[0]), list, nullptr);
        return 0;
    }
    *count = 0;
    // An unset list gives a count of 0 and leaves the records as they were.
    if (sets_nothing(list)) return 0;
    std::vector<std::string> items = split(list, ';');
    if (all_set_nothing(items)) return 0;
    // Record i takes item i, so an unset item still holds its place and clears its record.
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(kExtraFormatCount); ++i) {
        extra_format& r = table[i];
        if (kind == 1) {
            r.th_set = fill_style(th_fields(r), items[i], nullptr);
            // fill_style has just stored the size as written in the list; it is adjusted in place
            // here, before a builder reads it.
            if (!r.th_font_size.empty()) adjustFontSize(ctx, r.th_font_size);
        } else {
            r.td_set = fill_style(td_fields(r), items[i], nullptr);
            if (!r.td_font_size.empty()) adjustFontSize(ctx, r.td_font_size);
        }
    }
    *count = static_cast<int>(items.size());
    return 0;
}

int get_summary_format_args(int kind, RunContext* ctx, std::string_view list,
                            summary_format* table, int* count) {
    // 5 fills the label styles (sh_) and 6 the value styles (sd_).
    if (kind != 5 && kind != 6) return -1;
    if (!table) table = own_summary_table(ctx, kSummaryFormatCount);
    *count = 0;
    if (sets_nothing(list)) return 0;
    std::vector<std::string> items = split(list, ';');
    if (all_set_nothing(items)) return 0;
    bool any_set = false;
    for (size_t i = 0; i < items.size() && i < static_cast<size_t>(kSummaryFormatCount); ++i) {
        summary_format& r = table[i];
        if (kind == 5) r.sh_set = fill_style(sh_fields(r), items[i], &r.sh_show_value);
        else r.sd_set = fill_style(sd_fields(r), items[i], nullptr);
        // Items can look set and still set nothing. "null|null;null" passes the test above, yet
        // neither record gets its flag, so the count ends at 0; get_extra_format_args would report
        // 2 for the same list.
        any_set = any_set || (kind == 5 ? r.sh_set : r.sd_set);
    }
    *count = any_set ? static_cast<int>(items.size()) : 0;
    return 0;
}

// --- table tag

std::string& get_EF_TB_tag(std::string& buf, RunContext* ctx, int record) {
    // With nothing set this yields a TABLE tag with a bare BORDER, plus WIDTH=100% when
    // widthadjust is on.
    const extra_format& r = ef_record(ctx, record);
    buf = "<TABLE";
    // Just the code 1 has an effect here; align_attr and its codes for left and right are not used
    // for tables.
    if (r.tb_h_align == "1") buf += " ALIGN=CENTER";
    if (!r.tb_width.empty()) buf += " WIDTH=" + r.tb_width;
    else if (ctx->widthadjust) buf += " WIDTH=100%";
    buf += r.tb_border.empty() ? " BORDER" : " BORDER=" + r.tb_border;
    if (!r.tb_cell_spacing.empty()) buf += " CELLSPACING=" + r.tb_cell_spacing;
    if (!r.tb_cell_padding.empty()) buf += " CELLPADDING=" + r.tb_cell_padding;
    append_tag_tail(buf, r.tb_css_class, r.tb_extra_attrs, r.tb_lead_text);
    return buf;
}

// --- header and data styles

std::string& get_EF_TH_begin_tag(int open, std::string& buf, RunContext* ctx, int column,
                                 int span) {
    // With any other `open` the attributes are appended to `buf`, which must then already hold the
    // start of a tag.
    if (open == 1) buf = "<TH";
    append_start_attrs(buf, th_style(ctx, column), span, "", header_default_width(ctx, column));
    return buf;
}

std::string& get_EF_TH_font_tag(std::string& buf, RunContext* ctx, int column, int* font_flag) {
    // Replaces the content of `buf`, so the start tag has to be written out or kept elsewhere
    // first. The summary font builders append instead.
    buf = font_tag(th_style(ctx, column), font_flag);
    return buf;
}

std::string& get_EF_TH_end_tag(int font_flag, std::string& buf, RunContext* ctx, int column) {
    // The closing cell tag is not part of the result; the caller has to add it.
    buf = closing_text(th_style(ctx, column), font_flag);
    return buf;
}

std::string& get_EF_html_bold_col(std::string_view value, std::string& buf,
                                  std::string_view prefix, std::string_view suffix,
                                  RunContext* ctx, int column) {
    get_EF_TH_begin_tag(1, buf, ctx, column, 0);
    return finish_EF_cell(buf, ctx, column, true, prefix, value, suffix, "</TH>");
}

std::string& get_EF_TD_begin_tag(int open, std::string& buf, RunContext* ctx, int column,
                                 int span) {
    if (open == 1) buf = "<TD";
    // Data cells have no default alignment or width, so an unset record gives a bare TD tag.
    append_start_attrs(buf, td_style(ctx, column), span, "", std::string());
    return buf;
}

std::string& get_EF_TD_font_tag(std::string& buf, RunContext* ctx, int column, int* font_flag) {
    buf = font_tag(td_style(ctx, column), font_flag);
    return buf;
}

std::string& get_EF_TD_end_tag(int font_flag, std::string& buf, RunContext* ctx, int column) {
    buf = closing_text(td_style(ctx, column), font_flag);
    return buf;
}

std::string& get_EF_html_col(std::string_view value, std::string& buf, std::string_view prefix,
                             std::string_view suffix, RunContext* ctx, int column) {
    get_EF_TD_begin_tag(1, buf, ctx, column, -1);
    return finish_EF_cell(buf, ctx, column, false, prefix, value, suffix, "</TD>");
}

std::string& finish_EF_cell(std::string& buf, RunContext* ctx, int column, bool header_style,
                            std::string_view prefix, std::string_view value,
                            std::string_view suffix, const char* end_tag) {
    Style s = header_style ? th_style(ctx, column) : td_style(ctx, column);
    int flag = 0;
    // `buf` has to hold the finished start tag already. Appended to it are the font tag, prefix,
    // value, suffix, closing font tag, trailing text and end tag, in that order; prefix, value and
    // suffix go in as HTML, unchanged.
    buf += font_tag(s, &flag);
    buf += prefix;
    buf += value;
    buf += suffix;
    buf += closing_text(s, flag);
    buf += end_tag;
    return buf;
}

std::string& get_EF_html_bold_align_col(std::string_view value, std::string& buf,
                                        std::string_view prefix, std::string_view suffix,
                                        RunContext* ctx, int column, int align) {
    get_EF_TD_begin_tag(1, buf, ctx, column, -1);
    // A bare tag means the column's style added no attribute and no lead text, and only then does
    // `align` count. A style with just a font or a trailing text also ends up here, and
    // finish_EF_cell still applies those.
    if (buf == "<TD>") {
        switch (align) {
        case 1: buf = "<TH ALIGN=\"CENTER\">"; break;
        case 2: buf = "<TH ALIGN=\"LEFT\">"; break;
        case 3: buf = "<TH ALIGN=\"RIGHT\">"; break;
        default: buf = "<TH>";
        }
    } else {
        // The style's attributes stay and `align` is ignored; exchanging the first three
        // characters turns the data cell into a header cell.
        buf.replace(0, 3, "<TH");
    }
    // The false picks the data style, so font and trailing text come from the same td_ fields as
    // the start tag.
    return finish_EF_cell(buf, ctx, column, false, prefix, value, suffix, "</TH>");
}

// --- summary styles

std::string& get_SF_SD_begin_tag(int cell_kind, std::string& buf, RunContext* /*ctx*/,
                                 const summary_format* fmt, int span) {
    buf = cell_kind == 2 ? "<TH" : "<TD";
    // Summary values are right-aligned unless the record has an h_align of its own.
    append_start_attrs(buf, sd_style(fmt), span, " ALIGN=RIGHT", std::string());
    return buf;
}

std::string& get_SF_SD_font_tag(std::string& buf, RunContext* /*ctx*/, const summary_format* fmt,
                                int* font_flag) {
    // Appends, so the font tag can follow the start tag in the same buffer, as write_SF_Sum_Value
    // does.
    buf += font_tag(sd_style(fmt), font_flag);
    return buf;
}

std::string& get_SF_SD_end_tag(int font_flag, int cell_kind, std::string& buf, RunContext* /*ctx*/,
                               const summary_format* fmt) {
    buf = closing_text(sd_style(fmt), font_flag);
    // The cell's end tag is included here, so `cell_kind` must be the one given to
    // get_SF_SD_begin_tag. get_SF_SH_end_tag leaves the end tag to its caller.
    buf += cell_kind == 2 ? "</TH>" : "</TD>";
    return buf;
}

std::string& get_SF_SH_begin_tag(int open, std::string& buf, RunContext* /*ctx*/,
                                 const summary_format* fmt, int span, const char* default_align) {
    if (open == 1) buf = "<TH";
    // `default_align` is a code such as "1", turned into an attribute here; it counts only while
    // the record's h_align is unset.
    append_start_attrs(buf, sh_style(fmt), span, summary_label_default_align(default_align),
                       std::string());
    return buf;
}

std::string& get_SF_SH_font_tag(std::string& buf, RunContext* /*ctx*/, const summary_format* fmt,
                                int* font_flag) {
    buf += font_tag(sh_style(fmt), font_flag);
    return buf;
}

std::string& get_SF_SH_end_tag(int font_flag, std::string& buf, RunContext* /*ctx*/,
                               const summary_format* fmt) {
    buf = closing_text(sh_style(fmt), font_flag);
    return buf;
}

// --- summary label and value cells

namespace {

// The label cell for both forms; `writer` picks the stream form's texts.
// Returns false when no cell can be built.
bool build_sum_label(RunContext* ctx, std::string& cell, const summary_format* fmt, int span,
                     const char* label, const char* word, const char* column_name,
                     const char* value, const char* default_align, bool writer) {
    // Clearing first means that a false result leaves an empty cell and nothing from an earlier
    // call.
    cell.clear();
    bool with_label = usable_label(label);
    // Without a usable label the cell reads "word of column", which needs all three texts; with a
    // label the value may be missing.
    bool of_form = present(word) && present(column_name) && present(value);
    if (!with_label && !of_form) return false;

    if (fmt && fmt->sh_set) {
        std::string start, end;
        int flag = 0;
        get_SF_SH_begin_tag(1, start, ctx, fmt, span, default_align);
        get_SF_SH_font_tag(start, ctx, fmt, &flag);
        get_SF_SH_end_tag(flag, end, ctx, fmt);
        cell = start;
        if (with_label) {
            cell += label;
        } else {
            cell += word;
            cell += " of ";
            cell += column_name;
        }
        if (present(value)) {
            // For the word Sum, the column PAY and the value 10 the stream form gives "Sum of PAY
            // 10" and the buffer form "Sum of PAY10".
            if (writer) cell += ' ';
            cell += value;
        }
        cell += end;
        cell += "</TH>";
        return true;
    }

    // Without a set style the alignment is fixed and `default_align` plays no part. COLSPAN is
    // written whatever `span` is, while append_start_attrs writes it just for a positive one.
    cell = "<TH ALIGN=LEFT COLSPAN=" + std::to_string(span) + ">";
    if (with_label) {
        cell += label;
        if (present(value)) {
            cell += " <FONT COLOR=blue>";
            cell += value;
            // The two forms differ here in letter case alone, which HTML ignores in tag names.
            cell += writer ? "</font>" : "</FONT>";
        }
    } else {
        cell += word;
        cell += " of ";
        cell += column_name;
        cell += writer ? " <FONT COLOR=blue>" : " <FONT COLOR=\"BLUE\">";
        cell += value;
        cell += "</FONT>";
    }
    cell += "</TH>";
    return true;
}

}  // namespace

std::string* get_SF_Sum_Label(RunContext* ctx, std::string* buf, const summary_format* fmt,
                              int span, const char* label, const char* word,
                              const char* column_name, const char* value,
                              const char* default_align) {
    if (!buf) return nullptr;
    // The result is not passed on: when no cell can be built, the caller gets its buffer back
    // empty. A null return means that `buf` itself was null.
    build_sum_label(ctx, *buf, fmt, span, label, word, column_name, value, default_align, false);
    return buf;
}

int write_SF_Sum_Label(RunContext* ctx, OutputStream* out, const summary_format* fmt, int span,
                       const char* label, const char* word, const char* column_name,
                       const char* value, const char* default_align) {
    std::string cell;
    // Nothing reaches the stream when no cell can be built.
    if (!build_sum_label(ctx, cell, fmt, span, label, word, column_name, value, default_align,
                         true))
        return -1;
    out->write(cell);
    return 0;
}

int write_SF_Sum_Value(RunContext* ctx, OutputStream* out, const summary_format* fmt, int span,
                       int header, const char* prefix, const char* value, const char* suffix) {
    int kind = header ? 2 : 1;
    // Null texts become empty ones, so the searches and appends below need no further tests.
    std::string_view pre = prefix ? prefix : "", val = value ? value : "",
                     suf = suffix ? suffix : "";
    std::string cell;
    if (fmt && fmt->sd_set) {
        std::string start, end;
        int flag = 0;
        get_SF_SD_begin_tag(kind, start, ctx, fmt, span);
        get_SF_SD_font_tag(start, ctx, fmt, &flag);
        get_SF_SD_end_tag(flag, kind, end, ctx, fmt);
        // A value that is itself a header cell (built by a runner or by
        // get_EF_html_bold_align_col) gives only its content.
        size_t th = val.find("<TH");
        if (th != std::string_view::npos) {
            size_t gt = val.find('>', th);
            // A start tag without its ">" has no content to take out; the call fails before
            // anything is written.
            if (gt == std::string_view::npos) return -1;
            std::string_view inner = val.substr(gt + 1);
            size_t close = inner.find("</TH>");
            // Without an end tag, everything behind the start tag counts as content.
            if (close != std::string_view::npos) inner = inner.substr(0, close);
            val = inner;
        }
        cell = start;
        cell += pre;
        cell += val;
        cell += suf;
        cell += end;
    } else {
        const char* open = kind == 2 ? "<TH" : "<TD";
        const char* close = kind == 2 ? "</TH>" : "</TD>";
        // A value that brings its own start tag of this kind gets no second one. The end tag is
        // tested on its own below, so a value holding just one of the two gets the other added.
        if (val.find(open) == std::string_view::npos)
            cell = kind == 2 ? "<TH ALIGN=\"RIGHT\">" : "<TD ALIGN=\"RIGHT\">";
        cell += pre;
        cell += val;
        cell += suf;
        if (val.find(close) == std::string_view::npos) cell += close;
    }
    // The cell is written in one piece once it is complete, so the -1 above leaves no half cell in
    // the output.
    out->write(cell);
    return 0;
}
