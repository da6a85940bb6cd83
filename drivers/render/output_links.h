// Links written into page anchors: the CGI link hidden once more in a login
// cookie with a click handler of the page script, and the CGI link of a page
// regardless of the link setting (alert pages).
#pragma once

#include <string>
#include <string_view>

struct RunContext;

// The four output CGI programs, by the text that marks a link through them.
inline constexpr std::string_view kHtmlProgram = "vexohtml61?";
inline constexpr std::string_view kCsvProgram = "vexocsv61?";
inline constexpr std::string_view kXlsProgram = "vexoxls61?";
inline constexpr std::string_view kContentProgram = "vexocont61?";

// Rewrites `link` for an anchor and writes the anchor's handler attribute
// into `*handler` ("onClick=zelkHREF(this)" in a frame presentation, else
// "onClick=zelkHREF_613(this)"). Document links and pages with bit value 4 of
// RPT_COMPATIBILITY keep the link as built and get an empty handler. A null
// `handler` makes the call do nothing (the link is left unchanged).
void getAssignedCGIScript(RunContext* ctx, std::string& link, std::string* handler);

// The CGI link of a page of the run (html folder, chart or cube folder by the
// block kind, or tmp), whatever the links-encoded flag says. Replaces `link`.
void encode_cgipath_always(RunContext* ctx, std::string_view file, std::string& link);
