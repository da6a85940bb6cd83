/*
 * Registers objects, changes and answers access rights, and removes registrations in the
 * repository tables. Arguments are split into items, object_of turns a file id into table, type,
 * name and owner, names are resolved to ids, and the statements run on the context's repository
 * connection. Registering and granting commit once at the end, so db_failure and not_found can
 * roll back the work done so far. The two removal functions go through get_UMvalue instead, which
 * commits each deletion by itself. Each public function needs a connected repository and checks
 * for it before its first statement.
 */
#include "db/repository_access.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/repository_connection.h"
#include "db/repository_listings.h"
#include "db/repository_users.h"

namespace {

// um_cut counts bytes, so a description with multi-byte characters keeps fewer than 50 of them.
constexpr size_t kDescriptionMax = 50;
constexpr int kListMax = 1000;
constexpr int kWalkReads = 20;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Missing trailing items read as empty, so a short list such as "fileid;owner" still registers,
// with the current time and an empty description.
std::string item(const std::vector<std::string>& items, size_t i) { return i < items.size() ? items[i] : std::string(); }

// An object named by a file id.
struct ObjectRef {
    std::string kind;
    std::string name;
    // This is a name, not an id; the statements resolve it through a subselect on RPUSER.
    std::string owner;
    // The value also ends the name of the grant table: RPUSER plus PRES gives RPUSERPRES.
    std::string table;
};

// How the table and the name of an object are chosen from its file id.
enum class TableRule {
    pages,     // VISOBJECT, PRES when static, CHILD (page after the last "/") for crpt and cctb
    grants,    // as pages, and UNIVERSE for "uni"
    removal,   // VISOBJECT, PRES when static, CHILD for crpt and cctb; static names after their first "/"
};

// The rules differ in how they shorten the name. A decoded name "a/b/c" of a page becomes "c"
// under pages and grants, while under removal a static object becomes "b/c" and any other object
// keeps the whole name. The page test comes after the static one, so CHILD wins over PRES.
ObjectRef object_of(std::string_view fileid, TableRule rule) {
    ObjectRef ref;
    ref.owner = UM_fileid_owner(fileid);
    int is_static = UM_decode_filetype(ref.kind, ref.name, fileid);
    ref.table = is_static ? "PRES" : "VISOBJECT";
    if (rule == TableRule::grants && ref.kind == "uni") ref.table = "UNIVERSE";
    bool page = ref.kind == "crpt" || ref.kind == "cctb";
    if (page) ref.table = "CHILD";
    if (rule == TableRule::removal) {
        size_t slash = ref.name.find('/');
        if (is_static && slash != std::string::npos) ref.name.erase(0, slash + 1);
    } else if (page) {
        size_t slash = ref.name.rfind('/');
        if (slash != std::string::npos) ref.name.erase(0, slash + 1);
    }
    return ref;
}

// The ID of the object: 0 found, 1 no such row, -1 the statement failed.
int object_id(RunContext* ctx, const ObjectRef& ref, std::string& id) {
    // The table name is joined into the text because it cannot be bound; it comes from the fixed
    // names set by object_of. Name, type and owner are bound as values.
    UMStatement st("SELECT ID FROM " + ref.table + " WHERE NAME = ");
    st.text += st.bind(ref.name) + " AND TYPE = " + st.bind(ref.kind) +
               " AND RPUSER_ IN (SELECT ID FROM RPUSER WHERE NAME = " + st.bind(ref.owner) + ")";
    id.clear();
    // UMfet_sql_value leaves the buffer alone when no row comes back, so the id has to be cleared
    // first for the empty test below to mean "no such row".
    if (UMfet_sql_value(ctx, st, id) != 0) return -1;
    return id.empty() ? 1 : 0;
}

// Prints the database's message, rolls back, returns -1.
int db_failure(RunContext* ctx) {
    um_print_db_error(ctx);
    um_rollback(ctx);
    return -1;
}

// Prints "Error: <table> <name> not found", rolls back, returns -1.
int not_found(RunContext* ctx, std::string_view table, std::string_view name) {
    um_print_not_found(table, name);
    um_rollback(ctx);
    return -1;
}

// A generated id that no row of `table` holds yet; stepped by one while taken.
int free_id(RunContext* ctx, const std::string& table, std::string& id) {
    // Generated ids come from the clock in milliseconds, so two objects registered within the same
    // millisecond start from the same number. The probe and the step by one settle that: if 123045
    // is taken, 123046 is tried next.
    UM_generate_id(id);
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        UMStatement st("SELECT ID FROM " + table + " WHERE ID = ");
        st.text += st.bind(id);
        std::string taken;
        int found = um_probe_value(ctx, st, taken);
        if (found < 0) return -1;
        // A positive result means that no row holds the id, so it can be used.
        if (found > 0 || taken.empty()) return 0;
        id = std::to_string(std::stoll(id) + 1);
    }
    // No statement failed here, so the text is set by hand; the caller prints it through
    // db_failure like a database message.
    ctx->error_text = "no free id in " + table;
    return -1;
}

