/*
 * Decides where a run's pages, definitions and lists lie under the document tree, and creates
 * folders and files there. Opening a page checks the names, derives the path, takes the page's
 * lock, deletes stale list files and only then truncates; if the open fails, the tree is built and
 * the open tried once more. Definition files follow the same open, build and retry pattern without
 * a lock. The name builders for drill and n-tier pages only compose text, except that n-tier names
 * may also be written to a list file kept open in the run context. That context also carries the
 * held locks and the companion paths set while a page path is chosen, so these calls are not free
 * of side effects.
 */
#include "core/document_tree.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/catalogue_text.h"
#include "core/file_checks.h"
#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

constexpr size_t kUppTabnameMax = 79;

const char* const kUserFolders[] = {"rpt", "html", "chart", "cube", "sql", "schedule", "form", "crosstab"};

// The two codes whose definitions start with "cross-start" and "pcross-start" in the table of
// definition_kind.
bool is_crosstab_code(int code) { return code == 81 || code == 86; }

// Makes the folder (0755) unless it exists; true when it can be entered.
bool make_folder(const std::string& path) {
    // EEXIST is also reported when a plain file has this name, so the stat below has to confirm a
    // folder.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Every folder operation ends in the parent of the home directory.
void leave_to_home_parent(RunContext* ctx) {
    // The working directory belongs to the whole process, so relative paths used after this call
    // start from here. A failed chdir is ignored and leaves the directory as it was.
    if (::chdir(ctx->home.c_str()) == 0) (void)!::chdir("..");
}

// Creates "<root>/morvelta", its `top` folders, "user/<user>" and the eight
// user folders.
bool make_tree(const std::string& root, const std::vector<const char*>& top, const std::string& user) {
    // mkdir makes one level at a time, so parents come before children. The first failure stops
    // the work and leaves the folders made so far.
    std::string base = root + "/morvelta";
    if (!make_folder(base)) return false;
    for (const char* name : top)
        if (!make_folder(base + "/" + name)) return false;
    if (!make_folder(base + "/user")) return false;
    if (user.empty()) return false;  // no user folder to make or enter
    std::string mine = base + "/user/" + user;
    if (!make_folder(mine)) return false;
    for (const char* name : kUserFolders)
        if (!make_folder(mine + "/" + name)) return false;
    return true;
}

// Names that become one path component of an output page or definition.
int check_run_names(RunContext* ctx, const std::string& owner) {
    if (check_name_component(ctx, owner) != 0) return -1;
    return check_name_component(ctx, ctx->output_name);
}

// A page file name longer than the file system takes (255 bytes) keeps its
// head and gets "_" and 8 hexadecimal digits of a hash of the whole name
// before ".html": stable, so that the link and the file agree, and unique in
// practice. Only the part after the last "/" (the file name) is changed.
// Values are taken whole: a value cut short first would give two values
// that share their first 255 characters one page.
constexpr size_t kFileNameMax = 255;

std::string shorten_file_name(std::string name) {
    size_t start = name.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::string_view file = std::string_view(name).substr(start);
    if (file.size() <= kFileNameMax) return name;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : file) hash = (hash ^ c) * 16777619u;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%08x.html", static_cast<unsigned>(hash));
    // The suffix takes 14 bytes, so at most 241 bytes of the name are kept: a 300-byte ASCII name
    // becomes 241 + 14 = 255. Bytes of the form 10xxxxxx continue a UTF-8 character; stepping back
    // over them puts the cut before that character's first byte.
    size_t keep = kFileNameMax - std::char_traits<char>::length(suffix);
    // Never cut a multi-byte character in two.
    while (keep > 0 && (static_cast<unsigned char>(file[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, start + keep) + suffix;
}

// The n-tier name: parts joined, trimmed, blanks made "_", "#" dropped.
std::string finish_ntier_name(std::string name) {
    // Trimming has to come before the replacement, or the blank that append_ntier_part leaves at
    // the end would become a trailing "_". "sales__CITY New York " turns into
    // "sales__CITY_New_York.html".
    name = std::string(trim_view(name));
    std::string out;
    out.reserve(name.size() + 5);
    for (char c : name) {
        if (c == '#') continue;
        out += c == ' ' ? '_' : c;
    }
    return shorten_file_name(out + ".html");
}

// One name or value of an n-tier page name, made safe as part of a file name.
void append_ntier_part(std::string& out, std::string_view part, size_t max) {
    // Both callers pass npos, so parts arrive whole and length is dealt with only in
    // shorten_file_name.
    part = part.substr(0, std::min(part.size(), max));
    for (char c : part) {
        // The unsigned value keeps bytes from 0x80 up out of the control character test, so UTF-8
        // text passes unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        bool bad = c == '&' || c == '/' || c == '\\' || c == '?' || u < 0x20 || u == 0x7f;
        out += bad ? '_' : c;
    }
    out += ' ';
}

// Names are listed only for registered outputs that are not temporary, and only when the base is a
// bare name without a folder.
bool ntier_listing_on(RunContext* ctx, std::string_view base) {
    return (ctx->use_comm || ctx->repository_connected) && !ctx->tmp_output &&
           base.find('/') == std::string_view::npos;
}

// The list is opened once and then reused, so `crosstab` picks the folder only on the call that
// opens it. It lies under `home`, not under the document root. A name that is not allowed leaves
// the stream null and ends in the same SQ0751 as a failed open.
int open_ntier_list(RunContext* ctx, bool crosstab) {
    if (ctx->ntier_list_file) return 0;
    const char* folder = crosstab ? "crosstab" : "html";
    std::string path = ctx->home + "/morvelta/user/" + ctx->user + "/" + folder + "/" + ctx->output_name + ".dsc";
    if (valid_name_component(ctx->user) && valid_name_component(ctx->output_name))
        ctx->ntier_list_file = OutputStream::open(path, "w+", 0, 0644);
    if (!ctx->ntier_list_file) return set_error(ctx, catalogue_text(ctx, "SQ0751") + "\n");
    ctx->ntier_name = path;
    return 0;
}

}  // namespace

// Returns a reference into the context, so it follows later changes to either field and must not
// outlive the context.
const std::string& doc_root(const RunContext* ctx) { return ctx->dochome.empty() ? ctx->home : ctx->dochome; }

int create_dir(RunContext* ctx) {
    // An empty user name skips this check, but make_tree then returns false after making the
    // shared folders, so the call still ends with SQ0736.
    if (!ctx->user.empty() && check_name_component(ctx, ctx->user) != 0) return -1;
    bool ok = ::chdir(ctx->home.c_str()) == 0 &&
              make_tree(ctx->home, {"user", "schedule", "tmp", "sql", "templates"}, ctx->user);
    // Runs before the result is looked at, so success and failure both leave the working directory
    // in the same place.
    leave_to_home_parent(ctx);
    if (!ok) return set_error(ctx, catalogue_text(ctx, "SQ0736") + "\n");
    return create_doc(ctx);
}

int create_doc(RunContext* ctx) {
    if (!ctx->dochome_given) return 0;
    if (!ctx->user.empty() && check_name_component(ctx, ctx->user) != 0) return -1;
    bool ok = ::chdir(ctx->dochome.c_str()) == 0 && make_tree(ctx->dochome, {"user", "tmp", "sql"}, ctx->user);
    leave_to_home_parent(ctx);
    if (!ok) return set_error(ctx, catalogue_text(ctx, "SQ0737") + "\n");
    return 0;
}

// The tests run from the most special case to the most general and the first match wins, so moving
// one changes the paths of other runs. Temporary output comes first, then delimited text,
// spreadsheets, frames and last the command codes.
std::string htmlfile_path(RunContext* ctx, std::vector<std::string>* remove_first) {
    if (!valid_name_component(ctx->output_name)) return {};
    const std::string& doc = doc_root(ctx);
    const std::string& out = ctx->output_name;
    const int style = ctx->repstyle, code = ctx->command_code, origin = ctx->origin_command_code;
    const bool spreadsheet = (ctx->office97 == 1 || style == 14) && !ctx->in_compound;
    const bool companion = ctx->multipage == 0;
    // Only notes the path; open_htmlfile deletes the file later, once it holds the lock.
    auto remove = [&](const std::string& path) {
        if (remove_first) remove_first->push_back(path);
    };

    // Temporary pages lie in the shared tmp folder, so this branch needs no user name and comes
    // before the check of it.
    if (ctx->tmp_output) {
        std::string tmp = doc + "/morvelta/tmp/" + out;
        if (style == 1) {
            ctx->out_type = 8;
            ctx->csv_page_path = tmp + ".csv";
            return tmp + ".csv";
        }
        if (spreadsheet && !companion) return tmp + ".xls";
        // The two names swap roles between formats. For output "sales" a spreadsheet run writes
        // "sales__page.xls" and notes "sales.xls" in xls_path, while an HTML run writes
        // "sales.html" and notes "sales__page.html".
        if (spreadsheet) {
            ctx->xls_path = tmp + ".xls";
            return tmp + "__page.xls";
        }
        if (ctx->in_frame) return tmp + ".htm";
        if (style == 13 && is_crosstab_code(code)) return tmp + ".csv";
        if (companion) ctx->xls_path = tmp + "__page.html";
        return tmp + ".html";
    }

    if (!valid_name_component(ctx->user)) return {};
    const std::string user = doc + "/morvelta/user/" + ctx->user;
    const std::string html = user + "/html/" + out;
    const std::string crosstab = user + "/crosstab/" + out;
    const std::string form = user + "/form/" + out;
    const bool crosstab_run = is_crosstab_code(code) || is_crosstab_code(origin);

    // Has to precede the spreadsheet test, since office97 may be 1 here too and would turn the
    // page into ".xls".
    if (style == 13 && (code == 81 || is_crosstab_code(origin))) return crosstab + ".csv";
    if (style == 1) {
        // Set before the form_page_mode tests, so out_type is 8 even when the page returned is an
        // ".html" one; csv_page_path is set only for the ".csv" page.
        ctx->out_type = 8;
        if (ctx->form_page_mode == 1) return form + ".html";
        if (ctx->form_page_mode == 0) return html + ".html";
        ctx->csv_page_path = (crosstab_run ? crosstab : html) + ".csv";
        return ctx->csv_page_path;
    }
    if (spreadsheet) {
        if (ctx->form_page_mode == 1) return form + ".html";
        // N-tier pages get a folder of their own: output "sales" gives "html/sales/sales.xls".
        // open_htmlfile makes that folder when the first open fails.
        if (ctx->ntiers) return (is_crosstab_code(code) ? crosstab : html) + "/" + out + ".xls";
        if (crosstab_run) return crosstab + ".xls";
        if (!companion) return html + ".xls";
        ctx->xls_path = html + ".xls";
        return html + "__page.xls";
    }
    if (ctx->in_frame) return html + ".htm";
    // For these codes the originating command decides between the crosstab and html folders.
    if (code == 2 || code == 8 || code == 51) {
        remove(html + ".ntr");
        if (!ctx->ntiers && is_crosstab_code(origin)) return crosstab + ".html";
        if (!ctx->ntiers) {
            if (companion) ctx->xls_path = html + "__page.html";
            return html + ".html";
        }
        if (is_crosstab_code(origin)) {
            remove(crosstab + ".ntr");
            return crosstab + "/" + out + ".html";
        }
        return html + "/" + out + ".html";
    }
    if (code == 15 || code == 32) return user + "/chart/" + out + ".html";
    if (code == 27) return user + "/cube/" + out + ".html";
    if (code == 52 || code == 63) {
        remove(html + ".ntr");
        return html + ".html";
    }
    if (code == 70) return (ctx->form_page_mode == 1 ? form : html) + ".html";
    // Every code not handled above ends here, including 81 and 86. Only the pages outside the
    // crosstab folder get a companion path.
    remove(html + ".ntr");
    if (is_crosstab_code(code)) return ctx->ntiers ? crosstab + "/" + out + ".html" : crosstab + ".html";
    if (companion) ctx->xls_path = html + "__page.html";
    return html + ".html";
}

int lock_output(RunContext* ctx, const std::string& page_path) {
    size_t slash = page_path.rfind('/');
    std::string name = slash == std::string::npos ? page_path : page_path.substr(slash + 1);
    // Kept out of the output folders (their listings show what is there).
    std::string folder = doc_root(ctx) + "/morvelta/.locks";
    ::mkdir(folder.c_str(), 0755);
    // Hashing the whole path gives a flat name of fixed length, whatever the folders. Two paths
    // with the same hash would merely share one lock.
    uint64_t hash = 14695981039346656037ull;  // FNV-1a of the page path
    for (unsigned char c : page_path) hash = (hash ^ c) * 1099511628211ull;
    char file[32];
    std::snprintf(file, sizeof file, "/%016llx.lock", static_cast<unsigned long long>(hash));
    std::string lock_path = folder + file;
    // flock belongs to the open file, not to the process: opening the file again and locking it
    // would make the run wait for itself until the time limit.
    for (const auto& held : ctx->output_locks)
        if (held.first == lock_path) return 0;  // this process holds it already
    // O_CLOEXEC matters for the lock: a program started by the run would otherwise inherit the
    // descriptor and hold the lock after the run has closed its own. O_NOFOLLOW refuses a symbolic
    // link in place of the lock file.
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return 0;  // no lock folder (a read-only tree): the run goes on unlocked
    // Waits in short steps, bounded: a run never waits forever for another.
    constexpr int kStepMs = 50;
    // `waited` adds up the sleeps only. With 50 ms steps and a limit of 120 s there are up to 2400
    // sleeps, and one last try before the error.
    for (int waited = 0;; waited += kStepMs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kOutputLockWaitSeconds * 1000) {
            ::close(fd);
            return set_error(ctx, "Error: Output " + name + " is being written by another run\n");
        }
        stop_if_signalled();
        ::usleep(kStepMs * 1000);
    }
    // The open descriptor is the lock, so it must stay open until release_output_locks closes it.
    ctx->output_locks.emplace_back(lock_path, fd);
    return 0;
}

// Closes the newest locks first, so a caller can note the count, take more and return to it: with
// three held and `keep` 1, the third and then the second go. The lock files stay on disk; deleting
// them could let two runs lock different files under one name.
void release_output_locks(RunContext* ctx, size_t keep) {
    while (ctx->output_locks.size() > keep) {
        ::close(ctx->output_locks.back().second);
        ctx->output_locks.pop_back();
    }
}

int check_output_names(RunContext* ctx) {
    // Temporary output has no owner folder, so the fixed name "tmp" stands in and only the output
    // name is really tested.
    return check_run_names(ctx, ctx->tmp_output ? std::string("tmp") : ctx->user);
}

int open_htmlfile(RunContext* ctx, std::unique_ptr<OutputStream>& out) {
    out.reset();
    if (check_output_names(ctx) != 0) return -1;
    std::vector<std::string> remove_first;
    std::string path = htmlfile_path(ctx, &remove_first);
    // The lock must come before the deletions and the "w" open, because both destroy what another
    // run may still be writing.
    if (lock_output(ctx, path) != 0) return -1;
    // Results are ignored, as a list file that does not exist is the normal case.
    for (const auto& stale : remove_first) ::unlink(stale.c_str());
    size_t buffer = ctx->buffer_cache_size > 0 ? static_cast<size_t>(ctx->buffer_cache_size) : 0;
    out = OutputStream::open(path, "w", buffer, 0644);
    // A failed open is taken as a sign that folders are missing; the tree is not checked on the
    // normal path.
    if (!out) {
        if (create_dir(ctx) != 0) return -1;
        // An n-tier page lives in a folder named after the output.
        size_t slash = path.rfind('/');
        if (ctx->ntiers && slash != std::string::npos) ::mkdir(path.substr(0, slash).c_str(), 0755);
        out = OutputStream::open(path, "w", buffer, 0644);
    }
    if (!out) return set_error(ctx, catalogue_text(ctx, "SQ0738") + "\n");
    out->write_behind();  // a report page may be large
    return 0;
}

// Leaves both outputs untouched when the code is not in the table.
bool definition_kind(int command_code, std::string& extension, std::string& first_line) {
    struct Kind {
        int code;
        const char* extension;
        const char* first_line;
    };
    // Several codes share an extension, so the first line tells the kinds apart: 2 and 8 both give
    // "rpt". Each first line is also a start marker in check_all_def, so a new kind has to be
    // added there as well.
    static const Kind kinds[] = {
        {2, "rpt", "query-start"},    {8, "rpt", "report-start"},    {15, "cht", "chart-start"},
        {32, "cht", "chart2d-start"}, {18, "par", "para-start"},     {102, "par", "pquery-start"},
        {27, "cub", "cube-start"},    {37, "car", "pcht-start"},     {38, "car", "pcht2d-start"},
        {40, "cmp", "com-start"},     {54, "cmp", "frame-start"},    {55, "cbr", "pcube-start"},
        {81, "ctb", "cross-start"},   {86, "ctr", "pcross-start"},   {96, "cmr", "cmr-start"},
        {99, "cmr", "framepar-start"},
    };
    for (const auto& k : kinds) {
        if (k.code == command_code) {
            extension = k.extension;
            first_line = k.first_line;
            return true;
        }
    }
    return false;
}

int open_deffile(RunContext* ctx, std::unique_ptr<OutputStream>& out) {
    out.reset();
    std::string extension, first_line;
    // The kind is settled before a path is built, so an unknown code leaves def_path and the disk
    // unchanged.
    if (!definition_kind(ctx->command_code, extension, first_line))
        return set_error(ctx, catalogue_text(ctx, "SQ0739") + "\n");
    const std::string& owner = ctx->file_owner.empty() ? ctx->user : ctx->file_owner;
    if (check_run_names(ctx, owner) != 0) return -1;
    // Stored before the open, so def_path names the file even when the call then fails with
    // SQ0740.
    ctx->def_path = doc_root(ctx) + "/morvelta/user/" + owner + "/rpt/" + ctx->output_name + "." + extension;
    size_t buffer = ctx->buffer_cache_size > 0 ? static_cast<size_t>(ctx->buffer_cache_size) : 0;
    out = OutputStream::open(ctx->def_path, "w", buffer, 0644);
    if (!out) {
        if (create_dir(ctx) != 0) return -1;
        // The owner's folder may differ from the user's that create_dir made.
        std::string rpt = doc_root(ctx) + "/morvelta/user/" + owner;
        ::mkdir(rpt.c_str(), 0755);
        ::mkdir((rpt + "/rpt").c_str(), 0755);
        out = OutputStream::open(ctx->def_path, "w", buffer, 0644);
    }
    if (!out) return set_error(ctx, catalogue_text(ctx, "SQ0740") + "\n");
    out->write(first_line);
    out->write("\nvsn=OrbelSQL6.3\n");
    return 0;
}

int get_filepath(RunContext* ctx, std::string_view name, std::string& out) {
    out.clear();
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) {
        out.assign(name);
    } else if (name.find_first_of("/\\") != std::string_view::npos) {
        // With a separator the name starts at the user folders, so it can reach another user's
        // definition: "bob/rpt/a.rpt" lies below "<doc>/morvelta/user".
        if (!resolve_inside(doc_root(ctx) + "/morvelta/user", name, out)) {
            out.clear();
            // ".." is passed on purpose: it is a name the check refuses, which puts the same
            // SQ0843 pending as for a bad plain name.
            return check_name_component(ctx, "..");
        }
    } else {
        if (check_name_component(ctx, ctx->user) != 0 || check_name_component(ctx, name) != 0) return -1;
        out = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/rpt/" + std::string(name);
    }
    // Reached only on success, so a refused name leaves replay_name as it was.
    if (ctx->audit_level > 0) {
        size_t slash = out.rfind('/');
        ctx->replay_name = slash == std::string::npos ? out : out.substr(slash + 1);
    }
    return 0;
}

