// Application-server templates: the Step 1 page (the form, with every
// control as a comment marker the application server replaces) and the
// Step 2 file (one report marker naming the definition and mapping each
// form field to its run parameter), announced through ASURL.
//
// Marker texts are the application server's format and are written as the
// server reads them; a text that would end a marker early ("-->") is refused.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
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
#include "db/select_guard.h"
#include "definitions/param_form_parts.h"
#include "definitions/param_forms.h"
#include "definitions/reader_services.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/page_head.h"

namespace {

#ifdef VEXO_SYBASE
// The leading blank is part of the value. It becomes attributes1 of each command record built
// below, and so appears in the control markers and in the report marker.
constexpr const char* kAsDatabase = " RAW DB=Sybase";
#else
constexpr const char* kAsDatabase = " RAW DB=Oracle";
#endif

// Smallest number of item slots set aside when a comma list is split; longer lists get a larger
// array.
constexpr int kAsListRoom = 256;

bool holds_marker_end(std::string_view text) { return text.find("-->") != std::string_view::npos; }

// Refuses (SQ1420 printed, false) a text that would end a marker early.
bool marker_text_ok(RunContext* ctx, std::string_view text) {
    if (!holds_marker_end(text)) return true;
    print_form_message(ctx, "SQ1420", {text});
    return false;
}

// Parameter names carry a leading "&" that the server's field names do not: "&city" gives "city",
// and a name without it is returned unchanged.
std::string dname(const std::string& name) { return name.starts_with("&") ? name.substr(1) : name; }

// "<!-- KIND S A1 A2 DNAME=D TAIL -->\n", or nothing when a part holds "-->".
std::optional<std::string> as_marker(RunContext* ctx, AsCmd* as, const std::string& kind, const std::string& s,
                                     const std::string& name, const std::string& tail) {
    // The body is checked after it has been put together, so a marker end in the label-independent
    // parts, the name or the tail is caught in one place. The closing "-->" is added only
    // afterwards, since it would fail the same check.
    std::string body = kind + " " + s + " " + as->attributes1 + " " + as->attributes2 + " DNAME=" + dname(name) + tail;
    if (!marker_text_ok(ctx, body)) return std::nullopt;
    return "<!-- " + body + " -->\n";
}

// The cell of a marker with its label placed by the record.
void write_as_cell(OutputStream* out, const std::string& label, const FormControlUi* ui, int row,
                   const std::string& content) {
    // A nonzero row makes the cell a table row of its own. With 0 the caller has already opened
    // the surrounding row or cell.
    if (row) out->write("\n<TR>\n");
    const std::string cell = "<TD>\n" + content + "</TD>\n";
    // Without a control record the label is not written at all; only the cell is.
    if (!ui) {
        out->write(cell);
    } else {
        const std::string th = "<TH ALIGN=LEFT>" + html_escape_text(label) + "</TH>\n";
        // Position 1 puts the label after the control, 2 above it and 3 below it, the last two by
        // means of a small nested table. Other values put it in front.
        switch (ui->label_position) {
        case 1: out->write(cell + th); break;
        case 2: out->write("<TABLE>\n<TR>\n" + th + "</TR>\n<TR>\n" + cell + "</TR>\n</TABLE>\n"); break;
        case 3: out->write("<TABLE>\n<TR>\n" + cell + "</TR>\n<TR>\n" + th + "</TR>\n</TABLE>\n"); break;
        default: out->write(th + cell); break;
        }
    }
    if (row) out->write("</TR>\n\n");
}

// Tells the receiver of the form whether the dropdown takes several values. The field name is
// built from the bare name, so "&city" gives MULTI_city.
std::string multi_field(const std::string& name, int multiple) {
    return "<INPUT TYPE=hidden NAME=MULTI_" + html_escape_attr(dname(name)) + " VALUE=\"" +
           (multiple ? "true" : "false") + "\">\n";
}

// The marker of a list whose values (`s`: the SQL attribute) come from a
// fixed list or a query, chosen by the record's control kind.
int write_as_list(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                  const std::string& s, int multiple, int other, int row, const FormControlUi* ui, AsCmd* as,
                  bool query) {
    // No record counts as kind 0 and so ends in the dropdown branch. Kinds 1 and 2 give buttons,
    // and kind 3 gives a text field whose SQL attribute is NULL instead of the list in s.
    const int kind = ui ? ui->kind : 0;
    std::optional<std::string> marker;
    std::string content;
    if (kind == 1 || kind == 2) {
        // Checkboxes need both kind 2 and multiple choice; kind 2 with a single choice falls back
        // to radio buttons.
        const char* control = kind == 2 && multiple ? "AS_CHECKBOX" : "AS_RADIO";
        marker = as_marker(ctx, as, control, s, name, " ER=" + get_AS_ER_string(as, ui));
    } else if (kind == 3) {
        marker = as_marker(ctx, as, "AS_TEXT TYPE=text", "SQL=\"NULL\"", name,
                           query ? " PT=\"" + as->pt + "\"" : std::string());
    } else {
        std::string pt = get_AS_PT_string(as, ui, multiple);
        marker = as_marker(ctx, as, "AS_DROPDOWN", s, name, " PT=\"" + pt + "\"");
        // The hidden field goes in front of the marker, and only when the marker was accepted, so
        // a refused control writes nothing.
        if (marker) content = multi_field(name, multiple);
    }
    if (!marker) return -1;
    content += *marker;
    // The "other" entry is a second, free text marker under the same name. A kind 3 control is a
    // text field already and needs none.
    if (other && kind != 3) {
        std::optional<std::string> text = as_marker(ctx, as, "AS_TEXT TYPE=text", "SQL=\"NULL\"", name, "");
        if (!text) return -1;
        content += "\n" + *text;
    }
    write_as_cell(out, label, ui, row, content);
    return 0;
}

// The web path of the Step 2 file and its place on disk.
std::string step2_web_path(RunContext* ctx) {
    // Must name the same file as step2_path in build_appsrv_parm_form: one is the path given to
    // the server, the other the place where the file is written.
    return "/" + ctx->web_word + "/morvelta/user/" + ctx->user + "/form/" + ctx->output_name + ".htm";
}

// A definition name that names an existing template (".htm" or ".frm" from
// its first ".", case ignored).
bool names_template(const std::string& name) {
    // The extension counts from the first dot, not the last: "a.htm" is a template, while
    // "a.b.htm" is not, because ".b.htm" is compared. Only the start is compared, so ".html" also
    // matches.
    size_t dot = name.find('.');
    if (dot == std::string::npos) return false;
    std::string_view rest = std::string_view(name).substr(dot);
    return starts_with_nocase(rest, ".htm") || starts_with_nocase(rest, ".frm");
}

}  // namespace