// The time item of a registration: trimmed, the current time when empty.
std::string time_item(const std::string& text) {
    std::string t = remove_white(text);
    return t.empty() ? um_time_text() : t;
}

}  // namespace

int UM_register_object(RunContext* ctx, const std::vector<std::string>& items, int kind) {
    // This check comes before the connection check, so a wrong kind returns without printing
    // anything.
    if (kind != 5 && kind != 11) return -1;
    if (!UM_check_connected(ctx)) return -1;
    const std::string fileid = item(items, 0), owner = item(items, 1);
    const std::string desc = um_cut(item(items, 2), kDescriptionMax);
    const std::string dataobj = item(items, 4), parent_fileid = item(items, 5);
    std::string digits;
    UM_convert_timebuf(time_item(item(items, 3)), digits);

    std::string owner_id;
    int found = um_lookup_id(ctx, "RPUSER", owner, owner_id);
    if (found < 0) return db_failure(ctx);
    if (found > 0) return not_found(ctx, "RPUSER", owner);

    std::string obj_kind, name;
    int is_static = UM_decode_filetype(obj_kind, name, fileid);
    UMStatement upd;
    // The insert's value `id_ph` is the new id, filled in when it is needed.
    UMStatement ins;
    // Bound in a statement of its own before any other value of ins, because the id is later
    // written to values[0]. The remaining binds may run in any order, as each call returns the
    // placeholder of the value it has just added.
    const std::string id_ph = ins.bind("");
    std::string table, new_id;
    if (kind == 11) {
        std::string parent_kind, parent_name;
        UM_decode_filetype(parent_kind, parent_name, parent_fileid);
        // The child row stores its parent's name up to the last dot: "sales.ntr" gives "sales". A
        // name without a dot is kept whole, since substr then runs to the end.
        std::string base = parent_name.substr(0, parent_name.rfind('.'));
        // The parent is searched under the owner of the child, so both must belong to the same
        // user. The owner part of the parent's file id is not looked at.
        UMStatement pst("SELECT ID FROM PRES WHERE NAME = ");
        pst.text += pst.bind(parent_name) + " AND TYPE = " + pst.bind(parent_kind) + " AND RPUSER_ = " +
                    pst.bind(owner_id);
        std::string parent_id;
        if (UMfet_sql_value(ctx, pst, parent_id) != 0) return db_failure(ctx);
        if (parent_id.empty()) return not_found(ctx, "PRES", parent_name);
        // Keeps what follows the last "/", or the whole name when there is none. This is the same
        // form object_of produces for pages, so later lookups find the row.
        std::string page = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        table = "CHILD";
        // The match includes PNAME and PRES_, so pages of the same name under different parents
        // stay separate rows.
        upd.text = "UPDATE CHILD SET DESCRIPTION = " + upd.bind(desc) + ", MODIFIED = " + upd.bind(digits) +
                   " WHERE NAME = " + upd.bind(page) + " AND RPUSER_ = " + upd.bind(owner_id) + " AND TYPE = " +
                   upd.bind(obj_kind) + " AND PNAME = " + upd.bind(base) + " AND PRES_ = " + upd.bind(parent_id);
        ins.text = "INSERT INTO CHILD (ID, NAME, DESCRIPTION, RPUSER_, MODIFIED, TYPE, PNAME, PRES_) VALUES (";
        ins.text += id_ph + ", " + ins.bind(page) + ", " + ins.bind(desc) + ", " + ins.bind(owner_id) + ", " +
                    ins.bind(digits) + ", " + ins.bind(obj_kind) + ", " + ins.bind(base) + ", " + ins.bind(parent_id) +
                    ")";
    } else if (is_static) {
        table = "PRES";
        upd.text = "UPDATE PRES SET DESCRIPTION = " + upd.bind(desc) + ", MODIFIED = " + upd.bind(digits) +
                   " WHERE NAME = " + upd.bind(name) + " AND RPUSER_ = " + upd.bind(owner_id) + " AND TYPE = " +
                   upd.bind(obj_kind);
        ins.text = "INSERT INTO PRES (ID, NAME, DESCRIPTION, RPUSER_, MODIFIED, TYPE) VALUES (";
        ins.text += id_ph + ", " + ins.bind(name) + ", " + ins.bind(desc) + ", " + ins.bind(owner_id) + ", " +
                    ins.bind(digits) + ", " + ins.bind(obj_kind) + ")";
    } else {
        // Stays empty when no data object is named; the lookup is skipped and the empty id is
        // written to DATAOBJ_. A name that is given must exist.
        std::string dataobj_id;
        if (!dataobj.empty()) {
            int d = um_lookup_id(ctx, "DATAOBJ", dataobj, dataobj_id);
            if (d < 0) return db_failure(ctx);
            if (d > 0) return not_found(ctx, "DATAOBJ", dataobj);
        }
        table = "VISOBJECT";
        upd.text = "UPDATE VISOBJECT SET DESCRIPTION = " + upd.bind(desc) + ", MODIFIED = " + upd.bind(digits) +
                   ", DATAOBJ_ = " + upd.bind(dataobj_id) + " WHERE NAME = " + upd.bind(name) + " AND RPUSER_ = " +
                   upd.bind(owner_id) + " AND TYPE = " + upd.bind(obj_kind);
        ins.text = "INSERT INTO VISOBJECT (ID, NAME, DESCRIPTION, RPUSER_, MODIFIED, TYPE, DATAOBJ_) VALUES (";
        ins.text += id_ph + ", " + ins.bind(name) + ", " + ins.bind(desc) + ", " + ins.bind(owner_id) + ", " +
                    ins.bind(digits) + ", " + ins.bind(obj_kind) + ", " + ins.bind(dataobj_id) + ")";
    }

    long rows = 0;
    // The update runs first and its row count decides. One or more rows mean that the object was
    // already registered and keeps its id; zero leads to the insert, and only then is a new id
    // generated.
    if (um_execute(ctx, upd, &rows) != 0) return db_failure(ctx);
    if (rows == 0) {
        if (free_id(ctx, table, new_id) != 0) return db_failure(ctx);
        ins.values[0] = new_id;  // the first value bound: id_ph
#ifdef VEXO_SYBASE
        // Values stand in the text as literals: the id is the first of the list.
        const size_t at = ins.text.find("VALUES (") + 8;
        // The 8 added above is the length of "VALUES (". The search stops at the statement's own
        // list, because only table and column names stand before it and no bound text can match
        // earlier.
        ins.text.replace(at, id_ph.size(), UMStatement().bind(new_id));
#endif
        if (um_execute(ctx, ins) != 0) return db_failure(ctx);
    }
    if (um_commit(ctx) != 0) return db_failure(ctx);
    return 0;
}

