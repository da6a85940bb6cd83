#include "core/run_context.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/cookie_cipher.h"
#include "core/message_catalogue.h"
#include "db/report_connection.h"
#include "db/repository_connection.h"
#include "definitions/param_form.h"
#include "render/cell_styles.h"

RunContext* inputptr = nullptr;
volatile sig_atomic_t g_signal_caught = 0;

RunContext::RunContext() = default;
RunContext::~RunContext() = default;

int set_error(RunContext* ctx, std::string_view text) {
    ctx->error_text.assign(text.substr(0, textsize::error_text - 1));
    ctx->error_flag = 1;
    return -1;
}

extern "C" void sigcatch(int signo) {
    g_signal_caught = signo;
}

int alloc_space(int argc, char** /*argv*/, RunContext* /*ctx*/) {
    return argc;
}
