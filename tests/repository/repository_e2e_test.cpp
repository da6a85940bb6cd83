// The repository through the real report server, on a SQLite repository
// and on a database of the PostgreSQL test cluster, both installed from the
// install step, with server/vexopw written by the vexopw tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/cookie_cipher.h"
#include "support/repository_fixture.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::Repository;
using vexotest::RepoBackend;
using vexotest::TempHome;

// Marks the end of a server reply. cmd() cuts it off, so the expected texts in the tests hold the
// answer alone, and a command that answers nothing compares equal to "".
const std::string kPrompt = ReportServer::kPrompt;

// Ties together a home, a repository installed in it and a server running on it, once for each
// backend. Tests talk to the server through cmd() and look at or seed the repository tables
// through sql(), which does not pass through the server. What a command reports and what it stored
// are thus checked separately.
class RepoE2E : public ::testing::TestWithParam<RepoBackend> {
protected:
    void SetUp() override { start(""); }

    // A new home with `config` lines, the demo report database, the
    // repository and a running server.
    void start(const std::string& config) {
        // The server and the repository were built on the old home, so they go before it is
        // replaced. SetUp has already run start("") when a test calls this with its own settings,
        // and that test begins again with an empty repository.
        server_.reset();
        repo_.reset();
        home_ = std::make_unique<TempHome>(config);
        home_->add_demo_sqlite();
        repo_ = std::make_unique<Repository>(*home_, GetParam());
        // A fatal failure here during SetUp keeps the test body from running.
        ASSERT_TRUE(repo_->ready());
        restart();
    }
    void restart() {
        // The old server must be gone before the new one is made; a plain assignment would build
        // the new one first. The home and the repository rows stay, while both connections have to
        // be opened again.
        server_.reset();
        server_ = std::make_unique<ReportServer>(*home_);
        server_->start_reply();
    }
    // The reply to one line, without the prompt that ends it.
    std::string cmd(const std::string& line) {
        std::string reply = server_->command(line);
        // The prompt is matched at the very end, so the same text inside an answer would stay.
        // Without it the reply is returned uncut, and the failure message adds what the process
        // still had pending.
        if (reply.size() >= kPrompt.size() && reply.compare(reply.size() - kPrompt.size(), kPrompt.size(), kPrompt) == 0)
            reply.resize(reply.size() - kPrompt.size());
        else
            ADD_FAILURE() << "no prompt after " << line << ": " << reply << server_->process().pending();
        return reply;
    }
    // Report connection and repository connection.
    void connect() {
        // UMconn alone is not enough for most tests: commands such as UMgroup are refused until
        // the report connection is open too.
        ASSERT_EQ(cmd("connect=scott/tiger"), "Connected\n");
        ASSERT_EQ(cmd("UMconn"), "Connected\n");
    }
    std::string sql(const std::string& statements) { return repo_->sql(statements); }
    // The one value a query returns.
    std::string value(const std::string& query) {
        std::string out = sql(query);
        // The client ends its output with a newline, which has to go before the value is put into
        // a command or cut into parts. An empty result stays empty.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Members are destroyed from the last to the first, so the server ends before the repository,
    // and the repository before the home. Keep this order.
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<Repository> repo_;
    std::unique_ptr<ReportServer> server_;
};

INSTANTIATE_TEST_SUITE_P(Backends, RepoE2E, ::testing::Values(RepoBackend::sqlite, RepoBackend::postgresql),
                         [](const auto& info) { return std::string(vexotest::backend_name(info.param)); });

// A login cookie of `text` under the test configuration's key.
std::string cookie(const std::string& text) {
    CookieContext cc;
    // EXPECT is used because the ASSERT macros cannot stand in a function that returns a value.
    EXPECT_EQ(cookie_set_key(&cc, "0123456789ABCDEF"), 0);
    std::string out;
    cookie_create(&cc, text, out);
    return out;
}

TEST_P(RepoE2E, ConnectAndTheReportConnectionGate) {
    const std::string refused = "Error: VEXO-0185: Database is not connected yet(get_command)\n";
    EXPECT_EQ(cmd("UMgroup"), refused);
    EXPECT_EQ(cmd("UMconn"), "Connected\n");  // accepted before a report connection
    // UMver passes the gate that stops UMgroup on the next line; the unknown user x is simply
    // answered with 0.
    EXPECT_EQ(cmd("UMver=x/y"), "0\n");
    EXPECT_EQ(cmd("UMgroup"), refused);
    // Sent past cmd(): the test waits for the prompt and leaves the reply text unchecked.
    server_->process().send_line("setuser=alice");
    ASSERT_TRUE(server_->process().read_until("\nVEXOSQL>"));
    EXPECT_EQ(cmd("UMuser"), refused);  // a named user is not enough
    EXPECT_EQ(cmd("connect=scott/tiger"), "Connected\n");
    // The empty list, which shows that the gate has opened: the same command was refused twice
    // above.
    EXPECT_EQ(cmd("UMgroup"), ";\n");

    // A server whose repository connection is not open.
    restart();
    // The new server has the report connection only. Listing commands now answer with the error
    // alone, while UMdu still adds its count and UMlufp goes on to its own user error.
    ASSERT_EQ(cmd("connect=scott/tiger"), "Connected\n");
    EXPECT_EQ(cmd("UMgroup"), "Error: UM not yet connected\n");
    EXPECT_EQ(cmd("UMdu=x"), "Error: UM not yet connected\n0\n");
    EXPECT_EQ(cmd("UMlufp=ann;1;x"), "Error: UM not yet connected\nError: UMlufp command error, user undefined\n");

    // A wrong login: a wrong password, or on the cluster an unknown role.
    ASSERT_EQ(repo_->write_password_file(GetParam() == RepoBackend::sqlite ? "repoadmin/wrong@repo"
                                                                           : "no_such_role/x@repo"),
              "");
    EXPECT_EQ(cmd("UMconn"), "Error: Connection Failed\n");
    // The failed attempt leaves the repository closed; nothing of it counts as a connection.
    EXPECT_EQ(cmd("UMgroup"), "Error: UM not yet connected\n");

    // A password file whose login has no separators.
    home_->write("server/vexopw", cookie("repoadmin") + "\n");
    EXPECT_EQ(cmd("UMconn"), "Error: VEXO-0701: Invalid User Information \nError: Connection Failed\n");

    // No password file.
    std::filesystem::remove(home_->file("server/vexopw"));
    EXPECT_EQ(cmd("UMconn"), "Error: VEXO-0700: decodelogin: unable to open file " + home_->path() +
                                 "/server/vexopw for read.\nError: Connection Failed\n");

    ASSERT_EQ(repo_->write_password_file(repo_->login()), "");
    // With a good file back in place the same server connects, so the failures before it left
    // nothing behind that blocks a later try.
    EXPECT_EQ(cmd("UMconn"), "Connected\n");
    EXPECT_EQ(cmd("UMgroup;"), ";\n");  // one trailing ";" is dropped
}

TEST_P(RepoE2E, QueryRunnerReplyForms) {
    connect();
    // A query without rows still answers with one row of empty fields. The number of "|" shows the
    // columns: none for one column, "|" for two, "||" for three and "|||" for four.
    EXPECT_EQ(cmd("UMuser"), ";\n");
    EXPECT_EQ(cmd("UMpggs=nobody"), "|;\n");
    EXPECT_EQ(cmd("UM1u=nobody"), "||;\n");
    EXPECT_EQ(cmd("UMds"), "|||;\n");
    EXPECT_EQ(cmd("UM1ds=nothing"), "|||;\n");

    std::string seed, expected;
    // Enough rows to go past a small fetch buffer. The names run from user1000 to user1119, all
    // with four digits, so sorting by name gives the order in which they are built here.
    for (int i = 0; i < 120; ++i) {
        std::string name = "user" + std::to_string(1000 + i);
        seed += "INSERT INTO RPUSER (ID, NAME) VALUES (" + std::to_string(i + 1) + ", '" + name + "');\n";
        expected += name + ";";
    }
    seed += "INSERT INTO RPUSER VALUES (500, 'long', 'pw', 'd');\n";
    seed += "INSERT INTO KVRPFILES (NAME, USERNAME) VALUES ('" + std::string(300, 'f') + "', 'long');\n";
    sql(seed);
    // "long" was inserted last but sorts before "user...", so the listing is ordered by name and
    // not by insertion.
    EXPECT_EQ(cmd("UMuser"), "long;" + expected + "\n");
    EXPECT_EQ(cmd("UM1u=long"), "pw||d;\n");
    EXPECT_EQ(cmd("UMldf=long"), std::string(255, 'f') + "|||;\n");  // values are cut at 255
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool starts(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

TEST_P(RepoE2E, UsersGroupsAndDataSources) {
    connect();
    // The values are id, name, password, description and full name. Those left out, as for bob and
    // cid, are stored empty, and a command that succeeds says nothing.
    EXPECT_EQ(cmd("UMcu=u1;alice;pw;first;Alice A"), "");
    EXPECT_EQ(cmd("UMcu=u2;bob"), "");
    EXPECT_EQ(cmd("UMcu=u3;cid"), "");
    EXPECT_EQ(cmd("UMcg=g1;staff;;Staff;"), "");
    EXPECT_EQ(cmd("UMcg=g2;admins"), "");
    EXPECT_EQ(sql("SELECT ID, NAME, PASSWORD, DESCRIPTION, FULLNAME FROM KVRPUSERS ORDER BY ID;"),
              "u1|alice|pw|first|Alice A\nu2|bob|||\nu3|cid|||\n");
    std::string dup = cmd("UMcu=u2;again");
    // Only the head is compared, because the reason that follows is the text of the database and
    // differs between the backends.
    EXPECT_TRUE(starts(dup, "Error: VEXO-1514: Unable to create user: again. Reason: DB-03006: ")) << dup;

    // Memberships; unknown names insert nothing.
    EXPECT_EQ(cmd("UMaug=alice;staff"), "");
    // A ";" after the last value does not count as a further, empty value.
    EXPECT_EQ(cmd("UMaug=bob;staff;"), "");
    EXPECT_EQ(cmd("UMug=staff"), "alice;bob;\n");
    EXPECT_EQ(cmd("UMaug=nobody;staff"),
              "Error: VEXO-1509: Unable to add user's group: staff. Reason: user nobody not found\n");
    EXPECT_EQ(cmd("UMaug=alice;nogroup"),
              "Error: VEXO-1509: Unable to add user's group: nogroup. Reason: group nogroup not found\n");
    EXPECT_EQ(cmd("UMaug=alice"), "Error: UMaug command error, missing values\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPUSERGROUPS;"), "2\n");

    // Edits; descriptions are cut to 50 characters.
    const std::string sixty(60, 'x');
    // Here the full name comes before the description, the other way round from UMcu.
    EXPECT_EQ(cmd("UMeu=alice;newpw;Alice B;" + sixty), "");
    EXPECT_EQ(sql("SELECT PASSWORD, FULLNAME, DESCRIPTION FROM KVRPUSERS WHERE ID = 'u1';"),
              "newpw|Alice B|" + std::string(50, 'x') + "\n");
    // UMeud answers with the number of rows changed, so an unknown user gives 0 and no error. UMeu
    // above is silent.
    EXPECT_EQ(cmd("UMeud=alice;d2"), "1\n");
    EXPECT_EQ(cmd("UMeud=nobody;d2"), "0\n");
    EXPECT_EQ(cmd("UMeud=alice"), "Error: UMeud command error, missing values\n");
    EXPECT_EQ(cmd("UMegd=staff;Team"), "");
    EXPECT_EQ(cmd("UMegd=staff"), "Error: UMegd command error, missing values\n");
    EXPECT_EQ(cmd("UM1g=staff"), "Team;\n");

    // Data sources of users, and the data sources themselves.
    EXPECT_EQ(cmd("UMadsu=alice;ds1"), "");
    // An unknown user is passed over without a message; the query below finds the row of alice
    // alone.
    EXPECT_EQ(cmd("UMadsu=nobody;ds1"), "");
    EXPECT_EQ(cmd("UMadsu=alice"), "Error: UMadsu command error, missing values\n");
    // The link holds the name of the data source, not its id d1, and can be made before the data
    // source exists.
    EXPECT_EQ(sql("SELECT UMUSERID, DMDBSOURCEID FROM KVRPUSERLOGINS;"), "u1|ds1\n");
    EXPECT_EQ(cmd("UMcds=d1;ds1;ORACLE"), "1\n");
    EXPECT_EQ(sql("SELECT * FROM KVRPDATASOURCES;"), "d1|ds1|ORACLE||||\n");
    EXPECT_EQ(cmd("UMeds=ds1;PG;usr;pw;conn"), "1\n");
    EXPECT_EQ(cmd("UMeds=none;PG"), "0\n");
    // The listing shows name, type, user and connection. The password set by UMeds is left out.
    EXPECT_EQ(cmd("UMds"), "ds1|PG|usr|conn;\n");

    // Groups in groups; member links of groups and users.
    EXPECT_EQ(cmd("UMagg=admins;staff"), "");
    // The first group becomes a member of the second, so cid now belongs to staff through admins.
    EXPECT_EQ(cmd("UMaug=cid;admins"), "");
    EXPECT_EQ(cmd("UMpggs=admins;staff"), "admins|staff;\n");
    // Direct memberships only: cid is listed under admins and not under staff, though admins lies
    // in staff.
    EXPECT_EQ(cmd("UMpugs=alice;bob;cid"), "alice|staff;bob|staff;cid|admins;\n");

    // Deleting users and groups removes their memberships both ways.
    EXPECT_EQ(cmd("UMdu=bob;;nobody"), "1\n");
    EXPECT_EQ(cmd("UMug=staff"), "alice;\n");
    EXPECT_EQ(cmd("UMdg=admins"), "1\n");
    // Deleting admins removed both the row that put cid into it and the row that put it into
    // staff. What is left is alice in staff.
    EXPECT_EQ(sql("SELECT UMUSERID, UMUSERGROUPID FROM KVRPUSERGROUPS;"), "u1|g1\n");
    EXPECT_EQ(sql("SELECT NAME FROM KVRPGROUPS;"), "staff\n");

    EXPECT_EQ(cmd("UMruds=alice;ds1"), "");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPUSERLOGINS;"), "0\n");
    EXPECT_EQ(cmd("UMadsu=alice;ds1"), "");
    // Deleting a data source also deletes the user links to it, which is why alice was linked
    // again just before.
    EXPECT_EQ(cmd("UMdds=ds1"), "1\n");
    EXPECT_EQ(cmd("UMds"), "|||;\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPUSERLOGINS;"), "0\n");
    EXPECT_EQ(cmd("UMrug=alice;staff"), "");
    EXPECT_EQ(cmd("UMug=staff"), ";\n");
}

TEST_P(RepoE2E, GroupCyclesAreRefused) {
    connect();
    // Id and name are the same here, so the raw rows read below can be compared with the commands
    // directly.
    for (const char* g : {"a", "b", "c"}) EXPECT_EQ(cmd(std::string("UMcg=") + g + ";" + g), "");
    EXPECT_EQ(cmd("UMagg=a;a"), "Error: VEXO-1516: Unable to add group's sub-group: a Reason: input data errors\n");
    EXPECT_EQ(cmd("UMagg=a;zzz"), "Error: VEXO-1516: Unable to add group's sub-group: zzz Reason: input data errors\n");
    EXPECT_EQ(cmd("UMagg=a"), "");  // not two items: nothing
    EXPECT_EQ(cmd("UMagg=a;b"), "");
    EXPECT_EQ(cmd("UMagg=b;c"), "");
    // a lies in b and b in c, so putting c into a would close a ring of three. The next command
    // tries the ring of two.
    EXPECT_EQ(cmd("UMagg=c;a"),
              "Error: VEXO-1517: Unable to add c to a; Reason: Cyclical group hierarchy not allowed\n");
    EXPECT_EQ(cmd("UMagg=b;a"),
              "Error: VEXO-1517: Unable to add b to a; Reason: Cyclical group hierarchy not allowed\n");
    // The repeated link passes the cycle check and is accepted, but the table keeps a single a|b
    // row.
    EXPECT_EQ(cmd("UMagg=a;b"), "");  // an existing link again: one row
    EXPECT_EQ(sql("SELECT UMUSERID, UMUSERGROUPID FROM KVRPUSERGROUPS ORDER BY 1;"), "a|b\nb|c\n");
    EXPECT_EQ(cmd("UMrgg=a;b"), "");
    EXPECT_EQ(cmd("UMrgg=a"), "Error: UMrug command error, missing values\n");
    EXPECT_EQ(sql("SELECT UMUSERID, UMUSERGROUPID FROM KVRPUSERGROUPS;"), "b|c\n");

    // Group x0 under 20 levels of containing groups, y0 under 21 (each level
    // two groups wide, both containing the level below).
    std::string seed = "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('new', 'new');\n";
    for (const char* p : {"x", "y"}) {
        // Both groups climb over the same kind of ladder and differ by one level, which puts them
        // on either side of the depth limit.
        int levels = p[0] == 'x' ? 20 : 21;
        seed += std::string("INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('") + p + "0', '" + p + "0');\n";
        for (int i = 1; i <= levels; ++i) {
            for (const char* side : {"l", "r"}) {
                std::string id = std::string(p) + std::to_string(i) + side;
                seed += "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('" + id + "', '" + id + "');\n";
                if (i == 1) {
                    seed += std::string("INSERT INTO KVRPUSERGROUPS VALUES ('") + p + "0', '" + id + "');\n";
                } else {
                    // Each group contains both groups of the level below: x2l holds x1l and x1r.
                    // From x0 to the top there are 2^20, about a million, different paths over
                    // only 41 groups, so a check that followed each path singly would not end in
                    // reasonable time.
                    for (const char* below : {"l", "r"})
                        seed += "INSERT INTO KVRPUSERGROUPS VALUES ('" + std::string(p) + std::to_string(i - 1) +
                                below + "', '" + id + "');\n";
                }
            }
        }
    }
    sql(seed);
    // The check climbs from the target group through the groups that contain it. 20 levels are
    // still walked to the end, so the link is made.
    EXPECT_EQ(cmd("UMagg=new;x0"), "");
    // No ring exists here, but 21 levels exceed the limit and get the same answer as a cycle.
    EXPECT_EQ(cmd("UMagg=new;y0"),
              "Error: VEXO-1517: Unable to add new to y0; Reason: Cyclical group hierarchy not allowed\n");
}

TEST_P(RepoE2E, CombineIsOneUnitOfWork) {
    connect();
    // The third command fails. The two before it are undone and the two after it leave nothing
    // either, as the counts below show.
    EXPECT_EQ(cmd("UMcomb=UMcu=u1;ann~UMcg=g1;grp~UMaug=nobody;grp~UMcu=u2;ben~UMaug=ann;grp~"),
              "Error: VEXO-1509: Unable to add user's group: grp. Reason: user nobody not found\n");
    // An unknown command fails the whole unit as well. The message quotes it without its trailing
    // ";".
    EXPECT_EQ(cmd("UMcomb=UMcu=u1;ann~UMxx=1;"), "Error: VEXO-1504: Unable to complete combine command: UMxx=1.\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPUSERS;"), "0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM KVRPGROUPS;"), "0\n");
    // u1 and g1 can be used again because the failed units left no rows. UMaug finds the user and
    // group created earlier in the same unit, so the commands see each other's work before it is
    // final.
    EXPECT_EQ(cmd("UMcomb=UMcu=u1;ann;~UMcg=g1;grp~UMaug=ann;grp;~UMegd=grp;Group one~"), "");
    EXPECT_EQ(cmd("UMug=grp"), "ann;\n");
    EXPECT_EQ(cmd("UM1g=grp"), "Group one;\n");
}

