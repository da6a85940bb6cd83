/*
 * Serves four commands that move small texts between files and the client. Saving writes ctx->sql
 * to the folder from which reading later joins a text into one line. The function list and the
 * pager carriers come from files under ctx->home, with built-in text when the file cannot be
 * opened. Replies go out through db_print, and a refused save or read also returns -1.
 */
#include "db/saved_sql.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/report_query.h"

namespace {

// Function-list file of each database type code (the code is the index).
constexpr const char* kFunctionFiles[] = {
    "default", "oracle",   "db2",   "informix", "sybase",    "sqlserver",   "redbrick", "adabas",
    "access",  "excel",    "text",  "rdb",      "as400",     "edasql",      "gupta",    "ingres",
    "interbase", "crossaccess", "teradata", "watcom", "ddcs", "mdi",
};

// Carries its own line end, so getdbfun prints it as it stands, while file content gets one added.
constexpr const char* kDefaultFunctions = "AVG( );COUNT( );MAX( );MIN( );SUM( );\n";

// Display name and mail domain of the built-in pager carriers.
constexpr const char* kPagerCarriers[][2] = {
    {"PageNet", "pagenet.net"},
    {"Air Touch Communications", "airtouch.net"},
    {"Sky Tel", "skytel.com"},
    {"PageMart/7 PINS/begin with 13", "pagemart.net"},
    {"PageMart/7 PINS/begin with 16", "pagemart.net"},
    {"PageMart/7 PINS/begin with 18", "pagemart.net"},
    {"PageMart/10 PINS", "pagemart.net"},
};

std::string sql_folder(RunContext* ctx) { return doc_root(ctx) + "/morvelta/sql/"; }

}  // namespace

int write_sql(RunContext* ctx, std::string_view name) {
    // With neither "." nor blank present, find_first_of gives npos and the whole name is kept.
    // "sales.old copy" becomes "sales", which is then saved as "sales.sql".
    std::string base(name.substr(0, name.find_first_of(". ")));
    if (check_name_component(ctx, base) != 0) {
        output_error_msg(ctx, "write_sql");
        return -1;
    }
    std::string path = sql_folder(ctx) + base + ".sql";
    auto out = OutputStream::open(path, "w");
    // A failed open is first taken to mean that the folder does not exist yet: create_dir runs and
    // the open is tried once more. Only the second failure is reported as SQ0072.
    if (!out) {
        if (create_dir(ctx) != 0) {
            output_error_msg(ctx, "write_sql");
            return -1;
        }
        out = OutputStream::open(path, "w");
    }
    if (!out) {
        db_print(sqgetmsg(ctx, "SQ0072", 1));
        ctx->error_flag = 1;
        return -1;
    }
    out->write(ctx->sql);
    // The result of write is not looked at, so success is reported only after close has returned
    // 0.
    if (out->close() != 0) {
        db_print(sqgetmsg(ctx, "SQ0073", 1));
        ctx->error_flag = 1;
        return -1;
    }
    return 0;
}

int read_sql(RunContext* ctx, std::string_view name) {
    std::ifstream in;
    // A name that is not a plain file name leaves the stream closed and so gets the same SQ0070
    // reply as a file that cannot be opened.
    if (valid_name_component(name)) in.open(sql_folder(ctx) + std::string(name));
    if (!in.is_open()) {
        db_print(catalogue_text(ctx, "SQ0070", {name}));
        ctx->error_flag = 1;
        return -1;
    }
    std::string text, line;
    size_t total = 0;
    while (std::getline(in, line)) {
        remove_white_in_place(line);
        if (line.empty()) continue;
        // The extra 1 is the blank added after each line, so total equals the length text is about
        // to have. Lines of 8 and 6 characters count as 9 + 7 = 16. The limit is tested before
        // appending, and nothing is printed of a text that exceeds it.
        total += line.size() + 1;
        if (total > kSavedSqlMax) {
            db_print(catalogue_text(ctx, "SQ0071", {static_cast<long long>(kSavedSqlMax)}) + "\n");
            ctx->error_flag = 1;
            return -1;
        }
        text += line;
        text += ' ';
    }
    for (char& c : text)
        if (c == '\t') c = ' ';
    db_print(text + "\n");
    return 0;
}

int getdbfun(RunContext* ctx) {
    int code = ctx->db_type_code;
    const int known = static_cast<int>(sizeof kFunctionFiles / sizeof kFunctionFiles[0]);
    // The code indexes the table directly, so a value outside 0 to 21 must be caught here; -1 or
    // 22 selects "default".
    const char* kind = code >= 0 && code < known ? kFunctionFiles[code] : kFunctionFiles[0];
    std::string path = ctx->home + "/morvelta/admin/" + kind + ".fun";
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        db_print(kDefaultFunctions);
        return 0;
    }
    std::string content(kFunctionListMax, '\0');
    size_t n = std::fread(content.data(), 1, kFunctionListMax, f.get());
    // A full buffer means the file has reached the limit and may have been cut, so no partial list
    // is sent.
    if (n >= kFunctionListMax) return 0;
    content.resize(n);
    db_print(content + "\n");
    return 0;
}

int getpagercfg(RunContext* ctx) {
    std::ifstream in(ctx->home + "/morvelta/admin/pager.cfg");
    if (!in) {
        std::string reply;
        for (const auto& carrier : kPagerCarriers) reply += std::string(carrier[0]) + "|@" + carrier[1] + ";\n";
        db_print(reply);
        return 0;
    }
    std::string reply, line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        reply += line + "\n";
    }
    db_print(reply);
    return 0;
}
