// SQLite backend of the engine layer.
#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "sql_engine.h"
#include "type_map.h"

namespace sqlengine {

namespace {

// SQLite keeps retrying a locked database for up to this long before the statement fails as busy.
constexpr int kBusyTimeoutMs = 10000;

// Dictionary views per connection, over sqlite_schema and the table pragmas.
// "@OWNER@" stands for the upper-cased login (an identifier, checked before).
constexpr const char* kDictionaryViews = R"SQL(
CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;
CREATE TEMP VIEW USER_OBJECTS AS
  SELECT upper(name) AS OBJECT_NAME, upper(type) AS OBJECT_TYPE, 'VALID' AS STATUS
  FROM main.sqlite_schema WHERE type IN ('table', 'view') AND substr(name, 1, 7) <> 'sqlite_';
CREATE TEMP VIEW ALL_OBJECTS AS
  SELECT '@OWNER@' AS OWNER, OBJECT_NAME, OBJECT_TYPE, STATUS FROM USER_OBJECTS;
CREATE TEMP VIEW USER_CATALOG AS
  SELECT OBJECT_NAME AS TABLE_NAME, OBJECT_TYPE AS TABLE_TYPE FROM USER_OBJECTS;
CREATE TEMP VIEW ALL_CATALOG AS
  SELECT '@OWNER@' AS OWNER, TABLE_NAME, TABLE_TYPE FROM USER_CATALOG;
CREATE TEMP VIEW ALL_ARGUMENTS AS
  SELECT CAST(NULL AS TEXT) AS OWNER, CAST(NULL AS TEXT) AS OBJECT_NAME, CAST(NULL AS TEXT) AS PACKAGE_NAME,
         CAST(NULL AS TEXT) AS ARGUMENT_NAME, CAST(NULL AS INTEGER) AS POSITION,
         CAST(NULL AS INTEGER) AS SEQUENCE, CAST(NULL AS INTEGER) AS DATA_LEVEL,
         CAST(NULL AS TEXT) AS DATA_TYPE, CAST(NULL AS TEXT) AS IN_OUT, CAST(NULL AS INTEGER) AS DATA_LENGTH,
         CAST(NULL AS INTEGER) AS DATA_PRECISION, CAST(NULL AS INTEGER) AS DATA_SCALE
  WHERE 0;
CREATE TEMP VIEW USER_ARGUMENTS AS
  SELECT OBJECT_NAME, PACKAGE_NAME, ARGUMENT_NAME, POSITION, SEQUENCE, DATA_LEVEL, DATA_TYPE, IN_OUT,
         DATA_LENGTH, DATA_PRECISION, DATA_SCALE FROM ALL_ARGUMENTS;
CREATE TEMP VIEW ALL_TAB_COLUMNS AS
  SELECT '@OWNER@' AS OWNER, upper(s.name) AS TABLE_NAME, upper(p.name) AS COLUMN_NAME,
         vexo_type_word(p.type) AS DATA_TYPE, vexo_type_length(p.type) AS DATA_LENGTH,
         vexo_type_precision(p.type) AS DATA_PRECISION, vexo_type_scale(p.type) AS DATA_SCALE,
         CASE WHEN p."notnull" OR p.pk THEN 'N' ELSE 'Y' END AS NULLABLE, p.cid + 1 AS COLUMN_ID
  FROM main.sqlite_schema s, pragma_table_info(s.name, 'main') p
  WHERE s.type IN ('table', 'view') AND substr(s.name, 1, 7) <> 'sqlite_';
CREATE TEMP VIEW ALL_CONSTRAINTS AS
  SELECT '@OWNER@' AS OWNER, 'PK_' || upper(s.name) AS CONSTRAINT_NAME, 'P' AS CONSTRAINT_TYPE,
         upper(s.name) AS TABLE_NAME, NULL AS R_OWNER, NULL AS R_CONSTRAINT_NAME
  FROM main.sqlite_schema s
  WHERE s.type = 'table' AND substr(s.name, 1, 7) <> 'sqlite_'
    AND EXISTS (SELECT 1 FROM pragma_table_info(s.name, 'main') p WHERE p.pk > 0)
  UNION ALL
  SELECT '@OWNER@', 'FK_' || upper(s.name) || '_' || f.id, 'R', upper(s.name), '@OWNER@',
         'FKR_' || upper(s.name) || '_' || f.id
  FROM main.sqlite_schema s, pragma_foreign_key_list(s.name, 'main') f
  WHERE s.type = 'table' AND f.seq = 0
  UNION ALL
  SELECT '@OWNER@', 'FKR_' || upper(s.name) || '_' || f.id, 'U', upper(f."table"), NULL, NULL
  FROM main.sqlite_schema s, pragma_foreign_key_list(s.name, 'main') f
  WHERE s.type = 'table' AND f.seq = 0;
CREATE TEMP VIEW ALL_CONS_COLUMNS AS
  SELECT '@OWNER@' AS OWNER, 'PK_' || upper(s.name) AS CONSTRAINT_NAME, upper(s.name) AS TABLE_NAME,
         upper(p.name) AS COLUMN_NAME, p.pk AS POSITION
  FROM main.sqlite_schema s, pragma_table_info(s.name, 'main') p
  WHERE s.type = 'table' AND substr(s.name, 1, 7) <> 'sqlite_' AND p.pk > 0
  UNION ALL
  SELECT '@OWNER@', 'FK_' || upper(s.name) || '_' || f.id, upper(s.name), upper(f."from"), f.seq + 1
  FROM main.sqlite_schema s, pragma_foreign_key_list(s.name, 'main') f
  WHERE s.type = 'table'
  UNION ALL
  SELECT '@OWNER@', 'FKR_' || upper(s.name) || '_' || f.id, upper(f."table"),
         upper(coalesce(f."to", (SELECT p.name FROM pragma_table_info(f."table", 'main') p
                                  WHERE p.pk = f.seq + 1))),
         f.seq + 1
  FROM main.sqlite_schema s, pragma_foreign_key_list(s.name, 'main') f
  WHERE s.type = 'table';
)SQL";

// SQL functions that give the dictionary views the one type table.
void type_fn(sqlite3_context* cx, int, sqlite3_value** argv) {
    const char* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    typemap::OraType t = typemap::map_declared(decl ? decl : "");
    // The user data is no address but the index 0 to 3 given at registration, which tells the four
    // SQL functions apart: word, length, precision, scale.
    intptr_t which = reinterpret_cast<intptr_t>(sqlite3_user_data(cx));
    bool number = t.family == typemap::Family::int10 || t.family == typemap::Family::int19 ||
                  t.family == typemap::Family::decimal || t.family == typemap::Family::floating;
    switch (which) {
    case 0:
        // SQLITE_STATIC makes SQLite keep the pointer without a copy, so dictionary_word must
        // return text that outlives the query.
        sqlite3_result_text(cx, typemap::dictionary_word(t.family), -1, SQLITE_STATIC);
        break;
    case 1:
        // Numbers report 22 and dates 7 whatever size was declared; other families report the size
        // from the type map.
        sqlite3_result_int(cx, number ? 22 : t.family == typemap::Family::date ? 7 : t.dsize);
        break;
    case 2:
        // A number without a declared precision gives NULL, not 0.
        if (number && t.prec > 0) sqlite3_result_int(cx, t.prec);
        else sqlite3_result_null(cx);
        break;
    default:
        // Floating types have no fixed scale and give NULL, as do types that are not numbers.
        if (number && t.family != typemap::Family::floating) sqlite3_result_int(cx, t.scale);
        else sqlite3_result_null(cx);
        break;
    }
}

// SQLite asks this callback while it compiles a statement, so a refused ATTACH or DETACH already
// fails in prepare.
int deny_attach(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// A prepared statement with one row of lookahead. SQLite cannot step backwards, so when describe
// or execute has moved onto the first row, row_ready_ marks it as pending and the next step hands
// it out without moving. done_ does the same for a result that execute found empty. The expected
// order is describe if wanted, execute, then step until it returns 0 or -1; the column readers
// apply to the row for which step returned 1. The object owns st_ and only borrows db_.
class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    int column_count() override { return sqlite3_column_count(st_); }

    // Names and declared types come from the compiled statement without running it. Only an
    // expression such as count(*), which has no declared type, makes a look at the first row
    // necessary. Once execute has run, nothing is stepped here, since that would consume a row of
    // the caller's result.
    bool describe(std::vector<ColumnMeta>& out, Error& err) override {
        int n = sqlite3_column_count(st_);
        out.assign(static_cast<size_t>(n), ColumnMeta{});
        bool need_sample = false;
        for (int i = 0; i < n; ++i) {
            const char* name = sqlite3_column_name(st_, i);
            const char* decl = sqlite3_column_decltype(st_, i);
            out[i].name = name ? name : "";
            out[i].declared = decl ? decl : "";
            if (!decl) need_sample = true;
        }
        if (need_sample) {
            // Columns without a declared type are typed from the first row
            // (only of statements that change nothing: stepping runs them).
            if (!executed_ && !peeked_ && sqlite3_stmt_readonly(st_)) {
                sqlite3_reset(st_);
                // No values are bound before the first execute, so placeholders read as NULL in
                // this trial run and the samples reflect that.
                int rc = sqlite3_step(st_);
                if (rc == SQLITE_ROW) {
                    peeked_ = true;
                    row_ready_ = true;
                } else {
                    // An empty result is no error: the samples keep their null default, and
                    // execute later starts the query from the beginning.
                    sqlite3_reset(st_);
                    if (rc != SQLITE_DONE) {
                        err.message = sqlite3_errmsg(db_);
                        return false;
                    }
                }
            }
            if (peeked_ || on_row_)
                for (int i = 0; i < n; ++i) out[i].sample = type(i);
        }
        return true;
    }

    // Binds the values and runs the statement up to its first row, or to its end when it has no
    // result columns. On failure err holds the message and no row is pending.
    bool execute(const std::vector<Param>& params, bool read_only, Error& err) override {
        // SQLite judges this from the compiled statement, so a refused statement has not run at
        // all and the earlier state of the object is untouched.
        if (read_only && !sqlite3_stmt_readonly(st_)) {
            err.message = "statement is not a query";
            return false;
        }
        // A row peeked by describe is reused only for a first execution without values; the query
        // then does not run twice. With values the peeked row was computed from NULLs and must be
        // thrown away.
        bool keep_peeked = peeked_ && row_ready_ && params.empty() && !executed_;
        executed_ = true;
        on_row_ = false;
        done_ = false;
        changes_ = 0;
        if (!keep_peeked) {
            row_ready_ = false;
            peeked_ = false;
            // The reset must come before binding, because SQLite refuses to bind values to a
            // statement that is in the middle of its rows.
            sqlite3_reset(st_);
            // A reset keeps old bindings. Clearing them makes a placeholder without a value read
            // as NULL instead of the value from the previous execution.
            sqlite3_clear_bindings(st_);
            for (size_t i = 0; i < params.size(); ++i) {
                const Param& p = params[i];
                // SQLite counts parameters from 1, so params[0] goes to "?1".
                int idx = static_cast<int>(i) + 1;
                int rc = SQLITE_OK;
                switch (p.type) {
                case Param::Type::null:
                    rc = sqlite3_bind_null(st_, idx);
                    break;
                case Param::Type::integer:
                    rc = sqlite3_bind_int64(st_, idx, p.i);
                    break;
                case Param::Type::real:
                    rc = sqlite3_bind_double(st_, idx, p.d);
                    break;
                case Param::Type::text:
                    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller may change or
                    // free params as soon as execute returns, although rows are still to be read.
                    rc = sqlite3_bind_text(st_, idx, p.text.data(), static_cast<int>(p.text.size()),
                                           SQLITE_TRANSIENT);
                    break;
                case Param::Type::array:
                    err.message = "tables of values can only be passed to stored procedures";
                    return false;
                }
                // SQLITE_RANGE means there are more values than placeholders; the surplus values
                // are ignored.
                if (rc != SQLITE_OK && rc != SQLITE_RANGE) {
                    err.message = sqlite3_errmsg(db_);
                    return false;
                }
            }
        }
        if (sqlite3_column_count(st_) > 0) {
            // The first row is stepped here, as the PostgreSQL engine reads its
            // first result when it executes: a query that fails on its first
            // row fails here, before a caller has written anything for it.
            if (row_ready_) return true;
            int rc = sqlite3_step(st_);
            if (rc == SQLITE_ROW) {
                row_ready_ = true;
                return true;
            }
            if (rc == SQLITE_DONE) {
                changes_ = sqlite3_changes64(db_);
                sqlite3_reset(st_);
                // The statement is already reset, so without this flag the next step would run the
                // query a second time instead of reporting the end.
                done_ = true;
                return true;
            }
            err.message = sqlite3_errmsg(db_);
            sqlite3_reset(st_);
            return false;
        }
        // Without result columns there is nothing to hand out, so the statement runs to completion
        // here, and its changes are made or have failed when execute returns.
        int rc = sqlite3_step(st_);
        while (rc == SQLITE_ROW) rc = sqlite3_step(st_);
        if (rc != SQLITE_DONE) {
            err.message = sqlite3_errmsg(db_);
            sqlite3_reset(st_);
            return false;
        }
        changes_ = sqlite3_changes64(db_);
        sqlite3_reset(st_);
        return true;
    }

    int step(Error& err) override {
        // The first row was already fetched by describe or execute; calling sqlite3_step now would
        // skip it.
        if (row_ready_) {
            row_ready_ = false;
            on_row_ = true;
            return 1;
        }
        // The flag is cleared as it is reported. Callers must stop at 0, since a further step
        // would start the reset statement over.
        if (done_) {  // execute found no row
            done_ = false;
            on_row_ = false;
            return 0;
        }
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) {
            on_row_ = true;
            return 1;
        }
        on_row_ = false;
        if (rc == SQLITE_DONE) {
            // A statement that returns rows, such as INSERT with RETURNING, gets its change count
            // only here; until its rows are used up, affected_rows gives 0.
            changes_ = sqlite3_changes64(db_);
            sqlite3_reset(st_);  // releases the read snapshot
            return 0;
        }
        err.message = sqlite3_errmsg(db_);
        sqlite3_reset(st_);
        // The message was taken before the reset, and the statement can be executed again
        // afterwards.
        return -1;
    }

