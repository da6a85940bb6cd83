/*
 * Checks the axis settings of a crosstab and lets it go on, refuses it with a message, or runs it
 * as a list report. check_dim_meas trims the axis lists and then branches on axis3: with a column
 * axis it counts items against the limits, without one it rewrites the block. The rewrite comes
 * first because it yields the number of vertical columns that the number format and summary
 * conversions need, and the command code changes after both have succeeded.
 */
#include "crosstab/crosstab_limits.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/number_format.h"
#include "runners/runner_services.h"

namespace {

// Null until a converter is installed; check_dim_meas tests it before the call.
CrosstabSummaryConverter g_summary_converter = nullptr;

void drop_trailing_semicolon(std::string& text) {
    // Untrimmed, "a;b;" would count as three items. One semicolon is removed, so "a;b;;" still
    // counts as three.
    if (!text.empty() && text.back() == ';') text.pop_back();
}

// Items of a ";" list as the splitter counts them: an empty text is one
// item; at most `max`.
int count_items(std::string_view text, int max) {
    int count = 1;
    for (char c : text)
        if (c == ';' && count < max) ++count;
    return count;
}

void print_line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// A measure item "name|n" with n above 0 asks for a vertical summary.
bool has_vertical_summary(std::string_view meas) {
    int seen = 0;
    size_t start = 0;
    while (start <= meas.size() && seen < kCrosstabMeasItems) {
        size_t end = meas.find(';', start);
        // The last item the splitter keeps holds the rest of the text.
        if (end == std::string_view::npos || seen == kCrosstabMeasItems - 1) end = meas.size();
        std::string_view item = meas.substr(start, end - start);
        size_t bar = item.find('|');
        // In "sales|0;cost|2" the first item is passed over and the second one gives true.
        if (bar != std::string_view::npos && read_int(item.substr(bar + 1)) > 0) return true;
        ++seen;
        start = end + 1;
    }
    return false;
}

// The output kind is looked at first, then n-tier, and the report style decides last.
int run_as_list_report(RunContext* ctx, int part) {
    int rc;
    if (ctx->out_type == 4 || ctx->out_type == 5 || ctx->out_type == 11 || ctx->out_type == 12) {
        ctx->java_report_page = ctx->out_type == 5 ? 1 : 0;
        rc = build_cache_data(ctx);
        ctx->replay_path.clear();
    } else if (ctx->ntiers) {
        ctx->repstyle = 12;
        rc = process_drill_to_style(ctx, part);
    } else {
        switch (ctx->repstyle) {
            case 5: rc = process_drill_report(ctx, part); break;
            case 6: rc = process_drill_chart(ctx, part); break;
            case 3:
            case 4: rc = master_detail_report(ctx, part); break;
            case 1:
            case 2:
            case 8:
            case 11: rc = process_query_list(ctx, part); break;
            default: rc = process_report_list(ctx, part); break;
        }
    }
    if (rc < 0) {
        std::fputs(ctx->error_text.c_str(), stdout);
        std::fflush(stdout);
    }
    // A runner's failure has been printed above, so the caller gets 0 either way.
    return 0;
}

}  // namespace

void set_crosstab_summary_converter(CrosstabSummaryConverter converter) { g_summary_converter = converter; }

int crosstab_as_list_report(RunContext* ctx) {
    int vertical = count_items(ctx->axis1, kCrosstabAxisItems);
    std::string columns = ctx->axis1;
    // The first item of axis2 is not a measure. Taking the text from the first semicolon on drops
    // it and keeps the separator: axis1 "region;city" and axis2 "x;sales;cost" become
    // "region;city;sales;cost".
    size_t measures = ctx->axis2.find(';');
    if (measures != std::string::npos) columns += ctx->axis2.substr(measures);
    ctx->startcol = std::move(columns);
    std::string prefix;
    for (int i = 0; i < vertical; ++i) prefix += "null;";
    ctx->bgcond = prefix + ctx->bgcond;
    return vertical;
}

int check_dim_meas(RunContext* ctx, int* dimension_count, int part) {
    drop_trailing_semicolon(ctx->axis3);
    drop_trailing_semicolon(ctx->axis2);
    drop_trailing_semicolon(ctx->axis1);

    if (!ctx->axis3.empty()) {
        int horizontal = count_items(ctx->axis3, kCrosstabAxisItems);
        // Less one for the leading item of axis2, so "x;sales;cost" counts as two measures.
        int measures = count_items(ctx->axis2, kCrosstabAxisItems) - 1;
        if (measures > kCrosstabMaxMeasures) {
            print_line(catalogue_text(ctx, "SQ0837", {measures, kCrosstabMaxMeasures}));
            return -1;
        }
        int dimensions = count_items(ctx->axis1, kCrosstabAxisItems) + horizontal;
        if (dimensions > kCrosstabMaxDimensions) {
            // The server goes on: the crosstab is refused like one with too many measures.
            print_line(catalogue_text(ctx, "SQ0838", {dimensions, kCrosstabMaxDimensions}));
            return -1;
        }
        if (dimension_count) *dimension_count = dimensions;
        // Other styles without n-tier need neither a break nor a vertical summary, so the limits
        // are all they have to pass.
        if (ctx->repstyle != 5 && ctx->repstyle != 12 && !ctx->ntiers) return 0;

        const char* key;
        // What a drill-down needs is tested in order: more than one vertical dimension, a first
        // startbrk item above 0 that ends in a semicolon, and a measure with a vertical summary.
        // The first one lacking picks the message.
        size_t semicolon = ctx->startbrk.find(';');
        if (count_items(ctx->axis1, kCrosstabAxisItems) <= 1) {
            key = "SQ0839";
        } else if (semicolon != std::string::npos && read_int(ctx->startbrk.substr(0, semicolon)) > 0) {
            if (has_vertical_summary(ctx->meas)) return 0;
            key = "SQ0841";
        } else {
            key = "SQ0840";
        }
        ctx->error_text = catalogue_text(ctx, key) + "\n";
        return -1;
    }

    int vertical = crosstab_as_list_report(ctx);
    if (convert_number_format(ctx, vertical) != 0) return -1;
    if (!g_summary_converter)
        return set_error(ctx, "Error: VEXO-9000: convert_crosstab_summ_info is not available in this build\n");
    if (g_summary_converter(ctx, vertical) != 0) return -1;
    // The crosstab's own code is kept here before 8 takes its place.
    ctx->origin_command_code = ctx->command_code;
    ctx->command_code = 8;
    return run_as_list_report(ctx, part);
}
