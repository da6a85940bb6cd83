// Dictionary listings, value lists and join conditions of the report
// connection: the catalogue commands of the command interpreter and the HTML
// selection list of the parameter forms.
//
// Every listing is printed as its reply on standard output, flushed slice by
// slice: items ending in ";" with no line end between slices and one line
// end at the end. A database failure prints "Error: " and the database
// message (get_errmsg) as the end of the reply, leaves the error flag set and
// returns -1; slices already printed stay printed. Request values reach the
// database only as bound values or, where a name must stand in the text, as
// checked identifiers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class OutputStream;
struct RunContext;

// Longest value a value list or selection list carries (longer ones are cut).
constexpr int kValueWidth = 256;
// Rows per fetch of name listings and of value lists.
constexpr int kNameBatch = 500;
constexpr int kValueBatch = 200;
// Most values of an HTML selection list.
constexpr int kSelectListMax = 1000;

// --- catalogue commands (the entry of each listing)

// "user-table" (command code 4: "%s;" names), "system-table" (5) and
// "all-table" (6: "%s.%s;" owner and name). The table lookup file may answer
// instead. Without an open report connection prints "Error: Not yet
// connected\n" and returns -1.
int process_tables(RunContext* ctx);
// "user-spr" (code 111) and "all-spr" (code 110): procedures as "%s.%s;".
int process_procedures(RunContext* ctx);
// "describe=" [owner.]table: "%s %s;" column and type items (a column name
// with a blank in double quotes). The column lookup file may replace the
// query; with ORACLE_SYNONYM on, get_columns describes what the dictionary
// does not list. Returns 0, or -1 after a printed failure.
int process_column(RunContext* ctx, std::string_view argument);
// "describe-sp=" owner.[package.]procedure: "1;" and one
// "name|direction|type|precision|scale|length;" item per argument. Without
// "." prints "USER Name are supposed to be included.\n" and returns -1.
int process_parameter(RunContext* ctx, std::string_view argument);

// --- listings behind them

// Runs the query in ctx->sql and prints its one or two columns in the form
// of the listing kind (ctx->command_code: 4 names, 9 columns and types, any
// other owner and name), 500 rows per fetch. 0 or -1.
int get_table_col(RunContext* ctx);
// Runs the procedure query in ctx->sql: "user-spr" prints the database
// login (upper case, blanks removed) before each name, "all-spr" the owner
// column. 0 or -1.
int get_SP_name(RunContext* ctx);
// Columns of owner.table from the dictionary; when it lists none, the
// columns of a described "SELECT * FROM owner.table" (both identifiers, else
// the reply is "\n"). 0 or -1.
int get_columns(RunContext* ctx, const std::string& table, const std::string& owner);
#ifndef VEXO_SYBASE
// Runs the argument query in ctx->sql. Returns the number of arguments
// printed, or -1. Nothing at all is printed for a procedure without arguments.
int get_SP_arguments(RunContext* ctx);
#endif

// --- value lists

// "getdatalist=", "getparlist=": the distinct non-NULL values of
// [owner.]table.column, at most MAX_RETURN_ROWS. A reference that is not
// of that form, or whose parts are not identifiers, prints the SQ1271 text
// with the reference (no line end). ";\n" when there is no value. 0 or -1.
int get_data_list(RunContext* ctx, std::string_view column_reference);
// "sql=": the first column of a statement that passes the select-only guard
// (else the SQ1272 text, no line end), listed as get_data_list does. 0 or -1.
int get_data_value(RunContext* ctx, const std::string& statement);
// "getcmrparlist=" definition&parameter: the value list of the column that
// the parameter's entry in the definition names. Nothing is printed without
// "&"; a definition name that is not a plain file name, or a definition that
// fails its check or cannot be read, prints the error. 0 or -1.
int get_cmr_par_list(RunContext* ctx, std::string_view argument);

// One value item: the value and ";", or, when it holds ";" or a double
// quote, the value in double quotes with inner quotes doubled and ";".
std::string value_item(std::string_view value);

// Splits a column reference into owner (may be empty), table and column.
// False when the reference fits none of the forms or a part is not an
// identifier (letters, digits, "_", "$", "#", or a double-quoted name
// without an inner double quote).
bool split_column_reference(std::string_view reference, std::string& owner, std::string& table,
                            std::string& column);

// --- joins

// "getjoin=" first;second: one "%s = %s;\n" line per foreign-key column pair
// between the two tables (either direction), the first table's column on
// the left, then "\n". Without ";" the SQ0212 text through the error printer.
int getjoin_command(RunContext* ctx, std::string_view argument);
// Each side [owner.]table; a missing owner is the database login. 0 or -1.
int get_join_list(RunContext* ctx, const std::string& first, const std::string& second);

// --- HTML selection list of the parameter forms

// Writes a <SELECT> of the first column of `statement` (at most 1000 values,
// HTML-escaped) to `out`: nothing for no rows. A statement refused by the
// select-only guard prints the SQ1272 text, sets the error flag and returns
// -1; a database failure prints the error text and returns -1.
int build_select_list(RunContext* ctx, OutputStream* out, const std::string& statement, const std::string& label,
                      const std::string& field_name, int quote_flag, int multiple_flag, int other_flag,
                      int cell_only_flag);
// The HTML of that list for the values (at least one): the first selected.
std::string select_list_html(const std::vector<std::string>& values, const std::string& label,
                             const std::string& field_name, int quote_flag, int multiple_flag, int other_flag,
                             int cell_only_flag);
