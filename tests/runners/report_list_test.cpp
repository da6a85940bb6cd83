// The tabular report runner against the demo SQLite database: pages, breaks,
// summaries checked against the same figures computed in SQL, and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/run_context.h"
#include "db/report_connection.h"
#include "render/cell_styles.h"
#include "runners/runner_services.h"
#include "support/server_driver.h"

namespace {

using vexotest::TempHome;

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
        ctx.http_path = "http://localhost";
        ctx.cookie_key = "0123456789ABCDEF";
        ctx.summary_formats.resize(kSummaryFormatCount);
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

    std::string sql_value(const std::string& query) {
        auto r = vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db"), query});
        std::string out = r.out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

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

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(ReportListTest, BreakReportWithSummariesMatchingSql) {
    ctx.startbrk = "1;1";
    ctx.startfun = "r_sum;3;1;r_avg;3;1;r_max;3;1;r_min;3;1;r_count;3;1;r_distinctcount;3;1;r_sum;3;0";
    ASSERT_EQ(run("byregion", "select region, product, qty from sales order by region, product"), 0)
        << ctx.error_text;
    std::string html = page("byregion.html");
    ASSERT_FALSE(html.empty());

    // One announcement, one page (600 rows at 200 a page gives more pages).
    EXPECT_EQ(count(replies, "htmlfile="), 1) << replies;

    // Every region's sum and the report sum appear as SQL computes them.
    for (std::string region : {"Central", "East", "North", "South", "West"}) {
        std::string sum = sql_value("select printf('%d', sum(qty)) from sales where region='" + region + "'");
        std::string avg = sql_value("select printf('%.2f', avg(qty)) from sales where region='" + region + "'");
        std::string dc = sql_value("select count(distinct qty) from sales where region='" + region + "'");
        std::string all;
        for (const auto& f : std::filesystem::directory_iterator(home.file("morvelta/user/scott/html")))
            all += home.read("morvelta/user/scott/html/" + f.path().filename().string());
        EXPECT_NE(all.find(">" + sum + "<"), std::string::npos) << region << " sum " << sum;
        EXPECT_NE(all.find(">" + avg + "<"), std::string::npos) << region << " avg " << avg;
        EXPECT_NE(all.find(">" + dc + "<"), std::string::npos) << region << " distinct " << dc;
    }
}

TEST_F(ReportListTest, RepeatedBreakValuesAreSuppressedAndSummaryComesFirst) {
    ctx.startbrk = "1;1";
    ctx.startfun = "r_sum;3;1";
    ctx.startcol = "Dept;Name;Salary";
    ASSERT_EQ(run("emp", "select deptno, ename, sal from employees where deptno in (10, 20) order by deptno, ename"),
              0)
        << ctx.error_text;
    std::string html = page("emp.html");
    // Department 10 shown once, then empty cells; its sum row before 20.
    size_t d10 = html.find(">10<");
    size_t sum10 = html.find(">8750.00<");
    size_t d20 = html.find(">20<");
    ASSERT_NE(d10, std::string::npos) << html;
    ASSERT_NE(sum10, std::string::npos) << html;
    ASSERT_NE(d20, std::string::npos) << html;
    EXPECT_LT(d10, sum10);
    EXPECT_LT(sum10, d20);
    EXPECT_EQ(count(html, ">10</TD>"), 1);
    EXPECT_GE(count(html, "<TD></TD>"), 2);
    EXPECT_NE(html.find("Sum of Dept"), std::string::npos);
}

TEST_F(ReportListTest, OneRowPerFunctionLayouts) {
    ctx.startbrk = "1;1";
    ctx.startfun = "r_sum;3;1;r_max;3;1;r_sum;3;0";
    ctx.onebrkline = 0;
    ctx.onesumline = 0;
    ASSERT_EQ(run("rows", "select deptno, ename, sal from employees where deptno = 10 order by ename"), 0)
        << ctx.error_text;
    std::string html = page("rows.html");
    // One row per break function, the label spanning the columns before the value.
    EXPECT_NE(html.find("COLSPAN=2>Sum of DEPTNO <FONT COLOR=\"blue\">10</FONT></TH><TH ALIGN=\"RIGHT\">8750.00</TH>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("Maximum of DEPTNO <FONT COLOR=\"blue\">10</FONT></TH><TH ALIGN=\"RIGHT\">5000.00</TH>"),
              std::string::npos)
        << html;
    // The report sum as one label cell with the value in blue.
    EXPECT_NE(html.find("Report Sum <FONT COLOR=\"BLUE\">8750.00</FONT>"), std::string::npos) << html;
}

TEST_F(ReportListTest, FormulasOverHiddenOperands) {
    ctx.startbrk = "1;1";
    // The average salary per department and over the report, from sums and counts.
    ctx.startfun = "r_formula=r_sum3/r_count3;3;1;r_formula=r_sum3/r_count3;3;0";
    ASSERT_EQ(run("formula", "select deptno, ename, sal from employees where deptno in (10, 20) order by deptno"), 0)
        << ctx.error_text;
    std::string html = page("formula.html");
    EXPECT_NE(html.find(">2916.67<"), std::string::npos) << html;   // 8750 / 3
    EXPECT_NE(html.find(">2175.00<"), std::string::npos) << html;   // 10875 / 5
    EXPECT_NE(html.find(">2453.13<"), std::string::npos) << html;   // 19625 / 8
    EXPECT_NE(html.find("Formula of DEPTNO"), std::string::npos) << html;
}

TEST_F(ReportListTest, PagesRowLimitAndEmptyResult) {
    ctx.rows_per_page = 10;
    ASSERT_EQ(run("paged", "select empno, ename from employees order by empno"), 0) << ctx.error_text;
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/paged.html"));
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/paged__1.htm"));
    EXPECT_FALSE(home.exists("morvelta/user/scott/html/paged__2.htm"));
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/paged__last.htm"));
    EXPECT_EQ(count(replies, "htmlfile="), 1) << replies;

    init_command(&ctx);
    ctx.max_rows = 3;
    ASSERT_EQ(run("limited", "select empno from employees order by empno"), 0) << ctx.error_text;
    EXPECT_EQ(count(page("limited.html"), ">7"), 3);

    init_command(&ctx);
    ASSERT_EQ(run("empty", "select empno, ename from employees where 1 = 0"), 0) << ctx.error_text;
    std::string html = page("empty.html");
    EXPECT_NE(html.find("</TABLE><BR>"), std::string::npos);
}

TEST_F(ReportListTest, SelectListLimitIs255Columns) {
    auto select_of = [](int n) {
        std::string sql = "select ";
        for (int i = 1; i <= n; ++i) sql += (i > 1 ? ", " : "") + std::to_string(i) + " as c" + std::to_string(i);
        return sql;
    };
    EXPECT_EQ(run("wide", select_of(255)), 0) << ctx.error_text;
    init_command(&ctx);
    EXPECT_EQ(run("wider", select_of(256)), -1);
    EXPECT_NE(ctx.error_text.find("Select-list exceed the maximum limit: 255"), std::string::npos) << ctx.error_text;
}

TEST_F(ReportListTest, SettingsAndDatabaseErrors) {
    struct Case {
        const char* startcol;
        const char* startbrk;
        const char* sql;
        const char* message;
    } cases[] = {
        {"A;B", "", "select empno, ename, job from employees", "VEXO-0374"},
        {"", "1;2", "select empno, ename from employees", "VEXO-0375"},
        {"", "", "delete from employees", "VEXO-0372"},
    };
    for (const auto& c : cases) {
        init_command(&ctx);
        ctx.startcol = c.startcol;
        ctx.startbrk = c.startbrk;
        EXPECT_EQ(run("bad", c.sql), -1) << c.sql;
        EXPECT_NE(ctx.error_text.find(c.message), std::string::npos) << c.sql << ": " << ctx.error_text;
    }
    init_command(&ctx);
    EXPECT_EQ(run("badsql", "select nosuchcolumn from employees"), -1);
    EXPECT_NE(replies.find("htmlfile="), std::string::npos) << "the SQL error page is announced";
    EXPECT_TRUE(home.exists("morvelta/tmp/badsql.html"));
}

}  // namespace
