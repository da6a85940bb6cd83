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


// ------------------------------------------------------------------ messages

std::string spine_msg(RunContext* ctx, const char* key, int lf) {
    return sqgetmsg(ctx, key, lf);
}

std::string spine_msgf(RunContext* ctx, const char* key, std::string_view arg) {
    return catalogue_text(ctx, key, {arg});
}

std::string spine_msgf(RunContext* ctx, const char* key, long arg) {
    return catalogue_text(ctx, key, {static_cast<long long>(arg)});
}

void spine_print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void spine_print_whole(RunContext* ctx) {
    out_error_msg(ctx);
}

void spine_print_short(RunContext* ctx, const char* name) {
    output_error_msg(ctx, name);
}

// -------------------------------------------------------- start-up, teardown

void spine_init_param(RunContext* ctx) {
    init_param(ctx);
}

void spine_init_nls(RunContext* ctx) {
    init_nls(ctx, ctx->locale_language.c_str());
}

void spine_audit_info(RunContext* ctx, int level, int operation) {
    audit_info(ctx, level, operation);
}

void spine_audit_info_command(RunContext* ctx, const std::string& line) {
    audit_info_command(ctx, line);
}

int spine_connect(RunContext* ctx, const std::string& login) {
#ifdef VEXO_SYBASE
    return sybase_connect(login.c_str(), ctx);
#else
    // The host data area of the release-7 interface, kept for the process.
    static unsigned char hda[256] = {};
    return oci_connect(ctx, hda, login.c_str());
#endif
}

void spine_disconnect(RunContext* ctx) {
#ifdef VEXO_SYBASE
    free_space(ctx);
#else
    disconnect_DB(ctx);
#endif
}

int spine_repository_connect(RunContext* ctx) { return UMconnect(ctx); }

int spine_cookie_decode(RunContext* ctx, const std::string& cookie, std::string* out) {
    if (cookie_decode(ctx->cookie.get(), *out, cookie) < 0)
        return set_error(ctx, "Connection Failed: Error: the login cannot be deciphered\n");
    return 0;
}

int spine_get_filepath(RunContext* ctx, const std::string& name, std::string* path) {
    return get_filepath(ctx, name, *path);
}

int spine_check_name(RunContext* ctx, const std::string& name) {
    return check_name_component(ctx, name);
}

void spine_send_mail(RunContext* ctx, const std::string& mail_list) {
    send_mail(ctx, mail_list);
}

int spine_send_result(RunContext* ctx) {
    return send_result(ctx);
}

// ------------------------------------------------------ block-end services

int spine_execute_plsql_block(RunContext* ctx, const std::string& text, int kind) {
    return execute_plsql_block(ctx, text, kind);
}

void spine_cleanup_alert_file(RunContext* ctx) {
    cleanup_alert_file(ctx);
}

int spine_check_substyle(RunContext* ctx) {
    return check_substyle(ctx);
}

int spine_create_dir(RunContext* ctx) {
    return create_dir(ctx);
}

int spine_prepare_image_script(RunContext* ctx) {
    return not_built(ctx, "extract_file");
}

int spine_prepare_image_data(RunContext* ctx) {
    return not_built(ctx, "prepare_image_data");
}

int spine_gen_image_chart(RunContext* ctx) {
    return not_built(ctx, "gen_image_chart");
}

// ------------------------------------------------------------ keyword table

LineResult pending_command(RunContext* ctx, CommandCall*, std::string_view line, const char* service) {
    if (run_db_command(ctx, line, service)) return LineResult::end_call;
    not_built(ctx, service);
    spine_print_whole(ctx);
    return LineResult::end_call;
}

LineResult pending_setting(RunContext* ctx, CommandCall*, std::string_view line) {
    std::string what = "setting \"" + std::string(line.substr(0, line.find('='))) + "\"";
    not_built(ctx, what.c_str());
    return LineResult::next_line;
}

#ifdef VEXO_SYBASE
int sybase_connect(const char*, RunContext* ctx) {
    not_built(ctx, "sybase_connect");
    spine_print("Connection Failed:" + ctx->error_text);
    return -1;
}

void get_datasource(RunContext* ctx) {
    not_built(ctx, "get_datasource");
    spine_print_whole(ctx);
}

void get_temp_columns(RunContext* ctx, const char*) {
    not_built(ctx, "get_temp_columns");
    spine_print_whole(ctx);
}
#endif
