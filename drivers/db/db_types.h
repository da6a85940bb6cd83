// Database kinds by name, the lookup lists and lookup files that replace
// dictionary answers for chosen kinds, and the file-type table.
#pragma once

#include <string>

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

// Sets the table- and column-lookup flags when the connected database type
// code is in the respective list; never clears them.
void set_lookup_flag(RunContext* ctx);

// FILETYPE value ".suffix;content/type[;...]": stores the pair in the next
// slot of the file-type table. 0, or -1 when the value has no content type.
// The caller counts the entry (mime_count) only on success.
int process_content(RunContext* ctx, const char* value);

// What a lookup file made of a listing.
enum class LookupAnswer {
    none,          // no matching line: the dictionary query stays
    query_placed,  // a SELECT from the file is now the SQL text (owner and name items)
    answered,      // a literal list was printed as the reply
};

// table.cfg for "user-table": the first key line of the active section that
// matches the database login (with METHOD=DBUSER), the user name or "all".
LookupAnswer lookup_user_table(RunContext* ctx);

// column.cfg for "describe": the first "all" line of the active section; its
// SELECT, with the first "%TABLE%" and "%OWNER%" replaced (identifiers only),
// becomes the SQL text. True when it did.
bool lookup_column(RunContext* ctx, const std::string& owner, const std::string& table);
