// The six definition readers: each reads one saved definition with the
// shared reading loop and, at its end marker, runs it through the runner
// that its kind, output kind and report style choose.
//
// Contract of every reader: 0 when the definition was read and its run
// attempted (failures of statement blocks, of "paramval=", of the level-style
// and cached-data runs were printed already and leave the error flag set),
// also 0 when the file ends without an end marker; -1 with the error text
// pending when the reader or the runner failed.
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "definitions/image_command.h"
#include "definitions/reader_frame.h"
#include "definitions/reader_services.h"
#include "runners/runner_services.h"

namespace {

int fail_key(RunContext* ctx, const char* key) { return set_error(ctx, catalogue_text(ctx, key) + "\n"); }

bool in_presentation(const RunContext* ctx) { return ctx->in_compound || ctx->in_frame; }

// Resets of the start of a reader.
void start_reader(RunContext* ctx) {
    init_command(ctx);
    ctx->error_text.clear();
    ctx->error_flag = 0;
}

// The item name of a frame presentation: the definition name up to the
// first "." of its file name (a "." in a folder name does not cut it).
void keep_item_name(ReaderState& s, const std::string& name) {
    if (!s.ctx->in_frame) return;
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    s.item_name = name.substr(0, dot);
}

// The argument items after the definition name.
std::vector<std::string> run_arguments(const std::vector<std::string>& items) {
    return items.size() > 1 ? std::vector<std::string>(items.begin() + 1, items.end()) : std::vector<std::string>();
}

// Level-style reports: plain drill-down when the level styles ask for it.
// A failure is printed and the reader goes on.
int run_level_style(RunContext* ctx, int part) {
    int rc = check_substyle(ctx) == 1 ? process_drill_report(ctx, part) : process_drill_to_style(ctx, part);
    if (rc < 0) out_error_msg(ctx);
    return 0;
}

// The runner of a report, query or crosstab definition inside a compound
// or frame presentation (first matching row wins).
int run_report_in_presentation(RunContext* ctx, int part, const char* csv_key, bool crosstab_code) {
    const int t = ctx->out_type;
    const int style = ctx->repstyle;
    if (style == 1) return fail_key(ctx, csv_key);
    if (t == 4 || t == 5 || ((t == 11 || t == 12) && !(crosstab_code && ctx->command_code == 86)))
        return run_cached_export(ctx, t == 5);
    if (crosstab_code && ctx->command_code == 86) {
        ctx->command_code = 81;
        return process_crosstab(ctx, part);
    }
    switch (style) {
    case 5: return process_drill_report(ctx, part);
    case 6: return process_drill_chart(ctx, part);
    case 2: case 8: case 11: return process_query_list(ctx, part);
    case 3: case 4: return master_detail_report(ctx, part);
    case 12: return run_level_style(ctx, part);
    case 10: case 13: return run_cached_export(ctx, style == 13);
    default: return process_report_list(ctx, part);
    }
}

// The runner of a parameterized report or crosstab outside presentations.
int run_par_outside(RunContext* ctx, int part) {
    const int t = ctx->out_type;
    if (t == 4 || t == 5 || t == 11 || t == 12) return run_cached_export(ctx, t == 5);
    if (ctx->command_code == 86) return process_crosstab(ctx, 0);
    switch (ctx->repstyle) {
    case 10: case 13: return run_cached_export(ctx, ctx->repstyle == 13);
    case 5: return process_drill_report(ctx, 0);
    case 6: return process_drill_chart(ctx, 0);
    case 1: case 2: case 8: case 11: return process_query_list(ctx, part);
    case 3: case 4: return master_detail_report(ctx, 0);
    case 12: return run_level_style(ctx, 0);
    default: return process_report_list(ctx, 0);
    }
}

// A "report-end" item outside presentations.
int run_rpt_outside(RunContext* ctx, int part) {
    switch (ctx->repstyle) {
    case 10: case 13: return run_cached_export(ctx, ctx->repstyle == 13);
    case 5: return process_drill_report(ctx, 0);
    case 6: return process_drill_chart(ctx, 0);
    case 1: case 2: case 8: case 11: return process_query_list(ctx, part);
    case 3: case 4: return master_detail_report(ctx, 0);
    case 12: return run_level_style(ctx, 0);
    default: return process_report_list(ctx, 0);
    }
}

// Writes the chart engine's command-line head into the open image script.
void write_image_head(ReaderState& s) {
    if (s.ctx->image_script) s.ctx->image_script->write(image_command_head(s));
}

// What read_definition's result means for the reader's own result, when the
// reading did not reach an end marker.
int after_reading(int read) { return read == -1 ? -1 : 0; }

}  // namespace

int parse_par(RunContext* ctx, const std::vector<std::string>& items, int part, const std::string& folder, int pdf) {
    ReaderState s;
    s.ctx = ctx;
    s.reader = Reader::par;
    s.part = part;
    s.folder = folder;
    s.pdf = pdf;
    const std::string name = items.empty() ? std::string() : items[0];
    if (open_definition(s, name, true) != 0) return -1;
    keep_item_name(s, name);
    ctx->replay_path = s.path;
    ctx->recorded_lines.clear();
    start_reader(ctx);
    if (pdf == 1) ctx->out_type = 4;
    s.arguments = run_arguments(items);
    if (build_run_parameters(s) != 0) return -1;

    int read = read_definition(s);
    if (read != 0) return after_reading(read);
    cap_row_limit(ctx);
    if (run_pending_temp_tables(s) != 0) return -1;
    if (substitute_run_parameters(s) != 0) return -1;
    if (run_block(s, 1) != 0) return 0;
    frame_button(s);
    int rc = in_presentation(ctx) ? run_report_in_presentation(ctx, part, "SQ0244", true)
                                  : run_par_outside(ctx, part);
    if (rc < 0) return -1;
    run_block(s, 2);
    return 0;
}

