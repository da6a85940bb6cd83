// The select-only guard that every path running a user's statement applies.
#pragma once

struct RunContext;

// 0 when `sql` may run as a user query, -1 when refused. With the run
// context absent or ONLY_SELECT on, the statement must pass
// always_validate_select; with the setting off every statement passes.
// A statement that passes under the setting is also marked on the report
// cursor, so that it runs as a query only (read-only on PostgreSQL). The
// guard prints nothing; the caller reports a refusal.
int validate_select(RunContext* ctx, const char* sql);

// 0 when the first six characters spell SELECT in any mix of cases (nothing
// before them, not even a blank) and no second statement follows a ";";
// else -1. Holds whatever the setting.
int always_validate_select(const char* sql);
