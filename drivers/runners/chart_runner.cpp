// The chart runner: one chart block ("chart-start", "chart2d-start" and their
// parameterized forms) from its SQL to an applet page or an image chart.
//
// Grouped charts write one line per row into the chart data file
// "<base>.rdb" (values in select-list order, ';' written "&semi", formatted,
// "NULL" when empty); with inline data the file is read back at once into
// axis parameters and a values file (set_rdb_inline) and removed. "nogroup"
// charts take one row, one value per measure. Combo charts draw one
// category axis with several sub-charts. Image charts append their data to
// the chart engine's command line in the image script, which the caller
// runs (gen_image_chart).
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "core/text_utils.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/applet_lines.h"
#include "render/chart_applet.h"
#include "render/chart_store.h"
#include "render/cube_files.h"
#include "render/delivery.h"
#include "render/image_chart.h"
#include "render/number_format.h"
#include "render/page_head.h"
#include "render/sql_error_page.h"
#include "runners/runner_frame.h"
#include "runners/runner_services.h"

namespace {

// Message keys, not colour values: execute() looks each one up and stores the text at the same
// index of chart_texts. combo_setup() hands those texts out by position when no chartcolor is
// given, so a new order here changes the default colours of the sub-charts.
constexpr const char* kColourKeys[kChartTextCount] = {"GRAYBLUE", "RED",   "GREEN", "BLUE", "BROWN", "YELLOW",
                                                      "BLACK",    "PINK",  "GRAY",  "WHITE", "LIME", "ORANGE"};

// The text after the last '.', "&semi" turned back into ';' and escaped as
// an applet text.
std::string axis_param_text(std::string_view text) {
    // The dot is looked for before the semicolons come back, and a text without a dot is used
    // whole: "sales.Q1&semiQ2" gives "Q1;Q2", which is then escaped.
    size_t dot = text.rfind('.');
    std::string name(dot == std::string_view::npos ? text : text.substr(dot + 1));
    replacesemibyfix(name);
    return htmlEscSpecChar(name);
}

// The inside of a double-quoted shell word.
std::string shell_inner(std::string_view text) {
    // Only the outer quotes are dropped and the escaping stays, so several values can be joined
    // inside one quoted word that the caller opens and closes itself.
    std::string word = shell_double_quoted(text);
    return word.substr(1, word.size() - 2);
}

// Everything one chart run holds; the destructor closes what is still open
// and puts the output name back.
class ChartRun : public FileRun {
public:
    ChartRun(RunContext* ctx, int part) : FileRun(ctx, part) {}
    ~ChartRun() {
        data.reset();
        for (auto& f : combo_files) f.reset();
    }
    // A column without a buffer reads as an empty string, so callers need no null check.
    std::string value(int i) const { return buffers[i] ? std::string(buffers[i]) : std::string(); }
    // The next row into the buffers: 1, 0 at the end, -1 a database failure.
    int next_row() {
#ifdef VEXO_SYBASE
        return syb_fetch_select(ctx, *bound, buffers, columns);
#else
        return fetch_row(ctx, columns, buffers, indicators.data());
#endif
    }

