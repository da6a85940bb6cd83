// PostgreSQL backend of the engine layer (libpq).
//
// User statements use the unnamed prepared statement; transaction control
// runs through named prepared statements, which leave the unnamed one in
// place. Inside an open transaction every call that may fail is wrapped in
// a savepoint, so a failing statement does not abort the transaction.
// A query without parameters runs as "COPY (query) TO STDOUT": its rows
// arrive as lines of text, at a fraction of the client's cost per row of a
// result per row; a long stream is read ahead by a thread of its own into
// a bounded queue of batches, and each line is decoded in place when it is
// fetched. Other queries, and queries COPY refuses, run in single-row mode.
#include <libpq-fe.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sql_engine.h"
#include "text_basics.h"

namespace sqlengine {

namespace {

// Type OIDs of the built-in types the type table knows.
std::string declared_type(Oid oid, int fmod) {
    switch (oid) {
    case 16:
        return "bool";
    case 18:
        return "char(1)";
    case 19:
        return "name";
    case 20:
        return "int8";
    case 21:
        return "int2";
    case 23:
        return "int4";
    case 26:
        return "int8";
    case 25:
        return "text";
    case 700:
        return "float4";
    case 701:
        return "float8";
    case 1042:
        return fmod > 4 ? "bpchar(" + std::to_string(fmod - 4) + ")" : "bpchar";
    case 1043:
        return fmod > 4 ? "varchar(" + std::to_string(fmod - 4) + ")" : "varchar";
    case 790:
        return "money";
    case 1082:
        return "date";
    case 1114:
        return "timestamp";
    case 1184:
        return "timestamptz";
    case 1700:
        if (fmod >= 4) {
            int p = ((fmod - 4) >> 16) & 0xffff, s = (fmod - 4) & 0xffff;
            return "numeric(" + std::to_string(p) + "," + std::to_string(s) + ")";
        }
        return "numeric";
    default:
        return "";
    }
}

ValueType value_type(Oid oid) {
    switch (oid) {
    case 20:
    case 21:
    case 23:
    case 26:
        return ValueType::integer;
    case 700:
    case 701:
    case 1700:
        return ValueType::real;
    default:
        return ValueType::text;
    }
}

// Byte offset of 1-based character position `pos` in `text`.
int byte_offset(const std::string& text, long pos) {
    if (pos <= 0) return -1;
    long chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (++chars == pos) return static_cast<int>(i);
        }
    }
    return static_cast<int>(text.size());
}

void take_error(PGresult* r, PGconn* c, const std::string& text, Error& err) {
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary) {
        err.message = primary;
    } else {
        err.message = PQerrorMessage(c);
        while (!err.message.empty() && (err.message.back() == '\n' || err.message.back() == ' '))
            err.message.pop_back();
    }
    const char* pos = r ? PQresultErrorField(r, PG_DIAG_STATEMENT_POSITION) : nullptr;
    err.offset = pos ? byte_offset(text, read_long(pos)) : -1;
}

// A row buffer of libpq's COPY, freed when it goes.
struct PgFree {
    void operator()(char* p) const { PQfreemem(p); }
};
using PgBuffer = std::unique_ptr<char, PgFree>;

// Undoes the backslash sequences of line[from, to) in place; returns the
// end of the decoded text.
size_t unescape_copy_field(char* line, size_t from, size_t to) {
    size_t in = from, out = from;
    while (in < to) {
        char ch = line[in++];
        if (ch != '\\' || in == to) {
            line[out++] = ch;
            continue;
        }
        char e = line[in++];
        switch (e) {
        case 'b': ch = '\b'; break;
        case 'f': ch = '\f'; break;
        case 'n': ch = '\n'; break;
        case 'r': ch = '\r'; break;
        case 't': ch = '\t'; break;
        case 'v': ch = '\v'; break;
        case 'x': {
            int v = 0, digits = 0;
            while (digits < 2 && in < to && std::isxdigit(static_cast<unsigned char>(line[in]))) {
                char h = line[in++];
                v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
            }
            ch = digits ? static_cast<char>(v) : 'x';
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0', digits = 1;
                while (digits < 3 && in < to && line[in] >= '0' && line[in] <= '7') {
                    v = v * 8 + (line[in++] - '0');
                    ++digits;
                }
                ch = static_cast<char>(v);
            } else {
                ch = e;  // "\\" and any other escaped byte stand for themselves
            }
        }
        line[out++] = ch;
    }
    return out;
}

