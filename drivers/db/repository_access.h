// Object registration, grants and access in the repository.
//
// Objects are named by their file id (repository_listings.h). The object
// table of a file id is VISOBJECT, PRES for the static kinds, CHILD for the
// pages "crpt" and "cctb" (with the page name after the "/" of the decoded
// name) and, for grants and the RP access check, UNIVERSE for "uni". An
// object is found by NAME, TYPE and an owner (RPUSER_) that is the RPUSER
// row named like the file id's owner part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RunContext;

// Runs one set of repository changes and commits it:
//   5  register an object: "fileid;owner;description;time;data object"
//   6  delete data sources, 7 delete users, 8 delete groups (";" lists)
//   9  set file times: entries "fileid|time" separated by ";"
//   10 register files found on disk: file ids separated by ";"
//   11 register a child page: as 5, then the parent's file id
// Registrations update the row of that name, kind and owner, else insert
// one with a new id (stepped until it is free in its table). Times are
// "YYYY/MM/DD HH:MM" (blank: now); descriptions are cut to 50 characters.
// An owner, parent or named data object that is not in the repository
// fails with "Error: <table> <name> not found\n". Any failure prints its
// "Error: " line and rolls the whole set back. 0, or -1 (any other kind
// gives -1 silently).
int exec_set_of_dml(RunContext* ctx, std::string_view arg, int kind);

// Kinds 5 and 11 of exec_set_of_dml from the items already split (file id,
// owner, description, time, data object, parent's file id): the delivery
// step registers outputs this way, so that a ";" in a description stays.
int UM_register_object(RunContext* ctx, const std::vector<std::string>& items, int kind);

// "UMgrf=": entries separated by ";", each "fileid|code|0 (users) or other
// (groups)|name|name...". Code 2 deletes the grant row; 1 "r", 3 "p", 4 "rp",
// any other an empty right is written (update, else insert). Names and
// objects that are not in the repository are skipped. A failing statement
// prints "Error: <message>\n" and rolls all entries back. 0 or -1.
int grant_revoke_file(RunContext* ctx, std::string_view arg);

// "UMuaf=" (kind 3, users) and "UMgaf=" (kind 4, groups): "fileid;name;...".
// Answers "name|1;" (may read and run) or "name|2;" for every name, then
// "\n", from the file's "Read_Execute" rows and a walk up the groups: an
// allowed id on a level answers 1, a denied one stops inheritance through
// it. A walk that needs more than 20 reads ends the command without any
// answer (-1); a failing statement prints "Error: <message>\n" (-1).
int access_to_file(RunContext* ctx, std::string_view arg, int kind);

// "UMuaf1=" (group 0) and "UMgaf1=" (group 1): "fileid;name". Answers the
// right letters of the grant row: "4\n" both, "1\n" "r" only, "3\n" "p"
// only, "0\n" none (also for an unknown name or object and a failed
// lookup). Fewer than two items answer the command's "missing values" line.
int UM_object_rights(RunContext* ctx, std::string_view arg, int group);

// "UMdf=": deletes all user and group grant rows of the object (and of the
// pages of an n-tier result), each deletion committed at once. Answers "1\n"
// when the last deletion (group rights) removed a row, else "0\n".
int UM_remove_rights(RunContext* ctx, std::string_view fileid);

// "UMrdf=": deletes the object's row (and the pages of an n-tier result),
// committed. Answers "1\n" when a row was deleted, else "0\n".
int UM_remove_registration(RunContext* ctx, std::string_view fileid);

// Tries at most this many ids when the generated one is taken.
constexpr int kIdAttempts = 1000;
