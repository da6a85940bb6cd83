/*
 * Builds a repository database for one test and registers it as the data source "repo" of a
 * temporary home. The constructor creates the database, loads the schema, appends the source lines
 * to server/datasources and then runs vexopw with the chosen login. A step found to have failed
 * records a test failure and returns early, so ready_ turns true only at the very end. The home is
 * held by reference and has to outlive the object.
 */
#include "support/repository_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "datasources.h"

namespace vexotest {

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ON_ERROR_STOP makes psql stop at the first failing statement and exit with a nonzero status,
// which is what the callers test; without it a script on standard input can end with 0 despite
// errors. -X skips psqlrc, and -At prints bare rows with '|' between the values.
RunResult psql(const std::map<std::string, std::string>& c, const std::string& db, const std::string& sql) {
    return run_program("/usr/bin/psql",
                       {"-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", c.at("PGHOST"), "-p", c.at("PGPORT"), "-U",
                        c.at("PGUSER"), "-d", db},
                       sql);
}

}  // namespace

Repository::Repository(const TempHome& home, RepoBackend backend) : home_(home), backend_(backend) {
    std::string schema;
    std::string source_line;
    if (backend == RepoBackend::sqlite) {
        db_ = home.file("repo.db");
        schema = file_text(source_path("platform/repository_sqlite.sql"));
        auto made = run_program("/usr/bin/sqlite3", {"-bail", db_}, schema);
        if (!made.status.exited || made.status.code != 0) {
            ADD_FAILURE() << "repository schema (SQLite): " << made.out;
            return;
        }
        login_ = "repoadmin/secret@repo";
        std::string line = datasource::make_login_line("repo", "repoadmin", "secret", 1000);
        source_line = "repo sqlite:" + db_ + "\n" + line + "\n";
    } else {
        auto c = pg_cluster();
        if (!c) {
            ADD_FAILURE() << "PostgreSQL test cluster is not running";
            return;
        }
        // The process id separates test processes that share the cluster, the counter separates
        // fixtures within one process: the second fixture of process 4711 gets repo_4711_2.
        static std::atomic<int> counter{0};
        db_ = "repo_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        auto made = psql(*c, (*c)["PGDATABASE"], "CREATE DATABASE " + db_ + ";\n");
        if (!made.status.exited || made.status.code != 0) {
            ADD_FAILURE() << "repository database: " << made.out;
            return;
        }
        schema = file_text(source_path("platform/repository_pg.sql"));
        auto installed = psql(*c, db_, schema);
        if (!installed.status.exited || installed.status.code != 0) {
            ADD_FAILURE() << "repository schema (PostgreSQL): " << installed.out;
            return;
        }
        login_ = (*c)["PGUSER"] + "/anything@repo";
        source_line = "repo postgresql:host=" + (*c)["PGHOST"] + " port=" + (*c)["PGPORT"] + " dbname=" + db_ + "\n";
    }
    // write() replaces the whole file, so sources already present, such as the one from
    // add_demo_sqlite, are read first and kept ahead of the new entry.
    std::string sources = home.exists("server/datasources") ? home.read("server/datasources") : std::string();
    home.write("server/datasources", sources + source_line);
    std::string out = write_password_file(login_);
    if (!out.empty()) {
        ADD_FAILURE() << "vexopw: " << out;
        return;
    }
    ready_ = true;
}

Repository::~Repository() {
    // A SQLite file lies inside the home and is left to the home's own cleanup; db_ is still empty
    // when the constructor found no cluster.
    if (backend_ != RepoBackend::postgresql || db_.empty()) return;
    auto c = pg_cluster();
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    if (c) psql(*c, (*c)["PGDATABASE"], "DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE);\n");
}

std::string Repository::sql(const std::string& statements) const {
    RunResult r;
    if (backend_ == RepoBackend::sqlite) {
        r = run_program("/usr/bin/sqlite3", {"-bail", db_}, statements);
    } else {
        auto c = pg_cluster();
        if (!c) {
            ADD_FAILURE() << "PostgreSQL test cluster is not running";
            return "";
        }
        r = psql(*c, db_, statements);
    }
    if (!r.status.exited || r.status.code != 0) ADD_FAILURE() << "repository SQL failed: " << r.out << "\n" << statements;
    return r.out;
}

std::string Repository::write_password_file(const std::string& login) const {
    auto r = run_program(program_path("vexopw"), {home_.path()}, login + "\n");
    // An empty result means success to the constructor, so a failure without output needs a text
    // of its own.
    if (!r.status.exited || r.status.code != 0) return r.out.empty() ? std::string("vexopw failed") : r.out;
    return r.out;
}

}  // namespace vexotest
