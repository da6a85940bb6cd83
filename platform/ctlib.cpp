// Client-Library and CS-Library calls over the engine layer.
#include "ctlib.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datasources.h"
#include "server_map.h"
#include "sql_engine.h"
#include "syb_catalogue.h"
#include "syb_sql.h"
#include "value_text.h"

// ------------------------------------------------------------------ records

namespace {

// Largest user data in bytes that cs_config stores; a longer buffer is refused, not cut.
constexpr size_t kMaxUserData = 64;

// Rows of a row or status result, as value texts.
class RowSource {
public:
    // Results own their rows through this base, and the derived destructor must run so that
    // EngineRows can cancel its statement.
    virtual ~RowSource() = default;
    // 1 a row is current, 0 no more rows, -1 failure (err set).
    virtual int next(std::string& err) = 0;
    // False for NULL; `out` gets the text.
    virtual bool value(int col, std::string& out) = 0;
};

// Rows held complete in memory, for the catalogue answers and the status row. `at_` is one past
// the current row, so value() needs a next() that returned 1 before it.
class MemoryRows final : public RowSource {
public:
    explicit MemoryRows(std::vector<std::vector<std::optional<std::string>>> rows) : rows_(std::move(rows)) {}
    int next(std::string&) override {
        if (at_ >= rows_.size()) return 0;
        ++at_;
        return 1;
    }
    bool value(int col, std::string& out) override {
        const auto& row = rows_[at_ - 1];
        // A column outside the row reads as NULL, so a row may be shorter than its column list.
        if (col < 0 || static_cast<size_t>(col) >= row.size() || !row[static_cast<size_t>(col)]) {
            out.clear();
            return false;
        }
        out = *row[static_cast<size_t>(col)];
        return true;
    }

private:
    std::vector<std::vector<std::optional<std::string>>> rows_;
    size_t at_ = 0;
};

// Rows of a running backend statement, stepped one at a time as the caller fetches. It owns the
// statement and cancels it when destroyed, so it must go before the engine connection that
// prepared it.
class EngineRows final : public RowSource {
public:
    EngineRows(std::unique_ptr<sqlengine::Statement> st, std::vector<CS_DATAFMT> cols, sqlengine::Kind kind)
        : st_(std::move(st)), cols_(std::move(cols)), kind_(kind) {}
    ~EngineRows() override {
        if (st_) st_->cancel();
    }
    int next(std::string& err) override {
        sqlengine::Error e;
        int r = st_->step(e);
        if (r < 0) err = e.message;
        return r;
    }
    bool value(int col, std::string& out) override {
        sqlengine::ValueType t = st_->type(col);
        if (t == sqlengine::ValueType::null) {
            out.clear();
            return false;
        }
        std::string_view raw;
        // SQLite integers and reals are turned into text here from their native values; other
        // values are taken as the text the statement gives. value_text then shapes either by the
        // column's format. `raw` may point into scratch_ or the statement, so it must be used
        // before either changes.
        if (kind_ == sqlengine::Kind::sqlite && t == sqlengine::ValueType::integer) {
            valuetext::format_integer(st_->integer(col), scratch_);
            raw = scratch_;
        } else if (kind_ == sqlengine::Kind::sqlite && t == sqlengine::ValueType::real) {
            valuetext::format_double(st_->real(col), scratch_);
            raw = scratch_;
        } else {
            raw = st_->text(col);
        }
        sybsql::value_text(cols_[static_cast<size_t>(col)], t, raw, out);
        return true;
    }

private:
    std::unique_ptr<sqlengine::Statement> st_;
    std::vector<CS_DATAFMT> cols_;
    sqlengine::Kind kind_;
    std::string scratch_;
};

// One entry of what ct_results hands out. `rows` and `columns` are filled for row and status
// results; the other kinds carry a type and perhaps a count.
struct Result {
    CS_INT type = CS_CMD_DONE;
    std::vector<CS_DATAFMT> columns;
    std::unique_ptr<RowSource> rows;
    CS_INT count = CS_NO_COUNT;
    bool count_from_rows = false;  // a query's done: the rows its row result gave
};

// Where ct_fetch writes one column. The format is copied, but the three pointers belong to the
// caller and must stay valid until the next ct_results, a cancel of all results or a new send
// drops the bind. A column with `set` false is skipped.
struct Binding {
    bool set = false;
    CS_DATAFMT fmt{};
    void* buffer = nullptr;
    CS_INT* copied = nullptr;
    CS_SMALLINT* indicator = nullptr;
};

}  // namespace

// Holds the callbacks that the message functions call and owns its connections; drop_connection
// takes a connection out of the list before freeing it.
struct CS_CONTEXT {
    CS_INT version = 0;
    bool ct_ready = false;
    CS_CSLIBMSG_FUNC cslib_cb = nullptr;
    CS_CLIENTMSG_FUNC client_cb = nullptr;
    CS_SERVERMSG_FUNC server_cb = nullptr;
    std::vector<unsigned char> userdata;
    std::vector<CS_CONNECTION*> connections;
};

// One login and the backend connection behind it. It owns its commands, which stay allocated over
// ct_close and are freed by drop_connection.
struct CS_CONNECTION {
    CS_CONTEXT* context = nullptr;
    std::string user, password;
    bool connected = false;
    std::string server;
    datasource::Entry entry;
    std::string database;
    std::unique_ptr<sqlengine::Connection> engine;
    // Depth of nested BEGIN TRANSACTION; the backend sees the step from 0 to 1 and the end of the
    // outermost level.
    int tran_count = 0;
    // Row limit from SET ROWCOUNT, applied in ct_fetch; 0 means no limit.
    long rowcount = 0;
    std::vector<CS_COMMAND*> commands;
};

// State of one command. ct_command stores the text, ct_send splits it into pieces, and ct_results
// runs a piece whenever the queue is empty and moves the front of the queue to `current`. `sent`
// stays true until the results end or are all cancelled, and blocks new text meanwhile.
struct CS_COMMAND {
    CS_CONNECTION* connection = nullptr;
    std::string text;
    bool has_command = false;
    bool sent = false;
    std::vector<sybsql::Piece> pieces;
    // Index of the next piece to run; the pieces before it have run.
    size_t next = 0;
    bool stopped = false;  // a statement failed: the rest of the text does not run
    std::deque<Result> queue;
    std::optional<Result> current;
    // False while a row or status result has rows to read, which makes ct_results refuse to go on.
    bool current_finished = true;
    long rows_fetched = 0;
    long last_rows = 0;  // rows of the last finished row result
    CS_INT last_count = CS_NO_COUNT;
    std::vector<Binding> binds;
};

