#include "core/run_context.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/catalogue_text.h"
#include "core/cell_formats.h"
#include "core/cookie_cipher.h"
#include "core/message_catalogue.h"
#include "core/param_form.h"

RunContext* inputptr = nullptr;
volatile sig_atomic_t g_signal_caught = 0;

RunContext::RunContext() = default;
RunContext::~RunContext() = default;

int set_error(RunContext* ctx, std::string_view text) {
    ctx->error_text.assign(text.substr(0, textsize::error_text - 1));
    ctx->error_flag = 1;
    return -1;
}

int not_built(RunContext* ctx, std::string_view service) {
    return set_error(ctx, "Error: VEXO-9000: " + std::string(service) + " is not available in this build\n");
}

extern "C" void sigcatch(int signo) {
    g_signal_caught = signo;
}

namespace {

// Reserves a fixed buffer's observable size so that filling it never
// reallocates; the text starts empty.
void prepare(std::string& buffer, size_t size) {
    buffer.clear();
    buffer.reserve(size);
}

void print_text(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void clear_hash(HASHTAB& table) {
    for (auto& head : table.buckets) head.reset();
}

}  // namespace

int alloc_space(int argc, char** argv, RunContext* ctx) {
    // Fields filled here and by the configuration reader start empty.
    ctx->temptab_statements.clear();
    ctx->javareport_code.clear();
    ctx->page_setup.clear();
    ctx->chart_link_text.clear();
    ctx->csv_page_path.clear();
    ctx->summary_formats.clear();
    ctx->asurl.clear();
    ctx->cookie.reset();
    ctx->extra_formats = nullptr;
    ctx->iptunnel = 0;
    ctx->iptunnel_parms.clear();
    ctx->recorded_lines.clear();
    ctx->replay_path.clear();
    ctx->cube_data_separator = '@';
    for (auto& text : ctx->chart_texts) text.clear();
    ctx->msgctx.reset();
    ctx->login.clear();

    // Home directory: "VEXOHOME=<home>" alone (server form), or the first of
    // six or more arguments (batch form).
    if (argc == 2 && argv[1] && std::strncmp(argv[1], "VEXOHOME=", 9) == 0) {
        ctx->home = std::strchr(argv[1], '=') + 1;
    } else if (argc >= 6) {
        ctx->home = argv[1];
    } else {
        std::string msg = catalogue_text(ctx, "SQ0000", {static_cast<long long>(argc)});
        size_t nl = msg.find('\n');
        if (nl != std::string::npos) msg.resize(nl);
        print_text("\nVEXOSQL> " + msg + "(alloc_space)\n\nVEXOSQL> ");
        std::exit(1);
    }

    ctx->web_word = "vexorbl";
    ctx->doc_web_word = "vexorbl";
    ctx->cookie = std::make_unique<CookieContext>();

    prepare(ctx->def_path, textsize::def_path);
    prepare(ctx->ntier_name, textsize::ntier_name);
    prepare(ctx->template_name, textsize::template_name);
    prepare(ctx->ftemplate, textsize::ftemplate);
    prepare(ctx->startcol, textsize::startcol);
    prepare(ctx->sql, textsize::sql);
    prepare(ctx->startfun, textsize::startfun);
    prepare(ctx->startbrk, textsize::startbrk);
    prepare(ctx->substyle, textsize::substyle);
    prepare(ctx->numfmt, textsize::numfmt);
    prepare(ctx->datefmt, textsize::datefmt);
    prepare(ctx->slabel, textsize::slabel);
    prepare(ctx->rsuffix, textsize::rsuffix);
    prepare(ctx->rprefix, textsize::rprefix);
    for (std::string* s : {&ctx->tbfmt, &ctx->thfmt, &ctx->tdfmt, &ctx->sdfmt, &ctx->shfmt})
        prepare(*s, textsize::style);
    ctx->summary_formats.resize(kSummaryFormatCount);
    prepare(ctx->bgcond, textsize::bgcond);
    prepare(ctx->title, textsize::title);
    for (std::string* s : {&ctx->axis1, &ctx->axis2, &ctx->axis3}) prepare(*s, textsize::axis);
    prepare(ctx->user, textsize::user);
    prepare(ctx->file_owner, textsize::file_owner);
    prepare(ctx->db_user, textsize::db_user);
    prepare(ctx->output_name, textsize::output_name);
    for (std::string* s : {&ctx->hcolor, &ctx->allcolor, &ctx->scolor, &ctx->mcolor, &ctx->altcolor,
                           &ctx->tcolor})
        prepare(*s, textsize::color);
    prepare(ctx->framelist, textsize::framelist);
    prepare(ctx->dim, textsize::dim);
    prepare(ctx->dimparent, textsize::dimparent);
    prepare(ctx->meas, textsize::meas);
    prepare(ctx->hier, textsize::hier);
    prepare(ctx->appletsize, textsize::appletsize);
    prepare(ctx->tics, textsize::tics);
    prepare(ctx->datarange, textsize::datarange);
    prepare(ctx->charttype, textsize::charttype);
    prepare(ctx->format, textsize::format);
    prepare(ctx->chartcolor, textsize::chartcolor);
    prepare(ctx->mapfile, textsize::mapfile);
    prepare(ctx->chartemplate, textsize::chartemplate);
    prepare(ctx->pmfile, textsize::pmfile);
    ctx->run_parameters.clear();
    prepare(ctx->printing_only, textsize::printing_only);
    prepare(ctx->footer, textsize::footer);
    prepare(ctx->meascht, textsize::meascht);
    prepare(ctx->rdesc, textsize::rdesc);
    prepare(ctx->rfolderid, textsize::rfolderid);
    prepare(ctx->description, textsize::description);
    prepare(ctx->invar, textsize::invar);
    prepare(ctx->submit, textsize::submit);
    prepare(ctx->poplist, textsize::poplist);
    prepare(ctx->collen, textsize::collen);
    prepare(ctx->instruc, textsize::instruc);

    clear_hash(ctx->temp_tables);
    prepare(ctx->replay_path, textsize::replay_path);
    return argc;
}

int init_command(RunContext* ctx) {
    ctx->command_code = 0;
    ctx->origin_command_code = 0;
    if (!ctx->in_compound && !ctx->in_frame && !ctx->batch_mode) ctx->tmp_output = 0;
    ctx->repstyle = 0;
    ctx->substyle_kind = 0;
    ctx->show_zero_rows = 0;
    ctx->rows_per_page = 200;
    ctx->rows_per_page_given = 0;
    ctx->pagenum = 1;
    ctx->repdate = 1;
    ctx->taborder = 1;
    ctx->onebrkline = 1;
    ctx->onesumline = 1;
    ctx->rep_align = 0;
    ctx->detail = 1;
    ctx->hinside = 0;
    ctx->inline_ = 1;
    ctx->ntiers = 0;
    ctx->combo_chart = 0;
    ctx->group = 1;
    ctx->yformat = 0;
    ctx->labelsize = 3;
    ctx->needheader = 1;
    ctx->needesc = 0;
    ctx->out_type = 0;
    ctx->multipage = 1;
    ctx->widthadjust = 1;
    ctx->showpar = 0;
    ctx->csv_header_on = 1;
    ctx->office97 = 0;
    ctx->showtot = 1;
    ctx->appletype = 0;
    ctx->gen_image = 0;
    ctx->ntier_list_file.reset();
    ctx->ntier_name.clear();
    ctx->max_rows = 0;
    ctx->fetchmax = 0;
    ctx->cgicallback.clear();
    ctx->csv_file.reset();
    ctx->replay_name.clear();
    ctx->template_name.clear();
    ctx->ftemplate.clear();
    ctx->sql.clear();
    ctx->startcol.clear();
    ctx->startfun.clear();
    ctx->startbrk.clear();
    ctx->substyle.clear();
    ctx->numfmt.clear();
    ctx->datefmt.clear();
    ctx->slabel.clear();
    ctx->rprefix.clear();
    ctx->rsuffix.clear();
    for (std::string* s : {&ctx->tbfmt, &ctx->thfmt, &ctx->tdfmt, &ctx->shfmt, &ctx->sdfmt}) s->clear();
    ctx->extra_formats = nullptr;
    ctx->summary_formats.assign(kSummaryFormatCount, summary_format{});
    ctx->usefmt = 1;
    ctx->column_widths = nullptr;
    ctx->column_fonts = nullptr;
    ctx->bgcond.clear();
    ctx->title.clear();
    // A header colour from the configuration or an earlier "hcolor=" stays.
    if (ctx->hcolor.empty()) ctx->hcolor = "cccccc";
    ctx->allcolor.clear();
    ctx->mcolor = "cccccc";
    ctx->altcolor.clear();
    ctx->tcolor.clear();
    ctx->scolor = "cccccc";
    ctx->axis1.clear();
    ctx->axis2.clear();
    ctx->axis3.clear();
    ctx->axis4.clear();
    ctx->appletsize.clear();
    ctx->mapfile.clear();
    ctx->chartemplate.clear();
    ctx->charttype.clear();
    ctx->chartcolor.clear();
    ctx->datarange.clear();
    ctx->tics.clear();
    ctx->format.clear();
    ctx->footer.clear();
    ctx->pmfile.clear();
    ctx->printing_only.clear();
    ctx->description.clear();
    ctx->rdesc.clear();
    ctx->rfolderid.clear();
    ctx->run_parameters.clear();
    ctx->flabel.clear();
    ctx->xtab_formula_count = 0;
    ctx->nullzero = 0;
    ctx->dim.clear();
    ctx->dimsql.clear();
    ctx->dimparent.clear();
    ctx->meas.clear();
    ctx->hier.clear();
    ctx->dimfmt_given = 0;
    ctx->dimfmt_format.fill(-1);
    ctx->dimfmt_kind.fill(1);
    ctx->ptype = 1;
    ctx->invar.clear();
    ctx->submit.clear();
    ctx->poplist.clear();
    ctx->collen.clear();
    ctx->instruc.clear();
    ctx->csv_delimiter = ",";
    ctx->language_lines.clear();
    ctx->use_font_point = 0;
    ctx->form_page_mode = -1;
    ctx->hrunp.reset();
    ctx->sorting = 0;
    ctx->chart_link_text.clear();
    clear_hash(ctx->ntier_names);

    // Locale from the environment, but numbers are always read and written
    // with "." (the numeric category stays "C").
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

RunContext* free_space(RunContext* ctx) {
    // Streams first: each closes its file.
    ctx->image_script.reset();
    ctx->ntier_list_file.reset();
    ctx->out_file.reset();
    ctx->csv_file.reset();
    for (std::string* s :
         {&ctx->def_path, &ctx->ntier_name, &ctx->template_name, &ctx->ftemplate, &ctx->startcol, &ctx->sql,
          &ctx->startfun, &ctx->startbrk, &ctx->substyle, &ctx->numfmt, &ctx->datefmt, &ctx->slabel,
          &ctx->rsuffix, &ctx->rprefix, &ctx->tbfmt, &ctx->thfmt, &ctx->tdfmt, &ctx->sdfmt, &ctx->shfmt,
          &ctx->bgcond, &ctx->title, &ctx->axis1, &ctx->axis2, &ctx->axis3, &ctx->axis4, &ctx->user,
          &ctx->file_owner, &ctx->db_user, &ctx->output_name, &ctx->hcolor, &ctx->allcolor, &ctx->scolor,
          &ctx->mcolor, &ctx->altcolor, &ctx->tcolor, &ctx->framelist, &ctx->dim, &ctx->dimparent, &ctx->meas,
          &ctx->hier, &ctx->appletsize, &ctx->tics, &ctx->datarange, &ctx->charttype, &ctx->format,
          &ctx->chartcolor, &ctx->mapfile, &ctx->chartemplate, &ctx->pmfile, &ctx->run_parameters,
          &ctx->printing_only, &ctx->footer, &ctx->meascht, &ctx->rdesc, &ctx->rfolderid, &ctx->description,
          &ctx->invar, &ctx->submit, &ctx->poplist, &ctx->collen, &ctx->instruc, &ctx->replay_path,
          &ctx->javareport_code, &ctx->page_setup, &ctx->chart_link_text, &ctx->csv_page_path, &ctx->asurl,
          &ctx->xls_path, &ctx->cgicallback, &ctx->dimsql, &ctx->flabel, &ctx->encoded_password,
          &ctx->encoded_login, &ctx->login}) {
        std::string().swap(*s);
    }
    ctx->summary_formats.clear();
    ctx->summary_formats.shrink_to_fit();
    ctx->iptunnel_parms.clear();
    ctx->temptab_statements.clear();
    for (auto& text : ctx->chart_texts) text.clear();
    ctx->recorded_lines.clear();
    ctx->recording = 0;
    ctx->hrunp.reset();
    ctx->cookie.reset();
    ctx->msgctx.reset();
    ctx->report_connection.reset();
    ctx->repository_connection.reset();
    clear_hash(ctx->ntier_names);
    clear_hash(ctx->temp_tables);
    return ctx;
}

void exit_free_partial(RunContext* ctx) {
    free_space(ctx);
    print_text("\nVEXOSQL> ");
    std::exit(1);
}
