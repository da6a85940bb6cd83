/*
 * Answers the "UM" repository commands through a table that pairs a keyword with a handler and
 * flags. repository_command finds the row, refuses flagged commands while an administrator must be
 * verified and is not, and passes the handler the text after the keyword. Many handlers split that
 * text at ";" and build one statement from fixed SQL and bound values for get_UMvalue; the others
 * hand it to the user, access and page functions. The state shared between calls is the repository
 * connection in the run context: the verify commands set its admin_verified mark, and the flag
 * check reads it.
 */
#include "server/repository_commands.h"

#include <string>

#include "core/cookie_cipher.h"
#include "core/run_context.h"
#include "db/repository_access.h"
#include "db/repository_connection.h"
#include "db/repository_listings.h"
#include "db/repository_users.h"
#include "render/repository_pages.h"

namespace {

// Limit um_cut applies to descriptions of users (UMeud=) and files (UMefdc=) before they are
// bound.
constexpr size_t kDescriptionMax = 50;
constexpr int kListMax = 1000;

using Command = void (*)(RunContext*, std::string_view);

// Flags of a command.
enum : unsigned {
    kChanges = 1,  // changes the repository (refused unless verified when UM_ADMIN_ONLY is on)
    kSecret = 2,   // answers stored passwords (as kChanges)
    // Read only when a command is refused, so that the caller still gets a "0" line. It does not
    // make the answer; the handler does that itself.
    kYesNo = 4,    // answers "1\n" or "0\n"
};

// The keyword includes its "=" when the command takes an argument, because the argument is cut off
// at the keyword's length.
struct UMCommand {
    const char* keyword;
    Command run;
    unsigned flags;
};

// A missing item counts as empty text, so handlers can bind a fixed number of values whatever the
// argument holds. For "a;b", item 1 is "b" and item 4 is "".
std::string item(const std::vector<std::string>& items, size_t i) { return i < items.size() ? items[i] : std::string(); }

// Turns the usual return code round: 0 (success) prints "1", any other value prints "0".
void yes_no(int rc) { um_print(rc == 0 ? "1\n" : "0\n"); }

// A listing of one statement: `sql` holds one ":v1" for the argument.
void list_by(RunContext* ctx, const std::string& sql_head, std::string_view value, const std::string& sql_tail,
             int ncols) {
    // sql_head must end just where the value belongs and sql_tail must start with a blank, since
    // the placeholder is put between them as it is. ncols must equal the number of selected
    // columns.
    UMStatement st(sql_head);
    st.text += st.bind(value) + sql_tail;
    get_UMvalue(ctx, st, 0, ncols);
}

// --- connection and login

void c_conn(RunContext* ctx, std::string_view) { UMconnect(ctx); }

// "UMver=" and "UMver1=": is there an RPUSER row with that name and password
// (NULL for an empty one) in one of `groups`?
void verify(RunContext* ctx, std::string_view arg, const char* groups, const char* missing) {
    // Only the first slash separates, so a password may contain more of them: "ann/x/y" is user
    // "ann" with password "x/y". A user name with a slash cannot be given.
    size_t slash = arg.find('/');
    if (slash == std::string_view::npos) {
        um_print(missing);
        return;
    }
    // Must come before repository_connection is dereferenced below.
    if (!UM_check_connected(ctx)) {
        um_print("0\n");
        return;
    }
    std::string user(arg.substr(0, slash)), password(arg.substr(slash + 1));
    // Builds a fresh statement on each call, so both queries differ only in the group list. That
    // list is joined into the SQL text unbound and therefore has to be a literal from this file;
    // user and password are bound.
    auto statement = [&](const char* names) {
        UMStatement st("SELECT u.ID FROM RPUSER u WHERE u.NAME = ");
        st.text += st.bind(user);
#ifdef VEXO_SYBASE
        // An empty password is the empty text here, not NULL.
        st.text += password.empty() ? " AND u.RPPASSWD = ''" : " AND u.RPPASSWD = " + st.bind(password);
#else
        // In SQL a comparison with "= NULL" is never true, so an empty password needs its own IS
        // NULL test.
        st.text += password.empty() ? " AND u.RPPASSWD IS NULL" : " AND u.RPPASSWD = " + st.bind(password);
#endif
        // Membership is tested in a subselect rather than a join, so a user who is in two of the
        // listed groups still yields one row.
        st.text += std::string(" AND u.ID IN (SELECT m.CID FROM RPGROUPRPUSER m, RPGROUP g WHERE g.ID = m.PID AND "
                               "g.NAME IN ") +
                   names + ")";
        return st;
    };
    RepositoryConnection& rc = *ctx->repository_connection;
    // Cleared before the check, so a failed attempt also ends an earlier administrator
    // verification on this connection.
    rc.admin_verified = 0;
    if (UMverify(ctx, statement(groups), 1, nullptr) != 0) return;
    encode_pwd(ctx, password);
    // Starts at 0, so the mark stays off unless the query for the Administrators group alone sets
    // it. Being accepted as a designer is not enough for the flagged commands.
    int admin = 0;
    UMverify(ctx, statement("('Administrators')"), 0, &admin);
    rc.admin_verified = admin;
}

void c_ver(RunContext* ctx, std::string_view arg) {
    verify(ctx, arg, "('Designers','Administrators')", "Error: UMver missing password\n");
}
// Also admits Professionals. The administrator mark is still decided by the Administrators group,
// so the wider list gives no access to the flagged commands.
void c_ver1(RunContext* ctx, std::string_view arg) {
    verify(ctx, arg, "('Designers','Administrators','Professionals')", "Error: UMver1 missing password\n");
}

// --- listings

void c_uds(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT DISTINCT d.NAME FROM DATAOBJ d, RPUSERDATAOBJ l, RPUSER u WHERE d.TYPE = 'sql' AND l.CID = d.ID "
            "AND l.PID = u.ID AND u.NAME = ",
            arg, " ORDER BY 1", 1);
}
void c_group(RunContext* ctx, std::string_view) {
    get_UMvalue(ctx, UMStatement("SELECT DISTINCT NAME FROM RPGROUP ORDER BY 1"), 0, 1);
}
void c_user(RunContext* ctx, std::string_view) {
    get_UMvalue(ctx, UMStatement("SELECT DISTINCT NAME FROM RPUSER ORDER BY 1"), 0, 1);
}
// RPGROUPRPUSER holds the group in PID and the user in CID. This goes from group to members; UMup=
// reads the same links from user to groups.
void c_gu(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT DISTINCT u.NAME FROM RPUSER u, RPGROUPRPUSER m, RPGROUP g WHERE m.CID = u.ID AND m.PID = g.ID "
            "AND g.NAME = ",
            arg, " ORDER BY 1", 1);
}
// CANACCESSRPGROUP links two rows of RPGROUP, hence the two aliases. The named group is matched on
// PID and the CID side is listed; UMgp= swaps the two sides.
void c_gg(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT DISTINCT c.NAME FROM RPGROUP c, CANACCESSRPGROUP a, RPGROUP g WHERE a.CID = c.ID AND a.PID = g.ID "
            "AND g.NAME = ",
            arg, " ORDER BY 1", 1);
}
void c_up(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT DISTINCT g.NAME FROM RPGROUP g, RPGROUPRPUSER m, RPUSER u WHERE m.PID = g.ID AND m.CID = u.ID "
            "AND u.NAME = ",
            arg, " ORDER BY 1", 1);
}
void c_gp(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT DISTINCT p.NAME FROM RPGROUP p, CANACCESSRPGROUP a, RPGROUP g WHERE a.PID = p.ID AND a.CID = g.ID "
            "AND g.NAME = ",
            arg, " ORDER BY 1", 1);
}
void c_ug(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT u.NAME FROM KVRPUSERS u, KVRPUSERGROUPS l, KVRPGROUPS g WHERE l.UMUSERID = u.ID AND "
            "l.UMUSERGROUPID = g.ID AND g.NAME = ",
            arg, " ORDER BY 1", 1);
}
// The argument is compared with USERNAME, not with a file name: the answer is the files of one
// user, sorted by file name.
void c_ldf(RunContext* ctx, std::string_view arg) {
    list_by(ctx, "SELECT NAME, DESCRIPTION, DATEMODIFIED, DATASOURCE FROM KVRPFILES WHERE USERNAME = ", arg,
            " ORDER BY 1", 4);
}
// The argument names a data object, and the data source is found through its DATASOURCE_ column.
// The third column is a stored password, which is why the row in kCommands carries kSecret.
void c_1ds(RunContext* ctx, std::string_view arg) {
    list_by(ctx,
            "SELECT s.DBTYPE, s.NAME, s.DBPASSWD, s.CONNSTR FROM DATASOURCE s, DATAOBJ d WHERE s.ID = d.DATASOURCE_ "
            "AND d.NAME = ",
            arg, " ORDER BY 1", 4);
}
void c_1g(RunContext* ctx, std::string_view arg) {
    list_by(ctx, "SELECT DESCRIPTION FROM KVRPGROUPS WHERE NAME = ", arg, " ORDER BY 1", 1);
}
// The first column is the stored password, hence kSecret in the table. The constant '' fills the
// second place, so the description is the third column.
void c_1u(RunContext* ctx, std::string_view arg) {
    list_by(ctx, "SELECT RPPASSWD, '', DESCRIPTION FROM RPUSER WHERE NAME = ", arg, " ORDER BY 1", 3);
}
// No password column is selected here, so unlike UM1ds= the row needs no kSecret. Sorting by all
// four columns gives the distinct rows a fixed order.
void c_ds(RunContext* ctx, std::string_view) {
    get_UMvalue(ctx,
                UMStatement("SELECT DISTINCT NAME, DBTYPE, DBDEFAULTUSER, DBCONNECTSTRING FROM KVRPDATASOURCES "
                            "ORDER BY 1, 2, 3, 4"),
                0, 4);
}

