// The reply protocol of the server form, end to end: prompt lines, the gate
// before a connection, unknown commands, "blkcmd=" batches, "exit", the end
// of input and the handled signals.
#include <gtest/gtest.h>

#include <csignal>

#include "support/server_driver.h"

using namespace vexotest;

namespace {

const std::string P = "\nVEXOSQL> ";  // long prompt: a call starts
const std::string S = "\nVEXOSQL>";   // short prompt: a line did not end the call
const std::string kEndOfInput = "Error: VEXO-0184: standard input Not Found ";

// Runs the server form on `input` until it ends; returns its output and status.
RunResult serve(const TempHome& home, const std::string& input) {
    return run_program(program_path("vexosql10s"), {"VEXOHOME=" + home.path()}, input);
}

struct TranscriptCase {
    const char* name;
    std::string input;
    std::string output;  // everything the server writes, start-up prompt included
};

class Transcript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, MatchesExactly) {
    TempHome home;
    RunResult r = serve(home, GetParam().input);
    EXPECT_EQ(r.out, GetParam().output);
    ASSERT_TRUE(r.status.exited);
}

const std::string kUnknownOutside = "Error: VEXO-0214: Internal error, Unknown Command ";
const std::string kNotConnected = "Error: VEXO-0185: Database is not connected yet(get_command)\n";

INSTANTIATE_TEST_SUITE_P(
    Server, Transcript,
    ::testing::Values(
        // A setting line gets the short prompt; an action ends the call and the
        // next call starts with the long prompt.
        TranscriptCase{"SettingThenUnknown", "setuser=bob\nnosuch\n",
                       P + S + kUnknownOutside + "nosuch\n" + P + kEndOfInput},
        // Settings given before a block's start belong to that block: one call.
        TranscriptCase{"SettingsAcrossBlockStart", "setuser=bob\nhcolor=red\nreport-start\nbogus=1\nreport-end\n",
                       P + S + S + S + S + "Error: VEXO-0213: Internal error, Unknown Command: bogus=1\n" + P +
                           kEndOfInput},
        // A line of only a newline gets no answer at all.
        TranscriptCase{"EmptyLineNoAnswer", "\n\n", P + kEndOfInput},
        // Before a connection or a user only the open commands pass the gate.
        TranscriptCase{"GateRefusesBlock", "report-start\n", P + kNotConnected + P + kEndOfInput},
        TranscriptCase{"GateRefusesBlanks", "   \n", P + kNotConnected + P + kEndOfInput},
        TranscriptCase{"GateRefusesReplay", "@bob/rpt/x.rpt\n", P + kNotConnected + P + kEndOfInput},
        TranscriptCase{"GateRefusesUnknown", "nosuch\n", P + kNotConnected + P + kEndOfInput},
        // After "setuser=" a blank line is an unknown command.
        TranscriptCase{"BlanksAfterUser", "setuser=bob\n  \t \n", P + S + kUnknownOutside + "\n" + P + kEndOfInput},
        // The gate takes "exit" and ends the server with the end prompt.
        TranscriptCase{"ExitBeforeConnect", "exit\n", P + P},
        // "exit" inside a block drops the block.
        TranscriptCase{"ExitInsideBlock", "setuser=bob\nreport-start\nexit\n", P + S + S + P},
        // Ignored keywords are answered with the short prompt.
        TranscriptCase{"IgnoredKeywords", "setuser=bob\nvsn=OrbelSQL6.3\nVexo_end\ndelimiter=;\nnosuch\n",
                       P + S + S + S + S + kUnknownOutside + "nosuch\n" + P + kEndOfInput},
        // "blkcmd=" with an empty value is refused.
        TranscriptCase{"BlkcmdEmpty", "setuser=bob\nblkcmd=\n",
                       P + S + "Error: VEXO-0277: invalid calling blkcmd.(get_command)\n" + P + kEndOfInput},
        // A batch runs its commands without prompts; here its block end ends
        // the call (and reports the unknown line of the block).
        TranscriptCase{"BlkcmdRunsBlock", "blkcmd=setuser=bob\v\vreport-start\v\vbogus=1\v\vreport-end\n",
                       P + "Error: VEXO-0213: Internal error, Unknown Command: bogus=1\n" + P + kEndOfInput},
        // A batch that does not end the call gets one short prompt at its end;
        // trailing vertical tabs are dropped.
        TranscriptCase{"BlkcmdSettingsOnly", "blkcmd=setuser=bob\v\vhcolor=red\v\v\nnosuch\n",
                       P + S + kUnknownOutside + "nosuch\n" + P + kEndOfInput},
        // An empty command stops the batch after the commands before it ran.
        TranscriptCase{"BlkcmdEmptyCommand", "blkcmd=setuser=bob\v\v\v\vnosuch\nreport-start\n",
                       P + "Error: VEXO-0279: empty or null blkcmd.(get_command)\n" + P + S + kEndOfInput},
        // "sql=" inside a block ends the call without running anything.
        TranscriptCase{"SqlInsideBlock", "setuser=bob\nreport-start\nsql=select 1\n", P + S + S + P + kEndOfInput},
        // Form blocks: a form needs its definition name; "frm-end" needs a form;
        // "p-end" without a replayed definition runs nothing.
        TranscriptCase{"FormWithoutName", "setuser=bob\nfrm-start\n",
                       P + S + "Error: VEXO-0206: Missing parameter report definition name (eg, frm-start;report1.par).(get_command)\n" + P + kEndOfInput},
        TranscriptCase{"FormEndWithoutForm", "setuser=bob\nfrm-end\n",
                       P + S + "Error: VEXO-0204: Invalid calling frm-end.(get_command)\n" + P + kEndOfInput},
        TranscriptCase{"ProcedureEndWithoutDefinition", "setuser=bob\np-start\np-end\n", P + S + S + P + kEndOfInput},
        // "getjoin=" needs two table names separated by ";".
        TranscriptCase{"GetjoinWithoutSeparator", "setuser=bob\ngetjoin=emp\n",
                       P + S + "Error: VEXO-0212: Input error: separator ; Not Found" + P + kEndOfInput},
        // Lines are trimmed before they are dispatched.
        TranscriptCase{"TrimmedLine", "  setuser=bob \r\n\tnosuch  \n",
                       P + S + kUnknownOutside + "nosuch\n" + P + kEndOfInput}),
    [](const ::testing::TestParamInfo<TranscriptCase>& info) { return std::string(info.param.name); });

