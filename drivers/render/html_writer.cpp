/*
 * Builds the HTML of a report's tables, rows and cells, either straight into an OutputStream or
 * into a string the caller supplies. A value is first brought into its shown form, then the cell
 * takes one of two routes: the column's own style from ctx->extra_formats when styled() allows it,
 * or a plain tag put together from alignment, colour, width and condition texts. On the style
 * route the get_EF_ helpers make the start tag and finish_EF_cell or get_EF_html_col completes the
 * cell. Link cells resolve the address and its handler before that choice, and fall back to an
 * ordinary cell when the address is empty. The code here only reads the RunContext fields, so the
 * same arguments and settings choose the same route each time.
 */
#include "render/html_writer.h"

#include <cstring>

#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/cell_styles.h"
#include "render/delivery.h"
#include "render/output_links.h"

namespace {

// --- small pieces shared by the family

enum class Part { data, header };

// The texts carry their own leading blank, so they can be appended right behind a tag name or
// another attribute. A code outside 1 to 3 adds nothing: "<TD" with 2 becomes "<TD ALIGN=LEFT",
// with 0 it stays "<TD".
const char* align_attr(int align) {
    switch (align) {
    case 1: return " ALIGN=CENTER";
    case 2: return " ALIGN=LEFT";
    case 3: return " ALIGN=RIGHT";
    default: return "";
    }
}

// Writes the text; 0, or -1 once the stream has failed.
int put(OutputStream* out, std::string_view text) {
    out->write(text);
    return out->ok() ? 0 : -1;
}

// The "0, or 1 on failure" result of the plain-text members.
int put01(OutputStream* out, std::string_view text) { return put(out, text) == 0 ? 0 : 1; }

// A cell takes the column's style when styles are on, the column is one of
// the report's, a table is registered and the part's style is set.
bool styled(RunContext* ctx, int column, Part part) {
    // The range and null tests must come before the table is indexed below. A column of -1 is thus
    // a valid way for a caller to ask for the plain form.
    if (!ctx->usefmt || column < 0 || column >= kExtraFormatCount || !ctx->extra_formats)
        return false;
    // Header and data flags are separate, so one column can have a styled heading over plain
    // cells. Only the value 1 counts as set.
    const extra_format& r = ctx->extra_formats[column];
    return (part == Part::header ? r.th_set : r.td_set) == 1;
}

// Width 0 stands for "no width given"; any other width still needs widthadjust to be on.
bool width_shown(RunContext* ctx, int width) { return width != 0 && ctx->widthadjust; }

// The alignment, then " WIDTH=" when widths are shown.
std::string align_width_attrs(RunContext* ctx, int align, int width) {
    // With widths shown, align 3 and width 40 give " ALIGN=RIGHT WIDTH=40"; with widthadjust off
    // the same call gives " ALIGN=RIGHT".
    std::string attrs = align_attr(align);
    if (width_shown(ctx, width)) attrs += " WIDTH=" + std::to_string(width);
    return attrs;
}

// " BGCOLOR=" and the colour, then the alignment.
std::string colour_align_attrs(std::string_view colour, int align) {
    // The colour comes before the alignment here: "red" and align 1 give " BGCOLOR=red
    // ALIGN=CENTER". The link cells use the opposite order.
    std::string attrs = " BGCOLOR=";
    attrs += colour;
    attrs += align_attr(align);
    return attrs;
}

// The value as shown: `value` itself when it holds no "&semi" (the common
// case, no copy), else the shown form built in `scratch`.
std::string_view shown_view(std::string_view value, std::string& scratch) {
    // A search for one character settles most values quickly. The longer search can start at the
    // first '&', because no "&semi" can begin before it.
    size_t amp = value.find('&');
    if (amp == std::string_view::npos || value.find("&semi", amp) == std::string_view::npos)
        return value;
    // From here the result points into `scratch`, so the caller must keep `scratch` alive and
    // unchanged for as long as it uses the view. On the early return above the view still points
    // at the caller's own value.
    scratch.assign(value);
    replacesemibyfix(scratch);
    return scratch;
}

// The plain cell written piece by piece, without building it first.
int put_plain_cell(OutputStream* out, const char* tag, std::string_view attrs,
                   std::string_view prefix, std::string_view value, std::string_view suffix) {
    // The stream's state is asked once, after the last piece, rather than after each write.
    out->put('<');
    out->write(tag);
    out->write(attrs);
    out->put('>');
    out->write(prefix);
    out->write(value);
    out->write(suffix);
    out->write("</");
    out->write(tag);
    out->put('>');
    return out->ok() ? 0 : -1;
}

// A whole header-styled cell with an optional span.
std::string header_styled_cell(RunContext* ctx, int column, int span, std::string_view prefix,
                               std::string_view value, std::string_view suffix) {
    // Open flag 1 asks for the start tag from its "<TH" on; the forms that pass 0 write the tag
    // name themselves first. Callers without a span pass 0 for `span`.
    std::string cell;
    get_EF_TH_begin_tag(1, cell, ctx, column, span);
    finish_EF_cell(cell, ctx, column, true, prefix, value, suffix, "</TH>");
    return cell;
}

std::string data_styled_cell(RunContext* ctx, int column, std::string_view prefix,
                             std::string_view value, std::string_view suffix) {
    // Unlike the header form, this one needs no finish_EF_cell: the helper receives prefix, value
    // and suffix and builds the whole cell.
    std::string cell;
    get_EF_html_col(value, cell, prefix, suffix, ctx, column);
    return cell;
}

// The filter form of a header-styled cell: "<TH FILTER=ALL " and the header
// start tag's attributes.
std::string filter_styled_cell(RunContext* ctx, int column, int span, std::string_view prefix,
                               std::string_view value, std::string_view suffix) {
    // The filter mark has to be in the string before the helper runs, since open flag 0 leaves the
    // tag name to the caller and the style's attributes follow it.
    std::string cell = "<TH FILTER=ALL ";
    get_EF_TH_begin_tag(0, cell, ctx, column, span);
    finish_EF_cell(cell, ctx, column, true, prefix, value, suffix, "</TH>");
    return cell;
}

// Splits a start tag built with open flag 1 into the tag without its ">"
// and the lead text behind it. The lead is the style's own (first 128
// characters), so it is cut off by length: a '>' inside the lead text or an
// attribute never moves the split.
void split_start_tag(std::string& tag, const std::string& lead_attr, std::string& aside) {
    // The tag must end with ">" and exactly this lead, cut at the same length as when the tag was
    // built, or the resize below removes the wrong characters. Example: "<TD ALIGN=LEFT><B>" has
    // 18 characters and the lead "<B>" has 3, so 14 remain: "<TD ALIGN=LEFT", with "<B>" in
    // `aside`.
    std::string lead = lead_attr.substr(0, kStyleAttrCut);
    aside = lead;
    tag.resize(tag.size() - lead.size() - 1);  // drop the lead and the ">"
}

// "<A HREF="link" handler[ TARGET="_blank"]>"
std::string anchor_open(std::string_view link, std::string_view handler, bool target) {
    // The blank after the address is written even when the handler is empty, so link "a.htm" alone
    // gives <A HREF="a.htm" >.
    std::string a = "<A HREF=\"";
    a += link;
    a += "\" ";
    a += handler;
    if (target) a += " TARGET=\"_blank\"";
    a += '>';
    return a;
}

// The styled link and linkless forms (data style in both).
std::string styled_link_cell(RunContext* ctx, int column, std::string_view link,
                             std::string_view handler, bool target, std::string_view prefix,
                             std::string_view value, std::string_view suffix) {
    // Nothing is put between these attributes and what follows, unlike in the plain link cell,
    // which adds its own ">": the helper is relied on to close the start tag.
    std::string attrs;
    get_EF_TD_begin_tag(0, attrs, ctx, column, -1);
    if (link.empty()) {
        std::string cell = "<TD" + attrs;
        finish_EF_cell(cell, ctx, column, false, prefix, value, suffix, "</TD>");
        return cell;
    }
    // A live link changes the tag to TH though the data style is kept, and the end text must then
    // close the anchor before the cell.
    std::string cell = "<TH" + attrs + anchor_open(link, handler, target);
    finish_EF_cell(cell, ctx, column, false, prefix, value, suffix, "</A></TH>");
    return cell;
}

// The address of a link source and its handler text; empty for no link.
void resolve_link(RunContext* ctx, std::string_view source, std::string& link,
                  std::string& handler) {
    // Both strings are emptied first, so an empty source leaves no address or handler from an
    // earlier use.
    link.clear();
    handler.clear();
    if (source.empty()) return;
    // The order matters: the handler is looked up for the finished address, not for the source
    // text. Callers then test `link`, not the source, to decide whether there is an anchor.
    build_href_path(ctx, source, link);
    getAssignedCGIScript(ctx, link, &handler);
}

// Kinds 1 to 3 have their own marker and every other number is treated as a page field.
const char* crosstab_marker(int field_kind) {
    switch (field_kind) {
    case 1: return "ROWFIELD";
    case 2: return "COLFIELD";
    case 3: return "DATAFIELD";
    default: return "PAGEFIELD";
    }
}

// Link cells of the plain forms. `colour` null: no BGCOLOR.
int write_href_cell(RunContext* ctx, OutputStream* out, std::string_view value,
                    std::string_view source, const std::string_view* colour,
                    std::string_view prefix, std::string_view suffix, int align, int column,
                    bool target) {
    // The address is resolved before the style is looked at, because both the styled and the plain
    // form need it.
    std::string shown = show_semicolons(value), link, handler;
    resolve_link(ctx, source, link, handler);
    // A styled column ignores the caller's colour and alignment; only link, handler, target and
    // the texts are passed on.
    if (styled(ctx, column, Part::data))
        return put(out, styled_link_cell(ctx, column, link, handler, target, prefix, shown, suffix));
    // Alignment stands before colour here: align 2 with "red" gives " ALIGN=LEFT BGCOLOR=red", the
    // reverse of colour_align_attrs.
    std::string attrs = align_attr(align);
    if (colour) {
        attrs += " BGCOLOR=";
        attrs += *colour;
    }
    // Without an address the cell is an ordinary TD and `target` has no effect. With one it
    // becomes a TH whose anchor encloses prefix, value and suffix.
    if (link.empty()) return put(out, html_plain_cell("TD", attrs, prefix, shown, suffix));
    std::string cell = "<TH" + attrs + ">" + anchor_open(link, handler, target);
    cell += prefix;
    cell += shown;
    cell += suffix;
    cell += "</A></TH>";
    return put(out, cell);
}

int write_cond_href_cell(RunContext* ctx, OutputStream* out, std::string_view value,
                         std::string_view source, std::string_view prefix,
                         std::string_view suffix, std::string_view cond_attr,
                         std::string_view cond_font, int align, int column, bool target) {
    // The conditional twin of write_href_cell: the same shown value and address, but with
    // condition texts in place of a colour.
    std::string shown = show_semicolons(value), link, handler;
    resolve_link(ctx, source, link, handler);
    // Either condition text, even alone, switches the column's style off, so that a cell meeting a
    // condition shows the condition's look. The style applies only when both are empty.
    if (cond_attr.empty() && cond_font.empty() && styled(ctx, column, Part::data))
        return put(out, styled_link_cell(ctx, column, link, handler, target, prefix, shown, suffix));
    // html_condition_cell puts in the same blanks as the linked form below, so the two differ only
    // in the anchor and in TD against TH.
    if (link.empty())
        return put(out, html_condition_cell("TD", align_attr(align), cond_attr, cond_font,
                                            prefix, shown, suffix));
    std::string cell = "<TH";
    cell += align_attr(align);
    // This blank, like the one after the font text, is written even when the condition text is
    // empty: align 0 without condition texts starts with "<TH >".
    cell += ' ';
    cell += cond_attr;
    cell += '>';
    cell += anchor_open(link, handler, target);
    // The font text goes inside the anchor, in front of the prefix, so it applies to the link
    // text.
    cell += cond_font;
    cell += ' ';
    cell += prefix;
    cell += shown;
    cell += suffix;
    cell += "</A></TH>";
    return put(out, cell);
}

}  // namespace

