// The connector against SQLite and the PostgreSQL test cluster: connect and
// close, "exec=" layouts and row counts, "sexec=" windows, delimiters and
// errors, NULLs, wide select lists, LONG values, fetch failures, signals.

#include <csignal>
#include <cctype>
#include <fstream>

#include "connector_support.h"

using namespace conntest;

namespace {

// Runs every test once for each backend, with a work folder of its own. The cluster check in SetUp
// is fatal, so without a cluster the test body is skipped and folder() is not reached with an
// empty pointer.
class ConnectorDb : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgresql) {
            ASSERT_TRUE(vexotest::pg_cluster());
        }
        folder_ = std::make_unique<WorkFolder>(GetParam());
    }
    WorkFolder& folder() { return *folder_; }
    // A column name as the database describes an unquoted name: upper case.
    static std::string N(const std::string& lower) {
        std::string out = lower;
        // toupper is defined only for unsigned char values and EOF, hence the inner cast.
        for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return out;
    }

    // A connected connector.
    std::unique_ptr<Connector> connect() {
        // The checks here are not fatal: after a failed connect the caller still gets a connector,
        // and its later replies fail as well.
        auto c = std::make_unique<Connector>(folder());
        EXPECT_EQ(c->start(), "");
        EXPECT_EQ(c->cmd("connect=" + folder().connect_text()), "Connected.\n");
        return c;
    }
    // Runs set-up statements and commits them (an empty block commits).
    void setup(Connector& c, const std::vector<std::string>& statements) {
        // Call this before raising the message level: success is silent at the starting level, so
        // any reply counts as a failure, while "setmsg=2" would add row counts.
        for (const auto& sql : statements) {
            std::string reply = c.cmd("exec=" + sql);
            // (a DROP ... IF EXISTS may draw a notice from the server)
            if (sql.rfind("DROP", 0) != 0) {
                EXPECT_EQ(reply, "") << sql;
            }
        }
        EXPECT_EQ(c.cmd("updins="), "");
    }
    // A table "n_<pid>" with ids 1 to 10.
    std::string numbers(Connector& c) {
        // The name depends only on the base and the process id, so two tests in one process get
        // the same table name. Dropping it first makes the ten rows start from nothing.
        std::string n = folder().table("n");
        std::vector<std::string> sql = {"DROP TABLE IF EXISTS " + n, "CREATE TABLE " + n + " (id INTEGER)"};
        for (int i = 1; i <= 10; ++i) sql.push_back("INSERT INTO " + n + " VALUES (" + std::to_string(i) + ")");
        setup(c, sql);
        return n;
    }

private:
    std::unique_ptr<WorkFolder> folder_;
};

TEST_P(ConnectorDb, ConnectAndClose) {
    Connector c(folder());
    EXPECT_EQ(c.start(), "");
    // A failed connect leaves no session behind, which the refused "exec=" after it shows.
    EXPECT_EQ(c.cmd("connect=" + folder().bad_login_text()), "Error: Connection Fail.\n");
    EXPECT_EQ(c.cmd("exec=SELECT 1"), "Error: database is not connected.\n");
    EXPECT_EQ(c.cmd("connect=scott/tiger@nosuchalias"), "Error: Connection Fail.\n");
    EXPECT_EQ(c.cmd("connect=" + folder().connect_text()), "Connected.\n");
    EXPECT_EQ(c.cmd("close"), "Connection Closed.\n");
    // With no session left to close, the command is accepted but prints nothing.
    EXPECT_EQ(c.cmd("close"), "");
    EXPECT_EQ(c.cmd("sexec=SELECT 1"), "Error: database is not connected.\n");
    // A second connect replaces the first session.
    EXPECT_EQ(c.cmd("connect=" + folder().connect_text()), "Connected.\n");
    EXPECT_EQ(c.cmd("connect=" + folder().connect_text()), "Connected.\n");
    EXPECT_EQ(c.cmd("sexec=SELECT 1 AS x"), "1~|;\n");
    // EXIT: its prompt line, then the close reply.
    c.process().send_line("EXIT");
    // cmd() would not do here, since it waits for another prompt and none follows the close reply.
    // read_all() takes the output up to its end instead.
    EXPECT_EQ(c.process().read_all(), "SQLEXE>\nConnection Closed.\n");
    EXPECT_TRUE(c.process().wait().exited);
}

