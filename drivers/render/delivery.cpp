/*
 * Names the finished output, builds the link to it, prints that link as an "htmlfile=" reply and
 * records the output. sendfile drives this: delivery_file_name picks the name, encode_cgipath the
 * link, and insert_file_info_into_rp the record. A link either calls a CGI program with the path
 * in a cookie or points straight into the web folder; folder_row and folder_text supply the folder
 * for most of both kinds. The remaining entry points build links for drill targets, mail and
 * stored files, or copy a temporary page to stdout. RunContext holds the settings they all read.
 */
#include "render/delivery.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "core/catalogue_text.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "core/timestamp.h"
#include "db/repository_access.h"
#include "db/repository_connection.h"
#include "render/output_links.h"

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool is_crosstab_code(int code) { return code == 81 || code == 86; }

// These output types get a program link even when encode_links is off.
bool is_spreadsheet_kind(int out_type) { return out_type == 2 || out_type == 3 || out_type == 7; }

// The text up to the first occurrence of `stop` (the whole text without one).
std::string_view cut_at(std::string_view text, std::string_view stop) {
    size_t at = text.find(stop);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// Rows of the folder rule; the short form (plain drill links) drops the
// chart and cube rows.
enum class Folder { kTmp, kPresentation, kChart, kCube, kCrosstab, kOther };

Folder folder_row(const RunContext* ctx, bool short_form) {
    // The order decides: temporary output wins over everything, and a chart or cube inside a
    // compound or frame goes to the presentation folder, not its own. In the short form a chart or
    // cube falls through to the crosstab or general row.
    if (ctx->tmp_output) return Folder::kTmp;
    if (ctx->in_compound || ctx->in_frame) return Folder::kPresentation;
    if (!short_form && (ctx->command_code == 15 || ctx->command_code == 32)) return Folder::kChart;
    if (!short_form && ctx->command_code == 27) return Folder::kCube;
    if (is_crosstab_code(ctx->command_code) || is_crosstab_code(ctx->origin_command_code))
        return Folder::kCrosstab;
    return Folder::kOther;
}

// The folder below "morvelta"; `ntier_sub` adds the n-tier subfolder where
// the rule has one.
std::string folder_text(const RunContext* ctx, Folder row, bool ntier_sub) {
    std::string user = "user/" + ctx->user;
    switch (row) {
    case Folder::kTmp: return "tmp";
    case Folder::kPresentation: return user + "/html";
    case Folder::kChart: return user + "/chart";
    case Folder::kCube: return user + "/cube";
    case Folder::kCrosstab:
        // For user "ann" and output "sales" an n-tier crosstab lies in "user/ann/crosstab/sales",
        // any other in "user/ann/crosstab".
        return ntier_sub && ctx->ntiers ? user + "/crosstab/" + ctx->output_name
                                        : user + "/crosstab";
    case Folder::kOther:
        return ntier_sub && ctx->ntiers ? user + "/html/" + ctx->output_name : user + "/html";
    }
    return user + "/html";
}

// Content-type prefix of a CGI link: the content program needs the type of
// PDF and XML files, which it cannot tell from the cookie.
std::string content_prefix(const RunContext* ctx, Folder row, std::string_view file) {
    // Temporary and general output is judged mainly by file name, with ".xml" tested first so that
    // repstyle 10 does not turn an XML file into PDF. Crosstabs are judged by output type instead,
    // and the file name plays no part.
    switch (row) {
    case Folder::kTmp:
    case Folder::kOther:
        if (contains(file, ".xml")) return "text/xml;";
        if (ctx->repstyle == 10 || contains(file, ".pdf")) return "application/pdf;";
        return {};
    case Folder::kCrosstab:
        if (is_crosstab_code(ctx->origin_command_code) && ctx->out_type == 4)
            return "application/pdf;";
        if (ctx->out_type == 11 || ctx->out_type == 12) return "text/xml;";
        return {};
    default: return {};
    }
}

// The CGI program link for a cookie, chosen by the file name.
std::string program_link(const RunContext* ctx, std::string_view file, const std::string& cookie) {
    // The suffix is searched anywhere in the name and the first test that fits wins, so a name
    // holding both ".csv" and ".xls" goes to the CSV program.
    if (contains(file, ".csv")) return ctx->cgipath + "/vexocsv61?" + cookie + ".csv";
    if (contains(file, ".xls")) return ctx->cgipath + "/vexoxls61?" + cookie;
    if (contains(file, ".pdf") || contains(file, ".xml"))
        return ctx->cgipath + "/vexocont61?" + cookie;
    return ctx->cgipath + "/vexohtml61?" + cookie;
}

std::string cgi_link(RunContext* ctx, std::string_view file, bool short_form) {
    Folder row = folder_row(ctx, short_form);
    std::string prefix = content_prefix(ctx, row, file);
    // A content type goes in front of the path inside the cookie, as in
    // "application/pdf;<root>/morvelta/user/ann/html/sales.pdf". When there is one, the n-tier
    // subfolder is left out, because prefix.empty() is passed as `ntier_sub`.
    std::string path = prefix + doc_root(ctx) + "/morvelta/" +
                       folder_text(ctx, row, prefix.empty()) + "/" + std::string(file);
    return program_link(ctx, file, path_cookie(ctx, path));
}

// A file name as it stands in a document link: the bytes a URL or the
// quoted HREF would read otherwise ('%', '"', '<', '>') percent-encoded, so
// that page names made of fetched values still name their file.
std::string url_file_part(std::string_view file) {
    std::string out;
    for (char c : file) {
        // '%' must be encoded too, or a name such as "a%41" would be read as "aA". Each byte is
        // handled once, so the '%' added here is not encoded again.
        if (c == '%' || c == '"' || c == '<' || c == '>') {
            static const char kHex[] = "0123456789ABCDEF";
            unsigned char u = static_cast<unsigned char>(c);
            out += '%';
            // The high half of the byte comes first: '%' is 0x25, which gives the digits 2 and 5
            // and so "%25".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string document_link(const RunContext* ctx, std::string_view file, bool short_form,
                          std::string_view lead) {
    Folder row = folder_row(ctx, short_form);
    // With an empty `lead` the link starts with "/", the slash that sendfile may take off again.
    return std::string(lead) + "/" + ctx->web_word + "/morvelta/" + folder_text(ctx, row, true) +
           "/" + url_file_part(file);
}

// Told from the link text, not from encode_links, because spreadsheet output gets a program link
// without that setting.
bool is_document_link(std::string_view link) {
    return !contains(link, kHtmlProgram) && !contains(link, kCsvProgram) &&
           !contains(link, kXlsProgram) && !contains(link, kContentProgram);
}

// Local time as "%Y/%m/%d %H:%M".
std::string local_time_text() {
    char text[32] = {};
    get_timestamp(text);
    return text;
}

std::string twelve_digit_time(const std::string& text) {
    std::string digits;
    UM_convert_timebuf(text, digits);
    return digits;
}

// A new repository id: seconds modulo 1000000, then milliseconds as 3 digits.
std::string new_registration_id() {
    std::string id;
    UM_generate_id(id);
    return id;
}

// Other names give an empty text, which leaves an empty field between two "|;" marks in the
// record.
std::string type_part(std::string_view file) {
    if (contains(file, ".pdf")) return "T=PDF";
    if (contains(file, ".csv")) return "T=CSV";
    if (contains(file, ".xls")) return "T=XLS";
    return {};
}

std::string job_part(const RunContext* ctx) {
    // The part brings its own "|;" separator, so outside batch mode the record simply ends after
    // the folder id.
    if (!ctx->batch_mode) return {};
    std::string_view name = ctx->output_name;
    // Without bit value 2 the batch name carries its date after "__".
    if (!(ctx->rpt_compatibility & 2)) name = cut_at(name, "__");
    return "|;J=" + std::string(name);
}

// Writes one registration record into a new file under server/batch.
void write_registration_file(RunContext* ctx, std::string_view file, const std::string& record) {
    std::string path = ctx->home + "/server/batch/" + ctx->user + "_" +
                       std::string(cut_at(file, ".")) + "_" + new_registration_id() + ".txt";
    // User and output name form one file name inside server/batch.
    bool allowed = valid_name_component(ctx->user) && valid_name_component(cut_at(file, "."));
    auto out = allowed ? OutputStream::open(path, "w") : nullptr;
    if (out) {
        out->write(record);
        if (out->close() == 0) return;
    }
    // The failure is only printed; nothing is returned, so the caller carries on as after a
    // successful write.
    std::printf("Error: unable to write CEXOSQL> to %s\n", path.c_str());
    std::fflush(stdout);
}

void print_reply(const std::string& text) {
    // Flushed at once, so in sendfile the link is out before the registration work begins.
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The full path of a file named relative to the users' folder; false when
// the name would leave that folder.
bool users_path(RunContext* ctx, std::string_view rel, std::string& full) {
    return resolve_inside(doc_root(ctx) + "/morvelta/user", rel, full);
}

void refuse_path(RunContext* ctx) {
    print_reply(catalogue_text(ctx, "SQ0843", {},
                               "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control "
                               "characters") +
                "\n");
}

}  // namespace

std::string path_cookie(RunContext* ctx, std::string_view text) {
    std::string cookie;
    cookie_create(cookie_of(ctx), text, cookie);
    return cookie;
}

std::string delivery_file_name(RunContext* ctx) {
    const std::string& n = ctx->output_name;
    // The first rule that fits wins: repstyle 1 gives ".csv" whatever the output type says, and
    // the PDF and XML types come before the compound and frame rule.
    if (ctx->repstyle == 1) return n + ".csv";
    if (ctx->out_type == 4) return n + ".pdf";
    if (ctx->out_type == 11 || ctx->out_type == 12) return n + ".xml";
    if (ctx->repstyle == 10) return n + ".pdf";
    if (ctx->in_compound || ctx->in_frame) return n + ".html";
    // Only office97 or repstyle 14 runs get past this line, and of those only the command codes
    // listed below become ".xls". Without multipage, "sales" is delivered as "sales__page.xls".
    if (!ctx->office97 && ctx->repstyle != 14) return n + ".html";
    switch (ctx->command_code) {
    case 2: case 8: case 18: case 51: case 81: case 86:
        return ctx->multipage ? n + ".xls" : n + "__page.xls";
    default: return n + ".html";
    }
}

int sendfile(RunContext* ctx) {
    std::string file = delivery_file_name(ctx);
    std::string link;
    encode_cgipath(ctx, file, link);
    std::string text;
    // An image link replaces the page link, except inside a compound.
    if (ctx->gen_image && !ctx->in_compound && !ctx->image_link.empty())
        text = ctx->image_link;
    else if (ctx->encode_links || !ctx->http_path.empty() || !is_document_link(link))
        text = link;
    else  // a document link without prefix starts with the web folder name
        text = link.empty() || link[0] != '/' ? link : link.substr(1);
    // The leading line end puts the reply on a line of its own even when earlier output stopped in
    // mid-line.
    print_reply("\nhtmlfile=" + text + "\n");
    // Temporary output is never recorded. Otherwise either way of recording is enough: use_comm
    // for text records, or an open repository connection.
    if ((ctx->use_comm || ctx->repository_connected) && !ctx->tmp_output)
        insert_file_info_into_rp(ctx, file);
    return 0;
}

namespace {

// Registers the output `file` in the repository: a single output as one
// object; an n-tier output as its ".ntr" parent, the announced page and
// every page of the n-tier list file as its pages. Failures are reported by
// the registration and do not stop the others.
void register_in_repository(RunContext* ctx, const std::string& file, const std::string& time_text) {
    const std::string& user = ctx->user;
    const std::string& desc = ctx->description;
    if (ctx->ntiers && ctx->repstyle == 12) {
        // For user "ann" and "sales.html" from a report the parent is
        // "ann/Report/Static/sales.ntr" and the announced page
        // "ann/Report/Static/sales/sales.html".
        std::string base(cut_at(file, ".html"));
        std::string prefix = user + (is_crosstab_code(ctx->command_code) ? "/Crosstab/Static/" : "/Report/Static/");
        std::string parent = prefix + base + ".ntr";
        UM_register_object(ctx, {parent, user, desc, time_text, ""}, 5);
        // Each page carries the parent's name as an extra last field, which ties it to the ".ntr"
        // object registered just before.
        auto page = [&](const std::string& name) {
            UM_register_object(ctx, {prefix + base + "/" + name, user, desc, time_text, "", parent}, 11);
        };
        page(file);
        // The list file names the other pages, one per line.
        if (ctx->ntier_list_file) {
            // The list is still open for writing at this point; it is closed first so that all
            // names are in the file before it is read back.
            ctx->ntier_list_file->close();
            ctx->ntier_list_file.reset();
            std::ifstream list(ctx->ntier_name);
            std::string line;
            while (std::getline(list, line)) {
                remove_white_in_place(line);
                if (!line.empty()) page(line);
            }
        }
        return;
    }
    const char* word = "/Report/Static/";
    std::string description = desc;
    // A compound or frame stays under the report folder and loses its description, even when the
    // command code is that of a chart or cube. This test must therefore come first, as in
    // folder_row.
    if (ctx->in_compound || ctx->in_frame) description.clear();
    else if (ctx->command_code == 15 || ctx->command_code == 32) word = "/Chart/Static/";
    else if (ctx->command_code == 27) word = "/Cube/Static/";
    else if (is_crosstab_code(ctx->command_code) || is_crosstab_code(ctx->origin_command_code))
        word = "/Crosstab/Static/";
    UM_register_object(ctx, {user + word + file, user, description, time_text, ""}, 5);
}

}  // namespace

int insert_file_info_into_rp(RunContext* ctx, const std::string& file) {
    std::string job = job_part(ctx);
    std::string time_text = local_time_text();
    std::string modified = twelve_digit_time(time_text);
    std::string type = type_part(file);

    // use_comm decides the route: without it the objects are registered directly, and only when
    // connected; with it a "CEXOSQL>" text record is written instead.
    if (!ctx->use_comm) {
        if (ctx->repository_connected) register_in_repository(ctx, file, time_text);
        return 0;
    }

    if (ctx->ntiers && ctx->repstyle == 12) {
        // The record below names the list file, so it is closed first and is complete for whoever
        // opens it.
        if (ctx->ntier_list_file) {
            ctx->ntier_list_file->close();
            ctx->ntier_list_file.reset();
        }
        std::string base(cut_at(file, ".html"));
        const char* kind = is_crosstab_code(ctx->command_code) ? "cctb" : "crpt";
        // An n-tier record takes its description from a different field in batch mode; the
        // single-output record further down uses rdesc in both modes.
        const std::string& desc = ctx->batch_mode ? ctx->description : ctx->rdesc;
        std::string record = "CEXOSQL> N=" + file + "|;L=" + ctx->ntier_name + "|;D=" + desc +
                             "|;O=" + ctx->user + "|;X=" + kind + "|;M=" + modified +
                             "|;P=" + base + "|;" + type + "|;F=" + ctx->rfolderid + job + "\n";
        // A batch run leaves the record as a file under server/batch, an interactive run prints it
        // on stdout.
        if (ctx->batch_mode) write_registration_file(ctx, file, record);
        else print_reply(record);
        return 0;
    }

    const char* kind = "srpt";
    // Same order of tests as in register_in_repository, so both routes class an output alike: a
    // chart inside a compound counts as "srpt".
    if (ctx->in_compound || ctx->in_frame) kind = "srpt";
    else if (ctx->command_code == 15 || ctx->command_code == 32) kind = "scht";
    else if (ctx->command_code == 27) kind = "scub";
    else if (is_crosstab_code(ctx->command_code) || is_crosstab_code(ctx->origin_command_code))
        kind = "sctb";
    std::string record = "CEXOSQL> N=" + file + "|;D=" + ctx->rdesc + "|;O=" + ctx->user +
                         "|;X=" + kind + "|;M=" + modified + "|;" + type +
                         "|;F=" + ctx->rfolderid + job + "\n";
    if (ctx->batch_mode) write_registration_file(ctx, file, record);
    else print_reply(record);
    return 0;
}

void encode_cgipath(RunContext* ctx, std::string_view file, std::string& link) {
    if (ctx->encode_links == 1 || is_spreadsheet_kind(ctx->out_type))
        link = cgi_link(ctx, file, false);
    else
        link = document_link(ctx, file, false, ctx->http_path);
}

void build_href_path(RunContext* ctx, std::string_view file, std::string& link) {
    // Must be tested before the general encoded case, which would otherwise take these links too.
    if (ctx->encode_links && (ctx->office97 || ctx->repstyle == 14))
        office97_cgipath(ctx, file, link);
    else if (ctx->encode_links || is_spreadsheet_kind(ctx->out_type))
        encode_cgipath(ctx, file, link);
    else if (ctx->set_drill_path)
        link = document_link(ctx, file, false,
                             ctx->iptunnel && !ctx->http_path.empty() ? ctx->http_path : "");
    else
        link = document_link(ctx, file, true, "");
}

void office97_cgipath(RunContext* ctx, std::string_view file, std::string& link) {
    // The cookie holds parts joined by ';' instead of a finished path: root, user and file, or
    // just root and file for temporary output.
    std::string text = ctx->tmp_output
                           ? doc_root(ctx) + ";" + std::string(file)
                           : doc_root(ctx) + ";" + ctx->user + ";" + std::string(file);
    link = ctx->cgipath + "/vexoxls61?" + path_cookie(ctx, text) + ".xls";
}

void mail_cgipath(RunContext* ctx, std::string& out) {
    // Empty when no prefix is set; otherwise it ends in "/", so a path can be appended directly.
    out = ctx->http_path.empty() ? std::string() : ctx->http_path + "/" + ctx->web_word + "/";
}

int build_link_path(RunContext* ctx, std::string_view file, int link_type,
                    std::string_view user_folder, std::string& link) {
    // The folder comes from `user_folder`, not from ctx->user, so the link can lead to another
    // user's html folder.
    std::string path = doc_root(ctx) + "/morvelta/user/" + std::string(user_folder) + "/html/" +
                       std::string(file);
    if (!ctx->encode_links) {
        // The host prefix is used only when iptunnel is set; otherwise the link starts at the web
        // folder.
        std::string lead = ctx->iptunnel && !ctx->http_path.empty() ? ctx->http_path : "";
        link = lead + "/" + ctx->web_word + "/morvelta/user/" + std::string(user_folder) +
               "/html/" + std::string(file);
        return 0;
    }
    // The last MIME entry whose suffix occurs in the name wins.
    const MimeEntry* match = nullptr;
    // Both limits are needed: the count may be smaller than the table, and a count above
    // kMimeTableMax must not read past its end.
    for (int i = 0; i < ctx->mime_count && i < kMimeTableMax; ++i) {
        const MimeEntry& e = ctx->mime_table[i];
        if (!e.suffix.empty() && contains(file, e.suffix)) match = &e;
    }
    std::string cookie = path_cookie(ctx, match ? match->type + ";" + path : path);
    // A MIME match overrides link_type, because its cookie starts with the content type and goes
    // to the content program. Types 1 and 2 call the same program and differ only in the ".csv"
    // ending.
    if (link_type == 3 || match) link = ctx->cgipath + "/vexocont61?" + cookie;
    else if (link_type == 1) link = ctx->cgipath + "/vexocsv61?" + cookie + ".csv";
    else if (link_type == 2) link = ctx->cgipath + "/vexocsv61?" + cookie;
    else link = ctx->cgipath + "/vexohtml61?" + cookie;
    return 0;
}

int process_mimetype(RunContext* ctx, std::string_view path) {
    // The first MIME entry whose suffix occurs in the path answers.
    for (int i = 0; i < ctx->mime_count && i < kMimeTableMax; ++i) {
        const MimeEntry& e = ctx->mime_table[i];
        // An empty suffix would be found in every path and so hide the entries after it.
        if (e.suffix.empty() || !contains(path, e.suffix)) continue;
        std::string full;
        if (!users_path(ctx, path, full)) {
            refuse_path(ctx);
            // A refusal also returns 0: a reply has been printed, and the caller must not print a
            // second one.
            return 0;
        }
        std::string cookie = path_cookie(ctx, e.type + ";" + full);
        print_reply("htmlfile=" + ctx->cgipath + "/vexocont61?" + cookie + "\n");
        return 0;
    }
    // Nothing has been printed in this case, so sendurl goes on to choose a program by suffix.
    return -1;
}

void sendurl(RunContext* ctx, std::string_view path) {
    // The path names a file below the users' folder; one that climbs out is
    // refused rather than handed to the CGI programs or the web server.
    std::string full;
    // Checked before either kind of link is built, since the direct link below uses `path` as it
    // was given.
    if (!users_path(ctx, path, full)) {
        refuse_path(ctx);
        return;
    }
    if (ctx->encode_links) {
        if (process_mimetype(ctx, path) == 0) return;
        // The cookie carries the full path, while the suffix tests look at the relative one, so
        // folder names above the users' folder cannot affect the choice.
        std::string cookie = path_cookie(ctx, full);
        if (contains(path, ".csv"))
            print_reply("htmlfile=" + ctx->cgipath + "/vexocsv61?" + cookie + ".csv\n");
        else if (contains(path, ".xls"))
            print_reply("htmlfile=" + ctx->cgipath + "/vexocsv61?" + cookie + "\n");
        else
            print_reply("htmlfile=" + ctx->cgipath + "/vexohtml61?" + cookie + "\n");
        return;
    }
    print_reply("htmlfile=" + ctx->http_path + "/" + ctx->web_word + "/morvelta/user/" +
                std::string(path) + "\n");
}

int send_result(RunContext* ctx) {
    // Reads the ".html" page from the tmp folder whatever name delivery_file_name would give.
    std::string path = doc_root(ctx) + "/morvelta/tmp/" + ctx->output_name + ".html";
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) {
        print_reply("Error: Could not locate report file\n");
        // Ends the whole process, so callers get no return value to test when the page is missing.
        std::exit(-1);
    }
    // Copied in blocks by byte count, so a page of any length or with zero bytes in it comes
    // through whole.
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, stdout);
    std::fclose(in);
    std::fflush(stdout);
    return 0;
}
