/*
 * Connects to the repository and gives the other repository code its tools for statements,
 * transactions, ids and times. UMconnect logs on and opens one shared cursor, which um_execute
 * uses for changes, while each UMQuery opens its own, so rows can be read between changes. A
 * UMStatement carries text and values together; parse_and_bind joins them again on a cursor.
 * Failures leave the database's message in the context's error_text, from where um_print_db_error
 * prints it. Changes made with um_execute stay open until um_commit or um_rollback, whereas
 * get_UMvalue commits its own.
 */
#include "db/repository_connection.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/cookie_cipher.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "core/timestamp.h"

namespace {

#ifndef VEXO_SYBASE
constexpr int kQueryBatch = 50;
constexpr int kListBatch = 200;
#endif

// The function-local static exists from the first call on, so a clock can be set during start-up
// too. An empty hook means the system clock.
std::function<std::pair<int64_t, unsigned>()>& clock_hook() {
    static std::function<std::pair<int64_t, unsigned>()> hook;
    return hook;
}

#ifndef VEXO_SYBASE
RepositoryConnection& repo_of(RunContext* ctx) {
    // Created on first use and zeroed by UMconnect; having the object does not mean being logged
    // on.
    if (!ctx->repository_connection) ctx->repository_connection = std::make_unique<RepositoryConnection>();
    return *ctx->repository_connection;
}

// The database's message for the last failure on `area` into the error text.
void take_error(RunContext* ctx, const Cda_Def& area) {
    char msg[kUMValueSize];
    oerhms(&repo_of(ctx).lda, area.rc, msg, static_cast<int>(sizeof msg));
    ctx->error_text.assign(msg);
}

// Parses `st` on `cur` and binds its values. 0, or -1 with the error text.
int parse_and_bind(RunContext* ctx, Cda_Def* cur, const UMStatement& st) {
    // The parse is deferred, so a faulty statement may be reported only by a later call such as
    // oexec. Callers must check those results as well.
    if (oparse(cur, st.text.c_str(), -1, 1, 2) != 0) {
        take_error(ctx, *cur);
        return -1;
    }
    for (size_t i = 0; i < st.values.size(); ++i) {
        std::string name = ":v" + std::to_string(i + 1);
        // obndra keeps the address and the value is read at oexec, so the statement must live
        // unchanged until it has been executed. The length includes the closing NUL.
        const std::string& v = st.values[i];
        if (obndra(cur, name.c_str(), -1, const_cast<char*>(v.c_str()), static_cast<int32_t>(v.size() + 1),
                   ora7::kExtString, -1, nullptr, nullptr, nullptr, 0, nullptr) != 0) {
            take_error(ctx, *cur);
            return -1;
        }
    }
    return 0;
}

#endif

}  // namespace

void RepositoryConnectionDelete::operator()(RepositoryConnection* connection) const { delete connection; }

// ------------------------------------------------------------- UMStatement

#ifndef VEXO_SYBASE
std::string UMStatement::bind(std::string_view value) {
    // Numbers start at 1, matching the i + 1 in parse_and_bind: the first value is :v1.
    values.emplace_back(value);
    return ":v" + std::to_string(values.size());
}

std::string UMStatement::bind_list(const std::vector<std::string>& items) {
    // "IN ()" is not valid SQL, while "IN (NULL)" is valid and matches no row. Two items on a
    // fresh statement give "(:v1,:v2)".
    if (items.empty()) return "(NULL)";
    std::string out = "(";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += bind(items[i]);
    }
    return out + ")";
}

#endif

// ----------------------------------------------------------------- helpers

void um_print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void um_print_db_error(RunContext* ctx) { um_print("Error: " + ctx->error_text + "\n"); }

