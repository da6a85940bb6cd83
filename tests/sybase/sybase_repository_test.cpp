// The repository through vexosybs: its own connection to the repository
// server (user/password@server[.database]), statements with their values as
// quoted literals, changes inside "begin tran" / "commit tran" with a failed
// unit rolled back whole, rows read one at a time, and the replies that
// differ from the release-7 build.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/repository_fixture.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::Repository;
using vexotest::RepoBackend;
using vexotest::TempHome;

class SybaseRepository : public ::testing::TestWithParam<RepoBackend> {
protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        home_->add_demo_sqlite();
        repo_ = std::make_unique<Repository>(*home_, GetParam());
        ASSERT_TRUE(repo_->ready());
        server_ = std::make_unique<ReportServer>(*home_, "vexosybs");
        server_->start_reply();
    }
    std::string cmd(const std::string& line) {
        std::string reply = server_->command(line);
        const std::string& prompt = ReportServer::kPrompt;
        if (reply.size() >= prompt.size() && reply.compare(reply.size() - prompt.size(), prompt.size(), prompt) == 0)
            reply.resize(reply.size() - prompt.size());
        else
            ADD_FAILURE() << "no prompt after " << line << ": " << reply;
        return reply;
    }
    void connect() {
        ASSERT_EQ(cmd("connect=scott/tiger@default"), "Connected\n");
        ASSERT_EQ(cmd("UMconn"), "Connected\n");
    }
    std::string sql(const std::string& statements) { return repo_->sql(statements); }
    // The repository login with another server part.
    std::string login_at(const std::string& server_part) const {
        const std::string& l = repo_->login();
        return l.substr(0, l.find('@') + 1) + server_part;
    }

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<Repository> repo_;
    std::unique_ptr<ReportServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Backends, SybaseRepository, ::testing::Values(RepoBackend::sqlite, RepoBackend::postgresql),
                         [](const auto& info) { return std::string(vexotest::backend_name(info.param)); });

TEST_P(SybaseRepository, ConnectFormsAndFailureLines) {
    const std::string not_plain = "Database name is not a plain name";
    struct Case {
        std::string login;  // as the password file holds it
        std::string reply;
    } cases[] = {
        {repo_->login(), "Connected\n"},
        {login_at("repo.master"), "Connected\n"},
        {login_at("repo.a-b"),
         "Error: (UMConn)" + not_plain + "\nError: Connection Failed\nError: (UMConn)" + not_plain + "\n"},
        {login_at("").substr(0, login_at("").size() - 1), "Error: Data Source not found\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(repo_->write_password_file(c.login), "") << c.login;
        EXPECT_EQ(cmd("UMconn"), c.reply) << c.login;
    }
    // A database the server does not have: the server's message, tagged.
    ASSERT_EQ(repo_->write_password_file(login_at("repo.nosuch")), "");
    const std::string missing = "Error:SRVLIB:number(911)line(1):Attempt to locate entry in sysdatabases for database "
                                "'nosuch' by name failed - no entry found under that name.";
    EXPECT_EQ(cmd("UMconn"),
              "Error: (UMConn)" + missing + "\nError: Connection Failed\nError: (UMConn)" + missing + "\n");
    // A server the map does not name fails at the connect step.
    ASSERT_EQ(repo_->write_password_file(login_at("elsewhere")), "");
    std::string reply = cmd("UMconn");
    EXPECT_EQ(reply.rfind("Error: ct_connect failed(rc=0)(UMConn): Error:CTLIB:number(5)", 0), 0u) << reply;
    EXPECT_NE(reply.find("\nError: Connection Failed\nError: (UMConn)Error:CTLIB:number(5)"), std::string::npos)
        << reply;
    EXPECT_EQ(cmd("UMgroup"), "Error: VEXO-0185: Database is not connected yet(get_command)\n");
    ASSERT_EQ(cmd("connect=scott/tiger@default"), "Connected\n");
    EXPECT_EQ(cmd("UMgroup"), "Error: UM not yet connected\n");
}

TEST_P(SybaseRepository, HostileValuesAreStoredAsGiven) {
    connect();
    // Arguments are split at ";": the name carries every other character.
    const std::string name = "o'brien') OR ('1'='1 --";
    EXPECT_EQ(cmd("UMcu=u1;" + name + ";p'w;first;Full \"Name\""), "");
    EXPECT_EQ(cmd("UMcu=u2;42"), "");  // a number as a name stays a text
    EXPECT_EQ(cmd("UMcg=g1;st'aff"), "");
    EXPECT_EQ(cmd("UMaug=" + name + ";st'aff"), "");
    EXPECT_EQ(sql("SELECT ID, NAME, PASSWORD, DESCRIPTION, FULLNAME FROM KVRPUSERS ORDER BY ID;"),
              "u1|" + name + "|p'w|first|Full \"Name\"\nu2|42|||\n");
    EXPECT_EQ(cmd("UMug=st'aff"), name + ";\n");
    EXPECT_EQ(cmd("UM1u=42"), "||;\n");
    // Values longer than 255 bytes come back cut, on a whole character.
    sql("INSERT INTO KVRPFILES (NAME, USERNAME) VALUES ('" + std::string(254, 'f') + "\xc3\xa9" + "g', 'long');");
    EXPECT_EQ(cmd("UMldf=long"), std::string(254, 'f') + "|||;\n");
}

TEST_P(SybaseRepository, FailedUnitsAreRolledBackWhole) {
    connect();
    // The third sub-command fails: the rows of the first two go too.
    EXPECT_EQ(cmd("UMcomb=UMcu=u1;ann~UMcg=g1;grp~UMaug=nobody;grp~UMcu=u2;ben~"),
              "Error: VEXO-1509: Unable to add user's group: grp. Reason: \n");
    EXPECT_EQ(cmd("UMcomb=UMcu=u1;ann~UMxx=1;"), "Error: VEXO-1504: Unable to complete combine command: UMxx=1.\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPUSERS;"), "0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPGROUPS;"), "0\n");
    // A failing statement inside the unit (a duplicate key) undoes it too,
    // and the connection goes on.
    EXPECT_EQ(cmd("UMcu=u9;zed"), "");
    std::string dup = cmd("UMcomb=UMcu=u1;ann~UMcu=u9;again~");
    EXPECT_EQ(dup.rfind("Error: VEXO-1514: Unable to create user: again. Reason: Error:SRVLIB:number(", 0), 0u) << dup;
    EXPECT_EQ(sql("SELECT ID FROM KVRPUSERS ORDER BY ID;"), "u9\n");
    EXPECT_EQ(cmd("UMcomb=UMcu=u1;ann;~UMcg=g1;grp~UMaug=ann;grp;~UMegd=grp;Group one~"), "");
    EXPECT_EQ(cmd("UMug=grp"), "ann;\n");
    EXPECT_EQ(cmd("UM1g=grp"), "Group one;\n");

    // Sub-groups: the messages of this build.
    EXPECT_EQ(cmd("UMcg=g2;sub"), "");
    EXPECT_EQ(cmd("UMagg=grp;zzz"),
              "Error: VEXO-1522: Unable to add group's sub-group: zzz Reason: input data errors\n");
    EXPECT_EQ(cmd("UMagg=grp;sub"), "");
    EXPECT_EQ(cmd("UMagg=sub;grp"),
              "Error: VEXO-1523: Unable to add sub to grp; Reason: Cyclical group hierarchy not allowed\n");
    EXPECT_EQ(sql("SELECT UMUSERID, UMUSERGROUPID FROM KVRPUSERGROUPS ORDER BY 1, 2;"), "g1|g2\nu1|g1\n");
}

