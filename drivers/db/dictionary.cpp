/*
 * Answers catalogue requests (tables, procedures, columns, arguments, joins, value lists) as text
 * items ended by ";", with a line end closing the reply. The process functions choose a query, put
 * it into ctx->sql and pass it to a listing function, which picks the item form from
 * ctx->command_code, so the two must agree. Rows are fetched through ReportQuery and printed batch
 * by batch, which means that a late failure follows items already sent. Names that can't be bound
 * are checked as identifiers before they enter SQL text. A separate part turns a query's values
 * into an HTML selection list.
 */
#include "db/dictionary.h"

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/definition_checks.h"
#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/db_types.h"
#include "db/report_connection.h"
#include "db/report_query.h"
#include "db/select_guard.h"

namespace {

#ifndef VEXO_SYBASE
using Binds = std::vector<std::pair<std::string, std::string>>;

// Width of a name entry of the listings: 32 characters and the NUL.
constexpr int kNameWidth = 33;
// The column fallback prints its buffer whenever it grows past this.
constexpr size_t kDescribeFlush = 65403;

// One column only, unlike the two queries below; that is why list_table_col reads just the first
// column for command code 4.
constexpr const char* kUserTables =
    "SELECT TABLE_NAME FROM USER_CATALOG WHERE TABLE_TYPE IN ('TABLE', 'VIEW', 'SYNONYM') ORDER BY TABLE_NAME";
constexpr const char* kSystemTables =
    "SELECT OWNER, TABLE_NAME FROM ALL_CATALOG WHERE TABLE_TYPE IN ('TABLE', 'VIEW', 'SYNONYM') "
    "AND OWNER IN ('SYS', 'SYSTEM') ORDER BY OWNER, TABLE_NAME";
constexpr const char* kAllTables =
    "SELECT OWNER, TABLE_NAME FROM ALL_CATALOG WHERE TABLE_TYPE IN ('TABLE', 'VIEW', 'SYNONYM') "
    "AND OWNER NOT IN ('SYS', 'SYSTEM', 'PUBLIC') ORDER BY OWNER, TABLE_NAME";

// Procedures and packaged procedures that take arguments (position 0 is a
// function's result), and the valid standalone procedures.
constexpr const char* kUserProcedures =
    "SELECT CASE WHEN o.OBJECT_TYPE = 'PACKAGE' THEN o.OBJECT_NAME || '.' || a.OBJECT_NAME "
    "ELSE o.OBJECT_NAME END FROM USER_OBJECTS o, USER_ARGUMENTS a "
    "WHERE o.OBJECT_TYPE IN ('PROCEDURE', 'PACKAGE') AND o.STATUS = 'VALID' "
    "AND o.OBJECT_NAME = COALESCE(a.PACKAGE_NAME, a.OBJECT_NAME) AND a.SEQUENCE = 1 AND a.POSITION <> 0 "
    "UNION SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'PROCEDURE' AND STATUS = 'VALID' "
    "ORDER BY 1";
constexpr const char* kAllProcedures =
    "SELECT o.OWNER, CASE WHEN o.OBJECT_TYPE = 'PACKAGE' THEN o.OBJECT_NAME || '.' || a.OBJECT_NAME "
    "ELSE o.OBJECT_NAME END FROM ALL_OBJECTS o, ALL_ARGUMENTS a "
    "WHERE o.OBJECT_TYPE IN ('PROCEDURE', 'PACKAGE') AND o.STATUS = 'VALID' AND o.OWNER = a.OWNER "
    "AND o.OBJECT_NAME = COALESCE(a.PACKAGE_NAME, a.OBJECT_NAME) AND a.SEQUENCE = 1 AND a.POSITION <> 0 "
    "UNION SELECT OWNER, OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'PROCEDURE' AND STATUS = 'VALID' "
    "ORDER BY 1, 2";

// The bind names must match those that process_column and get_columns supply.
constexpr const char* kColumns =
    "SELECT COLUMN_NAME, DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = :TNAME AND OWNER = :TOWNER "
    "ORDER BY COLUMN_NAME";

// Left open at the end: process_parameter appends the package condition, the filter on unnamed
// arguments and the ordering.
constexpr const char* kArguments =
    "SELECT ARGUMENT_NAME, IN_OUT, DATA_TYPE, DATA_PRECISION, DATA_SCALE, DATA_LENGTH FROM ALL_ARGUMENTS "
    "WHERE OBJECT_NAME = :PNAME AND OWNER = :POWNER";

// Column pairs of the foreign keys between two tables, both directions.
constexpr const char* kJoinHalf =
    "SELECT a.OWNER || '.' || a.TABLE_NAME || '.' || a.COLUMN_NAME, "
    "b.OWNER || '.' || b.TABLE_NAME || '.' || b.COLUMN_NAME "
    "FROM ALL_CONS_COLUMNS a, ALL_CONSTRAINTS c, ALL_CONS_COLUMNS b "
    "WHERE c.CONSTRAINT_TYPE = 'R' AND c.OWNER = a.OWNER AND c.CONSTRAINT_NAME = a.CONSTRAINT_NAME "
    "AND b.OWNER = c.R_OWNER AND b.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME AND a.POSITION = b.POSITION ";

bool connected(RunContext* ctx) { return ctx->connected && ctx->report_connection; }

// Prints the database failure as the end of the reply.
int listing_failed(RunContext* ctx) {
    // Fills ctx->error_text, so it has to run before the print.
    get_errmsg(ctx);
    db_print(ctx->error_text);
    return -1;
}

#endif

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '#';
}