// Passwords stand in the repository and in the commands in their stored
// (login cookie) form.
TEST_P(RepoE2E, PasswordChecksByGroup) {
    const std::string pw = cookie("pw"), pp = cookie("pp");
    // One user for each case: a designer, an administrator without a password, a professional, and
    // a user in no group at all.
    sql("INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (1, 'des', '" + pw + "');\n"
        "INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (2, 'adm', NULL);\n"
        "INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (3, 'pro', '" + pp + "');\n"
        "INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (4, 'none', 'x');\n"
        "INSERT INTO RPGROUP VALUES (10, 'Designers');\n"
        "INSERT INTO RPGROUP VALUES (11, 'Administrators');\n"
        "INSERT INTO RPGROUP VALUES (12, 'Professionals');\n"
        "INSERT INTO RPGROUPRPUSER VALUES (10, 1);\n"
        "INSERT INTO RPGROUPRPUSER VALUES (11, 2);\n"
        "INSERT INTO RPGROUPRPUSER VALUES (12, 3);\n");
    EXPECT_EQ(cmd("UMver=des/" + pw), "Error: UM not yet connected\n0\n");
    // No report connection is open yet. The checks below work all the same, since UMver and UMver1
    // need the repository alone.
    ASSERT_EQ(cmd("UMconn"), "Connected\n");
    const std::pair<std::string, const char*> cases[] = {
        {"UMver=des/" + pw, "1\n"},  {"UMver=des/" + pp, "0\n"},  {"UMver=des/", "0\n"},
        {"UMver=adm/", "1\n"},       {"UMver=adm/" + pw, "0\n"},  {"UMver=pro/" + pp, "0\n"},
        {"UMver1=pro/" + pp, "1\n"}, {"UMver1=adm/", "1\n"},      {"UMver1=none/x", "0\n"},
        {"UMver=nobody/", "0\n"},    {"UMver=des", "Error: UMver missing password\n"},
        {"UMver1=des", "Error: UMver1 missing password\n"},
    };
    for (const auto& [line, answer] : cases) EXPECT_EQ(cmd(line), answer) << line;

    // A new repository password.
    ASSERT_EQ(cmd("connect=scott/tiger"), "Connected\n");
    EXPECT_EQ(cmd("UMeupw=des;" + pp), "1\n");
    EXPECT_EQ(cmd("UMeupw=nobody;" + pp), "0\n");
    EXPECT_EQ(cmd("UMeupw=des"), "Error: UMeup command error, missing values\n");
    EXPECT_EQ(cmd("UMver=des/" + pp), "1\n");
}