TEST_P(SybaseRepository, EmptyPasswordsAndCommandsOfThisBuild) {
    sql("INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (1, 'adm', '');\n"
        "INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (2, 'nul', NULL);\n"
        "INSERT INTO RPGROUP VALUES (11, 'Administrators');\n"
        "INSERT INTO RPGROUPRPUSER VALUES (11, 1);\n"
        "INSERT INTO RPGROUPRPUSER VALUES (11, 2);\n");
    connect();
    EXPECT_EQ(cmd("UMver=adm/"), "1\n");
    EXPECT_EQ(cmd("UMver=nul/"), "0\n");
    EXPECT_EQ(cmd("UMver=adm/x"), "0\n");
    // Query replies: each row as read, the empty forms without rows.
    EXPECT_EQ(cmd("UMpggs=nobody"), "|;\n");
    EXPECT_EQ(cmd("UMds"), "|||;\n");
    // Commands this build does not have.
    EXPECT_EQ(cmd("UMlufp=ann;1;x"), "Error: VEXO-0214: Internal error, Unknown Command UMlufp=ann;1;x\n");
}

// Registrations: a new id is probed until free; a missing owner or data
// object takes the failure path of this build (the look-up finds no row).
TEST_P(SybaseRepository, RegistrationsFindFreeIdsAndRefuseUnknownNames) {
    connect();
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'u1');\n"
        "INSERT INTO DATAOBJ VALUES (7, 'sales', 'sql', NULL);\n");
    EXPECT_EQ(cmd("UMidf=u1/Report/Static/r.html;u1;first;2004/01/31 13:45;"), "1\n");
    std::string row = sql("SELECT ID, NAME, TYPE, DESCRIPTION, MODIFIED, RPUSER_ FROM PRES;");
    EXPECT_EQ(row.substr(row.find('|')), "|r.html|srpt|first|200401311345|1\n");
    EXPECT_EQ(cmd("UMidf=u1/Report/Static/r.html;u1;second;2004/02/01 10:00;"), "1\n");
    EXPECT_EQ(sql("SELECT COUNT(*), MAX(DESCRIPTION) FROM PRES;"), "1|second\n");
    EXPECT_EQ(cmd("UMidf=u1/Report/Dynamic/q.rpt;u1;;2004/01/31 13:45;sales"), "1\n");
    EXPECT_EQ(sql("SELECT NAME, TYPE, DATAOBJ_ FROM VISOBJECT;"), "q.rpt|rpt|7\n");
    EXPECT_EQ(cmd("UMidf=u1/Report/Static/r.html;ghost;;;"), "Error: \n0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM PRES;"), "1\n");
    // Files found on disk are registered once.
    home_->write("morvelta/user/u1/rpt/q.rpt", "report-start\n");
    EXPECT_EQ(cmd("UMindf=u1/Report/Dynamic/q.rpt"), "1\n");
    EXPECT_EQ(cmd("UMindf=u1/Report/Dynamic/q.rpt"), "1\n");
    EXPECT_EQ(sql("SELECT NAME, USERNAME FROM KVRPFILES;"), "u1/Report/Dynamic/q.rpt|u1\n");
}

}  // namespace
