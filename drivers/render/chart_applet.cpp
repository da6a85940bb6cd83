/*
 * Writes the opening, the parameters and the end of a chart applet element, as plain HTML or as
 * script lines that write the same HTML. write_drill_chart_applet shows the full path: page head,
 * alignment tag, applet tag, parameters, then the chart look or descriptor; end_applet later
 * closes what was opened. Settings come from the shared RunContext, which also decides the page
 * mode, so the mode and alignment must stay unchanged between the opening and closing calls. An
 * empty wrapper prefix marks an unwrapped line, and the helpers choose their escaping by that
 * test.
 */
#include "render/chart_applet.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/escape.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/applet_lines.h"
#include "render/number_format.h"
#include "render/page_head.h"

namespace {

// Holds the text put before and after a parameter line, read from the context once at
// construction. Code that builds one and then calls write_param has two of them in use, which
// agree only while the context's page mode stays the same.
struct Wrappers {
    std::string prefix, suffix;
    explicit Wrappers(const RunContext* ctx) { applet_line_wrappers(ctx, prefix, suffix); }
};

// The leading whole number of a text, held at the ends of int (a value
// past them never wraps into range).
int leading_int(std::string_view text) { return read_int(text); }

// An unset setting and the exact lower-case word "none" count as the same; another spelling such
// as "None" counts as a real name.
bool is_none(std::string_view text) { return text.empty() || text == "none"; }

// "chart-start" blocks (and their parameterized form once dispatched).
bool three_d_block(const RunContext* ctx) { return ctx->command_code == 15; }

int chart_size_line(RunContext* ctx, OutputStream* out, int width, int height) {
    return write_param(ctx, out, "chartsize", std::to_string(width) + "," + std::to_string(height), true);
}

// The panel parameters of one applet kind.
void write_panels(RunContext* ctx, OutputStream* out, int kind, const AppletSize& size) {
    // A pmfile name containing "table" suppresses just the showpanel lines; use3d and chartsize
    // are still written.
    const bool no_panels = ctx->pmfile.find("table") != std::string::npos;
    // With a chart template set, no chartsize line is written for any kind.
    const bool template_set = !is_none(ctx->chartemplate);
    Wrappers w(ctx);
    auto panel = [&](std::string_view value) {
        if (!no_panels) write_applet_line(out, w.prefix, "<param name=showpanel value=" + std::string(value) + ">", w.suffix);
    };
    auto use3d = [&] { write_applet_line(out, w.prefix, "<param name=use3d value=\"yes\">", w.suffix); };
    // Kinds outside 1 to 7 fall to the default case, and so do 5 to 7 without a valid size. Kind 4
    // is let through because it has its own value, "both", for a missing size.
    if (kind < 1 || kind > 7 || (!size.valid && kind > 4)) kind = 0;
    switch (kind) {
    case 1:
        panel("chart");
        use3d();
        // The chart takes 0.6 of the applet in each direction, cut to whole pixels: "800,500"
        // gives 480,300. The fixed 372,240 is the same share of the 620 by 400 applet that
        // set_codebase opens when no valid size is given.
        if (!template_set) {
            if (size.valid)
                chart_size_line(ctx, out, static_cast<int>(size.width * 0.6), static_cast<int>(size.height * 0.6));
            else
                chart_size_line(ctx, out, 372, 240);
        }
        break;
    case 2:
        panel("chart");
        // Same scheme with a share of 0.75: "800,500" gives 600,375, and 465,300 is that share of
        // 620 by 400.
        if (!template_set) {
            if (size.valid)
                chart_size_line(ctx, out, static_cast<int>(size.width * 0.75), static_cast<int>(size.height * 0.75));
            else
                chart_size_line(ctx, out, 465, 300);
        }
        break;
    case 3:
        panel("table");
        // The table panel gets the 3D parameter only when a third axis is set, and no chartsize
        // line.
        if (!ctx->axis3.empty()) use3d();
        break;
    case 4:
        panel(size.valid ? "tableleft" : "both");
        break;
    case 5: panel("chartleft"); break;
    case 6: panel("tabletop"); break;
    case 7: panel("charttop"); break;
    default:
        if (size.valid) {
            // Recurses once at most: the kind passed is 1 or 2, which the range test above leaves
            // alone, so the call cannot come back to this case.
            write_panels(ctx, out, three_d_block(ctx) ? 1 : 2, size);
            break;
        }
        panel("chart");
        if (three_d_block(ctx)) {
            use3d();
            if (!template_set) chart_size_line(ctx, out, 360, 240);
        } else if (!template_set) {
            chart_size_line(ctx, out, 450, 300);
        }
        break;
    }
}

// The value of "/<web>/morvelta/..." data paths.
std::string doc_web_path(const RunContext* ctx) { return "/" + ctx->doc_web_word + "/morvelta/"; }

}  // namespace

