// The connector's optional trace file.
//
// Tracing is chosen once at start-up from the environment: "VEXOORBEL_TRACE",
// or when that is not set "DBACCESS_TRACE"; either one set (any value, empty
// too) turns it on, and the value "nodata" (any case) leaves out the copy of
// the row output. The file "dbaccess_<pid>_<random><seconds>.log" is created
// in the current folder with mode 0600, never through a symbolic link or onto
// a file with other links. When it cannot be created the connector works as
// without tracing. With tracing off nothing is written anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace conn {

// DBG code that stands for "no code".
constexpr int kNoCode = -2;

// Time (nanoseconds, monotonic) at which the current command line was read.
extern int64_t starttick;
int64_t now_tick();

// Start-up: reads the switches and opens the trace file.
void setvexotrace();
// True when trace lines are written (tracing on and the file open).
bool trace_open();
// True when row output is copied too.
bool trace_rows();

// One trace line: function label, command text, result label, code
// (kNoCode for none), with the milliseconds since `starttick`.
void DBG(std::string_view func, std::string_view cmd, std::string_view res, int code);

// Row-output copy (only when trace_rows()): raw text, no line of its own.
void trace_row_text(std::string_view text);
// A note of the row fetch, written as given when the trace file is open.
void trace_note(std::string_view text);
void trace_row_flush();

// The trace text of a command line: for a connect line the password (after
// the first "/" of the connect text up to the next "@", or to the end) is
// replaced by a mask; other lines come back unchanged.
std::string mask_connect_password(std::string_view line);

}  // namespace conn