int write_as_text(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name, int row,
                  const FormControlUi* ui, AsCmd* as) {
    // The SQL attribute is taken from SQLSTR, which the caller must have set; build_appsrv_html_ui
    // puts SQL="NULL" there before it asks for a text control.
    std::optional<std::string> marker = as_marker(ctx, as, "AS_TEXT TYPE=text", as->SQLSTR, name, "");
    if (!marker) return -1;
    write_as_cell(out, label, ui, row, *marker);
    return 0;
}

int write_as_datalist(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                      const std::string& values, int multiple, int other, int row, const FormControlUi* ui,
                      AsCmd* as) {
    if (!as) {
        print_form_message(ctx, "SQ1405");
        return -1;
    }
    // Overwrites SQLSTR with the list, which is then passed on as the marker's SQL attribute. An
    // empty list still gives a non-null result here, because only a null record is refused.
    if (!set_AS_SQL_comma_list(as, values)) {
        print_text("Error: VEXO-0084: invalid sql comma list(build_form_datalist)\n");
        return -1;
    }
    return write_as_list(ctx, out, label, name, as->SQLSTR, multiple, other, row, ui, as, false);
}

int build_appsrv_select_list(RunContext* ctx, OutputStream* out, const std::string& query, const std::string& label,
                             const std::string& name, int multiple, int other, int row, const FormControlUi* ui,
                             AsCmd* as) {
    if (!as) {
        print_form_message(ctx, "SQ1408");
        return -1;
    }
    std::string doubled;
    // The query is placed inside a double-quoted attribute, so its own double quotes have to be
    // escaped first.
    delimitSpecialChar(query, doubled, "\"", "\"");
    return write_as_list(ctx, out, label, name, "SQL=\"" + doubled + "\"", multiple, other, row, ui, as, true);
}

