// Faults and hostile front ends through the real report server: failed
// re-runs, planted links, over-long lines, values holding line ends, a
// file-size limit, signals in the middle of a run, concurrent runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/server_driver.h"

namespace {

namespace fs = std::filesystem;
using vexotest::Process;
using vexotest::ReportServer;
using vexotest::TempHome;

const std::string kHtml = "morvelta/user/scott/html";

std::vector<std::string> block(const std::vector<std::string>& lines) {
    std::vector<std::string> b = {"report-start"};
    b.insert(b.end(), lines.begin(), lines.end());
    b.push_back("report-end");
    return b;
}

// Every file of a folder whose name starts with `prefix`, with its content.
std::map<std::string, std::string> files_of(const TempHome& home, const std::string& folder,
                                            const std::string& prefix) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(home.file(folder))) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out[name] = home.read(folder + "/" + name);
    }
    return out;
}

std::unique_ptr<ReportServer> connected(const TempHome& home) {
    auto server = std::make_unique<ReportServer>(home);
    server->start_reply();
    EXPECT_NE(server->command("connect=scott/tiger").find("Connected"), std::string::npos);
    return server;
}

// A run that fails before its first row leaves the previous output of the
// name as it was: page, further pages and CSV.
TEST(HostileFaults, FailedRerunLeavesThePreviousOutputWhole) {
    TempHome home;
    home.add_demo_sqlite();
    auto server = connected(home);
    const std::vector<std::string> good = {"repfile=keep", "startqry=select region, year, qty from sales order by 1, 2",
                                           "startbrk=1;1", "rowpages=100", "out_type=1"};
    std::string reply = vexotest::action_reply(server->block(block(good)));
    ASSERT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    const auto before = files_of(home, kHtml, "keep");
    ASSERT_GE(before.size(), 4u) << "first page, further pages and CSV";

    struct Failure {
        const char* what;
        std::vector<std::string> lines;
    };
    const Failure failures[] = {
        {"bad setting", {"repfile=keep", "startqry=select region, year, qty from sales", "numfmt=3;16;1;0", "out_type=1"}},
        {"too many break columns", {"repfile=keep", "startqry=select region, year, qty from sales", "startbrk=2;2;1",
                                    "out_type=1"}},
        {"SQL error", {"repfile=keep", "startqry=select nosuch from sales", "out_type=1"}},
        {"error on the first row",
         {"repfile=keep", "startqry=select region from sales where abs(-9223372036854775807 - 1) > 0", "out_type=1"}},
        {"list style", {"repfile=keep", "repstyle=2", "startqry=select nosuch from sales", "out_type=1"}},
        {"drill style", {"repfile=keep", "repstyle=4", "startbrk=1;1", "startqry=select nosuch from sales"}},
    };
    for (const Failure& f : failures) {
        reply = vexotest::action_reply(server->block(block(f.lines)));
        // (an SQL error has its own page in the shared tmp folder)
        EXPECT_EQ(reply.find("/user/scott/html/keep"), std::string::npos) << f.what << ": " << reply;
        EXPECT_EQ(files_of(home, kHtml, "keep"), before) << f.what;
    }
    server->process().send_line("exit");
}