TEST_P(RepoE2E, GrantsRevokesAndRightLetters) {
    connect();
    // PRES holds results, CHILD the pages of an n-tier result and VISOBJECT the definitions. All
    // belong to u1, whose id 1 stands in each row, and page 102 points to its result 101.
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'u1');\n"
        "INSERT INTO RPUSER (ID, NAME) VALUES (2, 'u2');\n"
        "INSERT INTO RPGROUP VALUES (5, 'g');\n"
        "INSERT INTO PRES VALUES (100, 's.html', 'srpt', 'static one', '200401311345', 1);\n"
        "INSERT INTO PRES VALUES (101, 'n.ntr', 'ntr', NULL, '200401311345', 1);\n"
        "INSERT INTO CHILD VALUES (102, 'p1.html', 'crpt', NULL, '200402010000', 1, 'n', 101);\n"
        "INSERT INTO VISOBJECT VALUES (200, 'q.rpt', 'rpt', NULL, '200001010000', 1, NULL);\n");
    // The names the server uses for these rows: the owner, Static for results or Dynamic for
    // definitions, then the file. A page has the name of its result without ".ntr" as a folder in
    // between.
    const std::string s = "u1/Report/Static/s.html", q = "u1/Report/Dynamic/q.rpt",
                      page = "u1/Report/Static/n/p1.html";
    // Each item is file, right, kind and names, where kind "0" means users and "g" groups; the
    // last "g" is the name of the group. Right 1 is stored as "r", 3 as "p" and 4 as "rp". The
    // unknown user ghost gets no row and does not change the answer.
    EXPECT_EQ(cmd("UMgrf=" + s + "|1|0|u2;" + q + "|4|0|u2|ghost;" + page + "|3|g|g"), "1\n");
    EXPECT_EQ(sql("SELECT PID, CID, ATTRIBUTE FROM RPUSERPRES;"), "2|100|r\n");
    EXPECT_EQ(sql("SELECT PID, CID, ATTRIBUTE FROM RPUSERVISOBJECT;"), "2|200|rp\n");
    EXPECT_EQ(sql("SELECT PID, CID, ATTRIBUTE FROM RPGROUPCHILD;"), "5|102|p\n");
    // Turns the stored letters back into the number that was granted: "r" gives 1, "rp" 4, "p" 3,
    // and no row gives 0.
    EXPECT_EQ(cmd("UMuaf1=" + s + ";u2"), "1\n");
    EXPECT_EQ(cmd("UMuaf1=" + q + ";u2;ignored"), "4\n");
    EXPECT_EQ(cmd("UMgaf1=" + page + ";g"), "3\n");
    // u1 owns the file but has no grant row, and the answer looks at grants alone.
    EXPECT_EQ(cmd("UMuaf1=" + s + ";u1"), "0\n");
    EXPECT_EQ(cmd("UMuaf1=" + s), "Error: UMuaf1 command error, missing values\n");
    EXPECT_EQ(cmd("UMgaf1=" + s), "Error: UMgaf1 command error, missing values\n");

    // Listings by right: "%" lists definitions and results together.
    EXPECT_EQ(cmd("UMluf=u2;1;%"), q + "|2000/01/01 00:00;" + s + "|2004/01/31 13:45;\n");
    EXPECT_EQ(cmd("UMluf=u2;4;%"), q + "|2000/01/01 00:00;\n");
    EXPECT_EQ(cmd("UMluf=u2;2;%"), "|||;\n");
    EXPECT_EQ(cmd("UMluf=u2;9;%"), "|||;\n");
    EXPECT_EQ(cmd("UMluf=u2;1;" + s), s + "|2004/01/31 13:45;\n");
    // No row is named x.html, yet the page of the group is listed.
    EXPECT_EQ(cmd("UMlgf=g;3;u1/Report/Static/x.html"), page + "|2004/02/01 00:00;\n");
    EXPECT_EQ(cmd("UMluf=u2;1"), "Error: UMluf command error, missing values\n");
    EXPECT_EQ(cmd("UMlgf=g"), "Error: UMlgf command error, missing values\n");
    EXPECT_EQ(cmd("UMluf=ghost;1;%"), "Error: RPUSER ghost not found\n");

    // Details and file ids of numbered rows.
    EXPECT_EQ(cmd("UMsdf=" + s), s + "|static one|2004/01/31 13:45|;\n");
    EXPECT_EQ(cmd("UMsdf=" + q), "|||;\n");  // a definition without data object
    // Goes the other way: from a row number and a table back to the file name, with the folder of
    // the n-tier result put in for a page.
    EXPECT_EQ(cmd("UMcfd=100;PRES"), s + "\n");
    EXPECT_EQ(cmd("UMcfd=102;CHILD"), page + "\n");
    EXPECT_EQ(cmd("UMcfd=999;PRES"), "Error: PRES Fileid 999 not found.\n");
    // The table name comes from the command, and a table that holds no files is refused by name.
    EXPECT_EQ(cmd("UMcfd=100;RPUSER"), "Error: RPUSER is not a repository object table\n");
    EXPECT_EQ(cmd("UMcfd=100"), "");

    // Revokes: a missing grant row is no failure.
    EXPECT_EQ(cmd("UMgrf=" + s + "|2|0|u2"), "1\n");
    EXPECT_EQ(cmd("UMgrf=" + s + "|2|0|u2"), "1\n");
    EXPECT_EQ(cmd("UMuaf1=" + s + ";u2"), "0\n");
    // Removing every right of an n-tier result reaches its pages; the answer
    // is that of the last deletion (group rights of the result itself).
    EXPECT_EQ(cmd("UMdf=u1/Report/Static/n.ntr"), "0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM RPGROUPCHILD;"), "0\n");
    // Gives the group a right on the definition, so that the last deletion of the next UMdf has a
    // row to remove and answers 1, where the n-tier result gave 0.
    EXPECT_EQ(cmd("UMgrf=" + q + "|1|g|g"), "1\n");
    EXPECT_EQ(cmd("UMdf=" + q), "1\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM RPUSERVISOBJECT;"), "0\n");

    // Removing a registration; an n-tier result takes its pages along.
    EXPECT_EQ(cmd("UMrdf=u1/Report/Static/n.ntr"), "1\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CHILD;"), "0\n");
    // The registration is gone, so a second removal finds nothing and answers 0.
    EXPECT_EQ(cmd("UMrdf=u1/Report/Static/n.ntr"), "0\n");
}

