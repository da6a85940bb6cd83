/*
 * Logs the report connection on and off, runs statements on its single cursor, and prepares the
 * buffers a query's rows are fetched into. The connection hangs off the run context, and its
 * cursor is shared: parsing a statement displaces the one before it, and error texts are read from
 * the cursor's last return code. oci_connect comes first and applies the session settings over the
 * new cursor. For a query already parsed there, get_column_info describes and defines the columns,
 * and complete_cut_values repairs a fetched row whose values did not fit.
 */
#include "db/report_connection.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/cookie_cipher.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/db_types.h"
#include "db/repository_connection.h"

namespace {

// Flushes each time, so the text is out even if the process ends right afterwards.
void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

#ifndef VEXO_SYBASE
// Parses and executes `sql` on the report cursor; the cursor's code on failure.
int run_statement(RunContext* ctx, const std::string& sql) {
    Cda_Def* cur = &report_connection_of(ctx).cursor;
    // The parse is deferred (fourth argument 1), so a bad statement may be reported only by oexec;
    // both results have to be checked.
    if (oparse(cur, sql.c_str(), -1, 1, 2) != 0) return -1;
    if (oexec(cur) != 0) return -1;
    return 0;
}

// Value-buffer width of a described column.
int32_t value_width(RunContext* ctx, ColumnDesc& c) {
    switch (c.dbtype) {
    case 2:
        // A NUMBER without declared precision is treated as NUMBER(38,2). This is written back
        // into the description, so callers see 38 and 2 as well.
        if (c.prec == 0) {
            c.prec = 38;
            c.scale = 2;
        }
        // Whole numbers need their digits and a sign: NUMBER(10) gives 11. With decimals,
        // NUMBER(10,2) gives 10 + 2 + 3 = 15.
        return c.scale < 1 ? c.prec + 1 : c.prec + c.scale + 3;
    case 8:
    case 24:
        // The configured size caps the buffer, not the value: a longer LONG arrives cut.
        return ctx->long_data_size + 1;
    case 11:
        return 19;
    case 12:
        return 20;
    default:
        return c.dbsize + 1;
    }
}
#endif

}  // namespace

// Frees the memory only. Logging off is left to disconnect_DB, which must run while the record
// still exists.
void ReportConnectionDelete::operator()(ReportConnection* connection) const { delete connection; }

ReportConnection& report_connection_of(RunContext* ctx) {
    if (!ctx->report_connection) ctx->report_connection = std::make_unique<ReportConnection>();
    return *ctx->report_connection;
}

#ifndef VEXO_SYBASE
// The Sybase build has its own connect, option, error and statement steps.
int oci_connect(RunContext* ctx, unsigned char* hda, const char* connect_text) {
    ReportConnection& rc = report_connection_of(ctx);
    std::memset(&rc.cursor, 0, sizeof rc.cursor);
    std::memset(&rc.lda, 0, sizeof rc.lda);
    std::string text = connect_text ? connect_text : "";

    // Checked before any database call, because the user name and password are split at this first
    // slash.
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        print("Connection Failed: " + catalogue_text(ctx, "SQ0152") + "\n");
        ctx->error_flag = 1;
        return -1;
    }

    // The report server's data sources live under its home folder unless the
    // environment names another file.
    oset_datasources((ctx->home + "/server/datasources").c_str());
    // The library keeps using `hda` and the logon area while the session lasts, so the caller's
    // `hda` must outlive the connection.
    if (olog(&rc.lda, hda, text.c_str(), -1, nullptr, -1, nullptr, -1, 0) != 0) {
        char msg[512];
        // No cursor is open yet, so the message comes from the logon area's code instead of
        // through get_errmsg.
        oermsg(rc.lda.rc, msg, sizeof msg);
        ctx->error_text.assign(msg);
        print("Connection Failed: " + catalogue_text(ctx, "SQ0151") + "\n" + " " + ctx->error_text + "\n");
        ctx->error_flag = 1;
        return -1;
    }

    std::string user = text.substr(0, slash);
    std::string rest = text.substr(slash + 1);
    // For "user/pw@db" the rest is "pw@db" and the password "pw"; without "@" the whole rest is
    // taken.
    std::string password = rest.substr(0, rest.find('@'));

    CookieContext* cc = cookie_of(ctx);
    if (cc) {
        cookie_create(cc, text, ctx->encoded_login);
        // With a repository connection present, the encoded password already in the context is
        // left alone.
        if (!ctx->repository_connected) cookie_create(cc, password, ctx->encoded_password);
    }
    // A user set beforehand is kept; otherwise the logon name is stored in lower case (A to Z
    // only), while db_user keeps it as typed.
    if (!ctx->user_set) {
        std::string lowered = user;
        for (char& ch : lowered)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        ctx->user = lowered;
    }
    ctx->db_user = user;

    if (oopen(&rc.cursor, &rc.lda) != 0) {
        print("Error: Can't opening cursor.  Exiting...\n");
        // The logon already succeeded, so it is undone here; `connected` has not been set yet.
        ologof(&rc.lda);
        return -1;
    }
    print("Connected\n");
    ctx->connected = 1;
    audit_info(ctx, 1, kAuditLogin);
    // These steps need the open cursor. Their results are ignored, so a failed setting does not
    // fail the connect.
    set_oracle_date_format(ctx);
    set_lookup_flag(ctx);
    setDBOption(ctx);
    return 0;
}