// "<TAG" + attributes + ">" + prefix value suffix + "</TAG>".
std::string html_plain_cell(const char* tag, std::string_view attrs, std::string_view prefix,
                            std::string_view value, std::string_view suffix) {
    // Nothing is escaped or changed here: callers pass the shown value, and `attrs` must begin
    // with its own blank or be empty, as it is joined directly to the tag name.
    std::string cell = "<";
    cell += tag;
    cell += attrs;
    cell += '>';
    cell += prefix;
    cell += value;
    cell += suffix;
    cell += "</";
    cell += tag;
    cell += '>';
    return cell;
}

// The condition form: attributes, one blank and the condition attribute text
// in the start tag; the condition font text and one blank before the prefix.
std::string html_condition_cell(const char* tag, std::string_view attrs,
                                std::string_view cond_attr, std::string_view cond_font,
                                std::string_view prefix, std::string_view value,
                                std::string_view suffix) {
    // Example: "TD", " ALIGN=LEFT", condition attribute "BGCOLOR=red", font "<B>", no prefix or
    // suffix and value 5 give "<TD ALIGN=LEFT BGCOLOR=red><B> 5</TD>".
    std::string attrs_cond(attrs);
    attrs_cond += ' ';
    attrs_cond += cond_attr;
    std::string font_prefix(cond_font);
    font_prefix += ' ';
    font_prefix += prefix;
    return html_plain_cell(tag, attrs_cond, font_prefix, value, suffix);
}