// Base "sales", part 2, level 1 and page 3 give "sales__1_3.htm", or "sales__d2_1_3.htm" inside a
// compound presentation, where the part keeps the names of its members apart. `part` is otherwise
// ignored.
int constr_drill_file(RunContext* ctx, std::string& out, std::string_view base, int part, int level, int page) {
    out.assign(base);
    if (ctx->in_compound)
        out += "__d" + std::to_string(part) + "_" + std::to_string(level) + "_" + std::to_string(page) + ".htm";
    else
        out += "__" + std::to_string(level) + "_" + std::to_string(page) + ".htm";
    return 0;
}

int constr_ntier_file(RunContext* ctx, std::string& out, std::string_view base,
                      const std::vector<std::string>& column_names, const std::vector<std::string>& values,
                      const std::vector<int>& /*level_counts*/, int n1, int n2) {
    std::string name(base);
    name += "__";
    // The smaller count wins, and zero or less adds no parts: base "sales" then gives
    // "sales__.html".
    int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        std::string_view column, value;
        // A missing name or value stays empty but still adds its blank, so short lists shift
        // nothing and are never read past their end.
        if (i < static_cast<int>(column_names.size())) column = column_names[i];
        if (i < static_cast<int>(values.size())) value = values[i];
        append_ntier_part(name, column, std::string_view::npos);
        append_ntier_part(name, value, std::string_view::npos);
    }
    // `out` is complete before the listing starts, so it holds the page name even when the list
    // cannot be opened.
    out = finish_ntier_name(std::move(name));
    if (!ntier_listing_on(ctx, base)) return 0;
    if (open_ntier_list(ctx, is_crosstab_code(ctx->command_code) || is_crosstab_code(ctx->origin_command_code)) != 0)
        return -1;
    // Written on every call, so a name built twice is listed twice; the crosstab version below
    // filters repeats.
    ctx->ntier_list_file->write(out);
    ctx->ntier_list_file->put('\n');
    return 0;
}

