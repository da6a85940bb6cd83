/*
 * Checks names and paths of the document tree, and deletes and copies files in it. Names from
 * outside are judged as text by valid_name_component and resolve_inside before a path is built
 * from them. Deleting goes through NamePattern and remove_matching, whether the pattern comes from
 * a saved object's base name or from a caller. The checks report through the run context's pending
 * error, the existence answers go to standard output, and the delete helpers stay silent.
 */
#include "core/file_checks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

const char* const kBadNameText = "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters";

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, don't turn negative and
// count as control characters.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// lstat doesn't follow links, so a symbolic link whose target is gone still counts as existing.
bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A symbolic link to a folder is not a folder here; the callers then unlink the link itself and
// leave its target alone.
bool is_folder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file-name pattern: literal pieces with "*" between each pair.
struct NamePattern {
    // Must hold at least one piece. Each "*" starts a new one, so "a*.txt" is {"a", ".txt"}, and
    // an empty first or last piece leaves that end of the name free.
    std::vector<std::string> pieces;

    bool matches(std::string_view name) const {
        if (pieces.size() == 1) return name == pieces[0];
        const std::string& first = pieces.front();
        const std::string& last = pieces.back();
        // The first and last piece may not share bytes: "ab*ba" needs four characters, so "aba"
        // fails although it begins and ends correctly.
        if (name.size() < first.size() + last.size()) return false;
        if (name.substr(0, first.size()) != first) return false;
        if (name.substr(name.size() - last.size()) != last) return false;
        size_t pos = first.size();
        size_t end = name.size() - last.size();
        for (size_t i = 1; i + 1 < pieces.size(); ++i) {
            // Middle pieces are taken at their leftmost place, which leaves the most room for
            // those after them. Cutting the name at `end` keeps them out of the last piece's
            // bytes.
            size_t at = name.substr(0, end).find(pieces[i], pos);
            if (at == std::string_view::npos) return false;
            pos = at + pieces[i].size();
        }
        return true;
    }
};

// Deletes every entry of `folder` that is not a folder, does not begin with
// "." and matches the pattern. Failures are passed over.
void remove_matching(const std::string& folder, const NamePattern& pattern) {
    // Without a "*" there is one candidate, so the folder need not be read.
    if (pattern.pieces.size() == 1) {
        std::string path = folder + "/" + pattern.pieces[0];
        if (!is_folder(path)) ::unlink(path.c_str());
        return;
    }
    // An empty folder stands for the root, because the paths are built as folder, "/" and name.
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return;
    // Names are collected first and deleted after closedir, so the folder doesn't change while it
    // is being read.
    std::vector<std::string> doomed;
    while (struct dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (pattern.matches(name)) doomed.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : doomed) {
        std::string path = folder + "/" + name;
        if (!is_folder(path)) ::unlink(path.c_str());
    }
}

// "<base><suffix>" where `base` is taken literally and `suffix` may hold "*".
void remove_literal_base(const std::string& base, std::string_view suffix) {
    size_t slash = base.rfind('/');
    std::string folder = slash == std::string::npos ? "." : base.substr(0, slash);
    NamePattern p;
    // The base goes in whole as the start of the first piece, so a "*" in it matches only itself.
    // Base "/d/sales" with suffix ".*" gives {"sales.", ""}, which selects "sales.xls" but not
    // "sales2.xls".
    p.pieces.emplace_back(slash == std::string::npos ? base : base.substr(slash + 1));
    for (char c : suffix) {
        if (c == '*') p.pieces.emplace_back();
        else p.pieces.back() += c;
    }
    remove_matching(folder, p);
}

// Every file of the folder whose name holds a "." ("<folder>/*.*").
void remove_folder_files(const std::string& folder) {
    remove_matching(folder, NamePattern{{"", ".", ""}});
}

void print_answer(bool yes) {
    std::fputs(yes ? "Yes\n" : "No\n", stdout);
    std::fflush(stdout);
}

}  // namespace

bool valid_name_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // NUL counts as a control character here; let through, it would cut the path short at c_str().
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || is_control(c)) return false;
    return true;
}

int check_name_component(RunContext* ctx, std::string_view name) {
    if (valid_name_component(name)) return 0;
    return set_error(ctx, catalogue_text(ctx, "SQ0843", {}, kBadNameText) + "\n");
}

