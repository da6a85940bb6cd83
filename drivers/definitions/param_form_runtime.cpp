// The parameter-form runtime: the record's reset, its layout text, the
// control and button settings, the buttons and the reset script, reading a
// parameterized definition for a form, and the entry that builds a form.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/definition_checks.h"
#include "core/document_tree.h"
#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/param_forms.h"
#include "definitions/reader_services.h"

namespace {

// Lets FormFile close the definition on each early return of parse_def_for_html_runtime, so no
// error path there needs its own fclose.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FormFile = std::unique_ptr<std::FILE, FileCloser>;

constexpr int kLayoutFieldMax = 256;

// A settings field that begins with "null" counts as empty.
std::string ui_field(const std::vector<std::string>& fields, size_t i) {
    // An index past the end reads as empty, so callers can ask for fields a short entry lacks. The
    // test is on the beginning of the text: "null5" counts as empty just as "null" does.
    if (i >= fields.size() || fields[i].starts_with("null")) return {};
    return fields[i];
}

// Splits at every `sep`, keeping empty items ("" gives one empty item).
std::vector<std::string> split_all(const std::string& text, char sep) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        // Callers address the items by position, so empty ones must stay: "a;;b" gives "a", "" and
        // "b", and "a;" gives "a" and "". The loop ends after the piece that has no separator
        // behind it.
        size_t at = text.find(sep, start);
        items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return items;
}

// An entry also counts as empty when each of its fields does: "|null|" is empty, "|2|" is not.
bool entry_is_empty(const std::string& entry) {
    if (entry.empty() || entry == "null") return true;
    for (const auto& f : split_all(entry, '|'))
        if (!ui_field({f}, 0).empty()) return false;
    return true;
}

void fill_group_entry(FormControlUi& r, const std::vector<std::string>& f) {
    r.name = ui_field(f, 0);
    std::string kind = ui_field(f, 1);
    // Exactly one digit from 0 to 3 is taken as the kind. Other text, such as "12", becomes 255,
    // and an empty field keeps the kind the record got from its reset.
    if (kind == "0" || kind == "1" || kind == "2" || kind == "3")
        r.kind = kind[0] - '0';
    else if (!kind.empty())
        r.kind = 255;
    r.size = ui_field(f, 2);
    r.width = ui_field(f, 3);
    r.height = ui_field(f, 4);
    r.reserved = ui_field(f, 5);
    std::string position = ui_field(f, 6);
    r.label_position = position == "1" ? 1 : position == "2" ? 2 : position == "3" ? 3 : 0;
}

// Kind 4 marks the record as a filled button entry, which FormButtons::reset_is_image tests. The
// first field serves as both name and caption.
void fill_button_entry(FormControlUi& r, const std::vector<std::string>& f) {
    r.kind = 4;
    r.name = ui_field(f, 0);
    r.caption = ui_field(f, 0);
    r.image_flag = ui_field(f, 1) == "1" ? 1 : 0;
    r.image_source = ui_field(f, 2);
    // Only "0" changes the flag; an absent or different field keeps the reset value.
    // set_reset_button writes nothing for 0, while set_submit_button does not look at the flag.
    if (ui_field(f, 3) == "0") r.shown_flag = 0;
}

// The empty heading cell takes the place of a label, so the button stands in the column of the
// controls. No row tags are written, which lets the submit and reset buttons follow each other in
// one row.
void button_cell(OutputStream* out, int cell, const std::string& button) {
    if (cell) out->write("\n<TH></TH><TD>\n");
    out->write(button);
    if (cell) out->write("</TD>\n");
}

}  // namespace

bool read_form_line(std::FILE* file, std::string& line) {
    std::vector<char> buffer(kFormLineSize);
    // A blank line returns true with an empty `line`, so callers must go by the result and not by
    // the text to find the end of the file.
    if (!std::fgets(buffer.data(), static_cast<int>(buffer.size()), file)) return false;
    line.assign(buffer.data());
    remove_white_in_place(line);
    return true;
}

std::string frame_item_name(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    // The search for the "." starts behind the last slash, so a dot in a directory name does not
    // cut the path: "/a.b/rep.def" becomes "/a.b/rep". A name without a dot stays whole.
    return name.substr(0, name.find('.', slash == std::string::npos ? 0 : slash + 1));
}

void print_form_message(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args) {
    print_text(catalogue_text(ctx, key, args) + "\n");
}

void init_html_runtime(ParamFormRuntime* form) { *form = ParamFormRuntime{}; }

int free_html_runtime(ParamFormRuntime* form) {
    if (!form) return -1;
    // Only the lists are emptied. The record itself stays with its owner, the run context, and its
    // layout text, template and title are kept.
    form->params.clear();
    form->parpos.clear();
    form->parpos_length = 0;
    return 0;
}

