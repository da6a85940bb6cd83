// The connector's one session record and the handlers the command loop calls.
#pragma once

#include <string>
#include <string_view>

#include "database_backend.h"

namespace conn {

// Longest text the session keeps for a delimiter, the null text, the user
// and the database name.
constexpr size_t kSessionTextMax = 255;

struct ConnectorSession {
    int empty_reads = 0;
    int connected = 0;
    BackendState backend;  // client areas of the back end built in
    int echo = 0;
    int msg_level = 1;         // 0, 1 or 2
    int flush_interval = 0;    // rows between newlines in the delimited stream; 0 never
    std::string row_delimiter = ";";
    std::string column_delimiter = "~|";
    std::string null_text = "~^";
    std::string database;
    std::string user;
};

// The session the signal path closes; set by main.
extern ConnectorSession* DBSTRPTR;

// Sets every field to its default; 0, or -1 without a record.
int init_dbstr(ConnectorSession* session);

// Runs the command loop until the program is to end; always returns -1.
int get_command(ConnectorSession& session);

// Signal handling: the handler only notes the signal; the loop and the row
// printer look at it at safe points and then end the program as the handler
// of the protocol does (close the session, status 0).
void install_signal_handlers();
void sigcatch(int signo);
bool signal_pending();
[[noreturn]] void finish_after_signal();

// The parts of a "connect=" text "user/password@database" (no "@": an
// empty database). The password is wiped when the record goes.
struct ConnectText {
    std::string user, password, database;
    ConnectText() = default;
    ConnectText(const ConnectText&) = delete;
    ConnectText& operator=(const ConnectText&) = delete;
    ~ConnectText();
};
// Splits `text` and keeps the user and database names in the session (cut
// to kSessionTextMax). False after replying "Error: connect string is NULL"
// or "Error: no password." (the session unchanged).
bool read_connect_text(ConnectorSession& session, const char* text, ConnectText* out);

// Database commands (the back end built in). Each gets the text after its
// command word; the loop ignores their results.
int open_db_connection(ConnectorSession& session, const char* text);
int close_db_connection(ConnectorSession& session);
int exec_db_sql(ConnectorSession& session, const std::string& text);
int sexec_db_sql(ConnectorSession& session, const std::string& text);
int block_update_insert(ConnectorSession& session, const std::string& text);
// Transaction ends of the block (print nothing). 0, or -1 when the database
// refused. They do nothing in the Client-Library back end, whose block runs
// transaction statements instead.
int commit(ConnectorSession& session);
int rollback(ConnectorSession& session);
// The block's transaction: opened before the first record (0 or -1),
// committed after the last (0, or -1 after its failure line), rolled back
// after a failure.
int block_begin(ConnectorSession& session);
int block_commit(ConnectorSession& session);
void block_rollback(ConnectorSession& session);

}  // namespace conn
