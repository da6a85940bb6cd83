// The release-7 call surface over the engine layer.
#include "ora7.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "datasources.h"
#include "sql_engine.h"
#include "sql_text.h"
#include "text_basics.h"
#include "type_map.h"
#include "value_text.h"

namespace {

using sqlengine::ValueType;

// One logon. The logon table and the session's cursors share it, so it can outlive ologof while
// cursors still point to it; a null conn then marks it as logged off. last_rc and last_error hold
// the latest failure recorded by fail, and a later success does not clear them.
struct Session {
    uint32_t serial = 0;
    std::unique_ptr<sqlengine::Connection> conn;
    sqlengine::Kind kind = sqlengine::Kind::sqlite;
    valuetext::DateFormat date_format;
    int last_rc = 0;
    std::string last_error;
};

// The last four kinds, and set_date_format, are carried out by oexec itself through the session or
// its connection, so cursors of these kinds hold no prepared statement.
enum class StmtKind { query, dml, ddl, other, set_date_format, noop, commit, rollback };

// Output buffers of one column, owned by the caller. odefin stores just the pointers and each
// fetch writes through them, so they must stay valid until the last fetch. For array fetches, row
// k uses buf + k * bufl and element k of ind, rlen and rcode.
struct Define {
    char* buf = nullptr;
    int32_t bufl = 0;
    int ftype = 0;
    int16_t* ind = nullptr;
    uint16_t* rlen = nullptr;
    uint16_t* rcode = nullptr;
    bool set = false;
};

// Input variable of one placeholder, owned by the caller. The memory is read at oexec and not at
// obndra, so a caller may change the value and execute again without binding anew, and must keep
// it alive until then.
struct Bind {
    const unsigned char* progv = nullptr;
    int32_t progvl = 0;
    int ftype = 0;
    int16_t* ind = nullptr;
    uint16_t* alen = nullptr;
    // 0 binds a single value; above 0 it is an array of at most this many elements, and *cursiz
    // gives the current count.
    uint32_t maxsiz = 0;
    uint32_t* cursiz = nullptr;
    bool set = false;
};

// State of one open cursor. oparse fills the text, scan, kind and stmt; describe fills types,
// text_forms and names, which run parallel by 0-based column; oexec sets executed, and ofen moves
// on_row and at_end. The binds run parallel to scan.placeholders.
struct Cursor {
    uint32_t serial = 0;
    std::shared_ptr<Session> session;
    std::string text;         // as the caller passed it
    size_t scan_base = 0;     // offset in `text` of the call of a procedure block
    bool call_prefix = false; // the scanned text is "CALL " and that call
    std::string scanned;      // the text that was scanned
    sqltext::Scan scan;
    StmtKind kind = StmtKind::other;
    std::string first_word;
    // Date format checked by oparse and put into the session when oexec runs.
    std::string pending_format;
    std::unique_ptr<sqlengine::Statement> stmt;
    std::string guard_text;
    // Set by oguard and taken up by the next oparse whose text equals guard_text; until then it
    // stays armed.
    bool guard_pending = false;
    // The parsed statement is the announced one: it may run only as a query, and oexec opens no
    // transaction for it.
    bool guarded = false;
    bool described = false;
    std::vector<typemap::OraType> types;
    // What a text value of each column needs, from its type, decided once
    // per statement at describe.
    enum class TextForm : uint8_t { as_is, date, number };
    std::vector<TextForm> text_forms;
    bool sqlite = false;      // the session's backend, read once per statement
    std::vector<std::string> names;
    std::vector<Define> defines;
    std::vector<Bind> binds;
    bool executed = false;
    bool at_end = false;
    // True while a fetched row is current, which oflng requires.
    bool on_row = false;
    // Conversion buffer reused from value to value. A view from value_view may point into it, so
    // the view must be used up before the next conversion.
    std::string scratch;
    std::vector<char> date_text;  // a date in the session's format
};

// Both tables are keyed by the address of the caller's area. An area must therefore stay where it
// was at logon or open: a copy at another address finds no entry.
std::unordered_map<const void*, std::shared_ptr<Session>> g_logons;
std::unordered_map<const void*, std::unique_ptr<Cursor>> g_cursors;
// The area last looked up and its cursor (every fetch of a row looks its
// cursor up); forgotten whenever a cursor is added or removed.
const void* g_last_area = nullptr;
Cursor* g_last_cursor = nullptr;

// Erasing destroys the Cursor and its statement, so the cached pointer is dropped with it. It is
// dropped even when it belongs to another area, which costs no more than one table lookup.
void forget_cursor(const void* area) {
    g_cursors.erase(area);
    g_last_area = nullptr;
    g_last_cursor = nullptr;
}
// Shared by logons and cursors. An area is matched to its entry by this number, and 0 in an area
// means that nothing is open there.
uint32_t g_serial = 0;
// A failed logon leaves no session to hold its message, so the code and text are kept here for
// oermsg and oerhms.
int g_logon_rc = 0;
std::string g_logon_error;

const char* generic_text(int rc) {
    switch (rc) {
    case ora7::kNoMoreItems:
        return "variable not in select list";
    case ora7::kNoData:
        return "no data found";
    case ora7::kTruncated:
        return "fetched column value was truncated";
    case ora7::kNullNoIndicator:
        return "fetched column value is NULL";
    case ora7::kNotLoggedOn:
        return "not logged on";
    case ora7::kCursorNotOpen:
        return "cursor is not open";
    case ora7::kNoStatement:
        return "no statement parsed or executed on this cursor";
    case ora7::kEmptyStatement:
        return "empty statement";
    case ora7::kManyStatements:
        return "only one statement may be parsed at a time";
    case ora7::kSqlError:
        return "SQL statement failed";
    case ora7::kBadBind:
        return "bind variable does not exist or has an unsupported type";
    case ora7::kBadDefine:
        return "invalid define";
    case ora7::kNotQuery:
        return "only queries may run here";
    case ora7::kNoProcedures:
        return "stored procedures are not available on this data source";
    case ora7::kBadDateFormat:
        return "date format not recognized";
    case ora7::kLogonDenied:
        return "invalid username/password; logon denied";
    case ora7::kUnknownSource:
        return "unknown data source";
    case ora7::kSourceFile:
        return "data-source file cannot be used";
    case ora7::kSourceOpen:
        return "database cannot be opened";
    case ora7::kNoPassword:
        return "no password given";
    default:
        return "unknown error";
    }
}

// Pads the code to five digits: 42 gives "DB-00042: " before the text.
std::string with_code(int rc, const std::string& text) {
    char head[16];
    std::snprintf(head, sizeof head, "DB-%05d: ", rc);
    return head + text;
}

// Sets the area's code without touching the session's last error. It serves where there is no
// session to record on, and for the end of data, which should not replace an earlier message.
int fail_area(Cda_Def* a, int rc) {
    if (a) a->rc = static_cast<uint16_t>(rc);
    return rc;
}

// Records a failure on the session (for oerhms) and the area.
int fail(Cda_Def* a, Session* s, int rc, const std::string& detail = {}) {
    if (s) {
        s->last_rc = rc;
        s->last_error = with_code(rc, detail.empty() ? generic_text(rc) : detail);
    }
    return fail_area(a, rc);
}

// The area must not be null here, unlike in fail_area.
int ok(Cda_Def* a) {
    a->rc = 0;
    return 0;
}

// The serial check rejects an area whose memory was reused or overwritten since the logon. A
// returned session has an open connection, so callers use conn without testing it.
Session* logon_of(const Lda_Def* lda) {
    if (!lda || !lda->serial) return nullptr;
    auto it = g_logons.find(lda);
    if (it == g_logons.end() || it->second->serial != lda->serial || !it->second->conn) return nullptr;
    return it->second.get();
}

Cursor* cursor_of(const Cda_Def* c) {
    if (!c || !c->serial) return nullptr;
    // The cached path still compares serials, so an area that was cleared or overwritten by the
    // caller is refused here as well. c is not null at this point and so cannot match an empty
    // cache.
    if (c == g_last_area) return g_last_cursor->serial == c->serial ? g_last_cursor : nullptr;
    auto it = g_cursors.find(c);
    if (it == g_cursors.end() || it->second->serial != c->serial) return nullptr;
    g_last_area = c;
    g_last_cursor = it->second.get();
    return g_last_cursor;
}

// Cursor and open session, or the failure code.
int usable(Cda_Def* area, Cursor*& c) {
    c = cursor_of(area);
    if (!c) return fail_area(area, ora7::kCursorNotOpen);
    // A cursor survives the logoff of its session, and this test is what turns its later calls
    // into kNotLoggedOn.
    if (!c->session->conn) return fail(area, c->session.get(), ora7::kNotLoggedOn);
    return 0;
}

// The session's cursors stay open but lose their statements. These were prepared on the
// connection, so they are released before it.
void close_session(const std::shared_ptr<Session>& s) {
    for (auto& [area, cur] : g_cursors) {
        if (cur->session == s) {
            cur->stmt.reset();
            cur->executed = false;
        }
    }
    s->conn.reset();
}

std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Names unquoted in the statement come back in one case; report them in
// upper case, and keep mixed-case (quoted) names as they are.
std::string fold_name(const std::string& n) {
    // "ename" is reported as "ENAME", while "Ename" stays as it is.
    bool has_upper = false;
    for (unsigned char ch : n)
        if (std::isupper(ch)) has_upper = true;
    return has_upper ? n : upper(n);
}

// 0-based character offset in the caller's text of a backend byte offset.
uint16_t parse_offset(const Cursor& c, int backend_offset) {
    // 0 also stands for an unknown position, as when the backend gave none.
    if (backend_offset < 0 || c.scan.origin.empty()) return 0;
    // origin maps bytes of the rewritten text back to the scanned text; an offset past its end is
    // taken as the last byte.
    size_t b = std::min(static_cast<size_t>(backend_offset), c.scan.origin.size() - 1);
    size_t in_scanned = c.scan.origin[b];
    size_t in_text = in_scanned;
    // The five bytes of "CALL " do not exist in the caller's text. Scanned offset 7 becomes
    // scan_base + 2, and an offset inside the prefix becomes the start of the call.
    if (c.call_prefix) in_text = c.scan_base + (in_scanned >= 5 ? in_scanned - 5 : 0);  // "CALL " added
    size_t chars = sqltext::char_offset(c.text, std::min(in_text, c.text.size()));
    // The area's field has 16 bits, so longer offsets stop at 65535 and do not wrap.
    return static_cast<uint16_t>(std::min<size_t>(chars, 65535));
}

// Upper case, blanks collapsed, trailing ";" and blanks dropped.
std::string collapsed(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch))) {
            // With nothing written yet the blank is dropped, so leading blanks vanish: " commit
            // work ; " ends up as "COMMIT WORK".
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
    return out;
}

