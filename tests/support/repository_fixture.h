// A repository for tests: the schema of the install step (platform/
// repository_sqlite.sql or platform/repository_pg.sql) in a database of its
// own, its data source "repo" in the home's server/datasources, and
// server/vexopw written by the vexopw tool.
#pragma once

#include <string>

#include "support/server_driver.h"

namespace vexotest {

enum class RepoBackend { sqlite, postgresql };

class Repository {
public:
    // SQLite: the file "repo.db" in the home, login repoadmin/secret.
    // PostgreSQL: a new database on the test cluster, the cluster's login.
    // A step that fails fails the test and leaves ready() false.
    Repository(const TempHome& home, RepoBackend backend);
    ~Repository();
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    bool ready() const { return ready_; }
    RepoBackend backend() const { return backend_; }
    // Runs SQL on the repository (seeding, checks) through sqlite3 or psql;
    // returns the rows, values joined by "|", one row per line. A failing
    // statement fails the test.
    std::string sql(const std::string& statements) const;
    // Writes server/vexopw from `login` ("user/password[@database]") with
    // the vexopw tool; its output (empty on success).
    std::string write_password_file(const std::string& login) const;
    // The login the repository accepts.
    const std::string& login() const { return login_; }

private:
    const TempHome& home_;
    RepoBackend backend_;
    std::string db_;  // SQLite: file path; PostgreSQL: database name
    std::string login_;
    bool ready_ = false;
};

// Name of a backend for test names.
inline const char* backend_name(RepoBackend b) { return b == RepoBackend::sqlite ? "Sqlite" : "Postgresql"; }

}  // namespace vexotest
