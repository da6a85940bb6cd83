// The stored-procedure form: reading a .sp definition (its own keyword
// table), the form page with one field per procedure argument, the field
// rows and the login rows.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/dictionary.h"
#include "db/select_guard.h"
#include "definitions/param_forms.h"
#include "definitions/reader_services.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/page_head.h"

namespace {

// Turns a .sp definition into an HTML form that asks for a procedure's arguments. parse_sp reads
// the file line by line and looks each line up in a prefix table, whose handlers store the values
// in the shared RunContext. At "p-end" it calls process_procedure, which splits the stored
// argument lists, then writes the login rows, one field per argument through write_form_list, and
// the buttons. The "p-start" handler creates the form runtime that process_procedure needs, so it
// has to run first. The page goes to a file of its own, or to the already open output when the
// form is part of a compound page.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

#ifdef VEXO_SYBASE
// The program the form is posted to is fixed when this file is compiled, so a build serves one of
// the two paths.
constexpr const char* kProcedureAction = "/cgi-bin/qprosybs";
#else
constexpr const char* kProcedureAction = "/cgi-bin/vexoproc";
#endif

// What one .sp reading carries besides the run context.
struct SpReading {
    RunContext* ctx;
    // Stays 1 unless the definition has "enpwd=0"; decides whether the form carries the caller's
    // login hidden or asks for user name and password.
    int login_carried = 1;
};

using SpHandler = void (*)(SpReading&, const std::string& value);

// Accepts a keyword and drops its value. Without a table entry, such a line would end the reading
// with SQ0283.
void sp_ignore(SpReading&, const std::string&) {}
// Replaces any earlier form runtime with a new one; process_procedure stops with an error when
// hrunp is null.
void sp_start(SpReading& r, const std::string&) {
    r.ctx->command_code = 63;
    r.ctx->hrunp = std::make_unique<ParamFormRuntime>();
}
void sp_invar(SpReading& r, const std::string& v) { r.ctx->invar = v; }
void sp_poplist(SpReading& r, const std::string& v) { r.ctx->poplist = v; }
void sp_ptype(SpReading& r, const std::string& v) {
    if (v == "2") r.ctx->ptype = 2;
}
void sp_submit(SpReading& r, const std::string& v) { r.ctx->submit = v; }
void sp_collen(SpReading& r, const std::string& v) { r.ctx->collen = v; }
// Only the exact value "0" switches the carried login off; any other value leaves the default.
void sp_enpwd(SpReading& r, const std::string& v) {
    if (v == "0") r.login_carried = 0;
}
// An empty value or "none.html" selects the default template, but only outside a compound page and
// when a default is set; otherwise template_name keeps what it had.
void sp_template(SpReading& r, const std::string& v) {
    RunContext* ctx = r.ctx;
    if (v.empty() || v == "none.html") {
        if (!ctx->default_template.empty() && !ctx->in_compound) ctx->template_name = ctx->default_template;
    } else {
        ctx->template_name = v;
    }
}
// Appends, as startcol and reptitle do, so a long value can be spread over several lines. invar,
// poplist and collen replace instead, and there the last line wins.
void sp_startqry(SpReading& r, const std::string& v) { r.ctx->sql += remove_white(v); }
void sp_startcol(SpReading& r, const std::string& v) { r.ctx->startcol += v; }
// An empty value keeps the colour already in the context, so a bare "hcolor=" changes nothing.
void sp_color(std::string& field, const std::string& v) {
    if (!v.empty()) field = v;
}
void sp_hcolor(SpReading& r, const std::string& v) { sp_color(r.ctx->hcolor, v); }
void sp_allcolor(SpReading& r, const std::string& v) { sp_color(r.ctx->allcolor, v); }
void sp_altcolor(SpReading& r, const std::string& v) { sp_color(r.ctx->altcolor, v); }
void sp_mcolor(SpReading& r, const std::string& v) { sp_color(r.ctx->mcolor, v); }
void sp_tcolor(SpReading& r, const std::string& v) { sp_color(r.ctx->tcolor, v); }
// Only a value beginning with "0" has an effect; no value turns the border back on once it is off.
void sp_taborder(SpReading& r, const std::string& v) {
    if (v.starts_with("0")) r.ctx->taborder = 0;
}
void sp_repdate(SpReading& r, const std::string& v) {
    if (v.starts_with("0")) r.ctx->repdate = 0;
}
void sp_reptitle(SpReading& r, const std::string& v) { r.ctx->title += v; }
void sp_rdesc(SpReading& r, const std::string& v) { r.ctx->rdesc = remove_white(v); }
void sp_rfolderid(SpReading& r, const std::string& v) { r.ctx->rfolderid = remove_white(v); }
void sp_description(SpReading& r, const std::string& v) { r.ctx->description = remove_white(v); }
void sp_needesc(SpReading& r, const std::string& v) {
    if (v.starts_with("1")) r.ctx->needesc = 1;
}

// The lines of a .sp definition, matched by prefix in this order ("p-end"
// is handled by the reading loop).
struct SpKeyword {
    const char* prefix;
    SpHandler handler;
};
// The first matching prefix wins, so a new keyword that begins with an existing one must be placed
// before it.
constexpr SpKeyword kSpKeywords[] = {
    {"p-start", sp_start},         {"invar=", sp_invar},       {"poplist=", sp_poplist},
    {"trigrep=", sp_ignore},       {"ptype=", sp_ptype},       {"submit=", sp_submit},
    {"collen=", sp_collen},        {"enpwd=", sp_enpwd},       {"template=", sp_template},
    {"vsn=", sp_ignore},           {"startqry=", sp_startqry}, {"startcol=", sp_startcol},
    {"hcolor=", sp_hcolor},        {"allcolor=", sp_allcolor}, {"altcolor=", sp_altcolor},
    {"mcolor=", sp_mcolor},        {"tcolor=", sp_tcolor},     {"taborder=", sp_taborder},
    {"repdate=", sp_repdate},      {"reptitle=", sp_reptitle}, {"rdesc", sp_rdesc},
    {"rfolderid", sp_rfolderid},   {"description=", sp_description},
    {"needesc=", sp_needesc},
};

// One of the four argument lists: one trailing ";" removed, split at ";",
// at most kProcedureListMax entries (text beyond them is not read).
std::vector<std::string> argument_list(std::string text) {
    remove_semicolon(text);
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        if (items.size() == static_cast<size_t>(kProcedureListMax)) break;
        size_t at = text.find(';', start);
        items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return items;
}

// Entry `i` of a list; a missing entry or "null" counts as empty.
std::string entry(const std::vector<std::string>& list, size_t i) {
    if (i >= list.size() || list[i] == "null") return {};
    return list[i];
}

// Restores the output name on every way out.
struct OutputNameGuard {
    RunContext* ctx;
    std::string saved;
    // Has to be constructed before the name is changed, since it saves the name as it is at that
    // moment.
    explicit OutputNameGuard(RunContext* c) : ctx(c), saved(c->output_name) {}
    ~OutputNameGuard() { ctx->output_name = saved; }
};

}  // namespace