// Clears what belongs to the previous statement. The guard announced by oguard is left alone,
// because it is set before the oparse that calls this and must still be there afterwards.
void reset_statement(Cursor& c, Cda_Def* area) {
    c.stmt.reset();
    c.defines.clear();
    c.binds.clear();
    c.types.clear();
    c.names.clear();
    c.described = false;
    c.executed = false;
    c.at_end = false;
    c.on_row = false;
    c.guarded = false;
    c.pending_format.clear();
    area->rpc = 0;
    area->peo = 0;
    area->ft = 0;
}

int describe(Cursor& c, Cda_Def* area) {
    // odescr and ofen both call this, and whichever comes first does the work. oparse clears the
    // flag, so a new statement is described again.
    if (c.described) return 0;
    std::vector<sqlengine::ColumnMeta> meta;
    sqlengine::Error err;
    if (!c.stmt->describe(meta, err)) return fail(area, c.session.get(), ora7::kSqlError, err.message);
    c.types.clear();
    c.text_forms.clear();
    c.names.clear();
    c.sqlite = c.session->kind == sqlengine::Kind::sqlite;
    for (const auto& m : meta) {
        typemap::OraType t;
        // A declared type decides where the backend knows one. An expression column has none and
        // is typed by the class of its sample value; a sample that is neither integer, real nor
        // text is mapped as null.
        if (!m.declared.empty()) {
            t = typemap::map_declared(m.declared);
        } else {
            typemap::ValueClass v = typemap::ValueClass::null;
            if (m.sample == ValueType::integer) v = typemap::ValueClass::integer;
            else if (m.sample == ValueType::real) v = typemap::ValueClass::real;
            else if (m.sample == ValueType::text) v = typemap::ValueClass::text;
            t = typemap::map_value(v);
        }
        c.types.push_back(t);
        // Decided here so that the fetch loop looks up one small value per column and need not
        // examine the type family for each row.
        Cursor::TextForm form = Cursor::TextForm::as_is;
        if (t.family == typemap::Family::date) form = Cursor::TextForm::date;
        else if (t.family == typemap::Family::decimal || t.family == typemap::Family::floating ||
                 t.family == typemap::Family::int10 || t.family == typemap::Family::int19)
            form = Cursor::TextForm::number;
        c.text_forms.push_back(form);
        c.names.push_back(fold_name(m.name));
    }
    c.described = true;
    return 0;
}

