/*
 * Prepares a report's query, sizes its columns, fetches its rows and ends the run when something
 * fails. prepare_select turns the context's SQL and format settings into a filled RunColumns;
 * calc_column_width then works from its widths, labels, prefixes and suffixes, and fetch_row puts
 * one row at a time into its buffers. The Sybase build executes first and describes the result
 * set, while the other build parses, describes and then executes through the connection's cursor.
 * FileRun holds the output page and the saved output name of one run, and its failure methods end
 * in the same audited -1.
 */
#include "runners/runner_frame.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/file_checks.h"
#include "render/sql_error_page.h"
#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "runners/runner_services.h"
#include "runners/summaries.h"

RunColumns::RunColumns() = default;


// The catalogue text gets a closing newline only where it lacks one, and the result of set_error
// is passed on, so prepare_select can return this call directly.
int runner_error(RunContext* ctx, const char* key) {
    std::string text = catalogue_text(ctx, key);
    if (text.empty() || text.back() != '\n') text += '\n';
    return set_error(ctx, text);
}

// Works at 12 pixels a character and leaves 0 where no width is computed. It needs the tables
// prepare_select fills, with one label, prefix and suffix per column on the general path. Numbers
// get kind 2 and align 3, other columns kind 1 and align 2.
int calc_column_width(RunContext*, RunColumns* cols) {
    int n = cols->count;
#ifdef VEXO_SYBASE
    // Kinds and pixel widths by the datatype (set with the value widths).
    if (static_cast<int>(cols->syb_types.size()) == n) {
        cols->pixel_widths.assign(n, 0);
        cols->kinds.assign(n, 1);
        cols->aligns.assign(n, 2);
        for (int i = 0; i < n; ++i) {
            const SybColumnType& t = cols->syb_types[i];
            int l = static_cast<int>(cols->labels.size() > static_cast<size_t>(i) ? cols->labels[i].size() : 0);
            bool number = cols->desc[i].dbtype == 2;
            if (number) {
                cols->kinds[i] = 2;
                cols->aligns[i] = 3;
            }
            if (t.datatype == CS_DATETIME_TYPE || t.datatype == CS_DATETIME4_TYPE) {
                cols->pixel_widths[i] = 480;
                continue;
            }
            // These columns keep the pixel width 0 assigned above, whatever their label.
            if (t.datatype > 19 || t.datatype == CS_TEXT_TYPE || t.datatype == CS_IMAGE_TYPE) continue;
            int w = number ? t.precision : t.maxlength;
            // A label longer than the value decides the width: length 3 under an 8-character label
            // gives 96 pixels. Otherwise the value decides up to 40 characters, and a longer one
            // stays at 0. An unknown length of 0 gets 240 pixels if the label has at most 19
            // characters.
            if (w > 0 && w < l) cols->pixel_widths[i] = 12 * l;
            else if (w > 0 && w <= 40) cols->pixel_widths[i] = 12 * w;
            else if (w == 0 && l <= 19) cols->pixel_widths[i] = 240;
        }
        return 0;
    }
#endif
    cols->pixel_widths.assign(n, 0);
    cols->kinds.assign(n, 1);
    cols->aligns.assign(n, 2);
    for (int i = 0; i < n; ++i) {
        if (cols->desc[i].dbtype == 2) {
            cols->kinds[i] = 2;
            cols->aligns[i] = 3;
        }
        // The wider of label and value counts, then prefix, suffix and one spare character. A
        // 9-character label over a 5-character value with a 1-character prefix gives 11, so 132
        // pixels; a total of 40 still gives 480, but 41 gives 0.
        int len = std::max<int>(static_cast<int>(cols->labels[i].size()), cols->widths[i]);
        len += static_cast<int>(cols->prefixes[i].size() + cols->suffixes[i].size()) + 1;
        cols->pixel_widths[i] = len > 40 ? 0 : 12 * len;
    }
    return 0;
}