// Writes one argument as a label and an input. A value list takes precedence over a size, and a
// size over a plain text field. With `cell` set the row tags are left out, because the caller
// places each field in a table cell of its own.
int write_form_list(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                    const std::string& size, const std::string& values, int cell) {
    const std::string tr = cell ? "" : "<TR>";
    const std::string end_tr = cell ? "" : "</TR>";
    const std::string l = html_escape_text(label), n = html_escape_text(name);
    // A nonzero result means the text is a list of values rather than a query: "A|B|C" becomes
    // three options with A selected. A zero result passes the text to build_select_list below.
    if (!values.empty() && always_validate_select(values.c_str()) != 0) {
        // A fixed list: the first value is pre-selected.
        std::vector<std::string> list = split_items(values, '|', kFormListMax);
        // Keeps list[0] valid when the split yields nothing; the select then has one empty option.
        if (list.empty()) list.emplace_back();
        std::string v = html_escape_text(list[0]);
        out->write(tr + "<TH ALIGN=LEFT>" + l + "</TH><TD><SELECT NAME=\"" + n + "\"><OPTION SELECTED VALUE=\"" + v +
                   "\">" + v + "\n");
        for (size_t i = 1; i < list.size(); ++i) {
            v = html_escape_text(list[i]);
            out->write("<OPTION VALUE=\"" + v + "\">" + v + "\n");
        }
        out->write("</SELECT></TD>" + end_tr + "\n");
        return 0;
    }
    if (!values.empty()) {
        // The label and name passed on here are already escaped.
        build_select_list(ctx, out, values, l, n, 0, 0, 0, cell);
        return 0;
    }
    if (!size.empty()) {
        // read_int reduces the size to a number, so the unquoted SIZE attribute never receives raw
        // text from the definition.
        out->write(tr + "<TH ALIGN=LEFT>" + l + "</TH><TD><INPUT TYPE=\"text\" NAME=\"" + n + "\" SIZE=" +
                   std::to_string(read_int(size)) + "></TD>" + end_tr + "\n");
        return 0;
    }
    out->write(tr + "<TH ALIGN=LEFT>" + l + "</TH><TD><INPUT TYPE=\"text\" NAME=\"" + n + "\"></TD>" + end_tr + "\n");
    return 0;
}