TEST_P(RepoE2E, AccessWalkThroughNestedGroups) {
    connect();
    // KVRPUSERGROUPS puts the first id into the second, and the last value of KVRPOBJSBYPRIV is 1
    // for allowed and 0 for denied. The answers below use 1 for access and 2 for none.
    sql("INSERT INTO KVRPUSERS (ID, NAME) VALUES ('U1', 'ann');\n"
        "INSERT INTO KVRPUSERS (ID, NAME) VALUES ('U2', 'bob');\n"
        "INSERT INTO KVRPUSERS (ID, NAME) VALUES ('U3', 'cid');\n"
        "INSERT INTO KVRPUSERS (ID, NAME) VALUES ('U4', 'dan');\n"
        "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('G1', 'g1');\n"
        "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('G2', 'g2');\n"
        "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('G3', 'g3');\n"
        "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('G4', 'g4');\n"
        "INSERT INTO KVRPUSERGROUPS VALUES ('U1', 'G1');\n"
        "INSERT INTO KVRPUSERGROUPS VALUES ('G1', 'G2');\n"
        "INSERT INTO KVRPUSERGROUPS VALUES ('U2', 'G3');\n"
        "INSERT INTO KVRPUSERGROUPS VALUES ('U3', 'G1');\n"
        "INSERT INTO KVRPUSERGROUPS VALUES ('U4', 'G4');\n"
        "INSERT INTO KVRPUSERGROUPS VALUES ('G4', 'G2');\n"
        "INSERT INTO KVRPPRIVILEGETYPES VALUES ('P1', 'Read_Execute');\n"
        "INSERT INTO KVRPPRIVILEGETYPES VALUES ('P2', 'Other');\n"
        "INSERT INTO KVRPOBJSBYPRIV VALUES ('G2', 'f1', 'P1', 1);\n"
        "INSERT INTO KVRPOBJSBYPRIV VALUES ('U3', 'f1', 'P1', 0);\n"
        "INSERT INTO KVRPOBJSBYPRIV VALUES ('G4', 'f1', 'P1', 0);\n"
        "INSERT INTO KVRPOBJSBYPRIV VALUES ('U1', 'f2', 'P2', 1);\n");
    // ann: her group's group is allowed; bob: no path; cid: denied himself
    // although his group's group is allowed; dan: his group is denied.
    EXPECT_EQ(cmd("UMuaf=f1;ann;bob;cid;dan;nobody"), "ann|1;bob|2;cid|2;dan|2;nobody|2;\n");
    // g1 has no row of its own and gets access from g2. g4 lies in g2 too, but its own denial is
    // met first and decides.
    EXPECT_EQ(cmd("UMgaf=f1;g1;g2;g3;g4"), "g1|1;g2|1;g3|2;g4|2;\n");
    EXPECT_EQ(cmd("UMuaf=f2;ann"), "ann|2;\n");  // no "Read_Execute" row

    // A walk that needs more than 20 reads ends without any answer: eve sits
    // under 21 groups, the top one allowed.
    std::string chain = "INSERT INTO KVRPUSERS (ID, NAME) VALUES ('U5', 'eve');\n"
                        "INSERT INTO KVRPUSERGROUPS VALUES ('U5', 'C1');\n"
                        "INSERT INTO KVRPOBJSBYPRIV VALUES ('C21', 'f3', 'P1', 1);\n";
    for (int i = 1; i <= 21; ++i) {
        std::string id = "C" + std::to_string(i);
        chain += "INSERT INTO KVRPGROUPS (ID, NAME) VALUES ('" + id + "', '" + id + "');\n";
        // C1 lies in C2, C2 in C3 and so on up to C21, the only group with a row for f3.
        if (i > 1) chain += "INSERT INTO KVRPUSERGROUPS VALUES ('C" + std::to_string(i - 1) + "', '" + id + "');\n";
    }
    sql(chain);
    // ann is asked about first, yet her answer is missing too: the walk that breaks off for eve
    // empties the whole reply.
    EXPECT_EQ(cmd("UMuaf=f3;ann;eve"), "");
    // From C2 up to C21 there are exactly 20 groups, so this walk still reaches the allowed row.
    EXPECT_EQ(cmd("UMgaf=f3;C2"), "C2|1;\n");
    EXPECT_EQ(cmd("UMgf=g2;1;%"), "f1;\n");
    EXPECT_EQ(cmd("UMgf=g4;0;f%"), "f1;\n");
    // Only rows of the group itself are listed: g4 lies in g2, but the allowed f1 of g2 does not
    // appear here.
    EXPECT_EQ(cmd("UMgf=g4;1;%"), ";\n");
    EXPECT_EQ(cmd("UMgf=g4"), "Error: UMgf command error, missing 2 values\n");
    EXPECT_EQ(cmd("UMgf=g4;1"), "Error: UMgf command error, missing 1 value\n");
}

