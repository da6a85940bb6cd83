/*
 * Sets up the Client-Library context and opens the connection that the report statements run on.
 * syb_start_context has to come first: it allocates the context on which sybase_connect allocates
 * its connection, and it stores the run context there as user data. The message callbacks find the
 * run context again through that user data and leave the latest message in ctx->error_text, from
 * which the failure lines here are printed. A new connection enters the shared ReportConnection
 * only after its login and its "use" statement have succeeded.
 */
#include "sybase/syb_connection.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/cookie_cipher.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/db_types.h"
#include "db/report_connection.h"
#include "server_map.h"
#include "sybase/syb_statements.h"

namespace {

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The run context kept as the context's user data.
RunContext* context_owner(CS_CONTEXT* context) {
    RunContext* ctx = nullptr;
    CS_INT len = 0;
    // The returned length must be exactly one pointer; with any other length the value is not used
    // as an address and the caller gets nullptr.
    if (!context || cs_config(context, CS_GET, CS_USERDATA, &ctx, sizeof ctx, &len) != CS_SUCCEED ||
        len != static_cast<CS_INT>(sizeof ctx))
        return nullptr;
    return ctx;
}

void keep(CS_CONTEXT* context, const char* text) {
    RunContext* ctx = context_owner(context);
    if (!ctx) {
        print(std::string(text) + "\n");
        return;
    }
    // Each message replaces the one before, so after several messages only the last is left to
    // print. strnlen caps the copy one below the buffer size.
    ctx->error_text.assign(text, strnlen(text, textsize::error_text - 1));
}

}  // namespace

CS_RETCODE srv_msg_callback(CS_CONTEXT* context, CS_CONNECTION*, CS_SERVERMSG* m) {
    char text[textsize::error_text] = {};
    // The precision caps the message text at 180 bytes, which leaves the numbers in front of it
    // intact.
    std::snprintf(text, sizeof text, "Error:SRVLIB:number(%ld)line(%ld):%.180s", static_cast<long>(m->msgnumber),
                  static_cast<long>(m->line), m->text);
    keep(context, text);
    return CS_SUCCEED;
}

CS_RETCODE ct_msg_callback(CS_CONTEXT* context, CS_CONNECTION*, CS_CLIENTMSG* m) {
    char text[textsize::error_text] = {};
    // A client message number packs several fields into one value; CS_NUMBER and CS_ORIGIN take
    // out the two that are shown.
    std::snprintf(text, sizeof text, "Error:CTLIB:number(%ld)origin(%ld):%.180s",
                  static_cast<long>(CS_NUMBER(m->msgnumber)), static_cast<long>(CS_ORIGIN(m->msgnumber)),
                  m->msgstring);
    keep(context, text);
    return CS_SUCCEED;
}

CS_RETCODE cs_msg_callback(CS_CONTEXT* context, CS_CONNECTION*, CS_CLIENTMSG* m) {
    char text[textsize::error_text] = {};
    std::snprintf(text, sizeof text, "Error:CSLIB:origin(%ld)number(%ld):%.180s",
                  static_cast<long>(CS_ORIGIN(m->msgnumber)), static_cast<long>(CS_NUMBER(m->msgnumber)),
                  m->msgstring);
    keep(context, text);
    return CS_SUCCEED;
}

int syb_install_callbacks(CS_CONTEXT* context, RunContext* ctx, CS_CSLIBMSG_FUNC cs, CS_CLIENTMSG_FUNC ct,
                          CS_SERVERMSG_FUNC srv, CS_RETCODE* rc) {
    // The steps run in a fixed order and stop at the first failure. The returned step number
    // selects the caller's message key, so a change of order here needs the same change in kKeys.
    if ((*rc = cs_config(context, CS_SET, CS_MESSAGE_CB, reinterpret_cast<CS_VOID*>(cs), CS_UNUSED, nullptr)) !=
        CS_SUCCEED)
        return 1;
    if ((*rc = ct_callback(context, nullptr, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID*>(ct))) != CS_SUCCEED)
        return 2;
    if ((*rc = ct_callback(context, nullptr, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID*>(srv))) !=
        CS_SUCCEED)
        return 3;
    // The run context's address (a pointer-sized value).
    if ((*rc = cs_config(context, CS_SET, CS_USERDATA, &ctx, sizeof ctx, nullptr)) != CS_SUCCEED) return 4;
    return 0;
}

