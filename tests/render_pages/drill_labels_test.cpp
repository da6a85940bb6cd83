// Breadcrumb rows, level header cells and level-style cells of drill pages.
#include <gtest/gtest.h>

#include <memory>

#include "core/output_stream.h"
#include "pages_fixture.h"
#include "render/cell_styles.h"
#include "render/drill_labels.h"

namespace render_pages_test {
namespace {

// A three-level drill report: levels of one column each, then a detail
// column; the current row is (East, 2023, Bolt, 7).
struct DrillLabels : PagesFixture {
    std::vector<std::string> values{"East", "2023", "Bolt", "7"};
    std::vector<std::string> labels{"Region", "Year", "Part", "Qty"};
    std::vector<std::string> prefixes{"", "", "", ""}, suffixes{"", "", "", ""};
    std::vector<int> kinds{1, 1, 1, 2}, widths{20, 20, 20, 10}, decimals{2, 2, 2, 0}, aligns{2, 2, 2, 3};
    DrillColumns cols;
    DrillPages pages;
    std::string path = html_dir() + "/page.htm";

    DrillLabels() {
        cols.values = &values;
        cols.labels = &labels;
        cols.prefixes = &prefixes;
        cols.suffixes = &suffixes;
        cols.kinds = &kinds;
        cols.widths = &widths;
        cols.decimals = &decimals;
        cols.aligns = &aligns;
        cols.level_counts = {1, 1, 1};
        pages.resize(3);
        pages.page_numbers = {4, 1, 2, 5};
    }
    // Writes into a fresh page of `level` and returns what it holds.
    template <typename F>
    std::string on_page(int level, F&& write) {
        pages.levels[level] = OutputStream::open(path, "w");
        write();
        pages.levels[level]->close();
        pages.levels[level].reset();
        return read_file(path);
    }
};

TEST_F(DrillLabels, BreadcrumbsNameTheUpperLevelsAndLinkToTheirPages) {
    std::string level3 = on_page(3, [&] { EXPECT_EQ(write_drill_up_label(&ctx, pages, 3, 4, 3, 0, cols), 0); });
    EXPECT_EQ(level3,
              "<TR BGCOLOR=cccccc><TH ALIGN=CENTER COLSPAN=4><A HREF=\"/vexorbl/morvelta/user/bob/html/r.html\" "
              ">Region: East</a></TH></TR>\n"
              "<TR BGCOLOR=cccccc><TH ALIGN=CENTER COLSPAN=4><A HREF=\"/vexorbl/morvelta/user/bob/html/r__2_2.htm\" "
              ">Year: 2023</a></TH></TR>\n");
    // The detail page names every level, the last one with its own page.
    std::string detail = on_page(0, [&] { write_drill_up_label(&ctx, pages, 0, 1, 3, 0, cols); });
    EXPECT_EQ(count_of(detail, "<TR BGCOLOR"), 3u) << detail;
    EXPECT_NE(detail.find("r__3_5.htm\" >Part: Bolt</a>"), std::string::npos) << detail;

    // With n-tier pages the rows carry no links; a travel-escaped ';' is
    // shown as ';' in a link row and kept in an n-tier row; values are escaped.
    values[0] = "a&semib<";
    std::string linked = on_page(2, [&] { write_drill_up_label(&ctx, pages, 2, 1, 3, 0, cols); });
    EXPECT_NE(linked.find(">Region: a;b&lt;</a>"), std::string::npos) << linked;
    ctx.ntiers = 1;
    std::string plain = on_page(2, [&] { write_drill_up_label(&ctx, pages, 2, 1, 3, 0, cols); });
    EXPECT_EQ(plain, "<TR BGCOLOR=cccccc><TH ALIGN=CENTER COLSPAN=1>Region: a&amp;semib&lt;</TH></TR>\n");

    // Level 1 has no breadcrumbs.
    EXPECT_EQ(write_drill_up_label(&ctx, pages, 1, 1, 3, 0, cols), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0780: Internal Error, drill up label can't have blevel = 1\n");
}

TEST_F(DrillLabels, SubstyleLevelGetsATableOfItsOwn) {
    ctx.repstyle = 12;
    ctx.mcolor = "eeeeee";
    std::string second = on_page(2, [&] { write_drill_up_label(&ctx, pages, 2, 3, 2, 0, cols); });
    EXPECT_EQ(second,
              "<TABLE><TR BGCOLOR=eeeeee><TH ALIGN=LEFT><A HREF=\"/vexorbl/morvelta/user/bob/html/r.html\" "
              ">Region: East</A></TH></TR>\n</TABLE><BR>\n");
    std::string third = on_page(3, [&] { write_drill_up_label(&ctx, pages, 3, 3, 3, 0, cols); });
    EXPECT_NE(third.find("r__2_2.htm\" >Year: 2023</a>"), std::string::npos) << third;
    ctx.ntiers = 1;
    std::string ntier = on_page(2, [&] { write_drill_up_label(&ctx, pages, 2, 3, 2, 0, cols); });
    EXPECT_EQ(ntier, "<TABLE><TR BGCOLOR=eeeeee><TH ALIGN=LEFT>Region East</TH></TR>\n</TABLE><BR>\n");
}

TEST_F(DrillLabels, LevelHeaderCellsAndSummaryLabels) {
    std::vector<LevelSummaryHeading> functions(3), formulas(1);
    functions[0] = {2, 4, false, "Sum", "null", nullptr};
    functions[1] = {2, 4, true, "Formula", "null", nullptr};  // an operand of a formula: not shown
    functions[2] = {1, 4, false, "Count", "Parts", nullptr};
    formulas[0] = {2, 4, false, "Formula", "null", nullptr};
    std::string cells;
    EXPECT_EQ(drill_column_header(&ctx, 2, cols, functions, formulas, cells), 3);
    EXPECT_EQ(cells,
              "<TH ALIGN=LEFT>Year</TH><TH ALIGN=LEFT COLSPAN=1>Sum of Qty</TH>"
              "<TH ALIGN=LEFT COLSPAN=1>Qty</TH>");
    ctx.rpt_compatibility = 1;
    EXPECT_EQ(summary_heading_label(&ctx, functions[2], "Qty"), "Parts Qty");
    EXPECT_EQ(summary_heading_label(&ctx, functions[0], "Sales"), "Sum of Sales");
}

TEST_F(DrillLabels, LevelStyleCellsByLevel) {
    LevelCell cell;
    cell.substyle_level = 2;
    cell.link_limit = 2;
    auto stream = OutputStream::open(path, "w");
    pages.main = stream.get();
    // Level 1: a new row and a link to the level-2 page of the group.
    cell.column = 0;
    cell.level = 1;
    EXPECT_EQ(break_substyle(&ctx, pages, cell, cols, nullptr, nullptr), 0);
    // From the substyle level down: the cell is kept in the buffer.
    std::string buffer;
    int count = 0;
    cell.column = 1;
    cell.level = 2;
    break_substyle(&ctx, pages, cell, cols, &buffer, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer, "<TD ALIGN=LEFT>2023</TD>");
    // Master lines: a master table opened at the level's first column and
    // closed after the last break column.
    pages.levels[2] = OutputStream::open(html_dir() + "/level.htm", "w");
    int open = 0;
    cols.level_counts = {1, 1};
    master_detail_substyle(&ctx, pages, cell, cols, 3, open);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(pages.row_counters[2], 1);
    pages.levels[2]->close();
    EXPECT_EQ(read_file(html_dir() + "/level.htm"),
              "<TABLE><TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Year</TH><TD ALIGN=LEFT>2023</TD></TR>\n</TABLE><BR>\n");
    stream->close();
    EXPECT_EQ(read_file(path),
              "<TR>\n<TH ALIGN=LEFT><A HREF=\"/vexorbl/morvelta/user/bob/html/r__2_2.htm\" >East</A></TH>");
    EXPECT_EQ(pages.row_counters[1], 1);
}

}  // namespace
}  // namespace render_pages_test
