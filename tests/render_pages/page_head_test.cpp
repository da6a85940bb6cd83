// Page start and end, titles, parameters, row starts, numeric completion and
// page templates.
#include "core/escape.h"
#include "core/output_stream.h"
#include "pages_fixture.h"
#include "render/html_writer.h"
#include "render/page_head.h"
#include "render/page_template.h"

namespace render_pages_test {
namespace {

// Calls the page writers on a scratch page and compares the text they leave; the last test checks
// the completion of numeric text and needs no page. The page helper reopens the same file for
// writing on each call, so a result holds only what that call wrote. The context is not reset
// between calls, so settings made early in a test still act on its later pages. The template
// helper both stores the file and selects it in the context, where the head and footer writers
// find it.
struct PageHead : PagesFixture {
    std::string page_path = home + "/page.html";

    // Runs `write` on a fresh page and returns the page's text.
    template <typename F>
    std::string page(F&& write) {
        auto out = OutputStream::open(page_path, "w");
        write(out.get());
        EXPECT_EQ(out->close(), 0);
        return read_file(page_path);
    }
    void use_template(const std::string& text) {
        write_file(home + "/morvelta/templates/t.html", text);
        ctx.template_name = "t.html";
    }
};

TEST_F(PageHead, HeadWithoutTemplate) {
    ctx.repdate = 0;
    // With the date setting at 0 the page holds nothing that changes from run to run, so it can be
    // compared as a whole.
    std::string text = page([&](OutputStream* o) { write_page_header_info(&ctx, o, 0, 0, 0, nullptr); });
    EXPECT_EQ(text,
              "<HTML>\n<HEAD>\n"
              "<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=ISO-8859-1\">\n"
              "<TITLE></TITLE>\n"
              "<SCRIPT LANGUAGE=\"JavaScript1.2\"\nSRC=\"/vexorbl/scripts/util/Render.js\">\n</SCRIPT>\n"
              "</HEAD>\n<BODY>\n");
}

TEST_F(PageHead, TemplateHalvesFrameThePage) {
    // The two halves are written by different calls: the head writer copies "A" right after the
    // body tag, and the footer writer copies "B" before the closing tags.
    use_template("A\n<!--##TAMBERLOW-->\nB\n");
    ctx.repdate = 0;
    std::string head = page([&](OutputStream* o) { html_page_header(&ctx, o); });
    EXPECT_NE(head.find("<BODY>\nA\n<BR>\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("B"), head.find("BODY"));  // no tail line in the head
    std::string tail = page([&](OutputStream* o) { write_page_final_footer_info(&ctx, o); });
    EXPECT_EQ(tail, "B\n\n</BODY>\n</HTML>\n");
}

TEST_F(PageHead, TemplateSplitAtTheMarkerLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* head;
        const char* tail;
    };
    // The whole line with the marker is dropped, so "x" and "y" around an inner marker appear in
    // neither half. The head gets a break line at its end even when it is empty, and each tail
    // line is followed by an extra line end. Without a marker everything belongs to the head and
    // the footer stays empty.
    const Case cases[] = {
        {"marker in the middle", "A\n<!--##TAMBERLOW-->\nB\n", "A\n<BR>\n", "B\n\n"},
        {"no marker: all head", "A\nB\n", "A\nB\n<BR>\n", ""},
        {"marker first", "<!--##TAMBERLOW-->\nB\nC\n", "<BR>\n", "B\n\nC\n\n"},
        {"marker inside a line", "A\nx <!--##TAMBERLOW--> y\nB\n", "A\n<BR>\n", "B\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_template(c.text);
        EXPECT_EQ(page([&](OutputStream* o) { EXPECT_EQ(get_templatefile(&ctx, o), 0); }), c.head);
        EXPECT_EQ(page([&](OutputStream* o) { EXPECT_EQ(get_footer(&ctx, o), 0); }), c.tail);
    }
    // A missing template, or a name that is not one path component, writes nothing.
    for (const char* name : {"missing.html", "../t.html"}) {
        ctx.template_name = name;
        // The result code is left unchecked here; what counts is that the page stays empty.
        EXPECT_EQ(page([&](OutputStream* o) { get_templatefile(&ctx, o); }), "");
    }
}

TEST_F(PageHead, FrameTemplatePlaceholder) {
    // The placeholder is replaced by a message that ends in a line end of its own, which is why "
    // end" lands on a separate line.
    write_file(home + "/morvelta/frame_template/f.html", "<P>\nTitle: %Template MSG1001% end\n");
    ctx.ftemplate = "f.html";
    // This writer takes no stream argument and uses the one in the context, so the page helper
    // cannot serve here.
    ctx.out_file = OutputStream::open(page_path, "w");
    get_frame_template(&ctx);
    ASSERT_EQ(ctx.out_file->close(), 0);
    EXPECT_EQ(read_file(page_path), "<P>\nTitle: List of Reports:\n end\n");
}

TEST_F(PageHead, PlainPagesCarryNoScript) {
    // The first line ends in a carriage return and a line feed; the page must show it with the
    // line feed alone.
    write_file(home + "/scripts/util/RenderLite.js", "var a = 1;\r\nvar b = 2;\n");
    std::string text = page([&](OutputStream* o) { html_page_header(&ctx, o); });
    EXPECT_NE(text.find("Render.js"), std::string::npos);
    EXPECT_NE(text.find("<SCRIPT LANGUAGE=\"JavaScript1.2\">\nvar a = 1;\nvar b = 2;\n</SCRIPT>\n"),
              std::string::npos)
        << text;

    ctx.out_type = 2;  // spreadsheet pages skip the inline script
    text = page([&](OutputStream* o) { html_add_body_script(&ctx, o); });
    EXPECT_EQ(text.rfind("<!--BEGIN SKIP-->\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 16), "<!--END SKIP-->\n");

    // 6 is 2 + 4, and bit 4 removes both the script reference and the inline script. The output
    // kind is still 2 from the step above.
    ctx.rpt_compatibility = 6;
    text = page([&](OutputStream* o) { html_page_header(&ctx, o); });
    EXPECT_EQ(text.find("SCRIPT"), std::string::npos) << text;
}

TEST_F(PageHead, TitleAndBreakCounts) {
    ctx.title = "Sales";
    // The first count belongs to the date table and the second to the title: no break follows the
    // date, four follow the title.
    ctx.title_br_count_1 = 0;
    ctx.title_br_count_2 = 4;
    std::string text = page([&](OutputStream* o) { get_time(&ctx, o); });
    // Only the start and the end are compared, because the date between them changes with each
    // run.
    EXPECT_EQ(text.rfind("<TABLE>\n<TR><TD> Report Date: ", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 9), "</TABLE>\n");

    text = page([&](OutputStream* o) { html_report_title(&ctx, o, 0, "", ctx.title); });
    EXPECT_EQ(text,
              "<CENTER><TABLE CELLSPACING=0 CELLPADDING=0 WIDTH=100%>"
              "<TR><TH ALIGN=CENTER><font size=+2>Sales</font></TH></TR>\n"
              "</TABLE></CENTER><BR><BR><BR><BR>\n");

    // Title style 1 moves a report's title into the table's spanning row.
    ctx.title_style = 1;
    ctx.command_code = 8;
    // An empty page is right here: under this style the title appears only through the row writer
    // called next, which spans the three columns given to it.
    EXPECT_EQ(page([&](OutputStream* o) { html_report_title(&ctx, o, 0, "", ctx.title); }), "");
    EXPECT_EQ(page([&](OutputStream* o) { html_report_title_20(&ctx, o, 3, ctx.title); }),
              "<TR><TH ALIGN=CENTER BGCOLOR=cccccc COLSPAN=3><font size=+2>Sales</font></TH></TR>\n");
    ctx.command_code = 15;  // a chart keeps its centred title
    EXPECT_NE(page([&](OutputStream* o) { html_report_title(&ctx, o, 0, "red", ctx.title); })
                  .find("<font color=red size=+2>Sales</font>"),
              std::string::npos);
}

TEST_F(PageHead, ParametersShownEscaped) {
    // Entries end at a semicolon, but not at one inside single quotes, so 'a;b' stays whole and
    // keeps its quotes, escaped. The leading "&" is dropped, and "noequal" gives no row because it
    // has no "=".
    ctx.run_parameters = "&dept=10;&name='a;b';noequal;&q=<b>x</b>";
    ctx.showpar = 1;
    EXPECT_EQ(page([&](OutputStream* o) { html_display_param(&ctx, o); }),
              "<TABLE>\n"
              "<TR BGCOLOR=cccccc><TH ALIGN=LEFT>dept: 10</TH></TR>\n"
              "<TR BGCOLOR=cccccc><TH ALIGN=LEFT>name: &#39;a;b&#39;</TH></TR>\n"
              "<TR BGCOLOR=cccccc><TH ALIGN=LEFT>q: &lt;b&gt;x&lt;/b&gt;</TH></TR>\n"
              "</TABLE><BR>\n");

    ctx.showpar = 0;  // hidden parameters are dropped for the rest of the run
    EXPECT_EQ(page([&](OutputStream* o) { html_display_param(&ctx, o); }), "");
    EXPECT_EQ(ctx.run_parameters, "");
}

TEST_F(PageHead, RowStartsAndColumnHeader) {
    ctx.allcolor = "white";
    ctx.altcolor = "gray";
    // Rows count from 1: odd ones take the main colour, even ones the alternate.
    EXPECT_EQ(get_html_row_color(&ctx, 1), "<TR BGCOLOR=white>\n");
    EXPECT_EQ(get_html_row_color(&ctx, 2), "<TR BGCOLOR=gray>\n");
    EXPECT_EQ(get_html_row_color(&ctx, 3), "<TR BGCOLOR=white>\n");
    // Without the main colour row 1 is plain, although the alternate colour is still set.
    ctx.allcolor.clear();
    EXPECT_EQ(get_html_row_color(&ctx, 1), "<TR>\n");

    ctx.widthadjust = 1;
    std::string text = page([&](OutputStream* o) {
        // Alignment 2 gives left and 3 gives right. A width of 0 means no width attribute, even
        // with width adjustment on.
        detail_header(&ctx, o, {"Name", "Sal"}, {2, 3}, {80, 0}, 0, 2);
    });
    EXPECT_EQ(text,
              "<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT WIDTH=80>Name</TH><TH ALIGN=RIGHT>Sal</TH></TR>\n");
}

TEST_F(PageHead, CrosstabMasterValuesEscaped) {
    std::string text = page([&](OutputStream* o) {
        // Index 1 picks the second value of the row. The "&semi" must become ";" before the
        // escaping; the other way round its "&" would turn into "&amp;" and the sequence would no
        // longer be recognised.
        master_xtab_label(&ctx, o, {"Region"}, {{"East", "A&semiB<"}}, {1}, 1);
    });
    EXPECT_EQ(text,
              "</TABLE><BR>\n<LEFT>\n<TABLE><TR BGCOLOR=cccccc>\n"
              "<TH ALIGN=LEFT>Region</TH><TH ALIGN=LEFT>A;B&lt;</TH></TABLE><BR>\n");
}

TEST(NumericText, CompletionToThePrecision) {
    struct Case {
        const char* text;
        int width, precision;
        const char* expected;
    };
    // Plain digit texts are only filled up with zeros and ignore the width: "12" at width 10 gives
    // "12.00". Signed or exponent forms are printed as numbers and padded: "-12" at width 8 gives
    // two blanks and "-12.00". Surplus decimals stay, as in "12.345", and reading stops at the
    // first character that is no part of a number, so "1.2x" gives 1.2.
    const Case cases[] = {
        {"12", 10, 2, "12.00"},     {"12.5", 10, 2, "12.50"},  {"12.345", 10, 2, "12.345"},
        {"-12", 8, 2, "  -12.00"},  {"1e3", 8, 2, " 1000.00"}, {"12.", 5, 2, "12.00"},
        {"", 5, 2, ".00"},          {"7", 5, 0, "7"},          {"1.2x", 6, 1, "   1.2"},
        // Whole numbers keep every digit, also past what a double holds.
        {"-9223372036854775807", 20, 0, "-9223372036854775807"},
        {"-1234567890", 12, 2, "-1234567890.00"},
        {"-0", 3, 0, " -0"},        {"-007", 5, 0, "   -7"},   {"+5", 3, 0, "  5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatConvertCharToChar(c.text, c.width, c.precision), c.expected) << c.text;
        // The second form writes into a string of the caller's. Starting with a longer text shows
        // that the old content is replaced and not just overwritten at the front.
        std::string reused = "stale text longer than the result";
        floatConvertCharToChar(c.text, c.width, c.precision, reused);
        EXPECT_EQ(reused, c.expected) << c.text;
        // A text taken as it is must be what the completion gives.
        if (number_text_complete(c.text, c.precision)) {
            // The rule runs one way only: a text reported as complete must equal the completed
            // form, while one reported as incomplete may still come out unchanged.
            EXPECT_EQ(std::string(c.text), c.expected) << c.text;
        }
    }
    EXPECT_TRUE(number_text_complete("12.345", 2));
    EXPECT_TRUE(number_text_complete("7", 0));
    // With a negative precision no number of decimals is asked for, so any count will do.
    EXPECT_TRUE(number_text_complete("1.5", -1));
    EXPECT_FALSE(number_text_complete("12", 2));
    EXPECT_FALSE(number_text_complete("12.5", 2));
    EXPECT_FALSE(number_text_complete("-7", 0));  // completed by the printing: "-007" becomes "-7"
    EXPECT_FALSE(number_text_complete("1e3", 0));
    EXPECT_FALSE(number_text_complete("1.2x", 1));
    // The one-pass test the data cells use: number_text_complete of a text
    // that is not empty and has no blank, tab or line end at either end.
    const char* texts[] = {"7",     "12.345", "12.5",  "12.",    ".5",   ".",     "",      "-7",   "1e3",
                           "1.2x",  "1.2.3",  "1..2",  "12.3.",  " 1.5", "1.5 ", "\t1.25", "x.25", "0.00",
                           "123.4\n", "\r12", "-1.50", "+1.5",  "a.b5", "5.a5",  "..5",   "00",
                           "<1.5",  "1&semi.5", "a'b.25", "1-2.5", "--1.5"};
    for (const char* t : texts) {
        std::string_view v(t);
        auto white = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
        for (int precision : {-1, 0, 1, 2, 3}) {
            // The slower definition is worked out here and the one-pass test must agree with it.
            // For example, "12.345" at precision 2 is wanted, "12.5" is not for lack of a decimal,
            // and " 1.5" fails at every precision because of its blank.
            bool want = !v.empty() && number_text_complete(v, precision) && !white(v.front()) && !white(v.back());
            // Reset for each call so that a value set for one text cannot pass as the answer for
            // the next.
            bool digits = false;
            EXPECT_EQ(number_text_shown_as_is(v, precision, digits), want) << "'" << t << "' " << precision;
            // Told to be digits: the text as it is equals its escaped form.
            if (want && digits) {
                EXPECT_EQ(html_escape_text(show_semicolons(v)), std::string(v)) << t;
            }
        }
    }
    EXPECT_EQ(print_number_text("-9223372036854775807", 22, 1), "-9223372036854775807.0");
    // This is 2 to the power 53 plus 1, the first whole number a double cannot hold; going through
    // one would end in 2 instead of 3. Its 16 digits are padded to a width of 18.
    EXPECT_EQ(print_number_text("9007199254740993", 18, 0), "  9007199254740993");
    // Printing rounds to the precision, whereas the completion above leaves "12.345" as it is. A
    // width of 0 adds no padding.
    EXPECT_EQ(print_number_text("12.345", 0, 2), "12.35");
    // The sum reaches 3 when kinds 2, 3 and 7 each count as a spreadsheet with 1; kinds 1, 0 and 8
    // must add nothing.
    EXPECT_EQ(isExcelOutType(2) + isExcelOutType(3) + isExcelOutType(7), 3);
    EXPECT_EQ(isExcelOutType(1) + isExcelOutType(0) + isExcelOutType(8), 0);
}

}  // namespace
}  // namespace render_pages_test