// A copy has to be returned, because the view may point into `scratch`, which ends with this call.
std::string show_semicolons(std::string_view value) {
    std::string scratch;
    return std::string(shown_view(value, scratch));
}

// --- tables, rows and plain texts

int html_write_str(OutputStream* out, std::string_view text) {
    return put01(out, text);
}

int html_title(OutputStream* out, std::string_view title) {
    std::string text = "<TITLE>";
    text += title;
    text += "</TITLE>\n";
    return put01(out, text);
}

// A border other than 0 or 1 writes no tag and still returns 0, so the result does not tell
// whether a table was opened.
int html_table(OutputStream* out, int border) {
    if (border == 0) return put(out, "<TABLE>");
    if (border == 1) return put(out, "<TABLE BORDER>");
    return 0;
}

// Follows the same border rule as html_table, with the CROSSTAB mark placed before BORDER.
int html_crosstab_table(OutputStream* out, int border) {
    if (border == 0) return put(out, "<TABLE CROSSTAB>");
    if (border == 1) return put(out, "<TABLE CROSSTAB BORDER>");
    return 0;
}

// A record with its own table style wins before the border is examined, so its tag is written even
// for a border that would otherwise write nothing. As in styled(), the range and null tests
// protect the indexing.
int html_table_width(RunContext* ctx, OutputStream* out, int border, int record) {
    if (ctx->usefmt && record >= 0 && record < kExtraFormatCount && ctx->extra_formats &&
        ctx->extra_formats[record].tb_set == 1) {
        std::string tag;
        return put(out, get_EF_TB_tag(tag, ctx, record));
    }
    if (border != 0 && border != 1) return 0;
    // Tables ask for the full width only when widths are in use, the same switch that governs the
    // cells' WIDTH.
    const char* width = ctx->widthadjust ? " WIDTH=100%" : "";
    std::string tag;
    // Layout 1 states spacing and padding itself, with padding 1 only beside a border, and never
    // gets COLS. In the other layout, border 1 with widths on and repstyle 2 gives "<TABLE BORDER
    // WIDTH=100% COLS=2>".
    if (ctx->table_default_layout == 1) {
        tag = border == 0 ? "<TABLE CELLSPACING=0 CELLPADDING=0"
                          : "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER";
        tag += width;
    } else {
        tag = border == 0 ? "<TABLE" : "<TABLE BORDER";
        tag += width;
        if (ctx->repstyle == 2) tag += " COLS=2";  // the record view's label and value columns
    }
    tag += '>';
    return put(out, tag);
}

