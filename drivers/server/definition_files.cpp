/*
 * Receives definitions and user files line by line, opens stored definitions for replay, and runs
 * or builds a form from a named one. definition_file_command picks the handler by the start of the
 * line. Both kinds of saving keep their stream and temporary name in CommandCall between lines,
 * and the final name appears only when the end line has closed and renamed the file. A save must
 * therefore run start_save_mode, save_mode_write, save_mode_end in that order. Failures while
 * definition lines arrive stay pending in the context, and the end line prints them.
 */
#include "server/definition_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/definition_checks.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/param_form.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/reader_services.h"
#include "render/delivery.h"

namespace {

// First reservations, not limits: both vectors go on growing past them.
constexpr size_t kRecordedFirstCapacity = 200;
constexpr size_t kTemptabFirstCapacity = 1000;
// Length of the pointer array in run_parameterized, handed to the splitters as their limit.
constexpr int kRunItemLimit = 128;

// Stores a catalogue text (with its line feed) as the pending error.
int pending(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}) {
    return set_error(ctx, catalogue_text(ctx, key, args) + "\n");
}

// Real path of an existing folder, or "" when it cannot be resolved.
std::string real_folder(const std::string& path) {
    char buf[PATH_MAX];
    // realpath resolves links and needs an existing path, so callers pass folders and not the file
    // that is still to be written.
    if (!::realpath(path.c_str(), buf)) return {};
    return buf;
}


// Judges a failed write, close or rename; falls back to `key` when errno
// tells nothing, so that a failure is never reported as success.
void report_file_failure(RunContext* ctx, int err, const char* key) {
    // errno is put back first because clean-up between the failure and this call may have changed
    // it. With err 0 check_error is skipped and the text of `key` is stored.
    errno = err;
    if (err == 0 || check_error(ctx) == 0) pending(ctx, key);
}

// --------------------------------------------------------------- save mode

const char* const kSaveCommands[] = {"repdef=", "comdef=", "chartdef=", "paradef="};
const char* const kNamingCommands[] = {"repfile=", "comfile=", "chartfile="};
// Handled like the names above, but tmp_output becomes 1 instead of 0.
const char* const kTmpNamingCommands[] = {"tmprepfile=", "tmpcomfile=", "tmpchartfile="};

// "repfile=" and its kin: the outputs of the block get a checked name.
LineResult name_outputs(RunContext* ctx, CommandCall* call, std::string_view line, bool tmp) {
    std::string name = remove_white(value_of(line));
    // A refused name leaves the earlier output_name in place; an accepted one is cut to
    // textsize::output_name - 1 characters.
    if (check_file(name, ctx) == 0) ctx->output_name = name.substr(0, textsize::output_name - 1);
    ctx->tmp_output = tmp ? 1 : 0;
    // Naming outputs also leaves save mode, so a definition still open is closed and its temporary
    // file removed.
    drop_definition_file(call);
    call->save_mode = false;
    return LineResult::next_line;
}

// ------------------------------------------------------------- user files