namespace {

// Kind 9.
int set_file_times(RunContext* ctx, std::string_view arg) {
    // All entries share the commit after the loop, so a failure at the third entry also undoes the
    // first two.
    for (const std::string& entry : um_split(arg, ';', kListMax)) {
        size_t bar = entry.find('|');
        if (bar == std::string::npos) continue;
        // The first "|" separates the two parts; an entry without one is skipped.
        std::string fileid = entry.substr(0, bar);
        std::string time = time_item(entry.substr(bar + 1));
        UMStatement upd("UPDATE KVRPFILES SET DATEMODIFIED = ");
        upd.text += upd.bind(time) + " WHERE NAME = " + upd.bind(fileid);
        // Zero updated rows means the file is not listed yet, and the insert below adds it with
        // only its name and time filled in.
        long rows = 0;
        if (um_execute(ctx, upd, &rows) != 0) return db_failure(ctx);
        if (rows > 0) continue;
        UMStatement ins("INSERT INTO KVRPFILES (NAME, DATEMODIFIED, USERNAME, DESCRIPTION, DATASOURCE) VALUES (");
        ins.text += ins.bind(fileid) + ", " + ins.bind(time) + ", NULL, NULL, NULL)";
        if (um_execute(ctx, ins) != 0) return db_failure(ctx);
    }
    if (um_commit(ctx) != 0) return db_failure(ctx);
    return 0;
}

// Kind 10.
int register_disk_files(RunContext* ctx, std::string_view arg) {
    for (const std::string& fileid : um_split(arg, ';', kListMax)) {
        // Without a "/" there is no owner part from which to build the path.
        if (!contains(fileid, "/")) continue;
        UMStatement known("SELECT NAME FROM KVRPFILES WHERE NAME = ");
        known.text += known.bind(fileid);
        std::string row;
        if (um_probe_value(ctx, known, row) < 0) return db_failure(ctx);
        // Files already listed keep their row and time unchanged; this command only adds.
        if (!row.empty()) continue;

        // The owner ends at the first "/" and the file name starts after the last one. For
        // "demo/StaticChart/a.htm" they are "demo" and "a.htm"; the part between only helps to
        // choose the folder.
        std::string owner = fileid.substr(0, fileid.find('/'));
        std::string base = fileid.substr(fileid.rfind('/') + 1);
        // Both become path components below the document root.
        if (!valid_name_component(owner) || !valid_name_component(base)) continue;
        std::string folder = "rpt";
        if (contains(fileid, "Static")) {
            folder.clear();
            // The first word found wins, so the order matters: a static id containing both
            // "Report" and "Chart" goes to "html". The whole id is searched, including the owner
            // and the file name.
            for (auto [word, dir] : {std::pair{"Report", "html"}, std::pair{"Chart", "chart"},
                                     std::pair{"Cube", "cube"}, std::pair{"Crosstab", "crosstab"}})
                if (contains(fileid, word)) {
                    folder = dir;
                    break;
                }
            // A static id with none of the four words has no known folder and is passed over.
            if (folder.empty()) continue;
        }
        std::string path = doc_root(ctx) + "/morvelta/user/" + owner + "/" + folder + "/" + base;
        std::string stamp;
        // A file whose timestamp cannot be read is left out without failing the rest of the set.
        if (getfile_timestamp(ctx, path, stamp) != 0) continue;
        UMStatement ins("INSERT INTO KVRPFILES (NAME, USERNAME, DATEMODIFIED) VALUES (");
        ins.text += ins.bind(fileid) + ", " + ins.bind(owner) + ", " + ins.bind(stamp) + ")";
        if (um_execute(ctx, ins) != 0) return db_failure(ctx);
    }
    if (um_commit(ctx) != 0) return db_failure(ctx);
    return 0;
}

// UM_object_rights maps the letters back to the same codes, so both places must change together.
// Code 2 does not get here, because grant_revoke_file handles it as a deletion.
std::string right_letters(std::string_view code) {
    if (code == "1") return "r";
    if (code == "3") return "p";
    if (code == "4") return "rp";
    return "";
}

}  // namespace