// The result is 0 whatever the stream did, so a caller who needs to know about a failed write has
// to ask the stream.
int write_html_nl(OutputStream* out, std::string_view colour) {
    std::string row;
    put(out, get_html_nl(row, colour));
    return 0;
}

// The buffer is replaced, not added to, and the returned reference is that same buffer, so the
// call can be used directly as an argument.
std::string& get_html_nl(std::string& buf, std::string_view colour) {
    if (colour.empty()) {
        buf = "<TR>\n";
    } else {
        buf = "<TR BGCOLOR=";
        buf += colour;
        buf += ">\n";
    }
    return buf;
}

// --- empty cells

std::string get_html_empty_col(RunContext* ctx, int column) {
    // The "<BR>" is passed as the cell's value, so a styled empty cell is built the same way as a
    // filled one and still has content.
    if (styled(ctx, column, Part::data)) return data_styled_cell(ctx, column, "", "<BR>", "");
    return "<TD><BR></TD>";
}

// The plain case is tested first so that its fixed text goes out without a string being built.
int write_html_empty_col(OutputStream* out, RunContext* ctx, int column) {
    if (!styled(ctx, column, Part::data)) return put01(out, "<TD><BR></TD>");
    return put01(out, get_html_empty_col(ctx, column));
}

// The style comes first and drops the width; next comes a plain cell with a width, and last the
// bare one.
int write_html_empty_col_width(OutputStream* out, RunContext* ctx, int width, int column) {
    if (styled(ctx, column, Part::data)) return write_html_empty_col(out, ctx, column);
    if (width_shown(ctx, width))
        return put01(out, "<TD WIDTH=" + std::to_string(width) + "><BR></TD>");
    put(out, "<TD><BR></TD>");
    return 0;
}

// There is no context or column here, so a style cannot apply and the given colour is used as it
// stands.
int write_html_empty_col_color(std::string_view colour, OutputStream* out) {
    std::string cell = "<TD BGCOLOR=";
    cell += colour;
    cell += "><BR></TD>";
    return put01(out, cell);
}

// The "brk" forms leave the cell truly empty, without the "<BR>" that the other empty cells hold.
int write_html_brk_empty_col(OutputStream* out) { return put01(out, "<TD></TD>"); }

int write_html_brk_empty_col_color(OutputStream* out, std::string_view colour) {
    std::string cell = "<TD BGCOLOR=";
    cell += colour;
    cell += "></TD>";
    return put01(out, cell);
}

const char* get_html_brk_empty_col() { return "<TD></TD>"; }

// --- value cells

int html_col(OutputStream* out, std::string_view value, std::string_view prefix,
             std::string_view suffix, int align, RunContext* ctx, int column) {
#ifdef VEXO_SYBASE
    // The Sybase build writes the value as it travels, "&semi" and all.
    if (styled(ctx, column, Part::data))
        return put(out, data_styled_cell(ctx, column, prefix, value, suffix));
    return put(out, html_plain_cell("TD", align_attr(align), prefix, value, suffix));
#else
    // Must stay in scope until the last write below, since `shown` may point into it.
    std::string scratch;
    std::string_view shown = shown_view(value, scratch);
    if (styled(ctx, column, Part::data))
        return put(out, data_styled_cell(ctx, column, prefix, shown, suffix));
    // The plain data cell, the most written text of all: its start tag whole.
    static constexpr std::string_view kStart[] = {"<TD>", "<TD ALIGN=CENTER>", "<TD ALIGN=LEFT>",
                                                  "<TD ALIGN=RIGHT>"};
    // An alignment outside 1 to 3 uses entry 0, so 7 gives "<TD>". The entries repeat the texts of
    // align_attr and have to change together with them.
    out->write(kStart[align >= 1 && align <= 3 ? align : 0]);
    if (!prefix.empty()) out->write(prefix);
    out->write(shown);
    if (!suffix.empty()) out->write(suffix);
    out->write("</TD>");
    return out->ok() ? 0 : -1;
#endif
}

namespace {

// The start tag of a plain data cell.
std::string_view data_cell_start(int align) {
    // The entries are 4, 17, 15 and 16 characters long, and html_value_col chooses its copy by
    // those lengths; a changed text needs a matching case there. The returned view stays valid
    // because the array is static.
    static constexpr std::string_view kStart[] = {"<TD>", "<TD ALIGN=CENTER>", "<TD ALIGN=LEFT>",
                                                  "<TD ALIGN=RIGHT>"};
    return kStart[align >= 1 && align <= 3 ? align : 0];
}

}  // namespace

