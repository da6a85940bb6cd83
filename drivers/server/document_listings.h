// Listings of the document tree and the commands that print a saved
// definition or user file back to the front end.
//
// A listing replies with items each ending in ";" (name items "name;",
// dated items "YYYY/MM/DD HH:MM|name;"), printed in slices of 500 folder
// entries and without a line end: the prompt line that follows ends the
// reply. A folder that cannot be opened replies ";\n". While the repository
// connection is open the listings of definitions and outputs answer from
// the repository instead.
#pragma once

#include <string_view>

struct RunContext;

// Lists the folder of the listing kind in ctx->command_code (one pass).
// 0, or -1 after ";\n", a stat message or SQ0050 (a code without folder).
int getfile(RunContext* ctx);

// Lists the entries of the user's rpt folder (codes 71, 72) or html folder
// (73, 74) whose names contain `suffix`: dated items for 71 and 73, name
// items for 72 and 74. `counter` counts every entry read and may be shared
// by several calls. 0, or -1 after ";\n", SQ0054 or SQ0058.
int getfile_ext(RunContext* ctx, std::string_view suffix, int* counter);

// Dated listing of "<document root>/morvelta/user/<subfolder>/" (the
// argument cut at its first "."), every entry not beginning with ".".
// 0, or -1.
int get_child(RunContext* ctx, std::string_view subfolder);

// One listing command of the interpreter: `code` is its command code and
// `code2` the code of its second pass (-1 for none). Runs the repository
// listing while the repository is open, else the folder listings:
// "all-rpt"/"all-nt-rpt" and "all-desc" list twice, "all-htmlreport" adds
// the extra file types, "all-htmlpage" writes and announces the index page.
void listing_command(RunContext* ctx, int code, int code2);

// "getchild=": the repository's pages of an n-tier result while the
// repository is open, else get_child.
void getchild_command(RunContext* ctx, std::string_view argument);

// "rpt-ext=", "rpt-nt-ext=", "html-ext=", "html-nt-ext=" (code 71 to 74).
void ext_listing_command(RunContext* ctx, int code, std::string_view suffix);

// The commands that print a file below the users' folders: `keyword` is
// "getpar=", "getcmp=", "getcmr=", "getdesc=", "getufile=" or
// "getcmrpar=", `argument` the path after it. A path with "..", or that
// leaves the users' folders, is answered like a missing file.
void print_user_file(RunContext* ctx, std::string_view keyword, std::string_view argument);
