#include "render/output_links.h"

#include "core/document_tree.h"
#include "core/run_context.h"
#include "render/delivery.h"

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// RPT_COMPATIBILITY bits read here.
constexpr int kPlainPages = 4;      // pages carry no script: links stay as built
constexpr int kXlsScripted = 16;    // spreadsheet links go through the spreadsheet program

}  // namespace

void getAssignedCGIScript(RunContext* ctx, std::string& link, std::string* handler) {
    if (!handler) return;
    handler->clear();
    if (ctx->rpt_compatibility & kPlainPages) return;
    bool html = contains(link, kHtmlProgram), csv = contains(link, kCsvProgram);
    bool xls = contains(link, kXlsProgram), content = contains(link, kContentProgram);
    if (!html && !csv && !xls && !content) return;  // a document link

    // The content program reads its file cookie itself, so only the program
    // part is hidden; the other programs get the whole link hidden.
    std::string scripted;
    if (content) {
        size_t q = link.find(kContentProgram) + kContentProgram.size();
        scripted = path_cookie(ctx, std::string_view(link).substr(0, q)) + "$" + link.substr(q);
    } else {
        scripted = path_cookie(ctx, link);
    }

    bool spreadsheet_kind = ctx->out_type == 2 || ctx->out_type == 3 || ctx->out_type == 7;
    if ((ctx->rpt_compatibility & kXlsScripted) &&
        ((html && spreadsheet_kind) || (xls && ctx->office97)))
        link = ctx->cgipath + "/vexoxls61?" + scripted;
    else
        link = scripted;
    *handler = ctx->in_frame ? "onClick=zelkHREF(this)" : "onClick=zelkHREF_613(this)";
}

void encode_cgipath_always(RunContext* ctx, std::string_view file, std::string& link) {
    std::string path;
    if (ctx->tmp_output) {
        path = doc_root(ctx) + "/morvelta/tmp/" + std::string(file);
    } else {
        const char* folder = "html";
        if (!ctx->in_compound && !ctx->in_frame) {
            if (ctx->command_code == 15 || ctx->command_code == 32) folder = "chart";
            else if (ctx->command_code == 27) folder = "cube";
        }
        path = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/" + folder + "/" + std::string(file);
    }
    std::string cookie = path_cookie(ctx, path);
    if (contains(file, ".csv")) link = ctx->cgipath + "/vexocsv61?" + cookie;
    else if (contains(file, ".xls")) link = ctx->cgipath + "/vexoxls61?" + cookie;
    else link = ctx->cgipath + "/vexohtml61?" + cookie;
}