// A date text of the backend in the session's date format, into the
// cursor's date buffer; false (nothing written) when it is not a date.
bool date_view(Cursor& c, std::string_view t, std::string_view& view) {
    valuetext::DateTime d;
    if (!valuetext::parse_iso(t, d)) return false;
    const valuetext::DateFormat& f = c.session->date_format;
    // The buffer grows to the format's largest size and is not shrunk, so after the first rows a
    // fetch allocates nothing here. The view written below is valid until the next date is
    // formatted.
    if (c.date_text.size() < f.max_size()) c.date_text.resize(f.max_size());
    view = std::string_view(c.date_text.data(), f.format_to(d, c.date_text.data()));
    return true;
}

// Text of column `col` of the current row in the session's forms, into
// `view`: the statement's own text where it needs no conversion (valid until
// the cursor moves), else `out` or the cursor's date buffer holding the
// converted text. False for NULL.
[[gnu::always_inline]] inline bool value_view(Cursor& c, int col, std::string& out, std::string_view& view) {
    sqlengine::Statement& st = *c.stmt;
    if (!c.sqlite) {
        // The server sends every value as text: one call gives type and text.
        std::string_view t;
        const ValueType type = st.value(col, t);
        if (type == ValueType::null || t.empty()) {  // an empty string is NULL
            out.clear();
            view = {};
            return false;
        }
        // Tested before the column's form, so integers skip the number normalizing below.
        if (type == ValueType::integer) {
            view = t;  // the server's digits as they are
            return true;
        }
        const Cursor::TextForm form = c.text_forms[col];
        // The form matters for values sent as text in a numeric column; a real value is normalized
        // whatever its column's type. A result that comes out empty counts as NULL.
        if (type == ValueType::real || form == Cursor::TextForm::number) {
            view = valuetext::normalized_number_view(t, out);
            return !view.empty();
        }
        // Text in a date column that does not parse as a date is handed on unchanged, so the
        // caller sees what is stored.
        if (form == Cursor::TextForm::date && date_view(c, t, view)) return !view.empty();
        view = t;  // as stored: no copy
        return true;
    }
    // SQLite lets a row hold another type than the column declares, so the type is asked for anew
    // with each value.
    switch (st.type(col)) {
    case ValueType::null:
        out.clear();
        view = {};
        return false;
    case ValueType::integer:
        valuetext::format_integer(st.integer(col), out);
        break;
    case ValueType::real:
        valuetext::format_double(st.real(col), out);
        break;
    case ValueType::text: {
        std::string_view t = st.text(col);
        const Cursor::TextForm form = c.text_forms[col];
        // The same rules as for server text: dates take the session's format, numbers are
        // normalized, and what does not parse as a date passes unchanged.
        if (form == Cursor::TextForm::date && date_view(c, t, view)) return !view.empty();
        if (form == Cursor::TextForm::number) {
            view = valuetext::normalized_number_view(t, out);
            return !view.empty();
        }
        view = t;  // as stored: no copy
        return !t.empty();  // an empty string is NULL
    }
    }
    // Integers and reals arrive here with their text in `out`.
    view = out;
    // An empty string is NULL.
    return !out.empty();
}

// The same text in `out`; false for NULL.
bool value_text(Cursor& c, int col, std::string& out) {
    std::string_view view;
    bool present = value_view(c, col, out, view);
    // Converted numbers may already stand in `out`; copying is needed only when the view points
    // into the statement or the date buffer.
    if (view.empty()) out.clear();
    else if (view.data() != out.data()) out.assign(view);
    return present;
}

// Number of bytes of `t` that fit in `cap` without splitting a character.
size_t fit(std::string_view t, size_t cap) {
    if (t.size() <= cap) return t.size();
    // In UTF-8, bytes of the form 10xxxxxx continue a character, so the cut moves back to a byte
    // that starts one. "aé" is 61 C3 A9: with cap 2, the byte at 2 is a continuation, the one at 1
    // is not, and the result is 1.
    size_t n = cap;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Collected over the rows and columns of one ofen call. ofen stops at a bad number, but delivers
// the remaining rows before it reports a NULL or a truncation.
struct RowFlags {
    bool truncated = false;
    bool null_no_indicator = false;
    bool bad_number = false;
};

// Writes one column of the current row into element k of the caller's arrays. k counts rows within
// this ofen call, so each call starts again at the front of the buffers.
void put_value(Cursor& c, int col, const Define& d, int k, RowFlags& flags) {
    char* el = d.buf + static_cast<ptrdiff_t>(k) * d.bufl;
    int16_t* ind = d.ind ? d.ind + k : nullptr;
    uint16_t* rlen = d.rlen ? d.rlen + k : nullptr;
    uint16_t* rcode = d.rcode ? d.rcode + k : nullptr;
    std::string_view v;
    bool present = value_view(c, col, c.scratch, v);
    if (!present) {
        // Without an indicator the caller could not tell NULL from a value, so the fetch reports
        // kNullNoIndicator. Number and date buffers keep their old content on NULL.
        if (ind) *ind = -1;
        else flags.null_no_indicator = true;
        if (d.ftype == ora7::kExtString && d.bufl > 0) el[0] = '\0';
        if (rlen) *rlen = 0;
        if (rcode) *rcode = ind ? 0 : ora7::kNullNoIndicator;
        return;
    }
    if (ind) *ind = 0;
    if (rcode) *rcode = 0;
    switch (d.ftype) {
    case ora7::kExtString:
    case ora7::kExtVarchar2:
    case ora7::kExtLong:
    case ora7::kExtChar: {
        // The string type keeps one byte for its terminator. odefin has refused lengths below 1,
        // so the subtraction cannot wrap.
        size_t cap = static_cast<size_t>(d.bufl) - (d.ftype == ora7::kExtString ? 1 : 0);
        size_t n = fit(v, cap);
        copy_short(el, v.data(), n);
        if (d.ftype == ora7::kExtString) el[n] = '\0';
        if (rlen) *rlen = static_cast<uint16_t>(std::min<size_t>(n, 65535));
        if (n < v.size()) {
            flags.truncated = true;
            // On truncation the indicator carries the full length and rlen the copied one. A
            // 40-byte ASCII value in a 10-byte string buffer gives 9 bytes, rlen 9 and indicator
            // 40. Lengths above 32767 are shown as 32767.
            if (ind) *ind = static_cast<int16_t>(std::min<size_t>(v.size(), 32767));
            if (rcode) *rcode = ora7::kTruncated;
        }
        break;
    }
    case ora7::kExtInteger:
    case ora7::kExtFloat: {
        double x = 0;
        auto r = std::from_chars(v.data(), v.data() + v.size(), x);
        // The number must fill the whole text: "12abc" is an error here and is not read as 12.
        if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
            flags.bad_number = true;
            return;
        }
        if (d.ftype == ora7::kExtInteger) {
            int64_t n = static_cast<int64_t>(std::llround(x));
            // A double holds integers exactly up to 2^53, so 9007199254740993 would come out one
            // too low. For SQLite integers the 64-bit value is therefore read straight from the
            // statement.
            if (c.sqlite && c.stmt->type(col) == ValueType::integer)
                n = c.stmt->integer(col);
            // odefin admits 2, 4 and 8 bytes, so the last branch is the 4-byte case. memcpy is
            // used because the caller's buffer need not be aligned.
            if (d.bufl == 8) std::memcpy(el, &n, 8);
            else if (d.bufl == 2) {
                int16_t s = static_cast<int16_t>(n);
                std::memcpy(el, &s, 2);
            } else {
                int32_t s = static_cast<int32_t>(n);
                std::memcpy(el, &s, 4);
            }
        } else if (d.bufl == 8) {
            std::memcpy(el, &x, 8);
        } else {
            float f = static_cast<float>(x);
            std::memcpy(el, &f, 4);
        }
        if (rlen) *rlen = static_cast<uint16_t>(d.bufl);
        break;
    }
    case ora7::kExtDate: {
        valuetext::DateTime dt;
        // Reads the backend's own text and not `v`, which value_view has already put into the
        // session's date format.
        if (!valuetext::parse_iso(c.stmt->text(col), dt)) {
            flags.bad_number = true;
            return;
        }
        valuetext::to_seven_bytes(dt, reinterpret_cast<unsigned char*>(el));
        if (rlen) *rlen = 7;
        break;
    }
    }
}

