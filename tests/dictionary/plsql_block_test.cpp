// Procedure calls and their argument binding, and the HTML selection list,
// called directly on a report connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "db/dictionary.h"
#include "db/plsql_block.h"
#include "db/report_connection.h"
#include "dictionary_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Each row pairs an input with the normalised call, or with nullptr when it must be refused.
// Accepted text loses its spare blanks, gets ", " between arguments, has null written as NULL and
// has each &name turned into a :name placeholder, so "p(&x)" becomes "p(:x)". An ampersand inside
// quotes is plain text and stays. Refused are names of four parts, quoted names, expressions, bare
// words as arguments, and anything that follows the closing parenthesis.
TEST(ProcedureCall, OnlyPlainCallsAreAccepted) {
    const struct {
        const char* text;
        const char* call;  // nullptr: refused
    } cases[] = {
        {"scott.p", "scott.p"},
        {"scott.pkg.p()", "scott.pkg.p()"},
        {" scott.p ( &a , 12 , -1.5e3 , 'it''s; ok' , null ) ", "scott.p(:a, 12, -1.5e3, 'it''s; ok', NULL)"},
        {"p(&x)", "p(:x)"},
        {"scott.p('&literal')", "scott.p('&literal')"},
        {"scott.p(.5, +7)", "scott.p(.5, +7)"},
        {"a.b.c.d", nullptr},
        {"scott.p(1); delete from t", nullptr},
        {"scott.p(1) -- x", nullptr},
        {"scott.p(1) /* x */", nullptr},
        {"scott.p(1)(2)", nullptr},
        {"scott.p('open)", nullptr},
        {"scott.p(&)", nullptr},
        {"scott.p(:x)", nullptr},
        {"scott.p(&a||'x')", nullptr},
        {"scott.p(1,)", nullptr},
        {"scott.p(,1)", nullptr},
        {"scott.p(1 2)", nullptr},
        {"scott.p(x)", nullptr},
        {"scott.p(1x)", nullptr},
        {"scott.\"p\"(1)", nullptr},
        {"scott .p(1)", nullptr},
        {"begin scott.p; end", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        // A new object for each row, so the text of an earlier accepted call cannot satisfy a
        // later comparison.
        ProcedureCall call;
        bool ok = parse_procedure_call(c.text, call);
        EXPECT_EQ(ok, c.call != nullptr) << c.text;
        // Both conditions are needed: a text that was wrongly accepted has a null expectation,
        // which must not be compared as a string. The mismatch itself is already reported by the
        // check above.
        if (ok && c.call) {
            EXPECT_EQ(call.call, c.call) << c.text;
        }
    }
}

// A run context with a report connection to the home's data source.
class Connected : public ::testing::Test {
protected:
    // The assertion ends only this helper, not its caller. Called from SetUp, a failed connect
    // still counts as a fatal failure, so the test body is skipped.
    void open(const std::string& login) {
        // Cleared so that a value inherited from the calling shell cannot reach the connect.
        unsetenv("VEXO_DATASOURCES");
        ctx_.home = home_.path();
        ctx_.dochome = home_.path();
        ctx_.cookie_key = "0123456789ABCDEF";
        // What the connect prints is kept out of the test log and shown only when the return code
        // is not 0.
        CaptureStdout();
        int rc = oci_connect(&ctx_, hda_, login.c_str());
        std::string out = GetCapturedStdout();
        ASSERT_EQ(rc, 0) << out;
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no connection to close. The
        // cursor is closed before the logon it belongs to.
        if (ctx_.report_connection) {
            oclose(&ctx_.report_connection->cursor);
            ologof(&ctx_.report_connection->lda);
        }
    }
    // Runs the block with `parameters` as the pre-block list; the printed
    // output goes to `printed`.
    int block(const std::string& call, const std::string& parameters, std::string* printed = nullptr) {
        // ctx_ lives through the whole test, which may run several blocks, so the error state is
        // reset here. Otherwise the message of an earlier failure could satisfy a later check.
        ctx_.spblk_parameters = parameters;
        ctx_.error_flag = 0;
        ctx_.error_text.clear();
        CaptureStdout();
        // The last argument picks the list: 1 reads spblk_parameters, 2 reads
        // spblkpost_parameters.
        int rc = execute_plsql_block(&ctx_, call, 1);
        std::string out = GetCapturedStdout();
        if (printed) *printed = out;
        return rc;
    }

    vexotest::TempHome home_;
    RunContext ctx_;
    unsigned char hda_[kHostDataAreaSize] = {};
};

// The schema is built with the fixture and dropped by its destructor, which runs after TearDown
// has logged off. The schema and its role are therefore no longer in use by this connection when
// they are dropped.
class PgBlock : public Connected {
protected:
    void SetUp() override {
        // Must come before add_source, which dereferences the cluster settings without checking
        // them. Without a cluster `ready` stays false and SetUp stops here.
        ASSERT_TRUE(schema_.ready) << "the PostgreSQL schema could not be set up";
        schema_.add_source(home_);
        open(schema_.login());
        // The placeholders stand in the order of the procedure's declaration, while the tests give
        // their items in other orders, so a binding by position would store wrong values.
        call_ = schema_.name + ".add_bonus(&p_empno, &p_amount, &p_note, &p_ids, &p_day, &p_big)";
    }
    // The rows are sorted by empno, so the expected text does not depend on the order of the
    // inserts. A NULL shows as nothing between two bars.
    std::string log() { return schema_.rows("SELECT empno, amount, note, ids, day, big FROM " + schema_.name +
                                            ".bonus_log ORDER BY empno"); }
    dicttest::PgSchema schema_;
    std::string call_;
};

// Follows values from the item list through the procedure into bonus_log. The names match whatever
// their case, as &P_DAY fills &p_day. The integer array is written back by array_to_string, which
// spells a NULL element as NULL, so the log shows what was bound.
TEST_F(PgBlock, ScalarAndTableArgumentsBoundByName) {
    // Items in another order than the arguments; decimals, a whole number
    // beyond 32 bits, a quoted text with a ";" and a doubled quote, a table.
    ASSERT_EQ(block(call_, "&P_DAY=2024-03-15;&p_ids=1,2,3;&P_NOTE='it''s; fine';&P_AMOUNT=12345678901.25;"
                           "&P_EMPNO=7;&P_BIG=9876543210;"),
              0)
        << ctx_.error_text;
    // NULL elements and a NULL scalar; a NUMBER of scale 0 given decimals.
    ASSERT_EQ(block(call_, "&P_EMPNO=8;&P_AMOUNT=0.125;&P_NOTE=NULL;&P_IDS=4,NULL,'6';&P_DAY=2024 3 16 13 45;"
                           "&P_BIG=-9876543210"),
              0)
        << ctx_.error_text;
    // In the second row the empty third field is the NULL note, the quoted '6' has become the
    // number 6, and the time 13:45 is gone because the column is a date.
    EXPECT_EQ(log(), "7|12345678901.25|it's; fine|1,2,3|2024-03-15|9876543210\n"
                     "8|0.125||4,NULL,6|2024-03-16|-9876543210\n");
    // The post-run block takes its own list.
    ctx_.spblkpost_parameters = "&P_EMPNO=9;&P_AMOUNT=1;&P_NOTE=x;&P_IDS=9;&P_DAY=2024-01-01;&P_BIG=1";
    // With the pre-block list empty, the values can only come from the post-run list.
    ctx_.spblk_parameters.clear();
    CaptureStdout();
    EXPECT_EQ(execute_plsql_block(&ctx_, call_, 2), 0) << ctx_.error_text;
    GetCapturedStdout();
    // Searched for rather than compared whole, because the log still holds the two earlier rows.
    EXPECT_NE(log().find("9|1|x|9|2024-01-01|1\n"), std::string::npos);
}

TEST_F(PgBlock, FailuresRollBack) {
    // Five of the six arguments. P_DAY is left out so that each case can add its own date or spoil
    // it.
    const std::string good = "&P_EMPNO=1;&P_AMOUNT=1;&P_NOTE=a;&P_IDS=1;&P_BIG=1;";
    std::string printed;
    // A date that cannot be converted.
    EXPECT_EQ(block(call_, good + "&P_DAY=2024", &printed), -1);
    EXPECT_EQ(ctx_.error_text, "Error: Date value 2024 of P_DAY cannot be converted\n");
    EXPECT_EQ(ctx_.error_flag, 1);
    // A value the database refuses.
    EXPECT_EQ(block(call_, "&P_EMPNO=abc;&P_AMOUNT=1;&P_NOTE=a;&P_IDS=1;&P_BIG=1;&P_DAY=2024-01-01"), -1);
    EXPECT_EQ(ctx_.error_text, "Error: DB-03006: invalid input syntax for type integer: \"abc\"\n");
    // More items than the procedure has arguments.
    EXPECT_EQ(block(call_, good + "&P_DAY=2024-01-01;&P_MORE=1"), -1);
    // Five items plus P_DAY and P_MORE make 7, the number the message reports, against six
    // arguments.
    EXPECT_EQ(ctx_.error_text, "Data-Fetching Error: Return rows less than 7!\n");
    // An item that names no argument.
    EXPECT_EQ(block(call_, "&P_EMPNO=1;&P_AMOUNT=1;&P_NOTE=a;&P_IDS=1;&P_BIG=1;&P_DATE=2024-01-01"), -1);
    // Six items for six arguments pass the count, so it is the name P_DATE that is refused.
    EXPECT_EQ(ctx_.error_text, "Error: " + schema_.upper + ".ADD_BONUS has no argument P_DATE\n");
    // No such procedure.
    EXPECT_EQ(block(schema_.name + ".no_proc(&p_x)", "&P_X=1"), -1);
    // The message comes from PostgreSQL, which calls an argument without a declared type
    // "unknown".
    EXPECT_EQ(ctx_.error_text, "Error: DB-03006: procedure " + schema_.name + ".no_proc(unknown) does not exist\n");
    EXPECT_EQ(block("no_owner(&p_x)", "&P_X=1"), -1);
    // The parser accepts a call without an owner, as "p(&x)" shows above, but running one is
    // refused.
    EXPECT_EQ(ctx_.error_text, "USER Name are supposed to be included.\n");
    // None of the six failed calls may leave a row. The valid call that follows must then store
    // exactly one, which shows that no earlier insert was waiting to be committed with it.
    EXPECT_EQ(log(), "");
    // The connection is usable afterwards.
    EXPECT_EQ(block(call_, good + "&P_DAY=2024-01-01"), 0) << ctx_.error_text;
    EXPECT_EQ(log(), "1|1|a|1|2024-01-01|1\n");
}

class SqliteConnected : public Connected {
protected:
    void SetUp() override {
        home_.add_demo_sqlite();
        open("scott/tiger");
    }
    // Writes the selection list to a file and returns the file's text.
    std::string select_list(const std::string& sql, int quote, int multiple, int other, int cell_only,
                            int* rc = nullptr) {
        // Every call reuses this path. Mode "w" empties the file first, so the returned text
        // belongs to the latest list only.
        std::string path = home_.file("list.html");
        auto out = OutputStream::open(path, "w");
        CaptureStdout();
        int r = build_select_list(&ctx_, out.get(), sql, "Pick", "choice", quote, multiple, other, cell_only);
        printed_ = GetCapturedStdout();
        // Closed before the file is read back, so that no buffered text is missing.
        out->close();
        if (rc) *rc = r;
        return home_.read("list.html");
    }
    std::string printed_;
};

TEST_F(SqliteConnected, ProcedureBlocksAreRefused) {
    EXPECT_EQ(block("scott.p(&a)", "&A=1"), -1);
    EXPECT_EQ(ctx_.error_text, "Error: DB-03010: stored procedures are not available on this data source\n");
    EXPECT_EQ(block("scott.p", ""), -1);
    EXPECT_EQ(ctx_.error_text, "Error: DB-03010: stored procedures are not available on this data source\n");
}

// Pending temporary-table statements run from the last to the first; a
// failure stops the list and keeps the entries that did not run.
TEST_F(SqliteConnected, PendingTemporaryTablesRunLastFirst) {
    // Each entry is a statement, "|~" and the table's name. The first entry reads tt_first, which
    // the second one creates, so the list succeeds only when it is run from the end.
    ctx_.temptab_statements = {"create table tt_second as select count(*) as n from tt_first|~tt_second",
                               "create table tt_first as select empno from employees|~tt_first"};
    EXPECT_EQ(execute_temptab_list(&ctx_), 0) << ctx_.error_text;
    EXPECT_TRUE(ctx_.temptab_statements.empty());
    ctx_.temptab_statements = {"create table tt_third as select 1 as x|~tt_third",
                               "create table tt_bad as select nosuch from employees|~tt_bad"};
    EXPECT_EQ(execute_temptab_list(&ctx_), -1);
    EXPECT_EQ(ctx_.error_text,
              "Error: VEXO-0992: Unable to create temporary table 'tt_bad', DB-03006: no such column: nosuch");
    // The failed entry is gone too; only tt_third, which was never reached, is left.
    ASSERT_EQ(ctx_.temptab_statements.size(), 1u);
    EXPECT_EQ(ctx_.temptab_statements[0].rfind("create table tt_third", 0), 0u);
    CaptureStdout();
    EXPECT_EQ(get_data_value(&ctx_, "select n from tt_second"), 0);
    // The count went from employees through tt_first into tt_second, so the 14 proves that both
    // statements ran.
    EXPECT_EQ(GetCapturedStdout(), "14;\n");
}

TEST_F(SqliteConnected, SelectionListIsEscapedAndCapped) {
    // The three texts cover markup, double quotes and a single quote. The second table gets 1500
    // rows, more than a list will show.
    dicttest::sqlite(home_, "CREATE TABLE picks (v VARCHAR(20));"
                            "INSERT INTO picks VALUES ('<b>&co'), ('say \"hi\"'), ('it''s');"
                            "CREATE TABLE many (n INTEGER);"
                            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500) "
                            "INSERT INTO many SELECT i FROM c;");
    std::string plain = select_list("select v from picks order by rowid", 0, 0, 0, 0);
    EXPECT_EQ(plain, "<TR><TH ALIGN=LEFT>Pick</TH><TD><SELECT NAME=\"choice\">"
                     "<OPTION SELECTED VALUE=\"&lt;b&gt;&amp;co\">&lt;b&gt;&amp;co\n"
                     "<OPTION VALUE=\"say &quot;hi&quot;\">say &quot;hi&quot;\n"
                     "<OPTION VALUE=\"it&#39;s\">it&#39;s\n"
                     "</SELECT></TD></TR>\n");
    // The quote setting puts single quotes around the submitted value but not around the label.
    // The cell_only setting leaves out the row tags.
    std::string quoted = select_list("select v from picks where v like 's%'", 1, 1, 1, 1);
    EXPECT_EQ(quoted, "<TH ALIGN=LEFT>Pick</TH><TD><SELECT MULTIPLE NAME=\"choice\">"
                      "<OPTION SELECTED VALUE=\"'say &quot;hi&quot;'\">say &quot;hi&quot;\n"
                      "</SELECT><BR>If other, please specify (Single Quote Required):<BR>"
                      "<INPUT TYPE=\"text\" NAME=\"choice\"></TD>\n");
    std::string other = select_list("select v from picks where v like 's%'", 0, 0, 1, 0);
    EXPECT_NE(other.find("<BR>If other, please specify:<BR><INPUT TYPE=\"text\" NAME=\"choice\"></TD></TR>\n"),
              std::string::npos)
        << other;

    // 200 rows must give one selected option and 199 plain ones, with the list closed once.
    std::string exactly200 = select_list("select n from many where n <= 200", 0, 0, 0, 0);
    EXPECT_EQ(dicttest::count_of(exactly200, "<OPTION SELECTED"), 1);
    EXPECT_EQ(dicttest::count_of(exactly200, "<OPTION VALUE="), 199);
    EXPECT_EQ(dicttest::count_of(exactly200, "</SELECT>"), 1);
    std::string capped = select_list("select n from many order by n", 0, 0, 0, 0);
    // "<OPTION" matches selected and plain entries alike. Of 1500 rows 1000 are kept, and the
    // closing tag follows directly after the label 1000.
    EXPECT_EQ(dicttest::count_of(capped, "<OPTION"), 1000);
    EXPECT_NE(capped.find(">1000\n</SELECT>"), std::string::npos);

    // Without rows nothing is written, not even an empty SELECT element.
    EXPECT_EQ(select_list("select v from picks where 1 = 0", 0, 0, 0, 0), "");
    int rc = 0;
    EXPECT_EQ(select_list("delete from picks", 0, 0, 0, 0, &rc), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(printed_, "Error: VEXO-1272: Invalid SQL statement! only select allow here");
    EXPECT_EQ(ctx_.error_flag, 1);
    select_list("select nosuch from picks", 0, 0, 0, 0, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(printed_, "Error: DB-03006: no such column: nosuch\n");
}

}  // namespace