std::string um_cut(std::string_view text, size_t n) {
    if (text.size() <= n) return std::string(text);
    // For example, "abc" followed by a two-byte character and cut at 4 has a continuation byte at
    // index 4, so the cut moves to 3 and "abc" is returned.
    size_t cut = n;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

std::vector<std::string> um_split(std::string_view arg, char sep, int limit) {
    // The splitters take a writable buffer, so they work on a copy; the items become strings of
    // their own before it goes away.
    std::string text(arg);
    std::vector<char*> items(static_cast<size_t>(limit > 0 ? limit : 1));
    int count = 0;
    if (sep == ';') setargs(text.data(), &count, items.data(), limit);
    else get_list(text.data(), &count, items.data(), limit, sep);
    std::vector<std::string> out;
    for (int i = 0; i < count && i < limit; ++i) out.emplace_back(items[static_cast<size_t>(i)]);
    return out;
}

std::string um_time_text() {
    char buf[32];
    get_timestamp(buf);
    return buf;
}

bool UM_check_connected(RunContext* ctx) {
    // Both are needed, because the connection object remains after a logoff.
    if (ctx->repository_connected && ctx->repository_connection) return true;
    um_print("Error: UM not yet connected\n");
    return false;
}

#ifndef VEXO_SYBASE
int um_execute(RunContext* ctx, const UMStatement& st, long* rows) {
    Cda_Def* cur = &repo_of(ctx).cursor;
    if (parse_and_bind(ctx, cur, st) != 0) return -1;
    if (oexec(cur) != 0) {
        take_error(ctx, *cur);
        return -1;
    }
    // rpc is the number of rows processed; callers use a zero here to switch from update to
    // insert.
    if (rows) *rows = static_cast<long>(cur->rpc);
    return 0;
}

int um_commit(RunContext* ctx) {
    RepositoryConnection& rc = repo_of(ctx);
    if (ocom(&rc.lda) != 0) {
        take_error(ctx, rc.lda);
        return -1;
    }
    return 0;
}

void um_rollback(RunContext* ctx) { orol(&repo_of(ctx).lda); }

// Oracle work needs no start: the first change opens it.
int um_begin(RunContext*) { return 0; }
#endif

#ifndef VEXO_SYBASE
int um_probe_value(RunContext* ctx, const UMStatement& st, std::string& buf) {
    buf.clear();
    if (UMfet_sql_value(ctx, st, buf) != 0) return -1;
    // A row whose value is NULL or empty counts as no row.
    return buf.empty() ? 1 : 0;
}
#endif

int um_lookup_id(RunContext* ctx, const char* table, std::string_view name, std::string& id) {
    // A table name cannot be bound and goes into the text as it is, so pass a fixed name, not
    // input.
    UMStatement st(std::string("SELECT ID FROM ") + table + " WHERE NAME = ");
    st.text += st.bind(name);
    id.clear();
    if (UMfet_sql_value(ctx, st, id) != 0) return -1;
    return id.empty() ? 1 : 0;
}

void um_print_not_found(std::string_view table, std::string_view name) {
    um_print("Error: " + std::string(table) + " " + std::string(name) + " not found\n");
}

#ifndef VEXO_SYBASE
// ------------------------------------------------------------------ UMQuery

UMQuery::UMQuery(RunContext* ctx) : ctx_(ctx) {}

UMQuery::~UMQuery() {
    if (open_) oclose(&cursor_);
}

int UMQuery::open(const UMStatement& st, int ncols, int batch) {
    RepositoryConnection& rc = repo_of(ctx_);
    // A second open on the same object reuses the cursor and only parses anew.
    if (!open_) {
        if (oopen(&cursor_, &rc.lda) != 0) {
            take_error(ctx_, cursor_);
            return -1;
        }
        open_ = true;
    }
    ncols_ = ncols;
    batch_ = batch;
    seen_ = 0;
    done_ = false;
    // Sized before odefin, which stores addresses into both vectors; resizing them afterwards
    // would leave the cursor writing to freed memory.
    buffers_.assign(static_cast<size_t>(ncols) * static_cast<size_t>(batch) * kUMValueSize, '\0');
    indicators_.assign(static_cast<size_t>(ncols) * static_cast<size_t>(batch), 0);
    if (parse_and_bind(ctx_, &cursor_, st) != 0) return -1;
    for (int col = 0; col < ncols; ++col) {
        char* base = buffers_.data() + static_cast<size_t>(col) * static_cast<size_t>(batch) * kUMValueSize;
        if (odefin(&cursor_, col + 1, base, static_cast<int32_t>(kUMValueSize), ora7::kExtString, -1,
                   indicators_.data() + static_cast<size_t>(col) * static_cast<size_t>(batch), nullptr, -1, -1,
                   nullptr, nullptr) != 0) {
            take_error(ctx_, cursor_);
            return -1;
        }
    }
    if (oexec(&cursor_) != 0) {
        take_error(ctx_, cursor_);
        return -1;
    }
    return 0;
}

int UMQuery::fetch() {
    // The end was already reported, so the cursor is not asked again.
    if (done_) return 0;
    int rc = ofen(&cursor_, batch_);
    if (rc != 0 && rc != ora7::kNoData && rc != ora7::kTruncated) {
        take_error(ctx_, cursor_);
        return -1;
    }
    // The end can arrive together with rows: 70 rows in batches of 50 give 50, then 20 with
    // kNoData.
    if (rc == ora7::kNoData) done_ = true;
    int rows = static_cast<int>(cursor_.rpc - seen_);
    seen_ = cursor_.rpc;
    return rows;
}

const char* UMQuery::value(int row, int col) const {
    // Cells run column by column: with batch 200, column 1, row 3 is cell 203.
    size_t cell = static_cast<size_t>(col) * static_cast<size_t>(batch_) + static_cast<size_t>(row);
    if (indicators_[cell] == -1) return "";
    return buffers_.data() + cell * kUMValueSize;
}

// --------------------------------------------------------------- connection

int UMconnect(RunContext* ctx) {
    // An open session must be closed first, since the next lines zero the structures that hold it.
    if (ctx->repository_connected) UM_logoff(ctx);
    RepositoryConnection& rc = repo_of(ctx);
    std::memset(&rc.lda, 0, sizeof rc.lda);
    std::memset(&rc.cursor, 0, sizeof rc.cursor);
    rc.admin_verified = 0;

    std::string login;
    if (decodelogin(ctx, ctx->home, login) != 0 || login.find('/') == std::string::npos) {
        um_print("Error: Connection Failed\n");
        return -1;
    }
    oset_datasources((ctx->home + "/server/datasources").c_str());
    if (olog(&rc.lda, nullptr, login.c_str(), -1, nullptr, -1, nullptr, -1, 0) != 0) {
        um_print("Error: Connection Failed\n");
        return -1;
    }
    if (oopen(&rc.cursor, &rc.lda) != 0) {
        um_print("Error: Can't opening cursor.  Exiting...\n");
        // repository_connected is still 0 here, so UM_logoff would skip this session; it has to be
        // ended on the spot.
        ologof(&rc.lda);
        return -1;
    }
    ctx->repository_connected = 1;
    um_print("Connected\n");
    return 0;
}

int UM_logoff(RunContext* ctx) {
    if (ctx->repository_connected && ctx->repository_connection) {
        RepositoryConnection& rc = *ctx->repository_connection;
        obreak(&rc.lda);
        // The cursor is closed while the session it belongs to still exists.
        oclose(&rc.cursor);
        ologof(&rc.lda);
        rc.admin_verified = 0;
    }
    ctx->repository_connected = 0;
    return 0;
}

// ------------------------------------------------------------------ runners

int get_UMvalue(RunContext* ctx, const UMStatement& st, int write, int ncols) {
    if (!UM_check_connected(ctx)) return -1;
    if (write == 1) {
        long rows = 0;
        if (um_execute(ctx, st, &rows) != 0 || um_commit(ctx) != 0) {
            um_print_db_error(ctx);
            um_rollback(ctx);
            return -1;
        }
        // A change that touches no row is committed, yet returns -1 without printing, which lets
        // callers answer "0".
        return rows > 0 ? 0 : -1;
    }
    if (ncols < 1 || ncols > 5) ncols = 1;
    UMQuery q(ctx);
    if (q.open(st, ncols, kQueryBatch) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    std::string text;
    long total = 0;
    for (;;) {
        int n = q.fetch();
        if (n < 0) {
            um_print_db_error(ctx);
            return -1;
        }
        for (int row = 0; row < n; ++row) {
            for (int col = 0; col < ncols; ++col) {
                if (col) text += '|';
                text += q.value(row, col);
            }
            text += ';';
        }
        total += n;
        // A short batch is the last. With exactly 50 rows the text goes out here, the next fetch
        // gives 0, and only the line end follows.
        if (n < kQueryBatch) break;
        um_print(text);  // a full batch goes out at once, without a line end
        text.clear();
    }
    // No rows at all still produce one empty record: three columns print "||;".
    if (total > 0) um_print(text + "\n");
    else um_print(std::string(static_cast<size_t>(ncols - 1), '|') + ";\n");
    return 0;
}

int UMverify(RunContext* ctx, const UMStatement& st, int reply, int* result) {
    // Set before any check, so the caller reads 0 after a failure too.
    if (result) *result = 0;
    if (!UM_check_connected(ctx)) return -1;
    UMQuery q(ctx);
    int n = q.open(st, 1, 1) == 0 ? q.fetch() : -1;
    if (n < 0) {
        um_print("Error: SQL error\n");
        return -1;
    }
    if (reply == 1) {
        um_print(n > 0 ? "1\n" : "0\n");
        return n > 0 ? 0 : -1;
    }
    if (result) *result = n > 0 ? 1 : 0;
    return 0;
}

int UMfet_sql_value(RunContext* ctx, const UMStatement& st, std::string& buf, size_t bufsize) {
    if (!UM_check_connected(ctx)) return -1;
    UMQuery q(ctx);
    int n = q.open(st, 1, 1) == 0 ? q.fetch() : -1;
    if (n < 0) return -1;
    // bufsize counts the NUL, so 10 keeps at most 9 bytes; the test for zero prevents the
    // subtraction from wrapping. Without a row, buf keeps its old content.
    if (n > 0) buf = um_cut(q.value(0, 0), bufsize > 0 ? bufsize - 1 : 0);
    return 0;
}

namespace {

int collect(RunContext* ctx, const UMStatement& st, const std::string_view* ids, std::vector<std::string>& list) {
    UMQuery q(ctx);
    if (q.open(st, 1, kListBatch) != 0) return -1;
    for (;;) {
        int n = q.fetch();
        if (n < 0) return -1;
        for (int row = 0; row < n; ++row) {
            std::string_view v = q.value(row, 0);
            // Stops at the first match with 2. Rows read before it stay in the list, the matching
            // one is not added.
            if (ids && (v == ids[0] || v == ids[1])) return 2;
            list.emplace_back(v);
        }
        if (n < kListBatch) return 0;
    }
}

}  // namespace

int exec_UMsql(RunContext* ctx, const UMStatement& st, std::string_view id1, std::string_view id2,
               std::vector<std::string>& list) {
    if (!UM_check_connected(ctx)) return -1;
    std::string_view ids[2] = {id1, id2};
    int rc = collect(ctx, st, ids, list);
    // exec_UMsql2 stays silent on failure, whereas this one prints the message.
    if (rc < 0) um_print_db_error(ctx);
    return rc;
}

int exec_UMsql2(RunContext* ctx, const UMStatement& st, std::vector<std::string>& list) {
    if (!UM_check_connected(ctx)) return -1;
    return collect(ctx, st, nullptr, list) < 0 ? -1 : 0;
}

#endif  // !VEXO_SYBASE

// --------------------------------------------------------------- ids, times

std::string UM_generate_id_at(int64_t seconds, unsigned milliseconds) {
    char buf[32];
    // 1700000123 seconds and 45 milliseconds give "123045". The seconds restart every 1000000,
    // about eleven and a half days, and are not padded, so ids can repeat and differ in length;
    // uniqueness must be checked against the table.
    std::snprintf(buf, sizeof buf, "%lld%03u", static_cast<long long>(seconds % 1000000), milliseconds % 1000);
    return buf;
}

void UM_set_clock(std::function<std::pair<int64_t, unsigned>()> clock) { clock_hook() = std::move(clock); }

int UM_generate_id(std::string& buf) {
    std::pair<int64_t, unsigned> now;
    if (clock_hook()) {
        now = clock_hook()();
    } else {
        auto t = std::chrono::system_clock::now().time_since_epoch();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
        now = {ms / 1000, static_cast<unsigned>(ms % 1000)};
    }
    buf = UM_generate_id_at(now.first, now.second);
    return 0;
}

int UM_convert_timebuf(std::string_view time, std::string& out) {
    out.clear();
    // The skipped positions 4, 7, 10 and 13 hold the separators: "2024/05/06 07:08" becomes
    // "202405060708". Shorter text gives fewer digits, and nothing checks that they are digits.
    for (size_t pos : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15})
        if (pos < time.size()) out += time[pos];
    return 0;
}