int set_oracle_date_format(RunContext* ctx) {
    for (const char* stmt :
         {"ALTER SESSION SET NLS_DATE_FORMAT='DD-MON-YYYY'", "ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'"}) {
        // Overwrites ctx->sql, so a statement kept there does not survive this call.
        ctx->sql = stmt;
        if (run_statement(ctx, ctx->sql) != 0) return -1;
    }
    return 0;
}

int setDBOption(RunContext* ctx) {
    const char* name = "odbc.cfg";
    switch (ctx->db_type_code) {
    case 1:
        name = "oracle.cfg";
        break;
    case 2:
        name = "db2.cfg";
        break;
    case 3:
        name = "informix.cfg";
        break;
    case 4:
        name = "sybase.cfg";
        break;
    }
    std::string path = ctx->home + "/morvelta/admin/" + name;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "r"), std::fclose);
    // The option file is optional; without it the session keeps its defaults.
    if (!f) return 0;
    char line[512];
    while (std::fgets(line, sizeof line, f.get())) {
        remove_white(line, line);
        if (line[0] == '#') continue;
        if (run_statement(ctx, line) != 0) {
            // Reads the cursor's code before the next line's statement replaces it. The error flag
            // stays set although the loop goes on.
            get_errmsg(ctx);
            print("Execution Failed: " + ctx->error_text + "\n");
            print(std::string("Statement:") + line + "\n");
        }
    }
    return 0;
}

int disconnect_DB(RunContext* ctx) {
    audit_info(ctx, 1, kAuditLogout);
    if (ctx->connected && ctx->report_connection) {
        // Cleared first, so a second call does not close the same handles again. The cursor is
        // then closed before the logoff it depends on.
        ctx->connected = 0;
        ReportConnection& rc = *ctx->report_connection;
        obreak(&rc.lda);
        oclose(&rc.cursor);
        ologof(&rc.lda);
    }
    UM_logoff(ctx);
    // Comes last because the steps above still read the context.
    free_space(ctx);
    return 0;
}

int get_errmsg(RunContext* ctx) {
    // A statement interrupted by a handled signal is no error to report: the
    // run unwinds and the program ends.
    stop_if_signalled();
    ReportConnection& rc = report_connection_of(ctx);
    char msg[512];
    oerhms(&rc.lda, rc.cursor.rc, msg, 511);
    std::string text(msg);
    // With the prefix and line end, the text is at most 7 + 120 + 1 = 128 characters.
    if (text.size() > 120) text.resize(120);
    ctx->error_text = "Error: " + text + "\n";
    ctx->error_flag = 1;
    return 0;
}

int execute_sql_direct(RunContext* ctx, const char* sql) {
    // A null statement is run as an empty one. On failure the message is stored without the prefix
    // or the 120-character cut of get_errmsg.
    if (run_statement(ctx, sql ? sql : "") == 0) return 0;
    ReportConnection& rc = report_connection_of(ctx);
    char msg[256];
    oerhms(&rc.lda, rc.cursor.rc, msg, sizeof msg);
    ctx->error_text.assign(msg);
    ctx->error_flag = 1;
    return -1;
}