// Works on the text alone and doesn't look at the disk, so symbolic links are not noticed;
// user_tree_file adds that check.
bool resolve_inside(std::string_view root, std::string_view rel, std::string& out) {
    if (rel.empty()) return false;
    size_t start = 0;
    // The "<=" lets an empty last part, as after a trailing slash, go through the loop once; start
    // then becomes size + 1 and ends it.
    while (start <= rel.size()) {
        size_t end = rel.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view part = rel.substr(start, end - start);
        if (part == "..") return false;
        for (unsigned char c : part)
            if (is_control(c)) return false;
        start = end + 1;
    }
    // Without ".." no component climbs, so the joined path stays below root.
    out.assign(root);
    // A rel that begins with "/" brings its own separator: root "/r" gives "/r/a" for both "a" and
    // "/a".
    if (rel.front() != '/') out += '/';
    out.append(rel);
    return true;
}

bool user_tree_file(const RunContext* ctx, std::string_view rel, std::string& out) {
    const std::string root = doc_root(ctx) + "/morvelta/user";
    // Set before any check, so after a false return `out` may hold an unchecked path; use it only
    // when the result is true.
    out = root + "/" + std::string(rel);
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    std::string joined;
    if (!resolve_inside(root, rel, joined)) return false;
    out = joined;
    char* real = ::realpath(joined.c_str(), nullptr);
    if (!real) return true;  // missing: the open reports it
    std::string real_path(real);
    std::free(real);
    char* real_root = ::realpath(root.c_str(), nullptr);
    if (!real_root) return false;
    // The closing "/" makes the prefix end at a component, so a sibling such as ".../user2"
    // doesn't pass as ".../user". The root itself fails too.
    std::string top = std::string(real_root) + "/";
    std::free(real_root);
    return real_path.compare(0, top.size(), top) == 0;
}

void check_exist(RunContext* ctx, std::string_view name, int kind) {
    static const char* const folders[] = {nullptr, "html", "rpt", "rpt", "chart", "cube", nullptr, "form", "crosstab"};
    // Also guards the index into folders; of the null slots, 0 is refused here and 6 takes its own
    // branch below.
    if (kind < 1 || kind > 8) {
        std::printf("%s\n", catalogue_text(ctx, "SQ0828", {static_cast<long long>(kind)}).c_str());
        std::fflush(stdout);
        return;
    }
    std::string folder = doc_root(ctx) + "/morvelta/";
    if (kind == 6) {
        folder += "sql";
    } else {
        // The user name becomes a folder of the path, so it must pass the component rule before it
        // is joined.
        if (!valid_name_component(ctx->user)) return print_answer(false);
        folder += "user/" + ctx->user + "/" + folders[kind];
    }
    std::string path;
    if (!resolve_inside(folder, name, path)) return print_answer(false);
    if (entry_exists(path)) return print_answer(true);
    if (kind == 1 || kind == 8) {
        check_other_exist(ctx, path);
        return;
    }
    print_answer(false);
}

int check_other_exist(RunContext* /*ctx*/, std::string_view path) {
    // The suffix is the last "." of the file name, never one of a folder.
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // In "/a.b/c" the last dot belongs to the folder, so the file has no suffix to replace.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        print_answer(false);
        return 0;
    }
    std::string base(path.substr(0, dot));
    for (const char* suffix : {".xls", ".ntr", ".csv"}) {
        if (entry_exists(base + suffix)) {
            print_answer(true);
            return 0;
        }
    }
    print_answer(false);
    return 0;
}

int check_file(std::string_view name, RunContext* ctx) {
    const char* key = nullptr;
    if (name.empty()) key = "SQ0832";
    else if (name.find('.') != std::string_view::npos) key = "SQ0833";
    else if (name.find(' ') != std::string_view::npos) key = "SQ0834";
    else if (name.find("__") != std::string_view::npos) key = "SQ0835";
    else if (name.find('#') != std::string_view::npos) key = "SQ0836";
    else if (!valid_name_component(name)) return check_name_component(ctx, name);
    if (!key) return 0;
    return set_error(ctx, catalogue_text(ctx, key) + "\n");
}

int check_error(RunContext* ctx) {
    // Read first, before a later call can change errno. Callers must likewise come here straight
    // after the failed operation.
    int err = errno;
    if (err == 0 || err == EINVAL) return 0;
    if (err == ENOSPC) return set_error(ctx, catalogue_text(ctx, "SQ0830") + "\n");
    return set_error(ctx, catalogue_text(ctx, "SQ0831", {std::string_view(std::strerror(err))}) + "\n");
}

int check_substyle(RunContext* ctx) {
    // This reset stays in the context even when the function goes on to return 0.
    if (ctx->in_frame || ctx->in_compound) ctx->ntiers = 0;
    if (ctx->substyle.empty() || ctx->ntiers) return 0;
    size_t bar = ctx->substyle.find('|');
    if (bar == std::string::npos) return 0;
    // With substyle "2|5" the text after the bar reads as 5 and the style is switched; "2|4"
    // changes nothing.
    if (read_int(std::string_view(ctx->substyle).substr(bar + 1)) != 5) return 0;
    ctx->repstyle = 5;
    return 1;
}