std::string get_AS_PT_string(AsCmd* as, const FormControlUi* ui, int multiple) {
    std::string pt = "WIDTH=200 HEIGHT=25";
    // The record's size is used only when width and height are both present; one alone leaves the
    // default of 200 by 25.
    if (ui && !ui->width.empty() && !ui->height.empty()) pt = "WIDTH=" + ui->width + " HEIGHT=" + ui->height;
    // A list with multiple choice never gets a size of "1"; it is raised to "2". Other sizes are
    // copied as they stand, and no SIZE is written when the record has none.
    if (ui && !ui->size.empty()) pt += " SIZE=" + (multiple && ui->size == "1" ? std::string("2") : ui->size);
    if (multiple) pt += " MULTIPLE";
    pt = remove_white(pt);
    if (as) as->pt = pt;
    return pt;
}

std::string get_AS_ER_string(AsCmd* as, const FormControlUi* ui) {
    std::string er = ui && !ui->width.empty() ? ui->width : "1";
    // Like get_AS_PT_string, this both returns the text and keeps it in the record; a null record
    // just skips the storing.
    if (as) as->er = er;
    return er;
}

int set_AS_SQL(AsCmd* as, const char* text) {
    if (!as || !text) return -1;
    as->SQLSTR.assign(text);
    return 0;
}

const char* set_AS_SQL_comma_list(AsCmd* as, const std::string& values) {
    if (!as) return nullptr;
    std::string text = values;
    // One trailing comma is dropped so that "A,B," does not end in an empty item. Only one is
    // removed.
    if (!text.empty() && text.back() == ',') text.pop_back();
    size_t commas = 0;
    for (char c : text) commas += c == ',';
    // A list with n commas has at most n + 1 items, and commas inside quotes only make the count
    // too high. 10 commas use the minimum of 256 slots, 256 commas give 258 and 300 give 302, so
    // the array always has room to spare.
    const size_t room = commas >= kAsListRoom ? commas + 2 : kAsListRoom;
    std::vector<char*> items(room);
    int count = 0;
    // The list is split in the local copy, which get_list3 receives as writable text, so the
    // caller's string is not touched.
    get_list3(text.data(), &count, items.data(), static_cast<int>(room), ',', '\'');
    std::string sql = "SQL=";
    for (int i = 0; i < count; ++i) {
        std::string value, doubled;
        undelimite(items[i], value, "'", '\'');
        delimitSpecialChar(value, doubled, "\"", "\"");
        if (i) sql += ",";
        // Each value is written twice, as a pair: the list A,B becomes SQL="A","A","B","B".
        sql += "\"" + doubled + "\",\"" + doubled + "\"";
    }
    as->SQLSTR = std::move(sql);
    // The pointer belongs to the record's string and holds only until SQLSTR is next changed, for
    // instance by set_AS_SQL.
    return as->SQLSTR.c_str();
}

int init_as_cmd(AsCmd* as) {
    *as = AsCmd{};
    as->SQLSTR.reserve(2048);
    as->ready = true;
    return 0;
}

int free_as_cmd(AsCmd* as) {
    *as = AsCmd{};
    return 0;
}

int send_AS_file(RunContext* ctx, int mode, const std::string& file_name, const std::string& session_id) {
    const std::string separator = ctx->asurl.find("ascgi") != std::string::npos ? "?" : "&";
    // Mode 1 announces an existing template by its name under the user folder. Other modes ignore
    // file_name and announce the Step 1 page, which ends in ".html"; the Step 2 file beside it has
    // the same base name but ends in ".htm".
    std::string path = mode == 1 ? "/" + ctx->web_word + "/morvelta/user/" + file_name
                                 : "/" + ctx->web_word + "/morvelta/user/" + ctx->user + "/form/" + ctx->output_name +
                                       ".html";
    std::string encoded = path_cookie(ctx, path);
    std::string reply = "\nhtmlfile=" + ctx->asurl + "?AS_TEMPLATE_EC=" + encoded;
    if (!session_id.empty()) reply += separator + "SM_SID=" + session_id;
    print_text(reply + "\n");
    return 0;
}

