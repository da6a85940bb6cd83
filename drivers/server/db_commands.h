// The dictionary, value-list, saved-SQL and list commands of the command
// interpreter, reached through the interpreter's service names.
#pragma once

#include <string_view>

struct RunContext;

// Answers the trimmed command `line` when `service` (the operation the
// interpreter's keyword table names for it) is one of this subsystem's:
// process_tables, process_procedures, process_column, process_parameter,
// get_join_list, get_data_list, get_data_value, write_sql, read_sql,
// getdbfun, getpagercfg. True when it answered (the call then ends; a
// failure was printed); false when the service is none of them.
bool run_db_command(RunContext* ctx, std::string_view line, const char* service);

// "temptab=" statement|~name[|~]: run parameters are substituted in
// parameterized and drill blocks and when the statement holds "&"; then the
// table is created. No reply: a failure stays pending for the block end.
int temptab_command(RunContext* ctx, std::string_view value);

// "sql=" outside a block: the current-user macros are replaced and the
// statement's first column is answered as a value list. 0 or -1.
int sql_command(RunContext* ctx, std::string_view value);
