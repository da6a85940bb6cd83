// The Client-Library back end of the connector (qsybconn): connect and close
// on a context of their own, "exec=" through the result loop, "sexec=" with
// its row window, and the block's transaction statements.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "block_statements.h"
#include "server_map.h"
#include "text_basics.h"
#include "connector_session.h"
#include "reply_stream.h"
#include "row_window.h"
#include "trace_file.h"

namespace conn {

namespace {

constexpr size_t kMessageBuffer = 257;
// With its terminator a message takes 256 bytes, which fits the buffer of 257.
constexpr size_t kMessageMax = 255;

// The session's message buffer, found through the context's user data.
char* message_buffer(CS_CONTEXT* ctx) {
    // The user data is the pointer itself, not the text, so the length that comes back must be the
    // size of a pointer; anything else counts as no buffer.
    char* buf = nullptr;
    CS_INT len = 0;
    if (!ctx || cs_config(ctx, CS_GET, CS_USERDATA, &buf, sizeof buf, &len) != CS_SUCCEED || len != sizeof buf)
        return nullptr;
    return buf;
}

// Keeps the latest message (at most 255 characters) in the buffer, or
// prints it when there is none.
void keep_message(CS_CONTEXT* ctx, const char* text) {
    char* buf = message_buffer(ctx);
    if (!buf) {
        replyf("Error: %s\n", text);
        return;
    }
    // A later message replaces an earlier one, so an error reply shows the last message the
    // libraries gave.
    std::snprintf(buf, kMessageMax + 1, "%s", text);
}

// Empty until a backend is in place. The view points into the live buffer, so it has to be used
// before another library call lets a callback overwrite it.
std::string_view message(const ConnectorSession& s) {
    return s.backend.message ? std::string_view(s.backend.message.get()) : std::string_view();
}

void reply_error(const ConnectorSession& s) { reply("Error: " + std::string(message(s)) + "\n"); }

// Display length of a described column: its text never runs past it.
CS_INT ex_display_dlen(const CS_DATAFMT& column) {
    // Called twice per column by fetch_result, once to lay out the area and once to bind. Both
    // calls must see the column as described, or the widths would not match.
    CS_INT m = column.maxlength, len;
    switch (column.datatype) {
    case CS_CHAR_TYPE:
    case CS_TEXT_TYPE:
    case CS_IMAGE_TYPE:
    case CS_VARCHAR_TYPE:
        len = std::min<CS_INT>(m, 1024);
        break;
    case CS_BINARY_TYPE:
    case CS_VARBINARY_TYPE:
        // Two hex digits per byte and two characters for a prefix: 10 bytes give 22.
        len = std::min<CS_INT>(2 * m + 2, 1024);
        break;
    case CS_TINYINT_TYPE:
    case CS_BIT_TYPE:
        len = 3;
        break;
    case CS_SMALLINT_TYPE:
        len = 6;
        break;
    case CS_INT_TYPE:
        len = 11;
        break;
    case CS_REAL_TYPE:
    case CS_FLOAT_TYPE:
        len = 20;
        break;
    case CS_DATETIME_TYPE:
    case CS_DATETIME4_TYPE:
        len = 30;
        break;
    case CS_MONEY_TYPE:
    case CS_MONEY4_TYPE:
        len = 24;
        break;
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE:
        len = 79;
        break;
    default:
        len = 12;
        break;
    }
    // A long column name widens the column: an int needs 11, but with a name of 20 characters the
    // result is 21.
    return std::max(len, column.namelen + 1);
}

// Blanks, tabs and line ends off both ends.
std::string_view trimmed(std::string_view v) { return trim_view(v, " \t\n"); }

void note(std::string_view text) { trace_note(text); }

}  // namespace

// ---------------------------------------------------------- message callbacks

CS_RETCODE syb_srv_msg_callback(CS_CONTEXT* ctx, CS_CONNECTION*, CS_SERVERMSG* m) {
    // Runs inside a library call and can only leave its text in the session's buffer, where the
    // calling method finds it afterwards. The message is cut to 180 characters so that the line
    // with its numbers fits the buffer. CS_SUCCEED lets the library carry on with the connection.
    char text[1024];
    std::snprintf(text, sizeof text, "SRVLIB:number(%ld)line(%ld):%.180s", static_cast<long>(m->msgnumber),
                  static_cast<long>(m->line), m->text);
    keep_message(ctx, text);
    return CS_SUCCEED;
}

CS_RETCODE syb_ct_msg_callback(CS_CONTEXT* ctx, CS_CONNECTION*, CS_CLIENTMSG* m) {
    char text[1024];
    // Client-Library packs several parts into one message number; the macros take out the number
    // and the origin.
    std::snprintf(text, sizeof text, "CTLIB:number(%ld)origin(%ld):%.180s", static_cast<long>(CS_NUMBER(m->msgnumber)),
                  static_cast<long>(CS_ORIGIN(m->msgnumber)), m->msgstring);
    keep_message(ctx, text);
    return CS_SUCCEED;
}

CS_RETCODE syb_cs_msg_callback(CS_CONTEXT* ctx, CS_CONNECTION*, CS_CLIENTMSG* m) {
    char text[1024];
    std::snprintf(text, sizeof text, "CSLIB:origin(%ld)number(%ld):%.180s", static_cast<long>(CS_ORIGIN(m->msgnumber)),
                  static_cast<long>(CS_NUMBER(m->msgnumber)), m->msgstring);
    keep_message(ctx, text);
    return CS_SUCCEED;
}

// ------------------------------------------------------------ statements

int syb_sql_exec(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text) {
    // Callers compare the result with 1: that value means ct_results had nothing more to deliver,
    // 0 means an unexpected result was cancelled, and other codes come from a command, send or
    // cancel that failed.
    CS_RETCODE rc = ct_command(cmd, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED);
    if (rc != CS_SUCCEED) return rc;
    if ((rc = ct_send(cmd)) != CS_SUCCEED) return rc;
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
        switch (type) {
        case CS_ROW_RESULT:
        case CS_CMD_DONE:
        case CS_CMD_SUCCEED:
            break;
        // A stored procedure's return status is a result of its own. It is discarded, as it must
        // be out of the way before ct_results can go on.
        case CS_STATUS_RESULT:
            if ((rc = ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT)) != CS_SUCCEED) return rc;
            break;
        // A failed command ends up here, and so do result kinds this loop does not handle;
        // everything still pending is dropped.
        default:
            ct_cancel(con, nullptr, CS_CANCEL_ALL);
            return 0;
        }
    }
    return 1;
}

