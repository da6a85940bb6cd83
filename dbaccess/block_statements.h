// Statement building of the "updins=" block: record splitting and the
// INSERT and UPDATE texts built from one record.
//
// Names and values come from the host, so the statements are built safely:
// table and column names must be identifiers (optionally "owner.name"); a
// value for a quoted column is one SQL string literal with every "'"
// doubled; a value for a bare column (a counter or code column, see
// `is_bare_column`) goes in bare only when it is a numeric literal. A value
// equal to the null text is NULL. Nothing a value holds can end the literal
// or add a statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace conn {

constexpr char kRecordSeparator = '\x7f';
constexpr char kFieldSeparator = '\x0b';
constexpr size_t kMaxRecords = 256;
constexpr size_t kMaxHeadFields = 256;
constexpr size_t kMaxValues = 1024;

// Drops the text's last character when it is `c`.
void remove_separator(std::string& text, char c);
// Splits at each `sep` into at most `max` items; text after the separator
// that ends the last item taken is dropped. Always at least one item.
std::vector<std::string> get_list(std::string_view text, size_t max, char sep);

bool is_bare_column(std::string_view column);
// An identifier: a letter or "_", then letters, digits, "_" or "$"; with
// `qualified`, optionally preceded by an owner identifier and ".".
bool is_sql_name(std::string_view name, bool qualified);
// An unsigned or signed decimal number, optionally with fraction and exponent.
bool is_numeric_literal(std::string_view text);

// The statements of one record, or the reason it cannot be built.
struct RecordStatements {
    enum Outcome { kOk, kBlockFail, kDataError } outcome = kOk;
    std::string message;  // reply of a data error ("Error: ...\n"); empty for a silent failure
    std::vector<std::string> statements;
};

// Builds the statements of an insert ("*I") or update ("*U") record.
// `first_field` is the first field of the block's first record, named by
// the update record's value-count message.
RecordStatements build_record_statements(const std::string& record, const std::string& null_text,
                                         const std::string& first_field);

// The first field of a record as the block splits it: the head's first
// field for an insert or update record that has a ";", else the whole record.
std::string record_first_field(const std::string& record);

}  // namespace conn