// Decodes one line of COPY's text format in place: fields split at tabs
// (a tab inside a value arrives as "\t"), "\N" alone is NULL, backslash
// sequences are undone. Each field ends with a NUL where its tab was;
// `start` and `size` (-1 for NULL) receive one entry per column, missing
// fields are NULL. The line must have a NUL after its `n` bytes, as
// PQgetCopyData leaves it. Tabs and backslashes are found in one pass over
// the line, 16 bytes at a time where the machine allows.
void decode_copy_line(char* line, size_t n, std::vector<int>& start, std::vector<int>& size) {
    if (n > 0 && line[n - 1] == '\n') --n;
    const size_t cols = start.size();
    size_t col = 0, in = 0;
    bool backslash = false;  // the field being read holds one
    // Ends the field [in, end): most values hold no backslash and stay
    // where they are.
    auto close_field = [&](size_t end) {
        start[col] = static_cast<int>(in);
        if (end - in == 2 && line[in] == '\\' && line[in + 1] == 'N') {
            size[col] = -1;
            line[in] = '\0';
        } else {
            size_t text_end = backslash ? unescape_copy_field(line, in, end) : end;
            size[col] = static_cast<int>(text_end - in);
            line[text_end] = '\0';
        }
        ++col;
        in = end + 1;
        backslash = false;
    };
    size_t i = 0;
#if defined(__SSE2__)
    // Decoding a field only changes bytes before its tab, never the ones
    // still to be looked at.
    const __m128i tabs = _mm_set1_epi8('\t'), backslashes = _mm_set1_epi8('\\');
    for (; i + 16 <= n && col < cols; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, tabs), _mm_cmpeq_epi8(v, backslashes))));
        while (mask && col < cols) {
            size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (line[at] == '\\') backslash = true;
            else close_field(at);
        }
    }
#endif
    for (; i < n && col < cols; ++i) {
        if (line[i] == '\\') backslash = true;
        else if (line[i] == '\t') close_field(i);
    }
    if (col < cols) close_field(n);
    for (; col < cols; ++col) {
        start[col] = 0;
        size[col] = -1;
    }
}

// A result of libpq, cleared when it goes.
struct PgResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClear>;

// Lines of a COPY stream as they came, in batches of about a hundred
// kilobytes; each line keeps the NUL libpq leaves after it and is decoded
// in place by the one who reads it.
struct CopyBatch {
    struct Line {
        uint32_t start, size;
    };
    std::vector<char> bytes;
    std::vector<Line> lines;
    size_t rows() const { return lines.size(); }
    void clear() {
        bytes.clear();
        lines.clear();
    }
};

// Reads a COPY stream off the connection into batches. The first batch is
// read by the caller's thread; when the stream goes on after it, a thread
// of its own reads ahead (a bounded number of bytes) while the caller works
// through the rows, so the server is not held up by the caller's work and
// the caller not by the network. While the reader runs, nothing else may
// touch the connection: `take_last` (or `abort`) ends it first.
class CopyReader {
public:
    explicit CopyReader(PGconn* c) : c_(c) {}
    ~CopyReader() { abort(); }

    // The next batch of rows, null at the end of the stream; then
    // `take_last` gives the closing result. `done` is the batch before.
    std::unique_ptr<CopyBatch> next(std::unique_ptr<CopyBatch> done) {
        if (!thread_.joinable()) {
            if (ended_) return nullptr;
            std::unique_ptr<CopyBatch> b = done ? std::move(done) : std::make_unique<CopyBatch>();
            b->clear();
            bool more = fill(*b, false);
            if (!more) ended_ = true;
            else start_thread();
            if (b->rows()) return b;
            return ended_ ? nullptr : next(std::move(b));
        }
        std::unique_lock<std::mutex> lock(m_);
        if (done && spare_.size() < 2) spare_.push_back(std::move(done));
        cv_.wait(lock, [&] { return !full_.empty() || ended_; });
        if (full_.empty()) return nullptr;
        std::unique_ptr<CopyBatch> b = std::move(full_.front());
        full_.pop_front();
        queued_bytes_ -= batch_bytes(*b);
        cv_.notify_all();
        return b;
    }

    // Rows from now on are dropped; the stream is still read to its end.
    void discard() {
        std::lock_guard<std::mutex> lock(m_);
        discard_.store(true);
        full_.clear();
        queued_bytes_ = 0;
        cv_.notify_all();
    }

    // Waits for the end of the stream (all batches must have been taken or
    // dropped) and gives the closing result (null when there was none).
    PgResult take_last() {
        if (thread_.joinable()) {
            thread_.join();
        } else if (!ended_) {
            CopyBatch rest;
            while (fill(rest, false)) rest.clear();
            ended_ = true;
        }
        return std::move(last_);
    }

