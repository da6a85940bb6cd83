// ParamFormRuntime: the parameter-form state of one definition.
#pragma once

#include <string>
#include <vector>

constexpr int kFormParamMax = 128;     // "param=" entries of one form
constexpr int kFormParamPosMax = 30;   // "parpos=" entries of one form

// What the command interpreter fills while a form is open (between "p-start"
// or "frm-start;" and its end); the form builders read it.
struct ParamFormRuntime {
    std::string def_name;               // definition the form belongs to
    std::vector<std::string> params;    // "param=" values, trimmed
    std::vector<std::string> parpos;    // "parpos=" values
    int parpos_length = 0;              // running length of the position texts
    std::string layout;                 // "playout="
    std::string template_name;          // page template
    std::string title;                  // "reptitle="
    int date_flag = 1;                  // "repdate="
    int border_flag = 1;                // "taborder="
    int description_flag = 0;           // "needesc="
    int password_encoding = 1;          // "enpwd="
};
