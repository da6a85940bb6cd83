/*
 * Answers dictionary requests (tables, procedures, parameters, columns, values, joins) from the
 * server's catalogue and runs procedure blocks. Most requests fill a catalogue statement or check
 * a given one with validate_select, then pass it to run_listing, which executes it, binds text
 * columns, hands over each row and cancels what is left. The two readers of procedure parameters
 * walk the result sets themselves. Replies are printed as items, mostly ended by ";";
 * execute_plsql_block reports through set_error instead. All of them share the one command of the
 * report connection, so the results of one statement must be finished or cancelled before the next
 * starts, and several pass their statement and reply form along in ctx->sql and ctx->command_code.
 */
#include "sybase/syb_dictionary.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/db_types.h"
#include "db/dictionary.h"
#include "db/plsql_block.h"
#include "db/report_connection.h"
#include "db/report_query.h"
#include "db/select_guard.h"
#include "syb_catalogue.h"
#include "text_basics.h"
#include "sybase/syb_statements.h"

namespace {

void print(const std::string& text) { db_print(text); }

std::string trim_value(std::string_view v) { return std::string(trim_view(v)); }

// The flag alone is not enough: the command must exist too, since the statements are sent on it.
bool connected(RunContext* ctx) { return ctx->connected && ctx->report_connection && ctx->report_connection->command; }

CS_COMMAND* command_of(RunContext* ctx) { return ctx->report_connection ? ctx->report_connection->command : nullptr; }

// A plain name, or a double-quoted one without an inner quote.
bool plain_name(std::string_view s) {
    // Names that pass are joined into statement text, so the permitted characters are a short
    // list. The dot is not among them, so a dotted name has to be split first. `order items` is
    // refused, while `"order items"` passes in its quotes.
    if (s.empty()) return false;
    if (s.front() == '"') {
        // Two quotes with nothing between them are refused, hence the minimum of three characters.
        if (s.size() < 3 || s.back() != '"') return false;
        for (char c : s.substr(1, s.size() - 2))
            if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
        return true;
    }
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '$' || c == '#';
        if (!ok) return false;
    }
    return true;
}

// A failure text: a catalogue text with the error text, or a format of ours.
using Failure = std::function<void()>;

Failure catalogue_failure(RunContext* ctx, const char* key) {
    // The error text is read when the failure runs, not when it is made, so it is the message of
    // the statement that has just failed. The key is kept as a pointer and must outlive the call;
    // the callers here pass literals.
    return [ctx, key] { print(catalogue_text(ctx, key, {ctx->error_text})); };
}

Failure own_failure(RunContext* ctx, const char* format) {
    return [ctx, format] {
        std::string text = format;
        size_t at = text.find("%s");
        // Only the first "%s" is replaced, as plain text and not through printf, so percent signs
        // inside the server's message are printed as they stand.
        if (at != std::string::npos) text.replace(at, 2, ctx->error_text);
        print(text);
    };
}

void bind_failed(const char* name, int rc) {
    char line[160];
    std::snprintf(line, sizeof line, "Error: %s(ct_bind) failed(rc=%d)\n", name, rc);
    print(line);
}

// The bound text columns of the current row result: column position (from
// 1) and buffer size for each.
struct Bound {
    std::vector<int> positions;
    // ct_bind keeps the addresses of these buffers and indicators, and each fetch writes through
    // them. The object must therefore outlive the fetch loop, and neither vector may be resized
    // after bind.
    std::vector<std::vector<char>> buffers;
    std::vector<CS_SMALLINT> indicators;

    int bind(CS_COMMAND* cmd, const std::vector<std::pair<int, int>>& columns) {
        positions.clear();
        // Both vectors get their full size before the loop, because growing them later would move
        // memory that is already bound.
        buffers.assign(columns.size(), {});
        indicators.assign(columns.size(), 0);
        for (size_t i = 0; i < columns.size(); ++i) {
            positions.push_back(columns[i].first);
            buffers[i].assign(static_cast<size_t>(columns[i].second), '\0');
            CS_DATAFMT f{};
            f.datatype = CS_CHAR_TYPE;
            f.format = CS_FMT_NULLTERM;
            // The size counts the terminating zero: a column bound with 513 holds up to 512
            // characters.
            f.maxlength = columns[i].second;
            f.count = 1;
            CS_RETCODE rc = ct_bind(cmd, columns[i].first, &f, buffers[i].data(), nullptr, &indicators[i]);
            if (rc != CS_SUCCEED) return rc;
        }
        return CS_SUCCEED;
    }
    // Value i, trimmed; the buffer is cleared for the next row.
    std::string take(size_t i) {
        // An indicator of -1 marks NULL, which becomes an empty string, so callers cannot tell
        // NULL from an empty value.
        std::string v = indicators[i] == -1 ? std::string() : trim_value(buffers[i].data());
        std::fill(buffers[i].begin(), buffers[i].end(), '\0');
        return v;
    }
};

