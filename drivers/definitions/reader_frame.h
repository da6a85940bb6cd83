// What the six definition readers share: the reader's state, the path of a
// definition, the reading loop, the run parameters of the argument list and
// the steps at the end marker (row cap, pending temporary tables, parameter
// substitution, statement blocks, the frame presentation's link).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "definitions/keyword_table.h"

struct RunContext;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using DefinitionFile = std::unique_ptr<std::FILE, FileCloser>;

// One reader call: owned by the reader's frame, released on every exit (the
// definition file closes with it).
struct ReaderState {
    RunContext* ctx = nullptr;
    Reader reader = Reader::par;
    std::vector<std::string> arguments;  // run parameters "name=value", argument order
    int part = 0;                        // part number handed to the runner
    std::string folder;                  // presentation folder ("" outside presentations)
    int pdf = 0;                         // parse_par: every run produces PDF
    DefinitionFile file;
    std::string path;
    // statement blocks of "spblk=" and "spblkpost="
    std::string pre_block;
    bool pre_present = false;
    std::string post_block;
    bool post_present = false;
    // copy of the run parameter list built from the arguments
    std::string parameter_copy;
    // frame presentation: the definition name up to its first "."
    std::string item_name;
    // image readers: pieces of the chart engine's command line
    int axis_count = 2;
    std::string yformat_text = "-";
    std::string value_pattern;
    // the end marker that ended the reading
    std::string end_marker;
};

// The path of the definition `name`: "<folder>/<name>" with a folder, else
// get_filepath. In the server form the name may hold no ".." and the path
// must lie, on its real path, inside the document tree; the batch form takes
// any name get_filepath takes. 0, or -1 with SQ0843 pending.
int resolve_definition(RunContext* ctx, const std::string& name, const std::string& folder, std::string& path);

// The definition file of `name` for the state's reader: inside a compound or
// frame presentation with a presentation folder "<folder>/<name>", else
// get_filepath (resolve_definition). 0 with the file open, or -1 with the
// reader's not-found message (or the name rule's) pending.
int open_definition(ReaderState& state, const std::string& name, bool use_folder);

// The run parameter list from the argument items (each cut at its first
// "="), joined "name=value;..." without the last ";"; the copy is kept when
// the list is not empty. -1 with the reader's parameter-format message for
// an item without "=".
int build_run_parameters(ReaderState& state);

// Reads lines until an end marker (0, end_marker set), the end of the file
// (1: nothing runs), a failure (-1, error pending) or a printed failure that
// stops the reader without a run (2).
int read_definition(ReaderState& state);

// The row limit capped by the session's "user_max_rows=".
void cap_row_limit(RunContext* ctx);

// Runs the pending temporary tables. 0, or -1 with the error flag set.
int run_pending_temp_tables(ReaderState& state);

// separateParameters and process_substitution when the run parameter list
// is not empty. 0, or -1 with the error pending.
int substitute_run_parameters(ReaderState& state);

// The statement block of `kind` (1 before, 2 after the run) when present.
// 0, or -1 after its error was printed.
int run_block(ReaderState& state, int kind);

// The link of the item in the frame presentation's list page (in a frame
// presentation only).
void frame_button(ReaderState& state);

// The cached-data export (out_type 4, 5, 11, 12; repstyle 10, 13): a
// failure is printed; the definition path is emptied. Always 0.
int run_cached_export(RunContext* ctx, bool java_page);