// Every other runner (drill, drill chart, master/detail, level styles and the
// list layouts) also finds a bad setting before it opens a page or the CSV
// copy: the previous page and CSV of the name are left as they were.
TEST(HostileFaults, FailedRerunOfEachRunnerLeavesThePreviousOutputWhole) {
    TempHome home;
    home.add_demo_sqlite();
    home.write(kHtml + "/keep.html", "the previous page\n");
    home.write(kHtml + "/keep.csv", "the previous,CSV\n");
    const auto before = files_of(home, kHtml, "keep");
    auto server = connected(home);

    const std::string three = "startqry=select region, year, qty from sales order by 1, 2";
    const std::string labels = "startcol=Region;Year;Qty";
    const std::string misplaced = "Error: VEXO-1336: Misplaced operator before operator; Invalid output\n";
    struct Failure {
        const char* what;
        std::vector<std::string> lines;
        std::string reply;
    };
    const Failure failures[] = {
        {"drill: formula", {"repstyle=5", three, labels, "startbrk=1;1", "startfun=r_formula=r_sum3*/2;3;1"},
         misplaced},
        {"drill: report formula beside level summaries",
         {"repstyle=5", three, labels, "startbrk=1;1", "startfun=r_sum;3;1;r_count;3;1;r_formula=r_sum3*/2;3;0"},
         misplaced},
        {"master/detail: formula",
         {"repstyle=3", three, labels, "startbrk=1;1", "startfun=r_formula=r_sum3*/2;3;1"}, misplaced},
        {"master/detail: report formula",
         {"repstyle=4", three, labels, "startbrk=1;1", "startfun=r_formula=(r_sum3;3;0"},
         "Error: VEXO-1340: Missing right parentheses; Invalid output\n"},
        {"level styles: drill level formula",
         {"repstyle=12", "substyle=1;2|3", three, labels, "startbrk=2;1;1", "startfun=r_formula=r_sum3*/2;3;1"},
         misplaced},
        {"level styles: level-style formula",
         {"repstyle=12", "substyle=1;2|0", three, labels, "startbrk=2;1;1", "startfun=r_formula=r_sum3*/2;3;2"},
         misplaced},
        {"drill chart: measure", {"repstyle=6", three, labels, "startbrk=1;1", "startfun=r_avg;3;1"},
         "Error: VEXO-0606: Drill chart measures must be Sum, Count or Distinct count\n"},
        {"drill chart: no measure", {"repstyle=6", three, labels, "startbrk=2;1;1", "startfun=r_sum;3;1"},
         "Error: VEXO-0607: Drill chart has no measure at its last break level\n"},
        {"drill chart: no row",
         {"repstyle=6", "startqry=select region, year, qty from sales where qty < 0", labels, "startbrk=1;1",
          "startfun=r_sum;3;1"},
         "Error: VEXO-0384: Query returns no row, can't generate chart\n"},
        {"records: no labels", {"repstyle=2", three}, "Error: VEXO-0318: Internal error, Column alias is not defined\n"},
        {"records with breaks: bad breaks", {"repstyle=11", three, labels, "startbrk=1;0"},
         "Error: VEXO-1615: Internal error,  break columns contain zero or negative column value\n"},
        {"tabular: formula", {three, "startbrk=1;1", "startfun=r_formula=r_sum3*/2;3;1"}, misplaced},
        {"tabular: formula the evaluator gives no message of its own",
         {three, "startbrk=1;1", "startfun=r_formula=.5*r_sum3;3;1"},
         "Error: VEXO-1632: Internal error: formula Summary function error: .5*r_sum3\n"},
    };
    for (const Failure& f : failures) {
        std::vector<std::string> lines = {"repfile=keep", "out_type=1"};
        lines.insert(lines.end(), f.lines.begin(), f.lines.end());
        std::string reply = vexotest::action_reply(server->block(block(lines)));
        EXPECT_EQ(reply, f.reply) << f.what;
        const auto after = files_of(home, kHtml, "keep");
        EXPECT_TRUE(after == before) << f.what << ": " << after.size() << " files, keep.html now "
                                     << (after.count("keep.html") ? after.at("keep.html").size() : 0) << " bytes";
        // each case starts from the planted output
        for (const auto& e : fs::directory_iterator(home.file(kHtml)))
            if (e.path().filename().string().rfind("keep", 0) == 0) fs::remove_all(e.path());
        for (const auto& [name, content] : before) home.write(kHtml + "/" + name, content);
    }
    server->process().send_line("exit");
}

// The cached-data export follows the same order: settings, statement and
// first row before its CSV file is opened, so a failing re-run leaves the
// previous export (CSV, definition and Java report page) whole.
TEST(HostileFaults, FailedExportRerunLeavesThePreviousExportWhole) {
    TempHome home;
    home.add_demo_sqlite();
    auto server = connected(home);
    std::string reply = vexotest::action_reply(server->block(
        block({"repfile=keep", "startqry=select region, year, qty from sales order by 1, 2", "out_type=5"})));
    ASSERT_NE(reply.find("keep.html"), std::string::npos) << reply;
    const auto before = files_of(home, kHtml, "keep");
    ASSERT_EQ(before.size(), 3u) << "CSV, definition and page";

    struct Failure {
        const char* what;
        const char* query;
        const char* setting;
    };
    const Failure failures[] = {
        {"bad setting", "select region, year, qty from sales", "numfmt=3;16;1;0"},
        {"SQL error", "select nosuch from sales", ""},
        // SQLite reports this one on the first fetch, not when the statement runs.
        {"error on the first row", "select region from sales where abs(-9223372036854775807 - 1) > 0", ""},
    };
    for (const Failure& f : failures) {
        std::vector<std::string> lines = {"repfile=keep", std::string("startqry=") + f.query, "out_type=5"};
        if (*f.setting) lines.push_back(f.setting);
        reply = vexotest::action_reply(server->block(block(lines)));
        EXPECT_EQ(reply.find("/user/scott/html/keep"), std::string::npos) << f.what << ": " << reply;
        EXPECT_EQ(files_of(home, kHtml, "keep"), before) << f.what;
    }
    server->process().send_line("exit");
}

