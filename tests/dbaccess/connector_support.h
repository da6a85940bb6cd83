// Helpers for the connector's end-to-end tests: a work folder with a
// data-source file, and the connector program driven over its standard input.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/server_driver.h"

namespace conntest {

enum class Backend { sqlite, postgresql };

inline const char* backend_name(Backend b) { return b == Backend::sqlite ? "SQLite" : "PostgreSQL"; }

constexpr const char* kPrompt = "SQLEXE>\n";
constexpr char kRec = '\x7f';  // record separator of "updins="
constexpr char kFld = '\x0b';  // field and value separator of "updins="

// One command line (sent with a trailing newline) and its expected reply.
struct LineCase {
    std::string line;
    std::string reply;
};

// A temporary work folder (the connector's current folder) with a file
// "datasources": the entry "db" names a SQLite database in the folder, with
// the login scott/tiger, or the test run's PostgreSQL cluster.
class WorkFolder {
public:
    explicit WorkFolder(Backend backend);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }
    Backend backend() const { return backend_; }
    // The connect text of the good login.
    std::string connect_text() const;
    // A connect text whose login the database refuses.
    std::string bad_login_text() const;
    // Owner prefix under which the test tables are reachable ("SCOTT" or "public").
    std::string owner() const { return backend_ == Backend::sqlite ? "SCOTT" : "public"; }
    // A table name of this test (unique per process on the shared cluster).
    std::string table(const std::string& base) const;
    // Files in the folder whose names start with `prefix`.
    std::vector<std::string> files_starting(const std::string& prefix) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
    Backend backend_;
};

// A running connector.
class Connector {
public:
    explicit Connector(const WorkFolder& folder, const std::map<std::string, std::string>& env = {});
    // `program`: "qoraconn10s", or "qsybconn" (which finds its servers in the
    // folder's data-source file).
    explicit Connector(const std::string& workdir, const std::map<std::string, std::string>& env = {},
                       const std::string& program = "qoraconn10s");
    // What the program wrote before its first prompt.
    std::string start();
    // Sends one line; returns the reply before the next prompt.
    std::string cmd(const std::string& line);
    vexotest::Process& process() { return proc_; }

private:
    vexotest::Process proc_;
};

// Runs the connector to its end on the given input; returns its output.
vexotest::RunResult run_connector(const std::string& workdir, const std::string& input,
                                  const std::map<std::string, std::string>& env = {});

// The connector's environment without trace switches.
std::map<std::string, std::string> no_trace_env();

}  // namespace conntest