int exec_set_of_dml(RunContext* ctx, std::string_view arg, int kind) {
    if (kind < 5 || kind > 11) return -1;
    if (!UM_check_connected(ctx)) return -1;
    switch (kind) {
    case 5:
    case 11:
        // The limit is the number of items each kind has: kind 11 adds the parent's file id as a
        // sixth.
        return UM_register_object(ctx, um_split(arg, ';', kind == 5 ? 5 : 6), kind);
    case 6:
        return UM_delete_datasources(ctx, arg);
    case 7:
        return UM_delete_users(ctx, arg);
    case 8:
        return UM_delete_groups(ctx, arg);
    case 9:
        return set_file_times(ctx, arg);
    // Only kind 10 arrives here, as the range check above has turned away everything outside 5 to
    // 11.
    default:
        return register_disk_files(ctx, arg);
    }
}

int grant_revoke_file(RunContext* ctx, std::string_view arg) {
    if (!UM_check_connected(ctx)) return -1;
    for (const std::string& entry : um_split(arg, ';', kListMax)) {
        std::vector<std::string> fields = um_split(entry, '|', kListMax);
        // An entry needs a file id, a code, the user or group mark and at least one name.
        if (fields.size() < 4) continue;
        const std::string code = fields[1];
        const bool group = fields[2] != "0";
        const ObjectRef ref = object_of(fields[0], TableRule::grants);
        // Gives names such as RPUSERVISOBJECT or RPGROUPCHILD. In these tables PID is the user or
        // group and CID the object.
        const std::string grant_table = (group ? "RPGROUP" : "RPUSER") + ref.table;
        for (size_t i = 3; i < fields.size(); ++i) {
            std::string pid, cid;
            if (um_lookup_id(ctx, group ? "RPGROUP" : "RPUSER", fields[i], pid) != 0) continue;
            if (object_id(ctx, ref, cid) != 0) continue;
            // Deleting a grant that does not exist is no error; the loop goes on with the next
            // name.
            if (code == "2") {
                UMStatement del("DELETE FROM " + grant_table + " WHERE PID = ");
                del.text += del.bind(pid) + " AND CID = " + del.bind(cid);
                if (um_execute(ctx, del) != 0) return db_failure(ctx);
                continue;
            }
            std::string letters = right_letters(code);
            // Writes the new letters over the old ones rather than adding to them: code 1 on a row
            // holding "rp" leaves "r".
            UMStatement upd("UPDATE " + grant_table + " SET ATTRIBUTE = ");
            upd.text += upd.bind(letters) + " WHERE PID = " + upd.bind(pid) + " AND CID = " + upd.bind(cid);
            long rows = 0;
            if (um_execute(ctx, upd, &rows) != 0) return db_failure(ctx);
            if (rows > 0) continue;
            UMStatement ins("INSERT INTO " + grant_table + " (PID, CID, ATTRIBUTE) VALUES (");
            ins.text += ins.bind(pid) + ", " + ins.bind(cid) + ", " + ins.bind(letters) + ")";
            if (um_execute(ctx, ins) != 0) return db_failure(ctx);
        }
    }
    if (um_commit(ctx) != 0) return db_failure(ctx);
    return 0;
}