// The size is filled in only after both numbers pass, so a failure leaves valid false with the 620
// by 400 defaults intact. "800,500" is accepted; "800" has no comma and "0,500" fails the lower
// bound, so both are returned as not valid.
AppletSize parse_applet_size(std::string_view text) {
    AppletSize size;
    size_t comma = text.find(',');
    if (comma == std::string_view::npos) return size;
    int width = 0, height = 0;
    if (!read_bounded(text.substr(0, comma), {1, 9999}, &width) ||
        !read_bounded(text.substr(comma + 1), {1, 9999}, &height))
        return size;
    size.valid = true;
    size.width = width;
    size.height = height;
    return size;
}

std::string subFileSeparator(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// The value is escaped here, so callers pass raw text; text that is already escaped belongs in
// write_param_text, or it would be escaped twice. The wrapper prefix is handed to the escaper so
// that it can tell whether the line sits inside a script string. The name is written as given.
int write_param(RunContext* ctx, OutputStream* out, std::string_view name, std::string_view value, bool quoted) {
    Wrappers w(ctx);
    std::string tag = "<param name=";
    tag += name;
    tag += " value=";
    if (quoted) tag += '"';
    tag += applet_param_value(value, quoted, w.prefix);
    if (quoted) tag += '"';
    tag += '>';
    write_applet_line(out, w.prefix, tag, w.suffix);
    return 0;
}

// On an unwrapped line the text passes through untouched. On a wrapped line only the script escape
// is added, which the browser undoes when it runs the line.
int write_param_text(RunContext* ctx, OutputStream* out, std::string_view name, std::string_view text, bool quoted) {
    Wrappers w(ctx);
    std::string tag = "<param name=";
    tag += name;
    tag += " value=";
    if (quoted) tag += '"';
    tag += w.prefix.empty() ? std::string(text) : js_string_escape(text);
    if (quoted) tag += '"';
    tag += '>';
    write_applet_line(out, w.prefix, tag, w.suffix);
    return 0;
}

// No tag is built around the text, so the line must already be complete.
int write_own_line(RunContext* ctx, OutputStream* out, std::string_view line) {
    Wrappers w(ctx);
    write_applet_line(out, w.prefix, w.prefix.empty() ? std::string(line) : js_string_escape(line), w.suffix);
    return 0;
}

int set_align(OutputStream* out, RunContext* ctx) {
    switch (ctx->rep_align) {
    case 2: out->write("<LEFT>\n"); break;
    case 3: out->write("<RIGHT>\n"); break;
    default: out->write("<CENTER>\n"); break;
    }
    return 0;
}

// Chooses by the same rep_align values as set_align, so the two tags match only if that setting
// does not change between the calls.
int end_align(OutputStream* out, RunContext* ctx) {
    switch (ctx->rep_align) {
    case 2: out->write("</LEFT>\n"); break;
    case 3: out->write("</RIGHT>\n"); break;
    default: out->write("</CENTER>\n"); break;
    }
    return 0;
}

// Height comes before width here, while the tag prints width first; both are plain ints, so a
// swapped call still compiles. In script mode this opens a SCRIPT element that stays open for the
// parameter lines until end_applet closes it. In signed mode the script header must precede the
// tag.
int chart_codebase(RunContext* ctx, OutputStream* out, int height, int width) {
    const AppletPageMode mode = applet_page_mode(ctx);
    if (mode == AppletPageMode::signed_applet) set_javascript_chart_header(ctx, out, "chart-pa.js");
    if (mode == AppletPageMode::script) out->write("\n<SCRIPT LANGUAGE='JavaScript'>\n");
    Wrappers w(ctx);
    // The applet tag takes its prefix from the page mode, not from the wrappers, and the same
    // prefix is passed to the escaper so that the codebase is escaped to suit the line it lands
    // on.
    const std::string prefix = mode == AppletPageMode::plain ? "" : "document.writeln('";
    std::string tag = "<applet codebase=\"" + applet_param_value(applet_codebase(ctx), true, prefix) + "\" ";
    if (ctx->chart_cab_zip) tag += "archive=orbelchart.jar ";
    tag += "code=vexorbl.VexoApplic.CCCApp.class width=" + std::to_string(width) +
           " height=" + std::to_string(height) + ">";
    write_applet_line(out, prefix, tag, w.suffix);
    if (mode == AppletPageMode::signed_applet)
        set_javascript_chart_content(ctx, out, "code=vexorbl.VexoApplic.CCCApp width=600 height=400");
    if (ctx->chart_cab_zip)
        write_applet_line(out, w.prefix, "<PARAM NAME=\"cabbase\" VALUE=\"orbelchart.cab\">", w.suffix);
    return 0;
}

// The applet tag must come first, since the lines after it are parameters inside that element.
// Without a valid size the chart look is skipped here, but the panel parameters are still written.
int set_codebase(OutputStream* out, RunContext* ctx) {
    const AppletSize size = parse_applet_size(ctx->appletsize);
    if (size.valid) {
        chart_codebase(ctx, out, size.height, size.width);
        set_chart_param(out, ctx);
    } else {
        chart_codebase(ctx, out, 400, 620);
    }
    write_panels(ctx, out, ctx->appletype, size);
    Wrappers w(ctx);
    write_applet_line(out, w.prefix, "<param name=disablesave value=\"VRML\">", w.suffix);
    return 0;
}

int set_chart_param(OutputStream* out, RunContext* ctx) {
    // The name is checked before it is joined to the folder path. A rejected name or a file that
    // cannot be opened falls through to the built-in look; a file that opens but is empty writes
    // nothing and still replaces that look.
    if (!is_none(ctx->pmfile) && valid_name_component(ctx->pmfile)) {
        std::ifstream in(ctx->home + "/morvelta/chartemplate/" + ctx->pmfile, std::ios::binary);
        if (in) {
            std::string line;
            while (std::getline(in, line)) {
                // Pieces of at most 8191 characters, each cut at a carriage return.
                for (size_t at = 0; at < line.size() || at == 0; at += 8191) {
                    std::string piece = line.substr(at, 8191);
                    size_t cr = piece.find('\r');
                    if (cr != std::string::npos) piece.resize(cr);
                    write_own_line(ctx, out, piece);
                    if (line.size() <= 8191) break;
                }
            }
            return 0;
        }
    }
    Wrappers w(ctx);
    write_applet_line(out, w.prefix, "<param name=legendpos value=top>", w.suffix);
    write_applet_line(out, w.prefix, "<param name=menucolor value=beige>", w.suffix);
    write_applet_line(out, w.prefix, "<param name=deffont value=\"Dialog,12\">", w.suffix);
    // These two message texts are sent as whole lines, with no parameter tag added around them.
    write_own_line(ctx, out, sqgetmsg(ctx, "CHARTBACKGROUND"));
    write_own_line(ctx, out, sqgetmsg(ctx, "CHARTCOLORS"));
    write_applet_line(out, w.prefix,
                      "<param name=piecolors value=\"20,12,1,8,13,15,20,5,3,2,10,4,9,6,11,7,14,16,19,18,17\">",
                      w.suffix);
    return 0;
}

int setChartTemplate(RunContext* ctx, OutputStream* out) {
    if (!is_none(ctx->chartemplate)) return set_descriptor(out, ctx);
    Wrappers w(ctx);
    write_applet_line(out, w.prefix, "<param name=framestyle value=plain>", w.suffix);
    write_applet_line(out, w.prefix, "<param name=headerpos value=top>", w.suffix);
    write_applet_line(out, w.prefix, "<param name=fittowindow value=yes>", w.suffix);
    // A map file overrides charttype. Without one, a combo chart or an empty charttype leaves the
    // parameter out.
    if (ctx->mapfile.empty()) {
        if (!ctx->combo_chart && !ctx->charttype.empty()) write_param(ctx, out, "charttype", ctx->charttype, true);
    } else {
        write_applet_line(out, w.prefix, "<param name=charttype value=map>", w.suffix);
    }
    return set_chart_param(out, ctx);
}

// The name is split at its first dot, and the extension only picks the parameter name. With
// web_word "w" and user "u", "sales.cha" gives "chart" with "/w/morvelta/chartemplate/sales",
// while "user/sales.cha" gives "/w/morvelta/user/u/chart/sales". Without a dot the whole text is
// the stem and the parameter is "2dchart".
int set_descriptor(OutputStream* out, RunContext* ctx) {
    if (!out) return 0;
    std::string_view text = ctx->chartemplate;
    size_t dot = text.find('.');
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    std::string_view stem = text.substr(0, dot);
    const char* name = extension.find("cha") != std::string_view::npos ? "chart" : "2dchart";
    std::string value;
    size_t user_at = stem.find("user/");
    if (user_at != std::string_view::npos)
        value = "/" + ctx->web_word + "/morvelta/user/" + ctx->user + "/chart/" + std::string(stem.substr(user_at + 5));
    else
        value = "/" + ctx->web_word + "/morvelta/chartemplate/" + std::string(stem);
    return write_param(ctx, out, name, value, true);
}

// A pair is written as its two cleaned texts, a single value as the number read from it. "5,2"
// stays "5,2" and "3" gives "3"; "0,2" fails the test on its first half and ends at the "1,1"
// default, as does an empty setting.
int set_tics(OutputStream* out, RunContext* ctx) {
    std::string_view text = ctx->tics;
    size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        std::string first = remove_white(text.substr(0, comma));
        std::string second = remove_white(text.substr(comma + 1));
        if (leading_int(first) >= 1 && leading_int(second) >= 1)
            return write_param(ctx, out, "tics", first + "," + second, true);
    } else if (leading_int(text) >= 1) {
        return write_param(ctx, out, "tics", std::to_string(leading_int(text)), true);
    }
    Wrappers w(ctx);
    write_applet_line(out, w.prefix, "<param name=tics value=\"1,1\">", w.suffix);
    return 0;
}

