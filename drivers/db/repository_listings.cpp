/*
 * Answers listing and look-up commands from the repository database and converts between an
 * object's row (name, type, owner, parent) and its slash-separated file id. The listings test the
 * connection first, turn user or group names into ids where needed, build a UMStatement and read
 * it in batches through UMQuery, writing each full batch at once and the rest with the closing
 * line end. The RunContext supplies the user, the command code and show_description, which steer
 * the table, the columns and the reply form. The id, date and right helpers touch no database, so
 * the listings share them for building both statements and replies.
 */
#include "db/repository_listings.h"

#include <ctime>
#include <sys/stat.h>

#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

// Rows per fetch, and therefore per write of a reply. The loops below take a batch with fewer rows
// as the last one, so a query opened with a smaller batch than this would end after its first
// fetch.
constexpr int kBatch = 50;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Listing kinds of get_UMfiles by command code.
struct ListingKind {
    int code;
    const char* table;
    const char* types;  // SQL list of TYPE values
    bool names;         // names form (else full form)
};

// Codes 16 and 93 select the same rows; list_user_files tells them apart by sending 93 to the page
// writer. The table and type texts are copied into the SQL unbound, so they must stay fixed
// literals.
constexpr ListingKind kListingKinds[] = {
    {16, "PRES", "('srpt','ntr')", false},     {93, "PRES", "('srpt','ntr')", false},
    {17, "VISOBJECT", "('rpt')", false},        {20, "VISOBJECT", "('cht')", false},
    {21, "PRES", "('scht')", false},            {22, "VISOBJECT", "('par')", false},
    {39, "VISOBJECT", "('car')", false},        {43, "VISOBJECT", "('cmp')", false},
    {56, "VISOBJECT", "('rpt')", true},         {57, "VISOBJECT", "('cht')", true},
    {58, "VISOBJECT", "('car')", true},         {59, "VISOBJECT", "('par')", true},
    {60, "PRES", "('srpt','ntr')", true},       {61, "PRES", "('scht')", true},
    {62, "VISOBJECT", "('cmp')", true},         {64, "VISOBJECT", "('sp')", false},
    {65, "VISOBJECT", "('sp')", true},          {76, "VISOBJECT", "('cub')", false},
    {77, "VISOBJECT", "('cub')", true},         {78, "PRES", "('scub')", false},
    {79, "PRES", "('scub')", true},             {82, "PRES", "('frm')", false},
    {83, "PRES", "('frm')", true},              {84, "VISOBJECT", "('ctb')", false},
    {85, "VISOBJECT", "('ctb')", true},         {87, "PRES", "('sctb','cntr')", false},
    {88, "PRES", "('sctb','cntr')", true},      {91, "VISOBJECT", "('ctr')", false},
    {92, "VISOBJECT", "('ctr')", true},         {94, "VISOBJECT", "('cmr')", false},
    {95, "VISOBJECT", "('cmr')", true},         {97, "VISOBJECT", "('cbr')", false},
    {98, "VISOBJECT", "('cbr')", true},
};

const ListingKind* listing_kind(int code) {
    for (const ListingKind& k : kListingKinds)
        if (k.code == code) return &k;
    return nullptr;
}

// The columns of a full-form listing: NAME, MODIFIED and, in form 3, DESCRIPTION.
std::string full_columns(int form) { return form == 3 ? "NAME, MODIFIED, DESCRIPTION" : "NAME, MODIFIED"; }

