/*
 * Checks how style lists become HTML tags for tables, header cells, data cells and summary rows. A
 * list has one entry per column, parted by semicolons, and an entry has its attributes by
 * position, parted by bars. Parsing stores them in a table that the RunContext knows, and the tag
 * functions later look them up there by column, so a list must be parsed before its tags are
 * built. The kind number picks the target: 0 table, 1 header, 2 data, 5 summary label, 6 summary
 * value. Context fields such as widthadjust and out_type also shape the tags.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/run_context.h"
#include "render/cell_styles.h"
#include "render_fixture.h"

namespace {

// A run with a fresh style table registered and the given style lists parsed.
struct StyledRun {
    RunContext ctx;
    // The context is given the address of these elements, so the vector must keep its size for as
    // long as the run is used.
    std::vector<extra_format> table = std::vector<extra_format>(kExtraFormatCount);
    int widths[kExtraFormatCount] = {};

    StyledRun() { init_extra_format(&ctx, table.data(), "", kExtraFormatCount); }
    int parse(int kind, const std::string& list) {
        // Starts at -1, so a parser that never sets the count is noticed.
        int count = -1;
        EXPECT_EQ(get_extra_format_args(kind, &ctx, list, table.data(), &count), 0);
        return count;
    }
    std::string data_cell(int column, const std::string& value) {
        std::string buf;
        // The result is returned as a string of its own, because buf ends with this call.
        return get_EF_html_col(value, buf, "", "", &ctx, column);
    }
    std::string header_start(int column, int span = 0) {
        std::string buf;
        return get_EF_TH_begin_tag(1, buf, &ctx, column, span);
    }
    std::string table_tag() {
        std::string buf;
        return get_EF_TB_tag(buf, &ctx, 0);
    }
};

TEST(CellStyles, DataStyleAttributesInTheirOrder) {
    struct Case {
        std::string tdfmt, cell;
    };
    // The positions are: nowrap, rowspan, colspan, align, valign, width, height, background, font
    // face, font size, font colour, class, free attributes, text before the value, text after it.
    // In "||||||||Arial||red", eight bars lead to the face and two more to the colour. Anything
    // past the last position is ignored.
    const Case cases[] = {
        {"1|2|3|1", "<TD NOWRAP ROWSPAN=2 COLSPAN=3 ALIGN=CENTER>5</TD>"},
        {"0|||2|3", "<TD ALIGN=LEFT VALIGN=BOTTOM>5</TD>"},
        {"||||1|40|20|red", "<TD VALIGN=MIDDLE WIDTH=40 HEIGHT=20 BGCOLOR=red>5</TD>"},
        {"|||9|9", "<TD>5</TD>"},  // unknown alignment codes write nothing
        {"||||||||Arial||red", "<TD><FONT FACE=Arial COLOR=red>5</FONT></TD>"},
        {"||||||||Arial||red||||*", "<TD><FONT FACE=Arial COLOR=red>5</FONT>*</TD>"},
        {"|||||||||||cls|onclick=go()|<B>|</B>", "<TD CLASS=cls onclick=go()><B>5</B></TD>"},
        {"nullx", "<TD>5</TD>"},  // set, with every attribute unset
        {"1|nullx|2", "<TD NOWRAP COLSPAN=2>5</TD>"},
        {"||||||||||||||||extra values|ignored", "<TD>5</TD>"},
        {"|||||||50%", "<TD BGCOLOR=50%>5</TD>"},  // a '%' is written, never read
    };
    for (const Case& c : cases) {
        StyledRun run;
        EXPECT_EQ(run.parse(2, c.tdfmt), 1) << c.tdfmt;
        EXPECT_EQ(run.table[0].td_set, 1) << c.tdfmt;
        EXPECT_EQ(run.data_cell(0, "5"), c.cell) << c.tdfmt;
    }
}

TEST(CellStyles, ListsThatSetNothing) {
    StyledRun run;
    // The count and the set flags are separate answers: three entries are counted here, yet none
    // is marked as set.
    EXPECT_EQ(run.parse(1, ";null|null;"), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.table[i].th_set, 0);
    EXPECT_EQ(run.parse(1, "null;;null"), 0);
    EXPECT_EQ(run.parse(1, "null"), 0);
    EXPECT_EQ(run.parse(1, ""), 0);

    // A "null" entry holds its place in the list, so the red background lands on column 1 and
    // column 0 stays plain.
    EXPECT_EQ(run.parse(2, "null;|||||||red"), 2);
    EXPECT_EQ(run.table[0].td_set, 0);
    EXPECT_EQ(run.table[1].td_set, 1);
    EXPECT_EQ(run.data_cell(1, "x"), "<TD BGCOLOR=red>x</TD>");
    EXPECT_EQ(run.data_cell(0, "x"), "<TD>x</TD>");
    EXPECT_EQ(run.data_cell(999, "x"), "<TD>x</TD>");  // beyond the table: unstyled

    int count = 0;
    // Each parser refuses the kinds that belong elsewhere with -1. The calls are made directly
    // because the parse helper expects success.
    EXPECT_EQ(get_extra_format_args(3, &run.ctx, "1", run.table.data(), &count), -1);
    EXPECT_EQ(get_summary_format_args(2, &run.ctx, "1", nullptr, &count), -1);
}

TEST(CellStyles, LongTextsAreCutWhereTheRuleSays) {
    StyledRun run;
    std::string long_class(200, 'c'), long_trail(200, 't');
    run.parse(2, "|||||||||||" + long_class + "||" + long_class + "|" + long_trail);
    std::string cell = run.data_cell(0, "v");
    // The class and the text before the value are cut to 128 characters, while the text after the
    // value keeps all 200.
    EXPECT_EQ(cell, "<TD CLASS=" + std::string(128, 'c') + ">" + std::string(128, 'c') + "v" +
                        long_trail + "</TD>");
}

TEST(CellStyles, FontSizeInPoints) {
    StyledRun run;
    run.ctx.use_font_point = 1;
    run.parse(2, "|||||||||12;|||||||red||||x");
    std::string font;
    int flag = 0;
    // With use_font_point on, the size is read as points, and 12 points become HTML size 3.
    EXPECT_EQ(get_EF_TD_font_tag(font, &run.ctx, 0, &flag), "<FONT SIZE=3>");
    EXPECT_EQ(flag, 1);
    // The second entry has no font attribute, so no tag is built: the reused string must come back
    // empty and the flag must drop to 0.
    EXPECT_EQ(get_EF_TD_font_tag(font, &run.ctx, 1, &flag), "");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(run.table[1].td_bg_color, "red");
    EXPECT_EQ(run.table[1].td_css_class, "x");

    StyledRun pdf;
    pdf.ctx.out_type = 7;  // the PDF copy sizes its own fonts
    pdf.parse(1, "|||||||||12|blue");
    EXPECT_EQ(get_EF_TH_font_tag(font, &pdf.ctx, 0, &flag), "<FONT COLOR=blue>");
}

TEST(CellStyles, TableStartTag) {
    struct Case {
        std::string tbfmt;
        int widthadjust;
        std::string tag;
        int set;
    };
    // The positions here are: align, width, border, spacing, padding, class, free attributes, text
    // after the tag. With widthadjust on, a missing width becomes 100%, but a given one such as
    // 50% is kept. A list of nulls sets nothing and still yields a usable tag.
    const Case cases[] = {
        {"1", 1, "<TABLE ALIGN=CENTER WIDTH=100% BORDER>", 1},
        {"1", 0, "<TABLE ALIGN=CENTER BORDER>", 1},
        {"|50%|0", 1, "<TABLE WIDTH=50% BORDER=0>", 1},
        {"2||1|3|4|grid|id=t|<CAPTION>x</CAPTION>",
         0, "<TABLE BORDER=1 CELLSPACING=3 CELLPADDING=4 CLASS=grid id=t><CAPTION>x</CAPTION>", 1},
        {"null|null", 1, "<TABLE WIDTH=100% BORDER>", 0},
    };
    for (const Case& c : cases) {
        StyledRun run;
        run.ctx.widthadjust = c.widthadjust;
        EXPECT_EQ(run.parse(0, c.tbfmt), 1);
        EXPECT_EQ(run.table[0].tb_set, c.set) << c.tbfmt;
        EXPECT_EQ(run.table_tag(), c.tag) << c.tbfmt;
    }
}

TEST(CellStyles, HeaderWidthFromTheRunsColumnWidths) {
    StyledRun run;
    run.parse(1, "|||2;|||2;||||||");
    run.widths[0] = 120;
    run.widths[1] = 0;
    // The column widths take effect only once the context points to them. A width of 0, as for
    // column 1, writes no WIDTH.
    run.ctx.column_widths = run.widths;
    EXPECT_EQ(run.header_start(0), "<TH ALIGN=LEFT WIDTH=120>");
    EXPECT_EQ(run.header_start(1), "<TH ALIGN=LEFT>");
    // Switching widthadjust off drops the widths taken from the run.
    run.ctx.widthadjust = 0;
    EXPECT_EQ(run.header_start(0), "<TH ALIGN=LEFT>");
    run.parse(1, "|||2||80");
    run.ctx.widthadjust = 1;
    EXPECT_EQ(run.header_start(0), "<TH ALIGN=LEFT WIDTH=80>");  // the style's own width first
    EXPECT_EQ(run.header_start(0, 4), "<TH COLSPAN=4 ALIGN=LEFT WIDTH=80>");

    std::string buf;
    EXPECT_EQ(get_EF_html_bold_col("Name", buf, "[", "]", &run.ctx, 0),
              "<TH ALIGN=LEFT WIDTH=80>[Name]</TH>");
}

TEST(CellStyles, HeaderCellInTheDataStyle) {
    StyledRun run;
    run.parse(2, "|||||||red");
    std::string buf;
    // Column 0 has a data style, so its attributes are used and the alignment code 3 is left
    // aside. Column 1 has none and falls back to the code: 3 is right, 1 is centre.
    EXPECT_EQ(get_EF_html_bold_align_col("7", buf, "", "", &run.ctx, 0, 3),
              "<TH BGCOLOR=red>7</TH>");
    EXPECT_EQ(get_EF_html_bold_align_col("7", buf, "", "", &run.ctx, 1, 3),
              "<TH ALIGN=\"RIGHT\">7</TH>");
    EXPECT_EQ(get_EF_html_bold_align_col("7", buf, "", "", &run.ctx, 1, 1),
              "<TH ALIGN=\"CENTER\">7</TH>");
}

// Summary formats of the context's own table.
struct SummaryRun {
    RunContext ctx;
    // No table is passed in, so the formats live in the context and fmt reads them from there.
    SummaryRun() { init_summary_format(&ctx, nullptr, "", kSummaryFormatCount); }
    int parse(int kind, const std::string& list) {
        int count = -1;
        EXPECT_EQ(get_summary_format_args(kind, &ctx, list, nullptr, &count), 0);
        return count;
    }
    const summary_format* fmt(int column) { return &ctx.summary_formats[column]; }
    std::string value_cell(const summary_format* f, int header, const char* value,
                           int* rc = nullptr) {
        Capture cap;
        // The return code is handed out separately, since on failure the tests check both the code
        // and the fact that nothing was written.
        int r = write_SF_Sum_Value(&ctx, cap.get(), f, 0, header, nullptr, value, nullptr);
        if (rc) *rc = r;
        return cap.text();
    }
    std::string label_cell(const summary_format* f, int span, const char* label, const char* word,
                           const char* column, const char* value, const char* align,
                           int* rc = nullptr) {
        Capture cap;
        int r = write_SF_Sum_Label(&ctx, cap.get(), f, span, label, word, column, value, align);
        if (rc) *rc = r;
        return cap.text();
    }
};

TEST(SummaryStyles, ParsingAndShowValue) {
    SummaryRun run;
    // Three bars lead to the fourth attribute, and twelve more to the sixteenth, which is the
    // show-value text "0".
    EXPECT_EQ(run.parse(5, "|||1" + std::string(12, '|') + "0;null"), 2);
    EXPECT_EQ(run.fmt(0)->sh_set, 1);
    EXPECT_EQ(run.fmt(0)->sh_show_value, "0");
    EXPECT_EQ(run.fmt(1)->sh_set, 0);
    EXPECT_EQ(run.parse(6, ";null|null"), 0);  // the whole list sets nothing
    EXPECT_EQ(run.parse(6, "|||||||yellow"), 1);
    EXPECT_EQ(run.fmt(0)->sd_set, 1);
    EXPECT_EQ(run.fmt(0)->sd_bg_color, "yellow");
}

TEST(SummaryStyles, DefaultAlignments) {
    SummaryRun run;
    run.parse(6, "||||||||||");
    run.parse(5, "||||||||||");
    std::string buf;
    // A value cell without an alignment of its own goes to the right. The first argument picks the
    // tag, 1 for TD and 2 for TH.
    EXPECT_EQ(get_SF_SD_begin_tag(1, buf, &run.ctx, run.fmt(0), 0), "<TD ALIGN=RIGHT>");
    EXPECT_EQ(get_SF_SD_begin_tag(2, buf, &run.ctx, run.fmt(0), 3), "<TH COLSPAN=3 ALIGN=RIGHT>");
    // A label takes its alignment from the last argument: none or an empty text means left, and an
    // unknown code writes no ALIGN at all.
    const std::pair<const char*, std::string> labels[] = {
        {"3", "<TH ALIGN=RIGHT>"}, {"1", "<TH ALIGN=CENTER>"}, {"", "<TH ALIGN=LEFT>"},
        {nullptr, "<TH ALIGN=LEFT>"}, {"9", "<TH>"},
    };
    for (const auto& [align, tag] : labels)
        EXPECT_EQ(get_SF_SH_begin_tag(1, buf, &run.ctx, run.fmt(0), 0, align), tag);
}

TEST(SummaryStyles, LabelCells) {
    SummaryRun run;
    int rc = 0;
    EXPECT_EQ(run.label_cell(nullptr, 2, "Total", nullptr, nullptr, "12", nullptr, &rc),
              "<TH ALIGN=LEFT COLSPAN=2>Total <FONT COLOR=blue>12</font></TH>");
    EXPECT_EQ(rc, 0);
    // The label "null" asks for one built from the function word and the column name, "Sum of
    // SAL". Such a label needs a value too; without one nothing is written and the result is -1.
    EXPECT_EQ(run.label_cell(nullptr, 1, "null", "Sum", "SAL", "9", nullptr),
              "<TH ALIGN=LEFT COLSPAN=1>Sum of SAL <FONT COLOR=blue>9</FONT></TH>");
    EXPECT_EQ(run.label_cell(nullptr, 1, "null", "Sum", "SAL", nullptr, nullptr, &rc), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(run.label_cell(nullptr, 1, nullptr, nullptr, nullptr, "1", nullptr, &rc), "");
    EXPECT_EQ(rc, -1);
    // A label given as text may stand without a value.
    EXPECT_EQ(run.label_cell(nullptr, 3, "Total", nullptr, nullptr, nullptr, nullptr),
              "<TH ALIGN=LEFT COLSPAN=3>Total</TH>");

    std::string buf;
    // The buffer form returns the address of the buffer, hence the star. When it cannot build a
    // label the buffer comes back empty, and without a buffer it returns null. The font tags
    // differ in spelling between the forms and are compared exactly.
    EXPECT_EQ(*get_SF_Sum_Label(&run.ctx, &buf, nullptr, 2, "Total", nullptr, nullptr, "12", nullptr),
              "<TH ALIGN=LEFT COLSPAN=2>Total <FONT COLOR=blue>12</FONT></TH>");
    EXPECT_EQ(*get_SF_Sum_Label(&run.ctx, &buf, nullptr, 1, "nullx", "Avg", "SAL", "9", nullptr),
              "<TH ALIGN=LEFT COLSPAN=1>Avg of SAL <FONT COLOR=\"BLUE\">9</FONT></TH>");
    EXPECT_EQ(*get_SF_Sum_Label(&run.ctx, &buf, nullptr, 1, nullptr, "Avg", nullptr, "9", nullptr), "");
    EXPECT_EQ(get_SF_Sum_Label(&run.ctx, nullptr, nullptr, 1, "Total", nullptr, nullptr, nullptr, nullptr),
              nullptr);

    // Styled: the label style's tags around the label; the writer puts a
    // blank before the value, the buffer form does not.
    run.parse(5, "|||||||gray|||red||||:");
    EXPECT_EQ(run.label_cell(run.fmt(0), 2, "Total", nullptr, nullptr, "12", "3"),
              "<TH COLSPAN=2 ALIGN=RIGHT BGCOLOR=gray><FONT COLOR=red>Total 12</FONT>:</TH>");
    EXPECT_EQ(*get_SF_Sum_Label(&run.ctx, &buf, run.fmt(0), 2, "null", "Sum", "SAL", "12", ""),
              "<TH COLSPAN=2 ALIGN=LEFT BGCOLOR=gray><FONT COLOR=red>Sum of SAL12</FONT>:</TH>");
}

TEST(SummaryStyles, ValueCells) {
    SummaryRun run;
    int rc = 0;
    // A value may arrive inside its own cell tag. Without a style it is then written as it is,
    // while a bare value gets a TH or TD according to the header flag.
    EXPECT_EQ(run.value_cell(nullptr, 1, "<TH ALIGN=\"RIGHT\">7</TH>"), "<TH ALIGN=\"RIGHT\">7</TH>");
    EXPECT_EQ(run.value_cell(nullptr, 1, "7"), "<TH ALIGN=\"RIGHT\">7</TH>");
    EXPECT_EQ(run.value_cell(nullptr, 0, "7"), "<TD ALIGN=\"RIGHT\">7</TD>");
    EXPECT_EQ(run.value_cell(nullptr, 0, nullptr), "<TD ALIGN=\"RIGHT\"></TD>");

    run.parse(6, "|||||||yellow;||||||||||red||||!");
    // With a style the incoming tag is taken off and replaced, so "<TH>8" with header 0 comes out
    // as a TD; a missing end tag does no harm.
    EXPECT_EQ(run.value_cell(run.fmt(0), 1, "<TH ALIGN=\"RIGHT\">7</TH>"),
              "<TH ALIGN=RIGHT BGCOLOR=yellow>7</TH>");
    EXPECT_EQ(run.value_cell(run.fmt(0), 0, "<TH>8"), "<TD ALIGN=RIGHT BGCOLOR=yellow>8</TD>");
    EXPECT_EQ(run.value_cell(run.fmt(1), 1, "9"),
              "<TH ALIGN=RIGHT><FONT COLOR=red>9</FONT>!</TH>");
    // The start tag never closes, so no value can be found in it: nothing is written and -1 is
    // returned.
    EXPECT_EQ(run.value_cell(run.fmt(0), 1, "<TH ALIGN=RIGHT", &rc), "");
    EXPECT_EQ(rc, -1);
}

}  // namespace
