// A report server session on SQLite or on the PostgreSQL test cluster, with
// a small table whose values hold the delimiter, quotes, line breaks,
// multi-byte text, markup and empty values, and the database's own reading
// of any query for row-by-row comparison.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/server_driver.h"

namespace listtest {

using Rows = std::vector<std::vector<std::string>>;

enum class Db { sqlite, postgres };

inline std::string db_name(const testing::TestParamInfo<Db>& info) {
    return info.param == Db::sqlite ? "Sqlite" : "Postgres";
}

// Splits RFC 4180 text: fields by `delimiter`, lines by "\n", quoted fields
// with doubled quotes and line ends inside. A final empty line is dropped.
inline Rows parse_csv(const std::string& text, char delimiter = ',') {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == delimiter) {
            row.push_back(field);
            field.clear();
            any = true;
        } else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// Rows from text whose fields end at \x1f and records at \x1e.
inline Rows split_records(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    Rows rows;
    if (text.empty()) return rows;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\x1e', start);
        std::string record = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> fields;
        size_t f = 0;
        for (;;) {
            size_t sep = record.find('\x1f', f);
            fields.push_back(record.substr(f, sep == std::string::npos ? std::string::npos : sep - f));
            if (sep == std::string::npos) break;
            f = sep + 1;
        }
        rows.push_back(fields);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

// The fixture table's rows, the same SQL on both databases.
inline std::string fixture_sql(const std::string& table) {
    return "CREATE TABLE " + table +
           " (id INTEGER, label VARCHAR(30), amount NUMERIC(9,2), note VARCHAR(40));\n"
           "INSERT INTO " + table + " VALUES (1, 'plain', 1234.5, 'simple');\n"
           "INSERT INTO " + table + " VALUES (2, 'comma, inside', -7.25, 'say \"hi\"');\n"
           "INSERT INTO " + table + " VALUES (3, 'line\nbreak', 0, '  padded  ');\n"
           "INSERT INTO " + table + " VALUES (4, 'na\xC3\xAFve \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC', NULL, '=SUM(A1:A2)');\n"
           "INSERT INTO " + table + " VALUES (5, NULL, 99999.99, '');\n"
           "INSERT INTO " + table + " VALUES (6, '<b>bold</b>', 1, 'a & b');\n"
           "INSERT INTO " + table + " VALUES (7, 'seven', 7, 'x');\n";
}

// A home with a data source on the chosen database and the fixture table.
class ListDb {
public:
    explicit ListDb(Db db, const std::string& extra_config = "") : db_(db), home_(extra_config) {
        static int serial = 0;
        table_ = "notes_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
        home_.add_demo_sqlite();
        if (db_ == Db::sqlite) {
            user_ = "scott";
            connect_ = "connect=scott/tiger";
            sqlite_exec(fixture_sql(table_));
            return;
        }
        auto cluster = vexotest::pg_cluster();
        if (!cluster) {
            ADD_FAILURE() << "the PostgreSQL test cluster is not running";
            return;
        }
        user_ = (*cluster)["PGUSER"];
        connect_ = "connect=" + user_ + "/unused@pg";
        home_.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" +
                                              (*cluster)["PGPORT"] + " dbname=" + (*cluster)["PGDATABASE"] + "\n");
        vexotest::pg_exec(fixture_sql(table_));
    }
    ~ListDb() {
        if (db_ == Db::postgres && vexotest::pg_cluster()) vexotest::pg_exec("DROP TABLE IF EXISTS " + table_ + ";");
    }
    ListDb(const ListDb&) = delete;
    ListDb& operator=(const ListDb&) = delete;

    vexotest::TempHome& home() { return home_; }
    const std::string& table() const { return table_; }
    const std::string& user() const { return user_; }
    const std::string& connect() const { return connect_; }
    // The plain login of the batch form.
    std::string login() const { return connect_.substr(8); }
    // A file of the user's html folder.
    std::string html(const std::string& name) const { return home_.read(html_rel(name)); }
    std::string html_rel(const std::string& name) const { return "morvelta/user/" + user_ + "/html/" + name; }

    // The database's own rows of `query` (NULL as an empty field).
    Rows rows(const std::string& query) {
        if (db_ == Db::sqlite) {
            auto r = vexotest::run_program("/usr/bin/sqlite3",
                                           {"-separator", "\x1f", "-newline", "\x1e", home_.file("demo.db"), query});
            std::string out = r.out;
            if (!out.empty() && out.back() == '\x1e') out.pop_back();
            return split_records(out);
        }
        return split_records(
            vexotest::pg_exec("\\pset fieldsep '\\x1f'\n\\pset recordsep '\\x1e'\n" + query + ";\n"));
    }

    // Runs statements on the chosen database.
    void exec(const std::string& sql) {
        if (db_ == Db::sqlite) sqlite_exec(sql);
        else vexotest::pg_exec(sql);
    }

    // A server session, connected.
    std::unique_ptr<vexotest::ReportServer> session() {
        auto server = std::make_unique<vexotest::ReportServer>(home_);
        server->start_reply();
        std::string reply = server->command(connect_);
        EXPECT_NE(reply.find("Connected"), std::string::npos) << reply;
        return server;
    }

private:
    void sqlite_exec(const std::string& sql) {
        auto r = vexotest::run_program("/usr/bin/sqlite3", {home_.file("demo.db")}, sql);
        if (!r.status.exited || r.status.code != 0) ADD_FAILURE() << "sqlite3: " << r.out;
    }

    Db db_;
    vexotest::TempHome home_;
    std::string table_, user_, connect_;
};

inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The one "htmlfile=" line of a reply (without its key), or "".
inline std::string announced(const std::string& reply) {
    size_t at = reply.find("htmlfile=");
    if (at == std::string::npos) return "";
    size_t end = reply.find('\n', at);
    return reply.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

}  // namespace listtest