// Letters, digits, "_", "$", "#"; or a double-quoted name without an inner
// double quote (and no control character).
bool is_identifier(std::string_view s) {
    if (s.empty()) return false;
    if (s.front() == '"') {
        // A quoted name needs at least one character between its quotes, hence the minimum of 3:
        // "A B" in quotes passes, an empty pair doesn't.
        if (s.size() < 3 || s.back() != '"') return false;
        for (char c : s.substr(1, s.size() - 2))
            if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
        return true;
    }
    for (char c : s)
        if (!is_name_char(c)) return false;
    return true;
}

#ifndef VEXO_SYBASE
std::string upper_login(RunContext* ctx) {
    std::string out;
    get_upp_tabname(ctx->db_user, out);
    return out;
}

// "%s %s;" column and type, the name in double quotes when it holds a blank;
// floating types are reported as NUMBER.
std::string column_item(const std::string& name, std::string type) {
    // A column "UNIT PRICE" of type FLOAT becomes "UNIT PRICE" in double quotes, then NUMBER and
    // ";". Without the quotes the blank in the name would look like the separator before the type.
    if (type.starts_with("FLOAT")) type = "NUMBER";
    if (name.find(' ') != std::string::npos) return "\"" + name + "\" " + type + ";";
    return name + " " + type + ";";
}

// Runs `sql` and prints one item per row, `kNameBatch` rows per fetch: each
// full batch without a line end, the last with "\n". Returns the number of
// rows, or -1 after printing the failure. With `silent_when_none`, a query
// without rows prints nothing (the caller answers).
template <typename Item>
long print_listing(RunContext* ctx, const std::string& sql, const Binds& binds, int columns, Item item,
                   const std::string& prefix = {}, bool silent_last_empty = false, bool silent_when_none = false) {
    // Every value is fetched into a buffer of kNameWidth bytes; a longer one comes back cut, with
    // the truncation code.
    ReportQuery q(ctx, columns, kNameWidth, kNameBatch);
    if (q.open(sql, binds) != 0) return listing_failed(ctx);
    std::string buf = prefix;
    long total = 0;
    for (;;) {
        uint32_t n = 0;
        int rc = q.fetch(n);
        // Truncation is no failure here: the shortened value is still listed.
        if (rc != 0 && rc != ora7::kNoData && rc != ora7::kTruncated) return listing_failed(ctx);
        // The final fetch can deliver rows together with kNoData, so rows are added before that
        // code is looked at.
        for (uint32_t r = 0; r < n; ++r) buf += one_line(item(q, r));  // a value never ends the reply line
        total += n;
        if (rc == ora7::kNoData) {
            // The two switches differ: silent_last_empty looks at the last fetch alone,
            // silent_when_none at the whole query. In both cases a prefix still waiting in buf is
            // dropped as well.
            if ((n == 0 && silent_last_empty) || (total == 0 && silent_when_none)) return total;
            db_print(buf + "\n");
            return total;
        }
        // After the first batch buf starts empty, so the prefix appears once per reply.
        db_print(buf);
        buf.clear();
    }
}

