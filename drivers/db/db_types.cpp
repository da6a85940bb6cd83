/*
 * Lets two configuration files replace dictionary queries for chosen database types.
 * set_lookup_flag marks which lookups apply to the connected type; the two lookup functions then
 * search the section for that type and put a SELECT into ctx->sql, or print a fixed list. When
 * they find nothing, ctx->sql keeps the query the caller put there.
 */
#include "db/db_types.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/select_guard.h"

namespace {

bool in_list(const std::array<int, kLookupTypeMax>& list, int count, int code) {
    for (int i = 0; i < count && i < kLookupTypeMax; ++i)
        if (list[i] == code) return true;
    return false;
}

// Letters, digits, "_", "$", "#".
bool is_identifier(const std::string& s) {
    if (s.empty()) return false;
    // unsigned char matters here, because isalnum is undefined for negative values.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_' && c != '$' && c != '#') return false;
    return true;
}

// Lines of a lookup file, trimmed, without empty and comment lines.
std::vector<std::string> lookup_lines(const std::string& path) {
    std::vector<std::string> out;
    // A file that can't be opened yields no lines, which the callers treat like a file without a
    // match.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        remove_white_in_place(line);
        if (line.empty() || line[0] == '#') continue;
        out.push_back(line);
    }
    return out;
}

// True when a "DBTYPE=" section applies to the connected database.
bool section_active(RunContext* ctx, const std::string& line, const std::array<int, kLookupTypeMax>& list,
                    int count) {
    // Skips the 7 characters of "DBTYPE=", so the caller must have checked that prefix. Code 0
    // never makes a section active.
    int code = find_dbtype(line.c_str() + 7);
    return code != 0 && code == ctx->db_type_code && in_list(list, count, code);
}

}  // namespace

void set_lookup_flag(RunContext* ctx) {
    if (in_list(ctx->lookup_table_types, ctx->lookup_table_count, ctx->db_type_code)) ctx->table_lookup = 1;
    if (in_list(ctx->lookup_column_types, ctx->lookup_column_count, ctx->db_type_code)) ctx->column_lookup = 1;
}

LookupAnswer lookup_user_table(RunContext* ctx) {
    bool dbuser = false;
    bool active = false;
    for (const std::string& line : lookup_lines(ctx->home + "/morvelta/admin/table.cfg")) {
        if (starts_with_nocase(line, "DBTYPE=")) {
            if (active) return LookupAnswer::none;  // the active section ended
            active = section_active(ctx, line, ctx->lookup_table_types, ctx->lookup_table_count);
            continue;
        }
        // Handled before the active test, so a METHOD line counts wherever it stands and holds
        // until the next one.
        if (starts_with_nocase(line, "METHOD=")) {
            dbuser = equal_nocase(line.substr(7), "DBUSER");
            continue;
        }
        if (!active) continue;
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        std::string key = line.substr(0, semi);
        // The first matching line decides, so an "all" line placed above a user's own line hides
        // it.
        bool match = equal_nocase(key, "all") || equal_nocase(key, ctx->user) || (dbuser && equal_nocase(key, ctx->db_user));
        if (!match) continue;
        std::string value = line.substr(semi + 1);
        remove_semicolon(value);
        // A value that passes as a SELECT becomes the query; one that doesn't is taken as the
        // finished list and printed.
        if (validate_select(ctx, value.c_str()) == 0) {
            ctx->sql = value;
            return LookupAnswer::query_placed;
        }
        std::string reply = value + ";\n";
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        std::fflush(stdout);
        return LookupAnswer::answered;
    }
    return LookupAnswer::none;
}

bool lookup_column(RunContext* ctx, const std::string& owner, const std::string& table) {
    bool active = false;
    for (const std::string& line : lookup_lines(ctx->home + "/morvelta/admin/column.cfg")) {
        if (starts_with_nocase(line, "DBTYPE=")) {
            if (active) return false;
            active = section_active(ctx, line, ctx->lookup_column_types, ctx->lookup_column_count);
            continue;
        }
        if (!active || !starts_with_nocase(line, "all;")) continue;
        std::string value = line.substr(4);
        remove_semicolon(value);
        // The first "all" line settles the answer: if its value is refused, later lines are not
        // tried.
        if (validate_select(ctx, value.c_str()) != 0) return false;
        // Table and owner stand in the statement's text: identifiers only.
        if (!is_identifier(table) || !is_identifier(owner)) return false;
        // Both marks are 7 characters long. An identifier can't contain "%", so the inserted table
        // name never forms a new mark for the owner step.
        size_t at = value.find("%TABLE%");
        if (at != std::string::npos) value.replace(at, 7, table);
        at = value.find("%OWNER%");
        if (at != std::string::npos) value.replace(at, 7, owner);
        ctx->sql = value;
        return true;
    }
    return false;
}
