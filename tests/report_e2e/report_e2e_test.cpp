// Reports through the real report server: a session on the demo SQLite
// database and on the PostgreSQL test cluster, checked against the figures
// each database computes itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/page_table.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

// Runs whole reports through the real server, and once through the batch program, and checks the
// pages they leave against figures the database computes on its own. Each test makes a temporary
// home with the demo database, starts a server on it, reads the start reply, connects and then
// sends request blocks. break_report builds the request that the SQLite and PostgreSQL tests
// share; expect_break_figures reads the pages back and compares them with a BreakFigures. The
// comparison is made on text, so the check queries must print numbers the way the report does,
// prices with two decimals.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The block of a two-level break report over `table` with every summary function.
std::vector<std::string> break_report(const std::string& name, const std::string& table) {
    // Each startfun entry is function;column;level: r_sum;3;2 sums qty per region and year, level
    // 1 is per region and level 0 the whole report. The query sorts by region and year because a
    // break happens when the key changes, so unsorted rows would split a group; sale_id makes the
    // order fully fixed.
    return {"report-start",
            "repfile=" + name,
            "startqry=select region, year, qty, price from " + table + " order by region, year, sale_id",
            "startbrk=2;1;1",
            "startfun=r_sum;3;2;r_avg;4;2;r_max;4;2;r_min;4;2;r_count;3;2;r_distinctcount;3;2;r_sum;3;1;r_sum;3;0",
            "rowpages=100",
            "out_type=1",
            "report-end"};
}

// What the database computed for the break report, one line per group with
// '|' between the fields:
//   by_year:   region|year|count(distinct qty)|count(qty)|min(price)|max(price)|avg(price)|sum(qty)
//   by_region: region|sum(qty)
//   report:    sum(qty)
struct BreakFigures {
    // The first two hold raw query output with one line per group. The last is a single figure
    // already cut out of its line.
    std::string by_year, by_region, report;
};

// Compares the summary rows of the break report's pages with the database's
// figures group by group: each group's key, labels and figures in their
// columns (QTY is the third column, PRICE the fourth). Within a level the
// rows come in the reverse order of the functions.
void expect_break_figures(const std::string& folder, const std::string& name, const BreakFigures& db) {
    auto rows = vexotest::report_rows(vexotest::output_pages(folder, name), {"REGION", "YEAR", "QTY", "PRICE"});
    // Stops here if the table was not found, since each later comparison would fail with a less
    // helpful message.
    ASSERT_FALSE(rows.empty()) << "no report table in " << folder << "/" << name;
    // These build the tail of a summary line. A qty figure leaves the PRICE cell after it empty,
    // as in "Sum of REGION X|12|"; a price figure leaves the QTY cell before it empty, as in
    // "Average of YEAR 2020||9.50".
    auto qty = [](const std::string& label, const std::string& v) { return label + "|" + v + "|"; };
    auto price = [](const std::string& label, const std::string& v) { return label + "||" + v; };

    std::vector<std::string> by_year;
    for (const std::string& line : vexotest::text_lines(db.by_year)) {
        auto f = vexotest::fields(line);
        ASSERT_EQ(f.size(), 8u) << line;
        const std::string of = " of YEAR " + f[1];
        // The figures run from distinct count to sum, the reverse of the startfun list. Both
        // counts carry the label "Count", so only their order tells the distinct one from the
        // plain one; a change to startfun has to be repeated here and in the queries.
        by_year.push_back(f[0] + "|" + f[1] + "|" + qty("Count" + of, f[2]) + "|" + qty("Count" + of, f[3]) + "|" +
                          price("Minimum" + of, f[4]) + "|" + price("Maximum" + of, f[5]) + "|" +
                          price("Average" + of, f[6]) + "|" + qty("Sum" + of, f[7]));
    }
    // Guards against a query that failed or returned nothing, which would otherwise leave too
    // little to compare. The number follows from the demo data.
    EXPECT_EQ(by_year.size(), 15u);
    // The 2 is the number of key columns put in front of each line, here region and year. The
    // region level below uses 1 and the report level 0.
    vexotest::expect_same_rows(vexotest::summary_lines(rows, " of YEAR ", 2), by_year, "groups by region and year");

    std::vector<std::string> by_region;
    for (const std::string& line : vexotest::text_lines(db.by_region)) {
        auto f = vexotest::fields(line);
        ASSERT_EQ(f.size(), 2u) << line;
        by_region.push_back(f[0] + "|" + qty("Sum of REGION " + f[0], f[1]));
    }
    EXPECT_EQ(by_region.size(), 5u);
    vexotest::expect_same_rows(vexotest::summary_lines(rows, " of REGION ", 1), by_region, "groups by region");

    vexotest::expect_same_rows(vexotest::summary_lines(rows, "Report ", 0), {qty("Report Sum", db.report)},
                               "report summary");
}

