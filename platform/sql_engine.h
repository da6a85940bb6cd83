// The SQL engine layer: one small interface over the SQLite and PostgreSQL
// backends. The release-7 call surface (ora7.cpp) and, later, the
// Client-Library calls are built on it; nothing here knows their data areas.
//
// Statements are prepared from backend text (placeholders already numbered,
// "?N" for SQLite, "$N" for PostgreSQL), described, executed with their
// parameter values, and stepped row by row; column values are read as text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sqlengine {

enum class Kind { sqlite, postgresql };

struct Error {
    std::string message;
    int offset = -1;  // byte offset of the error in the backend text, or -1
};

enum class ValueType { null, integer, real, text };

// One parameter value. Arrays serve procedure calls only.
struct Param {
    enum class Type { null, integer, real, text, array } type = Type::null;
    int64_t i = 0;
    double d = 0;
    std::string text;
    std::vector<std::optional<std::string>> elements;
};

struct ColumnMeta {
    std::string name;
    std::string declared;          // declared type text ("" when none)
    ValueType sample = ValueType::null;  // type of the first value, for columns without a declared type
};

class Statement {
public:
    virtual ~Statement() = default;
    // Columns of the result (0 for a statement that returns no rows).
    virtual int column_count() = 0;
    // Names and types of the result columns; may look at the first row.
    virtual bool describe(std::vector<ColumnMeta>& out, Error& err) = 0;
    // Runs the statement with the given values (one per number, from 1).
    // With `read_only` the statement must change nothing (a read-only
    // transaction or a check of the statement). Queries are positioned
    // before their first row.
    virtual bool execute(const std::vector<Param>& params, bool read_only, Error& err) = 0;
    // 1: a row is current; 0: no more rows; -1: failure.
    virtual int step(Error& err) = 0;
    // Values of the current row; texts stay valid until the next step.
    virtual ValueType type(int col) = 0;
    virtual std::string_view text(int col) = 0;
    virtual int64_t integer(int col) = 0;
    virtual double real(int col) = 0;
    // type() and, unless the value is NULL, text() in one call.
    virtual ValueType value(int col, std::string_view& text) {
        ValueType t = type(col);
        text = t == ValueType::null ? std::string_view{} : this->text(col);
        return t;
    }
    // Rows changed by the last execute of a data-changing statement.
    virtual int64_t affected_rows() = 0;
    // True when the statement is known to change nothing.
    virtual bool read_only() = 0;
    // Drops the rest of the rows.
    virtual void cancel() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Kind kind() const = 0;
    virtual std::unique_ptr<Statement> prepare(const std::string& text, Error& err) = 0;
    // Transactions: begin opens one for writing, commit and rollback end it.
    virtual bool in_transaction() = 0;
    virtual bool begin(Error& err) = 0;
    virtual bool commit(Error& err) = 0;
    virtual bool rollback(Error& err) = 0;
};

// Interrupts the statements running on every open connection of the
// process: SQLite's interrupt flag, PostgreSQL's cancel request. Safe to call
// from a signal handler (no allocation, no lock; the cancel request uses a
// buffer on the stack). The interrupted statement fails with the database's
// message.
void interrupt_all_connections();
void interrupt_sqlite_connections();

// SQLite: opens an existing database file (never creates one), WAL mode, a
// busy timeout, case-sensitive LIKE, the dictionary views for `owner` (the
// upper-cased login; left out without `dictionary_views`), and the file
// attached a second time as `owner`.
std::unique_ptr<Connection> open_sqlite(const std::string& path, const std::string& owner, Error& err,
                                        bool dictionary_views = true);

// PostgreSQL: keywords of the data source plus user and password; the
// session uses ISO dates and the dictionary schema on its search path.
std::unique_ptr<Connection> open_postgresql(const std::vector<std::pair<std::string, std::string>>& keywords,
                                            const std::string& user, const std::string& password, Error& err);

// The keywords a PostgreSQL connection text ("host=H port=P dbname=D") sets,
// in libpq's order, read by libpq's own rules. False for a malformed text.
bool parse_pg_keywords(const std::string& text, std::vector<std::pair<std::string, std::string>>& keywords);

// Name of the schema that holds the PostgreSQL dictionary views.
constexpr const char* kPgDictionarySchema = "vexo_dict";

}  // namespace sqlengine
