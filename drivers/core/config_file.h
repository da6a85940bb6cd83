// Installation settings from morvelta/admin/orbelsql.cfg, and the two
// printers of the pending error text.
#pragma once

#include <string>
#include <vector>

struct RunContext;

// One keyword of the configuration file, in the order keys are tried: a key
// (upper-cased, blanks removed) is taken by the first keyword whose
// `prefix` it begins with.
struct ConfigKeyword {
    const char* keyword;
    const char* prefix;
};
const std::vector<ConfigKeyword>& config_keywords();

// The application-server CGI address used when ASURL is not configured.
extern const char* const kDefaultAsurl;

// Reads "<home>/morvelta/admin/orbelsql.cfg" into the run context. On a
// missing file, a missing required key or an unusable value it prints the
// numbered message between prompt lines and ends the process (status 1).
RunContext* init_param(RunContext* ctx);

// The reading step of init_param without ending the process: returns the
// empty text on success, else the catalogue text (without line feed) of
// the failure that init_param would print. Reads `path`.
std::string load_config_file(RunContext* ctx, const std::string& path);

// Prints the whole pending error text unchanged and flushes standard output.
RunContext* out_error_msg(RunContext* ctx);

// Cuts the pending error text at its first line feed (the cut stays), prints
// it followed by "(<name>)\n" and flushes standard output.
RunContext* output_error_msg(RunContext* ctx, const char* name);
