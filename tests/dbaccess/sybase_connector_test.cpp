// qsybconn, the Client-Library back end of the connector, against SQLite and
// the PostgreSQL test cluster: connect forms and failures with the last
// library message, "exec=" by message level, "sexec=" values and windows,
// "updins=" blocks in one transaction, procedures.

#include <fstream>

#include "connector_support.h"

using namespace conntest;

namespace {

// Puts the separator before every field but the first, so an empty last field still leaves a
// trailing separator and an empty list gives an empty string.
std::string F(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? std::string(1, kFld) : "") + fields[i];
    return out;
}
// The head is "*I" or "*U" with the table name, for an update the number of key columns, then the
// columns. The values may fill several rows: two columns with four values make two rows.
std::string record(const std::vector<std::string>& head, const std::vector<std::string>& values) {
    return F(head) + ";" + F(values);
}

// Gives each test its own work folder for the back end under test. The tests start their
// connectors as local variables, which end before the fixture destroys the folder they run in.
class SybConnector : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgresql) {
            // A fatal failure here leaves SetUp before the folder exists; googletest then skips
            // the test body, which would use it.
            ASSERT_TRUE(vexotest::pg_cluster());
        }
        folder_ = std::make_unique<WorkFolder>(GetParam());
    }
    bool pg() const { return GetParam() == Backend::postgresql; }
    // Starts qsybconn without a login, for tests that check the connect step itself. Any output
    // before the first prompt is a failure.
    std::unique_ptr<Connector> start() {
        auto c = std::make_unique<Connector>(folder_->path(), std::map<std::string, std::string>{}, "qsybconn");
        EXPECT_EQ(c->start(), "");
        return c;
    }
    std::unique_ptr<Connector> connect() {
        auto c = start();
        EXPECT_EQ(c->cmd("connect=" + folder_->connect_text()), "Connected.\n");
        return c;
    }
    std::string table(const std::string& base) { return folder_->table(base); }

    std::unique_ptr<WorkFolder> folder_;
};

