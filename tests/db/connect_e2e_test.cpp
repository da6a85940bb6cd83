// "connect=" through the real report server: the demo SQLite source, a
// PostgreSQL source on the test cluster, failed logins, "getdbtype" and the
// select-only guard.
#include <gtest/gtest.h>

#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

TEST(ConnectE2E, DemoSqliteSource) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    std::string failed = server.command("connect=scott/lion");
    EXPECT_NE(failed.find("Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03020: "),
              std::string::npos)
        << failed;
    std::string unknown = server.command("connect=scott/tiger@nowhere");
    EXPECT_NE(unknown.find("Connection Failed: "), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("nowhere"), std::string::npos) << unknown;
    std::string reply = server.command("connect=scott/tiger");
    EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << reply;
    std::string type = server.command("getdbtype");
    EXPECT_NE(type.find("ORACLE"), std::string::npos) << type;
}

TEST(ConnectE2E, SelectOnlyGuardRefusesDmlAndStackedStatements) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_EQ(server.command("connect=scott/tiger").rfind("Connected\n", 0), 0u);
    for (const char* sql : {"sql=delete from employees", "sql=select ename from employees; delete from employees",
                            "sql= select ename from employees"}) {
        std::string reply = server.command(sql);
        EXPECT_NE(reply.find("only select allow here"), std::string::npos) << sql << "\n" << reply;
    }
    std::string values = server.command("sql=select dname from departments order by deptno");
    EXPECT_NE(values.find("ACCOUNTING;RESEARCH;SALES;OPERATIONS;"), std::string::npos) << values;
    // Nothing was deleted.
    std::string count = server.command("sql=select count(*) from employees");
    EXPECT_NE(count.find("14;"), std::string::npos) << count;
}

TEST(ConnectE2E, PostgresqlSource) {
    auto cluster = vexotest::pg_cluster();
    if (!cluster) GTEST_SKIP() << "PostgreSQL test cluster not running";
    TempHome home;
    home.write("server/datasources", "# the test cluster\nwarehouse postgresql:" + vexotest::pg_conninfo().substr(0) +
                                         "\n");
    // The cluster login of the tests; the keywords may carry no user of their own.
    std::string text = home.read("server/datasources");
    size_t user = text.find(" user=");
    if (user != std::string::npos) {
        size_t end = text.find(' ', user + 1);
        text.erase(user, end == std::string::npos ? std::string::npos : end - user);
        if (text.back() != '\n') text += "\n";
        home.write("server/datasources", text);
    }
    ReportServer server(home);
    server.start_reply();
    std::string reply = server.command("connect=" + (*cluster)["PGUSER"] + "/anything@warehouse");
    EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << reply;
    std::string failed;
    {
        ReportServer other(home);
        other.start_reply();
        failed = other.command("connect=no_such_role/x@warehouse");
    }
    EXPECT_NE(failed.find("Connection Failed: Error: VEXO-0151"), std::string::npos) << failed;
}

}  // namespace
