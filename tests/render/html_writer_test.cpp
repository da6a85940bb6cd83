/*
 * Pins the exact HTML that the cell, table, row and link writers emit, byte for byte. A StyledRun
 * prepares a RunContext with style lists, a writer sends its output to a Capture, and the captured
 * text is compared with a literal. Cells are checked along three paths: plain, when no style
 * applies; styled, when a parsed list supplies the tag; and linked, when the value is wrapped in
 * an anchor. The context carries the switches that choose between them, such as usefmt, so where a
 * test changes one on a shared context it does so last. Return values are checked too, because the
 * writers do not share one convention.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/run_context.h"
#include "render/cell_styles.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/output_links.h"
#include "render_fixture.h"

namespace {

// A run whose style lists are parsed into a registered table.
struct StyledRun {
    // The writers receive only this context, yet their output depends on the styles parsed into
    // the table below, so both live in one object and share a lifetime.
    RunContext ctx;
    // Created at its full size, because the constructor hands out the address of the elements
    // together with kExtraFormatCount. Growing the vector afterwards could move the elements away
    // from that address.
    std::vector<extra_format> table = std::vector<extra_format>(kExtraFormatCount);
    // The table is set up before any list is parsed into it. The first argument of
    // get_extra_format_args picks the kind of style: 1 for header cells, 2 for data cells, and 0,
    // used in a later test, for the TABLE tag. One count runs through both calls. An empty list is
    // skipped, so a default StyledRun gives cells in their plain form.
    StyledRun(const std::string& thfmt = "", const std::string& tdfmt = "") {
        init_extra_format(&ctx, table.data(), "", kExtraFormatCount);
        int count = 0;
        if (!thfmt.empty()) get_extra_format_args(1, &ctx, thfmt, table.data(), &count);
        if (!tdfmt.empty()) get_extra_format_args(2, &ctx, tdfmt, table.data(), &count);
    }
};

using Writer = std::function<int(RunContext*, OutputStream*)>;

// The context reaches write as a non-const pointer so that a case can flip a switch such as
// widthadjust just before the call. Doubled and trailing spaces in out are significant.
struct Case {
    const char* name;
    std::string thfmt, tdfmt;
    Writer write;
    std::string out;
};

// Each case gets its own StyledRun and Capture, so a switch changed by one case cannot leak into
// the next. EXPECT rather than ASSERT lets the remaining cases run after a mismatch, with the case
// name telling them apart.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        StyledRun run(c.thfmt, c.tdfmt);
        Capture cap;
        // Only a non-negative result is required, because success is not always 0:
        // html_crosstab_col returns the number of bytes written.
        EXPECT_GE(c.write(&run.ctx, cap.get()), 0) << c.name;
        EXPECT_EQ(cap.text(), c.out) << c.name;
    }
}

// No style list is parsed here, so each writer builds its tag from its own arguments, whether the
// column is 0 or -1.
TEST(HtmlWriter, PlainValueCells) {
    // The alignment codes are 0 for no attribute, 1 CENTER, 2 LEFT and 3 RIGHT. In the first case
    // "&semi" in the value becomes ";" and the "$" prefix goes in front, giving "$a;b". Percent
    // signs in value, prefix and suffix come out literally. A width of 0, or widthadjust off,
    // drops WIDTH. The condition forms put a space before the value and keep the separator before
    // an empty attribute text, hence "<TD ALIGN=CENTER > 10".
    run_cases({
        {"html_col", "", "", [](RunContext* x, OutputStream* o) { return html_col(o, "a&semib", "$", "", 3, x, -1); },
         "<TD ALIGN=RIGHT>$a;b</TD>"},
        {"html_col no align", "", "", [](RunContext* x, OutputStream* o) { return html_col(o, "v", "", "", 0, x, -1); },
         "<TD>v</TD>"},
        {"percent kept", "", "", [](RunContext* x, OutputStream* o) { return html_col(o, "100%s%d", "%", "%n", 2, x, -1); },
         "<TD ALIGN=LEFT>%100%s%d%n</TD>"},
        {"html_bold_col", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col(o, "H", "", "", 1, x, 0); },
         "<TH ALIGN=CENTER>H</TH>"},
        {"html_col_color", "", "", [](RunContext* x, OutputStream* o) { return html_col_color(o, "v", "", "", "red", 1, x, 0); },
         "<TD BGCOLOR=red ALIGN=CENTER>v</TD>"},
        {"html_bold_col_color", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_color(o, "v", "", "", "red", 0, x, 0); },
         "<TH BGCOLOR=red>v</TH>"},
        {"html_bold_col_span", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_span(o, "v", "", "", 3, 1, x, 0); },
         "<TH ALIGN=CENTER COLSPAN=3>v</TH>"},
        {"html_bold_col_span_filter", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_span_filter(o, "v", "", "", 2, 0, x, 0); },
         "<TH COLSPAN=2 FILTER=ALL>v</TH>"},
        {"html_col_width", "", "", [](RunContext* x, OutputStream* o) { return html_col_width(x, o, 40, "v", "", "", 1, 0); },
         "<TD ALIGN=CENTER WIDTH=40>v</TD>"},
        {"html_col_width no width", "", "", [](RunContext* x, OutputStream* o) { return html_col_width(x, o, 0, "v", "", "", 1, 0); },
         "<TD ALIGN=CENTER>v</TD>"},
        {"html_bold_col_width", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_width(x, o, 80, "v", "", "", 2, 0); },
         "<TH ALIGN=LEFT WIDTH=80>v</TH>"},
        {"html_bold_col_width off", "", "", [](RunContext* x, OutputStream* o) { x->widthadjust = 0; return html_bold_col_width(x, o, 80, "v", "", "", 2, 0); },
         "<TH ALIGN=LEFT>v</TH>"},
        {"html_bold_col_width_filter", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_width_filter(x, o, 30, "v", "", "", 1, 0); },
         "<TH ALIGN=CENTER WIDTH=30 FILTER=ALL>v</TH>"},
        {"html_bold_col_width_filter no width", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_width_filter(x, o, 0, "v", "", "", 1, 0); },
         "<TH ALIGN=CENTER FILTER=ALL>v</TH>"},
        {"html_bold_col_color_width", "", "", [](RunContext* x, OutputStream* o) { return html_bold_col_color_width(o, "v", "", "", "gray", 3, 50, x, 0); },
         "<TH BGCOLOR=gray ALIGN=RIGHT WIDTH=50>v</TH>"},
        {"html_condition_col empty", "", "", [](RunContext* x, OutputStream* o) { return html_condition_col(o, "10", "", "", "", "", 1, x, 0); },
         "<TD ALIGN=CENTER > 10</TD>"},
        {"html_bold_condition_col", "", "", [](RunContext* x, OutputStream* o) { return html_bold_condition_col(o, "10", "", "", "BGCOLOR=red", "<font color=white>", 0, x, 0); },
         "<TH BGCOLOR=red><font color=white> 10</TH>"},
        {"html_condition_col_width", "", "", [](RunContext* x, OutputStream* o) { return html_condition_col_width(x, o, 60, "10", "", "", "BGCOLOR=red", "", 3, 0); },
         "<TD ALIGN=RIGHT WIDTH=60 BGCOLOR=red> 10</TD>"},
        {"html_crosstab_col", "", "", [](RunContext* x, OutputStream* o) { return html_crosstab_col(x, o, "Sales", 2, 3); },
         "<TH DATAFIELD ALIGN=LEFT>Sales</TH>"},
        {"html_crosstab_col other kind", "", "", [](RunContext* x, OutputStream* o) { return html_crosstab_col(x, o, "a&semib", 0, 9); },
         "<TH PAGEFIELD>a;b</TH>"},
    });
}

// Covers two promises to callers: the value passed in survives the "&semi" replacement, and
// html_crosstab_col reports the length of what it wrote.
TEST(HtmlWriter, CallersValueIsNotChanged) {
    RunContext ctx;
    Capture cap;
    // A named string, not a literal, so that a change made through a reference would show up after
    // the call.
    std::string value = "a&semib";
    html_col(cap.get(), value, "", "", 0, &ctx, -1);
    EXPECT_EQ(value, "a&semib");
    Capture cap2;
    // The start tag has 26 characters, "Sales" 5 and the end tag 5, which makes 36. A crosstab
    // kind of 1 gives ROWFIELD, where the table of plain cells uses 3 for DATAFIELD and 9 for
    // PAGEFIELD.
    EXPECT_EQ(html_crosstab_col(&ctx, cap2.get(), "Sales", 1, 1), 36);
    EXPECT_EQ(cap2.text(), "<TH ROWFIELD ALIGN=CENTER>Sales</TH>");
}

// A parsed style replaces the attributes the writer would build itself. It applies when usefmt is
// on and the column is not negative; otherwise the plain form returns, with the caller's
// alignment.
TEST(HtmlWriter, StyledCells) {
    // List fields are separated by bars. Field 1 set to 1 gives NOWRAP, field 2 ROWSPAN, field 3
    // COLSPAN, field 4 the alignment code, field 8 BGCOLOR and field 14 a lead text. So
    // "|||||||red" has seven empty fields and yields BGCOLOR=red. With "1|2|3" and a span argument
    // of 5, ROWSPAN=2 stays and COLSPAN becomes 5. A condition text overrides the style, but when
    // both condition texts are empty the style is used and the space before the value goes away.
    run_cases({
        {"html_col styled", "", "|||||||red", [](RunContext* x, OutputStream* o) { return html_col(o, "v", "<", ">", 1, x, 0); },
         "<TD BGCOLOR=red><v></TD>"},
        {"style switch off", "", "|||||||red", [](RunContext* x, OutputStream* o) { x->usefmt = 0; return html_col(o, "v", "", "", 1, x, 0); },
         "<TD ALIGN=CENTER>v</TD>"},
        {"negative column", "", "|||||||red", [](RunContext* x, OutputStream* o) { return html_col(o, "v", "", "", 1, x, -1); },
         "<TD ALIGN=CENTER>v</TD>"},
        {"condition wins over style", "", "|||||||red", [](RunContext* x, OutputStream* o) { return html_condition_col(o, "10", "", "", "BGCOLOR=red", "<FONT COLOR=white>", 1, x, 0); },
         "<TD ALIGN=CENTER BGCOLOR=red><FONT COLOR=white> 10</TD>"},
        {"condition without texts takes the style", "", "|||||||red", [](RunContext* x, OutputStream* o) { return html_condition_col(o, "10", "", "", "", "", 1, x, 0); },
         "<TD BGCOLOR=red>10</TD>"},
        {"colour not used when styled", "|||||||navy", "", [](RunContext* x, OutputStream* o) { return html_bold_col_color(o, "v", "", "", "red", 1, x, 0); },
         "<TH BGCOLOR=navy>v</TH>"},
        {"span replaces the style's", "1|2|3", "", [](RunContext* x, OutputStream* o) { return html_bold_col_span(o, "v", "", "", 5, 1, x, 0); },
         "<TH NOWRAP ROWSPAN=2 COLSPAN=5>v</TH>"},
        {"filter form", "|||2", "", [](RunContext* x, OutputStream* o) { return html_bold_col_span_filter(o, "v", "", "", 0, 1, x, 0); },
         "<TH FILTER=ALL  ALIGN=LEFT>v</TH>"},
        {"filter width form", "|||2", "", [](RunContext* x, OutputStream* o) { return html_bold_col_width_filter(x, o, 30, "v", "", "", 1, 0); },
         "<TH FILTER=ALL  ALIGN=LEFT>v</TH>"},
        // the data style gets the caller's alignment, quoted, when it has none
        {"width adds ALIGN", "", "|||||||red", [](RunContext* x, OutputStream* o) { return html_col_width(x, o, 40, "v", "", "", 3, 0); },
         "<TD BGCOLOR=red ALIGN=\"RIGHT\">v</TD>"},
        {"width adds ALIGN to a bare style", "", "nullx", [](RunContext* x, OutputStream* o) { return html_col_width(x, o, 40, "v", "", "", 3, 0); },
         "<TD  ALIGN=\"RIGHT\">v</TD>"},
        {"width keeps the style's ALIGN", "", "|||2", [](RunContext* x, OutputStream* o) { return html_col_width(x, o, 40, "v", "", "", 3, 0); },
         "<TD ALIGN=LEFT>v</TD>"},
        {"lead text with a tag stays after the start tag", "", "|||||||red||||||<B>", [](RunContext* x, OutputStream* o) { return html_col_width(x, o, 40, "v", "", "", 1, 0); },
         "<TD BGCOLOR=red ALIGN=\"CENTER\"><B>v</TD>"},
        {"header adds ALIGN BGCOLOR WIDTH", "|||1", "", [](RunContext* x, OutputStream* o) { return html_bold_col_color_width(o, "v", "", "", "gray", 3, 50, x, 0); },
         "<TH ALIGN=CENTER BGCOLOR=gray WIDTH=50>v</TH>"},
        {"header adds empty BGCOLOR", "|||||||||||||<I>", "", [](RunContext* x, OutputStream* o) { return html_bold_col_color_width(o, "v", "", "", "", 2, 0, x, 0); },
         "<TH ALIGN=LEFT BGCOLOR=><I>v</TH>"},
        {"empty cell styled", "", "|||||||red", [](RunContext* x, OutputStream* o) { return write_html_empty_col(o, x, 0); },
         "<TD BGCOLOR=red><BR></TD>"},
        {"empty cell width styled", "", "|||||||red", [](RunContext* x, OutputStream* o) { return write_html_empty_col_width(o, x, 20, 0); },
         "<TD BGCOLOR=red><BR></TD>"},
    });
    StyledRun run("", "|||||||red");
    std::string buf;
    // The header flag is 1 and a width of 80 is passed, yet the data style decides: the tag is TD,
    // and neither WIDTH nor ALIGN is added. The stream form html_col_width does add ALIGN to such
    // a style.
    EXPECT_EQ(get_html_col_width("v", buf, "", "", 1, &run.ctx, 0, 1, 80), "<TD BGCOLOR=red>v</TD>");
    EXPECT_EQ(get_html_empty_col(&run.ctx, 0), "<TD BGCOLOR=red><BR></TD>");
}

// The buffer forms return the finished cell instead of writing it to a stream. One buffer serves
// all the calls, and each result holds its own cell alone, with nothing left from the call before.
TEST(HtmlWriter, BufferForms) {
    StyledRun run;
    RunContext* x = &run.ctx;
    std::string buf;
    EXPECT_EQ(get_html_col("a&semib", buf, "", "", 2, x, 0), "<TD ALIGN=LEFT>a;b</TD>");
    EXPECT_EQ(get_html_bold_col("h", buf, "", "", 0, x, 0), "<TH>h</TH>");
    // WIDTH comes before ALIGN here, while html_col_width puts ALIGN first. With alignment 0 the
    // separator after the width remains, which explains the space before the closing bracket.
    EXPECT_EQ(get_html_col_width("v", buf, "", "", 0, x, 0, 0, 80), "<TD WIDTH=80 >v</TD>");
    EXPECT_EQ(get_html_col_width("v", buf, "", "", 1, x, 0, 1, 80), "<TH WIDTH=80 ALIGN=CENTER>v</TH>");
    EXPECT_EQ(get_html_col_width("v", buf, "", "", 1, x, 0, 1, 0), "<TH ALIGN=CENTER>v</TH>");
    // The last argument selects the tag, 1 for TH and 0 for TD. In the width variant it stands
    // before the width.
    EXPECT_EQ(get_html_condition_col("v", buf, "", "", "BGCOLOR=red", "", 3, x, 0, 1),
              "<TH ALIGN=RIGHT BGCOLOR=red> v</TH>");
    EXPECT_EQ(get_html_condition_col_width("v", buf, "", "", "BGCOLOR=red", "<b>", 1, x, 0, 0, 70),
              "<TD WIDTH=70 ALIGN=CENTER BGCOLOR=red><b> v</TD>");
    EXPECT_EQ(get_html_condition_col_width("v", buf, "", "", "", "", 0, x, 0, 0, 70),
              "<TD WIDTH=70 > v</TD>");
    // Switched off last, because the context is shared by all the checks above that expect a
    // WIDTH. Without the width its trailing separator disappears too.
    x->widthadjust = 0;
    EXPECT_EQ(get_html_col_width("v", buf, "", "", 0, x, 0, 0, 80), "<TD>v</TD>");
}

// Checks the TABLE tag in its plain and styled forms, then title, row and empty-cell output.
TEST(HtmlWriter, TablesRowsAndEmptyCells) {
    struct TableCase {
        int layout, border, widthadjust, repstyle;
        std::string out;
    };
    // Layout 1 writes CELLSPACING=0 and a CELLPADDING equal to the border, and ignores repstyle.
    // Layout 0 leaves both out but adds COLS=2 when repstyle is 2. In both layouts widthadjust
    // adds WIDTH=100%. A border that is neither 0 nor 1 produces no tag, as the last row shows.
    const TableCase tables[] = {
        {1, 1, 1, 0, "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER WIDTH=100%>"},
        {1, 1, 0, 0, "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER>"},
        {1, 0, 1, 2, "<TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%>"},
        {1, 0, 0, 0, "<TABLE CELLSPACING=0 CELLPADDING=0>"},
        {0, 0, 0, 2, "<TABLE COLS=2>"},
        {0, 0, 1, 0, "<TABLE WIDTH=100%>"},
        {0, 1, 1, 2, "<TABLE BORDER WIDTH=100% COLS=2>"},
        {0, 1, 0, 0, "<TABLE BORDER>"},
        {1, 2, 1, 0, ""},
    };
    for (const TableCase& t : tables) {
        // No style table is set up for this context, so the tag is built from the three settings
        // and the border argument.
        RunContext ctx;
        ctx.table_default_layout = t.layout;
        ctx.widthadjust = t.widthadjust;
        ctx.repstyle = t.repstyle;
        Capture cap;
        // The result is 0 even for the border value that writes nothing, so success does not mean
        // a TABLE tag was opened.
        EXPECT_EQ(html_table_width(&ctx, cap.get(), t.border, 0), 0);
        EXPECT_EQ(cap.text(), t.out) << t.layout << " " << t.border;
    }
    {
        StyledRun run;
        int count = 0;
        // StyledRun parses header and data lists only, so the table style, kind 0, is added here.
        // Field 1 is an alignment code in this kind: "1" becomes ALIGN=CENTER, where a header list
        // would turn it into NOWRAP.
        get_extra_format_args(0, &run.ctx, "1", run.table.data(), &count);
        Capture cap;
        html_table_width(&run.ctx, cap.get(), 7, 0);  // the style's tag; the border is not used
        EXPECT_EQ(cap.text(), "<TABLE ALIGN=CENTER WIDTH=100% BORDER>");
    }
    // These writers take no style list here. The title's "%s" must come out as text. An ordinary
    // empty cell holds a BR, while the break variants leave the cell with no content at all.
    run_cases({
        {"html_table 0", "", "", [](RunContext*, OutputStream* o) { return html_table(o, 0); }, "<TABLE>"},
        {"html_table 1", "", "", [](RunContext*, OutputStream* o) { return html_table(o, 1); }, "<TABLE BORDER>"},
        {"html_table 2", "", "", [](RunContext*, OutputStream* o) { return html_table(o, 2); }, ""},
        {"crosstab table", "", "", [](RunContext*, OutputStream* o) { return html_crosstab_table(o, 1); }, "<TABLE CROSSTAB BORDER>"},
        {"crosstab table 0", "", "", [](RunContext*, OutputStream* o) { return html_crosstab_table(o, 0); }, "<TABLE CROSSTAB>"},
        {"title", "", "", [](RunContext*, OutputStream* o) { return html_title(o, "Q1 %s"); }, "<TITLE>Q1 %s</TITLE>\n"},
        {"row", "", "", [](RunContext*, OutputStream* o) { return write_html_nl(o, ""); }, "<TR>\n"},
        {"row colour", "", "", [](RunContext*, OutputStream* o) { return write_html_nl(o, "#EEE"); }, "<TR BGCOLOR=#EEE>\n"},
        {"empty", "", "", [](RunContext* x, OutputStream* o) { return write_html_empty_col(o, x, 0); }, "<TD><BR></TD>"},
        {"empty width", "", "", [](RunContext* x, OutputStream* o) { return write_html_empty_col_width(o, x, 20, 0); }, "<TD WIDTH=20><BR></TD>"},
        {"empty width 0", "", "", [](RunContext* x, OutputStream* o) { return write_html_empty_col_width(o, x, 0, 0); }, "<TD><BR></TD>"},
        {"empty colour", "", "", [](RunContext*, OutputStream* o) { return write_html_empty_col_color("red", o); }, "<TD BGCOLOR=red><BR></TD>"},
        {"break empty", "", "", [](RunContext*, OutputStream* o) { return write_html_brk_empty_col(o); }, "<TD></TD>"},
        {"break empty colour", "", "", [](RunContext*, OutputStream* o) { return write_html_brk_empty_col_color(o, "red"); }, "<TD BGCOLOR=red></TD>"},
    });
    std::string buf;
    EXPECT_EQ(get_html_nl(buf, "red"), "<TR BGCOLOR=red>\n");
    // This function returns a C string, so the characters are compared with STREQ; EXPECT_EQ would
    // compare the pointers.
    EXPECT_STREQ(get_html_brk_empty_col(), "<TD></TD>");
}

// Uses the Linux device on which each write fails for lack of space. Two conventions meet here:
// html_write_str and write_html_empty_col report failure as 1, the other three as -1, so a caller
// has to test for the one that belongs to its writer.
TEST(HtmlWriter, FailedWritesAreReported) {
    RunContext ctx;
    auto full = OutputStream::open("/dev/full", "w", 1);  // every write reaches the device
    // Stops the test if the device cannot be opened, since the lines below use the stream.
    ASSERT_TRUE(full);
    EXPECT_EQ(html_write_str(full.get(), "text"), 1);
    EXPECT_EQ(write_html_empty_col(full.get(), &ctx, -1), 1);
    EXPECT_EQ(html_col(full.get(), "v", "", "", 0, &ctx, -1), -1);
    EXPECT_EQ(html_table(full.get(), 0), -1);
    EXPECT_EQ(html_crosstab_col(&ctx, full.get(), "v", 0, 1), -1);
}

// Checks where the anchor is placed inside a cell. The address and the handler text come from the
// link services, so these expectations do not depend on how an address is spelled.
TEST(HtmlWriter, LinkCells) {
    StyledRun run("", "");
    RunContext* x = &run.ctx;
    // The settings are in place before the expected link is built and stay the same for the cases,
    // so both sides see the same configuration.
    x->user = "ann";
    x->dochome = "/docs";
    x->cgipath = "/cgi-bin";
    x->http_path = "http://host";
    x->encode_links = 0;
    // The address and handler the link services give for the page.
    std::string link, handler;
    build_href_path(x, "sales__2.htm", link);
    // Takes the finished address as input, so it must follow build_href_path.
    getAssignedCGIScript(x, link, &handler);
    // An empty address would make the expected text an anchor with an empty HREF, and the
    // comparisons would say little about links.
    ASSERT_FALSE(link.empty());

    struct LinkCase {
        const char* name;
        Writer write;
        std::string out;
    };
    // An empty page name gives a TD without an anchor; a page name gives a TH with the value
    // inside the anchor. The target forms add TARGET="_blank" only when there is an anchor. ALIGN
    // comes before BGCOLOR here, the reverse of html_bold_col_color. A condition's lead text and
    // its space go inside the anchor.
    const LinkCase cases[] = {
        {"no link", [](RunContext* c, OutputStream* o) { return html_bold_href_col(c, o, "v", "", "<", ">", 1, 0); },
         "<TD ALIGN=CENTER><v></TD>"},
        {"link", [](RunContext* c, OutputStream* o) { return html_bold_href_col(c, o, "a&semib", "sales__2.htm", "", "", 1, 0); },
         "<TH ALIGN=CENTER><A HREF=\"" + link + "\" " + handler + ">a;b</A></TH>"},
        {"link target", [](RunContext* c, OutputStream* o) { return html_bold_href_col_target(c, o, "v", "sales__2.htm", "", "", 0, 0); },
         "<TH><A HREF=\"" + link + "\" " + handler + " TARGET=\"_blank\">v</A></TH>"},
        {"colour link", [](RunContext* c, OutputStream* o) { return html_bold_href_color(c, o, "v", "sales__2.htm", "red", "", "", 2, 0); },
         "<TH ALIGN=LEFT BGCOLOR=red><A HREF=\"" + link + "\" " + handler + ">v</A></TH>"},
        {"colour no link", [](RunContext* c, OutputStream* o) { return html_bold_href_color_target(c, o, "v", "", "red", "", "", 2, 0); },
         "<TD ALIGN=LEFT BGCOLOR=red>v</TD>"},
        {"condition link", [](RunContext* c, OutputStream* o) { return html_bold_cond_href_col(c, o, "v", "sales__2.htm", "", "", "BGCOLOR=red", "<b>", 3, 0); },
         "<TH ALIGN=RIGHT BGCOLOR=red><A HREF=\"" + link + "\" " + handler + "><b> v</A></TH>"},
        {"condition no link", [](RunContext* c, OutputStream* o) { return html_bold_cond_href_col(c, o, "v", "", "", "", "", "", 1, 0); },
         "<TD ALIGN=CENTER > v</TD>"},
        {"condition link target", [](RunContext* c, OutputStream* o) { return html_bold_cond_href_col_target(c, o, "v", "sales__2.htm", "", "", "", "", 0); },
         "<TH ><A HREF=\"" + link + "\" " + handler + " TARGET=\"_blank\"> v</A></TH>"},
    };
    for (const LinkCase& c : cases) {
        Capture cap;
        // These writers return exactly 0 on success, so the check is stricter than in run_cases.
        // The cases share one context, which none of them changes.
        EXPECT_EQ(c.write(x, cap.get()), 0) << c.name;
        EXPECT_EQ(cap.text(), c.out) << c.name;
    }

    // Styled forms use the data style with or without a link.
    StyledRun styled("", "|||||||red||||||*|#");
    // The same user, home and host as above, so the link and handler built from the first context
    // remain the expected ones.
    styled.ctx.user = "ann";
    styled.ctx.dochome = "/docs";
    styled.ctx.http_path = "http://host";
    {
        Capture cap;
        html_bold_href_col(&styled.ctx, cap.get(), "v", "sales__2.htm", "", "", 1, 0);
        // Field 14 of the list is "*" and field 15 is "#". The lead text lands before the anchor
        // and the trailing text inside it, just before its end tag. The attributes come from the
        // data style although the link makes the tag a TH.
        EXPECT_EQ(cap.text(), "<TH BGCOLOR=red>*<A HREF=\"" + link + "\" " + handler + ">v#</A></TH>");
    }
    {
        Capture cap;
        html_bold_href_color(&styled.ctx, cap.get(), "v", "", "green", "", "", 1, 0);
        // The style's red wins over the "green" argument, and without a page name the two texts
        // simply surround the value.
        EXPECT_EQ(cap.text(), "<TD BGCOLOR=red>*v#</TD>");
    }
    {
        Capture cap;  // the switch off: the plain condition form
        // Changed last, because the two blocks above need the style on this same context.
        styled.ctx.usefmt = 0;
        html_bold_cond_href_col(&styled.ctx, cap.get(), "v", "", "", "", "", "", 1, 0);
        EXPECT_EQ(cap.text(), "<TD ALIGN=CENTER > v</TD>");
    }
}

}  // namespace
