// The repository connection of the Sybase build: its own client context,
// the statement runners every repository operation goes through (values as
// quoted literals, changes inside explicit transactions), row-by-row
// queries.
#include "sybase/syb_repository.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/cookie_cipher.h"
#include "core/run_context.h"
#include "db/repository_connection.h"
#include "server_map.h"
#include "sybase/syb_connection.h"
#include "sybase/syb_statements.h"

namespace {

// A fetched value: 255 bytes of text and the NUL. Columns are bound a few
// bytes wider so that the cut can step back to a whole UTF-8 character.
constexpr int kListRow = static_cast<int>(kUMValueSize);
// With the 256 bytes of kUMValueSize this is 260: up to 259 bytes of text and the NUL arrive, four
// more than the 255 that are kept.
constexpr int kBindSize = static_cast<int>(kUMValueSize) + 4;

// The object exists from the first call on, but its handles only after a successful UMconnect, so
// callers still test the handle they need.
RepositoryConnection& repo_of(RunContext* ctx) {
    if (!ctx->repository_connection) ctx->repository_connection.reset(new RepositoryConnection());
    return *ctx->repository_connection;
}

// The format must take the int first and the text second. A format with only "%d" is fine, since
// snprintf ignores surplus arguments. Lines are cut at 2047 bytes.
void print_line(const char* format, int rc, const std::string& text) {
    char line[2048];
    std::snprintf(line, sizeof line, format, rc, text.c_str());
    um_print(line);
}

// A query leaves its rows waiting; the result loop's look past them leaves
// a client note in the error text, which is no failure: it goes.
void clear_pending_note(RunContext& ctx) { ctx.error_text.clear(); }

// Runs a transaction statement on the connection's command.
int run_tran(RepositoryConnection& rc, const char* statement) {
    // The outcome is kept before the cancel, which only clears the connection for the next
    // statement. Cancelling on the connection ends the results of all its commands, so a ListQuery
    // or UMQuery still being read loses its remaining rows.
    int ok = syb_sql_exec_cancel(rc.connection, rc.command, statement);
    ct_cancel(rc.connection, nullptr, CS_CANCEL_ALL);
    return ok == 1 ? 0 : -1;
}

// Text columns of a query on a command of its own, read one row at a time.
class ListQuery {
public:
    explicit ListQuery(RunContext* ctx) : ctx_(ctx), rc_(repo_of(ctx)) {}
    ~ListQuery() {
        // The cancel must come first: a command with results pending cannot be dropped. This also
        // lets callers stop reading in the middle of a result.
        if (cmd_) {
            ct_cancel(nullptr, cmd_, CS_CANCEL_ALL);
            ct_cmd_drop(cmd_);
        }
    }
    // A copy would drop the same command a second time.
    ListQuery(const ListQuery&) = delete;
    ListQuery& operator=(const ListQuery&) = delete;