int list_table_col(RunContext* ctx, const Binds& binds) {
    // Read at the time of the call, so a caller that swaps the query for one with other columns
    // must change command_code first.
    int kind = ctx->command_code;
    auto item = [kind](const ReportQuery& q, uint32_t r) -> std::string {
        // Code 4 gives "EMP;", code 9 a column with its type, and the others "SCOTT.EMP;".
        if (kind == 4 || q.columns() < 2) return std::string(q.value(r, 0)) + ";";
        if (kind == 9) return column_item(q.value(r, 0), q.value(r, 1));
        return std::string(q.value(r, 0)) + "." + q.value(r, 1) + ";";
    };
    return print_listing(ctx, ctx->sql, binds, 2, item) < 0 ? -1 : 0;
}

int list_sp_arguments(RunContext* ctx, const Binds& binds) {
    auto item = [](const ReportQuery& q, uint32_t r) -> std::string {
        std::string dir = q.value(r, 1);
        // A direction other than these three is reported as -1.
        const char* code = dir == "IN" ? "1" : dir == "OUT" ? "2" : dir == "IN/OUT" ? "3" : "-1";
        // A missing precision, scale or length is written as 0, which keeps the number of fields
        // constant.
        auto number = [&](int col) { return q.is_null(r, col) ? std::string("0") : std::string(q.value(r, col)); };
        // An input argument EMPNO of type NUMBER with precision 4, scale 0 and length 22 becomes
        // "EMPNO|1|NUMBER|4|0|22;".
        return std::string(q.value(r, 0)) + "|" + code + "|" + q.value(r, 2) + "|" + number(3) + "|" + number(4) +
               "|" + number(5) + ";";
    };
    // The reply starts with "1;" ahead of the first argument. A procedure without arguments prints
    // nothing at all, not even that prefix.
    long n = print_listing(ctx, ctx->sql, binds, 6, item, "1;", true);
    return n < 0 ? -1 : static_cast<int>(n);
}

// Splits "a.b" at its first "." (owner before it). False without ".".
bool split_first_dot(std::string_view text, std::string& before, std::string& after) {
    // "A.B.C" gives "A" and "B.C". Without a dot both outputs stay untouched, and the callers fill
    // them in themselves.
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return false;
    before.assign(text.substr(0, dot));
    after.assign(text.substr(dot + 1));
    return true;
}

// The distinct values of a column or the first column of a statement: 200
// rows per fetch, at most MAX_RETURN_ROWS values, ";\n" for no value.
int print_values(RunContext* ctx, const std::string& sql) {
    ReportQuery q(ctx, 1, kValueWidth, kValueBatch);
    if (q.open(sql, {}) != 0) return listing_failed(ctx);
    std::string buf;
    long count = 0;
    // A limit of zero or less falls back to 1000.
    const long cap = ctx->max_return_rows > 0 ? ctx->max_return_rows : 1000;
    for (;;) {
        uint32_t n = 0;
        int rc = q.fetch(n);
        if (rc != 0 && rc != ora7::kNoData && rc != ora7::kTruncated) return listing_failed(ctx);
        for (uint32_t r = 0; r < n; ++r) {
            buf += value_item(one_line(q.value(r, 0)));  // a value never ends the reply line
            // The limit is tested after each value, so it can fall in the middle of a batch. The
            // rest of the query is then cancelled, and the reply is ended just as for a complete
            // list.
            if (++count >= cap) {
                ocan(q.cursor());
                db_print(buf + "\n");
                return 0;
            }
        }
        if (rc == ora7::kNoData) {
            // No values at all still give one empty item. If earlier batches were printed and the
            // last fetch is empty, only the line end goes out.
            db_print(count == 0 ? std::string(";\n") : buf + "\n");
            return 0;
        }
        db_print(buf);
        buf.clear();
    }
}

