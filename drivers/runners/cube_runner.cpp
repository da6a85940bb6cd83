// The cube runner: one OLAP cube block ("cube-start", "pcube-start") from
// its SQL to the warehouse files, the builder run and the cube page.
//
// The select list holds the dimension columns first (grouped by
// "startbrk=") and the measures after them. Every row becomes one record of
// the cube data file "<name>.dat" (dimension fields joined by ';', the
// columns of one dimension by ':', measures ×100 without decimals); each
// dimension gets its hierarchy file; the structure file, the measure
// hierarchy and the callback file complete the cube folder, which the
// warehouse builder then reads. The page carries the OLAP applet, or, with
// OLAPHOME, the lines the OLAP generator writes.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/applet_lines.h"
#include "render/chart_applet.h"
#include "render/cube_files.h"
#include "render/cube_hierarchy.h"
#include "render/delivery.h"
#include "render/image_chart.h"
#include "render/number_format.h"
#include "render/page_head.h"
#include "render/sql_error_page.h"
#include "runners/runner_frame.h"
#include "runners/runner_services.h"
#include "runners/summaries.h"

namespace {

// The measures form one more axis beside these, so the ";N;Measure" line of the data file reaches
// at most 8.
constexpr int kMaxCubeDimensions = 7;
constexpr int kMaxCubeMeasures = 16;
// Written as it stands for an empty measure, without the ×100 applied to real values.
constexpr const char* kEmptyMeasure = "-2147483647";

// The cube folder under `root`.
std::string cube_folder(const RunContext* ctx, const std::string& root, int part) {
    // The first match wins: a temporary run ignores the user, and a framed one takes the name as
    // it is because execute() has already put "__part" into output_name. For part 2 of a compound,
    // output "sales" goes to ".../html/sales__2".
    const std::string& name = ctx->output_name;
    if (ctx->tmp_output) return root + "/morvelta/tmp/" + name + (ctx->in_compound ? "__" + std::to_string(part) : "");
    if (ctx->in_frame) return root + "/morvelta/user/" + ctx->user + "/html/" + name;
    if (ctx->in_compound) return root + "/morvelta/user/" + ctx->user + "/html/" + name + "__" + std::to_string(part);
    return root + "/morvelta/user/" + ctx->user + "/cube/" + name;
}

// Holds what one run has open: files, dimensions and statement buffers. As a member of CubeRunner
// it goes on each return from process_cube(), so early returns need no cleanup of their own.
class CubeRun : public FileRun {
public:
    CubeRun(RunContext* ctx, int part) : FileRun(ctx, part) {}
    // After a good run write_rows() has already closed the data file with a check; the resets here
    // serve the early returns, where the result of closing no longer matters.
    ~CubeRun() {
        data.reset();
        structure.reset();
        for (auto& d : dims) d.file.reset();
    }

    std::unique_ptr<OutputStream> data, structure;
    std::vector<CubeDimension> dims;
    ColumnBuffers buffers;
#ifdef VEXO_SYBASE
    std::unique_ptr<SybBindArea> bound;  // cancels the results when it goes
#endif
    std::vector<ColumnDesc> desc;
    // The same array goes to get_column_info() and then to each fetch_row(), so it must keep its
    // size between the two.
    std::vector<int16_t> indicators;
    std::vector<column_format> formats;
    // Counts the entries used in formats. Number and date formats share both the table and this
    // counter, so the second call adds to what the first left.
    int format_count = 0;
};

// Runs the steps in a fixed order: settings, folder, select, page, rows, hierarchies, builder. The
// private steps report their own failure through run_, so execute() just passes -1 on after them.
class CubeRunner {
public:
    CubeRunner(RunContext* ctx, int part) : ctx_(ctx), run_(ctx, part) {}
    int execute();

private:
    int read_dimensions();
    int prepare_statement();
    void write_applet_head(OutputStream* page);
    int write_rows();
    int build_hierarchies();

