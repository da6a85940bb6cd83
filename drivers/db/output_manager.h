// Launch of the outside output manager, which turns a run's CSV file and
// definition file into a PDF (or XML) document.
#pragma once

#include <string>

struct RunContext;

// genPDFFile: starts the output manager for the CSV file at `csv_path` and
// the definition at `def_path` (both written and closed by the caller) and
// waits for it.
//
// Files, all beside the CSV (its last three characters replaced): the
// result "pdf", the manager's log "pdf_log" (its standard output), the
// script "bat". The script (mode 0700) holds the head of set_java_path
// (working folder "<doc>/morvelta/tmp/" for tmp output, else
// "<doc>/morvelta/user/<user>/crosstab/" for crosstab blocks (command code
// 81 or 86) or ".../html/") and one line:
//   JAVAPATH -classpath CLASSPATH CLASS_RPTFILEGEN user def csv home pdf out_type
// every value one single-quoted shell word. It runs as `sh script`, never
// through a command line, with standard output and standard error in the
// log. The manager's own outcome is not read back: its messages stay in the
// log.
//
// Returns 0 once the manager has run. Returns -1 with error_flag set and the
// catalogue text and a line feed as the error text when
//   - the script cannot be created (SQ1740; nothing else is written),
//   - the CSV file cannot be opened (SQ1800),
//   - the CSV file is empty (SQ1802 for out_type 11, else SQ1801),
//   - the script cannot be completed (the disk error of check_error);
// after the two CSV errors the script holds only its head and is not run.
//
// Callers: the report list's out_type 7 step, the cached-data export
// (out_type 4, 11, 12, repstyle 10); they drop the row count they hold, the
// empty-file test covers it.
int genPDFFile(RunContext* ctx, const std::string& def_path, const std::string& csv_path);
