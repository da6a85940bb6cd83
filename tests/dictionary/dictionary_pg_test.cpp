// The dictionary commands and procedure blocks through the report server on
// a PostgreSQL schema of the test cluster.
#include <gtest/gtest.h>

#include <string>

#include "dictionary_support.h"

namespace {

using dicttest::count_of;
using dicttest::PgSchema;
using vexotest::ReportServer;
using vexotest::TempHome;

// Logs in on construction and leaves the outcome in a flag, because gtest's ASSERT macros cannot
// be used in a constructor. Each test must check the flag before it sends commands.
struct PgSession {
    explicit PgSession(const TempHome& home, const PgSchema& schema) : server(home) {
        server.start_reply();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and ignores the rest of the reply.
        connected = server.command("connect=" + schema.login()).rfind("Connected\n", 0) == 0;
    }
    // This also runs when a failed assertion leaves the test early. The server member is destroyed
    // only after this body, so it can still take the command.
    ~PgSession() { server.command("exit"); }
    std::string command(const std::string& line) { return dicttest::reply_of(server.command(line)); }
    std::string block(const std::vector<std::string>& lines) { return dicttest::reply_of(server.block(lines)); }
    ReportServer server;
    bool connected = false;
};

TEST(DictionaryPostgres, CatalogueReplies) {
    PgSchema schema;
    ASSERT_TRUE(schema.ready) << "the PostgreSQL schema could not be set up";
    TempHome home;
    // The data source is added before the session starts the server and connects through it.
    schema.add_source(home);
    PgSession s(home, schema);
    ASSERT_TRUE(s.connected);
    const std::string u = schema.upper;
    // The texts are strings, not literals, because the schema name is known only at run time. The
    // entries also fix some edge cases: TIDY, which user-spr lists, and an unknown procedure both
    // describe as an empty reply, and a join's sides follow the order of the request.
    const struct {
        std::string command;
        std::string reply;
    } cases[] = {
        {"user-table", "BONUS_LOG;DEPT;EMP;\n"},
        {"system-table", "\n"},
        {"user-spr", u + ".ADD_BONUS;" + u + ".TIDY;\n"},
        {"describe=DEPT", "DEPTNO NUMBER;DNAME VARCHAR2;\"Loc Name\" VARCHAR2;\n"},
        {"describe=" + u + ".EMP", "DEPTNO NUMBER;EMPNO NUMBER;ENAME VARCHAR2;HIRED DATE;RATE NUMBER;SAL NUMBER;\n"},
        {"describe-sp=" + u + ".ADD_BONUS",
         "1;P_EMPNO|1|NUMBER|10|0|22;P_AMOUNT|1|NUMBER|0|0|22;P_NOTE|1|VARCHAR2|0|0|4000;"
         "P_IDS|1|PL/SQL TABLE|0|0|4000;P_DAY|1|DATE|0|0|7;P_BIG|1|NUMBER|19|0|22;\n"},
        {"describe-sp=" + u + ".NO_SUCH", ""},
        {"describe-sp=" + u + ".TIDY", ""},
        {"getjoin=emp;dept", u + ".EMP.DEPTNO = " + u + ".DEPT.DEPTNO;\n\n"},
        {"getjoin=" + schema.name + ".dept;EMP", u + ".DEPT.DEPTNO = " + u + ".EMP.DEPTNO;\n\n"},
        {"getjoin=dept;bonus_log", "\n"},
        {"sql=select ename from emp order by 1", "ANN;BOB;\n"},
        {"sql=select ename from emp where 1 = 0", ";\n"},
        {"sql=delete from emp", "Error: VEXO-1272: Invalid SQL statement! only select allow here"},
        {"sql=select 1; delete from emp", "Error: VEXO-1272: Invalid SQL statement! only select allow here"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.command(c.command), c.reply) << c.command;
    // Other schemas may add entries to these lists, so the tests search for a run of names instead
    // of comparing the whole reply.
    EXPECT_NE(s.command("all-table").find(u + ".BONUS_LOG;" + u + ".DEPT;" + u + ".EMP;"), std::string::npos);
    std::string all_spr = s.command("all-spr");
    EXPECT_NE(all_spr.find(u + ".ADD_BONUS;" + u + ".TIDY;"), std::string::npos) << all_spr;
    // The leading dot makes this match TWICE under whatever owner it might be listed.
    EXPECT_EQ(all_spr.find(".TWICE;"), std::string::npos) << all_spr;

    std::string names = s.command("getdatalist=dept.dname");
    // Three values give three separators, and the ";" within "A;B" makes the fourth. A value
    // holding ";" or a quote is put in quotes, with inner quotes doubled.
    EXPECT_EQ(count_of(names, ";"), 4) << names;  // one of them inside a quoted value
    for (const char* item : {"\"A;B\";", "\"say \"\"hi\"\"\";", "plain;"})
        EXPECT_NE(names.find(item), std::string::npos) << item << " in " << names;
    std::string places = s.command("getdatalist=" + schema.name + ".dept.\"Loc Name\"");
    // Either order is accepted because nothing here fixes the order of the values.
    EXPECT_TRUE(places == "x;y;\n" || places == "y;x;\n") << places;
    // Both rows remain, so the two refused deletes above did not run.
    EXPECT_EQ(s.command("sql=select count(*) from emp"), "2;\n");
}

TEST(DictionaryPostgres, ProcedureBlockBeforeTheReport) {
    PgSchema schema;
    ASSERT_TRUE(schema.ready) << "the PostgreSQL schema could not be set up";
    TempHome home;
    schema.add_source(home);
    PgSession s(home, schema);
    ASSERT_TRUE(s.connected);
    const std::string n = schema.name;
    // The arguments cover each literal kind: a doubled quote, a NULL, a date as text, and
    // 9876543210, which does not fit in 32 bits. A single ";" after the call is allowed.
    std::string reply = s.block({"spblk=" + n + ".add_bonus(3, 2.5, 'it''s', NULL, '2024-03-15', 9876543210);",
                                 "report-start", "repfile=b1", "startqry=select * from " + n + ".emp", "report-end"});
    EXPECT_EQ(reply, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/" + n + "/html/b1.html\n");
    // Committed: another session sees the row.
    EXPECT_EQ(schema.rows("SELECT empno, amount, note, ids, day, big FROM " + n + ".bonus_log"),
              "3|2.5|it's||2024-03-15|9876543210\n");

    // A failing call is rolled back and the report does not run.
    std::string failed = s.block({"spblk=" + n + ".add_bonus(4, 'lots', NULL, NULL, NULL, NULL)", "report-start",
                                  "repfile=b2", "startqry=select * from " + n + ".emp", "report-end"});
    EXPECT_EQ(failed, "Error: DB-03006: invalid input syntax for type numeric: \"lots\"\n");
    // Refused before the database sees it.
    std::string hostile = s.block({"spblk=" + n + ".add_bonus(5, 1, NULL, NULL, NULL, NULL); drop table " + n + ".emp",
                                   "report-start", "repfile=b3", "startqry=select * from " + n + ".emp", "report-end"});
    EXPECT_EQ(hostile, "Error: VEXO-0995: The procedure block must be a procedure call: owner.[package.]procedure and "
                       "arguments that are &names, numbers, quoted literals or NULL\n");
    // Only employee 3's row is there: call 4 was rolled back and call 5 never started.
    EXPECT_EQ(schema.rows("SELECT count(*) FROM " + n + ".bonus_log"), "1\n");
    EXPECT_EQ(schema.rows("SELECT count(*) FROM " + n + ".emp"), "2\n");
}

}  // namespace
