/*
 * Decides whether a user's statement may run: the setting in the context is looked at first, then
 * the text itself, and a connected report cursor is marked last.
 */
#include "db/select_guard.h"

#include <cctype>
#include <cstring>

#include "core/run_context.h"
#include "db/report_connection.h"
#include "sql_text.h"

int always_validate_select(const char* sql) {
    if (!sql) return -1;
    static const char kWord[] = "SELECT";
    // A text shorter than six characters fails at its terminating zero, so nothing beyond it is
    // read.
    for (int i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(sql[i])) != kWord[i]) return -1;
    // One statement only: "SELECT 1; DELETE FROM t" is not a query.
    if (sqltext::scan(sql, sqltext::Dialect::postgresql).multiple) return -1;
    // Both scans must find a single statement.
    if (sqltext::scan(sql, sqltext::Dialect::sqlite).multiple) return -1;
    return 0;
}

int validate_select(RunContext* ctx, const char* sql) {
    if (ctx && !ctx->only_select) return 0;
    if (always_validate_select(sql) != 0) return -1;
#ifndef VEXO_SYBASE
    // The statement that passed runs read-only.
    if (ctx && ctx->connected && ctx->report_connection) oguard(&ctx->report_connection->cursor, sql);
#endif
    return 0;
}