// "putufile=": the value names a file below the user folders; it must lie
// in the user's own folder (or the file owner's). The upload is written
// under a temporary name and renamed into place at "file-end=".
LineResult put_user_file(RunContext* ctx, CommandCall* call, std::string_view line) {
    // Code 95 marks an upload in progress; upload_line and upload_end refuse to work under another
    // code.
    ctx->command_code = 95;
    std::string name(value_of(line));
    // An unfinished earlier upload is given up here: first its stream, then its temporary file.
    // The new name is stored before the checks, so that later "not saved" messages can show it
    // even if this line is refused.
    call->putufile.reset();
    call->putufile_temp.discard();
    call->putufile_name = name;

    auto refuse = [&]() {
        set_error(ctx, catalogue_text(ctx, "SQ0202", {name}) + "\n");
        output_error_msg(ctx, "get_command");
        return LineResult::end_call;
    };

    const std::string users = doc_root(ctx) + "/morvelta/user";
    std::string path;
    if (!resolve_inside(users, name, path)) return refuse();
    // For a path of users + "/ann/docs/a.txt", rel is "ann/docs/a.txt" and the owner "ann". A file
    // directly below the user folders has no slash in rel and is refused.
    std::string rel = path.substr(users.size() + 1);
    size_t slash = rel.find('/');
    if (slash == std::string::npos) return refuse();
    std::string owner = rel.substr(0, slash);
    // The empty tests keep an unset user or file owner from matching an empty folder name.
    bool own = (!ctx->user.empty() && owner == ctx->user) ||
               (!ctx->file_owner.empty() && owner == ctx->file_owner);
    if (!own || !valid_name_component(owner)) return refuse();
    // The folder must really lie inside the owner's folder (no link out).
    std::string owner_root = real_folder(users + "/" + owner);
    std::string folder = real_folder(path.substr(0, path.rfind('/')));
    // The added "/" makes the comparison end at a folder border: with owner root "/u/ann", the
    // folder "/u/ann/docs" passes and "/u/ann2" does not. An unresolved folder is empty and
    // refused too.
    if (owner_root.empty() || folder.empty() ||
        (folder != owner_root && !folder.starts_with(owner_root + "/")))
        return refuse();
    // Built on the resolved folder, so the file goes into the very folder that was compared, not
    // through the links of the original path.
    std::string final_path = folder + path.substr(path.rfind('/'));

    auto file = OutputStream::open_temporary(final_path, static_cast<size_t>(ctx->buffer_cache_size));
    if (!file) return refuse();
    const std::string temp = file->path();
    // From here on the guard removes the temporary file whenever the call ends without release().
    call->putufile_temp.hold(temp);
    call->putufile_path = final_path;
    call->putufile_temp_path = temp;
    call->putufile = std::move(file);
    return LineResult::next_line;
}

std::string upload_name(const CommandCall* call) {
    return call->putufile_name.empty() ? std::string("(no file)") : call->putufile_name;
}

LineResult not_saved(RunContext* ctx, CommandCall* call) {
    set_error(ctx, catalogue_text(ctx, "SQ0218", {upload_name(call)}) + "\n");
    output_error_msg(ctx, "get_command");
    return LineResult::end_call;
}

// "l=": one line of the upload.
LineResult upload_line(RunContext* ctx, CommandCall* call, std::string_view line) {
    // "l=abc" stores "abc" and a line feed, and "l=" alone stores an empty line. Write failures
    // are not looked at here; they count at "file-end=".
    if (ctx->command_code != 95 || !call->putufile) return not_saved(ctx, call);
    call->putufile->write(line.substr(2));
    call->putufile->put('\n');
    return LineResult::next_line;
}

// "file-end=": the upload is complete; it replaces the old file only when
// every write and the close succeeded.
LineResult upload_end(RunContext* ctx, CommandCall* call) {
    // The state is read before the code is cleared. Clearing it on every path means that a second
    // "file-end=" or a late "l=" is refused until a new "putufile=" arrives.
    bool ours = ctx->command_code == 95 && call->putufile;
    ctx->command_code = 0;
    if (!ours) return not_saved(ctx, call);
    std::unique_ptr<OutputStream> file = std::move(call->putufile);
    // The order matters: rename runs only after close has returned 0, so a file with unwritten
    // data never replaces the old one.
    if (file->close() != 0 || std::rename(call->putufile_temp.path.c_str(), call->putufile_path.c_str()) != 0) {
        call->putufile_temp.discard();
        return not_saved(ctx, call);
    }
    call->putufile_temp.release();  // renamed into place
    print_text("File Saved.\n");
    return LineResult::end_call;
}

// ------------------------------------------------ parameterized definitions

