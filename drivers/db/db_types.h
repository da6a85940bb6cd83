// The lookup lists and lookup files that replace dictionary answers for
// chosen database kinds.
#pragma once

#include <string>

#include "core/config_tables.h"

struct RunContext;

// Sets the table- and column-lookup flags when the connected database type
// code is in the respective list; never clears them.
void set_lookup_flag(RunContext* ctx);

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
