// The connector's command loop without a database: prompt, line cleaning,
// the command table's replies, the end of input and "EXIT".

#include <csignal>

#include "connector_support.h"

using namespace conntest;

namespace {

TEST(ConnectorLoop, RepliesOfTheCommandTableWhileNotConnected) {
    WorkFolder folder(Backend::sqlite);
    Connector c(folder);
    EXPECT_EQ(c.start(), "");  // the first output is the prompt line

    const std::vector<LineCase> cases = {
        {"hello", "Error: unknown command\n"},
        {"EXEC=SELECT 1", "Error: unknown command\n"},  // only EXIT ignores case
        {"Close", "Error: unknown command\n"},
        {"\r", ""},  // a line of "\r\n" is dropped: the next prompt follows
        {"", "Error: unknown command\n"},  // a line that is only a newline
        {"setppid=4711", ""},
        {"setmsg=2", ""},
        {"setrd=", ""},
        {"close", ""},  // not connected: no reply
        {"closeXYZ", ""},
        {"exec=SELECT 1", "Error: database is not connected.\n"},
        {"sexec=SELECT 1", "Error: database is not connected.\n"},
        {"updins=*IT\x0b" "A;1", "Error: database is not connected.\n"},
        {"connect", "Error: no password.\n"},
        {"connect=", "Error: no password.\n"},
        {"connect=scott", "Error: no password.\n"},
        {"connect=scott@db", "Error: no password.\n"},
        // the 8th character is skipped unread, whatever it is
        {"connect#scott/wrong@db", "Error: Connection Fail.\n"},
        {"connect=scott/tiger@nosuchalias", "Error: Connection Fail.\n"},
        {"exec=SELECT 1", "Error: database is not connected.\n"},
    };
    for (const auto& tc : cases) EXPECT_EQ(c.cmd(tc.line), tc.reply) << "line: " << tc.line;
}

TEST(ConnectorLoop, LongLineIsOneCommand) {
    WorkFolder folder(Backend::sqlite);
    // Far beyond any line buffer: one reply, never further commands.
    std::string line = "zz" + std::string(100000, 'x') + "EXIT";
    auto r = run_connector(folder.path(), line + "\nsetppid=1\nexit\n");
    EXPECT_EQ(r.out, "SQLEXE>\nError: unknown command\nSQLEXE>\nSQLEXE>\nSQLEXE>\n");
    EXPECT_TRUE(r.status.exited);

    // A long statement reaches the handler whole.
    std::string exec = "exec=SELECT '" + std::string(70000, 'y') + "'";
    r = run_connector(folder.path(), exec + "\nexit\n");
    EXPECT_EQ(r.out, "SQLEXE>\nError: database is not connected.\nSQLEXE>\nSQLEXE>\n");
}

TEST(ConnectorLoop, EndOfInputEndsAfterTheEmptyReadLimit) {
    WorkFolder folder(Backend::sqlite);
    auto r = run_connector(folder.path(), "");
    std::string expected = "SQLEXE>\n";
    for (int i = 0; i < 1000; ++i) expected += "Error: unknown command\nSQLEXE>\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(r.status.exited);

    // A last line without a newline is still a command.
    r = run_connector(folder.path(), "exit");
    EXPECT_EQ(r.out, "SQLEXE>\nSQLEXE>\n");
}

TEST(ConnectorLoop, ExitInAnyCaseEndsTheProgram) {
    WorkFolder folder(Backend::sqlite);
    for (const char* word : {"EXIT", "exit", "eXiT and more", "EXIT\r"}) {
        auto r = run_connector(folder.path(), std::string(word) + "\nhello\n");
        EXPECT_EQ(r.out, "SQLEXE>\nSQLEXE>\n") << word;
        EXPECT_TRUE(r.status.exited) << word;
        EXPECT_EQ(r.status.code, 0) << word;
    }
}

TEST(ConnectorLoop, SignalWhileWaitingEndsWithStatusZero) {
    WorkFolder folder(Backend::sqlite);
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        Connector c(folder);
        EXPECT_EQ(c.start(), "");
        c.process().kill_with(signo);
        auto st = c.process().wait();
        EXPECT_TRUE(st.exited) << signo;
        EXPECT_EQ(st.code, 0) << signo;
        EXPECT_EQ(c.process().read_all(std::chrono::seconds(2)), "") << signo;
    }
}

}  // namespace