// Runs `sql` on the report connection, binds `columns` of its rows and
// hands each row to `row`. The number of rows, or -1 after printing the
// failure. Every pending result is cancelled at the end.
long run_listing(RunContext* ctx, const std::string& sql, const Failure& failure, const char* bind_name,
                 const std::vector<std::pair<int, int>>& columns,
                 const std::function<void(std::vector<std::string>&)>& row) {
    // sql_exec2 reports success as 1. The failure text is printed before the cancel, while
    // error_text still belongs to this statement.
    if (sql_exec2(ctx, sql) != 1) {
        failure();
        syb_cancel_all(ctx);
        return -1;
    }
    long count = 0;
    // A statement without result columns binds nothing and counts 0 rows, which callers treat as
    // an empty answer and not as a failure.
    if (get_numcol(ctx) > 0) {
        Bound b;
        int rc = b.bind(command_of(ctx), columns);
        if (rc != CS_SUCCEED) {
            bind_failed(bind_name, rc);
            syb_cancel_all(ctx);
            return -1;
        }
        std::vector<std::string> values(columns.size());
        for (;;) {
            int f = fetch_a_row(ctx);
            if (f == CS_FAIL) return -1;  // printed and cancelled by the fetch
            // A row fetched with CS_ROW_FAIL is still handed on and counted; other codes, such as
            // the end of the data, leave the loop.
            if (f != CS_SUCCEED && f != CS_ROW_FAIL) break;
            for (size_t i = 0; i < columns.size(); ++i) values[i] = b.take(i);
            // The same vector is reused for every row, so a callback has to copy what it keeps. It
            // must not run another statement on this connection either, because the fetch is still
            // in progress, and it has no way to end the listing early.
            row(values);
            ++count;
        }
    }
    // Needed even after the last row, since further results of the same statement may still wait.
    syb_cancel_all(ctx);
    return count;
}

// Items collected into lines of `per_line` items.
struct Lines {
    explicit Lines(int n) : per_line(n) {}
    int per_line;
    int items = 0;
    std::string buf;
    void add(const std::string& item) {
        buf += item;
        // Full lines are printed here; the rest stays in buf, and the caller has to print it. With
        // 500 per line, 1200 items print two lines and leave 200 items behind, while exactly 500
        // leave buf empty.
        if (++items % per_line == 0) {
            print(buf + "\n");
            buf.clear();
        }
    }
};

// "owner.table" → table (its last part).
std::string last_part(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// The values of a value list: each trimmed and quoted, at most the row
// limit; `empty_reply` when there is none.
int print_values(RunContext* ctx, const std::string& sql, const std::string& empty_reply) {
    // A limit of zero or less means 1000.
    const long cap = ctx->max_return_rows > 0 ? ctx->max_return_rows : 1000;
    std::string buf;
    long written = 0;
    long rows = run_listing(ctx, sql, catalogue_failure(ctx, "SQ1237"), "get_data_list", {{1, 1025}},
                            [&](std::vector<std::string>& v) {
                                // The listing cannot be stopped from here, so rows past the limit
                                // are still fetched but dropped.
                                if (written >= cap) return;
                                buf += value_item(v[0]);
                                ++written;
                            });
    if (rows < 0) return -1;
    print(written == 0 ? empty_reply : buf + "\n");
    return 0;
}

}  // namespace

// --------------------------------------------------------------- tables

int get_tables(RunContext* ctx, int kind) {
    // Kind 4 lists the user's own tables, 5 the system tables and 6 all of them; another kind is
    // answered with an error text and -1.
    const char* sql = kind == 4 ? sybcat::kTablesOwn : kind == 5 ? sybcat::kTablesSystem
                                                    : kind == 6 ? sybcat::kTablesAll : nullptr;
    if (!sql) {
        print(sqgetmsg(ctx, "SQ1206", 1));
        return -1;
    }
    Lines lines(500);
    long n = run_listing(ctx, sql, catalogue_failure(ctx, "SQ1207"), "get_tables", {{1, 513}},
                         [&](std::vector<std::string>& v) { lines.add(v[0] + ";"); });
    if (n < 0) return -1;
    // An empty list prints nothing at all, not even a line end.
    if (!lines.buf.empty()) print(lines.buf + "\n");
    return 0;
}

