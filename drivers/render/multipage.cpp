/*
 * Splits a report over linked HTML pages, or over headed sections of one file, and also writes the
 * definition index. The caller holds the current page in one slot and, in a compound presentation,
 * page 1 in a second; each break finishes page n and puts page n + 1 into the first slot.
 * last_page must come after the last break: it ends and closes the output and makes the copy that
 * the LAST links name. Links are built from ctx->output_name, files from path_base, so both must
 * follow the same naming pattern.
 */
#include "render/multipage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "render/conditional_format.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/output_links.h"
#include "render/page_head.h"

namespace {

// A missing stream counts as a failed write.
int stream_result(OutputStream* out) { return out && out->ok() ? 0 : -1; }

// Both break functions and the two closing functions branch on this test, so its value must stay
// the same during a run; otherwise links and files would no longer match.
bool one_page_mode(const RunContext* ctx) { return ctx->rows_per_page_given != 0; }

bool style_in(int style, std::initializer_list<int> styles) {
    for (int s : styles)
        if (s == style) return true;
    return false;
}

// Navigation images of the page bar, in the order of the table.
struct NavImage {
    const char* name;
    const char* file;
};
constexpr NavImage kNext{"NEXT", "tb_next.gif"};
constexpr NavImage kPrev{"PREV", "tb_previous.gif"};
constexpr NavImage kFirst{"FIRST", "tb_first.gif"};
constexpr NavImage kLast{"LAST", "tb_last.gif"};

// The link is built first and then passed to getAssignedCGIScript, which also fills the handler
// text; both must be ready before the tag is written.
void nav_cell(RunContext* ctx, OutputStream* out, const NavImage& image, const std::string& page) {
    std::string link, handler;
    build_href_path(ctx, page, link);
    getAssignedCGIScript(ctx, link, &handler);
    out->write("<TH><A HREF=\"" + link + "\" " + handler + "><img name=\"" + image.name +
               "\" src=\"" + ctx->http_path + "/" + ctx->web_word + "/images/" + image.file +
               "\" BORDER=\"0\"></A></TH>\n");
}

std::string page_word(RunContext* ctx) { return sqgetmsg(ctx, "Page"); }

void page_number_row(RunContext* ctx, OutputStream* out, int span, int number) {
    out->write("<TR><TH colspan = " + std::to_string(span) + ">" + page_word(ctx) + " " +
               std::to_string(number) + "</TH>\n");
}

void page_heading(RunContext* ctx, OutputStream* out, bool centred, int number) {
    out->write(std::string(centred ? "<CENTER><H4>" : "<H4>") + page_word(ctx) + " " +
               std::to_string(number) + "</H4></CENTER>\n");
}

// Suffix of the file of page k >= 2 after its base ("__%d.htm" or, inside a
// compound presentation, "__r%d_%d.htm").
std::string later_page_suffix(const RunContext* ctx, int k, int part) {
    // The file number is one below the page number: page 3 is "__2.htm", or "__r2_2.htm" for part
    // 2. The part number keeps several reports of one compound presentation from sharing a file.
    if (ctx->in_compound) return "__r" + std::to_string(part) + "_" + std::to_string(k - 1) + ".htm";
    return "__" + std::to_string(k - 1) + ".htm";
}

// A failed close of a page: the pending error comes from errno; a close that
// failed without telling why still fails (never reported as success).
int close_failed(RunContext* ctx) {
    // EINVAL is treated like a missing reason, so check_error is called with an errno that stands
    // for a failed write.
    if (errno == 0 || errno == EINVAL) errno = EIO;
    check_error(ctx);
    return -1;
}

// Creates the file of page n + 1, refusing a path that is one of the pages
// still being completed (a re-entry must never truncate a page in use).
std::unique_ptr<OutputStream> open_next_page(RunContext* ctx, const std::string& path,
                                             const std::unique_ptr<OutputStream>& first) {
    // The caller sees the same null as for a file that cannot be created and reports SQ0781 for
    // both.
    if (first && first->path() == path) return nullptr;
    // A zero or negative setting is passed on as 0 and never converted to a huge unsigned size.
    size_t buffer = ctx->buffer_cache_size > 0 ? static_cast<size_t>(ctx->buffer_cache_size) : 0;
    auto page = OutputStream::open(path, "w", buffer);
    if (page) page->write_behind();
    return page;
}

// Ends page n and opens page n + 1 (both page breaks share this).
int next_page(RunContext* ctx, std::unique_ptr<OutputStream>& page,
              std::unique_ptr<OutputStream>& first, const std::string& path_base,
              std::string& page_path, int n, int part) {
    std::string path = path_base + later_page_suffix(ctx, n + 1, part);
    if (page && page->path() == path) {
        // The page being completed is the one that would be recreated.
        set_error(ctx, sqgetmsg(ctx, "SQ0781", 1));
        return -1;
    }
    // Page n must be finished while the slot still holds it. Its NEXT link can name a file that
    // does not exist yet, because the name is computed from the page number.
    if (html_page_break(ctx, page.get(), ctx->output_name, n, part) < 0) return close_failed(ctx);
    // Inside a compound presentation page 1 is the presentation page: it
    // stays open in the first-page holder.
    if (ctx->in_compound && n == 1) first = std::move(page);
    auto next = open_next_page(ctx, path, first);
    if (!next) {
        set_error(ctx, sqgetmsg(ctx, "SQ0781", 1));
        return -1;
    }
    // The old stream is released here. It was closed by html_page_break, or, for page 1 of a
    // compound presentation, already moved to the holder. The path is set after the open has
    // succeeded, so it never names a page that failed to open.
    page = std::move(next);
    page_path = path;
    return 0;
}

}  // namespace

