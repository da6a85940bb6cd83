// The batch form end to end: argument errors, the mail list that runs
// nothing, the final line, output-name stamping and the quote joining.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "support/server_driver.h"

using namespace vexotest;
namespace fs = std::filesystem;

namespace {

const std::string P = "\nVEXOSQL> ";
const char* const kOk = "Schedule job ran successfully\n";
const char* const kFailed = "Schedule job ran unsuccessfully\n";

RunResult batch(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
    return run_program(program_path("vexosql10s"), args, "", env);
}

std::string today(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tmv);
    return buf;
}

// Start-up argument errors of both forms end with status 1.
TEST(ServerStartup, ArgumentCountErrors) {
    TempHome home;
    struct Case {
        std::vector<std::string> args;
        std::string output;
    };
    auto sq0000 = [](int n) {
        return P + "Connection Failed:VEXO-0000:vexosql command error, number of command = " + std::to_string(n) +
               " not 6.(alloc_space)\n" + P;
    };
    auto sq0315 = [](int n) {
        return "Connection Failed:VEXO-0315:vexosql command error, number of command = " + std::to_string(n) +
               " not 6 or 7.(main)\n" + P;
    };
    const std::string h = home.path();
    const Case cases[] = {
        {{}, sq0000(1)},
        {{h}, sq0000(2)},
        {{"HOME=" + h}, sq0000(2)},
        {{"VEXOHOME=" + h, "x"}, sq0000(3)},
        {{h, "scott/tiger", "bob/rpt/a.rpt"}, sq0000(4)},
        {{h, "scott/tiger", "bob/rpt/a.rpt", "out"}, sq0000(5)},
        // Seven arguments whose definition is not quoted.
        {{h, "scott/tiger", "bob/rpt/a.rpt", "out", "2", "ann@x.org", "more"}, sq0315(8)},
        // A quote that is never closed.
        {{h, "scott/tiger", "\"bob/rpt/my", "a.rpt", "out", "2"}, sq0315(7)},
        // Closed, but followed by too many arguments.
        {{h, "scott/tiger", "\"bob/rpt/my", "a.rpt\"", "out", "2", "ann@x.org", "more"}, sq0315(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        RunResult r = batch(c.args);
        EXPECT_EQ(r.out, c.output);
        ASSERT_TRUE(r.status.exited);
        EXPECT_EQ(r.status.code, 1);
    }
}

// A configuration failure ends start-up between prompt lines with status 1.
TEST(ServerStartup, MissingConfigurationEndsStartup) {
    TempHome home("", /*write_config=*/false);
    RunResult r = run_program(program_path("vexosql10s"), {"VEXOHOME=" + home.path()}, "exit\n");
    ASSERT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 1);
    EXPECT_EQ(r.out, P + "Error: VEXO-0174: OrbelSQL Configuration file not found, Driver exited\n" + P + P);
}

// A mail list holding ";" runs nothing and never reports a successful job.
TEST(ServerBatch, MailListWithSemicolonRunsNothing) {
    TempHome home;
    RunResult r = batch({home.path(), "scott/tiger@default", "bob/rpt/a.rpt", "out", "2", "ann@x.org;bo@x.org"});
    EXPECT_EQ(r.out.find("Schedule job"), std::string::npos) << r.out;
    ASSERT_GE(r.out.size(), P.size());
    EXPECT_EQ(r.out.substr(r.out.size() - P.size()), P);
    ASSERT_TRUE(r.status.exited);
    EXPECT_EQ(r.status.code, 1);
}

// A failed login gives the unsuccessful line, and the plain login of mode
// letter 2 is never echoed.
TEST(ServerBatch, FailedConnectIsUnsuccessfulAndHidesThePassword) {
    TempHome home;
    RunResult r = batch({home.path(), "scott/s3cr3tpw@nosuchdb", "bob/rpt/a.rpt", "out", "2"});
    EXPECT_EQ(r.out.find("s3cr3tpw"), std::string::npos) << r.out;
    ASSERT_GE(r.out.size(), std::string(kFailed).size());
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kFailed).size()), kFailed) << r.out;
}