    ValueType type(int col) override {
        switch (sqlite3_column_type(st_, col)) {
        case SQLITE_INTEGER:
            return ValueType::integer;
        case SQLITE_FLOAT:
            return ValueType::real;
        case SQLITE_NULL:
            return ValueType::null;
        // Blobs land here together with text and are handed out as their raw bytes.
        default:
            return ValueType::text;
        }
    }
    std::string_view text(int col) override {
        const unsigned char* t = sqlite3_column_text(st_, col);
        if (!t) return {};
        // The length is asked for after the text, because sqlite3_column_text may convert the
        // value first: the integer 42 becomes "42" with 2 bytes. Using the byte count also keeps
        // zero bytes inside the value.
        return {reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, col))};
    }
    int64_t integer(int col) override { return sqlite3_column_int64(st_, col); }
    double real(int col) override { return sqlite3_column_double(st_, col); }
    int64_t affected_rows() override { return changes_; }
    bool read_only() override { return sqlite3_stmt_readonly(st_) != 0; }
    // The reset ends the read and frees its snapshot. Bindings stay, but the next execute clears
    // them.
    void cancel() override {
        sqlite3_reset(st_);
        row_ready_ = false;
        on_row_ = false;
        done_ = false;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_;
    // Set by the first execution that passes the read-only check and not cleared again; from then
    // on describe no longer peeks.
    bool executed_ = false;
    bool peeked_ = false;     // the first row was stepped by describe
    bool row_ready_ = false;  // ... and is still to be handed out by step
    // True while the row last handed out by step is current, which lets describe take samples from
    // it.
    bool on_row_ = false;
    bool done_ = false;       // execute stepped past the last row already
    int64_t changes_ = 0;
};

