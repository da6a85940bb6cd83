/*
 * Checks the audit records that the server prints to standard output: which events produce one,
 * its exact text, and how foreign text is kept from breaking its line. Each test sets fields of
 * the shared context, such as the audit level, user and replay name, then captures what one or
 * more audit calls print. Events go in through audit_info, command lines through
 * audit_info_command, and audit_record_text gives a record's text without printing it. Context
 * fields keep their values within a test, so the order of the assignments matters.
 */
#include "core/audit.h"

#include <gtest/gtest.h>
#include <regex>

#include "test_util.h"

using namespace core_files_test;

namespace {

struct Audit : ContextFixture {
    // Only one capture can be active at a time, so f must not call run or command itself.
    std::string run(const std::function<void()>& f) {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    std::string command(std::string_view line) {
        return run([&] { audit_info_command(&ctx, line); });
    }
};

TEST_F(Audit, LevelsDecideWhichRecordsAreWritten) {
    // The context is captured by reference, so each run of the same three calls sees the level set
    // just before it.
    auto all = [&] {
        audit_info(&ctx, 1, kAuditLogin);
        audit_info(&ctx, 1, kAuditReport, 3, std::clock());
        audit_info_command(&ctx, "getrpt=bob/rpt/q1.rpt");
    };
    ctx.audit_level = 0;
    EXPECT_EQ(run(all), "");
    ctx.audit_level = 1;
    std::string one = run(all);
    EXPECT_NE(one.find("OPNAME=LOGINUSER"), std::string::npos);
    // The comma keeps REPORT_ERROR from matching as well.
    EXPECT_NE(one.find("OPNAME=REPORT,"), std::string::npos);
    EXPECT_EQ(one.find("OPNAME=OPEN"), std::string::npos);
    ctx.audit_level = 2;
    EXPECT_NE(run(all).find("\nAEXOSQL>OPID=5,OPNAME=OPEN,USER=bob,REPORT=q1.rpt\n"), std::string::npos);
    // Batch mode silences everything, even at level 2, which is still set here.
    ctx.batch_mode = 1;
    EXPECT_EQ(run(all), "");
}

TEST_F(Audit, RecordTexts) {
    ctx.audit_level = 2;
    ctx.output_name = "q1";
    std::string login = run([&] { audit_info(&ctx, 1, kAuditLogin); });
    // regex_match has to cover the whole output, so stray text before or after the record fails
    // too.
    EXPECT_TRUE(std::regex_match(
        login, std::regex("\nAEXOSQL>OPID=1,OPNAME=LOGINUSER,USER=bob,LOGINTIME=\\d\\d-[A-Z][a-z]{2}-\\d{4} "
                          "\\d\\d:\\d\\d:\\d\\d\n")))
        << login;
    std::string logout = run([&] { audit_info(&ctx, 1, kAuditLogout); });
    EXPECT_NE(logout.find("OPID=2,OPNAME=LOGOUTUSER,USER=bob,LOGOUTTIME="), std::string::npos);

    // The replay name fills OBJECTNAME, while OBJECTNAME2 is built from the output name plus an
    // extension for the output format.
    ctx.replay_name = "q1.rpt";
    EXPECT_EQ(run([&] { audit_info(&ctx, 1, kAuditReport, 42, std::clock()); }),
              "\nAEXOSQL>OPID=8,OPNAME=REPORT,USER=bob,OBJECTNAME=q1.rpt,OBJECTNAME2=q1.html,DB_ROW_ACCESS=42,"
              "ELAPSETIME=0.000\n");
    ctx.repstyle = 1;
    EXPECT_NE(audit_record_text(&ctx, kAuditReport, 0, std::clock()).find("OBJECTNAME2=q1.csv,"), std::string::npos);
    ctx.repstyle = 0;
    ctx.office97 = 1;
    EXPECT_NE(audit_record_text(&ctx, kAuditReport, 0, std::clock()).find("OBJECTNAME2=q1.xls,"), std::string::npos);
    // office97 is still 1 here: inside a compound report the name goes back to .html.
    ctx.in_compound = 1;
    EXPECT_NE(audit_record_text(&ctx, kAuditReport, 0, std::clock()).find("OBJECTNAME2=q1.html,"), std::string::npos);
    // Two seconds of processor time, in whole seconds.
    EXPECT_NE(audit_record_text(&ctx, kAuditReport, 0, std::clock() - 2500000).find("ELAPSETIME=2.000"),
              std::string::npos);

    // The text brings its own line feed and the record adds another, hence the two at the end of
    // the expected output.
    ctx.error_text = "Error: VEXO-0738: Can't open chart html file\n";
    EXPECT_EQ(run([&] { audit_info(&ctx, 1, kAuditReportError); }),
              "\nAEXOSQL>OPID=20,OPNAME=REPORT_ERROR,USER=bob,ERROR=Error: VEXO-0738: Can't open chart html file\n\n");
}

TEST_F(Audit, CommandLines) {
    ctx.audit_level = 2;
    // The record shows the last part of a path, as in q1.rpt for bob/rpt/q1.rpt; for sche= it is
    // the Out value. An empty second field means that the command leaves no record.
    const std::pair<std::string, std::string> cases[] = {
        {"repdef=bob/rpt/q1.rpt", "OPID=6,OPNAME=SAVE,USER=bob,REPORT=q1.rpt"},
        {"delsche=123", "OPID=9,OPNAME=SCHEDULE,USER=bob,REPORT=123"},
        {"sche=Hour=1|Out=q1", "OPID=9,OPNAME=SCHEDULE,USER=bob,REPORT=q1"},
        {"del=bob/html/q1.html", "OPID=7,OPNAME=DELETE,USER=bob,REPORT=q1.html"},
        {"getpar=sales.par", "OPID=5,OPNAME=OPEN,USER=bob,REPORT=sales.par"},
        {"chartdef=bob/rpt/c.cht", "OPID=6,OPNAME=SAVE,USER=bob,REPORT=c.cht"},
        {"hcolor=cccccc", ""},
        {"exit", ""},
    };
    for (const auto& [line, record] : cases) {
        EXPECT_EQ(command(line), record.empty() ? "" : "\nAEXOSQL>" + record + "\n") << line;
        EXPECT_EQ(ctx.replay_name, "") << line;  // the name was for this record only
    }
    ctx.replay_name = "sales.rpt";  // a replayed definition names the record
    EXPECT_EQ(command("del=bob/html/q1.html"), "\nAEXOSQL>OPID=7,OPNAME=DELETE,USER=bob,REPORT=sales.rpt\n");
    // A name that was set before the call survives it, unlike the temporary one in the loop above.
    EXPECT_EQ(ctx.replay_name, "sales.rpt");
}

TEST_F(Audit, LoginLinesNeverReachARecord) {
    ctx.audit_level = 2;
    // The passwords contain command words on purpose: searching for "del=" anywhere in the line
    // would take the first login for a delete and print its password. Level 2 is needed, as lower
    // levels write no command records at all.
    for (const char* line : {"connect=scott/del=secret@db", "econnect=scott/getrpt=ABCDEF@db",
                             "UMver=admin/repdef=pw", "UMver1=admin/sche=pw", "UMconn"})
        EXPECT_EQ(command(line), "") << line;
}

TEST_F(Audit, HostileValuesStayInsideTheirLine) {
    ctx.audit_level = 2;
    // Printed as it stands, this user name would start a second line that looks like a genuine
    // login record.
    ctx.user = "bob\nAEXOSQL>OPID=1,OPNAME=LOGINUSER,USER=root";
    // A carriage return is escaped like a line feed, and a backslash is doubled, so an escape can
    // be told from the same characters in the value.
    std::string out = command("del=bob/html/x\rAEXOSQL>OPID=7\\y.html");
    EXPECT_EQ(out,
              "\nAEXOSQL>OPID=7,OPNAME=DELETE,USER=bob\\nAEXOSQL>OPID=1,OPNAME=LOGINUSER,USER=root,"
              "REPORT=x\\rAEXOSQL>OPID=7\\\\y.html\n");

    ctx.user = "bob";
    ctx.error_text = "ORA-01017\nAEXOSQL>OPID=2,OPNAME=LOGOUTUSER\x01\n";
    out = run([&] { audit_info(&ctx, 1, kAuditReportError); });
    // The inner line feed becomes a visible \n and the control byte \x01, but the final line feed
    // of the error text is kept. That makes three in all: the leading one, this one and the
    // record's own.
    EXPECT_EQ(out, "\nAEXOSQL>OPID=20,OPNAME=REPORT_ERROR,USER=bob,ERROR=ORA-01017\\nAEXOSQL>OPID=2,"
                   "OPNAME=LOGOUTUSER\\x01\n\n");
    // Every record is one line after its leading line feed.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}

}  // namespace
