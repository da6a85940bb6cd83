// Pieces the report-parameter form and the application-server template
// share: descriptor fields, the list query, the page of a form and the
// template markers of the fixed lists and text fields.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/param_form.h"

struct RunContext;
class OutputStream;
struct AsCmd;

// Field `number` (counted from 1) of a descriptor; "" past its end.
std::string descriptor_field(const std::vector<std::string>& fields, size_t number);
// A copy of `descriptor` without one trailing ";" split at ";" (outside
// double-quoted stretches with `honour_quotes`). 0, or -1 after SQ1418 was
// printed for more than kFormDescriptorFields fields.
int descriptor_fields(RunContext* ctx, const std::string& descriptor, bool honour_quotes,
                      std::vector<std::string>& fields);
// The UI type: the field count, 10 for ten or more.
int descriptor_ui_type(const std::vector<std::string>& fields);
// The list query of field 4 into the run context's SQL text. 0, or -1 when
// none is built (SQ1421 printed for a table or column that is no identifier).
int build_list_query(RunContext* ctx, std::vector<std::string>& fields);

// The description under a form, written escaped.
void write_form_description(RunContext* ctx, OutputStream* out);

// The page a form is written to: the enclosing compound page, or the run's
// output page, which this object owns. Inside a frame presentation the
// output name carries "__" and the part number until the name is restored
// (by close, abandon or the destructor).
class FormPage {
public:
    FormPage(RunContext* ctx, int part);
    ~FormPage();
    FormPage(const FormPage&) = delete;
    FormPage& operator=(const FormPage&) = delete;
    // 0, or -1 with the error pending.
    int open();
    OutputStream* out() const { return out_; }
    // Closes an owned page and restores the name. 0, or -1 with the close's
    // error pending.
    int close();
    // Drops an owned page unannounced and restores the name.
    void abandon();

private:
    RunContext* ctx_;
    std::string saved_name_;
    std::unique_ptr<OutputStream> own_;
    OutputStream* out_ = nullptr;
};

// Reads the form's run-time settings into the run and opens its page. A
// layout of kFormLayoutSize bytes or more is SQ1417. 0, or -1 with the
// message printed and the form's run-time freed.
int open_form_page(RunContext* ctx, ParamFormRuntime* form, FormPage& page);

// The controls of all the form's "parpos=" groups in one list, for a form
// whose fields are placed by name; `count` is their number.
std::vector<FormControlUi> group_controls(const ParamFormRuntime& form, int* count);

// Template markers (definitions/appsrv_templates.cpp). Each refuses, with
// SQ1420 printed and -1, a marker whose text would hold "-->".
int write_as_text(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name, int row,
                  const FormControlUi* ui, AsCmd* as);
int write_as_datalist(RunContext* ctx, OutputStream* out, const std::string& label, const std::string& name,
                      const std::string& values, int multiple, int other, int row, const FormControlUi* ui,
                      AsCmd* as);