// [owner.]table split at its last "."; both upper-cased without blanks, a
// missing owner is the database login.
void join_side(RunContext* ctx, const std::string& side, std::string& owner, std::string& table) {
    // For login scott, "emp" gives SCOTT and EMP, while "hr.emp" gives HR and EMP.
    size_t dot = side.rfind('.');
    if (dot == std::string::npos) {
        owner = upper_login(ctx);
        get_upp_tabname(side, table);
    } else {
        get_upp_tabname(side.substr(0, dot), owner);
        get_upp_tabname(side.substr(dot + 1), table);
    }
}

#endif

}  // namespace

// ------------------------------------------------------------- items

std::string value_item(std::string_view value) {
    // Quotes are added only when needed, and inner double quotes are doubled, so a reader can tell
    // a ";" inside a value from the one that ends the item. The value a;b becomes "a;b"; and 5"
    // becomes "5""";
    if (value.find(';') == std::string_view::npos && value.find('"') == std::string_view::npos)
        return std::string(value) + ";";
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += "\";";
    return out;
}

bool split_column_reference(std::string_view ref, std::string& owner, std::string& table, std::string& column) {
    owner.clear();
    table.clear();
    column.clear();
    constexpr size_t npos = std::string_view::npos;
    // The position of the first double quote selects the form, because a quoted name may contain
    // dots and a plain search for "." would split it. On failure the outputs may hold partial
    // results, so they count only when the function returns true.
    size_t quote = ref.find('"');
    if (quote == npos) {
        size_t last = ref.rfind('.');
        if (last == npos) return false;
        column.assign(ref.substr(last + 1));
        std::string_view rest = ref.substr(0, last);
        // "A.B.C" gives owner A, table B and column C. With four parts the owner keeps a dot, and
        // the identifier check at the end rejects it.
        size_t dot = rest.rfind('.');
        if (dot == npos) {
            table.assign(rest);
        } else {
            owner.assign(rest.substr(0, dot));
            table.assign(rest.substr(dot + 1));
        }
    } else if (quote == 0) {
        // "table".column
        size_t close = ref.find('"', 1);
        // The closing quote must be followed by a dot. The column after it may itself be quoted;
        // an empty one fails the final check.
        if (close == npos || close + 1 >= ref.size() || ref[close + 1] != '.') return false;
        table.assign(ref.substr(0, close + 1));
        column.assign(ref.substr(close + 2));
    } else {
        size_t first = ref.find('.');
        size_t second = first == npos ? npos : ref.find('.', first + 1);
        if (first != npos && quote == first + 1) {
            // The quoted part starts right after the first dot, so it is either the column or the
            // table; what follows the closing quote decides which.
            size_t close = ref.find('"', quote + 1);
            if (close == npos) return false;
            if (close + 1 == ref.size()) {  // table."column"
                table.assign(ref.substr(0, first));
                column.assign(ref.substr(quote));
            } else if (ref[close + 1] == '.') {  // owner."table".column
                owner.assign(ref.substr(0, first));
                table.assign(ref.substr(quote, close - quote + 1));
                column.assign(ref.substr(close + 2));
            } else {
                return false;
            }
        } else if (second != npos && quote == second + 1) {  // owner.table."column"
            // The closing quote must be the last character. A missing one gives npos, which also
            // differs, so it is refused too.
            if (ref.find('"', quote + 1) != ref.size() - 1) return false;
            owner.assign(ref.substr(0, first));
            table.assign(ref.substr(first + 1, second - first - 1));
            column.assign(ref.substr(quote));
        } else {
            return false;
        }
    }
    // get_data_list writes these parts directly into a statement, so each must be a full
    // identifier; only the owner may be absent.
    return (owner.empty() || is_identifier(owner)) && is_identifier(table) && is_identifier(column);
}

