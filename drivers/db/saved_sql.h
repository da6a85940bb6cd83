// Saved SQL texts, the database function list and the pager carrier list:
// small file services of the command protocol, each with a one-line reply.
#pragma once

#include <string_view>

struct RunContext;

// Longest text "impsql=" joins (bytes, the same as the SQL text buffer).
constexpr size_t kSavedSqlMax = 98304;
// A function-list file must be shorter than this.
constexpr size_t kFunctionListMax = 8191;

// "expsql=" name: saves ctx->sql as "<doc>/morvelta/sql/<name>.sql", the
// name cut at its first "." and first blank; it must be a plain file name.
// Prints nothing on success; otherwise one error line. 0 or -1.
int write_sql(RunContext* ctx, std::string_view name);

// "impsql=" name (with its extension; a plain file name): prints the file's
// non-empty lines, trimmed, each followed by one blank, tabs as blanks, and
// a line end. SQ0070 when it cannot be read, SQ0071 when it is too long.
int read_sql(RunContext* ctx, std::string_view name);

// "getdbfun": the function-list file of the connected database kind with a
// line end, nothing for a file of 8191 bytes or more, the built-in list when
// there is no file. Returns 0.
int getdbfun(RunContext* ctx);

// "getpv": the carrier lines of the pager file (comments and empty lines
// left out), or the seven built-in carriers. Returns 0.
int getpagercfg(RunContext* ctx);
