// Statements and row fetching on the report connection of the Sybase build,
// and the datatype words of the dictionary answers.
//
// Library and server messages reach ctx->error_text through the message
// callbacks (syb_connection.h); these functions print nothing unless said.
#pragma once

#include <string>
#include <vector>

#include "ctlib.h"

struct RunContext;

// Runs `text` as one language command on the report connection's command
// and reads its results: rows, done and succeed results go on, a status
// result is cancelled. 1 at the end of the results or with a row result
// waiting to be fetched; 0 when a statement failed (all results of the
// connection cancelled) or the text could not be sent.
int sql_exec2(RunContext* ctx, const std::string& text);
// sql_exec2 on ctx->sql: 0 when it gave 1, else -1.
int sql_exec(RunContext* ctx);

// The same on given handles; a failing statement cancels the command's
// current result only. 1 or 0.
int syb_sql_exec(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text);
// syb_sql_exec after cancelling every pending result of the connection.
int syb_sql_exec_cancel(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text);
// syb_sql_exec that also reads the affected-row count after each result
// into `count` (-1 when there is none).
int syb_sql_exec_get_row_count(CS_CONNECTION* con, CS_COMMAND* cmd, const std::string& text, long* count);

// Cancels every pending result of the report connection.
void syb_cancel_all(RunContext* ctx);

// Columns of the current result, or -1.
int get_numcol(RunContext* ctx);
// Names of columns 1 to n, each cut to 50 characters. 0 or -1.
int get_colname(RunContext* ctx, int n, std::vector<std::string>& names);
// Datatype, precision, scale and maximum length of columns 1 to n. 0 or -1.
struct SybColumnType {
    CS_INT datatype = 0;
    CS_INT precision = 0;
    CS_INT scale = 0;
    CS_INT maxlength = 0;
};
int get_coltype2(RunContext* ctx, int n, std::vector<SybColumnType>& types);

// The bind area of one result: per column its data format, copied length,
// indicator and a zeroed value buffer of its size + 1, bound as
// NUL-terminated text. Cancels every pending result of the report
// connection when it goes.
class SybBindArea {
public:
    explicit SybBindArea(RunContext* ctx) : ctx_(ctx) {}
    ~SybBindArea();
    SybBindArea(const SybBindArea&) = delete;
    SybBindArea& operator=(const SybBindArea&) = delete;

    // syb_alloc_bind_area and syb_alloc_vbuffer: one buffer per size.
    // 0, or -1 after printing SQ1202.
    int alloc(const std::vector<int>& sizes);
    // ct_bind of every column on the report command. 0, or the failing
    // call's result.
    int bind();
    // Column i (from 0) of the row fetched last: the bound text, trimmed of
    // blanks, tabs, carriage returns and line ends; "" for NULL. The bound
    // buffer is cleared for the next row (syb_vget_a_row).
    void take(size_t i, std::string& out);
    bool is_null(size_t i) const { return indicators_[i] == -1; }
    size_t size() const { return buffers_.size(); }

private:
    RunContext* ctx_;
    std::vector<CS_DATAFMT> formats_;
    std::vector<CS_INT> copied_;
    std::vector<CS_SMALLINT> indicators_;
    std::vector<std::vector<char>> buffers_;
};

// Fetches one row on the report command: CS_SUCCEED, CS_END_DATA,
// CS_ROW_FAIL or another code. A failure (0) prints SQ1239 with the error
// text and cancels all results (SQ1240 when that fails too).
int fetch_a_row(RunContext* ctx);

// Datatype tests and words.
int test_number_datatype(int datatype);      // 6-10, 14-17
int test_date_datatype(int datatype);        // 12, 13
int test_ODBC_number_datatype(int datatype); // 2-8, -5, -6
int test_ODBC_date_datatype(int datatype);   // 9, 11, 91, 93
const char* convert_sybase_datatype(int datatype);
// Of a type code of the system table of columns.
const char* convert_sybase_type(int code);