// "UMpggs=" and "UMpugs=": member and container names of the links whose
// member is a group (or user) named in the list.
void member_links(RunContext* ctx, std::string_view arg, const char* member_table) {
    // UMUSERID is matched against groups or users depending on member_table. A table name cannot
    // be bound, so it goes into the SQL text and must remain a literal given by the two callers
    // below.
    UMStatement st(std::string("SELECT DISTINCT m.NAME, c.NAME FROM KVRPUSERGROUPS l, ") + member_table +
                   " m, KVRPGROUPS c WHERE l.UMUSERID = m.ID AND l.UMUSERGROUPID = c.ID AND m.NAME IN ");
    st.text += st.bind_list(um_split(arg, ';', kListMax)) + " ORDER BY 1, 2";
    get_UMvalue(ctx, st, 0, 2);
}
void c_pggs(RunContext* ctx, std::string_view arg) { member_links(ctx, arg, "KVRPGROUPS"); }
void c_pugs(RunContext* ctx, std::string_view arg) { member_links(ctx, arg, "KVRPUSERS"); }

// "UMuf=" and "UMgf=": three values, the second and third required.
bool three_values(std::string_view arg, const char* cmd) {
    // Counts separators, not contents: "g" lacks two values, "g;1" lacks one, and "g;1;%" passes,
    // as does "g;;" with empty values. The error line is already printed when this returns false,
    // so callers just return.
    size_t first = arg.find(';');
    if (first == std::string_view::npos) {
        um_print(std::string("Error: ") + cmd + " command error, missing 2 values\n");
        return false;
    }
    if (arg.find(';', first + 1) == std::string_view::npos) {
        um_print(std::string("Error: ") + cmd + " command error, missing 1 value\n");
        return false;
    }
    return true;
}
void c_uf(RunContext* ctx, std::string_view arg) {
    if (!three_values(arg, "UMuf")) return;
    std::vector<std::string> items = um_split(arg, ';', 3);
    list_by(ctx,
            "SELECT n.NAME FROM UNIVERSE n, RPUSERUNIVERSE l, RPUSER u WHERE l.CID = n.ID AND l.PID = u.ID AND "
            "u.NAME = ",
            items[0], " ORDER BY 1", 1);
}
void c_gf(RunContext* ctx, std::string_view arg) {
    if (!three_values(arg, "UMgf")) return;
    std::vector<std::string> items = um_split(arg, ';', 3);
    UMStatement st(
        "SELECT DISTINCT p.UMOBJECTID FROM KVRPOBJSBYPRIV p, KVRPGROUPS g WHERE p.UMUSERID = g.ID AND g.NAME = ");
    st.text += st.bind(items[0]) + " AND p.ALLOWED = " + st.bind(items[1]) +
               " AND p.UMPRIVILEGETYPEID IN (SELECT ID FROM KVRPPRIVILEGETYPES)";
    // "%" asks for every object, so the condition is left out. Any other text is bound as a LIKE
    // pattern and its wildcards still work, so "12%" keeps the ids that begin with 12.
    if (items[2] != "%") st.text += " AND p.UMOBJECTID LIKE " + st.bind(items[2]);
    st.text += " ORDER BY 1";
    get_UMvalue(ctx, st, 0, 1);
}