// Takes the raw value and turns it into cell text itself, where html_col expects text that is
// ready for the page. Handing it an already escaped value would escape that value twice.
int html_value_col(OutputStream* out, std::string_view value, std::string_view prefix,
                   std::string_view suffix, int align, RunContext* ctx, int column) {
#ifndef VEXO_SYBASE
    if (!styled(ctx, column, Part::data)) {
        const std::string_view start = data_cell_start(align);
        // The usual cell is built in the stream's buffer in one pass.
        if (char* dst = out->reserve(start.size() + prefix.size() + 6 * value.size() + suffix.size() + 5)) {
            // The space asked for covers the worst case of six output characters for each one of
            // the value, plus the five of "</TD>". A three-character value with "<TD>" and no
            // prefix or suffix reserves 4 + 18 + 5 = 27. The conversion must never exceed that
            // factor, as nothing checks it while writing.
            char* p = dst;
            // Each case must match the length of a start text exactly; the default relies on
            // "<TD>" being the only other one.
            switch (start.size()) {  // copies of known length, without a call
            case 16: std::memcpy(p, start.data(), 16); break;
            case 17: std::memcpy(p, start.data(), 17); break;
            case 15: std::memcpy(p, start.data(), 15); break;
            default: std::memcpy(p, start.data(), 4); break;
            }
            p += start.size();
            // An empty view may hold a null pointer, which memcpy must not be given even for zero
            // characters.
            if (!prefix.empty()) {
                std::memcpy(p, prefix.data(), prefix.size());
                p += prefix.size();
            }
            // The conversion returns how much it wrote, which is the only way to know where the
            // suffix begins.
            p += html_cell_text_into(p, value);
            if (!suffix.empty()) {
                std::memcpy(p, suffix.data(), suffix.size());
                p += suffix.size();
            }
            std::memcpy(p, "</TD>", 5);
            // Only what was really used is committed: for that three-character value, if nothing
            // needed escaping, 4 + 3 + 5 = 12 of the 27. `p` was not moved past the end tag, hence
            // the 5.
            out->commit(static_cast<size_t>(p + 5 - dst));
            return out->ok() ? 0 : -1;
        }
        // Reached when the stream could not offer the space in one run. The same pieces go out in
        // the same order, so both ways must be changed together to keep the output equal.
        out->write(start);
        if (!prefix.empty()) out->write(prefix);
        html_cell_text_pieces(value, [out](std::string_view piece) { out->write(piece); });
        if (!suffix.empty()) out->write(suffix);
        out->write("</TD>");
        return out->ok() ? 0 : -1;
    }
#endif
    // A styled cell needs its value as one text, so the pieces are gathered and html_col repeats
    // the style test and writes the cell. In the Sybase build all values come this way.
    std::string escaped;
    html_cell_text_pieces(value, [&escaped](std::string_view piece) { escaped += piece; });
    return html_col(out, escaped, prefix, suffix, align, ctx, column);
}

// Prepares the unchanging text on both sides of a value once, so that a column's cells need not
// rebuild it for each row.
PlainValueCell::PlainValueCell(std::string_view prefix, std::string_view suffix, int align)
    : prefix_(prefix), suffix_(suffix), align_(align) {
    const std::string_view start = data_cell_start(align);
    // Text too long for the fixed buffers ends the setup before `framed_` is set; prefix and
    // suffix are already kept by then, so write_general can still write the cell. The 5 is the
    // length of "</TD>".
    if (start.size() + prefix.size() > sizeof open_ || suffix.size() + 5 > sizeof close_) return;
    std::memcpy(open_, start.data(), start.size());
    std::memcpy(open_ + start.size(), prefix.data(), prefix.size());
    // The length is narrowed to one byte, so neither buffer may grow beyond 255 characters. Align
    // 1 with prefix "$" gives 17 + 1 = 18.
    open_len_ = static_cast<unsigned char>(start.size() + prefix.size());
    std::memcpy(close_, suffix.data(), suffix.size());
    std::memcpy(close_ + suffix.size(), "</TD>", 5);
    close_len_ = static_cast<unsigned char>(suffix.size() + 5);
    // Set last, when both buffers and both lengths are complete.
    framed_ = true;
}

bool plain_data_cell(RunContext* ctx, int column) {
#ifndef VEXO_SYBASE
    // This has to be the same test that html_value_col makes; if the two differed, a cell written
    // from prepared text could miss its column's style. The answer depends on the context's
    // present settings.
    return !styled(ctx, column, Part::data);
#else
    (void)ctx;
    (void)column;
    return false;  // html_value_col's own forms there
#endif
}

// The full route, with its own style test, for cells that cannot use the prepared text. The result
// is dropped, so a failure shows only in the stream's state.
void PlainValueCell::write_general(OutputStream* out, std::string_view value, RunContext* ctx, int column) const {
    html_value_col(out, value, prefix_, suffix_, align_, ctx, column);
}

int html_bold_col(OutputStream* out, std::string_view value, std::string_view prefix,
                  std::string_view suffix, int align, RunContext* ctx, int column) {
    std::string scratch;
    std::string_view shown = shown_view(value, scratch);
    // The header flag is asked for, not the data one, as this is a TH cell. The style replaces the
    // caller's alignment, and span 0 means that none was requested.
    if (styled(ctx, column, Part::header))
        return put(out, header_styled_cell(ctx, column, 0, prefix, shown, suffix));
    return put_plain_cell(out, "TH", align_attr(align), prefix, shown, suffix);
}

int html_col_color(OutputStream* out, std::string_view value, std::string_view prefix,
                   std::string_view suffix, std::string_view colour, int align, RunContext* ctx,
                   int column) {
    std::string shown = show_semicolons(value);
    // With a style, the colour and alignment arguments have no effect; they serve only the plain
    // cell.
    if (styled(ctx, column, Part::data))
        return put(out, data_styled_cell(ctx, column, prefix, shown, suffix));
    return put(out,
               html_plain_cell("TD", colour_align_attrs(colour, align), prefix, shown, suffix));
}