// Parameter value of element `k` of a bind; false when it cannot be read.
bool element_param(const Bind& b, uint32_t k, sqlengine::Param& p) {
    // Elements lie progvl bytes apart, whatever their actual length; a single value is element 0.
    const unsigned char* el = b.progv + static_cast<size_t>(k) * static_cast<size_t>(b.progvl);
    p = sqlengine::Param{};
    // Returning true with the freshly reset Param is how NULL is passed, here and for the empty
    // strings below.
    if (b.ind && b.ind[k] < 0) return true;
    switch (b.ftype) {
    case ora7::kExtString: {
        // The terminator may be missing; the scan then ends at progvl bytes.
        size_t n = strnlen(reinterpret_cast<const char*>(el), static_cast<size_t>(b.progvl));
        if (n == 0) return true;
        p.type = sqlengine::Param::Type::text;
        p.text.assign(reinterpret_cast<const char*>(el), n);
        return true;
    }
    case ora7::kExtVarchar2:
    case ora7::kExtChar: {
        size_t n = b.alen ? b.alen[k] : static_cast<size_t>(b.progvl);
        // A length from the caller that exceeds the element size is cut to it, so the copy stays
        // within the element. Without alen the full progvl bytes are taken, trailing blanks
        // included.
        n = std::min(n, static_cast<size_t>(b.progvl));
        if (n == 0) return true;
        p.type = sqlengine::Param::Type::text;
        p.text.assign(reinterpret_cast<const char*>(el), n);
        return true;
    }
    case ora7::kExtInteger:
        p.type = sqlengine::Param::Type::integer;
        if (b.progvl == 8) {
            int64_t v;
            std::memcpy(&v, el, 8);
            p.i = v;
        } else if (b.progvl == 4) {
            int32_t v;
            std::memcpy(&v, el, 4);
            p.i = v;
        } else if (b.progvl == 2) {
            int16_t v;
            std::memcpy(&v, el, 2);
            p.i = v;
        } else {
            return false;
        }
        return true;
    case ora7::kExtFloat:
        p.type = sqlengine::Param::Type::real;
        if (b.progvl == 8) {
            double v;
            std::memcpy(&v, el, 8);
            p.d = v;
        } else if (b.progvl == 4) {
            float v;
            std::memcpy(&v, el, 4);
            p.d = v;
        } else {
            return false;
        }
        return true;
    case ora7::kExtDate: {
        valuetext::DateTime d;
        // The seven-byte date goes to the backend as ISO text; a shorter buffer or bytes that form
        // no date make the bind fail.
        if (b.progvl < 7 || !valuetext::from_seven_bytes(el, d)) return false;
        p.type = sqlengine::Param::Type::text;
        p.text = valuetext::to_iso(d);
        return true;
    }
    default:
        return false;
    }
}

// "ALTER SESSION SET NAME = 'value'": name and value, false for other shapes.
bool session_setting(const std::string& text, std::string& name, std::string& value) {
    size_t i = sqltext::skip_blanks(text, 0);
    for (const char* w : {"ALTER", "SESSION", "SET"}) {
        i = sqltext::skip_blanks(text, i);
        size_t n = std::strlen(w);
        // substr stops at the end of the text, so a short text simply fails to match.
        if (upper(text.substr(i, n)) != w) return false;
        i += n;
    }
    i = sqltext::skip_blanks(text, i);
    size_t j = i;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
    name = upper(text.substr(i, j - i));
    i = sqltext::skip_blanks(text, j);
    if (i >= text.size() || text[i] != '=') return false;
    i = sqltext::skip_blanks(text, i + 1);
    if (i >= text.size() || text[i] != '\'') return false;
    value.clear();
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\'') {
            // A doubled quote inside the value stands for one: 'a''b' gives a'b.
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                value += '\'';
                ++i;
                continue;
            }
            break;
        }
        value += text[i];
    }
    // The loop ran out without a closing quote.
    if (i >= text.size()) return false;
    size_t rest = sqltext::skip_blanks(text, i + 1);
    if (rest < text.size() && text[rest] == ';') rest = sqltext::skip_blanks(text, rest + 1);
    // Anything after the value other than blanks and one ";" makes this another kind of statement,
    // which oparse then treats as ordinary SQL.
    return rest >= text.size();
}

// A negative length means a zero-terminated string, and a null pointer gives an empty one.
std::string piece(const char* p, int len) {
    if (!p) return {};
    if (len < 0) return p;
    return std::string(p, static_cast<size_t>(len));
}

int logon_failure(Lda_Def* lda, int rc, const std::string& detail) {
    g_logon_rc = rc;
    g_logon_error = with_code(rc, detail.empty() ? generic_text(rc) : detail);
    return fail_area(lda, rc);
}

}  // namespace

int opinit(uint32_t) { return 0; }

// Null or an empty path removes the program's default, so source_file falls back to its built-in
// path.
void oset_datasources(const char* path) { datasource::set_default_file(path ? path : ""); }

