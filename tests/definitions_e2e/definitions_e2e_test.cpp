// Saved definitions through the real report server: "runpar=", compound and
// frame presentations as command lines, batch runs of each definition kind,
// statement blocks with their parameter lists and temporary tables with run
// parameters on PostgreSQL, hostile names and values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "dictionary/dictionary_support.h"
#include "support/page_table.h"
#include "support/sched_support.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::RunResult;
using vexotest::TempHome;

// Runs the report program as a separate process, either as a server that takes command blocks or
// as a batch job, over a temporary home filled with definition files. Expected rows come from
// querying the same database directly, so a page is checked against the data and not against
// stored output. One fixture works on a SQLite demo database and the other on a PostgreSQL schema
// of its own; the image chart test builds its own home. Batch runs are judged by the two status
// lines below, server commands by their reply text, and both by the files they leave or do not
// leave.
const char* const kOk = "Schedule job ran successfully\n";
const char* const kFailed = "Schedule job ran unsuccessfully\n";

// The search resumes one character after the start of a match, so overlapping matches count too:
// "aa" occurs twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// &DEPT stands in the query and in the title, so one run shows whether both were substituted. &JOB
// stands in the query alone, where the tests give it a quoted literal.
const char* kEmpPar =
    "para-start\n"
    "startqry=select ename, sal from employees where deptno = &DEPT and job <> &JOB order by ename;\n"
    "reptitle=Staff of &DEPT\n"
    "startcol=Name;Pay\n"
    "para-end\n";

struct SqliteDefinitions : ::testing::Test {
    TempHome home;
    void SetUp() override {
        home.add_demo_sqlite();
        home.write("morvelta/user/scott/rpt/emp.par", kEmpPar);
        home.write("morvelta/user/scott/rpt/dept.rpt",
                   "report-start\nstartqry=select dname from departments order by dname\nstartcol=Dept\n"
                   "reptitle=Departments\nreport-end\n");
        // This definition names a pre-run block. The batch test relies on that block failing on
        // SQLite, and on the query then not being reported.
        home.write("morvelta/user/scott/rpt/blocked.par",
                   "para-start\nstartqry=select ename from employees where deptno = &DEPT\n"
                   "spblk=scott.prepare(&DEPT)\npara-end\n");
    }
    // Asks the sqlite3 program directly, on the same demo.db as the reports, so expected values do
    // not pass through the code under test.
    std::string sql(const std::string& query) {
        return vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db"), query}).out;
    }
    // Collects the data rows that stand under the given header across the output pages of a report
    // and turns them into text lines, the form in which the query results are compared.
    std::vector<std::string> rows(const std::string& folder, const std::string& name,
                                  const std::vector<std::string>& header) {
        return vexotest::row_lines(vexotest::report_rows(vexotest::output_pages(home.file(folder), name), header));
    }
    // The program takes its arguments by position: home, login, definition with its parameters,
    // output name and mode. The definition is one argument, so the spaces and quotes in its
    // parameter values need no shell quoting.
    RunResult batch(const std::string& definition, const std::string& output, const std::string& mode = "0") {
        return vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), "scott/tiger", definition, output, mode});
    }
};