    RunContext* ctx_;
    CubeRun run_;
    std::string prefix_, suffix_;
    BreakSpec spec_;
    // Also the index of the first measure column, as the dimension columns come first in the
    // select list.
    int break_columns_ = 0;
    int columns_ = 0;
    std::vector<std::string> measures_;
    // Files are written under folder_. pdoc_folder_ is the same folder as the page has to name it,
    // and stays empty when both are the same.
    std::string folder_, pdoc_folder_;
    bool olap_ = false;
};

// Fills dims, break_columns_ and measures_ from the settings alone, before the database is
// touched. The number of measures can't be checked until the select has been described, so
// execute() does that later.
int CubeRunner::read_dimensions() {
    RunContext* ctx = ctx_;
    if (get_break_info(ctx, &spec_) != 0) return run_.fail();
    if (spec_.levels() > kMaxCubeDimensions) return run_.fail("SQ0331", {kMaxCubeDimensions});
    if (spec_.levels() == 0) return run_.fail("SQ0333");
    break_columns_ = spec_.break_columns();
    if (ctx->dim.empty() || ctx->meas.empty()) return run_.fail("SQ0335");
    // remove_semicolon() edits its argument, so it gets copies and the settings in ctx stay as
    // given.
    std::string dim_text = ctx->dim, meas_text = ctx->meas;
    remove_semicolon(dim_text);
    remove_semicolon(meas_text);
    std::vector<std::string> names = split_items(dim_text, ';', kMaxCubeDimensions);
    // Names and levels are paired by index below, so the counts must agree: three "startbrk="
    // levels with "Region;City" as names end the run here.
    if (static_cast<int>(names.size()) != spec_.levels()) {
        set_error(ctx, "Error: Dimension column error startbrk=(" + std::to_string(spec_.levels()) + "), dim=(" +
                           std::to_string(names.size()) + ") mismatched");
        return run_.fail();
    }
    std::vector<std::string> parents = split_items(ctx->dimparent, ';', kMaxCubeDimensions);
    run_.dims.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        CubeDimension& d = run_.dims[i];
        d.name = build_dim_name(names[i]);
        d.columns = spec_.level_columns[i];
        // The parent list may be shorter than the name list. A missing entry or the word "null"
        // leaves the dimension's top as it was.
        if (i < parents.size() && remove_white(parents[i]) != "null") d.top = parents[i];
    }
    measures_ = split_items(meas_text, ';', kMaxCubeMeasures);
    return 0;
}

// Leaves the select executed and columns_ set to its real column count, ready for write_rows().
// Both builds fill run_.buffers, but only the Sybase one keeps its binding in run_.bound.
int CubeRunner::prepare_statement() {
    ReportConnection* conn = ctx_->report_connection.get();
    if (!conn || !ctx_->connected) {
        set_error(ctx_, "Error: Not yet connected\n");
        return run_.fail();
    }
#ifdef VEXO_SYBASE
    // Buffers sized by each column's datatype.
    run_.bound = std::make_unique<SybBindArea>(ctx_);
    columns_ = syb_open_select(ctx_, *run_.bound, run_.buffers, 0);
    if (columns_ < 0) return run_.select_failure();
    return 0;
#else
    if (oparse(&conn->cursor, ctx_->sql.c_str(), -1, 0, 2) != 0) return run_.database_failure();
    run_.desc.assign(kMaxSelectColumns, ColumnDesc{});
    run_.indicators.assign(kMaxSelectColumns, 0);
    columns_ = get_column_info(ctx_, run_.desc.data(), run_.buffers, run_.indicators.data());
    if (columns_ < 0) {
        // These two codes are settled by the text already in ctx, which only gets its closing
        // newline. Other failures go through database_failure().
        const bool limit = ctx_->error_text.find("VEXO-1230") != std::string::npos ||
                           ctx_->error_text.find("VEXO-1205") != std::string::npos;
        if (!limit) return run_.database_failure();
        if (ctx_->error_text.empty() || ctx_->error_text.back() != '\n') ctx_->error_text += '\n';
        return run_.fail();
    }
    if (oexec(&conn->cursor) != 0) return run_.database_failure();
    return 0;
#endif
}

