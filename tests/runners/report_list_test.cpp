// The tabular report runner against the demo SQLite database: pages, breaks,
// summaries checked against the same figures computed in SQL, and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/run_context.h"
#include "db/report_connection.h"
#include "render/cell_styles.h"
#include "runners/runner_services.h"
#include "support/page_table.h"
#include "support/server_driver.h"

namespace {

using vexotest::TempHome;

// run() here sets only the output name and the statement. Whatever a test puts into ctx beforehand
// therefore takes effect, and also stays for the following run unless the test calls init_command
// in between.
struct ReportListTest : ::testing::Test {
    TempHome home;
    RunContext ctx;
    unsigned char hda[kHostDataAreaSize] = {};

    void SetUp() override {
        home.add_demo_sqlite();
        oset_datasources(home.file("server/datasources").c_str());

        ctx.home = ctx.dochome = home.path();
        ctx.user = "scott";
        ctx.user_set = 1;
        ctx.cgipath = "/cgi-bin";
        // This prefix appears in the page addresses the runner announces, so the SQL error test
        // below depends on its exact text.
        ctx.http_path = "http://localhost";
        ctx.cookie_key = "0123456789ABCDEF";
        ctx.summary_formats.resize(kSummaryFormatCount);
        // The defaults come first, so that the settings a test makes afterwards are not
        // overwritten.
        init_command(&ctx);
        ctx.report_connection = std::make_unique<ReportConnection>();
        ASSERT_EQ(olog(&ctx.report_connection->lda, hda, "scott/tiger", -1, nullptr, -1, nullptr, -1, 0), 0);
        ASSERT_EQ(oopen(&ctx.report_connection->cursor, &ctx.report_connection->lda), 0);
        ctx.connected = 1;
        std::filesystem::create_directories(home.file("morvelta/user/scott/html"));
    }
    void TearDown() override {
        if (ctx.report_connection) ologof(&ctx.report_connection->lda);
    }

    std::string page(const std::string& name) { return home.read("morvelta/user/scott/html/" + name); }

    // The rows a query returns on the demo database, fields joined by '|'.
    std::vector<std::string> sql_rows(const std::string& query) {
        return vexotest::text_lines(vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db"), query}).out);
    }
    // The report table's rows over all pages of output `name`.
    std::vector<vexotest::PageRow> table(const std::string& name, const std::vector<std::string>& header) {
        return vexotest::report_rows(vexotest::output_pages(home.file("morvelta/user/scott/html"), name), header);
    }

    // Returns the runner's own result, 0 or -1, and keeps what it printed in replies, which each
    // run replaces.
    int run(const std::string& name, const std::string& sql) {
        ctx.output_name = name;
        ctx.sql = sql;
        testing::internal::CaptureStdout();
        int rc = process_report_list(&ctx, 0);
        replies = testing::internal::GetCapturedStdout();
        return rc;
    }
    std::string replies;
};

// Moves on by one character after a match, so overlapping matches would count separately. The
// search texts used here can't overlap themselves.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(ReportListTest, BreakReportWithSummariesMatchingSql) {
    ctx.startbrk = "1;1";
    // Six functions on QTY, column 3, at break level 1, and a last one at level 0, which stands
    // for the whole report.
    ctx.startfun = "r_sum;3;1;r_avg;3;1;r_max;3;1;r_min;3;1;r_count;3;1;r_distinctcount;3;1;r_sum;3;0";
    ASSERT_EQ(run("byregion", "select region, product, qty from sales order by region, product"), 0)
        << ctx.error_text;
    std::string html = page("byregion.html");
    ASSERT_FALSE(html.empty());

    // One announcement, one page (600 rows at 200 a page gives more pages).
    EXPECT_EQ(count(replies, "htmlfile="), 1) << replies;

