// The page that shows a failed statement and the database's message.
#pragma once

struct RunContext;

// Writes the SQL error page of a failed run and announces it.
void sql_error(RunContext* ctx);