    // Must succeed before open(), which runs its statement on this command.
    CS_RETCODE alloc() { return ct_cmd_alloc(rc_.connection, &cmd_); }
    // Runs the query (after cancelling every pending result of the
    // connection when `cancel_first`) and binds its first `ncols` columns
    // (at most those it has) as texts of `width` bytes. 0, or -1.
    int open(const std::string& text, int ncols, int width, bool cancel_first) {
        int ok = cancel_first ? syb_sql_exec_cancel(rc_.connection, cmd_, text)
                              : syb_sql_exec(rc_.connection, cmd_, text);
        if (ok != 1) return -1;
        clear_pending_note(*ctx_);
        CS_INT n = 0;
        if (ct_res_info(cmd_, CS_NUMDATA, &n, CS_UNUSED, nullptr) != CS_SUCCEED) return -1;
        // A query with fewer columns than asked for is no failure: with 2 columns and ncols 5, two
        // are bound and value() gives "" for the other three.
        ncols_ = std::min<int>(ncols, n);
        width_ = width;
        // Sized before the binding and not resized while rows are read: ct_bind keeps these
        // addresses, and each fetch writes through them.
        buffers_.assign(static_cast<size_t>(ncols_), std::vector<char>(static_cast<size_t>(width), '\0'));
        indicators_.assign(static_cast<size_t>(ncols_), 0);
        for (int i = 0; i < ncols_; ++i) {
            CS_DATAFMT f{};
            f.datatype = CS_CHAR_TYPE;
            // The terminating NUL counts in maxlength, so a column holds at most width - 1 bytes
            // of text.
            f.format = CS_FMT_NULLTERM;
            f.maxlength = width;
            f.count = 1;
            if (ct_bind(cmd_, i + 1, &f, buffers_[static_cast<size_t>(i)].data(), nullptr,
                        &indicators_[static_cast<size_t>(i)]) != CS_SUCCEED)
                return -1;
        }
        return 0;
    }
    // The next row: true when one came. A value longer than its buffer is
    // cut and the fetch goes on.
    bool next() {
        // Without a bound column there is nowhere to put a row, so the caller's loop ends at once.
        if (ncols_ == 0) return false;
        // Cleared for each row, so that nothing of a longer value from the row before can remain.
        for (auto& b : buffers_) std::fill(b.begin(), b.end(), '\0');
        CS_RETCODE rc = ct_fetch(cmd_, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
        // CS_ROW_FAIL still delivers a row, for instance one with a cut value. Every other code,
        // the end of the data included, ends the loop.
        return rc == CS_SUCCEED || rc == CS_ROW_FAIL;
    }
    // Column `col` (from 0) of the row, at most `limit` bytes ("" for NULL).
    std::string value(int col, size_t limit = kUMValueSize - 1) const {
        // The indicator -1 is Client-Library's mark for NULL, so NULL and an empty text look alike
        // to the caller.
        if (col >= ncols_ || indicators_[static_cast<size_t>(col)] == -1) return {};
        return um_cut(buffers_[static_cast<size_t>(col)].data(), limit);
    }
    int columns() const { return ncols_; }

private:
    RunContext* ctx_;
    RepositoryConnection& rc_;
    CS_COMMAND* cmd_ = nullptr;
    int ncols_ = 0;
    int width_ = 0;
    std::vector<std::vector<char>> buffers_;
    std::vector<CS_SMALLINT> indicators_;
};

// Closes and frees whatever handles the repository connection holds.
void drop_handles(RepositoryConnection& rc) {
    // Children go before their parents: the command, then its connection, then the context.
    if (rc.command) ct_cmd_drop(rc.command);
    if (rc.connection) {
        ct_close(rc.connection, CS_UNUSED);
        ct_con_drop(rc.connection);
    }
    if (rc.context) {
        ct_exit(rc.context, CS_FORCE_EXIT);
        cs_ctx_drop(rc.context);
    }
    // With the handles null, a second call does nothing, and the runners that test for a handle
    // refuse to work until the next connect.
    rc.context = nullptr;
    rc.connection = nullptr;
    rc.command = nullptr;
}

}  // namespace

// ------------------------------------------------------------- literals

std::string UMStatement::bind(std::string_view value) {
    // Every value is a quoted literal, whatever it holds: the statement
    // text cannot change by it, and the backends convert a quoted number
    // for a numeric column. An empty text is NULL, as a bound empty value.
    values.emplace_back(value);
    // The empty value has been recorded in `values` all the same, so that list has one entry per
    // bind() call.
    if (value.empty()) return "NULL";
    std::string out = "'";
    for (char c : value) {
        // An inner quote is doubled, so O'Brien becomes 'O''Brien' and the literal ends only at
        // the quote added below.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Builds the bracketed list of an "in" condition: the items a and b give ('a','b'). An empty list
// gives (NULL), because "in ()" is not valid SQL. Each item goes through bind(), so an empty item
// becomes NULL.
std::string UMStatement::bind_list(const std::vector<std::string>& items) {
    if (items.empty()) return "(NULL)";
    std::string out = "(";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += bind(items[i]);
    }
    return out + ")";
}

// ------------------------------------------------------------- statements

int um_begin(RunContext* ctx) {
    RepositoryConnection& rc = repo_of(ctx);
    if (!rc.command) return -1;
    if (run_tran(rc, "begin tran") != 0) return -1;
    // Counted only once the server has accepted the statement, so the depth follows the server's
    // own nesting. After two um_begin calls the depth is 2: the first um_commit lowers it to 1 and
    // makes nothing permanent, the second lowers it to 0 and does.
    ++rc.transaction_depth;
    return 0;
}

// Runs a change and leaves its transaction open, on failure too: the caller must end it with
// um_commit or um_rollback.
int um_execute(RunContext* ctx, const UMStatement& st, long* rows) {
    RepositoryConnection& rc = repo_of(ctx);
    if (!rc.command) return -1;
    // A change outside an open transaction opens one, as the Oracle work
    // opens by itself.
    if (rc.transaction_depth == 0 && um_begin(ctx) != 0) return -1;
    // Stays -1 when no row count is reported, and the caller then gets 0.
    long count = -1;
    int ok = syb_sql_exec_get_row_count(rc.connection, rc.command, st.text, &count);
    // Cancelled after the count has been read and on both outcomes, so the command is free for the
    // commit or rollback that follows.
    ct_cancel(rc.connection, nullptr, CS_CANCEL_ALL);
    if (ok != 1) return -1;
    if (rows) *rows = count < 0 ? 0 : count;
    return 0;
}

int um_commit(RunContext* ctx) {
    RepositoryConnection& rc = repo_of(ctx);
    // With nothing open there is nothing to commit, which counts as success.
    if (rc.transaction_depth == 0) return 0;
    if (run_tran(rc, "commit tran") == 0) {
        --rc.transaction_depth;
        return 0;
    }
    // A failed commit rolls everything back here, so callers need no rollback of their own. The
    // text of the commit's failure is kept for them to print.
    std::string message = ctx->error_text;
    um_rollback(ctx);
    ctx->error_text = message;
    return -1;
}

void um_rollback(RunContext* ctx) {
    RepositoryConnection& rc = repo_of(ctx);
    if (rc.transaction_depth == 0) return;
    // "rollback tran" undoes every level.
    rc.transaction_depth = 0;
    // A rollback usually follows a failure whose text has yet to be printed, as in get_UMvalue.
    // Messages raised by the rollback itself must not replace it.
    std::string message = ctx->error_text;
    run_tran(rc, "rollback tran");
    ctx->error_text = message;
}

// ------------------------------------------------------------- UMQuery

UMQuery::UMQuery(RunContext* ctx) : ctx_(ctx) {}

UMQuery::~UMQuery() {
    if (command_) {
        ct_cancel(nullptr, command_, CS_CANCEL_ALL);
        ct_cmd_drop(command_);
    }
}

// Runs the query on a command that belongs to this object and is kept from one open() to the next.
// Rows are bound singly into row_, and fetch() copies them into the batch buffers.
int UMQuery::open(const UMStatement& st, int ncols, int batch) {
    RepositoryConnection& rc = repo_of(ctx_);
    if (!rc.connection) return -1;
    if (!command_ && ct_cmd_alloc(rc.connection, &command_) != CS_SUCCEED) return -1;
    // Ends an earlier query of this object, since the command cannot take a new statement while
    // old results wait. Other commands of the connection are left alone.
    ct_cancel(nullptr, command_, CS_CANCEL_ALL);
    ncols_ = ncols;
    batch_ = batch;
    done_ = false;
    open_ = true;
    // Cells lie column by column: column * batch + row, each of kUMValueSize bytes. With a batch
    // of 100, row 5 of column 2 is cell 205 and starts at byte 205 * 256 = 52480. fetch() and
    // value() must use the same formula.
    buffers_.assign(static_cast<size_t>(ncols) * static_cast<size_t>(batch) * kUMValueSize, '\0');
    indicators_.assign(static_cast<size_t>(ncols) * static_cast<size_t>(batch), 0);
    row_.assign(static_cast<size_t>(ncols) * kBindSize, '\0');
    row_indicators_.assign(static_cast<size_t>(ncols), 0);
    if (syb_sql_exec(rc.connection, command_, st.text) != 1) return -1;
    clear_pending_note(*ctx_);
    CS_INT n = 0;
    if (ct_res_info(command_, CS_NUMDATA, &n, CS_UNUSED, nullptr) != CS_SUCCEED) return -1;
    // Columns asked for beyond those of the result stay unbound, and fetch() marks them as NULL.
    bound_ = std::min<int>(n, ncols);
    for (int col = 0; col < bound_; ++col) {
        CS_DATAFMT f{};
        f.datatype = CS_CHAR_TYPE;
        f.format = CS_FMT_NULLTERM;
        f.maxlength = kBindSize;
        f.count = 1;
        if (ct_bind(command_, col + 1, &f, row_.data() + static_cast<size_t>(col) * kBindSize, nullptr,
                    &row_indicators_[static_cast<size_t>(col)]) != CS_SUCCEED)
            return -1;
    }
    return 0;
}

// Gives the number of rows now in the buffers, 0 at the end, -1 on failure. For 250 rows and a
// batch of 100 the calls return 100, 100, 50 and 0. Each call overwrites the batch before it.
int UMQuery::fetch() {
    // After the end of the data the command must not be fetched again, so later calls answer from
    // done_ alone.
    if (!open_ || done_ || bound_ == 0) return 0;
    int rows = 0;
    while (rows < batch_) {
        std::fill(row_.begin(), row_.end(), '\0');
        CS_RETCODE rc = ct_fetch(command_, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
        // Rows already read in this call are given up with the failure, as the caller receives no
        // count for them.
        if (rc == CS_FAIL) return -1;
        // A cut value (CS_ROW_FAIL) is taken as it came.
        if (rc != CS_SUCCEED && rc != CS_ROW_FAIL) {
            done_ = true;
            break;
        }
        for (int col = 0; col < ncols_; ++col) {
            size_t cell = static_cast<size_t>(col) * static_cast<size_t>(batch_) + static_cast<size_t>(rows);
            bool present = col < bound_ && row_indicators_[static_cast<size_t>(col)] != -1;
            indicators_[cell] = present ? 0 : -1;
            char* to = buffers_.data() + cell * kUMValueSize;
            // Clears what the previous batch left in the cell. The copy below takes at most 255
            // bytes, so the last byte remains the terminating NUL.
            std::memset(to, 0, kUMValueSize);
            if (present) {
                std::string v = um_cut(row_.data() + static_cast<size_t>(col) * kBindSize, kUMValueSize - 1);
                std::memcpy(to, v.data(), v.size());
            }
        }
        ++rows;
    }
    return rows;
}

// The row must be below the last count from fetch() and the column below the ncols given to
// open(); neither is checked. The pointer holds until the next fetch() or open().
const char* UMQuery::value(int row, int col) const {
    size_t cell = static_cast<size_t>(col) * static_cast<size_t>(batch_) + static_cast<size_t>(row);
    if (indicators_[cell] == -1) return "";
    return buffers_.data() + cell * kUMValueSize;
}

// --------------------------------------------------------------- connection

int UMconnect(RunContext* ctx) {
    // The logoff only resets flags. The old handles are dropped further down, once the new login
    // has been read and split.
    if (ctx->repository_connected) UM_logoff(ctx);
    RepositoryConnection& rc = repo_of(ctx);
    rc.admin_verified = 0;
    rc.transaction_depth = 0;
    std::string login;
    if (decodelogin(ctx, ctx->home, login) != 0) {
        um_print("Error: Connection Failed\n");
        return -1;
    }
    size_t at = login.find('@');
    if (at == std::string::npos) {
        um_print("Error: Data Source not found\n");
        return -1;
    }
    size_t slash = login.substr(0, at).find('/');
    if (slash == std::string::npos) {
        um_print("Error: Password not found\n");
        return -1;
    }
    std::string user = login.substr(0, slash);
    std::string password = login.substr(slash + 1, at - slash - 1);
    std::string server_part = login.substr(at + 1);
    // The whole login is wiped as soon as its parts are copied; explicit_bzero is a clearing the
    // compiler may not leave out.
    explicit_bzero(login.data(), login.size());
    size_t dot = server_part.find('.');
    // Without a dot, substr takes the whole text as the server, and the database becomes master.
    std::string server = server_part.substr(0, dot);
    std::string database = dot == std::string::npos ? "master" : server_part.substr(dot + 1);

    // An earlier connection's handles go before new ones are made.
    drop_handles(rc);
    ctx->error_text.clear();
    // The common way out of the steps below: drops whatever handles exist so far, wipes the
    // password and prints the two closing lines after the step's own message.
    auto general_failure = [&]() {
        drop_handles(rc);
        explicit_bzero(password.data(), password.size());
        um_print("Error: Connection Failed\n");
        um_print("Error: (UMConn)" + ctx->error_text + "\n");
        return -1;
    };
    CS_RETCODE result = cs_ctx_alloc(CS_VERSION_100, &rc.context);
    if (result != CS_SUCCEED) {
        print_line("Error: cs_ctx_alloc failed(rc=%d)(UMConn)\n", result, "");
        return general_failure();
    }
    if ((result = ct_init(rc.context, CS_VERSION_100)) != CS_SUCCEED) {
        print_line("Error: ct_init failed(rc=%d)(UMConn)\n", result, "");
        return general_failure();
    }
    static const char* const kKeys[] = {"SQ1500", "SQ1501", "SQ1502", "SQ1503"};
    // Installed before the connection is allocated, because a connection takes over the callbacks
    // its context has at that moment. The return is 0 or the number of the step that failed,
    // counted from 1: step 2 prints the text of SQ1501.
    int step = syb_install_callbacks(rc.context, ctx, cs_msg_callback2, ct_msg_callback2, srv_msg_callback2, &result);
    if (step) {
        char line[512];
        std::snprintf(line, sizeof line, "Error: %s(rc=%d):%s\n", catalogue_text(ctx, kKeys[step - 1]).c_str(), result,
                      "");
        um_print(line);
        drop_handles(rc);
        explicit_bzero(password.data(), password.size());
        return -1;
    }
    if ((result = ct_con_alloc(rc.context, &rc.connection)) != CS_SUCCEED) {
        print_line("Error: can't create new connection(ct_con_alloc failed)(rc=%d)(UMConn): %s\n", result,
                   ctx->error_text);
        return general_failure();
    }
    // User and password are login properties and must be set before ct_connect. CS_NULLTERM makes
    // the library measure the text up to its NUL.
    if ((result = ct_con_props(rc.connection, CS_SET, CS_USERNAME, user.data(), CS_NULLTERM, nullptr)) != CS_SUCCEED) {
        print_line("Error: ct_con_props set username failed(rc=%d)(UMConn): %s\n", result, ctx->error_text);
        return general_failure();
    }
    if ((result = ct_con_props(rc.connection, CS_SET, CS_PASSWORD, password.data(), CS_NULLTERM, nullptr)) !=
        CS_SUCCEED) {
        print_line("Error: ct_con_props set password failed(rc=%d)(UMConn): %s\n", result, ctx->error_text);
        return general_failure();
    }
    explicit_bzero(password.data(), password.size());
    if ((result = ct_connect(rc.connection, server.data(), CS_NULLTERM)) != CS_SUCCEED) {
        print_line("Error: ct_connect failed(rc=%d)(UMConn): %s\n", result, ctx->error_text);
        return general_failure();
    }
    if ((result = ct_cmd_alloc(rc.connection, &rc.command)) != CS_SUCCEED) {
        print_line("Error: ct_cmd_alloc failed(rc=%d)(UMConn): %s\n", result, ctx->error_text);
        return general_failure();
    }
    // The database is a plain name: anything else would change the statement.
    bool plain = servermap::plain_database_name(database);
    if (!plain) ctx->error_text = "Database name is not a plain name";
    // A name that is not plain never reaches the server: the || stops before the statement is run,
    // and the text set above is what gets printed.
    if (!plain || syb_sql_exec(rc.connection, rc.command, "use " + database) != 1) {
        um_print("Error: (UMConn)" + ctx->error_text + "\n");
        ct_cancel(rc.connection, nullptr, CS_CANCEL_ALL);
        return general_failure();
    }
    // Clears the results of "use", so that the command can take the next statement.
    ct_cancel(rc.connection, nullptr, CS_CANCEL_ALL);
    // Set last, so the flag stands only when every step up to the choice of database has
    // succeeded.
    ctx->repository_connected = 1;
    um_print("Connected\n");
    return 0;
}

int UM_logoff(RunContext* ctx) {
    // The handles stay until the next connect or the end of the process.
    if (ctx->repository_connection) ctx->repository_connection->admin_verified = 0;
    ctx->repository_connected = 0;
    return 0;
}

CS_RETCODE srv_msg_callback2(CS_CONTEXT* context, CS_CONNECTION* connection, CS_SERVERMSG* message) {
    return srv_msg_callback(context, connection, message);
}
CS_RETCODE ct_msg_callback2(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message) {
    return ct_msg_callback(context, connection, message);
}
CS_RETCODE cs_msg_callback2(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message) {
    return cs_msg_callback(context, connection, message);
}

int get_errmsg2(RunContext* ctx) {
    ctx->error_flag = 1;
    return 0;
}

// ------------------------------------------------------------------ runners

int get_UMvalue(RunContext* ctx, const UMStatement& st, int write, int ncols) {
    if (!UM_check_connected(ctx)) return -1;
    RepositoryConnection& rc = repo_of(ctx);
    auto cannot = [ctx]() { um_print("Error: Can't Execute this function: " + ctx->error_text + "\n"); };
    if (write == 1) {
        long rows = 0;
        if (um_execute(ctx, st, &rows) != 0) {
            ct_cancel(rc.connection, nullptr, CS_CANCEL_ALL);
            // This undoes every open level, including a transaction the caller began before this
            // call. If none could be opened, it does nothing.
            um_rollback(ctx);
            cannot();
            return -1;
        }
        // Ends one level only: inside a caller's own transaction the change still waits for the
        // outer commit. A failed um_commit has already rolled back.
        if (um_commit(ctx) != 0) {
            cannot();
            return -1;
        }
        // A change that touched no row is committed like any other, but returns -1 and prints
        // nothing.
        return rows > 0 ? 0 : -1;
    }
    // One to five columns can be printed; any other number is read as 1.
    if (ncols < 1 || ncols > 5) ncols = 1;
    ListQuery q(ctx);
    if (q.alloc() != CS_SUCCEED || q.open(st.text, ncols, kBindSize, true) != 0) {
        cannot();
        return -1;
    }
    // Each row goes out as it is read.
    long total = 0;
    while (q.next()) {
        std::string text;
        // Runs over the columns asked for, not those found, so each item has the same number of
        // separators: a row of a, NULL, c prints "a||c;".
        for (int col = 0; col < ncols; ++col) {
            if (col) text += '|';
            text += q.value(col);
        }
        um_print(text + ";");
        ++total;
    }
    // An empty result keeps the shape of a row: for three columns it prints "||;".
    if (total > 0) um_print("\n");
    else um_print(std::string(static_cast<size_t>(ncols - 1), '|') + ";\n");
    return 0;
}

int UMverify(RunContext* ctx, const UMStatement& st, int reply, int* result) {
    if (result) *result = 0;
    if (!UM_check_connected(ctx)) return -1;
    ListQuery q(ctx);
    if (q.alloc() != CS_SUCCEED || q.open(st.text, 1, 1024, true) != 0) {
        um_print("Error: SQL error\n");
        return -1;
    }
    bool found = q.next();
    // With reply 1 the answer is printed, and "not found" returns -1. Otherwise the answer goes
    // into *result and the return is 0 either way, so -1 then means only a failure.
    if (reply == 1) {
        um_print(found ? "1\n" : "0\n");
        return found ? 0 : -1;
    }
    if (result) *result = found ? 1 : 0;
    return 0;
}

namespace {

// The first column of the first row into `buf`: 0 a row, 1 no row, -1 a
// failure; `buf` empty unless a row came.
int fetch_value(RunContext* ctx, const UMStatement& st, std::string& buf, size_t bufsize) {
    // Runs on the connection's shared command, not on one of its own, and cancels all results at
    // the end. It must not be called while another query of this connection is still being read.
    buf.clear();
    if (!ctx->repository_connection || !ctx->repository_connection->command) return -1;
    RepositoryConnection& rc = repo_of(ctx);
    int result = -1;
    if (syb_sql_exec(rc.connection, rc.command, st.text) == 1) {
        clear_pending_note(*ctx);
        CS_INT n = 0;
        // A size of 0 would wrap around when 1 is taken off. For 256 the limit is 255 and the
        // buffer 260 bytes, the same margin as kBindSize.
        const size_t limit = bufsize > 0 ? bufsize - 1 : 0;
        std::vector<char> value(limit + 5, '\0');
        CS_SMALLINT indicator = 0;
        CS_DATAFMT f{};
        f.datatype = CS_CHAR_TYPE;
        f.format = CS_FMT_NULLTERM;
        f.maxlength = static_cast<CS_INT>(value.size());
        f.count = 1;
        if (ct_res_info(rc.command, CS_NUMDATA, &n, CS_UNUSED, nullptr) == CS_SUCCEED && n > 0 &&
            ct_bind(rc.command, 1, &f, value.data(), nullptr, &indicator) == CS_SUCCEED) {
            CS_RETCODE rcode = ct_fetch(rc.command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
            if (rcode == CS_SUCCEED || rcode == CS_ROW_FAIL) {
                buf = indicator == -1 ? std::string() : um_cut(value.data(), limit);
                result = 0;
            } else if (rcode == CS_END_DATA) {
                result = 1;
            }
        }
    }
    ct_cancel(rc.connection, nullptr, CS_CANCEL_ALL);
    return result;
}

}  // namespace

int UMfet_sql_value(RunContext* ctx, const UMStatement& st, std::string& buf, size_t bufsize) {
    // No row fails here: the caller takes its failure path.
    return fetch_value(ctx, st, buf, bufsize) == 0 ? 0 : -1;
}

// Passes on all three outcomes, so the caller can tell "no row" (1) from a failure (-1).
int um_probe_value(RunContext* ctx, const UMStatement& st, std::string& buf) {
    return fetch_value(ctx, st, buf, kUMValueSize);
}

namespace {

// The first column of every row into `list`; 2 at a value equal to ids[0]
// or ids[1] (not added), 0 at the end, -1 a failure, -3 no command.
int collect(RunContext* ctx, const UMStatement& st, const std::string_view* ids, std::vector<std::string>& list,
            bool cancel_first) {
    ListQuery q(ctx);
    CS_RETCODE rc = q.alloc();
    if (rc != CS_SUCCEED) {
        char line[96];
        std::snprintf(line, sizeof line, "Error: ct_cmd_alloc failed(rc=%d)\n", rc);
        um_print(line);
        return -3;
    }
    if (q.open(st.text, 1, kBindSize, cancel_first) != 0) {
        // Only where the caller has already given up the connection's other results: a cancel on
        // the whole connection would also end queries that are still being read.
        if (cancel_first) ct_cancel(repo_of(ctx).connection, nullptr, CS_CANCEL_ALL);
        return -1;
    }
    while (q.next()) {
        std::string v = q.value(0, kListRow - 1);
        // Values read before the match stay in the list, and the rows left over are cancelled when
        // q goes out of scope. NULL is read as "", so an empty id matches a NULL value.
        if (ids && (v == ids[0] || v == ids[1])) return 2;
        // Appended to what the caller passed in; the list is not cleared first.
        list.push_back(v);
    }
    return 0;
}

}  // namespace

int exec_UMsql(RunContext* ctx, const UMStatement& st, std::string_view id1, std::string_view id2,
               std::vector<std::string>& list) {
    if (!UM_check_connected(ctx)) return -1;
    std::string_view ids[2] = {id1, id2};
    int rc = collect(ctx, st, ids, list, false);
    // A match is a result of its own and no error, so it returns without a message.
    if (rc == 2) return 2;
    if (rc < 0) {
        um_print("Error: " + ctx->error_text + "(exec_UMsql)\n");
        return -1;
    }
    return 0;
}

int exec_UMsql2(RunContext* ctx, const UMStatement& st, std::vector<std::string>& list) {
    if (!UM_check_connected(ctx)) return -1;
    // Failures of the query come back as -1 without a message; the caller has to report them from
    // the error text.
    return collect(ctx, st, nullptr, list, true) < 0 ? -1 : 0;
}
