// vexosybs, the Sybase build of the report server, on the demo SQLite
// database and on the PostgreSQL test cluster: the connect forms and their
// failure lines, reports and crosstabs fetched row by row, the SQL error
// page, the dictionary commands and value lists, and dates in the Sybase
// form ordered by their calendar meaning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/page_table.h"
#include "support/server_driver.h"

namespace {

enum class Backend { sqlite, postgres };

// Supplies the last part of the test name; gtest allows only letters, digits and underscores
// there.
std::string backend_name(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "Sqlite" : "Postgres";
}

using Row = std::vector<std::string>;

// Splits the output of a database client into rows at line ends and into fields at "|". Empty
// lines are skipped, and a last line without a newline still counts. "30|x|" gives three fields,
// the last one empty, so a trailing NULL keeps its column. A "|" inside a value would split it, so
// the test data has none.
std::vector<Row> lines_of(const std::string& out) {
    std::vector<Row> rows;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        if (line.empty()) continue;
        Row r;
        size_t from = 0;
        for (;;) {
            size_t bar = line.find('|', from);
            r.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        rows.push_back(r);
    }
    return rows;
}

// A vexosybs session on its own tables (names end with the process id).
class Session {
public:
    explicit Session(Backend backend) : backend_(backend) {
        home_.add_demo_sqlite();
        // Test processes running side by side share one PostgreSQL cluster, so the process id
        // keeps their tables apart.
        suffix_ = "_" + std::to_string(getpid());
        if (backend == Backend::postgres) {
            auto cluster = vexotest::pg_cluster();
            if (!cluster) return;
            user_ = (*cluster)["PGUSER"];
            // The source name "pg" must stay the one login() puts after the "@".
            home_.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" +
                                                  (*cluster)["PGPORT"] + " dbname=" + (*cluster)["PGDATABASE"] + "\n");
        }
        // The drops clear tables left by an earlier run with the same process id. Since emp refers
        // to dept, emp is dropped first and dept is created and filled first. The tests depend on
        // these values: ";" and quotes in dname exercise list quoting, the NULL loc gives an empty
        // item, and two employees share the hire date 2004-03-15.
        sql("DROP TABLE IF EXISTS " + t("emp") + "; DROP TABLE IF EXISTS " + t("dept") + ";"
            "CREATE TABLE " + t("dept") + " (deptno INTEGER PRIMARY KEY, dname VARCHAR(14), loc VARCHAR(13));"
            "CREATE TABLE " + t("emp") + " (empno INTEGER PRIMARY KEY, ename VARCHAR(10), sal NUMERIC(7,2), "
            "hired DATE, deptno INTEGER REFERENCES " + t("dept") + "(deptno));"
            "INSERT INTO " + t("dept") + " VALUES (10, 'ACCOUNTING', 'NEW YORK');"
            "INSERT INTO " + t("dept") + " VALUES (20, 'R;D', 'DALLAS');"
            "INSERT INTO " + t("dept") + " VALUES (30, 'SAY \"HI\"', NULL);"
            "INSERT INTO " + t("emp") + " VALUES (1, 'KING', 5000, '2004-04-01', 10);"
            "INSERT INTO " + t("emp") + " VALUES (2, 'CLARK', 2450.5, '2004-03-15', 10);"
            "INSERT INTO " + t("emp") + " VALUES (3, 'SMITH', 800, '2004-12-01', 20);"
            "INSERT INTO " + t("emp") + " VALUES (4, 'ALLEN', 1600, '2005-01-20', 30);"
            "INSERT INTO " + t("emp") + " VALUES (5, 'WARD', 1250, '2004-03-15', 30);");
        server_ = std::make_unique<vexotest::ReportServer>(home_, "vexosybs");
        server_->start_reply();
    }
    ~Session() {
        // The server is told to exit before the drop, so that its own connection does not stand in
        // the way. The SQLite tables need no drop, being in the demo.db of this session's home.
        if (server_) server_->command("exit");
        if (backend_ == Backend::postgres)
            sql("DROP TABLE IF EXISTS " + t("emp") + "; DROP TABLE IF EXISTS " + t("dept") + ";");
    }
    std::string t(const std::string& base) const { return base + suffix_; }
    std::string sql(const std::string& text) {
        // Both branches return the client's plain text. query() needs "|" between the columns,
        // which is the default of the sqlite3 shell.
        if (backend_ == Backend::postgres) return vexotest::pg_exec(text);
        return vexotest::run_program("/usr/bin/sqlite3", {home_.file("demo.db")}, text).out;
    }
    std::vector<Row> query(const std::string& text) { return lines_of(sql(text)); }
    std::string login() const { return backend_ == Backend::postgres ? user_ + "/unused@pg" : "scott/tiger@default"; }
    std::string owner() const { return backend_ == Backend::postgres ? "public" : "dbo"; }
    std::string user() const { return backend_ == Backend::postgres ? user_ : "scott"; }
    std::string cmd(const std::string& line) { return vexotest::action_reply(server_->command(line)); }
    std::string block(const std::vector<std::string>& lines) { return vexotest::action_reply(server_->block(lines)); }
    // The whole reply is compared, so an error line of whatever kind gives false.
    bool connect() { return cmd("connect=" + login()) == "Connected\n"; }
    const vexotest::TempHome& home() const { return home_; }

private:
    Backend backend_;
    vexotest::TempHome home_;
    std::string user_, suffix_;
    std::unique_ptr<vexotest::ReportServer> server_;
};