#ifndef VEXO_SYBASE
// The Sybase build answers these through its own layer.
// ------------------------------------------------------------- catalogue commands

int process_tables(RunContext* ctx) {
    if (!connected(ctx)) {
        db_print("Error: Not yet connected\n");
        return -1;
    }
    int kind = ctx->command_code;
    // Codes other than 4, 5 and 6 have no query and end with a message.
    const char* query = kind == 4 ? kUserTables : kind == 5 ? kSystemTables : kind == 6 ? kAllTables : nullptr;
    if (!query) {
        db_print(sqgetmsg(ctx, "SQ1206", 1));
        return -1;
    }
    ctx->sql = query;
    if (ctx->table_lookup) {
        // With table lookup on, only the user's own list comes from the file; the other two are
        // answered with one empty item.
        if (kind != 4) {
            db_print(";\n");
            return 0;
        }
        LookupAnswer answer = lookup_user_table(ctx);
        if (answer == LookupAnswer::answered) return 0;
        // A statement from the file returns owner and name, so the code changes to 6 and
        // list_table_col prints both. If no line matched, ctx->sql still holds kUserTables and the
        // code stays 4.
        if (answer == LookupAnswer::query_placed) ctx->command_code = 6;  // owner and name items
    }
    return get_table_col(ctx);
}

int process_procedures(RunContext* ctx) {
    if (!connected(ctx)) {
        db_print("Error: Not yet connected\n");
        return -1;
    }
    // get_SP_name tests the same code 111 again to know whether the query has one column or two.
    ctx->sql = ctx->command_code == 111 ? kUserProcedures : kAllProcedures;
    return get_SP_name(ctx);
}

int process_column(RunContext* ctx, std::string_view argument) {
    std::string owner, table;
    if (!split_first_dot(argument, owner, table)) {
        // The table name is used as typed, while the login is upper-cased; the bound comparison is
        // exact, so a name in the wrong case finds no columns.
        table.assign(argument);
        owner = upper_login(ctx);
    }
    ctx->sql = kColumns;
    Binds binds{{":TNAME", table}, {":TOWNER", owner}};
    // The statement from the file already holds both names in its text and has none of these
    // placeholders, so the binds must go.
    if (ctx->column_lookup && lookup_column(ctx, owner, table)) binds.clear();
    // get_columns runs kColumns with its own binds and can fall back to describing the object
    // itself when the dictionary has no entry.
    if (ctx->oracle_synonym) return get_columns(ctx, table, owner);
    return list_table_col(ctx, binds);
}

int process_parameter(RunContext* ctx, std::string_view argument) {
    std::string owner, rest;
    if (!split_first_dot(argument, owner, rest)) {
        db_print("USER Name are supposed to be included.\n");
        return -1;
    }
    std::string package, procedure;
    // "SCOTT.PKG.RUN" gives package PKG and procedure RUN; "SCOTT.RUN" leaves the package empty
    // and takes the rest as the procedure.
    if (!split_first_dot(rest, package, procedure)) procedure = rest;
    Binds binds{{":PNAME", procedure}, {":POWNER", owner}};
    ctx->sql = kArguments;
    if (!package.empty()) {
        // The condition and its bind are added together, since a placeholder without a value, or a
        // value without a placeholder, makes the statement fail.
        ctx->sql += " AND PACKAGE_NAME = :PPACK";
        binds.emplace_back(":PPACK", package);
    }
    // Drops rows without a name, such as a function's result. The ordering has to be the last
    // piece appended.
    ctx->sql += " AND ARGUMENT_NAME IS NOT NULL ORDER BY SEQUENCE";
    return list_sp_arguments(ctx, binds) < 0 ? -1 : 0;
}

// ------------------------------------------------------------- listings

int get_table_col(RunContext* ctx) { return list_table_col(ctx, {}); }