// Unknown commands inside a block wait for the block end; the block runs
// nothing; outside a block they are answered at once.
TEST(ServerProtocol, UnknownInsideEveryBlockKindWaitsForItsEnd) {
    struct Block {
        const char* start;
        const char* end;
    };
    const Block blocks[] = {{"report-start", "report-end"}, {"query-start", "query-end"},
                            {"csv-start", "csv-end"},       {"chart-start", "chart-end"},
                            {"chart2d-start", "chart-end"}, {"para-start", "para-end"},
                            {"pcht-start", "para-end"},     {"pcht2d-start", "para-end"},
                            {"com-start", "com-end"}};
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.start);
        TempHome home;
        RunResult r = serve(home, std::string("setuser=bob\n") + b.start + "\nzzz=1\n" + b.end + "\n");
        EXPECT_EQ(r.out, P + S + S + S + "Error: VEXO-0213: Internal error, Unknown Command: zzz=1\n" + P + kEndOfInput);
    }
}

// Outside a block an unknown command is cut to 120 characters in the reply.
TEST(ServerProtocol, UnknownCommandTextIsBounded) {
    TempHome home;
    std::string long_command = "z" + std::string(300, 'q');
    RunResult r = serve(home, "setuser=bob\n" + long_command + "\n");
    EXPECT_EQ(r.out, P + S + kUnknownOutside + long_command.substr(0, 120) + "\n" + P + kEndOfInput);
}

// A line longer than the read limit is refused whole: nothing of it runs.
// The longest line that fits is still taken whole.
TEST(ServerProtocol, OverlongLineIsRefusedWhole) {
    TempHome home;
    const std::string too_long = "Error: Line too long, only handle upto 98303 bytes\n";
    std::string line = "z" + std::string(98303 + 10, 'q');
    RunResult r = serve(home, "setuser=bob\n" + line + "\nnosuch\n");
    EXPECT_EQ(r.out, P + S + too_long + P + kUnknownOutside + "nosuch\n" + P + kEndOfInput);
    // Without a line end before the end of input as well.
    r = serve(home, "setuser=bob\n" + line);
    EXPECT_EQ(r.out, P + S + too_long + P + kEndOfInput);
    std::string fits = "z" + std::string(98302, 'q');
    r = serve(home, "setuser=bob\n" + fits + "\n");
    EXPECT_EQ(r.out, P + S + kUnknownOutside + fits.substr(0, 120) + "\n" + P + kEndOfInput);
}

TEST(ServerProtocol, ExitAndEndOfInputStatuses) {
    TempHome home;
    RunResult exited = serve(home, "setuser=bob\nexit\nnosuch\n");
    ASSERT_TRUE(exited.status.exited);
    EXPECT_EQ(exited.status.code, 1);
    EXPECT_EQ(exited.out, P + S + P);  // nothing after "exit" is read

    RunResult ended = serve(home, "setuser=bob\n");
    ASSERT_TRUE(ended.status.exited);
    EXPECT_EQ(ended.status.code, 0);
    EXPECT_EQ(ended.out, P + S + kEndOfInput);
}

// A handled signal interrupts a blocked read; the server disconnects and
// ends with status 0.
TEST(ServerProtocol, SignalsEndTheServerWithStatusZero) {
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signo);
        TempHome home;
        ReportServer server(home);
        EXPECT_EQ(server.start_reply(), P);
        server.process().kill_with(signo);
        ExitStatus st = server.process().wait();
        ASSERT_TRUE(st.exited);
        EXPECT_EQ(st.code, 0);
    }
}

// "exit" writes the logout record twice (end sequence and disconnect step)
// when the audit level allows it; the prompt stands between them.
TEST(ServerProtocol, ExitWritesTwoLogoutRecords) {
    TempHome home("AUDIT_LEVEL=1\n");
    RunResult r = serve(home, "setuser=bob\nexit\n");
    ASSERT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 1);
    const std::string record = "\nAEXOSQL>OPID=2,OPNAME=LOGOUTUSER,USER=bob,LOGOUTTIME=";
    size_t first = r.out.find(record);
    ASSERT_NE(first, std::string::npos) << r.out;
    size_t prompt = r.out.find(P, first);
    ASSERT_NE(prompt, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(record, prompt), std::string::npos) << r.out;
}

// With the report connection: "connect=" opens it, "@" replays a saved
// definition in the same call (no short prompts for its lines).
TEST(ServerProtocol, ConnectAndReplay) {
    TempHome home;
    home.add_demo_sqlite();
    home.write("morvelta/user/scott/rpt/bad.rpt", "report-start\nbogus=1\nreport-end\n");
    RunResult r = serve(home, "connect=scott/tiger@default\n@bad.rpt\n");
    EXPECT_EQ(r.out, P + "Connected\n" + P + "Error: VEXO-0213: Internal error, Unknown Command: bogus=1\n" + P +
                         kEndOfInput);
}

}  // namespace