// The cases share one session and run in order: "data_source" is asked after the one connect that
// succeeds.
TEST(SybaseServer, ConnectFormsAndFailureLines) {
    Session s(Backend::sqlite);
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"connect=scott/tiger", "Error: VEXO-1200: Data Source not foundConnection Failed:\n"},
        {"connect=scott@default", "Connection Failed:Password not found\n\n"},
        {"connect=scott/wrong@default", "Connection Failed:Error:SRVLIB:number(4002)line(1):Login failed.\n"},
        {"connect=scott/tiger@default.nosuch",
         "Connection Failed:Error:SRVLIB:number(911)line(1):Attempt to locate entry in sysdatabases for database "
         "'nosuch' by name failed - no entry found under that name.\n"},
        {"connect=scott/tiger@default.a-b", "Connection Failed:Database name is not a plain name\n\n"},
        {"connect=scott/tiger@elsewhere",
         "Connection Failed:Error:CTLIB:number(5)origin(2):ct_connect(): server name not found: data source "
         "\"elsewhere\" is not defined in "},
        {"connect=scott/tiger@default.master", "Connected\n"},
        {"data_source", "default\n"},
    };
    for (const Case& c : cases) {
        std::string reply = s.cmd(c.line);
        // The expected text stops at "is not defined in ", so only the start of this reply is
        // compared; the other replies must match in full.
        if (std::string(c.line) == "connect=scott/tiger@elsewhere")
            EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply;
        else
            EXPECT_EQ(reply, c.reply) << c.line;
    }
}

class SybaseRuns : public testing::TestWithParam<Backend> {};

TEST_P(SybaseRuns, ReportRowsMatchTheDatabase) {
    Session s(GetParam());
    ASSERT_TRUE(s.connect());
    std::string reply = s.block({"report-start", "repfile=emps", "startqry=select e.ename, d.dname, e.sal, e.hired from " +
                                                                      s.t("emp") + " e, " + s.t("dept") +
                                                                      " d where e.deptno = d.deptno order by e.empno",
                                 "startcol=Name;Department;Salary;Hired", "rowpages=2", "report-end"});
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    auto pages = vexotest::output_pages(s.home().file("morvelta/user/" + s.user() + "/html"), "emps");
    // Each of the five employees has a department, so the join yields five rows; with rowpages=2
    // they fill pages of 2, 2 and 1.
    ASSERT_EQ(pages.size(), 3u);
    auto rows = vexotest::report_rows(pages, {"Name", "Department", "Salary", "Hired"});
    auto expected = s.query("select e.ename, d.dname, e.sal, e.hired from " + s.t("emp") + " e, " + s.t("dept") +
                            " d where e.deptno = d.deptno order by e.empno");
    // Must be an ASSERT, since the loop below uses the index of `rows` for `expected` as well.
    ASSERT_EQ(rows.size(), expected.size());
    // Written out in empno order, because the direct query returns the dates in another form:
    // 2004-04-01 is "Apr 1 2004 12:00AM" in the report.
    const char* dates[] = {"Apr 1 2004 12:00AM", "Mar 15 2004 12:00AM", "Dec 1 2004 12:00AM", "Jan 20 2005 12:00AM",
                           "Mar 15 2004 12:00AM"};
    for (size_t i = 0; i < rows.size(); ++i) {
        auto texts = vexotest::row_texts(rows[i]);
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0], expected[i][0]);
        EXPECT_EQ(texts[1], expected[i][1]);
        // Compared as numbers, because the backends write them differently: 5000 from SQLite is
        // 5000.00 from a PostgreSQL NUMERIC(7,2).
        EXPECT_DOUBLE_EQ(std::stod(texts[2]), std::stod(expected[i][2])) << texts[2];
        EXPECT_EQ(texts[3], dates[i]);
    }
}

