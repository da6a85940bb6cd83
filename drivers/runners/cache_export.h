// The cached-data export: the rows of a request as a CSV file with a
// definition file beside it, for the Java report page or the output manager.
#pragma once

#include <string>

class OutputStream;
struct RunContext;

// Writes the Java report page into `out`: the applet of JAVAREPORT_CODE with
// the parameters that name the CSV file (ctx->csv_page_path), the definition
// file `def_path`, the user and the row count. The page takes the signed
// form when SIGN_APPLET_PRINTING is on (SIGN_APPLET is replaced for the page
// and restored). Values from outside are escaped for their attribute and,
// on wrapped lines, for the script string. 0, or -1 when the stream failed.
int createJavaReportHTML(RunContext* ctx, OutputStream* out, const std::string& def_path, long rows);
