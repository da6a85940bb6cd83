#include "server/service_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audit.h"
#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "db/plsql_block.h"
#include "db/report_connection.h"
#include "db/repository_connection.h"
#include "render/conditional_format.h"
#include "render/delivery.h"
#include "render/mail_programs.h"
#include "server/db_commands.h"

// -------------------------------------------------------- start-up, teardown

int connect_report(RunContext* ctx, const std::string& login) {
#ifdef VEXO_SYBASE
    return sybase_connect(login.c_str(), ctx);
#else
    // The host data area of the release-7 interface, kept for the process.
    static unsigned char hda[256] = {};
    return oci_connect(ctx, hda, login.c_str());
#endif
}

void disconnect_report(RunContext* ctx) {
#ifdef VEXO_SYBASE
    free_space(ctx);
#else
    disconnect_DB(ctx);
#endif
}

int decode_login_cookie(RunContext* ctx, const std::string& cookie, std::string* out) {
    if (cookie_decode(ctx->cookie.get(), *out, cookie) < 0)
        return set_error(ctx, "Connection Failed: Error: the login cannot be deciphered\n");
    return 0;
}

// ------------------------------------------------------------ image charts

int prepare_image_script(RunContext* ctx) {
    return not_built(ctx, "extract_file");
}

int prepare_image_data(RunContext* ctx) {
    return not_built(ctx, "prepare_image_data");
}

int gen_image_chart(RunContext* ctx) {
    return not_built(ctx, "gen_image_chart");
}

// ------------------------------------------------------------ keyword table

LineResult service_command(RunContext* ctx, CommandCall*, std::string_view line, const char* service) {
    if (run_db_command(ctx, line, service)) return LineResult::end_call;
    not_built(ctx, service);
    out_error_msg(ctx);
    return LineResult::end_call;
}

LineResult not_built_setting(RunContext* ctx, CommandCall*, std::string_view line) {
    std::string what = "setting \"" + std::string(line.substr(0, line.find('='))) + "\"";
    not_built(ctx, what.c_str());
    return LineResult::next_line;
}

#ifdef VEXO_SYBASE
int sybase_connect(const char*, RunContext* ctx) {
    not_built(ctx, "sybase_connect");
    print_text("Connection Failed:" + ctx->error_text);
    return -1;
}

void get_datasource(RunContext* ctx) {
    not_built(ctx, "get_datasource");
    out_error_msg(ctx);
}

void get_temp_columns(RunContext* ctx, const char*) {
    not_built(ctx, "get_temp_columns");
    out_error_msg(ctx);
}
#endif
