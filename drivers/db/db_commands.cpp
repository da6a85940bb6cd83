/*
 * Maps a service name to its database command and cuts that command's argument out of the request
 * line. True means only that the service was known: the handlers' own results are dropped, and a
 * failure shows in what they print.
 */
#include "db/db_commands.h"

#include <string>

#include "db/dictionary.h"
#include "db/plsql_block.h"
#include "db/saved_sql.h"

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a line shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The text after the first "=" of a line.
std::string_view value_of(std::string_view line) {
    // Only the first "=" splits, so one inside a statement survives: "x=SELECT a FROM t WHERE b=1"
    // keeps "b=1".
    size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

// The text from the given character on ("describe" takes its argument from
// the tenth character, "describe-sp" from the thirteenth).
std::string_view from(std::string_view line, size_t at) { return at < line.size() ? line.substr(at) : ""; }

}  // namespace

bool run_db_command(RunContext* ctx, std::string_view line, const char* service) {
    const std::string_view s = service ? service : "";
    if (s == "process_tables") {
        process_tables(ctx);
    } else if (s == "process_procedures") {
        process_procedures(ctx);
    } else if (s == "process_column") {
        process_column(ctx, from(line, 9));
    } else if (s == "process_parameter") {
        process_parameter(ctx, from(line, 12));
    } else if (s == "get_join_list") {
        getjoin_command(ctx, value_of(line));
    } else if (s == "get_data_list") {
        // Two commands share this service, and only the start of the line tells them apart.
        if (starts_with(line, "getcmrparlist="))
            get_cmr_par_list(ctx, value_of(line));
        else
            get_data_list(ctx, value_of(line));
    } else if (s == "get_data_value") {
        sql_command(ctx, value_of(line));
    } else if (s == "write_sql") {
        write_sql(ctx, value_of(line));
    } else if (s == "read_sql") {
        read_sql(ctx, value_of(line));
    } else if (s == "getdbfun") {
        getdbfun(ctx);
    } else if (s == "getpagercfg") {
        getpagercfg(ctx);
    } else {
        return false;
    }
    return true;
}
