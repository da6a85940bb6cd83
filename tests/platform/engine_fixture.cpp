/*
 * Gives a test a database of its own with one login, and writes the data source file through which
 * a logon finds it. The Source constructor makes a temporary directory, creates a SQLite file or a
 * PostgreSQL role with its schema, and points VEXO_DATASOURCES at the new file; the destructor
 * undoes this. A Logon takes the text from connect_text(), and exec and query then drive its
 * cursor through parse, define, execute and fetch. The environment variable belongs to the whole
 * process, so two Sources cannot be in effect at once.
 */
#include "engine_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "datasources.h"
#include "support/server_driver.h"

namespace fs = std::filesystem;

namespace enginetest {

namespace {

// Counts the Sources of this process. With the process id in front, the third one of process 4711
// is plat_4711_3, so processes sharing a cluster do not collide.
int g_counter = 0;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "sqlite" : "postgresql";
}

// The hba file is rewritten only while it lacks plat_pw. The server takes the first line that
// matches, so the scram line must stay ahead of the general trust line for 127.0.0.1.
void install_pg_dictionary() {
    static bool done = false;
    if (done) return;
    // Serialised across the test processes that share the cluster.
    vexotest::pg_exec("SELECT pg_advisory_lock(770001);\n" + read_file(vexotest::source_path("platform/pg_dictionary.sql")) +
                      "\nSELECT pg_advisory_unlock(770001);\n");
    // Logins of the group plat_pw are checked by password; all others stay on trust.
    std::string out = vexotest::pg_exec(R"SQL(
SELECT pg_advisory_lock(770002);
DO $$
BEGIN
  BEGIN
    CREATE ROLE plat_pw NOLOGIN;
  EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
  END;
  IF pg_read_file(current_setting('hba_file')) NOT LIKE '%plat_pw%' THEN
    EXECUTE format('COPY (VALUES (%L), (%L), (%L), (%L)) TO %L',
      'local all all trust', 'host all +plat_pw 127.0.0.1/32 scram-sha-256',
      'host all all 127.0.0.1/32 trust', 'host all all ::1/128 trust', current_setting('hba_file'));
    PERFORM pg_reload_conf();
    RAISE NOTICE 'reloaded';
  END IF;
END $$;
SELECT pg_advisory_unlock(770002);
)SQL");
    // The postmaster takes the new rules a moment after the reload.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
}

Source::Source(Backend b) : backend_(b) {
    std::string tmpl = (fs::temp_directory_path() / "vexoplat-XXXXXX").string();
    // mkdtemp writes the final name over the six X, so it needs a writable copy with a terminator.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        ADD_FAILURE() << "mkdtemp " << tmpl << ": " << std::strerror(errno);
        return;
    }
    dir_ = buf.data();
    file_ = dir_ + "/datasources";
    user_ = "plat_" + std::to_string(getpid()) + "_" + std::to_string(++g_counter);
    std::ofstream out(file_);
    out << "# test data sources\n";
    if (b == Backend::sqlite) {
        alias_ = "lite";
        std::string db = dir_ + "/test.db";
        sqlite3* h = nullptr;
        int rc = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite creates the database content with the first write; setting user_version is that
        // write.
        if (rc == SQLITE_OK) rc = sqlite3_exec(h, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) ADD_FAILURE() << "test database " << db << ": " << sqlite3_errstr(rc);
        // A handle from a failed open has to be closed too, and a null one is accepted.
        sqlite3_close(h);
        out << "lite sqlite:test.db\n";
        out << datasource::make_login_line("lite", user_, password_, 1000) << "\n";
    } else {
        auto c = vexotest::pg_cluster();
        if (!c) return;
        install_pg_dictionary();
        // Membership in plat_pw makes the server check the password. The schema has the role's
        // name, so the default search path finds it.
        vexotest::pg_exec("CREATE ROLE " + user_ + " LOGIN PASSWORD 'tiger' IN ROLE plat_pw;\n"
                          "CREATE SCHEMA " + user_ + " AUTHORIZATION " + user_ + ";\n");
        alias_ = "pg";
        out << "pg postgresql:host=" << (*c)["PGHOST"] << " port=" << (*c)["PGPORT"]
            << " dbname=" << (*c)["PGDATABASE"] << "\n";
    }
    // Closed before the check, so that a failure of the last flush counts as well.
    out.close();
    if (!out) ADD_FAILURE() << "could not write " << file_;
    setenv("VEXO_DATASOURCES", file_.c_str(), 1);
    // Every failed step above (psql included) has failed the test.
    ready_ = !::testing::Test::HasFailure();
}

