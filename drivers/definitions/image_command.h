// The start of the chart engine's command line that the chart-image readers
// write into the image chart script; the chart runner appends its data
// arguments to the same line.
#pragma once

#include <string>

struct RunContext;
struct ReaderState;

// The chart descriptor: `folder` and `name` from "chartemplate=" ("user/x"
// names x in the user's chart folder), else the name the chart type selects
// in the installation's chart template folder (the catalogue text stored
// under the chart type is tried when the type itself matches no prefix).
void image_chart_template(RunContext* ctx, std::string& folder, std::string& name);

// The base path of the images the engine writes, under the home folder:
// inside a compound or frame presentation ".../morvelta/tmp/<out>__<part>"
// or ".../morvelta/user/<user>/html/<out>__<part>", else
// ".../morvelta/tmp/<out>" or ".../morvelta/user/<user>/chart/<out>".
std::string reader_image_base_path(RunContext* ctx, int part);

// The head of the command line (no line end): runtime, class path, engine
// class (three-dimensional for command code 15), template folder, chart
// name, image base path, header text and "--", the chart parameter file
// argument and the axis text; every text from the definition, the run
// parameters or the document tree is one double-quoted shell word. Fills an
// empty chart format from the y-axis format code first.
std::string image_command_head(ReaderState& state);
