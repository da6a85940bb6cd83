/*
 * Reduces a grouped select to a cube of one dimension and its measures, and writes the page that
 * shows it. DrillChart::execute() settles the options and the first row before it opens a file,
 * then compares each row with the previous one to find where a member ends. There it writes the
 * member's totals, clears the accumulators that ended and, if detail pages are wanted, moves on to
 * the next HTML and CSV pair. The member lists grow during the loop and are written after it, and
 * the files are closed before the warehouse builder reads them. Names and pointers lent to ctx are
 * taken back by the destructor.
 */
#include "runners/drill_chart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/sorted_lists.h"
#include "core/text_utils.h"
#include "db/report_connection.h"
#include "db/select_guard.h"
#include "render/cell_value.h"
#include "render/chart_applet.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/cube_files.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/number_format.h"
#include "render/page_head.h"
#include "render/sql_error_page.h"
#include "runners/runner_frame.h"
#include "runners/runner_services.h"
#include "runners/summaries.h"

// Functions of all levels must be a sum, a count or a distinct count, but only one at `level`
// makes the chart possible, since only those become measures.
int check_drill_chart_measures(RunContext* ctx, int level, const std::vector<sum_function>& functions) {
    bool measure = false;
    for (const sum_function& f : functions) {
        if (f.code != kSumSum && f.code != kSumCount && f.code != kSumDistinct) return runner_error(ctx, "SQ1606");
        measure = measure || f.level == level;
    }
    return measure ? 0 : runner_error(ctx, "SQ1607");
}

// Writes the measure names to two places at once: the hierarchy file and the open header line of
// the data file. Their order is that of `functions`, which is also the order in which
// write_finished_member() writes the values. The hierarchy stream is closed and gone afterwards,
// on failure too.
int build_measure_hie(RunContext* ctx, std::unique_ptr<OutputStream>& measure_file, OutputStream* data, int level,
                      const std::vector<sum_function>& functions, const std::vector<std::string>& labels) {
    if (check_drill_chart_measures(ctx, level, functions) != 0) {
        measure_file.reset();
        return -1;
    }
    std::vector<const sum_function*> measures;
    for (const sum_function& f : functions)
        if (f.level == level) measures.push_back(&f);
    auto label_of = [&](const sum_function* f) {
        // Function columns count from 1 and labels from 0; a column out of range gets an empty
        // label.
        int i = f->column - 1;
        return i >= 0 && i < static_cast<int>(labels.size()) ? labels[i] : std::string();
    };
    // A sum and a count of the same column would both be called by its label. One such pair is
    // enough to put the function word before all the names.
    bool shared = false;
    for (size_t i = 0; i < measures.size() && !shared; ++i)
        for (size_t j = i + 1; j < measures.size(); ++j)
            if (label_of(measures[i]) == label_of(measures[j])) shared = true;
    for (const sum_function* f : measures) {
        std::string name = label_of(f);
        if (shared) name = std::string(summary_default_word(f->code == kSumSum ? kSumSum : kSumCount)) + " of " + name;
        measure_file->write("\"" + name + "\"\n");
        data->write(";" + name);
    }
    int rc = measure_file->close();
    measure_file.reset();
    if (rc != 0) return runner_error(ctx, "SQ0393");
    return 0;
}