// ------------------------------------------------------- connect and close

int connect_user(CS_CONTEXT* ctx, CS_CONNECTION** con, CS_COMMAND** cmd, const std::string& user,
                 const std::string& password, const std::string& server_part) {
    // The callbacks write into this same buffer, so fetching it first lets the fail path below
    // print the reason for a failed library call.
    char* buf = nullptr;
    CS_INT len = 0;
    CS_RETCODE rc = cs_config(ctx, CS_GET, CS_USERDATA, &buf, sizeof buf, &len);
    if (rc != CS_SUCCEED || !buf) {
        replyf("Error: I008: can't get msg buffer(cs_config)(rc=%d)\n", rc);
        return 1;
    }
    // Prints the kept message and gives the connection back. `close` is true once ct_connect has
    // succeeded, since an open connection must be closed before it can be dropped. The caller's
    // pointers are cleared so that no later step uses what was released.
    auto fail = [&](bool close) {
        reply("Error: " + std::string(buf) + "\n");
        if (close) ct_close(*con, CS_UNUSED);
        ct_con_drop(*con);
        *con = nullptr;
        *cmd = nullptr;
        return 1;
    };
    // Returns directly instead of through fail, as there is no connection to drop yet.
    if ((rc = ct_con_alloc(ctx, con)) != CS_SUCCEED) {
        replyf("Error: I009: can't create new connection(ct_con_alloc failed)(rc=%d)\n", rc);
        return 1;
    }
    // The name and password are properties of the connection and must be set before ct_connect,
    // which logs on with them.
    if (ct_con_props(*con, CS_SET, CS_USERNAME, const_cast<char*>(user.c_str()), CS_NULLTERM, nullptr) != CS_SUCCEED ||
        ct_con_props(*con, CS_SET, CS_PASSWORD, const_cast<char*>(password.c_str()), CS_NULLTERM, nullptr) !=
            CS_SUCCEED)
        return fail(false);
    // The first dot divides server and database: "SRV.sales" gives SRV and sales, while "SRV"
    // alone gives the database master.
    size_t dot = server_part.find('.');
    std::string server = server_part.substr(0, dot);
    std::string database = dot == std::string::npos ? "master" : server_part.substr(dot + 1);
    // The name becomes part of the "use" statement without quotes, so it has to be a plain name.
    // The check comes before the connect, and its text goes into the message buffer because that
    // is what fail prints.
    if (!servermap::plain_database_name(database)) {
        std::snprintf(buf, kMessageMax + 1, "use: the database name is not a plain name");
        return fail(false);
    }
    if (ct_connect(*con, const_cast<char*>(server.c_str()), static_cast<CS_INT>(server.size())) != CS_SUCCEED)
        return fail(false);
    if (ct_cmd_alloc(*con, cmd) != CS_SUCCEED) return fail(true);
    if (syb_sql_exec(*con, *cmd, "use " + database) != 1) {
        ct_cancel(*con, nullptr, CS_CANCEL_ALL);
        return fail(true);
    }
    // Clears whatever "use" may have left pending, so the command structure is idle for the first
    // statement.
    ct_cancel(*con, nullptr, CS_CANCEL_ALL);
    return 0;
}