// `cols` and `indicators` need room for kMaxSelectColumns entries. The library keeps the buffer
// and indicator addresses, so both must stay in place until the last fetch.
int get_column_info(RunContext* ctx, ColumnDesc* cols, ColumnBuffers& buffers, int16_t* indicators) {
    Cda_Def* cur = &report_connection_of(ctx).cursor;
    for (int pos = 1;; ++pos) {
        if (pos > kMaxSelectColumns) {
            // Probe a further item without touching the caller's arrays.
            ColumnDesc probe;
            probe.namelen = kColumnNameSize;
            if (odescr(cur, pos, &probe.dbsize, &probe.dbtype, probe.name, &probe.namelen, &probe.dsize, &probe.prec,
                       &probe.scale, &probe.nullok) == 0) {
                set_error(ctx, catalogue_text(ctx, "SQ1230", {static_cast<long long>(kMaxSelectColumns)}));
                return -1;
            }
            if (cur->rc == ora7::kNoMoreItems) return kMaxSelectColumns;
            get_errmsg(ctx);
            return -1;
        }
        ColumnDesc& c = cols[pos - 1];
        c.namelen = kColumnNameSize;
        if (odescr(cur, pos, &c.dbsize, &c.dbtype, c.name, &c.namelen, &c.dsize, &c.prec, &c.scale, &c.nullok) !=
            0) {
            if (cur->rc == ora7::kNoMoreItems) return pos - 1;
            get_errmsg(ctx);
            return -1;
        }
        // Must read the described dbsize before the next line replaces it. A VARCHAR2 of 20 gives
        // width 21 and a buffer of 22 bytes.
        int32_t width = value_width(ctx, c);
        c.dbsize = width;
        if (c.namelen < 0) c.namelen = 0;
        if (c.namelen > kColumnNameSize) c.namelen = kColumnNameSize;
        c.name[c.namelen] = '\0';
        if (!buffers.make(static_cast<size_t>(pos - 1), static_cast<size_t>(width) + 1)) {
            set_error(ctx, catalogue_text(ctx, "SQ1205"));
            return -1;
        }
        // The buffer holds `width` characters and the NUL behind them.
        if (odefin(cur, pos, buffers[pos - 1], width + 1, ora7::kExtString, -1, &indicators[pos - 1], nullptr, -1,
                   -1, nullptr, nullptr) != 0) {
            get_errmsg(ctx);
            return -1;
        }
    }
}

int complete_cut_values(RunContext* ctx, int count, ColumnBuffers& buffers, int16_t* indicators) {
    Cda_Def* cur = &report_connection_of(ctx).cursor;
    std::string whole;
    char piece[4096];
    for (int i = 0; i < count; ++i) {
        const size_t slot = static_cast<size_t>(i);
        // A cut value's indicator holds its length; 0 whole, below 0 NULL.
        if (indicators[i] <= 0 || !buffers[slot]) continue;
        whole.clear();
        for (;;) {
            uint32_t got = 0;
            // Reads from the current row at the offset collected so far. A value of 10000 bytes
            // comes as 4096, 4096 and 1808; one of exactly 8192 needs a third, empty read to end
            // the loop.
            if (oflng(cur, i + 1, piece, sizeof piece, ora7::kExtLong, &got, static_cast<int32_t>(whole.size())) !=
                0) {
                get_errmsg(ctx);
                return -1;
            }
            whole.append(piece, got);
            if (got < sizeof piece) break;
        }
        // The slot's new buffer replaces the old one; the column is defined
        // on it before any further fetch.
        if (!buffers.make(slot, whole.size() + 1)) {
            set_error(ctx, catalogue_text(ctx, "SQ1205"));
            return -1;
        }
        // The NUL is not copied: make zeroed the buffer, and its extra last byte ends the string.
        std::memcpy(buffers[slot], whole.data(), whole.size());
        if (odefin(cur, i + 1, buffers[slot], static_cast<int32_t>(whole.size() + 1), ora7::kExtString, -1,
                   &indicators[i], nullptr, -1, -1, nullptr, nullptr) != 0) {
            get_errmsg(ctx);
            return -1;
        }
        // Marks the value as whole, so a repeated call skips it. From here the slot's size no
        // longer follows cols[i].dbsize.
        indicators[i] = 0;
    }
    return 0;
}

#endif

ColumnBuffers::ColumnBuffers() : slots_(kMaxSelectColumns + 1) {}

bool ColumnBuffers::make(size_t i, size_t size) {
    // The new buffer is requested before the old one is freed, so both exist briefly; the old
    // contents are lost even when the request fails. `i` is not checked against the slot count.
    slots_[i].reset(new (std::nothrow) char[size]());
    return slots_[i] != nullptr;
}

int alloc_column_memory(RunContext* ctx, int count, ColumnBuffers& buffers, const ColumnDesc* cols) {
    for (int i = 0; i < count; ++i) {
        // A zero or negative width still gets one byte, enough for an empty string.
        size_t size = static_cast<size_t>(cols[i].dbsize > 0 ? cols[i].dbsize : 0) + 1;
        if (!buffers.make(static_cast<size_t>(i), size)) {
            print(catalogue_text(ctx, "SQ1202"));
            return -1;
        }
    }
    return 0;
}

int free_column_memory(int count, ColumnBuffers& buffers) {
    // Stops at the last slot when `count` is larger, yet `count` is returned unchanged.
    for (int i = 0; i < count && static_cast<size_t>(i) < buffers.size(); ++i) buffers.release(static_cast<size_t>(i));
    return count;
}

int isNumber(const char* text) {
    // Signs, points and blanks fail too: "12" gives 1, "-1" gives 0. Length is not limited, so a 1
    // does not mean the value fits an int.
    if (!text || !*text) return 0;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}