int olog(Lda_Def* lda, unsigned char* /*hda*/, const char* uid, int uidl, const char* pswd, int pswdl,
         const char* conn, int connl, uint32_t /*mode*/) {
    if (!lda) return ora7::kNotLoggedOn;
    // Logging on again with an area in use closes its old session first, without the commit that
    // ologof makes. Its cursors then answer kNotLoggedOn.
    auto old = g_logons.find(lda);
    if (old != g_logons.end()) {
        close_session(old->second);
        g_logons.erase(old);
    }
    lda->serial = 0;
    lda->rpc = 0;
    lda->peo = 0;
    std::string user, password, alias;
    if (!pswd) {
        // The whole connect text "user/password[@alias]".
        std::string whole = piece(uid, uidl);
        // The first "/" ends the user and the first "@" after it ends the password: "ann/ab/c@hr"
        // gives ann, ab/c and hr. A password that contains "@" has to come through the separate
        // arguments.
        size_t slash = whole.find('/');
        if (slash == std::string::npos) return logon_failure(lda, ora7::kNoPassword, "");
        user = whole.substr(0, slash);
        std::string rest = whole.substr(slash + 1);
        size_t at = rest.find('@');
        password = rest.substr(0, at);
        if (at != std::string::npos) alias = rest.substr(at + 1);
    } else {
        user = piece(uid, uidl);
        password = piece(pswd, pswdl);
        alias = piece(conn, connl);
    }
    // The role name, folded as PostgreSQL folds it (a quoted name keeps its case).
    user = datasource::login_name(user);
    if (user.empty()) return logon_failure(lda, ora7::kLogonDenied, "");

    datasource::Entry entry;
    std::string message;
    int rc = datasource::find(datasource::source_file(), alias, entry, message);
    if (rc) return logon_failure(lda, rc, message);

    auto s = std::make_shared<Session>();
    sqlengine::Error err;
    if (entry.kind == datasource::Kind::sqlite) {
        // SQLite has no accounts of its own, so the file's login lines decide. An unknown user and
        // a wrong password get the same answer.
        if (!datasource::login_allowed(entry, user, password)) return logon_failure(lda, ora7::kLogonDenied, "");
        s->conn = sqlengine::open_sqlite(entry.target, upper(user), err);
        if (!s->conn) return logon_failure(lda, ora7::kSourceOpen, err.message);
    } else {
        std::vector<std::pair<std::string, std::string>> keywords;
        if (!sqlengine::parse_pg_keywords(entry.target, keywords))
            return logon_failure(lda, ora7::kSourceFile, "malformed connection keywords");
        s->conn = sqlengine::open_postgresql(keywords, user, password, err);
        if (!s->conn) {
            // The engine reports these cases as message text only. Refused credentials get the
            // generic denial, while other failures keep the server's message so that the cause can
            // be found.
            bool denied = err.message.find("authentication failed") != std::string::npos ||
                          err.message.find("role \"") != std::string::npos ||
                          err.message.find("no password supplied") != std::string::npos;
            return logon_failure(lda, denied ? ora7::kLogonDenied : ora7::kSourceOpen,
                                 denied ? std::string(generic_text(ora7::kLogonDenied)) : err.message);
        }
    }
    s->kind = s->conn->kind();
    // The format a session starts with; ALTER SESSION SET NLS_DATE_FORMAT replaces it.
    s->date_format.set("DD-MON-YY");
    s->serial = ++g_serial;
    // After the 32-bit counter wraps, 0 is skipped, because it marks an unused area.
    if (s->serial == 0) s->serial = ++g_serial;
    g_logons[lda] = s;
    lda->serial = s->serial;
    // An earlier failed logon must not go on supplying texts to oermsg.
    g_logon_rc = 0;
    g_logon_error.clear();
    return ok(lda);
}

// Commits open work before closing. If the commit fails the work is rolled back and the session is
// closed all the same; the caller gets the commit's error.
int ologof(Lda_Def* lda) {
    if (!lda) return ora7::kNotLoggedOn;
    auto it = g_logons.find(lda);
    if (it == g_logons.end() || !lda->serial || it->second->serial != lda->serial) {
        return fail_area(lda, ora7::kNotLoggedOn);
    }
    std::shared_ptr<Session> s = it->second;
    int rc = 0;
    if (s->conn) {
        sqlengine::Error err;
        if (!s->conn->commit(err)) {
            sqlengine::Error ignored;
            s->conn->rollback(ignored);
            rc = fail(lda, s.get(), ora7::kSqlError, err.message);
        }
    }
    close_session(s);
    g_logons.erase(it);
    lda->serial = 0;
    // Returned before ok, which would set the area's code back to 0.
    if (rc) return rc;
    return ok(lda);
}

