// "connect=" through the real report server: the demo SQLite source, a
// PostgreSQL source on the test cluster, failed logins, "getdbtype" and the
// select-only guard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "datasources.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

TEST(ConnectE2E, DemoSqliteSource) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    // All commands go to one server process, so the two refused logins also show that a failure
    // leaves the session able to connect later.
    EXPECT_EQ(server.command("connect=scott/lion"),
              "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03020: invalid username/password; "
              "logon denied\n" + std::string(ReportServer::kPrompt));
    EXPECT_EQ(server.command("connect=scott/tiger@nowhere"),
              "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03021: data source \"nowhere\" is not "
              "defined in " + home.file("server/datasources") + "\n" + std::string(ReportServer::kPrompt));
    std::string reply = server.command("connect=scott/tiger");
    // An rfind from position 0 that returns 0 is a prefix test; whatever follows the first line of
    // the reply is left open.
    EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << reply;
    std::string type = server.command("getdbtype");
    // The source is SQLite, yet the database type is answered as ORACLE.
    EXPECT_NE(type.find("ORACLE"), std::string::npos) << type;
}

TEST(ConnectE2E, SelectOnlyGuardRefusesDmlAndStackedStatements) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_EQ(server.command("connect=scott/tiger").rfind("Connected\n", 0), 0u);
    // The guard refuses a statement that is no select, a select with a second statement behind the
    // semicolon, and even a plain select with a blank before it.
    for (const char* sql : {"sql=delete from employees", "sql=select ename from employees; delete from employees",
                            "sql= select ename from employees"}) {
        EXPECT_EQ(server.command(sql),
                  "Error: VEXO-1272: Invalid SQL statement! only select allow here" + std::string(ReportServer::kPrompt))
            << sql;
    }
    // Each value is followed by ";", and the "order by" makes the joined string predictable.
    std::string values = server.command("sql=select dname from departments order by deptno");
    EXPECT_NE(values.find("ACCOUNTING;RESEARCH;SALES;OPERATIONS;"), std::string::npos) << values;
    // Nothing was deleted.
    std::string count = server.command("sql=select count(*) from employees");
    // The demo table has 14 employees, so a smaller count would mean that one of the refused
    // deletes had run after all.
    EXPECT_NE(count.find("14;"), std::string::npos) << count;
}

TEST(ConnectE2E, PostgresqlSource) {
    auto cluster = vexotest::pg_cluster();
    // The assertion has to come before the dereference below, which needs a cluster to be present.
    ASSERT_TRUE(cluster);
    TempHome home;
    auto& c = *cluster;
    home.write("server/datasources", "# the test cluster\nwarehouse postgresql:host=" + c["PGHOST"] +
                                         " port=" + c["PGPORT"] + " dbname=" + c["PGDATABASE"] + "\n");
    ReportServer server(home);
    server.start_reply();
    // The password is arbitrary, so this login needs a test cluster that admits the role whatever
    // password is sent.
    std::string reply = server.command("connect=" + (*cluster)["PGUSER"] + "/anything@warehouse");
    EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << reply;
    // The dictionary views of the install script answer through the server.
    std::ifstream script(vexotest::source_path("platform/pg_dictionary.sql"));
    std::stringstream ss;
    ss << script.rdbuf();
    // The advisory lock makes test processes that use the same number install the views one after
    // another. It belongs to the database session, so lock, script and unlock are sent together as
    // one text.
    vexotest::pg_exec("SELECT pg_advisory_lock(770001);\n" + ss.str() + "\nSELECT pg_advisory_unlock(770001);\n");
    std::string dual = server.command("sql=select dummy from dual");
    EXPECT_NE(dual.find("X;"), std::string::npos) << dual;
    std::string failed;
    {
        // The second server lives only in this block, and the first one keeps its own login. An
        // unknown role gets the same text as a wrong password, so the reply doesn't tell which of
        // the two was wrong.
        ReportServer other(home);
        other.start_reply();
        failed = other.command("connect=no_such_role/x@warehouse");
    }
    EXPECT_EQ(failed, "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03020: invalid username/password; "
                      "logon denied\n" + std::string(ReportServer::kPrompt));
}

