// The report connection on the demo SQLite source: connect replies, session
// set-up, column descriptions and buffers, errors and the SQL error page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "db/report_connection.h"
#include "render/sql_error_page.h"
#include "support/server_driver.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Every test gets its own temporary home and run context. Most begin with connect(), which fills
// ctx_.report_connection; cur() and run() work on that connection and must not be used before it.
class ReportConn : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the developer's shell must not reach the code under test, which
        // is meant to use the source set up in the temporary home.
        unsetenv("VEXO_DATASOURCES");
        home_.add_demo_sqlite();
        ctx_.home = home_.path();
        ctx_.dochome = home_.path();
        ctx_.cookie_key = "0123456789ABCDEF";
    }
    void TearDown() override {
        if (ctx_.report_connection) {
            // The cursor is closed before the logon it was opened on. The check above covers a
            // context that has no connection.
            oclose(&ctx_.report_connection->cursor);
            ologof(&ctx_.report_connection->lda);
        }
    }
    std::string connect(const std::string& text) {
        // oci_connect prints its reply to standard output, so the text is captured and returned
        // while the return code goes to last_rc_. Google Test allows one capture at a time, so
        // callers must not have one open.
        CaptureStdout();
        last_rc_ = oci_connect(&ctx_, hda_, text.c_str());
        return GetCapturedStdout();
    }
    Cda_Def* cur() { return &ctx_.report_connection->cursor; }
    void run(const std::string& sql) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_EQ(execute_sql_direct(&ctx_, sql.c_str()), 0) << sql << ": " << ctx_.error_text;
    }

    vexotest::TempHome home_;
    RunContext ctx_;
    unsigned char hda_[kHostDataAreaSize] = {};
    int last_rc_ = 0;
};

TEST_F(ReportConn, ConnectReplies) {
    // Text without a "/" has no password part and gets its own error, distinct from that of a
    // refused login.
    EXPECT_EQ(connect("scott"), "Connection Failed: Error: VEXO-0152: No password\n");
    EXPECT_EQ(last_rc_, -1);
    EXPECT_EQ(ctx_.error_flag, 1);
    EXPECT_EQ(ctx_.connected, 0);

    // The flag is cleared by hand so that the 1 checked below can only come from the next attempt.
    ctx_.error_flag = 0;
    EXPECT_EQ(connect("scott/lion"), "Connection Failed: Error: VEXO-0151: Connection Failed: \n"
                                     " DB-03020: invalid username/password; logon denied\n");
    EXPECT_EQ(ctx_.error_flag, 1);
    EXPECT_EQ(ctx_.connected, 0);
    std::string unknown = connect("scott/tiger@elsewhere");
    EXPECT_NE(unknown.find("\"elsewhere\" is not defined"), std::string::npos) << unknown;

    ctx_.error_flag = 0;
    EXPECT_EQ(connect("SCOTT/tiger"), "Connected\n");
    EXPECT_EQ(last_rc_, 0);
    EXPECT_EQ(ctx_.connected, 1);
    EXPECT_EQ(ctx_.user, "scott");     // lowered for the user name
    EXPECT_EQ(ctx_.db_user, "SCOTT");  // as typed for the database login
    EXPECT_FALSE(ctx_.encoded_login.empty());
    EXPECT_FALSE(ctx_.encoded_password.empty());
    EXPECT_NE(ctx_.encoded_login.find_first_of("0123456789ABCDEF"), std::string::npos);
    // The login is kept in encoded form, and the password must not be readable in it.
    EXPECT_EQ(ctx_.encoded_login.find("tiger"), std::string::npos);
}

