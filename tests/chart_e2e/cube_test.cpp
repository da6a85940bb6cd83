// Cube and drill-chart blocks through the real report server and the real
// warehouse builder and OLAP generator: the warehouse files byte for byte on
// small fixtures, figures against the database, the builder and generator
// log checks, and failed runs that leave no file open.
#include <sys/stat.h>

#include "chart_session.h"

namespace charttest {
namespace {

// The quantities 10, 20, 5 and 7 are all different, so "order by qty" gives one fixed sequence:
// West "w", O'Hare;X, <East> Q1, <East> Q2. The expected files below rely on it.
const std::vector<std::string> kHostileRows = {
    "'<East>', 'Q1', 'Boston', 10, 1.5", "'<East>', 'Q2', 'Boston', 20, 2.25",
    "'West \"w\"', 'Q1', 'LA', 5, NULL", "'O''Hare;X', 'Q2', 'Chicago', 7, 3"};

// Country, state and city of the drill charts.
const std::vector<std::string> kPlaces = {"'USA', 'CA', 'LA', 10, 1.5", "'USA', 'CA', 'SF', 20, 2.25",
                                          "'USA', 'CA', 'SF', 4, 1", "'USA', 'NV', 'LV', 5, NULL",
                                          "'CAN', 'ON', 'Toronto', 7, 3"};

// A folder of stand-ins for the Java runtime, each printing `line` (and
// starting the real launcher afterwards when `then_launch`).
class StandIn {
public:
    // Writes an executable shell script and returns the configuration line that makes it the Java
    // runtime. `line` is placed between single quotes in the script, so it must not contain one.
    // The script lives in this object's folder, so the object has to outlive the sessions that use
    // it.
    std::string java(const std::string& name, const std::string& line, bool then_launch = false) {
        std::string text = "#!/bin/sh\necho '" + line + "'\n";
        // exec hands over to the real launcher with the same arguments, and its standard output is
        // discarded so that `line` is all that the script prints there.
        if (then_launch) text += "exec '" + vexotest::program_path("vexoengine") + "' \"$@\" >/dev/null\n";
        folder_.write(name, text);
        // The server starts the file as a program, so it needs the execute permission.
        chmod(folder_.file(name).c_str(), 0755);
        return "JAVAPATH=" + folder_.file(name) + "\n";
    }

private:
    vexotest::TempHome folder_{"", false};
};

class Cubes : public testing::TestWithParam<Db> {};

// Compares each warehouse file with its full expected text, first for two one-column dimensions
// under both treatments of an empty measure, then for a two-column dimension with a hierarchy.
TEST_P(Cubes, WarehouseFilesOfSmallFixtures) {
    // `null_measure` is what the null amount of West "w" must look like in the data file under the
    // given configuration.
    struct Case {
        const char* what;
        std::string config, null_measure;
    } cases[] = {{"empty measure marker", "", "-2147483647"}, {"empty measure as 0", "RPT_COMPATIBILITY=8\n", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartSession s(GetParam(), kHostileRows, c.config);
        ASSERT_TRUE(s.ready());
        // startbrk "2;1;1" describes two dimensions of one column each. The names in `dim` carry a
        // table prefix and a function call, which the files must reduce to Region and Quarter.
        std::string reply = s.block("cube-start",
                                    {"repfile=k1", "startqry=select region, quarter, qty, amount from %T order by qty",
                                     "startbrk=2;1;1", "dim=t.Region;SUM(Quarter)", "meas=Qty;Amount"},
                                    "cube-end");
        ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/cube/k1.html\n");
        // Measures are stored times 100: quantity 5 is 500 and amount 2.25 is 225. The 3 in the
        // heading counts Region, Quarter and Measure, and the records keep the order of the query.
        EXPECT_EQ(s.user_file("cube/k1/k1.dat"), ";3;Measure\nRegion;Quarter;Qty;Amount\n"
                                                 "West \"w\";Q1;500;" + c.null_measure + "\n"
                                                 "O'Hare&semiX;Q2;700;300\n<East>;Q1;1000;150\n<East>;Q2;2000;225\n");
        EXPECT_EQ(s.user_file("cube/k1/k1.str"),
                  "\"/htdocs/tolq/\"\n0\n\"k1\" \"DBengine\" \".\" \"Region\" \"Quarter\" \"Measure\"");
        // Members are listed sorted, <East> first, although the rows start with West "w", and each
        // one appears once although <East> has two rows.
        EXPECT_EQ(s.user_file("cube/k1/Region.hie"),
                  "\"Region\" @\n\"All Region\" \"<East>\" \"O'Hare&semiX\" \"West \"w\"\" \n"
                  "\"<East>\"\n\"O'Hare&semiX\"\n\"West \"w\"\"\n");
        EXPECT_EQ(s.user_file("cube/k1/Quarter.hie"), "\"Quarter\" @\n\"All Quarter\" \"Q1\" \"Q2\" \n\"Q1\"\n\"Q2\"\n");
        EXPECT_EQ(s.user_file("cube/k1/Measure.hie"), "\"Measure\"\n\n\"Qty\"\n\"Amount\"\n");
        // An empty log means that the builder had nothing to report.
        EXPECT_EQ(s.user_file("cube/k1/k1.log"), "");
        const std::string page = s.user_file("cube/k1.html");
        // The page refers to the dimension files by name, with Measure as the last dimension.
        EXPECT_EQ(lines_with(page, "name=dim"),
                  (std::vector<std::string>{"document.writeln('<param name=dim1 value=@Region.hie>');",
                                            "document.writeln('<param name=dim2 value=@Quarter.hie>');",
                                            "document.writeln('<param name=dim3 value=@Measure.hie>');"}));
        EXPECT_EQ(lines_with(page, "name=axisorder"),
                  std::vector<std::string>{"document.writeln('<param name=axisorder value=\"1,2,3\">');"});
    }

    // A dimension of two columns with a hierarchy from a SELECT: the tree form.
    ChartSession s(GetParam(), kHostileRows, "CUBE_DATA_SEPARATOR=#\n");
    ASSERT_TRUE(s.ready());
    // startbrk "2;2;1" gives Place two columns, city and region, and Quarter one. `hier` and
    // `dimparent` have one entry per dimension, and "null" leaves Quarter without a hierarchy.
    std::string reply = s.block("cube-start",
                                {"repfile=k2", "startqry=select city, region, quarter, qty from %T order by qty",
                                 "startbrk=2;2;1", "dim=Place;Quarter", "meas=Qty",
                                 "hier=select region, city from %T;null;", "dimparent=Everywhere;null"},
                                "cube-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/cube/k2.html\n");
    // A member of the two-column dimension is keyed by both values, joined by ':', as in
    // "Boston:<East>".
    EXPECT_EQ(s.user_file("cube/k2/k2.dat"), ";3;Measure\nPlace;Quarter;Qty\nLA:West \"w\";Q1;500\n"
                                             "Chicago:O'Hare&semiX;Q2;700\nBoston:<East>;Q1;1000\nBoston:<East>;Q2;2000\n");
    // The hierarchy's query returns Boston twice, once for each quarter, but the pair is written
    // once, and the pairs are sorted by region.
    EXPECT_EQ(s.user_file("cube/k2/Place.hdt"), "<East>;Boston\nO'Hare&semiX;Chicago\nWest \"w\";LA\n");
    // The tree goes from the top downwards: "Everywhere" with its regions, each region with its
    // city keys, and last each key with its short label. The configured '#' stands between key and
    // label, where "LA:West "w"" is shown as LA.
    EXPECT_EQ(s.user_file("cube/k2/Place.hie"),
              "\"Place\" #\n\n\n"
              "\"Everywhere\" \"<East>\" \"O'Hare&semiX\" \"West \"w\"\" \n\n"
              "\"<East>\" \"Boston:<East>\" \n\"O'Hare&semiX\" \"Chicago:O'Hare&semiX\" \n\"West \"w\"\" \"LA:West \"w\"\" \n\n"
              "\"Boston:<East>#Boston\" \n\"Chicago:O'Hare&semiX#Chicago\" \n\"LA:West \"w\"#LA\" \n\n");
    // Without a hierarchy the dimension keeps the flat form of the first fixture, including the
    // "All Quarter" parent; the separator in its heading is now '#'.
    EXPECT_EQ(s.user_file("cube/k2/Quarter.hie"), "\"Quarter\" #\n\"All Quarter\" \"Q1\" \"Q2\" \n\"Q1\"\n\"Q2\"\n");
}

TEST_P(Cubes, BuilderAndGeneratorLogsDecide) {
    // Declared outside the loop so that the scripts exist for as long as any session that runs
    // them.
    StandIn standin;
    // An empty `reply` stands for a run that must succeed. The lower-case "error:" and "fatal
    // error:" lead to VEXO-0314, while "Error:" with OLAPHOME set is expected as VEXO-1714.
    struct Case {
        const char* what;
        std::string config, reply;
    } cases[] = {
        {"builder error", standin.java("err", "error: broken cube"), "Error: VEXO-0314: error: broken cube\n"},
        {"builder fatal error", standin.java("fatal", "fatal error: no memory"),
         "Error: VEXO-0314: fatal error: no memory\n"},
        {"generator error", standin.java("gen", "Error: no cube") + "OLAPHOME=/opt/olap\n",
         "Error: VEXO-1714: Error: no cube\n"},
        {"builder notice", standin.java("note", "notice: built", true), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartSession s(GetParam(), kHostileRows, c.config);
        ASSERT_TRUE(s.ready());
        std::string reply = s.block("cube-start",
                                    {"repfile=b1", "startqry=select region, qty from %T", "startbrk=1;1", "dim=Region",
                                     "meas=Qty"},
                                    "cube-end");
        if (c.reply.empty()) {
            EXPECT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/cube/b1.html\n");
        } else {
            EXPECT_EQ(reply, c.reply);
        }
        // Checked for failed and successful runs alike: the script must not be left behind after
        // an error either.
        EXPECT_FALSE(s.user_exists("cube/b1/olap.sh"));
    }
}

TEST_P(Cubes, OlapPageFromTheGenerator) {
    ChartSession s(GetParam(), kHostileRows, "OLAPHOME=/opt/olap\n");
    ASSERT_TRUE(s.ready());
    // The same kind of cube as in the first fixture, but OLAPHOME is set, so the page comes from
    // the generator instead of referring to the dimension files.
    std::string reply = s.block("cube-start",
                                {"repfile=o1", "startqry=select region, quarter, qty, amount from %T order by qty",
                                 "startbrk=2;1;1", "dim=Region;Quarter", "meas=Qty;Amount"},
                                "cube-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/cube/o1.html\n");
    EXPECT_FALSE(s.user_exists("cube/o1/olap.sh")) << "the script carries the login";
    EXPECT_TRUE(s.user_exists("cube/o1/olap.log"));
    const std::string page = s.user_file("cube/o1.html");
    EXPECT_EQ(page.find("name=dim1 value=@"), std::string::npos) << "only the generator's dimension lines";
    // The generator's totals against the database's.
    auto totals = s.query("select sum(qty), sum(amount) from " + s.table());
    // Without this stop, the access to totals[0] would be undefined when the query fails and
    // returns no line.
    ASSERT_EQ(totals.size(), 1u);
    std::string qty = totals[0].substr(0, totals[0].find('|'));
    // Quantities add up to 42 and amounts to 1.5 + 2.25 + 3 = 6.75, since sum skips the null.
    // These figures are not multiplied by 100, and the line stands on the page without the
    // document.writeln wrapper.
    EXPECT_EQ(lines_with(page, "<param name=totals"),
              std::vector<std::string>{"<param name=totals value=\"" + qty + ";6.75\">"});
    const std::string tag = "<applet codebase=\"/OrbelOLAP/packages/\" code=vexorbl.OrbelOLAP.OOApplet width=620 height=400>\n";
    ASSERT_NE(page.find(tag), std::string::npos) << page;
    // The members stand here in the order of the rows, West "w" first, and not sorted as in the
    // .hie files. Their entities have no closing ';' because ';' separates the members.
    EXPECT_NE(page.find("<param name=dim1 value=\"Region\">\n<param name=members1 value=\"West &quotw&quot;O'Hare&semiX;&ltEast&gt\">\n"),
              std::string::npos)
        << page;
}

// Follows one three-level drill chart through its files: data records, member tree, callback file,
// member pages and their CSV twins. A second chart with a single level then shows the short forms.
TEST_P(Cubes, DrillChartMembersPagesAndFiles) {
    ChartSession s(GetParam(), kPlaces, "SQL_IN_MAT_FILE=Y\n");
    ASSERT_TRUE(s.ready());
    // Descending regions put USA before CAN, which sets the order of the keys, the tree and the
    // numbers of the member pages.
    const std::string sql = "select region, quarter, city, qty from %T order by region desc, quarter, city, qty";
    // Each function comes with a column and a break level: r_sum;4;3 sums Qty, the fourth column,
    // per City, the third break.
    std::string reply = s.block("report-start",
                                {"repfile=d1", "repstyle=6", "startqry=" + sql, "startbrk=3;1;1;1",
                                 "startcol=Country;State;City;Qty", "startfun=r_sum;4;3;r_count;4;3", "detail=1",
                                 "showtot=0"},
                                "report-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/html/d1.html\n");
    // Keys across levels: a parent group of the deepest level that starts under a
    // new parent carries the level's running number.
    std::string records = ";2;Measure\nCountry;Sum of Qty;Count of Qty";
    // A key is the city with its state in parentheses, so that it stays tied to its parent; the
    // order is that of the groups in the query.
    const char* keys[] = {"LA(CA)", "SF(CA)", "LV(NV)(1)", "Toronto(ON)(2)"};
    // Sums and counts are both stored times 100. SF has two rows with 20 and 4, so its record
    // reads 2400;200.
    auto figures = s.query("select sum(qty) * 100, count(qty) * 100 from " + s.table() +
                           " group by region, quarter, city order by region desc, quarter, city");
    ASSERT_EQ(figures.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        std::string f = figures[i];
        f.replace(f.find('|'), 1, ";");
        // The newline goes in front of each record, so the file ends without one.
        records += "\n" + std::string(keys[i]) + ";" + f;
    }
    EXPECT_EQ(s.user_file("html/d1/d1.dat"), records);
    // This text ends with a newline, unlike the .str file of a cube, and the byte for byte
    // comparison depends on it.
    EXPECT_EQ(s.user_file("html/d1/d1.str"), "\"/htdocs/tolq/\"\n0\n\"d1\" \"DBengine\" \".\" \"Country\" \"Measure\"\n");
    EXPECT_EQ(s.user_file("html/d1/Measure.hie"), "\"Measure\"\n\n\"Sum of Qty\"\n\"Count of Qty\"\n");
    // The tree is written from the bottom up: first the cities as key and label, then each state
    // with its cities, then each country with its states. The last line has a trailing blank and
    // no newline.
    EXPECT_EQ(s.user_file("html/d1/Country.hie"),
              "\"Country\" @\n\"LA(CA)@LA\"\n\"SF(CA)@SF\"\n\"LV(NV)(1)@LV\"\n\"Toronto(ON)(2)@Toronto\"\n\n"
              "\"CA(USA)\" \"LA(CA)\" \"SF(CA)\" \n\"NV(USA)\" \"LV(NV)(1)\" \n\"ON(CAN)\" \"Toronto(ON)(2)\" \n\n"
              "\"USA\" \"CA(USA)\" \"NV(USA)\" \n\"CAN\" \"ON(CAN)\" ");
    // The preselected members are the top level of the tree, in query order.
    EXPECT_EQ(lines_with(s.user_file("html/d1.html"), "name=sel1"),
              std::vector<std::string>{"document.writeln('<param name=sel1 value=\"USA;CAN\">');"});
    // The callback file links each member to its page; each page has a CSV twin
    // with the member's rows.
    const std::string html = s.home().file(s.user_rel("html/"));
    std::string sql_text = sql;
    // The callback file must hold the query as it was run, with the real table name in place of
    // "%T".
    sql_text.replace(sql_text.find("%T"), 2, s.table());
    std::string mat = "#SQL=" + sql_text + "\n#BREAKCOLUMNTYPE=1|1|1|\n";
    // Pages are numbered from 1 in the order of the keys, so SF(CA), the second key, leads to
    // d1__m2.htm. The links carry the full path of the html folder.
    for (int k = 1; k <= 4; ++k) mat += std::string(keys[k - 1]) + ";" + html + "d1__m" + std::to_string(k) + ".htm\n";
    EXPECT_EQ(s.user_file("html/d1.mat"), mat);
    const char* cities[] = {"LA", "SF", "LV", "Toronto"};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(cities[k - 1]);
        EXPECT_TRUE(s.user_exists("html/d1__m" + std::to_string(k) + ".htm"));
        std::string csv = "Country,State,City,Qty\n";
        // Sorting by quantity matches the last sort column of the chart's query: SF must list 4
        // before 20, although the row with 20 was inserted first.
        for (const auto& line : s.query("select region, quarter, city, qty from " + s.table() + " where city = '" +
                                        cities[k - 1] + "' order by qty")) {
            std::string row = line;
            // Each pass turns the first remaining '|' into a comma, so the search can start over
            // and still ends.
            for (size_t p = row.find('|'); p != std::string::npos; p = row.find('|')) row[p] = ',';
            csv += row + "\n";
        }
        EXPECT_EQ(s.user_file("html/d1__m" + std::to_string(k) + ".csv"), csv);
    }
    // Four cities mean four pages; the second SF row must not get one of its own.
    EXPECT_FALSE(s.user_exists("html/d1__m5.htm"));

    // One level: the plain values are the keys.
    reply = s.block("report-start",
                    {"repfile=d2", "repstyle=6", "startqry=select region, qty from %T order by region",
                     "startbrk=1;1", "startcol=Country;Qty", "startfun=r_sum;2;1", "detail=0"},
                    "report-end");
    ASSERT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/html/d2.html\n");
    // One column per line, so no separator has to be changed: CAN gives 700 and USA, 10 + 20 + 4 +
    // 5, gives 3900.
    auto sums = s.query("select sum(qty) * 100 from " + s.table() + " group by region order by region");
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(s.user_file("html/d2/d2.dat"), ";2;Measure\nCountry;Qty\nCAN;" + sums[0] + "\nUSA;" + sums[1]);
    // With a single level there is no parent value to group under, so the members hang from a
    // "Total" entry and need no separate label.
    EXPECT_EQ(s.user_file("html/d2/Country.hie"), "\"Country\" @\n\"CAN\"\n\"USA\"\n\n\"Total\" \"CAN\" \"USA\" ");
    EXPECT_FALSE(s.user_exists("html/d2.mat")) << "no member pages with detail=0";
}

// One server goes through all the failing runs in turn, so a file left open by any of them would
// also show up in the checks after the later ones.
TEST_P(Cubes, FailedRunsLeaveNoFileOpen) {
    StandIn standin;
    ChartSession s(GetParam(), kPlaces, standin.java("nocls", "error: java.lang.NoClassDefFoundError"));
    ASSERT_TRUE(s.ready());
    // The cases fail at different depths: a query without rows, as no quantity exceeds 100; an
    // empty dimension value in the second row, after the row with quantity 4 was accepted; an
    // average, which a drill chart refuses; and two runs stopped by the builder's error.
    struct Case {
        const char *start, *end;
        std::vector<std::string> settings;
        std::string reply;
    } cases[] = {
        {"chart-start", "chart-end",
         {"repfile=c1", "startqry=select region, sum(qty) from %T where qty > 100 group by region", "axis1=region",
          "axis2=Q;qty"},
         "Error: VEXO-0384: Query returns no row, can't generate chart\n"},
        {"cube-start", "cube-end",
         {"repfile=k1", "startqry=select case when qty = 5 then '' else region end, qty from %T order by qty",
          "startbrk=1;1", "dim=Region", "meas=Qty"},
         "Error: VEXO-0342: Dimension value can't be empty\n"},
        {"cube-start", "cube-end",
         {"repfile=k2", "startqry=select region, qty from %T", "startbrk=1;1", "dim=Region", "meas=Qty"},
         "Error: VEXO-0314: error: java.lang.NoClassDefFoundError\n"},
        {"report-start", "report-end",
         {"repfile=d1", "repstyle=6", "startqry=select region, quarter, qty from %T order by region, quarter",
          "startbrk=2;1;1", "startcol=Country;State;Qty", "startfun=r_sum;3;2;r_avg;3;2", "detail=1"},
         "Error: VEXO-0606: Drill chart measures must be Sum, Count or Distinct count\n"},
        {"report-start", "report-end",
         {"repfile=d2", "repstyle=6", "startqry=select region, quarter, qty from %T order by region, quarter",
          "startbrk=2;1;1", "startcol=Country;State;Qty", "startfun=r_sum;3;2", "detail=1"},
         "Error: VEXO-0314: error: java.lang.NoClassDefFoundError\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[0]);
        EXPECT_EQ(s.block(c.start, c.settings, c.end), c.reply);
        // Checked right after each reply while the server is still running, since its exit would
        // close its files anyway.
        EXPECT_EQ(s.open_files(), std::vector<std::string>{});
    }
    // With detail=1 the member pages are written before the builder starts, so its failure comes
    // too late to prevent them.
    EXPECT_TRUE(s.user_exists("html/d2__m1.csv")) << "member pages written before the builder ran stay";
}

INSTANTIATE_TEST_SUITE_P(Db, Cubes, testing::Values(Db::sqlite, Db::postgres), db_name);

}  // namespace
}  // namespace charttest