#ifdef VEXO_SYBASE
namespace {

// The value width and bind-buffer size of a column by its datatype; fills
// the kind (1 text, 2 number, 12 date), precision and scale of `d`.
void size_by_type(const SybColumnType& t, int long_size, ColumnDesc& d, int& width, int& buffer) {
    d.dbtype = 1;
    if (t.datatype > 19) {
        // The buffer may end up larger than the width: with a maxlength of 100 and a long_size of
        // 200 the width is 200 and the buffer 1024. Code that copies a bound value must therefore
        // clip it or allocate for the larger size.
        width = std::max(t.maxlength, long_size);
        buffer = std::max(width, 1024);
    } else if (t.datatype == CS_TEXT_TYPE || t.datatype == CS_IMAGE_TYPE) {
        width = buffer = std::max(t.maxlength, long_size);
    } else if (t.datatype <= 3 || t.datatype == CS_BIT_TYPE || t.datatype == CS_VARCHAR_TYPE ||
               t.datatype == CS_VARBINARY_TYPE) {
        width = buffer = t.maxlength;
    } else if (t.datatype == CS_DATETIME_TYPE || t.datatype == CS_DATETIME4_TYPE) {
        width = buffer = 40;
        d.dbtype = 12;
    } else {
        d.dbtype = 2;
        d.prec = static_cast<int16_t>(t.precision);
        d.scale = static_cast<int16_t>(t.scale);
        // A number without a stated precision is treated as 38 digits with 2 decimals in 40
        // characters.
        if (t.precision <= 0) {
            width = 40;
            d.prec = 38;
            d.scale = 2;
        } else if (t.scale < 1) {
            // Precision 10 with no decimals gives 11 characters, capped at long_size. With scale 2
            // the branch below gives 13, and no cap applies there.
            width = std::min(t.precision + 1, long_size);
        } else {
            width = t.precision + t.scale + 1;
        }
        buffer = width;
    }
}

// Runs ctx->sql and describes, sizes and binds its columns (the Sybase
// path): the column count, or -1 with the message pending.
int describe_sybase(RunContext* ctx, RunColumns* cols, bool* database_failure, bool names_as_labels,
                    const SelectOptions& options) {
    if (sql_exec(ctx) < 0) {
        *database_failure = true;
        ctx->error_flag = 1;
        return -1;
    }
    int n = get_numcol(ctx);
    if (n < 0 || get_coltype2(ctx, n, cols->syb_types) < 0) {
        *database_failure = true;
        ctx->error_flag = 1;
        return -1;
    }
    // The per-column tables of the runners hold 255 columns.
    if (n > kMaxSelectColumns) {
        // The statement has already run at this point, so its results are cancelled before the
        // error is returned. The database_failure flag stays false, because the limit is the
        // runner's own.
        syb_cancel_all(ctx);
        return set_error(ctx, catalogue_text(ctx, "SQ1230", {static_cast<long long>(kMaxSelectColumns)}));
    }
    std::vector<std::string> names;
    if (names_as_labels && get_colname(ctx, n, names) < 0) {
        *database_failure = true;
        ctx->error_flag = 1;
        return -1;
    }
    cols->count = n;
    cols->desc.assign(kMaxRunColumns, ColumnDesc{});
    cols->buffers = ColumnBuffers();
    cols->indicators.assign(kMaxRunColumns, 0);
    cols->widths.assign(n, 0);
    // Precision 20 and scale 2 stand for columns that are not numbers; the loop replaces them for
    // number columns.
    cols->precisions.assign(n, 20);
    cols->scales.assign(n, 2);
    std::vector<int> sizes(static_cast<size_t>(n));
    const int long_size = ctx->long_data_size;
    for (int i = 0; i < n; ++i) {
        const SybColumnType& t = cols->syb_types[static_cast<size_t>(i)];
        ColumnDesc& d = cols->desc[static_cast<size_t>(i)];
        int width = 0, buffer = 0;
        size_by_type(t, long_size, d, width, buffer);
        d.dbsize = width;
        if (i < static_cast<int>(names.size())) {
            std::snprintf(d.name, sizeof d.name, "%s", names[static_cast<size_t>(i)].c_str());
            d.namelen = static_cast<int32_t>(std::strlen(d.name));
        }
        cols->widths[i] = width;
        sizes[static_cast<size_t>(i)] = buffer;
        if (d.dbtype == 2) {
            cols->precisions[i] = d.prec;
            // A negative scale becomes 2 unless the caller asked to keep the scale as described.
            cols->scales[i] = options.keep_scale ? d.scale : (d.scale < 0 ? 2 : d.scale);
        }
        // The extra byte holds the terminating NUL that fetch_row writes after at most `width`
        // characters.
        if (!cols->buffers.make(static_cast<size_t>(i), static_cast<size_t>(width) + 1))
            return set_error(ctx, catalogue_text(ctx, "SQ1205"));
    }
    // The names are appended, so the label list must be empty on entry; otherwise the labels no
    // longer line up with the columns.
    if (names_as_labels)
        for (int i = 0; i < n; ++i) cols->labels.push_back(names[static_cast<size_t>(i)]);
    cols->bound = std::make_unique<SybBindArea>(ctx);
    if (cols->bound->alloc(sizes) < 0) {
        *database_failure = true;
        ctx->error_flag = 1;
        return -1;
    }
    if (cols->bound->bind() != 0) {
        *database_failure = true;
        ctx->error_flag = 1;
        return -1;
    }
    return n;
}

}  // namespace

