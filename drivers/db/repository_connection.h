// RepositoryConnection: the second connection, to the repository database,
// used by user management and output registration; and the statement
// runners every repository operation goes through.
//
// Conventions of all repository operations:
// - Statements are fixed texts; every value from a command, a definition or
//   an earlier row is a bound value (UMStatement::bind). Only table names the
//   code picks from fixed sets stand in the text.
// - Values come back as text cut to 255 bytes (a 256-byte fetch buffer); the
//   cut is not an error. NULL comes back empty; an empty text binds NULL.
// - Replies go to standard output, flushed at once.
// - With the connection closed an operation prints
//   "Error: UM not yet connected\n" and fails.
// - A database failure prints "Error: <message>\n" (the message is at most
//   255 characters and is also left in ctx->error_text; error_flag is not
//   touched) unless the operation names a catalogue text for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#ifdef VEXO_SYBASE
#include "ctlib.h"
#else
#include "ora7.h"
#endif

struct RunContext;

struct RepositoryConnection {
#ifdef VEXO_SYBASE
    // A client context of its own; the command runs changing statements
    // and single-value look-ups.
    CS_CONTEXT* context = nullptr;
    CS_CONNECTION* connection = nullptr;
    CS_COMMAND* command = nullptr;
    // Depth of the "begin tran" this connection sent and has not ended.
    int transaction_depth = 0;
#else
    Lda_Def lda{};
    Cda_Def cursor{};  // the shared cursor: changing statements
#endif
    // 1 after "UMver="/"UMver1=" found the user in the group "Administrators";
    // every later check sets it again.
    int admin_verified = 0;
};

// A statement text with ":vN" placeholders and the values bound to them.
// The Sybase build writes each value into the text as a quoted literal
// (inner quotes doubled; an empty text as NULL).
struct UMStatement {
    std::string text;
    std::vector<std::string> values;

    UMStatement() = default;
    explicit UMStatement(std::string t) : text(std::move(t)) {}
    // Appends `value` as the next bound value; returns its placeholder.
    std::string bind(std::string_view value);
    // "(:vA,:vB,...)" with one bound value per item. An empty list gives
    // "(NULL)", which matches no row.
    std::string bind_list(const std::vector<std::string>& items);
};

// Size of every fetch buffer (a value holds at most 255 bytes).
constexpr size_t kUMValueSize = 256;

// Opens the repository connection with the login of the repository password
// file "<home>/server/vexopw" ("user/password[@alias]", the alias naming an
// entry of "<home>/server/datasources"). Prints "Connected\n" and returns 0;
// otherwise prints decodelogin's message (if any) and
// "Error: Connection Failed\n", or "Error: Can't opening cursor.  Exiting...\n",
// and returns -1 with the connection closed. An open connection is logged
// off first.
// The Sybase build reads "user/password@server[.database]" (database
// "master" by default; a plain name only), opens a client context of its
// own with message callbacks and sends "use <database>"; a failing step
// prints its line tagged "(UMConn)", then "Error: Connection Failed\n" and
// "Error: (UMConn)<error text>\n".
int UMconnect(RunContext* ctx);

// Logs the repository connection off (commits nothing that is open: every
// operation has ended its work). Clears repository_connected. Always 0.
int UM_logoff(RunContext* ctx);

// True when the connection is open; otherwise prints
// "Error: UM not yet connected\n" and returns false.
bool UM_check_connected(RunContext* ctx);

// Write flag 1: runs a changing statement and commits. 0 when it changed at
// least one row; -1 without a message when it changed none; -1 after
// "Error: <message>\n" and a rollback when it failed.
// Write flag 0: runs a query and writes its rows as the reply: values of the
// `ncols` columns (outside 1-5 counts as 1) joined by "|", each row followed
// by ";", written every 50 rows without a line end, the rest and "\n" at the
// end; no row answers ";\n", "|;\n", "||;\n", "|||;\n" or "||||;\n". A
// failure prints "Error: <message>\n" (what was written stays) and gives -1.
int get_UMvalue(RunContext* ctx, const UMStatement& st, int write, int ncols);

// Does a one-column query yield a row? Reply flag 1: prints "1\n" and
// returns 0 when it does, prints "0\n" and returns -1 when not. Other flags
// print nothing and set *result to 1 or 0 (0 when the statement failed).
// A failing statement prints "Error: SQL error\n" and returns -1.
int UMverify(RunContext* ctx, const UMStatement& st, int reply, int* result);

// Column 1 of the first row into `buf`, cut to `bufsize - 1` bytes. 0 once
// the statement ran; with no row `buf` keeps what the caller put there
// (callers empty it first). -1 without a message when the statement failed
// (the message is in ctx->error_text). The Sybase build empties `buf` first
// and also gives -1 when no row comes (the error text then empty).
int UMfet_sql_value(RunContext* ctx, const UMStatement& st, std::string& buf, size_t bufsize = kUMValueSize);