int fill_param_val(RunContext* ctx, const std::string& entry) {
    ParamFormRuntime* form = ctx->hrunp.get();
    size_t amp = entry.find('&');
    // An entry has the form definition&parameter, as in "sales.rpt&region". Without a definition
    // in front, or without any "&", there is nothing to load: the call succeeds and the
    // descriptors already in the form stay in use.
    if (!form || entry.starts_with("&") || amp == std::string::npos) return 0;
    const std::string def_name = entry.substr(0, amp);
    if (check_name_component(ctx, def_name) != 0) {
        output_error_msg(ctx, "fill_param_val");
        return -1;
    }
    const std::string path = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/rpt/" + def_name;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
    if (!file || check_name_component(ctx, ctx->user) != 0) {
        // An error that is already flagged is kept, since it tells more than the general SQ0209
        // with the path.
        if (!ctx->error_flag) set_error(ctx, catalogue_text(ctx, "SQ0209", {path}));
        output_error_msg(ctx, "fill_param_val");
        return -1;
    }
    // Cleared only once the file is open, so the earlier failures leave the previous descriptors
    // in place. From here on the form holds this definition's parameters alone, and positions
    // found before the call no longer apply.
    form->params.clear();
    std::string line;
    while (read_form_line(file.get(), line)) {
        if (!line.starts_with("param=")) continue;
        // Tested before each append, so the list never grows beyond kFormParamMax; one more
        // "param=" line makes the call fail.
        if (form->params.size() >= static_cast<size_t>(kFormParamMax)) {
            print_form_message(ctx, "SQ1411", {static_cast<long long>(kFormParamMax)});
            return -1;
        }
        form->params.push_back(remove_white(value_of(line)));
    }
    return 0;
}

std::string removeHttpath(const std::string& url) {
    size_t from;
    if (url.starts_with("https"))
        from = 8;
    else if (url.starts_with("http:"))
        from = 7;
    else
        return url;
    // Nothing follows the scheme, so there is no host to remove and the text goes back unchanged.
    if (from >= url.size()) return url;
    size_t slash = url.find('/', from);
    // Keeps everything from the first slash after the host, so a full address ending in /cgi/as
    // gives "/cgi/as". An address with a host but no path is returned whole.
    return slash == std::string::npos ? url : url.substr(slash);
}

int build_appsrv_html_ui(int ui_type, OutputStream* out, std::vector<std::string>& fields, RunContext* ctx, int row,
                         const FormControlUi* ui, AsCmd* as) {
    if (!out || fields.empty()) return -1;
    const std::string name = descriptor_field(fields, 1);
    const std::string label = descriptor_field(fields, 2);
    auto is_true = [&](size_t n) { return descriptor_field(fields, n) == "true"; };
    // Higher types have more descriptor fields, so each flag is read only from the type that
    // brings it: quoting from 6, multiple choice from 8 and the extra entry from 9. Lower types
    // count as having the flag off.
    const int quoted = ui_type >= 6 && is_true(6) ? 1 : 0;
    const int multiple = ui_type >= 8 && is_true(8) ? 1 : 0;
    const int other = ui_type >= 9 && is_true(9) ? 1 : 0;

    // The report marker's part: ";" prefix name "=" and the form field.
    std::string prefix;
    // A record name may carry its definition in front of the parameter. For "sales.rpt&region" and
    // the name "&region" the prefix is "sales.rpt". The search starts at 1 so that a leading "&"
    // is not taken for the divider.
    if (ui && ui->name.size() > 1) {
        size_t amp = ui->name.find('&', 1);
        if (amp != std::string::npos && ui->name.substr(amp) == name) prefix = ui->name.substr(0, amp);
    }
    std::string field = "$" + dname(name);
    if (quoted) field = "'" + field + "'";
    // Following the example, the part is ;sales.rpt&region=$region, or ='$region' at the end when
    // the value is to be quoted.
    const std::string part = ";" + prefix + name + "=" + field;
    if (!marker_text_ok(ctx, part)) return -1;
    // The parts collect here in the order in which the controls are written, and the caller closes
    // the marker. The record must not be null, as it is used without a test.
    as->report_marker += part;

    auto text_marker = [&](const std::string& shown) {
        set_AS_SQL(as, "SQL=\"NULL\"");
        return build_form_text(ctx, out, shown, name, quoted, row, 1, ui, as);
    };
    // Takes its query from ctx->sql, so it may run only after built() has succeeded or the text
    // has been assigned, as the last case does.
    auto query_marker = [&]() {
        return build_appsrv_select_list(ctx, out, ctx->sql, label, name, multiple, other, row, ui, as);
    };
    auto built = [&]() { return build_list_query(ctx, fields) == 0; };
    switch (ui_type) {
    case 1:
        return text_marker(name.empty() ? name : name.substr(1));
    case 2:
    case 3:
        return text_marker(label);
    case 4:
        return built() ? query_marker() : text_marker(label);
    case 5:
    case 6:
        // A "true" in field 5 rules out a query list, so the control becomes a text field without
        // build_list_query being called.
        if (is_true(5)) return text_marker(label);
        return built() ? query_marker() : text_marker(label);
    case 7:
    case 8:
    case 9: {
        // The sources are tried in a fixed order: the value list of field 7, then the built query
        // unless field 5 is "true", then a date control for type DATE, and at last a plain text
        // field.
        std::string list = remove_white(descriptor_field(fields, 7));
        if (!list.empty())
            return build_form_datalist(ctx, out, label, name, list, quoted, multiple, other, ",", row, 1, ui, as);
        if (!is_true(5) && built()) return query_marker();
        if (descriptor_field(fields, 3) == "DATE") {
            set_AS_SQL(as, "SQL=\"NULL\"");
            return build_form_date(ctx, out, label, name, row, 1, ui, as);
        }
        return text_marker(label);
    }
    default: {
        std::string query = remove_white(descriptor_field(fields, 10));
        // The definition's own query must pass the select check whatever the ONLY_SELECT setting.
        // One that fails is treated as absent, and the control falls back to the built query or a
        // text field.
        if (always_validate_select(query.c_str()) != 0) query.clear();
        std::string list = remove_white(descriptor_field(fields, 7));
        // A fixed list wins over the definition's query, even when that query is valid.
        if (!list.empty())
            return build_form_datalist(ctx, out, label, name, list, quoted, multiple, other, ",", row, 1, ui, as);
        if (query.empty()) {
            if (is_true(5)) return text_marker(label);
            return built() ? query_marker() : text_marker(label);
        }
        ctx->sql = query;
        return query_marker();
    }
    }
}