int open_db_connection(ConnectorSession& s, const char* text) {
    s.connected = 0;
    DBG("open_db_connection", "enter", "NA", kNoCode);
    auto fail = [&s]() {
        DBG("open_db_connection", "error_return rc=-1", "NA", -1);
        s.connected = 0;
        return -1;
    };
    ConnectText login;
    if (!read_connect_text(s, text, &login)) return fail();

    // The new backend is built in a local and moved into the session at the end, so a failure
    // during setup leaves the session's earlier backend in place for a later open to release.
    BackendState b;
    b.message.reset(new (std::nothrow) char[kMessageBuffer]);
    if (!b.message) {
        reply("Error: Can't allocate msg buffer\n");
        return fail();
    }
    std::memset(b.message.get(), 0, kMessageBuffer);
    // Releases the new context, if there is one: first the Client-Library exit, then the context
    // itself. The session's backend is not touched on this path.
    auto context_failed = [&](const char* what, CS_RETCODE rc) {
        replyf("Error: %s(rc=%d)\n", what, rc);
        if (b.context) {
            ct_exit(b.context, CS_FORCE_EXIT);
            cs_ctx_drop(b.context);
        }
        return 1;
    };
    CS_RETCODE rc;
    // The order counts: the context comes first, ct_init must run on it before ct_callback can be
    // used, and the callbacks are in place before the logon that may need them.
    if ((rc = cs_ctx_alloc(CS_VERSION_100, &b.context)) != CS_SUCCEED)
        return context_failed("Connection Failed:cs_ctx_alloc failed", rc);
    if ((rc = ct_init(b.context, CS_VERSION_100)) != CS_SUCCEED)
        return context_failed("Connection Failed:cs_init failed", rc);
    if ((rc = cs_config(b.context, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(syb_cs_msg_callback),
                        CS_UNUSED, nullptr)) != CS_SUCCEED)
        return context_failed("Connection Failed:cs_config cs_msg_cb failed", rc);
    if ((rc = ct_callback(b.context, nullptr, CS_SET, CS_CLIENTMSG_CB,
                          reinterpret_cast<CS_VOID*>(syb_ct_msg_callback))) != CS_SUCCEED)
        return context_failed("Connection Failed:ct_callback for ct_msg_cb failed", rc);
    if ((rc = ct_callback(b.context, nullptr, CS_SET, CS_SERVERMSG_CB,
                          reinterpret_cast<CS_VOID*>(syb_srv_msg_callback))) != CS_SUCCEED)
        return context_failed("Connection Failed:ct_callback for srv_msg_cb failed", rc);
    // Stores the buffer's address in the context for message_buffer to find. The later move hands
    // over the ownership and not the characters, so the address stays valid. A message that
    // arrives before this step has no buffer and is printed directly.
    char* buf = b.message.get();
    if ((rc = cs_config(b.context, CS_SET, CS_USERDATA, &buf, sizeof buf, nullptr)) != CS_SUCCEED)
        return context_failed("Connection Failed:cs_config for USERDATA failed", rc);

    int failed = connect_user(b.context, &b.connection, &b.command, login.user, login.password, login.database);
    // An earlier session that was not closed is released here.
    if (s.backend.context) {
        ct_exit(s.backend.context, CS_FORCE_EXIT);
        cs_ctx_drop(s.backend.context);
    }
    // Happens after a failed logon too: the session then keeps the new context with no connection,
    // and the next open releases it.
    s.backend = std::move(b);
    if (failed) {
        reply("Error: Connection Fail.\n");
        return fail();
    }
    reply("Connected.\n");
    s.connected = 1;
    DBG("open_db_connection", "return rc=0", "NA", 0);
    return 0;
}