// Both branches leave a table row open, and the hidden procdef, ihome and loc cells complete and
// close it. When the login is carried, userid holds the encoded login and passwd is just the
// constant 1.
int set_vexoerep_login_section(RunContext* ctx, OutputStream* out, int login_carried, const std::string& encoded,
                               const std::string& def_name) {
    if (login_carried) {
        out->write("<TR><TD><INPUT TYPE=\"hidden\" NAME=\"userid\" value=\"" + html_escape_text(encoded) +
                   "\"></TD>\n");
        out->write("<TD><INPUT TYPE=\"hidden\" NAME=\"passwd\" value=\"1\"></TD>\n");
    } else {
        out->write("<TR><TH ALIGN=LEFT>User Name:</TH><TD><INPUT TYPE=\"text\" NAME=\"userid\"></TD></TR>\n");
        out->write("<TR><TH ALIGN=LEFT>Password: </TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\"></TD></TR>\n");
        out->write("<TR>");
    }
    out->write("<TD><INPUT TYPE=\"hidden\" NAME=\"procdef\" value=\"" +
               html_escape_text(def_name) + "\"></TD>\n");
    out->write("<TD><INPUT TYPE=\"hidden\" NAME=\"ihome\" value=\"" + html_escape_text(doc_root(ctx)) +
               "\"></TD>\n");
    out->write("<TD><INPUT TYPE=\"hidden\" NAME=\"loc\" value=\"" + html_escape_text(ctx->user) + "\"></TD></TR>\n");
    return 0;
}

// Expects a context filled by parse_sp. A nonzero return means failure, which parse_sp reports
// through out_error_msg.
int process_procedure(RunContext* ctx, const std::string& def_name, int login_carried, const std::string& login,
                      int part) {
    if (!ctx->in_compound && ctx->output_name.empty())
        return set_error(ctx, catalogue_text(ctx, "SQ0291") + "\n");
    OutputNameGuard name_guard(ctx);
    // Gives each frame item its own output: "out" with part 2 becomes "out__2". This must come
    // before open_htmlfile.
    if (ctx->in_frame) ctx->output_name += "__" + std::to_string(part);

    std::unique_ptr<OutputStream> own_page;
    OutputStream* page = nullptr;
    if (ctx->in_compound) {
        // The compound page's stream belongs to the context, so it is only borrowed here and never
        // closed by this function.
        page = ctx->out_file.get();
        if (!page) return set_error(ctx, catalogue_text(ctx, "SQ0738") + "\n");
    } else {
        if (open_htmlfile(ctx, own_page) != 0) return -1;
        page = own_page.get();
    }
    ParamFormRuntime* form = ctx->hrunp.get();
    if (!form) return set_error(ctx, "Error: VEXO-0291:Internal error: pinput->hrunp is NULL(process_procedure)\n");

    get_html_runtime_args(form, ctx);
    // Layout 2 writes fields only from its position groups; without any group the form would have
    // no fields, so it falls back to the single table.
    if (form->layout_kind == 2 && form->parpos.empty()) form->layout_kind = 0;
    FormButtons buttons = read_form_buttons(ctx);

    page->write("<HTML>\n");
    if (buttons.reset_is_image()) set_javascript_reset_function(ctx, page, "myform", "reset_form");
    html_page_header(ctx, page);
    if (!ctx->in_compound && ctx->repdate) get_time(ctx, page);

    std::vector<std::string> labels = argument_list(ctx->startcol);
    std::vector<std::string> names = argument_list(ctx->invar);
    std::vector<std::string> lists = argument_list(ctx->poplist);
    std::vector<std::string> sizes = argument_list(ctx->collen);
    // Each name needs a label, so these two counts must agree. The other two lists may be shorter,
    // as entry() supplies empty text: with names "dept;yr", poplist "null;2020|2021" and collen
    // "10", dept becomes a text field of size 10 and yr a select.
    if (labels.size() != names.size()) {
        set_error(ctx, catalogue_text(ctx, "SQ1400") + "\n");
        if (!ctx->in_compound) own_page->close();
        return -1;
    }

    std::string encoded;
    if (login_carried) cookie_create(cookie_of(ctx), login, encoded);
    if (!ctx->title.empty()) html_report_title(ctx, page, 0, ctx->tcolor, ctx->title);
    if (!ctx->instruc.empty())
        page->write("<CENTER><TABLE><TR><TD>\n" + html_escape_text(ctx->instruc) + "\n</TD></TR></TABLE></CENTER>\n");

    page->write(std::string("<FORM NAME=\"myform\" METHOD=\"post\" ACTION=\"") + kProcedureAction + "\">\n");
    if (form->layout_kind == 2) {
        page->write("<CENTER><TABLE>");
        set_vexoerep_login_section(ctx, page, login_carried, encoded, def_name);
        page->write("</TABLE>\n\n");
        // Each group becomes one table and each of its records one cell. An argument that no group
        // mentions gets no field.
        for (const std::string& group : form->parpos) {
            std::vector<FormControlUi> records;
            int count = 0;
            get_html_ui_args(4, group, records, &count);
            count = std::min(count, kFormParamPosMax);
            page->write("\n");
            html_table(page, ctx->taborder);
            for (int e = 0; e < count; ++e) {
                int at = get_param_pos(names, records[e].name.c_str(), static_cast<int>(names.size()));
                // A group entry that matches no argument is logged and skipped; the rest of the
                // form is still written.
                if (at < 0) {
                    print_text("Error: get_param_pos failed\n");
                    continue;
                }
                page->write("\n<TD valign=TOP><TABLE>\n");
                write_form_list(ctx, page, entry(labels, at), names[at], entry(sizes, at), entry(lists, at), 1);
                page->write("</TABLE></TD>\n");
            }
            page->write("</TABLE>\n\n");
        }
    } else {
        page->write("<CENTER>");
        html_table(page, ctx->taborder);
        set_vexoerep_login_section(ctx, page, login_carried, encoded, def_name);
        // Layout 1 closes the login table here and gives every field a table of its own. Layout 0
        // keeps login rows and fields in one table, closed after the loop.
        if (form->layout_kind == 1) page->write("</TABLE>\n\n");
        for (size_t i = 0; i < names.size(); ++i) {
            if (form->layout_kind == 1) html_table(page, ctx->taborder);
            write_form_list(ctx, page, entry(labels, i), names[i], entry(sizes, i), entry(lists, i), 0);
            if (form->layout_kind == 1) page->write("</TABLE>\n\n");
        }
        if (form->layout_kind == 0) page->write("</TABLE>\n");
    }
    page->write("<TABLE>");
    set_submit_button(ctx, page, buttons.submit(), 1);
    set_reset_button(ctx, page, buttons.reset(), 1);
    page->write("</TABLE></CENTER></FORM>\n");
    {
        // The description is the designer's text; it reaches the page escaped.
        std::string description = ctx->description;
        // write_description takes its text from the context, so the escaped copy is swapped in for
        // the call and the raw text put back afterwards.
        ctx->description = html_escape_text(description);
        write_description(ctx, page);
        ctx->description = description;
    }
    page->write("</HTML>\n");

    free_html_runtime(form);
    if (!ctx->in_compound) {
        // Cleared so that a value left by an earlier call is not mistaken for the cause of a
        // failed close.
        errno = 0;
        if (own_page->close() != 0) {
            check_error(ctx);
            // When check_error sets no error, SQ0831 is set so that the caller still has a message
            // to show.
            if (!ctx->error_flag) set_error(ctx, catalogue_text(ctx, "SQ0831", {"close"}) + "\n");
            return -1;
        }
    }
    // Restored by hand because the guard's destructor runs only on return, which is after
    // sendfile.
    ctx->output_name = name_guard.saved;
    if (!ctx->in_compound && !ctx->in_frame) sendfile(ctx);
    return 0;
}

