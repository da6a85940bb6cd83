/*
 * Changes users, groups, memberships and data source logins in the KVRP tables. The
 * single-statement operations check the connection, split the argument, build a UMStatement with
 * bound values and hand it to run_one, which executes it, commits when asked, and answers a
 * failure with a catalogue message and a rollback. add_group_to_group runs its own sequence, since
 * it must read the existing group links before it may write one. UMcombine calls the operations
 * with commit 0 between one um_begin and one um_commit, while the deletions collect their
 * statements for run_set, which commits itself. They share ctx, which carries the open work and,
 * in error_text, the reason that a failure message prints.
 */
#include "db/repository_users.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "db/repository_connection.h"

namespace {

// Keys of the messages that differ between the builds.
#ifdef VEXO_SYBASE
constexpr const char* kAddSourceFailed = "SQ1506";
constexpr const char* kSubgroupInput = "SQ1522";
constexpr const char* kSubgroupCycle = "SQ1523";
#else
// The header names the keys of this branch; a VEXO_SYBASE build answers SQ1506, SQ1522 and SQ1523
// in their place, and SQ1524 for SQ1518 (see subgroup_failure).
constexpr const char* kAddSourceFailed = "SQ1505";
constexpr const char* kSubgroupInput = "SQ1516";
constexpr const char* kSubgroupCycle = "SQ1517";
#endif

// Applied with um_cut before binding wherever a DESCRIPTION is written here, so a longer text is
// shortened and the statement still runs.
constexpr size_t kDescriptionMax = 50;
constexpr int kListMax = 1000;
// Bounds the upward walk in add_group_to_group, which would otherwise not end on stored links that
// already form a loop without A or B.
constexpr int kWalkSteps = 20;

// Prints the catalogue text `key` filled with `what` and `reason`, rolls the
// open work back, returns -1.
int fail_with(RunContext* ctx, const char* key, std::string_view what, std::string_view reason) {
    // `reason` may be a view of ctx->error_text, so the message is built and printed before the
    // rollback, a further call on the same ctx.
    um_print(catalogue_text(ctx, key, {what, reason}) + "\n");
    um_rollback(ctx);
    return -1;
}

// Item i of `items`, or "" when the argument had fewer.
std::string item(const std::vector<std::string>& items, size_t i) { return i < items.size() ? items[i] : std::string(); }

// The two items of "a;b", or false after printing `missing` when there is no ";".
bool two_items(std::string_view arg, const char* missing, std::string& a, std::string& b) {
    // Only the presence of a ";" is tested: "u1;" passes with an empty second item. The failure
    // path does not roll back, so a caller holding open work has to do that itself, as UMcombine
    // does.
    size_t semi = arg.find(';');
    if (semi == std::string_view::npos) {
        um_print(missing);
        return false;
    }
    std::vector<std::string> items = um_split(arg, ';', 2);
    a = item(items, 0);
    b = item(items, 1);
    return true;
}

// Runs one changing statement of an operation: on failure prints `key` with
// `what` and the reason and rolls back. With commit 1 commits on success.
int run_one(RunContext* ctx, const UMStatement& st, int commit, const char* key, std::string_view what) {
    // The rollback in fail_with happens whatever `commit` is, so with commit 0 a failure also
    // undoes the caller's earlier uncommitted statements. A statement that touches no row is not a
    // failure.
    if (um_execute(ctx, st) != 0) return fail_with(ctx, key, what, ctx->error_text);
    if (commit == 1 && um_commit(ctx) != 0) return fail_with(ctx, key, what, ctx->error_text);
    return 0;
}

// The non-empty names of a ";" list of at most 1000.
std::vector<std::string> name_list(std::string_view arg) {
    std::vector<std::string> names = um_split(arg, ';', kListMax);
    // Drops the empty pieces, so "a;;b" gives the two names a and b.
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    return names;
}

// Runs the statements of one deletion set and commits; "Error: ..." and a
// rollback at the first failure.
int run_set(RunContext* ctx, const std::vector<UMStatement>& set) {
    // Runs in vector order, which callers rely on when a later statement removes rows that an
    // earlier one reads in a subselect.
    for (const UMStatement& st : set) {
        if (um_execute(ctx, st) != 0) {
            um_print_db_error(ctx);
            um_rollback(ctx);
            return -1;
        }
    }
    if (um_commit(ctx) != 0) {
        um_print_db_error(ctx);
        um_rollback(ctx);
        return -1;
    }
    return 0;
}

// Shared insert of UMcreateUser and UMcreateGroup, whose tables have the same five columns.
// `table` becomes part of the SQL text, as an identifier cannot be bound, so it must stay a
// constant from the code and never come from `arg`. With "7;ann" the ID is 7, the NAME is ann and
// the other three values are bound as empty texts; a failure message names item 1, here ann.
int create_row(RunContext* ctx, const char* table, std::string_view arg, int commit, const char* key) {
    if (!UM_check_connected(ctx)) return -1;
    std::vector<std::string> items = um_split(arg, ';', 5);
    UMStatement st(std::string("INSERT INTO ") + table + " (ID, NAME, PASSWORD, DESCRIPTION, FULLNAME) VALUES (");
    st.text += st.bind(item(items, 0)) + ", " + st.bind(item(items, 1)) + ", " + st.bind(item(items, 2)) + ", " +
               st.bind(um_cut(item(items, 3), kDescriptionMax)) + ", " + st.bind(item(items, 4)) + ")";
    return run_one(ctx, st, commit, key, item(items, 1));
}

}  // namespace