int close_db_connection(ConnectorSession& s) {
    DBG("close_db_connection", "enter", "NA", kNoCode);
    if (!s.connected) {
        DBG("close_db_connection", "not connected, return rc=-1", "NA", -1);
        return -1;
    }
    s.connected = 0;
    BackendState& b = s.backend;
    // Released from the inside out: the command, its connection, then the context that holds them.
    if (b.command) ct_cmd_drop(b.command);
    if (b.connection) {
        ct_close(b.connection, CS_UNUSED);
        ct_con_drop(b.connection);
    }
    if (b.context) {
        // The normal exit can be refused, for example while results are pending; the forced one
        // then ends the library's work so that the context can be dropped.
        if (ct_exit(b.context, CS_UNUSED) != CS_SUCCEED) ct_exit(b.context, CS_FORCE_EXIT);
        cs_ctx_drop(b.context);
    }
    // Comes last because the message buffer must outlive the calls above, whose callbacks write to
    // it. It also clears the pointers, so nothing is released twice.
    b = BackendState{};
    reply("Connection Closed.\n");
    DBG("close_db_connection", "con close, return rc=0", "NA", 0);
    return 0;
}

// The block's transaction is its statements; these do nothing here.
int commit(ConnectorSession&) { return 0; }
int rollback(ConnectorSession&) { return 0; }

// --------------------------------------------------------------- exec=

int exec_db_sql(ConnectorSession& s, const std::string& text) {
    DBG("exec_db_sql", "enter", "NA", kNoCode);
    if (!s.connected) {
        reply("Error: database is not connected.\n");
        DBG("exec_db_sql", "db not connect, return rc=-1", "NA", -1);
        return -1;
    }
    std::string sql(trimmed(text));
    // Refused because syb_sql_exec passes over row results without printing them. The text is
    // trimmed first, so leading blanks do not hide the word.
    if (sql.size() >= 6 && strncasecmp(sql.c_str(), "SELECT", 6) == 0) {
        reply("Error: This function can't handle SELECT statement\n");
        DBG("exec_db_sql", "unable handle select, return rc=-1", "NA", -1);
        return -1;
    }
    DBG("exec_db_sql:SQL:", sql, "NA", kNoCode);
    int rc = syb_sql_exec(s.backend.connection, s.backend.command, sql);
    int result;
    if (rc == 1) {
        if (s.msg_level == 2) reply("\nStatement processed.\n");
        DBG("exec_db_sql:OK", sql, "NA", 0);
        result = 0;
    } else {
        // The buffer is read before the cancel below, which could bring a message of its own.
        if (s.msg_level >= 1) reply_error(s);
        DBG("exec_db_sql:FAIL", sql, "NA", -1);
        result = -1;
    }
    // Made after success and failure alike, so no pending result blocks the next statement on this
    // connection.
    ct_cancel(s.backend.connection, nullptr, CS_CANCEL_ALL);
    flush_output();
    return result;
}