TEST(ReportSession, SqliteBreakReportPagesCsvAndFigures) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
    // The demo table's 600 rows at 100 per page force several pages, so groups also have to come
    // out right across page breaks.
    std::string reply = server.block(break_report("sales2", "sales"));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_NE(reply.find("sales2.html"), std::string::npos) << reply;
    const std::string folder = "morvelta/user/scott/html";
    EXPECT_TRUE(home.exists(folder + "/sales2__1.htm"));
    EXPECT_TRUE(home.exists(folder + "/sales2__last.htm"));
    std::string csv = home.read(folder + "/sales2.csv");
    // Counting line ends gives 601: 600 rows plus the header. Summary rows do not go into the CSV.
    EXPECT_EQ(count(csv, "\n"), 601) << "a header line and one line per row";

    std::string db = home.file("demo.db");
    // Asks the sqlite3 program directly, so the figures do not pass through any of the server's
    // code.
    auto sql = [&](const std::string& q) { return vexotest::run_program("/usr/bin/sqlite3", {db, q}).out; };
    BreakFigures figures;
    // printf fixes the prices at two decimals to match the report's text; the quantities are whole
    // numbers and need no format.
    figures.by_year = sql(
        "select region, year, count(distinct qty), count(qty), printf('%.2f', min(price)), printf('%.2f', max(price)), "
        "printf('%.2f', avg(price)), sum(qty) from sales group by region, year order by region, year");
    figures.by_region = sql("select region, sum(qty) from sales group by region order by region");
    // at(0) throws if the query gave no line, so the test fails instead of comparing with an empty
    // figure.
    figures.report = vexotest::text_lines(sql("select sum(qty) from sales")).at(0);
    expect_break_figures(home.file(folder), "sales2", figures);
    server.command("exit");
}

TEST(ReportSession, RunnerChoiceAndErrors) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    // Wraps the lines into a block and keeps just the part of the reply that carries the result.
    // All cases share one session, so each one also shows that the error before it left the server
    // usable.
    auto run = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> block = {"report-start"};
        block.insert(block.end(), lines.begin(), lines.end());
        block.push_back("report-end");
        return vexotest::action_reply(server.block(block));
    };
    // The drill chart (style 6) needs a label for every column.
    EXPECT_EQ(run({"repfile=d1", "startqry=select deptno, ename from employees", "repstyle=6", "startbrk=1;1"}),
              "Error: VEXO-0374: Invalid number of columns\n");
    // Labels that do not match the select list.
    EXPECT_EQ(run({"repfile=l1", "startqry=select empno, ename from employees", "startcol=Only one"}),
              "Error: VEXO-0374: Invalid number of columns\n");
    // The select-only guard.
    EXPECT_EQ(run({"repfile=x1", "startqry=delete from employees"}),
              "Error: VEXO-0372: Invalid SQL statement! only select allow here\n");
    // A database error gives the SQL error page, with the database's message.
    EXPECT_EQ(run({"repfile=b1", "startqry=select nosuch from employees"}),
              "\nhtmlfile=http://localhost/vexorbl/morvelta/tmp/b1.html\n");
    // The offset counts from zero: "select " takes positions 0 to 6, so 7 points at nosuch.
    EXPECT_EQ(home.read("morvelta/tmp/b1.html"),
              "<HTML>\n<H4 ALIGN=LEFT>SQL>select nosuch from employees</H4>\n<P>  \n"
              "<H4 ALIGN=LEFT>Error: DB-03006: no such column: nosuch\n</H4>\n"
              "<H4 ALIGN=LEFT> Parse error at character offset 7 in SQL statement.</H4>\n</HTML>\n");
    // The row limit.
    run({"repfile=r1", "startqry=select empno from employees order by empno", "row_num=4"});
    auto rows = vexotest::report_rows(vexotest::output_pages(home.file("morvelta/user/scott/html"), "r1"), {"EMPNO"});
    std::string first_four = vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db"),
                                                   "select empno from employees order by empno limit 4"}).out;
    vexotest::expect_same_rows(vexotest::row_lines(rows), vexotest::text_lines(first_four), "rows under the limit");
    server.command("exit");
}