TEST_P(ConnectorDb, ReconnectEndsTheEarlierSessionWithoutItsOpenWork) {
    auto c = connect();
    std::string t = folder().table("rec");
    setup(*c, {"DROP TABLE IF EXISTS " + t, "CREATE TABLE " + t + " (id INTEGER)",
               "INSERT INTO " + t + " VALUES (1)"});
    // No "updins=" follows, so row 2 is still uncommitted when the second connect arrives and must
    // be gone afterwards.
    EXPECT_EQ(c->cmd("exec=INSERT INTO " + t + " VALUES (2)"), "");
    EXPECT_EQ(c->cmd("connect=" + folder().connect_text()), "Connected.\n");
    EXPECT_EQ(c->cmd("sexec=SELECT id FROM " + t + " ORDER BY id"), "1~|;\n");
    // The earlier session holds no lock: the new one can change the table.
    EXPECT_EQ(c->cmd("exec=INSERT INTO " + t + " VALUES (3)"), "");
    EXPECT_EQ(c->cmd("updins="), "");
    // Row 3 was inserted and committed by the new session, so 1 and 3 remain.
    EXPECT_EQ(c->cmd("sexec=SELECT id FROM " + t + " ORDER BY id"), "1~|;3~|;\n");
}

TEST_P(ConnectorDb, DataSourceFileNamedByTheEnvironment) {
    // This folder's own datasources file is overwritten below, so the alias "db" can be found only
    // through the environment variable.
    WorkFolder empty(GetParam());
    // The folder the connector runs in has a file without the entry.
    std::ofstream(empty.path() + "/datasources") << "other sqlite:none.db\n";
    Connector c(empty.path(), {{"VEXO_DATASOURCES", folder().path() + "/datasources"}});
    EXPECT_EQ(c.start(), "");
    EXPECT_EQ(c.cmd("connect=" + folder().connect_text()), "Connected.\n");
}

TEST_P(ConnectorDb, ExecPrintsThePaddedLayout) {
    auto c = connect();
    std::string t = folder().table("pad");
    setup(*c, {"DROP TABLE IF EXISTS " + t, "CREATE TABLE " + t + " (a VARCHAR(5), b VARCHAR(3))",
               "INSERT INTO " + t + " VALUES ('abcde', 'xyz')", "INSERT INTO " + t + " VALUES ('ab', NULL)"});
    // Each column is padded to its display size and followed by one blank. For the row ('ab',
    // NULL) that is "ab" and 3 blanks, the separator, 3 blanks for the NULL and its separator: 10
    // characters. It comes first because 'ab' sorts before 'abcde'.
    const std::string layout =
        "\n" + N("a") + "     " + N("b") + "   \n"
        "----- --- \n"
        "\n"
        "ab        \n"
        "abcde xyz \n";
    EXPECT_EQ(c->cmd("exec=SELECT a, b FROM " + t + " ORDER BY a"), layout);
    // Names longer than the display size stand whole; dashes follow the size.
    EXPECT_EQ(c->cmd("exec=SELECT b AS longname FROM " + t + " WHERE a = 'abcde'"),
              "\n" + N("longname") + " \n--- \n\nxyz \n");
    // A query without rows: the header and the end.
    EXPECT_EQ(c->cmd("exec=SELECT a, b FROM " + t + " WHERE a = 'none'"), "\n" + N("a") + "     " + N("b") + "   \n----- --- \n\n");
    // Level 2 leaves the layout as it is and adds the row count after it; the starting level
    // printed none.
    EXPECT_EQ(c->cmd("setmsg=2"), "");
    EXPECT_EQ(c->cmd("exec=SELECT a, b FROM " + t + " ORDER BY a"), layout + "\n2 rows processed.\n");
}