int get_temp_tables(RunContext* ctx, int) {
    Lines lines(500);
    long n = run_listing(ctx, sybcat::kTempTables, own_failure(ctx, "Error: VEXO-0307:%s\n"), "get_temp_tables",
                         {{1, 513}}, [&](std::vector<std::string>& v) { lines.add(v[0] + ";"); });
    if (n < 0) return -1;
    if (!lines.buf.empty()) print(lines.buf + "\n");
    return 0;
}

int process_tables(RunContext* ctx) {
    if (!connected(ctx)) {
        print("Error: Not yet connected\n");
        return -1;
    }
    int kind = ctx->command_code;
    // With a table lookup in force, only kind 4 is looked up; the other kinds get an empty list, a
    // single ";".
    if (ctx->table_lookup) {
        if (kind != 4) {
            print(";\n");
            return 0;
        }
        LookupAnswer answer = lookup_user_table(ctx);
        if (answer == LookupAnswer::answered) return 0;
        if (answer == LookupAnswer::query_placed) {
            // get_table_col runs the statement that the lookup left in ctx->sql and chooses its
            // item form by this code: 9 gives "name type", any other code "owner.name". The
            // changed code stays in the run context afterwards.
            ctx->command_code = 6;  // owner and name items
            return get_table_col(ctx);
        }
    }
    // Reached without a table lookup, or when the lookup neither answered nor placed a query.
    if (get_tables(ctx, kind) < 0) return -1;
    // The user's own list is followed by the temporary tables, printed as a separate listing.
    if (kind == 4) return get_temp_tables(ctx, 0);
    return 0;
}

// --------------------------------------------------------------- procedures

int getUserName(RunContext* ctx, std::string& name) {
    name.clear();
    bool got = false;
    // A failing query prints no text of its own and the result is 0 either way, so a caller can
    // notice a failure only by the empty name. Rows after the first are ignored.
    run_listing(ctx, sybcat::kUserName, [] {}, "getUserName", {{1, 256}}, [&](std::vector<std::string>& v) {
        if (!got) name = v[0];
        got = true;
    });
    return 0;
}

int process_procedures(RunContext* ctx) {
    if (!connected(ctx)) {
        print("Error: Not yet connected\n");
        return -1;
    }
    return get_SP_name(ctx);
}

int get_SP_name(RunContext* ctx) {
    // Code 111 limits the list to the procedures of the current user, whose name is asked for
    // first; that listing has to finish before the next one starts on the same command.
    if (ctx->command_code == 111) {
        std::string user;
        getUserName(ctx, user);
        if (!sybcat::fill(sybcat::kProceduresOf, {user}, ctx->sql)) {
            print(catalogue_text(ctx, "SQ1207", {user}));
            return -1;
        }
    } else {
        ctx->sql = sybcat::kProcedures;
    }
    Lines lines(100);
    long n = run_listing(ctx, ctx->sql, catalogue_failure(ctx, "SQ1207"), "get_sp_name", {{1, 256}, {2, 256}, {3, 256}},
                         [&](std::vector<std::string>& v) {
                             // The catalogue name may end in a group number, which is cut off:
                             // "get_orders;1" with owner dbo becomes "dbo.get_orders;". Without a
                             // ";" the whole name is taken.
                             std::string name = v[2].substr(0, v[2].find(';'));
                             lines.add((v[1].empty() ? "" : v[1] + ".") + name + ";");
                         });
    if (n < 0) return -1;
    // Printed without a check, so an empty list gives a blank line, unlike the table lists.
    print(lines.buf + "\n");
    return 0;
}

int process_parameter(RunContext* ctx, std::string_view argument) {
    std::string text = remove_white(argument);
    // The owner ends at the first dot and the procedure starts after the last:
    // "dbo.pkg.get_orders" gives owner dbo and procedure get_orders.
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
        print("USER Name are supposed to be included.\n");
        return -1;
    }
    // A package part is not used.
    return get_SP_arguments(ctx, text.substr(text.rfind('.') + 1), text.substr(0, dot));
}