TEST_P(RepoE2E, AccessPageMatchesTheSuffixLiterally) {
    connect();
    // As a LIKE pattern the suffix "_x%.html" would also match abxy.html, with "_" taking the b
    // and "%" the y. Read literally it fits the first name alone.
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'scott');\n"
        "INSERT INTO PRES VALUES (1, 'mine.html', 'srpt', NULL, '200401311345', 1);\n"
        "INSERT INTO KVRPUSERS (ID, NAME) VALUES ('U1', 'ann');\n"
        "INSERT INTO KVRPOBJSBYPRIV VALUES ('U1', 'u/Report/Static/a&b_x%.html', 'P1', 1);\n"
        "INSERT INTO KVRPOBJSBYPRIV VALUES ('U1', 'u/Report/Static/abxy.html', 'P1', 1);\n"
        "INSERT INTO KVRPFILES (NAME, DESCRIPTION, DATEMODIFIED) VALUES ('u/Report/Static/a&b_x%.html', "
        "'<first>', '2005/06/07 08:09');\n");
    std::string reply = cmd("UMlufp=ann;1;_x%.html");
    ASSERT_TRUE(starts(reply, "\nhtmlfile=")) << reply;
    std::string page;
    // The page goes into the tmp folder under a name the test does not know in advance, so the
    // files there are read together.
    for (const auto& f : std::filesystem::directory_iterator(home_->file("morvelta/tmp")))
        page += home_->read("morvelta/tmp/" + f.path().filename().string());
    EXPECT_NE(page.find("mine.html"), std::string::npos) << page;
    // The "&" of the name and the angle brackets of the description must arrive escaped, or they
    // would be read as markup.
    EXPECT_NE(page.find("u/Report/Static/a&amp;b_x%.html"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;first&gt;"), std::string::npos) << page;
    EXPECT_NE(page.find("2005/06/07 08:09"), std::string::npos) << page;
    // The name that only a pattern match would find must be absent.
    EXPECT_EQ(page.find("abxy"), std::string::npos) << page;
    // The closing tag shows that the page was written to its end.
    EXPECT_NE(page.find("</HTML>"), std::string::npos) << page;

    EXPECT_EQ(cmd("UMlgfp=nogroup;1;x"), "Error: UMlufp command error, user undefined\n");
    EXPECT_EQ(cmd("UMlufp=ann;1"), "Error: UMlufp command error, missing values\n");
}

TEST_P(RepoE2E, FileRegistrations) {
    connect();
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'u1');\n"
        "INSERT INTO DATAOBJ VALUES (7, 'sales', 'sql', NULL);\n");
    // The values are file, owner, description, time and data object. The time is stored as digits
    // alone: 2004/01/31 13:45 becomes 200401311345.
    EXPECT_EQ(cmd("UMidf=u1/Report/Static/r.html;u1;first;2004/01/31 13:45;"), "1\n");
    std::string row = sql("SELECT ID, NAME, TYPE, DESCRIPTION, MODIFIED, RPUSER_ FROM PRES;");
    // The id is given by the server, so the comparison starts at the first "|". The id is kept in
    // `row` for the check after the second registration.
    EXPECT_EQ(row.substr(row.find('|')), "|r.html|srpt|first|200401311345|1\n");
    // Registering again updates the row and keeps its id.
    EXPECT_EQ(cmd("UMidf=u1/Report/Static/r.html;u1;second; 2004/02/01 10:00 ;"), "1\n");
    std::string again = sql("SELECT ID, NAME, TYPE, DESCRIPTION, MODIFIED, RPUSER_ FROM PRES;");
    EXPECT_EQ(again, row.substr(0, row.find('|')) + "|r.html|srpt|second|200402011000|1\n");
    // The data object is given by name and stored by its number, 7 for sales; UMsdf below turns it
    // back into the name.
    EXPECT_EQ(cmd("UMidf=u1/Report/Dynamic/q.rpt;u1;;2004/01/31 13:45;sales"), "1\n");
    EXPECT_EQ(sql("SELECT NAME, TYPE, DATAOBJ_ FROM VISOBJECT;"), "q.rpt|rpt|7\n");
    EXPECT_EQ(cmd("UMsdf=u1/Report/Dynamic/q.rpt"), "u1/Report/Dynamic/q.rpt||2004/01/31 13:45|sales;\n");
    EXPECT_EQ(cmd("UMidf=u1/Report/Dynamic/z.rpt;u1;;;nodata"), "Error: DATAOBJ nodata not found\n0\n");
    EXPECT_EQ(cmd("UMidf=u1/Report/Static/r.html;ghost;;;"), "Error: RPUSER ghost not found\n0\n");

    // Files: times, descriptions, data sources, files found on disk.
    EXPECT_EQ(cmd("UMefdt=u1/Report/Static/r.html|2004/03/04 05:06;skipped;u1/Report/Static/t.html|"), "1\n");
    std::string files = sql("SELECT NAME, DATEMODIFIED FROM KVRPFILES ORDER BY NAME;");
    EXPECT_TRUE(starts(files, "u1/Report/Static/r.html|2004/03/04 05:06\nu1/Report/Static/t.html|")) << files;
    // The filled-in time cannot be known here, so its length is checked: 16 characters as in
    // "2004/03/04 05:06", plus the newline after the row.
    EXPECT_EQ(files.size(), std::string("u1/Report/Static/r.html|2004/03/04 05:06\nu1/Report/Static/t.html|")
                                    .size() + 17);
    EXPECT_EQ(cmd("UMefdc=u1/Report/Static/r.html;" + std::string(60, 'd')), "1\n");
    EXPECT_EQ(cmd("UMefds=u1/Report/Static/r.html;warehouse"), "1\n");
    EXPECT_EQ(cmd("UMefds=nothing;warehouse"), "0\n");
    EXPECT_EQ(sql("SELECT DESCRIPTION, DATASOURCE FROM KVRPFILES WHERE NAME = 'u1/Report/Static/r.html';"),
              std::string(50, 'd') + "|warehouse\n");
    // UMldf lists files by user, and the rows made by UMefdt are given one here.
    sql("UPDATE KVRPFILES SET USERNAME = 'u1';");
    EXPECT_EQ(cmd("UMldf=u1"), "u1/Report/Static/r.html|" + std::string(50, 'd') +
                                   "|2004/03/04 05:06|warehouse;u1/Report/Static/t.html||" +
                                   sql("SELECT DATEMODIFIED FROM KVRPFILES WHERE NAME = 'u1/Report/Static/t.html';")
                                       .substr(0, 16) +
                                   "|;\n");

    home_->write("morvelta/user/u1/rpt/q.rpt", "report-start\n");
    home_->write("morvelta/user/u1/chart/c.html", "<HTML>\n");
    // Dynamic reports are looked up in the user's rpt folder and static charts in chart. The file
    // that is not on disk, the path that starts with "..", the unknown folder and the name without
    // a slash must leave no row.
    EXPECT_EQ(cmd("UMindf=u1/Report/Dynamic/q.rpt;u1/Chart/Static/c.html;u1/Report/Dynamic/missing.rpt;"
                  "../Report/Dynamic/q.rpt;u1/Other/Static/x;noslash"),
              "1\n");
    // AND binds before OR, so this reads rows that are not .html and have a date and a user, or
    // else c.html. The r.html and t.html rows from above stay out of the result.
    EXPECT_EQ(sql("SELECT NAME, USERNAME FROM KVRPFILES WHERE DATEMODIFIED IS NOT NULL AND USERNAME IS NOT NULL "
                  "AND NAME NOT LIKE '%.html' OR NAME LIKE '%c.html' ORDER BY NAME;"),
              "u1/Chart/Static/c.html|u1\nu1/Report/Dynamic/q.rpt|u1\n");
}