// Tests below need a working report connection on the demo database.
class ConnectedBatch : public ::testing::Test {
protected:
    void SetUp() override {
        home_.add_demo_sqlite();
        home_.write("morvelta/user/bob/rpt/settings.rpt", "setuser=bob\n");
        RunResult probe = batch({home_.path(), login_, "bob/rpt/settings.rpt", "out", "2"});
        ASSERT_EQ(probe.out, std::string("Connected\n") + kOk) << "the batch form on the demo database";
    }
    // Runs a batch with the demo login and mode letter 2 (outputs in tmp).
    RunResult run(const std::vector<std::string>& definition_and_rest) {
        std::vector<std::string> args = {home_.path(), login_};
        args.insert(args.end(), definition_and_rest.begin(), definition_and_rest.end());
        return batch(args);
    }
    TempHome home_;
    std::string login_ = "scott/tiger@default";
};

TEST_F(ConnectedBatch, QuotedDefinitionIsJoined) {
    home_.write("morvelta/user/bob/rpt/my sales.rpt", "setuser=bob\n");
    // One quoted argument, and the same name split over two arguments.
    RunResult one = run({"\"bob/rpt/my sales.rpt\"", "out", "2"});
    EXPECT_EQ(one.out.substr(one.out.size() - std::string(kOk).size()), kOk) << one.out;
    RunResult split = run({"\"bob/rpt/my", "sales.rpt\"", "out", "2"});
    EXPECT_EQ(split.out.substr(split.out.size() - std::string(kOk).size()), kOk) << split.out;
    // A missing definition file ends the batch with SQ0184 and status 1.
    RunResult missing = run({"\"bob/rpt/my", "other.rpt\"", "out", "2"});
    EXPECT_EQ(missing.out, "Connected\nError: VEXO-0184: " + home_.file("morvelta/user/bob/rpt/my other.rpt") +
                               " Not Found (get_command)\n");
    ASSERT_TRUE(missing.status.exited);
    EXPECT_EQ(missing.status.code, 1);
}

TEST_F(ConnectedBatch, ReplayedErrorIsUnsuccessful) {
    home_.write("morvelta/user/bob/rpt/bad.rpt", "report-start\nbogus=1\nreport-end\n");
    RunResult r = run({"bob/rpt/bad.rpt", "out", "2"});
    const std::string tail = std::string("Error: VEXO-0213: Internal error, Unknown Command: bogus=1\n") + kFailed;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST_F(ConnectedBatch, PresentationWithoutParametersIsUnsuccessful) {
    RunResult r = run({"bob/rpt/deck.cmr", "out", "2"});
    EXPECT_EQ(r.out.find(kOk), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(kFailed).size()), kFailed) << r.out;
}

// The image script of a parameterized image chart is named after the
// stamped output name.
TEST_F(ConnectedBatch, OutputNameStamping) {
    struct Case {
        const char* output;
        std::string pattern;  // of the script name in the tmp folder
    };
    const std::string date = today("%Y%m%d");
    const Case cases[] = {
        {"sales_$DATE$.html", "sales_" + date + "\\.sh"},
        {"sales_$TIME$", "sales_[0-9]{6}\\.sh"},
        {"sales_$DATE_TIME$", "sales_" + date + "_[0-9]{6}\\.sh"},
        {"plain report", "plain\\.sh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        fs::remove_all(home_.file("morvelta/tmp"));
        fs::create_directories(home_.file("morvelta/tmp"));
        run({"img=bob/chart/sales.car", c.output, "2"});
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home_.file("morvelta/tmp")))
            if (e.path().extension() == ".sh") names.push_back(e.path().filename().string());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex(c.pattern))) << names[0];
    }
}

TEST(ServerBatchCompatibility, ClearBitAppendsMonthDayYear) {
    TempHome home("RPT_COMPATIBILITY=0\n");
    home.add_demo_sqlite();
    home.write("morvelta/user/bob/rpt/settings.rpt", "setuser=bob\n");
    batch({home.path(), "scott/tiger@default", "img=bob/chart/sales.car", "sales_$DATE$", "2"});
    std::string expected = "sales_$DATE$__" + today("%m-%d-%Y") + ".sh";
    EXPECT_TRUE(home.exists("morvelta/tmp/" + expected)) << expected;
}

}  // namespace