namespace {

std::string g_server_map;

// ------------------------------------------------------------------ messages

void copy_text(char* dst, size_t cap, const std::string& text, CS_INT* len) {
    // Leaves room for the NUL, so `cap` must be at least 1: a capacity of 8 takes 7 bytes of a
    // longer text. The reported length leaves the NUL out.
    size_t n = std::min(text.size(), cap - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
    if (len) *len = static_cast<CS_INT>(n);
}

CS_MSGNUM msgnumber(int layer, int origin, int severity, int number) {
    // One byte per part: layer 1, origin 2, severity 1 and number 5 give 0x01020105. A number
    // above 255 would run into the severity byte.
    return (layer << 24) | (origin << 16) | (severity << 8) | number;
}

// Calls the callback at once, inside the failing call. The message lives on this stack frame, so a
// callback must copy what it keeps. With no callback the message is dropped and the return code is
// all the caller gets. `con` may be null for errors of the context.
void client_message(CS_CONTEXT* ctx, CS_CONNECTION* con, int origin, int number, const std::string& text) {
    if (!ctx || !ctx->client_cb) return;
    CS_CLIENTMSG m{};
    m.severity = 1;
    m.msgnumber = msgnumber(1, origin, 1, number);
    copy_text(m.msgstring, sizeof m.msgstring, text, &m.msgstringlen);
    ctx->client_cb(ctx, con, &m);
}

void client_message(CS_CONNECTION* con, int origin, int number, const std::string& text) {
    client_message(con ? con->context : nullptr, con, origin, number, text);
}

// CS-Library errors have their own callback and layer number, and no connection to pass.
void cslib_message(CS_CONTEXT* ctx, int number, const std::string& text) {
    if (!ctx || !ctx->cslib_cb) return;
    CS_CLIENTMSG m{};
    m.severity = 1;
    m.msgnumber = msgnumber(2, 1, 1, number);
    copy_text(m.msgstring, sizeof m.msgstring, text, &m.msgstringlen);
    ctx->cslib_cb(ctx, nullptr, &m);
}

// Carries both errors and notices: severity 16 for a failed statement, 14 for a refused login, 10
// for a change of database.
void server_message(CS_CONNECTION* con, int number, int severity, int line, const std::string& text) {
    CS_CONTEXT* ctx = con ? con->context : nullptr;
    if (!ctx || !ctx->server_cb) return;
    CS_SERVERMSG m{};
    m.msgnumber = number;
    m.severity = severity;
    m.state = 1;
    m.line = line;
    copy_text(m.text, sizeof m.text, text, &m.textlen);
    copy_text(m.svrname, sizeof m.svrname, con->server, &m.svrnlen);
    ctx->server_cb(ctx, con, &m);
}

// Message number of a backend's refusal.
int refusal_number(const std::string& message) {
    // Lower case first, so that the searches below match whatever case the backend uses.
    std::string m = message;
    for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* w) { return m.find(w) != std::string::npos; };
    if (has("syntax")) return 102;
    // Must come before the table test: PostgreSQL's "column x of relation t does not exist" also
    // contains "relation" and would otherwise become 208.
    if (has("no such column") || (has("column") && has("does not exist"))) return 207;
    if (has("no such table") || has("no such view") || (has("relation") && has("does not exist")) ||
        (has("function") && has("does not exist")))
        return 208;
    if (has("permission denied") || has("not authorized")) return 229;
    if (has("unique") || has("duplicate key")) return 2601;
    // The number for a refusal that none of the word tests recognises.
    return 7000;
}

bool bad(const void* handle) { return handle == nullptr; }

// ------------------------------------------------------------- connections

// Drops every result of the command (rows unread included).
void drop_results(CS_COMMAND* cmd) {
    // Destroying the queued and current results cancels their running statements. `text` and
    // `has_command` are kept, so text stored by ct_command but not yet sent survives a cancel;
    // ct_send relies on this when it calls here before splitting the text.
    cmd->queue.clear();
    cmd->current.reset();
    cmd->current_finished = true;
    // Lets ct_command take new text again.
    cmd->sent = false;
    cmd->pieces.clear();
    cmd->next = 0;
    cmd->stopped = false;
    cmd->binds.clear();
}

void drop_all_results(CS_CONNECTION* con) {
    for (CS_COMMAND* c : con->commands) drop_results(c);
}

// Opens database `name` of the connection's server; empty on success,
// else the reason.
std::string open_database(CS_CONNECTION* con, const std::string& name, std::unique_ptr<sqlengine::Connection>& out) {
    sqlengine::Error err;
    if (con->entry.kind == datasource::Kind::sqlite) {
        // No user is passed for SQLite, whose login ct_connect checks beforehand; PostgreSQL gets
        // the user and password and checks them itself.
        out = sqlengine::open_sqlite(servermap::sqlite_database_path(con->entry, name), "DBO", err, false);
    } else {
        out = sqlengine::open_postgresql(servermap::postgresql_keywords(con->entry, name), con->user, con->password,
                                         err);
    }
    // An empty string means success to the callers, so a failure without a message gets a fixed
    // text.
    return out ? std::string() : (err.message.empty() ? "cannot be opened" : err.message);
}

void close_connection(CS_CONNECTION* con) {
    // The results go first, because their statements belong to the engine and are cancelled on
    // destruction. An open transaction is then rolled back, and the engine goes last. On a
    // connection that is already closed this merely clears its state.
    drop_all_results(con);
    if (con->engine && con->tran_count > 0) {
        sqlengine::Error ignored;
        con->engine->rollback(ignored);
    }
    con->engine.reset();
    con->connected = false;
    con->tran_count = 0;
}

// Frees the connection and its commands, so the caller's command pointers end here too. It also
// removes the connection from the context's list, so a loop over that list must walk a copy.
void drop_connection(CS_CONNECTION* con) {
    close_connection(con);
    for (CS_COMMAND* c : con->commands) delete c;
    con->commands.clear();
    if (con->context) {
        auto& v = con->context->connections;
        v.erase(std::remove(v.begin(), v.end(), con), v.end());
    }
    delete con;
}

// ------------------------------------------------------------ statements

Result simple(CS_INT type, CS_INT count = CS_NO_COUNT) {
    Result r;
    r.type = type;
    r.count = count;
    return r;
}

void push_failure(CS_COMMAND* cmd, int number, int line, const std::string& text) {
    // The message reaches the callback before ct_results returns CS_CMD_FAIL, so error text is
    // there when the caller sees the result.
    server_message(cmd->connection, number, 16, line, text);
    cmd->queue.push_back(simple(CS_CMD_FAIL));
    // Keeps the later pieces of the same text from running.
    cmd->stopped = true;
}

void push_rows(CS_COMMAND* cmd, std::vector<CS_DATAFMT> cols, std::unique_ptr<RowSource> rows) {
    Result r;
    r.type = CS_ROW_RESULT;
    r.columns = std::move(cols);
    r.rows = std::move(rows);
    cmd->queue.push_back(std::move(r));
}

void push_status(CS_COMMAND* cmd) {
    CS_DATAFMT f{};
    f.datatype = CS_INT_TYPE;
    f.maxlength = 4;
    f.precision = 10;
    f.count = 1;
    // Built as a row result with the single value 0 and then retyped, so ct_fetch can read it like
    // any other row. The status given is 0 in every case; failures travel as CS_CMD_FAIL.
    push_rows(cmd, {f}, std::make_unique<MemoryRows>(std::vector<std::vector<std::optional<std::string>>>{
                            {std::string("0")}}));
    cmd->queue.back().type = CS_STATUS_RESULT;
}

void push_done_of_rows(CS_COMMAND* cmd) {
    Result d = simple(CS_CMD_DONE);
    // The count is unknown when this is queued, as the rows are fetched later; ct_results fills it
    // in. If the caller reads 3 of 10 rows and cancels the rest, the done reports 3.
    d.count_from_rows = true;
    cmd->queue.push_back(std::move(d));
}

// USE is done by opening a second backend connection to the named database and putting it in place
// of the current one.
void run_use(CS_COMMAND* cmd, const sybsql::Piece& p) {
    CS_CONNECTION* con = cmd->connection;
    std::string name = sybsql::use_target(p.text);
    if (!servermap::plain_database_name(name)) {
        push_failure(cmd, 102, p.line, "Incorrect syntax near '" + name.substr(0, 30) + "'.");
        return;
    }
    // The transaction lives in the backend connection that would be replaced, so the change is
    // refused while one is open.
    if (con->tran_count > 0) {
        push_failure(cmd, 226, p.line, "USE command not allowed within a multi-statement transaction.");
        return;
    }
    std::unique_ptr<sqlengine::Connection> fresh;
    // The new database is opened before the old one is let go, so a failure leaves the connection
    // where it was.
    if (!open_database(con, name, fresh).empty()) {
        push_failure(cmd, servermap::plain_database_name(name) ? SRV_MSG_NO_DATABASE : 102, p.line,
                     "Attempt to locate entry in sysdatabases for database '" + name +
                         "' by name failed - no entry found under that name.");
        return;
    }
    // Results of the other commands read from the old engine and must go before it does. This
    // command is left out because `p` is an element of its pieces, and drop_results would destroy
    // it while it is still in use.
    for (CS_COMMAND* c : con->commands)
        if (c != cmd) drop_results(c);
    cmd->current.reset();
    con->engine = std::move(fresh);
    con->database = name;
    server_message(con, SRV_MSG_CHANGED_DATABASE, 10, p.line, "Changed database context to '" + name + "'.");
    cmd->queue.push_back(simple(CS_CMD_SUCCEED));
    cmd->queue.push_back(simple(CS_CMD_DONE));
}

// Nested transactions are counted, not passed on. BEGIN, BEGIN, COMMIT, COMMIT moves tran_count
// through 1, 2, 1, 0, and the backend gets one begin and one commit.
void run_transaction(CS_COMMAND* cmd, const sybsql::Piece& p, sybsql::Kind kind) {
    CS_CONNECTION* con = cmd->connection;
    sqlengine::Error err;
    switch (kind) {
    case sybsql::Kind::begin_tran:
        // A failed begin leaves the count at 0, so no COMMIT is expected afterwards.
        if (con->tran_count == 0 && !con->engine->begin(err)) {
            push_failure(cmd, refusal_number(err.message), p.line, err.message);
            return;
        }
        ++con->tran_count;
        break;
    case sybsql::Kind::commit_tran:
        if (con->tran_count == 0) {
            push_failure(cmd, SRV_MSG_NO_BEGIN, p.line,
                         "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
            return;
        }
        // The count has already reached 0 when the backend refuses the commit; the rollback then
        // ends the backend's transaction so that the two agree.
        if (--con->tran_count == 0 && !con->engine->commit(err)) {
            sqlengine::Error ignored;
            con->engine->rollback(ignored);
            push_failure(cmd, refusal_number(err.message), p.line, err.message);
            return;
        }
        break;
    default:
        if (con->tran_count == 0) {
            push_failure(cmd, SRV_MSG_NO_BEGIN_ROLLBACK, p.line,
                         "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
            return;
        }
        // ROLLBACK ends all levels at once: from a count of 3 it goes straight to 0, even if the
        // backend then reports an error.
        con->tran_count = 0;
        if (!con->engine->rollback(err)) {
            push_failure(cmd, refusal_number(err.message), p.line, err.message);
            return;
        }
        break;
    }
    cmd->queue.push_back(simple(CS_CMD_SUCCEED));
    cmd->queue.push_back(simple(CS_CMD_DONE));
}

std::string quoted_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Runs a statement on the backend: rows or the affected count.
bool run_backend(CS_COMMAND* cmd, const std::string& text, const std::vector<sqlengine::Param>& params, int line,
                 bool as_procedure) {
    CS_CONNECTION* con = cmd->connection;
    sqlengine::Error err;
    auto st = con->engine->prepare(text, err);
    std::vector<sqlengine::ColumnMeta> meta;
    // Described before the run: columns without a declared type are typed
    // from their first row.
    if (st && st->column_count() > 0 && !st->describe(meta, err)) st.reset();
    // Failures of prepare, describe and execute all arrive here: a failed describe has reset `st`,
    // and `err` holds the reason.
    if (!st || !st->execute(params, false, err)) {
        int l = line;
        if (err.offset >= 0) l += sybsql::line_at(text, static_cast<size_t>(err.offset)) - 1;
        push_failure(cmd, refusal_number(err.message), l, err.message);
        return false;
    }
    if (st->column_count() > 0) {
        std::vector<CS_DATAFMT> cols;
        for (const auto& m : meta) cols.push_back(sybsql::describe_column(m));
        // The running statement moves into the queued result and its rows are read by ct_fetch, so
        // `st` must not be used after this line.
        push_rows(cmd, cols, std::make_unique<EngineRows>(std::move(st), cols, con->engine->kind()));
        // run_procedure adds its own done, after finding out whether the rows are to be shown.
        if (!as_procedure) push_done_of_rows(cmd);
        return true;
    }
    // Without columns a procedure leaves the queue as it was, which run_procedure detects by its
    // size.
    if (as_procedure) return true;
    std::string w;
    // Collects the first word in lower case, skipping leading white space. Text that starts with
    // anything else, such as a bracket, gives an empty word and so a success without a count.
    for (char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!w.empty() || !std::isspace(static_cast<unsigned char>(c))) break;
    }
    if (w == "insert" || w == "update" || w == "delete") {
        // The backend counts in 64 bits and the result in 32, so a larger count is held at
        // INT32_MAX.
        cmd->queue.push_back(simple(CS_CMD_DONE, static_cast<CS_INT>(std::min<int64_t>(st->affected_rows(), INT32_MAX))));
    } else {
        cmd->queue.push_back(simple(CS_CMD_SUCCEED));
        cmd->queue.push_back(simple(CS_CMD_DONE));
    }
    return true;
}

// Runs a procedure call in three steps: find the routine in PostgreSQL's catalogue, build a call
// in the form its kind needs, then add the status and done results that end a procedure.
void run_procedure(CS_COMMAND* cmd, const sybsql::Piece& p) {
    CS_CONNECTION* con = cmd->connection;
    sybsql::ProcCall call;
    std::string error;
    if (!sybsql::parse_proc_call(p.text, call, error)) {
        push_failure(cmd, 102, p.line, error);
        return;
    }
    std::string shown;
    for (const std::string& part : call.name) shown += (shown.empty() ? "" : ".") + part;
    const std::string not_found = "Stored procedure '" + shown + "' not found.";
    // Procedures are looked up in the PostgreSQL catalogue; on another backend the call is
    // reported as not found.
    if (con->engine->kind() != sqlengine::Kind::postgresql) {
        push_failure(cmd, SRV_MSG_NO_PROCEDURE, p.line, not_found);
        return;
    }
    // database.owner.name: the database must be the current one.
    if (call.name.size() == 3) {
        // A call cannot leave the current database. The comparison is exact, so a different letter
        // case counts as another database.
        if (call.name[0] != con->database) {
            push_failure(cmd, SRV_MSG_NO_PROCEDURE, p.line, not_found);
            return;
        }
        call.name.erase(call.name.begin());
    }
    std::string lookup =
        "SELECT n.nspname, p.proname, p.prokind, p.prorettype = 'pg_catalog.void'::regtype FROM pg_proc p JOIN "
        "pg_namespace n ON n.oid = p.pronamespace WHERE lower(p.proname) = lower($1) AND p.prokind IN ('f', 'p') AND ";
    std::vector<sqlengine::Param> ps(1);
    ps[0].type = sqlengine::Param::Type::text;
    ps[0].text = call.name.back();
    // With owner.name the owner is matched against the schema; a bare name must be visible on the
    // search path.
    if (call.name.size() == 2) {
        lookup += "lower(n.nspname) = lower($2)";
        ps.emplace_back();
        ps[1].type = sqlengine::Param::Type::text;
        ps[1].text = call.name[0];
    } else {
        lookup += "pg_function_is_visible(p.oid)";
    }
    // The name is matched without regard to case and true sorts first under DESC, so an exact
    // spelling wins over one that differs in case. One row is enough even for overloaded routines,
    // since the backend chooses by the arguments when the call runs.
    lookup += " ORDER BY p.proname = $1 DESC LIMIT 1";
    sqlengine::Error err;
    auto st = con->engine->prepare(lookup, err);
    if (!st || !st->execute(ps, false, err)) {
        push_failure(cmd, refusal_number(err.message), p.line, err.message);
        return;
    }
    int r = st->step(err);
    if (r <= 0) {
        if (r < 0) push_failure(cmd, refusal_number(err.message), p.line, err.message);
        else push_failure(cmd, SRV_MSG_NO_PROCEDURE, p.line, not_found);
        return;
    }
    // Copied into strings before the reset, because the statement's text may not outlive it.
    std::string schema(st->text(0)), name(st->text(1)), kind(st->text(2)), returns_void(st->text(3));
    // Ends the lookup before the call runs on the same connection.
    st.reset();
    // The values travel as bound parameters; the backend types them.
    std::string args;
    std::vector<sqlengine::Param> values;
    for (size_t i = 0; i < call.args.size(); ++i) {
        // Two arguments give "$1, $2", matching the order of `values`.
        args += (i ? ", $" : "$") + std::to_string(i + 1);
        sqlengine::Param v;
        // An argument without a value keeps the default Param, with no text set.
        if (call.args[i]) {
            v.type = sqlengine::Param::Type::text;
            v.text = *call.args[i];
        }
        values.push_back(v);
    }
    std::string target = quoted_identifier(schema) + "." + quoted_identifier(name) + "(" + args + ")";
    std::string text;
    // A procedure needs CALL. A void function is selected as an expression, and any other function
    // as a table so that its result has columns.
    if (kind == "p") text = "CALL " + target;
    else if (returns_void == "t") text = "SELECT " + target;
    else text = "SELECT * FROM " + target;
    // run_backend may queue a row result or nothing; the size before the call tells which.
    size_t before = cmd->queue.size();
    if (!run_backend(cmd, text, values, p.line, true)) return;
    // A void function's one empty row is no result set.
    if ((kind == "p" || returns_void == "t") && cmd->queue.size() > before) {
        Result& rows = cmd->queue.back();
        std::string ignored;
        // Read to the end before the pop, since destroying the result cancels its statement.
        while (rows.rows->next(ignored) > 0) {
        }
        cmd->queue.pop_back();
    } else if (cmd->queue.size() > before) {
        push_done_of_rows(cmd);
    }
    // A function that returns rows therefore gives four results in turn: rows, their done, the
    // status and a last done.
    push_status(cmd);
    cmd->queue.push_back(simple(CS_CMD_DONE));
}

// Runs the next statement of the sent text; its results go to the queue.
void run_piece(CS_COMMAND* cmd, const sybsql::Piece& p) {
    CS_CONNECTION* con = cmd->connection;
    sybcat::Answer answer;
    std::string error;
    // Catalogue queries are recognised first and answered from memory, whatever the backend. A
    // true return means the statement was handled, with `error` set if the answer failed; on false
    // it goes on to the backend path.
    if (sybcat::answer(*con->engine, p.text, answer, error)) {
        if (!error.empty()) {
            push_failure(cmd, refusal_number(error), p.line, error);
            return;
        }
        bool procedure = answer.procedure;
        push_rows(cmd, answer.columns, std::make_unique<MemoryRows>(std::move(answer.rows)));
        if (procedure) {
            push_status(cmd);
            cmd->queue.push_back(simple(CS_CMD_DONE));
        } else {
            push_done_of_rows(cmd);
        }
        return;
    }
    sybsql::Kind kind = sybsql::classify(p.text);
    switch (kind) {
    case sybsql::Kind::use:
        run_use(cmd, p);
        return;
    case sybsql::Kind::set:
        // Other SET options change nothing here and are still reported as done, so a text that
        // contains them goes on.
        if (auto n = sybsql::set_rowcount(p.text)) con->rowcount = *n;
        cmd->queue.push_back(simple(CS_CMD_SUCCEED));
        cmd->queue.push_back(simple(CS_CMD_DONE));
        return;
    case sybsql::Kind::begin_tran:
    case sybsql::Kind::commit_tran:
    case sybsql::Kind::rollback_tran:
        run_transaction(cmd, p, kind);
        return;
    case sybsql::Kind::procedure:
        run_procedure(cmd, p);
        return;
    case sybsql::Kind::query_or_dml:
        // The text is rewritten for the backend's own dialect before it runs, without bound
        // parameters.
        run_backend(cmd, sybsql::backend_text(p.text, con->engine->kind()), {}, p.line, false);
        return;
    }
}

// Marks the current row or status result as read to its end.
void finish_current(CS_COMMAND* cmd) {
    // Reached at the end of the rows, on a read error and on a cancel of the current result; a
    // second call does nothing.
    if (cmd->current && !cmd->current_finished) {
        // The one status row must not replace the count of the query before it. last_rows is what
        // the following done reports.
        if (cmd->current->type == CS_ROW_RESULT) cmd->last_rows = cmd->rows_fetched;
        cmd->current->rows.reset();
        cmd->current_finished = true;
    }
}

bool connected(CS_COMMAND* cmd, const char* call) {
    // Commands outlive ct_close, so one may be sent after its connection has been closed.
    if (!cmd->connection->connected || !cmd->connection->engine) {
        client_message(cmd->connection, 1, CT_MSG_SEQUENCE, std::string(call) + "(): the connection is not open.");
        return false;
    }
    return true;
}

// Writes one value into a bound place. False when it was cut or could not
// be converted (the message is given).
bool put_value(CS_COMMAND* cmd, int item, const Binding& b, bool present, const std::string& v) {
    // -1 marks NULL and 0 a whole value; a cut text value later puts its full length here instead.
    if (b.indicator) *b.indicator = present ? 0 : -1;
    switch (b.fmt.datatype) {
    case CS_INT_TYPE:
    case CS_SMALLINT_TYPE:
    case CS_FLOAT_TYPE: {
        // NULL writes 0 into a number buffer, so the caller needs the indicator to tell it from a
        // real 0.
        double x = 0;
        if (present) {
            char* end = nullptr;
            x = std::strtod(v.c_str(), &end);
            // The whole text must be a number: "12a" or a trailing blank is refused, and the
            // buffer keeps its old content.
            if (v.empty() || !end || *end) {
                client_message(cmd->connection, 2, CT_MSG_CONVERSION,
                               "ct_fetch(): the value of item " + std::to_string(item) +
                                   " cannot be given in the bound type.");
                return false;
            }
        }
        if (b.fmt.datatype == CS_INT_TYPE) {
            // Any fraction is dropped: 3.9 gives 3.
            CS_INT n = static_cast<CS_INT>(x);
            // Copied bytewise, so the caller's buffer need not be aligned for the type.
            std::memcpy(b.buffer, &n, sizeof n);
            if (b.copied) *b.copied = sizeof n;
        } else if (b.fmt.datatype == CS_SMALLINT_TYPE) {
            CS_SMALLINT n = static_cast<CS_SMALLINT>(x);
            std::memcpy(b.buffer, &n, sizeof n);
            if (b.copied) *b.copied = sizeof n;
        } else {
            std::memcpy(b.buffer, &x, sizeof x);
            if (b.copied) *b.copied = sizeof x;
        }
        return true;
    }
    default: {
        char* out = static_cast<char*>(b.buffer);
        const bool nullterm = (b.fmt.format & CS_FMT_NULLTERM) != 0;
        // With a terminator a maxlength of 31 leaves 30 bytes of text. ct_bind has refused a
        // length below 1 for that format, so this does not go below 0.
        const size_t cap = static_cast<size_t>(b.fmt.maxlength) - (nullterm ? 1 : 0);
        // A cut steps back over UTF-8 continuation bytes. For "ab" plus a two-byte letter and a
        // capacity of 3, byte 3 is a continuation, so n drops to 2 and "ab" is stored.
        size_t n = std::min(v.size(), cap);
        // Never split a character.
        if (n < v.size())
            while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
        std::memcpy(out, v.data(), n);
        size_t end = n;
        // Blanks fill the rest of the capacity, and the terminator then goes after them.
        if (b.fmt.format & CS_FMT_PADBLANK) {
            std::memset(out + n, ' ', cap - n);
            end = cap;
        }
        if (nullterm) out[end] = '\0';
        // The reported length includes the terminator, so "abc" in a NUL-terminated bind gives 4.
        if (b.copied) *b.copied = static_cast<CS_INT>(end + (nullterm ? 1 : 0));
        if (n < v.size()) {
            // The length before the cut, held at INT16_MAX because the indicator is a 16-bit
            // value.
            if (b.indicator) *b.indicator = static_cast<CS_SMALLINT>(std::min<size_t>(v.size(), INT16_MAX));
            client_message(cmd->connection, 2, CT_MSG_TRUNCATED,
                           "ct_fetch(): the value of item " + std::to_string(item) + " was cut to its buffer of " +
                               std::to_string(b.fmt.maxlength) + " bytes.");
            return false;
        }
        return true;
    }
    }
}

}  // namespace

// --------------------------------------------------------------- CS-Library

CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT** context) {
    if (!context) return CS_FAIL;
    *context = nullptr;
    // The output pointer is already null here, so a refused version leaves no stale handle behind.
    if (version != CS_VERSION_100 && version != CS_VERSION_110) return CS_FAIL;
    *context = new CS_CONTEXT;
    (*context)->version = version;
    return CS_SUCCEED;
}

