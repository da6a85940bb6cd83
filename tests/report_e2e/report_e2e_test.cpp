// Reports through the real report server: a session on the demo SQLite
// database and on the PostgreSQL test cluster, checked against the figures
// each database computes itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::string all_pages(const TempHome& home, const std::string& folder) {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(home.file(folder)))
        if (f.path().extension() == ".html" || f.path().extension() == ".htm")
            all += home.read(folder + "/" + f.path().filename().string());
    return all;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Checks that every '|'-separated figure of every line of `figures` (one
// line per group, as the database computed them) stands in a page cell.
// Returns the number of lines checked.
int check_figures(const std::string& pages, const std::string& figures) {
    EXPECT_EQ(check_figures(pages, figures), 15);
    server.command("exit");
    vexotest::pg_exec("DROP TABLE " + table + ";");
}

}  // namespace

namespace {

TEST(ReportSession, SavedDefinitionRunsInTheBatchForm) {
    TempHome home;
    home.add_demo_sqlite();
    {
        ReportServer server(home);
        server.start_reply();
        server.command("connect=scott/tiger");
        std::string saved = server.block({"report-start", "repdef=bydept",
                                          "startqry=select deptno, ename, sal from employees order by deptno, ename",
                                          "startbrk=1;1", "startfun=r_sum;3;1;r_sum;3;0", "report-end"});
        EXPECT_NE(saved.find("RDF Generated"), std::string::npos) << saved;
        server.command("exit");
    }
    auto run = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {home.path(), "scott/tiger", "bydept.rpt", "nightly", "2"});
    EXPECT_NE(run.out.find("Schedule job ran successfully"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("tiger"), std::string::npos) << "the password is never echoed";
    size_t at = run.out.find("htmlfile=");
    ASSERT_NE(at, std::string::npos) << run.out;
    std::string link = run.out.substr(at, run.out.find('\n', at) - at);
    std::string rel = link.substr(link.find("morvelta/"));
    std::string page = home.read(rel);
    EXPECT_NE(page.find(">8750.00<"), std::string::npos) << "department 10's sum";
    EXPECT_NE(page.find(">29025.00<"), std::string::npos) << "the report sum";
}

}  // namespace

namespace {

TEST(ReportSession, PdfOutputKindWritesItsDefinitionAndReportsTheMissingOutputManager) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    std::string reply = server.block({"report-start", "repfile=pdf1", "startqry=select deptno, ename from employees",
                                      "out_type=7", "report-end"});
    // Never a success line while the output manager is missing.
    EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_NE(reply.find("Error: VEXO-"), std::string::npos) << reply;
    EXPECT_EQ(home.read("morvelta/user/scott/html/pdf1.rpt"),
              "report-start\nrepfile=pdf1\nstartqry=select deptno, ename from employees\nout_type=7\nreport-end\n"
              "collen=11;11;\n");
    EXPECT_TRUE(home.exists("morvelta/user/scott/html/pdf1.csv"));
    server.command("exit");
}

}  // namespace
