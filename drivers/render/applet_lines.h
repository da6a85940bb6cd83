// The lines of an applet page: the page mode and its line wrappers, one
// parameter line, the applet code base and the script pieces of signed
// applet pages.
//
// Page modes (SIGN_APPLET, RPT_COMPATIBILITY bit value 4):
//   signed  SIGN_APPLET on                      "doc.writeln('"      "');"
//   script  SIGN_APPLET off, bit value 4 clear  "document.writeln('" "');"
//   plain   SIGN_APPLET off, bit value 4 set    no wrappers
// Inside the wrappers a line is the body of a JavaScript string, so every
// value from outside that lands on such a line is escaped for an HTML
// attribute and then for the string (applet_param_value).
#pragma once

#include <string>
#include <string_view>

class OutputStream;
struct RunContext;

enum class AppletPageMode { signed_applet, script, plain };

// The page mode of the run's current settings.
AppletPageMode applet_page_mode(const RunContext* ctx);

// Empties both texts, then sets the signed pair when SIGN_APPLET is on.
void getSignAppletPrefixSuffix(const RunContext* ctx, std::string& prefix, std::string& suffix);
// Sets the script pair in script mode; leaves both texts alone otherwise.
void getClickScriptPrefixSuffix(const RunContext* ctx, std::string& prefix, std::string& suffix);
// The wrappers of the page mode: the two calls above in their order.
void applet_line_wrappers(const RunContext* ctx, std::string& prefix, std::string& suffix);

// A value for a parameter line: HTML-escaped for a quoted attribute value
// (`quoted`) or for an unquoted one, then escaped for a JavaScript string
// when the line has a wrapper (`prefix` not empty).
std::string applet_param_value(std::string_view value, bool quoted, std::string_view prefix);

// Writes prefix, `tag` (the program's own text, values already escaped),
// suffix and "\n". Returns 0, or -1 when the stream failed.
int write_applet_line(OutputStream* out, std::string_view prefix, std::string_view tag,
                      std::string_view suffix);

// The chart applet's code base: with CODEBASE, HTTP_PATH and CODEBASE joined
// when URL_CODEBASE is on and HTTP_PATH is set, else CODEBASE alone; without
// it "<HTTP_PATH>/<web folder>/packages/" under the same condition, else
// "/<web folder>/packages/".
std::string applet_codebase(const RunContext* ctx);

// Script pieces of the signed mode; nothing in the other modes (the mode is
// read from ctx->sign_applet when called). All return 0.
// The script head that loads `script_name` from the web folder.
int set_javascript_chart_header(RunContext* ctx, OutputStream* out, std::string_view script_name);
// The rest of that script, the applet writer with `applet_code` in its tag
// (setApplet) and the opening of the parameter function (setAppletParamsBegin).
int set_javascript_chart_content(RunContext* ctx, OutputStream* out, std::string_view applet_code);
// The end of the parameter function and of the script, and the no-script
// notice.
int set_javascript_chart_tailer(RunContext* ctx, OutputStream* out);
int setApplet(RunContext* ctx, OutputStream* out, std::string_view applet_code);
int setAppletParamsBegin(RunContext* ctx, OutputStream* out);
int setAppletParamsEnd(RunContext* ctx, OutputStream* out);
