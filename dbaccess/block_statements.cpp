/*
 * Turns one insert or update record into SQL texts without running them. The record's
 * two-character mark selects the builder, which cuts the record at its first ";", splits both
 * halves into fields, checks the names and then renders the values row by row, each row as wide as
 * the column list. Nothing is kept between calls. A failure returns an outcome with no statements,
 * so the caller gets either all the statements of a record or none.
 */
#include "block_statements.h"

#include "sql_text.h"
#include "text_basics.h"

#include <cstdlib>

namespace conn {

namespace {

constexpr const char* kInsertDataError = "Error: updins: Data error\n";

// Plain ASCII ranges, so the answer does not change with the locale as isalpha's can.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier(std::string_view s) {
    if (s.empty() || !(is_letter(s[0]) || s[0] == '_')) return false;
    for (char c : s)
        if (!(is_letter(c) || is_digit(c) || c == '_' || c == '$')) return false;
    return true;
}

// One value as it stands in a statement; false when a bare column's value
// is not a number.
bool render_value(const std::string& column, const std::string& value, const std::string& null_text,
                  std::string& out) {
    // Tested before the column kind, so that a bare column can be NULL too; the null text would
    // otherwise have to pass as a number.
    if (value == null_text) {
        out = "NULL";
        return true;
    }
    if (is_bare_column(column)) {
        if (!is_numeric_literal(value)) return false;
        out = value;
        return true;
    }
    out.clear();
    out.reserve(value.size() + 2);
    out += '\'';
    // O'Brien becomes 'O''Brien'.
    for (char c : value) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return true;
}

// For an insert the head is mark and table, then columns; for an update the key count stands
// between them. The values run on row after row with no mark between rows.
struct Record {
    std::vector<std::string> head;    // fields of the head
    std::vector<std::string> values;  // values of the value part
};

// Only the first ";" divides the record, so values may contain more of them. One trailing
// separator is dropped from each half, as it would otherwise add an empty item and upset the count
// of values per row. Both lists have at least one item, so head[0] exists.
Record split_record(const std::string& record, size_t semicolon) {
    Record r;
    std::string head = record.substr(0, semicolon);
    std::string values = record.substr(semicolon + 1);
    remove_separator(head, kFieldSeparator);
    r.head = get_list(head, kMaxHeadFields, kFieldSeparator);
    remove_separator(values, kFieldSeparator);
    r.values = get_list(values, kMaxValues, kFieldSeparator);
    return r;
}

bool names_valid(const std::string& table, const std::vector<std::string>& columns) {
    if (!is_sql_name(table, true)) return false;
    for (const auto& c : columns)
        if (!is_sql_name(c, true)) return false;
    return true;
}

RecordStatements fail(RecordStatements::Outcome outcome, std::string message = {}) {
    RecordStatements r;
    r.outcome = outcome;
    r.message = std::move(message);
    return r;
}

RecordStatements build_insert(const std::string& record, const std::string& null_text) {
    size_t semicolon = record.find(';');
    if (semicolon == std::string::npos) return fail(RecordStatements::kBlockFail);
    Record r = split_record(record, semicolon);
    // Skips the "*I" that the dispatcher has already matched.
    std::string table = r.head[0].substr(2);
    std::vector<std::string> columns(r.head.begin() + 1, r.head.end());
    // An empty column list must be refused before the remainder below, which would divide by zero.
    if (columns.empty() || !names_valid(table, columns))
        return fail(RecordStatements::kDataError, kInsertDataError);
    // Only whole rows are accepted: with 2 columns, 4 values make two rows and 5 are refused.
    if (r.values.size() % columns.size() != 0) return fail(RecordStatements::kDataError, kInsertDataError);

    std::string prefix = "INSERT INTO " + table + " (" + columns[0];
    for (size_t i = 1; i < columns.size(); ++i) prefix += "," + columns[i];
    prefix += ") VALUES (";

    RecordStatements out;
    std::string rendered;
    for (size_t row = 0; row < r.values.size(); row += columns.size()) {
        std::string sql = prefix;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!render_value(columns[i], r.values[row + i], null_text, rendered))
                return fail(RecordStatements::kDataError, kInsertDataError);
            if (i) sql += ',';
            sql += rendered;
        }
        sql += ')';
        out.statements.push_back(std::move(sql));
    }
    return out;
}

