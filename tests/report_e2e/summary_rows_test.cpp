// Summary rows and style settings as the real server writes them: the value
// styles (sdfmt=) of break and report summaries in both summary layouts, the
// exact texts of the one-row-per-function layouts, and style texts that
// hold "%".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// A home whose default source holds the table PAY: two departments of two
// rows each (department sums 3 and 7, report sum 10).
struct PayHome {
    TempHome home;
    PayHome() {
        home.add_demo_sqlite();
        auto made = vexotest::run_program(
            "/usr/bin/sqlite3", {home.file("demo.db")},
            "CREATE TABLE pay (dept INTEGER, name VARCHAR(10), amt INTEGER);"
            "INSERT INTO pay VALUES (10, 'a', 1), (10, 'b', 2), (20, 'c', 3), (20, 'd', 4);");
        EXPECT_EQ(made.status.code, 0) << made.out;
    }
    // Runs a break report over PAY with the given extra settings; returns
    // the first page.
    std::string run(const std::vector<std::string>& settings) {
        ReportServer server(home);
        server.start_reply();
        EXPECT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
        std::vector<std::string> block = {"report-start", "repfile=pay",
                                          "startqry=select dept, name, amt from pay order by dept, name",
                                          "startbrk=1;1", "startfun=r_sum;3;1;r_sum;3;0"};
        block.insert(block.end(), settings.begin(), settings.end());
        block.push_back("report-end");
        std::string reply = vexotest::action_reply(server.block(block));
        EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
        server.command("exit");
        return home.read("morvelta/user/scott/html/pay.html");
    }
};

// Every form of a summary value style, in the break summary rows and the
// report summary row, with one summary row per level (the default) and
// with one row per function.
TEST(SummaryRows, ValueStylesInBothLayouts) {
    struct Case {
        std::string sdfmt;  // one function's item
        std::string open;   // the styled value cell up to its value
        std::string close;  // after the value
    };
    const std::vector<Case> cases = {
        {"|||||||yellow", "<TH ALIGN=RIGHT BGCOLOR=yellow>", "</TH>"},
        {"|||2|||||||red", "<TH ALIGN=LEFT><FONT COLOR=red>", "</FONT></TH>"},
        {"|||3|1|80|||Arial|2", "<TH ALIGN=RIGHT VALIGN=MIDDLE WIDTH=80><FONT FACE=Arial SIZE=2>", "</FONT></TH>"},
        {"1|||||||||||sum|id=s|<B>|</B>", "<TH NOWRAP ALIGN=RIGHT CLASS=sum id=s><B>", "</B></TH>"},
        {"1|2|||||||||navy", "<TH NOWRAP ROWSPAN=2 ALIGN=RIGHT><FONT COLOR=navy>", "</FONT></TH>"},
    };
    PayHome pay;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdfmt);
        auto value = [&](const std::string& v) { return c.open + v + c.close; };
        // Item 1 styles the department sum, item 2 the report sum.
        const std::string styles = "sdfmt=" + c.sdfmt + ";" + c.sdfmt;

        std::string html = pay.run({styles});
        EXPECT_NE(html.find("<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT COLSPAN=2>Sum of DEPT <FONT COLOR=\"blue\">10</FONT></TH>" +
                            value("3") + "</TR>\n"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT COLSPAN=2>Sum of DEPT <FONT COLOR=\"blue\">20</FONT></TH>" +
                            value("7") + "</TR>\n"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT COLSPAN=2>Report Sum</TH>" + value("10") + "</TR>\n"),
                  std::string::npos)
            << html;
        EXPECT_EQ(count(html, "</TH></TH>"), 0) << html;

        // One row per function: the value cell takes the same style; the
        // report value stands in its label cell.
        html = pay.run({styles, "onebrkline=0", "onesumline=0"});
        EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Sum of DEPT <FONT COLOR=blue>10</FONT></TH>" + value("3") +
                            "</TR>\n"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Sum of DEPT <FONT COLOR=blue>20</FONT></TH>" + value("7") +
                            "</TR>\n"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Report Sum <FONT COLOR=blue>10</font></TH></TR>\n"),
                  std::string::npos)
            << html;
    }
}