TEST(ReportSession, PostgresBreakReportFigures) {
    auto cluster = vexotest::pg_cluster();
    ASSERT_TRUE(cluster) << "the PostgreSQL test cluster is not running";
    TempHome home;
    home.add_demo_sqlite();
    // The demo sales rows, copied into a table of this test's own.
    const std::string table = "sales_" + std::to_string(getpid());
    // A process id can come round again, so a table left under the same name is dropped first.
    // NUMERIC(9,2) keeps two decimals, which is why min and max need no formatting in the check
    // query below.
    vexotest::pg_exec("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                      " (sale_id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(20), "
                      "empno INTEGER, qty INTEGER, price NUMERIC(9,2), sold_on DATE);");
    // CSV output quotes fields the way the copy command below expects to read them.
    std::string rows =
        vexotest::run_program("/usr/bin/sqlite3", {"-csv", home.file("demo.db"), "select * from sales"}).out;
    // The rows follow the copy command as inline data, and a line with a backslash and a point
    // ends them.
    vexotest::pg_exec("\\copy " + table + " from stdin with (format csv)\n" + rows + "\\.\n");
    // Defines the data source "pg", the name after the "@" in the connect command, and is written
    // before the server starts.
    home.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" + (*cluster)["PGPORT"] +
                                         " dbname=" + (*cluster)["PGDATABASE"] + "\n");

    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=" + (*cluster)["PGUSER"] + "/unused@pg").find("Connected"), std::string::npos);
    std::string reply = server.block(break_report("pgsales", table));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    BreakFigures figures;
    // An average has more than two decimals, so to_char rounds it. FM drops the padding blanks,
    // and the 0 before the point keeps a digit there for values below 1.
    figures.by_year = vexotest::pg_exec(
        "select region, year, count(distinct qty), count(qty), min(price), max(price), "
        "to_char(avg(price), 'FM999990.00'), sum(qty) from " + table + " group by region, year order by region, year");
    figures.by_region = vexotest::pg_exec("select region, sum(qty) from " + table + " group by region order by region");
    figures.report = vexotest::text_lines(vexotest::pg_exec("select sum(qty) from " + table)).at(0);
    // The output folder is named after the connected user, here the cluster's and not scott.
    expect_break_figures(home.file("morvelta/user/" + (*cluster)["PGUSER"] + "/html"), "pgsales", figures);
    server.command("exit");
    vexotest::pg_exec("DROP TABLE " + table + ";");
}

}  // namespace

namespace {

TEST(ReportSession, SavedDefinitionRunsInTheBatchForm) {
    TempHome home;
    home.add_demo_sqlite();
    {
        // The inner block ends this server before the batch program starts, so the saved
        // definition can reach it only through the files in home.
        ReportServer server(home);
        server.start_reply();
        server.command("connect=scott/tiger");
        // repdef in place of repfile saves the definition and runs nothing, so the reply confirms
        // the save and no page is expected yet.
        std::string saved = server.block({"report-start", "repdef=bydept",
                                          "startqry=select deptno, ename, sal from employees order by deptno, ename",
                                          "startbrk=1;1", "startfun=r_sum;3;1;r_sum;3;0", "report-end"});
        EXPECT_NE(saved.find("RDF Generated"), std::string::npos) << saved;
        server.command("exit");
    }
    // The definition was saved as bydept and is run with the extension .rpt. The batch program
    // connects by itself with the login given here.
    auto run = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), "scott/tiger", "bydept.rpt", "nightly", "2"});
    EXPECT_NE(run.out.find("Schedule job ran successfully"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("tiger"), std::string::npos) << "the password is never echoed";
    size_t at = run.out.find("htmlfile=");
    ASSERT_NE(at, std::string::npos) << run.out;
    // Takes the text up to the end of the line. If no newline follows, the length becomes huge and
    // substr stops at the end of the text.
    std::string link = run.out.substr(at, run.out.find('\n', at) - at);
    // Drops everything before morvelta/, so the rest is a path below home whatever form the link
    // starts with.
    std::string rel = link.substr(link.find("morvelta/"));
    ASSERT_EQ(rel.substr(rel.size() - 5), ".html") << link;
    size_t slash = rel.rfind('/');
    // The output's name is taken from the link, not assumed. The 6 stands for the slash and the
    // five characters of ".html": for "a/b.html", 8 - 1 - 6 leaves 1 character, "b".
    auto rows = vexotest::report_rows(
        vexotest::output_pages(home.file(rel.substr(0, slash)), rel.substr(slash + 1, rel.size() - slash - 6)),
        {"DEPTNO", "ENAME", "SAL"});
    auto sql = [&](const std::string& q) {
        return vexotest::text_lines(vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db"), q}).out);
    };
    std::vector<std::string> by_dept;
    for (const std::string& line : sql("select deptno, printf('%.2f', sum(sal)) from employees group by deptno "
                                       "order by deptno")) {
        auto f = vexotest::fields(line);
        // The key comes first and again inside the label, so department 10 gives "10|Sum of DEPTNO
        // 10|" and its sum. SAL is the last column, so no empty field follows.
        by_dept.push_back(f[0] + "|Sum of DEPTNO " + f[0] + "|" + f[1]);
    }
    vexotest::expect_same_rows(vexotest::summary_lines(rows, " of DEPTNO ", 1), by_dept, "department sums");
    // The report level has no key, so the line starts with its label. The total is asked from the
    // database, not added up from the groups.
    vexotest::expect_same_rows(vexotest::summary_lines(rows, "Report ", 0),
                               {"Report Sum|" + sql("select printf('%.2f', sum(sal)) from employees").at(0)},
                               "report sum");
}

}  // namespace
