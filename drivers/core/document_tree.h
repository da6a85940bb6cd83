// The document tree "morvelta" under the home directory and the document
// root: its folders, the output page and definition file of a run, drill and
// n-tier page names, and the turning of a definition name into a path.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_stream.h"

struct RunContext;

// The document root: `dochome`, or `home` when none is set.
const std::string& doc_root(const RunContext* ctx);

// Creates the tree under `home` (morvelta with user, schedule, tmp, sql,
// templates; the user's folder with rpt, html, chart, cube, sql, schedule,
// form, crosstab), then under the document root (create_doc). Folders are
// made 0755; existing ones are kept. Leaves the working directory at the
// parent of `home`. 0, or -1 with SQ0736 (SQ0737 from create_doc) pending.
int create_dir(RunContext* ctx);
// The same under the document root when one was configured (dochome_given);
// 0 without one. -1 with SQ0737 when the root or a folder cannot be entered.
int create_doc(RunContext* ctx);

// The path of the run's output page, chosen from tmp_output, repstyle,
// command_code, origin_command_code, office97, in_compound, in_frame,
// multipage, ntiers and form_page_mode. Also sets what the choice implies:
// xls_path (companion page), csv_page_path, out_type 8 for delimited text.
// `remove_first` receives the n-tier list files to delete before opening.
// "" when the user or output name is not an allowed name.
std::string htmlfile_path(RunContext* ctx, std::vector<std::string>* remove_first = nullptr);

// Opens the run's output page for writing (truncating), making the folders
// when the first open fails. 0, or -1 with the error pending: SQ0738 when it
// cannot be opened, SQ0843 for a name that is not allowed, or create_dir's.
int open_htmlfile(RunContext* ctx, std::unique_ptr<OutputStream>& out);
// Runs of one output name never mix: before a page of the output is opened
// the run takes an advisory lock (flock) for the page's path and keeps it
// until the run ends. A run that finds the lock taken waits
// for it up to kOutputLockWaitSeconds and then fails with a clear error.
constexpr int kOutputLockWaitSeconds = 120;
// The lock files live in "<doc>/morvelta/.locks", named by a hash of the
// page path. A run releases the locks it took when it ends (after its
// announcement); the end of the call releases any left.
int lock_output(RunContext* ctx, const std::string& page_path);
// Releases the locks after the first `keep`.
void release_output_locks(RunContext* ctx, size_t keep = 0);

// The names open_htmlfile checks (the owner folder and the output name), for
// runners that check them before their statement runs. 0, or -1 with SQ0843.
int check_output_names(RunContext* ctx);

// Definition file of the current block: extension and first line by command
// code; false for a code without a definition kind.
bool definition_kind(int command_code, std::string& extension, std::string& first_line);

// Opens "<doc>/morvelta/user/<owner>/rpt/<out>.<ext>" (owner: file_owner or
// user), stores the path in def_path and writes the two head lines.
// 0, or -1 with SQ0739 (no kind), SQ0740 (cannot be created) or SQ0843 pending.
int open_deffile(RunContext* ctx, std::unique_ptr<OutputStream>& out);

// Turns a definition name into a full path: an absolute name is kept; a name
// holding "/" or "\" is below "<doc>/morvelta/user"; any other name is
// "<doc>/morvelta/user/<user>/rpt/<name>". Sets replay_name for the audit
// record when audit_level is above 0. A relative name that would leave the
// user folders, or a name that is not allowed, gives -1 with SQ0843 pending
// and an empty `out`; otherwise 0.
int get_filepath(RunContext* ctx, std::string_view name, std::string& out);

// Drill-down page name: "<base>__<level>_<page>.htm", inside a compound
// presentation "<base>__d<part>_<level>_<page>.htm". Always 0.
int constr_drill_file(RunContext* ctx, std::string& out, std::string_view base, int part, int level,
                      int page);

// N-tier page name of a report: base, "__", then for each of the first
// min(n1, n2) columns its name, a blank, its value and a blank; "&", "/",
// "\", "?" and control characters in names and values become "_";
// trimmed, blanks made "_", "#" dropped, ".html" appended. A file name (the
// part after the last "/") over 255 bytes keeps its head and ends in "_",
// 8 hexadecimal digits of a hash of the whole name and ".html". Lists the
// name in the n-tier list file when outputs are registered. 0, or -1 with SQ0751 pending when the list cannot be opened.
int constr_ntier_file(RunContext* ctx, std::string& out, std::string_view base,
                      const std::vector<std::string>& column_names, const std::vector<std::string>& values,
                      const std::vector<int>& level_counts, int n1, int n2);

// The same for a crosstab: level i takes dimension_names[i] and
// value_lists[i][indexes[i]]; each name is listed once per command
// (ntier_names). -1 with "Error: VEXO-0372: makenode failed\n" or SQ0751.
int constr_xtab_ntier_file(RunContext* ctx, std::string& out, std::string_view base,
                           const std::vector<std::string>& dimension_names,
                           const std::vector<std::vector<std::string>>& value_lists,
                           const std::vector<int>& indexes, int n1, int n2);

// Splits a path at its last "/": the folder and the name. -1 (outputs
// untouched) when the path holds no "/".
int extract_file(std::string_view path, std::string& folder, std::string& name);

// The text without blanks, tabs and line feeds, letters a-z upper-cased,
// cut to 79 characters. Returns `out`.
std::string& get_upp_tabname(std::string_view text, std::string& out);

// The shell script of an image chart: "<doc>/morvelta/tmp/<output>.sh" for
// a tmp output, else "<doc>/morvelta/user/<user>/chart/<output>.sh".
std::string image_script_path(const RunContext* ctx);