Source::~Source() {
    if (backend_ == Backend::postgresql && ready_)
        vexotest::pg_exec("DROP SCHEMA IF EXISTS " + user_ + " CASCADE;\nDROP ROLE IF EXISTS " + user_ + ";\n");
    // With an error_code, remove_all does not throw file errors out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
    unsetenv("VEXO_DATASOURCES");
}

std::string Source::owner() const {
    std::string o = user_;
    for (char& ch : o) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return o;
}

int exec(Cda_Def& cur, const std::string& sql) {
    if (int rc = oparse(&cur, sql.c_str(), -1, 1, 2)) return rc;
    return oexec(&cur);
}

// Columns are counted by describing until odescr fails. 1406 does not end the loop, because a row
// with a cut value is still a row.
Result query(Cda_Def& cur, const std::string& sql, int batch, int width) {
    Result r;
    if ((r.rc = oparse(&cur, sql.c_str(), -1, 1, 2))) return r;
    int n = 0;
    for (;; ++n) {
        char name[64];
        int32_t len = sizeof name - 1;
        if (odescr(&cur, n + 1, nullptr, nullptr, name, &len, nullptr, nullptr, nullptr, nullptr)) break;
        r.names.emplace_back(name, static_cast<size_t>(len));
    }
    std::vector<std::vector<char>> bufs(n, std::vector<char>(static_cast<size_t>(width) * batch));
    std::vector<std::vector<int16_t>> inds(n, std::vector<int16_t>(batch));
    for (int i = 0; i < n; ++i)
        if ((r.rc = odefin(&cur, i + 1, bufs[i].data(), width, 5, -1, inds[i].data(), nullptr, -1, -1, nullptr,
                           nullptr)))
            return r;
    if ((r.rc = oexec(&cur))) return r;
    uint32_t seen = 0;
    for (;;) {
        int rc = ofen(&cur, batch);
        if (rc && rc != 1403 && rc != 1406) {
            r.rc = rc;
            return r;
        }
        // rpc counts from the execute on. With batches of 7 and ten rows it reads 7, then 10, so
        // the second pass copies 10 - 7 = 3 rows.
        for (uint32_t k = 0; k < cur.rpc - seen; ++k) {
            Row row;
            for (int i = 0; i < n; ++i) {
                if (inds[i][k] < 0) row.emplace_back(std::nullopt);
                else row.emplace_back(std::string(bufs[i].data() + static_cast<size_t>(width) * k));
            }
            r.rows.push_back(row);
        }
        seen = cur.rpc;
        if (rc == 1403) break;
    }
    return r;
}

std::string error_text(Lda_Def& lda, int rc) {
    char buf[512];
    oerhms(&lda, rc, buf, sizeof buf);
    return buf;
}

Logon::Logon(const std::string& connect_text) {
    rc = olog(&lda, hda, connect_text.c_str(), -1, nullptr, -1, nullptr, -1, 0);
    if (rc == 0) rc = oopen(&cur, &lda);
}

// Runs after a failed logon or an earlier logoff too, so the codes are ignored.
Logon::~Logon() {
    oclose(&cur);
    ologof(&lda);
}

}  // namespace enginetest
