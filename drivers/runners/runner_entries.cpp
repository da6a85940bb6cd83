// Runner entry points this build lacks: each answers `not_built` through the
// normal error path, so that no block end announces output that was never
// written.
#include "core/run_context.h"
#include "runners/runner_services.h"

int process_drill_chart(RunContext* ctx, int) { return not_built(ctx, "process_drill_chart"); }
int process_chart_list(RunContext* ctx, int) { return not_built(ctx, "process_chart_list"); }
int process_cube(RunContext* ctx, int) { return not_built(ctx, "process_cube"); }