void c_uaf(RunContext* ctx, std::string_view arg) { access_to_file(ctx, arg, 3); }
void c_gaf(RunContext* ctx, std::string_view arg) { access_to_file(ctx, arg, 4); }
void c_uaf1(RunContext* ctx, std::string_view arg) { UM_object_rights(ctx, arg, 0); }
void c_gaf1(RunContext* ctx, std::string_view arg) { UM_object_rights(ctx, arg, 1); }

// "UMluf=" and "UMlgf=": name;right code;file id or "%".
void access_files(RunContext* ctx, std::string_view arg, int group) {
    std::vector<std::string> items = um_split(arg, ';', 3);
    // Tested before items[0] to items[2] are read. The group value selects the error text here and
    // is then passed on to get_ug_access_files.
    if (items.size() < 3) {
        um_print(group ? "Error: UMlgf command error, missing values\n" : "Error: UMluf command error, missing values\n");
        return;
    }
    get_ug_access_files(ctx, items[0], items[1], items[2], group);
}
void c_luf(RunContext* ctx, std::string_view arg) { access_files(ctx, arg, 0); }
void c_lgf(RunContext* ctx, std::string_view arg) { access_files(ctx, arg, 1); }
#ifndef VEXO_SYBASE
// These two handlers and their table rows are left out of Sybase builds together; there
// repository_command returns -1 for both keywords.
void c_lufp(RunContext* ctx, std::string_view arg) { UM_access_page(ctx, arg, 0); }
void c_lgfp(RunContext* ctx, std::string_view arg) { UM_access_page(ctx, arg, 1); }
#endif
void c_sdf(RunContext* ctx, std::string_view arg) { get_file_detail(ctx, arg); }
void c_cfd(RunContext* ctx, std::string_view arg) { get_long_fileid(ctx, arg); }

