// The page-table reader the figure tests rely on: markup the pages really
// use (open rows, spans, nested tables, scripts, entities) read as a reader
// of the page would.
#include <gtest/gtest.h>

#include "support/page_table.h"

namespace {

using vexotest::page_tables;
using vexotest::PageRow;

TEST(PageTable, RowsCellsAndSpans) {
    const std::string html =
        "<HTML><SCRIPT>var t = '<TABLE><TR><TD>no</TD>';</SCRIPT><!-- <TABLE> -->\n"
        "<table><tr><th>A</th><TH colspan = 2>B</TH>\n"
        "<TR><TD ALIGN=RIGHT> 1,234.50 </TD><td><BR></td><TD>x &amp; &lt;y&gt; &#39;z&#39;&nbsp;</TD></TR>\n"
        "<TR BGCOLOR=cccccc><TH ALIGN=LEFT COLSPAN=2>Sum of DEPT <FONT COLOR=\"blue\">10</FONT></TH>"
        "<TH>9</TH></TR>\n"
        "<TR><TD>outer<TABLE><TR><TD>inner</TD></TR></TABLE> cell</TD><TD>2</TD></TR>\n"
        "</TABLE>";
    auto tables = page_tables(html);
    ASSERT_EQ(tables.size(), 2u);
    const auto& t = tables[0];
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(vexotest::row_texts(t[0]), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_TRUE(t[0][0].header);
    EXPECT_EQ(vexotest::row_texts(t[1]), (std::vector<std::string>{"1,234.50", "", "x & <y> 'z'"}));
    EXPECT_FALSE(t[1][0].header);
    EXPECT_EQ(vexotest::row_texts(t[2]), (std::vector<std::string>{"Sum of DEPT 10", "", "9"}));
    EXPECT_EQ(vexotest::row_texts(t[3]), (std::vector<std::string>{"outer cell", "2"}));
    EXPECT_EQ(vexotest::row_lines(tables[1]), std::vector<std::string>{"inner"});
}

TEST(PageTable, SummaryLinesCarryTheGroupKey) {
    // Two detail rows of dept 10 (the second with the repeated key blank),
    // its two summary rows, one row of dept 20 and its summary, the report row.
    auto rows = vexotest::page_tables(
                    "<TABLE><TR><TH>D</TH><TH>N</TH><TH>S</TH></TR>"
                    "<TR><TD>10</TD><TD>a</TD><TD>1</TD></TR><TR><TD></TD><TD>b</TD><TD>2</TD></TR>"
                    "<TR><TH COLSPAN=2>Sum of D 10</TH><TH>3</TH></TR>"
                    "<TR><TH COLSPAN=2>Count of D 10</TH><TH>2</TH></TR>"
                    "<TR><TD>20</TD><TD>c</TD><TD>5</TD></TR>"
                    "<TR><TH COLSPAN=2>Sum of D 20</TH><TH>5</TH></TR>"
                    "<TR><TH COLSPAN=2>Report Sum</TH><TH>8</TH></TR></TABLE>")
                    .at(0);
    rows.erase(rows.begin());
    EXPECT_EQ(vexotest::summary_lines(rows, " of D ", 1),
              (std::vector<std::string>{"10|Sum of D 10|3|Count of D 10|2", "20|Sum of D 20|5"}));
    EXPECT_EQ(vexotest::summary_lines(rows, "Report ", 0), std::vector<std::string>{"Report Sum|8"});
}

}  // namespace
