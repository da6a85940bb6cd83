/*
 * Runs SQL text as language commands and hands the rows back as trimmed strings. A query usually
 * goes through sql_exec2, then get_numcol and get_coltype2 for its shape, then SybBindArea's alloc
 * and bind, then fetch_a_row and take for every row. The functions that take a RunContext share
 * the one command of its report connection, so its results must be read or cancelled before the
 * next statement. The syb_sql_exec family does the same work on handles the caller supplies.
 */
#include "sybase/syb_statements.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "db/report_connection.h"
#include "text_basics.h"

namespace {

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Borrowed pointer, null while no report connection is set; callers test it before use.
ReportConnection* conn(RunContext* ctx) { return ctx->report_connection.get(); }

// The result loop of one language command; `count` (may be null) gets the
// affected-row count after each result. 1 at the end or with rows pending;
// 0 on a failed statement (`cancel` ran); 0 when sending failed.
template <typename Cancel>
int result_loop(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text, long* count, Cancel cancel) {
    if (!con || !cmd) return 0;
    if (ct_command(cmd, CS_LANG_CMD, text.c_str(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED) return 0;
    if (ct_send(cmd) != CS_SUCCEED) return 0;
    // Set after a successful send, so a failed send leaves the caller's value as it was.
    if (count) *count = -1;
    CS_INT type = 0, last = 0;
    CS_RETCODE rc;
    // A query ends this loop through a refusal: ct_results gives the row result, and the next call
    // fails because its rows are unread. `last` then tells that case from a real failure.
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
        last = type;
        if (count) {
            CS_INT n = CS_NO_COUNT;
            if (ct_res_info(cmd, CS_ROW_COUNT, &n, CS_UNUSED, nullptr) != CS_SUCCEED) {
                cancel();
                return 0;
            }
            // The last done result wins: an insert of 3 rows followed by an update of 5 leaves 5.
            if (type == CS_CMD_DONE) *count = n;
        }
        switch (type) {
        case CS_ROW_RESULT:
        case CS_CMD_DONE:
        case CS_CMD_SUCCEED:
            break;
        case CS_STATUS_RESULT:
            // The unread status row would make the next ct_results fail, so it is finished here.
            if (ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT) != CS_SUCCEED) return 0;
            break;
        default:
            cancel();
            return 0;
        }
    }
    // The rows of a row result wait for their fetch.
    if (rc == CS_END_RESULTS || last == CS_ROW_RESULT) return 1;
    cancel();
    return 0;
}

}  // namespace

int sql_exec2(RunContext* ctx, const std::string& text) {
    ReportConnection* c = conn(ctx);
    if (!c) return 0;
    return result_loop(c->connection, c->command, text, nullptr,
                       [c] { ct_cancel(c->connection, nullptr, CS_CANCEL_ALL); });
}

// Turns the 1 or 0 of sql_exec2 into 0 or -1, so the two results must not be tested alike.
int sql_exec(RunContext* ctx) { return sql_exec2(ctx, ctx->sql) == 1 ? 0 : -1; }

int syb_sql_exec(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text) {
    return result_loop(con, cmd, text, nullptr, [cmd] { ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT); });
}

int syb_sql_exec_cancel(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text) {
    // ct_command refuses new text while an earlier command's results are pending; this clears
    // them, for the connection's other commands too.
    if (con) ct_cancel(con, nullptr, CS_CANCEL_ALL);
    return syb_sql_exec(con, cmd, text);
}

int syb_sql_exec_get_row_count(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text, long* count) {
    // Keeps the row-count query running without a caller's variable, so its failure still cancels
    // and gives 0.
    long ignored = -1;
    return result_loop(con, cmd, text, count ? count : &ignored, [cmd] { ct_cancel(nullptr, cmd, CS_CANCEL_ALL); });
}

void syb_cancel_all(RunContext* ctx) {
    ReportConnection* c = conn(ctx);
    if (c && c->connection) ct_cancel(c->connection, nullptr, CS_CANCEL_ALL);
}

int get_numcol(RunContext* ctx) {
    ReportConnection* c = conn(ctx);
    CS_INT n = 0;
    // A statement without rows gives 0 columns here, which is not a failure.
    if (!c || ct_res_info(c->command, CS_NUMDATA, &n, CS_UNUSED, nullptr) != CS_SUCCEED) return -1;
    return n;
}

int get_colname(RunContext* ctx, int n, std::vector<std::string>& names) {
    ReportConnection* c = conn(ctx);
    if (!c) return -1;
    names.assign(static_cast<size_t>(n > 0 ? n : 0), std::string());
    for (int i = 0; i < n; ++i) {
        CS_DATAFMT f{};
        // ct_describe counts columns from 1, the vector from 0.
        if (ct_describe(c->command, i + 1, &f) != CS_SUCCEED) return -1;
        names[static_cast<size_t>(i)].assign(f.name, static_cast<size_t>(std::min<CS_INT>(f.namelen, 50)));
    }
    return 0;
}