// Opens the applet and writes the parameters that don't depend on the dimensions. execute() adds
// the dimension parameters and closes the applet, and skips this method altogether with OLAPHOME.
void CubeRunner::write_applet_head(OutputStream* page) {
    RunContext* ctx = ctx_;
    set_codebase(page, ctx);
    write_applet_line(page, prefix_, "<param name=lowerdimfirst value=no>", suffix_);
    write_applet_line(page, prefix_, "<param name=dbtype value=\"dbengine\">", suffix_);
    // Outside 1 to 12, which includes an unset 0, the fixed format "-2" with floatdata "10" is
    // used.
    if (ctx->yformat >= 1 && ctx->yformat <= 12) {
        get_cube_yformat(page, ctx->yformat, ctx);
    } else {
        write_applet_line(page, prefix_, "<param name=format value=\"-2\">", suffix_);
        write_applet_line(page, prefix_, "<param name=floatdata value=\"10\">", suffix_);
    }
    if (ctx->iptunnel) {
        write_chart_path(ctx, page, run_.part);
    } else {
        // These web paths have to lead to the folder that cube_folder() picks on disk, so change
        // the two together.
        const std::string web = "/" + ctx->doc_web_word + "/morvelta/";
        std::string name = ctx->output_name, path;
        if (ctx->in_compound) {
            name += "__" + std::to_string(run_.part);
            path = ctx->tmp_output ? web + "tmp/" + name : web + "user/" + ctx->user + "/html/" + name;
        } else {
            path = ctx->tmp_output ? web + "tmp/" + name
                   : ctx->in_frame ? web + "user/" + ctx->user + "/html/" + name
                                   : web + "user/" + ctx->user + "/cube/" + name;
        }
        write_param(ctx, page, "path", path, true);
        write_param(ctx, page, "name", name, true);
    }
    // Only the folder carries the part number of a compound; the files inside keep the plain name,
    // as in "sales__2/sales.str".
    write_param(ctx, page, "database", ctx->output_name, true);
    const std::string str_path = (pdoc_folder_.empty() ? folder_ : pdoc_folder_) + "/" + ctx->output_name + ".str";
    write_param(ctx, page, "strfile", subFileSeparator(str_path), true);
    write_applet_line(page, prefix_, "<param name=use_menu value=VexoToolbar>", suffix_);
    chart_header_param(ctx, page);
    write_applet_line(page, prefix_, "<param name=disablemenu value=\"open,note,formula,find\">", suffix_);
    write_applet_line(page, prefix_, "<param name=noloader value=yes>", suffix_);
    write_applet_line(page, prefix_, "<param name=headerpos value=top>", suffix_);
    write_applet_line(page, prefix_, "<param name=fittowindow value=yes>", suffix_);
    setChartTemplate(ctx, page);
}

int CubeRunner::write_rows() {
    RunContext* ctx = ctx_;
    const bool zero_empty = (ctx->rpt_compatibility & 8) != 0;
    std::string record, value, formatted;
    std::vector<std::string> parts;  // the columns of the current dimension
    for (;;) {
#ifdef VEXO_SYBASE
        int got = syb_fetch_select(ctx, *run_.bound, run_.buffers, columns_);
#else
        int got = fetch_row(ctx, columns_, run_.buffers, run_.indicators.data());
#endif
        if (got < 0) return run_.database_failure();
        if (got == 0) break;
        // The limit is tested after the fetch, so one row beyond it may be read and is dropped
        // uncounted.
        if (ctx->max_rows > 0 && run_.rows >= ctx->max_rows) break;
        ++run_.rows;
        record.clear();
        // Runs on across the dimensions and isn't reset between them, since it indexes the select
        // list for both the buffers and the formats.
        int column = 0;
        for (size_t d = 0; d < run_.dims.size(); ++d) {
            CubeDimension& dim = run_.dims[d];
            parts.clear();
            for (int c = 0; c < dim.columns; ++c, ++column) {
                value = remove_white(std::string_view(run_.buffers[column] ? run_.buffers[column] : ""));
                // An empty dimension value ends the whole run, while an empty measure gets a
                // default below.
                if (value.empty()) return run_.fail("SQ0342");
                // A ';' left inside the value would split it into two fields and shift the rest of
                // the record.
                if (value.find(';') != std::string::npos) removesemibyfix(value);
                csv_format(ctx, column, value, run_.format_count, run_.formats.data(), formatted);
                parts.push_back(formatted);
            }
            if (d > 0) record += ';';
            for (size_t c = 0; c < parts.size(); ++c) {
                if (c > 0) record += ':';
                record += parts[c];
            }
            // Open only for dimensions whose hierarchy has to be built from the rows; execute()
            // opens the others no file.
            if (dim.file) {
                // The level paths: a one-column value, or the columns from the last back to the first.
                std::string path;
                // The index is unsigned, so it is tested before it is lowered: with two parts the
                // body sees 1, then 0, and stops without wrapping.
                for (size_t c = parts.size(); c-- > 0;) {
                    path += parts[c];
                    if (c > 0) path += ';';
                }
                dim.file->write(path);
                dim.file->put('\n');
                if (!dim.file->ok()) return run_.write_failure();
            }
        }
        for (int m = break_columns_; m < columns_; ++m) {
            value = remove_white(std::string_view(run_.buffers[m] ? run_.buffers[m] : ""));
            record += ';';
            // An empty measure becomes "0" when bit 8 of rpt_compatibility is set, and
            // kEmptyMeasure otherwise.
            if (value.empty())
                record += zero_empty ? "0" : kEmptyMeasure;
            else
                record += print_fixed(read_double(value) * 100.0, 0, 0);
        }
        record += '\n';
        run_.data->write(record);
        // Checked on each row so that a full disk ends the run at once and not after the last
        // fetch.
        if (!run_.data->ok()) return run_.write_failure();
    }
    if (run_.rows == 0) return run_.fail("SQ0311");
    // Buffered output may fail only when it is flushed, so the result of closing counts as a write
    // error too.
    if (run_.data->close() != 0) return run_.write_failure();
    run_.data.reset();
    return 0;
}