int chart_header_param(RunContext* ctx, OutputStream* out) {
    Wrappers w(ctx);
    if (!ctx->title.empty() && ctx->hinside == 1) {
        write_param(ctx, out, "header", ctx->title, true);
        write_applet_line(out, w.prefix, "<param name=noheader value=4>", w.suffix);
    } else {
        write_applet_line(out, w.prefix, "<param name=noheader value=5>", w.suffix);
    }
    return 0;
}

// Within a compound page the part number goes into both the name and the path, so "rep" with part
// 3 becomes "rep__3". The temporary folder wins over the user folders, and the cube folder is used
// only outside compounds and frames. The tunnelling lines follow even when a chart block skipped
// the path and name.
int write_chart_path(RunContext* ctx, OutputStream* out, int part) {
    const bool chart_block = ctx->command_code == 15 || ctx->command_code == 32;
    if (!chart_block) {
        std::string name = ctx->output_name;
        std::string path;
        if (ctx->in_compound) {
            name += "__" + std::to_string(part);
            path = ctx->tmp_output ? doc_web_path(ctx) + "tmp/" + name
                                   : doc_web_path(ctx) + "user/" + ctx->user + "/html/" + name;
        } else if (ctx->tmp_output) {
            path = doc_web_path(ctx) + "tmp/" + name;
        } else if ((ctx->command_code == 27 || ctx->command_code == 55) && !ctx->in_frame) {
            path = doc_web_path(ctx) + "user/" + ctx->user + "/cube/" + name;
        } else {
            path = doc_web_path(ctx) + "user/" + ctx->user + "/html/" + name;
        }
        write_param(ctx, out, "path", path, true);
        write_param(ctx, out, "name", name, true);
    }
    if (ctx->iptunnel)
        for (const std::string& line : ctx->iptunnel_parms) write_own_line(ctx, out, line);
    return 0;
}

