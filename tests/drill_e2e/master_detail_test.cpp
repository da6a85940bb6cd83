// The master/detail report through the real report server: both master
// layouts and summary layouts with figures from the database, paging with
// the master repeated, one-page mode and the one-row rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drill_session.h"
#include "page_rows.h"

namespace drilltest {
namespace {

bool has_row(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

std::string join(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += r + "\n";
    return out;
}

class MasterDetail : public ::testing::TestWithParam<std::string> {};

// Style 3 puts the master in one row, style 4 one row per column; with
// "onebrkline=1" each group ends with its summary rows, with 0 with one row
// per function; the report summaries close the page.
TEST_P(MasterDetail, MasterLayoutsAndSummaryLayoutsMatchTheDatabase) {
    DrillSession s(GetParam());
    ASSERT_TRUE(s.ready());
    const std::string query =
        "startqry=select region, year, product, qty, price from %T where sale_id <= 60 order by region, year, "
        "sale_id";
    auto by_region = s.figures("region || '|' || " + s.integer("sum(qty)") + " || '|' || " +
                                   s.two_decimals("avg(price)"),
                               "where sale_id <= 60 group by region order by region");
    auto by_year = s.figures("region || '|' || year || '|' || " + s.integer("sum(qty)"),
                             "where sale_id <= 60 group by region, year order by region, year");
    auto total = s.figures(s.integer("sum(qty)"), "where sale_id <= 60");
    for (int style : {3, 4}) {
        for (int onebrkline : {1, 0}) {
            std::string name = "md" + std::to_string(style) + std::to_string(onebrkline);
            SCOPED_TRACE(name);
            std::string reply = s.report({"repfile=" + name, "repstyle=" + std::to_string(style), query,
                                          "startcol=Region;Year;Product;Qty;Price", "startbrk=2;1;1",
                                          "startfun=r_sum;4;1;r_avg;5;1;r_sum;4;2;r_sum;4;0",
                                          "onebrkline=" + std::to_string(onebrkline), "rowpages=1000"});
            EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
            std::string page = s.page(name + ".html");
            auto rows = row_texts(page);
            for (const auto& y : by_year) {
                std::string region = y.substr(0, y.find('|'));
                std::string rest = y.substr(y.find('|') + 1);
                std::string year = rest.substr(0, rest.find('|')), sum = rest.substr(rest.find('|') + 1);
                if (style == 3) {
                    EXPECT_TRUE(has_row(rows, "Region|" + region + "|Year|" + year)) << y;
                } else {
                    EXPECT_TRUE(has_row(rows, "Region|" + region)) << y;
                    EXPECT_TRUE(has_row(rows, "Year|" + year)) << y;
                }
                // The sum on the second detail column: a one-column label.
                std::string label = "Sum of Year " + year;
                EXPECT_TRUE(has_row(rows, onebrkline ? label + "|" + sum + "|" : label + "|" + sum))
                    << y << "\n" << join(rows);
            }
            for (const auto& r : by_region) {
                std::string region = r.substr(0, r.find('|'));
                std::string rest = r.substr(r.find('|') + 1);
                std::string sum = rest.substr(0, rest.find('|')), avg = rest.substr(rest.find('|') + 1);
                EXPECT_TRUE(has_row(rows, onebrkline ? "Sum of Region " + region + "|" + sum + "|"
                                                     : "Sum of Region " + region + "|" + sum))
                    << r;
                EXPECT_TRUE(has_row(rows, "Average of Region " + region + "|" + avg)) << r << "\n" << join(rows);
            }
            EXPECT_TRUE(has_row(rows, "Report Sum|" + total.at(0) + "|")) << join(rows);
            // Every detail row is in its group's detail table; one-row-per-function
            // summaries are plain rows too: one per year group, two more per region.
            size_t function_rows = onebrkline ? 0 : by_year.size() + 2 * by_region.size();
            EXPECT_EQ(plain_rows(page).size(), 60u + function_rows);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, MasterDetail, ::testing::Values("sqlite", "postgresql"));

TEST(MasterDetailPages, PagingRepeatsTheMasterAndOnePageModeSplitsTables) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    // Five rows of one master at two rows a page: pages 1, 2 and 3, each
    // starting with the master; the last one copied to the fixed name.
    std::string reply = s.report({"repfile=pg", "repstyle=3", "startbrk=1;1", "startcol=Region;Product;Qty",
                                  "startqry=select region, product, qty from %T where region = 'North' and "
                                  "sale_id <= 25 order by sale_id",
                                  "rowpages=2"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    for (const char* file : {"pg.html", "pg__1.htm", "pg__2.htm"}) {
        std::string page = s.page(file);
        EXPECT_TRUE(has_row(colour_rows(page), "Region|North")) << file;
    }
    EXPECT_EQ(plain_rows(s.page("pg.html")).size(), 2u);
    EXPECT_NE(s.page("pg.html").find("<TH ALIGN=LEFT WIDTH=300>Product</TH>"), std::string::npos)
        << "the first detail column lines up under the master";
    EXPECT_EQ(plain_rows(s.page("pg__2.htm")).size(), 1u);
    EXPECT_FALSE(s.exists("pg__3.htm"));
    EXPECT_EQ(s.page("pg__last.htm"), s.page("pg__2.htm"));

    // One-page mode: a master of 7 rows in tables of 3, 3 and 1, one file.
    reply = s.report({"repfile=op", "repstyle=4", "startbrk=1;1", "startcol=Region;Product;Qty",
                      "startqry=select region, product, qty from %T where region = 'North' and sale_id <= 35 "
                      "order by sale_id",
                      "onepage=3"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    std::string one = s.page("op.html");
    EXPECT_EQ(count(one, ">Product</TH>"), 3) << one;
    EXPECT_EQ(count(one, "<TH ALIGN=LEFT>Region</TH>"), 1) << "the master once";
    EXPECT_FALSE(s.exists("op__1.htm"));

    // Without break levels: a plain detail table split per page.
    reply = s.report({"repfile=nb", "repstyle=3", "startcol=Product;Qty",
                      "startqry=select product, qty from %T where sale_id <= 5 order by sale_id", "rowpages=2"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_EQ(plain_rows(s.page("nb.html")).size(), 2u);
    EXPECT_EQ(plain_rows(s.page("nb__2.htm")).size(), 1u);
    EXPECT_EQ(s.page("nb.html").find("<TH ALIGN=LEFT>Product</TH><TD"), std::string::npos) << "no master table";

    // No row: a heading over all columns and one row of empty cells.
    reply = s.report({"repfile=em", "repstyle=3", "startbrk=1;1", "startcol=Region;Qty",
                      "startqry=select region, qty from %T where 1 = 0"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_EQ(plain_rows(s.page("em.html")), std::vector<std::string>{"|"});
}

TEST(MasterDetailPages, OneRowShowsNoAverageMaximumOrMinimum) {
    DrillSession s("sqlite");
    ASSERT_TRUE(s.ready());
    std::string reply = s.report({"repfile=or", "repstyle=3", "startbrk=1;1", "startcol=Region;Qty;Price",
                                  "startqry=select region, qty, price from %T where sale_id = 1",
                                  "startfun=r_sum;2;1;r_count;2;1;r_avg;3;1;r_max;3;1;r_min;3;1;r_avg;3;0",
                                  "onebrkline=0"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    auto rows = row_texts(s.page("or.html"));
    auto one = s.figures(s.integer("qty"), "where sale_id = 1");
    EXPECT_TRUE(has_row(rows, "Sum of Region South  " + one.at(0))) << join(rows);
    EXPECT_TRUE(has_row(rows, "Count of Region South  1")) << join(rows);
    for (const char* word : {"Average", "Maximum", "Minimum"})
        EXPECT_TRUE(has_row(rows, std::string(word) + " of Region South|")) << word << "\n" << join(rows);
    EXPECT_TRUE(has_row(rows, "Report Average|")) << join(rows);
}

}  // namespace
}  // namespace drilltest
