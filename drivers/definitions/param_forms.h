// Parameter forms: the stored-procedure form, the form runtime (layout,
// control and button settings, buttons, the reset script, reading a
// definition for a form), the report-parameter form and the
// application-server template. The entries the interpreter and the
// presentations call (parse_sp, process_procedure, init_html_runtime,
// build_html_runtime_form) are declared in definitions/reader_services.h.
//
// Every value that lands in a page (labels, names, values, captions, image
// sources, hidden values, instruction and description texts) is written
// HTML-escaped; the browser posts the same values back. The form builders
// print their failures on standard output themselves; the stored-procedure
// form keeps its failure in the error text for the caller.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/param_form.h"

struct RunContext;
class OutputStream;

// Lines of a definition file are read in pieces of at most this many bytes
// (a longer line continues as the next one).
constexpr size_t kFormLineSize = 98304;
// Values of a fixed list; text beyond the last one is dropped.
constexpr int kFormListMax = 1000;
// Entries of each of the four stored-procedure lists.
constexpr int kProcedureListMax = 256;

// The next line of `file` (at most kFormLineSize - 1 bytes, cut at its
// newline, trimmed) into `line`. False at the end of the file.
bool read_form_line(std::FILE* file, std::string& line);

// The list-page name of a form item in a frame presentation: the
// definition name up to the first "." of its file name.
std::string frame_item_name(const std::string& name);

// Prints the catalogue text of `key` filled with `args`, with a line feed.
void print_form_message(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {});

// --- the form runtime

// The layout text into the record: kind, template, border, date, title,
// description flag, description (fields separated by "|", at most 256 looked
// at; an empty field keeps the setting). An empty layout text sets kind 0.
// -1 for a null record, else 0.
int get_html_runtime_args(ParamFormRuntime* form, RunContext* ctx);
// Copies the record's page settings into the run context: template,
// description and title when the record has them; border, date and
// description flags always. Returns 0.
int reset_pinput_with_html_runtime(RunContext* ctx, ParamFormRuntime* form);
// Reads the parameterized definition `name` into `form`, which becomes the
// run context's hrunp (after the command reset). 0, or -1 after a printed
// message (1409, 1410, the definition check's text, or a record limit:
// 1411 descriptors, 1412 groups, 1417 layout text, 1419 name).
int parse_def_for_html_runtime(RunContext* ctx, std::unique_ptr<ParamFormRuntime> form, const std::string& name,
                               int part, int appsrv_flag);
// Frees descriptors and groups; the counts become 0. -1 for a null record.
int free_html_runtime(ParamFormRuntime* form);

// Sets `count` records to their reset values with `empty` in the texts.
int init_html_ui(FormControlUi* records, const std::string& empty, int count);
// Fills `records` from a group text (kind 4) or the button settings (kind 3):
// entries separated by ";", fields by "|"; `*count` is the number of entries
// (0 for "null", an empty text, or entries all empty or "null"). Returns 0.
int get_html_ui_args(int kind, const std::string& text, std::vector<FormControlUi>& records, int* count);
// Index of the first of `count` descriptors that begins with `name` from its
// first "&" on (the whole name without one); -1 when none or name is null.
int get_param_pos(const std::vector<std::string>& descriptors, const char* name, int count);
// Index of the first of `count` records whose name begins with `name`; -1.
int get_param_ui(const std::vector<FormControlUi>& records, const std::string& name, int count);

// The submit and reset buttons; `ui` may be null (the default button). With
// `cell` 1 each stands in a cell. Return 0.
int set_submit_button(RunContext* ctx, OutputStream* out, const FormControlUi* ui, int cell);
int set_reset_button(RunContext* ctx, OutputStream* out, const FormControlUi* ui, int cell);
// The page head with the script that empties the form's controls.
int set_javascript_reset_function(RunContext* ctx, OutputStream* out, const std::string& form_name,
                                  const std::string& function_name);

// The two button records of the run context's "submit=" text.
struct FormButtons {
    std::vector<FormControlUi> records;
    int count = 0;
    const FormControlUi* submit() const { return count >= 1 ? &records[0] : nullptr; }
    const FormControlUi* reset() const { return count >= 2 ? &records[1] : nullptr; }
    // The reset button is an image: the page needs the reset script.
    bool reset_is_image() const { return reset() && reset()->kind == 4 && reset()->image_flag == 1; }
};
FormButtons read_form_buttons(RunContext* ctx);

