/*
 * Reports a failed statement to the user. Without an output name this is a catalogue message on
 * standard output; with one it is an HTML page in the temporary folder, followed by an htmlfile=
 * line with its link. The link is printed only after close() succeeds, so a page that cannot be
 * opened or closed gives message SQ1215 instead. Both ways end by clearing the error text.
 */
#include "render/sql_error_page.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/catalogue_text.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "db/report_connection.h"
#include "render/delivery.h"

namespace {

void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void sql_error(RunContext* ctx) {
    // With seterr set nothing is printed, and error_text and error_flag stay as they are.
    if (ctx->seterr) return;
    if (ctx->output_name.empty()) {
        print(catalogue_text(ctx, "SQ1216"));
    } else {
        ctx->error_flag = 1;
        std::unique_ptr<OutputStream> out;
        if (valid_name_component(ctx->output_name))
            out = OutputStream::open(ctx->dochome + "/morvelta/tmp/" + ctx->output_name + ".html", "w");
        if (!out) {
            print(catalogue_text(ctx, "SQ1215"));
        } else {
            // The statement and the database's text are shown as text, never as markup.
            out->write("<HTML>\n");
            // Bit 32 leaves out the statement; the database's message below is still shown.
            if (!(ctx->rpt_compatibility & 32)) {
                out->write("<H4 ALIGN=LEFT>SQL>" + html_escape_text(ctx->sql) + "</H4>\n");
                out->write("<P>  \n");
            }
            out->write("<H4 ALIGN=LEFT>" + html_escape_text(ctx->error_text) + "</H4>\n");
#ifndef VEXO_SYBASE
            int offset = ctx->report_connection ? ctx->report_connection->cursor.peo : 0;
            out->write("<H4 ALIGN=LEFT> Parse error at character offset " + std::to_string(offset) +
                       " in SQL statement.</H4>\n");
#endif
            out->write("</HTML>\n");
            if (out->close() != 0) {
                print(catalogue_text(ctx, "SQ1215"));
            } else {
                ctx->tmp_output = 1;
                std::string link;
                encode_cgipath(ctx, ctx->output_name + ".html", link);
                print("\nhtmlfile=" + link + "\n");
            }
        }
    }
    ctx->error_text.clear();
    // Batch mode keeps the flag, so the failure stays visible after this call.
    if (!ctx->batch_mode) ctx->error_flag = 0;
#ifdef VEXO_SYBASE
    if (ctx->report_connection && ctx->report_connection->connection)
        ct_cancel(ctx->report_connection->connection, nullptr, CS_CANCEL_ALL);
#endif
}