int access_to_file(RunContext* ctx, std::string_view arg, int kind) {
    if (kind != 3 && kind != 4) return -1;
    if (!UM_check_connected(ctx)) return -1;
    std::vector<std::string> items = um_split(arg, ';', kListMax);
    const std::string fileid = item(items, 0);
    // The offset is zero for an empty list, because stepping past the end of an empty vector would
    // be undefined.
    std::vector<std::string> names(items.begin() + (items.empty() ? 0 : 1), items.end());

    UMStatement rights("SELECT UMUSERID, ALLOWED FROM KVRPOBJSBYPRIV WHERE UMOBJECTID = ");
    rights.text += rights.bind(fileid) +
                   " AND UMPRIVILEGETYPEID IN (SELECT ID FROM KVRPPRIVILEGETYPES WHERE NAME = 'Read_Execute')"
                   " ORDER BY ALLOWED";
    std::vector<std::string> allowed, denied;
    {
        // The block ends the query, and with it its cursor, before the walk below opens cursors of
        // its own.
        UMQuery q(ctx);
        if (q.open(rights, 2, 200) != 0) {
            um_print_db_error(ctx);
            return -1;
        }
        for (;;) {
            int n = q.fetch();
            if (n < 0) {
                um_print_db_error(ctx);
                return -1;
            }
            for (int row = 0; row < n; ++row)
                (std::string_view(q.value(row, 1)).starts_with("1") ? allowed : denied).emplace_back(q.value(row, 0));
            // A batch shorter than the 200 asked for in open is the last one. The two numbers must
            // stay equal, or the loop would stop early or run on needlessly.
            if (n < 200) break;
        }
    }
    auto in = [](const std::vector<std::string>& set, const std::string& v) {
        return std::find(set.begin(), set.end(), v) != set.end();
    };

    std::string answer;
    for (const std::string& name : names) {
        // The answer starts as "no", so an unknown name or a walk that runs out of groups needs no
        // extra handling.
        char result = '2';
        std::string id;
        // Without a single allowed row no walk could reach a "1", so the lookups are spared.
        if (!allowed.empty()) {
            int found = um_lookup_id(ctx, kind == 3 ? "KVRPUSERS" : "KVRPGROUPS", name, id);
            if (found < 0) {
                um_print_db_error(ctx);
                return -1;
            }
            if (found == 0) {
                // The first level is the name's own id, so its own row is judged before those of
                // its groups.
                std::vector<std::string> level{id};
                for (int reads = 0;;) {
                    // Allowed is tested before denied, so on one level an allowed group outweighs
                    // a denied one: membership in denied A and allowed B answers 1. If the user's
                    // own id is denied and not allowed, nothing is kept and the answer stays 2
                    // without reading any group.
                    if (std::any_of(level.begin(), level.end(), [&](const std::string& v) { return in(allowed, v); })) {
                        result = '1';
                        break;
                    }
                    std::vector<std::string> kept;
                    for (const std::string& v : level)
                        if (!in(denied, v)) kept.push_back(v);
                    if (kept.empty()) break;
                    UMStatement up("SELECT DISTINCT UMUSERGROUPID FROM KVRPUSERGROUPS WHERE UMUSERID IN ");
                    up.text += up.bind_list(kept);
                    std::vector<std::string> next;
                    if (exec_UMsql2(ctx, up, next) != 0) next.clear();  // a failed read is an empty level
                    // The twentieth read ends the command, whatever it returned. This also stops
                    // the walk when groups contain each other, which would otherwise repeat the
                    // same levels forever. Answers gathered for earlier names are dropped too,
                    // since printing waits until the end.
                    if (++reads == kWalkReads) return -1;  // the walk's read limit: no answer at all
                    if (next.empty()) break;
                    level = std::move(next);
                }
            }
        }
        answer += name + "|" + result + ";";
    }
    um_print(answer + "\n");
    return 0;
}

