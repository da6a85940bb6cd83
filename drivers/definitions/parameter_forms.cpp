// The report-parameter form: the plain page on which a user enters the run
// parameters of a parameterized definition, posted to the report-form CGI
// program, and the per-parameter controls it shares with the
// application-server template.
#include <cerrno>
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
#include "definitions/param_form_parts.h"
#include "definitions/param_forms.h"
#include "definitions/reader_services.h"
#include "render/delivery.h"
#include "render/html_writer.h"
#include "render/page_head.h"

namespace {

// The four select-list openings and the "If other" endings, by flag.
void write_list_option(OutputStream* out, const std::string& value, int quoted, bool first, const std::string& head) {
    std::string v = html_escape_text(value);
    // A quoted list puts single quotes into the posted value but not into the visible text: SMITH
    // is shown and 'SMITH' is posted.
    std::string attr = quoted ? "'" + v + "'" : v;
    // `head` opens the row, the label cell and the SELECT element, so it goes out once, together
    // with the preselected first value.
    if (first)
        out->write(head + "<OPTION SELECTED VALUE=\"" + attr + "\">" + v + "\n");
    else
        out->write("<OPTION VALUE=\"" + attr + "\">" + v + "\n");
}

// The fixed list split at `separator`, at most kFormListMax values; text
// beyond the last value is dropped.
std::vector<std::string> split_list(const std::string& list, const std::string& separator) {
    std::vector<std::string> values;
    size_t start = 0;
    while (values.size() < static_cast<size_t>(kFormListMax)) {
        // An empty separator makes the whole list one value. Without this test find would match at
        // `start` again and again, never advance, and fill the result with empty values up to the
        // limit.
        size_t at = separator.empty() ? std::string::npos : list.find(separator, start);
        values.push_back(list.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    return values;
}

}  // namespace

// The name is saved before the suffix is added. In a frame, "rep" with part 2 becomes "rep__2" for
// as long as the page is in use.
FormPage::FormPage(RunContext* ctx, int part) : ctx_(ctx), saved_name_(ctx->output_name) {
    if (ctx->in_frame) ctx->output_name += "__" + std::to_string(part);
}

// This also runs after close(), where it only restores the name once more. A change made to
// ctx->output_name while the object lives is therefore lost when it goes, and the context must
// outlive the page.
FormPage::~FormPage() { abandon(); }

int FormPage::open() {
    if (ctx_->in_compound) {
        // The compound page is only borrowed: own_ stays empty, so neither close() nor abandon()
        // touches that stream.
        out_ = ctx_->out_file.get();
        if (!out_) return set_error(ctx_, catalogue_text(ctx_, "SQ0738") + "\n");
        return 0;
    }
    if (open_htmlfile(ctx_, own_) != 0) return -1;
    out_ = own_.get();
    return 0;
}

int FormPage::close() {
    int rc = 0;
    if (own_) {
        // Cleared so that a value left by an earlier call is not taken for the close's own. If
        // check_error records nothing, the general SQ0831 text makes sure that -1 comes with an
        // error pending.
        errno = 0;
        if (own_->close() != 0) {
            check_error(ctx_);
            if (!ctx_->error_flag) set_error(ctx_, catalogue_text(ctx_, "SQ0831", {"close"}) + "\n");
            rc = -1;
        }
        own_.reset();
    }
    // Restored after a failed close too, so the caller need not undo the suffix.
    ctx_->output_name = saved_name_;
    return rc;
}

void FormPage::abandon() {
    own_.reset();
    out_ = nullptr;
    ctx_->output_name = saved_name_;
}

std::vector<FormControlUi> group_controls(const ParamFormRuntime& form, int* count) {
    std::vector<FormControlUi> records;
    *count = 0;
    if (form.parpos.empty()) return records;
    std::string joined;
    // Groups "a|1" and "b|2" become "a|1;b|2", which is read as two entries. Callers get one
    // numbering across all groups and cannot tell which group an entry came from.
    for (size_t g = 0; g < form.parpos.size(); ++g) joined += (g ? ";" : "") + form.parpos[g];
    get_html_ui_args(4, joined, records, count);
    return records;
}

int open_form_page(RunContext* ctx, ParamFormRuntime* form, FormPage& page) {
    // The length is tested here as well because build_parm_form with read_flag 0 uses a record
    // that this call did not read from a file.
    if (form->layout.size() >= kFormLayoutSize) {
        print_form_message(ctx, "SQ1417", {static_cast<long long>(kFormLayoutSize - 1)});
        free_html_runtime(form);
        return -1;
    }
    get_html_runtime_args(form, ctx);
    // The order matters: the layout text first goes into the record, then the record into the
    // context, from which the page's title, border, date and description are later taken.
    reset_pinput_with_html_runtime(ctx, form);
    // Layout 2 writes only the controls named in groups, so without groups the form would show no
    // parameters. Kind 0 lists them all in one table.
    if (form->layout_kind == 2 && form->parpos.empty()) form->layout_kind = 0;
    if (page.open() != 0) {
        out_error_msg(ctx);
        free_html_runtime(form);
        return -1;
    }
    return 0;
}

void write_form_description(RunContext* ctx, OutputStream* out) {
    std::string description = ctx->description;
    // write_description is given its text through the context, so the escaped copy stands there
    // only for the call. Left in place, it would be escaped again by the next form, turning
    // "&amp;" into "&amp;amp;".
    ctx->description = html_escape_text(description);
    write_description(ctx, out);
    ctx->description = std::move(description);
}

std::string descriptor_field(const std::vector<std::string>& fields, size_t number) {
    return number >= 1 && number <= fields.size() ? fields[number - 1] : std::string();
}

int descriptor_fields(RunContext* ctx, const std::string& descriptor, bool honour_quotes,
                      std::vector<std::string>& fields) {
    // The splitters take a writable buffer and return pointers to the fields, so they work on a
    // copy. The strings are assigned from those pointers before the copy is destroyed, and
    // `descriptor` stays whole for the message.
    std::string copy = descriptor;
    remove_semicolon(copy);
    // The one spare slot is what makes a descriptor with too many fields noticeable: the count can
    // then exceed the limit.
    std::vector<char*> items(kFormDescriptorFields + 1);
    int count = 0;
    if (honour_quotes)
        getargs3(copy.data(), &count, items.data(), kFormDescriptorFields + 1, '"');
    else
        setargs(copy.data(), &count, items.data(), kFormDescriptorFields + 1);
    if (count > kFormDescriptorFields) {
        print_form_message(ctx, "SQ1418", {static_cast<long long>(kFormDescriptorFields), descriptor});
        return -1;
    }
    fields.assign(items.begin(), items.begin() + count);
    return 0;
}

int descriptor_ui_type(const std::vector<std::string>& fields) {
    // The number doubles as the case in build_html_ui: four fields give type 4, twelve give type
    // 10.
    return std::min<int>(static_cast<int>(fields.size()), 10);
}

// A missing fourth field or one without a "." fails silently, since the callers then try another
// source or write a text field. On success ctx->sql holds the query and the field is cut to the
// table; on failure ctx->sql is unchanged.
int build_list_query(RunContext* ctx, std::vector<std::string>& fields) {
    if (fields.size() < 4) return -1;
    std::string query;
    int rc = build_sql(fields[3], query);
    if (rc == -2) print_form_message(ctx, "SQ1421", {fields[3]});
    if (rc != 0) return -1;
    ctx->sql = query;
    return 0;
}

int build_sql(std::string& field, std::string& out) {
    size_t dot = field.rfind('.');
    if (dot == std::string::npos) return -1;
    std::string owner, table, column;
    // Both parts are put into the statement as plain text, so the reference has to pass this check
    // first, before `field` is cut. "scott.emp.deptno" gives SELECT DISTINCT deptno FROM scott.emp
    // WHERE deptno is NOT NULL.
    if (!split_column_reference(field, owner, table, column)) return -2;
    std::string column_text = field.substr(dot + 1);
    field.resize(dot);
    out = "SELECT DISTINCT " + column_text + " FROM " + field + " WHERE " + column_text + " is NOT NULL";
    return 0;
}

int build_form_text(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                    int quoted, int row, int appsrv_flag, const FormControlUi* ui, AsCmd* as) {
    if (appsrv_flag) {
        if (!as) {
            print_form_message(ctx, "SQ1406");
            return -1;
        }
        return write_as_text(ctx, out, label, name, row, ui, as);
    }
    const std::string tr = row ? "<TR>" : "", end_tr = row ? "</TR>" : "";
    // `quoted` only adds the hint to the label; the quotes themselves have to be typed by the
    // user.
    out->write(tr + "<TH ALIGN=LEFT>" + html_escape_text(label) + (quoted ? " (Single Quote Required)" : "") +
               "</TH><TD><INPUT TYPE=\"text\" NAME=\"" + html_escape_text(name) + "\"></TD>" + end_tr + "\n");
    return 0;
}

int build_form_date(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name, int row,
                    int appsrv_flag, const FormControlUi* ui, AsCmd* as) {
    if (appsrv_flag) {
        if (!as) {
            print_form_message(ctx, "SQ1407");
            return -1;
        }
        return write_as_text(ctx, out, label, name, row, ui, as);
    }
    const std::string n = html_escape_text(name);
    out->write(std::string(row ? "<TR>" : "") + "<TH ALIGN=LEFT>" + html_escape_text(label) + " </TH><TD>\n");
    // The 7 is the number of parts that follow, named with the suffixes 1 to 7. In that order they
    // spell a quoted date: ', 5, -, MAR, -, 98 and ' make '5-MAR-98'. A part added or removed
    // changes this number and the later suffixes.
    out->write("<input type=hidden name=\"" + n + "\" value=\"subparam:7\">\n");
    out->write("<input type=hidden name=\"" + n + "1\" value=\"'\">\n");
    out->write("<select name=\"" + n + "2\">\n");
    out->write("<option value=\"1\"> 1st\n");
    out->write("<option value=\"2\"> 2rd\n");
    out->write("<option value=\"3\"> 3rd\n");
    for (int day = 4; day <= 31; ++day)
        out->write("<option value=\"" + std::to_string(day) + "\"> " + std::to_string(day) + "th\n");
    out->write("</select>\n");
    out->write("<input type=hidden name=\"" + n + "3\" value=\"-\">\n");
    out->write("<select name=\"" + n + "4\">\n");
    static const char* const kMonths[][2] = {{"JAN", "Jan"}, {"FEB", "Feb"}, {"MAR", "Mar"}, {"APR", "Apr"},
                                             {"MAY", "May"}, {"JUN", "June"}, {"JUL", "July"}, {"AUG", "Aug"},
                                             {"SEP", "Sep"}, {"OCT", "Oct"}, {"NOV", "Nov"}, {"DEC", "Dec"}};
    for (const auto& m : kMonths) out->write(std::string("<option value=") + m[0] + "> " + m[1] + "\n");
    out->write("</select>\n");
    out->write("<input type=hidden name=\"" + n + "5\" value=\"-\">\n");
    out->write("<select name=\"" + n + "6\">\n");
    // The posted value is the year less 1900, so 1980 is sent as 80. It has two digits only within
    // this range; 2000 would give 100.
    for (int year = 1980; year <= 1999; ++year)
        out->write("<option value=\"" + std::to_string(year - 1900) + "\"> " + std::to_string(year) + "\n");
    out->write("</select>\n");
    out->write("<input type=hidden name=\"" + n + "7\" value=\"'\">\n");
    out->write(row ? "</TD></TR>\n" : "</TD>\n");
    return 0;
}

int build_form_datalist(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                        const std::string& values, int quoted, int multiple, int other, const std::string& separator,
                        int row, int appsrv_flag, const FormControlUi* ui, AsCmd* as) {
    if (appsrv_flag) return write_as_datalist(ctx, out, label, name, values, multiple, other, row, ui, as);
    std::string list = remove_white(values);
    // Nothing has been written yet, so the caller's table is not left with a half-open row.
    if (list.empty()) return -1;
    std::vector<std::string> items = split_list(list, separator);
    const std::string head = std::string(row ? "<TR>" : "") + "<TH ALIGN=LEFT>" + html_escape_text(label) +
                             "</TH><TD><SELECT " + (multiple ? "MULTIPLE " : "") + "NAME=\"" +
                             html_escape_text(name) + "\">";
    for (size_t i = 0; i < items.size(); ++i) write_list_option(out, items[i], quoted, i == 0, head);
    // The text field has the same name as the list, so the browser posts the typed value under the
    // parameter's name alongside the selection.
    if (other)
        out->write(std::string("</SELECT><BR>If other, please specify:<BR>") +
                   (quoted ? "(Single Quote Required)<BR>" : "") + "<INPUT TYPE=\"text\" NAME=\"" +
                   html_escape_text(name) + "\"></TD>" + (row ? "</TR>" : "") + "\n");
    else
        out->write(row ? "</SELECT></TD></TR>\n" : "</SELECT></TD>\n");
    return 0;
}

// The type is the descriptor's field count, so each case relies on fields that type has and falls
// back to a plain text field when no list can be built. The fallbacks of types 1 to 5 write their
// own row tags whatever `row` says.
int build_html_ui(int ui_type, OutputStream* out, std::vector<std::string>& fields, RunContext* ctx, int row,
                  const FormControlUi* ui, AsCmd* as) {
    if (!out || fields.empty()) return -1;
    const std::string name = descriptor_field(fields, 1);
    const std::string label = descriptor_field(fields, 2);
    auto is_true = [&](size_t n) { return descriptor_field(fields, n) == "true"; };
    auto text_row = [&](const std::string& shown) {
        out->write("<TR><TH ALIGN=LEFT>" + html_escape_text(shown) + "</TH><TD><INPUT TYPE=\"text\" NAME=\"" +
                   html_escape_text(name) + "\"></TD></TR>\n");
        return 0;
    };
    auto select_list = [&](const std::string& query, int quoted, int multiple, int other) {
        // Label and name are escaped here for build_select_list, whereas the build_form_ functions
        // escape them themselves and must get the raw text. The last argument has the opposite
        // sense of `row`.
        build_select_list(ctx, out, query, html_escape_text(label), html_escape_text(name), quoted, multiple, other,
                          row ? 0 : 1);
        return 0;
    };
    // Field 6 needs no test of the type, because a missing field reads as "" and so as false.
    const int quoted = is_true(6) ? 1 : 0;
    const int multiple = ui_type >= 8 && is_true(8) ? 1 : 0;
    const int other = ui_type >= 9 && is_true(9) ? 1 : 0;
    switch (ui_type) {
    case 1:
        // The only field is the name, so the label is the name without its first character:
        // "&dept" is shown as "dept". The test for an empty name is needed because substr(1) on an
        // empty string throws.
        return text_row(name.empty() ? name : name.substr(1));
    case 2:
    case 3:
        return text_row(label);
    case 4:
        if (build_list_query(ctx, fields) == 0) return select_list(ctx->sql, 0, 0, 0);
        return text_row(label);
    case 5:
        // "true" in field 5 turns the list query off. It is tested first, so build_list_query then
        // neither cuts field 4 nor replaces ctx->sql.
        if (!is_true(5) && build_list_query(ctx, fields) == 0) return select_list(ctx->sql, 0, 0, 0);
        return text_row(label);
    case 6:
        if (!is_true(5) && build_list_query(ctx, fields) == 0) return select_list(ctx->sql, quoted, 0, 0);
        return build_form_text(ctx, out, label, name, quoted, row, 0, ui, as);
    case 7:
    case 8:
    case 9: {
        // The sources are tried in a fixed order: the list in field 7, the query from field 4, the
        // date control for type DATE, and last a text field.
        std::string list = remove_white(descriptor_field(fields, 7));
        if (!list.empty())
            return build_form_datalist(ctx, out, label, name, list, quoted, multiple, other, ",", row, 0, ui, as);
        if (!is_true(5) && build_list_query(ctx, fields) == 0)
            return select_list(ctx->sql, quoted, multiple, other);
        if (descriptor_field(fields, 3) == "DATE") return build_form_date(ctx, out, label, name, row, 0, ui, as);
        return build_form_text(ctx, out, label, name, quoted, row, 0, ui, as);
    }
    default: {
        std::string query = remove_white(descriptor_field(fields, 10));
        // A query that does not pass the check is treated as absent, so the parameter still gets a
        // control from field 7, field 4 or as text.
        if (always_validate_select(query.c_str()) != 0) query.clear();
        std::string list = remove_white(descriptor_field(fields, 7));
        if (!list.empty())
            return build_form_datalist(ctx, out, label, name, list, quoted, multiple, other, ",", row, 0, ui, as);
        if (query.empty()) {
            if (!is_true(5) && build_list_query(ctx, fields) == 0)
                return select_list(ctx->sql, quoted, multiple, other);
            return build_form_text(ctx, out, label, name, quoted, row, 0, ui, as);
        }
        // Reached only without a fixed list. The descriptor's own query takes precedence over one
        // built from field 4.
        ctx->sql = query;
        return select_list(ctx->sql, quoted, multiple, other);
    }
    }
}

int build_parm_form(RunContext* ctx, const std::string& def_name, const std::string& login, int part,
                    int read_flag) {
    if (def_name.empty()) {
        print_form_message(ctx, "SQ1401");
        return -1;
    }
    // A name is needed only for a page of the form's own; inside a compound page the output goes
    // to the enclosing one.
    if (!ctx->in_compound && ctx->output_name.empty()) {
        print_form_message(ctx, "SQ0291");
        return -1;
    }
    ctx->form_page_mode = 0;
    // With read_flag 0 the file is not read and hrunp must already hold the definition. On a
    // failed read the specific message has been printed before SQ1402 is added.
    if (read_flag && parse_def_for_html_runtime(ctx, std::make_unique<ParamFormRuntime>(), def_name, part, 0) != 0) {
        print_form_message(ctx, "SQ1402");
        return -1;
    }
    ctx->error_text.clear();
    ctx->error_flag = 0;
    ctx->command_code = 70;
    // The context keeps ownership. From the opened page on, each way out empties the record's
    // lists through free_html_runtime.
    ParamFormRuntime* form = ctx->hrunp.get();
    if (!form) {
        print_form_message(ctx, "SQ1403");
        return -1;
    }
    FormPage page(ctx, part);
    if (open_form_page(ctx, form, page) != 0) return -1;
    OutputStream* out = page.out();

    FormButtons buttons = read_form_buttons(ctx);
    out->write("<HTML>\n");
    // The function name must match the one in the link written by set_reset_button, and the form
    // name the FORM tag below.
    if (buttons.reset_is_image()) set_javascript_reset_function(ctx, out, "myform", "reset_form");
    html_page_header(ctx, out);
    if (!ctx->in_compound && ctx->repdate) get_time(ctx, out);
    std::string encoded;
    if (form->password_encoding) cookie_create(cookie_of(ctx), login, encoded);
    if (!ctx->title.empty()) html_report_title(ctx, out, 0, ctx->tcolor, ctx->title);
    out->write("\n<FORM NAME=\"myform\" METHOD=\"post\" ACTION=\"/cgi-bin/vexoerep\" TARGET=\"_blank\">\n");

    bool failed = false;
    if (form->layout_kind == 2) {
        out->write("<CENTER><TABLE>");
        set_vexoerep_login_section(ctx, out, form->password_encoding, encoded, def_name);
        out->write("</TABLE>\n\n");
        // Here the groups lead: each becomes a table, and each of its entries a cell with a table
        // of its own. A parameter that no group names does not appear.
        for (size_t g = 0; g < form->parpos.size() && !failed; ++g) {
            std::vector<FormControlUi> records;
            int count = 0;
            get_html_ui_args(4, form->parpos[g], records, &count);
            count = std::min(count, kFormParamPosMax);
            out->write("\n");
            html_table(out, ctx->taborder);
            for (int e = 0; e < count && !failed; ++e) {
                // A name without a descriptor is reported and skipped, and the rest of the group
                // is still written.
                int at = get_param_pos(form->params, records[e].name.c_str(), static_cast<int>(form->params.size()));
                if (at < 0) {
                    print_text("Error: get_param_pos failed\n");
                    continue;
                }
                std::vector<std::string> fields;
                if (descriptor_fields(ctx, form->params[at], false, fields) != 0) {
                    failed = true;
                    break;
                }
                out->write("\n<TD valign=TOP><TABLE>\n");
                build_html_ui(descriptor_ui_type(fields), out, fields, ctx, 0, &records[e], nullptr);
                out->write("</TABLE></TD>\n");
            }
            out->write("</TABLE>\n\n");
        }
    } else {
        int count = 0;
        // In the other layouts the descriptors lead: all appear in file order, and the groups only
        // supply settings, looked up by name.
        std::vector<FormControlUi> records = group_controls(*form, &count);
        out->write("<CENTER>\n");
        html_table(out, ctx->taborder);
        out->write("\n");
        set_vexoerep_login_section(ctx, out, form->password_encoding, encoded, def_name);
        // Kind 1 gives the login rows and each parameter a table of their own, so the shared one
        // ends here. For kind 0 it stays open until after the loop.
        if (form->layout_kind == 1) out->write("</TABLE>\n\n");
        for (const std::string& descriptor : form->params) {
            std::vector<std::string> fields;
            if (descriptor_fields(ctx, descriptor, false, fields) != 0) {
                failed = true;
                break;
            }
            if (form->layout_kind == 1) html_table(out, ctx->taborder);
            const FormControlUi* ui = nullptr;
            if (count > 0) {
                int at = get_param_ui(records, descriptor_field(fields, 1), count);
                if (at >= 0) ui = &records[at];
            }
            build_html_ui(descriptor_ui_type(fields), out, fields, ctx, 1, ui, nullptr);
            if (form->layout_kind == 1) out->write("</TABLE>\n\n");
        }
        if (form->layout_kind == 0 && !failed) out->write("</TABLE>\n");
    }
    if (failed) {
        // An owned page is dropped. Inside a compound page, what has been written so far stays in
        // the enclosing stream.
        page.abandon();
        free_html_runtime(form);
        return -1;
    }
    out->write("<TABLE>");
    set_submit_button(ctx, out, buttons.submit(), 1);
    set_reset_button(ctx, out, buttons.reset(), 1);
    out->write("</TABLE></CENTER></FORM>\n");
    write_form_description(ctx, out);
    out->write("\n</HTML>\n");
    // Emptied before the close, so a failed close needs no clean-up of its own. Another build with
    // read_flag 0 needs the record filled again.
    free_html_runtime(form);
    if (page.close() != 0) {
        out_error_msg(ctx);
        return -1;
    }
    // The announcement comes after the close, when the file is complete, and is made only for a
    // page that stands alone.
    if (!ctx->in_compound && !ctx->in_frame) sendfile(ctx);
    return 0;
}