// Must follow write_rows(), as it needs the row count and the collected level paths. Dimensions
// that are neither tree nor none need nothing here.
int CubeRunner::build_hierarchies() {
    RunContext* ctx = ctx_;
    for (CubeDimension& dim : run_.dims) {
        if (dim.given == CubeDimension::Given::tree) {
            if (build_dim_hierarchy(ctx, dim, folder_, run_.rows) != 0) return run_.fail();
        } else if (dim.given == CubeDimension::Given::none) {
            // write_rows() leaves the path file open, so the dimension is handed over with its
            // stream as well as its file_path.
            if (build_hie_file(ctx, dim, folder_, run_.rows) != 0) return run_.fail();
        }
    }
    // The measure axis gets a quoted title, an empty line and then one quoted name per line, in
    // the order of the measure columns.
    auto measure = OutputStream::open(folder_ + "/Measure.hie", "w", 0, 0644);
    if (!measure) return run_.fail("SQ0339");
    measure->write("\"" + std::string(sqgetmsg(ctx, "Measure")) + "\"\n\n");
    for (const std::string& m : measures_) measure->write("\"" + m + "\"\n");
    // The writes above aren't checked one by one; closing is where their failure is noticed.
    if (measure->close() != 0) return run_.fail("SQ0339");
    return 0;
}