// A presentation whose owner was emptied ("setuser=" with a blank) is
// refused by the name check instead of writing through a page never opened.
TEST(HostileFaults, CompoundWithoutAnOwnerIsRefused) {
    TempHome home;
    home.add_demo_sqlite();
    auto server = connected(home);
    std::string reply = vexotest::action_reply(server->block(
        {"com-start", "repfile=f0", "startqry=select region from sales", "setuser= ", "com-end"}));
    EXPECT_EQ(reply, "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n");
    EXPECT_EQ(server->command("getdbtype"), "db=ORACLE\n" + std::string(ReportServer::kPrompt));
    server->process().send_line("exit");
}

// A link planted under a page or CSV name is never followed: the run fails
// and the file it points to is left alone.
TEST(HostileFaults, PlantedLinksAreNotFollowed) {
    for (const char* planted : {"link.html", "link.csv"}) {
        SCOPED_TRACE(planted);
        TempHome home;
        home.add_demo_sqlite();
        home.write("victim.txt", "keep me\n");
        fs::create_directories(home.file(kHtml));
        fs::create_symlink(home.file("victim.txt"), home.file(kHtml + "/" + planted));
        auto server = connected(home);
        std::string reply = vexotest::action_reply(
            server->block(block({"repfile=link", "startqry=select empno from employees", "out_type=1"})));
        EXPECT_EQ(reply, "Error: VEXO-0738: Can't open chart html file\n");
        EXPECT_EQ(home.read("victim.txt"), "keep me\n");
        server->process().send_line("exit");
    }
}

// The tail of an over-long line never runs as a command of its own.
TEST(HostileFaults, OverlongSettingCannotSmuggleACommand) {
    TempHome home;
    home.add_demo_sqlite();
    auto server = connected(home);
    std::string saved = server->block(block({"repdef=keep", "startqry=select empno from employees"}));
    ASSERT_NE(saved.find("RDF Generated"), std::string::npos) << saved;
    ASSERT_TRUE(home.exists("morvelta/user/scott/rpt/keep.rpt"));
    const std::string smuggled = "description=" + std::string(98303 - 12, 'd') + "del=keep.rpt";
    std::string reply =
        vexotest::action_reply(server->block(block({"repfile=x", "startqry=select empno from employees", smuggled})));
    EXPECT_EQ(reply, "Error: Line too long, only handle upto 98303 bytes\n");
    EXPECT_TRUE(home.exists("morvelta/user/scott/rpt/keep.rpt"));
    server->process().send_line("exit");
}

// Database values holding line ends cannot end a reply line: no forged
// "htmlfile=" line, no forged prompt.
TEST(HostileFaults, ValuesWithLineEndsCannotForgeReplyLines) {
    TempHome home;
    home.add_demo_sqlite();
    auto r = vexotest::run_program("/usr/bin/sqlite3",
                                   {home.file("demo.db"),
                                    "create table forged (v varchar(80)); insert into forged values "
                                    "('a' || char(10) || 'htmlfile=http://evil/x.html'), "
                                    "('b' || char(13) || char(10) || 'VEXOSQL> ');"});
    ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.out;
    auto server = connected(home);
    EXPECT_EQ(server->command("sql=select v from forged order by v"),
              "a htmlfile=http://evil/x.html;b  VEXOSQL> ;\n" + std::string(ReportServer::kPrompt));
    EXPECT_EQ(server->command("getdatalist=scott.forged.v"),
              "a htmlfile=http://evil/x.html;b  VEXOSQL> ;\n" + std::string(ReportServer::kPrompt));
    // An unknown command holding a carriage return is echoed on one line.
    EXPECT_EQ(server->command("zz\rhtmlfile=x"),
              "Error: VEXO-0214: Internal error, Unknown Command zz htmlfile=x\n" + std::string(ReportServer::kPrompt));
    server->process().send_line("exit");
}

// Over the file-size limit a page write fails with its message; the server
// lives on and announces nothing.
TEST(HostileFaults, FileSizeLimitFailsTheRunAndTheServerLivesOn) {
    TempHome home;
    home.add_demo_sqlite();
    Process p("/bin/sh", {"-c", "ulimit -f 64 && exec \"$0\" \"$1\"", vexotest::program_path("vexosql10s"),
                          "VEXOHOME=" + home.path()},
              {}, home.path());
    ASSERT_TRUE(p.read_until(ReportServer::kPrompt));
    p.send_line("connect=scott/tiger");
    ASSERT_TRUE(p.read_until(ReportServer::kPrompt));
    for (const std::string& line : block({"repfile=big", "rowpages=1000000", "out_type=1",
                                          "startqry=select a.sale_id, a.region, a.product, b.sale_id from sales a, "
                                          "sales b order by 1, 4"}))
        p.send_line(line);
    auto reply = p.read_until(ReportServer::kPrompt, std::chrono::seconds(60));
    ASSERT_TRUE(reply) << p.pending();
    std::string text = vexotest::action_reply(*reply);
    EXPECT_EQ(text, "Error: VEXO-0831: System error: File too large\n");
    p.send_line("getdbtype");
    auto next = p.read_until(ReportServer::kPrompt);
    ASSERT_TRUE(next) << "the server ended";
    EXPECT_EQ(*next, "db=ORACLE\n" + std::string(ReportServer::kPrompt));
    p.send_line("exit");
    EXPECT_TRUE(p.wait().exited);
}