CS_RETCODE cs_ctx_drop(CS_CONTEXT* context) {
    if (bad(context)) return CS_FAIL;
    // After ct_init the connections must go first, through ct_exit or ct_con_drop. The test looks
    // at allocated connections, so a closed but undropped one also blocks.
    if (context->ct_ready && !context->connections.empty()) {
        cslib_message(context, 3, "cs_ctx_drop(): Client-Library still has open connections on this context.");
        return CS_FAIL;
    }
    // Walks a copy, because drop_connection erases from the context's own list.
    for (CS_CONNECTION* c : std::vector<CS_CONNECTION*>(context->connections)) drop_connection(c);
    delete context;
    return CS_SUCCEED;
}

CS_RETCODE cs_config(CS_CONTEXT* context, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT buflen,
                     CS_INT* outlen) {
    if (bad(context)) return CS_FAIL;
    if (property == CS_MESSAGE_CB) {
        if (action == CS_SET) {
            // On CS_SET `buffer` is the function pointer itself; on CS_GET it is the address to
            // write the pointer to.
            context->cslib_cb = reinterpret_cast<CS_CSLIBMSG_FUNC>(buffer);
            return CS_SUCCEED;
        }
        if (action == CS_GET && buffer) {
            *static_cast<CS_CSLIBMSG_FUNC*>(buffer) = context->cslib_cb;
            return CS_SUCCEED;
        }
        if (action == CS_CLEAR) {
            context->cslib_cb = nullptr;
            return CS_SUCCEED;
        }
    } else if (property == CS_USERDATA) {
        if (action == CS_SET && buffer && buflen >= 0 && static_cast<size_t>(buflen) <= kMaxUserData) {
            const unsigned char* p = static_cast<const unsigned char*>(buffer);
            // The bytes are copied, so the caller's buffer may go. If they hold a pointer, what it
            // points to must still outlive its use in the callbacks.
            context->userdata.assign(p, p + buflen);
            return CS_SUCCEED;
        }
        if (action == CS_GET && buffer && buflen >= 0) {
            size_t n = std::min(context->userdata.size(), static_cast<size_t>(buflen));
            if (n) std::memcpy(buffer, context->userdata.data(), n);
            // Reports the full stored size even when fewer bytes were copied, so the caller can
            // see that its buffer was too small.
            if (outlen) *outlen = static_cast<CS_INT>(context->userdata.size());
            return CS_SUCCEED;
        }
        if (action == CS_CLEAR) {
            context->userdata.clear();
            return CS_SUCCEED;
        }
    }
    // Everything not accepted above ends here, including user data over the size limit.
    cslib_message(context, CT_MSG_BAD_ARGUMENT,
                  "cs_config(): unknown action or property, or a buffer that does not fit (property " +
                      std::to_string(property) + ").");
    return CS_FAIL;
}