// All cases share one session, so their order matters: the failed connects must leave it
// unconnected for the "exec=" refusal, and the second "close" prints nothing because the first has
// already ended the connection.
TEST_P(SybConnector, ConnectFormsAndFailures) {
    auto c = start();
    std::string good = folder_->connect_text();
    // Keeps only the user and password part, so that the cases can add a database name after
    // "@db.".
    std::string login = good.substr(0, good.find('@'));
    struct Case {
        std::string line, reply;
    } cases[] = {
        {"connect=" + login + "@db.nosuchdb",
         "Error: SRVLIB:number(911)line(1):Attempt to locate entry in sysdatabases for database 'nosuchdb' by name "
         "failed - no entry found under that name.\nError: Connection Fail.\n"},
        {"connect=" + login + "@db.x;drop", "Error: use: the database name is not a plain name\nError: Connection Fail.\n"},
        {"connect=" + folder_->bad_login_text(), "Error: SRVLIB:number(4002)line(1):Login failed.\nError: Connection Fail.\n"},
        {"connect=scott@db", "Error: no password.\n"},
        {"exec=create table x (a int)", "Error: database is not connected.\n"},
        {"connect=" + good, "Connected.\n"},
        {"close", "Connection Closed.\n"},
        {"close", ""},
        {"connect=" + good + ".master", "Connected.\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(c->cmd(k.line), k.reply) << k.line;
}

TEST_P(SybConnector, ExecBySessionLevelAndSexecRows) {
    auto c = connect();
    std::string t = table("sc");
    // The reply is ignored, because the table normally does not exist yet and the drop then fails.
    c->cmd("exec=drop table " + t);
    EXPECT_EQ(c->cmd("exec=create table " + t + " (id int, name char(10), amount numeric(7,2), d date)"), "");
    // SELECT is recognised despite leading blanks and mixed case; rows are fetched with "sexec="
    // instead.
    EXPECT_EQ(c->cmd("exec=  SeLeCt * from " + t), "Error: This function can't handle SELECT statement\n");
    EXPECT_EQ(c->cmd("setmsg=2"), "");
    // Level 2 confirms each successful statement, level 1 prints errors only, and level 0 hides
    // even those, as the insert into the missing table shows below.
    EXPECT_EQ(c->cmd("exec=insert into " + t + " values (1, 'ab', 5, '2004-03-15')"), "\nStatement processed.\n");
    EXPECT_EQ(c->cmd("setmsg=1"), "");
    // Together with the first insert this gives the ids 1 to 6 that the window check below counts
    // on.
    for (int i = 2; i <= 6; ++i)
        EXPECT_EQ(c->cmd("exec=insert into " + t + " values (" + std::to_string(i) + ", NULL, 1.5, NULL)"), "");
    std::string bad = c->cmd("exec=insert into no_such_table_x values (1)");
    // rfind with position 0 tests for a prefix; the message text after the number is left open.
    EXPECT_EQ(bad.rfind("Error: SRVLIB:number(208)line(1):", 0), 0u) << bad;
    EXPECT_EQ(c->cmd("setmsg=0"), "");
    EXPECT_EQ(c->cmd("exec=insert into no_such_table_x values (1)"), "");
    EXPECT_EQ(c->cmd("setmsg=1"), "");

    // Values trimmed, NULL empty, the default delimiters.
    EXPECT_EQ(c->cmd("sexec=select id, name, amount, d from " + t + " where id <= 2 order by id"),
              "1~|ab~|5.00~|Mar 15 2004 12:00AM~|;2~|~|1.50~|~|;\n");
    // A window: skip two rows, print at most three.
    EXPECT_EQ(c->cmd("sexec=2;3;select id from " + t + " order by id"), "3~|;4~|;5~|;\n");
    // Both window numbers must be numeric, or the command is refused with a message. In the valid
    // form above, 2 and 3 applied to the ids 1 to 6 give 3, 4 and 5.
    EXPECT_EQ(c->cmd("sexec=2;x;select id from " + t), "Error: number of fetch row parameter  not numeric value\n");
    // A failing statement prints nothing.
    EXPECT_EQ(c->cmd("sexec=select nosuch from " + t), "");
    c->cmd("exec=drop table " + t);
}

TEST_P(SybConnector, BlockRunsInOneTransaction) {
    auto c = connect();
    std::string t = table("blk");
    c->cmd("exec=drop table " + t);
    EXPECT_EQ(c->cmd("exec=create table " + t + " (ID int, NAME varchar(40))"), "");
    // The quote in O'Brien is sent as it is; the connector has to escape it when it builds the
    // statement.
    EXPECT_EQ(c->cmd("updins=" + record({"*I" + t, "ID", "NAME"}, {"1", "O'Brien", "2", "Smith"})), "");
    EXPECT_EQ(c->cmd("sexec=select ID, NAME from " + t + " order by ID"), "1~|O'Brien~|;2~|Smith~|;\n");
    // A failing statement rolls the whole block back.
    std::string reply = c->cmd("updins=" + record({"*I" + t, "ID", "NAME"}, {"3", "x"}) + kRec +
                               record({"*I" + t + "_missing", "ID"}, {"4"}));
    EXPECT_EQ(reply.rfind("Error: SRVLIB:number(208)line(1):", 0), 0u) << reply;
    // The count is still 2, so the row with ID 3, inserted before the failing record, is gone
    // again.
    EXPECT_EQ(c->cmd("sexec=select count(*) from " + t), "2~|;\n");
    // Level 2 reports the transaction statements too.
    EXPECT_EQ(c->cmd("setmsg=2"), "");
    // The head's "1" makes the first column, ID, the key and leaves NAME to be set. The three
    // confirmations are for the start of the transaction, the update and the commit.
    EXPECT_EQ(c->cmd("updins=" + record({"*U" + t, "1", "ID", "NAME"}, {"2", "Jones"})),
              "\nStatement processed.\n\nStatement processed.\n\nStatement processed.\n");
    EXPECT_EQ(c->cmd("setmsg=1"), "");
    EXPECT_EQ(c->cmd("sexec=select NAME from " + t + " where ID = 2"), "Jones~|;\n");
    c->cmd("exec=drop table " + t);
}

TEST_P(SybConnector, ProcedureWithOnlyAStatusSucceeds) {
    auto c = connect();
    // SQLite has no stored procedures, so there only the "not found" reply can be checked.
    if (!pg()) {
        EXPECT_EQ(c->cmd("exec=exec no_proc 1"),
                  "Error: SRVLIB:number(2812)line(1):Stored procedure 'no_proc' not found.\n");
        return;
    }
    std::string f = table("touch");
    // The function returns void, so the call yields no rows to print and only its success counts.
    vexotest::pg_exec("CREATE OR REPLACE FUNCTION public." + f + "(n int) RETURNS void AS $$ SELECT 1 $$ LANGUAGE sql;");
    EXPECT_EQ(c->cmd("exec=exec public." + f + " 1"), "");
    // The call also works without the leading "exec" word. The doubled quote arrives as a single
    // one, and the text then fails to convert to the integer parameter.
    EXPECT_EQ(c->cmd("exec=public." + f + " 'it''s'"), "Error: SRVLIB:number(102)line(1):invalid input syntax for type integer: \"it's\"\n");
    vexotest::pg_exec("DROP FUNCTION public." + f + "(int);");
}

// The back end's name becomes the suffix of each test name, where googletest allows only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, SybConnector, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

}  // namespace
