/*
 * Answers listing and file-print commands on standard output, mostly as items that end in ";".
 * listing_command stores the code in ctx->command_code, then asks the repository for the user's
 * definitions and outputs while it is open, or calls getfile, which looks the code up in a table
 * and has list_folder walk the folder. getfile and getfile_ext read their code from that field, so
 * it must be set before they are called. Code 93 builds an index page instead of items.
 * print_user_file sends the lines of one user file, or the parameters a presentation needs.
 */
#include "server/document_listings.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/definition_checks.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/repository_listings.h"
#include "definitions/reader_services.h"
#include "render/delivery.h"
#include "render/multipage.h"
#include "render/repository_pages.h"

namespace {

// Entries read between two printed slices of a reply.
constexpr int kSliceEntries = 500;

// Writes by length, so a "%" in a file name is not taken as a format, and flushes so that a long
// listing reaches the reader slice by slice. An empty text prints nothing.
void reply(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool begins(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first row of values is exactly the set from_repository accepts. A new value also needs a
// path in folder_path; without one the path is "" and the listing is answered as a folder that
// cannot be opened.
enum class Folder {
    user_rpt, user_html, user_chart, user_cube, user_form, user_crosstab,  // document root, per user
    map, chartemplate, templates, stylesheets, frame_template,              // home, administrator's
    saved_sql,                                                              // document root
    home_user_chart,                                                        // home, per user
};

// Printed forms: name gives "name;", dated gives "time|name;", user_chart_template gives
// "user/name;". page prints no item and adds a row to the index page instead.
enum class Item { name, dated, user_chart_template, page };

// One listing kind: its folder, the texts a kept name contains (any of
// them), its item form and the message of a failed status read.
struct ListingKind {
    // Must be unique in the table, because listing_kind returns the first match.
    int code;
    Folder folder;
    std::vector<std::string_view> suffixes;
    Item item;
    // Null where getfile never reads a status, and for the page kind, whose message index_page
    // supplies itself.
    const char* stat_key;  // catalogue key; "SQ0051" takes the folder path
};

// Built on the first call and kept until the process ends, so pointers handed out by listing_kind
// stay valid. The same folder and suffix can appear under two codes, as 17 (dated) and 56 (names
// only) do for ".rpt". A dated row needs a stat_key, or a failed status read would end its listing
// without a message.
const std::vector<ListingKind>& listing_kinds() {
    static const std::vector<ListingKind> kinds = {
        {17, Folder::user_rpt, {".rpt"}, Item::dated, "SQ0052"},
        {56, Folder::user_rpt, {".rpt"}, Item::name, nullptr},
        {64, Folder::user_rpt, {".sp"}, Item::dated, "SQ0052"},
        {65, Folder::user_rpt, {".sp"}, Item::name, nullptr},
        {20, Folder::user_rpt, {".cht"}, Item::dated, "SQ0056"},
        {57, Folder::user_rpt, {".cht"}, Item::name, nullptr},
        {22, Folder::user_rpt, {".par"}, Item::dated, "SQ0054"},
        {59, Folder::user_rpt, {".par"}, Item::name, nullptr},
        {39, Folder::user_rpt, {".car"}, Item::dated, "SQ0055"},
        {58, Folder::user_rpt, {".car"}, Item::name, nullptr},
        {43, Folder::user_rpt, {".cmp"}, Item::dated, "SQ0053"},
        {62, Folder::user_rpt, {".cmp"}, Item::name, nullptr},
        {94, Folder::user_rpt, {".cmr"}, Item::dated, "SQ0053"},
        {95, Folder::user_rpt, {".cmr"}, Item::name, nullptr},
        {76, Folder::user_rpt, {".cub"}, Item::dated, "SQ0056"},
        {77, Folder::user_rpt, {".cub"}, Item::name, nullptr},
        {97, Folder::user_rpt, {".cbr"}, Item::dated, "SQ0056"},
        {98, Folder::user_rpt, {".cbr"}, Item::name, nullptr},
        {84, Folder::user_rpt, {".ctb"}, Item::dated, "SQ0052"},
        {85, Folder::user_rpt, {".ctb"}, Item::name, nullptr},
        {91, Folder::user_rpt, {".ctr"}, Item::dated, "SQ0052"},
        {92, Folder::user_rpt, {".ctr"}, Item::name, nullptr},
        {21, Folder::user_chart, {".html"}, Item::dated, "SQ0057"},
        {61, Folder::user_chart, {".html"}, Item::name, nullptr},
        {78, Folder::user_cube, {".html"}, Item::dated, "SQ0057"},
        {79, Folder::user_cube, {".html"}, Item::name, nullptr},
        {82, Folder::user_form, {".html"}, Item::dated, "SQ0051"},
        {83, Folder::user_form, {".html"}, Item::name, nullptr},
        {87, Folder::user_crosstab, {".html", ".csv", ".ntr"}, Item::dated, "SQ0051"},
        {88, Folder::user_crosstab, {".html", ".csv", ".ntr"}, Item::name, nullptr},
        {16, Folder::user_html, {".html", ".csv", ".ntr"}, Item::dated, "SQ0051"},
        {93, Folder::user_html, {".html", ".csv", ".ntr"}, Item::page, nullptr},
        {46, Folder::map, {".dat"}, Item::name, nullptr},
        {53, Folder::chartemplate, {".pm"}, Item::name, nullptr},
        {47, Folder::chartemplate, {".cha", ".ch2"}, Item::name, nullptr},
        {48, Folder::home_user_chart, {".cha", ".ch2"}, Item::user_chart_template, nullptr},
        {28, Folder::templates, {".html"}, Item::name, nullptr},
        {120, Folder::stylesheets, {".xsl"}, Item::name, nullptr},
        {80, Folder::frame_template, {".html"}, Item::name, nullptr},
        {35, Folder::saved_sql, {".sql"}, Item::name, nullptr},
    };
    return kinds;
}

// Null for a code outside the table; callers test for it before using the result.
const ListingKind* listing_kind(int code) {
    for (const ListingKind& k : listing_kinds())
        if (k.code == code) return &k;
    return nullptr;
}

// The listings of definitions and outputs, which the repository answers
// while it is open.
bool from_repository(Folder f) {
    // The remaining folders are read from disk even while the repository is open, including
    // home_user_chart, although that one is per user too.
    switch (f) {
    case Folder::user_rpt: case Folder::user_html: case Folder::user_chart:
    case Folder::user_cube: case Folder::user_form: case Folder::user_crosstab:
        return true;
    default:
        return false;
    }
}

// The folder path with its trailing "/"; "" when the user name cannot be a
// folder name.
std::string folder_path(const RunContext* ctx, Folder f) {
    const std::string& doc = doc_root(ctx);
    const std::string admin = ctx->home + "/morvelta/";
    // The user name is checked before it becomes part of a path. With root "/srv/doc", user "ann"
    // and sub "rpt" the result is "/srv/doc/morvelta/user/ann/rpt/"; a refused name gives "",
    // which list_folder answers with ";".
    auto user_folder = [&](const std::string& root, const char* sub) {
        return valid_name_component(ctx->user) ? root + "/morvelta/user/" + ctx->user + "/" + sub + "/"
                                               : std::string();
    };
    switch (f) {
    case Folder::user_rpt: return user_folder(doc, "rpt");
    case Folder::user_html: return user_folder(doc, "html");
    case Folder::user_chart: return user_folder(doc, "chart");
    case Folder::user_cube: return user_folder(doc, "cube");
    case Folder::user_form: return user_folder(doc, "form");
    case Folder::user_crosstab: return user_folder(doc, "crosstab");
    case Folder::map: return admin + "map/";
    case Folder::chartemplate: return admin + "chartemplate/";
    case Folder::templates: return admin + "templates/";
    case Folder::stylesheets: return admin + "stylesheets/";
    case Folder::frame_template: return admin + "frame_template/";
    case Folder::saved_sql: return doc + "/morvelta/sql/";
    case Folder::home_user_chart: return user_folder(ctx->home, "chart");
    }
    return {};
}

// A name that can stand in a reply line: no line end or other control
// character (such a name would break the reply protocol).
bool listable(std::string_view name) {
    if (name == "." || name == "..") return false;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, fall
    // below 0x20 and drop every name with UTF-8 letters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Matches anywhere in the name, not just at its end, so "a.rpt.bak" counts as ".rpt". An empty
// list matches nothing, which is why list_folder tests for that case first.
bool contains_any(std::string_view name, const std::vector<std::string_view>& parts) {
    for (std::string_view p : parts)
        if (name.find(p) != std::string_view::npos) return true;
    return false;
}

// How one folder is listed.
struct FolderListing {
    std::string folder;                         // with its trailing "/"
    // These are views: the texts must outlive the listing, as table literals and the suffix
    // argument of getfile_ext do.
    std::vector<std::string_view> suffixes;     // kept names contain one; empty: every name
    bool skip_hidden = false;                   // names beginning with "." are not kept
    Item item = Item::name;
    std::string stat_message;                   // printed when a dated item's status cannot be read
};

// Lists the folder; `counter` counts every entry read. Page items go to the
// index page with numbers continuing from `*rows`.
int list_folder(RunContext* ctx, const FolderListing& l, int* counter, int* rows = nullptr) {
    // An empty path is handled like a folder that cannot be opened: the answer is ";" and -1,
    // which keeps listing_command from starting a second listing.
    DIR* dir = l.folder.empty() ? nullptr : ::opendir(l.folder.c_str());
    if (!dir) {
        reply(";\n");
        return -1;
    }
    std::string buffer;
    // Kept apart from *counter, which may already hold entries of earlier folders when several
    // listings share it.
    int read_here = 0;
    while (dirent* e = ::readdir(dir)) {
        ++read_here;
        ++*counter;
        const std::string name = e->d_name;
        bool keep = listable(name) && !(l.skip_hidden && name[0] == '.') &&
                    (l.suffixes.empty() || contains_any(name, l.suffixes));
        if (keep) {
            std::string time;
            // Only these two forms need the time, so plain name listings make no status call. On
            // failure the items gathered since the last slice go out before the message, and the
            // listing stops there.
            if ((l.item == Item::dated || l.item == Item::page) &&
                getfile_timestamp(ctx, l.folder + name, time) < 0) {
                ::closedir(dir);
                reply(buffer);
                reply(l.stat_message);
                return -1;
            }
            switch (l.item) {
            case Item::name: buffer += name + ";"; break;
            case Item::dated: buffer += time + "|" + name + ";"; break;
            case Item::user_chart_template: buffer += "user/" + name + ";"; break;
            case Item::page: {
                // ".ntr" is tested before ".csv", so "a.csv.ntr" gets kind 4, not 1; everything
                // else gets 0.
                int kind = name.find(".ntr") != std::string::npos   ? 4
                           : name.find(".csv") != std::string::npos ? 1
                                                                    : 0;
                // `rows` must not be null for page items. index_page passes it, and getfile
                // refuses the page kind, so its call without `rows` never gets here.
                if (one_page_html(ctx, name, time, ctx->user, "", kind, ++*rows) < 0) {
                    ::closedir(dir);
                    set_error(ctx, catalogue_text(ctx, "SQ0781") + "\n");
                    out_error_msg(ctx);
                    return -1;
                }
                break;
            }
            }
        }
        // Tested for skipped entries too, so slices follow entries read, not items kept. With a
        // shared counter that starts at 480, the first slice goes out after 20 entries.
        if (*counter % kSliceEntries == 0) {
            reply(buffer);
            buffer.clear();
        }
    }
    ::closedir(dir);
    // ";" stands for a folder that yielded no entry at all. If entries were read but none kept,
    // the buffer is empty and nothing is printed.
    reply(read_here == 0 ? std::string_view(";") : std::string_view(buffer));
    return 0;
}

// Takes the finished folder path because the SQ0051 text includes it; a null key gives an empty
// message.
std::string stat_message(RunContext* ctx, const char* key, const std::string& folder) {
    if (!key) return {};
    std::string text = std::string_view(key) == "SQ0051" ? catalogue_text(ctx, key, {folder})
                                                         : catalogue_text(ctx, key);
    return text + "\n";
}

// The extra file types of the file-type table (not ".xls", ".csv" or
// ".html"), listed from the user's html folder on one shared counter.
void extra_file_types(RunContext* ctx, int* counter) {
    for (int i = 0; i < ctx->mime_count; ++i) {
        std::string_view suffix = ctx->mime_table[i].suffix;
        // The dots are stripped only for the comparison. The search below uses the suffix as the
        // table holds it, so ".doc" is still looked for with its dot.
        std::string_view bare = suffix;
        while (!bare.empty() && bare.front() == '.') bare.remove_prefix(1);
        if (bare.empty() || bare == "xls" || bare == "csv" || bare == "html") continue;
        // Code 73 makes getfile_ext list dated items from the html folder. Its result is ignored,
        // so a failed listing does not stop the remaining types.
        ctx->command_code = 73;
        getfile_ext(ctx, suffix, counter);
    }
}

// "all-htmlpage": the index page of the user's html folder, closed and
// announced. Rows come from the repository while it is open.
void index_page(RunContext* ctx) {
    // Counts rows on either path; zero at the end triggers the single empty row.
    int rows = 0;
    int rc;
    if (ctx->repository_connected) {
        rc = get_UMfiles(ctx, [](RunContext* c, const UMPageEntry& e) {
            return one_page_html(c, e.name, e.time, e.owner, e.description, e.kind, e.number);
        });
        if (rc < 0) return;
        rows = rc;
    } else {
        int counter = 0;
        // Here `counter` only paces the slices, while `rows` numbers the page rows from 1. On
        // failure list_folder has already printed its answer, so the page is left without being
        // closed.
        FolderListing l{folder_path(ctx, Folder::user_html), {".html", ".csv", ".ntr"}, false, Item::page,
                        "Error: VEXO-0051:Stat error\n"};
        // The extra file types add no rows to the page.
        if (list_folder(ctx, l, &counter, &rows) < 0) return;
    }
    // An empty folder still gets its page, with one empty row.
    if (rows == 0 && one_page_html(ctx, "", "", ctx->user, "", 0, 1) < 0) {
        set_error(ctx, catalogue_text(ctx, "SQ0781") + "\n");
        out_error_msg(ctx);
        return;
    }
    if (close_listing_page(ctx) < 0) out_error_msg(ctx);
}

}  // namespace

int getfile(RunContext* ctx) {
    const ListingKind* kind = listing_kind(ctx->command_code);
    // The page kind is refused because its rows need the row counter that only index_page
    // supplies.
    if (!kind || kind->item == Item::page) {
        reply(catalogue_text(ctx, "SQ0050") + "\n");
        return -1;
    }
    int counter = 0;
    FolderListing l{folder_path(ctx, kind->folder), kind->suffixes, false, kind->item, {}};
    // Set after the aggregate is built, since the message may need l.folder.
    l.stat_message = stat_message(ctx, kind->stat_key, l.folder);
    return list_folder(ctx, l, &counter);
}

int getfile_ext(RunContext* ctx, std::string_view suffix, int* counter) {
    const int code = ctx->command_code;
    // 71 and 72 list the user's rpt folder, 73 and 74 the html folder; the odd codes give dated
    // items, the even ones names only.
    if (code < 71 || code > 74) {
        reply(catalogue_text(ctx, "SQ0058", {}, "Error: VEXO-0058: Internal error: Wrong input command for getfile_ext") +
              "\n");
        return -1;
    }
    FolderListing l;
    l.folder = folder_path(ctx, code <= 72 ? Folder::user_rpt : Folder::user_html);
    l.suffixes = {suffix};
    l.item = code == 71 || code == 73 ? Item::dated : Item::name;
    l.stat_message = catalogue_text(ctx, "SQ0054") + "\n";
    return list_folder(ctx, l, counter);
}

int get_child(RunContext* ctx, std::string_view subfolder) {
    // "ann/rpt.x" becomes "ann/rpt" and ".." becomes "". An empty or refused argument leaves
    // l.folder empty, so the answer is ";".
    subfolder = subfolder.substr(0, subfolder.find('.'));
    FolderListing l;
    std::string folder;
    // Cut at its first ".", the argument cannot climb; other users' folders stay readable.
    if (!subfolder.empty() && resolve_inside(doc_root(ctx) + "/morvelta/user", subfolder, folder))
        l.folder = folder + "/";
    // No suffixes are set, so every listable name that does not begin with "." is kept, subfolders
    // included.
    l.skip_hidden = true;
    l.item = Item::dated;
    l.stat_message = "Error: VEXO-0054:Stat error\n";
    int counter = 0;
    return list_folder(ctx, l, &counter);
}

// `code2` names a second listing that follows the first only if that one succeeded; on the folder
// path a negative value means there is none.
void listing_command(RunContext* ctx, int code, int code2) {
    ctx->command_code = code;
    const ListingKind* kind = listing_kind(code);
    // Handled before the table lookup leads to getfile, which would refuse the page kind.
    if (code == 93) {
        index_page(ctx);
        return;
    }
    if (kind && ctx->repository_connected && from_repository(kind->folder)) {
        // With the repository open, only 17 and 56 get their second listing, and code 16 ends here
        // without the extra file types.
        if (get_UMfiles(ctx) >= 0 && (code == 17 || code == 56)) {
            ctx->command_code = code2;
            get_UMfiles(ctx);
        }
        return;
    }
    int rc = getfile(ctx);
    if (code == 16) {
        // The extra file types follow on one counter that starts at the
        // first listing's result; a missing folder is answered once.
        int counter = rc;
        // The counter is 0 or -1 at this point. After a failure it stays -1, so neither the extra
        // types nor the closing ";" is added. After a success it is still 0 if no extra type read
        // an entry, and then ";" is printed.
        if (rc == 0) extra_file_types(ctx, &counter);
        if (counter == 0) reply(";");
        return;
    }
    // The second folder is read with a fresh counter inside getfile, so its slices start anew.
    if (rc == 0 && code2 >= 0) {
        ctx->command_code = code2;
        getfile(ctx);
    }
}

void getchild_command(RunContext* ctx, std::string_view argument) {
    if (ctx->repository_connected)
        get_UMchild(ctx, argument);
    else
        get_child(ctx, argument);
}

// Reads the folder even while the repository is open, unlike listing_command. `code` must be 71 to
// 74 or getfile_ext answers with an error.
void ext_listing_command(RunContext* ctx, int code, std::string_view suffix) {
    ctx->command_code = code;
    int counter = 0;
    getfile_ext(ctx, suffix, &counter);
}

namespace {

// Prints the lines of `in` (a line end added to a last line without one)
// up to and including the first line that begins with one of `ends`.
void print_until(std::istream& in, const std::vector<std::string_view>& ends) {
    // The ends are prefixes, so "para-en" also stops at "para-end". If no line matches, the whole
    // file is printed.
    std::string line, out;
    while (std::getline(in, line)) {
        out = line + "\n";
        reply(out);
        for (std::string_view end : ends)
            if (begins(line, end)) return;
    }
}

// Prints the error at once; the callers here ignore the -1 and return by themselves.
int refuse(RunContext* ctx, const char* key, const std::string& path) {
    set_error(ctx, catalogue_text(ctx, key, {path}) + "\n");
    out_error_msg(ctx);
    return -1;
}

// "getcmrpar=": each definition a presentation names, with the parameter
// names it declares: "name params;" items.
void print_presentation_parameters(RunContext* ctx, std::string_view argument) {
    std::string list;
    if (get_ParCombo_File_List(ctx, std::string(argument), &list) < 0) return;
    for (const std::string& name : split_items(list, ';', list.size() + 1)) {
        if (name.empty()) continue;
        std::string params;
        // A failure ends the command, but items of earlier definitions have already been printed.
        // Definitions without parameters are left out of the reply.
        if (get_Par_From_Par_File(ctx, name, &params) < 0) return;
        if (!params.empty()) reply(name + " " + params + ";");
    }
}

}  // namespace

void print_user_file(RunContext* ctx, std::string_view keyword, std::string_view argument) {
    // Taken first because this argument goes to get_ParCombo_File_List and is not resolved to a
    // path here.
    if (keyword == "getcmrpar=") {
        print_presentation_parameters(ctx, argument);
        return;
    }
    // Presentations get their own "missing" message and their own check; the choice is made once
    // for both failure points below.
    const bool presentation = keyword == "getcmp=" || keyword == "getcmr=";
    const char* missing = presentation ? "SQ0210" : "SQ0209";
    std::string path;
    if (!user_tree_file(ctx, argument, path)) {
        refuse(ctx, missing, path);
        return;
    }
    // The checks run before the file is opened, so a refused definition prints its error and none
    // of its lines.
    if (keyword == "getpar=" && check_def_file(ctx, path) < 0) {
        output_error_msg(ctx, "check_def_file");
        return;
    }
    if (presentation && check_cmp_file(ctx, path) < 0) {
        output_error_msg(ctx, "check_cmp_file");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(ctx, missing, path);
        return;
    }
    if (keyword == "getpar=") {
        print_until(in, {"report-end", "chart-end", "para-end"});
    } else if (keyword == "getcmp=") {
        print_until(in, {"com-end"});
    } else if (keyword == "getcmr=") {
        print_until(in, {"cmr-end", "para-en", "framepar-end"});
    } else if (keyword == "getdesc=") {
        std::string line;
        while (std::getline(in, line)) {
            if (begins(line, "description=")) {
                // eof is set when the last line had no line end; the line is then sent without
                // one, just as the file holds it.
                reply(line + (in.eof() ? "" : "\n"));
                return;
            }
        }
        // A file without a description still gets an answer, with an empty value.
        reply("description=\n");
    } else if (keyword == "getufile=") {
        // Every line goes out behind "l=", the prefix the upload commands use, and with a line end
        // even if the last one had none. An empty file prints nothing.
        std::string line;
        while (std::getline(in, line)) reply("l=" + line + "\n");
    }
}
