// Procedure blocks, temporary tables, saved SQL and the function and pager
// lists through the report server on the demo SQLite database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary_support.h"

namespace {

using dicttest::Session;
using vexotest::TempHome;

// A report over `sql` after the given setting lines.
std::vector<std::string> report(const std::vector<std::string>& before, const std::string& sql,
                                const std::string& name) {
    // The setting lines go in ahead of report-start, so a procedure block or temporary table named
    // in them stands outside the report section. The four report lines always follow in this
    // order.
    std::vector<std::string> lines = before;
    for (const std::string& l : {std::string("report-start"), "repfile=" + name, "startqry=" + sql,
                                 std::string("report-end")})
        lines.push_back(l);
    return lines;
}

// The reply announcing report `name` of scott.
std::string page(const std::string& name) {
    // The path after "vexorbl/" is the same one the tests look for under the home folder. The line
    // breaks at both ends belong to the reply, so an error appended to it starts on a fresh line.
    return "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/" + name + ".html\n";
}

// Three refusals are told apart here: a well-formed call fails because the data source has no
// procedures, malformed text fails the syntax check, and a call without an owner gets a message of
// its own.
TEST(BlocksSqlite, ProcedureBlocksAreRefusedClearly) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    // The call below is well formed, so it passes the syntax check and the answer comes from the
    // data source.
    const std::string no_procedures = "Error: DB-03010: stored procedures are not available on this data source\n";
    EXPECT_EQ(s.block(report({"spblk=scott.raise_pay(7788, 'x')"}, "select ename from employees", "r1")),
              no_procedures);
    // The missing page shows that the report was skipped, which the error text alone would not
    // prove.
    EXPECT_FALSE(home.exists("morvelta/user/scott/html/r1.html"));

    // Texts that are not a plain procedure call never reach the database.
    const std::string refused =
        "Error: VEXO-0995: The procedure block must be a procedure call: owner.[package.]procedure and arguments "
        "that are &names, numbers, quoted literals or NULL\n";
    // Each text breaks the call form in its own way: a second statement, a comment, an expression,
    // an open quote, four name parts, a trailing comma, two values without a comma, an empty name
    // part, an exponent without digits, a bind name. NULLX checks that a word merely starting with
    // NULL is not taken for NULL.
    for (const char* call : {"scott.p(1); delete from employees", "scott.p(1) -- note", "scott.p(1) /* x */",
                             "scott.p(&a || 'x')", "scott.p(1); end; begin delete from employees",
                             "begin scott.p(1); end", "scott.p('open)", "scott.p(1)) x", "a.b.c.d(1)",
                             "scott.p(1,)", "scott.p(1 2)", "scott.p(select 1 from dual)", "scott..p(1)",
                             "scott.p(1e)", "scott.p(:x)", "scott.p(NULLX)"}) {
        std::string reply = s.block(report({std::string("spblk=") + call}, "select ename from employees", "r2"));
        EXPECT_EQ(reply, refused) << call;
    }
    // This parses as a call but names no owner, so it must not end in the general refusal above.
    EXPECT_EQ(s.block(report({"spblk=raise_pay(1)"}, "select ename from employees", "r3")),
              "USER Name are supposed to be included.\n");
    // The post-run block runs after the report and reports its refusal.
    std::string post = s.block(report({"spblkpost=scott.p(1);drop table employees"}, "select ename from employees",
                                      "r4"));
    // Before the run a refusal replaces the page line. After the run the page already exists, so
    // the refusal is appended to it.
    EXPECT_EQ(post, page("r4") + refused);
    // All 14 employees are still there, so neither the delete texts nor the drop in the post-run
    // block took effect.
    EXPECT_EQ(s.command("sql=select count(*) from employees"), "14;\n");
}