int UMcreateUser(RunContext* ctx, std::string_view arg, int commit) {
    return create_row(ctx, "KVRPUSERS", arg, commit, "SQ1514");
}

int UMcreateGroup(RunContext* ctx, std::string_view arg, int commit) {
    return create_row(ctx, "KVRPGROUPS", arg, commit, "SQ1515");
}

// Item 0 selects the row and items 1 to 3 are the new values, so the name itself cannot be changed
// here. An unknown name updates no row and still returns 0.
int UMEditUser(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    std::vector<std::string> items = um_split(arg, ';', 4);
    UMStatement st("UPDATE KVRPUSERS SET PASSWORD = ");
    st.text += st.bind(item(items, 1)) + ", FULLNAME = " + st.bind(item(items, 2)) + ", DESCRIPTION = " +
               st.bind(um_cut(item(items, 3), kDescriptionMax)) + " WHERE NAME = " + st.bind(item(items, 0));
    return run_one(ctx, st, commit, "SQ1513", item(items, 0));
}

int UMEditGroup(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    // Cuts at the first ";" only, so the description may itself contain semicolons: "g1;a;b" sets
    // "a;b" on group g1.
    size_t semi = arg.find(';');
    if (semi == std::string_view::npos) {
        um_print("Error: UMegd command error, missing values\n");
        return -1;
    }
    std::string group(arg.substr(0, semi));
    std::string desc = um_cut(arg.substr(semi + 1), kDescriptionMax);
    UMStatement st("UPDATE KVRPGROUPS SET DESCRIPTION = ");
    st.text += st.bind(desc) + " WHERE NAME = " + st.bind(group);
    return run_one(ctx, st, commit, "SQ1512", desc);
}

int UMaddUserDS(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    std::string user, ds;
    if (!two_items(arg, "Error: UMadsu command error, missing values\n", user, ds)) return -1;
    // INSERT ... SELECT finds the user's ID and writes the row in one statement. DMDBSOURCEID
    // receives the data source name as given, which is why UM_delete_datasources can match that
    // column by name.
    UMStatement st("INSERT INTO KVRPUSERLOGINS (UMUSERID, DMDBSOURCEID, DBUSERNAME, DBPASSWORD) SELECT DISTINCT ID, ");
    st.text += st.bind(ds) + ", NULL, NULL FROM KVRPUSERS WHERE NAME = " + st.bind(user);
    return run_one(ctx, st, commit, kAddSourceFailed, ds);
}

int UMremoveUserDS(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    std::string user, ds;
    if (!two_items(arg, "Error: UMrdsu command error, missing values\n", user, ds)) return -1;
    UMStatement st("DELETE FROM KVRPUSERLOGINS WHERE UMUSERID IN (SELECT ID FROM KVRPUSERS WHERE NAME = ");
    st.text += st.bind(user) + ") AND DMDBSOURCEID = " + st.bind(ds);
    return run_one(ctx, st, commit, "SQ1508", ds);
}

