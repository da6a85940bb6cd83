// The dictionary commands through the report server on the demo SQLite
// database: catalogue replies, value lists, joins and "sql=".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dictionary_support.h"

namespace {

using dicttest::count_of;
using dicttest::Session;
using vexotest::TempHome;

// Described columns come back sorted by name, not in table order. An empty listing is still a line
// end, while describe-sp for an unknown procedure sends nothing at all.
TEST(DictionarySqlite, CatalogueRepliesAreExact) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    // Names are matched as written: SCOTT.EMPLOYEES is found, but the same name in lower case is
    // not.
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"user-table", "DEPARTMENTS;EMPLOYEES;SALES;\n"},
        {"all-table", "SCOTT.DEPARTMENTS;SCOTT.EMPLOYEES;SCOTT.SALES;\n"},
        {"system-table", "\n"},
        {"user-spr", "\n"},
        {"all-spr", "\n"},
        {"describe=DEPARTMENTS", "DEPTNO NUMBER;DNAME VARCHAR2;LOC VARCHAR2;\n"},
        {"describe=SCOTT.EMPLOYEES",
         "COMM NUMBER;DEPTNO NUMBER;EMPNO NUMBER;ENAME VARCHAR2;HIREDATE DATE;JOB VARCHAR2;MGR NUMBER;SAL NUMBER;\n"},
        // Not in the dictionary, and ORACLE_SYNONYM is off: nothing.
        {"describe=scott.employees", "\n"},
        {"describe=NOSUCH", "\n"},
        {"describe-sp=SCOTT.NO_PROC", ""},
        {"describe-sp=NO_PROC", "USER Name are supposed to be included.\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.command(c.command), c.reply) << c.command;
}

// The server is driven directly because these commands must arrive before any connect. Setting the
// user in the same block shows that a user name alone is not enough.
TEST(DictionarySqlite, ListingsNeedAConnection) {
    TempHome home;
    home.add_demo_sqlite();
    vexotest::ReportServer server(home);
    server.start_reply();
    for (const char* command : {"user-table", "all-spr"})
        EXPECT_EQ(dicttest::reply_of(server.block({"setuser=scott", command})), "Error: Not yet connected\n")
            << command;
    server.command("exit");
}

// With ORACLE_SYNONYM on, a table the dictionary does not list under that
// owner is described from a select of all its columns.
TEST(DictionarySqlite, SynonymFallbackDescribesTheTable) {
    TempHome home("ORACLE_SYNONYM=yes\n");
    home.add_demo_sqlite();
    // The table is created before the session opens. Its name and first column contain a blank,
    // which needs quoting in some replies and blocks the fallback in others.
    dicttest::sqlite(home, "CREATE TABLE \"odd cols\" (\"First Name\" VARCHAR(10), hired DATE, rate REAL);");
    Session s(home);
    ASSERT_TRUE(s.connected);
    // This name is in the dictionary, so the fallback is not used and the columns stay sorted by
    // name.
    EXPECT_EQ(s.command("describe=DEPARTMENTS"), "DEPTNO NUMBER;DNAME VARCHAR2;LOC VARCHAR2;\n");
    // Listed by the dictionary: names in order, a blank quoted, FLOAT as NUMBER.
    EXPECT_EQ(s.command("describe=ODD COLS"), "\"FIRST NAME\" VARCHAR2;HIRED DATE;RATE NUMBER;\n");
    // Described: the select list's order and types.
    EXPECT_EQ(s.command("describe=scott.employees"),
              "EMPNO NUMBER;ENAME VARCHAR2;JOB VARCHAR2;MGR NUMBER;HIREDATE DATE;SAL NUMBER;COMM NUMBER;"
              "DEPTNO NUMBER;\n");
    // The lower-case owner misses the dictionary and the blank keeps the name out of the select,
    // so neither route gives columns.
    EXPECT_EQ(s.command("describe=scott.odd cols"), "\n");
    // Names that are not identifiers are never put into the select.
    EXPECT_EQ(s.command("describe=scott.departments;drop table sales"), "\n");
    // All 600 rows are still there, so the drop text in the name above was not run.
    EXPECT_EQ(s.command("sql=select count(*) from sales"), "600;\n");
}

