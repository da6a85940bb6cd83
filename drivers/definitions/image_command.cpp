// The chart engine's command-line head of the chart-image readers.
#include "definitions/image_command.h"

#include <string_view>

#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "definitions/reader_frame.h"
#include "render/number_format.h"

namespace {

// Pairs the start of a chart type with the template used for it; a longer type such as
// "barstacked" therefore still finds "bar".
struct TypeName {
    std::string_view prefix;
    const char* name;
};

constexpr TypeName kTypes3D[] = {{"bar", "default3D"}, {"box", "box3D"},   {"pie", "pie3D"},
                                 {"line", "line3D"},   {"stack", "stack3D"}, {"area", "area3D"},
                                 {"contour", "contour3D"}, {"xy", "xy3D"}};
// Differs from the 3D table in its kinds too: "map" exists only here and "contour" only there, so
// either one falls back to the default in the other mode.
constexpr TypeName kTypes2D[] = {{"bar", "default2D"}, {"box", "box2D"},   {"pie", "pie2D"},
                                 {"line", "line2D"},   {"stack", "stack2D"}, {"area", "area2D"},
                                 {"xy", "xy2D"},       {"map", "map2D"}};

template <size_t N>
const char* type_name(std::string_view type, const TypeName (&table)[N]) {
    // The first matching entry wins. Null tells the caller to try another spelling or the default.
    for (const TypeName& t : table)
        if (type.starts_with(t.prefix)) return t.name;
    return nullptr;
}

}  // namespace

void image_chart_template(RunContext* ctx, std::string& folder, std::string& name) {
    const std::string& tmpl = ctx->chartemplate;
    folder = ctx->home + "/morvelta/chartemplate";
    if (!tmpl.empty()) {
        // An explicit template always wins over the chart type. "user/sales" gives the name
        // "sales" in the user's chart folder, the 5 being the length of "user/"; other names are
        // looked for in the shared folder.
        size_t user = tmpl.find("user/");
        if (user != std::string::npos) {
            name = tmpl.substr(user + 5);
            folder = ctx->home + "/morvelta/user/" + ctx->user + "/chart";
        } else {
            name = tmpl;
        }
        return;
    }
    const bool three_d = ctx->command_code == 15;
    auto pick = [three_d](std::string_view type) {
        return three_d ? type_name(type, kTypes3D) : type_name(type, kTypes2D);
    };
    const char* picked = pick(ctx->charttype);
    // A type that matches no prefix is tried once more as a catalogue key, and the text found
    // there is matched in the same way.
    if (!picked && !ctx->charttype.empty()) picked = pick(sqgetmsg(ctx, ctx->charttype.c_str()));
    name = picked ? picked : three_d ? "default3D" : "default2D";
}

std::string reader_image_base_path(RunContext* ctx, int part) {
    const std::string root = ctx->home + "/morvelta/";
    if (ctx->in_compound || ctx->in_frame) {
        // Parts of one compound or frame share the output name, so the part number keeps their
        // images apart: "sales" and part 2 give "sales__2".
        const std::string tail = ctx->output_name + "__" + std::to_string(part);
        return ctx->tmp_output ? root + "tmp/" + tail : root + "user/" + ctx->user + "/html/" + tail;
    }
    return ctx->tmp_output ? root + "tmp/" + ctx->output_name
                           : root + "user/" + ctx->user + "/chart/" + ctx->output_name;
}

std::string image_command_head(ReaderState& s) {
    RunContext* ctx = s.ctx;
    std::string folder, chart;
    image_chart_template(ctx, folder, chart);
    // Must run before the axis and header texts are built, since both use the strings it is given
    // to fill. A format already set in the context is kept.
    if (ctx->format.empty()) get_yformat_string(ctx->yformat, ctx->format, s.yformat_text, s.value_pattern);

    const bool axis_one = ctx->combo_chart == 1 || ctx->command_code == 15 || ctx->gen_image == 1;
    // The flag and the axis count stand side by side: flag 1 with 2 axes starts the text with
    // ";12,".
    const std::string axis = std::string(axis_one ? ";1" : ";0") + std::to_string(s.axis_count) + "," +
                             s.yformat_text + ",-,-,-";
    std::string header = "#+#+" + s.value_pattern + "#+#+" + ctx->format + "#+#+";
    if (ctx->hinside == 1 && !ctx->title.empty()) header = ctx->title + header;
    std::string parameter_file;
    // Stays empty without a parameter file, so the command gets only a blank there and not an
    // empty quoted word.
    if (!ctx->pmfile.empty() && ctx->pmfile != "none")
        parameter_file = shell_double_quoted(ctx->dochome + "/morvelta/chartemplate/" + ctx->pmfile);

    std::string head = ctx->javapath + " -" + ctx->java_cp_option + " " + shell_double_quoted(ctx->classpath) + " " +
                       (ctx->command_code == 15 ? "vexorbl.ChartLib.ChartEngine" : "vexorbl.Chart2DLib.Chart2DEng") +
                       "  ";
    // The words are positional, so their order must stay: folder, template, image path, header,
    // then "--". Each is quoted because names and titles may hold blanks.
    for (const std::string& word : {folder, chart, reader_image_base_path(ctx, s.part), header, std::string("--")})
        head += shell_double_quoted(word) + " ";
    head += parameter_file + " ";
    head += shell_double_quoted(axis) + " ";
    return head;
}