int UMaddUserGroup(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    std::string user, group;
    if (!two_items(arg, "Error: UMaug command error, missing values\n", user, group)) return -1;
    std::string user_id, group_id;
    // um_lookup_id has three outcomes here: negative is a database failure with its reason in
    // error_text, positive means no such name, for which the reason is worded here, and 0 means
    // the id was filled in. Looking up both ids first lets an unknown name fail, where an INSERT
    // ... SELECT would insert nothing and succeed.
    int u = um_lookup_id(ctx, "KVRPUSERS", user, user_id);
    if (u < 0) return fail_with(ctx, "SQ1509", group, ctx->error_text);
    if (u > 0) return fail_with(ctx, "SQ1509", group, "user " + user + " not found");
    int g = um_lookup_id(ctx, "KVRPGROUPS", group, group_id);
    if (g < 0) return fail_with(ctx, "SQ1509", group, ctx->error_text);
    if (g > 0) return fail_with(ctx, "SQ1509", group, "group " + group + " not found");
    UMStatement st("INSERT INTO KVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) VALUES (");
    st.text += st.bind(user_id) + ", " + st.bind(group_id) + ")";
    return run_one(ctx, st, commit, "SQ1509", group);
}

int UMremoveUserGroup(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    std::string user, group;
    if (!two_items(arg, "Error: UMrug command error, missing values\n", user, group)) return -1;
    // Names are resolved in subselects, so an unknown user or group matches nothing and the call
    // succeeds without deleting.
    UMStatement st("DELETE FROM KVRPUSERGROUPS WHERE UMUSERID IN (SELECT ID FROM KVRPUSERS WHERE NAME = ");
    st.text += st.bind(user) + ") AND UMUSERGROUPID IN (SELECT ID FROM KVRPGROUPS WHERE NAME = " + st.bind(group) + ")";
    return run_one(ctx, st, commit, "SQ1510", group);
}

int UMremoveGroupGroup(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    std::string sub, group;
    if (!two_items(arg, "Error: UMrug command error, missing values\n", sub, group)) return -1;
    // The UMUSERID column holds the member's id, which for a nested group is a group id; hence the
    // lookup in KVRPGROUPS here and in KVRPUSERS in UMremoveUserGroup.
    UMStatement st("DELETE FROM KVRPUSERGROUPS WHERE UMUSERID IN (SELECT ID FROM KVRPGROUPS WHERE NAME = ");
    st.text += st.bind(sub) + ") AND UMUSERGROUPID IN (SELECT ID FROM KVRPGROUPS WHERE NAME = " + st.bind(group) + ")";
    return run_one(ctx, st, commit, "SQ1511", group);
}

namespace {

// A failed statement while adding group B to group A.
int subgroup_failure(RunContext* ctx, const std::string& a, const std::string& b) {
#ifdef VEXO_SYBASE
    um_print(catalogue_text(ctx, "SQ1524", {a, b, ctx->error_text}) + "\n");
    um_rollback(ctx);
    return -1;
#else
    (void)a;
    (void)b;
    // This text takes the database message in its first slot, so error_text is passed as `what`
    // and the reason stays empty; the Sybase text names both groups as well.
    return fail_with(ctx, "SQ1518", ctx->error_text, "");
#endif
}

}  // namespace