// -------------------------------------------------------------- sexec=

namespace {

// Prints the rows of the current row result; 1 at the end of the rows or of
// the window, else the code that stopped it (0 for a result without columns).
CS_RETCODE fetch_result(CS_COMMAND* cmd, const ConnectorSession& s, int start, int count) {
    CS_INT ncols = 0;
    CS_RETCODE rc = ct_res_info(cmd, CS_NUMDATA, &ncols, CS_UNUSED, nullptr);
    if (rc != CS_SUCCEED) {
        note("ex_fetch_data: ct_res_info() failed");
        return rc;
    }
    if (ncols <= 0) {
        note("ex_fetch_data: ct_res_info() returned zero columns");
        return 0;
    }
    // ct_bind keeps the addresses of the area, the lengths and the indicators, so these vectors
    // get their final size here and must stay as they are until the last fetch.
    std::vector<CS_DATAFMT> fmt(static_cast<size_t>(ncols));
    std::vector<CS_INT> offset(static_cast<size_t>(ncols));
    std::vector<CS_INT> length(static_cast<size_t>(ncols));
    std::vector<CS_SMALLINT> indicator(static_cast<size_t>(ncols));
    CS_INT total = 0;
    for (CS_INT i = 0; i < ncols; ++i) {
        CS_DATAFMT& f = fmt[static_cast<size_t>(i)];
        if ((rc = ct_describe(cmd, i + 1, &f)) != CS_SUCCEED) {
            note("ex_fetch_data: ct_describe() failed");
            return rc;
        }
        // Columns lie one behind the other, each with a byte for its terminator: after an int
        // column of width 11 the next one starts at offset 12.
        offset[static_cast<size_t>(i)] = total;
        total += ex_display_dlen(f) + 1;
    }
    std::vector<char> area(static_cast<size_t>(total) + 8);
    for (CS_INT i = 0; i < ncols; ++i) {
        CS_DATAFMT& f = fmt[static_cast<size_t>(i)];
        // Worked out before the datatype is changed on the next line, so it gives the same width
        // as in the first pass. Asking for terminated character data makes the library convert the
        // values to text.
        f.maxlength = ex_display_dlen(f) + 1;
        f.datatype = CS_CHAR_TYPE;
        f.format = CS_FMT_NULLTERM;
        f.count = 1;
        f.locale = nullptr;
        if ((rc = ct_bind(cmd, i + 1, &f, area.data() + offset[static_cast<size_t>(i)],
                          &length[static_cast<size_t>(i)], &indicator[static_cast<size_t>(i)])) != CS_SUCCEED) {
            note("ex_fetch_data: ct_bind() failed");
            return rc;
        }
    }
    // `row` counts the rows fetched, including skipped and failed ones; `printed` counts towards
    // the window.
    int row = 0, printed = 0;
    for (;;) {
        // Ends with the same code as a complete printout, so sexec_db_sql notes no failure.
        if (signal_pending()) {
            ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
            row_text("\n");
            return 1;
        }
        rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
        // A row failure does not end the result. The row is noted and counted, and then goes
        // through the window and the printing like the others.
        if (rc == CS_ROW_FAIL) {
            ++row;
            char line[64];
            std::snprintf(line, sizeof line, "Error on row %d.\n", row);
            note(line);
        } else if (rc == CS_SUCCEED) {
            ++row;
        } else {
            row_text("\n");
            return rc == CS_END_DATA ? 1 : rc;
        }
        // With start 2, rows 1 and 2 are passed over and row 3 is the first one printed.
        if (row <= start) continue;
        // Tested after the fetch, so one row beyond the window is read: start 2 and count 3 print
        // rows 3 to 5 and stop at row 6. The caller's cancel discards what is left.
        if (count > 0 && printed >= count) {
            row_text("\n");
            return 1;
        }
        ++printed;
        for (CS_INT i = 0; i < ncols; ++i) {
            // An indicator of -1 is a NULL, which leaves nothing in front of the delimiter. The
            // trim also takes the trailing blanks of fixed-length columns, so a value of blanks
            // looks the same as a NULL.
            if (indicator[static_cast<size_t>(i)] != -1)
                row_text(trimmed(std::string_view(area.data() + offset[static_cast<size_t>(i)])));
            row_text(s.column_delimiter);
        }
        row_text(s.row_delimiter);
        flush_if_due();
    }
}

}  // namespace

