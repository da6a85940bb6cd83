/*
 * Maps a service name to the function that answers it and hands over just the part of the line
 * that function needs. run_db_command compares the name with its fixed list and tells its caller
 * by true or false whether the name was one of them; results of the called functions are not
 * passed on. The "temptab=" and "sql=" entry points prepare their statement text first, then pass
 * it to the code that runs it.
 */
#include "server/db_commands.h"

#include <string>

#include "core/run_context.h"
#include "core/text_utils.h"

#include "db/dictionary.h"
#include "db/plsql_block.h"
#include "db/saved_sql.h"
#include "definitions/reader_services.h"

namespace {

// The text from the given character on ("describe" takes its argument from
// the tenth character, "describe-sp" from the thirteenth).
std::string_view from(std::string_view line, size_t at) { return at < line.size() ? line.substr(at) : ""; }

}  // namespace

int temptab_command(RunContext* ctx, std::string_view value) {
    // Without "|~" find gives npos and the whole value is the statement; "select 1|~t1" leaves
    // "select 1". The name is taken from the uncut value.
    std::string statement(value.substr(0, value.find("|~")));
    std::string name;
    get_temptab_name(ctx, name, value);
    // The listed block codes substitute in every case, the others only when an "&" occurs. A
    // failed substitution returns before the table is created.
    switch (ctx->command_code) {
    case 18: case 102: case 37: case 38: case 86: case 55: case 51: case 52:
        if (process_tt_substitution(ctx, statement) < 0) return -1;
        break;
    default:
        if (statement.find('&') != std::string::npos && process_tt_substitution(ctx, statement) < 0) return -1;
        break;
    }
    return execute_temporary_table(ctx, statement.c_str(), statement.size(), name);
}

int sql_command(RunContext* ctx, std::string_view value) {
    std::string statement(value);
    sub_macro(ctx->user, statement);
    return get_data_value(ctx, statement);
}

bool run_db_command(RunContext* ctx, std::string_view line, const char* service) {
    // A null service becomes the empty text, which matches no branch and so gives false.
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
        if (line.starts_with("getcmrparlist="))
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