TEST_P(ConnectorDb, ExecRowCountsAndFailuresByMessageLevel) {
    auto c = connect();
    std::string t = folder().table("cnt");
    // The reply is ignored because the drop may draw a notice, but cmd() still has to read it up
    // to the next prompt.
    c->cmd("exec=DROP TABLE IF EXISTS " + t);
    EXPECT_EQ(c->cmd("setmsg=2"), "");
    EXPECT_EQ(c->cmd("exec=CREATE TABLE " + t + " (id INTEGER, v INTEGER)"), "\nStatement processed.\n");
    EXPECT_EQ(c->cmd("exec=INSERT INTO " + t + " VALUES (1, 0)"), "\n1 row processed.\n");
    c->cmd("exec=INSERT INTO " + t + " VALUES (2, 0)");
    c->cmd("exec=INSERT INTO " + t + " VALUES (3, 0)");
    EXPECT_EQ(c->cmd("exec=UPDATE " + t + " SET v = 1"), "\n3 rows processed.\n");
    // Only a count of exactly one takes the singular; zero is written "0 rows".
    EXPECT_EQ(c->cmd("exec=DELETE FROM " + t + " WHERE id = 9"), "\n0 rows processed.\n");
    EXPECT_EQ(c->cmd("exec=DELETE FROM " + t + " WHERE id = 3"), "\n1 row processed.\n");

    // The misspelt keyword makes the statement fail at any level, so the level alone decides
    // whether its text is echoed.
    const std::string bad = "SELEC nothing FROM " + t;
    struct LevelCase {
        std::string setting;
        std::string reply;
    };
    const std::vector<LevelCase> levels = {
        {"setmsg=0", ""},
        {"setmsg=1", "\nsql=" + bad + "\n"},
        {"setmsg=2", "\nsql=" + bad + "\n"},
        {"setmsg=5", "\nsql=" + bad + "\n"},  // any other number is level 1
        {"setmsg=x", ""},                     // not a number reads as 0
    };
    // The second statement is checked only for the absence of "row", because its reply differs by
    // level while a failed insert must not report a count at any of them. The statement's own text
    // does not contain those letters.
    for (const auto& lc : levels) {
        EXPECT_EQ(c->cmd(lc.setting), "");
        EXPECT_EQ(c->cmd("exec=" + bad), lc.reply) << lc.setting;
        // Failing at execute, after a good parse.
        EXPECT_EQ(c->cmd("exec=INSERT INTO " + t + " (nosuch) VALUES (1)").find("row"), std::string::npos);
    }
    // The session goes on after failures.
    EXPECT_EQ(c->cmd("setmsg=1"), "");
    // Row 3 was deleted and no failed insert added anything, so 1 and 2 are left. No "updins=" has
    // run in this test, so this also shows that a failing statement does not undo the session's
    // earlier open work.
    EXPECT_EQ(c->cmd("sexec=SELECT id FROM " + t + " ORDER BY id"), "1~|;2~|;\n");
}

TEST_P(ConnectorDb, SexecWindowsAndErrors) {
    auto c = connect();
    std::string n = numbers(*c);
    const std::string q = "SELECT id FROM " + n + " ORDER BY id";
    const std::string all = "1~|;2~|;3~|;4~|;5~|;6~|;7~|;8~|;9~|;10~|;\n";
    // One digit over the limit of 31, so it is refused for its length. 99999999999 has only 11
    // digits, passes that check and is refused for its value, with the "not numeric" text. For the
    // row count, 2147483647 is still accepted and one more is not.
    const std::string digits32(32, '1');
    // The window form is the number of rows to skip, the number to print, then the query. "2;3;"
    // passes over 1 and 2 and prints 3, 4 and 5. An empty or zero count means up to the last row.
    // Skipping all ten rows or more is no error: the reply is just the line end.
    const std::vector<LineCase> cases = {
        {"sexec=" + q, all},
        {"sexec=2;3;" + q, "3~|;4~|;5~|;\n"},
        {"sexec=5;;" + q, "6~|;7~|;8~|;9~|;10~|;\n"},
        {"sexec=0;0;" + q, all},
        {"sexec=0;12;" + q, all},
        {"sexec=10;;" + q, "\n"},
        {"sexec=20;5;" + q, "\n"},
        {"sexec=0;1; \t select id FROM " + n + " ORDER BY id \t ", "1~|;\n"},
        {"sexec=1a;;" + q, "Error: start fetch count parameter not numeric value\n"},
        {"sexec=1", "Error: start fetch count parameter not numeric value\n"},
        {"sexec=" + digits32 + ";;" + q, "Error: start fetch count more than 31 digits\n"},
        {"sexec=99999999999;;" + q, "Error: start fetch count parameter not numeric value\n"},
        {"sexec=1;", "Error: number of fetch row parameter  not numeric value\n"},
        {"sexec=1;2x;" + q, "Error: number of fetch row parameter  not numeric value\n"},
        {"sexec=1;" + digits32 + ";" + q, "Error: number of fetch row more that 31 digits\n"},
        {"sexec=1;2147483648;" + q, "Error: number of fetch row parameter  not numeric value\n"},
        {"sexec=1;2147483647;" + q, "2~|;3~|;4~|;5~|;6~|;7~|;8~|;9~|;10~|;\n"},
        {"sexec=(SELECT 1)", "Error: This function can only handle SELECT statement\n"},
        {"sexec=WITH x AS (SELECT 1 AS y) SELECT y FROM x", "Error: This function can only handle SELECT statement\n"},
        {"sexec=DELETE FROM " + n, "Error: This function can only handle SELECT statement\n"},
        {"sexec=", "Error: This function can only handle SELECT statement\n"},
        {"sexec=SELECT nosuch FROM " + n, "\nsql=SELECT nosuch FROM " + n + "\n"},
        {"sexec=" + q, all},  // the DELETE above was refused
    };
    // All cases share one session, so anything an error reply left behind would show up in the
    // next case.
    for (const auto& tc : cases) EXPECT_EQ(c->cmd(tc.line), tc.reply) << tc.line;
}

