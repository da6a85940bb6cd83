// Stored-procedure blocks run before and after a report ("spblk=",
// "spblkpost="), temporary tables ("temptab=") and the "sql=" value list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct RunContext;

// A procedure call as the blocks accept it: one to three identifiers and an
// optional parenthesised list of arguments, each "&name", a number, a
// single-quoted literal (quotes doubled inside) or NULL.
struct ProcedureCall {
    std::vector<std::string> name;  // the identifiers as written
    std::string call;               // the call for the block, every "&name" written ":name"
};

// Parses `text` (one trailing ";" and surrounding white space already
// dropped). False for anything else: a ";", a comment, a second statement,
// an expression, an unterminated literal.
bool parse_procedure_call(std::string_view text, ProcedureCall& out);

// The type of one procedure argument as the binding needs it.
struct ArgumentType {
    std::string name;    // argument name, upper case
    std::string marker;  // "PL/SQL TABLE" for a table argument, else the type
    std::string type;    // the type (of the table's elements for a table)
    int scale = 0;       // NULL counts as 0
};

#ifndef VEXO_SYBASE
// Runs the argument-type query (bound values `binds`) and collects one entry
// per row. 0, or -1 with the error text set (get_errmsg).
int get_SP_param_datatype(RunContext* ctx, const std::string& query,
                          const std::vector<std::pair<std::string, std::string>>& binds,
                          std::vector<ArgumentType>& types);
#endif

// Runs the call as "BEGIN <call>; END;" on the report connection and commits.
// Kind 1 binds the pre-block parameter list (ctx->spblk_parameters), kind 2
// the post-block list, any other kind none; "&name" placeholders are bound by
// name with the types the dictionary gives for the arguments of those names
// (tables of up to 1024 elements). 0, or -1 with the error text pending and
// the error flag set: a call that is not a plain procedure call, a call
// without owner ("USER Name are supposed to be included.\n"), a value that
// cannot be converted, or a database failure (rolled back).
int execute_plsql_block(RunContext* ctx, const std::string& call_text, int kind);

// The text between the first "|~" and the next "|~" (or the end) into
// `name`; without "|~" `name` is left unchanged.
void get_temptab_name(RunContext* ctx, std::string& name, std::string_view text);

// Creates the temporary table `name` with `statement` unless the process
// already created it with exactly this statement; a table created with
// another statement is dropped first. The statement must begin with SELECT,
// CREATE, INSERT or WITH (VEXO-0990); with the select-only setting on, it
// must be one statement creating a temporary table or a table from a query,
// an INSERT or a query (VEXO-0994). 0, or -1 with the VEXO-0990, 0991, 0992
// or 0994 text pending and the error flag set. A failed creation forgets the
// table; a failed drop keeps the old statement.
int execute_temporary_table(RunContext* ctx, const char* statement, size_t length, const std::string& name);

// Runs the pending statements (ctx->temptab_statements, each
// "statement|~name") from the last to the first, removing each that ran;
// stops at the first failure and returns its result. 0 when all ran.
int execute_temptab_list(RunContext* ctx);