int html_bold_col_color(OutputStream* out, std::string_view value, std::string_view prefix,
                        std::string_view suffix, std::string_view colour, int align,
                        RunContext* ctx, int column) {
    std::string shown = show_semicolons(value);
    // The same precedence as in html_col_color, but decided by the header style.
    if (styled(ctx, column, Part::header))
        return put(out, header_styled_cell(ctx, column, 0, prefix, shown, suffix));
    return put(out,
               html_plain_cell("TH", colour_align_attrs(colour, align), prefix, shown, suffix));
}

int html_bold_col_span(OutputStream* out, std::string_view value, std::string_view prefix,
                       std::string_view suffix, int span, int align, RunContext* ctx,
                       int column) {
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::header))
        return put(out, header_styled_cell(ctx, column, span, prefix, shown, suffix));
    // The span is written for each value, 1 included: align 1 and span 3 give "<TH ALIGN=CENTER
    // COLSPAN=3>". The styled form above hands the span to the style's start tag instead.
    std::string attrs = align_attr(align);
    attrs += " COLSPAN=" + std::to_string(span);
    return put(out, html_plain_cell("TH", attrs, prefix, shown, suffix));
}

int html_bold_col_span_filter(OutputStream* out, std::string_view value, std::string_view prefix,
                              std::string_view suffix, int span, int align, RunContext* ctx,
                              int column) {
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::header))
        return put(out, filter_styled_cell(ctx, column, span, prefix, shown, suffix));
    // In the plain form FILTER=ALL is the last attribute, while filter_styled_cell puts it first.
    // Code that looks for the mark must not depend on its place.
    std::string attrs = align_attr(align);
    attrs += " COLSPAN=" + std::to_string(span) + " FILTER=ALL";
    return put(out, html_plain_cell("TH", attrs, prefix, shown, suffix));
}

int html_col_width(RunContext* ctx, OutputStream* out, int width, std::string_view value,
                   std::string_view prefix, std::string_view suffix, int align, int column) {
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::data)) {
        // The data style with the caller's alignment added when the style has
        // none; the width is the style's business here.
        std::string tag, aside;
        // The whole start tag is needed before anything is added, because the style's attributes
        // can only be examined once they are in the text.
        get_EF_TD_begin_tag(1, tag, ctx, column, -1);
        if (tag.find(" ALIGN=") == std::string::npos) {
            // The bare tag has no lead text to save, so it is simply reopened. The blank left here
            // and the one in the attribute both stay, giving <TD  ALIGN="LEFT"> for align 2, or
            // "<TD >" for align 0.
            if (tag == "<TD>") {
                tag = "<TD ";
            } else {
                // With lead "<B>", the tag "<TD BGCOLOR=red><B>" is opened to "<TD BGCOLOR=red",
                // and for align 2 it ends up as <TD BGCOLOR=red ALIGN="LEFT"><B>.
                split_start_tag(tag, ctx->extra_formats[column].td_lead_text, aside);
            }
            // The values are quoted here, so align_attr, which writes them without quotes, cannot
            // be used without changing the output.
            switch (align) {
            case 1: tag += " ALIGN=\"CENTER\""; break;
            case 2: tag += " ALIGN=\"LEFT\""; break;
            case 3: tag += " ALIGN=\"RIGHT\""; break;
            default: break;
            }
            tag += '>';
            // The lead text goes back behind the new ">", where it stood before the split; left
            // out, the style's opening text would be missing from the cell.
            tag += aside;
        }
        finish_EF_cell(tag, ctx, column, false, prefix, shown, suffix, "</TD>");
        return put(out, tag);
    }
    return put(out,
               html_plain_cell("TD", align_width_attrs(ctx, align, width), prefix, shown, suffix));
}

int html_bold_col_width(RunContext* ctx, OutputStream* out, int width, std::string_view value,
                        std::string_view prefix, std::string_view suffix, int align, int column) {
    std::string shown = show_semicolons(value);
    // The header style takes over completely: neither the width nor the alignment is merged into
    // it, unlike in html_bold_col_color_width.
    if (styled(ctx, column, Part::header))
        return put(out, header_styled_cell(ctx, column, 0, prefix, shown, suffix));
    return put(out,
               html_plain_cell("TH", align_width_attrs(ctx, align, width), prefix, shown, suffix));
}

int html_bold_col_width_filter(RunContext* ctx, OutputStream* out, int width,
                               std::string_view value, std::string_view prefix,
                               std::string_view suffix, int align, int column) {
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::header))
        return put(out, filter_styled_cell(ctx, column, 0, prefix, shown, suffix));
    // Example with widths on: align 2 and width 30 give "<TH ALIGN=LEFT WIDTH=30 FILTER=ALL>".
    std::string attrs = align_width_attrs(ctx, align, width) + " FILTER=ALL";
    return put(out, html_plain_cell("TH", attrs, prefix, shown, suffix));
}