int constr_xtab_ntier_file(RunContext* ctx, std::string& out, std::string_view base,
                           const std::vector<std::string>& dimension_names,
                           const std::vector<std::vector<std::string>>& value_lists,
                           const std::vector<int>& indexes, int n1, int n2) {
    std::string name(base);
    name += "__";
    int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        std::string_view dimension, value;
        if (i < static_cast<int>(dimension_names.size())) dimension = dimension_names[i];
        // `indexes` holds positions within each level's value list; a negative or too large one
        // gives an empty value instead of a read out of bounds.
        if (i < static_cast<int>(value_lists.size()) && i < static_cast<int>(indexes.size()) && indexes[i] >= 0 &&
            indexes[i] < static_cast<int>(value_lists[i].size()))
            value = value_lists[i][indexes[i]];
        append_ntier_part(name, dimension, std::string_view::npos);
        append_ntier_part(name, value, std::string_view::npos);
    }
    out = finish_ntier_name(std::move(name));
    if (!ntier_listing_on(ctx, base)) return 0;
    if (open_ntier_list(ctx, true) != 0) return -1;
    // Only the listing is skipped for a known name; `out` is already set. Since the shortened name
    // is the key, the list agrees with the file names.
    if (lookuphash(&ctx->ntier_names, out.c_str())) return 0;
    std::unique_ptr<HashEntry> entry = makenode(out.c_str(), nullptr);
    if (!entry) return set_error(ctx, "Error: VEXO-0372: makenode failed\n");
    // The table takes over the entry, so `entry` must not be used after this.
    enterhash(std::move(entry), &ctx->ntier_names);
    ctx->ntier_list_file->write(out);
    ctx->ntier_list_file->put('\n');
    return 0;
}

// The slash itself goes to neither part: "/a" gives an empty folder and "x/" an empty name. `path`
// must not view either output string, because `folder` is overwritten before the name is read.
int extract_file(std::string_view path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return -1;
    folder.assign(path.substr(0, slash));
    name.assign(path.substr(slash + 1));
    return 0;
}

// `text` must not view `out`, which is cleared first. White space is skipped before the length
// test and so does not count towards the limit: " my tab" gives "MYTAB". Only ASCII letters
// change, whatever the locale.
std::string& get_upp_tabname(std::string_view text, std::string& out) {
    out.clear();
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') continue;
        if (out.size() >= kUppTabnameMax) break;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Gives the script the folder and stem that htmlfile_path gives the HTML page of chart codes 15
// and 32, so the two lie side by side.
std::string image_script_path(const RunContext* ctx) {
    const std::string& doc = doc_root(ctx);
    if (ctx->tmp_output) return doc + "/morvelta/tmp/" + ctx->output_name + ".sh";
    return doc + "/morvelta/user/" + ctx->user + "/chart/" + ctx->output_name + ".sh";
}