TEST_P(SybaseRuns, FailingStatementWritesTheErrorPageWithTheServerMessage) {
    Session s(GetParam());
    ASSERT_TRUE(s.connect());
    std::string reply = s.block({"report-start", "repfile=bad", "startqry=select nosuch from " + s.t("emp"),
                                 "report-end"});
    // A failed statement still answers with an htmlfile= line, so the failure shows only in the
    // page, which is read from morvelta/tmp and not from the user's html directory.
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    std::string page = s.home().read("morvelta/tmp/bad.html");
    EXPECT_NE(page.find("<H4 ALIGN=LEFT>Error:SRVLIB:number(207)line(1):"), std::string::npos) << page;
    // The unknown column has to be reported by the server; a "Parse error" would mean the
    // statement was rejected in another way.
    EXPECT_EQ(page.find("Parse error"), std::string::npos) << page;
    // The connection goes on.
    EXPECT_EQ(s.cmd("sql=select ename from " + s.t("emp") + " where empno = 1"), "KING;\n");
}

TEST_P(SybaseRuns, DictionaryCommandsAndValueLists) {
    Session s(GetParam());
    ASSERT_TRUE(s.connect());
    std::string o = s.owner();
    std::string tables = s.cmd("all-table");
    EXPECT_NE(tables.find(o + "." + s.t("dept") + ";"), std::string::npos) << tables;
    EXPECT_NE(tables.find(o + "." + s.t("emp") + ";"), std::string::npos) << tables;
    // The declared types come back under other names, the same for both backends: INTEGER and
    // NUMERIC(7,2) are both NUMBER, and VARCHAR is VARCHAR2.
    EXPECT_EQ(s.cmd("describe=" + o + "." + s.t("emp")),
              "empno NUMBER;ename VARCHAR2;sal NUMBER;hired DATE;deptno NUMBER;\n");
    EXPECT_EQ(s.cmd("describe=" + s.t("dept")), "deptno NUMBER;dname VARCHAR2;loc VARCHAR2;\n");
    std::string list = s.cmd("getdatalist=" + s.t("dept") + ".dname");
    // An item holding ";" or a quote is put in quotes with inner quotes doubled, so SAY "HI"
    // becomes "SAY ""HI""". The items are searched one by one, which leaves their order open; the
    // sql= query below fixes it with "order by".
    for (const char* item : {"ACCOUNTING;", "\"R;D\";", "\"SAY \"\"HI\"\"\";"})
        EXPECT_NE(list.find(item), std::string::npos) << item << " in " << list;
    EXPECT_EQ(list.back(), '\n');
    EXPECT_EQ(s.cmd("sql=select dname from " + s.t("dept") + " order by deptno"),
              "ACCOUNTING;\"R;D\";\"SAY \"\"HI\"\"\";\n");
    // The NULL loc of department 30 is an empty item, hence the two semicolons at the end.
    EXPECT_EQ(s.cmd("sql=select loc from " + s.t("dept") + " order by deptno"), "NEW YORK;DALLAS;;\n");
    // No rows gives a bare newline, which differs from the ";" that a single empty value would
    // leave.
    EXPECT_EQ(s.cmd("sql=select dname from " + s.t("dept") + " where deptno > 99"), "\n");
    EXPECT_EQ(s.cmd("sql=delete from " + s.t("dept")), "Error: VEXO-1272: Invalid SQL statement! only select allow here");
    // The reply names dept first although the request names emp first. The column deptno is both
    // the foreign key and the name the tables share.
    EXPECT_EQ(s.cmd("getjoin=" + s.t("emp") + ";" + s.t("dept")),
              s.t("dept") + ".deptno = " + s.t("emp") + ".deptno;\n");
    EXPECT_EQ(s.cmd("getdatalist=" + s.t("dept") + ".bad name"),
              "Error: VEXO-1271: Internal Error: Missing column input: " + s.t("dept") + ".bad name");
}

// The five rows have four distinct dates. Sorted as text they would run Apr, Dec, Jan, Mar; by the
// calendar they run Mar 2004, Apr 2004, Dec 2004, Jan 2005, so a text sort fails this test.
TEST_P(SybaseRuns, DatesOfACrosstabFollowTheCalendar) {
    Session s(GetParam());
    ASSERT_TRUE(s.connect());
    s.block({"cross-start", "repfile=xdates", "startqry=select deptno, hired, sal from " + s.t("emp"), "axis1=deptno",
             "axis3=hired", "axis2=M;Sal", "dimfmt=1;6", "cross-end"});
    std::string page = s.home().read("morvelta/user/" + s.user() + "/crosstab/xdates.html");
    std::vector<std::string> order = {"Mar 15 2004 12:00AM", "Apr 1 2004 12:00AM", "Dec 1 2004 12:00AM",
                                      "Jan 20 2005 12:00AM"};
    size_t at = 0;
    for (const std::string& d : order) {
        // Each search starts at the previous match, so a date that appears only before its
        // predecessor is not found.
        size_t next = page.find(d, at);
        ASSERT_NE(next, std::string::npos) << d << " after " << at << ":\n" << page;
        at = next;
    }
}

// Runs each SybaseRuns test once per backend, under names such as
// Backends/SybaseRuns.DictionaryCommandsAndValueLists/Sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, SybaseRuns, testing::Values(Backend::sqlite, Backend::postgres), backend_name);

}  // namespace
