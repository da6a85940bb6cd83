// Dictionary listings, value lists, joins, procedure blocks and selection
// lists of the Sybase build, answered from the server's catalogue.
//
// Every listing prints its reply on standard output: ";"-terminated items,
// lines of at most 500 items (100 for procedures), and cancels every
// pending result of the report connection at the end. A failed statement
// prints the listing's failure text with the error text; a failed bind its
// bind message. Names that stand in a statement (owners, tables, columns,
// procedures) must be plain names (letters, digits, "_", "$", "#") or
// double-quoted names without an inner quote; any other name runs nothing
// and prints the failure text with the name. The entries shared with the
// release-7 build (process_tables, process_column, get_data_list,
// execute_plsql_block, build_select_list, ...) are declared in db/.
#pragma once

#include <string>
#include <vector>

struct RunContext;

// Tables and views by kind: 4 the user's own, readable and granted ones, 5
// the system tables, 6 all; owner "." name items. Another kind prints SQ1206.
int get_tables(RunContext* ctx, int kind);
// The tables of the temporary database as "tempdb.owner.name" items.
int get_temp_tables(RunContext* ctx, int unused);
// The current database user into `name` ("" when none came).
int getUserName(RunContext* ctx, std::string& name);
// Procedure and owner: one ";name|-1|type|precision|scale|length" item per
// parameter after "1", then ";\n".
int get_SP_arguments(RunContext* ctx, const std::string& procedure, const std::string& owner);
// The parameter types of a procedure ("owner.name" or "name") by position:
// positions[k] and types[k] (ODBC codes; 2 for numeric and decimal without
// one). -1 when the statement failed or there are more than `count`.
int get_SP_param_datatype(RunContext* ctx, const std::string& procedure, int count, std::vector<int>& positions,
                          std::vector<int>& types);
// Columns of table "tempdb.[owner.]name" of the temporary database.
void get_temp_columns(RunContext* ctx, const char* table);
// The described columns of "select * from <table>" as "name type;" items;
// 0, or -1 when there is none.
int get_temp_columns_sybs(RunContext* ctx, const std::string& table, const std::string& owner);