int parse_car(RunContext* ctx, const std::vector<std::string>& items, int part, const std::string& folder) {
    ReaderState s;
    s.ctx = ctx;
    s.reader = Reader::car;
    s.part = part;
    s.folder = folder;
    start_reader(ctx);
    const std::string name = items.empty() ? std::string() : items[0];
    if (open_definition(s, name, true) != 0) return -1;
    keep_item_name(s, name);
    s.arguments = run_arguments(items);
    if (build_run_parameters(s) != 0) return -1;

    int read = read_definition(s);
    if (read != 0) return after_reading(read);
    cap_row_limit(ctx);
    if (run_pending_temp_tables(s) != 0) return -1;
    if (substitute_run_parameters(s) != 0) return -1;
    if (run_block(s, 1) != 0) return 0;
    frame_button(s);
    int rc;
    if (ctx->command_code == 55) {
        ctx->command_code = 27;
        rc = process_cube(ctx, part);
    } else {
        rc = process_chart_list(ctx, part);
    }
    if (rc < 0) return -1;
    run_block(s, 2);
    return 0;
}

int parse_car_img(RunContext* ctx, const std::vector<std::string>& items, int part, const std::string& folder) {
    ReaderState s;
    s.ctx = ctx;
    s.reader = Reader::carimg;
    s.part = part;
    s.folder = folder;
    start_reader(ctx);
    ctx->gen_image = 1;
    s.arguments = run_arguments(items);
    if (build_run_parameters(s) != 0) return -1;
    const std::string first = items.empty() ? std::string() : items[0];
    const size_t eq = first.find('=');
    const std::string name = eq == std::string::npos ? first : first.substr(eq + 1);
    if (open_definition(s, name, true) != 0) return -1;
    keep_item_name(s, name);

    int read = read_definition(s);
    if (read != 0) return after_reading(read);
    cap_row_limit(ctx);
    if (substitute_run_parameters(s) != 0) return -1;
    if (run_block(s, 1) != 0) return 0;
    ctx->inline_ = 1;
    frame_button(s);
    write_image_head(s);
    // The post-run block of an image chart is kept but not run.
    return process_chart_list(ctx, part) < 0 ? -1 : 0;
}

int parse_img(RunContext* ctx, const std::string& chart_text, int part) {
    ReaderState s;
    s.ctx = ctx;
    s.reader = Reader::img;
    s.part = part;
    start_reader(ctx);
    ctx->gen_image = 1;
    if (open_definition(s, chart_text, false) != 0) return -1;
    keep_item_name(s, chart_text);

    int read = read_definition(s);
    if (read != 0) return after_reading(read);
    cap_row_limit(ctx);
    if (run_block(s, 1) != 0) return 0;
    ctx->inline_ = 1;
    frame_button(s);
    write_image_head(s);
    if (process_chart_list(ctx, part) < 0) return -1;
    run_block(s, 2);
    return 0;
}

int parse_cht(RunContext* ctx, const std::string& name, int part) {
    ReaderState s;
    s.ctx = ctx;
    s.reader = Reader::cht;
    s.part = part;
    start_reader(ctx);
    if (open_definition(s, name, false) != 0) return -1;
    keep_item_name(s, name);

    int read = read_definition(s);
    if (read != 0) return after_reading(read);
    const bool cube = s.end_marker == "cube-end";
    if (!cube) cap_row_limit(ctx);
    if (run_block(s, 1) != 0) return 0;
    frame_button(s);
    if ((cube ? process_cube(ctx, part) : process_chart_list(ctx, part)) < 0) return -1;
    run_block(s, 2);
    return 0;
}

int parse_rpt(RunContext* ctx, const std::string& name, int part) {
    ReaderState s;
    s.ctx = ctx;
    s.reader = Reader::rpt;
    s.part = part;
    if (open_definition(s, name, false) != 0) return -1;
    start_reader(ctx);
    keep_item_name(s, name);
    ctx->replay_path = s.path;
    ctx->recorded_lines.clear();

    int read = read_definition(s);
    if (read != 0) return after_reading(read);
    cap_row_limit(ctx);
    const std::string& end = s.end_marker;
    if (end == "query-end") {
        if (process_query_list(ctx, part) < 0) return -1;
        frame_button(s);
        return 0;
    }
    if (end == "csv-end") return process_query_list(ctx, part) < 0 ? -1 : 0;
    if (end == "cross-end") {
        if (run_block(s, 1) != 0) return 0;
        frame_button(s);
        if (!in_presentation(ctx))
            part = 0;
        else if (ctx->repstyle == 1)
            return fail_key(ctx, "SQ0282");
        if (process_crosstab(ctx, part) < 0) return -1;
        run_block(s, 2);
        return 0;
    }
    // "report-end"
    if (run_pending_temp_tables(s) != 0) return -1;
    if (run_block(s, 1) != 0) return 0;
    frame_button(s);
    if (!in_presentation(ctx)) return run_rpt_outside(ctx, part) < 0 ? -1 : 0;
    if (run_report_in_presentation(ctx, part, "SQ0282", false) < 0) return -1;
    run_block(s, 2);
    return 0;
}