// ----------------------------------------------------------- Client-Library

CS_RETCODE ct_init(CS_CONTEXT* context, CS_INT version) {
    // Sets the mark that ct_con_alloc requires; no connection can be allocated on the context
    // before it.
    if (bad(context) || (version != CS_VERSION_100 && version != CS_VERSION_110)) return CS_FAIL;
    context->ct_ready = true;
    return CS_SUCCEED;
}

CS_RETCODE ct_exit(CS_CONTEXT* context, CS_INT option) {
    if (bad(context)) return CS_FAIL;
    if (option != CS_FORCE_EXIT && !context->connections.empty()) {
        // Checked in full before anything is dropped, so a refused exit leaves the connections as
        // they were. Connections that are allocated but closed do not block.
        for (CS_CONNECTION* c : context->connections) {
            if (c->connected) {
                client_message(context, nullptr, 1, CT_MSG_SEQUENCE,
                               "ct_exit(): connections are still open; close them or force the exit.");
                return CS_FAIL;
            }
        }
    }
    // A copy is walked for the same reason as in cs_ctx_drop. The context itself and its callbacks
    // stay, so ct_init can follow again.
    for (CS_CONNECTION* c : std::vector<CS_CONNECTION*>(context->connections)) drop_connection(c);
    context->ct_ready = false;
    return CS_SUCCEED;
}

