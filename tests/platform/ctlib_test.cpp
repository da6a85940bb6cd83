// The Client-Library calls against both backends: result sequences, the
// refusal with unread rows, status results, cancel, truncation, nested
// transactions, value texts and messages; and the statement helpers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ctlib.h"
#include "engine_fixture.h"
#include "support/server_driver.h"
#include "syb_catalogue.h"
#include "syb_sql.h"

using namespace enginetest;

namespace {

// Every message the callbacks saw, in order: "SRV number line: text",
// "CT number: text" (the number part) or "CS number: text".
std::vector<std::string> g_messages;

// The line is recorded along with the number because tests compare it with the place of the
// failing statement in the text that was sent.
CS_RETCODE on_server(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG* m) {
    g_messages.push_back("SRV " + std::to_string(m->msgnumber) + " " + std::to_string(m->line) + ": " + m->text);
    return CS_SUCCEED;
}
// A client message number packs layer, origin, severity and number into one integer. CS_NUMBER
// takes out the last part, so tests can look for plain prefixes such as "CT 1: ".
CS_RETCODE on_client(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* m) {
    g_messages.push_back("CT " + std::to_string(CS_NUMBER(m->msgnumber)) + ": " + m->msgstring);
    return CS_SUCCEED;
}
// CS-Library messages come in the same structure as client messages; only the prefix tells the two
// apart in the list.
CS_RETCODE on_cslib(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG* m) {
    g_messages.push_back("CS " + std::to_string(CS_NUMBER(m->msgnumber)) + ": " + m->msgstring);
    return CS_SUCCEED;
}

// A context with the three callbacks and one logged-in connection.
class Session {
public:
    // The order matters: ct_init has to precede the other ct_ calls, and the callbacks are set on
    // the context before the connection is allocated, because a connection takes them over from
    // its context at that moment. Messages of the login itself are therefore recorded too.
    Session(const std::string& user, const std::string& password, const std::string& server) {
        cs_ctx_alloc(CS_VERSION_100, &ctx);
        ct_init(ctx, CS_VERSION_100);
        cs_config(ctx, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(on_cslib), CS_UNUSED, nullptr);
        ct_callback(ctx, nullptr, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(on_client));
        ct_callback(ctx, nullptr, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID*>(on_server));
        ct_con_alloc(ctx, &con);
        ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char*>(user.c_str()), CS_NULLTERM, nullptr);
        ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char*>(password.c_str()), CS_NULLTERM, nullptr);
        // Of all the calls here only the login's result is kept, for the tests to check. After a
        // failed login cmd stays null, so such a session must not be given to results.
        rc = ct_connect(con, const_cast<char*>(server.c_str()), CS_NULLTERM);
        if (rc == CS_SUCCEED) ct_cmd_alloc(con, &cmd);
    }
    // ct_exit has to come before cs_ctx_drop. With CS_FORCE_EXIT it closes the connection even
    // while results are pending and releases it with its command, so con and cmd are not dropped
    // one by one.
    ~Session() {
        if (ctx) {
            ct_exit(ctx, CS_FORCE_EXIT);
            cs_ctx_drop(ctx);
        }
    }
    CS_CONTEXT* ctx = nullptr;
    CS_CONNECTION* con = nullptr;
    CS_COMMAND* cmd = nullptr;
    CS_RETCODE rc = CS_FAIL;
};

