// Helpers of the dictionary tests: the reply of a command without its
// prompts, and SQL run on a home's demo database.
#pragma once

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/server_driver.h"

namespace dicttest {

// The action's reply without its prompts.
inline std::string reply_of(std::string text) { return vexotest::action_reply(std::move(text)); }

// Runs SQL on the demo database of `home` through the sqlite3 shell.
inline std::string sqlite(const vexotest::TempHome& home, const std::string& sql) {
    return vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db")}, sql).out;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// A server on the home, connected as scott.
struct Session {
    explicit Session(const vexotest::TempHome& home) : server(home) {
        server.start_reply();
        connected = server.command("connect=scott/tiger").rfind("Connected\n", 0) == 0;
    }
    ~Session() { server.command("exit"); }
    std::string command(const std::string& line) { return reply_of(server.command(line)); }
    std::string block(const std::vector<std::string>& lines) { return reply_of(server.block(lines)); }
    vexotest::ReportServer server;
    bool connected = false;
};

// A schema of its own on the PostgreSQL test cluster, owned by a login of
// the same name: two related tables, a log table, a procedure with scalar
// and table arguments, one without arguments and a function. `ready` is false
// (and the test has failed) when a step of the set-up failed.
struct PgSchema {
    PgSchema() {
        if (!vexotest::pg_cluster()) return;
        static int counter = 0;
        name = "dict_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The dictionary views, installed once at a time across test programs.
        std::ifstream in(vexotest::source_path("platform/pg_dictionary.sql"));
        std::stringstream views;
        views << in.rdbuf();
        vexotest::pg_exec("SELECT pg_advisory_lock(770001);\n" + views.str() + "\nSELECT pg_advisory_unlock(770001);\n");
        const std::string n = name;
        vexotest::pg_exec("CREATE ROLE " + n + " LOGIN;\nCREATE SCHEMA " + n + " AUTHORIZATION " + n + ";\nSET ROLE " + n +
                          ";\n"
                          "CREATE TABLE " + n + ".dept (deptno integer PRIMARY KEY, dname varchar(20), \"Loc Name\" varchar(20));\n"
                          "CREATE TABLE " + n + ".emp (empno integer PRIMARY KEY, ename varchar(20), sal numeric(7,2), "
                          "rate float8, hired date, deptno integer REFERENCES " + n + ".dept(deptno));\n"
                          "CREATE TABLE " + n + ".bonus_log (empno integer, amount numeric, note varchar(100), "
                          "ids varchar(200), day date, big bigint);\n"
                          "CREATE PROCEDURE " + n + ".add_bonus(p_empno integer, p_amount numeric, p_note varchar, "
                          "p_ids integer[], p_day date, p_big bigint) LANGUAGE sql AS $$ INSERT INTO " + n +
                          ".bonus_log VALUES (p_empno, p_amount, p_note, array_to_string(p_ids, ',', 'NULL'), p_day, "
                          "p_big) $$;\n"
                          "CREATE PROCEDURE " + n + ".tidy() LANGUAGE sql AS $$ DELETE FROM " + n + ".bonus_log $$;\n"
                          "CREATE FUNCTION " + n + ".twice(x integer) RETURNS integer LANGUAGE sql AS $$ SELECT 2 * x $$;\n"
                          "INSERT INTO " + n + ".dept VALUES (10, 'A;B', 'x'), (20, 'say \"hi\"', 'y'), (30, 'plain', NULL);\n"
                          "INSERT INTO " + n + ".emp VALUES (1, 'ANN', 100.50, 1.5, '2024-01-02', 10), "
                          "(2, 'BOB', 200, 2.25, '2024-02-03', 20);\n");
        ready = !::testing::Test::HasFailure();
    }
    ~PgSchema() {
        if (ready) vexotest::pg_exec("DROP SCHEMA IF EXISTS " + name + " CASCADE;\nDROP ROLE IF EXISTS " + name + ";\n");
    }
    PgSchema(const PgSchema&) = delete;
    PgSchema& operator=(const PgSchema&) = delete;

    // The data-source file of `home`: "pg" is the test cluster.
    void add_source(const vexotest::TempHome& home) const {
        auto c = vexotest::pg_cluster();
        home.write("server/datasources", "pg postgresql:host=" + (*c)["PGHOST"] + " port=" + (*c)["PGPORT"] +
                                             " dbname=" + (*c)["PGDATABASE"] + "\n");
    }
    std::string login() const { return name + "/unused@pg"; }
    // Rows of a query as psql prints them unaligned ("|" between values).
    std::string rows(const std::string& sql) const { return vexotest::pg_exec(sql); }

    std::string name;   // schema and login, lower case
    std::string upper;  // as the dictionary shows it
    bool ready = false;
};

}  // namespace dicttest
