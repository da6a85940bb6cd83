// The entry function's and the command interpreter's calls into services of
// other subsystems, gathered in one place.
//
// Each `spine_` function calls the real service when it is part of the build;
// a service the build lacks answers through `not_built` and the normal error
// path (never a silent success). The `pending_command` handlers answer
// keyword-table commands whose service the build lacks.
#pragma once

#include <string>
#include <string_view>

#include "server/command_interpreter.h"

struct RunContext;

// --- messages and error printers

// Catalogue text for `key` ("SQ0185"), with a line feed appended when `lf`
// (sqgetmsg, copied out of the shared reply buffer).
std::string spine_msg(RunContext* ctx, const char* key, int lf = 0);
// A catalogue text with its one placeholder ("%s", "%.120s", "%d") filled
// (catalogue_text: the text is never used as a printf format).
std::string spine_msgf(RunContext* ctx, const char* key, std::string_view arg);
std::string spine_msgf(RunContext* ctx, const char* key, long arg);

// Prints the whole pending error text and flushes (out_error_msg).
void spine_print_whole(RunContext* ctx);
// Cuts the pending text at its first line feed and prints it with "(name)\n"
// (output_error_msg).
void spine_print_short(RunContext* ctx, const char* name);
// Prints text on standard output as given and flushes.
void spine_print(std::string_view text);

// --- start-up and teardown services

// Reads orbelsql.cfg (init_param); ends the process on a fatal error.
void spine_init_param(RunContext* ctx);
// Loads the message catalogue (init_nls).
void spine_init_nls(RunContext* ctx);
// Writes an audit record (audit_info); level and operation as the audit Part.
void spine_audit_info(RunContext* ctx, int level, int operation);
// Offers one command line to the command audit (audit_info_command).
void spine_audit_info_command(RunContext* ctx, const std::string& line);
// The report connection's connect step (oci_connect / sybase_connect).
// Prints its own answer; 0 connected, -1 failed (error_flag set).
int spine_connect(RunContext* ctx, const std::string& login);
// The disconnect step (disconnect_DB): audit record, connections closed,
// record released.
void spine_disconnect(RunContext* ctx);
// Opens the repository connection (UMconnect); 0 or -1.
int spine_repository_connect(RunContext* ctx);
// Deciphers a login cookie (cookie_decode); 0 or -1 with the error pending.
int spine_cookie_decode(RunContext* ctx, const std::string& cookie, std::string* out);
// Turns a definition name into a full path (get_filepath); 0, or -1 with
// the error pending.
int spine_get_filepath(RunContext* ctx, const std::string& name, std::string* path);
// The rule for a name used as one path component (check_name_component);
// 0, or -1 with the error pending.
int spine_check_name(RunContext* ctx, const std::string& name);
// Sends the batch mail notice (send_mail).
void spine_send_mail(RunContext* ctx, const std::string& mail_list);
// Copies the mode-6 result page to standard output (send_result).
int spine_send_result(RunContext* ctx);

// --- services the block ends call

// Runs a pending pre-run (kind 1) or post-run (kind 2) block
// (execute_plsql_block); 0 or -1 with the error pending.
int spine_execute_plsql_block(RunContext* ctx, const std::string& text, int kind);
// Removes the alert page of an earlier run (cleanup_alert_file).
void spine_cleanup_alert_file(RunContext* ctx);
// 1 when the level styles ask for the plain drill-down (check_substyle).
int spine_check_substyle(RunContext* ctx);
// Makes the user's folders (create_dir); 0 or -1.
int spine_create_dir(RunContext* ctx);
// Reads the image program and its arguments from the configuration and
// writes the Java settings into the open image script (extract_file and
// set_java_path); 0 or -1.
int spine_prepare_image_script(RunContext* ctx);
// Prepares the data of an image chart (prepare_image_data); 0 or -1.
int spine_prepare_image_data(RunContext* ctx);
// Runs the image script (gen_image_chart); 0 or -1 with the error pending.
int spine_gen_image_chart(RunContext* ctx);

// --- keyword-table handlers for commands whose service is not in the build

// An action command: prints the pending-service error whole, ends the call.
LineResult pending_command(RunContext* ctx, CommandCall* call, std::string_view line,
                           const char* service);
// A setting line whose keyword the settings service does not handle (yet):
// the error waits for the block end; the line gets the short prompt.
LineResult pending_setting(RunContext* ctx, CommandCall* call, std::string_view line);

#ifdef VEXO_SYBASE
// Services of the Sybase database layer that the spine calls.
int sybase_connect(const char* login, RunContext* ctx);
void get_datasource(RunContext* ctx);
void get_temp_columns(RunContext* ctx, const char* table);
#endif
