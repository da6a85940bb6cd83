// A report server session for chart, cube and drill-chart blocks on SQLite or
// on the PostgreSQL test cluster, with the real engine launcher as the Java
// runtime and a small table whose texts hold markup, quotes and ';'.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/server_driver.h"

namespace charttest {

enum class Db { sqlite, postgres };

inline std::string db_name(const testing::TestParamInfo<Db>& info) {
    return info.param == Db::sqlite ? "Sqlite" : "Postgres";
}

// The engine launcher as JAVAPATH.
std::string engine_config();

class ChartSession {
public:
    // `rows` are the INSERT value lists of the session's table
    // (region VARCHAR(20), quarter VARCHAR(10), city VARCHAR(20), qty INTEGER,
    // amount NUMERIC(9,2)); `extra_config` configuration lines.
    ChartSession(Db db, const std::vector<std::string>& rows, const std::string& extra_config = "");
    ~ChartSession();
    ChartSession(const ChartSession&) = delete;
    ChartSession& operator=(const ChartSession&) = delete;

    bool ready() const { return ready_; }
    const std::string& table() const { return table_; }
    const std::string& user() const { return user_; }
    vexotest::TempHome& home() { return home_; }
    vexotest::ReportServer& server() { return *server_; }
    // A file under the user's folder ("chart/x.dat", "cube/k/k.str").
    std::string user_file(const std::string& rel) { return home_.read(user_rel(rel)); }
    std::string user_rel(const std::string& rel) const { return "morvelta/user/" + user_ + "/" + rel; }
    bool user_exists(const std::string& rel) { return home_.exists(user_rel(rel)); }

    // Runs a block: `start`, the setting lines ("%T" stands for the
    // session's table) and `end`; returns the reply of the action without
    // the prompts.
    std::string block(const std::string& start, std::vector<std::string> settings, const std::string& end);

    // The database's own lines of a query, fields joined by '|'.
    std::vector<std::string> query(const std::string& sql);

    // The files under the home's "morvelta" folder the server process holds open.
    std::vector<std::string> open_files() const;

private:
    Db db_;
    vexotest::TempHome home_;
    std::unique_ptr<vexotest::ReportServer> server_;
    std::string table_, user_ = "scott";
    bool ready_ = false;
};

// The lines of a page that hold `what`.
std::vector<std::string> lines_with(const std::string& page, const std::string& what);

}  // namespace charttest