// Sends `text` and reads every result: row results are fetched to the end
// (values joined by "|", NULL as "~"), and each result is written as
// "rows a|b,c|d", "status 0", "done N", "succeed" or "fail"; "end" closes.
std::string results(CS_COMMAND* cmd, const std::string& text) {
    // These early answers contain "fail" on purpose of use: Ctlib::ok searches for that word and
    // so catches them like a failed statement.
    if (ct_command(cmd, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED) return "command failed";
    if (ct_send(cmd) != CS_SUCCEED) return "send failed";
    std::string out;
    CS_INT type = 0;
    CS_RETCODE rc;
    // Each pass must read its result to the end, since ct_results refuses to move on while rows
    // are unread. The value that ends the loop is kept in rc and decides between "end" and
    // "results failed" below.
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
        if (!out.empty()) out += "; ";
        switch (type) {
        case CS_ROW_RESULT:
        // A procedure's status arrives as a result with a row of its own, so it is bound and
        // fetched like ordinary rows and only labelled differently.
        case CS_STATUS_RESULT: {
            CS_INT n = 0;
            ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
            // ct_bind keeps the addresses it is given until the fetch, so both vectors get their
            // full size before the first bind. A buffer holds 255 characters and the terminator; a
            // longer value would make ct_fetch return CS_ROW_FAIL and end the fetch loop early.
            std::vector<std::vector<char>> bufs(static_cast<size_t>(n), std::vector<char>(256));
            std::vector<CS_SMALLINT> ind(static_cast<size_t>(n));
            for (CS_INT i = 0; i < n; ++i) {
                CS_DATAFMT f{};
                // Every column is asked for as terminated text whatever its own type, so the
                // library converts the values and the tests compare the texts it makes.
                f.datatype = CS_CHAR_TYPE;
                f.format = CS_FMT_NULLTERM;
                f.maxlength = 256;
                f.count = 1;
                ct_bind(cmd, i + 1, &f, bufs[static_cast<size_t>(i)].data(), nullptr, &ind[static_cast<size_t>(i)]);
            }
            out += type == CS_ROW_RESULT ? "rows " : "status ";
            std::string rows;
            while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
                if (!rows.empty()) rows += ",";
                for (CS_INT i = 0; i < n; ++i) {
                    if (i) rows += "|";
                    // An indicator of -1 means NULL. It is tested before the buffer is used, which
                    // keeps NULL ("~") apart from an empty string (nothing between the bars).
                    rows += ind[static_cast<size_t>(i)] == -1 ? "~" : bufs[static_cast<size_t>(i)].data();
                }
            }
            out += rows;
            break;
        }
        case CS_CMD_DONE: {
            CS_INT count = 0;
            // The count is -1 where a statement has no row count, as after a create table, and 0
            // where it ran but touched no row.
            ct_res_info(cmd, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
            out += "done " + std::to_string(count);
            break;
        }
        case CS_CMD_SUCCEED:
            out += "succeed";
            break;
        case CS_CMD_FAIL:
            out += "fail";
            break;
        default:
            out += "type " + std::to_string(type);
        }
    }
    // A text that gave no result at all would come out as "; end", because the separator is added
    // here whether or not anything precedes it.
    out += rc == CS_END_RESULTS ? "; end" : "; results failed";
    return out;
}

class Ctlib : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The source comes first, then the variable that points to its server file, and only then
        // the session, which logs in by the source's alias. The messages are cleared before the
        // login so that a failure shows its own last message, and again afterwards so that a test
        // starts with an empty list.
        src_ = std::make_unique<Source>(GetParam());
        ASSERT_TRUE(src_->ready()) << "the test data source could not be set up";
        setenv("VEXO_SERVERS", src_->file().c_str(), 1);
        g_messages.clear();
        s_ = std::make_unique<Session>(src_->user(), "tiger", src_->alias());
        ASSERT_EQ(s_->rc, CS_SUCCEED) << (g_messages.empty() ? "" : g_messages.back());
        g_messages.clear();
    }
    // The session is closed before its source goes away. gtest calls this even when SetUp stopped
    // at an assertion, and resetting an empty pointer does nothing. The variable is removed so
    // that later tests do not see it.
    void TearDown() override {
        s_.reset();
        src_.reset();
        unsetenv("VEXO_SERVERS");
    }
    bool pg() const { return GetParam() == Backend::postgresql; }
    std::string run(const std::string& text) { return results(s_->cmd, text); }
    // For statements that only prepare a test. The word "fail" is looked for anywhere in the
    // answer, so a row value containing it would count as a failure too. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    void ok(const std::string& text) {
        std::string r = run(text);
        ASSERT_EQ(r.find("fail"), std::string::npos) << text << ": " << r << " "
                                                     << (g_messages.empty() ? "" : g_messages.back());
    }

    std::unique_ptr<Source> src_;
    std::unique_ptr<Session> s_;
};

// The cases share one table and build on each other, so their order matters. Rows 1, 2 and 3 go
// in, the update of a >= 2 then reports 2, and the count after the insert of row 4 is 4. A failing
// statement ends its batch: "select 1" after the unknown column gives no result.
TEST_P(Ctlib, ResultSequencesPerStatement) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"create table seq_t (a int, b varchar(10))", "succeed; done -1; end"},
        {"insert into seq_t values (1, 'x')", "done 1; end"},
        {"insert into seq_t values (2, NULL); insert into seq_t values (3, 'z')", "done 1; done 1; end"},
        {"select a, b from seq_t order by a", "rows 1|x,2|~,3|z; done 3; end"},
        {"select a from seq_t where a > 5", "rows ; done 0; end"},
        {"update seq_t set b = 'y' where a >= 2", "done 2; end"},
        {"delete from seq_t where a = 9", "done 0; end"},
        {"use master", "succeed; done -1; end"},
        {"set rowcount 0", "succeed; done -1; end"},
        {"begin tran; commit tran", "succeed; done -1; succeed; done -1; end"},
        {"select nosuch from seq_t; select 1", "fail; end"},
        {"insert into seq_t values (4, 'w'); select count(*) from seq_t", "done 1; rows 4; done 1; end"},
        {"sp_stored_procedures", "rows ; status 0; done -1; end"},
        {"select user_name()", pg() ? "" : "rows dbo; done 1; end"},
    };
    for (const Case& c : cases) {
        // An empty expectation skips the case on this backend, as for user_name() on PostgreSQL.
        if (!*c.expect) continue;
        EXPECT_EQ(run(c.text), c.expect) << c.text;
    }
}

