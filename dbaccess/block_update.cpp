// The "updins=" command: a block of insert and update records run as one
// transaction.

#include "block_statements.h"
#include "connector_session.h"
#include "reply_stream.h"
#include "trace_file.h"

namespace conn {

namespace {

// The common way out once the block has tried to begin. It sends no reply of its own, so a caller
// with a message must reply first.
int block_failed(ConnectorSession& session, const std::string& trace_text) {
    block_rollback(session);
    DBG("block_update_insert:FAIL", trace_text, "NA", -1);
    return -1;
}

}  // namespace

int block_update_insert(ConnectorSession& session, const std::string& text) {
    DBG("block_update_insert", "enter", "NA", kNoCode);
    if (!session.connected) {
        reply("Error: database is not connected.\n");
        DBG("block_update_insert", "db not connect, return rc=-1", "NA", -1);
        return -1;
    }
    std::string block = text;
    // Without this, a block that ends in a separator would get an empty last record.
    remove_separator(block, kRecordSeparator);
    std::vector<std::string> records = get_list(block, kMaxRecords, kRecordSeparator);
    // get_list returns at least one item, so records[0] exists even for an empty block.
    const std::string first_field = record_first_field(records[0]);
    if (block_begin(session) != 0) return block_failed(session, "begin");

    for (const std::string& record : records) {
        // Records with another mark are skipped and do not fail the block.
        if (record.rfind("*I", 0) != 0 && record.rfind("*U", 0) != 0) continue;
        RecordStatements built = build_record_statements(record, session.null_text, first_field);
        if (built.outcome == RecordStatements::kDataError) {
            reply(built.message);
            return block_failed(session, "DATA ERROR");
        }
        if (built.outcome == RecordStatements::kBlockFail) return block_failed(session, "");
        // A record is built completely before its first statement runs. Earlier records have
        // already run by then, so a later failure relies on the rollback to undo them.
        for (const std::string& sql : built.statements) {
            DBG("blkupdins", sql, "NA", kNoCode);
            if (exec_db_sql(session, sql) != 0) return block_failed(session, sql);
        }
    }
    if (block_commit(session) != 0) return block_failed(session, "commit");
    return 0;
}

}  // namespace conn