// The steps share one session and build on each other: t2 needs the table made for t1, and t3
// needs the statement remembered from both. They cannot be reordered or split into separate tests.
TEST(TemporaryTables, CreatedReusedAndRecreated) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    // A setting holds the creating statement, then "|~", then the table name. Both constants use
    // the name tt_one, so only the statement text differs between them.
    const std::string all = "temptab=create table tt_one as select empno from employees|~tt_one";
    const std::string dept10 = "temptab=create table tt_one as select empno from employees where deptno = 10|~tt_one";
    // Created.
    std::string first = s.block(report({all}, "select count(*) from tt_one", "t1"));
    EXPECT_EQ(first, page("t1"));
    // The table outlives the block that made it: a later command in the same session still reads
    // its 14 rows.
    EXPECT_EQ(s.command("sql=select count(*) from tt_one"), "14;\n");
    // Reused: the same statement is not run again (a second CREATE would fail).
    std::string again = s.block(report({all}, "select count(*) from tt_one", "t2"));
    EXPECT_EQ(again, page("t2"));
    // Re-created when the statement changes.
    std::string changed = s.block(report({dept10}, "select count(*) from tt_one", "t3"));
    EXPECT_EQ(changed, page("t3"));
    // Three rows instead of 14 prove that the old table was replaced; a reused one would still
    // hold every employee.
    EXPECT_EQ(s.command("sql=select count(*) from tt_one"), "3;\n");

    // A failed creation is reported at the block end and forgotten: the next
    // attempt creates again without a drop.
    std::string failed = s.block(report({"temptab=create table tt_two as select nosuch from employees|~tt_two"},
                                        "select 1 from departments", "t4"));
    // The report itself reads only departments and does not need tt_two, yet the reply has no page
    // line: a failed table stops the report.
    EXPECT_EQ(failed, "Error: VEXO-0992: Unable to create temporary table 'tt_two', DB-03006: no such column: nosuch");
    // The extra "|~" after the table name is accepted and does not become part of the name.
    std::string retried = s.block(report({"temptab=create table tt_two as select ename from employees|~tt_two|~"},
                                         "select count(*) from tt_two", "t5"));
    EXPECT_EQ(retried, page("t5"));

    // Statements of other kinds.
    std::string update =
        s.block(report({"temptab=update employees set sal = 0|~tt_three"}, "select 1 from dual", "t6"));
    EXPECT_EQ(update, "Error: VEXO-0990: Create TEMPORARY table SQL command is not SELECT, CREAT or INSERT");
    // Had the update run, all 14 rows would be counted here.
    EXPECT_EQ(s.command("sql=select count(*) from employees where sal = 0"), "0;\n");
}

// The cases run in order in one session. The first creates tt_a, a later one fills it and another
// counts it, so moving an entry can change the outcome of those after it.
TEST(TemporaryTables, SelectOnlyAllowsTablesFromQueriesInsertsAndQueries) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    // What each statement gives: the report runs, the statement is refused,
    // or the database refuses it (a query runs read-only).
    const std::string runs = page("s1");
    const std::string refused =
        "Error: VEXO-0994: Only a statement that creates a temporary table or a table from a query, an INSERT or a "
        "query may create a temporary table";
    // Two entries probe how the statement is read. The index statement carries the permitted form
    // only inside a comment and is refused. The "with" statement passes as a query, and the
    // database then rejects it because it deletes.
    const struct {
        const char* statement;
        std::string outcome;
    } cases[] = {
        {"create temp table tt_a (k integer)|~tt_a", runs},
        {"CREATE TEMPORARY TABLE tt_b AS SELECT empno FROM employees|~tt_b", runs},
        {"create table tt_c as select empno from employees|~tt_c", runs},
        {"insert into tt_a select deptno from departments|~tt_a_rows", runs},
        {"select count(*) from tt_a|~tt_x", runs},
        {"create table tt_d (k integer)|~tt_d", refused},
        {"create view tt_e as select 1|~tt_e", refused},
        {"create table tt_f as select 1; delete from employees|~tt_f", refused},
        {"insert into tt_a select 1; drop table employees|~tt_a_more", refused},
        {"create /* table tt_g as select */ index tt_g on employees(ename)|~tt_g", refused},
        {"with d as (select 1) delete from employees|~tt_h",
         "Error: VEXO-0992: Unable to create temporary table 'tt_h', DB-03009: statement is not a query"},
    };
    for (const auto& c : cases) {
        // Every case uses report name s1, so one expected page line serves all that run. The
        // report reads departments and so does not depend on the table under test.
        std::string reply =
            s.block(report({std::string("temptab=") + c.statement}, "select count(*) from departments", "s1"));
        EXPECT_EQ(reply, c.outcome) << c.statement;
    }
    // The four departments were inserted once. The refused "select 1; drop table" insert would
    // have made it five had its first half run.
    EXPECT_EQ(s.command("sql=select count(*) from tt_a"), "4;\n");
    EXPECT_EQ(s.command("sql=select count(*) from employees"), "14;\n");
}

// The default setting refuses this same statement in the test above. The report counts tt_d
// itself, so it can succeed only if the table was created before the query ran.
TEST(TemporaryTables, WithoutSelectOnlyAnyCreateRuns) {
    TempHome home("ONLY_SELECT=no\n");
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    std::string reply =
        s.block(report({"temptab=create table tt_d (k integer)|~tt_d"}, "select count(*) from tt_d", "w1"));
    EXPECT_EQ(reply, page("w1"));
}