CS_RETCODE ct_callback(CS_CONTEXT* context, CS_CONNECTION* connection, CS_INT action, CS_INT type, CS_VOID* func) {
    // Callbacks belong to the context; passing a connection is refused without a message.
    if (bad(context) || connection) return CS_FAIL;
    if (type != CS_CLIENTMSG_CB && type != CS_SERVERMSG_CB) {
        client_message(context, nullptr, 1, CT_MSG_BAD_ARGUMENT, "ct_callback(): unknown callback kind.");
        return CS_FAIL;
    }
    if (action == CS_SET) {
        // Setting a null function turns the callback off, as the message functions test for it.
        if (type == CS_CLIENTMSG_CB) context->client_cb = reinterpret_cast<CS_CLIENTMSG_FUNC>(func);
        else context->server_cb = reinterpret_cast<CS_SERVERMSG_FUNC>(func);
        return CS_SUCCEED;
    }
    if (action == CS_GET && func) {
        if (type == CS_CLIENTMSG_CB) *static_cast<CS_CLIENTMSG_FUNC*>(func) = context->client_cb;
        else *static_cast<CS_SERVERMSG_FUNC*>(func) = context->server_cb;
        return CS_SUCCEED;
    }
    client_message(context, nullptr, 1, CT_MSG_BAD_ARGUMENT, "ct_callback(): unknown action.");
    return CS_FAIL;
}