TEST_P(ConnectorDb, SexecSettings) {
    auto c = connect();
    std::string n = numbers(*c);
    // Four rows are chosen so that a flush count of 3 leaves an incomplete last group.
    const std::string q = "SELECT id, id * 2 AS twice FROM " + n + " WHERE id <= 4 ORDER BY id";
    // The order matters, because a setting stays in force until another command changes it.
    // Delimiters follow every value, the last one included. After "setflush=3" a line end comes
    // after the third row, so row 4 stands on a line of its own; "setflush=0" takes that away
    // again. The window "1;2;" then prints ids 2 and 3 with the longer delimiters.
    const std::vector<LineCase> steps = {
        {"setecho=1", ""},
        {"sexec=" + q, N("id") + "~|" + N("twice") + "~|;1~|2~|;2~|4~|;3~|6~|;4~|8~|;\n"},
        {"setecho=yes", ""},  // only "1" turns echo on
        {"setcd=,", ""},
        {"setrd=|", ""},
        {"sexec=" + q, "1,2,|2,4,|3,6,|4,8,|\n"},
        {"setrd=", ""},  // empty: unchanged
        {"setcd=", ""},
        {"setflush=3", ""},
        {"sexec=" + q, "1,2,|2,4,|3,6,|\n4,8,|\n"},
        {"setflush=0", ""},
        {"setcd=<col>", ""},
        {"setrd=<row>", ""},
        {"sexec=1;2;" + q, "2<col>4<col><row>3<col>6<col><row>\n"},
        // The null text has no effect on the output stream.
        {"setnull=NULL", ""},
        {"sexec=SELECT NULL AS a, 5 AS b", "<col>5<col><row>\n"},
    };
    for (const auto& tc : steps) EXPECT_EQ(c->cmd(tc.line), tc.reply) << tc.line;
}

TEST_P(ConnectorDb, NullValues) {
    auto c = connect();
    std::string t = folder().table("nul");
    setup(*c, {"DROP TABLE IF EXISTS " + t, "CREATE TABLE " + t + " (k INTEGER, v VARCHAR(4))",
               "INSERT INTO " + t + " VALUES (1, NULL)", "INSERT INTO " + t + " VALUES (NULL, 'x')"});
    // COALESCE puts the NULL key first on both backends, which otherwise disagree: by default
    // SQLite sorts NULLs first and PostgreSQL last. A NULL prints as nothing before its delimiter.
    EXPECT_EQ(c->cmd("sexec=SELECT k, v FROM " + t + " ORDER BY COALESCE(k, 0)"), "~|x~|;1~|~|;\n");
    // Padded: NULL as display-size blanks (k is NUMBER(10): 11 wide).
    std::string out = c->cmd("exec=SELECT v, k FROM " + t + " WHERE k = 1");
    // The search starts before the final line end and so finds the one ahead of the last line,
    // which cuts out the data row. That row is 4 blanks for v and a separator, then "1" padded to
    // 11 and its separator.
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "     1           \n");
}

TEST_P(ConnectorDb, OnlyFiftyColumnsArePrinted) {
    auto c = connect();
    std::string select = "SELECT ";
    std::string header, row;
    for (int i = 1; i <= 60; ++i) {
        select += (i > 1 ? ", " : "") + std::to_string(i) + " AS c" + std::to_string(i);
        // All 60 columns go into the statement, but the expected header and row stop at c50 and go
        // straight on to the row delimiter.
        if (i <= 50) {
            header += N("c" + std::to_string(i)) + "~|";
            row += std::to_string(i) + "~|";
        }
    }
    EXPECT_EQ(c->cmd("setecho=1"), "");
    EXPECT_EQ(c->cmd("sexec=" + select), header + ";" + row + ";\n");
}

