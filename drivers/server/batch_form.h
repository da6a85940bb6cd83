// The batch form of the report server: argument layout, output-name
// stamping and the user taken from the definition argument.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The batch arguments after the home directory and the login.
struct BatchArguments {
    bool ok = false;           // false: unusable layout (SQ0315)
    std::string definition;    // quotes removed, split arguments joined by one blank
    std::string output;        // output name argument, unchanged
    std::string mode;          // mode letter argument
    bool has_mail = false;
    std::string mail_list;
    bool run_nothing = false;  // six arguments whose mail list holds ";"
};

// Lays out `args` (the program's arguments without the program name; at
// least five). A definition with blanks comes as one argument in double
// quotes, or split over several arguments of which the first begins and the
// last ends with a double quote; two (output, mode) or three (and the mail
// list) arguments must follow it.
BatchArguments batch_arguments(const std::vector<std::string>& args);

// The output name of a batch run: the argument cut at its last "." and at
// its first blank. With bit value 2 of `rpt_compatibility` the first of the
// markers "_$DATE$", "_$TIME$", "_$DATE_TIME$" cuts the name and "_" and the
// date (yyyymmdd), the time (hhmmss) or both ("yyyymmdd_hhmmss") follow;
// without the bit every name gets "__" and "mm-dd-yyyy". At most 127
// characters are kept.
std::string batch_output_name(std::string_view argument, int rpt_compatibility, const std::tm& now);

// The user named by a definition argument: a "<user>#~" prefix (removed from
// `definition`; `prefix_user` receives it), then the first path component
// of a relative path (after "img=" for image charts). Empty results mean
// "not named".
struct BatchUser {
    std::string prefix_user;
    std::string path_user;
};
BatchUser batch_definition_user(std::string& definition);