// No logon area is passed, so a detailed text is available just for the last failed logon; other
// codes get their generic text. The text is cut to fit and terminated, and the result is its
// length without the terminator.
int oermsg(int rcode, char* buf, size_t bufsize) {
    if (!buf || bufsize == 0) return 0;
    std::string t = (rcode == g_logon_rc && !g_logon_error.empty()) ? g_logon_error
                                                                     : with_code(rcode, generic_text(rcode));
    size_t n = std::min(t.size(), bufsize - 1);
    std::memcpy(buf, t.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

int oopen(Cda_Def* cursor, Lda_Def* lda, const char*, int, int, const char*, int) {
    if (!cursor) return ora7::kCursorNotOpen;
    // Opening an area again discards the cursor it held, along with its statement.
    forget_cursor(cursor);
    cursor->serial = 0;
    cursor->rpc = 0;
    cursor->peo = 0;
    cursor->ft = 0;
    Session* s = logon_of(lda);
    if (!s) return fail_area(cursor, ora7::kNotLoggedOn);
    auto c = std::make_unique<Cursor>();
    // The cursor shares ownership, so its session pointer stays valid after logoff.
    c->session = g_logons[lda];
    c->serial = ++g_serial;
    if (c->serial == 0) c->serial = ++g_serial;
    cursor->serial = c->serial;
    g_cursors[cursor] = std::move(c);
    g_last_area = nullptr;
    return ok(cursor);
}

int oclose(Cda_Def* cursor) {
    // Uses cursor_of and not usable, so that a cursor can still be closed after its session has
    // logged off.
    if (!cursor_of(cursor)) return fail_area(cursor, ora7::kCursorNotOpen);
    forget_cursor(cursor);
    cursor->serial = 0;
    return ok(cursor);
}

// Announces the text that the cursor is to run as a query only. It must come before the oparse of
// that text, and the two texts must match byte for byte for the guard to apply.
int oguard(Cda_Def* cursor, const char* sqlstm) {
    Cursor* c = cursor_of(cursor);
    if (!c) return fail_area(cursor, ora7::kCursorNotOpen);
    c->guard_text = sqlstm ? sqlstm : "";
    c->guard_pending = true;
    return ok(cursor);
}

int oparse(Cda_Def* cursor, const char* sqlstm, int32_t sqllen, int /*defflg*/, uint32_t /*lngflg*/) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    Session* s = c->session.get();
    // Done before anything can fail, so that after a refused parse odefin, obndra and ofen find no
    // older statement to work on.
    reset_statement(*c, cursor);
    c->text = piece(sqlstm, sqllen);
    c->scan_base = 0;
    c->call_prefix = false;
    if (c->guard_pending && c->guard_text == c->text) {
        c->guarded = true;
        c->guard_pending = false;
    }
    const sqltext::Dialect dialect =
        s->kind == sqlengine::Kind::sqlite ? sqltext::Dialect::sqlite : sqltext::Dialect::postgresql;

    // Session settings are the layer's own.
    std::string name, value;
    // Handled before the scan, so these settings do not reach the backend. Names other than the
    // two below go on as ordinary SQL.
    if (session_setting(c->text, name, value)) {
        if (name == "NLS_DATE_FORMAT") {
            // Tried on a copy: a bad format fails at parse, and the session's format stays
            // unchanged until oexec.
            valuetext::DateFormat probe;
            if (!probe.set(value)) return fail(cursor, s, ora7::kBadDateFormat);
            c->kind = StmtKind::set_date_format;
            c->pending_format = value;
            return ok(cursor);
        }
        // Accepted for both backends, but its value has no effect.
        if (name == "NLS_NUMERIC_CHARACTERS") {
            c->kind = StmtKind::noop;
            return ok(cursor);
        }
    }

    std::string first = sqltext::leading_words(c->text, 1);
    std::string whole = collapsed(c->text);
    // Compared as a whole, so "commit work;" matches. These go through the connection's own calls
    // at oexec and are not prepared as SQL.
    if (whole == "COMMIT" || whole == "COMMIT WORK" || whole == "ROLLBACK" || whole == "ROLLBACK WORK") {
        c->kind = first == "COMMIT" ? StmtKind::commit : StmtKind::rollback;
        return ok(cursor);
    }

    c->scanned = c->text;
    if (first == "BEGIN" || first == "DECLARE") {
        if (s->kind == sqlengine::Kind::sqlite) return fail(cursor, s, ora7::kNoProcedures);
        std::string call;
        size_t at = 0;
        // Of the blocks, just the form with a single procedure call can be turned into a CALL; one
        // with declarations cannot.
        if (first == "DECLARE" || !sqltext::block_call(c->text, call, at))
            return fail(cursor, s, ora7::kSqlError, "a block may hold a single procedure call only");
        // CALL needs parentheses even without arguments: a block that calls refresh becomes "CALL
        // refresh()".
        if (call.find('(') == std::string::npos) call += "()";
        c->scanned = "CALL " + call;
        // Kept so that parse_offset can turn error positions in the CALL text into positions in
        // the block.
        c->scan_base = at;
        c->call_prefix = true;
    }
    c->scan = sqltext::scan(c->scanned, dialect);
    if (c->scan.empty) return fail(cursor, s, ora7::kEmptyStatement);
    if (c->scan.multiple) {
        // Points at the start of the second statement, or at the call when the text was a block,
        // since the scan's offsets then refer to the rewritten CALL.
        size_t at = c->call_prefix ? c->scan_base : c->scan.second_at;
        cursor->peo = static_cast<uint16_t>(sqltext::char_offset(c->text, at));
        return fail(cursor, s, ora7::kManyStatements);
    }
    c->first_word = c->scan.first_word;
    sqlengine::Error err;
    c->stmt = s->conn->prepare(c->scan.rewritten, err);
    if (!c->stmt) {
        cursor->peo = parse_offset(*c, err.offset);
        return fail(cursor, s, ora7::kSqlError, err.message);
    }
    // One slot for each placeholder, unset until obndra fills it; oexec refuses to run while a
    // slot is unset.
    c->binds.assign(c->scan.placeholders.size(), Bind{});
    const std::string& w = c->first_word;
    // The first word is tested before the column count, so an INSERT with a RETURNING list counts
    // as DML although it yields rows. What remains is a query if it has columns. ft tells the
    // caller the kind: 1 DDL, 3 INSERT, 5 UPDATE, 9 DELETE, 4 query, 0 other.
    if (sqltext::is_ddl_word(w)) {
        c->kind = StmtKind::ddl;
        cursor->ft = 1;
    } else if (w == "INSERT") {
        c->kind = StmtKind::dml;
        cursor->ft = 3;
    } else if (w == "UPDATE") {
        c->kind = StmtKind::dml;
        cursor->ft = 5;
    } else if (w == "DELETE") {
        c->kind = StmtKind::dml;
        cursor->ft = 9;
    } else if (c->stmt->column_count() > 0) {
        c->kind = StmtKind::query;
        cursor->ft = 4;
    } else {
        c->kind = StmtKind::other;
        cursor->ft = 0;
    }
    return ok(cursor);
}

int odescr(Cda_Def* cursor, int32_t pos, int32_t* dbsize, int16_t* dbtype, char* cbuf, int32_t* cbufl,
           int32_t* dsize, int16_t* prec, int16_t* scale, int16_t* nullok) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    // A statement without columns gives the same code as a position past the last one, so a caller
    // can loop from position 1 until kNoMoreItems. No execution is needed first.
    if (!c->stmt || c->stmt->column_count() == 0) return fail(cursor, c->session.get(), ora7::kNoMoreItems);
    if (int rc = describe(*c, cursor)) return rc;
    if (pos < 1 || static_cast<size_t>(pos) > c->types.size())
        return fail(cursor, c->session.get(), ora7::kNoMoreItems);
    const typemap::OraType& t = c->types[pos - 1];
    const std::string& name = c->names[pos - 1];
    if (dbsize) *dbsize = t.dbsize;
    if (dbtype) *dbtype = t.type;
    if (dsize) *dsize = t.dsize;
    if (prec) *prec = t.prec;
    if (scale) *scale = t.scale;
    // Nullability is not looked up; each column is reported as one that may hold NULL.
    if (nullok) *nullok = 1;
    if (cbuf && cbufl) {
        // *cbufl is the buffer's size on entry and the copied length on return. The terminator is
        // written only if there is room: "ENAME" gets none in 5 bytes and one in 6.
        size_t cap = *cbufl > 0 ? static_cast<size_t>(*cbufl) : 0;
        size_t n = std::min(name.size(), cap);
        std::memcpy(cbuf, name.data(), n);
        if (n < cap) cbuf[n] = '\0';
        *cbufl = static_cast<int32_t>(n);
    }
    return ok(cursor);
}

