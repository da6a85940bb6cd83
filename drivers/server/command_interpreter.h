// The command interpreter of the standard-input protocol (get_command).
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_stream.h"

struct RunContext;
class LineReader;

// Lines of up to this many bytes less one, line feed not counted, are read
// whole; a longer line is refused whole (nothing of it runs).
constexpr size_t kCommandLineMax = 98304;

// What a handled line asks of the reading loop.
enum class LineResult {
    next_line,    // answered; print the short prompt (unless batch/file) and read on
    skip_answer,  // read on without the short prompt
    end_call,     // the action is complete: get_command returns 0
    stop_server,  // "exit" and fatal cases: get_command returns -1
    unknown,      // no keyword matched
};

// Temporary files still in use; whatever is left is removed when the process
// ends (an exit skips the destructors of the call's frame).
inline std::set<std::string>& pending_temp_files() {
    static struct Registry {
        std::set<std::string> paths;
        ~Registry() {
            for (const std::string& p : paths) std::remove(p.c_str());
        }
    } registry;
    return registry.paths;
}

// A file written under a temporary name: removed when the call ends unless
// it was renamed into place (release()).
struct TempFileGuard {
    std::string path;
    TempFileGuard() = default;
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    ~TempFileGuard() { discard(); }
    void hold(const std::string& temp) {
        discard();
        path = temp;
        pending_temp_files().insert(path);
    }
    void release() {
        if (!path.empty()) pending_temp_files().erase(path);
        path.clear();
    }
    void discard() {
        if (!path.empty()) std::remove(path.c_str());
        release();
    }
};

// State of one get_command call, held by the call and released at its end.
struct CommandCall {
    // save mode (definition files)
    bool save_mode = false;
    std::unique_ptr<OutputStream> save_file;
    bool save_write_failed = false;
    // the file being read ("@" replay, batch definition) and "putufile="
    bool from_file = false;
    std::unique_ptr<OutputStream> putufile;
    std::string putufile_path;       // final path
    std::string putufile_temp_path;  // written here, renamed at "file-end="
    // pending pre-run and post-run statement blocks
    std::string spblk;
    bool spblk_pending = false;
    std::string spblkpost;
    bool spblkpost_pending = false;
    // presentation items of a compound block (at most 30)
    std::vector<std::string> compound_items;
    // definition opened with "@"
    std::string replay_name;
    std::string replay_folder;
    // "blkcmd=" batch
    std::vector<std::string> blkcmd;
    size_t blkcmd_next = 0;
    // copy of run_parameters after "paramval=", "runcar=", "runpar="
    std::string run_parameters_copy;
    // PDF argument of the call
    int pdf = 0;
    // "enpwd=": password-encoding flag handed to "p-end" (set at every call)
    int enpwd = 1;
    // temporary files of save mode and "putufile=" (removed unless completed)
    TempFileGuard save_temp;
    TempFileGuard putufile_temp;
    std::string putufile_name;  // the "putufile=" value, for messages
    // the keyword of the interpreter's table that matched the current line
    // ("@" for a replay line); set before a handler runs
    const char* keyword = nullptr;
    // the open input file of the call (batch definition or "@" replay)
    std::unique_ptr<LineReader> input;
    // definition name of the form opened by "frm-start;"
    std::string form_name;

    CommandCall();
    ~CommandCall();
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;
};

// One action: reads lines until it is complete. 0 when complete, -1 when the
// server must stop. With batch_mode set, reads the definition at `path`.
int get_command(RunContext* ctx, const char* path, int pdf);

// The answer to an unknown command: inside a block (command codes 8, 15, 32,
// 2, 18, 37, 38, 44, or a compound) the SQ0213 text waits for the block end
// (result 0, reading goes on); elsewhere the SQ0214 text is printed whole
// (result -1, the call ends).
int handle_missing_command(RunContext* ctx, std::string_view line);

// A copy of `text` in which every blank followed by another blank is
// written as "&nbsp" (no semicolon); the last blank of a run stays a blank.
std::string replaceSpace(std::string_view text);

// One keyword of the interpreter's table: its first-character group, its
// text and the number of characters compared (for tests that walk it).
struct InterpreterKeyword {
    std::string_view group;
    std::string_view text;
    size_t compare;
};
// The keyword table in matching order.
std::vector<InterpreterKeyword> interpreter_keywords();
// The keyword that `line` (trimmed) matches, or the empty text.
std::string_view match_keyword(std::string_view line);

// When a handled signal has been caught: takes the disconnect step and ends
// the process with status 0. Otherwise returns.
void check_signal(RunContext* ctx);

// Reads lines of at most kCommandLineMax - 1 bytes (line feed not counted)
// from a file descriptor; longer lines are refused whole.
class LineReader {
public:
    // Reads `fd`; closes it at the end when `owns_fd`.
    LineReader(int fd, bool owns_fd);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    // Opens `path` for reading; null when it cannot be opened (errno tells).
    static std::unique_ptr<LineReader> open(const std::string& path);
    // Next line, its line feed kept: 1; end of input: 0; a read error: -1
    // (errno kept); a caught signal: -2; a line longer than kCommandLineMax - 1
    // bytes without its line feed: 2, `line` empty and the whole line
    // (up to and including its line feed) dropped.
    int next(std::string* line);

private:
    int fd_;
    bool owns_fd_;
    bool eof_ = false;
    bool skipping_ = false;
    std::string buffer_;
    size_t pos_ = 0;
};
