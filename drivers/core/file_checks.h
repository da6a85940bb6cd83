// Small file operations of the document tree: existence answers, the name
// rules, turning a failed file operation into the pending error, deleting a
// saved object with what was generated from it, deleting by pattern, copying.
#pragma once

#include <string>
#include <string_view>

struct RunContext;

// The one rule for any outside name used as a single path component (user,
// login, file owner, definition, output, template and language names): not
// empty, not "." or "..", no "/", no "\", no NUL, no control character.
bool valid_name_component(std::string_view name);

// The same rule with the error convention: 0, or -1 with SQ0843 pending and
// error_flag set.
int check_name_component(RunContext* ctx, std::string_view name);

// Joins `root` and the relative path `rel` when every component of `rel`
// (split at "/" and "\") is allowed: no "..", no NUL or control character.
// Empty and "." components are dropped. Returns false (out untouched) when
// the path would leave `root` or `rel` is empty.
bool resolve_inside(std::string_view root, std::string_view rel, std::string& out);

// A file named relative to the users' folders "<document root>/morvelta/user"
// (leading "/" skipped; reads of other users' files stay allowed). `out`
// receives the joined path. False when the name holds "..", a NUL or control
// character, or resolves (symbolic links followed) outside the users'
// folders; a file that does not exist passes, so that opening it reports it.
bool user_tree_file(const RunContext* ctx, std::string_view rel, std::string& out);

// Answers "Yes\n" or "No\n" on standard output (flushed) for the name in the
// folder of `kind` (1 html, 2 and 3 rpt, 4 chart, 5 cube, 6 shared sql,
// 7 form, 8 crosstab); kinds 1 and 8 also try the other suffixes. A name that
// would leave its folder answers "No". Another kind prints SQ0828.
void check_exist(RunContext* ctx, std::string_view name, int kind);

// Prints "Yes\n" when the path with its suffix replaced by ".xls", ".ntr" or
// ".csv" exists, else "No\n" ("No\n" when the path has no "."). Always 0.
int check_other_exist(RunContext* ctx, std::string_view path);

// The rule for output and definition names, first broken rule decides:
// SQ0832 empty, SQ0833 ".", SQ0834 blank, SQ0835 "__", SQ0836 "#", then
// SQ0843 a path character ("/", "\", NUL, control character). 0 when the
// name is allowed, else -1 with the message and a line feed pending.
int check_file(std::string_view name, RunContext* ctx);

// Judges errno after a failed write or close: 0 and EINVAL are no error (0,
// nothing changed); ENOSPC stores SQ0830, anything else SQ0831 with the
// system's text; then error_flag is set and -1 returned.
int check_error(RunContext* ctx);

// Level styles asking for drill-down: inside a frame or compound presentation
// clears ntiers first; with substyle set, ntiers clear and the number after
// its first "|" equal to 5, sets repstyle 5 and returns 1; otherwise 0.
int check_substyle(RunContext* ctx);

// "del=": deletes a saved object ("owner/folder/file" below the user
// folders) and every file generated from it, directly through the file
// system. Only objects in the user's own folder (`user`, or `file_owner`
// when set) are touched; "*" in the name is an ordinary character. Reports
// nothing to the user: 0 when the name was accepted, -1 when it was refused.
int del_file(RunContext* ctx, std::string_view object_name);

// Deletes every file the pattern selects: a path whose last component may
// hold "*" (any run of characters); entries beginning with "." and folders
// are never selected. Nothing is reported.
void remove_file(std::string_view pattern);
// The same as remove_file; used for work files.
void remove_a_file(std::string_view pattern);

// 1 when an entry of that name exists (any kind), else 0.
int isdirectory_exist(std::string_view path);

// Copies the source file into the target (created or truncated) in pieces of
// 4096 bytes. 0 on success; -1 when either cannot be opened, a read fails, a
// write is short or the target cannot be closed. errno tells why.
int copyfile(std::string_view source, std::string_view target);