TEST_F(ReportConn, ConnectKeepsNamedUserAndRepositoryPassword) {
    // Two independent settings are tested: user_set keeps the user name already chosen, and
    // repository_connected keeps the encoded password already stored. The login itself still goes
    // through as scott.
    ctx_.user_set = 1;
    ctx_.user = "alice";
    ctx_.repository_connected = 1;
    ctx_.encoded_password = "EARLIER";
    EXPECT_EQ(connect("scott/tiger@default"), "Connected\n");
    EXPECT_EQ(ctx_.user, "alice");
    EXPECT_EQ(ctx_.encoded_password, "EARLIER");
    ctx_.repository_connected = 0;
}

TEST_F(ReportConn, SessionSetUpAndStatementFile) {
    // The file has to exist before connect(), which runs it line by line as part of the session
    // set-up. Blanks around a statement do no harm, and a failing line is reported without undoing
    // the connection.
    home_.write("morvelta/admin/oracle.cfg",
                "# options of the demo database\n"
                "  CREATE TABLE opt_t (k INTEGER)  \n"
                "\n"
                "bogus statement\n");
    std::string out = connect("scott/tiger");
    // The empty line and the bad line are reported; the comment is skipped.
    EXPECT_EQ(out, "Connected\nExecution Failed: Error: DB-03004: empty statement\n\nStatement:\n"
                   "Execution Failed: Error: DB-03006: near \"bogus\": syntax error\n\nStatement:bogus statement\n");
    // The insert can succeed only if the CREATE TABLE line of the file was run.
    run("INSERT INTO opt_t VALUES (1)");
    // Dates in the session format "DD-MON-YYYY".
    ColumnDesc cols[256];
    ColumnBuffers bufs;
    int16_t ind[256] = {};
    // The order matters: parse, describe the columns and attach their buffers, execute, then
    // fetch, which writes the row into bufs. The length -1 says that the statement ends at its
    // null character.
    ASSERT_EQ(oparse(cur(), "SELECT hiredate FROM employees WHERE ename = 'KING'", -1, 1, 2), 0);
    ASSERT_EQ(get_column_info(&ctx_, cols, bufs, ind), 1);
    ASSERT_EQ(oexec(cur()), 0);
    ASSERT_EQ(ofen(cur(), 1), 0);
    EXPECT_STREQ(bufs[0], "17-NOV-1981");
    free_column_memory(1, bufs);
}

TEST_F(ReportConn, ColumnWidthsByType) {
    connect("scott/tiger");
    run("CREATE TABLE widths (n0 NUMERIC, n10 NUMERIC(10), n102 NUMERIC(10,2), d DATE, l CLOB, v VARCHAR(30), "
        "a_rather_long_column_name_of_40_chars INTEGER)");
    ASSERT_EQ(oparse(cur(), "SELECT * FROM widths", -1, 1, 2), 0);
    ColumnDesc cols[256];
    ColumnBuffers bufs;
    int16_t ind[256] = {};
    // Set before the columns are described, because this limit decides the CLOB width: 1024 plus
    // one byte for the end of the string makes 1025.
    ctx_.long_data_size = 1024;
    ASSERT_EQ(get_column_info(&ctx_, cols, bufs, ind), 7);
    struct Expect {
        const char* name;
        int16_t type;
        int32_t width;
        int16_t prec, scale;
    } expect[] = {
        {"N0", 2, 43, 38, 2}, {"N10", 2, 11, 10, 0},  {"N102", 2, 15, 10, 2}, {"D", 12, 20, 0, 0},
        {"L", 8, 1025, 0, 0}, {"V", 1, 31, 0, 0},     {"A_RATHER_LONG_COLUMN_NAME_OF_40_C", 2, 11, 10, 0},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_STREQ(cols[i].name, expect[i].name);
        EXPECT_EQ(cols[i].dbtype, expect[i].type);
        EXPECT_EQ(cols[i].dbsize, expect[i].width);
        EXPECT_EQ(cols[i].prec, expect[i].prec);
        EXPECT_EQ(cols[i].scale, expect[i].scale);
        ASSERT_NE(bufs[i], nullptr);
    }
    EXPECT_EQ(cols[6].namelen, 33);
    // The return value is the number of columns, and the freed slots are set back to null.
    EXPECT_EQ(free_column_memory(7, bufs), 7);
    EXPECT_EQ(bufs[0], nullptr);

    // alloc_column_memory takes the widths described above.
    ASSERT_EQ(alloc_column_memory(&ctx_, 7, bufs, cols), 0);
    // Index 1024 is the last byte of the 1025 allocated for the CLOB column, and it must already
    // end the string.
    EXPECT_EQ(bufs[4][1024], '\0');
    free_column_memory(7, bufs);
    EXPECT_EQ(alloc_column_memory(&ctx_, 0, bufs, cols), 0);
}

