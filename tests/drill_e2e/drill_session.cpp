/*
 * Sets up a report server on a temporary home, logs in to SQLite or PostgreSQL, and gives tests
 * two routes to the same sales rows: reports through the server and direct SQL through the
 * database's own shell. Comparing the two is how a test checks a page. Both routes use the table
 * name in table_, and pg_ selects the shell and the SQL dialect. A test should check the ready
 * state before it asks for reports.
 */
#include "drill_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "page_rows.h"

namespace drilltest {

DrillSession::DrillSession(const std::string& backend, const std::string& extra_config) : home_(extra_config) {
    home_.add_demo_sqlite();
    pg_ = backend == "postgresql";
    std::string login = "connect=scott/tiger";
    if (pg_) {
        auto cluster = vexotest::pg_cluster();
        if (!cluster) {
            // Returning here leaves server_ empty, which the destructor allows for.
            ADD_FAILURE() << "the PostgreSQL test cluster is not running";
            return;
        }
        // The demo sales rows, copied into a table of this session's own.
        table_ = "sales_" + std::to_string(getpid());
        vexotest::pg_exec("DROP TABLE IF EXISTS " + table_ + "; CREATE TABLE " + table_ +
                          " (sale_id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(20), "
                          "empno INTEGER, qty INTEGER, price NUMERIC(9,2), sold_on DATE);");
        std::string rows =
            vexotest::run_program("/usr/bin/sqlite3", {"-csv", home_.file("demo.db"), "select * from sales"}).out;
        // The CSV rows are sent inline after \copy, and the line "\." ends them.
        vexotest::pg_exec("\\copy " + table_ + " from stdin with (format csv)\n" + rows + "\\.\n");
        home_.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" +
                                              (*cluster)["PGPORT"] + " dbname=" + (*cluster)["PGDATABASE"] + "\n");
        user_ = (*cluster)["PGUSER"];
        login = "connect=" + user_ + "/unused@pg";
    }
    server_ = std::make_unique<vexotest::ReportServer>(home_);
    server_->start_reply();
    std::string reply = server_->command(login);
    EXPECT_NE(reply.find("Connected"), std::string::npos) << reply;
    ready_ = reply.find("Connected") != std::string::npos;
}

DrillSession::~DrillSession() {
    // The server is told to exit before the table it was reading is dropped.
    if (server_) server_->command("exit");
    if (pg_ && ready_) vexotest::pg_exec("DROP TABLE IF EXISTS " + table_ + ";");
}

std::string DrillSession::report(std::vector<std::string> settings) {
    std::vector<std::string> lines{"report-start"};
    for (auto& s : settings) {
        // Each search starts again from the beginning, so the loop ends only because the table
        // name does not itself contain "%T".
        for (size_t p = s.find("%T"); p != std::string::npos; p = s.find("%T")) s.replace(p, 2, table_);
        lines.push_back(s);
    }
    lines.push_back("report-end");
    return server_->block(lines);
}

std::string DrillSession::query(const std::string& sql) {
    if (pg_) return vexotest::pg_exec(sql);
    return vexotest::run_program("/usr/bin/sqlite3", {home_.file("demo.db"), sql}).out;
}

std::vector<std::string> DrillSession::figures(const std::string& select_list, const std::string& rest) {
    std::string sql = "select " + select_list + " from " + table_ + " " + rest;
    std::vector<std::string> out;
    // Blank lines are dropped, so a row whose only value is NULL does not appear in the result.
    for (const auto& line : lines(query(sql)))
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string DrillSession::integer(const std::string& expr) const {
    return pg_ ? "(" + expr + ")::text" : "printf('%d', " + expr + ")";
}

std::string DrillSession::two_decimals(const std::string& expr) const {
    // Both forms print two decimals, 2.5 as "2.50", so one expected text fits either backend.
    return pg_ ? "to_char(round((" + expr + ")::numeric, 2), 'FM9999999990.00')" : "printf('%.2f', " + expr + ")";
}

}  // namespace drilltest