TEST(DictionarySqlite, ValueListsQuoteAndCap) {
    TempHome home;
    home.add_demo_sqlite();
    // The marks table has a repeated value and a NULL, neither of which may appear in the list.
    // The table many has 1500 rows, enough to pass the cap of 1000.
    dicttest::sqlite(home,
                     "CREATE TABLE marks (v VARCHAR(40));"
                     "INSERT INTO marks VALUES ('a;b'), ('say \"hi\"'), ('plain'), (NULL), ('plain');"
                     "CREATE TABLE \"Mixed Case\" (\"Odd Col\" VARCHAR(10));"
                     "INSERT INTO \"Mixed Case\" VALUES ('m1');"
                     "CREATE TABLE empty_one (v VARCHAR(10));"
                     "CREATE TABLE many (n INTEGER);"
                     "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500) "
                     "INSERT INTO many SELECT i FROM c;");
    Session s(home);
    ASSERT_TRUE(s.connected);

    std::string marks = s.command("getdatalist=marks.v");
    // Five rows leave three distinct values, each with its own separator, and the ";" within "a;b"
    // brings the count to four.
    EXPECT_EQ(count_of(marks, ";"), 4) << marks;  // one of them inside a quoted value
    for (const char* item : {"\"a;b\";", "\"say \"\"hi\"\"\";", "plain;"})
        EXPECT_NE(marks.find(item), std::string::npos) << item << " in " << marks;
    EXPECT_EQ(marks.back(), '\n');
    EXPECT_EQ(s.command("getparlist=SCOTT.MARKS.V"), marks);
    // Quoted parts keep their case and blanks, with or without the owner in front.
    EXPECT_EQ(s.command("getdatalist=\"Mixed Case\".\"Odd Col\""), "m1;\n");
    EXPECT_EQ(s.command("getdatalist=scott.\"Mixed Case\".\"Odd Col\""), "m1;\n");
    // An empty table gives a lone ";", the same answer "sql=" gives for a query without rows.
    EXPECT_EQ(s.command("getdatalist=empty_one.v"), ";\n");

    // 1500 distinct values: exactly the first 1000, then the line end.
    std::string many = s.command("getdatalist=many.n");
    EXPECT_EQ(count_of(many, ";"), 1000);
    // The first line end is also the last character, so the capped list is still one line.
    EXPECT_EQ(many.find('\n'), many.size() - 1);
    std::string statement = s.command("sql=select n from many order by n");
    EXPECT_EQ(count_of(statement, ";"), 1000);
    // The last ten characters are "999;1000;" and the line end, so the cap keeps the first 1000
    // rows in query order.
    EXPECT_EQ(statement.substr(statement.size() - 10), "999;1000;\n");
    EXPECT_EQ(s.command("sql=select n from many where n <= 450 order by n").substr(0, 6), "1;2;3;");
    // Below the cap nothing is cut: 450 rows give 450 separators.
    EXPECT_EQ(count_of(s.command("sql=select n from many where n <= 450"), ";"), 450);
    EXPECT_EQ(s.command("sql=select v from marks where v = 'none'"), ";\n");
}

// A reference must be table.column or owner.table.column. The cases fail by a missing or extra
// part, an empty part, trailing text, an unclosed or misplaced quote, an expression, or a blank in
// an unquoted name.
TEST(DictionarySqlite, ValueListReferencesMustBeIdentifiers) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    for (const char* ref : {"dname", "departments.dname from employees --", "departments.dname;delete",
                            "x.departments.dname.y", "\"departments.dname", "departments.\"dname", "a.\"b\"c.d",
                            "departments.(select 1)", "departments.", ".dname", "de partments.dname"}) {
        // The error repeats the reference unchanged, so each case also checks that it was not cut
        // or altered.
        EXPECT_EQ(s.command(std::string("getdatalist=") + ref),
                  std::string("Error: VEXO-1271: Internal Error: Missing column input: ") + ref)
            << ref;
    }
    // This reference is well formed, so it gets past the check and the database reports the
    // missing table.
    EXPECT_EQ(s.command("getdatalist=nosuch.col"), "Error: DB-03006: no such table: nosuch\n");
    EXPECT_EQ(s.command("sql=select count(*) from employees"), "14;\n");
}

// 600 columns come in two fetch batches that join into one reply line.
TEST(DictionarySqlite, WideTableIsListedWhole) {
    TempHome home;
    home.add_demo_sqlite();
    std::string create = "CREATE TABLE wide (", expected;
    for (int i = 1; i <= 600; ++i) {
        char name[8];
        // The zero padding makes name order equal creation order, which the sorted reply needs;
        // without it c10 would come before c2.
        std::snprintf(name, sizeof name, "c%03d", i);
        create += std::string(i > 1 ? ", " : "") + name + (i % 2 ? " VARCHAR(5)" : " REAL");
        // The reply has names in upper case, so the lower-case first letter is skipped and "C" put
        // in its place. Column 1 becomes "C001 VARCHAR2;" and column 2 "C002 NUMBER;".
        expected += "C" + std::string(name + 1) + (i % 2 ? " VARCHAR2;" : " NUMBER;");
    }
    dicttest::sqlite(home, create + ");");
    Session s(home);
    ASSERT_TRUE(s.connected);
    EXPECT_EQ(s.command("describe=WIDE"), expected + "\n");
}