int get_SP_name(RunContext* ctx) {
    const bool user_kind = ctx->command_code == 111;
    const std::string login = upper_login(ctx);
    auto item = [&](const ReportQuery& q, uint32_t r) -> std::string {
        // The user query returns no owner, so the login is put in front: RUN becomes "SCOTT.RUN;",
        // the same owner-first form that process_parameter expects.
        if (user_kind || q.columns() < 2) return login + "." + q.value(r, 0) + ";";
        return std::string(q.value(r, 0)) + "." + q.value(r, 1) + ";";
    };
    return print_listing(ctx, ctx->sql, {}, user_kind ? 1 : 2, item) < 0 ? -1 : 0;
}

int get_SP_arguments(RunContext* ctx) { return list_sp_arguments(ctx, {}); }

int get_columns(RunContext* ctx, const std::string& table, const std::string& owner) {
    auto item = [](const ReportQuery& q, uint32_t r) { return column_item(q.value(r, 0), q.value(r, 1)); };
    // The last argument keeps an empty result quiet, because the description below then supplies
    // the whole reply.
    long rows = print_listing(ctx, kColumns, {{":TNAME", table}, {":TOWNER", owner}}, 2, item, {}, false, true);
    if (rows != 0) return rows < 0 ? -1 : 0;

    // Not in the dictionary (a synonym, say): describe the table itself.
    if (!is_identifier(owner) || !is_identifier(table)) {
        // The names would have to stand in the SQL text below, so anything but an identifier ends
        // here with an empty reply.
        db_print("\n");
        return 0;
    }
    Cda_Def* cur = &report_connection_of(ctx).cursor;
    std::string sql = "SELECT * FROM " + owner + "." + table;
    // The statement is parsed for its column list and never executed, so no rows are read. With
    // the parse deferred, an unknown table may be reported only by the first odescr.
    if (oparse(cur, sql.c_str(), -1, 1, 2) != 0) return listing_failed(ctx);
    std::string buf;
    for (int pos = 1;; ++pos) {
        char name[129] = {};
        // On input the room in name, on output the length of the column name, so it must be set
        // afresh for every column.
        int32_t len = sizeof name - 1;
        int16_t type = 0;
        int rc = odescr(cur, pos, nullptr, &type, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ora7::kNoMoreItems) break;
        if (rc != 0) return listing_failed(ctx);
        const char* word = "VARCHAR2";
        // Types are reduced to three words: the listed codes give NUMBER, 12 gives DATE, and
        // anything else is reported as VARCHAR2.
        switch (type) {
        case 2: case 3: case 4: case 6: case 7: case 68: word = "NUMBER"; break;
        case 12: word = "DATE"; break;
        default: break;
        }
        // The length comes from odescr, not from a terminator.
        buf += column_item(std::string(name, static_cast<size_t>(len)), word);
        // Checked after each item, so a wide table goes out in pieces and the line end follows
        // only after the loop.
        if (buf.size() > kDescribeFlush) {
            db_print(buf);
            buf.clear();
        }
    }
    db_print(buf + "\n");
    return 0;
}

// ------------------------------------------------------------- value lists

int get_data_list(RunContext* ctx, std::string_view column_reference) {
    std::string owner, table, column;
    if (!split_column_reference(column_reference, owner, table, column)) {
        db_print(catalogue_text(ctx, "SQ1271", {column_reference}));
        return -1;
    }
    // SCOTT.EMP.JOB becomes SELECT DISTINCT JOB FROM SCOTT.EMP WHERE JOB IS NOT NULL.
    std::string from = owner.empty() ? table : owner + "." + table;
    return print_values(ctx, "SELECT DISTINCT " + column + " FROM " + from + " WHERE " + column + " IS NOT NULL");
}

int get_data_value(RunContext* ctx, const std::string& statement) {
    // The statement comes from the caller, so it must pass as a SELECT before it is opened.
    if (validate_select(ctx, statement.c_str()) != 0) {
        db_print(sqgetmsg(ctx, "SQ1272"));
        return -1;
    }
    return print_values(ctx, statement);
}

#endif

