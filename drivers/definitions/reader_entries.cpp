// Entry points of the forms (stored-procedure forms and report-parameter
// forms). Those this build lacks answer `not_built` through the normal error
// path; init_html_runtime is complete. Presentations call them for their
// "bldform=" and ".sp" items.
#include "core/param_form.h"
#include "core/run_context.h"
#include "definitions/reader_services.h"

void init_html_runtime(ParamFormRuntime* form) { *form = ParamFormRuntime{}; }

int process_procedure(RunContext* ctx, const std::string&, int, const std::string&, int) {
    return not_built(ctx, "process_procedure");
}
int parse_sp(RunContext* ctx, const std::string&, const std::string&, int) {
    return not_built(ctx, "parse_sp");
}
int build_html_runtime_form(RunContext* ctx, const std::string&, const std::string&, int, int) {
    return not_built(ctx, "build_html_runtime_form");
}