int html_bold_col_color_width(OutputStream* out, std::string_view value, std::string_view prefix,
                              std::string_view suffix, std::string_view colour, int align,
                              int width, RunContext* ctx, int column) {
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::header)) {
        // The header style with alignment, colour and width added where the
        // style has none of its own.
        std::string tag, aside;
        get_EF_TH_begin_tag(1, tag, ctx, column, 0);
        // All three are looked up before the tag is changed, so attributes added below cannot be
        // mistaken for the style's own.
        bool has_align = tag.find(" ALIGN=") != std::string::npos;
        bool has_bg = tag.find(" BGCOLOR=") != std::string::npos;
        bool has_width = tag.find(" WIDTH=") != std::string::npos;
        // A style that has all three keeps its tag untouched. Otherwise the tag is opened, even if
        // the only missing attribute is a width that is not shown, and then closed again
        // unchanged.
        if (!(has_align && has_bg && has_width)) {
            split_start_tag(tag, ctx->extra_formats[column].th_lead_text, aside);
            // Example: "<TH BGCOLOR=red>" with align 3, colour "blue" and a shown width of 50
            // becomes "<TH BGCOLOR=red ALIGN=RIGHT WIDTH=50>"; the style's red wins over the
            // caller's blue. A bare "<TH>" needs no case of its own, as the split just removes its
            // ">".
            if (!has_align) tag += align_attr(align);
            if (!has_bg) {
                tag += " BGCOLOR=";
                tag += colour;
            }
            if (width_shown(ctx, width) && !has_width) tag += " WIDTH=" + std::to_string(width);
            tag += '>';
            tag += aside;
        }
        finish_EF_cell(tag, ctx, column, true, prefix, shown, suffix, "</TH>");
        return put(out, tag);
    }
    // The plain order is colour, alignment, width, with the width left out when it is 0 or widths
    // are off.
    std::string attrs = colour_align_attrs(colour, align);
    if (width_shown(ctx, width)) attrs += " WIDTH=" + std::to_string(width);
    return put(out, html_plain_cell("TH", attrs, prefix, shown, suffix));
}

int html_condition_col(OutputStream* out, std::string_view value, std::string_view prefix,
                       std::string_view suffix, std::string_view cond_attr,
                       std::string_view cond_font, int align, RunContext* ctx, int column) {
    // Shares the buffer form, with header 0 for a TD, so the written and the returned cell cannot
    // differ.
    std::string cell;
    return put(out, get_html_condition_col(value, cell, prefix, suffix, cond_attr, cond_font,
                                           align, ctx, column, 0));
}

int html_bold_condition_col(OutputStream* out, std::string_view value, std::string_view prefix,
                            std::string_view suffix, std::string_view cond_attr,
                            std::string_view cond_font, int align, RunContext* ctx, int column) {
    // Does not go through get_html_condition_col, because that one looks at the data style even
    // for a TH, while this cell needs the header style.
    std::string shown = show_semicolons(value);
    if (cond_attr.empty() && cond_font.empty() && styled(ctx, column, Part::header))
        return put(out, header_styled_cell(ctx, column, 0, prefix, shown, suffix));
    return put(out, html_condition_cell("TH", align_attr(align), cond_attr, cond_font, prefix,
                                        shown, suffix));
}

int html_condition_col_width(RunContext* ctx, OutputStream* out, int width,
                             std::string_view value, std::string_view prefix,
                             std::string_view suffix, std::string_view cond_attr,
                             std::string_view cond_font, int align, int column) {
    std::string shown = show_semicolons(value);
    if (cond_attr.empty() && cond_font.empty() && styled(ctx, column, Part::data))
        return put(out, data_styled_cell(ctx, column, prefix, shown, suffix));
    // The width follows the alignment here, whereas get_html_condition_col_width puts it first, so
    // the two give different text for the same arguments.
    return put(out, html_condition_cell("TD", align_width_attrs(ctx, align, width), cond_attr,
                                        cond_font, prefix, shown, suffix));
}

int html_crosstab_col(RunContext* /*ctx*/, OutputStream* out, std::string_view value, int align,
                      int field_kind) {
    // Column styles are not consulted for these cells; the unnamed context parameter is not used.
    std::string cell = "<TH ";
    cell += crosstab_marker(field_kind);
    cell += align_attr(align);
    cell += '>';
    cell += show_semicolons(value);
    cell += "</TH>";
    // Success returns the number of characters in the cell, not 0, so callers must test for a
    // negative result. Kind 2, align 1 and value "Q1" give "<TH COLFIELD ALIGN=CENTER>Q1</TH>",
    // which returns 33.
    return put(out, cell) == 0 ? static_cast<int>(cell.size()) : -1;
}

// --- value cells into a buffer

std::string& get_html_col(std::string_view value, std::string& buf, std::string_view prefix,
                          std::string_view suffix, int align, RunContext* ctx, int column) {
    // The cell is complete before `buf` is assigned, so `value` may be a view of `buf` itself. The
    // old content is replaced.
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::data)) buf = data_styled_cell(ctx, column, prefix, shown, suffix);
    else buf = html_plain_cell("TD", align_attr(align), prefix, shown, suffix);
    return buf;
}

std::string& get_html_bold_col(std::string_view value, std::string& buf, std::string_view prefix,
                               std::string_view suffix, int align, RunContext* ctx, int column) {
    // As get_html_col, but a TH cell governed by the column's header style.
    std::string shown = show_semicolons(value);
    if (styled(ctx, column, Part::header))
        buf = header_styled_cell(ctx, column, 0, prefix, shown, suffix);
    else
        buf = html_plain_cell("TH", align_attr(align), prefix, shown, suffix);
    return buf;
}

