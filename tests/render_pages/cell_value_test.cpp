// The cell value pipeline's less common paths: master fields, crosstab
// measure cells and drill link cells.
#include <vector>

#include "core/output_stream.h"
#include "pages_fixture.h"
#include "render/cell_value.h"
#include "render/conditional_format.h"
#include "render/number_format.h"

namespace render_pages_test {
namespace {

// Writes master fields, crosstab measure cells and drill link cells to scratch pages and compares
// the resulting HTML. The fixture opens one page per test, and text() closes it before reading, so
// it belongs after the last write. The path is declared before the stream because members are
// initialised in declaration order and the stream opens that path. The master field test opens
// pages of its own instead, one for each style.
struct CellValue : PagesFixture {
    std::string path = home + "/cells.html";
    std::unique_ptr<OutputStream> out = OutputStream::open(path, "w");
    std::string text() {
        EXPECT_EQ(out->close(), 0);
        return read_file(path);
    }
};

TEST_F(CellValue, MasterFieldsOneRowOrOneRowEach) {
    // Carries the table state from one call to the next: the first field opens the table and sets
    // it to 1, the last one closes the table and sets it back to 0, so the second style starts
    // clean.
    int open = 0;
    for (int style : {3, 4}) {
        SCOPED_TRACE(style);
        std::string p = home + "/m" + std::to_string(style) + ".html";
        auto o = OutputStream::open(p, "w");
        write_master_data(&ctx, o.get(), nullptr, "Dept", "10", "", "", 1, 0, 2, 0, style, open, 0,
                          nullptr, 0, 0);
        EXPECT_EQ(open, 1);
        write_master_data(&ctx, o.get(), nullptr, "Name", "A&B", "", "", 1, 1, 2, 0, style, open,
                          0, nullptr, 0, 0);
        EXPECT_EQ(open, 0);
        ASSERT_EQ(o->close(), 0);
        std::string expected =
            style == 3 ? "<TABLE><TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Dept</TH><TD ALIGN=LEFT>10</TD>"
                         "<TH ALIGN=LEFT>Name</TH><TD ALIGN=LEFT>A&amp;B</TD></TR>\n</TABLE><BR>\n"
                       : "<TABLE><TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Dept</TH><TD ALIGN=LEFT>10</TD></TR>\n"
                         "<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Name</TH><TD ALIGN=LEFT>A&amp;B</TD></TR>\n"
                         "</TABLE><BR>\n";
        EXPECT_EQ(read_file(p), expected);
    }
}

TEST_F(CellValue, CrosstabMeasureCells) {
    ctx.scolor = "yellow";
    std::vector<cond_format> conds(1);
    conds[0].count = 1;
    conds[0].conds[0].op = 5;  // > 100: red
    conds[0].conds[0].value = "100";
    conds[0].conds[0].bg_flag = 1;
    conds[0].conds[0].bg_color = "red";
    // measure, value, colour flag, condition flag, bold flag
    format_measure_col(&ctx, out.get(), 0, 1234.5, 0, nullptr, conds.data(), 1, 0, 1);
    // 7 misses the condition and 150 meets it. Both take the conditional path, which puts a space
    // before the value and ignores the yellow of the colour flag.
    format_measure_col(&ctx, out.get(), 0, 7, 0, nullptr, conds.data(), 0, 1, 0);
    format_measure_col(&ctx, out.get(), 0, 150, 0, nullptr, conds.data(), 0, 1, 0);
    format_measure_col(&ctx, out.get(), 0, 2, 0, nullptr, conds.data(), 1, 0, 0);
    EXPECT_EQ(text(),
              "<TH BGCOLOR=yellow ALIGN=RIGHT>1234.50</TH>"
              "<TD ALIGN=RIGHT > 7.00</TD>"
              "<TD ALIGN=RIGHT BGCOLOR=red> 150.00</TD>"
              "<TD BGCOLOR=yellow ALIGN=RIGHT>2.00</TD>");
}

TEST_F(CellValue, DrillLinksOpenANewWindowInNtierLevelStyleRuns) {
    column_format formats[kColumnFormatCapacity];
    int count = 0;
    ASSERT_EQ(get_number_format(&ctx, "1;2;1;0", formats, &count), 0);
    // The new window needs these two settings together; the second call below drops only the
    // n-tier one.
    ctx.ntiers = 1;
    ctx.repstyle = 12;
    drilldown_format_href_col(&ctx, out.get(), 0, "1234.5", 2, count, formats, nullptr, "", "", 10,
                              2, 3, 0, "r__x.html", 1, 2, 0);
    ctx.ntiers = 0;
    // An empty value still yields a link, with NULL VALUE as its text. The space expected before
    // ">" shows that no target attribute stands there, since that would end in a quote.
    drilldown_format_href_col(&ctx, out.get(), 0, "", 2, count, formats, nullptr, "", "", 10, 2, 3,
                              0, "r__x.html", 1, 2, 0);
    std::string t = text();
    EXPECT_NE(t.find("<TH ALIGN=RIGHT><A HREF=\"/vexorbl/morvelta/user/bob/html/r/r__x.html\"  "
                     "TARGET=\"_blank\">1,234.50</A></TH>"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(" >NULL VALUE</A></TH>"), std::string::npos) << t;
}

}  // namespace
}  // namespace render_pages_test