// "runcar=" and "runpar=": the value is a definition name followed by run
// parameters, split at ";" ("runcar=" outside apostrophe-quoted stretches).
LineResult run_parameterized(RunContext* ctx, CommandCall* call, std::string_view line, bool car) {
    ctx->command_code = car ? 41 : 42;
    std::string params(value_of(line));
    if (save_parameter(ctx, params) != 0) {
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    // Running out of memory for the copy ends this call with SQ1690 instead of letting the
    // exception leave the handler.
    try {
        call->run_parameters_copy = ctx->run_parameters;
    } catch (const std::bad_alloc&) {
        pending(ctx, "SQ1690");
        out_error_msg(ctx);
        return LineResult::end_call;
    }

    // The items come from the value as save_parameter left it (without its
    // trailing ';').
    std::vector<char> text(params.begin(), params.end());
    // The splitters take a writable, zero-terminated buffer, which the string's own text should
    // not serve as. For "rep;n='a;b'" the quoted semicolon does not split under "runcar=", giving
    // two items, while "runpar=" gives three.
    text.push_back('\0');
    char* items[kRunItemLimit];
    int count = 0;
    if (car)
        getargs3(text.data(), &count, items, kRunItemLimit, '\'');
    else
        setargs(text.data(), &count, items, kRunItemLimit);
    // The items are bare pointers; the parsers get strings of their own.
    std::vector<std::string> list(items, items + count);

    int rc = car ? parse_car(ctx, list, 0, call->replay_folder)
                 : parse_par(ctx, list, 0, call->replay_folder, call->pdf);
    // An output file still open after a failure is incomplete: it is closed first and then removed
    // by its def_path. With no open output, def_path is left alone. The error text is printed in
    // both cases.
    if (rc < 0) {
        if (ctx->out_file) {
            ctx->out_file->close();
            ctx->out_file.reset();
            if (!ctx->def_path.empty()) std::remove(ctx->def_path.c_str());
        }
        print_text(ctx->error_text + "\n");
    }
    return LineResult::end_call;
}

// "bldform=": the parameter form of the named definition (form text).
LineResult build_form(RunContext* ctx, std::string_view line) {
    ctx->command_code = 70;
    // The form builders print their own failures.
    build_html_runtime_form(ctx, std::string(value_of(line)), ctx->login, 0, 1);
    ctx->hrunp.reset();
    return LineResult::end_call;
}

}  // namespace

// ------------------------------------------------- recorded command lines

int rptcmdinit(RunContext* ctx) {
    try {
        ctx->recorded_lines.clear();
        // clear() keeps the capacity, so the reservation is normally made once and later
        // definitions reuse it.
        if (ctx->recorded_lines.capacity() < kRecordedFirstCapacity)
            ctx->recorded_lines.reserve(kRecordedFirstCapacity);
    } catch (const std::bad_alloc&) {
        print_text("Error: VEXO-0004:Cannot allocate memory, driver terminated\n");
        ctx->error_flag = 1;
        return -1;
    }
    ctx->recording = 0;
    return 0;
}

int rptcmdput(RunContext* ctx, std::string_view line) {
    try {
        // If the allocation fails, the lines recorded before stay unchanged; the caller learns of
        // it by -1 and error_flag.
        ctx->recorded_lines.emplace_back(line);
    } catch (const std::bad_alloc&) {
        print_text("Error: VEXO-0004:Cannot allocate memory, driver terminated\n");
        ctx->error_flag = 1;
        return -1;
    }
    return 0;
}

// Empties the list but keeps the vector's own storage for the next recording.
void rptcmdfree(RunContext* ctx) {
    ctx->recorded_lines.clear();
    ctx->recording = 0;
}

int parse_temptab_save(RunContext* ctx, std::string_view statement) {
    // Unlike the recording functions above, a memory failure is not printed here but stored by
    // set_error, whose result is returned.
    try {
        if (ctx->temptab_statements.capacity() < kTemptabFirstCapacity)
            ctx->temptab_statements.reserve(kTemptabFirstCapacity);
        ctx->temptab_statements.emplace_back(statement);
    } catch (const std::bad_alloc&) {
        return set_error(ctx, "Error: VEXO-0189:Cannot allocate memory, Please exit(get_command)\n");
    }
    return 0;
}

