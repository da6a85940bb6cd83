// Entry points of the definition readers, presentations and forms. Those
// this build lacks answer `not_built` through the normal error path;
// save_parameter and init_html_runtime are complete.
#include "core/param_form.h"
#include "core/run_context.h"
#include "definitions/reader_services.h"

int save_parameter(RunContext* ctx, std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
    if (text.empty()) return 0;
    try {
        ctx->run_parameters = text;
    } catch (const std::bad_alloc&) {
        return set_error(ctx, "Error: VEXO-1690: Cannot allocate memory, Please exit\n");
    }
    return 0;
}

void init_html_runtime(ParamFormRuntime* form) { *form = ParamFormRuntime{}; }

int separateParameters(RunContext* ctx, const std::string&, const std::string&, std::string&) {
    return not_built(ctx, "separateParameters");
}
int process_substitution(RunContext* ctx) { return not_built(ctx, "process_substitution"); }
int process_tt_substitution(RunContext* ctx, std::string&) { return not_built(ctx, "process_tt_substitution"); }

int parse_car(RunContext* ctx, const std::vector<std::string>&, int, const std::string&) {
    return not_built(ctx, "parse_car");
}
int parse_car_img(RunContext* ctx, const std::vector<std::string>&, int, const std::string&) {
    return not_built(ctx, "parse_car_img");
}
int parse_par(RunContext* ctx, const std::vector<std::string>&, int, const std::string&, int) {
    return not_built(ctx, "parse_par");
}
int parse_img(RunContext* ctx, const std::string&, int) { return not_built(ctx, "parse_img"); }

int parsePresentationPar(RunContext* ctx, const char*, const std::string&, const std::vector<std::string>&,
                         const std::string&, const std::string&) {
    return not_built(ctx, "parsePresentationPar");
}
int process_compound(RunContext* ctx, const std::vector<std::string>&, const std::string&, const std::string&) {
    return not_built(ctx, "process_compound");
}
int process_frame(RunContext* ctx, const std::string&, const std::string&) {
    return not_built(ctx, "process_frame");
}
int set_frame_button(RunContext* ctx, const std::string&, int) { return not_built(ctx, "set_frame_button"); }

int process_procedure(RunContext* ctx, const std::string&, int, const std::string&, int) {
    return not_built(ctx, "process_procedure");
}
int parse_sp(RunContext* ctx, const std::string&, const std::string&, int) {
    return not_built(ctx, "parse_sp");
}
int build_html_runtime_form(RunContext* ctx, const std::string&, const std::string&, int, int) {
    return not_built(ctx, "build_html_runtime_form");
}
