// Settings a careless or hostile front end may send: numbers far outside
// what a select list or the formatter can use. Each is refused with its
// message; nothing crashes, nothing runs away, nothing is announced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

std::vector<std::string> report_block(const std::string& name, const std::vector<std::string>& settings) {
    std::vector<std::string> block = {"report-start", "repfile=" + name,
                                      "startqry=select deptno, ename, sal from employees order by deptno, ename"};
    block.insert(block.end(), settings.begin(), settings.end());
    block.push_back("report-end");
    return block;
}

struct BadSetting {
    const char* setting;
    const char* reply;
};

const BadSetting kBadSettings[] = {
    // Column counts whose sum wraps a 32-bit int.
    {"startbrk=3;1;2147483647;2147483647", "Error: VEXO-0375: Need at least one detail column for break report\n"},
    {"startbrk=2;2147483647;1", "Error: VEXO-0375: Need at least one detail column for break report\n"},
    {"startbrk=2147483647;1", "Error: VEXO-0375: Need at least one detail column for break report\n"},
    {"startbrk=1;-2147483648", "Error: VEXO-1615: Internal error,  break columns contain zero or negative column value\n"},
    {"startbrk=1;99999999999999999999", "Error: VEXO-0375: Need at least one detail column for break report\n"},
    // Decimals that would write megabytes per cell, and columns no select list has.
    {"numfmt=2;2147483647;1;0", "VEXO-0778:Invalid number format string\n"},
    {"numfmt=2;1000000;1;0", "VEXO-0778:Invalid number format string\n"},
    {"numfmt=2;16;1;0", "VEXO-0778:Invalid number format string\n"},
    {"numfmt=-5;2;1;0", "VEXO-0778:Invalid number format string\n"},
    {"numfmt=4294967298;2;1;0", "VEXO-0778:Invalid number format string\n"},
    {"datefmt=2147483647;3", "VEXO-0779:Invalid date format string\n"},
    // Summary columns past any select list (one would pad a summary row with
    // billions of cells), wrapped, negative or not a number.
    {"startfun=r_sum;2147483647;0", "Error: VEXO-1609: Internal error: Summary function column is not a number: 2147483647\n"},
    {"startfun=r_sum;4294967299;0", "Error: VEXO-1609: Internal error: Summary function column is not a number: 4294967299\n"},
    {"startfun=r_sum;257;0", "Error: VEXO-1609: Internal error: Summary function column is not a number: 257\n"},
    {"startfun=r_sum;x;0", "Error: VEXO-1609: Internal error: Summary function column is not a number: x\n"},
    {"startfun=r_sum;-4294967293;0",
     "Error: VEXO-1617: Internal error: Summary function can't be apply on break column: -4294967293\n"},
    {"startfun=r_formula=r_sum4294967299;3;0",
     "Error: VEXO-1609: Internal error: Summary function column is not a number: 3\n"},
};

TEST(HostileSettings, OutOfRangeNumbersAreRefusedWithTheirMessage) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
    int n = 0;
    for (const BadSetting& c : kBadSettings) {
        const std::string name = "bad" + std::to_string(n++);
        std::string reply = vexotest::action_reply(server.block(report_block(name, {c.setting})));
        EXPECT_EQ(reply, c.reply) << c.setting;
        EXPECT_FALSE(home.exists("morvelta/user/scott/html/" + name + ".html")) << c.setting;
    }
    // The largest decimals still run, and the server is alive after all of the above.
    std::string reply = vexotest::action_reply(server.block(report_block("ok", {"numfmt=3;15;1;0"})));
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    server.process().send_line("exit");
    EXPECT_TRUE(server.process().wait().exited);
}

// A summary column past the select list (but not past every select list) is
// refused by every runner before its page is opened. The tabular report showed
// a sum of the missing column as 0.00 in cells past the table; the drill,
// master/detail and level-style reports read the column's prefix and suffix
// past the end of their arrays.
TEST(HostileSettings, SummaryColumnPastTheSelectListIsRefusedByEveryRunner) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
    const std::string past = "Error: VEXO-1609: Internal error: Summary function column is not a number: 9\n";
    const std::string labels = "startcol=Dept;Name;Salary";
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        std::string reply;
    };
    const Case cases[] = {
        {"tabular", {"startbrk=1;1", "startfun=r_sum;3;1;r_sum;9;1"}, past},
        {"tabular, report level", {"startfun=r_sum;9;0"}, past},
        {"tabular, formula operand", {"startbrk=1;1", "startfun=r_formula=r_sum9*2;3;1"},
         "Error: VEXO-1609: Internal error: Summary function column is not a number: 3\n"},
        {"drill", {"repstyle=5", labels, "startbrk=1;1", "startfun=r_sum;9;1"}, past},
        {"drill chart", {"repstyle=6", labels, "startbrk=1;1", "startfun=r_sum;9;1"}, past},
        {"master/detail", {"repstyle=3", labels, "startbrk=1;1", "startfun=r_sum;9;1"}, past},
        {"master/detail, report level", {"repstyle=4", labels, "startbrk=1;1", "startfun=r_count;9;0"}, past},
        {"level styles", {"repstyle=12", "substyle=1;2|3", labels, "startbrk=2;1;1", "startfun=r_sum;9;2"}, past},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "past" + std::to_string(n++);
        std::string reply = vexotest::action_reply(server.block(report_block(name, c.settings)));
        EXPECT_EQ(reply, c.reply) << c.what;
        EXPECT_FALSE(home.exists("morvelta/user/scott/html/" + name + ".html")) << c.what;
    }
    // The last column of the select list is still taken.
    std::string reply = vexotest::action_reply(
        server.block(report_block("last", {"repstyle=3", labels, "startbrk=1;1", "startfun=r_sum;3;1"})));
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    server.process().send_line("exit");
    EXPECT_TRUE(server.process().wait().exited);
}

// A saved definition carrying such a line fails the same way in the batch form.
TEST(HostileSettings, SavedDefinitionWithAWrappingBreakCountFailsInBatch) {
    TempHome home;
    home.add_demo_sqlite();
    {
        ReportServer server(home);
        server.start_reply();
        server.command("connect=scott/tiger");
        std::string saved = server.block({"report-start", "repdef=wrap",
                                          "startqry=select deptno, ename, sal from employees order by deptno",
                                          "startbrk=3;1;2147483647;2147483647", "report-end"});
        EXPECT_NE(saved.find("RDF Generated"), std::string::npos) << saved;
        server.command("exit");
    }
    auto run = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), "scott/tiger", "wrap.rpt", "nightly", "2"});
    EXPECT_TRUE(run.status.exited) << "signal " << run.status.signal;
    EXPECT_NE(run.out.find("VEXO-0375: Need at least one detail column for break report"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("htmlfile="), std::string::npos) << run.out;
}

}  // namespace
