// A small report rendered end to end through the page writers from rows
// handed in directly: page start, column header, cells through the value
// pipeline (formats, conditions, escaping, nulls), page breaks and the last page.
#include <filesystem>
#include <vector>

#include "core/output_stream.h"
#include "pages_fixture.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/number_format.h"
#include "render/page_head.h"
#include "support/page_table.h"

namespace render_pages_test {
namespace {

// Renders a small report and single cells through the page and cell writers, then compares the
// resulting files with the expected markup. The first test acts as the report runner: it opens a
// page, sends each value through html_format_col, breaks after every second row and ends with
// last_page. The second sends the same values through html_format_col and through DataCellColumn
// and expects identical files. The last covers link cells and the functions that fill a string
// instead of a stream. The tests take their run settings from the fixture's ctx, and streams are
// closed before their files are read.
struct Row {
    std::string name, salary;
};

TEST_F(PagesFixture, SmallReportOverThreePages) {
    ctx.command_code = 8;
    ctx.title = "Staff <b>list</b>";  // the designer's markup stays
    // Five rows at two per page make pages of 2, 2 and 1 rows.
    ctx.rows_per_page = 2;
    // With this set, navigation links are written in hidden form, which also changes the
    // announcement from a file path to a call of the HTML program.
    ctx.encode_links = 1;

    // The rows cover markup in fetched text, a null name, characters that need escaping, a
    // negative number and a null salary.
    const std::vector<Row> rows = {
        {"Ann", "1234.5"}, {"<script>alert(1)</script>", "12"}, {"", "999"},
        {"O'Brien & Co", "-3"}, {"Zoe", ""},
    };
    std::vector<std::string> labels{"Name", "Salary"};
    // Align 2 comes out as LEFT and 3 as RIGHT; kind 1 is text and kind 2 a number. These lists,
    // the labels and conds run in parallel, one entry per column.
    std::vector<int> aligns{2, 3}, widths{0, 0}, kinds{1, 2};

    column_format formats[kColumnFormatCapacity];
    int format_count = 0;
    // The first field is a column number counted from 1, so this format belongs to Salary, which
    // is column 1 in the zero-based loop below.
    ASSERT_EQ(get_number_format(&ctx, "2;2;1;0", formats, &format_count), 0);
    std::vector<cond_format> conds(2);
    // conds counts from zero, so this is Salary again. Of the five values only 1234.5 reaches the
    // limit of 1000; 999 stays just under it and must not be painted.
    conds[1].count = 1;
    conds[1].conds[0].op = 1;  // >= 1000: red background
    conds[1].conds[0].value = "1000";
    conds[1].conds[0].bg_flag = 1;
    conds[1].conds[0].bg_color = "red";

    std::string base = html_dir() + "/r";
    std::string page_name, page_path = base + ".html";
    std::unique_ptr<OutputStream> page = OutputStream::open(page_path, "w"), first;
    ASSERT_TRUE(page);
    // A failing ASSERT inside the lambda leaves just the lambda. The checks after it still run, on
    // whatever pages were written.
    std::string out = captured([&] {
        write_page_header_info(&ctx, page.get(), 0, 0, 0, nullptr);
        page->write("<CENTER>\n");
        html_table_width(&ctx, page.get(), ctx.taborder, 0);
        detail_header(&ctx, page.get(), labels, aligns, widths, 0, 2);
        int breaks = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            html_row_color(&ctx, static_cast<int>(i) + 1, page.get());
            // Pointers to the row's own strings, in the order of labels, so that one inner loop
            // serves both columns.
            const std::string* values[] = {&rows[i].name, &rows[i].salary};
            for (int col = 0; col < 2; ++col)
                html_format_col(&ctx, page.get(), col, *values[col], kinds[col], format_count,
                                formats, &conds[col], "", "", 10, 2, aligns[col], 0, 0);
            page->write("</TR>\n");
            // i counts from zero, so breaks fall after rows 2 and 4. The second condition keeps a
            // break away from the end, where last_page takes over.
            if ((i + 1) % ctx.rows_per_page == 0 && i + 1 < rows.size()) {
                ASSERT_EQ(write_table_header(&ctx, page, first, base, page_name, page_path, labels,
                                             widths, aligns, 0, 2, ++breaks, 0),
                          0);
            }
        }
        ASSERT_EQ(last_page(&ctx, page, first, nullptr, breaks, 2, 0, base, page_path, "r",
                            conds.data()),
                  0);
    });

