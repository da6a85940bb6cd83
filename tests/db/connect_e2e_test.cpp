// "connect=" through the real report server: the demo SQLite source, a
// PostgreSQL source on the test cluster, failed logins, "getdbtype" and the
// select-only guard.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

TEST(ConnectE2E, DemoSqliteSource) {
    TempHome home;
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    EXPECT_EQ(server.command("connect=scott/lion"),
              "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03020: invalid username/password; "
              "logon denied\n" + std::string(ReportServer::kPrompt));
    EXPECT_EQ(server.command("connect=scott/tiger@nowhere"),
              "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03021: data source \"nowhere\" is not "
              "defined in " + home.file("server/datasources") + "\n" + std::string(ReportServer::kPrompt));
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
        EXPECT_EQ(server.command(sql),
                  "Error: VEXO-1272: Invalid SQL statement! only select allow here" + std::string(ReportServer::kPrompt))
            << sql;
    }
    std::string values = server.command("sql=select dname from departments order by deptno");
    EXPECT_NE(values.find("ACCOUNTING;RESEARCH;SALES;OPERATIONS;"), std::string::npos) << values;
    // Nothing was deleted.
    std::string count = server.command("sql=select count(*) from employees");
    EXPECT_NE(count.find("14;"), std::string::npos) << count;
}

TEST(ConnectE2E, PostgresqlSource) {
    auto cluster = vexotest::pg_cluster();
    ASSERT_TRUE(cluster);
    TempHome home;
    auto& c = *cluster;
    home.write("server/datasources", "# the test cluster\nwarehouse postgresql:host=" + c["PGHOST"] +
                                         " port=" + c["PGPORT"] + " dbname=" + c["PGDATABASE"] + "\n");
    ReportServer server(home);
    server.start_reply();
    std::string reply = server.command("connect=" + (*cluster)["PGUSER"] + "/anything@warehouse");
    EXPECT_EQ(reply.rfind("Connected\n", 0), 0u) << reply;
    // The dictionary views of the install script answer through the server.
    std::ifstream script(vexotest::source_path("platform/pg_dictionary.sql"));
    std::stringstream ss;
    ss << script.rdbuf();
    vexotest::pg_exec("SELECT pg_advisory_lock(770001);\n" + ss.str() + "\nSELECT pg_advisory_unlock(770001);\n");
    std::string dual = server.command("sql=select dummy from dual");
    EXPECT_NE(dual.find("X;"), std::string::npos) << dual;
    std::string failed;
    {
        ReportServer other(home);
        other.start_reply();
        failed = other.command("connect=no_such_role/x@warehouse");
    }
    EXPECT_EQ(failed, "Connection Failed: Error: VEXO-0151: Connection Failed: \n DB-03020: invalid username/password; "
                      "logon denied\n" + std::string(ReportServer::kPrompt));
}

}  // namespace