// Lists the rows of `st` (NAME[, MODIFIED[, DESCRIPTION]]) in `form`, or as
// page entries for command code 93. The number of rows or entries, or -1.
int list_user_files(RunContext* ctx, const UMStatement& st, int form, const UMPageWriter& page) {
    const bool as_page = ctx->command_code == 93;
    // A page listing without a writer has nowhere to send its rows, so it fails without a message
    // before a cursor is opened.
    if (as_page && !page) return -1;
    UMQuery q(ctx);
    // The form doubles as the column count: 1 is NAME, 2 adds MODIFIED, 3 adds DESCRIPTION. Values
    // are read by position, so the caller's SELECT must name exactly these columns in this order.
    if (q.open(st, form, kBatch) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    std::string text;
    int total = 0;
    for (;;) {
        int n = q.fetch();
        if (n < 0) {
            um_print_db_error(ctx);
            return -1;
        }
        for (int row = 0; row < n; ++row) {
            std::string_view name = q.value(row, 0);
            std::string_view digits = form >= 2 ? q.value(row, 1) : "";
            std::string_view desc = form == 3 ? q.value(row, 2) : "";
            if (!as_page) {
                build_user_file(ctx, &text, form, name, digits, desc);
                ++total;
                continue;
            }
            if (contains(name, "__")) continue;  // further pages of a paged output
            UMPageEntry e;
            get_user_file(ctx, name, e.owner, e.name, e.kind);
            e.time = UM_modified_text(digits);
            e.description = std::string(desc);
            // Counted after the "__" test, so entries are numbered 1, 2, 3 without gaps and the
            // returned total leaves the skipped rows out.
            e.number = ++total;
            // A non-zero answer from the writer ends the listing; entries already handed over are
            // not taken back.
            if (page(ctx, e) != 0) return -1;
        }
        // A short batch keeps its text for the write after the loop. With 120 rows, two writes of
        // 50 go out here and the last 20 leave with the line end; with exactly 100, the third
        // fetch gives 0 and only the line end is left.
        if (n < kBatch) break;
        if (!as_page) {
            um_print(text);
            text.clear();
        }
    }
    if (!as_page) um_print(total > 0 ? text + "\n" : std::string(";\n"));
    return total;
}

}  // namespace

// ------------------------------------------------------------------ file ids

int UM_encode_fileid(std::string& buf, std::string_view name, std::string_view kind, std::string_view owner,
                     std::string_view parent) {
    struct Form {
        const char* kind;
        const char* middle;
        bool with_parent;
    };
    // Several kinds share a middle part ("rpt" and "par"), so decoding has to tell them apart by
    // marks in the name. Only the child kinds carry the parent: owner "ann", parent "sales", name
    // "p1" and kind "crpt" give "ann/Report/Static/sales/p1".
    static constexpr Form forms[] = {
        {"rpt", "/Report/Dynamic/", false},   {"par", "/Report/Dynamic/", false},
        {"srpt", "/Report/Static/", false},   {"ntr", "/Report/Static/", false},
        {"crpt", "/Report/Static/", true},    {"cmp", "/Combo/Dynamic/", false},
        {"cht", "/Chart/Dynamic/", false},    {"car", "/Chart/Dynamic/", false},
        {"scht", "/Chart/Static/", false},    {"ctb", "/Crosstab/Dynamic/", false},
        {"ctr", "/Crosstab/Dynamic/", false}, {"sctb", "/Crosstab/Static/", false},
        {"cntr", "/Crosstab/Static/", false}, {"cctb", "/Crosstab/Static/", true},
        {"cub", "/Cube/Dynamic/", false},     {"scub", "/Cube/Static/", false},
        {"frm", "/Form/Static/", false},
    };
    buf.clear();
    // A kind that is not in the table leaves buf empty while the result is still 0, so only the
    // empty text tells the caller.
    for (const Form& f : forms) {
        if (kind != f.kind) continue;
        buf.append(owner).append(f.middle);
        if (f.with_parent) buf.append(parent).append("/");
        buf.append(name);
        break;
    }
    return 0;
}