int UM_object_rights(RunContext* ctx, std::string_view arg, int group) {
    if (!UM_check_connected(ctx)) {
        um_print("0\n");
        return -1;
    }
    std::vector<std::string> items = um_split(arg, ';', 3);
    if (items.size() < 2) {
        um_print(group ? "Error: UMgaf1 command error, missing values\n" : "Error: UMuaf1 command error, missing values\n");
        return -1;
    }
    const ObjectRef ref = object_of(items[0], TableRule::grants);
    std::string pid, cid;
    // Only failures stop here. An unknown name or object returns 1, so the query below still runs
    // with an empty id.
    if (um_lookup_id(ctx, group ? "RPGROUP" : "RPUSER", items[1], pid) < 0 || object_id(ctx, ref, cid) < 0) {
        um_print("0\n");
        return -1;
    }
    UMStatement st("SELECT ATTRIBUTE FROM " + std::string(group ? "RPGROUP" : "RPUSER") + ref.table + " WHERE PID = ");
    st.text += st.bind(pid) + " AND CID = " + st.bind(cid);
    std::string letters;
    if (UMfet_sql_value(ctx, st, letters) != 0) {
        um_print("0\n");
        return -1;
    }
    bool r = contains(letters, "r"), p = contains(letters, "p");
    // Turns the letters back into the codes of right_letters: "rp" gives 4, "r" 1, "p" 3.
    um_print(r && p ? "4\n" : r ? "1\n" : p ? "3\n" : "0\n");
    return 0;
}