// Executes ctx->sql and binds its columns without a RunColumns. A positive `width` is used for
// each column, while zero or less sizes them by datatype. Returns the column count, which the
// caller passes to syb_fetch_select, or -1.
int syb_open_select(RunContext* ctx, SybBindArea& bound, ColumnBuffers& buffers, int width) {
    if (sql_exec(ctx) < 0) return -1;
    const int n = get_numcol(ctx);
    if (n < 0) return -1;
    std::vector<SybColumnType> types;
    if (width <= 0 && get_coltype2(ctx, n, types) < 0) return -1;
    // The buffers of one row hold 255 columns.
    if (n > kMaxSelectColumns) {
        syb_cancel_all(ctx);
        set_error(ctx, catalogue_text(ctx, "SQ1230", {static_cast<long long>(kMaxSelectColumns)}));
        return -1;
    }
    std::vector<int> sizes(static_cast<size_t>(n), width);
    buffers = ColumnBuffers();
    for (int i = 0; i < n; ++i) {
        int value_width = width;
        if (width <= 0) {
            ColumnDesc d;
            size_by_type(types[static_cast<size_t>(i)], ctx->long_data_size, d, value_width,
                         sizes[static_cast<size_t>(i)]);
            // syb_fetch_select copies a value without clipping it, so the row buffer must be at
            // least as large as the bind buffer. A width of 200 with a bind buffer of 1024
            // allocates 1025 bytes.
            value_width = std::max(value_width, sizes[static_cast<size_t>(i)]);
        }
        if (!buffers.make(static_cast<size_t>(i), static_cast<size_t>(value_width) + 1)) {
            syb_cancel_all(ctx);
            set_error(ctx, catalogue_text(ctx, "SQ1205"));
            return -1;
        }
    }
    if (bound.alloc(sizes) < 0 || bound.bind() != 0) return -1;
    return n;
}

// Returns 1 for a row, 0 at the end and -1 on failure, with a text supplied if none is pending.
// Nulls are not reported separately here, unlike in fetch_row.
int syb_fetch_select(RunContext* ctx, SybBindArea& bound, ColumnBuffers& buffers, int columns) {
    const int rc = fetch_a_row(ctx);
    if (rc == CS_ROW_FAIL || rc == CS_FAIL) {
        if (ctx->error_text.empty()) ctx->error_text = "Error: a row could not be fetched whole\n";
        ctx->error_flag = 1;
        return -1;
    }
    if (rc != CS_SUCCEED) return 0;
    std::string v;
    for (int i = 0; i < columns; ++i) {
        bound.take(static_cast<size_t>(i), v);
        // The buffer was sized to the bound buffer: the value fits.
        std::memcpy(buffers[static_cast<size_t>(i)], v.c_str(), v.size() + 1);
    }
    return 1;
}
#endif