int syb_start_context(RunContext* ctx) {
    ReportConnection& rc = report_connection_of(ctx);
    rc.context = nullptr;
    rc.connection = nullptr;
    rc.command = nullptr;
    // Shared exit of the failing steps. If cs_ctx_alloc itself failed, the context is still null
    // and there is nothing to end; otherwise it is dropped and the pointer cleared, so that nobody
    // uses it afterwards.
    auto fail = [&](const char* key, CS_RETCODE result) {
        char line[1024];
        std::snprintf(line, sizeof line, "Error: %s(rc=%d):%s\n", catalogue_text(ctx, key).c_str(), result, "");
        print(line);
        print("\nVEXOSQL> ");
        if (rc.context) {
            ct_exit(rc.context, CS_FORCE_EXIT);
            cs_ctx_drop(rc.context);
            rc.context = nullptr;
        }
        return -1;
    };
    CS_RETCODE result = cs_ctx_alloc(CS_VERSION_100, &rc.context);
    if (result != CS_SUCCEED) return fail("SQ0357", result);
    if ((result = ct_init(rc.context, CS_VERSION_100)) != CS_SUCCEED) return fail("SQ0358", result);
    static const char* const kKeys[] = {"SQ0359", "SQ0360", "SQ0361", "SQ0362"};
    int step = syb_install_callbacks(rc.context, ctx, cs_msg_callback, ct_msg_callback, srv_msg_callback, &result);
    // Steps count from 1 and the keys from 0: step 2, the client message callback, gives SQ0360.
    if (step) return fail(kKeys[step - 1], result);
    // The servers live in the home folder's data-source file unless the
    // environment names a server map.
    ct_set_server_map((ctx->home + "/server/datasources").c_str());
    return 0;
}

