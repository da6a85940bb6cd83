// A report server session on the demo sales rows, on SQLite or on the
// PostgreSQL test cluster, with the figure queries written for each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/server_driver.h"

namespace drilltest {

class DrillSession {
public:
    // `backend` "sqlite" or "postgresql"; `extra_config` configuration lines.
    explicit DrillSession(const std::string& backend, const std::string& extra_config = "AUDIT_LEVEL=1\n");
    ~DrillSession();

    bool ready() const { return ready_; }
    bool pg() const { return pg_; }
    // The sales table of the session.
    const std::string& table() const { return table_; }
    // The folder of the user's pages, relative to the home folder.
    std::string folder() const { return "morvelta/user/" + user_ + "/html"; }
    vexotest::TempHome& home() { return home_; }
    std::string page(const std::string& name) { return home_.read(folder() + "/" + name); }
    bool exists(const std::string& name) { return home_.exists(folder() + "/" + name); }

    // Runs a "report-start" block of the given setting lines; "%T" in a line
    // stands for the session's table. Returns the reply.
    std::string report(std::vector<std::string> settings);

    // The rows of a figure query, one line each, figures joined by '|'.
    std::vector<std::string> figures(const std::string& select_list, const std::string& rest);
    // Figure expressions: an integer, a number with two decimals.
    std::string integer(const std::string& expr) const;
    std::string two_decimals(const std::string& expr) const;

private:
    std::string query(const std::string& sql);

    vexotest::TempHome home_;
    std::unique_ptr<vexotest::ReportServer> server_;
    bool pg_ = false;
    bool ready_ = false;
    std::string table_ = "sales";
    std::string user_ = "scott";
};

}  // namespace drilltest