TEST_P(RepoE2E, ReportRunIsRegisteredWhileTheRepositoryIsOpen) {
    const std::vector<std::string> report = {"report-start", "repfile=r1", "description=Sales; by region",
                                             "startqry=select dname from departments order by deptno",
                                             "report-end"};
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'scott');\n");
    ASSERT_EQ(cmd("connect=scott/tiger"), "Connected\n");
    std::string reply = server_->block(report);
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    // The run itself succeeds without the repository; registering is an extra step that is
    // skipped.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM PRES;"), "0\n");  // repository closed: nothing registered

    ASSERT_EQ(cmd("UMconn"), "Connected\n");
    reply = server_->block(report);
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    std::string row = sql("SELECT NAME, TYPE, DESCRIPTION, RPUSER_, LENGTH(MODIFIED) FROM PRES;");
    // The description keeps its ";" whole, although ";" separates values in UM commands. The 12
    // characters of MODIFIED are year, month, day, hour and minute.
    EXPECT_EQ(row, "r1.html|srpt|Sales; by region|1|12\n");
    server_->block(report);
    // The second run of the same report updates its row and adds none.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM PRES;"), "1\n");
    EXPECT_EQ(cmd("UMcfd=" + value("SELECT ID FROM PRES;") + ";PRES"), "scott/Report/Static/r1.html\n");
    // The document-tree listing of results answers from the repository.
    std::string m = value("SELECT MODIFIED FROM PRES;");
    // Rebuilds the shown time from the stored digits: 200401311345 is listed as 2004/01/31 13:45.
    EXPECT_EQ(cmd("all-htmlreport"), m.substr(0, 4) + "/" + m.substr(4, 2) + "/" + m.substr(6, 2) + " " +
                                         m.substr(8, 2) + ":" + m.substr(10, 2) + "|r1.html;\n");
}

