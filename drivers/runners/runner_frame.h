// What every runner shares: the described select list and its per-column
// arrays, the column widths, the value buffers and the fetch loop.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/output_stream.h"
#include "db/report_connection.h"
#include "render/cell_styles.h"
#include "render/conditional_format.h"
#include "render/number_format.h"
#ifdef VEXO_SYBASE
#include "sybase/syb_statements.h"
#endif

struct RunContext;
class OutputStream;

constexpr int kMaxRunColumns = 256;

// The described select list of one run and its per-column arrays, indexed by
// the 0-based column position. Owns the value buffers.
struct RunColumns {
    RunColumns();
    RunColumns(const RunColumns&) = delete;
    RunColumns& operator=(const RunColumns&) = delete;

    int count = 0;
    std::vector<ColumnDesc> desc;
    ColumnBuffers buffers;             // current row, NUL-terminated
    std::vector<int16_t> indicators;   // -1: NULL
    std::vector<std::string> labels;
    std::vector<int> widths;           // value widths
    std::vector<int> pixel_widths;
    std::vector<int> kinds;            // 1 text, 2 number
    std::vector<int> aligns;           // 2 left, 3 right
    std::vector<int> precisions;       // for formatting
    std::vector<int> scales;
    std::vector<std::string> prefixes, suffixes;
    std::vector<extra_format> styles;  // cell styles of the run (registered in the context)
    std::vector<column_format> formats;
    int format_count = 0;
    std::vector<cond_format> conds;
#ifdef VEXO_SYBASE
    // The bound buffers of the result and each column's datatype and
    // maximum length (precision for numbers), by which widths are set.
    std::unique_ptr<SybBindArea> bound;
    std::vector<SybColumnType> syb_types;
#endif

    std::string value(int i) const { return buffers[i] ? std::string(buffers[i]) : std::string(); }
};

// Stores the catalogue text of `key` with a line end as the pending error. Returns -1.
int runner_error(RunContext* ctx, const char* key);

// Pixel widths, kinds and alignments from labels, value widths and affixes.
int calc_column_width(RunContext* ctx, RunColumns* cols);

// Where a runner's set-up differs from the tabular report's.
struct SelectOptions {
    // The described names are the labels; a non-empty startcol= replaces
    // them and must name every column (else only repstyle 0 without
    // startcol= takes the names).
    bool names_are_labels = false;
    // NUMBER columns keep the described scale, also a negative one.
    bool keep_scale = false;
    // datefmt= is read besides numfmt=.
    bool date_formats = true;
};

// Steps shared by the runners between opening the streams and writing the
// header: formats, parse, describe and define, labels, execute, precisions,
// affixes, cell styles and the label check. 0, -1 with the message pending
// (`database_failure` set when the database reported it).
int prepare_select(RunContext* ctx, RunColumns* cols, bool* database_failure,
                   const SelectOptions& options = SelectOptions());

// Fetches the next row: 1 a row (every value whole, also one longer than its
// column's width), 0 no more rows, -1 a database failure (message pending).
int fetch_row(RunContext* ctx, RunColumns* cols);

// The page, clock and row count of a chart or cube run. The output name is put
// back and an owned page closed when the run goes (after the derived run has
// closed its own files). Failures set the catalogue text and the error flag,
// audit the failed run and give -1.
class FileRun {
public:
    FileRun(RunContext* ctx, int part);
    ~FileRun();
    FileRun(const FileRun&) = delete;
    FileRun& operator=(const FileRun&) = delete;

    int fail();
    int fail(const char* key, std::initializer_list<MsgArg> args = {});
    // A failed parse, describe, execute or fetch.
    int database_failure();
    // A failed write to a data file.
    int write_failure();
#ifdef VEXO_SYBASE
    // A failed syb_open_select: the layer's own messages (VEXO-1230,
    // VEXO-1205) are reported as they stand, a server error as a failed
    // statement.
    int select_failure();
#endif
    OutputStream* page();

    RunContext* ctx;
    int part;
    std::string saved_name;
    std::clock_t start = 0;
    long rows = 0;
    std::unique_ptr<OutputStream> page_owned;
};

#ifndef VEXO_SYBASE
// The same for a runner holding its own buffers (charts, cubes).
int fetch_row(RunContext* ctx, int count, ColumnBuffers& buffers, int16_t* indicators);
#endif

#ifdef VEXO_SYBASE
// The Sybase path of the runners that keep their own value buffers: runs
// ctx->sql, makes one buffer per column (`width` bytes each, or sized by the
// column's datatype when `width` is 0) and binds the columns into `bound`.
// The column count, or -1 with the message pending.
int syb_open_select(RunContext* ctx, SybBindArea& bound, ColumnBuffers& buffers, int width);
// The next row into `buffers`, values trimmed: 1 a row, 0 no more rows, -1
// a row that failed or a failed fetch (message pending).
int syb_fetch_select(RunContext* ctx, SybBindArea& bound, ColumnBuffers& buffers, int columns);
#endif