TEST_F(ReportConn, SelectListLimitIs255Columns) {
    connect("scott/tiger");
    // Builds a select list of n columns, each with its own alias: c1, c2 and so on.
    auto select_of = [](int n) {
        std::string s = "SELECT ";
        for (int i = 1; i <= n; ++i) s += (i > 1 ? ", " : "") + std::string("ename AS c") + std::to_string(i);
        return s + " FROM employees";
    };
    ColumnDesc cols[256];
    ColumnBuffers bufs;
    int16_t ind[256] = {};
    // 255 is the largest list accepted; the 256 columns parsed further down are the first to be
    // refused.
    ASSERT_EQ(oparse(cur(), select_of(255).c_str(), -1, 1, 2), 0);
    EXPECT_EQ(get_column_info(&ctx_, cols, bufs, ind), 255);
    free_column_memory(255, bufs);
    ASSERT_EQ(oparse(cur(), select_of(256).c_str(), -1, 1, 2), 0);
    // A marker in the slot of the 256th column, to show whether the refused call writes there.
    cols[255].dbsize = 4711;
    EXPECT_EQ(get_column_info(&ctx_, cols, bufs, ind), -1);
    EXPECT_EQ(ctx_.error_text, "Error: VEXO-1230: Select-list exceed the maximum limit: 255");
    EXPECT_EQ(cols[255].dbsize, 4711);  // the probe wrote nothing into the caller's arrays
    // The release is needed after the refusal too, since the first 255 columns may already have
    // their buffers.
    free_column_memory(255, bufs);
}

TEST_F(ReportConn, ErrorTexts) {
    connect("scott/tiger");
    EXPECT_EQ(execute_sql_direct(&ctx_, "DROP TABLE nosuch_table"), -1);
    EXPECT_EQ(ctx_.error_flag, 1);
    EXPECT_EQ(ctx_.error_text, "DB-03006: no such table: nosuch_table");  // raw, no "Error: "

    // The message starts with 25 characters before the table name, so the cut at 120 keeps 95 of
    // the 200 letters. The "Error: " in front and the line break behind are not counted.
    std::string long_name(200, 'q');
    ASSERT_NE(oparse(cur(), ("SELECT * FROM " + long_name).c_str(), -1, 1, 2), 0);
    get_errmsg(&ctx_);
    // The database's message is cut to 120 characters.
    EXPECT_EQ(ctx_.error_text, "Error: " + ("DB-03006: no such table: " + long_name).substr(0, 120) + "\n");
}