// Returns 1 for a static object and 0 otherwise, which callers use to pick the table. An id that
// matches none of the paths leaves kind as it was passed in, so callers start with an empty one.
int UM_decode_filetype(std::string& kind, std::string& name, std::string_view fileid) {
    // The name starts after the third slash and may hold slashes itself:
    // "ann/Report/Static/sales/p1" gives "sales/p1". With fewer than three slashes the whole id
    // becomes the name.
    size_t at = 0;
    int slashes = 0;
    for (size_t i = 0; i < fileid.size() && slashes < 3; ++i)
        if (fileid[i] == '/' && ++slashes == 3) at = i + 1;
    name = std::string(slashes == 3 ? fileid.substr(at) : fileid);

    if (contains(fileid, "/Report/Static/")) {
        // The slash is tested before ".ntr" because a child's name still carries its parent here:
        // "a.ntr/p1" must become "crpt", not "ntr".
        kind = contains(name, "/") ? "crpt" : contains(name, ".ntr") ? "ntr" : "srpt";
        return 1;
    }
    if (contains(fileid, "/Combo/Dynamic/")) {
        kind = "cmp";
        return 0;
    }
    if (contains(fileid, "/Report/Dynamic/")) {
        kind = contains(name, ".par") ? "par" : "rpt";
        return 0;
    }
    if (contains(fileid, "/Chart/Static/")) {
        kind = "scht";
        return 1;
    }
    if (contains(fileid, "/Chart/Dynamic/")) {
        kind = contains(name, ".car") ? "car" : "cht";
        return 0;
    }
    if (contains(fileid, "/Crosstab/Static/")) {
        kind = contains(name, "/") ? "cctb" : contains(name, ".ntr") ? "cntr" : "sctb";
        return 1;
    }
    if (contains(fileid, "/Crosstab/Dynamic/")) {
        kind = contains(name, ".ctr") ? "ctr" : "ctb";
        return 0;
    }
    if (contains(fileid, "/Cube/Static/")) {
        kind = "scub";
        return 1;
    }
    if (contains(fileid, "/Cube/Dynamic/")) {
        kind = "cub";
        return 0;
    }
    if (contains(fileid, "/Form/Static/")) {
        kind = "frm";
        return 1;
    }
    // The doubled slash keeps the count at three, so "ann/Universe//sales" still gives the name
    // "sales".
    if (contains(fileid, "/Universe//")) kind = "uni";
    return 0;
}

// An id without a slash has an empty owner. In get_file_detail that binds NULL, so the owner
// subquery finds no user and the listing is empty.
std::string UM_fileid_owner(std::string_view fileid) {
    size_t slash = fileid.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(fileid.substr(0, slash));
}

// Builds a condition on a column of right letters; "4" needs both letters, in either order, and
// "2" matches no row. Another code leaves cond untouched, so the caller must put a default there
// first.
int UM_check_priv(std::string& cond, std::string_view code, std::string_view column) {
    std::string c(column);
    if (code == "1") cond = c + " LIKE '%r%'";
    else if (code == "2") cond = "1 = 0";
    else if (code == "3") cond = c + " LIKE '%p%'";
    else if (code == "4") cond = c + " LIKE '%p%' AND " + c + " LIKE '%r%'";
    return 0;
}