// Returns 0 with the statement executed and the columns ready to fetch, or -1. `database_failure`
// separates errors of the database from those of formats, labels or limits.
int prepare_select(RunContext* ctx, RunColumns* cols, bool* database_failure, const SelectOptions& options) {
    *database_failure = false;
    // Number and date formats share this table; format_count carries over from the first parser to
    // the second.
    cols->formats.assign(kColumnFormatCapacity, column_format{});
    cols->format_count = 0;
    if (!ctx->numfmt.empty() && get_number_format(ctx, ctx->numfmt, cols->formats.data(), &cols->format_count) < 0)
        return -1;
    if (options.date_formats && !ctx->datefmt.empty() && get_date_format(ctx, ctx->datefmt, cols->formats.data(), &cols->format_count) < 0)
        return -1;

    ReportConnection* conn = ctx->report_connection.get();
    if (!conn || !ctx->connected) {
        *database_failure = false;
        return set_error(ctx, "Error: Not yet connected\n");
    }
#ifdef VEXO_SYBASE
    bool names_as_labels = options.names_are_labels || (ctx->startcol.empty() && ctx->repstyle == 0);
    int n = describe_sybase(ctx, cols, database_failure, names_as_labels, options);
    if (n < 0) return -1;
#else
    if (oparse(&conn->cursor, ctx->sql.c_str(), -1, 0, 2) != 0) {
        *database_failure = true;
        get_errmsg(ctx);
        return -1;
    }
    cols->desc.assign(kMaxRunColumns, ColumnDesc{});
    cols->buffers = ColumnBuffers();
    cols->indicators.assign(kMaxRunColumns, 0);
    int n = get_column_info(ctx, cols->desc.data(), cols->buffers, cols->indicators.data());
    if (n < 0) {
        *database_failure = conn->cursor.rc != 0 && !ctx->error_text.empty() &&
                            ctx->error_text.find("VEXO-1230") == std::string::npos &&
                            ctx->error_text.find("VEXO-1205") == std::string::npos;
        return -1;
    }
    cols->count = n;
    cols->widths.assign(n, 0);
    cols->precisions.assign(n, 20);
    cols->scales.assign(n, 2);
    for (int i = 0; i < n; ++i) {
        cols->widths[i] = cols->desc[i].dbsize;  // the describe step made it the value width
        if (cols->desc[i].dbtype == 2) {
            // Precision 0 means that none was declared: it becomes 38, and the scale becomes 2
            // unless keep_scale is set.
            cols->precisions[i] = cols->desc[i].prec == 0 ? 38 : cols->desc[i].prec;
            if (options.keep_scale)
                cols->scales[i] = cols->desc[i].scale;
            else
                cols->scales[i] = cols->desc[i].prec == 0 ? 2 : (cols->desc[i].scale < 0 ? 2 : cols->desc[i].scale);
        }
    }
    bool names_as_labels = options.names_are_labels || (ctx->startcol.empty() && ctx->repstyle == 0);
    if (names_as_labels)
        for (int i = 0; i < n; ++i) cols->labels.emplace_back(cols->desc[i].name);

    if (oexec(&conn->cursor) != 0) {
        *database_failure = true;
        get_errmsg(ctx);
        return -1;
    }
#endif

    get_prefix_suffix_info(ctx, &cols->prefixes, &cols->suffixes, n);
    cols->styles.assign(kMaxRunColumns, extra_format{});
    init_extra_format(ctx, cols->styles.data(), "", kMaxRunColumns);
    int style_count = 0;
    if (!ctx->tbfmt.empty()) get_extra_format_args(0, ctx, ctx->tbfmt, cols->styles.data(), &style_count);
    if (!ctx->thfmt.empty()) get_extra_format_args(1, ctx, ctx->thfmt, cols->styles.data(), &style_count);
    if (!ctx->tdfmt.empty()) get_extra_format_args(2, ctx, ctx->tdfmt, cols->styles.data(), &style_count);

    // Labels given in startcol replace any column names taken earlier. The list is split at
    // semicolons and must match the column count, so "A;B" fails for a query of three columns.
    if (!names_as_labels || (options.names_are_labels && !ctx->startcol.empty())) {
        cols->labels = split_items(ctx->startcol, ';', kMaxRunColumns);
        if (static_cast<int>(cols->labels.size()) != n) return runner_error(ctx, "SQ0374");
    }
    // The labels the alert tags of the conditional formats name.
    ctx->column_labels = cols->labels;
    return 0;
}

