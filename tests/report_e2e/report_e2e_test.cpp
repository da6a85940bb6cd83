// Reports through the real report server: a session on the demo SQLite
// database and on the PostgreSQL test cluster, checked against the figures
// each database computes itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string all_pages(const TempHome& home, const std::string& folder) {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(home.file(folder)))
        if (f.path().extension() == ".html" || f.path().extension() == ".htm")
            all += home.read(folder + "/" + f.path().filename().string());
    return all;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Checks that every '|'-separated figure of every line of `figures` (one
// line per group, as the database computed them) stands in a page cell.
// Returns the number of lines checked.
int check_figures(const std::string& pages, const std::string& figures) {
    int checked = 0;
    size_t start = 0;
    while (start < figures.size()) {
        size_t end = figures.find('\n', start);
        std::string line = figures.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? figures.size() : end + 1;
        if (line.empty()) continue;
        size_t from = 0;
        for (size_t bar = line.find('|'); from <= line.size(); bar = line.find('|', from)) {
            std::string figure = line.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            EXPECT_NE(pages.find(">" + figure + "<"), std::string::npos) << "figure " << figure << " of " << line;
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        ++checked;
    }
    return checked;
}

// The block of a two-level break report over `table` with every summary function.
std::vector<std::string> break_report(const std::string& name, const std::string& table) {
    return {"report-start",
            "repfile=" + name,
            "startqry=select region, year, qty, price from " + table + " order by region, year, sale_id",
            "startbrk=2;1;1",
            "startfun=r_sum;3;2;r_avg;4;2;r_max;4;2;r_min;4;2;r_count;3;2;r_distinctcount;3;2;r_sum;3;1;r_sum;3;0",
            "rowpages=100",
            "out_type=1",
            "report-end"};
}

TEST(ReportSession, SqliteBreakReportPagesCsvAndFigures) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
    std::string reply = server.block(break_report("sales2", "sales"));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_NE(reply.find("sales2.html"), std::string::npos) << reply;
    const std::string folder = "morvelta/user/scott/html";
    EXPECT_TRUE(home.exists(folder + "/sales2__1.htm"));
    EXPECT_TRUE(home.exists(folder + "/sales2__last.htm"));
    std::string csv = home.read(folder + "/sales2.csv");
    EXPECT_EQ(count(csv, "\n"), 601) << "a header line and one line per row";

    std::string pages = all_pages(home, folder);
    std::string db = home.file("demo.db");
    auto sql = [&](const std::string& q) { return trim(vexotest::run_program("/usr/bin/sqlite3", {db, q}).out); };
    std::string groups = sql(
        "select printf('%d|%.2f|%.2f|%.2f|%d|%d', sum(qty), avg(price), max(price), min(price), count(qty), "
        "count(distinct qty)) from sales group by region, year order by region, year");
    EXPECT_EQ(check_figures(pages, groups), 15);
    EXPECT_NE(pages.find(">" + sql("select sum(qty) from sales") + "<"), std::string::npos) << "report sum";
    server.command("exit");
}

TEST(ReportSession, RunnerChoiceAndErrors) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    // A style whose runner is not part of this build answers with an error, never a page.
    std::string drill = server.block({"report-start", "repfile=d1", "startqry=select deptno, ename from employees",
                                      "repstyle=5", "startbrk=1;1", "report-end"});
    EXPECT_EQ(drill.find("htmlfile="), std::string::npos) << drill;
    EXPECT_NE(drill.find("Error"), std::string::npos) << drill;
    // Labels that do not match the select list.
    std::string labels = server.block({"report-start", "repfile=l1", "startqry=select empno, ename from employees",
                                       "startcol=Only one", "report-end"});
    EXPECT_NE(labels.find("VEXO-0374"), std::string::npos) << labels;
    // The select-only guard.
    std::string dml =
        server.block({"report-start", "repfile=x1", "startqry=delete from employees", "report-end"});
    EXPECT_NE(dml.find("VEXO-0372"), std::string::npos) << dml;
    // A database error gives the SQL error page.
    std::string bad = server.block({"report-start", "repfile=b1", "startqry=select nosuch from employees", "report-end"});
    EXPECT_NE(bad.find("htmlfile="), std::string::npos) << bad;
    EXPECT_TRUE(home.exists("morvelta/tmp/b1.html"));
    // The row limit.
    server.block({"report-start", "repfile=r1", "startqry=select empno from employees order by empno", "row_num=4",
                  "report-end"});
    EXPECT_EQ(count(home.read("morvelta/user/scott/html/r1.html"), "<TD ALIGN=RIGHT>7"), 4);
    server.command("exit");
}

TEST(ReportSession, PostgresBreakReportFigures) {
    auto cluster = vexotest::pg_cluster();
    ASSERT_TRUE(cluster) << "the PostgreSQL test cluster is not running";
    TempHome home;
    home.add_demo_sqlite();
    // The demo sales rows, copied into a table of this test's own.
    const std::string table = "sales_" + std::to_string(getpid());
    vexotest::pg_exec("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                      " (sale_id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(20), "
                      "empno INTEGER, qty INTEGER, price NUMERIC(9,2), sold_on DATE);");
    std::string rows =
        vexotest::run_program("/usr/bin/sqlite3", {"-csv", home.file("demo.db"), "select * from sales"}).out;
    vexotest::pg_exec("\\copy " + table + " from stdin with (format csv)\n" + rows + "\\.\n");
    home.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" + (*cluster)["PGPORT"] +
                                         " dbname=" + (*cluster)["PGDATABASE"] + "\n");

    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=" + (*cluster)["PGUSER"] + "/unused@pg").find("Connected"), std::string::npos);
    std::string reply = server.block(break_report("pgsales", table));
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    std::string pages = all_pages(home, "morvelta/user/" + (*cluster)["PGUSER"] + "/html");
    std::string figures = vexotest::pg_exec(
        "select sum(qty) || '|' || to_char(avg(price), 'FM999990.00') || '|' || max(price) || '|' || min(price) || "
        "'|' || count(distinct qty) from " + table + " group by region, year order by region, year");
    EXPECT_EQ(check_figures(pages, figures), 15);
    server.command("exit");
    vexotest::pg_exec("DROP TABLE " + table + ";");
}

}  // namespace

namespace {

TEST(ReportSession, SavedDefinitionRunsInTheBatchForm) {
    TempHome home;
    home.add_demo_sqlite();
    {
        ReportServer server(home);
        server.start_reply();
        server.command("connect=scott/tiger");
        std::string saved = server.block({"report-start", "repdef=bydept",
                                          "startqry=select deptno, ename, sal from employees order by deptno, ename",
                                          "startbrk=1;1", "startfun=r_sum;3;1;r_sum;3;0", "report-end"});
        EXPECT_NE(saved.find("RDF Generated"), std::string::npos) << saved;
        server.command("exit");
    }
    auto run = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), "scott/tiger", "bydept.rpt", "nightly", "2"});
    EXPECT_NE(run.out.find("Schedule job ran successfully"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("tiger"), std::string::npos) << "the password is never echoed";
    size_t at = run.out.find("htmlfile=");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::string link = run.out.substr(at, run.out.find('\n', at) - at);
    std::string rel = link.substr(link.find("morvelta/"));
    std::string page = home.read(rel);
    EXPECT_NE(page.find(">8750.00<"), std::string::npos) << "department 10's sum";
    EXPECT_NE(page.find(">29025.00<"), std::string::npos) << "the report sum";
}

}  // namespace
