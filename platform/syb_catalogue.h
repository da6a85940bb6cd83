// The catalogue statements of the Client-Library calls: the system
// procedures and system-table queries the report server and the connector
// send, recognised in one registry by their exact text (with identifier
// slots "{1}", "{2}") and answered natively on each backend. Any other text
// is not a catalogue statement and runs as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctlib.h"
#include "sql_engine.h"

namespace sybcat {

// Statement templates. Callers fill the slots with fill().
//   select user_name()                         -> user_name: the current database user
extern const char* const kUserName;
//   sp_stored_procedures [ '%', '{1}' ]        -> procedure_qualifier, procedure_owner,
//                                                 procedure_name ("name;1"), num_input_params,
//                                                 num_output_params, num_result_sets, remarks
//                                                 (of owner {1}); then a status result
extern const char* const kProcedures;
extern const char* const kProceduresOf;
//   sp_sproc_columns {1} [, {2}]               -> 20 columns per parameter of procedure {1}
//                                                 (owner {2}): 4 column_name ("@name"), 5 column_type
//                                                 (1 in, 2 in-out, 4 out), 6 data_type (ODBC code),
//                                                 7 type_name, 8 precision, 9 length, 10 scale,
//                                                 20 ordinal_position; then a status result
extern const char* const kProcColumns;
extern const char* const kProcColumnsOf;
//   one column "owner.name" of tables and views, ordered by name:
extern const char* const kTablesOwn;     // readable by the current user (own, public, granted)
extern const char* const kTablesSystem;  // system tables readable by the current user
extern const char* const kTablesAll;     // every table and view
extern const char* const kTempTables;    // "tempdb.owner.name" of the temporary database
//   one column "name type" (the type as the system table's five-character code) per column of
//   table {1} (of owner {2}), in column order; the temporary database's for kTempColumns*:
extern const char* const kColumns;
extern const char* const kColumnsOf;
extern const char* const kTempColumns;
extern const char* const kTempColumnsOf;
//   one column "reftable.refcolumn = table.column": the first key column pair of every foreign
//   key between tables {1} and {2}, either direction:
extern const char* const kJoins;

// True for a slot value: a plain name (letters, digits, "_", "$", "#", "@",
// not beginning with a digit or "$") of 1 to 255 characters.
bool slot_value(std::string_view value);

// The template with "{1}", "{2}" replaced. False (out unchanged) when a
// value is not a slot value or the count does not match.
bool fill(const char* tmpl, const std::vector<std::string>& values, std::string& out);

// The type code of the system table of columns for a described column.
int column_type_code(const CS_DATAFMT& column);

// A native answer: described columns and rows of texts.
struct Answer {
    std::vector<CS_DATAFMT> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    bool procedure = false;  // a status result follows the rows
};

// Answers `statement` when it is a catalogue statement: true with `out`
// filled, or true with `error` set when the backend failed; false when the
// text is not one.
bool answer(sqlengine::Connection& conn, std::string_view statement, Answer& out, std::string& error);

}  // namespace sybcat