#ifdef VEXO_SYBASE
int fetch_row(RunContext* ctx, RunColumns* cols) {
    int rc = fetch_a_row(ctx);
    if (rc == CS_ROW_FAIL) {
        // A row that failed in part ends the run as a database failure.
        if (ctx->error_text.empty()) ctx->error_text = "Error: a row could not be fetched whole\n";
        ctx->error_flag = 1;
        return -1;
    }
    if (rc == CS_FAIL) {
        ctx->error_flag = 1;
        return -1;
    }
    if (rc != CS_SUCCEED) return 0;
    std::string v;
    for (int i = 0; i < cols->count; ++i) {
        cols->bound->take(static_cast<size_t>(i), v);
        // Follows the indicator convention of the other build, where -1 marks a null.
        cols->indicators[i] = cols->bound->is_null(static_cast<size_t>(i)) ? -1 : 0;
        // The bind buffer can be larger than the column's width, so the value is cut here: 300
        // characters in a column of width 200 keep the first 200.
        size_t cap = static_cast<size_t>(cols->widths[i] > 0 ? cols->widths[i] : 0);
        size_t len = std::min(v.size(), cap);
        std::memcpy(cols->buffers[i], v.data(), len);
        cols->buffers[i][len] = '\0';
    }
    return 1;
}
#else
// Returns 1 for a row, 0 when the cursor reports 1403 (no more data) and -1 on failure. A 1406
// (value truncated) still counts as a row if complete_cut_values succeeds.
int fetch_row(RunContext* ctx, int count, ColumnBuffers& buffers, int16_t* indicators) {
    stop_if_signalled();
    Cda_Def& cursor = report_connection_of(ctx).cursor;
    if (ofen(&cursor, 1) == 0) return 1;
    stop_if_signalled();  // an interrupted statement may end as if its rows were done
    if (cursor.rc == 1403) return 0;
    // A value longer than its buffer: the row is shown only once it is whole.
    if (cursor.rc == 1406) return complete_cut_values(ctx, count, buffers, indicators) == 0 ? 1 : -1;
    get_errmsg(ctx);
    return -1;
}

int fetch_row(RunContext* ctx, RunColumns* cols) {
    return fetch_row(ctx, cols->count, cols->buffers, cols->indicators.data());
}
#endif

// Keeps the output name on entry, so that the run may change it in the context and the destructor
// can put it back.
FileRun::FileRun(RunContext* ctx, int part) : ctx(ctx), part(part), saved_name(ctx->output_name) {}

FileRun::~FileRun() {
    if (!ctx->in_compound) page_owned.reset();
    ctx->output_name = saved_name;
}

// Inside a compound the run writes to the context's shared stream, otherwise to its own page. The
// pointer is borrowed and is null while no such stream is open.
OutputStream* FileRun::page() { return ctx->in_compound ? ctx->out_file.get() : page_owned.get(); }

// Records the row count and start in the audit, raises the error flag and returns -1. It sets no
// message, so the caller must have done that first.
int FileRun::fail() {
    audit_info(ctx, 1, kAuditReportError, rows, start);
    ctx->error_flag = 1;
    return -1;
}

int FileRun::fail(const char* key, std::initializer_list<MsgArg> args) {
    set_error(ctx, catalogue_text(ctx, key, args) + "\n");
    return fail();
}

#ifdef VEXO_SYBASE
// The column limit and buffer messages, 1230 and 1205, come from the runner and not the database,
// so they skip the SQL error page and only get their closing newline.
int FileRun::select_failure() {
    if (ctx->error_text.find("VEXO-1230") == std::string::npos &&
        ctx->error_text.find("VEXO-1205") == std::string::npos)
        return database_failure();
    if (ctx->error_text.empty() || ctx->error_text.back() != '\n') ctx->error_text += '\n';
    return fail();
}
#endif

// The order matters: the output name is restored and the run's own page released before sql_error
// reports the failure. Within a compound both the shared stream and the error page are left alone.
// An error text already pending is kept.
int FileRun::database_failure() {
    if (ctx->error_text.empty()) get_errmsg(ctx);
    ctx->output_name = saved_name;
    if (!ctx->in_compound) {
        page_owned.reset();
        sql_error(ctx);
    }
    return fail();
}

int FileRun::write_failure() {
    // The general write message is set only when check_error returns 0, so a more specific one is
    // not overwritten.
    if (check_error(ctx) == 0) set_error(ctx, catalogue_text(ctx, "SQ0831", {"write failed"}) + "\n");
    return fail();
}