std::string& get_html_col_width(std::string_view value, std::string& buf, std::string_view prefix,
                                std::string_view suffix, int align, RunContext* ctx, int column,
                                int header, int width) {
    std::string shown = show_semicolons(value);
    // The data style decides even when `header` is 1; in that case `header` and `width` are both
    // ignored.
    if (styled(ctx, column, Part::data)) {
        buf = data_styled_cell(ctx, column, prefix, shown, suffix);
        return buf;
    }
    const char* tag = header == 1 ? "TH" : "TD";
    std::string attrs;
    // Example: a TD of width 40 starts "<TD WIDTH=40 ALIGN=CENTER>" for align 1 and "<TD WIDTH=40
    // >" for align 0.
    if (width_shown(ctx, width)) {
        // Width before alignment, and a blank before ">" when there is none.
        attrs = " WIDTH=" + std::to_string(width);
        attrs += align_attr(align)[0] ? align_attr(align) : " ";
    } else {
        attrs = align_attr(align);
    }
    buf = html_plain_cell(tag, attrs, prefix, shown, suffix);
    return buf;
}

std::string& get_html_condition_col(std::string_view value, std::string& buf,
                                    std::string_view prefix, std::string_view suffix,
                                    std::string_view cond_attr, std::string_view cond_font,
                                    int align, RunContext* ctx, int column, int header) {
    // `header` only chooses between TH and TD in the plain form. The style, used when both
    // condition texts are empty, is the data one for either.
    std::string shown = show_semicolons(value);
    if (cond_attr.empty() && cond_font.empty() && styled(ctx, column, Part::data))
        buf = data_styled_cell(ctx, column, prefix, shown, suffix);
    else
        buf = html_condition_cell(header == 1 ? "TH" : "TD", align_attr(align), cond_attr,
                                  cond_font, prefix, shown, suffix);
    return buf;
}

std::string& get_html_condition_col_width(std::string_view value, std::string& buf,
                                          std::string_view prefix, std::string_view suffix,
                                          std::string_view cond_attr, std::string_view cond_font,
                                          int align, RunContext* ctx, int column, int header,
                                          int width) {
    // Without a width to show, or when the style will win, the result is that of the form without
    // width, so the work is left to it. Past this point the cell is always plain and has a WIDTH.
    if (!width_shown(ctx, width) ||
        (cond_attr.empty() && cond_font.empty() && styled(ctx, column, Part::data)))
        return get_html_condition_col(value, buf, prefix, suffix, cond_attr, cond_font, align, ctx,
                                      column, header);
    std::string attrs = " WIDTH=" + std::to_string(width);
    attrs += align_attr(align);
    // The new cell is finished before the assignment, so here too `value` may view the old content
    // of `buf`.
    buf = html_condition_cell(header == 1 ? "TH" : "TD", attrs, cond_attr, cond_font, prefix,
                              show_semicolons(value), suffix);
    return buf;
}

// --- link cells

int html_bold_href_col(RunContext* ctx, OutputStream* out, std::string_view value,
                       std::string_view link_source, std::string_view prefix,
                       std::string_view suffix, int align, int column) {
    // The null pointer means no BGCOLOR at all, which an empty colour text could not express.
    return write_href_cell(ctx, out, value, link_source, nullptr, prefix, suffix, align, column,
                           false);
}

int html_bold_href_col_target(RunContext* ctx, OutputStream* out, std::string_view value,
                              std::string_view link_source, std::string_view prefix,
                              std::string_view suffix, int align, int column) {
    return write_href_cell(ctx, out, value, link_source, nullptr, prefix, suffix, align, column,
                           true);
}

int html_bold_href_color(RunContext* ctx, OutputStream* out, std::string_view value,
                         std::string_view link_source, std::string_view colour,
                         std::string_view prefix, std::string_view suffix, int align, int column) {
    // The address of the parameter is enough, since the colour is used only during this call.
    return write_href_cell(ctx, out, value, link_source, &colour, prefix, suffix, align, column,
                           false);
}

int html_bold_href_color_target(RunContext* ctx, OutputStream* out, std::string_view value,
                                std::string_view link_source, std::string_view colour,
                                std::string_view prefix, std::string_view suffix, int align,
                                int column) {
    return write_href_cell(ctx, out, value, link_source, &colour, prefix, suffix, align, column,
                           true);
}

int html_bold_cond_href_col(RunContext* ctx, OutputStream* out, std::string_view value,
                            std::string_view link_source, std::string_view prefix,
                            std::string_view suffix, std::string_view cond_attr,
                            std::string_view cond_font, int align, int column) {
    // The column is passed on, so the data style can still apply when both condition texts are
    // empty.
    return write_cond_href_cell(ctx, out, value, link_source, prefix, suffix, cond_attr,
                                cond_font, align, column, false);
}

int html_bold_cond_href_col_target(RunContext* ctx, OutputStream* out, std::string_view value,
                                   std::string_view link_source, std::string_view prefix,
                                   std::string_view suffix, std::string_view cond_attr,
                                   std::string_view cond_font, int align) {
    // Never styled: the column is not known.
    return write_cond_href_cell(ctx, out, value, link_source, prefix, suffix, cond_attr,
                                cond_font, align, -1, true);
}
