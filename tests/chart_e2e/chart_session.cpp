/*
 * Sets up a report server with a small table in the chosen database, sends it setting blocks and
 * reads back what it produced. The constructor creates and fills the table, starts the server and
 * logs in; the destructor ends the server and then drops a PostgreSQL table. block() goes through
 * the server while query() asks the database directly, so a test can hold one against the other.
 * When setup fails, ready() stays false, and tests must check it before using the session.
 */
#include "chart_session.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace charttest {

// The closing newline lets the constructor append further configuration lines directly.
std::string engine_config() { return "JAVAPATH=" + vexotest::program_path("vexoengine") + "\n"; }

ChartSession::ChartSession(Db db, const std::vector<std::string>& rows, const std::string& extra_config)
    : db_(db), home_(engine_config() + extra_config) {
    static int serial = 0;
    // The process id and the counter keep table names apart between test processes and between
    // sessions of one process, which matters on the PostgreSQL cluster because they share one
    // database.
    table_ = "chartrows_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    home_.add_demo_sqlite();
    std::string sql = "CREATE TABLE " + table_ +
                      " (region VARCHAR(20), quarter VARCHAR(10), city VARCHAR(20), qty INTEGER, amount NUMERIC(9,2));\n";
    // The row text goes into VALUES unchanged, so callers write SQL literals with their own
    // quotes, as in 'O''Hare;X'.
    for (const std::string& r : rows) sql += "INSERT INTO " + table_ + " VALUES (" + r + ");\n";
    std::string login = "connect=scott/tiger";
    if (db_ == Db::postgres) {
        auto cluster = vexotest::pg_cluster();
        if (!cluster) {
            // Returning here leaves `server_` null and `ready_` false; server() and block() would
            // then dereference a null pointer, while the destructor tests for it.
            ADD_FAILURE() << "the PostgreSQL test cluster is not running";
            return;
        }
        vexotest::pg_exec(sql);
        // The data source is named "pg", the name that the login text refers to after '@'. It is
        // written before the server is created.
        home_.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" +
                                              (*cluster)["PGPORT"] + " dbname=" + (*cluster)["PGDATABASE"] + "\n");
        // The user name is also the name of the folder that user_rel() builds, so it has to follow
        // the login.
        user_ = (*cluster)["PGUSER"];
        login = "connect=" + user_ + "/unused@pg";
    } else {
        auto r = vexotest::run_program("/usr/bin/sqlite3", {home_.file("demo.db")}, sql);
        if (!r.status.exited || r.status.code != 0) ADD_FAILURE() << "sqlite3: " << r.out;
    }
    server_ = std::make_unique<vexotest::ReportServer>(home_);
    server_->start_reply();
    std::string reply = server_->command(login);
    ready_ = reply.find("Connected") != std::string::npos;
    EXPECT_TRUE(ready_) << reply;
}

ChartSession::~ChartSession() {
    // The server is told to exit before the table is dropped, because DROP TABLE in PostgreSQL
    // waits for locks that other sessions hold on it. The SQLite table is left in the demo.db of
    // the session's own home.
    if (server_) server_->command("exit");
    if (db_ == Db::postgres && ready_) vexotest::pg_exec("DROP TABLE IF EXISTS " + table_ + ";");
}

std::string ChartSession::block(const std::string& start, std::vector<std::string> settings, const std::string& end) {
    std::vector<std::string> lines{start};
    for (auto& s : settings) {
        // Each search restarts at the beginning, which ends because the table name holds no "%T".
        for (size_t p = s.find("%T"); p != std::string::npos; p = s.find("%T")) s.replace(p, 2, table_);
        lines.push_back(s);
    }
    lines.push_back(end);
    std::string reply = vexotest::action_reply(server_->block(lines));
    // Drops the newlines before the reply's first text; a reply of nothing but newlines becomes
    // empty.
    reply.erase(0, reply.find_first_not_of('\n') == std::string::npos ? reply.size() : reply.find_first_not_of('\n'));
    return reply;
}

std::vector<std::string> ChartSession::query(const std::string& sql) {
    std::string out = db_ == Db::postgres
                          ? vexotest::pg_exec(sql + ";\n")
                          : vexotest::run_program("/usr/bin/sqlite3", {home_.file("demo.db"), sql}).out;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        // Blank lines are skipped, so a row that prints as nothing, such as a single null column,
        // is missing from the result.
        if (end > start) lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ChartSession::open_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    // Linux lists a process's open descriptors here as symbolic links to their targets.
    for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(server_->process().pid()) + "/fd"))
    {
        // With the error code overload, a descriptor closed since the listing gives an empty path
        // instead of an exception, and the prefix test below then drops it.
        std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (target.rfind(home_.file("morvelta/"), 0) == 0) out.push_back(target);
    }
    // Directory order is unspecified, so sorting makes the result comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> lines_with(const std::string& page, const std::string& what) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        if (end == std::string::npos) end = page.size();
        std::string line = page.substr(start, end - start);
        if (line.find(what) != std::string::npos) out.push_back(line);
        start = end + 1;
    }
    return out;
}

}  // namespace charttest