    // The connection is closing: the stream is cut off where it is.
    void abort() {
        if (!thread_.joinable()) return;
        discard();
        ::shutdown(PQsocket(c_), SHUT_RDWR);
        thread_.join();
    }

private:
    static constexpr size_t kBatchBytes = 128 * 1024;
    static constexpr size_t kQueuedBytes = 2 * 1024 * 1024;  // text and line entries
    static constexpr int kBatchWaitMs = 5;

    // Reads lines into `b` until it holds kBatchBytes, or holds rows and
    // no further line has arrived: at once for the caller, within
    // kBatchWaitMs when reading `ahead` (few large batches while rows flow,
    // none held back when they trickle). Dropped rows are not kept. False
    // at the end of the stream (last_ then holds the closing result).
    bool fill(CopyBatch& b, bool ahead) {
        for (;;) {
            char* raw = nullptr;
            int n = PQgetCopyData(c_, &raw, 1);
            if (n == 0) {
                if (b.rows()) {
                    if (!ahead) return true;
                    pollfd p{PQsocket(c_), POLLIN, 0};
                    if (poll(&p, 1, kBatchWaitMs) == 0) return true;
                }
                n = PQgetCopyData(c_, &raw, 0);
            }
            if (n > 0) {
                PgBuffer line(raw);
                add(b, line.get(), static_cast<size_t>(n));
                if (b.bytes.size() >= kBatchBytes) return true;
                continue;
            }
            if (n == -1 || n == -2) last_.reset(PQgetResult(c_));
            return false;
        }
    }

    // Appends one line with the NUL libpq leaves after it.
    void add(CopyBatch& b, const char* line, size_t n) {
        if (discard_.load(std::memory_order_relaxed)) return;
        b.lines.push_back({static_cast<uint32_t>(b.bytes.size()), static_cast<uint32_t>(n)});
        b.bytes.insert(b.bytes.end(), line, line + n + 1);
    }

    static size_t batch_bytes(const CopyBatch& b) {
        return b.bytes.size() + b.lines.size() * sizeof(CopyBatch::Line);
    }

    void start_thread() {
        // Signals stay with the caller's thread, whose handlers expect them.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    void run() {
        std::unique_ptr<CopyBatch> b;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                if (!spare_.empty() && !b) {
                    b = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            if (!b) b = std::make_unique<CopyBatch>();
            b->clear();
            bool more = fill(*b, true);
            std::unique_lock<std::mutex> lock(m_);
            if (b->rows() && !discard_.load()) {
                cv_.wait(lock, [&] { return discard_.load() || queued_bytes_ < kQueuedBytes; });
                if (!discard_.load()) {
                    queued_bytes_ += batch_bytes(*b);
                    full_.push_back(std::move(b));
                    cv_.notify_all();
                }
            }
            if (!more) {
                ended_ = true;
                cv_.notify_all();
                return;
            }
        }
    }

    PGconn* c_;
    PgResult last_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<CopyBatch>> full_, spare_;
    size_t queued_bytes_ = 0;
    bool ended_ = false;
    std::atomic<bool> discard_{false};
};

// Reads and drops the results still waiting on the connection.
void discard_results(PGconn* c) {
    while (PgResult rest{PQgetResult(c)}) {
    }
}

class PgConnection;

// Rows of a query stream: each execute sends the statement in single-row
// mode and rows are read from the connection as they are stepped, so memory
// does not grow with the result. When anything else must be sent on the
// connection first, the rest of the rows are read into one buffered result.
// The steps that close the statement's wrapper (savepoint or read-only
// transaction) run when its last result has arrived.
class PgStatement final : public Statement {
public:
    PgStatement(PgConnection* conn, std::string text, PgResult desc, uint64_t id)
        : conn_(conn), text_(std::move(text)), desc_(std::move(desc)), id_(id) {
        // Each column's type is looked up once, not on every value.
        int n = PQnfields(desc_.get());
        for (int i = 0; i < n; ++i) types_.push_back(value_type(PQftype(desc_.get(), i)));
        copy_start_.assign(types_.size(), 0);
        copy_size_.assign(types_.size(), -1);
    }
    ~PgStatement() override;

    int column_count() override { return PQnfields(meta_ ? meta_.get() : desc_.get()); }