int add_group_to_group(RunContext* ctx, std::string_view arg, int commit) {
    if (!UM_check_connected(ctx)) return -1;
    // Asking for up to three items lets a surplus one show in the count, so only exactly two pass.
    std::vector<std::string> items = um_split(arg, ';', 3);
    if (items.size() != 2) return -1;
    const std::string& a = items[0];
    const std::string& b = items[1];

    // Both groups, by name: exactly two rows when both exist and differ.
    UMStatement pair("SELECT DISTINCT NAME, ID FROM KVRPGROUPS WHERE NAME IN ");
    pair.text += pair.bind_list({a, b});
    UMQuery q(ctx);
    // A failed open and a failed fetch both become -1, which keeps database errors apart from the
    // refusal for a wrong number of groups.
    int n = q.open(pair, 2, 3) == 0 ? q.fetch() : -1;
    if (n < 0) return subgroup_failure(ctx, a, b);
    if (n != 2) {
        um_print(catalogue_text(ctx, kSubgroupInput, {b}) + "\n");
        um_rollback(ctx);
        return -1;
    }
    // The query has no ORDER BY, so either group may come first; the name in row 0 decides which
    // ID belongs to A and which to B.
    std::string a_id = q.value(0, 0) == a ? q.value(0, 1) : q.value(1, 1);
    std::string b_id = q.value(0, 0) == a ? q.value(1, 1) : q.value(0, 1);

    // Walk upward from B: a containing group equal to A or B is a cycle.
    auto containers = [&](const std::string& id, std::vector<std::string>& out) {
        UMStatement st("SELECT DISTINCT UMUSERGROUPID FROM KVRPUSERGROUPS WHERE UMUSERID = ");
        st.text += st.bind(id) + " ORDER BY 1";
        std::vector<std::string> found;
        // Both ids go along so that the result 2 can report a container that is A or B. Finding A
        // above B means B already lies inside A, and the new link would close a loop.
        int rc = exec_UMsql(ctx, st, a_id, b_id, found);
        // Groups of one level can share a container; keeping it once avoids querying it again for
        // the next level.
        for (std::string& f : found)
            if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(std::move(f));
        return rc;
    };
    auto cycle = [&] {
        um_print(catalogue_text(ctx, kSubgroupCycle, {a, b}) + "\n");
        um_rollback(ctx);
        return -1;
    };
    std::vector<std::string> level;
    int rc = containers(b_id, level);
    if (rc == 2) return cycle();
    if (rc < 0) return subgroup_failure(ctx, a, b);
    // Goes up one level per step. If B is in C and C is in D, `level` starts as {C}, step 1 yields
    // {D}, step 2 yields nothing, and the loop ends with the link allowed.
    for (int step = 1; !level.empty(); ++step) {
        std::vector<std::string> next;
        for (const std::string& g : level) {
            rc = containers(g, next);
            if (rc == 2) return cycle();
            if (rc < 0) return subgroup_failure(ctx, a, b);
        }
        // Counting B's direct containers as level 1, step 20 fills level 21; anything found there
        // is refused as a cycle.
        if (step == kWalkSteps && !next.empty()) return cycle();
        level = std::move(next);
    }

    // Store the link once.
    UMStatement upd("UPDATE KVRPUSERGROUPS SET UMUSERID = ");
    std::string pa = upd.bind(a_id), pb = upd.bind(b_id);
    upd.text += pa + ", UMUSERGROUPID = " + pb + " WHERE UMUSERID = " + pa + " AND UMUSERGROUPID = " + pb;
    long rows = 0;
    if (um_execute(ctx, upd, &rows) != 0) return subgroup_failure(ctx, a, b);
    if (rows == 0) {
        UMStatement ins("INSERT INTO KVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) VALUES (");
        ins.text += ins.bind(a_id) + ", " + ins.bind(b_id) + ")";
        if (um_execute(ctx, ins) != 0) return subgroup_failure(ctx, a, b);
    }
    if (commit == 1 && um_commit(ctx) != 0) return subgroup_failure(ctx, a, b);
    return 0;
}

