// Statement texts of the Client-Library calls: a language command split into
// its statements, the kind of each, the rewrites that give "#name"
// temporary tables to the backends, procedure calls, and the value texts of
// the datatypes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctlib.h"
#include "sql_engine.h"

namespace sybsql {

// One statement of a language command.
struct Piece {
    std::string text;  // trimmed, without its ";"
    int line = 1;      // line of the command on which it begins (from 1)
};

// Splits at ";" outside quotes, brackets and comments; empty statements
// are dropped.
std::vector<Piece> split_batch(std::string_view text);

// Line (from 1) of byte `offset` of `text`.
int line_at(std::string_view text, size_t offset);

enum class Kind {
    use,          // use NAME
    set,          // set OPTION ...
    begin_tran,   // begin tran[saction] [name]
    commit_tran,  // commit [tran[saction]|work] [name]
    rollback_tran,
    procedure,    // [exec[ute]] name args
    query_or_dml  // anything else: run on the backend
};

Kind classify(std::string_view statement);

// The word after "use" (empty when the statement has anything else).
std::string use_target(std::string_view statement);
// The row limit of "set rowcount N" (nullopt for any other set statement).
std::optional<long> set_rowcount(std::string_view statement);

// A procedure call "[exec[ute]] [owner.]name [value {, value}]".
struct ProcCall {
    std::vector<std::string> name;             // one to three parts
    std::vector<std::optional<std::string>> args;  // values; nullopt for NULL
};
// False with `error` set when the text is not a call of that shape.
bool parse_proc_call(std::string_view statement, ProcCall& out, std::string& error);

// The backend text of a statement: every "#name" outside quotes and
// comments written as the quoted name "\"#name\""; "create table #name"
// creates a temporary table; "select ... into #name ..." creates it from the
// query (CREATE TEMP TABLE ... AS on SQLite, INTO TEMP on PostgreSQL).
std::string backend_text(std::string_view statement, sqlengine::Kind kind);

// True for a plain name: a letter, "_", "#" or "@" and then letters,
// digits, "_", "$", "#", "@", at most 255 characters.
bool identifier(std::string_view name);

// ------------------------------------------------------------ value texts

// The datatype and sizes a backend column is described with.
CS_DATAFMT describe_column(const sqlengine::ColumnMeta& meta);

// Width of texts of columns without a declared length (TEXT, expressions).
constexpr CS_INT kTextSize = 32768;

// Text of a value of a column of `datatype` (precision and scale from the
// description) as the backend gave it: `type` its value type, `raw` its
// text (SQLite integers and reals already in decimal).
void value_text(const CS_DATAFMT& column, sqlengine::ValueType type, std::string_view raw, std::string& out);

// "Mon d yyyy h:mmAM" from an ISO date or timestamp text; false when the
// text is not one.
bool datetime_text(std::string_view iso, std::string& out);
// A decimal text rounded (half away from zero) or padded to exactly
// `scale` fraction digits; false when the text is not a number.
bool fixed_scale(std::string_view number, int scale, std::string& out);
// A double in at most 20 characters.
void float_text(double v, std::string& out);

}  // namespace sybsql