// For page 1 the order of the tests matters: a compound presentation wins over the spreadsheet
// name, and that wins over the frame name. Later pages end in ".htm" in all modes.
std::string page_file_name(RunContext* ctx, const std::string& base, int page, int part) {
    if (page >= 2) return base + later_page_suffix(ctx, page, part);
    if (ctx->in_compound) return base + ".html";
    if (ctx->office97 == 1) return base + ".xls";
    if (ctx->in_frame) return base + ".htm";
    return base + ".html";
}

std::string last_page_name(RunContext* ctx, const std::string& base, int part) {
    if (ctx->in_compound) return base + "__r" + std::to_string(part) + "_last.htm";
    return base + "__last.htm";
}

int html_page_break(RunContext* ctx, OutputStream* out, const std::string& base, int n, int part) {
    if (style_in(ctx->repstyle, {11, 2, 3, 4, 8})) out->write("<CENTER>");
    out->write("<TABLE><TR>\n");
    // This file is missing until last_page makes the copy, so the LAST link leads nowhere while
    // the run is still going on.
    std::string last = last_page_name(ctx, base, part);
    if (n >= 2) nav_cell(ctx, out, kPrev, page_file_name(ctx, base, n - 1, part));
    nav_cell(ctx, out, kNext, page_file_name(ctx, base, n + 1, part));
    if (n >= 2) nav_cell(ctx, out, kFirst, page_file_name(ctx, base, 1, part));
    nav_cell(ctx, out, kLast, last);
    // The span equals the number of image cells above: NEXT and LAST on page 1, and PREV and FIRST
    // as well from page 2 on.
    if (ctx->pagenum && !(ctx->in_compound && n == 1))
        page_number_row(ctx, out, n == 1 ? 2 : 4, n);
    write_page_footer_info(ctx, out);
    if (!(ctx->in_compound && n == 1) && out->close() != 0) return -1;
    // The first page is complete once the second is: the front end can show
    // it while the run goes on.
    if (n == 2 && !ctx->in_compound && !ctx->in_frame) sendfile(ctx);
    return 0;
}

int html_onepage_break(RunContext* ctx, OutputStream* out, int n) {
    if (ctx->pagenum && !(n == 1 && ctx->in_compound))
        page_heading(ctx, out, style_in(ctx->repstyle, {11, 2, 8}), n);
    out->write("<BR>\n");
    // These two styles have no open table to continue; write_table_header leaves out the closing
    // tag for the same two.
    if (!style_in(ctx->repstyle, {11, 2})) {
        out->write("<CENTER>\n");
        html_table_width(ctx, out, ctx->taborder, 0);
    }
    return stream_result(out);
}

// Here n is the page being ended, so the first break is called with 1. After next_page the slot
// holds page n + 1, and everything written from there on goes to the new file.
int write_table_header(RunContext* ctx, std::unique_ptr<OutputStream>& page,
                       std::unique_ptr<OutputStream>& first, const std::string& path_base,
                       std::string& page_name, std::string& page_path,
                       const std::vector<std::string>& labels, const std::vector<int>& widths,
                       const std::vector<int>& alignments, int first_column, int column_count,
                       int n, int part) {
    if (!page) return set_error(ctx, sqgetmsg(ctx, "SQ0781", 1));
    int rs = ctx->repstyle;
    if (rs != 11 && rs != 2) page->write("</TABLE><BR>\n");
    if (one_page_mode(ctx)) {
        // Styles 3 and 4 get neither a heading nor a new table in one-page mode, just the closed
        // table and a line break.
        if (rs == 3 || rs == 4) return 0;
        html_onepage_break(ctx, page.get(), n);
    } else {
        if (next_page(ctx, page, first, path_base, page_path, n, part) < 0) return -1;
        set_cur_page(ctx, page_path, page_name);
        write_page_header_info(ctx, page.get(), n, 0, 0, nullptr);
        if (!style_in(rs, {11, 2, 3, 4})) {
            page->write("<CENTER>\n");
            html_table_width(ctx, page.get(), ctx->taborder, 0);
            // In style 8 the title spans ctx->labelsize columns instead of the column count passed
            // in.
            html_report_title_20(ctx, page.get(), rs == 8 ? ctx->labelsize : column_count,
                                 ctx->title);
        }
    }
    // Runs in both modes, so the column titles are repeated after each break for the styles not
    // listed here.
    if (!style_in(rs, {11, 2, 8, 3, 4}))
        detail_header(ctx, page.get(), labels, alignments, widths, first_column, column_count);
    return 0;
}

