/*
 * Answers a fixed set of Sybase catalogue statements from a PostgreSQL or SQLite connection.
 * answer() compares the incoming statement with the templates in kRegistry, takes the names out of
 * the matching one's slots, and hands them to a helper that builds a query for the connected
 * engine. The helpers send their SQL through run(), which collects values as optional strings, and
 * they set column descriptions so that the result has the shape the Sybase statement would give.
 * fill() works the other way, turning a template and names into statement text that match()
 * accepts again, and both apply slot_value() to the names.
 */
#include "syb_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "syb_sql.h"

namespace sybcat {

// The templates are compared character by character, case and spacing included, so changing even
// one space stops a statement from being recognised. Their SQL is not sent to the engine here; it
// serves as the key that selects a helper. {1} and {2} mark the places where a name may stand.
const char* const kUserName = "select user_name()";
const char* const kProcedures = "sp_stored_procedures";
// The slot here is an owner, not a procedure name, so procedures() uses v[0] as a schema.
const char* const kProceduresOf = "sp_stored_procedures '%', '{1}'";
const char* const kProcColumns = "sp_sproc_columns {1}";
// The procedure comes first and its owner second, the order in which proc_columns() reads v[0] and
// v[1].
const char* const kProcColumnsOf = "sp_sproc_columns {1}, {2}";
// On PostgreSQL the protection tests in this text are answered with has_table_privilege; on SQLite
// this statement and kTablesAll get the same query.
const char* const kTablesOwn =
    "select user_name(o.uid) + '.' + o.name from sysobjects o where o.type in ('U', 'V') and "
    "((o.uid = user_id() and not exists (select 1 from sysprotects p where p.id = o.id and p.uid = user_id() "
    "and p.action = 193 and p.protecttype = 2)) or (exists (select 1 from sysprotects p where p.id = o.id and "
    "p.uid = 0 and p.action = 193 and p.protecttype != 2) and not exists (select 1 from sysprotects p where "
    "p.id = o.id and p.uid = user_id() and p.action = 193 and p.protecttype = 2)) or exists (select 1 from "
    "sysprotects p where p.id = o.id and p.uid = user_id() and p.action = 193 and p.protecttype != 2)) "
    "order by o.name";
const char* const kTablesSystem =
    "select user_name(o.uid) + '.' + o.name from sysobjects o where o.type = 'S' and exists (select 1 from "
    "sysprotects p where p.id = o.id and p.uid in (0, user_id()) and p.action = 193 and p.protecttype != 2) and "
    "not exists (select 1 from sysprotects p where p.id = o.id and p.uid = user_id() and p.action = 193 and "
    "p.protecttype = 2) order by o.name";
const char* const kTablesAll =
    "select user_name(o.uid) + '.' + o.name from sysobjects o where o.type in ('U', 'V') order by o.name";
const char* const kTempTables =
    "select 'tempdb.' + user_name(o.uid) + '.' + o.name from tempdb..sysobjects o where o.type in ('U', 'V') "
    "order by o.name";
// The result is one string per column, the name, a space and the type number padded to five
// characters. columns() has to rebuild exactly that layout.
const char* const kColumns =
    "select c.name + ' ' + convert(char(5), c.type) from syscolumns c, sysobjects o where c.id = o.id and "
    "o.name = '{1}' order by c.colid";
const char* const kColumnsOf =
    "select c.name + ' ' + convert(char(5), c.type) from syscolumns c, sysobjects o where c.id = o.id and "
    "o.name = '{1}' and user_name(o.uid) = '{2}' order by c.colid";
const char* const kTempColumns =
    "select c.name + ' ' + convert(char(5), c.type) from tempdb..syscolumns c, tempdb..sysobjects o where "
    "c.id = o.id and o.name = '{1}' order by c.colid";
const char* const kTempColumnsOf =
    "select c.name + ' ' + convert(char(5), c.type) from tempdb..syscolumns c, tempdb..sysobjects o where "
    "c.id = o.id and o.name = '{1}' and user_name(o.uid) = '{2}' order by c.colid";
// Both slots occur twice because the reference may run in either direction. match() therefore
// insists that the two occurrences of a slot carry the same name.
const char* const kJoins =
    "select object_name(r.reftabid) + '.' + col_name(r.reftabid, r.refkey1) + ' = ' + object_name(r.tableid) + "
    "'.' + col_name(r.tableid, r.fokey1) from sysreferences r where (object_name(r.reftabid) = '{1}' and "
    "object_name(r.tableid) = '{2}') or (object_name(r.reftabid) = '{2}' and object_name(r.tableid) = '{1}')";

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Related ids share a helper, which looks at the id again to choose its filter. A new template
// needs an id here, an entry in kRegistry and a case in answer().
enum class Id {
    user_name, procedures, procedures_of, proc_columns, proc_columns_of, tables_own, tables_system, tables_all,
    temp_tables, columns, columns_of, temp_columns, temp_columns_of, joins
};

// Holds the address of a template constant, so answer() dereferences tmpl once to reach the text.
struct Entry {
    const char* const* tmpl;
    Id id;
};

// The one registry.
const Entry kRegistry[] = {
    {&kUserName, Id::user_name},         {&kProcedures, Id::procedures},
    {&kProceduresOf, Id::procedures_of}, {&kProcColumns, Id::proc_columns},
    {&kProcColumnsOf, Id::proc_columns_of}, {&kTablesOwn, Id::tables_own},
    {&kTablesSystem, Id::tables_system}, {&kTablesAll, Id::tables_all},
    {&kTempTables, Id::temp_tables},     {&kColumns, Id::columns},
    {&kColumnsOf, Id::columns_of},       {&kTempColumns, Id::temp_columns},
    {&kTempColumnsOf, Id::temp_columns_of}, {&kJoins, Id::joins},
};

// Quotes, spaces, commas and dots are not in the set, and that is what ends a slot. For example,
// dbo.titles does not fit a single slot: reading stops at the dot, where the template expects
// something else.
bool slot_char(char c) {
    // The character functions need a value in the unsigned char range; a negative char would be
    // undefined behaviour.
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '@';
}

// Matches `text` against a template; the slot values into `values`.
bool match(const char* tmpl, std::string_view text, std::vector<std::string>& values) {
    // A failed match can leave some slots filled, so the next attempt has to start from an empty
    // list.
    values.clear();
    size_t t = 0;
    for (const char* p = tmpl; *p;) {
        if (p[0] == '{' && std::isdigit(static_cast<unsigned char>(p[1])) && p[2] == '}') {
            // Slots are numbered from one in the template and from zero in the vector, so {1}
            // becomes values[0] and {2} becomes values[1].
            size_t slot = static_cast<size_t>(p[1] - '1');
            // Reading is greedy, so the template character after a slot must not be a slot
            // character itself, or the name would swallow it. In the templates above a slot is
            // followed by a quote, a comma or the end.
            size_t b = t;
            while (t < text.size() && slot_char(text[t])) ++t;
            std::string v(text.substr(b, t - b));
            // Rejects an empty slot, an overlong name, or one starting with a digit or a dollar
            // sign.
            if (!slot_value(v)) return false;
            if (values.size() <= slot) values.resize(slot + 1);
            // An empty string means the slot has not been seen yet, which is unambiguous because
            // an accepted value is never empty.
            if (!values[slot].empty() && values[slot] != v) return false;
            values[slot] = v;
            p += 3;
            continue;
        }
        if (t >= text.size() || text[t] != *p) return false;
        ++t;
        ++p;
    }
    // Leftover text means no match. This keeps kProcColumns from claiming "sp_sproc_columns p,
    // dbo": the slot takes p, the template ends, and the comma remains, so kProcColumnsOf gets its
    // turn.
    return t == text.size();
}

// Starts from a zeroed structure, so members not set below are zero. A name too long for the field
// is cut, and namelen is measured afterwards to agree with what was stored.
CS_DATAFMT column(const char* name, CS_INT datatype, CS_INT maxlength) {
    CS_DATAFMT f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.namelen = static_cast<CS_INT>(std::strlen(f.name));
    f.datatype = datatype;
    f.maxlength = maxlength;
    f.precision = datatype == CS_INT_TYPE ? 10 : 0;
    f.status = CS_CANBENULL;
    f.count = 1;
    return f;
}

// Runs a native query with text parameters; every value as text.
bool run(sqlengine::Connection& conn, const std::string& sql, const std::vector<std::string>& params, Rows& rows,
         std::string& error) {
    // The first failure copies the engine's message into error and returns false. Rows read before
    // a failing step stay in rows.
    sqlengine::Error err;
    auto st = conn.prepare(sql, err);
    if (!st) {
        error = err.message;
        return false;
    }
    std::vector<sqlengine::Param> ps;
    // The order of params has to follow the placeholder numbers in the SQL, with the first entry
    // for $1 or ?1.
    for (const std::string& v : params) {
        sqlengine::Param p;
        p.type = sqlengine::Param::Type::text;
        p.text = v;
        ps.push_back(p);
    }
    if (!st->execute(ps, false, err)) {
        error = err.message;
        return false;
    }
    int n = st->column_count();
    for (;;) {
        // A negative result is an error, zero is the end of the rows, and a positive one means a
        // row is ready.
        int r = st->step(err);
        if (r < 0) {
            error = err.message;
            return false;
        }
        if (r == 0) break;
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < n; ++i) {
            // SQL null becomes an empty optional, which keeps it distinct from an empty string.
            // Text is copied into the row so that it outlives the next step.
            if (st->type(i) == sqlengine::ValueType::null) row.emplace_back(std::nullopt);
            else row.emplace_back(std::string(st->text(i)));
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// Each helper branches on this test; a kind other than PostgreSQL gets the SQLite dialect.
bool pg(const sqlengine::Connection& c) { return c.kind() == sqlengine::Kind::postgresql; }

// "pg_*", the standard schemas and the dictionary views are not the users'.
const char* kPgUserSchemas =
    "n.nspname NOT IN ('pg_catalog', 'information_schema', 'vexo_dict') AND n.nspname NOT LIKE 'pg\\_%'";

// Replaces the column list with a single text column, as the table, column and join statements
// return one concatenated string per row.
void one_text_column(Answer& out, const char* name) { out.columns = {column(name, CS_CHAR_TYPE, 512)}; }

bool tables(sqlengine::Connection& c, Id id, Answer& out, std::string& error) {
    std::string sql;
    if (pg(c)) {
        // Ends in AND, so each case that uses it must add a condition directly after it.
        const std::string from =
            " FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind IN ('r', 'v', 'm', "
            "'p', 'f') AND ";
        switch (id) {
        case Id::tables_own:
            sql = "SELECT n.nspname || '.' || c.relname" + from + kPgUserSchemas +
                  " AND has_table_privilege(c.oid, 'SELECT') ORDER BY c.relname, n.nspname";
            break;
        case Id::tables_all:
            sql = "SELECT n.nspname || '.' || c.relname" + from + kPgUserSchemas + " ORDER BY c.relname, n.nspname";
            break;
        case Id::tables_system:
            sql = "SELECT n.nspname || '.' || c.relname" + from +
                  "n.nspname = 'pg_catalog' AND has_table_privilege(c.oid, 'SELECT') ORDER BY c.relname";
            break;
        // Reached for temp_tables, the one remaining id that answer() passes in. A session without
        // temporary tables has no temporary schema, so the query then returns no rows.
        default:
            sql = "SELECT 'tempdb.' || current_user || '.' || c.relname FROM pg_class c "
                  "WHERE c.relnamespace = pg_my_temp_schema() AND c.relkind IN ('r', 'v') ORDER BY c.relname";
            break;
        }
    } else {
        switch (id) {
        // SQLite has no users or grants, so the user's own tables and all tables are the same
        // list, with dbo as the owner.
        case Id::tables_own:
        case Id::tables_all:
            // The underscore is a LIKE wildcard and SQLite has no default escape character, so
            // ESCAPE is needed to exclude only names that begin with sqlite_ literally.
            sql = "SELECT 'dbo.' || name FROM main.sqlite_schema WHERE type IN ('table', 'view') "
                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";
            break;
        case Id::tables_system:
            // The schema table does not list itself, so its name is added by hand.
            sql = "SELECT 'dbo.' || name FROM (SELECT 'sqlite_schema' AS name UNION ALL SELECT name FROM "
                  "main.sqlite_schema WHERE type = 'table' AND name LIKE 'sqlite\\_%' ESCAPE '\\') ORDER BY name";
            break;
        default:
            sql = "SELECT 'tempdb.dbo.' || name FROM temp.sqlite_schema WHERE type IN ('table', 'view') "
                  "ORDER BY name";
            break;
        }
    }
    one_text_column(out, "name");
    return run(c, sql, {}, out.rows, error);
}

// Works in two steps: fetch name and declared type from the engine into named, then turn each pair
// into the name and number string. An unknown table is not an error; it gives the heading and no
// rows.
bool columns(sqlengine::Connection& c, Id id, const std::vector<std::string>& v, Answer& out, std::string& error) {
    bool temp = id == Id::temp_columns || id == Id::temp_columns_of;
    bool owned = id == Id::columns_of || id == Id::temp_columns_of;
    Rows named;  // name, declared type
    if (pg(c)) {
        std::string sql =
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON "
            "c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE a.attnum > 0 AND NOT "
            "a.attisdropped AND c.relkind IN ('r', 'v', 'm', 'p', 'f') AND c.relname = $1 AND ";
        // For a temporary table the session's own temporary schema decides and the owner in the
        // statement is ignored. Without an owner, the table found through the search path is used.
        if (temp) sql += "c.relnamespace = pg_my_temp_schema()";
        else if (owned) sql += "n.nspname = $2";
        else sql += "pg_table_is_visible(c.oid)";
        sql += " ORDER BY a.attnum";
        std::vector<std::string> ps = {v[0]};
        // Must agree with the branch that wrote $2, or the number of parameters would not fit the
        // SQL.
        if (owned && !temp) ps.push_back(v[1]);
        if (!run(c, sql, ps, named, error)) return false;
    } else if (!owned || temp || sybsql::identifier(v[1])) {
        // SQLite has no owners, so dbo stands for its main schema. A statement without an owner,
        // or one for a temporary table, passes without a check.
        bool dbo = !owned || temp;
        if (owned && !temp) {
            std::string o = v[1];
            for (char& ch : o) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // The comparison ignores case, so DBO works too. Any other owner leaves named empty,
            // and the answer is a success without rows.
            dbo = o == "dbo";
        }
        if (dbo) {
            std::string sql = std::string("SELECT name, type FROM pragma_table_info(?1, '") +
                              (temp ? "temp" : "main") + "') ORDER BY cid";
            if (!run(c, sql, {v[0]}, named, error)) return false;
        }
    }
    one_text_column(out, "name");
    for (const auto& r : named) {
        sqlengine::ColumnMeta m;
        m.name = r[0].value_or("");
        m.declared = r[1].value_or("");
        // SQLite allows a column without a declared type; it is treated as text.
        if (m.declared.empty()) m.declared = "TEXT";
        char code[8];
        // Pads on the left-aligned side to five characters like convert(char(5), ...) in the
        // template. Code 56 becomes "56" and three spaces, so a column id gives "id 56" followed
        // by three spaces. The buffer has room for five characters and the terminator.
        std::snprintf(code, sizeof code, "%-5d", column_type_code(sybsql::describe_column(m)));
        out.rows.push_back({m.name + " " + code});
    }
    return true;
}

// Returns strings of the form parent.column = child.column, whichever of the two names was given
// first. Only the first column of a multi-column key appears, as in the template, which reads
// refkey1 and fokey1.
bool joins(sqlengine::Connection& c, const std::vector<std::string>& v, Answer& out, std::string& error) {
    std::string sql;
    if (pg(c)) {
        sql = "SELECT rt.relname || '.' || ra.attname || ' = ' || t.relname || '.' || a.attname FROM pg_constraint k "
              "JOIN pg_class t ON t.oid = k.conrelid JOIN pg_class rt ON rt.oid = k.confrelid "
              "JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1] "
              "JOIN pg_attribute ra ON ra.attrelid = k.confrelid AND ra.attnum = k.confkey[1] "
              "WHERE k.contype = 'f' AND ((rt.relname = $1 AND t.relname = $2) OR (rt.relname = $2 AND "
              "t.relname = $1)) ORDER BY k.conname";
    } else {
        // A SQLite foreign key may name just the parent table, leaving "to" null; the parent's
        // first primary key column is then used. The condition seq = 0 picks the first column of
        // each key, and NOCASE follows SQLite's case-insensitive table names.
        sql = "SELECT f.\"table\" || '.' || coalesce(f.\"to\", (SELECT p.name FROM pragma_table_info(f.\"table\") p "
              "WHERE p.pk = 1)) || ' = ' || t.name || '.' || f.\"from\" FROM main.sqlite_schema t, "
              "pragma_foreign_key_list(t.name) f WHERE t.type = 'table' AND f.seq = 0 AND "
              "((f.\"table\" = ?1 COLLATE NOCASE AND t.name = ?2 COLLATE NOCASE) OR "
              "(f.\"table\" = ?2 COLLATE NOCASE AND t.name = ?1 COLLATE NOCASE)) ORDER BY t.name, f.id";
    }
    one_text_column(out, "join");
    return run(c, sql, {v[0], v[1]}, out.rows, error);
}

bool procedures(sqlengine::Connection& c, Id id, const std::vector<std::string>& v, Answer& out,
                std::string& error) {
    // These seven columns must stay in step with the seven expressions in the select list below,
    // since rows are filled by position.
    out.columns = {column("procedure_qualifier", CS_CHAR_TYPE, 256), column("procedure_owner", CS_CHAR_TYPE, 256),
                   column("procedure_name", CS_CHAR_TYPE, 256),      column("num_input_params", CS_INT_TYPE, 4),
                   column("num_output_params", CS_INT_TYPE, 4),      column("num_result_sets", CS_INT_TYPE, 4),
                   column("remarks", CS_CHAR_TYPE, 256)};
    out.procedure = true;
    // SQLite has no stored procedures, so the answer is a success with headings and no rows.
    if (!pg(c)) return true;
    std::string sql = std::string(
                          "SELECT current_database(), n.nspname, p.proname || ';1', p.pronargs, 0, 0, NULL FROM "
                          "pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE p.prokind IN ('f', 'p') AND ") +
                      kPgUserSchemas;
    std::vector<std::string> ps;
    if (id == Id::procedures_of) {
        sql += " AND n.nspname = $1";
        ps.push_back(v[0]);
    }
    // Sorts by position: schema, then procedure name.
    sql += " ORDER BY 2, 3";
    return run(c, sql, ps, out.rows, error);
}

struct OdbcType {
    const char* pg;  // information_schema data_type
    // Besides being reported, this steers the size rules in proc_columns(), where 2 selects the
    // numeric rule and -1 the text size.
    int code;
    const char* name;
    int precision, length;  // 0: from the declaration
};

// Looked up by exact spelling of the type name. Both timestamp forms and date are reported as
// datetime; a type not listed here is reported as varchar through kOther.
constexpr OdbcType kOdbcTypes[] = {
    {"integer", 4, "int", 10, 4},
    {"smallint", 5, "smallint", 5, 2},
    {"bigint", -5, "bigint", 19, 8},
    {"numeric", 2, "numeric", 0, 0},
    {"real", 7, "real", 7, 4},
    {"double precision", 8, "float", 15, 8},
    {"money", 3, "money", 19, 8},
    {"character varying", 12, "varchar", 0, 0},
    {"character", 1, "char", 0, 0},
    {"text", -1, "text", 0, 0},
    {"date", 9, "datetime", 23, 8},
    {"timestamp without time zone", 11, "datetime", 23, 8},
    {"timestamp with time zone", 11, "datetime", 23, 8},
    {"boolean", -7, "bit", 1, 1},
};

// Reports one row per parameter, so a routine without parameters contributes none. Rows from the
// information schema are read first and then reshaped into the twenty columns declared here.
bool proc_columns(sqlengine::Connection& c, Id id, const std::vector<std::string>& v, Answer& out,
                  std::string& error) {
    static const char* const kNames[] = {
        "procedure_qualifier", "procedure_owner", "procedure_name", "column_name",       "column_type",
        "data_type",           "type_name",       "precision",      "length",            "scale",
        "radix",               "nullable",        "remarks",        "column_def",        "sql_data_type",
        "sql_datetime_sub",    "char_octet_length", "is_nullable",  "mode",              "ordinal_position"};
    // Runs parallel to kNames: true makes the column an integer of length 4, false a character
    // column of 256. Both arrays, the loop bound and the row built at the end must change
    // together.
    static const bool kNumber[] = {false, false, false, false, true, true, false, true, true, true,
                                   true,  true,  false, false, true, true, true,  false, false, true};
    for (int i = 0; i < 20; ++i)
        out.columns.push_back(column(kNames[i], kNumber[i] ? CS_INT_TYPE : CS_CHAR_TYPE, kNumber[i] ? 4 : 256));
    out.procedure = true;
    if (!pg(c)) return true;
    std::string sql =
        "SELECT r.routine_catalog, r.routine_schema, r.routine_name, p.parameter_name, p.parameter_mode, "
        "p.data_type, p.character_maximum_length, p.numeric_precision, p.numeric_scale, p.ordinal_position "
        "FROM information_schema.routines r JOIN information_schema.parameters p ON p.specific_schema = "
        "r.specific_schema AND p.specific_name = r.specific_name WHERE lower(r.routine_name) = lower($1)";
    // Routine and schema names are compared in lower case on both sides here, unlike the table
    // names in columns() and joins() on PostgreSQL.
    std::vector<std::string> ps = {v[0]};
    if (id == Id::proc_columns_of) {
        sql += " AND lower(r.routine_schema) = lower($2)";
        ps.push_back(v[1]);
    } else {
        sql += " AND r.routine_schema NOT IN ('pg_catalog', 'information_schema')";
    }
    // Overloads share a routine name but not a specific name, so this keeps the parameters of each
    // one together and in order.
    sql += " ORDER BY r.specific_name, p.ordinal_position";
    Rows rows;
    if (!run(c, sql, ps, rows, error)) return false;
    for (const auto& r : rows) {
        std::string dt = r[5].value_or("");
        const OdbcType* t = nullptr;
        for (const OdbcType& o : kOdbcTypes)
            if (dt == o.pg) t = &o;
        static const OdbcType kOther = {"", 12, "varchar", 0, 0};
        if (!t) t = &kOther;
        int charlen = r[6] ? std::atoi(r[6]->c_str()) : 0;
        int prec = t->precision, len = t->length, scale = 0;
        // Numeric takes its size from the declaration. Precision 10 and scale 2 give length 12;
        // with no declared precision the result is 38, scale 0 and length 40.
        if (t->code == 2) {
            prec = r[7] ? std::atoi(r[7]->c_str()) : 38;
            scale = r[8] ? std::atoi(r[8]->c_str()) : 0;
            len = prec + 2;
        } else if (prec == 0) {
            prec = len = charlen > 0 ? charlen : (t->code == -1 ? sybsql::kTextSize : 255);
        }
        std::string mode = r[4].value_or("IN");
        int kind = mode == "IN" ? 1 : mode == "INOUT" ? 2 : 4;
        // An unnamed parameter is called after its position, so the second one becomes @p2.
        std::string name = r[3] ? "@" + *r[3] : "@p" + r[9].value_or("");
        // Values go in as text even for integer columns, in the order of kNames. The type code and
        // the length each appear twice because two columns report them.
        out.rows.push_back({r[0], r[1], r[2], name, std::to_string(kind), std::to_string(t->code), std::string(t->name),
                            std::to_string(prec), std::to_string(len), std::to_string(scale), std::string("10"),
                            std::string("1"), std::nullopt, std::nullopt, std::to_string(t->code), std::nullopt,
                            std::to_string(len), std::string("YES"), mode, r[9]});
    }
    return true;
}

}  // namespace

// Accepts 1 to 255 slot characters, not starting with a digit or a dollar sign. Names such as
// #work and @id pass. Since quotes and spaces are refused, a name cannot end the quoted string it
// is placed in by fill().
bool slot_value(std::string_view value) {
    if (value.empty() || value.size() > 255) return false;
    if (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '$') return false;
    for (char c : value)
        if (!slot_char(c)) return false;
    return true;
}

// Builds the statement text for a template, for example "sp_sproc_columns p, dbo" from
// kProcColumnsOf with p and dbo. Returns false and leaves out untouched if a slot has no value, a
// value is unacceptable, or there are more values than slots.
bool fill(const char* tmpl, const std::vector<std::string>& values, std::string& out) {
    std::string text;
    size_t used = 0;
    for (const char* p = tmpl; *p;) {
        if (p[0] == '{' && std::isdigit(static_cast<unsigned char>(p[1])) && p[2] == '}') {
            size_t slot = static_cast<size_t>(p[1] - '1');
            if (slot >= values.size() || !slot_value(values[slot])) return false;
            text += values[slot];
            // Tracks the highest slot rather than counting occurrences, so kJoins, where each slot
            // occurs twice, still needs just two values.
            used = std::max(used, slot + 1);
            p += 3;
            continue;
        }
        text += *p++;
    }
    if (used != values.size()) return false;
    out = text;
    return true;
}

// Gives the type number that columns() prints after a name. A datatype without its own case, such
// as CS_CHAR_TYPE, yields 39.
int column_type_code(const CS_DATAFMT& f) {
    switch (f.datatype) {
    case CS_INT_TYPE:
        return 56;
    case CS_SMALLINT_TYPE:
        return 52;
    case CS_TINYINT_TYPE:
        return 48;
    case CS_NUMERIC_TYPE:
        return 63;
    case CS_DECIMAL_TYPE:
        return 55;
    case CS_FLOAT_TYPE:
        return 62;
    case CS_REAL_TYPE:
        return 59;
    case CS_MONEY_TYPE:
        return 60;
    case CS_MONEY4_TYPE:
        return 122;
    case CS_DATETIME_TYPE:
        return 61;
    case CS_DATETIME4_TYPE:
        return 58;
    case CS_BIT_TYPE:
        return 50;
    case CS_TEXT_TYPE:
        return 35;
    case CS_IMAGE_TYPE:
        return 34;
    default:
        return 39;
    }
}

// Returns true when the statement was recognised, even if the native query then failed, so the
// caller has to look at error as well. False means no template matched, and out and error are left
// as they were.
bool answer(sqlengine::Connection& conn, std::string_view statement, Answer& out, std::string& error) {
    std::vector<std::string> v;
    const Entry* hit = nullptr;
    for (const Entry& e : kRegistry) {
        // The first full match wins, and v then holds that template's names. The helpers can index
        // v without a size check because a match implies that each slot was filled.
        if (match(*e.tmpl, statement, v)) {
            hit = &e;
            break;
        }
    }
    if (!hit) return false;
    // Clears what an earlier statement may have left, since the helpers append rows and do not
    // empty them first.
    out = Answer{};
    error.clear();
    switch (hit->id) {
    case Id::user_name:
        out.columns = {column("user_name", CS_CHAR_TYPE, 256)};
        if (pg(conn)) {
            run(conn, "SELECT CAST(current_user AS text)", {}, out.rows, error);
        } else {
            // Agrees with the owner that tables() and columns() use for SQLite.
            out.rows.push_back({std::string("dbo")});
        }
        break;
    case Id::procedures:
    case Id::procedures_of:
        procedures(conn, hit->id, v, out, error);
        break;
    case Id::proc_columns:
    case Id::proc_columns_of:
        proc_columns(conn, hit->id, v, out, error);
        break;
    case Id::tables_own:
    case Id::tables_system:
    case Id::tables_all:
    case Id::temp_tables:
        tables(conn, hit->id, out, error);
        break;
    case Id::columns:
    case Id::columns_of:
    case Id::temp_columns:
    case Id::temp_columns_of:
        columns(conn, hit->id, v, out, error);
        break;
    case Id::joins:
        joins(conn, v, out, error);
        break;
    }
    return true;
}

}  // namespace sybcat