int CubeRunner::execute() {
    RunContext* ctx = ctx_;
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0329");
    // Tested before any setting is changed or file opened, so a refused select leaves the earlier
    // output alone.
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0372");
    applet_line_wrappers(ctx, prefix_, suffix_);
    run_.start = std::clock();
    // From here on the suffixed name goes into every path; the saved name is put back at the end.
    if (ctx->in_frame) ctx->output_name = run_.saved_name + "__" + std::to_string(run_.part);
    olap_ = !ctx->olaphome.empty();

    if (read_dimensions() != 0) return -1;
    if (!ctx->in_compound && open_htmlfile(ctx, run_.page_owned) != 0) return run_.fail();
    OutputStream* page = run_.page();
    if (!page) return run_.fail("SQ0738");
    run_.formats.assign(kColumnFormatCapacity, column_format{});
    if (!ctx->numfmt.empty() && get_number_format(ctx, ctx->numfmt, run_.formats.data(), &run_.format_count) < 0)
        return run_.fail();
    if (!ctx->datefmt.empty() && get_date_format(ctx, ctx->datefmt, run_.formats.data(), &run_.format_count) < 0)
        return run_.fail();

    // With both settings present the files go under dochome while the page refers to them under
    // pdochome.
    const bool pdoc = !ctx->pdochome.empty() && ctx->dochome_given;
    folder_ = cube_folder(ctx, pdoc ? ctx->dochome : ctx->home, run_.part);
    if (pdoc) pdoc_folder_ = cube_folder(ctx, ctx->pdochome, run_.part);
    std::vector<std::string> names;
    for (const CubeDimension& d : run_.dims) names.push_back(d.name);
    std::array<std::string, 8> items;
    if (build_dim_sql_matfile(ctx, items, folder_, names, static_cast<int>(names.size())) != 0)
        ctx->error_flag = 0;  // the callback file is lost; the cube still runs
    // An existing folder is fine and falls through. ENOENT means that a parent is missing, so the
    // tree is made first and the folder tried once more; if that fails too, opening a file in it
    // will report it.
    if (::mkdir(folder_.c_str(), 0755) != 0 && errno == ENOENT) {
        create_dir(ctx);
        ::mkdir(folder_.c_str(), 0755);
    }
    // Has to come before the path files are opened, because dim.given decides below which
    // dimensions get one.
    if (get_dimension_hierarchy(ctx, run_.dims, folder_) != 0) return run_.fail();

    if (prepare_statement() != 0) return -1;
    // Each column after the dimensions needs a measure name: three dimension columns and two
    // measures call for exactly five selected columns.
    if (columns_ != break_columns_ + static_cast<int>(measures_.size()))
        return run_.fail("SQ0334", {static_cast<long long>(columns_),
                                    static_cast<long long>(break_columns_ + measures_.size())});

    // Opening truncates the file, so it waits until the select has run; a failing select keeps the
    // previous data.
    run_.data = OutputStream::open(folder_ + "/" + ctx->output_name + ".dat", "w", 0, 0644);
    if (!run_.data) return run_.fail("SQ0336");
    const std::string str_path = folder_ + "/" + ctx->output_name + ".str";

    write_page_header_info(ctx, page, 0, 0, 0, nullptr);
    set_align(page, ctx);
    if (olap_)
        set_olap_codebase(page, ctx);
    else
        write_applet_head(page);
    // The quotes in the value leave and re-enter a single-quoted script string, so the session
    // call works only inside such a line from the wrappers.
    write_applet_line(page, prefix_, "<param name=sessionid value=\"' + getSessionID_613() + '\">", suffix_);

    // The count includes the measure axis: three dimensions give ";4;Measure". The next line then
    // names the dimensions and the measures in record order.
    run_.data->write(";" + std::to_string(run_.dims.size() + 1) + ";Measure\n");
    std::string header;
    for (size_t i = 0; i < run_.dims.size(); ++i) {
        header += run_.dims[i].name + ";";
        if (!olap_) write_param(ctx, page, "dim" + std::to_string(i + 1), "@" + run_.dims[i].name + ".hie", false);
    }
    for (size_t i = 0; i < measures_.size(); ++i) header += (i > 0 ? ";" : "") + measures_[i];
    run_.data->write(header + "\n");
    if (write_structure_file(str_path, ctx->output_name, names, false) != 0) return run_.fail("SQ0337");
    if (!olap_) {
        // The measure axis comes last. With three dimensions it is dim4 and sel4, and the axis
        // order is "1,2,3,4".
        const size_t n = run_.dims.size();
        write_applet_line(page, prefix_, "<param name=dim" + std::to_string(n + 1) + " value=@Measure.hie>", suffix_);
        write_applet_line(page, prefix_, "<param name=sel" + std::to_string(n + 1) + " value=\"..\">", suffix_);
        std::string order;
        for (size_t i = 1; i <= n + 1; ++i) order += (i > 1 ? "," : "") + std::to_string(i);
        write_applet_line(page, prefix_, "<param name=axisorder value=\"" + order + "\">", suffix_);
        write_cgicallback_info(ctx, page, pdoc_folder_.empty() ? folder_ : pdoc_folder_);
        // ctx outlives this run, so a later part would otherwise still find these entries.
        ctx->dimsql.clear();
        end_applet(page, ctx);
        write_description(ctx, page);
        html_page_footer(ctx, page);
        page->write("</HTML>\n");
    }

    // A dimension with a given hierarchy doesn't need its level paths collected.
    for (CubeDimension& dim : run_.dims) {
        if (dim.given != CubeDimension::Given::none) continue;
        dim.file_path = folder_ + "/" + dim.name + ".hdt";
        dim.file = OutputStream::open(dim.file_path, "w", 0, 0644);
        if (!dim.file) return run_.fail("SQ0338");
    }
    if (write_rows() != 0) return -1;
    if (build_hierarchies() != 0) return -1;
    // The builder reads the folder from disk, so it has to wait until the data and hierarchy files
    // are complete.
    if (run_warehouse_builder(ctx, folder_, ctx->output_name, false, "SQ0340") != 0) return run_.fail();
    if (check_builder_log(ctx, folder_, ctx->output_name, false, "SQ0370") != 0) return run_.fail();
    // Comes after the builder and its log check, so the page gets the generator's lines only for a
    // cube that was built.
    if (olap_ && gen_olap_info(ctx, page, folder_) != 0) return run_.fail();

    // The page of a compound is shared with its other parts, so it stays open and isn't sent here.
    if (!ctx->in_compound) {
        int rc = run_.page_owned->close();
        run_.page_owned.reset();
        if (rc != 0) {
            // Closing can fail without a useful errno; EIO gives check_error() a real error to
            // report.
            if (errno == 0 || errno == EINVAL) errno = EIO;
            check_error(ctx);
            return run_.fail();
        }
        if (ctx->in_frame)
            ctx->output_name = run_.saved_name;
        else
            sendfile(ctx);
    }
    ctx->output_name = run_.saved_name;
    audit_info(ctx, 1, kAuditReport, run_.rows, run_.start);
    return 0;
}

}  // namespace

// Clears what an earlier run left behind, because prepare_statement() searches error_text for
// codes and would take an old one for its own.
int process_cube(RunContext* ctx, int part) {
    ctx->error_flag = 0;
    ctx->error_text.clear();
    CubeRunner runner(ctx, part);
    return runner.execute();
}
