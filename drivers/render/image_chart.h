// Outputs drawn by outside engines through generated shell scripts: image
// charts (the chart engine draws the chart into "<base>.gif" and
// "<base>.png") and the OLAP page (the OLAP generator writes the applet's
// parameter lines into its log, copied into the page).
//
// Every outside text placed into a script is one shell word: the engine
// command lines use the escaped double-quoted form (shell_double_quoted),
// the OLAP script single quotes. Scripts are created 0700 and run with `sh`
// and the script path as one argument; nothing runs through a shell
// command line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class OutputStream;
struct RunContext;

// The engine's log the image script redirects to and gen_image_chart reads:
// "<doc>/morvelta/tmp/<out>.log" for temporary outputs,
// "<doc>/morvelta/user/<user>/html/<out>.log" inside compound and frame
// presentations, "<doc>/morvelta/user/<user>/chart/<out>.log" otherwise; in
// a frame presentation the name is cut at its first "__".
std::string image_log_path(const RunContext* ctx);

// The output base path of an image chart (the engine writes "<base>.gif"
// and "<base>.png"): inside compound and frame presentations
// "<doc>/morvelta/tmp/<out>__<part>" or "<doc>/morvelta/user/<user>/html/<out>__<part>",
// otherwise "<doc>/morvelta/tmp/<out>" or "<doc>/morvelta/user/<user>/chart/<out>".
std::string image_base_path(const RunContext* ctx, int part);

// Width and height words of the engine line from "appletsize=": the texts
// before and after its ',', both the whole text without one, 620 and 400
// when it is empty.
struct ImageSize {
    std::string width, height;
};
ImageSize image_size(const RunContext* ctx);

// The chart engine's descriptor folder and name: "chartemplate=" ("user/x"
// names x in the user's chart folder), else the name that the chart type
// selects in the chart template folder; cut at its first '.'.
void image_descriptor(RunContext* ctx, std::string& folder, std::string& name);

// Writes the start of the chart engine's command line into the image
// script: runtime, class path, engine class (3-D for "chart-start" blocks),
// descriptor, output base, title and format, template and axis
// specification. Turns inline data on. With "axis4=" set turns image chart
// mode off and writes nothing (the chart becomes an applet page). Inside a
// frame presentation the caller adds the frame's link (set_frame_button).
// Returns 0.
int prepare_image_data(RunContext* ctx, int part);

// Closes the image script `folder`/`name` (ctx->image_script), runs it and
// checks the engine's log: no log gives SQ0790, a first line holding
// "error" or "java." gives SQ0796 with that line; an empty log or any other
// first line is success. 0, or -1 with the error pending.
int gen_image_chart(RunContext* ctx, const std::string& folder, const std::string& name);

// Writes "<folder>/olap.sh" (SQ1740 when it cannot be created), runs it,
// removes it (it carries the login cookies) and copies the applet lines of
// "<folder>/olap.log" (SQ1755 when missing; SQ1714 with the generator's
// "Error:" line) into `page`, then ends the page. 0 or -1 pending.
int gen_olap_info(RunContext* ctx, OutputStream* page, const std::string& folder);
