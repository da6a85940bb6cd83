/*
 * Turns names from the configuration into small integer codes and fills fixed-size tables in the
 * run context. A code is a position in the kind table plus one, which leaves 0 free to mean
 * unknown. lookup_dbtype splits a list of names, codes each through find_dbtype and advances the
 * list count itself, while process_content fills a slot and leaves the count to its caller.
 */
#include "core/config_tables.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "core/text_utils.h"

// The database kinds, tried in this order; the first match wins.
const DbTypeName kDbTypeNames[] = {
    {"ORACLE", 6},   {"DB2", 3},    {"INFORMIX", 8},  {"SYBASE", 6},       {"SQL SERVER", 10}, {"REDBRICK", 8},
    {"ADABAS", 6},   {"ACCESS", 6}, {"Excel", 5},     {"Text", 4},         {"RDB", 3},         {"AS400", 5},
    {"EDASQL", 6},   {"GUPTA", 5},  {"INGRES", 6},    {"INTERBASE", 9},    {"CROSSACCESS", 10}, {"TERADATA", 8},
    {"WATCOM", 6},   {"DDCS", 4},   {"MDI", 3},
};
const int kDbTypeCount = static_cast<int>(sizeof kDbTypeNames / sizeof kDbTypeNames[0]);

// The name may be longer than the compared letters: "oracle8" matches the six letters of entry 0
// and gives 1.
int find_dbtype(const char* name) {
    if (!name) return 0;
    std::string_view n = name;
    for (int i = 0; i < kDbTypeCount; ++i) {
        const DbTypeName& t = kDbTypeNames[i];
        if (starts_with_nocase(n, std::string_view(t.name, static_cast<size_t>(t.letters)))) return i + 1;
    }
    return 0;
}

int lookup_dbtype(RunContext* ctx, const char* names, int kind) {
    if (!names) return 0;
    std::string text = names;
    remove_semicolon(text);
    // setargs gets a writable, NUL-terminated copy, so the caller's text stays unchanged.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* items[kLookupTypeMax];
    int count = 0;
    setargs(buf.data(), &count, items, kLookupTypeMax);
    for (int i = 0; i < count && i < kLookupTypeMax; ++i) {
        if (ctx->lookup_table_count >= kLookupTypeMax || ctx->lookup_column_count >= kLookupTypeMax) break;
        int code = find_dbtype(items[i]);
        // An unknown name is skipped without using a slot.
        if (code == 0) continue;
        if (kind == 1) ctx->lookup_table_types[ctx->lookup_table_count++] = code;
        else if (kind == 2) ctx->lookup_column_types[ctx->lookup_column_count++] = code;
    }
    return 0;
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
