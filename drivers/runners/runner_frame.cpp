#include "runners/runner_frame.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/catalogue_text.h"
#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "runners/runner_services.h"
#include "runners/summaries.h"

RunColumns::RunColumns() = default;


int runner_error(RunContext* ctx, const char* key) {
    std::string text = catalogue_text(ctx, key);
    if (text.empty() || text.back() != '\n') text += '\n';
    return set_error(ctx, text);
}

int calc_column_width(RunContext*, RunColumns* cols) {
    int n = cols->count;
    cols->pixel_widths.assign(n, 0);
    cols->kinds.assign(n, 1);
    cols->aligns.assign(n, 2);
    for (int i = 0; i < n; ++i) {
        if (cols->desc[i].dbtype == 2) {
            cols->kinds[i] = 2;
            cols->aligns[i] = 3;
        }
        int len = std::max<int>(static_cast<int>(cols->labels[i].size()), cols->widths[i]);
        len += static_cast<int>(cols->prefixes[i].size() + cols->suffixes[i].size()) + 1;
        cols->pixel_widths[i] = len > 40 ? 0 : 12 * len;
    }
    return 0;
}

int prepare_select(RunContext* ctx, RunColumns* cols, bool* database_failure, const SelectOptions& options) {
    *database_failure = false;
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

    get_prefix_suffix_info(ctx, &cols->prefixes, &cols->suffixes, n);
    cols->styles.assign(kMaxRunColumns, extra_format{});
    init_extra_format(ctx, cols->styles.data(), "", kMaxRunColumns);
    int style_count = 0;
    if (!ctx->tbfmt.empty()) get_extra_format_args(0, ctx, ctx->tbfmt, cols->styles.data(), &style_count);
    if (!ctx->thfmt.empty()) get_extra_format_args(1, ctx, ctx->thfmt, cols->styles.data(), &style_count);
    if (!ctx->tdfmt.empty()) get_extra_format_args(2, ctx, ctx->tdfmt, cols->styles.data(), &style_count);

    if (!names_as_labels || (options.names_are_labels && !ctx->startcol.empty())) {
        cols->labels = split_items(ctx->startcol, ';', kMaxRunColumns);
        if (static_cast<int>(cols->labels.size()) != n) return runner_error(ctx, "SQ0374");
    }
    // The labels the alert tags of the conditional formats name.
    ctx->column_labels = cols->labels;
    return 0;
}

int fetch_row(RunContext* ctx, RunColumns* cols) {
    Cda_Def& cursor = report_connection_of(ctx).cursor;
    if (ofen(&cursor, 1) == 0) return 1;
    if (cursor.rc == 1403) return 0;
    // A value longer than its buffer: the row is shown only once it is whole.
    if (cursor.rc == 1406)
        return complete_cut_values(ctx, cols->count, cols->buffers, cols->indicators.data()) == 0 ? 1 : -1;
    get_errmsg(ctx);
    return -1;
}
