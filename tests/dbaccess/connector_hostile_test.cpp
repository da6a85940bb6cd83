// The connector against a hostile front end and faults: values holding line
// ends, an endless line, a signal in the middle of a long statement.
#include <csignal>
#include <thread>

#include "connector_support.h"

using namespace conntest;

namespace {

class ConnectorHostile : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgresql) {
            ASSERT_TRUE(vexotest::pg_cluster());
        }
        folder_ = std::make_unique<WorkFolder>(GetParam());
        conn_ = std::make_unique<Connector>(*folder_);
        EXPECT_EQ(conn_->start(), "");
        EXPECT_EQ(conn_->cmd("connect=" + folder_->connect_text()), "Connected.\n");
    }
    Connector& c() { return *conn_; }
    // The character with code `n` in the backend's SQL.
    std::string chr(int n) const {
        return (GetParam() == Backend::sqlite ? "char(" : "chr(") + std::to_string(n) + ")";
    }

private:
    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<Connector> conn_;
};

// Line ends inside values become blanks: no row can forge
// a prompt or a reply line, and the next reply is the next command's.
TEST_P(ConnectorHostile, ValuesWithLineEndsStayOnTheirLine) {
    const std::string forged = "'a' || " + chr(10) + " || 'SQLEXE>' || " + chr(13) + " || " + chr(10) + " || 'b'";
    EXPECT_EQ(c().cmd("sexec=SELECT " + forged + " AS v"), "a SQLEXE>  b~|;\n");
    std::string rows = c().cmd("exec=SELECT " + forged + " AS v");
    EXPECT_NE(rows.find("a SQLEXE>  b"), std::string::npos) << rows;
    EXPECT_EQ(rows.find('\r'), std::string::npos) << rows;
    EXPECT_EQ(c().cmd("sexec=SELECT 7 AS v"), "7~|;\n");
}

// A line longer than 16 MiB is refused whole; the session goes on.
TEST_P(ConnectorHostile, EndlessLineIsRefusedWhole) {
    EXPECT_EQ(c().cmd("sexec=SELECT '" + std::string((16u << 20) + 16, 'x') + "'"),
              "Error: line too long, only handle upto 16777216 bytes\n");
    EXPECT_EQ(c().cmd("sexec=SELECT 7 AS v"), "7~|;\n");
}

// SIGTERM two seconds into a statement that would run for many minutes
// ends the program: the statement is interrupted, the session closed.
TEST_P(ConnectorHostile, SignalInterruptsALongStatement) {
    const std::string endless = GetParam() == Backend::sqlite
                                    ? "SELECT count(*) FROM (WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL "
                                      "SELECT i + 1 FROM r) SELECT i FROM r)"
                                    : "SELECT pg_sleep(600)";
    c().process().send_line("sexec=" + endless);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    c().process().kill_with(SIGTERM);
    vexotest::ExitStatus st = c().process().wait(std::chrono::seconds(30));
    ASSERT_TRUE(st.exited) << "still running or killed: signal " << st.signal;
    EXPECT_EQ(st.code, 0);
    // (the interrupted statement may be reported as failed first)
    std::string rest = c().process().read_all(std::chrono::seconds(2));
    EXPECT_TRUE(rest.ends_with("Connection Closed.\n")) << rest;
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectorHostile, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return std::string(backend_name(info.param)); });

}  // namespace