CS_RETCODE ct_con_alloc(CS_CONTEXT* context, CS_CONNECTION** connection) {
    if (!connection) return CS_FAIL;
    *connection = nullptr;
    // Fails without a message when ct_init has not run, and the caller's pointer is then null.
    if (bad(context) || !context->ct_ready) return CS_FAIL;
    auto* c = new CS_CONNECTION;
    c->context = context;
    context->connections.push_back(c);
    *connection = c;
    return CS_SUCCEED;
}

CS_RETCODE ct_con_props(CS_CONNECTION* connection, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT buflen,
                        CS_INT* outlen) {
    if (bad(connection)) return CS_FAIL;
    if (action == CS_SET && (property == CS_USERNAME || property == CS_PASSWORD) && buffer) {
        const char* p = static_cast<const char*>(buffer);
        // A negative length other than CS_NULLTERM gives an empty value here and is refused just
        // below, before anything is stored.
        std::string v = buflen == CS_NULLTERM ? std::string(p) : buflen >= 0 ? std::string(p, static_cast<size_t>(buflen)) : "";
        if (buflen != CS_NULLTERM && buflen < 0) {
            client_message(connection, 1, CT_MSG_BAD_ARGUMENT, "ct_con_props(): a bad length.");
            return CS_FAIL;
        }
        (property == CS_USERNAME ? connection->user : connection->password) = v;
        return CS_SUCCEED;
    }
    // The password can be set but not read back. The server name is filled in by ct_connect.
    if (action == CS_GET && (property == CS_USERNAME || property == CS_SERVERNAME) && buffer && buflen > 0) {
        const std::string& v = property == CS_USERNAME ? connection->user : connection->server;
        copy_text(static_cast<char*>(buffer), static_cast<size_t>(buflen), v, outlen);
        return CS_SUCCEED;
    }
    client_message(connection, 1, CT_MSG_BAD_ARGUMENT,
                   "ct_con_props(): unknown action or property (" + std::to_string(property) + ").");
    return CS_FAIL;
}