// The open handles, for interrupt_sqlite_connections (a signal handler).
constexpr size_t kInterruptSlots = 16;
// A null slot is free. Connections beyond the number of slots work as usual but are not reached by
// the interrupt.
std::atomic<sqlite3*> g_open_handles[kInterruptSlots];
// A lock inside the atomic could already be held by the very thread the signal stopped, and the
// handler would then wait forever.
static_assert(std::atomic<sqlite3*>::is_always_lock_free);

// Owns one SQLite handle and lists it for the signal handler for as long as it is open. Statements
// made here share the handle, so an error message is read from it right after the failing call.
class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {
        for (auto& slot : g_open_handles) {
            // A failed exchange writes the slot's content into this variable, so it has to start
            // as null again for each slot.
            sqlite3* empty = nullptr;
            if (slot.compare_exchange_strong(empty, db_)) break;
        }
    }
    ~SqliteConnection() override {
        for (auto& slot : g_open_handles) {
            sqlite3* mine = db_;
            // The handle leaves the table before it is closed, so that a later interrupt does not
            // find it there. A connection that got no slot matches none and changes nothing.
            if (slot.compare_exchange_strong(mine, nullptr)) break;
        }
        // With statements still open, this form of close puts off the real closing until the last
        // one is finalized, so a statement may outlive its connection object.
        sqlite3_close_v2(db_);
    }

    Kind kind() const override { return Kind::sqlite; }

    std::unique_ptr<Statement> prepare(const std::string& text, Error& err) override {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), 0, &st, &tail);
        if (rc != SQLITE_OK) {
            err.message = sqlite3_errmsg(db_);
            // The offset counts bytes in the text given here and is -1 when the error has no
            // position, which is also the default of Error.
            err.offset = sqlite3_error_offset(db_);
            sqlite3_finalize(st);
            return nullptr;
        }
        // A text of blanks or comments alone compiles without error but yields no statement.
        if (!st) {
            err.message = "empty statement";
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(db_, st);
    }

    // SQLite is asked each time instead of keeping a flag, because it can roll a transaction back
    // by itself after some errors, such as a full disk.
    bool in_transaction() override { return sqlite3_get_autocommit(db_) == 0; }
    // A plain BEGIN is deferred: the write lock is taken by the first change, so a busy error may
    // show up there and not here.
    bool begin(Error& err) override { return run("BEGIN", err); }
    // Without an open transaction there is nothing to do, and that counts as success; rollback
    // works the same way.
    bool commit(Error& err) override { return !in_transaction() || run("COMMIT", err); }
    bool rollback(Error& err) override { return !in_transaction() || run("ROLLBACK", err); }

    // Runs one or more statements separated by ";" and stops at the first that fails; rows are
    // discarded. SQLite allocates the message, so it is copied into err before sqlite3_free.
    bool run(const char* sql, Error& err) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            err.message = msg ? msg : sqlite3_errmsg(db_);
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    sqlite3* db() { return db_; }