    bool describe(std::vector<ColumnMeta>& out, Error&) override {
        PGresult* r = meta_ ? meta_.get() : desc_.get();
        int n = PQnfields(r);
        out.assign(static_cast<size_t>(n), ColumnMeta{});
        for (int i = 0; i < n; ++i) {
            out[i].name = PQfname(r, i);
            out[i].declared = declared_type(PQftype(r, i), PQfmod(r, i));
            out[i].sample = value_type(PQftype(r, i));
        }
        return true;
    }

    bool execute(const std::vector<Param>& params, bool read_only, Error& err) override;

    int step(Error& err) override;

    ValueType type(int col) override {
        std::string_view text;
        return value(col, text);
    }
    std::string_view text(int col) override {
        std::string_view text;
        value(col, text);
        return text;
    }
    ValueType value(int col, std::string_view& text) override {
        if (copy_row_) {
            const int size = copy_size_[col];
            if (size < 0) {
                text = {};
                return ValueType::null;
            }
            text = {copy_line_ + copy_start_[col], static_cast<size_t>(size)};
            return types_[col];
        }
        if (PQgetisnull(at_, at_row_, col)) {
            text = {};
            return ValueType::null;
        }
        text = {PQgetvalue(at_, at_row_, col), static_cast<size_t>(PQgetlength(at_, at_row_, col))};
        return types_[col];
    }
    int64_t integer(int col) override { return read_long(text(col)); }
    double real(int col) override { return read_double(text(col)); }
    int64_t affected_rows() override { return affected_; }
    bool read_only() override { return false; }
    void cancel() override {
        if (streaming_) drain(false);
        reset_rows();
    }

    // Reads the rest of a streaming result; with `keep` the rows are kept
    // for later steps, else dropped.
    void drain(bool keep);
    // The connection is closing under a streaming statement.
    void detach() {
        if (reader_) reader_->abort();
        reader_.reset();
        streaming_ = false;
        after_ = Wrap::none;
    }

private:
    enum class Wrap { none, savepoint, read_only_transaction, read_only_savepoint };

    bool start(const std::vector<const char*>& values, Error& err);
    bool start_copy(Error& err);
    bool reopen_wrap(Error& err);
    int step_copy(Error& err);
    // Decodes line `row` of the batch b in place into copy_line_,
    // copy_start_ and copy_size_.
    void decode_copy_row(CopyBatch& b, size_t row) {
        const CopyBatch::Line& l = b.lines[row];
        copy_line_ = b.bytes.data() + l.start;
        decode_copy_line(copy_line_, l.size, copy_start_, copy_size_);
    }
    void keep_copy_rows(CopyBatch& b, size_t from);
    void finish(PgResult last, Error* err);
    void close_wrap(bool ok);
    // The current row goes; a streaming COPY keeps its batch for the next.
    void drop_current() {
        if (at_ && at_ == head_.get()) head_.reset();
        row_.reset();
        if (!streaming_ || !copy_) batch_.reset();
        copy_row_ = false;
        at_ = nullptr;
        at_row_ = 0;
    }
    void reset_rows() {
        drop_current();
        batch_.reset();
        head_.reset();
        buffered_.reset();
        buffered_next_ = 0;
        end_error_.reset();
    }

    PgConnection* conn_;
    std::string text_;
    PgResult desc_;
    PgResult meta_;           // columns (or the command result) of the last execute
    PgResult head_;           // first row, read by execute, not yet stepped
    PGresult* at_ = nullptr;  // result holding the current row: head_, row_ or buffered_
    PgResult row_;            // a row read off the stream by step
    int at_row_ = 0;
    PgResult buffered_;       // rows read ahead by a drain
    int buffered_next_ = 0;
    std::optional<Error> end_error_;  // failure that ended a drained stream
    bool streaming_ = false;
    bool copy_ = false;       // the stream is COPY's text lines
    bool copy_row_ = false;   // the current row is row batch_row_ of batch_
    std::unique_ptr<CopyReader> reader_;  // while copy_ streams
    std::unique_ptr<CopyBatch> batch_;
    size_t batch_row_ = 0;
    char* copy_line_ = nullptr;  // the current row's decoded line
    std::vector<int> copy_start_, copy_size_;
    std::vector<ValueType> types_;  // per column, from the description
    Wrap after_ = Wrap::none;
    int64_t affected_ = 0;
    uint64_t id_;
};

// The cancel objects of the open connections, for interrupt_all_connections
// (a signal handler): a slot is emptied before its object is freed.
constexpr size_t kCancelSlots = 16;
std::atomic<PGcancel*> g_cancels[kCancelSlots];
static_assert(std::atomic<PGcancel*>::is_always_lock_free);