int sybase_connect(const char* login, RunContext* ctx) {
    ReportConnection& rc = report_connection_of(ctx);
    rc.database_name = "master";
    auto fail = [ctx]() {
        ctx->error_flag = 1;
        return -1;
    };
    auto failed_line = [ctx]() { print("Connection Failed:" + ctx->error_text + "\n"); };
    std::string text = login ? login : "";
    size_t at = text.find('@');
    if (at == std::string::npos) {
        print(catalogue_text(ctx, "SQ1200"));
        failed_line();
        return fail();
    }
    CookieContext* cc = cookie_of(ctx);
    if (!cc) {
        print(catalogue_text(ctx, "SQ1204"));
        return fail();
    }
    cookie_create(cc, text, ctx->encoded_login);
    std::string credentials = text.substr(0, at);
    size_t slash = credentials.find('/');
    if (slash == std::string::npos) {
        ctx->error_text = "Password not found\n";
        failed_line();
        return fail();
    }
    std::string user = credentials.substr(0, slash);
    std::string password = credentials.substr(slash + 1);
    // While a repository connection exists, the encoded password already held in the run context
    // is kept.
    if (!ctx->repository_connected) cookie_create(cc, password, ctx->encoded_password);
    // A user that was set explicitly stays; otherwise the login name is taken with A to Z lowered.
    // db_user keeps the spelling of the login.
    if (!ctx->user_set) {
        std::string lowered = user;
        for (char& ch : lowered)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        ctx->user = lowered;
    }
    ctx->db_user = user;

    std::string server_part = text.substr(at + 1);
    size_t dot = server_part.find('.');
    std::string server = server_part.substr(0, dot);
    std::string database = dot == std::string::npos ? "master" : server_part.substr(dot + 1);
    // The database name is joined into the "use" statement below as plain text, so anything but a
    // plain name has to stop here, before a connection is allocated.
    if (!servermap::plain_database_name(database) || server.size() > 99) {
        ctx->error_text = "Database name is not a plain name\n";
        failed_line();
        return fail();
    }

    CS_CONNECTION* con = nullptr;
    CS_COMMAND* cmd = nullptr;
    CS_RETCODE result = ct_con_alloc(rc.context, &con);
    if (result != CS_SUCCEED) {
        char line[128];
        std::snprintf(line, sizeof line, "Error: can't create new connection(ct_con_alloc failed)(rc=%d)\n", result);
        print(line);
        return fail();
    }
    // `close` is true only once ct_connect has succeeded; a connection that was never opened is
    // just dropped. The failure line is printed first, while error_text still holds the message of
    // the failing step.
    auto drop = [&](bool close) {
        failed_line();
        if (close) ct_close(con, CS_UNUSED);
        ct_con_drop(con);
        return fail();
    };
    if (ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char*>(user.c_str()), CS_NULLTERM, nullptr) != CS_SUCCEED ||
        ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char*>(password.c_str()), CS_NULLTERM, nullptr) !=
            CS_SUCCEED)
        return drop(false);
    // Has to follow both ct_con_props calls, which read the string. Unlike a plain memset,
    // explicit_bzero is not optimised away.
    explicit_bzero(password.data(), password.size());
    if (ct_connect(con, const_cast<char*>(server.c_str()), CS_NULLTERM) != CS_SUCCEED) return drop(false);
    if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return drop(true);
    // The new handles are passed directly because the report connection does not point to them
    // yet.
    if (syb_sql_exec(con, cmd, "use " + database) != 1) {
        ct_cancel(con, nullptr, CS_CANCEL_ALL);
        return drop(true);
    }
    ct_cancel(con, nullptr, CS_CANCEL_ALL);
    // A second connect replaces the first, which is closed.
    if (rc.connection) {
        ct_close(rc.connection, CS_UNUSED);
        ct_con_drop(rc.connection);
    }
    // Stored only after every step that can fail, so a failed second connect leaves the earlier
    // connection and command in place. setDBOption below already runs its statements through them.
    rc.connection = con;
    rc.command = cmd;
    rc.database_name = database;
    rc.server_name = server;
    print("Connected\n");
    ctx->connected = 1;
    audit_info(ctx, 1, kAuditLogin);
    // The result is not looked at: an option statement that fails prints its own lines, and the
    // connect still succeeds.
    setDBOption(ctx);
    set_lookup_flag(ctx);
    return 0;
}

void get_datasource(RunContext* ctx) {
    // Without a report connection the answer is an empty line.
    ReportConnection* rc = ctx->report_connection.get();
    print((rc ? rc->server_name : std::string()) + "\n");
}

// ------------------------------------------- the db operations of this build

int disconnect_DB(RunContext* ctx) {
    audit_info(ctx, 1, kAuditLogout);
    free_space(ctx);
    return 0;
}

// The message callbacks have already put the text into ctx->error_text, so nothing is left to
// collect.
int get_errmsg(RunContext*) { return 0; }

int execute_sql_direct(RunContext* ctx, const char* sql) {
    // On success the results stay pending for the caller to read or cancel; only the failing path
    // cancels them here.
    if (sql_exec2(ctx, sql ? sql : "") == 1) return 0;
    ctx->error_flag = 1;
    syb_cancel_all(ctx);
    return -1;
}

int setDBOption(RunContext* ctx) {
    std::string path = ctx->home + "/morvelta/admin/sybase.cfg";
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "r"), std::fclose);
    // The option file is optional, and its absence counts as success.
    if (!f) return 0;
    int result = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f.get())) {
        remove_white(line, line);
        if (line[0] == '#') continue;
        // Each line is run as a statement of its own. A failing one is reported and the loop goes
        // on, so the final -1 means that at least one failed.
        if (sql_exec2(ctx, line) != 1) {
            print("Execution Failed:" + ctx->error_text + "\n");
            print(std::string("Statement:") + line + "\n");
            result = -1;
        }
        // Pending results would block the next statement on the same command.
        syb_cancel_all(ctx);
    }
    return result;
}