int get_cmr_par_list(RunContext* ctx, std::string_view argument) {
    size_t amp = argument.find('&');
    if (amp == std::string_view::npos) return 0;
    std::string name = remove_white(argument.substr(0, amp));
    // The key keeps its "&" and is closed with ";", so "sales&REG" searches for "&REG;" and does
    // not hit an entry "&REGION;".
    std::string key = remove_white(argument.substr(amp));
    if (key.find(';') == std::string::npos) key += ";";
    // The definition name is one file of the user's rpt folder.
    if (check_name_component(ctx, name) != 0) {
        output_error_msg(ctx, "getcmrparlist");
        return -1;
    }
    std::string path = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/rpt/" + name;
    // Runs before the file is opened, so a definition that fails the check is never read.
    if (check_def_file(ctx, path) != 0) {
        output_error_msg(ctx, "check_def_file");
        return -1;
    }
    std::ifstream in(path);
    if (!in) {
        set_error(ctx, catalogue_text(ctx, "SQ0209", {path}));
        output_error_msg(ctx, "getcmrparlist");
        return -1;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The end lines stop the search, so text after the first of them is ignored even if it
        // holds the key.
        if (line.starts_with("report-end") || line.starts_with("chart-end") || line.starts_with("para-end")) break;
        if (!line.starts_with("param")) continue;
        size_t at = line.find(key);
        if (at == std::string::npos) continue;
        // The fourth ";"-separated field of the parameter's entry.
        std::string_view entry = std::string_view(line).substr(at);
        size_t from = 0;
        // Three semicolons are skipped to reach the fourth field: "&REGION;a;b;SALES.AREA;x" gives
        // "SALES.AREA". An entry with fewer fields leaves npos and is passed over.
        for (int i = 0; i < 3 && from != std::string_view::npos; ++i) {
            size_t semi = entry.find(';', from);
            from = semi == std::string_view::npos ? semi : semi + 1;
        }
        if (from == std::string_view::npos) continue;
        size_t end = entry.find(';', from);
        // Without a closing ";" the field runs to the end of the line.
        std::string_view reference = entry.substr(from, end == std::string_view::npos ? end : end - from);
        // Every matching line prints a value list of its own; the first failure ends the command.
        if (get_data_list(ctx, reference) < 0) return -1;
    }
    return 0;
}

// ------------------------------------------------------------- joins

int getjoin_command(RunContext* ctx, std::string_view argument) {
    std::string value = remove_white(argument);
    // The first ";" separates the two tables, and everything after it belongs to the second.
    size_t semi = value.find(';');
    if (semi == std::string::npos) {
        set_error(ctx, sqgetmsg(ctx, "SQ0212"));
        out_error_msg(ctx);
        return -1;
    }
    return get_join_list(ctx, value.substr(0, semi), value.substr(semi + 1));
}

#ifndef VEXO_SYBASE
int get_join_list(RunContext* ctx, const std::string& first, const std::string& second) {
    std::string o1, t1, o2, t2;
    join_side(ctx, first, o1, t1);
    join_side(ctx, second, o2, t2);
    // The second half swaps the roles of the tables, so a key is found whichever of the two holds
    // it. Each named bind serves both halves.
    std::string sql = std::string(kJoinHalf) +
                      "AND a.OWNER = :O1 AND a.TABLE_NAME = :T1 AND b.OWNER = :O2 AND b.TABLE_NAME = :T2 UNION ALL " +
                      kJoinHalf + "AND a.OWNER = :O2 AND a.TABLE_NAME = :T2 AND b.OWNER = :O1 AND b.TABLE_NAME = :T1";
    ReportQuery q(ctx, 2, kValueWidth, 1);
    if (q.open(sql, {{":O1", o1}, {":T1", t1}, {":O2", o2}, {":T2", t2}}, false) != 0) return listing_failed(ctx);
    // The first table's column goes left: its whole owner and table name
    // must lead the column's name.
    const std::string left_prefix = o1 + "." + t1 + ".";
    std::string reply;
    for (;;) {
        uint32_t n = 0;
        int rc = q.fetch(n);
        if (rc != 0 && rc != ora7::kNoData && rc != ora7::kTruncated) return listing_failed(ctx);
        for (uint32_t r = 0; r < n; ++r) {
            std::string a = q.value(r, 0), b = q.value(r, 1);
            // The rest after the prefix must be a bare column name without another dot. For first
            // table SCOTT.EMP, a pair found from the DEPT side is turned round, so the line still
            // reads "SCOTT.EMP.DEPTNO = SCOTT.DEPT.DEPTNO;".
            bool a_first = a.starts_with(left_prefix) && a.find('.', left_prefix.size()) == std::string::npos;
            reply += a_first ? a + " = " + b + ";\n" : b + " = " + a + ";\n";
        }
        if (rc == ora7::kNoData) break;
    }
    // Tables without a common foreign key give just the line end.
    db_print(reply + "\n");
    return 0;
}