TEST_F(ReportConn, SqlErrorPage) {
    connect("scott/tiger");
    ctx_.output_name = "failed_run";
    ctx_.sql = "SELECT <b>x</b> FROM employees WHERE = 1";
    ASSERT_NE(oparse(cur(), ctx_.sql.c_str(), -1, 1, 2), 0);
    get_errmsg(&ctx_);
    CaptureStdout();
    sql_error(&ctx_);
    std::string out = GetCapturedStdout();
    // Standard output carries only the web path of the page; the page itself is written below the
    // home directory.
    EXPECT_EQ(out, "\nhtmlfile=/vexorbl/morvelta/tmp/failed_run.html\n");
    // The statement is escaped; the database's message and the offset follow.
    EXPECT_EQ(home_.read("morvelta/tmp/failed_run.html"),
              "<HTML>\n<H4 ALIGN=LEFT>SQL>SELECT &lt;b&gt;x&lt;/b&gt; FROM employees WHERE = 1</H4>\n<P>  \n"
              "<H4 ALIGN=LEFT>Error: DB-03006: near &quot;&lt;&quot;: syntax error\n</H4>\n"
              "<H4 ALIGN=LEFT> Parse error at character offset 7 in SQL statement.</H4>\n</HTML>\n");
    // Once the page has reported the error, text and flag are cleared, so later steps start
    // without it. The offset 7 on the page counts from 0: "SELECT " takes 0 to 6, and the "<"
    // stands at 7.
    EXPECT_TRUE(ctx_.error_text.empty());
    EXPECT_EQ(ctx_.error_flag, 0);
    EXPECT_EQ(ctx_.tmp_output, 1);

    // Bit 32 of RPT_COMPATIBILITY leaves the statement out; a batch run keeps its error flag.
    ctx_.rpt_compatibility = 34;
    // The value 34 is 32 + 2, so bit 32 is set along with another one. The error text is filled
    // again because the first page emptied it.
    ctx_.batch_mode = 1;
    ctx_.error_text = "Error: x\n";
    CaptureStdout();
    sql_error(&ctx_);
    GetCapturedStdout();
    // The output name is unchanged and the earlier page contained "SQL>", so its absence also
    // proves that the file was written anew.
    EXPECT_EQ(home_.read("morvelta/tmp/failed_run.html").find("SQL>"), std::string::npos);
    // The flag was 0 after the first page, so the 1 comes from this batch call.
    EXPECT_EQ(ctx_.error_flag, 1);
    ctx_.batch_mode = 0;

    // With error pages off nothing is written and the error stays.
    ctx_.seterr = 1;
    ctx_.output_name = "other_run";
    ctx_.error_text = "Error: kept\n";
    sql_error(&ctx_);
    EXPECT_FALSE(home_.exists("morvelta/tmp/other_run.html"));
    EXPECT_EQ(ctx_.error_text, "Error: kept\n");

    ctx_.seterr = 0;
    // Without an output name there is nowhere to put the page, so the complaint goes to standard
    // output.
    ctx_.output_name.clear();
    CaptureStdout();
    sql_error(&ctx_);
    EXPECT_EQ(GetCapturedStdout(), "Error: VEXO-1216: Internal error: repfile is not send to server(sql_err)");
    // An output name that is not one file name is never a path.
    ctx_.output_name = "../escape";
    CaptureStdout();
    sql_error(&ctx_);
    EXPECT_EQ(GetCapturedStdout(), "Error: VEXO-1215: Can't create html file(sql_err)");
}

TEST_F(ReportConn, DisconnectClosesTheConnection) {
    connect("scott/tiger");
    Lda_Def* lda = &ctx_.report_connection->lda;
    // The handle is copied first, because the connection's own may be gone after disconnect_DB.
    // Logging off through the copy must then fail, which shows that the logon was really ended and
    // not just marked as closed.
    Lda_Def copy = *lda;
    EXPECT_EQ(disconnect_DB(&ctx_), 0);
    EXPECT_EQ(ctx_.connected, 0);
    EXPECT_NE(ologof(&copy), 0);  // already logged off
}

TEST(IsNumber, DigitsOnly) {
    struct Case {
        const char* text;
        // Null and empty text are no numbers, and neither a sign nor a blank is accepted. Leading
        // zeros are, as in "007".
        int expect;
    } cases[] = {{nullptr, 0}, {"", 0}, {"123a", 0}, {"-12", 0}, {"007", 1}, {"42", 1}, {" 1", 0}};
    for (const Case& c : cases) EXPECT_EQ(isNumber(c.text), c.expect) << (c.text ? c.text : "null");
}

}  // namespace
