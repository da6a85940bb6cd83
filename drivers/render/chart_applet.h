// The applet pages of charts, drill charts and cubes: the alignment tag,
// the chart applet tag with its size and panel parameters, the chart look
// (a parameter template file or the built-in look), the descriptor, tics,
// header and data path parameters, the OLAP applet tag, the head of a
// drill-chart page and the applet end.
//
// Every parameter line is written between the page mode's wrappers
// (applet_lines.h). Values taken from settings, names and rows are escaped
// for an HTML attribute and, on wrapped lines, for a JavaScript string; the
// lines of parameter templates and IPTUNNELPARM are the installation's own
// tags, written as given (on wrapped lines escaped for the script string,
// which leaves the written text unchanged).
//
// All writers return 0; a failed write shows when the caller closes the page.
#pragma once

#include <string>
#include <string_view>

class OutputStream;
struct RunContext;

// Width and height of "appletsize=": valid when the text holds a ',' and
// both numbers lie between 1 and 9999.
struct AppletSize {
    bool valid = false;
    int width = 620;
    int height = 400;
};
AppletSize parse_applet_size(std::string_view text);

// The alignment start tag of "rep-align=": 2 "<LEFT>", 3 "<RIGHT>", any
// other value "<CENTER>" (each with a line end).
int set_align(OutputStream* out, RunContext* ctx);
// The matching end tag.
int end_align(OutputStream* out, RunContext* ctx);

// The chart applet tag of the given size (with the signed mode's script
// around it) and, with CHART_CAB_ZIP, the cab parameter.
int chart_codebase(RunContext* ctx, OutputStream* out, int height, int width);

// The applet tag sized by "appletsize=", the chart look (valid sizes only),
// the panel and size parameters of "appletype=" and "disablesave".
int set_codebase(OutputStream* out, RunContext* ctx);

// The lines of the parameter template "pmfile=" (a file of the chart
// template folder), or the built-in chart look when none is set or the file
// cannot be read.
int set_chart_param(OutputStream* out, RunContext* ctx);

// With "chartemplate=" the descriptor parameter alone; otherwise the frame
// look, the chart type (or "map" with a map file) and the chart look.
int setChartTemplate(RunContext* ctx, OutputStream* out);

// The descriptor parameter of "chartemplate=" ("chart" when the text after
// its first '.' holds "cha", else "2dchart"); nothing without a stream.
int set_descriptor(OutputStream* out, RunContext* ctx);

// The tics parameter of "tics=" ("1,1" for anything that is not one or two
// numbers of at least 1).
int set_tics(OutputStream* out, RunContext* ctx);

// The header parameters: the title with "hinside=1", else noheader 5.
int chart_header_param(RunContext* ctx, OutputStream* out);

// The data path and name parameters of cube and drill-chart pages (chart
// blocks write their own), then the IPTUNNELPARM lines with IPTUNNEL on.
int write_chart_path(RunContext* ctx, OutputStream* out, int part);

// The OLAP applet tag (never wrapped), sized by "appletsize=".
int set_olap_codebase(OutputStream* out, RunContext* ctx);

// The head of a drill-chart page: page start, alignment, applet tag and the
// drill-chart parameters. `folder` is the drill folder, `base` the path
// base of the callback file (member base), `pdoc_folder` the drill folder
// under PDOCHOME (empty without it).
int write_drill_chart_applet(RunContext* ctx, OutputStream* out, int part, const std::string& folder,
                             const std::string& base, const std::string& dim_name,
                             const std::string& pdoc_folder);

// The applet end of the page mode and the alignment end tag.
int end_applet(OutputStream* out, RunContext* ctx);

// The applet end, the template tail with "</BODY>", the description and
// "</HTML>".
int write_end_applet_footer(RunContext* ctx, OutputStream* out);

// `path` with every '\' turned into '/'.
std::string subFileSeparator(std::string_view path);

// One parameter line "<param name=NAME value=VALUE>" between the run's
// wrappers; the value is escaped, and written between double quotes when
// `quoted`.
int write_param(RunContext* ctx, OutputStream* out, std::string_view name, std::string_view value, bool quoted);
// The same for a value already escaped as an applet text (htmlEscSpecChar:
// '<' '>' '"' '&' ';' as "&lt" "&gt" "&quot" "&amp" "&semi"); only the
// script string's escapes are added on wrapped lines.
int write_param_text(RunContext* ctx, OutputStream* out, std::string_view name, std::string_view text, bool quoted);
// A line of the installation's own text (template and tunnelling lines)
// between the wrappers.
int write_own_line(RunContext* ctx, OutputStream* out, std::string_view line);
