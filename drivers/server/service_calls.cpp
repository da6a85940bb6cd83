/*
 * Connects the command interpreter to the database, cookie and image chart modules through small
 * adapters. The chart functions each unpack the image script themselves, so none relies on another
 * having run first. The last two functions answer lines for services and settings that are not
 * built in: a service ends the call, a setting lets reading go on.
 */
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
#include "db/java_script.h"
#include "db/plsql_block.h"
#include "db/report_connection.h"
#include "db/repository_connection.h"
#include "render/conditional_format.h"
#include "render/delivery.h"
#include "render/image_chart.h"
#include "render/mail_programs.h"
#include "server/db_commands.h"

// -------------------------------------------------------- start-up, teardown

int connect_report(RunContext* ctx, const std::string& login) {
#ifdef VEXO_SYBASE
    return sybase_connect(login.c_str(), ctx);
#else
    // The host data area of the release-7 interface, kept for the process.
    static unsigned char hda[256] = {};
    // Every call passes the same static block, so a second login reuses the area of the first.
    return oci_connect(ctx, hda, login.c_str());
#endif
}

void disconnect_report(RunContext* ctx) {
    disconnect_DB(ctx);
}

int decode_login_cookie(RunContext* ctx, const std::string& cookie, std::string* out) {
    if (cookie_decode(ctx->cookie.get(), *out, cookie) < 0)
        return set_error(ctx, "Connection Failed: Error: the login cannot be deciphered\n");
    return 0;
}

// ------------------------------------------------------------ image charts

int extract_image_script(RunContext* ctx) {
    std::string folder, name;
    return extract_file(image_script_path(ctx), folder, name);
}

int prepare_image_script(RunContext* ctx) {
    std::string folder, name;
    if (extract_file(image_script_path(ctx), folder, name) != 0) return -1;
    // Without an image_script object there is no path to set, and the unpacked script alone counts
    // as success.
    if (ctx->image_script) set_java_path(ctx->image_script.get(), folder, ctx->locale_language);
    return 0;
}

int prepare_image_data(RunContext* ctx) {
    // Calls the overload with two parameters, not itself.
    return prepare_image_data(ctx, 0);
}

int gen_image_chart(RunContext* ctx) {
    std::string folder, name;
    // Sets a catalogue message on failure, where prepare_image_script only returns -1.
    if (extract_file(image_script_path(ctx), folder, name) != 0)
        return set_error(ctx, std::string(sqgetmsg(ctx, "SQ0366", 1)));
    return gen_image_chart(ctx, folder, name);
}

// ------------------------------------------------------------ keyword table

LineResult service_command(RunContext* ctx, CommandCall*, std::string_view line, const char* service) {
    // run_db_command gets the first try; the not-built error is printed only when it declines the
    // line.
    if (run_db_command(ctx, line, service)) return LineResult::end_call;
    not_built(ctx, service);
    out_error_msg(ctx);
    return LineResult::end_call;
}

LineResult not_built_setting(RunContext* ctx, CommandCall*, std::string_view line) {
    // "abc=5" is reported as setting "abc"; without "=" find returns npos and the whole line is
    // quoted.
    std::string what = "setting \"" + std::string(line.substr(0, line.find('='))) + "\"";
    not_built(ctx, what.c_str());
    return LineResult::next_line;
}