class PgConnection final : public Connection {
public:
    explicit PgConnection(PGconn* c) : c_(c), cancel_(PQgetCancel(c)) {
        for (auto& slot : g_cancels) {
            PGcancel* empty = nullptr;
            if (cancel_ && slot.compare_exchange_strong(empty, cancel_)) break;
        }
    }
    ~PgConnection() override {
        for (auto& slot : g_cancels) {
            PGcancel* mine = cancel_;
            if (cancel_ && slot.compare_exchange_strong(mine, nullptr)) break;
        }
        if (cancel_) PQfreeCancel(cancel_);
        if (streaming_) streaming_->detach();
        PQfinish(c_);
    }

    Kind kind() const override { return Kind::postgresql; }

    // Before anything else is sent: the rows still streaming are read in.
    void finish_pending() {
        if (streaming_) streaming_->drain(true);
    }
    void set_streaming(PgStatement* s) { streaming_ = s; }
    PgStatement* streaming() const { return streaming_; }

    // Runs a fixed control statement through its named prepared statement.
    bool control(const char* name, const char* sql, Error& err) {
        finish_pending();
        if (!prepared_.count(name)) {
            PgResult p(PQprepare(c_, name, sql, 0, nullptr));
            if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) {
                take_error(p.get(), c_, sql, err);
                return false;
            }
            prepared_[name] = true;
        }
        PgResult r(PQexecPrepared(c_, name, 0, nullptr, nullptr, nullptr, 0));
        bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
        if (!ok) take_error(r.get(), c_, sql, err);
        return ok;
    }

    bool in_transaction() override {
        finish_pending();
        PGTransactionStatusType s = PQtransactionStatus(c_);
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
    }
    bool begin(Error& err) override { return in_transaction() || control("vexo_begin", "BEGIN", err); }
    bool commit(Error& err) override { return !in_transaction() || control("vexo_commit", "COMMIT", err); }
    bool rollback(Error& err) override { return !in_transaction() || control("vexo_rollback", "ROLLBACK", err); }

    // Runs `call` (which returns false with err set on failure) so that a
    // failure inside an open transaction leaves the transaction usable.
    template <class F>
    bool guarded(F call, Error& err) {
        if (!in_transaction()) return call();
        if (!control("vexo_sp", "SAVEPOINT vexo_statement", err)) return false;
        if (call()) {
            Error ignored;
            return control("vexo_release", "RELEASE SAVEPOINT vexo_statement", ignored) || true;
        }
        Error ignored;
        control("vexo_back", "ROLLBACK TO SAVEPOINT vexo_statement", ignored);
        control("vexo_release", "RELEASE SAVEPOINT vexo_statement", ignored);
        return false;
    }

    std::unique_ptr<Statement> prepare(const std::string& text, Error& err) override {
        PgResult desc;
        bool ok = guarded(
            [&] {
                finish_pending();
                PgResult p(PQprepare(c_, "", text.c_str(), 0, nullptr));
                if (PQresultStatus(p.get()) != PGRES_COMMAND_OK) {
                    take_error(p.get(), c_, text, err);
                    return false;
                }
                desc.reset(PQdescribePrepared(c_, ""));
                if (PQresultStatus(desc.get()) != PGRES_COMMAND_OK) {
                    take_error(desc.get(), c_, text, err);
                    desc.reset();
                    return false;
                }
                return true;
            },
            err);
        if (!ok) return nullptr;
        unnamed_owner_ = ++next_id_;
        return std::make_unique<PgStatement>(this, text, std::move(desc), unnamed_owner_);
    }

    // Sends a statement in single-row mode: the unnamed prepared statement
    // while it still holds this text, else the text itself.
    bool send(uint64_t id, const std::string& text, const std::vector<const char*>& values) {
        finish_pending();
        int n = static_cast<int>(values.size());
        int sent;
        if (unnamed_owner_ == id) {
            sent = PQsendQueryPrepared(c_, "", n, values.data(), nullptr, nullptr, 0);
        } else {
            unnamed_owner_ = 0;
            sent = PQsendQueryParams(c_, text.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
        }
        if (!sent) return false;
        PQsetSingleRowMode(c_);
        return true;
    }

    PGconn* conn() { return c_; }
    // Something else is about to replace the unnamed prepared statement.
    void release_unnamed() { unnamed_owner_ = 0; }

private:
    PGconn* c_;
    PGcancel* cancel_ = nullptr;
    std::map<std::string, bool> prepared_;
    uint64_t unnamed_owner_ = 0;
    uint64_t next_id_ = 0;
    PgStatement* streaming_ = nullptr;
};

