// ReportConnection: the connection that runs the user's SQL, dictionary
// queries, value lists, procedure blocks and the connection's option
// statements; opened by "connect=" and the batch login, closed at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#ifdef VEXO_SYBASE
#include "ctlib.h"
#else
#include "ora7.h"
#endif

struct RunContext;

#ifdef VEXO_SYBASE
// The Sybase build: the process's client context (made at start-up), the
// connection and command of the last successful connect, the database in
// use and the server.
struct ReportConnection {
    CS_CONTEXT* context = nullptr;
    CS_CONNECTION* connection = nullptr;
    CS_COMMAND* command = nullptr;
    std::string database_name = "master";  // at most 99 characters
    std::string server_name;
};
#else
// The logon data area and the one cursor of the report connection, both
// zeroed before every logon.
struct ReportConnection {
    Lda_Def lda{};
    Cda_Def cursor{};
};
#endif

// The context's report connection, made (zeroed) on first use.
ReportConnection& report_connection_of(RunContext* ctx);

// Most columns a described select list may hold.
constexpr int kMaxSelectColumns = 255;
// Size offered for a column name (33 characters; the record holds a NUL more).
constexpr int kColumnNameSize = 33;

// One described select-list column.
struct ColumnDesc {
    int32_t dbsize = 0;    // display size; replaced by the value-buffer width once defined
    int16_t dbtype = 0;    // 1 VARCHAR2, 2 NUMBER, 8 LONG, 11 ROWID, 12 DATE, 24 LONG RAW, 96 CHAR
    char name[kColumnNameSize + 1] = {};
    int32_t namelen = 0;   // in: 33; out: length of the returned name
    int32_t dsize = 0;     // data size
    int16_t prec = 0;
    int16_t scale = 0;
    int16_t nullok = 0;
};

// The value buffers of a described select list, one slot per column (at
// most kMaxSelectColumns + 1), each owned by its slot: a buffer goes when its
// slot is released or the record goes.
class ColumnBuffers {
public:
    ColumnBuffers();
    // The buffer of slot `i`, null while it has none.
    char* operator[](size_t i) const { return slots_[i].get(); }
    size_t size() const { return slots_.size(); }
    // Gives slot `i` a buffer of `size` zeroed bytes; false (the slot empty)
    // when the memory cannot be had.
    bool make(size_t i, size_t size);
    void release(size_t i) { slots_[i].reset(); }

private:
    std::vector<std::unique_ptr<char[]>> slots_;
};

#ifndef VEXO_SYBASE
// Opens the report connection with "user/password[@alias]" (at most 127
// characters), prints "Connected\n" and prepares the session. 0 connected,
// -1 failed (the failure is printed; the error flag is set except when the
// cursor could not be opened). `hda` is the caller's host data area.
int oci_connect(RunContext* ctx, unsigned char* hda, const char* connect_text);

// Session date format "DD-MON-YYYY" and numeric characters; 0, or -1 at the
// first failing statement (no message).
int set_oracle_date_format(RunContext* ctx);
#endif

// Runs the per-database statement file of the administration folder; each
// failing line is printed and skipped. Returns 0 (the Sybase build: -1 when
// a line failed).
int setDBOption(RunContext* ctx);

// Audit record, closes the report and repository connections, releases the
// run context. Returns 0. (The Sybase build closes no handle: the process
// ends right after.)
int disconnect_DB(RunContext* ctx);

// Fills the error text with "Error: " and the cursor's database message (at
// most 120 characters) and a line end; sets the error flag. Returns 0. (The
// Sybase build does nothing: the message callbacks fill the error text.)
int get_errmsg(RunContext* ctx);

// Runs one statement that returns no rows on the report cursor. 0, or -1
// with the raw database message (at most 255 bytes) as error text. (The
// Sybase build: -1 with the error flag set and every result cancelled.)
int execute_sql_direct(RunContext* ctx, const char* sql);

#ifndef VEXO_SYBASE
// Describes and defines the parsed select list of the report cursor: fills
// `cols`, allocates `buffers[i]` (width + 1 zeroed bytes: every value of the
// width and its NUL) and binds them with `indicators[i]`. Returns the column
// count (0 to 255) or -1 with the error text set; buffers already allocated
// stay for free_column_memory.
int get_column_info(RunContext* ctx, ColumnDesc* cols, ColumnBuffers& buffers, int16_t* indicators);
#endif

// After a fetch that cut values (return code 1406), makes the row whole: each
// column whose indicator tells a cut value gets its whole value read from the
// row, in a buffer of its own length that replaces the slot's buffer and is
// defined for the later rows. 0, or -1 with the error text set (the row is
// then not to be shown, nor any further row fetched).
int complete_cut_values(RunContext* ctx, int count, ColumnBuffers& buffers, int16_t* indicators);

// Allocates count zeroed buffers of cols[i].dbsize + 1 bytes. 0, or -1 after
// printing the allocation message; buffers already allocated stay.
int alloc_column_memory(RunContext* ctx, int count, ColumnBuffers& buffers, const ColumnDesc* cols);

// Releases the buffers of the first count slots. Returns count.
int free_column_memory(int count, ColumnBuffers& buffers);


// 1 when text is present, non-empty and only digits 0 to 9; else 0.
int isNumber(const char* text);