int UM_remove_rights(RunContext* ctx, std::string_view fileid) {
    if (!UM_check_connected(ctx)) {
        um_print("0\n");
        return -1;
    }
    const ObjectRef ref = object_of(fileid, TableRule::pages);
    std::string id;
    if (object_id(ctx, ref, id) < 0) {
        um_print("0\n");
        return -1;
    }
    if (contains(ref.name, ".ntr")) {
        // The pages are found through CHILD.PRES_, so their grants can be deleted without knowing
        // each page. The result is ignored, because get_UMvalue also returns -1 when there was
        // nothing to delete.
        for (const char* table : {"RPUSERCHILD", "RPGROUPCHILD"}) {
            UMStatement st(std::string("DELETE FROM ") + table + " WHERE CID IN (SELECT ID FROM CHILD WHERE PRES_ = ");
            st.text += st.bind(id) + ")";
            get_UMvalue(ctx, st, 1, 1);
        }
    }
    UMStatement users("DELETE FROM RPUSER" + ref.table + " WHERE CID = ");
    users.text += users.bind(id);
    get_UMvalue(ctx, users, 1, 1);
    UMStatement groups("DELETE FROM RPGROUP" + ref.table + " WHERE CID = ");
    groups.text += groups.bind(id);
    // This last result alone decides the answer; those of the earlier deletions are not kept.
    int rc = get_UMvalue(ctx, groups, 1, 1);
    um_print(rc == 0 ? "1\n" : "0\n");
    return rc;
}

int UM_remove_registration(RunContext* ctx, std::string_view fileid) {
    if (!UM_check_connected(ctx)) {
        um_print("0\n");
        return -1;
    }
    const ObjectRef ref = object_of(fileid, TableRule::removal);
    if (contains(ref.name, ".ntr")) {
        std::string id;
        // Pages refer to their parent through an id in PRES, so the parent is looked up there
        // whatever table object_of chose.
        ObjectRef parent = ref;
        parent.table = "PRES";
        // The id must be read before the parent's row is deleted below; afterwards the pages could
        // no longer be found through it.
        if (object_id(ctx, parent, id) == 0) {
            UMStatement pages("DELETE FROM CHILD WHERE PRES_ = ");
            pages.text += pages.bind(id);
            get_UMvalue(ctx, pages, 1, 1);
        }
    }
    UMStatement st("DELETE FROM " + ref.table + " WHERE NAME = ");
    st.text += st.bind(ref.name) + " AND TYPE = " + st.bind(ref.kind) +
               " AND RPUSER_ IN (SELECT ID FROM RPUSER WHERE NAME = " + st.bind(ref.owner) + ")";
    // Returns -1 both for a failed statement and for no matching row; a failure has then already
    // printed its error line before the "0".
    int rc = get_UMvalue(ctx, st, 1, 1);
    um_print(rc == 0 ? "1\n" : "0\n");
    return rc;
}
