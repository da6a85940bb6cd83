// Helpers of the crosstab end-to-end tests: a report server session on the
// demo SQLite database or on the PostgreSQL test cluster, the page tables
// read back as rows of cell texts, and SQL figures of the same database.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/server_driver.h"

namespace xtabtest {

using Row = std::vector<std::string>;

// Cell texts of every table row of a page (tags inside cells removed); a
// row ends at "</TR>" (the crosstab's header rows are not opened by "<TR>").
inline std::vector<Row> page_rows(const std::string& html) {
    // Makes one forward pass in which "at" marks the end of what was consumed. Cells gather in row
    // until a row end moves them to rows.
    std::vector<Row> rows;
    Row row;
    size_t at = 0;
    for (;;) {
        size_t td = html.find("<TD", at), th = html.find("<TH", at), tr = html.find("</TR>", at);
        // npos is the largest size_t, so min picks the nearest of the three tags and yields npos
        // just when none is left.
        size_t next = std::min({td, th, tr});
        if (next == std::string::npos) break;
        if (next == tr) {
            // A row end with no cells before it adds nothing, so callers can count rows without
            // meeting empty ones.
            if (!row.empty()) rows.push_back(row);
            row.clear();
            at = tr + 5;
            continue;
        }
        bool header = next == th;
        // Skips the attributes of the cell tag. The closing tag is searched from there, and a cell
        // that is cut off ends the scan.
        size_t open_end = html.find('>', next);
        size_t close = html.find(header ? "</TH>" : "</TD>", open_end);
        if (open_end == std::string::npos || close == std::string::npos) break;
        std::string inner = html.substr(open_end + 1, close - open_end - 1), text;
        bool in_tag = false;
        // Drops nested tags and keeps their text, so a link around "East" gives "East". Entities
        // are not decoded: "&lt;" stays as it is.
        for (char c : inner) {
            if (c == '<') in_tag = true;
            else if (c == '>') in_tag = false;
            else if (!in_tag) text.push_back(c);
        }
        row.push_back(text);
        // "</TD>", "</TH>" and "</TR>" are all five characters long.
        at = close + 5;
    }
    // Keeps the cells of a last row that has no closing tag.
    if (!row.empty()) rows.push_back(row);
    return rows;
}

// Brings numbers from SQL to the page's form, for example 42 to "42.00", so that both sides can be
// compared as text.
inline std::string fixed2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Splits text into lines and lines into cells at "|", the default separator of the sqlite3 shell.
// Lines without a bar, as in CSV or data files, come back as one cell.
inline std::vector<Row> split_lines(const std::string& out) {
    std::vector<Row> rows;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        // Blank lines are dropped, but empty cells are kept: "a||b" gives "a", "" and "b".
        if (line.empty()) continue;
        Row r;
        size_t from = 0;
        for (;;) {
            size_t bar = line.find('|', from);
            r.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        rows.push_back(r);
    }
    return rows;
}

enum class Backend { sqlite, postgres };

// The returned word becomes the suffix of the test name, for which GoogleTest accepts letters,
// digits and underscores.
inline std::string backend_name(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "Sqlite" : "Postgres";
}

// A connected session with the demo tables; on PostgreSQL the demo sales
// rows are copied into a table of the test's own.
class Session {
public:
    // The order matters: the demo database comes first because the PostgreSQL table is filled from
    // it, and the data source entry is written before the server starts on this home folder.
    explicit Session(Backend backend, const std::string& extra_config = "")
        : backend_(backend), home_(extra_config) {
        home_.add_demo_sqlite();
        if (backend == Backend::postgres) {
            auto cluster = vexotest::pg_cluster();
            if (!cluster) {
                ADD_FAILURE() << "the PostgreSQL test cluster is not running";
                // Leaves server_ null, which is why the destructor tests it before sending the
                // exit command.
                return;
            }
            user_ = (*cluster)["PGUSER"];
            // The process id keeps the tables of test programs running side by side apart.
            // Sessions within one process share the name, hence the DROP before the CREATE.
            suffix_ = "_" + std::to_string(getpid());
            // Defines the source called pg, the name that the login below refers to after the "@".
            home_.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" +
                                                  (*cluster)["PGPORT"] + " dbname=" + (*cluster)["PGDATABASE"] + "\n");
            sql_exec("DROP TABLE IF EXISTS " + sales() + "; CREATE TABLE " + sales() +
                     " (sale_id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(20), "
                     "empno INTEGER, qty INTEGER, price NUMERIC(9,2), sold_on DATE);");
            // Exports with "select *", so the columns of the table created above must stand in the
            // same order as in the demo table.
            std::string rows = vexotest::run_program("/usr/bin/sqlite3", {"-csv", home_.file("demo.db"),
                                                                          "select * from sales"}).out;
            // The rows travel inside the statement text, and the line with a backslash and a dot
            // ends the copy data.
            sql_exec("\\copy " + sales() + " from stdin with (format csv)\n" + rows + "\\.\n");
        }
        server_ = std::make_unique<vexotest::ReportServer>(home_);
        server_->start_reply();
        std::string login = backend == Backend::postgres ? "connect=" + user_ + "/unused@pg" : "connect=scott/tiger";
        connected_ = server_->command(login).find("Connected") != std::string::npos;
        EXPECT_TRUE(connected_);
    }
    // Ends the server's session first and drops the tables afterwards, so its connection no longer
    // uses them.
    ~Session() {
        if (server_) server_->command("exit");
        if (backend_ == Backend::postgres)
            for (const auto& t : tables_) vexotest::pg_exec("DROP TABLE IF EXISTS " + t + ";");
    }

    std::string sales() const { return "sales" + suffix_; }
    // A table name of the test's own.
    std::string table(const std::string& base) {
        // Records the name for removal at the end; creating the table is left to the caller.
        std::string name = base + suffix_;
        tables_.push_back(name);
        return name;
    }
    // Runs statements on the session's database.
    std::string sql_exec(const std::string& sql) {
        if (backend_ == Backend::postgres) {
            // Lists the sales table for removal once, however many statements are run.
            for (const auto& t : {sales()})
                if (std::find(tables_.begin(), tables_.end(), t) == tables_.end()) tables_.push_back(t);
            return vexotest::pg_exec(sql);
        }
        // The statements are fed to the shell on standard input, and its printed output is the
        // result.
        return vexotest::run_program("/usr/bin/sqlite3", {home_.file("demo.db")}, sql).out;
    }
    std::vector<Row> query(const std::string& sql) { return split_lines(sql_exec(sql)); }

    std::string block(const std::vector<std::string>& lines) { return server_->block(lines); }
    // Gives direct access to the process for tests that must send lines without waiting for a
    // reply.
    vexotest::ReportServer& server() { return *server_; }
    const vexotest::TempHome& home() const { return home_; }
    std::string user() const { return backend_ == Backend::postgres ? user_ : "scott"; }
    std::string crosstab_file(const std::string& name) const {
        return home_.read("morvelta/user/" + user() + "/crosstab/" + name);
    }
    bool crosstab_exists(const std::string& name) const {
        return home_.exists("morvelta/user/" + user() + "/crosstab/" + name);
    }
    Backend backend() const { return backend_; }

private:
    Backend backend_;
    // Declared before server_, so it is destroyed after it and the folder outlives the server
    // object.
    vexotest::TempHome home_;
    std::string user_, suffix_;
    std::vector<std::string> tables_;
    std::unique_ptr<vexotest::ReportServer> server_;
    bool connected_ = false;
};

}  // namespace xtabtest