// SIGTERM, SIGINT or SIGHUP two seconds into a long run ends the program:
// the running statement is interrupted, nothing is announced, status 0.
// The statements would run for many minutes; the wait below is far shorter.
struct LongRun {
    const char* name;
    bool postgres;
    std::string query;
    int signo;
};

TEST(HostileFaults, SignalInTheMiddleOfALongRunEndsTheProgram) {
    const LongRun runs[] = {
        {"runaway SQLite statement", false, "select count(*) from sales a, sales b, sales c, sales d", SIGTERM},
        {"rows streaming to pages", false, "select a.sale_id, b.sale_id from sales a, sales b, sales c", SIGINT},
        {"PostgreSQL statement", true, "select pg_sleep(600)", SIGTERM},
        {"PostgreSQL rows", true, "select a.x, b.x from generate_series(1, 100000) a(x), generate_series(1, 100000) b(x)",
         SIGHUP},
    };
    for (const LongRun& run : runs) {
        SCOPED_TRACE(run.name);
        TempHome home;
        home.add_demo_sqlite();
        std::string login = "scott/tiger";
        if (run.postgres) {
            auto cluster = vexotest::pg_cluster();
            ASSERT_TRUE(cluster) << "the PostgreSQL test cluster is not running";
            home.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" +
                                                  (*cluster)["PGPORT"] + " dbname=" + (*cluster)["PGDATABASE"] + "\n");
            login = (*cluster)["PGUSER"] + "/unused@pg";
        }
        ReportServer server(home);
        server.start_reply();
        ASSERT_NE(server.command("connect=" + login).find("Connected"), std::string::npos);
        // One page: a run of several pages announces its first page when the second begins.
        for (const std::string& line : block({"repfile=long", "out_type=1", "rowpages=1000000000",
                                              "startqry=" + run.query}))
            server.process().send_line(line);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        server.process().kill_with(run.signo);
        vexotest::ExitStatus st = server.process().wait(std::chrono::seconds(30));
        ASSERT_TRUE(st.exited) << "still running or killed: signal " << st.signal;
        EXPECT_EQ(st.code, 0);
        std::string rest = server.process().read_all(std::chrono::seconds(2));
        EXPECT_EQ(rest.find("htmlfile="), std::string::npos) << rest;
    }
}

// Four runs of one output name at once: each waits for the one before, and
// the output that stays is one run's rows, whole, in every page and the CSV.
TEST(HostileFaults, ConcurrentRunsOfOneOutputNeverMix) {
    TempHome home;
    home.add_demo_sqlite();
    const std::vector<std::string> markers = {"1111111", "2222222", "3333333", "4444444"};
    std::vector<std::unique_ptr<ReportServer>> servers;
    for (size_t i = 0; i < markers.size(); ++i) servers.push_back(connected(home));
    for (size_t i = 0; i < markers.size(); ++i)
        for (const std::string& line :
             block({"repfile=same", "rowpages=1000", "out_type=1",
                    "startqry=select " + markers[i] + " as run, a.sale_id, b.sale_id from sales a, sales b "
                    "where b.sale_id <= 20 order by 2, 3"}))
            servers[i]->process().send_line(line);
    for (auto& server : servers) {
        auto reply = server->process().read_until(ReportServer::kPrompt, std::chrono::seconds(120));
        ASSERT_TRUE(reply) << server->process().pending();
        EXPECT_NE(reply->find("same.html"), std::string::npos) << *reply;
    }
    // Every page and the CSV hold the rows of one run, the same run.
    std::set<std::string> seen;
    for (const auto& [name, content] : files_of(home, kHtml, "same"))
        for (const std::string& marker : markers)
            if (content.find(marker) != std::string::npos) seen.insert(marker);
    EXPECT_EQ(seen.size(), 1u) << "rows of several runs in one output";
    std::string csv = home.read(kHtml + "/same.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 12001) << "a header line and every row once";
    for (auto& server : servers) server->process().send_line("exit");
}

}  // namespace
