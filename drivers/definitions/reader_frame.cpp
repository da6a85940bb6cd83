// The reading loop and the end-marker steps the six readers share.
#include "definitions/reader_frame.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/plsql_block.h"
#include "definitions/reader_services.h"
#include "definitions/run_parameters.h"
#include "runners/runner_services.h"

namespace {

// Definition files are read in lines of at most this many bytes (terminator
// included); a longer line arrives in pieces, each taken as a line.
constexpr int kDefinitionLineMax = 98304;

int fail_key(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args) {
    return set_error(ctx, catalogue_text(ctx, key, args) + "\n");
}

// A name with a ".." component.
bool has_parent_step(std::string_view name) {
    // Components are cut at both "/" and "\", so "a/../b" and "a\..\b" match while "a..b" does
    // not. The test is <= because a name ending in a separator leaves an empty last component at
    // from == size, which substr still accepts.
    size_t from = 0;
    while (from <= name.size()) {
        size_t end = name.find_first_of("/\\", from);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(from, end - from) == "..") return true;
        from = end + 1;
    }
    return false;
}

std::string real_path(const std::string& path) {
    // With a null buffer realpath allocates the result, which has to be freed here. An empty
    // return means failure, and errno still holds the reason for the caller.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

// True when `path` exists and its real path lies inside the document tree,
// or does not exist (the open reports it).
bool inside_document_tree(RunContext* ctx, const std::string& path) {
    std::string real = real_path(path);
    // errno is read before any other call can change it. Failures other than a missing path refuse
    // the definition.
    if (real.empty()) return errno == ENOENT || errno == ENOTDIR;
    std::string top = real_path(doc_root(ctx) + "/morvelta");
    // The added "/" keeps out a sibling such as "morvelta2" that only shares the prefix; the top
    // folder itself does not match either.
    return !top.empty() && real.compare(0, top.size() + 1, top + "/") == 0;
}

}  // namespace

int resolve_definition(RunContext* ctx, const std::string& name, const std::string& folder, std::string& path) {
    const bool server_form = !ctx->batch_mode;
    // This looks at the name's text only; the real-path test below also catches symbolic links
    // that lead out of the tree.
    if (server_form && has_parent_step(name)) return check_name_component(ctx, "..");
    if (!folder.empty()) {
        path = folder + "/" + name;
    } else if (get_filepath(ctx, name, path) != 0) {
        return -1;
    }
    if (server_form && !inside_document_tree(ctx, path)) {
        path.clear();
        return check_name_component(ctx, "..");
    }
    return 0;
}

int open_definition(ReaderState& s, const std::string& name, bool use_folder) {
    RunContext* ctx = s.ctx;
    // A folder passed in is ignored outside presentations, and by the readers that pass use_folder
    // as false.
    const bool folder = use_folder && (ctx->in_compound || ctx->in_frame) && !s.folder.empty();
    if (resolve_definition(ctx, name, folder ? s.folder : std::string(), s.path) != 0) return -1;
    s.file.reset(std::fopen(s.path.c_str(), "r"));
    if (!s.file) return fail_key(ctx, reader_keys(s.reader).not_found, {name});
    return 0;
}

// Items "a=1" and "b=2" become "a=1;b=2". ctx->run_parameters is assigned only after the loop, so
// a malformed item leaves it as it was; without arguments it is set to empty.
int build_run_parameters(ReaderState& s) {
    RunContext* ctx = s.ctx;
    std::string list;
    try {
        size_t size = 8;
        for (const std::string& item : s.arguments) size += 2 * item.size();
        list.reserve(size);
        for (const std::string& item : s.arguments) {
            std::string name, value;
            if (get_param_val(item, name, value) != 0) {
                s.file.reset();
                return fail_key(ctx, reader_keys(s.reader).parameter_format, {item});
            }
            if (!list.empty()) list += ';';
            list += name + "=" + value;
        }
        ctx->run_parameters = list;
    } catch (const std::bad_alloc&) {
        return fail_key(ctx, "SQ0223", {});
    }
    if (!list.empty()) {
        try {
            s.parameter_copy = list;
        } catch (const std::bad_alloc&) {
            fail_key(ctx, "SQ1690", {});
            out_error_msg(ctx);
            return -1;
        }
    }
    return 0;
}

int read_definition(ReaderState& s) {
    std::vector<char> buffer(kDefinitionLineMax);
    while (std::fgets(buffer.data(), kDefinitionLineMax, s.file.get())) {
        std::string line(buffer.data());
        // A line holding only a newline keeps it, since the size must exceed 1.
        if (line.size() > 1 && line.back() == '\n') line.pop_back();
        remove_white_in_place(line);
        switch (apply_reader_line(s, line)) {
        case LineStep::stored: break;
        // The file stays open here and closes with the reader's state; the other exits close it at
        // once.
        case LineStep::end: return 0;
        case LineStep::failed: s.file.reset(); return -1;
        case LineStep::stop: s.file.reset(); return 2;
        }
    }
    s.file.reset();
    return 1;
}

void cap_row_limit(RunContext* ctx) {
    if (ctx->user_max_rows <= 0) return;
    // With a user cap of 500, limits of 0 and 2000 both become 500, and 100 stays. A cap of 0 or
    // less means none.
    if (ctx->max_rows < 1 || ctx->max_rows > ctx->user_max_rows) ctx->max_rows = ctx->user_max_rows;
}

int run_pending_temp_tables(ReaderState& s) {
    RunContext* ctx = s.ctx;
    if (ctx->temptab_statements.empty()) return 0;
    if (execute_temptab_list(ctx) == -1) {
        ctx->error_flag = 1;
        return -1;
    }
    return 0;
}

int substitute_run_parameters(ReaderState& s) {
    RunContext* ctx = s.ctx;
    if (ctx->run_parameters.empty()) return 0;
    static const std::string none;
    // The names are looked up first, because process_substitution then replaces them in the SQL.
    // An absent block is passed as empty text.
    if (separateParameters(ctx, s.pre_present ? s.pre_block : none, s.post_present ? s.post_block : none,
                           s.parameter_copy) != 0)
        return -1;
    return process_substitution(ctx);
}

int run_block(ReaderState& s, int kind) {
    // The flag decides, not the text; a kind other than 1 selects the post-run block. Readers skip
    // the run when the first block fails, but ignore the result of the second.
    const bool present = kind == 1 ? s.pre_present : s.post_present;
    if (!present) return 0;
    const std::string& text = kind == 1 ? s.pre_block : s.post_block;
    if (execute_plsql_block(s.ctx, text, kind) != 0) {
        s.ctx->error_flag = 1;
        out_error_msg(s.ctx);
        return -1;
    }
    return 0;
}

void frame_button(ReaderState& s) {
    // item_name is filled under the same in_frame condition.
    if (s.ctx->in_frame) set_frame_button(s.ctx, s.item_name, s.part);
}

int run_cached_export(RunContext* ctx, bool java_page) {
    ctx->java_report_page = java_page ? 1 : 0;
    // A failure is printed but not returned, so parse_par still goes on to its post-run block.
    if (build_cache_data(ctx) < 0) out_error_msg(ctx);
    ctx->replay_path.clear();
    return 0;
}