int get_coltype2(RunContext* ctx, int n, std::vector<SybColumnType>& types) {
    ReportConnection* c = conn(ctx);
    if (!c) return -1;
    types.assign(static_cast<size_t>(n > 0 ? n : 0), SybColumnType{});
    for (int i = 0; i < n; ++i) {
        CS_DATAFMT f{};
        if (ct_describe(c->command, i + 1, &f) != CS_SUCCEED) return -1;
        // Positional: the order must match the fields of SybColumnType.
        types[static_cast<size_t>(i)] = {f.datatype, f.precision, f.scale, f.maxlength};
    }
    return 0;
}

// ------------------------------------------------------------ bind area

SybBindArea::~SybBindArea() { syb_cancel_all(ctx_); }

// bind passes addresses inside these vectors to ct_bind, so a new alloc needs a new bind before
// the next fetch.
int SybBindArea::alloc(const std::vector<int>& sizes) {
    try {
        size_t n = sizes.size();
        formats_.assign(n, CS_DATAFMT{});
        copied_.assign(n, 0);
        indicators_.assign(n, 0);
        buffers_.clear();
        // A size of 30 gives 31 bytes, the last for the NUL; a size of 0 or less gives 1 byte.
        for (int s : sizes) buffers_.emplace_back(static_cast<size_t>(s > 0 ? s : 0) + 1, '\0');
    } catch (const std::bad_alloc&) {
        print(catalogue_text(ctx_, "SQ1202"));
        return -1;
    }
    return 0;
}

// Must run after the result arrives and before its rows end; ct_results forgets the binds of the
// result before it.
int SybBindArea::bind() {
    ReportConnection* c = conn(ctx_);
    for (size_t i = 0; i < buffers_.size(); ++i) {
        CS_DATAFMT& f = formats_[i];
        f.datatype = CS_CHAR_TYPE;
        f.format = CS_FMT_NULLTERM;
        f.maxlength = static_cast<CS_INT>(buffers_[i].size());
        f.count = 1;
        f.locale = nullptr;
        CS_RETCODE rc = ct_bind(c ? c->command : nullptr, static_cast<CS_INT>(i) + 1, &f, buffers_[i].data(),
                                &copied_[i], &indicators_[i]);
        // A failure code of 0 would read as success to the caller, so it becomes -1.
        if (rc != CS_SUCCEED) return rc == 0 ? -1 : rc;
    }
    return 0;
}

// Use once per column and row: the buffer is cleared after the copy, so a second call gives "".
// The index is not checked against size().
void SybBindArea::take(size_t i, std::string& out) {
    std::vector<char>& b = buffers_[i];
    size_t n = strnlen(b.data(), b.size());
    // A value that was cut has its full length in the indicator, so -1 alone means NULL.
    if (indicators_[i] == -1) n = 0;
    out.assign(trim_view(std::string_view(b.data(), n)));
    std::memset(b.data(), 0, b.size());
}

int fetch_a_row(RunContext* ctx) {
    ReportConnection* c = conn(ctx);
    if (!c) return CS_FAIL;
    // With CS_ROW_FAIL the row was still read and is not cancelled here; the caller decides
    // whether to go on.
    CS_RETCODE rc = ct_fetch(c->command, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
    if (rc == CS_FAIL) {
        print(catalogue_text(ctx, "SQ1239", {ctx->error_text}));
        if (ct_cancel(c->connection, nullptr, CS_CANCEL_ALL) == CS_FAIL)
            print(catalogue_text(ctx, "SQ1240", {ctx->error_text}));
    }
    return rc;
}

// ------------------------------------------------------------ datatypes

int test_number_datatype(int t) { return (t >= 6 && t <= 10) || (t >= 14 && t <= 17) ? 1 : 0; }

int test_date_datatype(int t) { return t == 12 || t == 13 ? 1 : 0; }

int test_ODBC_number_datatype(int t) { return (t >= 2 && t <= 8) || t == -5 || t == -6 ? 1 : 0; }

// The ODBC codes overlap the other numbering: 9 is a date here but a number in
// test_number_datatype.
int test_ODBC_date_datatype(int t) { return t == 9 || t == 11 || t == 91 || t == 93 ? 1 : 0; }

// For the codes ct_describe reports, as 8 to NUMBER and 12 to DATE; the rest become VARCHAR2.
const char* convert_sybase_datatype(int t) {
    if (test_number_datatype(t)) return "NUMBER";
    if (test_date_datatype(t)) return "DATE";
    return "VARCHAR2";
}

// A different numbering from convert_sybase_datatype: 56 is NUMBER here and VARCHAR2 there, so the
// two cannot be swapped.
const char* convert_sybase_type(int code) {
    switch (code) {
    case 38:
    case 48:
    case 52:
    case 55:
    case 56:
    case 59:
    case 60:
    case 62:
    case 63:
    case 106:
    case 108:
    case 109:
    case 110:
    case 122:
        return "NUMBER";
    case 58:
    case 61:
    case 111:
        return "DATE";
    default:
        return "VARCHAR2";
    }
}