int write_xtab_page_break(RunContext* ctx, std::unique_ptr<OutputStream>& page,
                          std::unique_ptr<OutputStream>& first, const std::string& path_base,
                          std::string& page_path,
                          const std::function<int(RunContext*, OutputStream*)>& header, int n,
                          int part) {
    if (!page) return set_error(ctx, sqgetmsg(ctx, "SQ0781", 1));
    page->write("</TABLE><BR>\n");
    if (one_page_mode(ctx)) {
        // Crosstab pages always carry their heading in one-page mode.
        page->write("</CENTER>\n");
        page_heading(ctx, page.get(), true, n);
        page->write("<BR>\n");
        // Style 0 gets no new table from this function.
        if (ctx->repstyle != 0) {
            page->write("<CENTER>\n");
            html_table_width(ctx, page.get(), ctx->taborder, 0);
        }
    } else {
        if (next_page(ctx, page, first, path_base, page_path, n, part) < 0) return -1;
        write_page_header_info(ctx, page.get(), n, 0, 0, nullptr);
    }
    // The test for an empty function matters, because calling an empty std::function throws.
    if (ctx->repstyle != 3 && ctx->repstyle != 4 && header) header(ctx, page.get());
    return 0;
}

// Here n counts the breaks, so the last page is number n + 1. After two breaks PREV leads to page
// 2, "__1.htm" outside a compound presentation, and the number row shows 3. Without a break in
// multi-page mode there is no bar, at most a heading for page 1.
int html_last_break(RunContext* ctx, OutputStream* out, const std::string& base, int n, int part) {
    int result = 0;
    if (!one_page_mode(ctx) && n > 0) {
        out->write("<CENTER><TABLE><TR>\n");
        nav_cell(ctx, out, kPrev, page_file_name(ctx, base, n, part));
        nav_cell(ctx, out, kFirst, page_file_name(ctx, base, 1, part));
        if (ctx->pagenum) page_number_row(ctx, out, 2, n + 1);
        out->write("</TABLE></CENTER>\n");
        result = stream_result(out);
    } else if (!one_page_mode(ctx) && n == 0) {
        if (ctx->pagenum && !ctx->in_compound) {
            out->write("</CENTER>\n");
            page_heading(ctx, out, true, 1);
            result = stream_result(out);
        }
    } else if (ctx->pagenum && (!ctx->in_compound || n > 0) && ctx->repstyle != 3 &&
               ctx->repstyle != 4) {
        if (ctx->repstyle != 5) out->write("</CENTER>\n");
        page_heading(ctx, out, true, n + 1);
        result = stream_result(out);
    }
    // A failed write skips the final footer.
    if (result < 0) return result;
    write_page_final_footer_info(ctx, out);
    return 0;
}

int last_page(RunContext* ctx, std::unique_ptr<OutputStream>& page,
              std::unique_ptr<OutputStream>& first, OutputStream* companion, int n,
              int column_count, int part, const std::string& path_base,
              const std::string& page_path, const std::string& saved_base, cond_format* conds) {
    if (ctx->repstyle == 1) return 0;  // delimited text has no pages
    if (!page) return set_error(ctx, sqgetmsg(ctx, "SQ0781", 1));
    // Must run before ctx->output_name is set back to saved_base below, because the links of the
    // bar are built from the current name.
    html_last_break(ctx, page.get(), ctx->output_name, n, part);
    if (companion && companion->fp()) write_page_final_footer_info(ctx, companion);

    auto close_pages = [&]() -> int {
        if (page->close() != 0) return close_failed(ctx);
        // The companion is closed here just when ctx->multipage is 0; otherwise it stays open for
        // its owner.
        if (ctx->multipage == 0 && companion && companion->close() != 0) return close_failed(ctx);
        return 0;
    };
    // Presentations announce their own page.
    bool announce_here = !ctx->in_compound && !ctx->in_frame;

    // In these cases there is no chain of pages, so no fixed-name copy is made.
    bool single_file = one_page_mode(ctx) || style_in(ctx->repstyle, {5, 6, 12}) || ctx->ntiers == 1;
    if (single_file) {
        if (ctx->in_frame) ctx->output_name = saved_base;
        if (!ctx->in_compound && close_pages() < 0) return -1;
        if (announce_here) sendfile(ctx);
    } else {
        // A compound presentation is left out here: without a break the slot holds the
        // presentation page itself, which must stay open.
        if (!ctx->in_compound && close_pages() < 0) return -1;
        if (n > 0) {
            // Taken before the slot changes, since in a compound presentation it soon holds the
            // presentation page, whose path is a different one.
            std::string source = page_path.empty() ? page->path() : page_path;
            if (ctx->in_compound) {
                // After a break the slot holds a page of this report. It must be closed before the
                // copy, or text still in the buffer would be absent from it.
                if (close_pages() < 0) return -1;
                if (first) page = std::move(first);  // back to the presentation page
            }
            // The LAST links of every page point at this fixed-name copy.
            copyfile(source, path_base + (ctx->in_compound
                                              ? "__r" + std::to_string(part) + "_last.htm"
                                              : std::string("__last.htm")));
        }
        if (ctx->in_frame) ctx->output_name = saved_base;
        // After two or more breaks the output was announced at the second.
        if (n < 2 && announce_here) sendfile(ctx);
    }
    // Reached after the closes have succeeded, so a failed close sends no alerts. Commands 81 and
    // 86 send none either.
    if (ctx->command_code != 81 && ctx->command_code != 86) alert_user(ctx, conds, column_count);
    return 0;
}

