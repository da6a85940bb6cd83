// The floor of a report over SQLite: the query stepped to its end with every
// value read as text, nothing written. Prints the bytes read.
//
//   scan_floor DATABASE QUERY
#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan_floor DATABASE QUERY\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, argv[2], -1, &st, nullptr) != SQLITE_OK) return 1;
    const int cols = sqlite3_column_count(st);
    unsigned long long bytes = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int i = 0; i < cols; ++i) {
            sqlite3_column_text(st, i);
            bytes += static_cast<unsigned>(sqlite3_column_bytes(st, i));
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::printf("%llu\n", bytes);
    return rc == SQLITE_DONE ? 0 : 1;
}