// ---------------------------------------------------------------- save mode

void drop_definition_file(CommandCall* call) {
    // Can be called with nothing open: the stream is tested, and discard() does nothing for an
    // empty path. The stream is closed before its file is removed.
    if (call->save_file) {
        call->save_file->close();
        call->save_file.reset();
    }
    call->save_temp.discard();
    call->save_write_failed = false;
}

void start_save_mode(RunContext* ctx, CommandCall* call, std::string_view value) {
    drop_definition_file(call);
    // Set before anything can fail. Every early return below leaves save_file empty, so
    // save_mode_write skips the lines that follow and save_mode_end reports the failure.
    call->save_mode = true;
    std::string name = remove_white(value);
    if (check_file(name, ctx) != 0) return;
    ctx->output_name = name.substr(0, textsize::output_name - 1);

    std::string extension, first_line;
    // The kind comes from command_code, which must be set before this function is called.
    if (!definition_kind(ctx->command_code, extension, first_line)) {
        pending(ctx, "SQ0739");
        return;
    }
    // A file owner, when set, takes precedence over the user. The name becomes a folder in the
    // path, hence the check before it is used.
    const std::string& owner = ctx->file_owner.empty() ? ctx->user : ctx->file_owner;
    if (check_name_component(ctx, owner) != 0) return;
    std::string path = doc_root(ctx) + "/morvelta/user/" + owner + "/rpt/" + ctx->output_name + "." + extension;
    size_t buffer = static_cast<size_t>(ctx->buffer_cache_size);
    auto file = OutputStream::open_temporary(path, buffer);
    if (!file) {
        // The first failure may only mean that the folder does not exist yet, so it is created and
        // the open is tried once more.
        if (create_dir(ctx) != 0) return;
        file = OutputStream::open_temporary(path, buffer);
        if (!file) {
            pending(ctx, "SQ0740");
            return;
        }
    }
    // The guard holds the temporary name before the first write, while def_path keeps the final
    // name that save_mode_end renames to.
    call->save_temp.hold(file->path());
    ctx->def_path = path;
    file->write(first_line);
    file->put('\n');
    file->write(kDefinitionVersionLine);
    file->put('\n');
    call->save_file = std::move(file);
    call->save_write_failed = false;
}

void save_mode_write(RunContext* ctx, CommandCall* call, std::string_view line) {
    // After a first failure nothing more is written, so a later line cannot replace the first
    // error.
    if (!call->save_file || ctx->error_flag || call->save_write_failed) return;
    call->save_file->write(line);
    call->save_file->put('\n');
    if (!call->save_file->ok()) {
        // The disk error waits for the block end, which drops the file.
        call->save_write_failed = true;
        report_file_failure(ctx, errno, "SQ0740");
    }
}