namespace {

constexpr const char* kLineBreak = "\n";  // the line-break marker of the member lists

// "#" removed; blank, '/', '\' and ',' written as '_'.
std::string clean_label(const std::string& label) {
    // The first column's label becomes a file name, where a slash would point into another folder.
    // "Net/Gross #1" becomes "Net_Gross_1".
    std::string out;
    for (char c : label) {
        if (c == '#') continue;
        out += (c == ' ' || c == '/' || c == '\\' || c == ',') ? '_' : c;
    }
    return out;
}

// One member list of a break level.
struct MemberList {
    // head owns the whole list, while last only points at its tail so that adding needs no walk.
    // last is therefore good only as long as head lives.
    std::unique_ptr<hlist> head;
    hlist* last = nullptr;
    void add(RunContext* ctx, const std::string& text) {
        if (!head) {
            head = get_hlist(ctx, text.c_str());
            last = head.get();
        } else {
            insert_hlist(ctx, &last, text.c_str());
        }
    }
};

// Carries one run from the settings to the finished cube. The fail methods all return -1, so a
// method can return their result directly, and what is still open then goes with the object.
class DrillChart {
public:
    DrillChart(RunContext* ctx, int part) : ctx_(ctx), part_(part), saved_name_(ctx->output_name) {}
    ~DrillChart();
    int execute();

private:
    int fail();
    int fail(const char* key);
    int database_failure();
    int write_failure();
    std::string member_page_path(int k, const char* ext) const;
    int open_member_pages(bool first);
    int close_member_pages();
    std::string key_of(int level, const std::vector<std::string>& row, int number) const;
    void add_member(int level, const std::vector<std::string>& row, bool new_number);
    int write_finished_member(int changed_level);
    int member_page_row(int c);

