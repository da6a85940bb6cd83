// Database kinds by name, the lookup lists of the configuration and the
// file-type table.
#pragma once

struct RunContext;

// One database kind: its code is its position in the table, from 1.
struct DbTypeName {
    const char* name;
    int letters;  // letters compared (case-insensitive prefix)
};
extern const DbTypeName kDbTypeNames[];
extern const int kDbTypeCount;

// Code of the first kind whose name starts `name` (case-insensitive), or 0.
int find_dbtype(const char* name);

// LOOKUP_TABLE (kind 1) and LOOKUP_COLUMN (kind 2): drops one trailing ";",
// appends the code of each known name (at most 20 names) to the list of the
// kind; stops as soon as either list holds 20 codes. Returns 0.
int lookup_dbtype(RunContext* ctx, const char* names, int kind);

// FILETYPE value ".suffix;content/type[;...]": stores the pair in the next
// slot of the file-type table. 0, or -1 when the value has no content type.
// The caller counts the entry (mime_count) only on success.
int process_content(RunContext* ctx, const char* value);