int one_page_html(RunContext* ctx, const std::string& name, const std::string& mtime,
                  const std::string& owner, const std::string& description, int kind, int index) {
    std::string shown = name, type = "Report", target = name;
    // For kind 4 the name "sales.def" is shown as "sales" and links to "sales/sales.html". A name
    // without a dot is used whole.
    if (kind == 4) {
        shown = name.substr(0, name.find('.'));
        type = "Ntier";
        target = shown + "/" + shown + ".html";
    }

    // Both 0 and 1 count as a first entry, so either numbering of the entries creates the page.
    if (index == 0 || index == 1) {
        // The process number keeps the listings of two runs of the same user apart.
        std::string listing_name = ctx->user + "_" + std::to_string(getpid());
        std::string path = doc_root(ctx) + "/morvelta/tmp/" + listing_name + ".html";
        // The page is created once; a later first-entry call appends to it
        // instead of recreating it empty.
        if (!ctx->out_file || ctx->out_file->path() != path) {
            ctx->output_name = listing_name;
            ctx->tmp_output = 1;
            ctx->out_file = OutputStream::open(path, "w", static_cast<size_t>(
                                                              std::max(ctx->buffer_cache_size, 0)));
            if (!ctx->out_file) return -1;
            // The columns and blanks take 122 characters and the tags and line end 13, so the 135
            // fit into the buffer with the closing zero.
            char head[160];
            std::snprintf(head, sizeof head, "<PRE><B>%-35s %-20s %-7s %-16s %-40s</B>\n", "Name",
                          "Owner", "Type", "Last Modified", "Description");
            ctx->out_file->write("<HTML><HR>\n");
            ctx->out_file->write(head);
            ctx->out_file->write("<HR>\n");
        }
    }
    OutputStream* out = ctx->out_file.get();
    // Catches a later entry that arrives when no page has been opened.
    if (!out) return -1;

    std::string link, handler;
    build_link_path(ctx, target, kind, owner, link);
    getAssignedCGIScript(ctx, link, &handler);

    // Fills up short texts but never cuts, so a description over 40 characters makes its line
    // longer.
    auto padded = [](std::string text, size_t width) {
        if (text.size() < width) text.append(width - text.size(), ' ');
        return text;
    };
    // An owner of 25 characters becomes the first 19 and ">", which fills the 20 columns exactly.
    std::string owner_shown = owner.size() > 20 ? owner.substr(0, 19) + ">" : owner;
    // Columns are padded on the listed texts, then escaped for the page.
    std::string rest = " " + html_escape_text(padded(owner_shown, 20)) + " " +
                       html_escape_text(padded(type, 7)) + " " +
                       html_escape_text(padded(mtime, 16)) + " " +
                       html_escape_text(padded(description, 40)) + "</TR>\n";
    std::string anchor = "<A HREF=\"" + html_escape_text(link) + "\" " + handler +
                         " TARGET=\"_blank\">";
    // Blanks are counted on the unescaped name, because the browser shows an entity as one
    // character. A name of 30 characters gets 5 blanks, placed after the link so that they are not
    // part of it; from 35 on, 34 characters and ">" fill the column.
    if (shown.size() < 35) {
        out->write(anchor + html_escape_text(shown) + "</A>" +
                   std::string(35 - shown.size(), ' ') + rest);
    } else {
        out->write(anchor + html_escape_text(shown.substr(0, 34) + ">") + "</A>" + rest);
    }
    return 0;
}