// --- the stored-procedure form

// One argument field; `cell` 1 leaves the row tags out. Returns 0.
int write_form_list(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                    const std::string& size, const std::string& values, int cell);
// The login rows: hidden encoded login or visible user-name and password
// fields, then the hidden procdef, ihome and loc fields. Returns 0.
int set_vexoerep_login_section(RunContext* ctx, OutputStream* out, int login_carried, const std::string& encoded,
                               const std::string& def_name);

// --- report-parameter forms

struct AsCmd;

// Writes the plain form of `def_name` (read from its file with read_flag 1,
// from hrunp with 0) and announces it. Failures are printed; 0 or -1.
int build_parm_form(RunContext* ctx, const std::string& def_name, const std::string& login, int part,
                    int read_flag);
// The control of one parameter by UI type (`fields` the descriptor's
// fields). -1 for a missing stream or descriptor (or a printed failure),
// else 0.
int build_html_ui(int ui_type, OutputStream* out, std::vector<std::string>& fields, RunContext* ctx, int row,
                  const FormControlUi* ui, AsCmd* as);
// "SELECT DISTINCT column FROM table WHERE column is NOT NULL" from
// "table.column" (split at the last "."; `field` is cut there). -1 without
// a "."; -2 (nothing built, `field` kept) when a part is no identifier.
int build_sql(std::string& field, std::string& out);
// A selection list from a fixed list. -1 when the list is empty after
// trimming (nothing written) or a marker cannot be written.
int build_form_datalist(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                        const std::string& values, int quoted, int multiple, int other, const std::string& separator,
                        int row, int appsrv_flag, const FormControlUi* ui, AsCmd* as);
int build_form_text(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                    int quoted, int row, int appsrv_flag, const FormControlUi* ui, AsCmd* as);
int build_form_date(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                    int row, int appsrv_flag, const FormControlUi* ui, AsCmd* as);

// --- application-server templates

// The texts of one template being written.
struct AsCmd {
    std::string SQLSTR;          // SQL attribute of the marker being written
    std::string attributes1;     // " RAW DB=..."
    std::string attributes2;     // "DS=..." or "CS_EN=..."
    std::string pt;              // PT attribute of the last drop-down marker
    std::string report_marker;   // the Step 2 marker, built while writing
    std::string er;              // ER attribute of the last radio or check-box marker
    bool ready = false;
};

int build_appsrv_parm_form(RunContext* ctx, const std::vector<std::string>& form_fields, const std::string& login,
                           int part, int read_flag);
int build_appsrv_html_ui(int ui_type, OutputStream* out, std::vector<std::string>& fields, RunContext* ctx, int row,
                         const FormControlUi* ui, AsCmd* as);
int build_appsrv_select_list(RunContext* ctx, OutputStream* out, const std::string& query, const std::string& label,
                             const std::string& name, int multiple, int other, int row, const FormControlUi* ui,
                             AsCmd* as);
std::string get_AS_PT_string(AsCmd* as, const FormControlUi* ui, int multiple);
std::string get_AS_ER_string(AsCmd* as, const FormControlUi* ui);
// SQLSTR becomes `text`. 0, or -1 for a null argument.
int set_AS_SQL(AsCmd* as, const char* text);
// SQLSTR becomes the list attribute of the comma-separated values: SQL= and
// each value twice in double quotes. The SQLSTR text, or null on failure.
const char* set_AS_SQL_comma_list(AsCmd* as, const std::string& values);
int init_as_cmd(AsCmd* as);
int free_as_cmd(AsCmd* as);
// Prints the "htmlfile=" announcement of a template through ASURL. Returns 0.
int send_AS_file(RunContext* ctx, int mode, const std::string& file_name, const std::string& session_id);
// Switches the descriptors to those of the definition named before the "&"
// of `entry` (a plain name in the user's rpt folder). 0, or -1 printed.
int fill_param_val(RunContext* ctx, const std::string& entry);
// The path part of an "http" or "https" URL; anything else whole.
std::string removeHttpath(const std::string& url);
