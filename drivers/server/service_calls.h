// The entry function's and the command interpreter's calls into services
// that take more than one call, or that this build lacks: the connect and
// disconnect steps of the report connection (release-7 or Sybase build), the
// login cookie of the batch form, the image-chart steps, and the keyword
// handlers of commands answered by a service (or by `not_built`).
#pragma once

#include <string>
#include <string_view>

#include "server/command_interpreter.h"

struct RunContext;

// --- start-up and teardown

// The report connection's connect step (oci_connect / sybase_connect).
// Prints its own answer; 0 connected, -1 failed (error_flag set).
int connect_report(RunContext* ctx, const std::string& login);
// The disconnect step (disconnect_DB): audit record, connections closed,
// record released.
void disconnect_report(RunContext* ctx);
// Deciphers a batch login cookie into `*out`; 0, or -1 with the error pending.
int decode_login_cookie(RunContext* ctx, const std::string& cookie, std::string* out);

// --- image charts

// Splits the image script's path into its folder and name (extract_file)
// and writes the script head into the open image script (set_java_path:
// the environment, the language, "cd" to the folder); 0 or -1.
int prepare_image_script(RunContext* ctx);
// The extract_file step alone (chart images of chart definitions write
// their own "cd" line); 0 or -1.
int extract_image_script(RunContext* ctx);
// Prepares the data of an image chart (prepare_image_data of part 0); 0 or -1.
int prepare_image_data(RunContext* ctx);
// Runs the image script (gen_image_chart); 0, or -1 with the error pending.
int gen_image_chart(RunContext* ctx);

// --- keyword-table handlers

// An action command answered by the service the keyword table names for it;
// a service this build lacks prints the not_built error whole. Ends the call.
LineResult service_command(RunContext* ctx, CommandCall* call, std::string_view line, const char* service);
// A setting line whose keyword the settings service does not handle: the
// not_built error waits for the block end; the line gets the short prompt.
LineResult not_built_setting(RunContext* ctx, CommandCall* call, std::string_view line);

#ifdef VEXO_SYBASE
// Services of the Sybase database layer.
#include "sybase/syb_connection.h"
#include "sybase/syb_dictionary.h"
#endif