TEST_P(Ctlib, FailingStatementGivesOneServerMessageAndNoClientMessage) {
    g_messages.clear();
    EXPECT_EQ(run("select * from no_such_table"), "fail; end");
    // The list collects from all three callbacks, so a size of one together with the SRV prefix
    // below also rules out a client message.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("SRV 208 1: ", 0), 0u) << g_messages[0];
    // The line of the failing statement within the text.
    g_messages.clear();
    // The failing statement stands on the third line, after the first statement and an empty line.
    // The results of the first statement are delivered before the failure.
    EXPECT_EQ(run("select 1;\n\nselect * from no_such_table"), "rows 1; done 1; fail; end");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("SRV 208 3: ", 0), 0u) << g_messages[0];
}

TEST_P(Ctlib, ResultsWhileRowsAreUnreadAreRefusedAndChangeNothing) {
    ok("create table unread_t (a int)");
    ok("insert into unread_t values (1); insert into unread_t values (2)");
    // Sent by hand, not through run, because results would read the rows that have to stay unread
    // here.
    ASSERT_EQ(ct_command(s_->cmd, CS_LANG_CMD, "select a from unread_t order by a", CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(s_->cmd), CS_SUCCEED);
    CS_INT type = 0;
    ASSERT_EQ(ct_results(s_->cmd, &type), CS_SUCCEED);
    ASSERT_EQ(type, CS_ROW_RESULT);
    g_messages.clear();
    // The refused call must leave the current result in place: the bind and fetch that follow
    // still get the first row, "1".
    EXPECT_EQ(ct_results(s_->cmd, &type), CS_FAIL);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("CT 1: ", 0), 0u) << g_messages[0];
    // The rows are still there.
    char buf[16];
    CS_DATAFMT f{};
    f.datatype = CS_CHAR_TYPE;
    f.format = CS_FMT_NULLTERM;
    f.maxlength = sizeof buf;
    ASSERT_EQ(ct_bind(s_->cmd, 1, &f, buf, nullptr, nullptr), CS_SUCCEED);
    ASSERT_EQ(ct_fetch(s_->cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_SUCCEED);
    EXPECT_STREQ(buf, "1");
    // Cancelled: the done result follows with the rows read so far; silent.
    g_messages.clear();
    EXPECT_EQ(ct_cancel(nullptr, s_->cmd, CS_CANCEL_CURRENT), CS_SUCCEED);
    ASSERT_EQ(ct_results(s_->cmd, &type), CS_SUCCEED);
    EXPECT_EQ(type, CS_CMD_DONE);
    CS_INT count = 0;
    ct_res_info(s_->cmd, CS_ROW_COUNT, &count, CS_UNUSED, nullptr);
    // One of the two rows was fetched before the cancel, so the count is 1, not 2.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ct_results(s_->cmd, &type), CS_END_RESULTS);
    EXPECT_TRUE(g_messages.empty());
    // A command cancelled whole takes the next command at once.
    ASSERT_EQ(ct_command(s_->cmd, CS_LANG_CMD, "select a from unread_t", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    ASSERT_EQ(ct_send(s_->cmd), CS_SUCCEED);
    ASSERT_EQ(ct_results(s_->cmd, &type), CS_SUCCEED);
    // This time the connection is passed and the command is null, the other way of calling
    // ct_cancel. No ct_results call is needed before the next command is sent.
    EXPECT_EQ(ct_cancel(s_->con, nullptr, CS_CANCEL_ALL), CS_SUCCEED);
    EXPECT_EQ(run("select count(*) from unread_t"), "rows 2; done 1; end");
    EXPECT_TRUE(g_messages.empty());
}

TEST_P(Ctlib, CutValueIsARowFailureWithItsFullLength) {
    ok("create table cut_t (a varchar(20))");
    ok("insert into cut_t values ('abcdef')");
    ASSERT_EQ(ct_command(s_->cmd, CS_LANG_CMD, "select a from cut_t", CS_NULLTERM, CS_UNUSED), CS_SUCCEED);
    ASSERT_EQ(ct_send(s_->cmd), CS_SUCCEED);
    CS_INT type = 0;
    ASSERT_EQ(ct_results(s_->cmd, &type), CS_SUCCEED);
    char buf[4];
    CS_INT copied = 0;
    CS_SMALLINT ind = 0;
    CS_DATAFMT f{};
    f.datatype = CS_CHAR_TYPE;
    f.format = CS_FMT_NULLTERM;
    f.maxlength = sizeof buf;
    ASSERT_EQ(ct_bind(s_->cmd, 1, &f, buf, &copied, &ind), CS_SUCCEED);
    g_messages.clear();
    // The buffer of 4 takes three characters and the terminator, so "abcdef" arrives as "abc". The
    // indicator then gives the full length, 6, and copied counts the bytes stored with the
    // terminator, 4.
    EXPECT_EQ(ct_fetch(s_->cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_ROW_FAIL);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(ind, 6);
    EXPECT_EQ(copied, 4);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("CT 4: ", 0), 0u) << g_messages[0];
    // The cut row counts as read: the next fetch finds the end of the rows and does not deliver
    // the row again.
    EXPECT_EQ(ct_fetch(s_->cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr), CS_END_DATA);
    // The done result has not been read yet; the cancel discards it so that the command is left
    // with nothing pending.
    ct_cancel(nullptr, s_->cmd, CS_CANCEL_ALL);
}

// Only the outermost commit makes the work permanent, while one rollback ends all levels at once.
// In the first half two begins and one commit leave a level open, so the rollback removes rows 1,
// 2 and 3.
TEST_P(Ctlib, NestedTransactionsCommitAtTheOutermostAndRollBackWhole) {
    ok("create table tran_t (a int)");
    ok("begin tran");
    ok("insert into tran_t values (1)");
    ok("begin tran");
    ok("insert into tran_t values (2)");
    ok("commit tran");  // inner: nothing committed yet
    // A failing statement leaves the transaction usable.
    EXPECT_EQ(run("insert into no_such_table values (1)"), "fail; end");
    ok("insert into tran_t values (3)");
    ok("rollback tran");  // undoes all three
    EXPECT_EQ(run("select count(*) from tran_t"), "rows 0; done 1; end");
    // Two begins and one commit in a single batch leave one level open across the send; the
    // separate commit closes it and keeps rows 4 and 5.
    ok("begin tran; insert into tran_t values (4); begin tran; insert into tran_t values (5); commit tran");
    ok("commit tran");
    EXPECT_EQ(run("select count(*) from tran_t"), "rows 2; done 1; end");
    g_messages.clear();
    // With no transaction open both commit and rollback are failures with a server message, not
    // silent successes.
    EXPECT_EQ(run("commit tran"), "fail; end");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("SRV 3902 1: ", 0), 0u);
    EXPECT_EQ(run("rollback tran"), "fail; end");
}

// Sorting by i puts the row with -42 first. The second row covers the edges: 1234.565 is rounded
// to 1234.57, 00:05 becomes 12:05AM, the NULL shows as "~", and the empty text leaves nothing
// after the last bar. A date without a time gets 12:00AM.
TEST_P(Ctlib, ValueTextsOfEachDatatype) {
    ok("create table vt (n numeric(7,2), i int, s smallint, f float, d date, ts timestamp, c char(5), t text)");
    ok("insert into vt values (5, -42, 7, 0.1, '2004-03-05', '2004-03-15 21:30:00', 'ab', 'long text')");
    ok("insert into vt values (1234.565, 0, 0, 1e300, '2004-12-31', '2004-01-01 00:05:00', NULL, '')");
    std::string padded = pg() ? "ab   " : "ab";  // CHAR(5) as the backend keeps it
    EXPECT_EQ(run("select n, i, s, f, d, ts, c, t from vt order by i"),
              "rows 5.00|-42|7|0.1|Mar 5 2004 12:00AM|Mar 15 2004 9:30PM|" + padded +
                  "|long text,1234.57|0|0|1E+300|Dec 31 2004 12:00AM|Jan 1 2004 12:05AM|~|; done 2; end");
    // Described types and sizes.
    ASSERT_EQ(ct_command(s_->cmd, CS_LANG_CMD, "select n, i, s, f, d, c, t, i + 1 from vt", CS_NULLTERM, CS_UNUSED),
              CS_SUCCEED);
    ASSERT_EQ(ct_send(s_->cmd), CS_SUCCEED);
    CS_INT type = 0;
    ASSERT_EQ(ct_results(s_->cmd, &type), CS_SUCCEED);
    // The entries follow the order of the select list. The last one is the expression i + 1:
    // PostgreSQL gives it a type of its own, int, while SQLite has no declared type for an
    // expression and it is described as a numeric of precision 19.
    struct Expect {
        CS_INT datatype, maxlength, precision, scale;
    } expect[] = {{CS_NUMERIC_TYPE, 35, 7, 2}, {CS_INT_TYPE, 4, 10, 0},        {CS_SMALLINT_TYPE, 2, 5, 0},
                  {CS_FLOAT_TYPE, 8, 0, 0},    {CS_DATETIME_TYPE, 8, 0, 0},    {CS_CHAR_TYPE, 5, 0, 0},
                  {CS_TEXT_TYPE, sybsql::kTextSize, 0, 0}, {pg() ? CS_INT_TYPE : CS_NUMERIC_TYPE, pg() ? 4 : 35, pg() ? 10 : 19, 0}};
    for (CS_INT i = 0; i < 8; ++i) {
        CS_DATAFMT f{};
        ASSERT_EQ(ct_describe(s_->cmd, i + 1, &f), CS_SUCCEED);
        EXPECT_EQ(f.datatype, expect[i].datatype) << "column " << i + 1;
        EXPECT_EQ(f.maxlength, expect[i].maxlength) << "column " << i + 1;
        EXPECT_EQ(f.precision, expect[i].precision) << "column " << i + 1;
        EXPECT_EQ(f.scale, expect[i].scale) << "column " << i + 1;
    }
    // The rows were only described, not fetched, so they are cancelled to free the command.
    ct_cancel(nullptr, s_->cmd, CS_CANCEL_ALL);
}

TEST_P(Ctlib, UseSwitchesDatabasesAndRefusesOthers) {
    if (pg()) {
        // PostgreSQL has no "if not exists" for create database, so the catalogue is asked first.
        // The test does not drop the database, and a later run finds it there.
        std::string have = vexotest::pg_exec("SELECT count(*) FROM pg_database WHERE datname = 'ctlib_second'");
        if (have.rfind("0", 0) == 0) vexotest::pg_exec("CREATE DATABASE ctlib_second");
    } else {
        sqlite3* h = nullptr;
        // On SQLite a database is a file beside the source's own, named with ".db" added: "use
        // second" reaches second.db. The table in it exists nowhere else, so reading its 7 proves
        // the switch.
        ASSERT_EQ(sqlite3_open_v2((src_->dir() + "/second.db").c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_exec(h, "CREATE TABLE only_here (a int); INSERT INTO only_here VALUES (7)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    g_messages.clear();
    std::string db = pg() ? "ctlib_second" : "second";
    // A successful switch also sends a server message, so a message in the list does not by itself
    // mean that a statement failed.
    ok("use " + db);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back(), "SRV 5701 1: Changed database context to '" + db + "'.");
    if (!pg()) {
        EXPECT_EQ(run("select a from only_here"), "rows 7; done 1; end");
    }
    g_messages.clear();
    EXPECT_EQ(run("use no_such_db"), "fail; end");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("SRV 911 1: ", 0), 0u);
    // A name with dots and a slash is refused in the same way as an unknown database.
    EXPECT_EQ(run("use ../etc"), "fail; end");
    ok("use master");
    EXPECT_EQ(g_messages.back(), "SRV 5701 1: Changed database context to 'master'.");
}

TEST_P(Ctlib, TemporaryTablesByHashName) {
    ok("create table base_t (a int, b varchar(5))");
    ok("insert into base_t values (1, 'x'); insert into base_t values (2, 'y')");
    // The condition keeps only the row with 2, so the select from #copy also shows that the into
    // form copies the filtered rows, not the whole table.
    ok("select a, b into #copy from base_t where a > 1");
    EXPECT_EQ(run("select a, b from #copy"), "rows 2|y; done 1; end");
    ok("create table #made (k int)");
    ok("insert into #made values (9)");
    EXPECT_EQ(run("select k from #made"), "rows 9; done 1; end");
    std::string cols;
    // fill puts the names into the slots of a catalogue query and stores the finished text in its
    // last argument. The "#" is accepted as part of a table name here.
    ASSERT_TRUE(sybcat::fill(sybcat::kTempColumns, {"#made"}, cols));
    EXPECT_EQ(run(cols), "rows k 56   ; done 1; end");
    ok("drop table #made");
    // Once dropped, the name is unknown again, so the select fails like one on any missing table.
    EXPECT_EQ(run("select k from #made"), "fail; end");
}

TEST_P(Ctlib, ProceduresGiveRowsAStatusAndDone) {
    // SQLite has no stored procedures, so there only the message for an unknown one is checked and
    // the rest of the test is left out.
    if (!pg()) {
        g_messages.clear();
        EXPECT_EQ(run("exec dbo.no_proc 1"), "fail; end");
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], "SRV 2812 1: Stored procedure 'dbo.no_proc' not found.");
        return;
    }
    std::string schema = src_->user();
    ok("create table proc_t (a int, b varchar(40))");
    vexotest::pg_exec("CREATE FUNCTION " + schema + ".put_row(n int, t varchar) RETURNS void AS $$ INSERT INTO " +
                      schema + ".proc_t VALUES (n, t) $$ LANGUAGE sql;\n"
                      "CREATE FUNCTION " + schema + ".get_rows(n int) RETURNS SETOF " + schema +
                      ".proc_t AS $$ SELECT * FROM " + schema + ".proc_t WHERE a >= n ORDER BY a $$ LANGUAGE sql;\n"
                      "ALTER FUNCTION " + schema + ".put_row(int, varchar) OWNER TO " + schema + ";\n");
    // Hostile text stays a value.
    EXPECT_EQ(run(schema + ".put_row 1, 'it''s; drop table proc_t --'"), "status 0; done -1; end") << (g_messages.empty() ? "" : g_messages.back());
    // The NULL argument is stored as a real NULL, which the next call shows as "~".
    EXPECT_EQ(run("exec " + schema + ".put_row 2, NULL"), "status 0; done -1; end");
    // A function that returns rows gives them first with their own count, then the status and a
    // closing done without a count; put_row, which returns nothing, gives only the last two. In
    // the first row the doubled quote has become a single one.
    EXPECT_EQ(run("exec " + schema + ".get_rows 1"), "rows 1|it's; drop table proc_t --,2|~; done 2; status 0; done -1; end");
    std::string proc_cols;
    ASSERT_TRUE(sybcat::fill(sybcat::kProcColumnsOf, {"put_row", schema}, proc_cols));
    std::string r = run(proc_cols);
    // Parameter names are listed with an "@" in front, although the functions were declared with
    // plain n and t.
    EXPECT_NE(r.find("|@n|1|4|int|10|4|0|"), std::string::npos) << r;
    EXPECT_NE(r.find("|@t|1|12|varchar|"), std::string::npos) << r;
    std::string procs;
    ASSERT_TRUE(sybcat::fill(sybcat::kProceduresOf, {schema}, procs));
    r = run(procs);
    // The name is followed by ";1" and then by the number of parameters: 1 for get_rows, 2 for
    // put_row.
    EXPECT_NE(r.find("|" + schema + "|get_rows;1|1|"), std::string::npos) << r;
    EXPECT_NE(r.find("|" + schema + "|put_row;1|2|"), std::string::npos) << r;
    // Arguments have to be constants; an expression makes the call fail and is not evaluated.
    EXPECT_EQ(run("exec " + schema + ".put_row 1, 'x' + 'y'"), "fail; end");
}

TEST_P(Ctlib, CatalogueListingsAnswerNatively) {
    ok("create table dept_c (deptno int primary key, dname varchar(14))");
    ok("create table emp_c (empno int, deptno int references dept_c(deptno), sal numeric(7,2), hired date)");
    // The PostgreSQL tables are listed under the login's own name, the SQLite tables under the
    // fixed owner "dbo".
    std::string owner = pg() ? src_->user() : "dbo";
    std::string r = run(sybcat::kTablesAll);
    // The two names are searched as neighbours, which holds only while the list is sorted by name
    // and no table sorts between them. Other tables may stand before or after the pair.
    EXPECT_NE(r.find(owner + ".dept_c," + owner + ".emp_c"), std::string::npos) << r;
    r = run(sybcat::kTablesOwn);
    EXPECT_NE(r.find(owner + ".dept_c," + owner + ".emp_c"), std::string::npos) << r;
    std::string cols;
    ASSERT_TRUE(sybcat::fill(sybcat::kColumnsOf, {"emp_c", owner}, cols));
    EXPECT_EQ(run(cols), "rows empno 56   ,deptno 56   ,sal 63   ,hired 61   ; done 4; end");
    // The same listing without an owner must give the same columns, each as its name and a type
    // code; the two int columns share one code.
    ASSERT_TRUE(sybcat::fill(sybcat::kColumns, {"emp_c"}, cols));
    EXPECT_EQ(run(cols), "rows empno 56   ,deptno 56   ,sal 63   ,hired 61   ; done 4; end");
    std::string joins;
    ASSERT_TRUE(sybcat::fill(sybcat::kJoins, {"emp_c", "dept_c"}, joins));
    // The condition is derived from the foreign key declared on emp_c.deptno. Without that
    // reference there would be nothing to connect the two tables by.
    EXPECT_EQ(run(joins), "rows dept_c.deptno = emp_c.deptno; done 1; end");
    // Slots take plain names only.
    EXPECT_FALSE(sybcat::fill(sybcat::kColumns, {"emp_c' or '1'='1"}, cols));
}

TEST_P(Ctlib, WrongLoginEndsWithAServerMessage) {
    g_messages.clear();
    // The fixture's own session stays open beside this one, and both write to the same message
    // list, which is why it is cleared first.
    Session bad(src_->user(), "wrong", src_->alias());
    EXPECT_EQ(bad.rc, CS_FAIL);
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back(), "SRV 4002 1: Login failed.");
    g_messages.clear();
    Session none(src_->user(), "tiger", "nosuchserver");
    EXPECT_EQ(none.rc, CS_FAIL);
    // With an unknown server name no server can answer, so the single message comes from the
    // client side with a CT prefix, unlike the refused password above.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("CT 5: ", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, Ctlib, ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

// ------------------------------------------------------------ no database

TEST(CtlibContext, UserDataHoldsAPointerAndBadCallsGiveMessages) {
    CS_CONTEXT* ctx = nullptr;
    // An unknown version is refused and gives no context, so the valid call after it can use the
    // same variable.
    EXPECT_EQ(cs_ctx_alloc(999, &ctx), CS_FAIL);
    ASSERT_EQ(cs_ctx_alloc(CS_VERSION_110, &ctx), CS_SUCCEED);
    ASSERT_EQ(cs_config(ctx, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(on_cslib), CS_UNUSED, nullptr),
              CS_SUCCEED);
    int target = 0;
    int* p = &target;
    // The library keeps the bytes found at the given address, so the address of p is passed with
    // the size of a pointer: what is stored is the pointer itself, not the int it points to.
    // Reading it back works the same way and reports that size as the length.
    ASSERT_EQ(cs_config(ctx, CS_SET, CS_USERDATA, &p, sizeof p, nullptr), CS_SUCCEED);
    int* back = nullptr;
    CS_INT len = 0;
    ASSERT_EQ(cs_config(ctx, CS_GET, CS_USERDATA, &back, sizeof back, &len), CS_SUCCEED);
    EXPECT_EQ(back, &target);
    EXPECT_EQ(len, static_cast<CS_INT>(sizeof p));
    g_messages.clear();
    // An unknown property fails and also raises a CS-Library message through the callback set
    // above.
    EXPECT_EQ(cs_config(ctx, CS_SET, 12345, nullptr, 0, nullptr), CS_FAIL);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("CS 2: ", 0), 0u);
    // ct_init was not called for this context, so it can be dropped without a ct_exit.
    EXPECT_EQ(cs_ctx_drop(ctx), CS_SUCCEED);
}

TEST(SybStatements, SplitClassifyAndRewrite) {
    auto pieces = sybsql::split_batch("select ';' from t;\n  insert into t values (1) ; -- a;comment\n;");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].text, "select ';' from t");
    EXPECT_EQ(pieces[1].line, 2);
    EXPECT_EQ(pieces[2].text, "-- a;comment");

    // A procedure call needs no "exec": a name followed by arguments is enough. A name followed by
    // a parenthesis, as in "upper('x')", is an expression and goes the way of a query.
    struct Kind {
        const char* text;
        sybsql::Kind kind;
    } kinds[] = {
        {"use sales", sybsql::Kind::use},           {"set rowcount 5", sybsql::Kind::set},
        {"begin tran", sybsql::Kind::begin_tran},   {"BEGIN TRANSACTION x", sybsql::Kind::begin_tran},
        {"commit", sybsql::Kind::commit_tran},      {"rollback tran", sybsql::Kind::rollback_tran},
        {"exec p 1", sybsql::Kind::procedure},      {"dbo.p 1, 'x'", sybsql::Kind::procedure},
        {"select 1", sybsql::Kind::query_or_dml},   {"upper('x')", sybsql::Kind::query_or_dml},
    };
    for (const Kind& k : kinds) EXPECT_EQ(sybsql::classify(k.text), k.kind) << k.text;

    // A "#" counts only at the start of a name outside quotes, so the string '#x' and the operator
    // in "5 # 3" stay as they are. SQLite has no "select into", so that form is turned into a
    // create table; the two blanks left before "from" show where the into part was cut out.
    struct Rewrite {
        const char* in;
        sqlengine::Kind kind;
        const char* out;
    } rewrites[] = {
        {"select * from #t where a = '#x'", sqlengine::Kind::sqlite, "select * from \"#t\" where a = '#x'"},
        {"create table #t (a int)", sqlengine::Kind::sqlite, "create TEMP table \"#t\" (a int)"},
        {"select a into #t from x", sqlengine::Kind::sqlite, "CREATE TEMP TABLE \"#t\" AS select a  from x"},
        {"select a into #t from x", sqlengine::Kind::postgresql, "select a into TEMP \"#t\" from x"},
        {"select 5 # 3", sqlengine::Kind::postgresql, "select 5 # 3"},
    };
    for (const Rewrite& r : rewrites) EXPECT_EQ(sybsql::backend_text(r.in, r.kind), r.out) << r.in;

    sybsql::ProcCall call;
    std::string error;
    // The name is split at its dot into two parts. Arguments are optional texts: a doubled quote
    // becomes one, and NULL is an argument without a value, which differs from an empty string.
    ASSERT_TRUE(sybsql::parse_proc_call("exec dbo.p 1, -2.5, 'it''s', NULL", call, error)) << error;
    ASSERT_EQ(call.name.size(), 2u);
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(*call.args[2], "it's");
    EXPECT_FALSE(call.args[3].has_value());
    // Refused are a second statement after the call, a string without its closing quote, and a
    // bare word as argument.
    EXPECT_FALSE(sybsql::parse_proc_call("p 1; drop table t", call, error));
    EXPECT_FALSE(sybsql::parse_proc_call("p 'open", call, error));
    EXPECT_FALSE(sybsql::parse_proc_call("p x", call, error));
}

