// Report server entry point: server form ("VEXOHOME=<home>") and batch form.
#include "core/run_context.h"

int main(int argc, char** argv) {
    static RunContext pinput;
    inputptr = &pinput;
    alloc_space(argc, argv, &pinput);
    return 0;
}
