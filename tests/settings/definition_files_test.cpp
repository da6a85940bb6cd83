// Save mode over the whole keyword table, replay checks, the recorded lines
// and the temporary-table queue, on a run context without a server.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/cookie_cipher.h"
#include "core/run_context.h"
#include "server/definition_files.h"
#include "server/setting_commands.h"
#include "support/server_driver.h"

using vexotest::TempHome;

namespace {

// Exercises saving and replaying of definitions by calling the command functions directly, with a
// RunContext and a CommandCall in memory. The save tests share SaveFixture: a test sets
// ctx.command_code, calls start_save_mode, sends its lines and closes with end(), then reads the
// file back from the temporary home. That order matters, because the code decides the start line
// and extension of the file. The replay test works on files it writes itself, and the last two
// tests use plain contexts without a home folder.
struct SaveFixture {
    TempHome home;
    RunContext ctx;
    CommandCall call;
    SaveFixture() {
        ctx.home = ctx.dochome = home.path();
        ctx.user = "bob";
        ctx.user_set = 1;
    }
    // Only save_mode_end runs under the capture, so the returned text is the reply to the end line
    // alone.
    std::string end(const std::string& end_line) {
        testing::internal::CaptureStdout();
        save_mode_end(&ctx, &call, end_line);
        return testing::internal::GetCapturedStdout();
    }
};

// Values that meet each keyword's write condition; the default suits most.
std::string value_for(std::string_view keyword) {
    // The string_view keys point at string literals, which live as long as the static map.
    static const std::map<std::string_view, std::string> special = {
        {"widthadjust=", "0"}, {"onebrkline=", "0"}, {"onesumline=", "0"},
        {"pagenum=", "0"},     {"taborder=", "0"},
    };
    auto it = special.find(keyword);
    return it != special.end() ? it->second : "1,2";
}

// Every keyword of the table: written kinds land in the file as received,
// the others do not.
TEST(SaveModeTable, EveryKeywordFollowsItsSaveRule) {
    SaveFixture f;
    // Code 8 goes with "report-start" and the extension .rpt, while code 37 in the next test gives
    // "pcht-start" and .car.
    f.ctx.command_code = 8;
    start_save_mode(&f.ctx, &f.call, "table");
    ASSERT_EQ(f.ctx.error_flag, 0) << f.ctx.error_text;
    // The start line and the version line are in the file although no setting line sends them.
    std::string expected = "report-start\nvsn=OrbelSQL6.3\n";
    int written = 0;
    for (const KeywordInfo& k : setting_keywords()) {
        if (k.save == SaveRule::applied) continue;  // session commands act and may end the call
        std::string line(k.keyword);
        // Keywords without "=" are sent bare. back() needs a non-empty string, so the table must
        // hold no empty keyword.
        if (line.back() == '=') line += value_for(k.keyword);
        EXPECT_EQ(session_setting_command(&f.ctx, &f.call, line), LineResult::next_line) << line;
        EXPECT_EQ(f.ctx.error_flag, 0) << line << ": " << f.ctx.error_text;
        // The expected text grows in sending order, so a saved line out of place fails the
        // comparison as surely as a missing one.
        if (k.save == SaveRule::written || k.save == SaveRule::written_only) {
            expected += line + "\n";
            ++written;
        }
    }
    // Without this count, a table with hardly any written keywords would still pass the file
    // comparison.
    EXPECT_GT(written, 100);
    EXPECT_EQ(f.end("report-end"), "RDF Generated\n");
    EXPECT_EQ(f.home.read("morvelta/user/bob/rpt/table.rpt"), expected + "report-end\n");
    // Nothing was applied while saving.
    EXPECT_EQ(f.ctx.startcol, "");
    EXPECT_EQ(f.ctx.sql, "");
    // The line sent was "widthadjust=0", so a 1 here cannot come from it.
    EXPECT_EQ(f.ctx.widthadjust, 1);
}

TEST(SaveModeTable, ParaEndIsWrittenPlain) {
    SaveFixture f;
    f.ctx.command_code = 37;
    start_save_mode(&f.ctx, &f.call, "pc");
    // The text after ";" is accepted in the end line but does not reach the file.
    EXPECT_EQ(f.end("para-end;extra"), "RDF Generated\n");
    EXPECT_EQ(f.home.read("morvelta/user/bob/rpt/pc.car"), "pcht-start\nvsn=OrbelSQL6.3\npara-end\n");
    EXPECT_EQ(f.ctx.def_path, f.home.path() + "/morvelta/user/bob/rpt/pc.car");
}

// A save whose file cannot be written reports the failure, not success.
TEST(SaveModeTable, UnwritableFolderIsReported) {
    SaveFixture f;
    // A plain file in the folder's place makes creating the folder fail whatever rights the test
    // runs with.
    f.home.write("morvelta/user/bob/rpt", "a file where the folder should be");
    f.ctx.command_code = 8;
    start_save_mode(&f.ctx, &f.call, "x");
    // The error is already set at the start, and end() then answers with its text instead of "RDF
    // Generated".
    EXPECT_EQ(f.ctx.error_flag, 1);
    std::string out = f.end("report-end");
    EXPECT_EQ(out, "Error: VEXO-0736: Can't create required directory\n");
}

TEST(SaveModeTable, NamingCommandsEndSaveMode) {
    SaveFixture f;
    f.ctx.command_code = 8;
    start_save_mode(&f.ctx, &f.call, "draft");
    EXPECT_TRUE(f.call.save_mode);
    // The line both leaves save mode and takes effect, so the name is stored in the context and
    // not in the draft.
    session_setting_command(&f.ctx, &f.call, "tmprepfile=today");
    EXPECT_FALSE(f.call.save_mode);
    EXPECT_EQ(f.ctx.output_name, "today");
    EXPECT_EQ(f.ctx.tmp_output, 1);
    session_setting_command(&f.ctx, &f.call, "repfile=  final  ");
    EXPECT_EQ(f.ctx.output_name, "final");
    EXPECT_EQ(f.ctx.tmp_output, 0);
    // The refused name leaves "final" from the line before in place.
    session_setting_command(&f.ctx, &f.call, "repfile=a#b");
    EXPECT_EQ(f.ctx.output_name, "final");
    EXPECT_EQ(f.ctx.error_text, "Error: VEXO-0836: Filename do not allow # character\n");
    EXPECT_FALSE(f.home.exists("morvelta/user/bob/rpt/draft.rpt"));
}

TEST(Replay, ChecksAndHandOff) {
    SaveFixture f;
    f.ctx.connected = 1;
    f.home.write("morvelta/user/bob/rpt/deck.cmp", "com-start\nvsn=OrbelSQL6.3\ncom-end\n");
    // Unlike deck.cmp, this file opens with a setting instead of a block's start line.
    f.home.write("morvelta/user/bob/rpt/bad.rpt", "startqry=select 1\n");

    // Nothing is run here: the replay is handed over through from_file, the folder and the name in
    // the call, and the full path in the context.
    EXPECT_EQ(replay_definition(&f.ctx, &f.call, "@deck.cmp"), LineResult::skip_answer);
    EXPECT_TRUE(f.call.from_file);
    EXPECT_EQ(f.ctx.replay_path, f.home.path() + "/morvelta/user/bob/rpt/deck.cmp");
    EXPECT_EQ(f.call.replay_folder, f.home.path() + "/morvelta/user/bob/rpt");
    EXPECT_EQ(f.call.replay_name, "deck.cmp");

    struct Refused {
        std::string line;
        std::string reply_start;
    };
    // The third line names the same file that was accepted above, so only its absolute form can
    // cause the refusal.
    const std::vector<Refused> refused = {
        {"@bad.rpt", "Error: VEXO-0306"},
        {"@missing.rpt", "Error: VEXO-0305"},
        {"@" + f.home.path() + "/morvelta/user/bob/rpt/deck.cmp", "Error: VEXO-"},
        {"@../../admin/orbelsql.cfg", "Error: VEXO-"},
    };
    for (const Refused& r : refused) {
        CommandCall call;
        // The context is shared by all rounds, so the error of the previous round has to be
        // cleared first.
        f.ctx.error_flag = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(replay_definition(&f.ctx, &call, r.line), LineResult::end_call) << r.line;
        std::string out = testing::internal::GetCapturedStdout();
        // rfind with position 0 can match only at the start of the text, which makes this a prefix
        // check.
        EXPECT_EQ(out.rfind(r.reply_start, 0), 0u) << r.line << ": " << out;
        EXPECT_FALSE(call.from_file);
    }

    // The batch form replays its definition by absolute path.
    CommandCall batch;
    f.ctx.batch_mode = 1;
    EXPECT_EQ(replay_definition(&f.ctx, &batch, "@" + f.home.path() + "/morvelta/user/bob/rpt/deck.cmp"),
              LineResult::skip_answer);
}

TEST(RecordedLines, RecordAndRelease) {
    RunContext ctx;
    ASSERT_EQ(rptcmdinit(&ctx), 0);
    ctx.recording = 1;
    for (int i = 0; i < 500; ++i) ASSERT_EQ(rptcmdput(&ctx, "line" + std::to_string(i)), 0);
    EXPECT_EQ(ctx.recorded_lines.size(), 500u);
    EXPECT_EQ(ctx.recorded_lines[499], "line499");
    rptcmdfree(&ctx);
    EXPECT_TRUE(ctx.recorded_lines.empty());
    EXPECT_EQ(ctx.recording, 0);

    // The temporary-table queue is filled without rptcmdinit or the recording flag, and its front
    // stays the oldest statement.
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(parse_temptab_save(&ctx, "create table t" + std::to_string(i)), 0);
    EXPECT_EQ(ctx.temptab_statements.size(), 1500u);
    EXPECT_EQ(ctx.temptab_statements.front(), "create table t0");
}

TEST(SessionCommands, EncodedPasswordConnect) {
    RunContext ctx;
    CommandCall call;
    // The key must be set before the cookie is made, as the same context later decodes it.
    ctx.cookie_key = "0123456789ABCDEF";
    std::string cookie;
    ASSERT_EQ(cookie_create(cookie_of(&ctx), "tiger", cookie), 0);
    EXPECT_EQ(session_setting_command(&ctx, &call, "econnect=scott/" + cookie + "@demo"), LineResult::end_call);
    EXPECT_EQ(ctx.command_code, 7);
    EXPECT_EQ(ctx.sql, "connect=scott/tiger@demo");
    EXPECT_EQ(ctx.login, "scott/tiger@demo");

    RunContext bad;  // a malformed cookie fails the connect
    CommandCall call2;
    bad.cookie_key = "0123456789ABCDEF";
    // A failed connect answers at once on standard output, so the capture has to start before the
    // line is sent.
    testing::internal::CaptureStdout();
    session_setting_command(&bad, &call2, "econnect=scott/XYZ@demo");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(bad.command_code, 0);
    EXPECT_EQ(out, "Connection Failed: Error: VEXO-0151: Connection Failed: \n invalid password cookie\n");
}

}  // namespace
