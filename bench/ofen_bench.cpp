// Array fetch through ofen against the sqlite3 shell on the same query.
//
//   ofen_bench [ROWS [BATCH]]      (defaults 100000 and 500)
//
// Builds a SQLite table of ROWS rows in a temporary folder, then times (best
// of five) fetching the whole query through ofen in batches of BATCH rows
// into string buffers, and "sqlite3 -csv" of the same query with its output
// thrown away. Prints both times and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datasources.h"
#include "ora7.h"

// POSIX has the program declare this itself. It is handed to posix_spawn so that the shell runs
// with the same environment as the benchmark.
extern char** environ;

namespace {

// Both sides run this one text, so their times compare the same work. kColumns must equal the
// number of columns selected here, because the define loop and the buffer sizes rest on it.
constexpr const char* kQuery = "SELECT id, name, amount, day, note FROM facts";
constexpr int kColumns = 5;
// Bytes for one fetched value, including the null that ends a string of type 5.
constexpr int kWidth = 48;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Fills the table with one recursive query. Row 10, for example, is 'name 10', 1.43, 2020-01-11
// and a NULL note, since every tenth note is NULL. The recursion starts at 1 before it tests the
// limit, so `rows` must be at least 1 for the count to come out right; main checks that.
bool make_table(const std::string& db, long rows) {
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) return false;
    std::string sql =
        "CREATE TABLE facts (id INTEGER PRIMARY KEY, name VARCHAR(20), amount NUMERIC(9,2), day DATE, "
        "note VARCHAR(40));"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(rows) +
        ") INSERT INTO facts SELECT i, 'name ' || (i % 977), round((i % 10000) / 7.0, 2), "
        "date('2020-01-01', '+' || (i % 1500) || ' days'), CASE WHEN i % 10 = 0 THEN NULL ELSE 'note ' || i END "
        "FROM n;";
    bool ok = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
}

// One full fetch; returns the row count or -1.
long fetch_all(Cda_Def* cur, int batch, std::vector<char>& bufs, std::vector<int16_t>& inds) {
    if (oparse(cur, kQuery, -1, 0, 2)) return -1;
    for (int c = 0; c < kColumns; ++c)
        if (odefin(cur, c + 1, bufs.data() + static_cast<size_t>(c) * kWidth * batch, kWidth, 5, -1,
                   inds.data() + static_cast<size_t>(c) * batch, nullptr, -1, -1, nullptr, nullptr))
            return -1;
    if (oexec(cur)) return -1;
    for (;;) {
        int rc = ofen(cur, batch);
        // 1403 means that the rows have run out. The last batch may be partly filled when it
        // arrives, which is why rows are counted from the cursor and not by adding up batches.
        if (rc == 1403) break;
        // 1406 reports a value cut to its buffer; the rows still count, so the fetch goes on.
        if (rc != 0 && rc != 1406) return -1;
    }
    // rpc runs on over all the fetches since oexec, so this is the total and not the size of the
    // last batch.
    return static_cast<long>(cur->rpc);
}

// Returns the seconds from before the spawn until the child has been waited for, so process start
// and the opening of the database are included. A negative result means failure.
double time_sqlite3(const std::string& db) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // A copy of its own, because argv takes pointers to non-const characters.
    std::string q = kQuery;
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-csv"), const_cast<char*>(db.c_str()),
                    q.data(), nullptr};
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn returns an error number, not -1 with errno, hence the test against 0.
    if (posix_spawn(&pid, "/usr/bin/sqlite3", &fa, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double t = seconds_since(t0);
    posix_spawn_file_actions_destroy(&fa);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 100000;
    int batch = argc > 2 ? std::atoi(argv[2]) : 500;
    // atol and atoi give 0 for text that is not a number, so such arguments end up here too.
    if (rows < 1 || batch < 1) {
        std::fprintf(stderr, "usage: ofen_bench [ROWS [BATCH]]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / ("ofen-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    std::string db = dir + "/bench.db";
    if (!make_table(db, rows)) {
        std::fprintf(stderr, "ofen_bench: cannot build the table\n");
        return 1;
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the logon below.
    std::ofstream(dir + "/datasources") << "bench sqlite:" << db << "\n"
                                        << datasource::make_login_line("bench", "bench", "bench", 1000) << "\n";
    setenv("VEXO_DATASOURCES", (dir + "/datasources").c_str(), 1);

    Lda_Def lda{};
    Cda_Def cur{};
    unsigned char hda[kHostDataAreaSize] = {};
    if (olog(&lda, hda, "bench/bench@bench", -1, nullptr, -1, nullptr, -1, 0) || oopen(&cur, &lda)) {
        std::fprintf(stderr, "ofen_bench: logon failed\n");
        return 1;
    }
    // Allocated once, outside the timed part, and reused by each repetition: 5 * 48 * 500 = 120000
    // bytes with the default batch.
    std::vector<char> bufs(static_cast<size_t>(kColumns) * kWidth * batch);
    std::vector<int16_t> inds(static_cast<size_t>(kColumns) * batch);
    double best_ofen = 1e9, best_shell = 1e9;
    for (int rep = 0; rep < 5; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        long got = fetch_all(&cur, batch, bufs, inds);
        double t = seconds_since(t0);
        // Catches a short fetch as well as the -1 of a failed one, so a time is kept only for a
        // complete result.
        if (got != rows) {
            std::fprintf(stderr, "ofen_bench: fetched %ld rows of %ld\n", got, rows);
            return 1;
        }
        best_ofen = std::min(best_ofen, t);
        double s = time_sqlite3(db);
        if (s < 0) {
            std::fprintf(stderr, "ofen_bench: sqlite3 -csv failed\n");
            return 1;
        }
        best_shell = std::min(best_shell, s);
    }
    // The cursor is closed before its logon, and the folder goes last because the open database
    // lies in it.
    oclose(&cur);
    ologof(&lda);
    fs::remove_all(dir);
    std::printf("rows %ld, batch %d\n", rows, batch);
    std::printf("ofen          %8.1f ms\n", best_ofen * 1000);
    std::printf("sqlite3 -csv  %8.1f ms\n", best_shell * 1000);
    std::printf("ratio         %8.2f (target: within 1.5)\n", best_ofen / best_shell);
    return 0;
}
