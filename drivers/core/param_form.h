// ParamFormRuntime: the parameter-form state of one definition, and
// FormControlUi: the settings of one form control or button.
#pragma once

#include <optional>
#include <string>
#include <vector>

constexpr int kFormParamMax = 128;      // "param=" descriptors of one form
constexpr int kFormParamPosMax = 30;    // "parpos=" layout groups of one form
constexpr int kFormDescriptorFields = 20;  // fields of one descriptor
constexpr size_t kFormLayoutSize = 2048;   // layout text, terminator included
constexpr size_t kFormNameSize = 512;      // definition and base names, terminator included

// What decides how a parameter form looks: filled by the command
// interpreter between "p-start" or "frm-start;" and its end, or by
// parse_def_for_html_runtime from a definition; read by the form builders.
// The page template, description and title are references in the sense
// that an unset one (nullopt) leaves the run context's text alone when the
// record is copied into it (reset_pinput_with_html_runtime).
struct ParamFormRuntime {
    int layout_kind = 0;                       // 0 one table, 1 a table per field, 2 groups
    std::optional<std::string> template_name;  // page template
    int border_flag = 0;                       // border on the field tables
    int date_flag = 1;                         // report-date table on the page
    int description_flag = 1;                  // description under the form
    std::optional<std::string> description;
    std::optional<std::string> title;
    std::string base_name;                     // definition base name (templates)
    std::string layout;                        // the "playout=" value
    std::vector<std::string> params;           // "param=" descriptors in file order
    std::vector<std::string> parpos;           // "parpos=" layout groups in file order
    int parpos_length = 0;                     // room for joining the groups
    int password_encoding = 1;                 // login carried in the form (0: asked for)
    std::string def_name;                      // the definition file name as given
};

// One control of a layout group ("parpos=" entry) or one button
// ("submit=" entry).
struct FormControlUi {
    int kind = -1;            // 0 drop-down, 1 radio, 2 radio or check boxes, 3 text, 255 drop-down; 4 button
    std::string name;         // parameter name (optional prefix before its "&")
    std::string size;         // list size
    std::string width;        // drop-down width; ER of radio and check boxes
    std::string height;       // drop-down height
    std::string reserved;     // read, not used
    int label_position = 0;   // 0 before, 1 after, 2 above, 3 below
    std::string caption;      // button caption
    int image_flag = 0;       // 1: the button is an image
    std::string image_source; // image address
    int shown_flag = 1;       // 0 hides the (reset) button
};
