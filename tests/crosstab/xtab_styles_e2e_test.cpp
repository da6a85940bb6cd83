// Crosstab report styles and outputs through the real server: paging, CSV,
// master/detail blocks, drill-down and n-tier level pages, the crosstab
// without row axis, the XML document, the marked table, the data file, and
// the refusals with their exact messages.
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "crosstab/xtab_support.h"

namespace {

using namespace xtabtest;

// Builds the line list of one crosstab request: axis1 goes down the page, axis3 across, and an
// empty axis1 leaves out the row axis. The first name in axis2 is a heading, so this list has two
// measures. The settings follow the axes, so a second axis2 line passed there takes the place of
// the default one, as the refusal for too many measures needs.
std::vector<std::string> block(const std::string& name, const std::string& sql, const std::string& axis1,
                               const std::string& axis3, std::vector<std::string> settings) {
    std::vector<std::string> lines = {"cross-start", "repfile=" + name, "startqry=" + sql, "axis1=" + axis1,
                                      "axis3=" + axis3, "axis2=Measures;Qty;Price"};
    lines.insert(lines.end(), settings.begin(), settings.end());
    lines.push_back("cross-end");
    return lines;
}

// The order by sale_id fixes the order in which regions, products and years first appear. The
// expected lists use order by min(sale_id) to get that same order, so the two must change
// together.
const std::string kSalesSql = "select region, product, year, qty, price from sales order by sale_id";

// Counts occurrences by restarting the search one character after each hit, so overlapping matches
// count too: "aa" is found twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Region-year sums as the database computes them, "qty|price" texts.
std::map<std::pair<std::string, std::string>, Row> region_year(Session& s) {
    std::map<std::pair<std::string, std::string>, Row> out;
    // Both sums pass through fixed2, because the page shows two decimals while the database may
    // print a whole number without them. The value is a two-cell Row that can be appended straight
    // to an expected page row.
    for (auto& r : s.query("select region, year, sum(qty), sum(price) from sales group by region, year;"))
        out[{r[0], r[1]}] = {fixed2(std::stod(r[2])), fixed2(std::stod(r[3]))};
    return out;
}

// Runs the same crosstab twice, first cut into pages of ten rows and then as one CSV file, and
// checks the CSV header and grand total against SQL figures.
TEST(CrosstabStyles, PlainPagingAndCsv) {
    Session s(Backend::sqlite);
    // 5 regions by 8 products: 40 rows, a page break pending after every 10.
    std::string reply = s.block(block("xpg", kSalesSql, "region;product", "year",
                                      {"measumm=1|1;1|1", "startbrk=1;1", "rowpages=10"}));
    // The reply announces one file although several pages are written; the others are checked on
    // disk.
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    for (const char* f : {"xpg.html", "xpg__1.htm", "xpg__2.htm", "xpg__3.htm", "xpg__last.htm"})
        EXPECT_TRUE(s.crosstab_exists(f)) << f;
    // Forty rows at ten a page need three breaks between pages. The fourth falls due after row 40,
    // where nothing is left to print, so it must not create a file.
    EXPECT_FALSE(s.crosstab_exists("xpg__4.htm")) << "no page is opened after the last row";
    // The last page exists under two names, and both must hold the same text.
    EXPECT_EQ(s.crosstab_file("xpg__last.htm"), s.crosstab_file("xpg__3.htm"));
    // The year headings span two columns, one for each measure, so finding that span on a
    // follow-on page shows that the header was repeated there.
    EXPECT_NE(s.crosstab_file("xpg__1.htm").find("COLSPAN=2>"), std::string::npos) << "each page has the header";

    reply = s.block(block("xcsv", kSalesSql, "region;product", "year",
                          {"measumm=1|1;1|1", "startbrk=1;1", "repstyle=1"}));
    EXPECT_NE(reply.find("xcsv.csv"), std::string::npos) << reply;
    // split_lines cuts at "|" and not at commas, so each CSV line arrives as a single cell and is
    // compared whole through index 0.
    auto lines = split_lines(s.crosstab_file("xcsv.csv"));
    // Two header lines, 40 region and product rows, 5 region totals and 1 grand total make 48
    // lines.
    ASSERT_EQ(lines.size(), 2u + 40 + 5 + 1);
    auto years = s.query("select year from sales group by year order by min(sale_id);");
    // The lone comma plus the comma before the first year leave two empty cells above region and
    // product. With a single year Y the line would be ",,Y,Y,Grand Total Qty,Grand Total Price".
    std::string header = ",";
    for (auto& y : years) header += "," + y[0] + "," + y[0];
    header += ",Grand Total Qty,Grand Total Price";
    EXPECT_EQ(lines[0][0], header);
    auto all = s.query("select sum(qty), sum(price) from sales;").at(0);
    auto by_year = s.query("select year, sum(qty), sum(price) from sales group by year order by min(sale_id);");
    // The trailing comma keeps the product cell empty, so the figures line up with the year
    // columns.
    std::string grand = "Grand Total,";
    for (auto& y : by_year) grand += "," + fixed2(std::stod(y[1])) + "," + fixed2(std::stod(y[2]));
    grand += "," + fixed2(std::stod(all[0])) + "," + fixed2(std::stod(all[1]));
    EXPECT_EQ(lines.back()[0], grand);
}

// Style 3 prints one block per region. The test checks that each region heads exactly one block
// and that the block's total row agrees with the database.
TEST(CrosstabStyles, MasterDetailBlocks) {
    Session s(Backend::sqlite);
    s.block(block("xmd", kSalesSql, "region;product", "year", {"measumm=1|1;1|1", "startbrk=1;1", "repstyle=3"}));
    std::string page = s.crosstab_file("xmd.html");
    auto regions = s.query("select region from sales group by region order by min(sale_id);");
    for (auto& r : regions)
        EXPECT_EQ(count(page, "<TH ALIGN=LEFT>region</TH><TH ALIGN=LEFT>" + r[0] + "</TH>"), 1) << r[0];
    // The break rows under each block hold the region's sums by year.
    auto sums = region_year(s);
    auto years = s.query("select year from sales group by year order by min(sale_id);");
    // Counts the total rows that were compared; without it the loop would also pass on a page that
    // has none.
    int checked = 0;
    for (const auto& row : page_rows(page)) {
        // rfind with position 0 is a prefix test, so detail rows and the grand total row are
        // passed over.
        if (row.empty() || row[0].rfind("Total of ", 0) != 0) continue;
        // Nine is the length of "Total of ", which leaves the bare region name as the map key.
        std::string region = row[0].substr(9);
        // Holds the label and then qty and price for each year. The comparison takes that many
        // leading cells of the page row; the min keeps the range inside a shorter row, which then
        // fails on its length instead of being read past its end.
        Row expected = {row[0]};
        for (auto& y : years) {
            // at() throws when a region has no sales in some year, so the test relies on demo data
            // that fills every region and year pair.
            auto& c = sums.at({region, y[0]});
            expected.insert(expected.end(), c.begin(), c.end());
        }
        // The total columns are checked by the totals tests.
        EXPECT_EQ(Row(row.begin(), row.begin() + std::min(row.size(), expected.size())), expected);
        ++checked;
    }
    EXPECT_EQ(checked, 5);
}

// Checks the two ways to spread regions over linked pages: style 5 with numbered detail pages, and
// ntiers=1 with pages named after the region value.
TEST(CrosstabStyles, DrillDownAndNtierLevelPages) {
    Session s(Backend::sqlite);
    auto sums = region_year(s);
    auto regions = s.query("select region from sales group by region order by min(sale_id);");
    auto years = s.query("select year from sales group by year order by min(sale_id);");
    std::string reply = s.block(block("xdr", kSalesSql, "region;product", "year",
                                      {"measumm=1|1;1|1", "startbrk=1;1", "repstyle=5"}));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    // The main page: one link row per region holding the region's sums.
    std::string main = s.crosstab_file("xdr.html");
    int checked = 0;
    for (const auto& row : page_rows(main)) {
        if (row.empty()) continue;
        // Looks the row up by its first cell. page_rows has already removed the link tags, so the
        // cell is the plain region name, and the index found here gives the number of the detail
        // page.
        for (size_t i = 0; i < regions.size(); ++i) {
            if (row[0] != regions[i][0]) continue;
            Row expected = {row[0]};
            for (auto& y : years) {
                auto& c = sums.at({row[0], y[0]});
                expected.insert(expected.end(), c.begin(), c.end());
            }
            EXPECT_EQ(Row(row.begin(), row.begin() + std::min(row.size(), expected.size())), expected);
            // Page numbers start at 1 and follow the order of first appearance: the region at
            // index 0 links to xdr__1_1.htm, the one at index 4 to xdr__1_5.htm.
            EXPECT_NE(main.find("xdr__1_" + std::to_string(i + 1) + ".htm"), std::string::npos) << row[0];
            ++checked;
        }
    }
    // All five regions must have been matched, otherwise the comparisons inside the loop might not
    // have run.
    EXPECT_EQ(checked, 5);
    // One detail page per region, each ending with the region's summary row.
    for (size_t i = 0; i < regions.size(); ++i) {
        // Uses the same index to number rule as the links above, so a link that leads to another
        // region's page shows up here as a wrong total label.
        std::string detail = s.crosstab_file("xdr__1_" + std::to_string(i + 1) + ".htm");
        EXPECT_NE(detail.find("Total of " + regions[i][0]), std::string::npos) << i;
        // The breadcrumb leads back to the main page.
        EXPECT_NE(detail.find("xdr.html\" >region: " + regions[i][0] + "</a></TH></TR>"), std::string::npos) << detail;
    }
    // Five regions give pages 1 to 5; a sixth would mean that a page was opened after the last
    // region.
    EXPECT_FALSE(s.crosstab_exists("xdr__1_6.htm"));

    // The level pages go into a folder named after the report, and their names carry the axis name
    // and its value instead of a number.
    reply = s.block(block("xnt", kSalesSql, "region;product", "year", {"measumm=1|1;1|1", "startbrk=1;1", "ntiers=1"}));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    for (auto& r : regions) {
        EXPECT_TRUE(s.crosstab_exists("xnt/xnt__region_" + r[0] + ".html")) << r[0];
        EXPECT_NE(s.crosstab_file("xnt/xnt__region_" + r[0] + ".html")
                      .find("<TH ALIGN=LEFT>region</TH><TH ALIGN=LEFT>" + r[0] + "</TH></TR>"),
                  std::string::npos);
    }
}

// Here measumm is "1;1" where the working drill-down uses "1|1;1|1". The part after the bar asks
// for the vertical summary that fills the main page's link rows, so without it the request must be
// refused with this exact text.
TEST(CrosstabStyles, DrillDownWithoutVerticalSummaryIsRefused) {
    Session s(Backend::sqlite);
    std::string reply =
        s.block(block("xdv", kSalesSql, "region;product", "year", {"measumm=1;1", "startbrk=1;1", "repstyle=5"}));
    EXPECT_NE(reply.find("Error: VEXO-0841: Please note that a drill-down or N-tier report requires a vertical "
                         "summary for measure fields."),
              std::string::npos)
        << reply;
}

// With an empty axis1 the measures themselves become the rows: one row for Qty and one for Price,
// with the regions and a grand total across.
TEST(CrosstabStyles, ColumnOnlyCrosstab) {
    Session s(Backend::sqlite);
    std::string reply = s.block(block("xco", "select region, qty, price from sales order by sale_id", "", "region",
                                      {"measumm=1;1"}));
    EXPECT_NE(reply.find("xco.html"), std::string::npos) << reply;
    auto rows = page_rows(s.crosstab_file("xco.html"));
    auto by_region = s.query("select region, sum(qty), sum(price) from sales group by region order by min(sale_id);");
    auto all = s.query("select sum(qty), sum(price) from sales;").at(0);
    // The header starts with an empty cell because the measure names stand below it in the first
    // column.
    Row header = {""}, qty = {"Qty"}, price = {"Price"};
    for (auto& r : by_region) {
        header.push_back(r[0]);
        qty.push_back(fixed2(std::stod(r[1])));
        price.push_back(fixed2(std::stod(r[2])));
    }
    header.push_back("Grand Total");
    qty.push_back(fixed2(std::stod(all[0])));
    price.push_back(fixed2(std::stod(all[1])));
    // Stops the test before the indexes counted back from the end could wrap around on a page with
    // too few rows.
    ASSERT_GE(rows.size(), 4u);
    // Rows are addressed from the end, so whatever the page prints above the table header does not
    // shift the comparison.
    EXPECT_EQ(rows[rows.size() - 3], header);
    EXPECT_EQ(rows[rows.size() - 2], qty);
    EXPECT_EQ(rows[rows.size() - 1], price);

    // Master/detail with two column dimensions: a block per region and "ALL".
    s.block(block("xcm", "select region, year, qty, price from sales order by sale_id", "", "region;year",
                  {"measumm=1;1", "repstyle=3"}));
    std::string page = s.crosstab_file("xcm.html");
    // Five regions plus the "ALL" block make six headings.
    EXPECT_EQ(count(page, "<TH ALIGN=LEFT>region</TH>"), 6);
    EXPECT_NE(page.find("<TH ALIGN=LEFT>region</TH><TH ALIGN=LEFT>ALL</TH>"), std::string::npos);
    auto by_year = s.query("select year, sum(qty) from sales group by year order by min(sale_id);");
    // Expected Qty row of the "ALL" block: the label, one sum per year over all regions, then the
    // overall sum already fetched above.
    Row all_qty = {"Qty"};
    for (auto& y : by_year) all_qty.push_back(fixed2(std::stod(y[1])));
    all_qty.push_back(fixed2(std::stod(all[0])));
    // Cutting the page at the "ALL" heading keeps the region blocks out of the search. The cut
    // falls inside a heading cell, which does no harm because page_rows skips text up to the next
    // cell or row end.
    auto md_rows = page_rows(page.substr(page.find(">ALL<")));
    bool found = false;
    for (auto& r : md_rows) found = found || r == all_qty;
    EXPECT_TRUE(found) << "the ALL block sums each year over the regions";
}

TEST(CrosstabStyles, XmlDocumentWithHostileValues) {
    Session s(Backend::sqlite);
    // The values contain markup characters, both kinds of quote and the semicolon that separates
    // fields in the data file. The last two rows share one row and column pair, so their 3 and 4
    // must come out added as 7.
    s.sql_exec("create table hostile (r text, c text, v integer);"
               "insert into hostile values ('a<b>', 'x&y', 1), ('a<b>', 'q\"''z', 2), ('sem;i', 'x&y', 3),"
               "('sem;i', 'x&y', 4);");
    std::string reply = s.block({"cross-start", "repfile=xml1", "startqry=select r, c, v from hostile",
                                 "axis1=r", "axis3=c", "axis2=M;V<&>", "out_type=11", "cross-end"});
    EXPECT_NE(reply.find("xml1.xml"), std::string::npos) << reply;
    // A real XML parser reads the document, so a badly escaped character fails the parse itself.
    // The Dim attribute of a Cell is used as an index into the list of column values, which ties
    // every figure back to its column.
    std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "d = E.parse(sys.argv[1]).getroot()\n"
        "print(d.find('.//Measure/Header').text.strip())\n"
        "cols = [b.get('Value') for b in d.find('.//XDimension').iter('Break')]\n"
        "for b in d.find('.//YDimension').iter('Break'):\n"
        "    for c in b.iter('Cell'):\n"
        "        print(b.get('Value') + '|' + cols[int(c.get('Dim'))] + '|' + c.text)\n";
    auto out = vexotest::run_program("/usr/bin/python3", {"-c", script,
                                                          s.home().file("morvelta/user/scott/crosstab/xml1.xml")});
    // Three of the four possible pairs are listed: "sem;i" never occurs with the quoted column
    // value, so no Cell is expected for it. Figures carry six decimals here, unlike the two on the
    // HTML pages.
    EXPECT_EQ(out.out, "V<&>\na<b>|x&y|1.000000\na<b>|q\"'z|2.000000\nsem;i|x&y|7.000000\n");
}

// Style 14 writes the fetched rows as a flat table whose header cells are marked as row, column or
// data field. The value stays "1" without decimals, and the text "<b>" must be escaped so that it
// is not taken for a tag.
TEST(CrosstabStyles, MarkedTableStyle14) {
    Session s(Backend::sqlite);
    s.sql_exec("create table marked (r text, c text, v integer); insert into marked values ('<b>', 'x', 1);");
    std::string reply = s.block({"cross-start", "repfile=xmt", "startqry=select r, c, v from marked", "axis1=r",
                                 "axis3=c", "axis2=M;V", "repstyle=14", "cross-end"});
    // The reply still says htmlfile= although the table is stored under an .xls name.
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    std::string page = s.crosstab_file("xmt.xls");
    EXPECT_NE(page.find("<TABLE CROSSTAB BORDER><TR BGCOLOR=cccccc>\n<TH ROWFIELD ALIGN=LEFT>r</TH>"
                        "<TH COLFIELD ALIGN=LEFT>c</TH><TH DATAFIELD ALIGN=RIGHT>V</TH></TR>\n"
                        "<TR><TD>&lt;b&gt;</TD><TD>x</TD><TD>1</TD></TR>\n</TABLE>\n"),
              std::string::npos)
        << page;
}

TEST(CrosstabStyles, DataFileMissingValuesAndZeroRows) {
    Session s(Backend::sqlite);
    // The rows cover a null measure, a null and a blank axis value, padded digits, a semicolon
    // inside a value, and one repeated pair (A, p, x) whose figures have to be added.
    s.sql_exec("create table gaps (r text, s text, c text, v integer, w text);"
               "insert into gaps values ('A', 'p', 'x', 1, ' 10 '), ('A', 'q', 'y', NULL, '20'),"
               "('B', 'p', 'x', 3, NULL), (NULL, 'p', 'y', 4, '1;2'), ('A', 'p', 'x', 5, '50'),"
               "('  ', 'p', 'x', 6, '60');");
    const std::string sql = "select r, s, c, v, w from gaps order by rowid";
    s.block(block("xgap", sql, "r;s", "c", {}));
    // In the data file a null measure becomes 0, a null or blank axis value becomes NULL, outer
    // blanks are trimmed, and a semicolon within a value is written as &semi so that it does not
    // split the field.
    EXPECT_EQ(s.home().read("morvelta/tmp/xgap.rdb"),
              "A;p;x;1;10\nA;q;y;0;20\nB;p;x;3;0\nNULL;p;y;4;1&semi2\nA;p;x;5;50\nNULL;p;x;6;60\n");
    // Rows: A p, A q, B p, NULL p (B q and NULL q hold no cell).
    auto rows = page_rows(s.crosstab_file("xgap.html"));
    // No measumm is given, so no total rows follow and the last four rows are the whole body. The
    // first shows 1+5=6 and 10+50=60. A null measure shows as 0.00, while a pair that was never
    // fetched stays empty. The text "1;2" counts as 1.00.
    std::vector<Row> body(rows.end() - 4, rows.end());
    EXPECT_EQ(body, (std::vector<Row>{{"A", "p", "6.00", "60.00", "", ""},
                                      {"A", "q", "", "", "0.00", "20.00"},
                                      {"B", "p", "3.00", "0.00", "", ""},
                                      {"NULL", "p", "6.00", "60.00", "4.00", "1.00"}}));

    // Missing cells shown as 0; rows without cells shown.
    s.block(block("xgz", sql, "r;s", "c", {"nullzero=1", "diszero=1"}));
    rows = page_rows(s.crosstab_file("xgz.html"));
    // With diszero=1 the body grows from four rows to six, which is three r values by two s
    // values: B q and NULL q now appear, filled with zeros through nullzero=1.
    body.assign(rows.end() - 6, rows.end());
    EXPECT_EQ(body, (std::vector<Row>{{"A", "p", "6.00", "60.00", "0.00", "0.00"},
                                      {"A", "q", "0.00", "0.00", "0.00", "20.00"},
                                      {"B", "p", "3.00", "0.00", "0.00", "0.00"},
                                      {"B", "q", "0.00", "0.00", "0.00", "0.00"},
                                      {"NULL", "p", "6.00", "60.00", "4.00", "1.00"},
                                      {"NULL", "q", "0.00", "0.00", "0.00", "0.00"}}));
}

// Sends requests that must be refused, each with its exact message, then two that must run. They
// share one session, so the server has to accept the next block after every refusal.
TEST(CrosstabStyles, RefusalsAndLimits) {
    Session s(Backend::sqlite);
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    };
    // Builds one heading and m0 to m15, sixteen measures, which is one above the limit named in
    // the message.
    std::string measures = "axis2=M";
    for (int i = 0; i < 16; ++i) measures += ";m" + std::to_string(i);
    // The limit on dimensions counts both axes together: four names down and four across give 8,
    // above the allowed 7.
    std::vector<Case> cases = {
        {block("e1", kSalesSql, "region", "year", {"out_type=12"}),
         "Error: VEXO-1155: Column based XML is not supported in Crosstab\n"},
        {block("e2", "select region, year, qty from sales where 1 = 0", "region", "year", {}),
         "Error: VEXO-0328: Query returns no row, can't generate crosstab report\n"},
        {block("e3", "delete from sales", "region", "year", {}),
         "Error: VEXO-0372: Invalid SQL statement! only select allow here\n"},
        {block("e4", kSalesSql, "region", "year", {measures}), "Error: VEXO-0837: Too many measures: 16, Max=15\n"},
        {block("e5", kSalesSql, "a;b;c;d", "e;f;g;h", {}),
         "Error: VEXO-0838: Too many dimension columns: 8, we spport at most 7\n"},
    };
    for (const auto& c : cases) {
        std::string reply = s.block(c.lines);
        EXPECT_NE(reply.find(c.message), std::string::npos) << reply;
        // A refusal must not announce an output file as well.
        EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    }
    // "row_num=" stops the fetch.
    s.block(block("e6", kSalesSql, "region;product", "year", {"row_num=10"}));
    // The data file has one line per fetched row, so ten lines show where the fetch stopped. The
    // rows also have to be there still after the refused delete statement above.
    EXPECT_EQ(split_lines(s.home().read("morvelta/tmp/e6.rdb")).size(), 10u);
    // Without column axis the block runs as a report of the row dimensions and measures.
    std::string reply = s.block({"cross-start", "repfile=e7",
                                 "startqry=select region, sum(qty) from sales group by region order by 1",
                                 "axis1=region", "axis3=", "axis2=M;Qty", "cross-end"});
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_NE(s.crosstab_file("e7.html").find(">Qty<"), std::string::npos);
}

}  // namespace