// Places twelve digits into a fixed 16-character pattern: "202403051430" gives "2024/03/05 14:30".
// Missing digits stay blank, so an empty value gives just the separators, and characters past the
// twelfth are ignored.
std::string UM_modified_text(std::string_view digits) {
    std::string out = "    /  /     :  ";
    static constexpr size_t from[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static constexpr size_t to[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15};
    for (size_t i = 0; i < 12; ++i)
        if (from[i] < digits.size()) out[to[i]] = digits[from[i]];
    return out;
}

// ---------------------------------------------------------------- listings

int build_user_file(RunContext*, std::string* reply, int form, std::string_view name, std::string_view digits,
                    std::string_view description) {
    std::string row;
    if (form == 1) {
        row.append(name).append(";");
    } else {
        row = UM_modified_text(digits) + "|" + std::string(name);
        if (form == 3) row.append("|").append(description);
        row += ";";
    }
    // With no reply buffer the row is written out at once instead of being collected for a batch.
    if (reply) reply->append(row);
    else um_print(row);
    return 0;
}

int get_user_file(RunContext* ctx, std::string_view name, std::string& owner, std::string& name_out, int& kind) {
    owner = ctx->user;
    name_out = std::string(name);
    // The marks count anywhere in the name, and ".csv" is tested first, so "a.xls.csv" gives 1.
    kind = contains(name, ".csv") ? 1 : contains(name, ".xls") ? 2 : 0;
    return 0;
}

int build_get_UMsql(RunContext* ctx, UMStatement& st, int& form) {
    const ListingKind* kind = listing_kind(ctx->command_code);
    if (!kind) {
        um_print(";\n");
        return -1;
    }
    // A names listing ignores show_description; for the others only the value 1 adds the
    // description column.
    form = kind->names ? 1 : ctx->show_description == 1 ? 3 : 2;
    std::string user_id;
    int found = um_lookup_id(ctx, "RPUSER", ctx->user, user_id);
    if (found < 0) {
        // A failed look-up is answered like an empty listing; the database's message stays in
        // ctx->error_text and the caller sees -1.
        um_print(";\n");
        return -1;
    }
    if (found > 0) {
        um_print_not_found("RPUSER", ctx->user);
        return -1;
    }
    st = UMStatement("SELECT " + std::string(form == 1 ? "NAME" : full_columns(form)) + " FROM " + kind->table +
                     " WHERE TYPE IN " + kind->types + " AND RPUSER_ = ");
    st.text += st.bind(user_id) + " ORDER BY NAME";
    return 0;
}

// On success the result is the number of rows or page entries, not a plain 0, so an empty listing
// also returns 0. Callers should test for a negative value.
int get_UMfiles(RunContext* ctx, const UMPageWriter& page) {
    if (!UM_check_connected(ctx)) return -1;
    UMStatement st;
    int form = 1;
    if (build_get_UMsql(ctx, st, form) != 0) return -1;
    return list_user_files(ctx, st, form, page);
}

int get_UMchild(RunContext* ctx, std::string_view path, const UMPageWriter& page) {
    if (!UM_check_connected(ctx)) return -1;
    // The owner is the text before the first slash and the name the text after the last one;
    // whatever lies between only decides the kind. Without a slash the whole path serves as both.
    size_t slash = path.find('/');
    std::string owner(path.substr(0, slash));
    std::string kind = contains(path, "/crosstab/") && !contains(path, "/html/") ? "cntr" : "ntr";
    size_t last = path.rfind('/');
    std::string name(last == std::string_view::npos ? path : path.substr(last + 1));

    std::string owner_id;
    int found = um_lookup_id(ctx, "RPUSER", owner, owner_id);
    if (found != 0) {
        if (found < 0) um_print_db_error(ctx);
        else um_print_not_found("RPUSER", owner);
        return -1;
    }
    UMStatement parent("SELECT ID FROM PRES WHERE NAME = ");
    // C++ does not fix the order in which these bind calls run. That does no harm, because each
    // placeholder comes back from the call that stored its value.
    parent.text += parent.bind(name) + " AND RPUSER_ = " + parent.bind(owner_id) + " AND TYPE = " +
                   parent.bind(kind);
    std::string parent_id;
    if (UMfet_sql_value(ctx, parent, parent_id) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    // A look-up that succeeds without a row leaves parent_id as it was, so it has to be empty
    // before the call for this test to work.
    if (parent_id.empty()) {
        um_print_not_found("PRES", name);
        return -1;
    }
    int form = ctx->show_description == 1 ? 3 : 2;
    UMStatement st("SELECT " + full_columns(form) + " FROM CHILD WHERE PRES_ = ");
    st.text += st.bind(parent_id) + " ORDER BY NAME";
    // The command code still decides the output: under code 93 the children also go to the page
    // writer.
    return list_user_files(ctx, st, form, page);
}

int get_ug_access_files(RunContext* ctx, std::string_view name, std::string_view code, std::string_view fileid,
                        int group) {
    if (!UM_check_connected(ctx)) return -1;
    const bool with_desc = ctx->show_description == 1;
    // Also the first half of the grant table's name: "RPUSER" with "PRES" gives "RPUSERPRES",
    // "RPGROUP" with "CHILD" gives "RPGROUPCHILD".
    const std::string who = group ? "RPGROUP" : "RPUSER";

    std::string id;
    int found = um_lookup_id(ctx, who.c_str(), name, id);
    if (found < 0) {
        um_print(with_desc ? "||;\n" : "|;\n");
        um_print_db_error(ctx);
        return -1;
    }
    if (found > 0) {
        um_print_not_found(who, name);
        return -1;
    }

    UMStatement st;
    // Bound once and reused by each branch of the union. Later code replaces st.text but not the
    // stored values, so the placeholder stays valid.
    const std::string pid = st.bind(id);
    // One branch of the listing: rows of `table` of the TYPE condition with a
    // grant row of the user or group holding the right.
    auto branch = [&](const std::string& table, const std::string& types, const std::string& parent) {
        // The default that UM_check_priv leaves in place for an unknown code, so such a request
        // lists nothing instead of everything.
        std::string cond = "1 = 0";
        UM_check_priv(cond, code, "g.ATTRIBUTE");
        std::string s = "SELECT o.NAME, o.TYPE, o.MODIFIED, u.NAME, " + parent;
        if (with_desc) s += ", o.DESCRIPTION";
        s += " FROM " + table + " o, RPUSER u, " + who + table + " g WHERE u.ID = o.RPUSER_ AND g.CID = o.ID AND g.PID = " +
             pid + " AND (" + cond + ")";
        if (!types.empty()) s += " AND o.TYPE IN " + types;
        return s;
    };

    if (fileid == "%") {
        // The wildcard covers these two tables only; child rows appear only when a static report
        // or crosstab id is given.
        st.text = branch("VISOBJECT", "", "''") + " UNION ALL " + branch("PRES", "", "''");
    } else {
        std::string kind, decoded;
        // Only the kind is used from the id; its owner and name do not narrow the listing. A plain
        // kind such as "rpt" also brings in its sibling "par", while a "par" id lists "par" alone.
        int is_static = UM_decode_filetype(kind, decoded, fileid);
        std::string table = is_static ? "PRES" : kind == "uni" ? "UNIVERSE" : "VISOBJECT";
        std::string types;
        if (kind == "rpt") types = "('rpt','par')";
        else if (kind == "cht") types = "('cht','car')";
        else if (kind == "ctb") types = "('ctb','ctr')";
        else if (kind == "srpt") types = "('srpt','ntr')";
        else if (kind == "sctb") types = "('sctb','cntr')";
        else types = "(" + st.bind(kind) + ")";
        st.text = branch(table, types, "''");
        // Children supply PNAME where the other branches have an empty text, which keeps the
        // union's columns aligned and lets UM_encode_fileid put the parent into the id.
        if (kind == "srpt") st.text += " UNION ALL " + branch("CHILD", "('crpt')", "o.PNAME");
        if (kind == "sctb") st.text += " UNION ALL " + branch("CHILD", "('cctb')", "o.PNAME");
    }
    // Sorts the whole union by its first column, the name; given by position, it applies across
    // the branches.
    st.text += " ORDER BY 1";

    const int ncols = with_desc ? 6 : 5;
    UMQuery q(ctx);
    if (q.open(st, ncols, kBatch) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    std::string text;
    long total = 0;
    for (;;) {
        int n = q.fetch();
        if (n < 0) {
            um_print_db_error(ctx);
            return -1;
        }
        for (int row = 0; row < n; ++row) {
            std::string fid;
            UM_encode_fileid(fid, q.value(row, 0), q.value(row, 1), q.value(row, 3), q.value(row, 4));
            text += fid + "|" + UM_modified_text(q.value(row, 2));
            if (with_desc) text.append("|").append(q.value(row, 5));
            text += ";";
        }
        total += n;
        if (n < kBatch) break;
        um_print(text);
        text.clear();
    }
    um_print(total > 0 ? text + "\n" : std::string("|||;\n"));
    return 0;
}

int get_file_detail(RunContext* ctx, std::string_view fileid) {
    if (!UM_check_connected(ctx)) return -1;
    std::string owner = UM_fileid_owner(fileid);
    std::string kind, name;
    int is_static = UM_decode_filetype(kind, name, fileid);
    UMStatement st;
    if (is_static) {
        std::string table = "PRES";
        if (kind == "crpt" || kind == "cctb") {
            table = "CHILD";
            // The decoded name of a child is "parent/child", but the statement matches the child's
            // own name: "sales/p1" becomes "p1".
            size_t slash = name.find('/');
            if (slash != std::string::npos) name.erase(0, slash + 1);
        }
        // The empty third column stands where dynamic objects show their DATAOBJ name, so both
        // statements fit the same three-column reading below.
        st.text = "SELECT o.DESCRIPTION, o.MODIFIED, '' FROM " + table + " o WHERE o.NAME = ";
    } else {
        // The join drops a dynamic object that has no matching DATAOBJ row, so such an object gets
        // the empty reply.
        st.text = "SELECT o.DESCRIPTION, o.MODIFIED, d.NAME FROM VISOBJECT o, DATAOBJ d WHERE d.ID = o.DATAOBJ_ AND "
                  "o.NAME = ";
    }
    st.text += st.bind(name) + " AND o.TYPE = " + st.bind(kind) +
               " AND o.RPUSER_ IN (SELECT ID FROM RPUSER WHERE NAME = " + st.bind(owner) + ")";

    UMQuery q(ctx);
    if (q.open(st, 3, kBatch) != 0) {
        um_print_db_error(ctx);
        return -1;
    }
    std::string text;
    long total = 0;
    for (;;) {
        int n = q.fetch();
        if (n < 0) {
            um_print_db_error(ctx);
            return -1;
        }
        for (int row = 0; row < n; ++row)
            text += std::string(fileid) + "|" + q.value(row, 0) + "|" + UM_modified_text(q.value(row, 1)) + "|" +
                    q.value(row, 2) + ";";
        total += n;
        if (n < kBatch) break;
        um_print(text);
        text.clear();
    }
    um_print(total > 0 ? text + "\n" : std::string("|||;\n"));
    return 0;
}

int get_long_fileid(RunContext* ctx, std::string_view arg) {
    std::string text(arg);
    char* items[3] = {};
    int count = 0;
    // Works on the copy in text, since the argument itself is read-only; the items are copied into
    // strings of their own below. A wrong number of fields fails without a message, even before
    // the connection is tested.
    setargs(text.data(), &count, items, 3);
    if (count != 2) return -1;
    if (!UM_check_connected(ctx)) return -1;
    std::string id = items[0], table = items[1];
    // A table name cannot be a bound value and goes into the SQL text, so only these four names
    // may pass.
    if (table != "VISOBJECT" && table != "PRES" && table != "CHILD" && table != "UNIVERSE") {
        um_print("Error: " + table + " is not a repository object table\n");
        return -1;
    }
    UMStatement st("SELECT o.NAME, o.TYPE, u.NAME, " + std::string(table == "CHILD" ? "o.PNAME" : "''") + " FROM " +
                   table + " o, RPUSER u WHERE u.ID = o.RPUSER_ AND o.ID = ");
    st.text += st.bind(id);
    UMQuery q(ctx);
    // Folds a failed open and a failed fetch into one error path. One row is enough, because the
    // statement asks for a single id.
    int n = q.open(st, 4, 1) == 0 ? q.fetch() : -1;
    if (n < 0) {
        um_print_db_error(ctx);
        return -1;
    }
    if (n == 0) {
        um_print("Error: " + table + " Fileid " + id + " not found.\n");
        return -1;
    }
    std::string fid;
    UM_encode_fileid(fid, q.value(0, 0), q.value(0, 1), q.value(0, 2), q.value(0, 3));
    um_print(fid + "\n");
    return 0;
}

int getfile_timestamp(RunContext*, const std::string& path, std::string& out) {
    // Emptied first, so a failed stat returns -1 with no old time left in out. On success it holds
    // the file's last modification in local time, in the same layout UM_modified_text gives.
    out.clear();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char buf[30];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M", &tm);
    out = buf;
    return 0;
}