// The same where no row is a normal answer (a free id, a known name):
// 0 a row, 1 no row (`buf` empty), -1 the statement failed.
int um_probe_value(RunContext* ctx, const UMStatement& st, std::string& buf);

// Runs a one-column query on a cursor of its own and appends every value to
// `list`. Returns 2 at the first value equal to `id1` or `id2` (that value
// is not appended), 0 at the end of rows, -1 after "Error: <message>\n" when
// the statement failed.
int exec_UMsql(RunContext* ctx, const UMStatement& st, std::string_view id1, std::string_view id2,
               std::vector<std::string>& list);
// The same without the id test and without a message on failure.
int exec_UMsql2(RunContext* ctx, const UMStatement& st, std::vector<std::string>& list);

// A new object id: seconds modulo 1000000 in decimal, then the milliseconds
// of the second as three digits ("42007", "0120"). Always 0.
int UM_generate_id(std::string& buf);
// The same for a given time.
std::string UM_generate_id_at(int64_t seconds, unsigned milliseconds);
// The clock UM_generate_id reads: seconds and milliseconds. Tests fix it;
// an empty function restores the system clock.
void UM_set_clock(std::function<std::pair<int64_t, unsigned>()> clock);

// "YYYY/MM/DD HH:MM" to the twelve digits "YYYYMMDDHHMM" (the characters at
// positions 1-4, 6-7, 9-10, 12-13 and 15-16). A shorter text gives as many
// digits as it holds. Always 0.
int UM_convert_timebuf(std::string_view time, std::string& out);

// ---------------------------------------------------------------------------
// Building blocks of the repository operations (not commands themselves).

// Prints text on standard output as given and flushes.
void um_print(std::string_view text);
// Prints "Error: " and ctx->error_text and "\n".
void um_print_db_error(RunContext* ctx);
// The first `n` bytes of `text`, never ending inside a UTF-8 character.
std::string um_cut(std::string_view text, size_t n);
// Splits a command argument on `sep` into at most `limit` items (setargs
// for ";", get_list otherwise): text after the limit-th separator is
// dropped; an empty argument gives one empty item.
std::vector<std::string> um_split(std::string_view arg, char sep, int limit);
// The local time as "YYYY/MM/DD HH:MM".
std::string um_time_text();

// Runs a changing statement on the shared cursor without committing. 0 with
// *rows the number of rows changed (rows may be null); -1 with the database's
// message in ctx->error_text (nothing printed, nothing rolled back).
int um_execute(RunContext* ctx, const UMStatement& st, long* rows = nullptr);
// The ID of the row of `table` (a fixed name: RPUSER, RPGROUP, KVRPUSERS,
// KVRPGROUPS, ...) whose NAME is `name`, into `id`. 0 found, 1 no such row
// (id empty), -1 the statement failed (message in ctx->error_text).
int um_lookup_id(RunContext* ctx, const char* table, std::string_view name, std::string& id);
// Prints "Error: <table> <name> not found\n": the answer where a numbered id
// that a statement needs does not exist.
void um_print_not_found(std::string_view table, std::string_view name);
// Commit and rollback of the repository's open work. Commit: 0, or -1 with
// the message in ctx->error_text. The Sybase build brackets the work with
// "begin tran" (sent by um_begin, or before the first change) and "commit
// tran"; the outermost commit makes it durable and "rollback tran" undoes
// all of it.
int um_begin(RunContext* ctx);
int um_commit(RunContext* ctx);
void um_rollback(RunContext* ctx);

// A query on a cursor of its own, fetched in batches into 256-byte text
// buffers. The cursor is closed when the object goes.
class UMQuery {
public:
    explicit UMQuery(RunContext* ctx);
    ~UMQuery();
    UMQuery(const UMQuery&) = delete;
    UMQuery& operator=(const UMQuery&) = delete;

    // Parses, binds, defines `ncols` text columns for batches of `batch`
    // rows and executes. 0, or -1 with the message in ctx->error_text.
    int open(const UMStatement& st, int ncols, int batch);
    // The next batch: the number of rows it holds (0 at the end), or -1 with
    // the message in ctx->error_text.
    int fetch();
    // Value of column `col` (from 0) of row `row` of the batch ("" for NULL).
    const char* value(int row, int col) const;

private:
    RunContext* ctx_;
#ifdef VEXO_SYBASE
    CS_COMMAND* command_ = nullptr;  // a command of its own, rows read one by one
    int bound_ = 0;
    std::vector<char> row_;
    std::vector<CS_SMALLINT> row_indicators_;
#else
    Cda_Def cursor_{};
#endif
    bool open_ = false;
    bool done_ = false;
    int ncols_ = 0;
    int batch_ = 0;
    uint32_t seen_ = 0;
    std::vector<char> buffers_;
    std::vector<int16_t> indicators_;
};