// The leading columns, as many as the key count says, form the WHERE list and the rest the SET
// list. Table EMP with key count 1, columns ID and NAME, and values 7 and Ann gives UPDATE EMP SET
// NAME='Ann' WHERE ID=7.
RecordStatements build_update(const std::string& record, const std::string& null_text,
                              const std::string& first_field) {
    size_t semicolon = record.find(';');
    if (semicolon == std::string::npos) return fail(RecordStatements::kDataError, kInsertDataError);
    Record r = split_record(record, semicolon);
    // Without a second field there is no key count to read, and head[1] would be out of range.
    if (r.head.size() < 2) return fail(RecordStatements::kBlockFail);
    // Names the first field of the whole block, which may belong to a different record from the
    // one that fails.
    const std::string update_error = "Error: Data Error: " + first_field + "\n";
    std::string table = r.head[0].substr(2);
    long long keys = read_long(r.head[1]);
    std::vector<std::string> columns(r.head.begin() + 2, r.head.end());
    if (columns.empty() || !names_valid(table, columns)) return fail(RecordStatements::kDataError, update_error);
    if (r.values.size() % columns.size() != 0) return fail(RecordStatements::kDataError, update_error);

    RecordStatements out;
    std::string rendered;
    for (size_t row = 0; row < r.values.size(); row += columns.size()) {
        std::string set_list, where_list;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!render_value(columns[i], r.values[row + i], null_text, rendered))
                return fail(RecordStatements::kDataError, update_error);
            // Counted from 1 to compare with the key count.
            long position = static_cast<long>(i) + 1;
            if (position <= keys) {
                if (!where_list.empty()) where_list += " AND ";
                where_list += columns[i] + "=" + rendered;
            } else {
                if (!set_list.empty()) set_list += ",";
                set_list += columns[i] + "=" + rendered;
            }
        }
        // An empty SET or WHERE list (a key count out of range) leaves a
        // statement the database refuses, never an update of every row.
        out.statements.push_back("UPDATE " + table + " SET " + set_list + " WHERE " + where_list);
    }
    return out;
}

}  // namespace

// Takes off one character at most; a second trailing separator stays and yields an empty last
// item.
void remove_separator(std::string& text, char c) {
    if (!text.empty() && text.back() == c) text.pop_back();
}

std::vector<std::string> get_list(std::string_view text, size_t max, char sep) {
    std::vector<std::string_view> items = split_view(text, std::string_view(&sep, 1), max);
    // Copies the pieces, because the views point into the caller's text and would not outlive it.
    return std::vector<std::string>(items.begin(), items.end());
}

// The match is exact and by case: "ID" and any name ending in "_" are bare, while "id" and "T.ID"
// are quoted.
bool is_bare_column(std::string_view column) {
    static constexpr std::string_view kBare[] = {"ID",     "CID",   "PID",      "STATE",  "NUM_LOGON_FAIL",
                                                 "MAX_LOGON_FAIL", "INSTID", "SEQUENCE", "SEQINCR"};
    for (auto b : kBare)
        if (column == b) return true;
    return !column.empty() && column.back() == '_';
}

// Only the first dot splits the name. In "A.B.C" the second part is "B.C", which fails as an
// identifier.
bool is_sql_name(std::string_view name, bool qualified) {
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return is_identifier(name);
    return qualified && is_identifier(name.substr(0, dot)) && is_identifier(name.substr(dot + 1));
}

bool is_numeric_literal(std::string_view s) {
    size_t n = sqltext::numeric_literal_length(s);
    // The number must fill the whole text, so trailing characters refuse it. The test for 0 keeps
    // empty text from passing as a match of equal lengths.
    return n != 0 && n == s.size();
}

std::string record_first_field(const std::string& record) {
    if (record.rfind("*I", 0) == 0 || record.rfind("*U", 0) == 0) {
        size_t semicolon = record.find(';');
        if (semicolon != std::string::npos) {
            std::string head = record.substr(0, semicolon);
            // The mark stays on: a head starting with "*UEMP" gives "*UEMP", not "EMP".
            return get_list(head, 1, kFieldSeparator)[0];
        }
    }
    return record;
}

// Whatever does not start with "*I" is built as an update, so the caller must pass only "*I" and
// "*U" records. The builders cut two characters off the first field, and substr would throw on a
// shorter one.
RecordStatements build_record_statements(const std::string& record, const std::string& null_text,
                                         const std::string& first_field) {
    if (record.rfind("*I", 0) == 0) return build_insert(record, null_text);
    return build_update(record, null_text, first_field);
}

}  // namespace conn