// The reply of "connect=" in a fresh session.
std::string connect_reply(const TempHome& home, const std::string& login) {
    // The server is local, so it is gone when the function returns and no login carries over to
    // the next attempt.
    ReportServer server(home);
    server.start_reply();
    return server.command("connect=" + login);
}

// Login names are matched as PostgreSQL matches role names: an unquoted name
// is folded to lower case, a name in double quotes keeps its case. The login
// lines of a SQLite source are read by the same rule.
TEST(ConnectE2E, LoginNamesFoldUnlessQuoted) {
    const std::string denied = "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03020: invalid "
                               "username/password; logon denied\n" + std::string(ReportServer::kPrompt);
    {
        TempHome home;
        home.add_demo_sqlite();
        std::string lines = home.read("server/datasources");
        // BOB is given without quotes and so matches as bob, while the quoted Ann keeps its
        // capital. The lines are added to the demo source's own, which keeps scott usable.
        for (const auto& [user, pw] : std::vector<std::pair<std::string, std::string>>{{"BOB", "b1"}, {"\"Ann\"", "a1"}})
            lines += datasource::make_login_line("default", user, pw, 1000) + "\n";
        home.write("server/datasources", lines);
        for (const char* ok : {"scott/tiger", "SCOTT/tiger", "Scott/tiger", "\"scott\"/tiger", "bob/b1", "Bob/b1",
                               "BOB/b1", "\"bob\"/b1", "\"Ann\"/a1"}) {
            std::string reply = connect_reply(home, ok);
            EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << ok << ": " << reply;
        }
        // Unquoted Ann folds to ann, which is not the stored name. A quoted SCOTT is not folded
        // and misses scott. An empty quoted name matches nobody.
        for (const char* refused : {"\"SCOTT\"/tiger", "\"BOB\"/b1", "Ann/a1", "ANN/a1", "\"ann\"/a1", "\"\"/x"})
            EXPECT_EQ(connect_reply(home, refused), denied) << refused;
    }

    auto cluster = vexotest::pg_cluster();
    ASSERT_TRUE(cluster);
    auto& c = *cluster;
    TempHome home;
    home.write("server/datasources", "warehouse postgresql:host=" + c["PGHOST"] + " port=" + c["PGPORT"] +
                                         " dbname=" + c["PGDATABASE"] + "\n");
    // Roles are shared by the whole cluster, so the process id keeps test runs at the same time
    // from using each other's roles.
    const std::string pid = std::to_string(getpid());
    const std::string lower = "f14scott_" + pid, mixed = "F14Mixed_" + pid;
    // The mixed name must be quoted here as well, or PostgreSQL would create it in lower case.
    // Dropping first clears roles left by an earlier run with the same process id.
    vexotest::pg_exec("DROP ROLE IF EXISTS " + lower + "; DROP ROLE IF EXISTS \"" + mixed + "\"; CREATE ROLE " + lower +
                      " LOGIN; CREATE ROLE \"" + mixed + "\" LOGIN;");
    {
        // Front ends send user names in capitals.
        ReportServer server(home);
        server.start_reply();
        std::string reply = server.command("connect=F14SCOTT_" + pid + "/x@warehouse");
        EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << reply;
        // The database itself is asked who is logged in, which proves that the name in capitals
        // reached the lower-case role.
        std::string who = server.command("sql=select current_user");
        EXPECT_NE(who.find(lower + ";"), std::string::npos) << who;
    }
    std::string quoted = connect_reply(home, "\"" + mixed + "\"/x@warehouse");
    EXPECT_EQ(quoted.rfind("Connected\n", 0), 0u) << quoted;
    // Without quotes the name folds to f14mixed_ plus the process id, and no such role exists.
    EXPECT_EQ(connect_reply(home, mixed + "/x@warehouse"), denied);
    EXPECT_EQ(connect_reply(home, "\"F14SCOTT_" + pid + "\"/x@warehouse"), denied);
    // The checks since the roles were created are EXPECTs, so a failed one still lets the test
    // reach this clean-up.
    vexotest::pg_exec("DROP ROLE " + lower + "; DROP ROLE \"" + mixed + "\";");
}

}  // namespace