int get_html_runtime_args(ParamFormRuntime* form, RunContext* /*ctx*/) {
    if (!form) return -1;
    // Without a layout text only the kind is set; flags and texts stay as the definition's own
    // lines left them.
    if (form->layout.empty()) {
        form->layout_kind = 0;
        return 0;
    }
    std::vector<std::string> f = split_all(form->layout, '|');
    if (f.size() > static_cast<size_t>(kLayoutFieldMax)) f.resize(kLayoutFieldMax);
    // Padding to seven makes f[0] to f[6] valid however short the text is. "2||1" has three
    // fields: it sets layout_kind to 2 and border_flag to 1, and the four padded fields keep their
    // settings.
    f.resize(7);
    auto flag = [](const std::string& v, int& out) {
        // Any filled field other than "1" switches the flag off; an empty one leaves it alone.
        if (!v.empty()) out = v == "1" ? 1 : 0;
    };
    if (!f[0].empty()) form->layout_kind = f[0] == "2" ? 2 : f[0] == "1" ? 1 : 0;
    if (!f[1].empty()) form->template_name = f[1];
    flag(f[2], form->border_flag);
    flag(f[3], form->date_flag);
    if (!f[4].empty()) form->title = f[4];
    flag(f[5], form->description_flag);
    if (!f[6].empty()) form->description = f[6];
    return 0;
}

int reset_pinput_with_html_runtime(RunContext* ctx, ParamFormRuntime* form) {
    // The three texts are optional, so an unset one must not be dereferenced and leaves the
    // context's text in place. The flags have no unset state and overwrite the context each time,
    // so the record has to hold the right values before this call.
    if (form->template_name) ctx->template_name = *form->template_name;
    if (form->description) ctx->description = *form->description;
    if (form->title) ctx->title = *form->title;
    ctx->taborder = form->border_flag;
    ctx->repdate = form->date_flag;
    ctx->needesc = form->description_flag;
    return 0;
}

int init_html_ui(FormControlUi* records, const std::string& empty, int count) {
    for (int i = 0; i < count; ++i) {
        records[i] = FormControlUi{};
        for (std::string* t : {&records[i].name, &records[i].size, &records[i].width, &records[i].height,
                               &records[i].reserved, &records[i].caption, &records[i].image_source})
            *t = empty;
    }
    return 0;
}