int UMcombine(RunContext* ctx, std::string_view arg) {
    if (!UM_check_connected(ctx)) return -1;
    // Removes a closing "~", so that it cannot leave an empty last piece, which would match no
    // prefix and fail the batch.
    if (!arg.empty() && arg.back() == '~') arg.remove_suffix(1);
    using Op = int (*)(RunContext*, std::string_view, int);
    struct Sub {
        const char* prefix;
        Op op;
    };
    // Each prefix ends in "=", so none can be the beginning of another and the order of the table
    // does not matter. A new operation needs the same signature and must respect commit 0.
    static constexpr Sub subs[] = {
        {"UMcu=", UMcreateUser},     {"UMrug=", UMremoveUserGroup}, {"UMaug=", UMaddUserGroup},
        {"UMruds=", UMremoveUserDS}, {"UMadsu=", UMaddUserDS},      {"UMeu=", UMEditUser},
        {"UMcg=", UMcreateGroup},    {"UMrgg=", UMremoveGroupGroup}, {"UMagg=", add_group_to_group},
        {"UMegd=", UMEditGroup},
    };
    // The sub-commands are one unit of work.
    if (um_begin(ctx) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    for (std::string sub : um_split(arg, '~', kListMax)) {
        // One closing ";" is dropped: "UMagg=A;B;" reaches add_group_to_group as "A;B", which it
        // needs because it accepts exactly two items.
        if (!sub.empty() && sub.back() == ';') sub.pop_back();
        const Sub* match = nullptr;
        for (const Sub& s : subs)
            if (std::string_view(sub).starts_with(s.prefix)) {
                match = &s;
                break;
            }
        if (!match) return fail_with(ctx, "SQ1504", sub, "");
        if (match->op(ctx, std::string_view(sub).substr(std::char_traits<char>::length(match->prefix)), 0) != 0) {
            // Needed for operations that return -1 on a malformed argument without rolling back;
            // otherwise the work of earlier sub-commands would stay open.
            um_rollback(ctx);
            return -1;
        }
    }
    if (um_commit(ctx) != 0) {
        um_print_db_error(ctx);
        um_rollback(ctx);
        return -1;
    }
    return 0;
}

int UM_delete_datasources(RunContext* ctx, std::string_view arg) {
    if (!UM_check_connected(ctx)) return -1;
    std::vector<std::string> names = name_list(arg);
    // Both tables are matched by the data source name itself, so neither deletion depends on rows
    // the other removes.
    UMStatement sources("DELETE FROM KVRPDATASOURCES WHERE NAME IN ");
    sources.text += sources.bind_list(names);
    UMStatement logins("DELETE FROM KVRPUSERLOGINS WHERE DMDBSOURCEID IN ");
    logins.text += logins.bind_list(names);
    return run_set(ctx, {sources, logins});
}

int UM_delete_users(RunContext* ctx, std::string_view arg) {
    if (!UM_check_connected(ctx)) return -1;
    std::vector<std::string> names = name_list(arg);
    std::vector<UMStatement> set;
    // These three tables know the user only by ID, found through KVRPUSERS at the time each
    // statement runs. The KVRPUSERS rows must therefore go last; deleted earlier, they would leave
    // the subselects empty and the dependent rows behind.
    for (const char* table : {"KVRPUSERGROUPS", "KVRPUSERLOGINS", "KVRPOBJSBYPRIV"}) {
        UMStatement st(std::string("DELETE FROM ") + table +
                       " WHERE UMUSERID IN (SELECT ID FROM KVRPUSERS WHERE NAME IN ");
        st.text += st.bind_list(names) + ")";
        set.push_back(std::move(st));
    }
    UMStatement users("DELETE FROM KVRPUSERS WHERE NAME IN ");
    users.text += users.bind_list(names);
    set.push_back(std::move(users));
    return run_set(ctx, set);
}

int UM_delete_groups(RunContext* ctx, std::string_view arg) {
    if (!UM_check_connected(ctx)) return -1;
    std::vector<std::string> names = name_list(arg);
    // The ids are read before anything is deleted, because the KVRPGROUPS rows go first in the set
    // and the later statements could no longer find them by name.
    UMStatement ids_st("SELECT ID FROM KVRPGROUPS WHERE NAME IN ");
    ids_st.text += ids_st.bind_list(names);
    std::vector<std::string> ids;
    if (exec_UMsql2(ctx, ids_st, ids) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    std::vector<UMStatement> set;
    UMStatement groups("DELETE FROM KVRPGROUPS WHERE NAME IN ");
    groups.text += groups.bind_list(names);
    set.push_back(std::move(groups));
    // Rights and memberships of the groups, and the memberships they contain.
    for (const char* cond : {"DELETE FROM KVRPOBJSBYPRIV WHERE UMUSERID IN ",
                             "DELETE FROM KVRPUSERGROUPS WHERE UMUSERID IN ",
                             "DELETE FROM KVRPUSERGROUPS WHERE UMUSERGROUPID IN "}) {
        UMStatement st(cond);
        st.text += st.bind_list(ids);
        set.push_back(std::move(st));
    }
    return run_set(ctx, set);
}