    std::unique_ptr<OutputStream> data;  // the chart data file
    std::string data_path;
    std::vector<std::unique_ptr<OutputStream>> combo_files;
    // Same index as combo_files: end_of_data() closes file j and then names path j in the image
    // script, so the two lists must grow together.
    std::vector<std::string> combo_paths;
    ColumnBuffers buffers;
#ifdef VEXO_SYBASE
    std::unique_ptr<SybBindArea> bound;  // cancels the results when it goes
#endif
    std::vector<ColumnDesc> desc;
    // Sized in prepare_statement() before get_column_info() receives the array, and passed again
    // to each fetch_row().
    std::vector<int16_t> indicators;
    std::vector<column_format> formats;
    int format_count = 0;
    int columns = 0;
};

// The chart base path and, with PDOCHOME and a DOCHOME line, the same under
// PDOCHOME.
void chart_base(const RunContext* ctx, int part, std::string& base, std::string& pdoc_base) {
    // Cleared first, because an empty pdoc_base is how write_tail() knows that it has to use base.
    pdoc_base.clear();
    if (ctx->in_compound) {
        // Charts of a compound page share one output name, so the part number keeps their files
        // apart: name "sales" and part 2 give "sales__2".
        const std::string name = ctx->output_name + "__" + std::to_string(part);
        base = ctx->tmp_output ? doc_root(ctx) + "/morvelta/tmp/" + name
                               : doc_root(ctx) + "/morvelta/user/" + ctx->user + "/html/" + name;
        return;
    }
    // A frame chart needs no suffix here, as open_page_and_files() has already put the part into
    // output_name. Both bases get the same tail and differ only in their root.
    const bool pdoc = !ctx->pdochome.empty() && ctx->dochome_given;
    std::string tail = ctx->tmp_output ? "/morvelta/tmp/" + ctx->output_name
                       : ctx->in_frame ? "/morvelta/user/" + ctx->user + "/html/" + ctx->output_name
                                       : "/morvelta/user/" + ctx->user + "/chart/" + ctx->output_name;
    base = (pdoc ? ctx->dochome : ctx->home) + tail;
    if (pdoc) pdoc_base = ctx->pdochome + tail;
}

// The document folder of image and combo files.
std::string doc_folder(const RunContext* ctx) {
    // Follows the same choice as chart_base(): tmp wins over everything, then html for compound
    // and frame charts, else chart.
    if (ctx->tmp_output) return "tmp";
    if (ctx->in_compound || ctx->in_frame) return "user/" + ctx->user + "/html";
    return "user/" + ctx->user + "/chart";
}

// Takes one chart through fixed steps: execute() copies the request's flags, prepares the
// statement, opens the page and files, moves the rows, finishes the data and writes the end of the
// page. The steps share run_, the flags and the base paths, and some leave quotes or files open
// for a later one, so their order matters. A step returns 0 to go on; anything else ends the run.
class ChartRunner {
public:
    ChartRunner(RunContext* ctx, int part) : ctx_(ctx), run_(ctx, part) {}
    int execute();

private:
    int prepare_statement();
    int open_page_and_files();
    int write_applet_head();
    int combo_setup();
    int grouped_rows();
    int nogroup_row();
    int end_of_data();
    int write_tail();
    // The value of column i as the chart data file holds it.
    std::string data_value(int i, bool empty_as_zero);

