// The listings while the repository connection is open: definitions and
// outputs come from the repository tables, the administrator's folders
// still from the file system. SQLite and PostgreSQL repositories.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/repository_fixture.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::Repository;
using vexotest::RepoBackend;
using vexotest::TempHome;

class RepositoryListings : public ::testing::TestWithParam<RepoBackend> {
protected:
    void SetUp() override {
        home.add_demo_sqlite();
        repo = std::make_unique<Repository>(home, GetParam());
        ASSERT_TRUE(repo->ready());
        server = std::make_unique<ReportServer>(home, "vexosql10s", std::map<std::string, std::string>{{"TZ", "UTC"}});
        server->start_reply();
        ASSERT_EQ(cmd("connect=scott/tiger"), "Connected\n");
        ASSERT_EQ(cmd("UMconn"), "Connected\n");
    }
    void TearDown() override {
        if (server) server->command("exit");
    }
    std::string cmd(const std::string& line) {
        std::string reply = server->command(line);
        const std::string prompt = ReportServer::kPrompt;
        if (reply.size() < prompt.size() || reply.compare(reply.size() - prompt.size(), prompt.size(), prompt) != 0)
            return "<no prompt>" + reply;
        return reply.substr(0, reply.size() - prompt.size());
    }

    TempHome home;
    std::unique_ptr<Repository> repo;
    std::unique_ptr<ReportServer> server;
};

INSTANTIATE_TEST_SUITE_P(Backends, RepositoryListings,
                         ::testing::Values(RepoBackend::sqlite, RepoBackend::postgresql),
                         [](const auto& info) { return std::string(vexotest::backend_name(info.param)); });

TEST_P(RepositoryListings, DefinitionsAndOutputsComeFromTheRepository) {
    repo->sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'scott');\n"
              "INSERT INTO RPUSER (ID, NAME) VALUES (2, 'adams');\n"
              "INSERT INTO VISOBJECT VALUES (200, 'q.rpt', 'rpt', NULL, '200001010000', 1, NULL);\n"
              "INSERT INTO VISOBJECT VALUES (201, 'p.par', 'par', NULL, '201107040805', 1, NULL);\n"
              "INSERT INTO VISOBJECT VALUES (202, 'theirs.rpt', 'rpt', NULL, '200001010000', 2, NULL);\n"
              "INSERT INTO PRES VALUES (100, 's.html', 'srpt', 'static one', '200401311345', 1);\n"
              "INSERT INTO PRES VALUES (101, 'n.ntr', 'ntr', NULL, '200401311345', 1);\n"
              "INSERT INTO PRES VALUES (103, 's__1.htm', 'srpt', NULL, '200401311345', 1);\n"
              "INSERT INTO CHILD VALUES (102, 'p1.html', 'crpt', NULL, '200402010000', 1, 'n.ntr', 101);\n");
    // Files in the folders that the repository does not hold are not listed.
    home.write("morvelta/user/scott/rpt/files_only.rpt", "x");
    home.write("morvelta/templates/t.html", "x");

    // Two passes, each answered by the repository with its own line end.
    EXPECT_EQ(cmd("all-nt-rpt"), "q.rpt;\n;\n");
    EXPECT_EQ(cmd("all-rpt"), "2000/01/01 00:00|q.rpt;\n;\n");
    EXPECT_EQ(cmd("all-par"), "2011/07/04 08:05|p.par;\n");
    EXPECT_EQ(cmd("all-nt-cht"), ";\n");
    EXPECT_EQ(cmd("all-htmlreport"),
              "2004/01/31 13:45|n.ntr;2004/01/31 13:45|s.html;2004/01/31 13:45|s__1.htm;\n");
    EXPECT_EQ(cmd("getchild=scott/html/n.ntr"), "2004/02/01 00:00|p1.html;\n");
    // The administrator's folders are still read from the file system.
    EXPECT_EQ(cmd("templatelist"), "t.html;");

    // The index page: the repository's results, without further pages.
    std::string reply = cmd("all-htmlpage");
    size_t at = reply.find("morvelta/tmp/");
    ASSERT_NE(at, std::string::npos) << reply;
    std::string page = home.read(reply.substr(at, reply.find('\n', at) - at));
    EXPECT_NE(page.find(">s.html</A>"), std::string::npos) << page;
    EXPECT_NE(page.find(">n.ntr</A>"), std::string::npos) << page;
    EXPECT_EQ(page.find("s__1.htm"), std::string::npos) << page;
}

}  // namespace