int odefin(Cda_Def* cursor, int32_t pos, void* buf, int32_t bufl, int ftype, int, int16_t* indp, const char*, int,
           int, uint16_t* rlen, uint16_t* rcode) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    Session* s = c->session.get();
    if (!c->stmt) return fail(cursor, s, ora7::kNoStatement);
    int n = c->stmt->column_count();
    if (pos < 1 || pos > n || !buf || bufl <= 0) return fail(cursor, s, ora7::kBadDefine);
    // Sizes are checked here once, because put_value writes 2, 4, 7 or 8 bytes without testing
    // again.
    switch (ftype) {
    case ora7::kExtString:
    case ora7::kExtVarchar2:
    case ora7::kExtLong:
    case ora7::kExtChar:
        break;
    case ora7::kExtInteger:
        if (bufl != 2 && bufl != 4 && bufl != 8) return fail(cursor, s, ora7::kBadDefine);
        break;
    case ora7::kExtFloat:
        if (bufl != 4 && bufl != 8) return fail(cursor, s, ora7::kBadDefine);
        break;
    case ora7::kExtDate:
        if (bufl < 7) return fail(cursor, s, ora7::kBadDefine);
        break;
    default:
        return fail(cursor, s, ora7::kBadDefine);
    }
    // Sized for all columns at once. Positions that are not defined stay unset and are skipped by
    // the fetch.
    if (c->defines.size() < static_cast<size_t>(n)) c->defines.resize(static_cast<size_t>(n));
    c->defines[pos - 1] = Define{static_cast<char*>(buf), bufl, ftype, indp, rlen, rcode, true};
    return ok(cursor);
}

int obndra(Cda_Def* cursor, const char* sqlvar, int sqlvl, void* progv, int32_t progvl, int ftype, int,
           int16_t* indp, uint16_t* alen, uint16_t* /*arcode*/, uint32_t maxsiz, uint32_t* cursiz, const char*, int,
           int) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    Session* s = c->session.get();
    if (!c->stmt) return fail(cursor, s, ora7::kNoStatement);
    std::string name = upper(piece(sqlvar, sqlvl));
    // The caller may give the name with or without its colon and in either case.
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    auto it = std::find(c->scan.placeholders.begin(), c->scan.placeholders.end(), name);
    if (it == c->scan.placeholders.end())
        return fail(cursor, s, ora7::kBadBind, "placeholder :" + name + " is not in the statement");
    bool type_ok = ftype == ora7::kExtString || ftype == ora7::kExtVarchar2 || ftype == ora7::kExtChar ||
                   ftype == ora7::kExtInteger || ftype == ora7::kExtFloat || ftype == ora7::kExtDate;
    // Arrays are limited to 1024 elements and need cursiz, which oexec reads through without a
    // null test.
    if (!type_ok || !progv || progvl <= 0 || maxsiz > 1024 || (maxsiz > 0 && !cursiz))
        return fail(cursor, s, ora7::kBadBind);
    // The placeholder's index is also the index of its slot and of the parameter passed to the
    // engine.
    Bind& b = c->binds[static_cast<size_t>(it - c->scan.placeholders.begin())];
    b = Bind{static_cast<const unsigned char*>(progv), progvl, ftype, indp, alen, maxsiz, cursiz, true};
    return ok(cursor);
}

int oexec(Cda_Def* cursor) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    Session* s = c->session.get();
    sqlengine::Connection& conn = *s->conn;
    sqlengine::Error err;
    // These kinds finish here: they have no prepared statement and would otherwise fail the test
    // below.
    switch (c->kind) {
    case StmtKind::set_date_format:
        s->date_format.set(c->pending_format);
        return ok(cursor);
    case StmtKind::noop:
        return ok(cursor);
    case StmtKind::commit:
        if (!conn.commit(err)) return fail(cursor, s, ora7::kSqlError, err.message);
        return ok(cursor);
    case StmtKind::rollback:
        if (!conn.rollback(err)) return fail(cursor, s, ora7::kSqlError, err.message);
        return ok(cursor);
    default:
        break;
    }
    if (!c->stmt) return fail(cursor, s, ora7::kNoStatement);

    std::vector<sqlengine::Param> params(c->binds.size());
    for (size_t i = 0; i < c->binds.size(); ++i) {
        const Bind& b = c->binds[i];
        if (!b.set)
            return fail(cursor, s, ora7::kBadBind, "not all variables bound (:" + c->scan.placeholders[i] + ")");
        if (b.maxsiz > 0) {
            // Read at each execution. A count above maxsiz is cut to it: 50 with a maxsiz of 20
            // sends 20 elements.
            uint32_t n = std::min(*b.cursiz, b.maxsiz);
            params[i].type = sqlengine::Param::Type::array;
            for (uint32_t k = 0; k < n; ++k) {
                sqlengine::Param e;
                if (!element_param(b, k, e)) return fail(cursor, s, ora7::kBadBind);
                // Array elements travel as text, with nullopt for NULL, whatever the type of the
                // bound variable.
                if (e.type == sqlengine::Param::Type::null) {
                    params[i].elements.emplace_back(std::nullopt);
                } else if (e.type == sqlengine::Param::Type::integer) {
                    params[i].elements.emplace_back(std::to_string(e.i));
                } else if (e.type == sqlengine::Param::Type::real) {
                    std::string t;
                    valuetext::format_double(e.d, t);
                    params[i].elements.emplace_back(t);
                } else {
                    params[i].elements.emplace_back(e.text);
                }
            }
        } else if (!element_param(b, 0, params[i])) {
            return fail(cursor, s, ora7::kBadBind);
        }
    }

    // Transactions: DDL commits before (and runs on its own); a statement
    // that may change data opens one; queries run in the open one or alone.
    if (c->kind == StmtKind::ddl) {
        // Earlier work is committed before the DDL runs, so it stays committed even if the DDL
        // then fails.
        if (!conn.commit(err)) return fail(cursor, s, ora7::kSqlError, err.message);
    } else if (!c->guarded && !conn.in_transaction()) {
        // Stays true for server statements that are not queries.
        bool changes = true;
        if (s->kind == sqlengine::Kind::sqlite) {
            // The prepared SQLite statement itself tells whether it writes.
            changes = !c->stmt->read_only();
        } else if (c->kind == StmtKind::query) {
            const std::string& w = c->first_word;
            std::string up = upper(c->scan.rewritten);
            // The server's queries are judged by their text. A WITH query may contain data
            // changes, so it is counted as changing, and locking clauses need a transaction to
            // hold their locks. The search also hits these words inside a literal, which just
            // opens a transaction that was not needed.
            changes = !(w == "SELECT" || w == "VALUES" || w == "TABLE" || w == "SHOW") ||
                      up.find("FOR UPDATE") != std::string::npos || up.find("FOR SHARE") != std::string::npos;
        }
        if (changes && !conn.begin(err)) return fail(cursor, s, ora7::kSqlError, err.message);
    }
    // Cleared before the run, so that after a failed execution ofen refuses to fetch and does not
    // read an older result.
    c->executed = false;
    c->at_end = false;
    c->on_row = false;
    cursor->rpc = 0;
    if (!c->stmt->execute(params, c->guarded, err)) {
        cursor->peo = parse_offset(*c, err.offset);
        // Compares the engine's wording literally; if that message is changed, this line must
        // change with it.
        int rc = c->guarded && err.message == "statement is not a query" ? ora7::kNotQuery : ora7::kSqlError;
        return fail(cursor, s, rc, err.message);
    }
    c->executed = true;
    // A statement without columns has nothing to fetch: its row count is final now, limited to the
    // range of rpc.
    if (c->stmt->column_count() == 0) {
        int64_t n = c->stmt->affected_rows();
        cursor->rpc = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(n, UINT32_MAX)));
        c->at_end = true;
    }
    return ok(cursor);
}