int build_appsrv_parm_form(RunContext* ctx, const std::vector<std::string>& form_fields, const std::string& login,
                           int part, int read_flag) {
    auto field = [&](size_t i) { return i < form_fields.size() ? form_fields[i] : std::string(); };
    const std::string def_name = field(0), owner = field(2), data_source = field(3);
    if (def_name.empty()) {
        print_form_message(ctx, "SQ1401");
        return -1;
    }
    // A name such as "a.htm" is an existing template: it is only announced, and no definition is
    // read and no page is built.
    if (names_template(def_name)) {
        std::string inside;
        if (!resolve_inside("/", def_name, inside)) {
            check_name_component(ctx, "..");
            out_error_msg(ctx);
            return -1;
        }
        send_AS_file(ctx, 1, def_name, owner);
        return 0;
    }
    if (!ctx->in_compound && ctx->output_name.empty()) {
        print_form_message(ctx, "SQ0291");
        return -1;
    }
    ctx->form_page_mode = 1;
    // With read_flag 0 the definition is not read again, and the form already held in ctx->hrunp
    // is used; a missing one is reported below as SQ1414.
    if (read_flag && parse_def_for_html_runtime(ctx, std::make_unique<ParamFormRuntime>(), def_name, part, 1) != 0)
        return -1;
    ctx->error_text.clear();
    ctx->error_flag = 0;
    ctx->command_code = 70;
    ParamFormRuntime* form = ctx->hrunp.get();
    if (!form) {
        print_form_message(ctx, "SQ1414");
        return -1;
    }
    AsCmd as;
    init_as_cmd(&as);
    std::string base = def_name;
    get_base_name(base);
    // The size includes room for one more character, so the longest name accepted is kFormNameSize
    // - 1, the number shown in the message.
    if (base.size() >= kFormNameSize) {
        print_form_message(ctx, "SQ1419", {static_cast<long long>(kFormNameSize - 1)});
        free_html_runtime(form);
        return -1;
    }
    form->base_name = base;
    const bool chart = base.find(".cht") != std::string::npos || base.find(".car") != std::string::npos;
    // The marker is left open on purpose: each control adds its ";name=field" part, and the
    // attributes and "-->" follow once all controls are written. ".cht" or ".car" anywhere in the
    // base name selects the chart form.
    as.report_marker = chart ? "<!-- AS_CHART NAME=" : std::string("<!-- AS_REPORT") + (ctx->repstyle == 1 ? " RT=CSV" : "") + " NAME=";
    if (!data_source.empty()) as.report_marker += owner + (chart ? "/Chart/Dynamic/" : "/Report/Dynamic/");
    as.report_marker += base;
    as.attributes1 = kAsDatabase;
    // A named data source is referred to by name. Without one the login itself travels in the
    // marker, in encoded form.
    if (!data_source.empty()) {
        as.attributes2 = "DS=" + data_source;
    } else {
        std::string encoded;
        cookie_create(cookie_of(ctx), login, encoded);
        as.attributes2 = "CS_EN=" + encoded;
    }
    // Checked before any page is opened. Later parts are checked one by one in
    // build_appsrv_html_ui, so together the checks cover the variable text of the report marker.
    if (!marker_text_ok(ctx, as.report_marker) || !marker_text_ok(ctx, as.attributes2)) {
        free_html_runtime(form);
        return -1;
    }
    FormPage page(ctx, part);
    if (open_form_page(ctx, form, page) != 0) return -1;
    OutputStream* out = page.out();
    // Common exit for failures after the page is open: the page is given up and both the form and
    // the command record are released. The form must not be used after it.
    auto fail = [&]() {
        page.abandon();
        free_html_runtime(form);
        free_as_cmd(&as);
        return -1;
    };
    const std::string step2_path =
        doc_root(ctx) + "/morvelta/user/" + ctx->user + "/form/" + ctx->output_name + ".htm";
    std::unique_ptr<OutputStream> step2;
    // User and output name both become parts of the path, so the file is opened only if each is a
    // plain name. Otherwise step2 stays null and SQ1415 is reported.
    if (valid_name_component(ctx->user) && valid_name_component(ctx->output_name)) {
        step2 = OutputStream::open(step2_path, "w");
        if (!step2 && create_dir(ctx) == 0) step2 = OutputStream::open(step2_path, "w");
    }
    if (!step2) {
        print_form_message(ctx, "SQ1415");
        return fail();
    }
    // For repstyle 1 and output types 4, 11 and 12 the Step 2 file holds the report marker alone,
    // without the HTML lines around it.
    const bool step2_page = !(ctx->repstyle == 1 || ctx->out_type == 4 || ctx->out_type == 11 || ctx->out_type == 12);

    FormButtons buttons = read_form_buttons(ctx);
    out->write("<HTML>\n");
    out->write("<!-- VexoOrbel Application Server EIS Template Step 1 -->\n");
    out->write("<!-- Report File Name: " + base + " -->\n");
    if (step2_page) {
        step2->write("<HTML>\n");
        step2->write("<!-- VexoOrbel Application Server EIS Template Step 2 -->\n");
        step2->write("<!-- Report File Name: " + base + " -->\n");
    }
    if (buttons.reset_is_image()) set_javascript_reset_function(ctx, out, "myform", "reset_form");
    html_page_header(ctx, out);
    if (!ctx->in_compound && ctx->repdate) get_time(ctx, out);
    if (!ctx->title.empty()) html_report_title(ctx, out, 0, ctx->tcolor, ctx->title);

    out->write("\n<FORM NAME=\"myform\" METHOD=\"get\" ACTION=\"" + html_escape_text(removeHttpath(ctx->asurl)) +
               "\" TARGET=\"_blank\">\n");
    // Carries the encoded path of the Step 2 file, so that submitting the Step 1 form leads the
    // server to it.
    out->write("<INPUT TYPE=hidden NAME=AS_TEMPLATE_EC VALUE=" + path_cookie(ctx, step2_web_path(ctx)) + ">\n");
    size_t gaspath = ctx->asurl.find("GASPATH");
    // The value starts at "GASPATH" when the address contains it; otherwise the whole address is
    // used.
    out->write("<INPUT TYPE=hidden NAME=GACTION VALUE=" +
               html_escape_attr(gaspath == std::string::npos ? ctx->asurl : ctx->asurl.substr(gaspath)) + ">\n");

    if (form->layout_kind == 2) {
        out->write("<CENTER>");
        // fill_param_val may replace the descriptors; the groups stay.
        const std::vector<std::string> groups = form->parpos;
        for (const std::string& group : groups) {
            std::vector<FormControlUi> records;
            int count = 0;
            get_html_ui_args(4, group, records, &count);
            // Limits the loop to kFormParamPosMax controls for a group, however many were parsed.
            count = std::min(count, kFormParamPosMax);
            out->write("\n");
            html_table(out, ctx->taborder);
            for (int e = 0; e < count; ++e) {
                if (fill_param_val(ctx, records[e].name) != 0) continue;
                // The position is looked up anew for each control, because fill_param_val may just
                // have loaded another definition's descriptors. A control that cannot be loaded or
                // found is left out and the page goes on.
                int at = get_param_pos(form->params, records[e].name.c_str(), static_cast<int>(form->params.size()));
                if (at < 0) {
                    print_text("Error: get_param_pos failed\n");
                    continue;
                }
                out->write("\n<TD valign=TOP><TABLE>\n");
                std::vector<std::string> fields;
                if (descriptor_fields(ctx, form->params[at], true, fields) != 0) return fail();
                // Fields 1 and 6, the name and the quoting flag, lose their double quotes here so
                // that comparisons with a bare name and with "true" work. Short descriptors may
                // lack field 6, hence the size test.
                for (size_t k : {size_t{1}, size_t{6}}) {
                    if (k >= fields.size()) continue;
                    std::string plain;
                    if (undelimite(fields[k].c_str(), plain, "\"", '"') != 0) {
                        print_text("Error when undelimiting.\n");
                        return fail();
                    }
                    fields[k] = plain;
                }
                build_appsrv_html_ui(descriptor_ui_type(fields), out, fields, ctx, 0, &records[e], &as);
                out->write("</TABLE></TD>\n");
            }
            out->write("</TABLE>\n\n");
        }
    } else {
        // Layout 0 puts all controls into one table, layout 1 gives each control its own. In both,
        // a control is written as a row of its own.
        int count = 0;
        std::vector<FormControlUi> records = group_controls(*form, &count);
        out->write("<CENTER>\n");
        if (form->layout_kind == 0) html_table(out, ctx->taborder);
        for (const std::string& descriptor : form->params) {
            std::vector<std::string> fields;
            if (descriptor_fields(ctx, descriptor, false, fields) != 0) return fail();
            if (form->layout_kind == 1) html_table(out, ctx->taborder);
            const FormControlUi* ui = nullptr;
            if (count > 0) {
                int at = get_param_ui(records, descriptor_field(fields, 1), count);
                // Without a matching record ui stays null, and the control gets the defaults: no
                // label for marker cells and a dropdown for lists.
                if (at >= 0) ui = &records[at];
            }
            build_appsrv_html_ui(descriptor_ui_type(fields), out, fields, ctx, 1, ui, &as);
            if (form->layout_kind == 1) out->write("</TABLE>\n\n");
        }
        if (form->layout_kind == 0) out->write("</TABLE>\n");
    }
    out->write("<TABLE>");
    set_submit_button(ctx, out, buttons.submit(), 1);
    set_reset_button(ctx, out, buttons.reset(), 1);
    out->write("</TABLE></CENTER></FORM>\n");
    write_form_description(ctx, out);
    html_page_footer(ctx, out);
    out->write("\n</HTML>\n");

    // Closes the marker opened before the controls were written. It must come after the last
    // control, since text added later would fall outside the comment.
    as.report_marker += " " + as.attributes1 + " " + as.attributes2 + " -->";
    step2->write("\n" + as.report_marker + "\n");
    if (step2_page) step2->write("\n</HTML>\n");
    // Cleared so that an old value is not taken for the reason of a failing close.
    errno = 0;
    if (step2->close() != 0) {
        check_error(ctx);
        out_error_msg(ctx);
        return fail();
    }
    if (page.close() != 0) {
        out_error_msg(ctx);
        return fail();
    }
    // Announced only after both files have closed without error, and not for a page that is part
    // of a compound or a frame.
    if (!ctx->in_compound && !ctx->in_frame) send_AS_file(ctx, 0, "", owner);
    free_html_runtime(form);
    free_as_cmd(&as);
    return 0;
}
