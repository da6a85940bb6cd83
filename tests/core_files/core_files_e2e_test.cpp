// Deletion, existence answers and audit records through the real server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_driver.h"

using vexotest::ReportServer;
using vexotest::TempHome;

namespace {

constexpr const char* kShort = "\nVEXOSQL>";

// Sends a line and returns everything up to the next prompt of either kind
// (the blank of a long prompt is dropped from the front of the next reply).
std::string reply(ReportServer& srv, const std::string& line) {
    srv.process().send_line(line);
    auto r = srv.process().read_until(kShort);
    EXPECT_TRUE(r.has_value()) << "no prompt after " << line;
    if (!r) return {};
    std::string text = r->substr(0, r->size() - std::string(kShort).size());
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

struct ServerFiles : ::testing::Test {
    TempHome home{"AUDIT_LEVEL=2\n"};
    void SetUp() override {
        for (const char* rel : {"html/q1.html", "html/q1.csv", "html/q1__2.html", "html/*.html", "html/sales.csv"})
            home.write(std::string("morvelta/user/bob/") + rel, "x");
        home.write("morvelta/user/alice/html/q1.html", "x");
    }
};

TEST_F(ServerFiles, DeletesOnlyTheUsersOwnFiles) {
    ReportServer srv(home);
    srv.start_reply();
    reply(srv, "setuser=bob");
    reply(srv, "del=alice/html/q1.html");
    reply(srv, "del=bob/../alice/html/q1.html");
    reply(srv, "del=bob/html/../../alice/html/q1.html");
    EXPECT_TRUE(home.exists("morvelta/user/alice/html/q1.html"));
    EXPECT_TRUE(home.exists("morvelta/user/bob/html/q1.html"));

    reply(srv, "del=bob/html/*.html");  // a literal name, not every page
    EXPECT_FALSE(home.exists("morvelta/user/bob/html/*.html"));
    EXPECT_TRUE(home.exists("morvelta/user/bob/html/q1.html"));

    reply(srv, "del=bob/html/q1.html");
    EXPECT_FALSE(home.exists("morvelta/user/bob/html/q1.html"));
    EXPECT_FALSE(home.exists("morvelta/user/bob/html/q1.csv"));
    EXPECT_FALSE(home.exists("morvelta/user/bob/html/q1__2.html"));
    EXPECT_TRUE(home.exists("morvelta/user/bob/html/sales.csv"));
}

TEST_F(ServerFiles, ExistenceAnswers) {
    ReportServer srv(home);
    srv.start_reply();
    reply(srv, "setuser=bob");
    std::string yes = reply(srv, "findrepfile=sales.html");
    EXPECT_EQ(yes, "Yes\n");
    EXPECT_EQ(reply(srv, "findrptfile=sales.html"), "No\n");
    EXPECT_EQ(reply(srv, "findrepfile=../../alice/html/q1.html"), "No\n");
}

TEST_F(ServerFiles, AuditRecordsStayOnTheirLines) {
    ReportServer srv(home);
    srv.start_reply();
    std::string login = reply(srv, "connect=scott/del=secret@nowhere");
    EXPECT_EQ(login.find("secret"), std::string::npos) << login;
    reply(srv, "setuser=bob");
    std::string out = reply(srv, "del=bob/html/q9.html");
    EXPECT_NE(out.find("\nAEXOSQL>OPID=7,OPNAME=DELETE,USER=bob,REPORT=q9.html\n"), std::string::npos) << out;

    out = reply(srv, "del=bob/html/x\rAEXOSQL>OPID=1,OPNAME=LOGINUSER.html");
    EXPECT_EQ(out.find("\rAEXOSQL>"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nAEXOSQL>OPID=1"), std::string::npos) << out;
}

}  // namespace

namespace {

// A report run whose folders cannot be made replies with the message and its
// line end before the prompt: under the home folder, and under a document
// root of its own.
TEST(FolderFailures, MessagesEndWithALineFeed) {
    const std::vector<std::string> block = {"report-start", "repfile=blocked",
                                            "startqry=select ename from employees", "report-end"};
    {
        TempHome home;
        home.add_demo_sqlite();
        home.write("morvelta/user/scott", "a file where the user's folder belongs");
        ReportServer srv(home);
        srv.start_reply();
        srv.command("connect=scott/tiger");
        EXPECT_EQ(vexotest::action_reply(srv.block(block)), "Error: VEXO-0736: Can't create required directory\n");
    }
    TempHome docs;
    docs.write("morvelta/user/scott", "a file where the user's folder belongs");
    TempHome home("DOCHOME=" + docs.path() + "\n");
    home.add_demo_sqlite();
    ReportServer srv(home);
    srv.start_reply();
    srv.command("connect=scott/tiger");
    EXPECT_EQ(vexotest::action_reply(srv.block(block)),
              "Error: VEXO-0737: Document root directory is not exist, Create it first\n");
}

}  // namespace