TEST(SavedSql, RoundTripsAndNames) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    // The tab is there on purpose: saving must keep it, while loading turns it into a blank.
    const std::string sql = "select ename,\tsal from employees where ename = 'KING'";
    // Saved under the part before the first "." or blank.
    EXPECT_EQ(s.block({"startqry=" + sql, "expsql=kings.sql old copy"}), "");
    EXPECT_EQ(home.read("morvelta/sql/kings.sql"), sql);
    EXPECT_EQ(s.command("impsql=kings.sql"), "select ename, sal from employees where ename = 'KING' \n");

    // Leading blanks disappear, the run of two line ends and a tab becomes one blank, and the
    // reply closes with one blank and a line end.
    home.write("morvelta/sql/three.sql", "  select ename\n\n\tfrom employees\twhere 1 = 1  \n");
    EXPECT_EQ(s.command("impsql=three.sql"), "select ename from employees where 1 = 1 \n");
    EXPECT_EQ(s.command("impsql=missing.sql"), "Error: VEXO-0070: Can't Open sql file: missing.sql");
    // Only plain file names of the saved-SQL folder.
    EXPECT_EQ(s.command("impsql=../admin/orbelsql.cfg"),
              "Error: VEXO-0070: Can't Open sql file: ../admin/orbelsql.cfg");
    // Saving refuses a path with its own message, whereas loading one above gives the same answer
    // as a missing file.
    std::string escape = s.block({"startqry=select 1 from dual", "expsql=a/b"});
    EXPECT_EQ(escape, "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters(write_sql)\n");
    EXPECT_FALSE(home.exists("morvelta/sql/a/b.sql"));

    // With the line end the file is 98305 bytes, one more than the limit quoted in the message.
    std::string big(98304, 'x');
    home.write("morvelta/sql/big.sql", big + "\n");
    EXPECT_EQ(s.command("impsql=big.sql"), "Error: VEXO-0071: SQL too long, only handle upto 98304 bytes\n");
}

// Both lists have built-in defaults that a file in the admin folder replaces. The files are
// written while the session is open, so the server must look at them again on each command.
TEST(SavedSql, FunctionAndPagerLists) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    EXPECT_EQ(s.command("getdbfun"), "AVG( );COUNT( );MAX( );MIN( );SUM( );\n");
    home.write("morvelta/admin/oracle.fun", "NVL( , );UPPER( );");
    EXPECT_EQ(s.command("getdbfun"), "NVL( , );UPPER( );\n");
    // Too long a function file gives an empty reply, neither a shortened list nor the built-in
    // one.
    home.write("morvelta/admin/oracle.fun", std::string(8191, 'x'));
    EXPECT_EQ(s.command("getdbfun"), "");

    std::string carriers = s.command("getpv");
    // The built-in list puts one carrier on each line, so seven line ends mean seven carriers.
    EXPECT_EQ(dicttest::count_of(carriers, "\n"), 7);
    EXPECT_EQ(carriers.rfind("PageNet|@", 0), 0u) << carriers;
    EXPECT_NE(carriers.find("\nPageMart/10 PINS|@"), std::string::npos) << carriers;
    // A file with nothing but comments and empty lines still replaces the defaults, so the reply
    // is empty.
    home.write("morvelta/admin/pager.cfg", "# carriers\n\n# none yet\n");
    EXPECT_EQ(s.command("getpv"), "");
    home.write("morvelta/admin/pager.cfg", "# carriers\nLocal Pager|@pager.example;\n\nOther|@other.example;");
    // Comment and empty lines are dropped, and the last carrier gets a line end although the file
    // has none there.
    EXPECT_EQ(s.command("getpv"), "Local Pager|@pager.example;\nOther|@other.example;\n");
}

// The command names a definition file and one of its parameters. The reply lists the values of the
// table column given in that parameter's line.
TEST(SavedSql, PresentationParameterValues) {
    TempHome home;
    home.add_demo_sqlite();
    // The "&late" parameter is well formed but stands after para-end, so only its position can
    // keep it from being found.
    home.write("morvelta/user/scott/rpt/sales.par",
               "pquery-start\nparam=&region;Region;1;sales.region;\nparam=&dept;Department;1;departments.dname;\n"
               "startqry=select * from sales\npara-end\nparam=&late;Late;1;employees.ename;\n");
    Session s(home);
    ASSERT_TRUE(s.connected);
    std::string regions = s.command("getcmrparlist=sales.par&region");
    // Each value ends in ";", so five of them mean five distinct regions out of the 600 sales
    // rows.
    EXPECT_EQ(dicttest::count_of(regions, ";"), 5) << regions;
    EXPECT_NE(regions.find("North;"), std::string::npos) << regions;
    // Blanks around the file name and the ";" after the parameter are ignored. The reply must
    // equal the plain value list of the same column.
    EXPECT_EQ(s.command("getcmrparlist= sales.par &dept; "), s.command("getdatalist=departments.dname"));
    // Lines after the end marker are not read.
    EXPECT_EQ(s.command("getcmrparlist=sales.par&late"), "");
    // Without a parameter name the reply is empty, not an error.
    EXPECT_EQ(s.command("getcmrparlist=sales.par"), "");
    // The definition name is one file of the user's folder.
    std::string outside = s.command("getcmrparlist=../../../admin/orbelsql.cfg&x");
    EXPECT_EQ(outside,
              "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters(getcmrparlist)\n");
    std::string missing = s.command("getcmrparlist=nosuch.par&region");
    // The message carries the full path, which depends on the temporary home and so is built at
    // run time.
    EXPECT_EQ(missing,
              "Error: VEXO-0301: " + home.file("morvelta/user/scott/rpt/nosuch.par") + " Not Found(check_def_file)\n");
}

}  // namespace