int ofen(Cda_Def* cursor, int32_t nrows) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    Session* s = c->session.get();
    // A statement without columns is refused here even though it was executed.
    if (!c->stmt || !c->executed || c->stmt->column_count() == 0) return fail(cursor, s, ora7::kNoStatement);
    if (int rc = describe(*c, cursor)) return rc;
    if (nrows < 1) nrows = 1;
    // Once the end was seen, further calls answer from the flag without stepping the statement
    // again.
    if (c->at_end) {
        c->on_row = false;
        return fail_area(cursor, ora7::kNoData);
    }
    RowFlags flags;
    int32_t delivered = 0;
    sqlengine::Error err;
    // defines is empty until the first odefin. Fetching with no defines still steps over rows, and
    // oflng can then read the current one.
    const size_t ncols = std::min(c->defines.size(), c->types.size());
    for (int32_t k = 0; k < nrows; ++k) {
        // Negative is an error, 0 the end of the rows, and positive a new current row.
        int r = c->stmt->step(err);
        if (r < 0) {
            c->on_row = false;
            cursor->rpc += static_cast<uint32_t>(delivered);
            return fail(cursor, s, ora7::kSqlError, err.message);
        }
        if (r == 0) {
            c->at_end = true;
            c->on_row = false;
            break;
        }
        c->on_row = true;
        for (size_t col = 0; col < ncols; ++col)
            if (c->defines[col].set) put_value(*c, static_cast<int>(col), c->defines[col], k, flags);
        ++delivered;
        // The row with the bad value is counted, and the rows after it are left for later calls.
        if (flags.bad_number) {
            cursor->rpc += static_cast<uint32_t>(delivered);
            return fail(cursor, s, ora7::kSqlError, "invalid number or date for the defined type");
        }
    }
    // rpc adds up over the calls since oexec. With 25 rows and nrows 10 it reads 10, 20 and 25.
    cursor->rpc += static_cast<uint32_t>(delivered);
    // The end of data takes precedence over the warnings below and can come with rows: the third
    // call in that case returns kNoData and has delivered 5. Callers must look at rpc before they
    // stop.
    if (c->at_end) return fail_area(cursor, ora7::kNoData);
    if (flags.null_no_indicator) return fail(cursor, s, ora7::kNullNoIndicator);
    if (flags.truncated) return fail(cursor, s, ora7::kTruncated);
    return ok(cursor);
}

int ofetch(Cda_Def* cursor) { return ofen(cursor, 1); }

int oflng(Cda_Def* cursor, int32_t pos, void* buf, int32_t bufl, int ftype, uint32_t* retl, int32_t offset) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    Session* s = c->session.get();
    // on_row implies that ofen has described the statement, so types is filled. After an array
    // fetch the current row is the last one delivered.
    if (!c->stmt || !c->on_row) return fail(cursor, s, ora7::kNoStatement);
    if (pos < 1 || static_cast<size_t>(pos) > c->types.size() || !buf || bufl <= 0 || offset < 0)
        return fail(cursor, s, ora7::kBadDefine);
    // The value is converted in full at each call and then cut, so pieces fetched with growing
    // offsets belong to the same text. NULL gives an empty piece.
    value_text(*c, pos - 1, c->scratch);
    const std::string& v = c->scratch;
    // An offset past the end yields length 0. A 10-byte value read from offset 8 into 5 bytes
    // gives 2. Offsets count bytes, so a piece may end inside a character.
    size_t from = std::min(static_cast<size_t>(offset), v.size());
    size_t cap = static_cast<size_t>(bufl) - (ftype == ora7::kExtString ? 1 : 0);
    size_t n = std::min(cap, v.size() - from);
    std::memcpy(buf, v.data() + from, n);
    if (ftype == ora7::kExtString) static_cast<char*>(buf)[n] = '\0';
    if (retl) *retl = static_cast<uint32_t>(n);
    return ok(cursor);
}

// Ends the current result but keeps the parsed statement, its binds and its defines, so oexec can
// run it again; until then ofen answers kNoData.
int ocan(Cda_Def* cursor) {
    Cursor* c = nullptr;
    if (int rc = usable(cursor, c)) return rc;
    if (c->stmt) c->stmt->cancel();
    c->at_end = true;
    c->on_row = false;
    return ok(cursor);
}

int ocom(Lda_Def* lda) {
    Session* s = logon_of(lda);
    if (!s) return fail_area(lda, ora7::kNotLoggedOn);
    sqlengine::Error err;
    if (!s->conn->commit(err)) return fail(lda, s, ora7::kSqlError, err.message);
    return ok(lda);
}

int orol(Lda_Def* lda) {
    Session* s = logon_of(lda);
    if (!s) return fail_area(lda, ora7::kNotLoggedOn);
    sqlengine::Error err;
    if (!s->conn->rollback(err)) return fail(lda, s, ora7::kSqlError, err.message);
    return ok(lda);
}

int oerhms(Lda_Def* lda, int rcode, char* buf, int bufsiz) {
    if (!buf || bufsiz <= 0) return 0;
    std::string t;
    auto it = lda ? g_logons.find(lda) : g_logons.end();
    // The most specific text wins: the session's last error, then the last failed logon, then the
    // generic text. A stored text is used only if its code equals the one asked for, so a message
    // is not paired with a different code.
    if (it != g_logons.end() && it->second->last_rc == rcode && !it->second->last_error.empty())
        t = it->second->last_error;
    else if (rcode == g_logon_rc && !g_logon_error.empty())
        t = g_logon_error;
    else
        t = with_code(rcode, generic_text(rcode));
    size_t n = std::min(t.size(), static_cast<size_t>(bufsiz - 1));
    std::memcpy(buf, t.data(), n);
    buf[n] = '\0';
    return static_cast<int>(n);
}

// Interrupts nothing: it clears the area's code and reports success, also for a null area.
int obreak(Lda_Def* lda) {
    if (lda) lda->rc = 0;
    return 0;
}