// The master/detail layout writes its summary rows through the same writers:
// the value styles hold there too.
TEST(SummaryRows, ValueStylesInMasterDetail) {
    PayHome pay;
    std::string html = pay.run({"repstyle=3", "startcol=Dept;Name;Amount", "sdfmt=|||||||yellow;|||2|||||||red"});
    EXPECT_NE(html.find("<TH ALIGN=LEFT COLSPAN=1>Sum of Dept <FONT COLOR=\"BLUE\">20</FONT></TH>"
                        "<TH ALIGN=RIGHT BGCOLOR=yellow>7</TH></TR>\n"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<TH ALIGN=LEFT COLSPAN=1>Report Sum</TH><TH ALIGN=LEFT><FONT COLOR=red>10</FONT></TH></TR>\n"),
              std::string::npos)
        << html;
}

// The one-row-per-function layouts without styles, byte for byte: the label
// cell of the summary label writer and a plain right-aligned value cell.
TEST(SummaryRows, OneRowPerFunctionTexts) {
    PayHome pay;
    std::string html = pay.run({"onebrkline=0", "onesumline=0"});
    EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Sum of DEPT <FONT COLOR=blue>10</FONT></TH>"
                        "<TH ALIGN=RIGHT>3</TH></TR>\n"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Report Sum <FONT COLOR=blue>10</font></TH></TR>\n"),
              std::string::npos)
        << html;

    // Own labels take the label form, whose font tag closes in lower case.
    html = pay.run({"onebrkline=0", "onesumline=0", "slabel=Subtotal;Total"});
    EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Subtotal <FONT COLOR=blue>20</font></TH>"
                        "<TH ALIGN=RIGHT>7</TH></TR>\n"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<TR>\n<TH ALIGN=LEFT COLSPAN=2>Total <FONT COLOR=blue>10</font></TH></TR>\n"),
              std::string::npos)
        << html;
    // The value cells keep the column's prefix and suffix.
    html = pay.run({"onebrkline=0", "onesumline=0", "rprefix=null;null;$", "rsuffix=null;null;!"});
    EXPECT_NE(html.find("<TH ALIGN=RIGHT>$3!</TH></TR>\n"), std::string::npos) << html;
    EXPECT_NE(html.find("Report Sum <FONT COLOR=blue>$10!</font></TH></TR>\n"), std::string::npos) << html;
}

// Style texts reach the page as written: one "%" stays one "%".
TEST(SummaryRows, PercentInStyleSettingsIsWrittenOnce) {
    PayHome pay;
    std::string html = pay.run({"tbfmt=|50%|0", "thfmt=|||||25%", "tdfmt=|||||10%", "shfmt=|||||30%",
                                "sdfmt=|||||40%;|||||45%"});
    EXPECT_NE(html.find("<TABLE WIDTH=50% BORDER=0>"), std::string::npos) << html;
    EXPECT_NE(html.find("<TH WIDTH=25%>DEPT</TH>"), std::string::npos) << html;
    EXPECT_NE(html.find("<TD WIDTH=10%>10</TD>"), std::string::npos) << html;
    // A label style shows the break value in the style's own font.
    EXPECT_NE(html.find("<TH COLSPAN=2 ALIGN=LEFT WIDTH=30%>Sum of DEPT 10</TH>"), std::string::npos) << html;
    EXPECT_NE(html.find("<TH ALIGN=RIGHT WIDTH=40%>3</TH>"), std::string::npos) << html;
    EXPECT_NE(html.find("<TH ALIGN=RIGHT WIDTH=45%>10</TH>"), std::string::npos) << html;
    EXPECT_EQ(html.find("%%"), std::string::npos) << html;
}

}  // namespace
