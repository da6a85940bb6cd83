// Users, groups and data sources of the user-management side of the
// repository (the KVRP tables).
//
// Every operation takes its command argument, split on ";" (the batch on
// "~"), and a commit flag: 1 commits its own work at once, 0 leaves the
// commit to the caller (UMcombine). Each returns 0 on success and -1 on
// failure; on success it prints nothing, on failure its catalogue message
// ("Reason" is the database's message) or its "missing values" line, and a
// failed statement rolls the open work back. With the repository
// connection closed each prints "Error: UM not yet connected\n" and fails.
#pragma once

#include <string_view>

struct RunContext;

// "id;name;password;description;fullname": a new KVRPUSERS row; missing
// items are empty, the description is cut to 50 characters. SQ1514.
int UMcreateUser(RunContext* ctx, std::string_view arg, int commit);
// The same for KVRPGROUPS. SQ1515.
int UMcreateGroup(RunContext* ctx, std::string_view arg, int commit);
// "name;password;fullname;description": sets the three columns of the
// KVRPUSERS rows of that name (missing items clear them). SQ1513.
int UMEditUser(RunContext* ctx, std::string_view arg, int commit);
// "group;description": sets DESCRIPTION (cut to 50) of the KVRPGROUPS rows
// of that name. SQ1512 with the description.
int UMEditGroup(RunContext* ctx, std::string_view arg, int commit);
// "user;data source": one KVRPUSERLOGINS row per KVRPUSERS row of that name
// (none when no user has it: success). SQ1505.
int UMaddUserDS(RunContext* ctx, std::string_view arg, int commit);
// "user;data source": deletes the user's KVRPUSERLOGINS rows of that data
// source. SQ1508.
int UMremoveUserDS(RunContext* ctx, std::string_view arg, int commit);
// "user;group": a KVRPUSERGROUPS row (user id, group id). A user or group
// name with no row fails with SQ1509 and inserts nothing.
int UMaddUserGroup(RunContext* ctx, std::string_view arg, int commit);
// "user;group": deletes that membership. SQ1510.
int UMremoveUserGroup(RunContext* ctx, std::string_view arg, int commit);
// "sub-group;group": deletes that group-in-group link. SQ1511.
int UMremoveGroupGroup(RunContext* ctx, std::string_view arg, int commit);
// "A;B": makes group A a member of group B. Refuses with SQ1516 unless both
// groups exist and differ, with SQ1517 when B already lies inside A or
// inside a chain of more than 20 containing groups above its direct
// containers; SQ1518 for a database failure. Adding an existing link again
// succeeds and keeps one row. An argument that is not two items gives -1
// silently.
int add_group_to_group(RunContext* ctx, std::string_view arg, int commit);
// Sub-commands separated by "~" (at most 1000): "UMcu=", "UMrug=", "UMaug=",
// "UMruds=", "UMadsu=", "UMeu=", "UMcg=", "UMrgg=", "UMagg=", "UMegd=", run
// as one unit of work. The first failing or unknown (SQ1504) sub-command
// rolls everything back.
int UMcombine(RunContext* ctx, std::string_view arg);

// Deletions of one unit of work, names separated by ";" (at most 1000,
// empty names skipped); a failure prints "Error: <message>\n" and rolls back.
// Data sources: KVRPDATASOURCES rows and the KVRPUSERLOGINS rows naming them.
int UM_delete_datasources(RunContext* ctx, std::string_view arg);
// Users: their memberships, logins and rights, then the KVRPUSERS rows.
int UM_delete_users(RunContext* ctx, std::string_view arg);
// Groups: the KVRPGROUPS rows, their rights, their memberships in other
// groups and the memberships they contain.
int UM_delete_groups(RunContext* ctx, std::string_view arg);