// --- users, groups, data sources

void c_eu(RunContext* ctx, std::string_view arg) { UMEditUser(ctx, arg, 1); }
void c_comb(RunContext* ctx, std::string_view arg) { UMcombine(ctx, arg); }
void c_cu(RunContext* ctx, std::string_view arg) { UMcreateUser(ctx, arg, 1); }
void c_aug(RunContext* ctx, std::string_view arg) { UMaddUserGroup(ctx, arg, 1); }
void c_rug(RunContext* ctx, std::string_view arg) { UMremoveUserGroup(ctx, arg, 1); }
void c_adsu(RunContext* ctx, std::string_view arg) { UMaddUserDS(ctx, arg, 1); }
void c_ruds(RunContext* ctx, std::string_view arg) { UMremoveUserDS(ctx, arg, 1); }
void c_cg(RunContext* ctx, std::string_view arg) { UMcreateGroup(ctx, arg, 1); }
void c_egd(RunContext* ctx, std::string_view arg) { UMEditGroup(ctx, arg, 1); }
void c_agg(RunContext* ctx, std::string_view arg) { add_group_to_group(ctx, arg, 1); }
void c_rgg(RunContext* ctx, std::string_view arg) { UMremoveGroupGroup(ctx, arg, 1); }
// The commands that go through exec_set_of_dml differ only in the number they pass, so a wrong
// number would run the work of another command.
void c_du(RunContext* ctx, std::string_view arg) { yes_no(exec_set_of_dml(ctx, arg, 7)); }
void c_dg(RunContext* ctx, std::string_view arg) { yes_no(exec_set_of_dml(ctx, arg, 8)); }
void c_dds(RunContext* ctx, std::string_view arg) { yes_no(exec_set_of_dml(ctx, arg, 6)); }

