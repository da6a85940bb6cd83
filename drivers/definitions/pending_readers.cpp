// Definition readers, presentations and forms that are not part of this
// build yet: each reports a numbered error through the normal error path.
// The small run-parameter operations the entry function and the command
// interpreter need (save_parameter, sub_macro, get_base_name) are complete.
#include <algorithm>

#include "core/pending_services.h"
#include "core/run_context.h"
#include "definitions/param_form.h"
#include "definitions/reader_services.h"

// One trailing ';' is removed from the caller's own string. If nothing is left, the run parameters
// already in the context stay as they are and the call still succeeds.
int save_parameter(RunContext* ctx, std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
    if (text.empty()) return 0;
    try {
        // The copy can run out of memory; that is turned into a numbered error so the exception
        // does not leave this function.
        ctx->run_parameters = text;
    } catch (const std::bad_alloc&) {
        return set_error(ctx, "Error: VEXO-1690: Cannot allocate memory, Please exit\n");
    }
    return 0;
}

// Replaces the user macros in place. For user o'x, "id='%CURR_USER%'" becomes "id='o''x'", while a
// bare %CURR_USER% outside quotes becomes o'x with its quote left single. The return value is 0 in
// every case.
int sub_macro(const std::string& user, std::string& text) {
    // Quoted forms first, so that the bare forms do not eat their inside.
    static const char* const quoted[] = {"'%CURR_USER%'", "'$CURR_USER$'", "'$curr_user$'"};
    static const char* const bare[] = {"%CURR_USER%", "$CURR_USER$", "$curr_user$"};
    // Inside quotes the name is a literal's text: each "'" in it is doubled.
    std::string doubled;
    for (char c : user) {
        if (c == '\'') doubled += '\'';
        doubled += c;
    }
    const std::string quoted_user = "'" + doubled + "'";
    auto replace_all = [&text](std::string_view macro, const std::string& by, const std::string& in_quotes) {
        size_t from = 0;
        for (size_t at; (at = text.find(macro, from)) != std::string::npos;) {
            // An odd number of single quotes before the macro means it stands inside a literal. A
            // doubled quote counts as two and so leaves the parity unchanged. The count is taken
            // afresh for each hit because earlier replacements may have added quotes.
            bool quoted = std::count(text.begin(), text.begin() + static_cast<long>(at), '\'') % 2 == 1;
            const std::string& with = quoted ? in_quotes : by;
            text.replace(at, macro.size(), with);
            // If the user name itself held the macro text, searching from the old position would
            // find it again and the loop would not end.
            from = at + with.size();  // never rescan the replacement
        }
    };
    // The quoted forms include their own quotes in the match, so the same fully quoted name is
    // passed for both cases and the parity test makes no difference.
    for (const char* m : quoted) replace_all(m, quoted_user, quoted_user);
    for (const char* m : bare) replace_all(m, user, doubled);
    return 0;
}

// Edits the caller's string and returns a reference to it. Text up to and including the first
// separator is cut, looking for a backslash, then '/', then ':'; a later kind is tried if the
// earlier ones are absent. So "a/b.rpt" becomes "b.rpt". Surrounding white space is then trimmed.
std::string& get_base_name(std::string& text) {
    size_t cut = text.find('\\');
    if (cut == std::string::npos) cut = text.find('/');
    if (cut == std::string::npos) cut = text.find(':');
    if (cut != std::string::npos) text.erase(0, cut + 1);
    const char* ws = " \t\r\n";
    size_t b = text.find_first_not_of(ws);
    // Text of nothing but white space has no first or last character to cut between, so it becomes
    // empty here before the trimming below.
    if (b == std::string::npos) {
        text.clear();
        return text;
    }
    size_t e = text.find_last_not_of(ws);
    text = text.substr(b, e - b + 1);
    return text;
}

// Assigning a freshly initialised value resets every field at once, so nothing from an earlier
// form carries over, and a field added to the struct later is covered too.
void init_html_runtime(ParamFormRuntime* form) { *form = ParamFormRuntime{}; }

// Like the other entries below that consist of a single pending_service call, this ignores its
// arguments, leaves output strings untouched and passes on the result of that call, with the
// service's name as the text to report.
int separateParameters(RunContext* ctx, const std::string&, const std::string&, std::string&) {
    return pending_service(ctx, "separateParameters");
}
int process_substitution(RunContext* ctx) { return pending_service(ctx, "process_substitution"); }
int process_tt_substitution(RunContext* ctx, std::string&) { return pending_service(ctx, "process_tt_substitution"); }

int parse_car(RunContext* ctx, const std::vector<std::string>&, int, const std::string&) {
    return pending_service(ctx, "parse_car");
}
int parse_car_img(RunContext* ctx, const std::vector<std::string>&, int, const std::string&) {
    return pending_service(ctx, "parse_car_img");
}
int parse_par(RunContext* ctx, const std::vector<std::string>&, int, const std::string&, int) {
    return pending_service(ctx, "parse_par");
}
int parse_img(RunContext* ctx, const std::string&, int) { return pending_service(ctx, "parse_img"); }
int get_ParCombo_File_List(RunContext* ctx, const std::string&, std::string*) {
    return pending_service(ctx, "get_ParCombo_File_List");
}
int get_Par_From_Par_File(RunContext* ctx, const std::string&, std::string*) {
    return pending_service(ctx, "get_Par_From_Par_File");
}

int parsePresentationPar(RunContext* ctx, const char*, const std::string&, const std::vector<std::string>&,
                         const std::string&, const std::string&) {
    return pending_service(ctx, "parsePresentationPar");
}
int process_compound(RunContext* ctx, const std::vector<std::string>&, const std::string&, const std::string&) {
    return pending_service(ctx, "process_compound");
}
int process_frame(RunContext* ctx, const std::string&, const std::string&) {
    return pending_service(ctx, "process_frame");
}
// The output gets the unchanged parameters before the error is reported, so the caller has a
// usable list. The context is returned either way; success cannot be told from the return value.
RunContext* buildCMRParamList(RunContext* ctx, const std::string&, const std::string& parameters,
                              std::string* out) {
    *out = parameters;
    pending_service(ctx, "buildCMRParamList");
    return ctx;
}
int set_frame_button(RunContext* ctx, const std::string&, int) { return pending_service(ctx, "set_frame_button"); }

int process_procedure(RunContext* ctx, const std::string&, int, const std::string&, int) {
    return pending_service(ctx, "process_procedure");
}
int parse_sp(RunContext* ctx, const std::string&, const std::string&, int) {
    return pending_service(ctx, "parse_sp");
}
int build_html_runtime_form(RunContext* ctx, const std::string&, const std::string&, int, int) {
    return pending_service(ctx, "build_html_runtime_form");
}