int set_olap_codebase(OutputStream* out, RunContext* ctx) {
    const AppletSize size = parse_applet_size(ctx->appletsize);
    out->write("<applet codebase=\"/OrbelOLAP/packages/\" code=vexorbl.OrbelOLAP.OOApplet width=" +
               std::to_string(size.valid ? size.width : 620) + " height=" + std::to_string(size.valid ? size.height : 400) +
               ">\n");
    return 0;
}

// The calls are in document order: the alignment tag encloses the applet, and the parameters must
// follow the applet tag. Nothing is closed here, so the caller has to finish with end_applet or
// write_end_applet_footer.
int write_drill_chart_applet(RunContext* ctx, OutputStream* out, int part, const std::string& folder,
                             const std::string& base, const std::string& dim_name, const std::string& pdoc_folder) {
    const std::string callback_base = subFileSeparator(base);
    write_page_header_info(ctx, out, 0, 0, 0, nullptr);
    set_align(out, ctx);
    set_codebase(out, ctx);
    Wrappers w(ctx);
    // Formats 1 to 28 have their own parameters from get_cube_yformat; any other number gets the
    // fixed pair below.
    if (ctx->yformat < 1 || ctx->yformat > 28) {
        write_applet_line(out, w.prefix, "<param name=format value=\"-2\">", w.suffix);
        write_applet_line(out, w.prefix, "<param name=floatdata value=\"10\">", w.suffix);
    } else {
        get_cube_yformat(out, ctx->yformat, ctx);
    }
    write_applet_line(out, w.prefix, "<param name=delimiter value=;>", w.suffix);
    write_applet_line(out, w.prefix, "<param name=lowerdimfirst value=no>", w.suffix);
    const std::string& str_folder = pdoc_folder.empty() ? folder : pdoc_folder;
    write_param(ctx, out, "strfile", subFileSeparator(str_folder) + "/" + ctx->output_name + ".str", true);
    // On wrapped lines the single quotes end the script string so that the function runs in the
    // browser. The line therefore goes out directly, since a script escape would turn the call
    // into plain text.
    write_applet_line(out, w.prefix, "<param name=sessionid value=\"' + getSessionID_613() + '\">", w.suffix);
    write_applet_line(out, w.prefix, "<param name=dbtype value=\"dbengine\">", w.suffix);
    if (ctx->iptunnel) {
        write_chart_path(ctx, out, part);
    } else {
        // Unlike write_chart_path, this branch writes the path and name for any command code and
        // does not use the cube folder.
        std::string name = ctx->output_name;
        if (ctx->in_compound) name += "__" + std::to_string(part);
        std::string path = ctx->tmp_output ? doc_web_path(ctx) + "tmp/" + name
                                           : doc_web_path(ctx) + "user/" + ctx->user + "/html/" + name;
        write_param(ctx, out, "path", path, true);
        write_param(ctx, out, "name", name, true);
    }
    write_param(ctx, out, "database", ctx->output_name, true);
    std::string dim = dim_name;
    // The dimension is written without quotes, where a space would end the attribute value: "Sales
    // Region" becomes "@Sales_Region.hie".
    for (char& c : dim)
        if (c == ' ') c = '_';
    write_param(ctx, out, "dim1", "@" + dim + ".hie", false);
    write_applet_line(out, w.prefix, "<param name=dim2 value=@Measure.hie>", w.suffix);
    write_applet_line(out, w.prefix, "<param name=sel2 value=\"..\">", w.suffix);
    write_applet_line(out, w.prefix, "<param name=axisorder value=\"1,2\">", w.suffix);
    write_applet_line(out, w.prefix, "<param name=use_menu value=VexoToolbar>", w.suffix);
    chart_header_param(ctx, out);
    write_applet_line(out, w.prefix, "<param name=disablemenu value=\"open,note,formula,find\">", w.suffix);
    write_applet_line(out, w.prefix, "<param name=noloader value=yes>", w.suffix);
    if (ctx->detail == 1) {
        // The part suffix goes before the extension, so base "d/rep" with part 3 gives
        // "d/rep__3.mat".
        std::string mat = callback_base + (ctx->in_compound ? "__" + std::to_string(part) : "") + ".mat";
        if (applet_page_mode(ctx) == AppletPageMode::plain) {
            write_applet_line(out, w.prefix,
                              "<param name=cgicallback value=\"" +
                                  applet_param_value(ctx->cgipath + "/detail, " + mat + ", b", true, w.prefix) + "\">",
                              w.suffix);
        } else {
            // The value joins a script call to fixed text, so the whole writeln statement is built
            // by hand instead of through write_applet_line. The prefix is passed only to make the
            // escaper treat the text as part of a script string.
            const std::string in_script = "document.writeln('";
            out->write("document.writeln('<param name=cgicallback value=\"' + setCgiCallBack_613() + '" +
                       applet_param_value(ctx->cgipath + "/detail61, " + mat + ", b", true, in_script) +
                       "\"' + '>')\n");
        }
    }
    return setChartTemplate(ctx, out);
}

// Must run in the same page mode as chart_codebase: the script case closes the SCRIPT element
// opened there. The alignment tag is closed last because it was opened before the applet.
int end_applet(OutputStream* out, RunContext* ctx) {
    switch (applet_page_mode(ctx)) {
    case AppletPageMode::signed_applet: set_javascript_chart_tailer(ctx, out); break;
    case AppletPageMode::plain: out->write("</applet>"); break;
    case AppletPageMode::script: out->write("document.writeln('</applet>');\n</SCRIPT>"); break;
    }
    return end_align(out, ctx);
}

int write_end_applet_footer(RunContext* ctx, OutputStream* out) {
    end_applet(out, ctx);
    html_page_footer(ctx, out);
    write_description(ctx, out);
    out->write("</HTML>\n");
    return 0;
}
