// Chart blocks through the real report server: applet pages in each page
// mode with hostile titles and axis values, the values file and the ".rdb"
// rows against the database's own figures, combo and "nogroup" charts.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "chart_session.h"

namespace charttest {
namespace {

// Region texts with markup, quotes and the value separator.
const std::vector<std::string> kHostileRows = {
    "'<East>', 'Q1', 'Boston', 10, 1.5", "'<East>', 'Q2', 'Boston', 20, 2.25",
    "'West \"w\"', 'Q1', 'LA', 5, NULL", "'O''Hare;X', 'Q2', 'Chicago', 7, 3"};

// A figure as the chart writes it: two decimals, dropped when both are 0.
std::string chart_number(const std::string& text) {
    // strtod gives 0 for an empty text, so a null figure comes out as "0"; a caller that wants
    // "NULL" has to test for the empty text before calling.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::strtod(text.c_str(), nullptr));
    std::string s = buf;
    // "30.00" becomes "30", while "2.50" keeps both decimals because the cut is all or nothing.
    // The size test keeps the unsigned start position from wrapping on texts shorter than the
    // suffix.
    if (s.size() > 3 && s.compare(s.size() - 3, 3, ".00") == 0) s.resize(s.size() - 3);
    return s;
}

// Empty fields are kept, so a null column still holds its place: "a||b" gives "a", "", "b". A text
// without the separator comes back whole, and an empty text gives one empty field, so the result
// has at least one element.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// The dense cell list of "row key|column key|figure" lines: row keys and
// column keys in first-appearance order, a cell no line fills written "0".
std::string dense_cells(const std::vector<std::string>& lines) {
    // The two vectors hold the keys in order of appearance, which the map, sorted by key, would
    // lose. The map is there for lookup by (row, column).
    std::vector<std::string> rows, cols;
    std::map<std::pair<std::string, std::string>, std::string> cells;
    // A linear search that appends a key on its first sight and leaves the list alone on a repeat,
    // so a key's position is that of the first line naming it.
    auto index = [](std::vector<std::string>& list, const std::string& key) {
        for (const auto& k : list)
            if (k == key) return;
        list.push_back(key);
    };
    for (const auto& line : lines) {
        // Each line must have three fields: row key, column key and figure. The split is on '|',
        // so a ';' inside a region such as O'Hare;X does not break the key.
        auto f = split(line, '|');
        index(rows, f.at(0));
        index(cols, f.at(1));
        // If two lines share a row and column key, the later figure replaces the earlier one; the
        // grouped queries used here return one line per pair.
        cells[{f[0], f[1]}] = chart_number(f[2]);
    }
    std::string out;
    for (const auto& r : rows)
        for (const auto& c : cols) {
            // A cell is at least "0", so an empty `out` can only mean that the first cell is still
            // to come and no separator is due.
            if (!out.empty()) out += ';';
            auto it = cells.find({r, c});
            out += it == cells.end() ? "0" : it->second;
        }
    return out;
}

// The parameter is the database, so each TEST_P below runs once on SQLite and once on PostgreSQL
// with the same expectations.
class ChartPages : public testing::TestWithParam<Db> {};

// Runs one chart under three configurations and compares the page line by line. The settings are
// the same each time; what changes is the wrapper around each param line and the escaping that the
// wrapper calls for.
TEST_P(ChartPages, EachPageModeEscapesTitlesAndAxisValues) {
    // `config` goes to the session as extra configuration lines, `prefix` and `suffix` surround
    // each expected param line, and `header` and `axis3` are the title and the region values as
    // escaped in that mode.
    struct Mode {
        const char* name;
        std::string config, prefix, suffix, header, axis3;
    };
    // In the script modes the tag sits inside a JavaScript string, so '&' is written as the four
    // characters \x26 and the script turns it back when it runs. The doubled backslashes here are
    // C++ escaping for a single one in the page.
    const std::string js_header = "Sales \\x26quot;Q\\x26quot; \\x26lt;b\\x26gt;\\x26amp;\\x26lt;/b\\x26gt;";
    // The apostrophe of O'Hare needs a backslash because the JavaScript string is in single
    // quotes. Entities in axis values go without their closing ';', since ';' separates the
    // values: "<East>" is "&ltEast&gt" and the region's own ';' is "&semi".
    const std::string js_axis = "region;\\x26ltEast\\x26gt;O\\'Hare\\x26semiX;West \\x26quotw\\x26quot";
    const Mode modes[] = {
        {"script", "", "document.writeln('", "');", js_header, js_axis},
        {"signed", "SIGN_APPLET=Y\n", "doc.writeln('", "');", js_header, js_axis},
        {"plain", "RPT_COMPATIBILITY=4\n", "", "", "Sales &quot;Q&quot; &lt;b&gt;&amp;&lt;/b&gt;",
         "region;&ltEast&gt;O'Hare&semiX;West &quotw&quot"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        // Each mode gets a session of its own, because the configuration is handed over in the
        // constructor, before the server starts.
        ChartSession s(GetParam(), kHostileRows, m.config);
        ASSERT_TRUE(s.ready());
        // The order by settles the sequence of regions and quarters on the page as well as in the
        // values file, since both follow the first appearance in the rows.
        const std::string sql = "select region, quarter, sum(qty) from %T group by region, quarter order by region, quarter";
        std::string reply = s.block("chart-start",
                                    {"repfile=c1", "startqry=" + sql, "axis1=region", "axis3=quarter",
                                     "axis2=Quantity;qty", "reptitle=Sales \"Q\" <b>&</b>", "hinside=1"},
                                    "chart-end");
        EXPECT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/chart/c1.html\n");
        const std::string page = s.user_file("chart/c1.html");
        // Builds the full expected line for the mode, for example document.writeln('<param ...>');
        // or, in the plain mode, the bare tag.
        auto param = [&](const std::string& tag) { return m.prefix + tag + m.suffix; };
        EXPECT_EQ(lines_with(page, "name=header "),
                  std::vector<std::string>{param("<param name=header value=\"" + m.header + "\">")});
        // The axes are renumbered on the page: the setting axis1 (region) appears as axis3, axis3
        // (quarter) as axis2 and the measure as axis1, with axisorder "3,1,2" beside them. The
        // vector also fixes the order of the lines.
        EXPECT_EQ(lines_with(page, "name=axis"),
                  (std::vector<std::string>{param("<param name=axisorder value=\"3,1,2\">"),
                                            param("<param name=axis3 value=\"" + m.axis3 + "\">"),
                                            param("<param name=axis2 value=\"quarter;Q1;Q2\">"),
                                            param("<param name=axis1 value=\"Quantity;qty\">")}));
        EXPECT_EQ(lines_with(page, "name=values"), std::vector<std::string>{param("<param name=values value=@c1.dat>")});
        // The title's raw markup followed by the closing quote of the attribute must not appear
        // anywhere, which also covers lines that the checks above do not select.
        EXPECT_EQ(page.find("<b>&</b>\""), std::string::npos);
        // Every cell of region by quarter, the empty ones 0.
        std::string sql_rows = sql;
        // block() fills in "%T" by itself but query() sends its text as it stands, so the table
        // name has to be put in here.
        sql_rows.replace(sql_rows.find("%T"), 2, s.table());
        EXPECT_EQ(s.user_file("chart/c1.dat"), dense_cells(s.query(sql_rows)));
        // The literal guards against a mistake shared by the file and dense_cells. Rows are
        // <East>, O'Hare;X, West "w" and columns Q1, Q2: <East> gives 10;20, O'Hare;X has no Q1
        // and gives 0;7, West "w" has no Q2 and gives 5;0.
        EXPECT_EQ(s.user_file("chart/c1.dat"), "10;20;0;7;5;0");
        EXPECT_FALSE(s.user_exists("chart/c1.rdb")) << "the inline rows are removed";
    }
}

// With inline=0 the page points to a file of raw rows instead of carrying the values. The expected
// file is rebuilt from the database's own output, so the test has to repeat the server's number
// and separator rules on it.
TEST_P(ChartPages, InlineOffLeavesTheRowsInTheRdbFile) {
    ChartSession s(GetParam(), kHostileRows);
    ASSERT_TRUE(s.ready());
    std::string reply = s.block("chart2d-start",
                                {"repfile=r1", "startqry=select region, quarter, amount from %T order by qty",
                                 "axis1=region", "axis3=quarter", "axis2=Amount;amount", "inline=0"},
                                "chart-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/chart/r1.html\n");
    // The rows as the database gives them: ';' as "&semi", an empty value "NULL".
    std::string expected;
    for (const auto& line : s.query("select region, quarter, amount from " + s.table() + " order by qty")) {
        std::string row;
        auto fields = split(line, '|');
        // The amount as the report connection reads a number: no trailing zeros.
        std::string& amount = fields.at(2);
        // PostgreSQL prints the NUMERIC(9,2) column as "1.50" or "3.00", which must become "1.5"
        // and "3". Without the test for a point, the cut would also shorten whole numbers, "10" to
        // "1".
        if (amount.find('.') != std::string::npos) {
            amount.erase(amount.find_last_not_of('0') + 1);
            if (amount.back() == '.') amount.pop_back();
        }
        for (auto f : fields) {
            // The search can go on from the same position because "&semi" holds no ';' itself, so
            // the loop ends.
            for (size_t p = f.find(';'); p != std::string::npos; p = f.find(';', p)) f.replace(p, 1, "&semi");
            // Each field adds at least "NULL", so an empty `row` marks the first field and no
            // leading ';' is written.
            row += (row.empty() ? "" : ";") + (f.empty() ? std::string("NULL") : f);
        }
        expected += row + "\n";
    }
    EXPECT_EQ(s.user_file("chart/r1.rdb"), expected);
    // Makes sure that the expected text really holds the null amount and the quoted region;
    // otherwise the comparison above could pass without touching either case.
    EXPECT_NE(expected.find("West \"w\";Q1;NULL\n"), std::string::npos) << expected;
    const std::string page = s.user_file("chart/r1.html");
    EXPECT_EQ(lines_with(page, "name=path"),
              std::vector<std::string>{"document.writeln('<param name=path value=\"/vexorbl/morvelta/user/" +
                                       s.user() + "/chart\">');"});
    // Here the axes keep the numbers of their settings, unlike in the inline chart, and the ';'
    // between title and measure is written as the escaped "&semi".
    EXPECT_EQ(lines_with(page, "name=axis"),
              (std::vector<std::string>{"document.writeln('<param name=axis1 value=\"region\">');",
                                        "document.writeln('<param name=axis2 value=\"Amount\\x26semiamount\">');",
                                        "document.writeln('<param name=axis3 value=\"quarter\">');"}));
    EXPECT_EQ(lines_with(page, "name=filetype"),
              std::vector<std::string>{"document.writeln('<param name=filetype value=RDBr>');"});
    EXPECT_EQ(lines_with(page, "name=values"),
              std::vector<std::string>{"document.writeln('<param name=values value=3>');"});
}

TEST_P(ChartPages, ComboAndNogroupCharts) {
    ChartSession s(GetParam(), kHostileRows);
    ASSERT_TRUE(s.ready());
    const std::string sums = "select region, sum(qty), sum(amount) from %T group by region order by region";
    // "meascht=bar;" names a type for the first measure and leaves the second one empty, and
    // chartcolor gives a single colour. The page is therefore expected to show bar and navy for
    // the first sub-chart, line and no colour for the second.
    std::string reply = s.block("chart2d-start",
                                {"repfile=k1", "startqry=" + sums, "axis1=region", "axis2=Measures;qty;amount",
                                 "combo_chart", "meascht=bar;", "chartcolor=navy"},
                                "chart-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/chart/k1.html\n");
    std::string page = s.user_file("chart/k1.html");
    auto wrapped = [](const std::string& tag) { return "document.writeln('" + tag + "');"; };
    // Each sub-chart's cells, region by region, against the database's sums.
    std::string qty, amount;
    // The rows arrive as <East>, O'Hare;X, West "w", so `qty` becomes "30;7;5" and `amount`
    // becomes "3.75;3;NULL".
    for (const auto& line : s.query("select region, sum(qty), sum(amount) from " + s.table() +
                                    " group by region order by region")) {
        auto f = split(line, '|');
        qty += (qty.empty() ? "" : ";") + chart_number(f.at(1));
        // A sum over NULLs is a cell without a value.
        amount += (amount.empty() ? "" : ";") + (f.at(2).empty() ? "NULL" : chart_number(f.at(2)));
    }
    // "name=sub" matches the axis, type, colour and value lines of both sub-charts at once, so
    // their order on the page is checked too. It does not match "name=nsubcharts", which has its
    // own check below.
    EXPECT_EQ(lines_with(page, "name=sub"),
              (std::vector<std::string>{
                  wrapped("<param name=subaxis11 value=\"qty\">"), wrapped("<param name=subaxis12 value=\"..\">"),
                  wrapped("<param name=subaxis21 value=\"amount\">"), wrapped("<param name=subaxis22 value=\"..\">"),
                  wrapped("<param name=subtype1 value=\"bar\">"), wrapped("<param name=subcolors1 value=\"navy\">"),
                  wrapped("<param name=subtype2 value=\"line\">"), wrapped("<param name=subcolors2 value=\"\">"),
                  wrapped("<param name=subvalues1 value=\"" + qty + "\">"),
                  wrapped("<param name=subvalues2 value=\"" + amount + "\">")}));
    EXPECT_EQ(lines_with(page, "name=nsubcharts"), std::vector<std::string>{wrapped("<param name=nsubcharts value=2>")});
    EXPECT_EQ(lines_with(page, "name=charttype"), std::vector<std::string>{wrapped("<param name=charttype value=combo>")});
    // This file lies in the shared tmp folder rather than under the user's folder, so it is
    // reached through home() and not through user_file().
    EXPECT_TRUE(s.home().exists("morvelta/tmp/k1__01.ca"));
    EXPECT_EQ(s.home().read("morvelta/tmp/k1__01.ca"), "region;");
    EXPECT_FALSE(s.user_exists("chart/k1.dat")) << "the sub-chart values file is removed";

    // A combo chart whose select list misses a column fails before any row.
    EXPECT_EQ(s.block("chart2d-start",
                      {"repfile=k2", "startqry=select region, sum(qty) from %T group by region", "axis1=region",
                       "axis2=Measures;qty;amount", "combo_chart"},
                      "chart-end"),
              "Error: VEXO-0324: Combo chart needs 3 columns, the select list has 2\n");

    // "nogroup": one row, one value per measure, empty values as 0.
    reply = s.block("chart-start",
                    {"repfile=n1", "startqry=select sum(qty), max(amount), min(amount) from %T where amount is null",
                     "axis2=Totals;qty;max;min", "nogroup"},
                    "chart-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/chart/n1.html\n");
    page = s.user_file("chart/n1.html");
    EXPECT_EQ(lines_with(page, "name=axis"),
              (std::vector<std::string>{wrapped("<param name=axis1 value=\"Totals\\x26semiqty\\x26semimax\\x26semimin\">"),
                                        wrapped("<param name=axis2 value=\"None;VALUE\">")}));
    // The where clause leaves the single row of West "w" with quantity 5 and a null amount, so sum
    // is 5 and max and min are null: "5;0;0". A combo chart writes "NULL" in the same situation.
    EXPECT_EQ(lines_with(page, "name=values"), std::vector<std::string>{wrapped("<param name=values value=\"5;0;0\">")});
    // The first part of axis2 is the title and does not count as a measure: "Totals;qty;amount"
    // asks for two measures while the query returns one column.
    EXPECT_EQ(s.block("chart-start",
                      {"repfile=n2", "startqry=select sum(qty) from %T", "axis2=Totals;qty;amount", "nogroup"},
                      "chart-end"),
              "Error: VEXO-0320: Number of columns (1) doesn't match number of measures (2)\n");
}

// SQLite keeps a region longer than its declared VARCHAR(20): the fetch cuts it
// to its buffer and the chart must read the rest, not lose it or fail.
TEST(ChartPagesSqlite, ValuesLongerThanTheirColumnComeWhole) {
    const std::string long_region(45, 'R');
    // Fixed to SQLite because PostgreSQL refuses to insert a text longer than its VARCHAR, so the
    // case cannot be set up there.
    ChartSession s(Db::sqlite, {"'" + long_region + "', 'Q1', 'Oslo', 1, 4"});
    ASSERT_TRUE(s.ready());
    std::string reply = s.block("chart2d-start",
                                {"repfile=r1", "startqry=select region, quarter, amount from %T",
                                 "axis1=region", "axis3=quarter", "axis2=Amount;amount", "inline=0"},
                                "chart-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/chart/r1.html\n");
    EXPECT_EQ(s.user_file("chart/r1.rdb"), long_region + ";Q1;4\n");
}

// db_name supplies the suffix of each test name, Sqlite or Postgres.
INSTANTIATE_TEST_SUITE_P(Db, ChartPages, testing::Values(Db::sqlite, Db::postgres), db_name);

}  // namespace
}  // namespace charttest