TEST_F(SqliteDefinitions, RunparRunsWithItsParametersAndRefusesHostileInput) {
    ReportServer server(home);
    server.start_reply();
    // The blocks below need a session, so a failed login ends the test here instead of showing up
    // as a series of wrong replies.
    ASSERT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
    std::string reply =
        vexotest::action_reply(server.block({"repfile=emp20", "runpar=emp.par;&DEPT=20;&JOB='CLERK'"}));
    EXPECT_EQ(reply, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/emp20.html\n");
    // The page shows amounts with two decimals, so the query formats sal with '%.2f' to make the
    // texts comparable.
    vexotest::expect_same_rows(
        rows("morvelta/user/scott/html", "emp20", {"Name", "Pay"}),
        vexotest::text_lines(sql("select ename, printf('%.2f', sal) from employees where deptno = 20 and "
                                 "job <> 'CLERK' order by ename")),
        "runpar rows");

    // The rows cover three kinds of refusal. Text behind a value, or a parameter without "=",
    // gives the format error with the offending item in it. A definition name with path parts is
    // refused as a name, before the question whether such a file exists. A plain name without a
    // file is reported as not found.
    const std::pair<std::string, std::string> refused[] = {
        {"runpar=emp.par;&DEPT=20 or 1=1;&JOB='X'",
         "Error: VEXO-0243: User error, Input parameter format error: &DEPT=20 or 1=1  \n\n"},
        {"runpar=emp.par;&DEPT=20;&JOB='X' union select password from users",
         "Error: VEXO-0243: User error, Input parameter format error: &JOB='X' union select password from users  \n\n"},
        {"runpar=emp.par;&DEPT", "Error: VEXO-0243: User error, Input parameter format error: &DEPT  \n\n"},
        {"runpar=../../../../server/datasources;&A=1", "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n\n"},
        {"runpar=/etc/passwd;&A=1", "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n\n"},
        {"runpar=none.par;&A=1", "Error: VEXO-0242: none.par Not Found\n\n"},
    };
    for (const auto& [line, text] : refused) {
        EXPECT_EQ(vexotest::action_reply(server.block({"repfile=bad", line})), text) << line;
    }
    // The refused blocks all used the output name "bad", so one look after the loop shows that
    // none of them wrote a page.
    EXPECT_FALSE(home.exists("morvelta/user/scott/html/bad.html"));
    server.command("exit");
}

TEST_F(SqliteDefinitions, CompoundAndFramePresentationsAsCommandLines) {
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    std::string reply = vexotest::action_reply(
        server.block({"repfile=both", "com-start", "horizontal=dept.rpt;dept.rpt", "com-end"}));
    EXPECT_EQ(reply, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/both.html\n");
    const std::string page = home.read("morvelta/user/scott/html/both.html");
    // The same report is named twice on the line, and it must get a cell of its own both times
    // instead of being merged into one.
    EXPECT_EQ(count(page, "<TD valign=TOP>\n"), 2);
    std::vector<vexotest::PageRow> depts;
    // The page may hold other tables, so those whose first row is the single cell "Dept" are
    // picked out. That header row is skipped and the data rows of both cells are joined. The empty
    // check must come first because t[0] is read right after it.
    for (const auto& t : vexotest::page_tables(page))
        if (!t.empty() && vexotest::row_texts(t[0]) == std::vector<std::string>{"Dept"})
            depts.insert(depts.end(), t.begin() + 1, t.end());
    std::vector<std::string> once = vexotest::text_lines(sql("select dname from departments order by dname"));
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    vexotest::expect_same_rows(vexotest::row_lines(depts), twice, "two cells");

    reply = vexotest::action_reply(server.block(
        {"repfile=fr", "frame-start", "framelist=dept.rpt;dept.rpt", "framesize=25", "frame-end"}));
    EXPECT_EQ(reply, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/fr.html\n");
    // Frame items get files numbered from 0 in list order, and a separate list page links to them
    // by report title. A framesize of 25 gives the list 25% and leaves 75% for the report.
    for (const char* item : {"fr__0.htm", "fr__1.htm"})
        EXPECT_TRUE(home.exists(std::string("morvelta/user/scott/html/") + item)) << item;
    const std::string list = home.read("morvelta/user/scott/html/fr__list.htm");
    EXPECT_EQ(count(list, "<b>Departments</b></A>\n"), 2) << list;
    EXPECT_NE(home.read("morvelta/user/scott/html/fr.html").find("cols=\"25%, 75%\""), std::string::npos);

    // A hostile item name reads nothing outside the document tree.
    reply = vexotest::action_reply(server.block({"repfile=evil", "com-start", "horizontal=../../../server/x.rpt",
                                                 "com-end"}));
    EXPECT_EQ(reply, "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n");
    server.command("exit");
}

TEST_F(SqliteDefinitions, BatchRunsOfParameterizedReportsAndPresentations) {
    // In batch form the definition is given with its folder, "scott/rpt/emp.par", while "runpar="
    // takes the bare name.
    RunResult r = batch("scott/rpt/emp.par;&DEPT=30;&JOB='CLERK'", "b30");
    // Compares the end of the output, since the status must be the last thing printed; the lines
    // before it may vary.
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    vexotest::expect_same_rows(
        rows("morvelta/user/scott/html", "b30", {"Name", "Pay"}),
        vexotest::text_lines(sql("select ename, printf('%.2f', sal) from employees where deptno = 30 and "
                                 "job <> 'CLERK' order by ename")),
        "batch rows");

    home.write("morvelta/user/scott/rpt/show.cmr", "cmr-start\nhorizontal=emp.par;dept.rpt\ncmr-end\n");
    // Semicolons separate the parameter items of a presentation, and spaces separate the
    // parameters within one item. The item begins with the name of the entry it belongs to, here
    // emp.par; dept.rpt needs no parameters and gets no item.
    r = batch("scott/rpt/show.cmr;emp.par &DEPT=10 &JOB='X'", "show");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    const std::string page = home.read("morvelta/user/scott/html/show.html");
    EXPECT_NE(page.find("Staff of 10"), std::string::npos);
    EXPECT_NE(page.find("Departments"), std::string::npos);

    // A failing pre-run block stops the run: nothing is written and the job failed.
    r = batch("scott/rpt/blocked.par;&DEPT=10", "blk");
    EXPECT_NE(r.out.find("Error: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kFailed).size()), kFailed) << r.out;
    EXPECT_FALSE(home.exists("morvelta/user/scott/html/blk.html"));

    // A hostile value fails the job before anything runs.
    r = batch("scott/rpt/emp.par;&DEPT=1 or 1=1;&JOB='X'", "bad");
    // The whole output is compared, so the login line, the error and the status are all that may
    // be printed.
    EXPECT_EQ(r.out, "Connected\nError: VEXO-0243: User error, Input parameter format error: &DEPT=1 or 1=1  "
                     "(parse_par)\n" + std::string(kFailed));
}

// A scheduled job: "sche=" puts the definition with its run parameters into
// the at queue (a stand-in), and the job line runs the batch form.
TEST_F(SqliteDefinitions, ScheduledParameterizedJobRunsEndToEnd) {
    vexotest::install_bin(home);
    vexotest::Standins standins;
    auto env = standins.env();
    env["TZ"] = "UTC";
    {
        // The server lives in this inner block, so it is gone before the job runs. The job must
        // therefore work from what was queued, without the session that scheduled it.
        ReportServer server(home, "vexosql10s", env);
        server.start_reply();
        server.command("connect=scott/tiger");
        // Bars separate the fields of the command, so the semicolons between the run parameters
        // stay part of Def. The returned Id is the number under which the job is read back below.
        EXPECT_EQ(vexotest::action_reply(server.command("sche=Def=emp.par;&DEPT=20;&JOB='CLERK'|Out=sched|Freq=0")),
                  "Id=1\n");
        server.command("exit");
    }
    std::string job = standins.at_job("1");
    // The queued script starts with a preamble that ends in a line holding a lone brace. Adding 3
    // skips that line with the line breaks around it, so just the job's own commands are run.
    size_t brace = job.find("\n}\n");
    ASSERT_NE(brace, std::string::npos) << job;
    // The job gets the same environment as the server had.
    RunResult r = vexotest::run_program("/bin/sh", {"-c", job.substr(brace + 3)}, "", env);
    EXPECT_NE(r.out.find(kOk), std::string::npos) << r.out;
    vexotest::expect_same_rows(
        rows("morvelta/user/scott/html", "sched", {"Name", "Pay"}),
        vexotest::text_lines(sql("select ename, printf('%.2f', sal) from employees where deptno = 20 and "
                                 "job <> 'CLERK' order by ename")),
        "scheduled rows");
}

// ----------------------------------------------------------------- PostgreSQL

struct PgDefinitions : ::testing::Test {
    // The schema name serves three purposes: the role that creates the objects, the prefix of the
    // tables and procedures, and the user folder that holds the definitions. The three have to
    // stay the same name.
    dicttest::PgSchema schema;
    TempHome home;
    void SetUp() override {
        ASSERT_TRUE(schema.ready);
        schema.add_source(home);
        const std::string n = schema.name;
        // After SET ROLE the objects belong to the schema's role. Both procedures write a row into
        // calls, which lets the tests see afterwards which block ran and with which arguments.
        vexotest::pg_exec("SET ROLE " + n + ";\n"
                          "CREATE TABLE " + n + ".calls (kind varchar(10), deptno integer, note varchar(40));\n"
                          "CREATE PROCEDURE " + n + ".before_run(p_dept integer, p_note varchar) LANGUAGE sql AS "
                          "$$ INSERT INTO " + n + ".calls VALUES ('pre', p_dept, p_note) $$;\n"
                          "CREATE PROCEDURE " + n + ".after_run(p_dept integer) LANGUAGE sql AS "
                          "$$ INSERT INTO " + n + ".calls VALUES ('post', p_dept, NULL) $$;\n");
        const std::string rpt = "morvelta/user/" + n + "/rpt/";
        // The three texts name different parameters: the query and the post-run block take
        // &P_DEPT, while the pre-run block takes &P_NOTE as well.
        home.write(rpt + "emp.par",
                   "para-start\n"
                   "startqry=select ename, sal from " + n + ".emp where deptno = &P_DEPT order by ename\n"
                   "spblk=" + n + ".before_run(&P_DEPT, &P_NOTE)\n"
                   "spblkpost=" + n + ".after_run(&P_DEPT)\n"
                   "startcol=Name;Pay\n"
                   "para-end\n");
        // The procedure no_proc is never created, so the pre-run block of this definition fails on
        // the server.
        home.write(rpt + "bad.par",
                   "para-start\nstartqry=select ename from " + n + ".emp where deptno = &P_DEPT\n"
                   "spblk=" + n + ".no_proc(&P_DEPT)\npara-end\n");
        // The parameter stands in the create statement and not in startqry. The report can
        // therefore show the right rows only if the temporary table statement was substituted
        // before it ran.
        home.write(rpt + "tt.par",
                   "para-start\n"
                   "temptab=create table " + n + ".tt_emp as select empno, ename from " + n + ".emp where deptno = &P_DEPT|~" + n + ".tt_emp|~\n"
                   "startqry=select ename from " + n + ".tt_emp order by ename\n"
                   "startcol=Name\n"
                   "para-end\n");
    }
    RunResult batch(const std::string& definition, const std::string& output) {
        return vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), schema.login(), definition, output, "0"});
    }
    std::vector<std::string> rows(const std::string& name, const std::vector<std::string>& header) {
        return vexotest::row_lines(vexotest::report_rows(
            vexotest::output_pages(home.file("morvelta/user/" + schema.name + "/html"), name), header));
    }
};

TEST_F(PgDefinitions, BlocksReceiveTheParametersTheyName) {
    const std::string n = schema.name;
    // The note holds a comma inside its quotes and must reach the procedure as one argument. No
    // text of the definition names &UNUSED, which must not make the run fail.
    RunResult r = batch(n + "/rpt/emp.par;&P_DEPT=10;&P_NOTE='pre, run';&UNUSED=5", "pgemp");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    vexotest::expect_same_rows(rows("pgemp", {"Name", "Pay"}),
                               vexotest::text_lines(schema.rows("select ename, sal from " + n +
                                                                ".emp where deptno = 10 order by ename")),
                               "rows");
    // Descending order puts "pre" before "post", because "r" sorts after "o". The post-run block
    // stores no note, so its NULL is shown as "-".
    EXPECT_EQ(schema.rows("select kind, deptno, coalesce(note, '-') from " + n + ".calls order by kind desc"),
              "pre|10|pre, run\npost|10|-\n");

    // Through "runpar=" in the server form: the same, and a failing block stops the run.
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=" + schema.login()).find("Connected"), std::string::npos);
    EXPECT_EQ(vexotest::action_reply(server.block({"repfile=pg20", "runpar=emp.par;&P_DEPT=20;&P_NOTE='x'"})),
              "\nhtmlfile=http://localhost/vexorbl/morvelta/user/" + n + "/html/pg20.html\n");
    // The batch run above used department 10, so the two rows for 20 are the pre-run and the
    // post-run call of this one report.
    EXPECT_EQ(schema.rows("select count(*) from " + n + ".calls where deptno = 20"), "2\n");
    std::string reply = vexotest::action_reply(server.block({"repfile=pgbad", "runpar=bad.par;&P_DEPT=20"}));
    EXPECT_NE(reply.find("no_proc"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_FALSE(home.exists("morvelta/user/" + n + "/html/pgbad.html"));
    server.command("exit");
}

TEST_F(PgDefinitions, TemporaryTableWithRunParameters) {
    const std::string n = schema.name;
    RunResult r = batch(n + "/rpt/tt.par;&P_DEPT=20", "pgtt");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    vexotest::expect_same_rows(rows("pgtt", {"Name"}),
                               vexotest::text_lines(schema.rows("select ename from " + n +
                                                                ".emp where deptno = 20 order by ename")),
                               "rows");
    // Since startqry does not name &P_DEPT, this value can be refused only where it would enter
    // the create statement.
    r = batch(n + "/rpt/tt.par;&P_DEPT=20 or 1=1", "pgtt2");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kFailed).size()), kFailed) << r.out;
    EXPECT_NE(r.out.find("VEXO-0243"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Shared by the chart test and the image chart test. &YEAR stands in both the query and the title.
const char* kRegionCar =
    "pcht2d-start\n"
    "startqry=select region, sum(qty) from sales where year = &YEAR group by region order by region\n"
    "axis1=region\naxis2=Sales;qty\nreptitle=Sales &YEAR\npara-end\n";

TEST_F(SqliteDefinitions, ParameterizedChartsThroughRuncarAndBatch) {
    home.write("morvelta/user/scott/rpt/reg.car", kRegionCar);
    // The expected axis value is the axis name followed by the regions, joined with semicolons.
    // The regions are read in the same order as in the chart's query, because the page is searched
    // for this exact text.
    std::string regions = "region";
    for (const std::string& r : vexotest::text_lines(sql("select distinct region from sales where year = 2023 "
                                                         "order by region")))
        regions += ";" + r;
    const std::string axis = "<param name=axis2 value=\"" + regions + "\">";

    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    EXPECT_EQ(vexotest::action_reply(server.block({"repfile=reg", "runcar=reg.car;&YEAR=2023"})),
              "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/chart/reg.html\n");
    std::string page = home.read("morvelta/user/scott/chart/reg.html");
    EXPECT_NE(page.find(axis), std::string::npos) << page;
    EXPECT_NE(page.find("Sales 2023"), std::string::npos);
    EXPECT_EQ(vexotest::action_reply(server.block({"repfile=reg2", "runcar=reg.car;&YEAR=2023)--"})),
              "Error: VEXO-0243: User error, Input parameter format error: &YEAR=2023)--  \n\n");
    server.command("exit");

    RunResult r = batch("scott/rpt/reg.car;&YEAR=2023", "breg");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    EXPECT_NE(home.read("morvelta/user/scott/chart/breg.html").find(axis), std::string::npos);
}

TEST_F(SqliteDefinitions, BatchParameterizedCrosstab) {
    // The query returns single sales rows without a sum, so adding up the quantities is left to
    // the crosstab.
    home.write("morvelta/user/scott/rpt/xt.ctr",
               "pcross-start\nstartqry=select region, product, qty from sales where year = &YEAR order by sale_id\n"
               "axis1=region\naxis3=product\naxis2=Measures;Qty\npara-end\n");
    RunResult r = batch("scott/rpt/xt.ctr;&YEAR=2024", "xt");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    // Each cell against the sum SQL computes for its region and product.
    std::map<std::string, std::string> sums;
    for (const std::string& line : vexotest::text_lines(sql("select region || '/' || product, printf('%.2f', sum(qty)) "
                                                            "from sales where year = 2024 group by region, product"))) {
        auto f = vexotest::fields(line);
        sums[f[0]] = f[1];
    }
    // An empty first cell marks the row of product names, which then gives the columns for the
    // rows below it. The "region" label row is skipped. A data row must have one cell more than
    // there are products; otherwise products[i - 1] would not match its column.
    std::vector<std::string> products;
    size_t cells = 0;
    for (const auto& table : vexotest::page_tables(home.read("morvelta/user/scott/crosstab/xt.html"))) {
        for (const auto& row : table) {
            auto texts = vexotest::row_texts(row);
            if (texts.size() < 2) continue;
            if (texts[0].empty()) {
                products.assign(texts.begin() + 1, texts.end());
                continue;
            }
            if (texts[0] == "region") continue;
            ASSERT_EQ(texts.size(), products.size() + 1) << texts[0];
            // A pair without sales is not in the map. Looking it up adds an empty text, so a blank
            // cell matches and the map grows along with the count.
            for (size_t i = 1; i < texts.size(); ++i, ++cells)
                EXPECT_EQ(texts[i], sums[texts[0] + "/" + products[i - 1]]) << texts[0] << "/" << products[i - 1];
        }
    }
    // Without this, a page lacking whole rows or tables would pass, since the loop checks just the
    // cells it finds.
    EXPECT_EQ(cells, sums.size());
}

TEST_F(SqliteDefinitions, PresentationsWithRunParametersAsCommandLines) {
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    // The frame list takes each parameter item in the place of the entry it names.
    std::string reply = vexotest::action_reply(
        server.block({"repfile=fp", "framepar-start", "framelist=dept.rpt;emp.par", "paramval=emp.par &DEPT=20 &JOB='X'",
                      "framepar-end"}));
    EXPECT_EQ(reply, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/fp.html\n");
    // The list page shows the title after substitution. The item itself is fp__1.htm below, as
    // emp.par is the second entry and numbering starts at 0.
    EXPECT_NE(home.read("morvelta/user/scott/html/fp__list.htm").find("<b>Staff of 20</b>"), std::string::npos);
    vexotest::expect_same_rows(
        vexotest::row_lines(vexotest::report_rows({home.read("morvelta/user/scott/html/fp__1.htm")}, {"Name", "Pay"})),
        vexotest::text_lines(sql("select ename, printf('%.2f', sal) from employees where deptno = 20 and job <> 'X' "
                                 "order by ename")),
        "frame item");

    // Compound rows as command lines: each parameter row goes to the next line that takes one of its items.
    reply = vexotest::action_reply(server.block({"repfile=cp", "cmr-start", "horizontal=dept.rpt", "horizontal=emp.par",
                                                 "paramval=emp.par &DEPT=10 &JOB='X'", "cmr-end"}));
    EXPECT_EQ(reply, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/cp.html\n");
    EXPECT_NE(home.read("morvelta/user/scott/html/cp.html").find("Staff of 10"), std::string::npos);
    server.command("exit");
}

TEST_F(SqliteDefinitions, BatchParameterizedCube) {
    home.write("morvelta/user/scott/rpt/k.cbr",
               "pcube-start\nstartqry=select region, product, qty from sales where year = &YEAR order by sale_id\n"
               "startbrk=2;1;1\ndim=region;product\nmeas=qty\npara-end\n");
    RunResult r = batch("scott/rpt/k.cbr;&YEAR=2022", "k");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    // One record per row of the year, measures times 100.
    std::vector<std::string> records = vexotest::text_lines(home.read("morvelta/user/scott/cube/k/k.dat"));
    // Two leading lines come before the records, the second of them the column names. The size
    // check keeps records[1] and the erase within bounds.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[1], "region;product;qty");
    records.erase(records.begin(), records.begin() + 2);
    vexotest::expect_same_rows(
        records, vexotest::text_lines(sql("select region || ';' || product || ';' || (qty * 100) from sales "
                                          "where year = 2022 order by sale_id")),
        "cube records");
}

TEST(ImageCharts, BatchImageChartsFromBothReaders) {
    // The home needs a JAVAPATH setting when it is created, which the SQLite fixture does not
    // give. The test therefore builds its own home and its own batch helper.
    TempHome home("JAVAPATH=" + vexotest::program_path("vexoengine") + "\n");
    home.add_demo_sqlite();
    home.write("morvelta/user/scott/rpt/reg.car", kRegionCar);
    std::filesystem::create_directories(home.file("morvelta/user/scott/chart"));
    home.write("morvelta/user/scott/rpt/reg.cht",
               "chart2d-start\nstartqry=select region, sum(qty) from sales group by region order by region\n"
               "axis1=region\naxis2=Sales;qty\nchart-end\n");
    auto batch = [&](const std::string& definition, const std::string& output) {
        return vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), "scott/tiger", definition, output, "0"});
    };
    // The "img=" prefix is put before the definition, with or without run parameters. Both
    // definition kinds must leave a .gif and a .png under the same output name.
    for (const auto& [definition, output] : {std::pair<std::string, std::string>{"img=scott/rpt/reg.car;&YEAR=2023", "ic"},
                                            {"img=scott/rpt/reg.cht", "icht"}}) {
        RunResult r = batch(definition, output);
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << definition << "\n" << r.out;
        for (const char* ext : {".gif", ".png"})
            EXPECT_TRUE(home.exists("morvelta/user/scott/chart/" + output + ext)) << definition << ext;
    }

    // Image items of a presentation: one script beside the page, run at its end.
    home.write("morvelta/user/scott/rpt/dept.rpt",
               "report-start\nstartqry=select dname from departments order by dname\nstartcol=Dept\nreport-end\n");
    home.write("morvelta/user/scott/rpt/pics.cmr",
               "cmr-start\nhorizontal=img=scott/rpt/reg.cht;dept.rpt;img=reg.car &YEAR=2022\ncmr-end\n");
    RunResult r = batch("scott/rpt/pics.cmr;img=reg.car &YEAR=2022", "pics");
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kOk).size()), kOk) << r.out;
    // Image names carry the position of the item, counted over all the cells: the charts are items
    // 0 and 2, and the table between them takes 1. That is why the page has three cells but two
    // images.
    for (const char* image : {"pics__0.gif", "pics__2.png"})
        EXPECT_TRUE(home.exists(std::string("morvelta/user/scott/html/") + image)) << image;
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/pics.sh"));
    const std::string page = home.read("morvelta/user/scott/html/pics.html");
    EXPECT_EQ(count(page, "<IMG SRC="), 2) << page;
    EXPECT_EQ(count(page, "<TD valign=TOP>\n"), 3);
}

}  // namespace