LineResult save_mode_end(RunContext* ctx, CommandCall* call, std::string_view end_line) {
    call->save_mode = false;
    // A missing file without a recorded error still counts as a failure; SQ0740 gives
    // out_error_msg a text to print.
    if (!ctx->error_flag && !call->save_file) pending(ctx, "SQ0740");
    if (ctx->error_flag || call->save_write_failed) {
        if (!ctx->error_flag) pending(ctx, "SQ0740");
        drop_definition_file(call);
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    std::unique_ptr<OutputStream> file = std::move(call->save_file);
    // Whatever follows "para-end" is dropped: "para-end;x" is stored as "para-end". Other end
    // lines are stored as they came.
    file->write(end_line.starts_with("para-end") ? std::string_view("para-end") : end_line);
    file->put('\n');
    // Cleared so that an old errno is not taken for the reason of a failed close; if it stays 0,
    // report_file_failure falls back to SQ0740.
    errno = 0;
    if (file->close() != 0) {
        // Saved before discard(), because removing the file can itself change errno.
        int err = errno;
        call->save_temp.discard();
        report_file_failure(ctx, err, "SQ0740");
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    // Until this step an older definition of the same name is untouched, as all writes went to the
    // temporary file; the rename replaces it in one step.
    if (std::rename(call->save_temp.path.c_str(), ctx->def_path.c_str()) != 0) {
        int err = errno;
        call->save_temp.discard();
        report_file_failure(ctx, err, "SQ0740");
        out_error_msg(ctx);
        return LineResult::end_call;
    }
    call->save_temp.release();  // renamed into place
    print_text("RDF Generated\n");
    return LineResult::end_call;
}

// ------------------------------------------------------------------- replay

LineResult replay_definition(RunContext* ctx, CommandCall* call, std::string_view line) {
    if (!ctx->connected) {
        pending(ctx, "SQ0185");
        output_error_msg(ctx, "get_command");
        return LineResult::end_call;
    }
    std::string name = remove_white(line.substr(1));
    // The server form replays only definitions below the user folders; an
    // absolute name is for the batch form (its definition argument).
    if (!ctx->batch_mode && !name.empty() && (name[0] == '/' || name[0] == '\\')) {
        check_name_component(ctx, name);
        output_error_msg(ctx, "get_command");
        return LineResult::end_call;
    }
    std::string path;
    if (get_filepath(ctx, name, path) != 0) {
        output_error_msg(ctx, "get_command");
        return LineResult::end_call;
    }
    if (check_all_def(ctx, path) != 0) {
        output_error_msg(ctx, "check_all_def");
        return LineResult::end_call;
    }
    call->replay_name = name;
    // Opened only to report an unreadable file now. The definition is not read here; replay_path
    // and from_file are left set for the reading that follows.
    if (std::FILE* probe = std::fopen(path.c_str(), "r")) {
        std::fclose(probe);
    } else {
        pending(ctx, "SQ0184", {path});
        output_error_msg(ctx, "get_command");
        return LineResult::end_call;
    }
    // The endings are searched anywhere in the line. A path "/a/b/x.cmp" gives the folder "/a/b",
    // which run_parameterized later passes to the parsers.
    if (line.find(".cmp") != std::string_view::npos || line.find(".cmr") != std::string_view::npos)
        call->replay_folder = path.substr(0, path.rfind('/'));
    ctx->replay_path = path;
    ctx->recording = 0;
    call->from_file = true;
    return LineResult::skip_answer;
}

// ------------------------------------------------------------- the commands

LineResult definition_file_command(RunContext* ctx, CommandCall* call, std::string_view line) {
    // No keyword tested here is the beginning of another, so the order of the tests does not
    // change which handler runs.
    if (!line.empty() && line[0] == '@') return replay_definition(ctx, call, line);
    for (const char* k : kSaveCommands) {
        if (line.starts_with(k)) {
            start_save_mode(ctx, call, value_of(line));
            return LineResult::next_line;
        }
    }
    if (line.starts_with("tmpsp=")) {
        // Must come before start_save_mode, which derives the file's extension and first line from
        // this code.
        ctx->command_code = 103;
        start_save_mode(ctx, call, value_of(line));
        return LineResult::next_line;
    }
    for (const char* k : kNamingCommands)
        if (line.starts_with(k)) return name_outputs(ctx, call, line, false);
    for (const char* k : kTmpNamingCommands)
        if (line.starts_with(k)) return name_outputs(ctx, call, line, true);
    if (line.starts_with("runcar=")) return run_parameterized(ctx, call, line, true);
    if (line.starts_with("runpar=")) return run_parameterized(ctx, call, line, false);
    if (line.starts_with("bldform=")) return build_form(ctx, line);
    if (line.starts_with("putufile=")) return put_user_file(ctx, call, line);
    if (line.starts_with("l=")) return upload_line(ctx, call, line);
    if (line.starts_with("file-end=")) return upload_end(ctx, call);
    if (line.starts_with("del=")) {
        ctx->command_code = 23;
        del_file(ctx, value_of(line));
        return LineResult::end_call;
    }
    return LineResult::unknown;
}
