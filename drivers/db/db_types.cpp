#include "db/db_types.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/select_guard.h"

// The database kinds, tried in this order; the first match wins.
const DbTypeName kDbTypeNames[] = {
    {"ORACLE", 6},   {"DB2", 3},    {"INFORMIX", 8},  {"SYBASE", 6},       {"SQL SERVER", 10}, {"REDBRICK", 8},
    {"ADABAS", 6},   {"ACCESS", 6}, {"Excel", 5},     {"Text", 4},         {"RDB", 3},         {"AS400", 5},
    {"EDASQL", 6},   {"GUPTA", 5},  {"INGRES", 6},    {"INTERBASE", 9},    {"CROSSACCESS", 10}, {"TERADATA", 8},
    {"WATCOM", 6},   {"DDCS", 4},   {"MDI", 3},
};
const int kDbTypeCount = static_cast<int>(sizeof kDbTypeNames / sizeof kDbTypeNames[0]);

namespace {

bool same_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool starts_nocase(const std::string& text, const char* word) {
    size_t n = std::strlen(word);
    return text.size() >= n && same_nocase(text.substr(0, n), word);
}

bool in_list(const std::array<int, kLookupTypeMax>& list, int count, int code) {
    for (int i = 0; i < count && i < kLookupTypeMax; ++i)
        if (list[i] == code) return true;
    return false;
}

// Letters, digits, "_", "$", "#".
bool is_identifier(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '_' && c != '$' && c != '#') return false;
    return true;
}

// Lines of a lookup file, trimmed, without empty and comment lines.
std::vector<std::string> lookup_lines(const std::string& path) {
    std::vector<std::string> out;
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
    int code = find_dbtype(line.c_str() + 7);
    return code != 0 && code == ctx->db_type_code && in_list(list, count, code);
}

}  // namespace

int find_dbtype(const char* name) {
    if (!name) return 0;
    std::string n = name;
    for (int i = 0; i < kDbTypeCount; ++i) {
        const DbTypeName& t = kDbTypeNames[i];
        if (n.size() < static_cast<size_t>(t.letters)) continue;
        if (same_nocase(n.substr(0, static_cast<size_t>(t.letters)), std::string(t.name, static_cast<size_t>(t.letters))))
            return i + 1;
    }
    return 0;
}

int lookup_dbtype(RunContext* ctx, const char* names, int kind) {
    if (!names) return 0;
    std::string text = names;
    remove_semicolon(text);
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* items[kLookupTypeMax];
    int count = 0;
    setargs(buf.data(), &count, items, kLookupTypeMax);
    for (int i = 0; i < count && i < kLookupTypeMax; ++i) {
        if (ctx->lookup_table_count >= kLookupTypeMax || ctx->lookup_column_count >= kLookupTypeMax) break;
        int code = find_dbtype(items[i]);
        if (code == 0) continue;
        if (kind == 1) ctx->lookup_table_types[ctx->lookup_table_count++] = code;
        else if (kind == 2) ctx->lookup_column_types[ctx->lookup_column_count++] = code;
    }
    return 0;
}

void set_lookup_flag(RunContext* ctx) {
    if (in_list(ctx->lookup_table_types, ctx->lookup_table_count, ctx->db_type_code)) ctx->table_lookup = 1;
    if (in_list(ctx->lookup_column_types, ctx->lookup_column_count, ctx->db_type_code)) ctx->column_lookup = 1;
}

int process_content(RunContext* ctx, const char* value) {
    if (!value || ctx->mime_count >= kMimeTableMax) return -1;
    std::vector<char> buf(value, value + std::strlen(value));
    buf.push_back('\0');
    char* items[3];
    int count = 0;
    setargs(buf.data(), &count, items, 3);
    if (count < 2) return -1;
    ctx->mime_table[ctx->mime_count] = MimeEntry{items[0], items[1]};
    return 0;
}

LookupAnswer lookup_user_table(RunContext* ctx) {
    bool dbuser = false;
    bool active = false;
    for (const std::string& line : lookup_lines(ctx->home + "/morvelta/admin/table.cfg")) {
        if (starts_nocase(line, "DBTYPE=")) {
            if (active) return LookupAnswer::none;  // the active section ended
            active = section_active(ctx, line, ctx->lookup_table_types, ctx->lookup_table_count);
            continue;
        }
        if (starts_nocase(line, "METHOD=")) {
            dbuser = same_nocase(line.substr(7), "DBUSER");
            continue;
        }
        if (!active) continue;
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        std::string key = line.substr(0, semi);
        bool match = same_nocase(key, "all") || same_nocase(key, ctx->user) || (dbuser && same_nocase(key, ctx->db_user));
        if (!match) continue;
        std::string value = line.substr(semi + 1);
        remove_semicolon(value);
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
        if (starts_nocase(line, "DBTYPE=")) {
            if (active) return false;
            active = section_active(ctx, line, ctx->lookup_column_types, ctx->lookup_column_count);
            continue;
        }
        if (!active || !starts_nocase(line, "all;")) continue;
        std::string value = line.substr(4);
        remove_semicolon(value);
        if (validate_select(ctx, value.c_str()) != 0) return false;
        // Table and owner stand in the statement's text: identifiers only.
        if (!is_identifier(table) || !is_identifier(owner)) return false;
        size_t at = value.find("%TABLE%");
        if (at != std::string::npos) value.replace(at, 7, table);
        at = value.find("%OWNER%");
        if (at != std::string::npos) value.replace(at, 7, owner);
        ctx->sql = value;
        return true;
    }
    return false;
}