PgStatement::~PgStatement() {
    if (streaming_) drain(false);
    reset_rows();
}

// Sends the statement and reads its first result: a first row starts the
// stream; anything else is the whole answer.
bool PgStatement::start(const std::vector<const char*>& values, Error& err) {
    PGconn* c = conn_->conn();
    if (values.empty() && !types_.empty() && PQnparams(desc_.get()) == 0) {
        if (start_copy(err)) return true;
        // COPY refused the query before running it: undo what the refusal
        // did to the wrapper and run it in single-row mode.
        if (!reopen_wrap(err)) return false;
    }
    if (!conn_->send(id_, text_, values)) {
        take_error(nullptr, c, text_, err);
        return false;
    }
    PgResult r(PQgetResult(c));
    if (PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
        meta_.reset(PQcopyResult(r.get(), PG_COPYRES_ATTRS));
        head_ = std::move(r);
        streaming_ = true;
        conn_->set_streaming(this);
        return true;
    }
    bool ok = r && (PQresultStatus(r.get()) == PGRES_TUPLES_OK || PQresultStatus(r.get()) == PGRES_COMMAND_OK);
    if (ok) {
        const char* n = PQcmdTuples(r.get());
        affected_ = n && *n ? read_long(n) : 0;
        meta_ = std::move(r);
    } else {
        take_error(r.get(), c, text_, err);
    }
    discard_results(c);
    return ok;
}