// The text must begin with "select" directly after "sql=": a leading blank or a "with" query is
// refused just like a delete.
TEST(DictionarySqlite, SqlRefusesAllButOneQuery) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    ASSERT_TRUE(s.connected);
    const std::string refused = "Error: VEXO-1272: Invalid SQL statement! only select allow here";
    for (const char* sql : {"sql=delete from employees", "sql=update employees set sal = 0",
                            "sql= select ename from employees", "sql=select 1; delete from employees",
                            "sql=with x as (select 1) select * from x"})
        EXPECT_EQ(s.command(sql), refused) << sql;
    EXPECT_EQ(s.command("sql=select dname from departments order by deptno"), "ACCOUNTING;RESEARCH;SALES;OPERATIONS;\n");
    // The current user's name in quotes stays one literal.
    EXPECT_EQ(s.command("sql=select count(*) from employees where ename <> upper('%CURR_USER%')"), "13;\n");
    // With the x in front the value becomes XSCOTT, which matches nobody, so all 14 are counted.
    EXPECT_EQ(s.command("sql=select count(*) from employees where ename <> upper('x%CURR_USER%')"), "14;\n");
    EXPECT_EQ(s.command("sql=select count(*) from employees"), "14;\n");
    // Inside a block "sql=" ends the call without running.
    EXPECT_EQ(s.block({"report-start", "sql=delete from employees"}), "");
    EXPECT_EQ(s.command("sql=select count(*) from employees"), "14;\n");
}

// A user name with a quote, substituted inside quotes, stays one literal.
TEST(DictionarySqlite, QuotedUserNameIsDoubled) {
    TempHome home;
    home.add_demo_sqlite();
    vexotest::ReportServer server(home);
    server.start_reply();
    // The current user is set apart from the login: the marker stands for o'hara although the
    // connection is made as scott.
    ASSERT_EQ(dicttest::reply_of(server.block({"setuser=o'hara", "connect=scott/tiger"})).rfind("Connected\n", 0),
              0u);
    // Both marker styles are covered. An undoubled quote would end the literal early and break the
    // statement; doubled, the name matches no employee and all 14 are counted.
    for (const char* sql : {"sql=select count(*) from employees where ename <> '%CURR_USER%'",
                            "sql=select count(*) from employees where ename <> 'x$CURR_USER$'"})
        EXPECT_EQ(dicttest::reply_of(server.command(sql)), "14;\n") << sql;
    // The row comes back only if the substituted text equals o'hara exactly, so this checks the
    // value itself and not just that the statement parses.
    EXPECT_EQ(dicttest::reply_of(server.command("sql=select 'o''hara' from departments where dname = 'SALES' and "
                                                "'%CURR_USER%' = 'o''hara'")),
              "o'hara;\n");
    server.command("exit");
}

TEST(DictionarySqlite, JoinsBothWays) {
    TempHome home;
    home.add_demo_sqlite();
    // OLDEMP's name ends with the other table's name.
    dicttest::sqlite(home, "CREATE TABLE emp (empno INTEGER PRIMARY KEY);"
                           "CREATE TABLE oldemp (id INTEGER, empno INTEGER REFERENCES emp(empno));");
    Session s(home);
    ASSERT_TRUE(s.connected);
    // The first table asked for is on the left, whichever one holds the foreign key. Case,
    // surrounding blanks and the owner are optional in the request. Two tables with no direct key,
    // such as departments and sales, give only a line end.
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"getjoin=EMPLOYEES;DEPARTMENTS", "SCOTT.EMPLOYEES.DEPTNO = SCOTT.DEPARTMENTS.DEPTNO;\n\n"},
        {"getjoin=departments;scott.employees", "SCOTT.DEPARTMENTS.DEPTNO = SCOTT.EMPLOYEES.DEPTNO;\n\n"},
        {"getjoin= sales ; employees ", "SCOTT.SALES.EMPNO = SCOTT.EMPLOYEES.EMPNO;\n\n"},
        {"getjoin=employees;sales", "SCOTT.EMPLOYEES.EMPNO = SCOTT.SALES.EMPNO;\n\n"},
        {"getjoin=emp;oldemp", "SCOTT.EMP.EMPNO = SCOTT.OLDEMP.EMPNO;\n\n"},
        {"getjoin=oldemp;emp", "SCOTT.OLDEMP.EMPNO = SCOTT.EMP.EMPNO;\n\n"},
        {"getjoin=departments;sales", "\n"},
        {"getjoin=departments", "Error: VEXO-0212: Input error: separator ; Not Found"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.command(c.command), c.reply) << c.command;
}

}  // namespace
