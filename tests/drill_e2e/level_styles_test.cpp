// The drill report with level styles (repstyle 12) through the real report
// server: the "substyle=" errors, every level style with its tables per
// "rowpages=", n-tier folders named after break values, and breadcrumbs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drill_session.h"
#include "page_rows.h"

namespace drilltest {
namespace {

// The match is on the whole row, its cell texts joined by '|', so an expected row has to spell out
// empty cells too: a '|' at its end stands for an empty last cell.
bool has_row(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::string join(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += r + "\n";
    return out;
}

// A link's file name as the web server reads it.
std::string url_decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'; one nearer the end is copied as it stands.
        // "%25" gives the digits "25", read in base 16 as 37, the '%' sign; i then moves on by 2
        // and the loop by 1. std::stoi throws when no hex digit follows the '%'.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps empty fields: n separators give n + 1 fields, so "a||" becomes "a", "" and "", and an
// empty text gives one empty field. The tests index the result by column position and rely on
// that.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p = text.find(sep); p != std::string::npos; p = text.find(sep, start)) {
        out.push_back(text.substr(start, p - start));
        start = p + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

TEST(LevelStyleSettings, SubstyleErrors) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    struct Case {
        const char* substyle;
        const char* startbrk;
        const char* message;
    };
    // All cases but the last break a rule of the setting itself. The last one is well formed but
    // asks for level 3, while its "startbrk" declares two break levels.
    const Case cases[] = {
        {"", "2;1;1", "Error: VEXO-1675: Substyle is not set.\n"},
        {"2;2|3", "2;1;1", "Error: VEXO-1620: Only one sub report style allow.\n"},
        {"1;1|3", "2;1;1", "Error: VEXO-1621: Substyle Report need to begin at least at second break\n"},
        {"1;2", "2;1;1", "Error: VEXO-1621: Substyle Report need to begin at least at second break\n"},
        {"1;2|6", "2;1;1",
         "Error: VEXO-1622: Only master detail report, form, label, drill, and break style allow in substyle "
         "report.\n"},
        {"1;3|3", "2;1;1", "Error: VEXO-0325: Number of break < sub level\n"},
    };
    for (const auto& c : cases) {
        std::string reply = s.report({"repfile=se", "repstyle=12", std::string("substyle=") + c.substyle,
                                      std::string("startbrk=") + c.startbrk, "startcol=Region;Year;Qty",
                                      "startqry=select region, year, qty from %T"});
        EXPECT_NE(reply.find(c.message), std::string::npos) << c.substyle << ": " << reply;
        EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    }
    // All cases write under the name "se", so one check after the loop covers every refused
    // report: none may have left a level page behind.
    EXPECT_FALSE(s.exists("se__2_1.htm"));
}

// The parameter is the backend name handed to DrillSession. The expected figures are queried from
// that same session, so no expected figure is written into the test.
class LevelStyles : public ::testing::TestWithParam<std::string> {};

// Two break levels (region, year), the level style from level 2, two rows
// a table: each style's level-2 pages hold the region's rows in its layout,
// the summaries of each year and the line of the region's summaries.
TEST_P(LevelStyles, EveryStyleWithItsTablesPerRowpages) {
    DrillSession s(GetParam());
    ASSERT_TRUE(s.ready());
    // The trailing space is needed: "group by", "order by" and a further "and" are appended
    // straight to this text.
    const std::string where = "where region in ('Central', 'East') and sale_id <= 40 ";
    // The columns and order are those of the first page, so its plain rows can be compared with
    // this list as a whole. The order also fixes the page numbers used below.
    auto regions = s.figures("region || '|' || " + s.integer("sum(qty)"), where + "group by region order by region");
    auto total = s.figures(s.integer("sum(qty)"), where);
    for (int style : {0, 2, 3, 4, 8}) {
        std::string name = "ls" + std::to_string(style);
        SCOPED_TRACE(name);
        // Qty, the fourth column, is summed at level 1 (region), level 2 (year) and level 0 (whole
        // report). The data goes through the same filter as the figure queries and is sorted by
        // the break columns first, then by sale_id, so rows within a year have one fixed order.
        std::string reply = s.report({"repfile=" + name, "repstyle=12", "substyle=1;2|" + std::to_string(style),
                                      "startbrk=2;1;1", "startcol=Region;Year;Product;Qty;Price",
                                      "startqry=select region, year, product, qty, price from %T " + where +
                                          "order by region, year, sale_id",
                                      "startfun=r_sum;4;1;r_sum;4;2;r_sum;4;0", "rowpages=2", "labelsize=3"});
        EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
        std::string main = s.page(name + ".html");
        std::vector<std::string> groups;
        for (const auto& r : regions) groups.push_back(r);
        EXPECT_EQ(plain_rows(main), groups);
        // The report total has to be among the coloured rows; the comparison of the plain rows
        // above has already shown that it is not one of them.
        EXPECT_TRUE(has_row(colour_rows(main), "Sum of Qty|" + total.at(0))) << "row layout: " << main;

        // Level pages are numbered from 1 in the order of the groups, so regions[0], Central, is
        // on the page ending in "__2_1.htm" and East on "__2_2.htm".
        for (size_t k = 0; k < regions.size(); ++k) {
            auto fields = split(regions[k], '|');
            const std::string& region = fields[0];
            std::string page = s.page(name + "__2_" + std::to_string(k + 1) + ".htm");
            std::string in_region = where + "and region = '" + region + "' ";
            // Year comes first although styles 3 and 4 do not show it in their detail rows: style
            // 0 needs it to find the group changes, and the others cut it off or skip it.
            auto detail = s.figures("year || '|' || product || '|' || qty || '|' || " + s.two_decimals("price"),
                                    in_region + "order by year, sale_id");
            auto years = s.figures("year || '|' || " + s.integer("sum(qty)") + " || '|' || " + s.integer("count(*)"),
                                   in_region + "group by year order by year");
            auto rows = row_texts(page);
            // Every page ends with the line of the region's summaries.
            EXPECT_TRUE(has_row(rows, "Region " + region + "|Sum of Qty|" + fields[1])) << join(rows);
            EXPECT_NE(page.find(">Region: " + region + "</A>"), std::string::npos) << "the breadcrumb";
            int tables = 0;
            for (const auto& y : years) {
                auto f = split(y, '|');
                int n = std::stoi(f[2]);
                // Rounds up for "rowpages=2": a year of 3 rows takes (3 + 1) / 2 = 2 tables, one
                // of 4 rows takes 5 / 2 = 2 as well. Adding this up per year fits styles 3 and 4,
                // where a new year starts a new table; style 0 is counted differently below.
                tables += (n + 1) / 2;
                if (style == 0 || style == 3 || style == 4) {
                    // The sum stands under Qty, the last column but one, so the expected row ends
                    // in '|' for the empty cell under Price.
                    std::string label = "Sum of Year " + f[0];
                    EXPECT_TRUE(has_row(rows, style == 0 ? label + "|" + f[1] + "|" : label + "|" + f[1] + "|"))
                        << y << "\n" << join(rows);
                }
                // Only Year is left for the master, as Region lies above the level style's first
                // level and shows in the breadcrumb. With a single column, the one-row layout of
                // style 3 and the row-per-column layout of style 4 give the same row text.
                if (style == 3 || style == 4) {
                    EXPECT_TRUE(has_row(rows, "Year|" + f[0])) << "the master";
                }
            }
            switch (style) {
            case 0: {
                // The year on the first row of its group, empty cells below it.
                std::vector<std::string> expected;
                // Starts empty, which equals no year, so the first row shows its year. It is not
                // reset every two rows: a group that runs on into the next table does not repeat
                // its year there.
                std::string last;
                for (const auto& d : detail) {
                    std::string year = d.substr(0, d.find('|'));
                    // The cut starts at the '|' itself, which leaves an empty first cell: after
                    // "2022|P|5|1.50", a second row "2022|Q|7|2.00" is expected as "|Q|7|2.00".
                    expected.push_back(year == last ? d.substr(d.find('|')) : d);
                    last = year;
                }
                EXPECT_EQ(plain_rows(page), expected);
                // Tables are filled across year changes here, so the count rounds up over the
                // whole region: 5 rows give (5 + 1) / 2 = 3 headings, however the rows are spread
                // over the years.
                EXPECT_EQ(count(page, ">Product</TH>"), static_cast<int>((detail.size() + 1) / 2));
                break;
            }
            case 3:
            case 4: {
                std::vector<std::string> expected;
                // The + 1 drops the year together with its '|', since the year stands in the
                // master and not in the detail table.
                for (const auto& d : detail) expected.push_back(d.substr(d.find('|') + 1));
                EXPECT_EQ(plain_rows(page), expected);
                EXPECT_EQ(count(page, ">Product</TH>"), tables) << "tables of at most two rows per group";
                break;
            }
            case 2:
                // A record table per row: the year, then each detail column with its label.
                EXPECT_EQ(count(page, ">Product</TH>"), static_cast<int>(detail.size()));
                // A product sold twice would be found through one record alone; it is the heading
                // count above that requires a record for each row.
                for (const auto& d : detail) {
                    auto f = split(d, '|');
                    EXPECT_TRUE(has_row(rows, "Product|" + f[1])) << d;
                }
                EXPECT_EQ(page.find("Sum of Year"), std::string::npos) << "no break summary rows";
                break;
            case 8:
                // Three labels a line, a new table after six.
                EXPECT_EQ(count(page, "<TD valign=TOP>"), static_cast<int>(detail.size()));
                // Lines round up to three labels each: 7 labels need (7 + 2) / 3 = 3 lines, the
                // third holding one label.
                EXPECT_EQ(count(page, "</TR>\n<TR><TD valign=TOP>"), static_cast<int>((detail.size() + 2) / 3));
                // 6 labels give 1 + 5 / 6 = 1 table, 7 give 1 + 6 / 6 = 2. The subtraction is
                // unsigned and would wrap at zero rows, but a region is in the list only if it has
                // at least one.
                EXPECT_EQ(count(page, "<TABLE CELLSPACING"), static_cast<int>(1 + (detail.size() - 1) / 6));
                EXPECT_EQ(page.find("Sum of Year"), std::string::npos) << "no break summary rows";
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelStyles, ::testing::Values("sqlite", "postgresql"));

// With "ntiers=1" the pages lie in a folder named after the output and
// carry the break values in their names; names that would be too long for
// the file system are shortened and stay unique; every name is listed for
// the registration and every link reaches its page.
TEST(LevelStyleNtier, FolderNamesFromValuesAndListedPages) {
    // Passing a configuration replaces the default argument as a whole, so its "AUDIT_LEVEL=1"
    // line has to be repeated here.
    DrillSession s("sqlite", "AUDIT_LEVEL=1\nUSE_COMM=Y\n");
    ASSERT_TRUE(s.ready());
    // The hex text of 200 zero bytes is 400 '0' characters, turned into 'x' and cut to 300. With
    // 'A' or 'B' appended, the two region values differ only in character 301, past any name
    // length allowed here, so cutting alone would make their file names equal.
    const std::string long_x = "substr(replace(hex(zeroblob(200)), '0', 'x'), 1, 300)";
    std::string reply = s.report(
        {"repfile=nt", "repstyle=12", "substyle=1;2|3", "ntiers=1", "startbrk=2;1;1",
         "startcol=Region;Year;Product;Qty",
         "startqry=select case region when 'East' then 'East / West & ?More' when 'West' then '100% \"W\"' "
         "when 'North' then " + long_x +
             " || 'A' when 'South' then " + long_x +
             " || 'B' else region end, year, product, qty from %T where sale_id <= 30 order by 1, 2, sale_id",
         "startfun=r_sum;4;1"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_NE(reply.find("/html/nt/nt.html"), std::string::npos) << "the first page, in the folder: " << reply;
    const std::string folder = s.home().file(s.folder() + "/nt");
    auto files = files_in(folder);
    // Each blank, slash, ampersand and question mark becomes one underscore: " / " gives three and
    // " & ?" gives four.
    EXPECT_TRUE(std::find(files.begin(), files.end(), "nt__Region_East___West____More.html") != files.end())
        << join(files);
    EXPECT_TRUE(std::find(files.begin(), files.end(), "nt__Region_Central.html") != files.end()) << join(files);
    // Percent sign and quotes stay in the file name and only the blank is replaced. This is the
    // name that needs escaping in its link, checked further down.
    EXPECT_TRUE(std::find(files.begin(), files.end(), "nt__Region_100%_\"W\".html") != files.end()) << join(files);
    int shortened = 0;
    for (const auto& f : files) {
        EXPECT_LE(f.size(), 255u) << f;
        // rfind with position 0 tests for a prefix. It picks out the pages of the two long values,
        // whose names must fill the limit exactly instead of being cut shorter.
        if (f.rfind("nt__Region_xxx", 0) == 0) {
            ++shortened;
            EXPECT_EQ(f.size(), 255u) << f;
        }
    }
    EXPECT_EQ(shortened, 2) << "two long values, two pages: " << join(files);
    EXPECT_EQ(files.size(), 6u) << join(files);  // the first page and five regions

    std::string first = s.home().read(s.folder() + "/nt/nt.html");
    int linked = 0;
    for (const auto& link : links(first)) {
        EXPECT_NE(link.find("/html/nt/"), std::string::npos) << link;
        // The link is decoded before the lookup because the file on disk has the raw characters:
        // "100%25_%22W%22" in the link is 100%_"W" in the folder.
        EXPECT_TRUE(s.home().exists(s.folder() + "/nt/" + url_decoded(link_file(link)))) << link;
        ++linked;
    }
    EXPECT_NE(first.find("/nt__Region_100%25_%22W%22.html\""), std::string::npos) << first;
    EXPECT_EQ(linked, 5);
    EXPECT_NE(first.find(">East / West &amp; ?More</A>"), std::string::npos) << "the value escaped in its link";
    // The level page names its group without a link.
    std::string east = s.home().read(s.folder() + "/nt/nt__Region_East___West____More.html");
    EXPECT_NE(east.find("<TH ALIGN=LEFT>Region East / West &amp; ?More</TH>"), std::string::npos) << east;
    EXPECT_EQ(links(east).size(), 0u) << east;

    // The description file lists every level page for the registration.
    auto listed = lines(s.home().read(s.folder() + "/nt.dsc"));
    // The list lies beside the "nt" folder, not in it, and has one name a line. It holds five of
    // the six pages; the first page is named in the reply instead.
    EXPECT_EQ(listed.size(), 5u) << join(listed);
    for (const auto& name : listed) EXPECT_TRUE(s.home().exists(s.folder() + "/nt/" + name)) << name;
    EXPECT_NE(reply.find("CEXOSQL> N=nt.html|;L="), std::string::npos) << reply;

    // The drill style with n-tier folders: detail pages named by both levels.
    reply = s.report({"repfile=nd", "repstyle=12", "substyle=1;2|5", "ntiers=1", "startbrk=2;1;1",
                      "startcol=Region;Year;Product;Qty",
                      "startqry=select region, year, product, qty from %T where sale_id <= 30 order by 1, 2, sale_id"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    // The name carries the values of both break levels, outer level first, where the region's own
    // page has only the first of them.
    std::string detail = s.home().read(s.folder() + "/nd/nd__Region_Central_Year_2022.html");
    auto expected = s.figures("product || '|' || qty", "where sale_id <= 30 and region = 'Central' and year = 2022 "
                                                       "order by sale_id");
    EXPECT_EQ(plain_rows(detail), expected);
    std::string region_page = s.home().read(s.folder() + "/nd/nd__Region_Central.html");
    for (const auto& link : links(region_page))
        EXPECT_TRUE(s.home().exists(s.folder() + "/nd/" + link_file(link))) << link;
    EXPECT_NE(region_page.find("TARGET=\"_blank\""), std::string::npos);
}

// Without n-tier folders the breadcrumbs link back to the pages that hold
// the upper groups; style 5 without n-tier folders is the plain drill-down.
TEST(LevelStyleNames, BreadcrumbsLinkBackToTheirPages) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    const std::string where = "where sale_id <= 40 ";
    std::string reply = s.report({"repfile=bc", "repstyle=12", "substyle=1;3|0", "startbrk=3;1;1;1",
                                  "startcol=Region;Year;Product;Qty",
                                  "startqry=select region, year, product, qty from %T " + where +
                                      "order by region, year, product, sale_id"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    auto pairs = s.figures("region || '|' || year", where + "group by region, year order by region, year");
    auto regions = s.figures("region", where + "group by region order by region");
    // Level-3 pages are numbered through the whole report and do not start again at 1 for each
    // region, so the index in the sorted pairs gives the page number directly.
    for (size_t j = 0; j < pairs.size(); ++j) {
        auto f = split(pairs[j], '|');
        // The region is always found, since both lists come from the same filter. Its index gives
        // the parent page: a pair of the second region has k = 1 and links to "bc__2_2.htm".
        size_t k = std::find(regions.begin(), regions.end(), f[0]) - regions.begin();
        std::string page = s.page("bc__3_" + std::to_string(j + 1) + ".htm");
        auto l = links(page);
        ASSERT_EQ(l.size(), 1u) << page;
        // A breadcrumb names the group of its page but leads to the page that lists it: "Year:
        // ..." goes to the region's page, and "Region: ..." on that page goes to "bc.html".
        EXPECT_EQ(link_file(l[0]), "bc__2_" + std::to_string(k + 1) + ".htm") << pairs[j];
        EXPECT_NE(page.find(">Year: " + f[1] + "</a>"), std::string::npos) << page;
    }
    for (size_t k = 0; k < regions.size(); ++k) {
        std::string page = s.page("bc__2_" + std::to_string(k + 1) + ".htm");
        EXPECT_NE(page.find(">Region: " + regions[k] + "</a>"), std::string::npos) << page;
        EXPECT_EQ(link_file(links(page).at(0)), "bc.html");
    }
    // No page may follow the last pair, so the number of level-3 pages is exact.
    EXPECT_FALSE(s.exists("bc__3_" + std::to_string(pairs.size() + 1) + ".htm"));

    // Two summaries in the first page's header: the report sums under them;
    // a formula of the level above the substyle level closes its pages' line.
    reply = s.report({"repfile=cl", "repstyle=12", "substyle=1;2|3", "startbrk=2;1;1",
                      "startcol=Region;Year;Product;Qty",
                      "startqry=select region, year, product, qty from %T " + where + "order by region, year",
                      "startfun=r_sum;4;1;r_count;4;1;r_formula=r_sum4/r_count4;3;1;r_sum;4;0",
                      "slabel=null;null;Mean;null"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    auto total = s.figures(s.integer("sum(qty)"), where);
    std::string cl = s.page("cl.html");
    // The first page's columns are region, count, sum and mean. The empty cells keep the total
    // under the sum: label, nothing under count, total, nothing under mean.
    EXPECT_TRUE(has_row(colour_rows(cl), "Report Sum||" + total.at(0) + "|")) << join(colour_rows(cl));
    // The count comes before the sum, although "startfun" names the sum first. The factor 1.0
    // forces a fractional division, as SQLite divides integers to an integer: 7 / 2 is 3, but 7 *
    // 1.0 / 2 prints as 3.50.
    auto means = s.figures("region || '|' || count(qty) || '|' || sum(qty) || '|' || printf('%.2f', sum(qty) * 1.0 / "
                           "count(qty))",
                           where + "group by region order by region");
    EXPECT_EQ(plain_rows(cl), means);
    // Field 3 is the mean of the first region, whose page is number 1. The label "Mean" is the
    // third entry of "slabel", matching the formula's place as third function.
    auto first_mean = split(means.at(0), '|');
    std::string level2 = s.page("cl__2_1.htm");
    EXPECT_NE(level2.find("<TH ALIGN=LEFT>Mean</TH><TH ALIGN=RIGHT>" + first_mean[3] + "</TH>"), std::string::npos)
        << level2;

    reply = s.report({"repfile=pd", "repstyle=12", "substyle=1;2|5", "startbrk=2;1;1", "startcol=Region;Year;Qty",
                      "startqry=select region, year, qty from %T " + where + "order by region, year"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_TRUE(s.exists("pd__2_1.htm"));
    EXPECT_TRUE(s.exists("pd__0_1.htm"));
}

}  // namespace
}  // namespace drilltest