// A level-style report in n-tier folders: its result, the announced page and
// every page of its list are registered.
TEST_P(RepoE2E, NtierPagesAreRegisteredAsChildRows) {
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'scott');\n");
    connect();
    std::string reply = server_->block({"report-start", "repfile=nt", "repstyle=12", "substyle=1;2|3", "ntiers=1",
                                        "startbrk=2;1;1", "startcol=Region;Year;Product;Qty",
                                        "startqry=select region, year, product, qty from sales order by 1, 2, sale_id",
                                        "report-end"});
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    std::string listed = home_->read("morvelta/user/scott/html/nt.dsc");
    ASSERT_FALSE(listed.empty());
    // The announced page is not taken from the list, so it is put in by hand.
    std::vector<std::string> pages{"nt.html"};
    for (size_t from = 0; from < listed.size();) {
        size_t end = listed.find('\n', from);
        // Empty lines are skipped. For a last line without a newline `end` is npos, so substr
        // takes the rest and the next step ends the loop.
        if (end > from) pages.push_back(listed.substr(from, end - from));
        from = end == std::string::npos ? listed.size() : end + 1;
    }
    // The query below sorts by name, so the expected rows must be in that order too.
    std::sort(pages.begin(), pages.end());
    std::string expected;
    for (const std::string& p : pages) expected += p + "|crpt|nt\n";
    // Requires at least two pages besides nt.html, so that the comparison below covers a real
    // list.
    EXPECT_GE(pages.size(), 3u);
    EXPECT_EQ(sql("SELECT NAME, TYPE, PNAME FROM CHILD ORDER BY NAME;"), expected);
    EXPECT_EQ(sql("SELECT NAME, TYPE FROM PRES;"), "nt.ntr|ntr\n");
    // The join counts only pages whose link leads to a result row, so it must equal the number of
    // pages.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM CHILD c, PRES p WHERE c.PRES_ = p.ID;"),
              std::to_string(pages.size()) + "\n");
    // The pages list under their result, as "getchild=" asks for them.
    std::string children = cmd("UMcfd=" + value("SELECT MIN(ID) FROM CHILD;") + ";CHILD");
    EXPECT_TRUE(starts(children, "scott/Report/Static/nt/")) << children;
}