namespace {

// Two runs over one small table: the first checks sorting, zero filling and a formula measure, the
// second the trace file.
TEST(CrosstabStyles, NullZeroSettingSortedValuesAndTrace) {
    Session s(Backend::sqlite, "SET_NULL_ZERO=Y\n");
    s.sql_exec("create table few (r text, c text, v integer, w integer);"
               "insert into few values ('b', 'x', 1, 2), ('a', 'y', 3, 4), ('c', 'x', 5, 6);");
    s.block({"cross-start", "repfile=xnz", "startqry=select r, c, v, w from few", "axis1=r", "axis3=c", "axis2=M;V;W",
             "flabel=Sum", "formula=m1+m2", "dimfmt=1|2", "cross-end"});
    auto rows = page_rows(s.crosstab_file("xnz.html"));
    // The rows were inserted as b, a, c and are expected as c, b, a. Each row has V, W and the
    // formula for x and then for y, so row c reads 5, 6 and 5+6=11, with no formula result under
    // y.
    std::vector<Row> body(rows.end() - 3, rows.end());
    // Rows sorted descending by text; a missing base cell shows 0, a missing
    // formula cell stays empty.
    EXPECT_EQ(body, (std::vector<Row>{{"c", "5.00", "6.00", "11.00", "0.00", "0.00", ""},
                                      {"b", "1.00", "2.00", "3.00", "0.00", "0.00", ""},
                                      {"a", "0.00", "0.00", "", "3.00", "4.00", "7.00"}}));

    s.block({"cross-start", "repfile=xtr", "startqry=select r, c, v from few", "axis1=r", "axis3=c", "axis2=M;V",
             "out_type=11", "cross-end"});
    // The trace lands in the server's working folder, the parent of its home.
    std::string trace_path = std::filesystem::path(s.home().path()).parent_path().string() + "/test.out";
    std::ifstream trace_file(trace_path);
    std::string trace((std::istreambuf_iterator<char>(trace_file)), std::istreambuf_iterator<char>());
    // The trace must begin with the counts of this request: one row dimension, one column
    // dimension, two together. If the file cannot be opened, the text is empty and the check
    // fails.
    EXPECT_EQ(trace.rfind("nx: 1\nny: 1\nndims: 2\n", 0), 0u) << trace;
    struct stat st {};
    // lstat looks at the path itself and does not follow a symbolic link, so the next check
    // accepts a regular file and nothing else.
    ASSERT_EQ(lstat(trace_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask leaves just the permission bits: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two servers on one home folder run a report of the same name at the same time. Their figures
// differ on purpose, so rows that strayed from one run into the other would change a grand total.
TEST(CrosstabStyles, ConcurrentRunsOfOneOutputNameKeepTheirRows) {
    Session s(Backend::sqlite);
    // The join with 40 sale ids repeats each sale 40 times, which is where the factors in the
    // expected totals come from.
    const std::string rows40 = " from sales, (select sale_id as k from sales where sale_id <= 40) t";
    // setuser= sends each result page to a folder of its own, while the shared repfile name makes
    // both runs use the same data file name in the tmp folder.
    auto run = [&](const std::string& user, const std::string& qty) {
        return std::vector<std::string>{"setuser=" + user, "cross-start", "repfile=same",
                                        "startqry=select region, year, " + qty + ", price" + rows40, "axis1=region",
                                        "axis3=year", "axis2=M;Qty;Price", "measumm=1|1;1|1", "cross-end"};
    };
    // The second server has to be started and logged in by hand, because Session does this just
    // for its own.
    vexotest::ReportServer other(s.home());
    other.start_reply();
    ASSERT_NE(other.command("connect=scott/tiger").find("Connected"), std::string::npos);
    // Both blocks go out before either reply is read.
    std::string a, b;
    // Lines are sent one by one without waiting, since a call that returns the reply would let the
    // first run finish before the second begins.
    for (const auto& line : run("alice", "qty")) s.server().process().send_line(line);
    for (const auto& line : run("bob", "qty * 2")) other.process().send_line(line);
    auto ra = s.server().process().read_until("htmlfile=", std::chrono::seconds(60));
    auto rb = other.process().read_until("htmlfile=", std::chrono::seconds(60));
    ASSERT_TRUE(ra && rb);
    // Reads each server up to its prompt, so that the rest of this reply is not taken for the
    // answer to the next command.
    s.server().process().read_until(vexotest::ReportServer::kPrompt);
    other.process().read_until(vexotest::ReportServer::kPrompt);
    other.command("exit");

    auto all = s.query("select sum(qty), sum(price) from sales;").at(0);
    // Picks the last two cells of the last row, the overall qty and price. The path is built by
    // hand because crosstab_file looks in the folder of the session's login user.
    auto grand = [&](const std::string& user) {
        auto rows = page_rows(s.home().read("morvelta/user/" + user + "/crosstab/same.html"));
        return rows.empty() ? Row{} : Row(rows.back().end() - 2, rows.back().end());
    };
    EXPECT_EQ(grand("alice"), (Row{fixed2(40 * std::stod(all[0])), fixed2(40 * std::stod(all[1]))}));
    // The second run doubles qty, so its factor is 2*40=80, while price keeps 40.
    EXPECT_EQ(grand("bob"), (Row{fixed2(80 * std::stod(all[0])), fixed2(40 * std::stod(all[1]))}));
    EXPECT_TRUE(s.home().exists("morvelta/tmp/same.rdb"));
    // The finished data file stays under its plain name; a name that goes on after "same.rdb."
    // would be a leftover of one of the runs.
    for (const auto& f : std::filesystem::directory_iterator(s.home().file("morvelta/tmp")))
        EXPECT_EQ(f.path().filename().string().find("same.rdb."), std::string::npos) << "no work file is left";
}

}  // namespace

namespace {

// Output types 4 and 5 go through the external program named by JAVAPATH. The test checks the
// files around that call, the script that makes it, and the result.
TEST(CrosstabStyles, OutputManagerPdfAndJavaReportPage) {
    Session s(Backend::sqlite, "JAVAPATH=" + vexotest::program_path("vexoengine") + "\n");
    auto pdf_block = [](const std::string& name, int kind) {
        return block(name, "select region, year, qty, price from sales order by sale_id", "region", "year",
                     {"measumm=1|1;1|1", "out_type=" + std::to_string(kind)});
    };
    std::string reply = s.block(pdf_block("xpdf", 4));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_NE(reply.find("xpdf.pdf"), std::string::npos) << reply;
    for (const char* f : {"xpdf.csv", "xpdf.pdf", "xpdf.pdf_log", "xpdf.bat", "xpdf.ctb"})
        EXPECT_TRUE(s.crosstab_exists(f)) << f;
    std::string script = s.crosstab_file("xpdf.bat");
    // Takes the last line of the script. The search starts at size-2 to step over the final
    // newline: in "a\nb 4\n" it finds the newline at index 1 and returns "b 4\n".
    std::string last = script.substr(script.rfind('\n', script.size() - 2) + 1);
    EXPECT_EQ(count(script, "-classpath"), 1) << script;
    // The output type is the last argument on the command line.
    EXPECT_EQ(last.substr(last.size() - 3), " 4\n") << last;
    EXPECT_NE(last.find("\"" + s.home().file("morvelta/user/scott/crosstab/xpdf.csv") + "\""), std::string::npos);
    // The PDF holds the crosstab's figures: the grand total of qty.
    auto all = s.query("select sum(qty) from sales;").at(0);
    // The "-" makes pdftotext write to standard output, where the figure can be searched as text.
    auto text = vexotest::run_program("/usr/bin/pdftotext",
                                      {s.home().file("morvelta/user/scott/crosstab/xpdf.pdf"), "-"});
    EXPECT_NE(text.out.find(fixed2(std::stod(all[0]))), std::string::npos) << text.out;

    reply = s.block(pdf_block("xjr", 5));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_NE(reply.find("xjr.html"), std::string::npos) << reply;
    std::string page = s.crosstab_file("xjr.html");
    // For type 5 the announced page is HTML, and it has to name both the CSV and the .ctb file of
    // the report.
    EXPECT_NE(page.find("xjr.csv"), std::string::npos) << page;
    EXPECT_NE(page.find("xjr.ctb"), std::string::npos) << page;
}

}  // namespace