// "user;value" updates answered 1/0; without ";" the command's missing line.
void set_by_name(RunContext* ctx, std::string_view arg, const char* missing, const std::string& head,
                 const char* where, size_t cut) {
    // Only the separator is required: "ann;" passes and stores an empty value, while "ann" prints
    // the missing line and changes nothing.
    size_t semi = arg.find(';');
    if (semi == std::string_view::npos) {
        um_print(missing);
        return;
    }
    std::vector<std::string> items = um_split(arg, ';', 2);
    UMStatement st(head);
    std::string value = item(items, 1);
    // The value comes before the name in the statement although the argument has them the other
    // way round. A cut of 0 means the value is bound at full length.
    st.text += st.bind(cut ? um_cut(value, cut) : value) + where + st.bind(items[0]);
    // The third argument is 1 for the updates and inserts of this file and 0 for its queries.
    yes_no(get_UMvalue(ctx, st, 1, 1));
}
// Passes a cut of 0 because verify compares the whole password with this column; a shortened one
// would no longer match.
void c_eupw(RunContext* ctx, std::string_view arg) {
    set_by_name(ctx, arg, "Error: UMeup command error, missing values\n", "UPDATE RPUSER SET RPPASSWD = ",
                " WHERE NAME = ", 0);
}
void c_eud(RunContext* ctx, std::string_view arg) {
    set_by_name(ctx, arg, "Error: UMeud command error, missing values\n", "UPDATE KVRPUSERS SET DESCRIPTION = ",
                " WHERE NAME = ", kDescriptionMax);
}
// The argument follows the column list: id, name, type, user, password, connect string. The caller
// therefore supplies the ID, and nothing here generates one.
void c_cds(RunContext* ctx, std::string_view arg) {
    std::vector<std::string> v = um_split(arg, ';', 6);
    UMStatement st("INSERT INTO KVRPDATASOURCES (ID, NAME, DBTYPE, DBDEFAULTUSER, DBDEFAULTPASSWORD, "
                   "DBCONNECTSTRING, DBLOCATION) VALUES (");
    // Writes six placeholders, each followed by a comma; the closing NULL is the seventh value,
    // for DBLOCATION. The count must stay in step with the column list above.
    for (size_t i = 0; i < 6; ++i) st.text += st.bind(item(v, i)) + ", ";
    st.text += "NULL)";
    yes_no(get_UMvalue(ctx, st, 1, 1));
}
// The first item is the name that selects the row, the next four are the new values. All four
// columns are written each time, so an item left off the end is stored as empty, not kept as it
// was.
void c_eds(RunContext* ctx, std::string_view arg) {
    std::vector<std::string> v = um_split(arg, ';', 5);
    UMStatement st("UPDATE KVRPDATASOURCES SET DBTYPE = ");
    st.text += st.bind(item(v, 1)) + ", DBDEFAULTUSER = " + st.bind(item(v, 2)) + ", DBDEFAULTPASSWORD = " +
               st.bind(item(v, 3)) + ", DBCONNECTSTRING = " + st.bind(item(v, 4)) + " WHERE NAME = " +
               st.bind(item(v, 0));
    yes_no(get_UMvalue(ctx, st, 1, 1));
}

// --- objects, files and rights

void c_idf(RunContext* ctx, std::string_view arg) { yes_no(exec_set_of_dml(ctx, arg, 5)); }
void c_indf(RunContext* ctx, std::string_view arg) { yes_no(exec_set_of_dml(ctx, arg, 10)); }
void c_efdt(RunContext* ctx, std::string_view arg) { yes_no(exec_set_of_dml(ctx, arg, 9)); }
// Unlike set_by_name this does not insist on a ";": a file name alone sets the column to an empty
// value. The column name is joined into the SQL text and must be a literal.
void file_column(RunContext* ctx, std::string_view arg, const char* column, size_t cut) {
    std::vector<std::string> v = um_split(arg, ';', 2);
    std::string value = item(v, 1);
    UMStatement st(std::string("UPDATE KVRPFILES SET ") + column + " = ");
    st.text += st.bind(cut ? um_cut(value, cut) : value) + " WHERE NAME = " + st.bind(item(v, 0));
    yes_no(get_UMvalue(ctx, st, 1, 1));
}
void c_efdc(RunContext* ctx, std::string_view arg) { file_column(ctx, arg, "DESCRIPTION", kDescriptionMax); }
void c_efds(RunContext* ctx, std::string_view arg) { file_column(ctx, arg, "DATASOURCE", 0); }
// The row carries kYesNo although yes_no is not called, because UM_remove_registration writes the
// answer itself. The same goes for UMdf= and UM_remove_rights.
void c_rdf(RunContext* ctx, std::string_view arg) { UM_remove_registration(ctx, arg); }
void c_grf(RunContext* ctx, std::string_view arg) { yes_no(grant_revoke_file(ctx, arg)); }
void c_df(RunContext* ctx, std::string_view arg) { UM_remove_rights(ctx, arg); }

