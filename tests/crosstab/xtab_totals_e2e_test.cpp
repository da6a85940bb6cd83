// Crosstab figures through the real server, on SQLite and on PostgreSQL:
// every data cell, row total, break summary row and grand total row of the
// page is compared with the database's own GROUP BY figures, group by group.
#include <map>
#include <tuple>

#include "crosstab/xtab_support.h"

namespace {

using namespace xtabtest;

// The demo sales by region and product down, year across.
struct SalesFigures {
    std::vector<std::string> regions, products, years;  // in order of first appearance
    using Sums = std::pair<double, double>;               // qty, price
    // Holds just the combinations that have sales; a missing key tells expected_rows to print an
    // empty cell.
    std::map<std::tuple<std::string, std::string, std::string>, Sums> cell;
    std::map<std::pair<std::string, std::string>, Sums> region_product, region_year;
    std::map<std::string, Sums> region, year;
    Sums all{};

    // Every total level comes from its own GROUP BY query and is not added up from the cells, so
    // an error in one level cannot hide in another.
    explicit SalesFigures(Session& s) {
        const std::string t = s.sales();
        // Lists the distinct values of a column by their smallest sale_id. The report query is
        // sorted by sale_id, so this is the order in which the crosstab meets them.
        auto order = [&](const char* col) {
            std::vector<std::string> out;
            for (auto& r : s.query(std::string("select ") + col + " from " + t + " group by " + col +
                                   " order by min(sale_id);"))
                out.push_back(r[0]);
            return out;
        };
        regions = order("region");
        products = order("product");
        years = order("year");
        // The argument at is the index of the qty sum, which equals the number of grouping columns
        // before it: 3 for cells, 2 for pairs, 1 for single keys and 0 for the overall sums.
        auto sums = [](const Row& r, size_t at) { return Sums{std::stod(r[at]), std::stod(r[at + 1])}; };
        for (auto& r : s.query("select region, product, year, sum(qty), sum(price) from " + t +
                               " group by region, product, year;"))
            cell[{r[0], r[1], r[2]}] = sums(r, 3);
        for (auto& r : s.query("select region, product, sum(qty), sum(price) from " + t + " group by region, product;"))
            region_product[{r[0], r[1]}] = sums(r, 2);
        for (auto& r : s.query("select region, year, sum(qty), sum(price) from " + t + " group by region, year;"))
            region_year[{r[0], r[1]}] = sums(r, 2);
        for (auto& r : s.query("select region, sum(qty), sum(price) from " + t + " group by region;"))
            region[r[0]] = sums(r, 1);
        for (auto& r : s.query("select year, sum(qty), sum(price) from " + t + " group by year;"))
            year[r[0]] = sums(r, 1);
        all = sums(s.query("select sum(qty), sum(price) from " + t + ";").at(0), 0);
    }
};

// The table name is a parameter because the PostgreSQL run uses its own copy. The high rowpages
// value keeps the whole table in the one page that body_rows reads.
std::vector<std::string> crosstab_block(const std::string& name, const std::string& table,
                                        std::vector<std::string> settings) {
    std::vector<std::string> lines = {"cross-start", "repfile=" + name,
                                      "startqry=select region, product, year, qty, price from " + table +
                                          " order by sale_id",
                                      "axis1=region;product", "axis3=year", "axis2=Measures;Qty;Price", "startbrk=1;1",
                                      "rowpages=1000"};
    lines.insert(lines.end(), settings.begin(), settings.end());
    lines.push_back("cross-end");
    return lines;
}

std::string percent(double v) { return fixed2(v) + "%"; }
// Pads the number to nine characters: 12.34 becomes four blanks, "12.34" and the percent sign.
// Shares of the grand total are printed this way, unlike those made by percent.
std::string grand_percent(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%9.2f%%", v);
    return buf;
}

// What one row of the crosstab shows for each year's sums and for the row's
// own sums: the texts of its data cells and of its total columns.
using CellsFn = std::function<Row(const SalesFigures::Sums& year_sums, const SalesFigures::Sums& row_sums)>;
using TotalsFn = std::function<Row(const SalesFigures::Sums& row_sums)>;

// The expected table rows after the report date and the two header rows; `extra` adds rows
// after a summary row (the percentage rows).
std::vector<Row> expected_rows(const SalesFigures& f, const CellsFn& data, const TotalsFn& data_totals,
                               const CellsFn& summary, const TotalsFn& summary_totals,
                               const std::function<std::vector<Row>(const std::string&, const std::vector<SalesFigures::Sums>&,
                                                                    const SalesFigures::Sums&)>& extra) {
    // Walks regions, products and years in order of first appearance and leaves the cell texts to
    // the callbacks, so each test describes just its formats while the row order and labels are
    // kept here.
    std::vector<Row> rows;
    for (const auto& r : f.regions) {
        bool first = true;
        for (const auto& p : f.products) {
            auto rp = f.region_product.find({r, p});
            // A region and product pair without sales has no row on the page.
            if (rp == f.region_product.end()) continue;
            // The region name stands in the first row of its group, and the rows below it start
            // with an empty cell.
            Row row = {first ? r : "", p};
            first = false;
            for (const auto& y : f.years) {
                auto c = f.cell.find({r, p, y});
                // A missing combination is passed as -1e300, a value no real sum reaches. The data
                // callbacks test for anything below -1e299 and return empty texts.
                Row cells = c == f.cell.end() ? data({-1e300, -1e300}, rp->second) : data(c->second, rp->second);
                row.insert(row.end(), cells.begin(), cells.end());
            }
            Row totals = data_totals(rp->second);
            row.insert(row.end(), totals.begin(), totals.end());
            rows.push_back(row);
        }
        // Summary rows have a single label cell where data rows have two, so their figures start
        // one position earlier.
        Row brk = {"Total of " + r};
        std::vector<SalesFigures::Sums> by_year;
        for (const auto& y : f.years) {
            auto c = f.region_year.find({r, y});
            // In a summary row a year without sales counts as 0 and not as the missing marker, so
            // the summary callbacks receive plain numbers.
            by_year.push_back(c == f.region_year.end() ? SalesFigures::Sums{0, 0} : c->second);
            Row cells = summary(by_year.back(), f.region.at(r));
            brk.insert(brk.end(), cells.begin(), cells.end());
        }
        Row totals = summary_totals(f.region.at(r));
        brk.insert(brk.end(), totals.begin(), totals.end());
        rows.push_back(brk);
        // The year sums gathered above are handed on, so that a test can add a percentage row
        // directly below the total it refers to.
        for (auto& e : extra("Total of " + r, by_year, f.region.at(r))) rows.push_back(e);
    }
    Row grand = {"Grand Total"};
    std::vector<SalesFigures::Sums> by_year;
    // Works like the region totals, with sums over all regions for each year and the overall sums
    // as the row's own.
    for (const auto& y : f.years) {
        by_year.push_back(f.year.at(y));
        Row cells = summary(f.year.at(y), f.all);
        grand.insert(grand.end(), cells.begin(), cells.end());
    }
    Row totals = summary_totals(f.all);
    grand.insert(grand.end(), totals.begin(), totals.end());
    rows.push_back(grand);
    for (auto& e : extra("Grand Total", by_year, f.all)) rows.push_back(e);
    return rows;
}

void expect_rows(const std::vector<Row>& page, const std::vector<Row>& expected) {
    // A wrong row count ends this function at once, which keeps the index in the loop within both
    // lists.
    ASSERT_EQ(page.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(page[i], expected[i]) << "row " << i;
}

// Drops the rows above the body; the tests pass 3, for the report date and two header rows. A page
// that is too short gives an empty list, which then fails the row count check.
std::vector<Row> body_rows(Session& s, const std::string& name, int header_rows) {
    auto rows = page_rows(s.crosstab_file(name + ".html"));
    if (static_cast<int>(rows.size()) < header_rows) return {};
    return std::vector<Row>(rows.begin() + header_rows, rows.end());
}

class CrosstabTotals : public testing::TestWithParam<Backend> {};

// Checks plain sums at every level. Data cells and summary rows can share one formatter because
// the missing marker reaches it for data cells alone.
TEST_P(CrosstabTotals, SumsRowBreakAndGrandTotalsMatchGroupBy) {
    Session s(GetParam());
    SalesFigures f(s);
    std::string reply = s.block(crosstab_block("xsum", s.sales(), {"measumm=1|1;1|1"}));
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_NE(reply.find("xsum.html"), std::string::npos) << reply;
    auto sums = [](const SalesFigures::Sums& y, const SalesFigures::Sums&) {
        if (y.first < -1e299) return Row{"", ""};
        return Row{fixed2(y.first), fixed2(y.second)};
    };
    auto totals = [](const SalesFigures::Sums& r) { return Row{fixed2(r.first), fixed2(r.second)}; };
    // No percentage rows are asked for here, so nothing is added below the totals.
    auto none = [](const std::string&, const std::vector<SalesFigures::Sums>&, const SalesFigures::Sums&) {
        return std::vector<Row>{};
    };
    expect_rows(body_rows(s, "xsum", 3), expected_rows(f, sums, totals, sums, totals, none));
    // Rows that repeat a combination (the query has no GROUP BY) were summed:
    // the data file holds one line per fetched row.
    auto lines = split_lines(s.home().read("morvelta/tmp/xsum.rdb"));
    // The demo table has 600 sales, and the data file keeps one line for each, which shows that
    // the summing happens after the fetch.
    EXPECT_EQ(lines.size(), 600u);
}

TEST_P(CrosstabTotals, PercentageCodes) {
    Session s(GetParam());
    SalesFigures f(s);
    // Qty: cells as shares of the row total, break and grand rows too (2|2).
    // Price: total column as a share of the grand total, sums plus a
    // percentage row under every summary row (4|3).
    s.block(crosstab_block("xpct", s.sales(), {"measumm=2|2;4|3"}));
    // The overall price sum is the base for the price shares in the total column, in data rows as
    // well as in summary rows.
    const double all_price = f.all.second;
    // Qty turns into a share of its own row's total: 25 out of 200 gives "12.50%". Price stays a
    // plain sum.
    auto data = [](const SalesFigures::Sums& y, const SalesFigures::Sums& row) {
        if (y.first < -1e299) return Row{"", ""};
        return Row{percent(y.first * 100 / row.first), fixed2(y.second)};
    };
    // The qty total is by definition the whole row, so the text is a fixed "100%", while price
    // shows this row's part of the overall price.
    auto data_totals = [&](const SalesFigures::Sums& row) {
        return Row{"100%", grand_percent(row.second / all_price * 100)};
    };
    // Needs no test for the missing marker, because expected_rows passes 0 for a year without
    // sales.
    auto summary = [](const SalesFigures::Sums& y, const SalesFigures::Sums& row) {
        return Row{percent(y.first * 100 / row.first), fixed2(y.second)};
    };
    auto summary_totals = [](const SalesFigures::Sums& row) { return Row{"100%", fixed2(row.second)}; };
    // Builds the row under each summary row. It repeats the label, leaves the qty places empty and
    // shows each year's price as a share of that summary row's total price.
    auto extra = [&](const std::string& label, const std::vector<SalesFigures::Sums>& by_year,
                     const SalesFigures::Sums& row) {
        Row r = {label};
        for (const auto& y : by_year) {
            r.push_back("");
            r.push_back(percent(y.second * 100 / row.second));
        }
        r.push_back("");
        // The grand total row ends in a bare "100%" without the padding that the region rows have.
        r.push_back(label == "Grand Total" ? "100%" : grand_percent(row.second / all_price * 100));
        return std::vector<Row>{r};
    };
    expect_rows(body_rows(s, "xpct", 3), expected_rows(f, data, data_totals, summary, summary_totals, extra));
}

// The formula has to be applied again to the summed measures, because adding up ratios gives
// another result. With qty 2 at price 10 and qty 8 at price 20, the ratios are 5.00 and 2.50, but
// the total is 30/10=3.00.
TEST_P(CrosstabTotals, FormulaMeasureAndItsTotalsFromBaseTotals) {
    Session s(GetParam());
    SalesFigures f(s);
    s.block(crosstab_block("xfml", s.sales(),
                           {"measumm=1|1;1|1;1|1", "flabel=PerUnit", "formula=m2/m1"}));
    // m1 is qty and m2 is price, in the order of the axis2 list, and the formula column follows
    // them as a third measure.
    auto cells = [](const SalesFigures::Sums& y, const SalesFigures::Sums&) {
        if (y.first < -1e299) return Row{"", "", ""};
        return Row{fixed2(y.first), fixed2(y.second), fixed2(y.second / y.first)};
    };
    auto totals = [](const SalesFigures::Sums& r) {
        return Row{fixed2(r.first), fixed2(r.second), fixed2(r.second / r.first)};
    };
    auto none = [](const std::string&, const std::vector<SalesFigures::Sums>&, const SalesFigures::Sums&) {
        return std::vector<Row>{};
    };
    expect_rows(body_rows(s, "xfml", 3), expected_rows(f, cells, totals, cells, totals, none));
    std::string page = s.crosstab_file("xfml.html");
    // The label given by flabel must appear as a column heading.
    EXPECT_NE(page.find(">PerUnit</TH>"), std::string::npos);
}

// Runs every test of the fixture on both backends, so the same expectations hold for SQLite and
// PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, CrosstabTotals, testing::Values(Backend::sqlite, Backend::postgres), backend_name);

}  // namespace