int sexec_db_sql(ConnectorSession& s, const std::string& text) {
    DBG("sexec_db_sql", "enter", "NA", kNoCode);
    if (!s.connected) {
        reply("Error: database is not connected.\n");
        return -1;
    }
    int start = 0, count = 0;
    size_t pos = 0;
    std::string refusal;
    if (!read_row_window(text, pos, start, count, refusal)) {
        reply(refusal);
        return -1;
    }
    // No test for SELECT is made here, so a procedure call that returns rows can be run as well.
    std::string sql(trimmed(std::string_view(text).substr(pos)));
    DBG("sexec_db_sql:SQL", sql, "NA", kNoCode);
    CS_COMMAND* cmd = s.backend.command;
    CS_CONNECTION* con = s.backend.connection;
    if (ct_command(cmd, CS_LANG_CMD, sql.c_str(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
        ct_send(cmd) != CS_SUCCEED) {
        if (s.msg_level >= 1) reply_error(s);
        ct_cancel(con, nullptr, CS_CANCEL_ALL);
        return -1;
    }
    CS_INT type = 0;
    CS_RETCODE rc;
    // Steps over other results until the first one with rows, prints that one and stops; later row
    // results are dropped by the cancel below.
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
        if (type == CS_ROW_RESULT) {
            rc = fetch_result(cmd, s, start, count);
            break;
        }
    }
    // This note goes to the trace, not to the host.
    if (rc != 1 && rc != CS_SUCCEED && rc != CS_END_RESULTS && s.msg_level > 0)
        note(rc == CS_FAIL ? "Error: FAILED 1\n" : "Error: FAILED 2\n");
    ct_cancel(con, nullptr, CS_CANCEL_ALL);
    flush_output();
    return 0;
}

// ---------------------------------------------------------------- block

int block_begin(ConnectorSession& s) {
    DBG("blkupdins:SYBS:SQL", "begin tran", "NA", kNoCode);
    // Sent as an ordinary statement, because by default the server commits each statement on its
    // own. Going through exec_db_sql brings its connection check and its replies, so at msg_level
    // 2 the host also sees "Statement processed."
    if (exec_db_sql(s, "begin tran") != 0) return -1;
    DBG("blkupdins:SYBS:OK", "begin tran", "NA", kNoCode);
    return 0;
}

int block_commit(ConnectorSession& s) {
    DBG("blkupdins:SYBS:SQL", "commit tran", "NA", kNoCode);
    // On failure the transaction is not rolled back here; the -1 tells the caller.
    if (exec_db_sql(s, "commit tran") != 0) return -1;
    DBG("blkupdins:SYBS:OK", "commit tran", "NA", kNoCode);
    ct_cancel(s.backend.connection, nullptr, CS_CANCEL_ALL);
    return 0;
}

void block_rollback(ConnectorSession& s) {
    // With no return value, a failed rollback shows in the trace and, from msg_level 1, in the
    // error reply.
    int rc = exec_db_sql(s, "rollback tran");
    DBG("blkupdins:SYBS", "rollback tran", "NA", rc);
    ct_cancel(s.backend.connection, nullptr, CS_CANCEL_ALL);
}

}  // namespace conn