private:
    sqlite3* db_;
};

// The owner is pasted into SQL text, inside single quotes in the views and double quotes in the
// ATTACH, so only characters that cannot end a quote pass. MAIN and TEMP are SQLite's own schema
// names; the comparison is exact and counts on an upper-cased login.
bool owner_is_identifier(const std::string& owner) {
    if (owner.empty() || owner.size() > 128 || !std::isalpha(static_cast<unsigned char>(owner[0]))) return false;
    for (unsigned char c : owner)
        if (!std::isalnum(c) && c != '_' && c != '$' && c != '#') return false;
    return owner != "MAIN" && owner != "TEMP";
}

}  // namespace

// Uses only lock-free loads and sqlite3_interrupt, which sets a flag that running statements
// check; with nothing running the call has no effect.
void interrupt_sqlite_connections() {
    for (auto& slot : g_open_handles)
        if (sqlite3* db = slot.load()) sqlite3_interrupt(db);
}

// Opens the file and prepares the session in a fixed order. The handle goes into conn first, so
// that each later failure closes it, and the authorizer comes last, because it would refuse the
// ATTACH made here.
std::unique_ptr<Connection> open_sqlite(const std::string& path, const std::string& owner, Error& err,
                                        bool dictionary_views) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error. NOMUTEX turns off the handle's own
    // locking, so two threads must not use one connection at the same time.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        err.message = "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually returns a handle even when opening fails; it carries the message and
        // still has to be closed. Closing null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    auto conn = std::make_unique<SqliteConnection>(db);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // WAL lets many server processes read while one writes; a read-only file
    // keeps its journal mode.
    conn->run("PRAGMA journal_mode=WAL", err);
    // A refused journal mode is tolerated, so its message is wiped and does not reach the caller
    // of a successful open.
    err = Error{};
    // Both settings belong to the connection, not the file, and must be made at each open.
    if (!conn->run("PRAGMA case_sensitive_like=ON; PRAGMA foreign_keys=ON", err)) {
        err.message = "cannot open database " + path + ": " + err.message;
        return nullptr;
    }
    // The order must match the cases in type_fn, which receives the index as its user data.
    static const char* kFnNames[] = {"vexo_type_word", "vexo_type_length", "vexo_type_precision",
                                     "vexo_type_scale"};
    for (intptr_t i = 0; i < 4; ++i)
        sqlite3_create_function_v2(db, kFnNames[i], 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   reinterpret_cast<void*>(i), type_fn, nullptr, nullptr, nullptr);
    // The views are temporary and leave the user's file unchanged. The short query stands in for
    // them because sqlite3_open_v2 reads nothing yet, and only a query shows whether the file is a
    // database.
    std::string views = dictionary_views ? kDictionaryViews : "SELECT 1 FROM main.sqlite_schema LIMIT 1";
    std::string own = owner_is_identifier(owner) ? owner : "MAIN";
    // The search resumes at the inserted name, which contains no "@" and so cannot match again; 7
    // is the length of "@OWNER@".
    for (size_t at = views.find("@OWNER@"); at != std::string::npos; at = views.find("@OWNER@", at))
        views.replace(at, 7, own);
    if (!conn->run(views.c_str(), err)) {
        // A database that is not SQLite fails here first.
        err.message = "cannot open database " + path + ": " + err.message;
        return nullptr;
    }
    if (owner_is_identifier(owner)) {
        // "OWNER.TABLE" resolves: the same file under the owner's name.
        sqlite3_stmt* st = nullptr;
        std::string sql = "ATTACH DATABASE ?1 AS \"" + owner + "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            // The path is bound as a value, so quotes in it need no escaping.
            sqlite3_bind_text(st, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
    // User SQL may not reach other files.
    sqlite3_set_authorizer(db, deny_attach, nullptr);
    return conn;
}

}  // namespace sqlengine