int get_SP_arguments(RunContext* ctx, const std::string& procedure, const std::string& owner) {
    // The order matters: the procedure fills the first place of the statement and the owner, when
    // there is one, the second.
    std::vector<std::string> values = {procedure};
    if (!owner.empty()) values.push_back(owner);
    if (!sybcat::fill(owner.empty() ? sybcat::kProcColumns : sybcat::kProcColumnsOf, values, ctx->sql)) {
        print(catalogue_text(ctx, "SQ1207", {owner.empty() ? procedure : owner + "." + procedure}));
        return -1;
    }
    CS_COMMAND* cmd = command_of(ctx);
    if (!cmd || ct_command(cmd, CS_LANG_CMD, ctx->sql.c_str(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
        ct_send(cmd) != CS_SUCCEED) {
        // Returns -1 without printing anything itself.
        syb_cancel_all(ctx);
        return -1;
    }
    // The reply begins with "1" and each parameter adds an item with its ";" in front, so a
    // procedure without parameters is answered with "1;".
    std::string text = "1";
    int params = 0;
    CS_INT type = 0;
    while (ct_results(cmd, &type) == CS_SUCCEED) {
        if (type == CS_CMD_DONE || type == CS_CMD_SUCCEED) continue;
        // Any other result type, a failed command included, ends the reading; the cancel at the
        // end clears what remains.
        if (type != CS_ROW_RESULT) break;
        Bound b;
        // take() counts by place in this list, not by column number: take(2) is column 6 and
        // take(6) is column 20.
        if (b.bind(cmd, {{4, 256}, {5, 17}, {6, 17}, {8, 33}, {9, 33}, {10, 17}, {20, 17}}) != CS_SUCCEED) break;
        for (;;) {
            CS_RETCODE rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
            if (rc != CS_SUCCEED && rc != CS_ROW_FAIL) break;
            std::string name = b.take(0), data_type = b.take(2), col8 = b.take(3), col9 = b.take(4),
                        col10 = b.take(5), ordinal = b.take(6);
            // Column 5 is bound, but its value is not used; taking it only clears its buffer for
            // the next row.
            b.take(1);
            // Rows with ordinal 0 are left out and do not count towards the 26 of a print.
            if (ordinal == "0") continue;
            int odbc = std::atoi(data_type.c_str());
            // The number test comes first, then the date test. Whatever passes neither is reported
            // as VARCHAR2, as is a type text that atoi reads as 0 if neither test claims that
            // code.
            const char* word = test_ODBC_number_datatype(odbc) ? "NUMBER"
                               : test_ODBC_date_datatype(odbc)  ? "DATE"
                                                                : "VARCHAR2";
            if (!name.empty() && name[0] == '@') name.erase(0, 1);
            if (col10.empty()) col10 = "0";
            if (col8.empty()) col8 = "0";
            // Column 10 goes before column 9. A number parameter "@id" with 10 in column 8, 4 in
            // column 9 and nothing in column 10 adds ";id|-1|NUMBER|10|0|4". Column 9 has no
            // default and may stay empty.
            text += ";" + name + "|-1|" + word + "|" + col8 + "|" + col10 + "|" + col9;
            // Long replies are printed in pieces of 26 parameters without a line end, so they
            // still form one line, which the ";" and line end after the loop close.
            if (++params % 26 == 0) {
                print(text);
                text.clear();
            }
        }
        print(text);
        text.clear();
    }
    print(text + ";\n");
    syb_cancel_all(ctx);
    return 0;
}

int get_SP_param_datatype(RunContext* ctx, const std::string& procedure, int count, std::vector<int>& positions,
                          std::vector<int>& types) {
    positions.clear();
    types.clear();
    // A group number such as ";1" is cut off before the lookup.
    std::string proc = procedure.substr(0, procedure.find(';'));
    size_t dot = proc.find('.');
    std::string sql;
    bool filled = dot == std::string::npos
                      ? sybcat::fill(sybcat::kProcColumns, {proc}, sql)
                      : sybcat::fill(sybcat::kProcColumnsOf, {proc.substr(dot + 1), proc.substr(0, dot)}, sql);
    if (!filled) {
        // Sets the error itself, unlike the other failures below, which only return -1;
        // execute_plsql_block tells the two apart by error_flag.
        set_error(ctx, catalogue_text(ctx, "SQ1207", {proc}) + "\n");
        return -1;
    }
    CS_COMMAND* cmd = command_of(ctx);
    if (!cmd || ct_command(cmd, CS_LANG_CMD, sql.c_str(), CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
        ct_send(cmd) != CS_SUCCEED) {
        syb_cancel_all(ctx);
        return -1;
    }
    int result = 0;
    CS_INT type = 0;
    while (result == 0 && ct_results(cmd, &type) == CS_SUCCEED) {
        // A failed command makes the whole lookup fail, and the loop condition then ends the
        // reading. Other results without rows are skipped.
        if (type == CS_CMD_FAIL) result = -1;
        if (type != CS_ROW_RESULT) continue;
        Bound b;
        if (b.bind(cmd, {{6, 17}, {7, 33}, {20, 17}}) != CS_SUCCEED) {
            result = -1;
            break;
        }
        for (;;) {
            CS_RETCODE rc = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr);
            if (rc != CS_SUCCEED && rc != CS_ROW_FAIL) break;
            std::string data_type = b.take(0), type_name = b.take(1), ordinal = b.take(2);
            if (ordinal == "0") continue;
            int t = std::atoi(data_type.c_str());
            // Numeric and decimal parameters may arrive without a usable code; they get 2, the
            // ODBC code for numeric, and so count as numbers when a value is checked.
            if (t <= 0 && (type_name == "numeric" || type_name == "decimal")) t = 2;
            // Tested before the push, so the vectors never hold more than `count` entries. A
            // procedure with more parameters is a failure and not a shortened list.
            if (static_cast<int>(types.size()) >= count) {
                result = -1;
                break;
            }
            // types and positions grow together: entry k of both describes the same parameter.
            types.push_back(t);
            positions.push_back(std::atoi(ordinal.c_str()));
        }
    }
    syb_cancel_all(ctx);
    return result;
}

// --------------------------------------------------------------- columns

int process_column(RunContext* ctx, std::string_view argument) {
    std::string text = remove_white(argument);
    if (ctx->column_lookup) {
        // database.owner.table: the database stands for "%DB%".
        std::vector<std::string> parts = split_items(text, '.', 3);
        std::string db, owner, table = parts.empty() ? text : parts.back();
        if (parts.size() == 3) db = parts[0];
        if (parts.size() >= 2) owner = parts[parts.size() - 2];
        if (lookup_column(ctx, owner, table)) {
            if (ctx->sql.find("%DB%") != std::string::npos) {
                // The database name replaces the marker as plain text, so it must be a plain name.
                // A statement with the marker therefore needs the three-part form, because an
                // empty name is refused.
                if (!plain_name(db)) {
                    print(catalogue_text(ctx, "SQ1207", {db}));
                    return -1;
                }
                for (size_t at = ctx->sql.find("%DB%"); at != std::string::npos; at = ctx->sql.find("%DB%", at))
                    ctx->sql.replace(at, 4, db);
            }
            // Selects the "name type" items of get_table_col.
            ctx->command_code = 9;
            return get_table_col(ctx);
        }
    }
    // Without a column lookup, or when it finds no rule, the text before the first dot is the
    // owner.
    size_t dot = text.find('.');
    if (dot == std::string::npos) return get_columns(ctx, text, "");
    return get_columns(ctx, text.substr(dot + 1), text.substr(0, dot));
}

namespace {

// "name code" rows of the column catalogue as "name TYPE;" items.
long column_rows(RunContext* ctx, const std::string& sql, const Failure& failure, const char* bind_name,
                 Lines& lines) {
    return run_listing(ctx, sql, failure, bind_name, {{1, 513}}, [&](std::vector<std::string>& v) {
        // Split at the last blank, since the name may hold blanks itself: "order date 12" gives
        // the name "order date" and code 12. A row without a blank is taken as a name with code 0.
        size_t blank = v[0].rfind(' ');
        std::string name = blank == std::string::npos ? v[0] : trim_value(v[0].substr(0, blank));
        int code = blank == std::string::npos ? 0 : std::atoi(v[0].c_str() + blank + 1);
        lines.add(name + " " + convert_sybase_type(code) + ";");
    });
}

}  // namespace

int get_columns(RunContext* ctx, const std::string& table, const std::string& owner) {
    std::string sql;
    bool filled = owner.empty() ? sybcat::fill(sybcat::kColumns, {table}, sql)
                                : sybcat::fill(sybcat::kColumnsOf, {table, owner}, sql);
    if (!filled) {
        print(catalogue_text(ctx, "SQ1207", {owner.empty() ? table : owner + "." + table}));
        return -1;
    }
    Lines lines(500);
    long n = column_rows(ctx, sql, catalogue_failure(ctx, "SQ1207"), "get_columns", lines);
    if (n < 0) return -1;
    // No catalogue rows does not yet mean no such table: the columns are then read from the
    // description of a select on it.
    if (n == 0) return get_temp_columns_sybs(ctx, table, owner) < 0 ? -1 : 0;
    if (!lines.buf.empty()) print(lines.buf + "\n");
    return 0;
}

int get_temp_columns_sybs(RunContext* ctx, const std::string& table, const std::string&) {
    // The name goes straight into the select below. A dotted name fails this check too.
    if (!plain_name(table)) {
        print(catalogue_text(ctx, "SQ1207", {table}));
        return -1;
    }
    // Run only for its column descriptions; no row is fetched, and the cancel below discards the
    // result.
    if (sql_exec2(ctx, "select * from " + table) != 1) {
        print(catalogue_text(ctx, "SQ1207", {ctx->error_text}));
        syb_cancel_all(ctx);
        return -1;
    }
    int n = get_numcol(ctx);
    std::string buf;
    for (int i = 1; i <= n; ++i) {
        CS_DATAFMT f{};
        if (ct_describe(command_of(ctx), i, &f) != CS_SUCCEED) break;
        // The name is copied by its given length and does not rely on a terminating zero.
        buf += std::string(f.name, static_cast<size_t>(f.namelen)) + " " + convert_sybase_datatype(f.datatype) + ";";
    }
    syb_cancel_all(ctx);
    if (n <= 0) return -1;
    print(buf + "\n");
    return 0;
}

void get_temp_columns(RunContext* ctx, const char* name) {
    std::string text = name ? name : "";
    // "tempdb.dbo.work1" gives owner dbo and table work1. "tempdb..work1" leaves ".work1", whose
    // empty owner selects the statement without an owner.
    if (text.rfind("tempdb.", 0) == 0) text.erase(0, 7);
    size_t dot = text.find('.');
    std::string owner = dot == std::string::npos ? "" : text.substr(0, dot);
    std::string table = dot == std::string::npos ? text : text.substr(dot + 1);
    std::string sql;
    bool filled = owner.empty() ? sybcat::fill(sybcat::kTempColumns, {table}, sql)
                                : sybcat::fill(sybcat::kTempColumnsOf, {table, owner}, sql);
    if (!filled) {
        print("Error: VEXO-0307:" + text + "\n");
        return;
    }
    Lines lines(500);
    long n = column_rows(ctx, sql, own_failure(ctx, "Error: VEXO-0307:%s\n"), "get_temp_columns", lines);
    if (n >= 0 && !lines.buf.empty()) print(lines.buf + "\n");
}

int get_table_col(RunContext* ctx) {
    // Runs whatever statement the caller left in ctx->sql, which must return at least two columns,
    // as two are bound. The check comes before anything is sent.
    if (validate_select(ctx, ctx->sql.c_str()) != 0) {
        print(sqgetmsg(ctx, "SQ1272"));
        return -1;
    }
    const bool columns = ctx->command_code == 9;
    std::string reply;
    long n = run_listing(ctx, ctx->sql, own_failure(ctx, "Error: %s\n"), "get_table_col", {{1, 1025}, {2, 1025}},
                         [&](std::vector<std::string>& v) {
                             if (columns) {
                                 std::string type = v[1];
                                 // The second column may hold a type code or a type name; only a
                                 // number is converted. DECIMAL and DOUBLE are then both shown as
                                 // NUMBER, so a row with price and DOUBLE gives "price NUMBER;".
                                 if (isNumber(type.c_str())) type = convert_sybase_type(std::atoi(type.c_str()));
                                 if (type == "DECIMAL" || type == "DOUBLE") type = "NUMBER";
                                 reply += v[0] + " " + type + ";";
                             } else {
                                 reply += v[0] + "." + v[1] + ";";
                             }
                         });
    if (n < 0) return -1;
    print(reply + "\n");
    return 0;
}

// --------------------------------------------------------------- value lists

int get_data_list(RunContext* ctx, std::string_view column_reference) {
    std::string owner, table, column;
    if (!split_column_reference(column_reference, owner, table, column)) {
        print(catalogue_text(ctx, "SQ1271", {column_reference}));
        return -1;
    }
    // The parts go into the text as they are, so a reference that split_column_reference refuses
    // must not get this far. Owner dbo, table orders and column city give "SELECT DISTINCT city
    // FROM dbo.orders".
    std::string sql = owner.empty() ? "SELECT DISTINCT " + column + " FROM " + table + "\n"
                                    : "SELECT DISTINCT " + column + " FROM " + owner + "." + table + "\n";
    return print_values(ctx, sql, ";\n");
}

int get_data_value(RunContext* ctx, const std::string& statement) {
    if (validate_select(ctx, statement.c_str()) != 0) {
        print(sqgetmsg(ctx, "SQ1272"));
        return -1;
    }
    // An empty result is answered with a blank line here, but with ";" in get_data_list.
    return print_values(ctx, statement, "\n");
}

// --------------------------------------------------------------- joins

int get_join_list(RunContext* ctx, const std::string& first, const std::string& second) {
    // Owner and database are dropped, so joins are looked up by table name alone:
    // "sales.dbo.orders" is searched as "orders".
    std::string t1 = last_part(remove_white(first)), t2 = last_part(remove_white(second));
    std::string sql;
    if (!sybcat::fill(sybcat::kJoins, {t1, t2}, sql)) {
        print(catalogue_text(ctx, "SQ1222", {first + ";" + second}));
        return -1;
    }
    std::string reply;
    long n = run_listing(ctx, sql, catalogue_failure(ctx, "SQ1222"), "get_join_list", {{1, 1025}},
                         [&](std::vector<std::string>& v) { reply += v[0] + ";"; });
    if (n < 0) return -1;
    print(reply + "\n");
    return 0;
}

// --------------------------------------------------------------- selection list

int build_select_list(RunContext* ctx, OutputStream* out, const std::string& statement, const std::string& label,
                      const std::string& field_name, int quote_flag, int multiple_flag, int other_flag,
                      int cell_only_flag) {
    if (validate_select(ctx, statement.c_str()) != 0) {
        print(sqgetmsg(ctx, "SQ1272"));
        return -1;
    }
    std::vector<std::string> values;
    long n = run_listing(ctx, statement, catalogue_failure(ctx, "SQ1237"), "build_select_list", {{1, 1025}},
                         [&](std::vector<std::string>& v) {
                             // Values past the maximum are dropped, though their rows are still
                             // read.
                             if (values.size() < static_cast<size_t>(kSelectListMax)) values.push_back(v[0]);
                         });
    if (n < 0) return -1;
    // No values, or no stream to write to, counts as success and writes nothing.
    if (values.empty() || !out) return 0;
    out->write(select_list_html(values, label, field_name, quote_flag, multiple_flag, other_flag, cell_only_flag));
    return 0;
}

// --------------------------------------------------------------- procedure blocks

namespace {

// True when the whole text is a number literal.
bool numeric_literal(const std::string& v) {
    // One sign, digits and at most one dot: "-12.5", "5." and ".5" pass, while "-", "." and "1e3"
    // do not. The caller puts a passing text into the statement without quotes, so nothing else
    // may get through.
    if (v.empty()) return false;
    size_t i = 0;
    if (v[0] == '-' || v[0] == '+') ++i;
    bool digits = false, dot = false;
    for (; i < v.size(); ++i) {
        if (v[i] >= '0' && v[i] <= '9') {
            digits = true;
        } else if (v[i] == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    return digits;
}

std::string quoted(std::string v) {
    std::string out = "'";
    for (char c : v) {
        // Doubles each inner quote so that the value cannot end its literal early: it's becomes
        // 'it''s'.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

int block_failed(RunContext* ctx, const std::string& message) {
    // The text is built before the cancel and set_error, because `message` is often
    // ctx->error_text itself, passed by reference.
    std::string text = catalogue_text(ctx, "SQ1207", {message});
    if (text.empty() || text.back() != '\n') text += '\n';
    syb_cancel_all(ctx);
    return set_error(ctx, text);
}

}  // namespace

// Turns the call into an execute-style statement and runs it. Kind 1 takes its values from
// spblk_parameters, kind 2 from spblkpost_parameters, and any other kind has none.
// "dbo.load(&day,&n);" with the values "&day=mon;&n=5", a character and a number parameter, is
// sent as "dbo.load 'mon',5".
int execute_plsql_block(RunContext* ctx, const std::string& call_text, int kind) {
    std::string text = remove_white(call_text);
    if (!text.empty() && text.back() == ';') text.pop_back();
    if (!connected(ctx)) return set_error(ctx, "Error: Not yet connected\n");
    size_t open = text.find('(');
    std::string procedure = remove_white(std::string_view(text).substr(0, open));
    // Each dotted part of the name is a plain name.
    for (const std::string& part : split_items(procedure, '.', 3))
        if (!plain_name(part) || part[0] == '"') return block_failed(ctx, procedure);
    // The split above asks for at most three parts, so the dots are counted separately: a name
    // with three dots is refused.
    if (procedure.empty() || std::count(procedure.begin(), procedure.end(), '.') > 2)
        return block_failed(ctx, procedure);

    std::string list = kind == 1 ? ctx->spblk_parameters : kind == 2 ? ctx->spblkpost_parameters : std::string();
    std::vector<std::string> names;
    // Without run parameters the names in the brackets are not read, and the procedure is called
    // with no arguments.
    if (open != std::string::npos && !list.empty()) {
        size_t close = text.find(')', open);
        // If the closing bracket is missing, the rest of the text is taken.
        std::string inside = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        for (std::string& n : split_items(inside, ',', 128)) {
            n = remove_white(n);
            if (!n.empty() && n[0] == '&') n.erase(0, 1);
            if (!n.empty()) names.push_back(n);
        }
    }
    // The run parameters: "&name=value" items separated by ";".
    std::vector<std::pair<std::string, std::string>> values;
    if (!list.empty()) {
        remove_semicolon(list);
        // getargs3 takes a writable C string, so the list is copied with its terminating zero; the
        // copy has to live until the loop below is done.
        std::vector<char> buf(list.begin(), list.end());
        buf.push_back('\0');
        char* items[128];
        int count = 0;
        getargs3(buf.data(), &count, items, 128, '\'');
        // The count is capped at the size of the items array.
        for (int k = 0; k < std::min(count, 128); ++k) {
            std::string item = remove_white(std::string_view(items[k]));
            size_t eq = item.find('=');
            if (eq == std::string::npos) continue;
            std::string name = remove_white(std::string_view(item).substr(0, eq));
            if (!name.empty() && name[0] == '&') name.erase(0, 1);
            // Split at the first "=", so the value itself may contain one.
            values.emplace_back(name, item.substr(eq + 1));
        }
    }
    std::vector<int> positions, types;
    if (!names.empty() && get_SP_param_datatype(ctx, procedure, 128, positions, types) != 0) {
        // With the flag set, the lookup has already reported its error and a second report would
        // replace it.
        if (!ctx->error_flag) return block_failed(ctx, ctx->error_text);
        return -1;
    }
    std::string statement = procedure;
    std::vector<std::string> literals;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string* value = nullptr;
        // The loop does not stop at a match, so the last of several items with the same name wins.
        // Names are compared with their case.
        for (const auto& [n, v] : values)
            if (n == names[k]) value = &v;
        if (!value) continue;
        // Only the first of several comma-separated values.
        std::string v = remove_white(std::string_view(*value).substr(0, value->find(',')));
        int type = k < types.size() ? types[k] : 0;
        // For a name beyond the known parameters the type is open: a numeric value then goes in
        // bare and any other is quoted.
        bool number_type = k >= types.size() || test_ODBC_number_datatype(type);
        if (number_type && numeric_literal(v)) {
            literals.push_back(v);
            continue;
        }
        // A known number parameter is never given a quoted value; the block fails before anything
        // is sent.
        if (k < types.size() && test_ODBC_number_datatype(type))
            return block_failed(ctx, "the value of " + names[k] + " is not a number");
        // Outer quotes are removed because quoted() adds its own: 'mon' and mon both end up as
        // 'mon'.
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') v = v.substr(1, v.size() - 2);
        literals.push_back(quoted(v));
    }
    // The first value follows the name after a blank, the others after commas; without values the
    // statement is the bare name.
    for (size_t k = 0; k < literals.size(); ++k) statement += (k ? "," : " ") + literals[k];
    if (sql_exec2(ctx, statement) != 1) return block_failed(ctx, ctx->error_text);
    // Rows or results that the procedure returns are discarded; only its success counts.
    syb_cancel_all(ctx);
    return 0;
}