// Fails when the file cannot be found or opened, or holds an unknown line. An error while writing
// the page is reported here and still returns 0.
int parse_sp(RunContext* ctx, const std::string& name, const std::string& login, int part) {
    std::string path;
    if (get_filepath(ctx, name, path) != 0) return -1;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) return set_error(ctx, catalogue_text(ctx, "SQ0265", {name}) + "\n");
    init_command(ctx);
    ctx->error_text.clear();
    ctx->error_flag = 0;
    std::string item;
    if (ctx->in_frame) item = frame_item_name(name);

    SpReading reading{ctx};
    bool first = true;
    std::string line;
    while (read_form_line(file.get(), line)) {
        if (first) ctx->rep_align = 0;
        first = false;
        if (line.empty()) continue;
        // The page is built as soon as this line is met, with the values gathered so far; lines
        // after it are not read.
        if (line.starts_with("p-end")) {
            if (ctx->in_frame) set_frame_button(ctx, item, part);
            if (!ctx->in_compound && !ctx->in_frame) part = 0;
            if (process_procedure(ctx, name, reading.login_carried, login, part) != 0) out_error_msg(ctx);
            return 0;
        }
        const SpKeyword* keyword = nullptr;
        for (const auto& k : kSpKeywords) {
            if (line.starts_with(k.prefix)) {
                keyword = &k;
                break;
            }
        }
        if (!keyword) return set_error(ctx, catalogue_text(ctx, "SQ0283", {line}) + "\n");
        keyword->handler(reading, std::string(value_of(line)));
        // Cuts the query at its last semicolon, dropping whatever follows: "exec p;" is stored as
        // "exec p".
        size_t semi = ctx->sql.rfind(';');
        if (semi != std::string::npos) ctx->sql.resize(semi);
    }
    return 0;
}