// Values longer than their column's buffer come whole in both layouts:
// LONG columns (SQLite), and texts without a declared length (TEXT, VARCHAR),
// which describe narrower than what they may hold.
TEST_P(ConnectorDb, LongValuesComeWhole) {
    auto c = connect();
    std::vector<std::string> types = {"TEXT", "VARCHAR"};
    // PostgreSQL has no type named LONG, so creating the table would fail there.
    if (GetParam() == Backend::sqlite) types.push_back("LONG");
    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        std::string t = folder().table("lng");
        std::vector<std::string> setup_sql = {"DROP TABLE IF EXISTS " + t,
                                              "CREATE TABLE " + t + " (id INTEGER, body " + type + ")"};
        std::vector<std::string> bodies;
        // The lengths include pairs on either side of a step, 1023 and 1024, 4000 and 4001, where
        // a value cut or split at a fixed size would first go wrong.
        for (size_t len : {10u, 1023u, 1024u, 2046u, 4000u, 4001u, 5000u}) {
            std::string body;
            // Neighbouring letters are 7 apart, so lost, doubled or shifted characters change the
            // text. For length 10 the body starts with 'k' (10), then 'r' (17).
            for (size_t i = 0; i < len; ++i) body += static_cast<char>('a' + (i * 7 + len) % 26);
            bodies.push_back(body);
            setup_sql.push_back("INSERT INTO " + t + " VALUES (" + std::to_string(len) + ", '" + body + "')");
        }
        setup_sql.push_back("INSERT INTO " + t + " VALUES (0, NULL)");
        setup(*c, setup_sql);

        // The id is the length of the body, so the NULL row with id 0 sorts first and adds only
        // the two delimiters.
        std::string expected = "~|;";
        for (const auto& b : bodies) expected += b + "~|;";
        EXPECT_EQ(c->cmd("sexec=SELECT body FROM " + t + " ORDER BY id"), expected + "\n");
        // The padded layout shows the whole value too, then its blank.
        std::string padded = c->cmd("exec=SELECT body FROM " + t + " WHERE id = 5000");
        // The last body pushed is the one of 5000 characters, matching the id asked for. A failure
        // message shows only the first 200 characters of the reply.
        EXPECT_NE(padded.find("\n" + bodies.back() + " \n"), std::string::npos) << padded.substr(0, 200);
    }
}

TEST_P(ConnectorDb, DatesUseTheSessionFormat) {
    auto c = connect();
    std::string t = folder().table("dat");
    setup(*c, {"DROP TABLE IF EXISTS " + t, "CREATE TABLE " + t + " (d DATE)",
               "INSERT INTO " + t + " VALUES ('2026-12-17')"});
    // DATE columns print 9 wide in the padded layout.
    EXPECT_EQ(c->cmd("exec=SELECT d FROM " + t), "\n" + N("d") + "         \n--------- \n\n17-DEC-26 \n");
    // The value went in as year-month-day and comes out as day, month name and two-digit year in
    // both layouts.
    EXPECT_EQ(c->cmd("sexec=SELECT d FROM " + t), "17-DEC-26~|;\n");
}

TEST_P(ConnectorDb, SignalClosesTheSession) {
    auto c = connect();
    // connect() has already read the prompt after "Connected.", so the session is open and the
    // connector has finished that command when the signal arrives.
    c->process().kill_with(SIGTERM);
    auto st = c->process().wait();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    // No prompt is expected, since connect() consumed the last one; only the close reply is left
    // to read.
    EXPECT_EQ(c->process().read_all(std::chrono::seconds(2)), "Connection Closed.\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectorDb, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

// A row that fails while it is fetched ends the printout and the command
// (SQLite computes rows as they are fetched).
TEST(ConnectorFetch, FailingFetchStopsTheRows) {
    WorkFolder folder(Backend::sqlite);
    Connector c(folder);
    c.start();
    EXPECT_EQ(c.cmd("connect=" + folder.connect_text()), "Connected.\n");
    // For x = 3 the inner expression is the smallest 64-bit integer, which has no positive
    // counterpart, so abs() fails with an overflow. Rows 1 and 2 are printed by then and row 4 is
    // not reached.
    const std::string q =
        "SELECT CASE WHEN x = 3 THEN abs(-9223372036854775807 - 1) ELSE x END AS v FROM "
        "(SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4)";
    EXPECT_EQ(c.cmd("sexec=" + q), "1~|;2~|;\nsql=" + q + "\n");
    EXPECT_EQ(c.cmd("setmsg=0"), "");
    // At level 0 the error text is missing and so is the closing line end, so the reply stops
    // right after the second row.
    EXPECT_EQ(c.cmd("sexec=" + q), "1~|;2~|;");
    EXPECT_EQ(c.cmd("sexec=SELECT 7 AS v"), "7~|;\n");
}

}  // namespace
