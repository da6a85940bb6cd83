// Repository listings and file ids.
//
// A file id names a repository object outside the server: owner, "/", kind
// word, "/", "Static" or "Dynamic", "/", optionally the parent's name and
// "/", and the object's name ("u1/Report/Static/sales/page2.htm").
//
// Listings follow the repository conventions (repository_connection.h):
// bound values, replies flushed at once, "Error: UM not yet connected\n"
// with the connection closed, "Error: <message>\n" for a failed statement
// (what was written before stays written).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/repository_connection.h"

struct RunContext;

// ------------------------------------------------------------------ file ids

// Writes the file id of a row from its name, TYPE, owner name and (for the
// pages "crpt", "cctb") parent name: "rpt"/"par" "%s/Report/Dynamic/%s",
// "srpt"/"ntr" "%s/Report/Static/%s", "crpt" "%s/Report/Static/%s/%s",
// "cmp" Combo/Dynamic, "cht"/"car" Chart/Dynamic, "scht" Chart/Static,
// "ctb"/"ctr" Crosstab/Dynamic, "sctb"/"cntr" Crosstab/Static, "cctb"
// Crosstab/Static with parent, "cub" Cube/Dynamic, "scub" Cube/Static,
// "frm" Form/Static. Any other TYPE gives the empty text. Always 0.
int UM_encode_fileid(std::string& buf, std::string_view name, std::string_view kind, std::string_view owner,
                     std::string_view parent);

// Reads a file id: `name` gets the text after its third "/" (the whole id
// with fewer), `kind` the kind its parts name ("srpt", "ntr", "crpt",
// "cmp", "par", "rpt", "scht", "car", "cht", "sctb", "cntr", "cctb", "ctr",
// "ctb", "scub", "cub", "frm", "uni"). An id with no known part leaves
// `kind` as it was. Returns 1 for a static kind, else 0.
int UM_decode_filetype(std::string& kind, std::string& name, std::string_view fileid);

// The owner part of a file id: the text before its first "/" ("" without one).
std::string UM_fileid_owner(std::string_view fileid);

// The listing condition of a right code on the grant column `column`:
// "1" holds "r", "3" holds "p", "4" holds both, "2" matches nothing. Any
// other code leaves `cond` unchanged (callers start it as a condition that
// matches nothing). Always 0.
int UM_check_priv(std::string& cond, std::string_view code, std::string_view column = "ATTRIBUTE");

// "YYYY/MM/DD HH:MM" from the twelve MODIFIED digits; a character that is
// missing is written as a blank.
std::string UM_modified_text(std::string_view digits);

// ---------------------------------------------------------------- listings

// One entry of the HTML listing page (command code 93), handed to the page
// writer of the rendering layer.
struct UMPageEntry {
    std::string name;
    std::string time;  // "YYYY/MM/DD HH:MM"
    std::string owner;
    std::string description;
    int kind = 0;    // 1 ".csv" in the name, 2 ".xls", else 0
    int number = 0;  // entry number, from 1
};
// Writes one page entry; 0, or -1 when the page cannot be written.
using UMPageWriter = std::function<int(RunContext*, const UMPageEntry&)>;

// Appends one reply row to `reply`, or prints it at once when `reply` is
// null. Form 1 "name;", form 2 "YYYY/MM/DD HH:MM|name;", form 3
// "YYYY/MM/DD HH:MM|name|description;". Always 0.
int build_user_file(RunContext* ctx, std::string* reply, int form, std::string_view name,
                    std::string_view digits, std::string_view description);

// The page entry's owner (the current user, ctx->user), its name, and its
// output kind decided from its own name (1 ".csv", 2 ".xls", else 0).
// Always 0.
int get_user_file(RunContext* ctx, std::string_view name, std::string& owner, std::string& name_out, int& kind);

// The statement of get_UMfiles for ctx->command_code and ctx->user, with its
// form (1 names, 2 full, 3 full with descriptions when show_description is
// 1). A command code without a listing kind answers ";\n" and gives -1; a
// current user without RPUSER row answers "Error: RPUSER <user> not found\n"
// and gives -1; a failing lookup answers ";\n" and gives -1.
int build_get_UMsql(RunContext* ctx, UMStatement& st, int& form);

// The current user's repository objects of the listing kind of
// ctx->command_code (the document-tree listing commands call it while
// ctx->repository_connected is 1, in place of the folder listing):
//   16 and 93 PRES srpt/ntr, 17 VISOBJECT rpt, 20 cht, 21 PRES scht, 22 par,
//   39 car, 43 cmp, 64 sp, 76 cub, 78 PRES scub, 82 PRES frm, 84 ctb,
//   87 PRES sctb/cntr, 91 ctr, 94 cmr, 97 cbr (full form: time and name,
//   and the description when show_description is 1); 56 rpt, 57 cht,
//   58 car, 59 par, 60 PRES srpt/ntr, 61 PRES scht, 62 cmp, 65 sp, 77 cub,
//   79 PRES scub, 83 PRES frm, 85 ctb, 88 PRES sctb/cntr, 92 ctr, 95 cmr,
//   98 cbr (names form).
// Rows come ordered by name. Codes other than 93 print the rows (every 50
// rows without a line end), then "\n", or ";\n" when there was none, and
// return the number of rows. Code 93 prints nothing: each row whose name
// holds no "__" goes to `page` as an entry numbered from 1, and the number
// of entries is returned (the caller closes and delivers the page, writing
// one empty entry first when there is none); without `page` code 93 gives -1.
// Errors: connection closed, unknown code or user as for build_get_UMsql;
// a failed statement "Error: <message>\n"; each gives -1.
int get_UMfiles(RunContext* ctx, const UMPageWriter& page = nullptr);

// The pages of an n-tier result ("getchild=" while the repository is open):
// `path` is owner/folder/name; the result is the PRES row of that name and
// owner of kind "ntr", or "cntr" when the path holds "/crosstab/" and not
// "/html/". Answers its CHILD rows as get_UMfiles does in the full form
// (page entries for command code 93). Returns the number of rows, or -1
// ("Error: " lines for an unknown owner or result, or a failed statement).
int get_UMchild(RunContext* ctx, std::string_view path, const UMPageWriter& page = nullptr);

// "UMluf=" (group 0) and "UMlgf=" (group 1): the objects user or group
// `name` holds right `code` on, of the kind of `fileid` ("%": definitions
// and results together). Each row "fileid|YYYY/MM/DD HH:MM;" (with
// "|description" before ";" when show_description is 1), ordered by name;
// "|||;\n" when none. 0, or -1 after an "Error: " line.
int get_ug_access_files(RunContext* ctx, std::string_view name, std::string_view code, std::string_view fileid,
                        int group);

// "UMsdf=": "fileid|description|YYYY/MM/DD HH:MM|data object;" for the
// object of that file id ("|||;\n" when none). 0, or -1.
int get_file_detail(RunContext* ctx, std::string_view fileid);

// "UMcfd=" with "id;table": answers the file id of the row with that ID in
// VISOBJECT, PRES, CHILD (whose PNAME names the parent) or UNIVERSE, and
// "\n"; "Error: <table> Fileid <id> not found.\n" when there is none. An
// argument that is not exactly two items answers nothing and gives -1.
int get_long_fileid(RunContext* ctx, std::string_view arg);

// The modification time of the file at `path` as "YYYY/MM/DD HH:MM" (local
// time) in `out`. 0, or -1 (out emptied) when the file cannot be examined.
int getfile_timestamp(RunContext* ctx, const std::string& path, std::string& out);
