#include "render/csv_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/catalogue_text.h"

#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "render/delivery.h"
#include "render/output_links.h"

namespace {

bool crosstab_command(const RunContext* ctx) {
    return ctx->command_code == 81 || ctx->command_code == 86 || ctx->origin_command_code == 81 ||
           ctx->origin_command_code == 86;
}

bool header_kind(int out_type) { return out_type == 1 || out_type == 3 || out_type == 8; }

bool link_row_kind(int out_type) {
    return out_type == 1 || out_type == 2 || out_type == 3 || out_type == 7 || out_type == 8;
}

// Folder of the run's outputs under the document root, ending in "/": tmp,
// the user's crosstab or html folder, with an output level when ntiers.
std::string output_folder(RunContext* ctx) {
    const std::string& root = doc_root(ctx);
    if (ctx->tmp_output) return root + "/morvelta/tmp/";
    std::string folder = root + "/morvelta/user/" + ctx->user;
    folder += crosstab_command(ctx) ? "/crosstab/" : "/html/";
    if (ctx->ntiers) folder += ctx->output_name + "/";
    return folder;
}

// The quoting table of a one-byte delimiter, built again only when the
// delimiter changes.
const CsvSpecials& specials_for(char delimiter) {
    thread_local CsvSpecials table(',');
    if (table.delimiter != delimiter) table = CsvSpecials(delimiter);
    return table;
}

// `prefix` and the field by the quoting rule of csv_escape_field, written
// straight to the stream; the number of bytes written.
size_t put_field(OutputStream* out, std::string_view prefix, std::string_view delimiter,
                 std::string_view field, bool quote_all) {
    if (delimiter.size() == 1) {  // the usual case: built in the stream's buffer in one pass
        if (char* dst = out->reserve(prefix.size() + 2 * field.size() + 2)) {
            if (!prefix.empty()) std::memcpy(dst, prefix.data(), prefix.size());
            size_t written = prefix.size() +
                             csv_field_into(dst + prefix.size(), field, specials_for(delimiter[0]), quote_all);
            out->commit(written);
            return written;
        }
    }
    out->write(prefix);
    if (!quote_all && !csv_field_needs_quotes(field, delimiter)) {
        out->write(field);
        return prefix.size() + field.size();
    }
    size_t written = prefix.size() + field.size() + 2;
    out->put('"');
    size_t start = 0;
    for (size_t q; (q = field.find('"', start)) != std::string_view::npos; start = q + 1) {
        out->write(field.substr(start, q + 1 - start));
        out->put('"');  // inside quotes a quote is written twice
        ++written;
    }
    out->write(field.substr(start));
    out->put('"');
    return written;
}

// A text up to its first NUL, as the C string of it reads.
std::string_view c_text(const std::string& s) { return std::string_view(s.c_str()); }

// One line of `n` fields (`field(i)` the i-th): the first field bare, the
// others after the delimiter.
template <class Field>
void write_line(RunContext* ctx, int n, Field&& field) {
    OutputStream* out = ctx->csv_file.get();
    if (!out) return;
    const std::string_view delimiter = ctx->csv_delimiter;
    const std::string_view separator = c_text(ctx->csv_delimiter);
    const bool quote_all = ctx->double_quote_csv != 0;
    if (delimiter.size() == 1) {  // the usual case: the whole line built in the stream's buffer
        size_t most = 1;
        for (int i = 0; i < n; ++i) most += separator.size() + 2 * field(static_cast<size_t>(i)).size() + 2;
        if (char* dst = out->reserve(most)) {
            const CsvSpecials& specials = specials_for(delimiter[0]);
            char* p = dst;
            for (int i = 0; i < n; ++i) {
                if (i > 0 && !separator.empty()) *p++ = separator[0];
                p += csv_field_into(p, field(static_cast<size_t>(i)), specials, quote_all);
            }
            *p++ = '\n';
            out->commit(static_cast<size_t>(p - dst));
            return;
        }
    }
    for (int i = 0; i < n; ++i)
        put_field(out, i == 0 ? std::string_view() : separator, delimiter, field(static_cast<size_t>(i)), quote_all);
    out->put('\n');
}

void write_line(RunContext* ctx, const std::vector<std::string>& fields, int count) {
    write_line(ctx, std::min(count, static_cast<int>(fields.size())),
               [&fields](size_t i) { return c_text(fields[i]); });
}

// The last component of a path ("/" separated).
std::string_view last_component(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string with_numbers(const std::string& name, int a) {
    return name + "__" + std::to_string(a);
}
std::string with_numbers(const std::string& name, int a, int b) {
    return name + "__" + std::to_string(a) + "_" + std::to_string(b);
}

// The cell formats of the link row; the link's handler text follows the
// address inside the anchor.
enum class LinkCell { csv, csv_add_suffix, xls, pdf };

std::string link_cell(RunContext* ctx, LinkCell kind, std::string link) {
    std::string handler;
    getAssignedCGIScript(ctx, link, &handler);
    std::string cell = "<!--SKIP--><TH ALIGN=LEFT><A HREF=\"";
    cell += link;
    if (kind == LinkCell::csv_add_suffix) cell += ".csv";
    cell += "\" TARGET=\"_blank\" ";
    cell += handler;
    switch (kind) {
    case LinkCell::csv:
    case LinkCell::csv_add_suffix: cell += ">CSV Output</a></TH>\n"; break;
    case LinkCell::xls: cell += ">Excel 97 Output</a></TH>\n"; break;
    case LinkCell::pdf: cell += ">PDF Output</a></TH>\n"; break;
    }
    return cell;
}

std::string href_of(RunContext* ctx, const std::string& file) {
    std::string link;
    build_href_path(ctx, file, link);
    return link;
}

}  // namespace

bool csv_output_kind(int out_type) {
    return out_type == 1 || out_type == 3 || out_type == 7 || out_type == 8;
}

std::string& getCSVRPTFileName(RunContext* ctx, std::string& path, std::string_view ext) {
    path = output_folder(ctx) + ctx->output_name;
    path += '.';
    path += ext;
    return path;
}

int open_csvfile(RunContext* ctx) {
    if (ctx->office97) {  // spreadsheet output writes neither CSV nor link row
        ctx->out_type = 0;
        return 0;
    }
    if (!csv_output_kind(ctx->out_type)) return 0;
    auto fail = [ctx] { return set_error(ctx, sqgetmsg(ctx, "SQ0738", 1)); };
    // The names become path components: they may not lead out of the folder.
    if (!valid_name_component(ctx->output_name) ||
        (!ctx->tmp_output && !valid_name_component(ctx->user)))
        return fail();
    std::string path;
    getCSVRPTFileName(ctx, path, ctx->out_type == 8 ? "csv_null" : "csv");
    size_t buffer = ctx->buffer_cache_size > 0 ? static_cast<size_t>(ctx->buffer_cache_size) : 0;
    ctx->csv_file = OutputStream::open(path, "w", buffer);
    if (!ctx->csv_file) {  // the run's folders may not exist yet
        std::string error_text = ctx->error_text;
        int error_flag = ctx->error_flag;
        create_dir(ctx);
        ctx->csv_file = OutputStream::open(path, "w", buffer);
        if (ctx->csv_file) {  // a folder step that failed on the way does not count
            ctx->error_text = error_text;
            ctx->error_flag = error_flag;
        }
    }
    if (!ctx->csv_file) return fail();
    ctx->csv_file->write_behind();  // a copy of every row
    return 0;
}

int csv_header(RunContext* ctx, const std::vector<std::string>& names, int count) {
    if (header_kind(ctx->out_type) && ctx->csv_header_on && !ctx->in_compound)
        write_line(ctx, names, count);
    return 0;
}

int write_csv_row(RunContext* ctx, const std::vector<std::string>& fields, int count) {
    if (csv_output_kind(ctx->out_type) && !ctx->in_compound) write_line(ctx, fields, count);
    return 0;
}

int write_csv_row(RunContext* ctx, const std::string_view* fields, int count) {
    if (csv_output_kind(ctx->out_type) && !ctx->in_compound)
        write_line(ctx, count, [fields](size_t i) { return fields[i]; });
    return 0;
}

int write_csv_col(RunContext* ctx, std::string_view field, int column, int column_count) {
    OutputStream* out = ctx->csv_file.get();
    if (!csv_output_kind(ctx->out_type) || ctx->in_compound || !out) return 0;
    // The field is read as a C string: it ends at its first NUL.
    size_t nul = field.find('\0');
    if (nul != std::string_view::npos) field = field.substr(0, nul);
    put_field(out, column == 0 ? std::string_view() : c_text(ctx->csv_delimiter),
              ctx->csv_delimiter, field, ctx->double_quote_csv != 0);
    if (column == column_count - 1) out->put('\n');
    return 0;
}

int close_csvfile(RunContext* ctx) {
    ctx->csv_delimiter = ",";
    if (!csv_output_kind(ctx->out_type) || !ctx->csv_file) return 0;
    int result = ctx->csv_file->close();
    ctx->csv_file.reset();
    // A file whose writes failed is not complete: the caller must not
    // announce it.
    if (result != 0 && check_error(ctx) == 0)  // errno told nothing: still a failure
        set_error(ctx, catalogue_text(ctx, "SQ0831", {std::string_view(std::strerror(EIO))}) + "\n");
    return result != 0 ? -1 : 0;
}

int csv_Delimiter_Out_File(OutputStream* out, const char* prefix, std::string_view delimiter,
                           const char* field, bool quote_all) {
    if (!field) return -1;
    size_t written = put_field(out, prefix ? std::string_view(prefix) : std::string_view(),
                               delimiter, field, quote_all);
    return out->ok() ? static_cast<int>(written) : -1;
}

std::string& build_xls_path(RunContext* ctx, std::string_view page_file, std::string& link) {
    if (ctx->repstyle == 1 || ctx->in_compound) return link;
    std::string path = output_folder(ctx);
    path += page_file;
    // A single page has its own spreadsheet-named copy (made with the page).
    if (!ctx->multipage && ctx->out_type != 2 && ctx->repstyle != 5 && ctx->repstyle != 6 &&
        ctx->repstyle != 12)
        path = ctx->xls_path;
    link = ctx->cgipath + "/vexoxls61?" + path_cookie(ctx, path);
    return link;
}

int csv_xls_link(RunContext* ctx, OutputStream* page, int page_number, int drill_level,
                 int level_page_number, std::string_view page_name) {
    if (!link_row_kind(ctx->out_type) || ctx->in_compound || ctx->in_frame) return 0;
    const std::string& name = ctx->output_name;
    const int style = ctx->repstyle;
    const bool per_level_files = ctx->ntiers || style == 6 || style == 12;
    const bool crosstab = crosstab_command(ctx);

    // The page's base name.
    std::string base;
    if (per_level_files) {
        if (drill_level < 1) {
            base = name;
        } else {
            if (page_name.empty()) return 0;
            base = std::string(last_component(page_name));
            if (base.empty()) return 0;
        }
    } else if (style == 5 && crosstab) {
        base = drill_level > 0 ? with_numbers(name, drill_level, level_page_number) : name;
    } else if (style == 5 && drill_level != 1) {
        base = with_numbers(name, drill_level, level_page_number);
    } else {
        base = (ctx->rows_per_page_given || page_number < 1) ? name : with_numbers(name, page_number);
    }

    // The page's file name, for the spreadsheet link.
    std::string file;
    if (per_level_files && drill_level > 0) file = base;
    else if (style == 5 && crosstab) file = base + (drill_level > 0 ? ".htm" : ".html");
    else if ((!ctx->rows_per_page_given && page_number > 0) || (style == 5 && drill_level != 1))
        file = base + ".htm";
    else
        file = base + ".html";

    auto xls_cell = [&] {
        std::string link;
        build_xls_path(ctx, file, link);
        return link_cell(ctx, LinkCell::xls, link + "&text=1");
    };

    std::string cells;
    switch (ctx->out_type) {
    case 1:
    case 8:
        if ((ctx->ntiers || style == 6) && drill_level > 0) return 0;
        cells += link_cell(ctx, LinkCell::csv, href_of(ctx, name + ".csv"));
        break;
    case 2:
    case 7:
        if (!(style == 6 && drill_level < 1)) cells += xls_cell();
        if (ctx->out_type == 7) cells += link_cell(ctx, LinkCell::pdf, href_of(ctx, name + ".pdf"));
        break;
    case 3:
        if (style == 6 && drill_level > 0) {
            std::string csv = base.size() >= 3 ? base.substr(0, base.size() - 3) + "csv" : "csv";
            cells += link_cell(ctx, LinkCell::csv_add_suffix, href_of(ctx, csv));
        } else if ((style == 12 && drill_level < 1) || (style != 6 && style != 12)) {
            cells += link_cell(ctx, LinkCell::csv, href_of(ctx, name + ".csv"));
        }
        if (!(style == 6 && drill_level < 1)) cells += xls_cell();
        break;
    }
    page->write("<TABLE><TR>\n");
    page->write(cells);
    page->write("</TABLE><BR>\n");
    return page->ok() ? 0 : -1;
}