// Keywords are compared whole, so the order of rows does not matter and "UMuaf=" cannot catch
// "UMuaf1=". A new command that writes needs kChanges, and one that shows passwords kSecret;
// without the flag it runs unverified even when um_admin_only is on.
constexpr UMCommand kCommands[] = {
    {"UMconn", c_conn, 0},
    {"UMver=", c_ver, 0},
    {"UMver1=", c_ver1, 0},
    {"UMuds=", c_uds, 0},
    {"UMgroup", c_group, 0},
    {"UMuser", c_user, 0},
    {"UMgu=", c_gu, 0},
    {"UMgg=", c_gg, 0},
    {"UMuaf=", c_uaf, 0},
    {"UMuaf1=", c_uaf1, 0},
    {"UMgaf=", c_gaf, 0},
    {"UMgaf1=", c_gaf1, 0},
    {"UMpggs=", c_pggs, 0},
    {"UMpugs=", c_pugs, 0},
    {"UMgrf=", c_grf, kChanges | kYesNo},
    {"UMluf=", c_luf, 0},
    {"UMlgf=", c_lgf, 0},
#ifndef VEXO_SYBASE
    {"UMlufp=", c_lufp, 0},
    {"UMlgfp=", c_lgfp, 0},
#endif
    {"UMsdf=", c_sdf, 0},
    {"UMldf=", c_ldf, 0},
    {"UMidf=", c_idf, kChanges | kYesNo},
    {"UMcfd=", c_cfd, 0},
    {"UMindf=", c_indf, kChanges | kYesNo},
    {"UMefdc=", c_efdc, kChanges | kYesNo},
    {"UMefdt=", c_efdt, kChanges | kYesNo},
    {"UMefds=", c_efds, kChanges | kYesNo},
    {"UMrdf=", c_rdf, kChanges | kYesNo},
    {"UMup=", c_up, 0},
    {"UMgp=", c_gp, 0},
    {"UMug=", c_ug, 0},
    {"UMuf=", c_uf, 0},
    {"UMgf=", c_gf, 0},
    {"UMdds=", c_dds, kChanges | kYesNo},
    {"UMcds=", c_cds, kChanges | kYesNo},
    {"UMeds=", c_eds, kChanges | kYesNo},
    {"UMeu=", c_eu, kChanges},
    {"UMcomb=", c_comb, kChanges},
    {"UMcu=", c_cu, kChanges},
    {"UMeupw=", c_eupw, kChanges | kYesNo},
    {"UMeud=", c_eud, kChanges | kYesNo},
    {"UMaug=", c_aug, kChanges},
    {"UMrug=", c_rug, kChanges},
    {"UMadsu=", c_adsu, kChanges},
    {"UMruds=", c_ruds, kChanges},
    {"UMdu=", c_du, kChanges | kYesNo},
    {"UMcg=", c_cg, kChanges},
    {"UMegd=", c_egd, kChanges},
    {"UMagg=", c_agg, kChanges},
    {"UMrgg=", c_rgg, kChanges},
    {"UMdg=", c_dg, kChanges | kYesNo},
    {"UMdf=", c_df, kChanges | kYesNo},
    {"UMds", c_ds, 0},
    {"UM1ds=", c_1ds, kSecret},
    {"UM1g=", c_1g, 0},
    {"UM1u=", c_1u, kSecret},
};

}  // namespace

// The views point at string literals of the table, so they stay valid for the whole run.
std::vector<std::string_view> repository_keywords() {
    std::vector<std::string_view> out;
    for (const UMCommand& c : kCommands) out.emplace_back(c.keyword);
    return out;
}

// A return of 0 says only that the keyword was found. A refused or failed command returns 0 too,
// and its outcome is in the printed text.
int repository_command(RunContext* ctx, std::string_view keyword, std::string_view line) {
    for (const UMCommand& c : kCommands) {
        if (keyword != c.keyword) continue;
        // A connection that was never made counts as not verified. With um_admin_only on and no
        // verified administrator, "UM1u=ann" prints just the error line, while "UMdu=ann" prints
        // it and then "0".
        if ((c.flags & (kChanges | kSecret)) && ctx->um_admin_only &&
            !(ctx->repository_connection && ctx->repository_connection->admin_verified)) {
            um_print("Error: UM administrator not verified\n");
            if (c.flags & kYesNo) um_print("0\n");
            return 0;
        }
        // "UMgu=Sales" has a keyword of five characters, which leaves "Sales". The length test
        // gives an empty argument for a bare keyword and keeps substr from throwing on a line
        // shorter than the keyword.
        std::string_view arg = line.size() > keyword.size() ? line.substr(keyword.size()) : std::string_view();
        c.run(ctx, arg);
        return 0;
    }
    return -1;
}