    // Announced once, through the HTML program, when page 2 was complete.
    EXPECT_EQ(count_of(out, "htmlfile="), 1u);
    EXPECT_EQ(out.rfind("\nhtmlfile=/cgi-bin/vexohtml61?", 0), 0u) << out;

    std::string p1 = read_file(base + ".html"), p2 = read_file(base + "__1.htm"),
                p3 = read_file(base + "__2.htm");
    EXPECT_EQ(p3, read_file(base + "__last.htm"));
    EXPECT_NE(p1.find("<font size=+2>Staff <b>list</b></font>"), std::string::npos);
    // 1234.5 passes through both steps: the number format makes it 1,234.50 and the condition adds
    // the background.
    EXPECT_NE(p1.find("<TD ALIGN=LEFT>Ann</TD><TD ALIGN=RIGHT BGCOLOR=red> 1,234.50</TD>"),
              std::string::npos)
        << p1;
    // Fetched text never becomes markup.
    EXPECT_EQ(p1.find("<script>"), std::string::npos);
    EXPECT_NE(p1.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(p1.find("<TD ALIGN=RIGHT > 12.00</TD>"), std::string::npos) << p1;
    // A null becomes a bare <BR> cell without alignment, whatever the column's settings.
    EXPECT_NE(p2.find("<TD><BR></TD><TD ALIGN=RIGHT > 999.00</TD>"), std::string::npos) << p2;
    EXPECT_NE(p2.find("O&#39;Brien &amp; Co"), std::string::npos);
    EXPECT_NE(p3.find("<TD ALIGN=LEFT>Zoe</TD><TD><BR></TD>"), std::string::npos) << p3;

    // Each page's table holds its own rows in order (texts as a reader sees them).
    auto rows_of = [](const std::string& page) {
        return vexotest::row_lines(vexotest::report_rows({page}, {"Name", "Salary"}));
    };
    EXPECT_EQ(rows_of(p1), (std::vector<std::string>{"Ann|1,234.50", "<script>alert(1)</script>|12.00"}));
    EXPECT_EQ(rows_of(p2), (std::vector<std::string>{"|999.00", "O'Brien & Co|-3.00"}));
    EXPECT_EQ(rows_of(p3), (std::vector<std::string>{"Zoe|"}));

    // Navigation links of an encoded run are hidden and carry the page handler.
    EXPECT_NE(p1.find("onClick=zelkHREF_613(this)><img name=\"NEXT\""), std::string::npos) << p1;
    // The target's plain file name must not appear anywhere in the page, since an encoded link
    // carries it in hidden form.
    EXPECT_EQ(p1.find("r__1.htm"), std::string::npos);
    for (const std::string* p : {&p1, &p2, &p3}) {
        EXPECT_EQ(p->rfind("<HTML>\n", 0), 0u);
        EXPECT_EQ(p->substr(p->size() - 8), "</HTML>\n");
        // Exactly one header per page: the break repeats it on the new page and must not write it
        // twice.
        EXPECT_EQ(count_of(*p, "<TH ALIGN=LEFT>Name</TH>"), 1u);
    }
}

// A column's cell writer settled once per run writes what the value
// pipeline writes, cell by cell, for plain, numeric, formatted, conditional
// and fixed-width columns.
TEST_F(PagesFixture, ColumnCellWriterMatchesTheValuePipeline) {
    column_format formats[kColumnFormatCapacity];
    int format_count = 0;
    ASSERT_EQ(get_number_format(&ctx, "3;2;1;0", formats, &format_count), 0);  // column 3
    // One entry per column. Only column 4 has a rule, so the others show that an empty set changes
    // nothing.
    std::vector<cond_format> conds(7);
    conds[4].count = 1;
    conds[4].conds[0].op = 1;  // >= 10: red background
    conds[4].conds[0].value = "10";
    conds[4].conds[0].bg_flag = 1;
    conds[4].conds[0].bg_color = "red";
    struct Column {
        int kind, decimals, align, cell_width;
        const char *prefix, *suffix;
    };
    // The position in this list is the column number passed to both writers, so reordering the
    // entries also changes which format and condition they meet. With decimals -1 the number keeps
    // its own digits: 12 stays 12.
    const Column columns[] = {
        {1, 0, 2, 0, "", ""},    {2, 2, 3, 0, "", ""},  {2, 0, 1, 0, "$", " each"},
        {2, 2, 3, 0, "", ""},    {2, 2, 3, 0, "", ""},  {1, 0, 0, 10, "", ""},
        {2, -1, 3, 0, "<", ">"},
    };
    // Values at the edges of number parsing: null, blanks on either side, leading zeros, an
    // exponent, a missing digit before or after the point, and twenty digits, more than a 64-bit
    // integer holds. The two texts also go through the numeric columns.
    const char* values[] = {"", "12", "12.5", "12.345", " 1.5", "1.5 ", "-3", "0", "007", "1e3",
                            "a&semi<b", "x'y\"z", "12.", ".5", "99999999999999999999"};
    auto pipeline = OutputStream::open(home + "/pipeline.html", "w");
    auto settled = OutputStream::open(home + "/settled.html", "w");
    ASSERT_TRUE(pipeline && settled);
    for (int col = 0; col < 7; ++col) {
        const Column& c = columns[col];
        // One writer serves all values of its column, so anything a cell left behind in it would
        // show up as a difference in the next cell.
        DataCellColumn writer(&ctx, col, c.kind, format_count, formats, &conds[col], c.prefix, c.suffix, 10,
                              c.decimals, c.align, c.cell_width, 0);
        for (const char* v : values) {
            html_format_col(&ctx, pipeline.get(), col, v, c.kind, format_count, formats, &conds[col], c.prefix,
                            c.suffix, 10, c.decimals, c.align, c.cell_width, 0);
            // A newline after each cell puts every case on its own line in both files.
            pipeline->write("\n");
            writer.write(settled.get(), v);
            settled->write("\n");
        }
    }
    ASSERT_EQ(pipeline->close(), 0);
    ASSERT_EQ(settled->close(), 0);
    std::string expected = read_file(home + "/pipeline.html");
    EXPECT_EQ(read_file(home + "/settled.html"), expected);
    EXPECT_NE(expected.find("<TD ALIGN=RIGHT BGCOLOR=red"), std::string::npos) << expected;  // the cases reach
    EXPECT_NE(expected.find("<TD ALIGN=CENTER>$12.00 each</TD>"), std::string::npos) << expected;
    // The prefix and suffix are written as given, while the value between them is escaped.
    EXPECT_NE(expected.find("<TD ALIGN=RIGHT><12></TD>"), std::string::npos) << expected;
}

TEST_F(PagesFixture, LinkCellsAndBufferedCells) {
    auto out = OutputStream::open(home + "/cells.html", "w");
    std::vector<cond_format> conds(1);
    html_format_href_col(&ctx, out.get(), 0, "12.5", 2, 0, nullptr, &conds[0], "", "", 6, 2, 1, 0,
                         "r__1_1.htm", 0);
    // A null value still gets a visible text, so the link is not left empty.
    html_format_href_col(&ctx, out.get(), 0, "", 2, 0, nullptr, &conds[0], "", "", 6, 2, 1, 0,
                         "r__1_1.htm", 0);
    ASSERT_EQ(out->close(), 0);
    std::string text = read_file(home + "/cells.html");
    EXPECT_EQ(text,
              "<TH ALIGN=CENTER><A HREF=\"/vexorbl/morvelta/user/bob/html/r__1_1.htm\" >12.50</A></TH>"
              "<TH ALIGN=CENTER><A HREF=\"/vexorbl/morvelta/user/bob/html/r__1_1.htm\" >NULL VALUE</A></TH>");

    std::string cell;
    // Null formats and conditions are accepted here; the text is still escaped.
    get_html_format_col(&ctx, cell, 0, "a<b", 1, 0, nullptr, nullptr, "", "", 0, 0, 2, 0, 0);
    EXPECT_EQ(cell, "<TD ALIGN=LEFT>a&lt;b</TD>");
    std::string label;
    // The width is 8 and "12.50" has 5 characters, so three blanks are put in front.
    format_num_col(&ctx, label, "12.5", 2, 0, nullptr, 8, 2, 0);
    EXPECT_EQ(label, "   12.50");
}

}  // namespace
}  // namespace render_pages_test