CS_RETCODE ct_connect(CS_CONNECTION* connection, CS_CHAR* server, CS_INT length) {
    if (bad(connection)) return CS_FAIL;
    if (connection->connected) {
        client_message(connection, 1, CT_MSG_SEQUENCE, "ct_connect(): the connection is already open.");
        return CS_FAIL;
    }
    std::string name;
    // A null server, or a length of 0, looks up an empty name, which is recorded below as
    // "default".
    if (server) name = length == CS_NULLTERM ? std::string(server) : length > 0 ? std::string(server, static_cast<size_t>(length)) : "";
    std::string message;
    datasource::Entry entry;
    if (servermap::find(name, entry, message) != 0) {
        client_message(connection, 2, CT_MSG_NO_SERVER, "ct_connect(): server name not found: " + message);
        return CS_FAIL;
    }
    // Set before the login check, because server_message copies the server name into the message.
    connection->server = name.empty() ? "default" : name;
    connection->entry = entry;
    // An empty user is refused for both backends. The SQLite login must be tested here, since
    // opening the database does not check one.
    if (connection->user.empty() ||
        (entry.kind == datasource::Kind::sqlite && !datasource::login_allowed(entry, connection->user,
                                                                              connection->password))) {
        server_message(connection, SRV_MSG_LOGIN_FAILED, 14, 1, "Login failed.");
        return CS_FAIL;
    }
    std::unique_ptr<sqlengine::Connection> engine;
    std::string why = open_database(connection, "master", engine);
    if (!why.empty()) {
        // The reason arrives as text alone, so its words separate a refused login, given as a
        // server message, from a database that cannot be reached, given as a client message.
        bool denied = why.find("authentication failed") != std::string::npos ||
                      why.find("role \"") != std::string::npos || why.find("no password supplied") != std::string::npos;
        if (denied) server_message(connection, SRV_MSG_LOGIN_FAILED, 14, 1, "Login failed.");
        else client_message(connection, 2, CT_MSG_CONNECTION, "ct_connect(): the database cannot be reached: " + why);
        return CS_FAIL;
    }
    // State changes after the open has succeeded, so a failed connect leaves the connection closed
    // and it can be tried again.
    connection->engine = std::move(engine);
    connection->database = "master";
    connection->connected = true;
    connection->tran_count = 0;
    connection->rowcount = 0;
    server_message(connection, SRV_MSG_CHANGED_DATABASE, 10, 1, "Changed database context to 'master'.");
    return CS_SUCCEED;
}

CS_RETCODE ct_close(CS_CONNECTION* connection, CS_INT) {
    if (bad(connection)) return CS_FAIL;
    // Pending results are dropped and an open transaction is rolled back, not committed. The
    // commands stay allocated for a later ct_connect.
    close_connection(connection);
    return CS_SUCCEED;
}

CS_RETCODE ct_con_drop(CS_CONNECTION* connection) {
    if (bad(connection)) return CS_FAIL;
    // Needs a ct_close before it; the connection's commands are then freed along with it.
    if (connection->connected) {
        client_message(connection, 1, CT_MSG_SEQUENCE, "ct_con_drop(): the connection is still open.");
        return CS_FAIL;
    }
    drop_connection(connection);
    return CS_SUCCEED;
}

CS_RETCODE ct_cmd_alloc(CS_CONNECTION* connection, CS_COMMAND** command) {
    if (!command) return CS_FAIL;
    *command = nullptr;
    if (bad(connection)) return CS_FAIL;
    auto* c = new CS_COMMAND;
    c->connection = connection;
    // An open connection is not needed yet; ct_send checks for one.
    connection->commands.push_back(c);
    *command = c;
    return CS_SUCCEED;
}

CS_RETCODE ct_cmd_drop(CS_COMMAND* command) {
    if (bad(command)) return CS_FAIL;
    auto& v = command->connection->commands;
    // Taken off the connection's list before the delete, or drop_connection would free it a second
    // time. Results still pending are dropped with the command.
    v.erase(std::remove(v.begin(), v.end(), command), v.end());
    delete command;
    return CS_SUCCEED;
}

CS_RETCODE ct_command(CS_COMMAND* command, CS_INT type, const CS_CHAR* buffer, CS_INT buflen, CS_INT) {
    if (bad(command)) return CS_FAIL;
    if (type != CS_LANG_CMD || !buffer || (buflen < 0 && buflen != CS_NULLTERM)) {
        client_message(command->connection, 1, CT_MSG_BAD_ARGUMENT, "ct_command(): only language commands are known.");
        return CS_FAIL;
    }
    // Cancelling the current result is not enough to get past this: the results must be read to
    // CS_END_RESULTS or cancelled with CS_CANCEL_ALL.
    if (command->sent) {
        client_message(command->connection, 1, CT_MSG_SEQUENCE,
                       "ct_command(): the results of the last command are still pending.");
        return CS_FAIL;
    }
    command->text = buflen == CS_NULLTERM ? std::string(buffer) : std::string(buffer, static_cast<size_t>(buflen));
    command->has_command = true;
    return CS_SUCCEED;
}

CS_RETCODE ct_send(CS_COMMAND* command) {
    if (bad(command)) return CS_FAIL;
    if (!command->has_command || command->sent) {
        client_message(command->connection, 1, CT_MSG_SEQUENCE,
                       command->sent ? "ct_send(): the results of the last command are still pending."
                                     : "ct_send(): no command to send.");
        return CS_FAIL;
    }
    if (!connected(command, "ct_send")) return CS_FAIL;
    // Clears what is left of the previous run, such as its binds, but keeps the new text.
    drop_results(command);
    // The text is split and nothing runs yet, so a wrong statement shows up in ct_results and not
    // as a failure of ct_send.
    command->pieces = sybsql::split_batch(command->text);
    // One send for every ct_command: sending again needs the text to be given again.
    command->has_command = false;
    command->sent = true;
    return CS_SUCCEED;
}

CS_RETCODE ct_results(CS_COMMAND* command, CS_INT* result_type) {
    if (bad(command) || !result_type) return CS_FAIL;
    if (!command->sent) {
        client_message(command->connection, 1, CT_MSG_SEQUENCE, "ct_results(): no command was sent.");
        return CS_FAIL;
    }
    // result_loop in the statement functions counts on this refusal to stop at a row result.
    if (command->current && !command->current_finished) {
        client_message(command->connection, 1, CT_MSG_RESULTS_PENDING,
                       "ct_results(): the rows of the current result have not all been fetched or cancelled.");
        return CS_FAIL;
    }
    command->current.reset();
    command->binds.clear();
    // Cleared for every result, so a row count is there only while a done result is current.
    command->last_count = CS_NO_COUNT;
    // Statements run one at a time as their results are asked for: the second starts after the
    // first one's results have been taken. After a failed statement the rest do not run. A query
    // with 4 rows fetched gives a row result, a done with count 4 and then CS_END_RESULTS.
    while (command->queue.empty()) {
        if (command->stopped || command->next >= command->pieces.size() || !command->connection->engine) {
            command->sent = false;
            command->pieces.clear();
            return CS_END_RESULTS;
        }
        run_piece(command, command->pieces[command->next++]);
    }
    command->current = std::move(command->queue.front());
    command->queue.pop_front();
    Result& r = *command->current;
    *result_type = r.type;
    if (r.type == CS_ROW_RESULT || r.type == CS_STATUS_RESULT) {
        command->current_finished = false;
        command->rows_fetched = 0;
        // One unset bind per column; the size is also the range check of ct_bind.
        command->binds.assign(r.columns.size(), Binding{});
    } else {
        command->current_finished = true;
        if (r.type == CS_CMD_DONE) command->last_count = r.count_from_rows ? static_cast<CS_INT>(command->last_rows) : r.count;
    }
    return CS_SUCCEED;
}