    RunContext* ctx_;
    int part_;
    std::string saved_name_;
    std::clock_t start_ = 0;
    long rows_ = 0;
    bool member_pages_ = false;
    int levels_ = 0;
    int break_columns_ = 0;
    int n_ = 0;
    int page_number_ = 1;  // k
    int page_rows_ = 0;
    int rows_per_page_ = 200;
    RunColumns cols_;
    BreakSpec spec_;
    std::vector<sum_function> functions_;
    // Sized levels_ + 1, as are the other per-level vectors, so that a level number can be used
    // directly as the index.
    std::vector<int> first_column_;  // per level (1-based index): its first column
    std::vector<int> numbers_;       // per level: the running number (levels 3 and deeper)
    std::vector<MemberList> lists_;  // per level (1-based index)
    std::vector<std::string> current_, previous_, raw_;
    std::string folder_, pdoc_folder_, member_base_, dim_name_;
    std::unique_ptr<OutputStream> page_owned_, data_, measure_, hie_, callback_, member_page_, member_csv_;
    std::string break_cells_;
    bool finished_ = false;
};

// column_widths and extra_formats point into cols_, which dies with this object, so they must be
// cleared in ctx. The CSV file is closed here only if execute() didn't get as far as closing it
// itself.
DrillChart::~DrillChart() {
    data_.reset();
    measure_.reset();
    hie_.reset();
    callback_.reset();
    member_page_.reset();
    member_csv_.reset();
    if (!ctx_->in_compound) page_owned_.reset();
    if (!finished_) close_csvfile(ctx_);
    ctx_->output_name = saved_name_;
    ctx_->column_widths = nullptr;
    ctx_->extra_formats = nullptr;
}

// Expects the message to be set already; it records the rows read so far in the audit and raises
// the error flag.
int DrillChart::fail() {
    audit_info(ctx_, 1, kAuditReportError, rows_, start_);
    ctx_->error_flag = 1;
    return -1;
}

int DrillChart::fail(const char* key) {
    runner_error(ctx_, key);
    return fail();
}

// Keeps a message that is already there. Outside a compound the unfinished page is closed and the
// original name put back before sql_error() produces the error page.
int DrillChart::database_failure() {
    if (ctx_->error_text.empty()) get_errmsg(ctx_);
    ctx_->output_name = saved_name_;
    if (!ctx_->in_compound) {
        page_owned_.reset();
        sql_error(ctx_);
    }
    return fail();
}

int DrillChart::write_failure() {
    // If check_error() finds nothing to report, a general write error is set so that the run
    // doesn't fail without a message.
    if (check_error(ctx_) == 0) set_error(ctx_, catalogue_text(ctx_, "SQ0831", {"write failed"}) + "\n");
    return fail();
}

std::string DrillChart::member_page_path(int k, const char* ext) const {
    // Page 3 of output "sales" ends in "sales__m3.htm", and in part 2 of a compound in
    // "sales__m3_2.htm".
    std::string path = member_base_ + "__m" + std::to_string(k);
    if (ctx_->in_compound) path += "_" + std::to_string(part_);
    return path + ext;
}

// Starts the HTML and CSV pair for page_number_. The header of the report's own CSV file is
// written only with the first pair, while each member CSV gets a header of its own.
int DrillChart::open_member_pages(bool first) {
    const size_t buffer = static_cast<size_t>(std::max(ctx_->buffer_cache_size, 0));
    member_page_ = OutputStream::open(member_page_path(page_number_, ".htm"), "w", buffer);
    member_csv_ = OutputStream::open(member_page_path(page_number_, ".csv"), "w", buffer);
    if (!member_page_ || !member_csv_) return fail("SQ0397");
    std::string current_page;
    set_cur_page(ctx_, member_page_->path(), current_page);
    OutputStream* out = member_page_.get();
    write_page_header_info(ctx_, out, 0, 0, 0, nullptr);
    out->write("<CENTER>\n");
    html_table_width(ctx_, out, ctx_->taborder, 0);
    detail_header(ctx_, out, cols_.labels, cols_.aligns, cols_.pixel_widths, 0, n_);
    if (first) csv_header(ctx_, cols_.labels, n_);
    const bool quote = ctx_->double_quote_csv != 0;
    for (int i = 0; i < n_; ++i)
        csv_Delimiter_Out_File(member_csv_.get(), i == 0 ? "" : ctx_->csv_delimiter.c_str(), ctx_->csv_delimiter,
                               cols_.labels[i].c_str(), quote);
    member_csv_->put('\n');
    // Row colours and table breaks start over with each member.
    page_rows_ = 0;
    return 0;
}

// Does nothing when no pair is open, so execute() can call it at the end whether or not there are
// detail pages. Both files are closed before either result is tested.
int DrillChart::close_member_pages() {
    if (!member_page_) return 0;
    write_page_footer_info(ctx_, member_page_.get());
    int rc = member_page_->close();
    int rc2 = member_csv_->close();
    member_page_.reset();
    member_csv_.reset();
    if (rc != 0 || rc2 != 0) return write_failure();
    return 0;
}

// The key of the member of `level` in `row`: its value ("NULL" when empty);
// from level 2 on "(" the parent's value ")"; from level 3 on, in charts of
// three or more levels, "(" the running number ")" when it is not 0.
std::string DrillChart::key_of(int level, const std::vector<std::string>& row, int number) const {
    // Just the first column of a level names its member. City Paris below France gives
    // "Paris(France)"; a third-level Shop below Paris with running number 2 gives
    // "Shop(Paris)(2)".
    auto value = [&](int l) {
        const std::string& v = row[first_column_[l]];
        return v.empty() ? std::string("NULL") : v;
    };
    std::string key = value(level);
    if (level >= 2) key += "(" + value(level - 1) + ")";
    if (level >= 3 && levels_ >= 3 && number != 0) key += "(" + std::to_string(number) + ")";
    return key;
}

// Adds the member of `level` to its list (and opens its line in the next
// level's list).
void DrillChart::add_member(int level, const std::vector<std::string>& row, bool new_number) {
    // A key names only the direct parent, so from level 3 on the same pair could turn up under
    // another grandparent. The higher number keeps the two keys apart.
    if (level >= 3 && new_number) ++numbers_[level];
    const std::string key = key_of(level, row, numbers_[level]);
    MemberList& list = lists_[level];
    if (level == 1) {
        if (!list.head) list.add(ctx_, "Total");
        list.add(ctx_, key);
    } else {
        if (!list.head) list.add(ctx_, key_of(level - 1, row, numbers_[level - 1]));
        list.add(ctx_, key);
    }
    // The next level's list gets this member as the start of a line, and its children follow as
    // they are met. France with Paris and Lyon, then Spain with Madrid, gives: France,
    // Paris(France), Lyon(France), line break, Spain, Madrid(Spain).
    if (level < levels_) {
        MemberList& next = lists_[level + 1];
        if (next.head) next.add(ctx_, kLineBreak);
        next.add(ctx_, key);
    }
}

// The record of the finished deepest-level member (the previous row's), and
// the accumulators of the levels that ended cleared.
int DrillChart::write_finished_member(int changed_level) {
    // The change is noticed on the first row of the next member, so the values of the finished one
    // are those in previous_.
    const std::string& own = previous_[first_column_[levels_]];
    const std::string key = key_of(levels_, previous_, numbers_[levels_]);
    // The newline comes first because the header line was left open; a record looks like
    // "Paris(France);1250;300".
    std::string record = "\n" + key;
    for (const sum_function& f : functions_) {
        if (f.level != levels_) continue;
        // Counts are scaled like sums so that all measures share the factor 100: a sum of 12.5 is
        // written as 1250 and a count of 3 as 300.
        if (f.code == kSumSum)
            record += ";" + print_fixed(f.sum * 100.0, 0, 0);
        else
            record += ";" + std::to_string(static_cast<long long>(f.code == kSumDistinct ? f.distinct.size() : f.count) * 100);
    }
    data_->write(record);
    // With several levels the member's plain value follows its key after "@"; with one level the
    // key already is that value.
    hie_->write("\n\"" + key + (levels_ > 1 ? "@" + (own.empty() ? std::string("NULL") : own) : std::string()) + "\"");
    // Ties the member to its detail page, so page_number_ must still be that of the finished
    // member.
    if (callback_) callback_->write(key + ";" + member_page_path(page_number_, ".htm") + "\n");
    for (sum_function& f : functions_) {
        // Levels above the change go on adding up: a change at level 2 clears levels 2 and deeper
        // and keeps level 1.
        if (f.level < changed_level) continue;
        f.sum = 0;
        f.count = 0;
        f.distinct.clear();
        f.has_extreme = false;
    }
    reset_distinct_count_col(&functions_, &previous_, break_columns_);
    return 0;
}

// The detail cell `c` of a member page row.
int DrillChart::member_page_row(int c) {
    backup_distinct_count_data(c, &functions_, current_, &previous_);
    OutputStream* out = member_page_.get();
    // The first cell after the break columns opens the row, and the whole CSV row is written at
    // the same time.
    if (c == break_columns_) {
        // With 200 rows per table, row 201 finds page_rows_ at 200, closes the table and starts
        // part 2.
        if (page_rows_ > 0 && page_rows_ % rows_per_page_ == 0) {
            out->write("</TABLE><BR>\n");
            html_onepage_break(ctx_, out, page_rows_ / rows_per_page_ + 1);
            html_table_width(ctx_, out, ctx_->taborder, 0);
            detail_header(ctx_, out, cols_.labels, cols_.aligns, cols_.pixel_widths, 0, n_);
        }
        ++page_rows_;
        html_row_color(ctx_, page_rows_, out);
        // These cells were held back because a change in a later break column may still have
        // switched to a new page while they were being made.
        out->write(break_cells_);
        const bool quote = ctx_->double_quote_csv != 0;
        for (int i = 0; i < n_; ++i)
            csv_Delimiter_Out_File(member_csv_.get(), i == 0 ? "" : ctx_->csv_delimiter.c_str(), ctx_->csv_delimiter,
                                   raw_[i].c_str(), quote);
        member_csv_->put('\n');
    }
    html_format_col(ctx_, out, c, raw_[c], cols_.kinds[c], cols_.format_count, cols_.formats.data(), &cols_.conds[c],
                    cols_.prefixes[c], cols_.suffixes[c], cols_.precisions[c], cols_.scales[c], cols_.aligns[c], 0, 0);
    if (c == n_ - 1) out->write("</TR>\n");
    return 0;
}

int DrillChart::execute() {
    RunContext* ctx = ctx_;
    start_ = std::clock();
    if (ctx->in_frame) ctx->output_name = saved_name_ + "__" + std::to_string(part_);
    member_pages_ = ctx->detail == 1 || ctx->detail == 2;
    // Both detail settings give the same pages here; the rest of the run sees 1.
    if (member_pages_) ctx->detail = 1;
    rows_per_page_ = ctx->rows_per_page > 0 ? ctx->rows_per_page : 200;

    // Settings, parse, execute and the first row before any file is opened:
    // a failed run leaves the previous output as it was.
    if (!ctx->in_compound && check_output_names(ctx) != 0) return fail();
    bool database = false;
    if (prepare_select(ctx, &cols_, &database) != 0) return database ? database_failure() : fail();
    n_ = cols_.count;
    // Cleaned before anything uses them, so the file name, the headers and the measure names
    // agree.
    for (auto& label : cols_.labels) label = clean_label(label);
    cols_.conds.assign(n_, cond_format{});
    if (member_pages_ && get_conditional_format_info(ctx, cols_.conds.data(), n_, nullptr) != 0) return fail();
    if (get_break_info(ctx, &spec_) != 0) return fail();
    levels_ = spec_.levels();
    if (levels_ == 0) return fail("SQ0388");
    break_columns_ = spec_.break_columns();
    // At least one column must be left after the break columns to be measured.
    if (break_columns_ >= n_) return fail("SQ0389");
    if (get_function_info(ctx, &functions_, break_columns_, n_) != 0) return fail();
    // build_measure_hie() checks this again, but by then files have been opened and the old output
    // is gone.
    if (check_drill_chart_measures(ctx, levels_, functions_) != 0) return fail();
    int got = fetch_row(ctx, &cols_);
    if (got < 0) return database_failure();
    if (got == 0) return fail("SQ0384");
    calc_column_width(ctx, &cols_);
    ctx->column_widths = cols_.pixel_widths.data();
    ctx->extra_formats = cols_.styles.data();
    // With level widths of 1, 2 and 1 the levels start at columns 0, 1 and 3.
    first_column_.assign(levels_ + 1, 0);
    for (int l = 1, c = 0; l <= levels_; ++l) {
        first_column_[l] = c;
        c += spec_.level_columns[l - 1];
    }
    numbers_.assign(levels_ + 1, 0);
    lists_.resize(levels_ + 1);
    dim_name_ = cols_.labels[0];

    // The drill folder, the member base and the page.
    const std::string name = ctx->output_name + (ctx->in_compound ? "__" + std::to_string(part_) : "");
    const bool pdoc = !ctx->pdochome.empty() && ctx->dochome_given;
    const std::string tail = ctx->tmp_output ? "/morvelta/tmp/" + name : "/morvelta/user/" + ctx->user + "/html/" + name;
    folder_ = (pdoc ? ctx->dochome : ctx->home) + tail;
    if (pdoc) pdoc_folder_ = ctx->pdochome + tail;
    // Has no part number, as member_page_path() puts that after the page number.
    member_base_ = doc_root(ctx) + (ctx->tmp_output ? "/morvelta/tmp/" + ctx->output_name
                                                    : "/morvelta/user/" + ctx->user + "/html/" + ctx->output_name);
    if (!ctx->in_compound && open_htmlfile(ctx, page_owned_) != 0) return fail();
    OutputStream* page = ctx->in_compound ? ctx->out_file.get() : page_owned_.get();
    if (!page) return fail("SQ0738");
    if (!ctx->in_compound && open_csvfile(ctx) != 0) return fail();
    if (::mkdir(folder_.c_str(), 0755) != 0 && errno == ENOENT) {
        create_dir(ctx);
        ::mkdir(folder_.c_str(), 0755);
    }

    // The warehouse files.
    const std::string& out_name = ctx->output_name;
    if (write_structure_file(folder_ + "/" + out_name + ".str", out_name, {dim_name_}, true) != 0) return fail("SQ0391");
    data_ = OutputStream::open(folder_ + "/" + out_name + ".dat", "w", 0, 0644);
    if (!data_) return fail("SQ0392");
    // Two axes, the dimension and the measures. The second line stays open for build_measure_hie()
    // to add the measure names.
    data_->write(";2;Measure\n" + dim_name_);
    measure_ = OutputStream::open(folder_ + "/Measure.hie", "w", 0, 0644);
    if (!measure_) return fail("SQ0393");
    measure_->write("\"Measure\"\n\n");
    if (build_measure_hie(ctx, measure_, data_.get(), levels_, functions_, cols_.labels) != 0) return fail();
    hie_ = OutputStream::open(folder_ + "/" + dim_name_ + ".hie", "w", 0, 0644);
    if (!hie_) return fail("SQ0395");
    hie_->write("\"" + dim_name_ + "\" @");

    if (member_pages_) {
        callback_ = OutputStream::open(member_base_ + (ctx->in_compound ? "__" + std::to_string(part_) : "") + ".mat",
                                       "w", 0, 0600);
        if (!callback_) return fail("SQ0396");
        if (ctx->sql_in_mat_file) {
            std::string sql = ctx->sql;
            // The "#SQL=" entry has to stay on one line.
            for (char& c : sql)
                if (c == '\n' || c == '\r') c = ' ';
            callback_->write("#SQL=" + sql + "\n#BREAKCOLUMNTYPE=");
            // One entry per level, taken from its first column: "2" for dbtype 2 and "1" for the
            // others, as in "1|2|1|".
            for (int l = 1; l <= levels_; ++l)
                callback_->write(std::string(cols_.desc[first_column_[l]].dbtype == 2 ? "2" : "1") + "|");
            callback_->put('\n');
        }
        if (open_member_pages(true) != 0) return -1;
    }

    // The rows.
    current_.assign(n_, std::string());
    previous_.assign(n_, std::string());
    raw_.assign(n_, std::string());
    std::string formatted;
    for (bool first_row = true;; first_row = false) {
        if (!first_row) got = fetch_row(ctx, &cols_);  // the first was fetched before the files were opened
        if (got < 0) return database_failure();
        if (got == 0) break;
        if (ctx->max_rows > 0 && rows_ >= ctx->max_rows) break;
        ++rows_;
        for (int i = 0; i < n_; ++i) raw_[i] = cols_.value(i);
        write_csv_row(ctx, raw_, n_);
        for (int i = 0; i < n_; ++i) {
            // Break values are compared and named in their formatted form, so raw values that look
            // alike once formatted belong to one member. The other columns stay as fetched for the
            // calculations.
            if (i >= break_columns_) {
                current_[i] = raw_[i];
                continue;
            }
            std::string value = raw_[i];
            if (value.find(';') != std::string::npos) removesemibyfix(value);
            value = remove_white(value);
            csv_format(ctx, i, value, cols_.format_count, cols_.formats.data(), formatted);
            current_[i] = formatted;
        }
        break_cells_.clear();
        // Stays 0 until a break column differs; then it holds the highest level that changed in
        // this row.
        int changed_level = 0;
        for (int c = 0; c < n_; ++c) {
            calc_break_function(c, static_cast<int>(rows_), current_, previous_, &functions_);
            if (c >= break_columns_) {
                if (member_pages_ && member_page_row(c) != 0) return -1;
                continue;
            }
            int level = 0, first = 0, end = 0;
            get_blevel(c, spec_, &level, &first, &end);
            // A level is judged by its first column; its further columns only add cells.
            if (c == first) {
                if (rows_ == 1) {
                    add_member(level, current_, false);
                } else if (current_[c] != previous_[c] || changed_level > 0) {
                    // The first level that differs ends the previous member. Deeper levels of the
                    // same row are added as new members even if their values are equal, because
                    // their parent is another one. Their numbers are raised only after the
                    // finished record is written, so that record still gets the old number.
                    if (changed_level == 0) {
                        changed_level = level;
                        add_member(level, current_, false);
                        if (member_pages_) {
                            if (close_member_pages() != 0) return -1;
                        }
                        // The record needs the old page number and the sums as they stand before
                        // this row's measure columns are reached, so it precedes both the new page
                        // and those columns.
                        if (write_finished_member(changed_level) != 0) return -1;
                        if (member_pages_) {
                            ++page_number_;
                            if (open_member_pages(false) != 0) return -1;
                        }
                    } else {
                        add_member(level, current_, true);
                    }
                }
            }
            if (member_pages_) {
                std::string cell;
                get_html_format_col(ctx, cell, c, raw_[c], cols_.kinds[c], cols_.format_count, cols_.formats.data(),
                                    &cols_.conds[c], cols_.prefixes[c], cols_.suffixes[c], cols_.precisions[c],
                                    cols_.scales[c], cols_.aligns[c], 0, 0);
                break_cells_ += cell;
            }
        }
        // Replaced only when the whole row is done, since the finished member above is written
        // from the old values.
        for (int c = 0; c < break_columns_; ++c) previous_[c] = current_[c];
        for (int c = break_columns_; c < n_; ++c) previous_[c] = current_[c];
        if (!data_->ok() || !hie_->ok() || (callback_ && !callback_->ok()) ||
            (member_page_ && (!member_page_->ok() || !member_csv_->ok())) || (ctx->csv_file && !ctx->csv_file->ok()))
            return write_failure();
    }
    if (rows_ == 0) return fail("SQ0384");
    // No further row announces the end of the last member, so its record is written here; level 1
    // clears all accumulators.
    if (write_finished_member(1) != 0) return -1;

    // The page, the member lists and the files.
    write_drill_chart_applet(ctx, page, part_, folder_, member_base_, dim_name_, pdoc_folder_);
    // With showtot 1 the top list, which starts with "Total", goes into the hierarchy file after
    // the deeper ones. Otherwise it goes to the page as a selection list.
    if (ctx->showtot == 1) {
        for (int l = levels_; l >= 1; --l) output_hlist(hie_.get(), lists_[l].head.get());
    } else {
        for (int l = levels_; l >= 2; --l) output_hlist(hie_.get(), lists_[l].head.get());
        output_applet_sel_hlist(ctx, page, lists_[1].head.get());
    }
    lists_.clear();
    write_end_applet_footer(ctx, page);
    if (!ctx->in_compound) {
        int rc = page_owned_->close();
        page_owned_.reset();
        if (rc != 0) {
            if (errno == 0 || errno == EINVAL) errno = EIO;
            check_error(ctx);
            return fail();
        }
    }
    // The last member's pair is still open, as pairs are otherwise closed only at a change.
    if (close_member_pages() != 0) return -1;
    // callback_ is empty without detail pages and is passed over. All of these must be complete on
    // disk before the builder starts.
    for (auto* file : {&callback_, &data_, &hie_}) {
        if (!*file) continue;
        int rc = (*file)->close();
        file->reset();
        if (rc != 0) return write_failure();
    }

    if (run_warehouse_builder(ctx, folder_, out_name, true, "SQ0340") != 0) return fail();
    // Copied because out_name would change with the next line, and the log belongs to the name the
    // cube was built under.
    const std::string built_name = out_name;
    ctx->output_name = saved_name_;
    if (check_builder_log(ctx, folder_, built_name, true, "SQ0313") != 0) return fail();

    if (!ctx->in_compound && !ctx->in_frame) sendfile(ctx);
    // The conditional formats were loaded only for detail pages, so there is nothing to alert
    // about without them.
    if (member_pages_) alert_user(ctx, cols_.conds.data(), n_);
    audit_info(ctx, 1, kAuditReport, rows_, start_);
    close_csvfile(ctx);
    // Keeps the destructor from closing the CSV file a second time.
    finished_ = true;
    return 0;
}

}  // namespace

// The name and the select are checked before a DrillChart exists, so a refusal here leaves files,
// output name and audit untouched.
int process_drill_chart(RunContext* ctx, int part) {
    if (!ctx->in_compound && ctx->output_name.empty()) return runner_error(ctx, "SQ0382");
    if (validate_select(ctx, ctx->sql.c_str()) != 0) return runner_error(ctx, "SQ0383");
    ctx->error_flag = 0;
    ctx->error_text.clear();
    DrillChart chart(ctx, part);
    return chart.execute();
}