    RunContext* ctx_;
    ChartRun run_;
    // Text put around each applet line; execute() has it set before the first line is written.
    std::string prefix_, suffix_;
    std::string base_, pdoc_base_;
    bool image_ = false;
    bool grouping_ = true;
    // Turned off by open_page_and_files() when the chart is not grouped, so later steps can test
    // it alone.
    bool combo_ = false;
    bool inline_ = true;
    // From 0 to 15, set by combo_setup() from the axis2 items after the first.
    int subcharts_ = 0;
    std::vector<std::string> axis2_items_;
    std::string inline_values_;  // "nogroup" values not yet written
    std::string formatted_;
};

std::string ChartRunner::data_value(int i, bool empty_as_zero) {
    std::string text = run_.value(i);
    // Only nogroup_row() asks for the zero: an empty measure is formatted as 0 there, while
    // grouped rows pass the empty text on to the formatter.
    if (empty_as_zero && text.empty()) text = "0";
    // A ';' inside a value would read as a column break, so it is replaced before formatting:
    // "A;B" becomes "A&semiB".
    if (text.find(';') != std::string::npos) removesemibyfix(text);
    csv_format(ctx_, i, text, run_.format_count, run_.formats.data(), formatted_);
    if (formatted_.empty()) return "NULL";
    return formatted_;
}

int ChartRunner::prepare_statement() {
    // Allocated at full capacity at once, because the format parsers get a bare pointer and cannot
    // make the vector grow.
    run_.formats.assign(kColumnFormatCapacity, column_format{});
    // Number and date formats share one array and one counter, and get_date_format() below
    // receives the count as this call left it. Clearing the counter in between would lose track of
    // the number formats.
    if (!ctx_->numfmt.empty() && get_number_format(ctx_, ctx_->numfmt, run_.formats.data(), &run_.format_count) < 0)
        return -1;
    if (!ctx_->datefmt.empty() && get_date_format(ctx_, ctx_->datefmt, run_.formats.data(), &run_.format_count) < 0)
        return -1;
    ReportConnection* conn = ctx_->report_connection.get();
    if (!conn || !ctx_->connected) return set_error(ctx_, "Error: Not yet connected\n");
#ifdef VEXO_SYBASE
    // One 1025-byte buffer per column.
    run_.bound = std::make_unique<SybBindArea>(ctx_);
    run_.columns = syb_open_select(ctx_, *run_.bound, run_.buffers, 1024);
    if (run_.columns < 0) return run_.select_failure();
    return 0;
#else
    // Parsing, describing and executing keep this order: get_column_info() needs the parsed
    // statement, and it supplies the column count and the buffers before oexec() runs.
    if (oparse(&conn->cursor, ctx_->sql.c_str(), -1, 0, 2) != 0) return run_.database_failure();
    run_.desc.assign(kMaxSelectColumns, ColumnDesc{});
    run_.indicators.assign(kMaxSelectColumns, 0);
    run_.columns = get_column_info(ctx_, run_.desc.data(), run_.buffers, run_.indicators.data());
    if (run_.columns < 0) {
        // These two codes in the error text mark a limit, not a database failure. They end through
        // fail() with the message already stored, which only gets a line end if it has none.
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

int ChartRunner::open_page_and_files() {
    // The part goes into output_name before open_htmlfile() and chart_base() are called, so that
    // the frame's charts get separate files. execute() puts the saved name back after the page is
    // closed.
    if (ctx_->in_frame) ctx_->output_name = run_.saved_name + "__" + std::to_string(run_.part);
    // A compound chart opens no page of its own and writes to the one that page() gives.
    if (!ctx_->in_compound && open_htmlfile(ctx_, run_.page_owned) != 0) return run_.fail();
    if (!run_.page()) return run_.fail("SQ0738");
    chart_base(ctx_, run_.part, base_, pdoc_base_);
    run_.data_path = base_ + ".rdb";

    if (!grouping_) combo_ = false;
    // Written back so that helpers that receive only ctx see the same choice as combo_.
    ctx_->combo_chart = combo_ ? 1 : 0;
    std::array<std::string, 8> items;
    std::vector<std::string> names{ctx_->axis1};
    if (!ctx_->axis3.empty()) names.push_back(ctx_->axis3);
    if (build_dim_sql_matfile(ctx_, items, base_, names, static_cast<int>(names.size())) != 0)
        ctx_->error_flag = 0;  // the callback file is lost; the chart still runs
    // Only the leading word is translated: its seven letters are cut off and the catalogue's text
    // takes their place, so "measure;Sales" becomes that text followed by ";Sales".
    if (ctx_->axis2.rfind("measure", 0) == 0) ctx_->axis2 = std::string(sqgetmsg(ctx_, "Measure")) + ctx_->axis2.substr(7);
    write_page_header_info(ctx_, run_.page(), 0, 0, 0, nullptr);

    if (image_) {
        const std::string name = ctx_->output_name + (ctx_->in_compound ? "__" + std::to_string(run_.part) : "");
        const std::string gif = doc_root(ctx_) + "/morvelta/" + doc_folder(ctx_) + "/" + name + ".gif";
        std::string cookie, link_cookie;
        CookieContext* cc = cookie_of(ctx_);
        // The cookies are nested. The first holds the content type and the path of the picture,
        // the second holds the whole link with the first one inside, and the script in the page is
        // given only the second.
        cookie_create(cc, "image/gif;" + gif, cookie);
        const std::string link = ctx_->cgipath + "/vexocont61?" + cookie;
        if (!ctx_->in_compound) ctx_->image_link = link;
        cookie_create(cc, link, link_cookie);
        run_.page()->write("<CENTER>\n<SCRIPT LANGUAGE='JavaScript'>\n"
                           "document.write('<IMG SRC=' + zelkHREF_613_IMG(\"" + link_cookie +
                           "\") + ' valign=TOP>');\n</SCRIPT>\n</CENTER>\n");
        // Opened for every image chart, even when the values go to combo_files or straight into
        // the script. In those cases end_of_data() closes and removes it unused.
        run_.data = OutputStream::open(run_.data_path, "w", 0, 0644);
        if (!run_.data) return run_.fail("SQ0392");
        return 0;
    }
    // Applet: the rows go to the data file unless a "nogroup" chart takes
    // its values inline.
    if (grouping_ || !inline_) {
        run_.data = OutputStream::open(run_.data_path, "w", 0, 0644);
        if (!run_.data) return run_.fail("SQ0392");
    }
    return write_applet_head();
}

int ChartRunner::write_applet_head() {
    RunContext* ctx = ctx_;
    OutputStream* page = run_.page();
    set_align(page, ctx);
    set_codebase(page, ctx);
    write_applet_line(page, prefix_, "<param name=delimiter value=;>", suffix_);
    write_param(ctx, page, "print_callback", ctx->cgipath + "/vexocont61", false);
    // The inner single quotes end the script string and start it again, so the session id comes
    // from a call made in the browser and is not stored in the page.
    write_applet_line(page, prefix_, "<param name=sessionid value=\"' + getSessionID_613() + '\">", suffix_);
    if (ctx->sorting == 1 || ctx->sorting == 2)
        write_applet_line(page, prefix_, ctx->sorting == 1 ? "<param name=sorting value=valueasc>"
                                                            : "<param name=sorting value=valuedes>", suffix_);
    if (!combo_ && !inline_ && !ctx->iptunnel) {
        std::string path = "/" + ctx->doc_web_word + "/morvelta/" +
                           (ctx->tmp_output ? std::string("tmp")
                            : ctx->in_compound ? "user/" + ctx->user + "/html" : "user/" + ctx->user + "/chart");
        write_param(ctx, page, "path", path, true);
    }
    if (ctx->iptunnel) write_chart_path(ctx, page, run_.part);
    write_param(ctx, page, "name", ctx->output_name + (ctx->in_compound ? "__" + std::to_string(run_.part) : ""), false);
    write_applet_line(page, prefix_, "<param name=use_menu value=VexoToolbar>", suffix_);
    write_applet_line(page, prefix_, "<param name=disablemenu value=\"open,note,formula,direction,find\">", suffix_);
    set_tics(page, ctx);
    // A given format wins over yformat: get_yformat() further down is called only when this one is
    // empty.
    if (!ctx->format.empty()) {
        write_param(ctx, page, "format", ctx->format, true);
        write_applet_line(page, prefix_, "<param name=floatdata value=\"10\">", suffix_);
    }
    if (!ctx->datarange.empty()) write_param(ctx, page, "datarange", ctx->datarange, true);
    chart_header_param(ctx, page);
    if (!ctx->footer.empty()) write_param(ctx, page, "footer", ctx->footer, true);
    if (ctx->format.empty()) get_yformat(page, ctx->yformat, ctx);
    if (!combo_ && !inline_) write_applet_line(page, prefix_, "<param name=filetype value=RDBr>", suffix_);
    return 0;
}

int ChartRunner::combo_setup() {
    RunContext* ctx = ctx_;
    // Only the part before the first ';' is kept, also in ctx: "sales.region;2" leaves
    // "sales.region" in axis1 and "region" as the category name.
    std::string category = ctx->axis1.substr(0, ctx->axis1.find(';'));
    ctx->axis1 = category;
    size_t dot = category.rfind('.');
    const std::string category_name = dot == std::string::npos ? category : category.substr(dot + 1);
    const std::string doc = doc_root(ctx);
    const std::string column0 =
        image_ ? doc + "/morvelta/" + doc_folder(ctx) + "/" + ctx->output_name + "__" + std::to_string(run_.part) + "_0.dat"
               : doc + "/morvelta/tmp/" + ctx->output_name + "__01.ca";
    run_.combo_files.push_back(OutputStream::open(column0, "w", 0, 0644));
    run_.combo_paths.push_back(column0);
    if (!run_.combo_files[0]) return run_.fail("SQ0323");
    // The category file starts with its name, and grouped_rows() puts a ';' in front of a value
    // only from the second row on. An image chart's file therefore reads "region;North;South".
    run_.combo_files[0]->write(category_name + ";");
    if (!image_) write_applet_line(run_.page(), prefix_, "<param name=charttype value=combo>", suffix_);

    axis2_items_ = split_items(ctx->axis2, ';', 16);
    std::vector<std::string> axis3 = split_items(ctx->axis3, ';', 7);
    std::vector<std::string> axis4 = split_items(ctx->axis4, ';', 7);
    // The first axis3 item is not counted, but every axis4 item is. With axis2
    // "Measure;Sales;Cost" and neither axis3 nor axis4 there are two sub-charts, so three columns
    // are expected: the category and two measures.
    const int axis3_count = axis3.empty() ? 0 : static_cast<int>(axis3.size()) - 1;
    const int axis4_count = static_cast<int>(axis4.size());
    subcharts_ = std::min(15, std::max(0, static_cast<int>(axis2_items_.size()) - 1));
    const int expected = subcharts_ + axis3_count + axis4_count + 1;
    if (run_.columns != expected) return run_.fail("SQ0324", {expected, static_cast<long long>(run_.columns)});

    if (image_) {
        // File j takes column j of each row, and file 0 is the category opened above. An image
        // combo has no axis3, which execute() refuses, and no axis4, which turns images off, so
        // each column has its file.
        for (size_t j = 1; j < axis2_items_.size() && j <= 15; ++j) {
            std::string path = doc + "/morvelta/" + doc_folder(ctx) + "/" + ctx->output_name + "__" +
                               std::to_string(run_.part) + "_" + std::to_string(j) + ".dat";
            run_.combo_files.push_back(OutputStream::open(path, "w", 0, 0644));
            run_.combo_paths.push_back(path);
            if (!run_.combo_files.back()) return run_.fail("SQ0325");
        }
        return 0;
    }
    OutputStream* page = run_.page();
    write_applet_line(page, prefix_, "<param name=nsubcharts value=" + std::to_string(subcharts_) + ">", suffix_);
    // The name is built from the sub-chart and the position. Position 1 carries the measure and
    // the rest hold "..": for Sales as the first measure, subaxis11 is "Sales" and subaxis12 is
    // "..".
    for (int j = 1; j <= subcharts_; ++j)
        for (int k = 1; k <= axis3_count + axis4_count + 2; ++k)
            write_param(ctx, page, "subaxis" + std::to_string(j) + std::to_string(k), k == 1 ? axis2_items_[j] : "..",
                        true);
    {
        auto empty = OutputStream::open(doc + "/morvelta/tmp/" + ctx->output_name + "__1.dat", "w", 0, 0644);
        if (!empty || empty->close() != 0) return run_.fail("SQ0325");
    }
    std::vector<std::string> types = split_items(ctx->meascht, ';', 15);
    std::vector<std::string> colours = split_items(ctx->chartcolor, ';', 15);
    for (int i = 1; i <= subcharts_; ++i) {
        // Types are matched to sub-charts by position; a missing or empty one becomes "line", so a
        // short meascht list is allowed.
        std::string type = i <= static_cast<int>(types.size()) ? types[i - 1] : "";
        write_param(ctx, page, "subtype" + std::to_string(i), type.empty() ? "line" : type, true);
        // A chartcolor list, once given, is used alone, and sub-charts beyond its end get an empty
        // colour. Without a list the default texts are dealt out in turn, starting again at the
        // first when they run out.
        std::string colour = !ctx->chartcolor.empty()
                                 ? (i <= static_cast<int>(colours.size()) ? colours[i - 1] : "")
                                 : ctx->chart_texts[(i - 1) % kChartTextCount];
        write_param(ctx, page, "subcolors" + std::to_string(i), colour, true);
    }
    return 0;
}

int ChartRunner::grouped_rows() {
    const bool image_combo = image_ && combo_;
    std::string line;
    for (;;) {
        int got = run_.next_row();
        if (got < 0) return run_.database_failure();
        if (got == 0) break;
        // Tested after the fetch but before the count: with max_rows at 100 the 101st row is read
        // and dropped, and rows stays 100. Zero or less means no limit.
        if (ctx_->max_rows > 0 && run_.rows >= ctx_->max_rows) break;
        ++run_.rows;
        if (image_combo) {
            // A row is spread over the files, one column each, so a measure's file becomes a
            // single line across all rows, such as "120;95;130".
            for (int i = 0; i < run_.columns && i < static_cast<int>(run_.combo_files.size()); ++i) {
                OutputStream* f = run_.combo_files[i].get();
                if (run_.rows > 1) f->put(';');
                f->write(data_value(i, false));
                if (!f->ok()) return run_.write_failure();
            }
            continue;
        }
        // One string is reused for all rows and written once per row, for example "North;120;NULL"
        // with its line end.
        line.clear();
        for (int i = 0; i < run_.columns; ++i) {
            if (i > 0) line += ';';
            line += data_value(i, false);
        }
        line += '\n';
        run_.data->write(line);
        if (!run_.data->ok()) return run_.write_failure();
    }
    // An empty result is an error, so end_of_data() never has to deal with a chart without rows.
    if (run_.rows == 0) return run_.fail("SQ0384");
    return 0;
}

int ChartRunner::nogroup_row() {
    RunContext* ctx = ctx_;
    OutputStream* page = run_.page();
    const std::vector<std::string> axis2 = split_items(ctx->axis2, ';', 16);
    if (inline_) {
        size_t dot = ctx->axis2.rfind('.');
        std::string name = dot == std::string::npos ? ctx->axis2 : ctx->axis2.substr(dot + 1);
        if (image_) {
            if (ctx->image_script) ctx->image_script->write(shell_double_quoted(name) + " ");
        } else {
            std::string text = name;
            replacesemibyfix(text);
            write_param_text(ctx, page, "axis1", htmlEscSpecChar(text), true);
        }
    } else {
        std::string first = axis2.empty() ? "" : axis2[0];
        write_param_text(ctx, page, "axis1", axis_param_text(first) + ";1", true);
        write_applet_line(page, prefix_, "<param name=values value=2>", suffix_);
        write_applet_line(page, prefix_, "<param name=filetype value=RDBr>", suffix_);
    }
    if (image_) {
        if (ctx->image_script) ctx->image_script->write("\"None;VALUE\" - - ");
    } else {
        write_applet_line(page, prefix_, "<param name=axis2 value=\"None;VALUE\">", suffix_);
    }
    // One row is all this kind of chart uses; later rows of the result are not fetched.
    int got = run_.next_row();
    if (got < 0) return run_.database_failure();
    if (got == 0) return run_.fail("SQ0384");
    run_.rows = 1;
    // Item 0 of axis2 is not a measure: "Measure;Sales;Cost" needs exactly two columns. The check
    // below also keeps axis2[i + 1] inside the list when the data file is written.
    const int measures = axis2.empty() ? 0 : static_cast<int>(axis2.size()) - 1;
    if (run_.columns != measures)
        return run_.fail("SQ0320", {static_cast<long long>(run_.columns), static_cast<long long>(measures)});
    // The row is turned on its side, one line per measure: without formats, Sales 120 and Cost 80
    // become the lines "Sales;120" and "Cost;80".
    if (!inline_) {
        for (int i = 0; i < run_.columns; ++i)
            run_.data->write(axis2[i + 1] + ";" + data_value(i, true) + "\n");
        if (!run_.data->ok()) return run_.write_failure();
        return 0;
    }
    // The quote opened here, on the page or in the script, stays open across the loop.
    // end_of_data() closes it after writing what is left in inline_values_.
    if (image_) {
        if (ctx->image_script) ctx->image_script->write("\"");
    } else {
        page->write(prefix_ + "<param name=values value=\"");
    }
    for (int i = 0; i < run_.columns; ++i) {
        if (i > 0) inline_values_ += ';';
        const std::string value = data_value(i, true);
        inline_values_ += image_ ? shell_inner(value) : applet_param_value(value, true, prefix_);
        // Each hundredth value empties the string, which bounds its length. The ';' is added
        // before a value and not after it, so value 101 starts the next piece with its own
        // separator and nothing is lost at the cut.
        if ((i + 1) % 100 == 0) {
            if (image_ && ctx->image_script) ctx->image_script->write(inline_values_);
            if (!image_) page->write(inline_values_);
            inline_values_.clear();
        }
    }
    return 0;
}

int ChartRunner::end_of_data() {
    RunContext* ctx = ctx_;
    OutputStream* page = run_.page();
    if (image_ && combo_) {
        auto& script = ctx->image_script;
        for (size_t j = 0; j < run_.combo_files.size(); ++j) {
            // Each file is closed before the script names it, so that the command finds complete
            // data. A failed close ends the run before the command line is finished.
            if (run_.combo_files[j]->close() != 0) return run_.write_failure();
            run_.combo_files[j].reset();
            if (!script) continue;
            script->write(shell_double_quoted("@" + run_.combo_paths[j]) + " ");
            // Only the category file is followed by the layout words. For two sub-charts these are
            // the axis2 text, "2,2,1", ".." twice, "0", "1" and a bare 2; the measure files come
            // after them.
            if (j != 0) continue;
            script->write(shell_double_quoted(ctx->axis2) + " " +
                          shell_double_quoted("2," + std::to_string(subcharts_) + ",1") + " ");
            for (int s = 0; s < subcharts_; ++s) script->write("\"..\" ");
            for (int s = 0; s < subcharts_; ++s) script->write("\"" + std::to_string(s) + "\" ");
            script->write(std::to_string(subcharts_) + " ");
        }
        // Ends the command line. The 2>&1 has to stand after the log's name, or error output would
        // not follow standard output into the log.
        if (script) script->write("- - \"0,1,2\" >" + shell_double_quoted(image_log_path(ctx)) + " 2>&1\n");
        run_.data.reset();
        ::unlink(run_.data_path.c_str());
        return 0;
    }
    if (!grouping_ && inline_) {
        if (run_.data) {  // an image chart's unused data file
            run_.data.reset();
            ::unlink(run_.data_path.c_str());
        }
        if (image_) {
            // The engine's log is named on the line like every other image chart's.
            if (ctx->image_script)
                ctx->image_script->write(inline_values_ + "\" - - \"0,1,2\" >" +
                                         shell_double_quoted(image_log_path(ctx)) + " 2>&1\n");
        } else {
            // Closes the quote and the tag that nogroup_row() opened, and adds the suffix that
            // belongs to the prefix written there.
            page->write(inline_values_ + "\">" + suffix_ + "\n");
        }
        return 0;
    }
    // Closed before set_rdb_inline() reads the file back by its path, as rows still held in the
    // stream could otherwise be missing from the page.
    if (run_.data && run_.data->close() != 0) return run_.write_failure();
    run_.data.reset();
    // Tested before the plain grouped case, because a combo chart is grouped too and would match
    // there without getting its sub-chart values.
    if (combo_ && !image_ && inline_) {
        if (set_rdb_inline(page, run_.data_path, run_.rows, ctx, run_.part) != 0) return run_.fail();
        ::unlink(run_.data_path.c_str());
        fillChartSubvalue(ctx, page, subcharts_);
        return 0;
    }
    if (grouping_ && inline_) {
        // The file is removed only after it has been read back; a failure returns before the
        // unlink.
        if (set_rdb_inline(page, run_.data_path, run_.rows, ctx, run_.part) != 0) return run_.fail();
        ::unlink(run_.data_path.c_str());
        return 0;
    }
    // Reached only when the data is not inline: the file stays on disk for the applet, and the
    // axis parameters are written here. A "nogroup" chart skips this, as nogroup_row() has already
    // written its own.
    if (grouping_) {
        const std::string& axis1 = ctx->axis1;
        // An axis1 that starts with ';' has no name and gets a fixed label. Otherwise the part
        // before the ';' counts: "sales.region;2" gives "region".
        write_param_text(ctx, page, "axis1",
                    !axis1.empty() && axis1[0] == ';' ? "Axis1;1" : axis_param_text(axis1.substr(0, axis1.find(';'))),
                    true);
        const std::string& axis2 = ctx->axis2;
        const size_t semi = axis2.find(';');
        write_param_text(ctx, page, "axis2",
                    semi != std::string::npos && semi + 1 == axis2.size() ? "Measure;Axis2" : axis_param_text(axis2),
                    true);
        // With a third axis the values parameter is 3, otherwise 2. An axis3 without a name gets a
        // fixed label, as axis1 does.
        if (!ctx->axis3.empty()) {
            const std::string& axis3 = ctx->axis3;
            write_param_text(ctx, page, "axis3",
                        axis3[0] == ';' ? "Axis3;2" : axis_param_text(axis3.substr(0, axis3.find(';'))), true);
            write_applet_line(page, prefix_, "<param name=values value=3>", suffix_);
        } else {
            write_applet_line(page, prefix_, "<param name=values value=2>", suffix_);
        }
    }
    return 0;
}

int ChartRunner::write_tail() {
    RunContext* ctx = ctx_;
    OutputStream* page = run_.page();
    if (!image_) {
        if (ctx->sorting == 1 || ctx->sorting == 2)
            write_applet_line(page, prefix_, ctx->sorting == 1 ? "<param name=sorting value=valueasc>"
                                                                : "<param name=sorting value=valuedes>", suffix_);
        setChartTemplate(ctx, page);
        // dimsql takes precedence, and cgicallback is looked at only without it. Whichever one is
        // written is then cleared, so a later chart on the same context does not repeat it.
        if (!ctx->dimsql.empty()) {
            write_cgicallback_info(ctx, page, pdoc_base_.empty() ? base_ : pdoc_base_);
            ctx->dimsql.clear();
        } else if (!ctx->cgicallback.empty()) {
            if (ctx->rpt_compatibility & 4) {
                write_param(ctx, page, "cgicallback", ctx->cgicallback, true);
            } else {
                // Without bit 4 the value is put together in the browser: the inner quotes leave
                // the script string, add the result of setCgiCallBack_613() and enter it again
                // before the callback's own text.
                write_applet_line(page, prefix_,
                                  "<param name=cgicallback value=\"' + setCgiCallBack_613() + '" +
                                      applet_param_value(ctx->cgicallback, true, prefix_) + "\"' + '>",
                                  suffix_);
            }
            ctx->cgicallback.clear();
        }
        end_applet(page, ctx);
    }
    html_page_footer(ctx, page);
    write_description(ctx, page);
    page->write("</HTML>\n");
    return 0;
}

int ChartRunner::execute() {
    RunContext* ctx = ctx_;
    // The first text stands for the whole table, which is filled once per context and then reused
    // by later charts.
    if (ctx->chart_texts[0].empty())
        for (int i = 0; i < kChartTextCount; ++i) ctx->chart_texts[i] = sqgetmsg(ctx, kColourKeys[i]);
    applet_line_wrappers(ctx, prefix_, suffix_);
    // Checked before axis4 can turn the image off, so an image combo with axis3 is refused even
    // when axis4 is set as well.
    if (!ctx->axis3.empty() && ctx->gen_image && ctx->combo_chart) return runner_error(ctx, "SQ0326");
    if (!ctx->axis4.empty()) {
        remove_semicolon(ctx->axis4);
        ctx->gen_image = 0;
    }
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0371");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0383");
    run_.start = std::clock();
    // Copied only now, because the axis4 test above may have cleared gen_image.
    image_ = ctx->gen_image != 0;
    grouping_ = ctx->group != 0;
    combo_ = ctx->combo_chart != 0;
    inline_ = ctx->inline_ != 0;

    if (prepare_statement() != 0) return -1;
    if (open_page_and_files() != 0) return -1;
    if (grouping_) {
        if (combo_ && combo_setup() != 0) return -1;
        if (grouped_rows() != 0) return -1;
    } else if (nogroup_row() != 0) {
        return -1;
    }
    if (end_of_data() != 0) return -1;
    write_tail();

    if (!ctx->in_compound) {
        // The page is closed before sendfile(), so what is delivered is complete, and a failed
        // close still turns the run into a failure.
        int rc = run_.page_owned->close();
        run_.page_owned.reset();
        if (rc != 0) {
            // A failed close may leave no useful errno, so 0 and EINVAL are replaced by an
            // input/output error before check_error() is called.
            if (errno == 0 || errno == EINVAL) errno = EIO;
            check_error(ctx);
            return run_.fail();
        }
        // A frame chart only gets its name back here; a chart that stands alone is delivered at
        // once.
        if (ctx->in_frame)
            ctx->output_name = run_.saved_name;
        else
            sendfile(ctx);
    }
    ctx->output_name = run_.saved_name;
    audit_info(ctx, 1, kAuditReport, run_.rows, run_.start);
    // At least 1, since both row steps fail on an empty result, so the count cannot be mistaken
    // for a failure's -1.
    return static_cast<int>(run_.rows);
}

}  // namespace

int process_chart_list(RunContext* ctx, int part) {
    // The previous chart's error is cleared first, so one found afterwards belongs to this chart.
    // The runner lives only for this call, and its destructor closes the data files on early
    // returns too.
    ctx->error_flag = 0;
    ctx->error_text.clear();
    ChartRunner runner(ctx, part);
    return runner.execute();
}