int get_html_ui_args(int kind, const std::string& text, std::vector<FormControlUi>& records, int* count) {
    records.clear();
    *count = 0;
    if (text.empty() || text == "null") return 0;
    std::vector<std::string> entries = split_all(text, ';');
    bool any = false;
    // A text such as ";null" holds nothing, and must give count 0 instead of two blank records:
    // the button functions and the form builder take a count of 0 as "no settings".
    for (const auto& e : entries) any = any || !entry_is_empty(e);
    if (!any) return 0;
    records.resize(entries.size());
    init_html_ui(records.data(), "", static_cast<int>(records.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        // An empty entry keeps its place with reset values, because button records are found by
        // position. For ";Clear" the count is 2: record 0 has no caption, so the submit button
        // gets its default text, and record 1 captions the reset button "Clear".
        if (entry_is_empty(entries[i])) continue;
        std::vector<std::string> f = split_all(entries[i], '|');
        if (kind == 3)
            fill_button_entry(records[i], f);
        else
            fill_group_entry(records[i], f);
    }
    *count = static_cast<int>(entries.size());
    return 0;
}

int get_param_pos(const std::vector<std::string>& descriptors, const char* name, int count) {
    if (!name) return -1;
    const char* amp = std::strchr(name, '&');
    // The key includes the "&" and drops what stands before it: "x&dept" looks for "&dept" and
    // finds the descriptor "&dept;Department". `count` is limited to the list's size, so a larger
    // one cannot read past the end.
    std::string_view key = amp ? amp : name;
    int n = std::min<int>(count, static_cast<int>(descriptors.size()));
    for (int i = 0; i < n; ++i)
        if (std::string_view(descriptors[i]).starts_with(key)) return i;
    return -1;
}

int get_param_ui(const std::vector<FormControlUi>& records, const std::string& name, int count) {
    int n = std::min<int>(count, static_cast<int>(records.size()));
    // The record's name may be longer than the one sought, and the first match in list order wins.
    for (int i = 0; i < n; ++i)
        if (records[i].name.starts_with(name)) return i;
    return -1;
}

FormButtons read_form_buttons(RunContext* ctx) {
    FormButtons b;
    // Kind 3 makes the fields read as button fields. An empty "submit=" text gives count 0, so
    // both accessors return null and the default buttons are written.
    get_html_ui_args(3, ctx->submit, b.records, &b.count);
    return b;
}

int set_submit_button(RunContext*, OutputStream* out, const FormControlUi* ui, int cell) {
    std::string button = "<INPUT TYPE=\"submit\" value=\"Submit\">\n";
    // An image needs both the flag and a source; with the flag alone the caption is used, and
    // without a caption the default text.
    if (ui && ui->image_flag == 1 && !ui->image_source.empty())
        button = "<INPUT TYPE=\"image\" name=\"submit\" src=\"" + html_escape_text(ui->image_source) + "\" border=0>\n";
    else if (ui && !ui->caption.empty())
        button = "<INPUT TYPE=\"submit\" value=\"" + html_escape_text(ui->caption) + "\">\n";
    button_cell(out, cell, button);
    return 0;
}

int set_reset_button(RunContext*, OutputStream* out, const FormControlUi* ui, int cell) {
    // A hidden reset button leaves out its cell as well.
    if (ui && ui->shown_flag == 0) return 0;
    std::string button = "<INPUT TYPE=\"reset\" value=\"Clear Form\">\n";
    // HTML has no image type for resetting, so the picture is a link that calls reset_form(). The
    // page must therefore define that function, which build_parm_form does when reset_is_image()
    // holds.
    if (ui && ui->image_flag == 1 && !ui->image_source.empty())
        button = "<a href=\"javascript:reset_form();\"><img src=\"" + html_escape_text(ui->image_source) +
                 "\" border=0 alt=\"reset\"></a>\n";
    else if (ui && !ui->caption.empty())
        button = "<INPUT TYPE=\"reset\" value=\"" + html_escape_text(ui->caption) + "\">\n";
    button_cell(out, cell, button);
    return 0;
}

// Both names go into the script as they stand, so they must be plain JavaScript identifiers;
// build_parm_form passes fixed ones.
int set_javascript_reset_function(RunContext* ctx, OutputStream* out, const std::string& form_name,
                                  const std::string& function_name) {
    const std::string& f = form_name;
    out->write("<HEAD>\n");
    out->write("<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=" + html_escape_text(ctx->charset) +
               "\">\n");
    out->write("<SCRIPT Language=\"JavaScript\">\n");
    out->write("function " + function_name + "()\n");
    out->write("{\n");
    out->write("   for (i=0; i < document." + f + ".elements.length; i++)\n");
    out->write("   {\n");
    // Buttons and hidden fields are passed over. The other controls get both assignments below
    // without a look at whether they are lists or check boxes.
    out->write("      if ( document." + f + ".elements[i].type != \"submit\"\n");
    out->write("           && document." + f + ".elements[i].type != \"reset\"\n");
    out->write("           && document." + f + ".elements[i].type != \"button\"\n");
    out->write("           && document." + f + ".elements[i].type != \"hidden\")\n");
    out->write("      {\n");
    out->write("           document." + f + ".elements[i].selectedIndex = 0;\n");
    out->write("           document." + f + ".elements[i].checked = false;\n");
    out->write("      }\n");
    out->write("   }\n");
    out->write("}\n");
    out->write("</SCRIPT>\n");
    out->write("</HEAD>\n");
    return 0;
}

int parse_def_for_html_runtime(RunContext* ctx, std::unique_ptr<ParamFormRuntime> form, const std::string& name,
                               int part, int appsrv_flag) {
    // Without a run context there is no catalogue to read from, so that case prints a fixed
    // English text.
    if (!ctx || !form) {
        print_text(std::string(ctx ? catalogue_text(ctx, "SQ1409")
                                   : "Error: VEXO-1409: Internal error (parse_def_for_html_runtime)") +
                   "\n");
        return -1;
    }
    init_command(ctx);
    ctx->error_text.clear();
    ctx->error_flag = 0;
    ctx->command_code = 70;
    ctx->form_page_mode = appsrv_flag;
    init_html_runtime(form.get());
    ParamFormRuntime* record = form.get();
    // The context takes ownership before anything is read, so after a failure hrunp holds a record
    // that may be partly filled. `record` stays valid because moving the pointer does not move the
    // object.
    ctx->hrunp = std::move(form);
    if (name.size() >= kFormNameSize) {
        print_form_message(ctx, "SQ1419", {static_cast<long long>(kFormNameSize - 1)});
        return -1;
    }
    record->def_name = name;

    std::string path;
    if (get_filepath(ctx, name, path) != 0 || check_def_file(ctx, path) != 0) {
        out_error_msg(ctx);
        return -1;
    }
    FormFile file(std::fopen(path.c_str(), "r"));
    if (!file) {
        print_form_message(ctx, "SQ1410");
        return -1;
    }
    std::string line;
    while (read_form_line(file.get(), line)) {
        std::string value(value_of(line));
        if (line.starts_with("param=")) {
            // The limit is tested before adding, so exactly kFormParamMax descriptors are accepted
            // and the next one ends the reading.
            if (record->params.size() >= static_cast<size_t>(kFormParamMax)) {
                print_form_message(ctx, "SQ1411", {static_cast<long long>(kFormParamMax)});
                return -1;
            }
            record->params.push_back(remove_white(value));
        } else if (line.starts_with("parpos=")) {
            if (record->parpos.size() >= static_cast<size_t>(kFormParamPosMax)) {
                print_form_message(ctx, "SQ1412", {static_cast<long long>(kFormParamPosMax)});
                return -1;
            }
            // group_controls joins the groups with ";" of its own, so one left at the end here
            // would produce an empty entry between two groups.
            remove_semicolon(value);
            // Each group counts its text plus 3, so a text of 10 characters adds 13.
            record->parpos_length += static_cast<int>(value.size()) + 3;
            record->parpos.push_back(value);
        } else if (line.starts_with("playout=")) {
            remove_semicolon(value);
            if (value.size() >= kFormLayoutSize) {
                print_form_message(ctx, "SQ1417", {static_cast<long long>(kFormLayoutSize - 1)});
                return -1;
            }
            record->layout = value;
        } else if (line.starts_with("para-end")) {
            // Reading stops here and later lines of the definition are not looked at. The frame
            // line and button belong to this exit only; a file that ends without "para-end"
            // returns 0 without them.
            if (ctx->in_frame) {
                std::string item = frame_item_name(name);
                print_text("framefile: " + item + " seq: " + std::to_string(part) + "\n");
                set_frame_button(ctx, item, part);
            }
            return 0;
        } else if (line.starts_with("template=")) {
            std::string v = remove_white(value);
            // An empty name or "none.html" selects the default template, but only if there is one
            // and the form is not inside a compound page. Otherwise the context keeps the template
            // it had.
            if (v.empty() || v == "none.html") {
                if (!ctx->default_template.empty() && !ctx->in_compound) ctx->template_name = ctx->default_template;
            } else {
                ctx->template_name = v;
            }
            // The record repeats what the context ended up with, because
            // reset_pinput_with_html_runtime copies it back when the page is opened. A template
            // named in the layout text replaces it in between and so wins over this line.
            record->template_name = ctx->template_name;
        } else if (line.starts_with("taborder=")) {
            ctx->taborder = value.starts_with("1") ? 1 : 0;
            record->border_flag = ctx->taborder;
        } else if (line.starts_with("repdate=")) {
            // Only a value beginning with "0" changes the setting; with others the record takes
            // over what the context already had.
            if (value.starts_with("0")) ctx->repdate = 0;
            record->date_flag = ctx->repdate;
        } else if (line.starts_with("enpwd=")) {
            // With this flag off, build_parm_form creates no encoded login, and the login section
            // is told so through the same flag.
            if (value == "0") record->password_encoding = 0;
        } else if (line.starts_with("rdesc")) {
            ctx->rdesc = remove_white(value);
        } else if (line.starts_with("rfolderid")) {
            ctx->rfolderid = remove_white(value);
        } else if (line.starts_with("description=")) {
            ctx->description = remove_white(value);
            record->description = ctx->description;
        } else if (line.starts_with("reptitle=")) {
            ctx->title = value;
            record->title = ctx->title;
        } else if (line.starts_with("needesc=")) {
            ctx->needesc = value.starts_with("1") ? 1 : 0;
            record->description_flag = ctx->needesc;
        } else if (line.starts_with("submit=")) {
            ctx->submit = value;
        }
    }
    return 0;
}

int build_html_runtime_form(RunContext* ctx, const std::string& form_text, const std::string& login, int part,
                            int read_flag) {
    std::vector<std::string> fields = split_all(form_text, '|');
    if (fields.size() > 10) fields.resize(10);
    // Padding to ten lets both builders' settings be addressed by position. Field 0 is the
    // definition name and must be filled; field 1 chooses the page: exactly "0" gives the plain
    // form, anything else, empty included, the application-server template.
    fields.resize(10);
    if (fields[0].empty()) {
        print_form_message(ctx, "SQ1413");
        return -1;
    }
    if (fields[1] == "0") {
        ctx->form_page_mode = 0;
        build_parm_form(ctx, fields[0], login, part, read_flag);
        return 0;
    }
    ctx->form_page_mode = 1;
    return build_appsrv_parm_form(ctx, fields, login, part, read_flag);
}
