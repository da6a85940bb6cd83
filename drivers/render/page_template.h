// Page templates: an HTML file of the templates folder whose upper half goes
// right after a page's "<BODY>" and whose lower half right before "</BODY>".
// The split is the first line holding "<!--##TAMBERLOW-->"; that line belongs
// to neither half, and a template without it is all head. A template that
// cannot be read writes nothing (the page is written without it).
#pragma once

struct RunContext;
class OutputStream;

inline constexpr const char* kTemplateMarker = "<!--##TAMBERLOW-->";

// Writes the head half of "%s/morvelta/templates/%s" and then "<BR>\n".
// 0, or -1 when a write to the page failed.
int get_templatefile(RunContext* ctx, OutputStream* out);

// Writes every line after the marker line, each followed by one more line end.
// 0, or -1 when a write to the page failed.
int get_footer(RunContext* ctx, OutputStream* out);

// Copies the frame template "%s/morvelta/frame_template/%s" into the run's
// listing stream (`out_file`), the first "%Template MSG1001%" of each line
// replaced by the catalogue's "List of Reports:" and a line end. Returns 0.
int get_frame_template(RunContext* ctx);