int del_file(RunContext* ctx, std::string_view object_name) {
    // Only the user's own folder: the first component names the owner.
    size_t sep = object_name.find_first_of("/\\");
    if (sep == std::string_view::npos) return -1;
    std::string_view owner = object_name.substr(0, sep);
    // The component rule also refuses an empty owner, as in "/html/x.htm", which would otherwise
    // equal an empty ctx->user.
    bool own = valid_name_component(owner) &&
               (owner == ctx->user || (!ctx->file_owner.empty() && owner == ctx->file_owner));
    std::string path;
    if (!own || !resolve_inside(doc_root(ctx) + "/morvelta/user", object_name, path)) return -1;

    if (path.find("/rpt/") != std::string::npos) {
        if (!is_folder(path)) ::unlink(path.c_str());
        return 0;
    }
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < slash) return 0;
    const std::string base = path.substr(0, dot);
    // For ".../html/.ntr" the base would be the folder ".../html/" itself, and the clean-up below
    // would empty it of other objects' files.
    if (base.size() == slash + 1) return 0;  // a name that is all suffix names no object

    if (path.find("/chart/") != std::string::npos) {
        remove_literal_base(base, ".*");
    } else if (path.find("/cube/") != std::string::npos) {
        remove_literal_base(base, ".*");
        // The base name without suffix is also a folder. Its files go first, since rmdir removes
        // only an empty folder; if other entries remain, the folder stays.
        remove_folder_files(base);
        ::rmdir(base.c_str());
    } else if (path.find("/crosstab/") != std::string::npos) {
        remove_literal_base(base, ".*");
        // Takes the files named after the object with "__" added, such as "sales__1.htm" for
        // "sales.ntr".
        remove_literal_base(base, "__*.*");
        if (object_name.find(".ntr") != std::string_view::npos) {
            remove_folder_files(base);
            ::rmdir(base.c_str());
        }
    } else {
        remove_literal_base(base, ".*");
        if (entry_exists(base)) {
            remove_folder_files(base);
            ::rmdir(base.c_str());
        }
        // Clears the folders "sales__0" to "sales__9" of an object "sales"; the pattern after the
        // loop passes over folders and takes only the files of that form.
        for (int i = 0; i <= 9; ++i) {
            std::string pages = base + "__" + std::to_string(i);
            if (entry_exists(pages)) {
                remove_folder_files(pages);
                ::rmdir(pages.c_str());
            }
        }
        remove_literal_base(base, "__*.*");
    }
    return 0;
}

void remove_file(std::string_view pattern) {
    if (pattern.empty()) return;
    std::string text(pattern);
    size_t slash = text.rfind('/');
    std::string folder = slash == std::string::npos ? "." : text.substr(0, slash);
    if (slash == 0) folder = "/";
    NamePattern p;
    // Starts with one empty piece so that plain characters have somewhere to go; a leading "*"
    // leaves it empty. Only the last component is split, so a "*" in the folder part is literal.
    p.pieces.emplace_back();
    for (char c : slash == std::string::npos ? text : text.substr(slash + 1)) {
        if (c == '*') p.pieces.emplace_back();
        else p.pieces.back() += c;
    }
    // A pattern ending in "/" names no file.
    if (p.pieces.size() == 1 && p.pieces[0].empty()) return;
    // The root is passed as an empty folder, so that joining gives "/name" and not "//name".
    remove_matching(folder == "/" ? "" : folder, p);
}

void remove_a_file(std::string_view pattern) { remove_file(pattern); }

int isdirectory_exist(std::string_view path) { return entry_exists(std::string(path)) ? 1 : 0; }

int copyfile(std::string_view source, std::string_view target) {
    // The source is opened first, so a missing source leaves an existing target untruncated.
    int in = ::open(std::string(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    int out = ::open(std::string(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        // close may change errno, and the caller should see why the open failed.
        int err = errno;
        ::close(in);
        errno = err;
        return -1;
    }
    char buffer[4096];
    int result = 0;
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = -1;
            break;
        }
        if (got == 0) break;
        ssize_t done = 0;
        // write may take fewer bytes than asked, so the rest is offered again from `done` until
        // the piece is out.
        while (done < got) {
            ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so one is supplied for the caller.
                if (put == 0) errno = ENOSPC;
                result = -1;
                break;
            }
            done += put;
        }
        if (result != 0) break;
    }
    int err = errno;
    ::close(in);
    // Some write errors show up only when the target is closed, so this counts as a failed copy
    // unless an earlier error is already held. A partly written target is left in place.
    if (::close(out) != 0 && result == 0) {
        err = errno;
        result = -1;
    }
    errno = err;
    return result;
}