TEST(SybStatements, ValueTexts) {
    // Halves are rounded away from zero, so "-1.5" gives "-2". "9.995" carries into the whole
    // part; as a double it lies slightly below the half and would round down, so the decimal
    // digits have to decide. A negative value that rounds to zero loses its sign, and an exponent
    // is written out.
    struct Scale {
        const char* in;
        int scale;
        const char* out;
    } scales[] = {{"5", 2, "5.00"},     {"1234.565", 2, "1234.57"}, {"-0.004", 2, "0.00"}, {"9.995", 2, "10.00"},
                  {"-1.5", 0, "-2"},    {"12", 0, "12"},             {"1e3", 1, "1000.0"}};
    for (const Scale& s : scales) {
        std::string out;
        ASSERT_TRUE(sybsql::fixed_scale(s.in, s.scale, out)) << s.in;
        EXPECT_EQ(out, s.out) << s.in;
    }
    std::string out;
    EXPECT_FALSE(sybsql::fixed_scale("abc", 2, out));
    // The day is written without padding and the hour on a 12-hour clock, where 0 becomes 12AM.
    // Seconds are cut, not rounded: 12:59:59 stays 12:59PM. The offset "+02" does not shift the
    // time, so 23:01 is simply 11:01PM.
    struct Dt {
        const char* in;
        const char* out;
    } dts[] = {{"2004-03-15", "Mar 15 2004 12:00AM"},
               {"2004-04-01 09:30:00", "Apr 1 2004 9:30AM"},
               {"1999-12-31 12:59:59", "Dec 31 1999 12:59PM"},
               {"2004-03-05T23:01:00+02", "Mar 5 2004 11:01PM"}};
    for (const Dt& d : dts) {
        ASSERT_TRUE(sybsql::datetime_text(d.in, out)) << d.in;
        EXPECT_EQ(out, d.out);
    }
    sybsql::float_text(1.0 / 3.0, out);
    // The text may take at most 20 characters. One third is compared by its first eight only,
    // which leaves the number of digits open within that limit.
    EXPECT_LE(out.size(), 20u);
    EXPECT_EQ(out.substr(0, 8), "0.333333");
    // Written out in full this value takes 24 characters with its sign and exponent, so digits
    // have to be given up to stay within 20.
    sybsql::float_text(-1.2345678901234567e-300, out);
    EXPECT_LE(out.size(), 20u);
}

}  // namespace