    // Each region's summary rows (in the reverse order of the functions,
    // the value in the QTY column) and the report sum, as SQL computes them.
    std::vector<std::string> by_region;
    // The select list has the aggregates in the order the rows appear, last function first. Both
    // the distinct count and the plain count carry the label "Count", so only their position tells
    // them apart: f[1] is the distinct one.
    for (const std::string& line :
         sql_rows("select region, count(distinct qty), count(qty), min(qty), max(qty), printf('%.2f', avg(qty)), "
                  "sum(qty) from sales group by region order by region")) {
        auto f = vexotest::fields(line);
        const std::string of = " of REGION " + f[0] + "|";
        by_region.push_back(f[0] + "|Count" + of + f[1] + "|Count" + of + f[2] + "|Minimum" + of + f[3] +
                            "|Maximum" + of + f[4] + "|Average" + of + f[5] + "|Sum" + of + f[6]);
    }
    // Guards the comparison below, which would also pass if both sides were empty.
    EXPECT_EQ(by_region.size(), 5u);
    // The rows of all pages are taken together: 600 sales, six summary rows for each of five
    // regions and one report sum make the 631 expected at the end.
    auto rows = table("byregion", {"REGION", "PRODUCT", "QTY"});
    vexotest::expect_same_rows(vexotest::summary_lines(rows, " of REGION ", 1), by_region, "regions");
    vexotest::expect_same_rows(vexotest::summary_lines(rows, "Report ", 0),
                               {"Report Sum|" + sql_rows("select sum(qty) from sales").at(0)}, "report sum");
    // Every fetched row is shown once, the repeated region left blank.
    EXPECT_EQ(rows.size(), 600u + 5 * 6 + 1);
}

TEST_F(ReportListTest, RepeatedBreakValuesAreSuppressedAndSummaryComesFirst) {
    ctx.startbrk = "1;1";
    ctx.startfun = "r_sum;3;1";
    // These headings replace the column names, and the first one also appears in the label of the
    // sum rows, "Sum of Dept 10".
    ctx.startcol = "Dept;Name;Salary";
    ASSERT_EQ(run("emp", "select deptno, ename, sal from employees where deptno in (10, 20) order by deptno, ename"),
              0)
        << ctx.error_text;
    // The whole table: each department's rows with the department shown on
    // its first row only, then its sum row.
    std::vector<std::string> expected;
    // The department whose rows are being collected; empty means that no group has begun yet.
    std::string dept;
    // Adds the sum row of the current department, with an empty Name cell between label and value.
    // It reads dept, so it has to run before dept moves on to the next value, and does nothing
    // before the first group.
    auto close_group = [&] {
        if (!dept.empty())
            expected.push_back("Sum of Dept " + dept + "||" +
                               sql_rows("select printf('%.2f', sum(sal)) from employees where deptno = " + dept).at(0));
    };
    // The same filter and order as the report's statement, because the rows are compared one after
    // the other.
    for (const std::string& line : sql_rows("select deptno, ename, printf('%.2f', sal) from employees "
                                            "where deptno in (10, 20) order by deptno, ename")) {
        auto f = vexotest::fields(line);
        if (f[0] != dept) {
            close_group();
            dept = f[0];
        } else {
            // Later rows of a group show an empty first cell, so the expected line begins with
            // '|'.
            f[0].clear();
        }
        expected.push_back(vexotest::join_fields(f));
    }
    // No further department follows to close the last group, so its sum row is added here.
    close_group();
    vexotest::expect_same_rows(vexotest::row_lines(table("emp", {"Dept", "Name", "Salary"})), expected, "emp");
}

TEST_F(ReportListTest, OneRowPerFunctionLayouts) {
    ctx.startbrk = "1;1";
    ctx.startfun = "r_sum;3;1;r_max;3;1;r_sum;3;0";
    // With both settings at 0 each function gets a row of its own, and the report sum a single
    // cell. The markup is searched directly, because the test is about spans and colours as well
    // as values.
    ctx.onebrkline = 0;
    ctx.onesumline = 0;
    // Only department 10 is selected, so its sum and the report sum are the same 8750.00; the
    // label text and the markup tell them apart.
    ASSERT_EQ(run("rows", "select deptno, ename, sal from employees where deptno = 10 order by ename"), 0)
        << ctx.error_text;
    std::string html = page("rows.html");
    // One row per break function, the label spanning the columns before the value.
    EXPECT_NE(html.find("COLSPAN=2>Sum of DEPTNO <FONT COLOR=blue>10</FONT></TH><TH ALIGN=RIGHT>8750.00</TH>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("Maximum of DEPTNO <FONT COLOR=blue>10</FONT></TH><TH ALIGN=RIGHT>5000.00</TH>"),
              std::string::npos)
        << html;
    // The report sum as one label cell with the value in blue.
    EXPECT_NE(html.find("Report Sum <FONT COLOR=blue>8750.00</font>"), std::string::npos) << html;
}

TEST_F(ReportListTest, FormulasOverHiddenOperands) {
    // In a formula, r_sum3 means the sum of column 3. Neither the sum nor the count is asked for
    // as a function of its own, so the runner has to gather both for the formula without being
    // told to.
    ctx.startbrk = "1;1";
    // The average salary per department and over the report, from sums and counts.
    ctx.startfun = "r_formula=r_sum3/r_count3;3;1;r_formula=r_sum3/r_count3;3;0";
    ASSERT_EQ(run("formula", "select deptno, ename, sal from employees where deptno in (10, 20) order by deptno"), 0)
        << ctx.error_text;
    auto rows = table("formula", {"DEPTNO", "ENAME", "SAL"});
    std::vector<std::string> by_dept;
    // The factor 1.0 forces a real division, as SQLite would cut the result of two whole numbers.
    for (const std::string& line : sql_rows("select deptno, printf('%.2f', sum(sal) * 1.0 / count(sal)) from employees "
                                            "where deptno in (10, 20) group by deptno order by deptno")) {
        auto f = vexotest::fields(line);
        by_dept.push_back(f[0] + "|Formula of DEPTNO " + f[0] + "|" + f[1]);
    }
    vexotest::expect_same_rows(vexotest::summary_lines(rows, " of DEPTNO ", 1), by_dept, "department averages");
    // The label must match in full: the department rows read "Formula of DEPTNO 10" and would be
    // picked up by a search for part of the text.
    vexotest::expect_same_rows(
        vexotest::summary_lines(rows, [](const std::string& label) { return label == "Formula"; }, 0),
        {"Formula|" + sql_rows("select printf('%.2f', sum(sal) * 1.0 / count(sal)) from employees "
                               "where deptno in (10, 20)").at(0)},
        "report average");
}

TEST_F(ReportListTest, PagesRowLimitAndEmptyResult) {
    ctx.rows_per_page = 10;
    ASSERT_EQ(run("paged", "select empno, ename from employees order by empno"), 0) << ctx.error_text;
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/paged.html"));
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/paged__1.htm"));
    // Checking for the file that must be missing pins down where the numbering ends; the other
    // checks alone would let a surplus page through.
    EXPECT_FALSE(home.exists("morvelta/user/scott/html/paged__2.htm"));
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/paged__last.htm"));
    // The two pages together hold every row once, in order.
    vexotest::expect_same_rows(vexotest::row_lines(table("paged", {"EMPNO", "ENAME"})),
                               sql_rows("select empno, ename from employees order by empno"), "paged");
    EXPECT_EQ(count(replies, "htmlfile="), 1) << replies;

    // run() doesn't reset anything, so the context is put back to its defaults before the row
    // limit is tried alone.
    init_command(&ctx);
    ctx.max_rows = 3;
    // The limit keeps the first three rows in the statement's order, so SQL's "limit 3" over the
    // same order gives the expected rows.
    ASSERT_EQ(run("limited", "select empno from employees order by empno"), 0) << ctx.error_text;
    vexotest::expect_same_rows(vexotest::row_lines(table("limited", {"EMPNO"})),
                               sql_rows("select empno from employees order by empno limit 3"), "limited");

    init_command(&ctx);
    // A query without rows is a success, not an error. The single "|" expected below is two empty
    // cells joined, one for each selected column.
    ASSERT_EQ(run("empty", "select empno, ename from employees where 1 = 0"), 0) << ctx.error_text;
    std::string html = page("empty.html");
    // No rows: the table holds one row of empty cells.
    EXPECT_EQ(vexotest::row_lines(table("empty", {"EMPNO", "ENAME"})), std::vector<std::string>{"|"});
    // The table has to be closed even though no data row was written.
    EXPECT_NE(html.find("</TABLE><BR>"), std::string::npos);
}

TEST_F(ReportListTest, SelectListLimitIs255Columns) {
    // Builds a statement of n constants without a table; select_of(3) gives "select 1 as c1, 2 as
    // c2, 3 as c3".
    auto select_of = [](int n) {
        std::string sql = "select ";
        for (int i = 1; i <= n; ++i) sql += (i > 1 ? ", " : "") + std::to_string(i) + " as c" + std::to_string(i);
        return sql;
    };
    // Both sides of the limit are tried: 255 columns pass and 256 are refused, so a limit that is
    // off by one fails one of the two.
    EXPECT_EQ(run("wide", select_of(255)), 0) << ctx.error_text;
    init_command(&ctx);
    EXPECT_EQ(run("wider", select_of(256)), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-1230: Select-list exceed the maximum limit: 255");
}

TEST_F(ReportListTest, SettingsAndDatabaseErrors) {
    // Two headings face three selected columns in the first case. In the second, "1;2" is one
    // level of two columns, which uses up both selected columns and leaves none for the detail.
    // The third isn't a select at all.
    struct Case {
        const char* startcol;
        const char* startbrk;
        const char* sql;
        const char* message;
    } cases[] = {
        {"A;B", "", "select empno, ename, job from employees", "Error: VEXO-0374: Invalid number of columns\n"},
        {"", "1;2", "select empno, ename from employees",
         "Error: VEXO-0375: Need at least one detail column for break report\n"},
        {"", "", "delete from employees", "Error: VEXO-0372: Invalid SQL statement! only select allow here\n"},
    };
    for (const auto& c : cases) {
        init_command(&ctx);
        ctx.startcol = c.startcol;
        ctx.startbrk = c.startbrk;
        EXPECT_EQ(run("bad", c.sql), -1) << c.sql;
        EXPECT_EQ(ctx.error_text, c.message) << c.sql;
    }
    init_command(&ctx);
    // The settings are valid and the statement is a select, so this one fails only when the
    // database parses it. The outcome is read from the announced page under tmp.
    EXPECT_EQ(run("badsql", "select nosuchcolumn from employees"), -1);
    EXPECT_EQ(replies, "\nhtmlfile=http://localhost/vexorbl/morvelta/tmp/badsql.html\n")
        << "the SQL error page is announced";
    // The offset counts from zero: "select " takes up characters 0 to 6, so the unknown column
    // starts at 7.
    EXPECT_EQ(home.read("morvelta/tmp/badsql.html"),
              "<HTML>\n<H4 ALIGN=LEFT>SQL>select nosuchcolumn from employees</H4>\n<P>  \n"
              "<H4 ALIGN=LEFT>Error: DB-03006: no such column: nosuchcolumn\n</H4>\n"
              "<H4 ALIGN=LEFT> Parse error at character offset 7 in SQL statement.</H4>\n</HTML>\n");
}

}  // namespace