// Starts the query as COPY's text stream. False when COPY refuses it (the
// wrapper is left as the refusal left it).
bool PgStatement::start_copy(Error& err) {
    PGconn* c = conn_->conn();
    // One statement only (extended protocol); the line break keeps a
    // trailing comment of the query off the closing parenthesis.
    std::string copy = "COPY (\n" + text_ + "\n) TO STDOUT";
    conn_->finish_pending();
    conn_->release_unnamed();
    if (!PQsendQueryParams(c, copy.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        take_error(nullptr, c, text_, err);
        return false;
    }
    PgResult r(PQgetResult(c));
    if (PQresultStatus(r.get()) == PGRES_COPY_OUT) {
        reader_ = std::make_unique<CopyReader>(c);
        streaming_ = true;
        copy_ = true;
        conn_->set_streaming(this);
        return true;
    }
    discard_results(c);
    return false;
}

// After a refused COPY: the wrapper made usable again as execute opened it.
bool PgStatement::reopen_wrap(Error& err) {
    switch (after_) {
    case Wrap::none:
        return true;
    case Wrap::savepoint:
        return conn_->control("vexo_back", "ROLLBACK TO SAVEPOINT vexo_statement", err);
    case Wrap::read_only_transaction:
        return conn_->control("vexo_rollback", "ROLLBACK", err) &&
               conn_->control("vexo_begin_ro", "BEGIN READ ONLY", err);
    case Wrap::read_only_savepoint:
        return conn_->control("vexo_back", "ROLLBACK TO SAVEPOINT vexo_statement", err) &&
               conn_->control("vexo_ro", "SET LOCAL transaction_read_only = on", err);
    }
    return true;
}

// Ends the stream on its last result (null when the connection gave none):
// the rest is read off the connection and the wrapper closed.
void PgStatement::finish(PgResult last, Error* err) {
    PGconn* c = conn_->conn();
    bool ok = last && (PQresultStatus(last.get()) == PGRES_TUPLES_OK ||
                       (copy_ && PQresultStatus(last.get()) == PGRES_COMMAND_OK));
    if (ok) {
        const char* n = PQcmdTuples(last.get());
        affected_ = n && *n ? read_long(n) : 0;
    } else if (err) {
        take_error(last.get(), c, text_, *err);
    }
    if (last) {
        last.reset();
        discard_results(c);
    }
    streaming_ = false;
    copy_ = false;
    conn_->set_streaming(nullptr);
    close_wrap(ok);
}

void PgStatement::drain(bool keep) {
    if (!streaming_) return;
    PGconn* c = conn_->conn();
    if (copy_) {
        // The current row (in batch_) stays readable until the next step;
        // the rows after it are kept in buffered_.
        if (keep) {
            if (batch_) keep_copy_rows(*batch_, batch_row_ + 1);
            while (std::unique_ptr<CopyBatch> b = reader_->next(nullptr)) keep_copy_rows(*b, 0);
        } else {
            reader_->discard();
        }
        PgResult last = reader_->take_last();
        reader_.reset();
        bool ok = last && PQresultStatus(last.get()) == PGRES_COMMAND_OK;
        Error failure;
        finish(std::move(last), keep ? &failure : nullptr);
        if (keep && !ok) end_error_ = failure;
        return;
    }
    for (;;) {
        PgResult r(PQgetResult(c));
        if (r && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
            if (keep) {
                if (!buffered_) {
                    buffered_.reset(PQcopyResult(r.get(), PG_COPYRES_ATTRS));
                    buffered_next_ = 0;
                }
                int row = PQntuples(buffered_.get());
                int n = PQnfields(r.get());
                for (int col = 0; col < n; ++col) {
                    if (PQgetisnull(r.get(), 0, col)) {
                        PQsetvalue(buffered_.get(), row, col, nullptr, -1);
                    } else {
                        PQsetvalue(buffered_.get(), row, col, PQgetvalue(r.get(), 0, col), PQgetlength(r.get(), 0, col));
                    }
                }
            }
            continue;
        }
        bool ok = r && PQresultStatus(r.get()) == PGRES_TUPLES_OK;
        Error failure;
        finish(std::move(r), keep ? &failure : nullptr);
        if (keep && !ok) end_error_ = failure;
        return;
    }
}

int PgStatement::step(Error& err) {
    drop_current();
    if (head_) {
        at_ = head_.get();
        at_row_ = 0;
        return 1;
    }
    if (buffered_) {
        if (buffered_next_ < PQntuples(buffered_.get())) {
            at_ = buffered_.get();
            at_row_ = buffered_next_++;
            return 1;
        }
        buffered_.reset();
        buffered_next_ = 0;
    }
    if (streaming_ && copy_) return step_copy(err);
    if (streaming_) {
        PgResult r(PQgetResult(conn_->conn()));
        if (r && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
            row_ = std::move(r);
            at_ = row_.get();
            at_row_ = 0;
            return 1;
        }
        bool ok = r && PQresultStatus(r.get()) == PGRES_TUPLES_OK;
        finish(std::move(r), &err);
        return ok ? 0 : -1;
    }
    if (end_error_) {
        err = *end_error_;
        end_error_.reset();
        return -1;
    }
    return 0;
}

// Rows of the batch b from `from` on, appended to buffered_.
void PgStatement::keep_copy_rows(CopyBatch& b, size_t from) {
    std::vector<int> start(types_.size()), size(types_.size());
    for (size_t r = from; r < b.rows(); ++r) {
        if (!buffered_) {
            buffered_.reset(PQcopyResult(desc_.get(), PG_COPYRES_ATTRS));
            buffered_next_ = 0;
        }
        char* line = b.bytes.data() + b.lines[r].start;
        decode_copy_line(line, b.lines[r].size, start, size);
        int row = PQntuples(buffered_.get());
        for (size_t col = 0; col < types_.size(); ++col)
            PQsetvalue(buffered_.get(), row, static_cast<int>(col), size[col] < 0 ? nullptr : line + start[col],
                       size[col]);
    }
}

int PgStatement::step_copy(Error& err) {
    if (batch_ && batch_row_ + 1 < batch_->rows()) {
        decode_copy_row(*batch_, ++batch_row_);
        copy_row_ = true;
        return 1;
    }
    batch_ = reader_->next(std::move(batch_));
    if (batch_) {
        decode_copy_row(*batch_, batch_row_ = 0);
        copy_row_ = true;
        return 1;
    }
    PgResult last = reader_->take_last();
    reader_.reset();
    bool ok = last && PQresultStatus(last.get()) == PGRES_COMMAND_OK;
    finish(std::move(last), &err);
    return ok ? 0 : -1;
}

void PgStatement::close_wrap(bool ok) {
    Wrap w = after_;
    after_ = Wrap::none;
    Error ignored;
    switch (w) {
    case Wrap::none:
        break;
    case Wrap::savepoint:
        if (!ok) conn_->control("vexo_back", "ROLLBACK TO SAVEPOINT vexo_statement", ignored);
        conn_->control("vexo_release", "RELEASE SAVEPOINT vexo_statement", ignored);
        break;
    case Wrap::read_only_transaction:
        if (ok) conn_->control("vexo_commit", "COMMIT", ignored);
        else conn_->control("vexo_rollback", "ROLLBACK", ignored);
        break;
    case Wrap::read_only_savepoint:
        conn_->control("vexo_back", "ROLLBACK TO SAVEPOINT vexo_statement", ignored);
        conn_->control("vexo_release", "RELEASE SAVEPOINT vexo_statement", ignored);
        break;
    }
}

// Array literal for a procedure's table argument: {"a","b",NULL}.
std::string array_literal(const Param& p) {
    std::string out = "{";
    for (size_t i = 0; i < p.elements.size(); ++i) {
        if (i) out += ',';
        if (!p.elements[i]) {
            out += "NULL";
            continue;
        }
        out += '"';
        for (char c : *p.elements[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

bool PgStatement::execute(const std::vector<Param>& params, bool read_only, Error& err) {
    // A stream of this statement's own earlier run is dropped, not kept.
    if (streaming_) drain(false);
    reset_rows();
    meta_.reset();
    affected_ = 0;
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        switch (p.type) {
        case Param::Type::null:
            continue;
        case Param::Type::integer:
            texts[i] = std::to_string(p.i);
            break;
        case Param::Type::real: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", p.d);
            texts[i] = buf;
            break;
        }
        case Param::Type::text:
            texts[i] = p.text;
            break;
        case Param::Type::array:
            texts[i] = array_literal(p);
            break;
        }
        values[i] = texts[i].c_str();
    }
    // The wrapper: inside an open transaction a savepoint, so a failure
    // leaves the transaction usable; read-only runs get a read-only
    // transaction of their own, or a read-only savepoint rolled back after.
    Wrap wrap = Wrap::none;
    if (!read_only) {
        if (conn_->in_transaction()) {
            if (!conn_->control("vexo_sp", "SAVEPOINT vexo_statement", err)) return false;
            wrap = Wrap::savepoint;
        }
    } else if (!conn_->in_transaction()) {
        if (!conn_->control("vexo_begin_ro", "BEGIN READ ONLY", err)) return false;
        wrap = Wrap::read_only_transaction;
    } else {
        if (!conn_->control("vexo_sp", "SAVEPOINT vexo_statement", err)) return false;
        wrap = Wrap::read_only_savepoint;
        if (!conn_->control("vexo_ro", "SET LOCAL transaction_read_only = on", err)) {
            after_ = wrap;
            close_wrap(false);
            return false;
        }
    }
    after_ = wrap;
    bool ok = start(values, err);
    if (!streaming_) close_wrap(ok);
    return ok;
}

}  // namespace

std::unique_ptr<Connection> open_postgresql(const std::vector<std::pair<std::string, std::string>>& keywords,
                                            const std::string& user, const std::string& password, Error& err) {
    std::vector<const char*> k, v;
    for (const auto& [key, value] : keywords) {
        if (key == "user" || key == "password" || key == "passfile") continue;
        k.push_back(key.c_str());
        v.push_back(value.c_str());
    }
    k.push_back("user");
    v.push_back(user.c_str());
    k.push_back("password");
    v.push_back(password.c_str());
    k.push_back("client_encoding");
    v.push_back("UTF8");
    k.push_back("fallback_application_name");
    v.push_back("vexo");
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* c = PQconnectdbParams(k.data(), v.data(), 0);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        err.message = c ? PQerrorMessage(c) : "out of memory";
        // One line: libpq ends lines with "\n".
        for (char& ch : err.message)
            if (ch == '\n') ch = ' ';
        while (!err.message.empty() && err.message.back() == ' ') err.message.pop_back();
        PQfinish(c);
        return nullptr;
    }
    // Server notices ("table ... does not exist, skipping") are not errors and
    // must not reach the programs' output streams.
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    auto conn = std::make_unique<PgConnection>(c);
    std::string setup = std::string("SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1; "
                                    "SELECT set_config('search_path', current_setting('search_path') || ', ") +
                        kPgDictionarySchema + "', false)";
    PgResult r(PQexec(c, setup.c_str()));
    bool ok = PQresultStatus(r.get()) == PGRES_TUPLES_OK || PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    if (!ok) take_error(r.get(), c, setup, err);
    if (!ok) return nullptr;
    return conn;
}

void interrupt_all_connections() {
    interrupt_sqlite_connections();
    for (auto& slot : g_cancels) {
        if (PGcancel* cancel = slot.load()) {
            char message[256];
            PQcancel(cancel, message, sizeof message);
        }
    }
}

bool parse_pg_keywords(const std::string& text, std::vector<std::pair<std::string, std::string>>& keywords) {
    keywords.clear();
    char* message = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(PQconninfoParse(text.c_str(), &message),
                                                                          PQconninfoFree);
    if (message) PQfreemem(message);
    if (!options) return false;
    for (PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (o->val) keywords.emplace_back(o->keyword, o->val);
    return true;
}

}  // namespace sqlengine
