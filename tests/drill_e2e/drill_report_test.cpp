// The drill-down report through the real report server: page names and
// links in every detail mode, figures against the database row by row,
// empty results, NULL break values and the errors of the break settings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "drill_session.h"
#include "page_rows.h"

namespace drilltest {
namespace {

// The separator goes before each item except the first, so an empty list gives an empty string. It
// joins page text as well as SQL expressions.
std::string join(const std::vector<std::string>& items, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
    return out;
}

// Every link of every page of the output names a file of the folder.
void expect_links_resolve(DrillSession& s, const std::string& prefix) {
    for (const auto& file : files_in(s.home().file(s.folder()))) {
        // The prefix picks one report's pages, since a session's folder can hold several reports.
        // ".htm" also matches ".html", while CSV files are passed over.
        if (file.rfind(prefix, 0) != 0 || file.find(".htm") == std::string::npos) continue;
        for (const auto& link : links(s.page(file))) {
            if (link.find("/morvelta/user/") != std::string::npos) {
                EXPECT_TRUE(s.exists(link_file(link))) << file << " links to " << link;
            }
        }
    }
}

// The parameter is the backend name handed to DrillSession.
class DrillDown : public ::testing::TestWithParam<std::string> {};

// Two levels (region, year) with every summary function at both levels and
// report summaries: each page's group rows are the database's groups.
TEST_P(DrillDown, FiguresOfEveryLevelMatchTheDatabaseRowByRow) {
    DrillSession s(GetParam());
    ASSERT_TRUE(s.ready());
    // Each function is a triple of name, column and level: "r_sum;4;1" sums column 4, Qty, for
    // each region. Level 2 is the year within a region, and level 0 covers the whole report.
    const std::string functions =
        "r_sum;4;1;r_avg;5;1;r_max;5;1;r_min;5;1;r_count;4;1;r_distinctcount;4;1;"
        "r_sum;4;2;r_avg;5;2;r_max;5;2;r_min;5;2;r_count;4;2;r_distinctcount;4;2;r_sum;4;0;r_count;4;0";
    // "2;1;1" means two break levels of one column each. The query sorts by both break columns to
    // keep each group together, and then by sale_id, so that the detail rows have a fixed order to
    // compare.
    std::string reply = s.report({"repfile=dd", "repstyle=5",
                                  "startqry=select region, year, product, qty, price from %T order by region, year, "
                                  "sale_id",
                                  "startcol=Region;Year;Product;Qty;Price", "startbrk=2;1;1", "startfun=" + functions,
                                  "rowpages=7"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_NE(reply.find("/dd.html"), std::string::npos) << reply;

    // The functions of a level are shown in reverse order of declaration.
    auto group_figures = [&](const std::string& key) {
        return join({key, s.integer("count(distinct qty)"), s.integer("count(qty)"), s.two_decimals("min(price)"),
                     s.two_decimals("max(price)"), s.two_decimals("avg(price)"), s.integer("sum(qty)")},
                    " || '|' || ");
    };
    std::string main = s.page("dd.html");
    EXPECT_EQ(plain_rows(main), s.figures(group_figures("region"), "group by region order by region"));
    std::vector<std::string> report_rows = colour_rows(main);
    auto total = s.figures(s.integer("sum(qty)") + " || '|' || " + s.integer("count(qty)"), "");
    // An aggregate without GROUP BY returns one row, here "sum|count", which is split at its bar
    // below.
    ASSERT_EQ(total.size(), 1u);
    std::string sum = total[0].substr(0, total[0].find('|')), rows = total[0].substr(total[0].find('|') + 1);
    // A row has seven cells, the region and six figures. Each total stands under its own function:
    // the sum in the last cell, the count in the third.
    EXPECT_NE(std::find(report_rows.begin(), report_rows.end(), "Report Sum||||||" + sum), report_rows.end())
        << join(report_rows, "\n");
    EXPECT_NE(std::find(report_rows.begin(), report_rows.end(), "Report Count||" + rows + "||||"), report_rows.end())
        << join(report_rows, "\n");

    // One level-2 page per region, its rows the region's years, its foot the
    // region's own figures; one detail page per (region, year).
    auto regions = s.figures("region", "group by region order by region");
    // Detail pages are numbered through the whole report and the counter is not reset for a new
    // region, whereas level-2 pages are numbered by region.
    int detail_page = 0;
    for (size_t k = 0; k < regions.size(); ++k) {
        const std::string& region = regions[k];
        // Names are built as report, "__", level, "_" and number, with level 0 for detail pages.
        // The numbers start at 1, hence k + 1.
        std::string page = s.page("dd__2_" + std::to_string(k + 1) + ".htm");
        std::string where = "where region = '" + region + "' ";
        EXPECT_EQ(plain_rows(page), s.figures(group_figures("year"), where + "group by year order by year")) << region;
        auto own = s.figures(group_figures("region"), where + "group by region");
        auto foot = colour_rows(page);
        // Stops the test before front() and back() would be called on an empty list.
        ASSERT_FALSE(foot.empty());
        EXPECT_EQ(foot.back(), own.at(0)) << "the summary row of the parent group";
        EXPECT_EQ(foot.front(), "Region: " + region) << "the breadcrumb";
        // The first link of a level-2 page leads back up to the main page.
        EXPECT_EQ(link_file(links(page).at(0)), "dd.html");

        for (const auto& year : s.figures("year", where + "group by year order by year")) {
            std::string detail = s.page("dd__0_" + std::to_string(++detail_page) + ".htm");
            std::string in_group = where + "and year = " + year + " ";
            EXPECT_EQ(plain_rows(detail),
                      s.figures("product || '|' || qty || '|' || " + s.two_decimals("price"),
                                in_group + "order by sale_id"))
                << region << " " << year;
            auto n = s.figures(s.integer("count(*)"), in_group);
            // Adding 6 before dividing by 7 rounds up: 7 rows give 13 / 7 = 1 table, 8 rows give
            // 14 / 7 = 2. Every table repeats the headings, so counting one heading counts the
            // tables.
            EXPECT_EQ(count(detail, ">Product</TH>"), (std::stoi(n.at(0)) + 6) / 7) << "tables of 7 rows";
            auto crumbs = links(detail);
            ASSERT_GE(crumbs.size(), 2u);
            // The breadcrumb runs from the top down: first the main page, then the page of the
            // region this year belongs to.
            EXPECT_EQ(link_file(crumbs[0]), "dd.html");
            EXPECT_EQ(link_file(crumbs[1]), "dd__2_" + std::to_string(k + 1) + ".htm");
            EXPECT_NE(detail.find(">Year: " + year + "</a>"), std::string::npos);
        }
    }
    // The number after the last must not exist, so there are no more detail pages than (region,
    // year) groups.
    EXPECT_FALSE(s.exists("dd__0_" + std::to_string(detail_page + 1) + ".htm"));
    expect_links_resolve(s, "dd");
}

// Runs the whole comparison once for each backend, against figures taken from that same database.
INSTANTIATE_TEST_SUITE_P(Backends, DrillDown, ::testing::Values("sqlite", "postgresql"));

// Page names and links of one, two and three levels in every detail mode,
// and with spreadsheet output.
TEST(DrillDownNames, EveryLevelCountAndDetailMode) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    struct Case {
        int levels;
        int detail;
        bool office97;
        const char* link_ext;  // of the deepest level's links; "" for none
        const char* file_ext;  // of the detail files; "" for none
    };
    // Detail mode 0 writes no detail, 1 writes pages and 2 writes CSV files. The last case shows
    // that spreadsheet output turns mode 2 back into pages.
    const Case cases[] = {
        {1, 0, false, "", ""},          {1, 1, false, ".htm", ".htm"}, {1, 2, false, ".csv", ".csv"},
        {2, 0, false, "", ""},          {2, 1, false, ".htm", ".htm"}, {2, 2, false, ".csv", ".csv"},
        {3, 0, false, "", ""},          {3, 1, false, ".htm", ".htm"}, {3, 2, false, ".csv", ".csv"},
        {2, 2, true, ".htm", ".htm"},
    };
    const char* break_columns[] = {"region", "year", "product"};
    int run = 0;
    for (const auto& c : cases) {
        // All cases share one session and one folder, so each report gets a name of its own.
        std::string name = "nm" + std::to_string(++run);
        std::vector<std::string> keys(break_columns, break_columns + c.levels);
        std::string select = join(keys, ", ");
        // Builds the break setting in two steps: the level count followed by two semicolons per
        // level, then a '1' over every second one. For two levels "2;;;;" becomes "2;1;1". The
        // positions hold only while the level count has a single digit.
        std::string brk = std::to_string(c.levels) + std::string(c.levels * 2, ';');
        for (int l = 0; l < c.levels; ++l) brk[1 + l * 2 + 1] = '1';
        std::vector<std::string> settings{"repfile=" + name, "repstyle=5",
                                          "startqry=select " + select + ", qty, price from %T where sale_id <= 30 "
                                                                        "order by " + select + ", sale_id",
                                          "startbrk=" + brk, "detail=" + std::to_string(c.detail)};
        std::string labels;
        // The break columns are labelled L1, L2 and so on, so the CSV heading checked further down
        // tells which level it came from.
        for (int l = 0; l < c.levels; ++l) labels += std::string("L") + std::to_string(l + 1) + ";";
        settings.push_back("startcol=" + labels + "Qty;Price");
        if (c.office97) settings.push_back("office97=1");
        std::string reply = s.report(settings);
        SCOPED_TRACE(name);
        EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
        std::string first = c.office97 ? name + ".xls" : name + ".html";
        ASSERT_TRUE(s.exists(first)) << reply;

        // Groups per level: the pages of level L are one per group of level L - 1.
        std::vector<int> groups;
        // groups[l - 1] becomes the number of distinct combinations of the first l break columns.
        // The query returns one line per group, so the number of lines is what counts, not the
        // values on them.
        for (int l = 1; l <= c.levels; ++l) {
            std::vector<std::string> upto(break_columns, break_columns + l);
            groups.push_back(static_cast<int>(
                s.figures("count(*)", "where sale_id <= 30 group by " + join(upto, ", ")).size()));
        }
        // Level 1 is the main page, so numbered pages start at level 2, whose count is groups[0].
        // Finding the last number and missing the next one fixes the count exactly.
        for (int l = 2; l <= c.levels; ++l) {
            EXPECT_TRUE(s.exists(name + "__" + std::to_string(l) + "_" + std::to_string(groups[l - 2]) + ".htm"));
            EXPECT_FALSE(s.exists(name + "__" + std::to_string(l) + "_" + std::to_string(groups[l - 2] + 1) + ".htm"));
        }
        // One detail page or file for each group of the deepest level.
        const int details = groups.back();
        std::string ext = c.file_ext;
        if (ext.empty()) {
            EXPECT_FALSE(s.exists(name + "__0_1.htm"));
            EXPECT_FALSE(s.exists(name + "__0_1.csv"));
        } else {
            EXPECT_TRUE(s.exists(name + "__0_" + std::to_string(details) + ext));
            EXPECT_FALSE(s.exists(name + "__0_" + std::to_string(details + 1) + ext));
        }
        // The deepest level's cells link to the detail pages or files, or nowhere.
        std::string deepest = c.levels == 1 ? s.page(first) : s.page(name + "__" + std::to_string(c.levels) + "_1.htm");
        int detail_links = 0;
        for (const auto& l : links(deepest))
            if (link_file(l).rfind(name + "__0_", 0) == 0) {
                ++detail_links;
                // Compares the end of the link with the expected extension. An empty extension
                // would match any link, so the count below is what proves that mode 0 has no
                // detail links.
                EXPECT_EQ(l.substr(l.size() - std::string(c.link_ext).size()), c.link_ext) << l;
            }
        if (std::string(c.link_ext).empty()) {
            EXPECT_EQ(detail_links, 0);
        } else {
            EXPECT_GT(detail_links, 0);
        }
        if (c.detail == 2 && !c.office97) {
            std::string csv = s.page(name + "__0_1.csv");
            // Only the deepest break column leads the CSV lines: with two levels the heading is
            // "L2,Qty,Price".
            EXPECT_EQ(lines(csv).at(0), std::string("L") + std::to_string(c.levels) + ",Qty,Price") << csv;
        }
        if (c.office97) {
            // Detail pages, not CSV files, linking back to the spreadsheet page.
            std::string detail = s.page(name + "__0_1.htm");
            EXPECT_EQ(link_file(links(detail).at(0)), name + ".xls") << detail;
        }
        if (!c.office97) expect_links_resolve(s, name);
    }
}

TEST(DrillDownEdges, EmptyResultNullBreakValuesAndOneToOneCheck) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    // No row: the heading row, then one empty cell per heading cell.
    std::string reply = s.report({"repfile=e0", "repstyle=5", "startbrk=1;1", "startcol=Region;Qty",
                                  "startfun=r_sum;2;1", "startqry=select region, qty from %T where 1 = 0"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    std::string empty = s.page("e0.html");
    // Two empty cells joined by one bar, for the region and the sum of Qty.
    EXPECT_EQ(plain_rows(empty), std::vector<std::string>{"|"});
    // Must stay ahead of the next report, which writes more files into the same folder.
    EXPECT_EQ(files_in(s.home().file(s.folder())), (std::vector<std::string>{"e0.html"}));

    // Empty break values form groups of their own, shown as "NULL VALUE";
    // detail CSV lines start with it.
    reply = s.report({"repfile=nv", "repstyle=5", "startbrk=1;1", "startcol=Region;Product;Qty", "detail=2",
                      "startqry=select case when sale_id % 4 = 0 then null else region end, product, qty from %T "
                      "where sale_id <= 12 order by 1, sale_id"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    std::string main = s.page("nv.html");
    // The query turns the region of sales 4, 8 and 12 into NULL. SQLite sorts NULL first, so they
    // form the first group and the first CSV file.
    auto groups = plain_rows(main);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups[0], "NULL VALUE");
    // The three NULL rows share one group instead of starting a new one each.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), "NULL VALUE"), 1);
    auto csv = lines(s.page("nv__0_1.csv"));
    ASSERT_EQ(csv.size(), 4u) << "a heading line and three rows";
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(csv[i].rfind("NULL VALUE,", 0), 0u) << csv[i];

    // A level of two columns must change at its first column.
    reply = s.report({"repfile=oo", "repstyle=5", "startbrk=1;2", "startcol=Region;Product;Qty",
                      "startqry=select region, product, qty from %T order by region, product"});
    // "1;2" makes one level out of region and product. Several products occur within one region,
    // so the second column changes while the first stays the same, which is refused.
    EXPECT_NE(reply.find("Error: VEXO-0353: User error, Break that has more than one columns must be one-to-one for "
                         "drill report, just break the columns into separate break level\n"),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find("OPID=20,OPNAME=REPORT_ERROR"), std::string::npos) << "the failure is audited: " << reply;
    // A refused report must not announce a page either.
    EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    // Both columns changing together is a new group.
    reply = s.report({"repfile=o2", "repstyle=5", "startbrk=1;2", "startcol=Region;Region2;Qty",
                      "startqry=select region, lower(region), qty from %T order by region"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
}

// A formula of level 1 is evaluated over the level's sums and counts (a
// hidden count added for it), in its own header cell.
TEST(DrillDownEdges, FormulaOfALevel) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    std::string reply = s.report({"repfile=fm", "repstyle=5", "startbrk=1;1", "startcol=Region;Qty;Price",
                                  "startqry=select region, qty, price from %T order by region",
                                  "startfun=r_sum;2;1;r_formula=r_sum2/r_count2;3;1", "slabel=null;Per sale"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    std::string main = s.page("fm.html");
    // The "null" label leaves the first function its default heading, and the second takes "Per
    // sale". The row ends right after it, so the added count has no heading.
    EXPECT_NE(main.find(">Sum of Qty</TH><TH ALIGN=LEFT COLSPAN=1>Per sale</TH></TR>"), std::string::npos) << main;
    // The formula divides the sum of column 2 by its count. The factor 1.0 keeps SQLite from
    // dividing integers, which would cut off the decimals before printf formats them.
    EXPECT_EQ(plain_rows(main),
              s.figures("region || '|' || sum(qty) || '|' || printf('%.2f', sum(qty) * 1.0 / count(qty))",
                        "group by region order by region"));
}

TEST(DrillDownEdges, BreakSettingErrors) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    struct Case {
        const char* startbrk;
        const char* message;
    };
    // In turn: three levels announced but only two widths given, no setting at all, a level of
    // zero columns, and a level that takes all three columns and leaves none for the detail.
    const Case cases[] = {
        {"3;1;1", "Error: VEXO-0315: Internal error,  break columns contain zero or negative column value\n"},
        {"", "Error: VEXO-0388: No break columns exist, At least one break column is required\n"},
        {"2;1;0", "Error: VEXO-1615: Internal error,  break columns contain zero or negative column value\n"},
        {"1;3", "Error: VEXO-0375: Need at least one detail column for break report\n"},
    };
    for (const auto& c : cases) {
        std::string reply = s.report({"repfile=be", "repstyle=5", std::string("startbrk=") + c.startbrk,
                                      "startcol=Region;Year;Qty", "startqry=select region, year, qty from %T"});
        EXPECT_NE(reply.find(c.message), std::string::npos) << c.startbrk << ": " << reply;
        EXPECT_NE(reply.find("OPID=20"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    }
    // Here the break setting is valid, but one heading is given for two selected columns.
    std::string reply = s.report({"repfile=bl", "repstyle=5", "startbrk=1;1", "startcol=Region",
                                  "startqry=select region, qty from %T"});
    EXPECT_NE(reply.find("Error: VEXO-0374: Invalid number of columns\n"), std::string::npos) << reply;
}

}  // namespace
}  // namespace drilltest