CS_RETCODE ct_res_info(CS_COMMAND* command, CS_INT type, CS_VOID* buffer, CS_INT, CS_INT* outlen) {
    if (bad(command) || !buffer) return CS_FAIL;
    CS_INT v;
    if (type == CS_NUMDATA) {
        // The columns of a row result still count after its last row, until the next ct_results.
        bool rows = command->current &&
                    (command->current->type == CS_ROW_RESULT || command->current->type == CS_STATUS_RESULT);
        v = rows ? static_cast<CS_INT>(command->current->columns.size()) : 0;
    } else if (type == CS_ROW_COUNT) {
        v = command->last_count;
    } else {
        client_message(command->connection, 1, CT_MSG_BAD_ARGUMENT, "ct_res_info(): unknown kind.");
        return CS_FAIL;
    }
    // Writes a full CS_INT whatever buffer length was passed, so the buffer must have room for
    // one.
    std::memcpy(buffer, &v, sizeof v);
    if (outlen) *outlen = sizeof v;
    return CS_SUCCEED;
}

CS_RETCODE ct_describe(CS_COMMAND* command, CS_INT item, CS_DATAFMT* datafmt) {
    if (bad(command) || !datafmt) return CS_FAIL;
    // Describing works after the rows have ended too, unlike ct_bind, which needs unread rows.
    if (!command->current || command->current->columns.empty() || item < 1 ||
        static_cast<size_t>(item) > command->current->columns.size()) {
        client_message(command->connection, 1, CT_MSG_BAD_ARGUMENT,
                       "ct_describe(): item " + std::to_string(item) + " is not a column of the current result.");
        return CS_FAIL;
    }
    *datafmt = command->current->columns[static_cast<size_t>(item - 1)];
    return CS_SUCCEED;
}

CS_RETCODE ct_bind(CS_COMMAND* command, CS_INT item, CS_DATAFMT* datafmt, CS_VOID* buffer, CS_INT* copied,
                   CS_SMALLINT* indicator) {
    if (bad(command) || !datafmt) return CS_FAIL;
    if (!command->current || command->current_finished || item < 1 ||
        static_cast<size_t>(item) > command->binds.size()) {
        client_message(command->connection, 1, CT_MSG_BAD_ARGUMENT,
                       "ct_bind(): item " + std::to_string(item) + " is not a column of the current result.");
        return CS_FAIL;
    }
    CS_INT t = datafmt->datatype;
    bool text = t == CS_CHAR_TYPE || t == CS_VARCHAR_TYPE || t == CS_TEXT_TYPE || t == CS_LONGCHAR_TYPE;
    bool number = t == CS_INT_TYPE || t == CS_SMALLINT_TYPE || t == CS_FLOAT_TYPE;
    // A terminated text bind needs at least 1 byte for the NUL. A count above 1 is refused because
    // ct_fetch reads one row at a time.
    if (!buffer || (!text && !number) || (text && datafmt->maxlength < ((datafmt->format & CS_FMT_NULLTERM) ? 1 : 0)) ||
        datafmt->count > 1) {
        client_message(command->connection, 1, CT_MSG_BAD_ARGUMENT,
                       "ct_bind(): the bind of item " + std::to_string(item) + " has a bad type, buffer or count.");
        return CS_FAIL;
    }
    Binding& b = command->binds[static_cast<size_t>(item - 1)];
    // Binding a column again replaces the earlier bind. The caller's format is copied and may be
    // changed afterwards.
    b = Binding{true, *datafmt, buffer, copied, indicator};
    return CS_SUCCEED;
}

CS_RETCODE ct_fetch(CS_COMMAND* command, CS_INT, CS_INT, CS_INT, CS_INT* rows_read) {
    if (rows_read) *rows_read = 0;
    if (bad(command)) return CS_FAIL;
    if (!command->current || command->current_finished ||
        (command->current->type != CS_ROW_RESULT && command->current->type != CS_STATUS_RESULT)) {
        // Fetching again after the last row gives CS_END_DATA once more, without a message.
        if (command->current && command->current_finished &&
            (command->current->type == CS_ROW_RESULT || command->current->type == CS_STATUS_RESULT))
            return CS_END_DATA;
        client_message(command->connection, 1, CT_MSG_SEQUENCE, "ct_fetch(): there is no row result to fetch from.");
        return CS_FAIL;
    }
    CS_CONNECTION* con = command->connection;
    // Tested before stepping: with a limit of 5 the sixth fetch ends the result. Status rows are
    // not limited.
    if (command->current->type == CS_ROW_RESULT && con->rowcount > 0 && command->rows_fetched >= con->rowcount) {
        finish_current(command);
        return CS_END_DATA;
    }
    std::string err;
    int r = command->current->rows->next(err);
    if (r < 0) {
        finish_current(command);
        // A failure in mid-read drops what was queued, such as the done of this query, and stops
        // the remaining pieces. The next ct_results then gives CS_CMD_FAIL, and the one after it
        // CS_END_RESULTS.
        command->queue.clear();
        command->stopped = true;
        server_message(con, refusal_number(err), 16, 1, err);
        command->queue.push_back(simple(CS_CMD_FAIL));
        return CS_FAIL;
    }
    if (r == 0) {
        finish_current(command);
        return CS_END_DATA;
    }
    ++command->rows_fetched;
    if (rows_read) *rows_read = 1;
    bool whole = true;
    std::string v;
    for (size_t i = 0; i < command->binds.size(); ++i) {
        const Binding& b = command->binds[i];
        if (!b.set) continue;
        bool present = command->current->rows->value(static_cast<int>(i), v);
        // A cut or unconvertible value does not end the row: the other columns are still written,
        // the row counts as fetched, and the caller gets CS_ROW_FAIL.
        if (!put_value(command, static_cast<int>(i) + 1, b, present, v)) whole = false;
    }
    return whole ? CS_SUCCEED : CS_ROW_FAIL;
}

CS_RETCODE ct_cancel(CS_CONNECTION* connection, CS_COMMAND* command, CS_INT type) {
    // Exactly one of the two handles must be given.
    if ((connection && command) || (!connection && !command)) return CS_FAIL;
    if (connection) {
        if (type != CS_CANCEL_ALL) return CS_FAIL;
        // Reaches every command of the connection, so rows still being read on another command are
        // lost too. An open transaction is not touched.
        drop_all_results(connection);
        return CS_SUCCEED;
    }
    if (type == CS_CANCEL_ALL) {
        drop_results(command);
        return CS_SUCCEED;
    }
    if (type == CS_CANCEL_CURRENT) {
        // Ends the unread rows but keeps the results after them: ct_results goes on with the done
        // of the same query.
        finish_current(command);
        return CS_SUCCEED;
    }
    return CS_FAIL;
}

void ct_set_server_map(const char* path) { servermap::set_default_file(path ? path : ""); }