TEST_P(RepoE2E, BatchRunsAreRegisteredWithRecordBatchFiles) {
    // Replaces the home, repository and server from SetUp, so the user has to be inserted after
    // this call.
    start("RECORD_BATCH_FILES=Y\n");
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'scott');\n");
    home_->write("morvelta/user/scott/rpt/b.rpt",
                 "report-start\nstartqry=select dname from departments order by deptno\nreport-end\n");
    // The batch program is a process of its own and gets the home, the login cookie, the report
    // and the output name as arguments. No UMconn is sent by the test, so the program opens the
    // repository by itself.
    auto r = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                   {home_->path(), cookie("scott/tiger"), "scott/rpt/b.rpt", "bout", "1"});
    EXPECT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out;
    EXPECT_EQ(sql("SELECT NAME, TYPE, RPUSER_ FROM PRES;"), "bout.html|srpt|1\n") << r.out;

    // Without the setting nothing is registered.
    start("");
    sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'scott');\n");
    home_->write("morvelta/user/scott/rpt/b.rpt",
                 "report-start\nstartqry=select dname from departments order by deptno\nreport-end\n");
    r = vexotest::run_program(vexotest::program_path("vexosql10s"),
                              {home_->path(), cookie("scott/tiger"), "scott/rpt/b.rpt", "bout", "1"});
    EXPECT_NE(r.out.find("Schedule job ran successfully"), std::string::npos) << r.out;
    EXPECT_EQ(sql("SELECT COUNT(*) FROM PRES;"), "0\n");
}

TEST_P(RepoE2E, AdministratorSetting) {
    // With this setting, commands that change users or show a single one need a verified
    // administrator in the same session.
    start("UM_ADMIN_ONLY=Y\n");
    const std::string pw = cookie("pw"), apw = cookie("apw");
    sql("INSERT INTO RPUSER (ID, NAME, RPPASSWD, DESCRIPTION) VALUES (1, 'des', '" + pw + "', 'secret holder');\n"
        "INSERT INTO RPUSER (ID, NAME, RPPASSWD) VALUES (2, 'adm', '" + apw + "');\n"
        "INSERT INTO RPGROUP VALUES (10, 'Designers');\n"
        "INSERT INTO RPGROUP VALUES (11, 'Administrators');\n"
        "INSERT INTO RPGROUPRPUSER VALUES (10, 1);\n"
        "INSERT INTO RPGROUPRPUSER VALUES (11, 2);\n");
    connect();
    const std::string refused = "Error: UM administrator not verified\n";
    EXPECT_EQ(cmd("UMcu=u1;ann"), refused);
    // The refusal stands in front of the usual count, which is 0 because nothing was deleted.
    EXPECT_EQ(cmd("UMdu=ann"), refused + "0\n");
    // This reply would show the stored password and the description, so it is held back like a
    // change.
    EXPECT_EQ(cmd("UM1u=des"), refused);
    EXPECT_EQ(cmd("UMuser"), "adm;des;\n");  // listings stay open
    EXPECT_EQ(cmd("UMver=des/" + pw), "1\n");
    EXPECT_EQ(cmd("UMcu=u1;ann"), refused);  // a designer is not an administrator
    // The successful check is remembered by the server and opens the commands that follow it.
    EXPECT_EQ(cmd("UMver=adm/" + apw), "1\n");
    EXPECT_EQ(cmd("UMcu=u1;ann"), "");
    EXPECT_EQ(cmd("UM1u=des"), pw + "||secret holder;\n");
    // A failed check takes the earlier verification away again, so the next creation is refused
    // and ben is missing from the final table.
    EXPECT_EQ(cmd("UMver=adm/" + pw), "0\n");
    EXPECT_EQ(cmd("UMcu=u2;ben"), refused);
    EXPECT_EQ(sql("SELECT NAME FROM KVRPUSERS;"), "ann\n");
}

}  // namespace