// ------------------------------------------------------------- HTML selection list

int build_select_list(RunContext* ctx, OutputStream* out, const std::string& statement, const std::string& label,
                      const std::string& field_name, int quote_flag, int multiple_flag, int other_flag,
                      int cell_only_flag) {
    if (validate_select(ctx, statement.c_str()) != 0) {
        db_print(sqgetmsg(ctx, "SQ1272"));
        // Besides the printed message, the flag records the refusal in the context.
        ctx->error_flag = 1;
        return -1;
    }
    ReportQuery q(ctx, 1, kValueWidth, kValueBatch);
    auto failed = [ctx]() {
        get_errmsg(ctx);
        db_print(ctx->error_text);
        return -1;
    };
    if (q.open(statement, {}) != 0) return failed();
    std::vector<std::string> values;
    for (;;) {
        uint32_t n = 0;
        int rc = q.fetch(n);
        if (rc != 0 && rc != ora7::kNoData && rc != ora7::kTruncated) return failed();
        for (uint32_t r = 0; r < n; ++r) values.emplace_back(q.value(r, 0));
        if (rc == ora7::kNoData) break;
        // Tested after a whole batch, so the list can exceed the limit by part of one; the resize
        // below cuts it to size.
        if (values.size() >= static_cast<size_t>(kSelectListMax)) {
            ocan(q.cursor());
            break;
        }
    }
    if (values.size() > static_cast<size_t>(kSelectListMax)) values.resize(kSelectListMax);
    // select_list_html opens its tags at the first value, so an empty list must not reach it.
    if (values.empty() || !out) return 0;
    out->write(select_list_html(values, label, field_name, quote_flag, multiple_flag, other_flag, cell_only_flag));
    return 0;
}
#endif

std::string select_list_html(const std::vector<std::string>& values, const std::string& label,
                             const std::string& field_name, int quote_flag, int multiple_flag, int other_flag,
                             int cell_only_flag) {
    std::string html;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string text = html_escape_text(values[i]);
        // With quote_flag the single quotes are part of the submitted value: EAST is sent as
        // 'EAST', ready to stand as an SQL text literal.
        std::string attr = quote_flag ? "'" + text + "'" : text;
        // The first value opens the cell and the SELECT element and is preselected; later values
        // only add options.
        if (i == 0) {
            if (!cell_only_flag) html += "<TR>";
            html += "<TH ALIGN=LEFT>" + label + "</TH><TD><SELECT " + (multiple_flag ? "MULTIPLE " : "") + "NAME=\"" +
                    field_name + "\">";
            html += "<OPTION SELECTED VALUE=\"" + attr + "\">" + text + "\n";
        } else {
            html += "<OPTION VALUE=\"" + attr + "\">" + text + "\n";
        }
    }
    html += "</SELECT>";
    if (other_flag) {
        // The free text field has the same name as the list, so a form sends both under that name.
        html += quote_flag ? "<BR>If other, please specify (Single Quote Required):<BR>" : "<BR>If other, please specify:<BR>";
        html += "<INPUT TYPE=\"text\" NAME=\"" + field_name + "\">";
    }
    html += "</TD>";
    // Must mirror the test at the first value, so that the row is closed only if it was opened
    // here.
    if (!cell_only_flag) html += "</TR>";
    html += "\n";
    return html;
}
