// Release-7 call interface of our own, over the SQL engine layer (SQLite and
// PostgreSQL backends).
//
// Data areas. A logon data area (`Lda_Def`) and a cursor data area
// (`Cda_Def`) are plain 64-byte records; callers zero them before a logon.
// The layer keeps its backend objects in its own registry keyed by the
// area's address and checks a serial stored in the area, so a zeroed or
// reused area never leaks or corrupts: a zeroed area simply counts as "not
// open", and the next olog/oopen on that address releases what was left.
// Several cursors may be open on one logon.
//
// Results. Every call returns 0 on success and otherwise the non-zero return
// code it also stores in the area's `rc` (1403 end of rows, 1406 a value was
// cut, 1007 no more select-list items, 1405 a NULL fetched without indicator;
// any other code is a failure whose text `oerhms` gives). After a failed
// parse `peo` holds the 0-based character offset of the error.
//
// Sessions. No autocommit: a transaction opens at the first statement that
// changes data; ocom/orol end it; DDL (CREATE, DROP, ALTER, TRUNCATE, GRANT,
// REVOKE, RENAME, COMMENT) commits before and after; a failing statement does
// not poison the open transaction. ologof commits what is still open.
// "ALTER SESSION SET NLS_DATE_FORMAT='...'" sets the session's date format
// (default "DD-MON-YY"); "ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'" is
// accepted and changes nothing.
//
// Data sources. The connect text "user/password[@alias]" names an entry of
// the data-source file (see datasources.h); without "@alias" the entry
// `default` is used.
#pragma once

#include <cstddef>
#include <cstdint>

// Return codes the callers rely on, and the layer's own failure codes.
namespace ora7 {
constexpr int kOk = 0;
constexpr int kNoMoreItems = 1007;  // odescr past the last select-list item
constexpr int kNullNoIndicator = 1405;
constexpr int kNoData = 1403;     // end of rows
constexpr int kTruncated = 1406;  // a fetched value was cut to its buffer

constexpr int kNotLoggedOn = 3001;     // logon area not open (or zeroed)
constexpr int kCursorNotOpen = 3002;   // cursor area not open (or zeroed)
constexpr int kNoStatement = 3003;     // call out of sequence (no parse / no execute)
constexpr int kEmptyStatement = 3004;  // parse of an empty text
constexpr int kManyStatements = 3005;  // more than one statement in one parse
constexpr int kSqlError = 3006;        // the backend refused or failed the statement
constexpr int kBadBind = 3007;         // unknown placeholder, type or size
constexpr int kBadDefine = 3008;       // unknown position, type or size
constexpr int kNotQuery = 3009;        // a guarded statement is not a query
constexpr int kNoProcedures = 3010;    // a procedure block on a source without procedures
constexpr int kBadDateFormat = 3011;   // unsupported date format element
constexpr int kLogonDenied = 3020;     // wrong or unknown login
constexpr int kUnknownSource = 3021;   // the alias names no data source
constexpr int kSourceFile = 3022;      // data-source file missing or malformed
constexpr int kSourceOpen = 3023;      // the database itself could not be opened
constexpr int kNoPassword = 3024;      // connect text without "/"

// External (program) data types of odefin and obndra.
constexpr int kExtVarchar2 = 1;  // characters, length in the length array
constexpr int kExtInteger = 3;   // int32 (element size 4) or int64 (size 8)
constexpr int kExtFloat = 4;     // float (size 4) or double (size 8)
constexpr int kExtString = 5;    // NUL-terminated string
constexpr int kExtLong = 8;      // characters, not terminated (pieces through oflng)
constexpr int kExtDate = 12;     // 7-byte date: century+100, year+100, month, day, h+1, m+1, s+1
constexpr int kExtChar = 96;     // characters, not terminated

// Internal data types reported by odescr.
constexpr int kTypeVarchar2 = 1;
constexpr int kTypeNumber = 2;
constexpr int kTypeLong = 8;
constexpr int kTypeDate = 12;
constexpr int kTypeChar = 96;
}  // namespace ora7

// A logon or cursor data area: 64 bytes, zeroed by the caller.
struct Cda_Def {
    uint16_t rc;       // return code of the last call
    uint16_t ft;       // function code of the parsed statement (3 INSERT, 4 query, 5 UPDATE, 9 DELETE, ...)
    uint32_t rpc;      // rows processed: cumulative over all fetches of the statement; DML: affected rows
    uint16_t peo;      // parse-error offset (0-based characters)
    uint16_t fc;       // code of the last call made on the area
    uint32_t serial;   // registry check (0: not open); never set it yourself
    unsigned char reserved[48];
};
static_assert(sizeof(Cda_Def) == 64, "data areas are 64 bytes");
using Lda_Def = Cda_Def;

// Size of the host data area the caller keeps beside a logon area (unused by
// this layer, kept for the call shapes).
constexpr size_t kHostDataAreaSize = 256;

// Initialises the library; any mode is accepted. Returns 0.
int opinit(uint32_t mode);

// Logs on. Either the whole connect text "user/password[@alias]" as `uid`
// with pswd and conn absent (null or length -1 with null), or the split form
// user, password, database (alias). Lengths of -1 mean NUL-terminated.
// 0 = logged on; otherwise lda->rc names the failure and oermsg gives its text.
// A logon on an area that is already logged on first logs the old one off.
int olog(Lda_Def* lda, unsigned char* hda, const char* uid, int uidl, const char* pswd, int pswdl,
         const char* conn, int connl, uint32_t mode);
// Commits what is open, closes every cursor of the logon and logs off.
int ologof(Lda_Def* lda);
// Text of a failed logon's return code into buf (at most bufsize-1 bytes).
int oermsg(int rcode, char* buf, size_t bufsize = 512);

// Opens a cursor on a logon. dbn, dbnl, arsize, uid, uidl are unused.
int oopen(Cda_Def* cursor, Lda_Def* lda, const char* dbn = nullptr, int dbnl = -1, int arsize = -1,
          const char* uid = nullptr, int uidl = -1);
// Closes a cursor; its statement is abandoned.
int oclose(Cda_Def* cursor);

// Parses one statement (sqllen -1: NUL-terminated). An empty text fails; more
// than one statement fails; a new parse abandons the previous statement.
// With defflg 1 errors may surface at odescr or oexec instead. lngflg unused.
int oparse(Cda_Def* cursor, const char* sqlstm, int32_t sqllen, int defflg, uint32_t lngflg);
// Marks the next parse of exactly `sqlstm` on this cursor as guarded: it must
// be a query and runs read-only (a read-only transaction on PostgreSQL).
int oguard(Cda_Def* cursor, const char* sqlstm);

// Describes select-list item `pos` (from 1) after parse (before or after
// execute). Fails with rc 1007 past the last item, and at position 1 for a
// statement that returns no rows. The name is cut to *cbufl (in) bytes and
// *cbufl (out) holds the length written. Any out pointer may be null.
int odescr(Cda_Def* cursor, int32_t pos, int32_t* dbsize, int16_t* dbtype, char* cbuf, int32_t* cbufl,
           int32_t* dsize, int16_t* prec, int16_t* scale, int16_t* nullok);

// Defines where select-list item `pos` lands: an array of elements at stride
// `bufl` (one element per row of an array fetch), of external type 1, 3, 4,
// 5, 8, 12 or 96; indicators, returned lengths and column return codes are
// arrays of the same count (each may be null). scale, fmt, fmtl, fmtt unused.
int odefin(Cda_Def* cursor, int32_t pos, void* buf, int32_t bufl, int ftype, int scale, int16_t* indp,
           const char* fmt, int fmtl, int fmtt, uint16_t* rlen, uint16_t* rcode);

// Binds placeholder `sqlvar` (":name", sqlvl -1: NUL-terminated; matched
// without regard to case) to program values of external type 1, 3, 4, 5 or
// 12, element size `progvl`. maxsiz 0: a scalar; maxsiz > 0: a table of up
// to maxsiz (at most 1024) elements of which *cursiz are used (for procedure
// calls). Indicator -1 or an empty string binds NULL. alen gives element
// lengths for type 1. The values are read at oexec.
int obndra(Cda_Def* cursor, const char* sqlvar, int sqlvl, void* progv, int32_t progvl, int ftype, int scale,
           int16_t* indp, uint16_t* alen, uint16_t* arcode, uint32_t maxsiz, uint32_t* cursiz,
           const char* fmt = nullptr, int fmtl = -1, int fmtt = -1);

// Executes the parsed statement. Queries are positioned before the first
// row (rpc 0); for DML rpc is the number of affected rows.
int oexec(Cda_Def* cursor);

// Fetches up to nrows rows into the defined arrays. 0: a full batch arrived;
// 1403: end of rows, the last partial batch (possibly empty) is delivered and
// counted in rpc; 1406: a full batch in which a value was cut (the row is
// still delivered). rpc is cumulative over all fetches of the statement.
int ofen(Cda_Def* cursor, int32_t nrows);
// One row: ofen(cursor, 1).
int ofetch(Cda_Def* cursor);
// Piece of item `pos` of the row fetched last, from byte `offset`; *retl gets
// the piece's length. ftype 1, 5 or 8 (5 adds a NUL within bufl).
int oflng(Cda_Def* cursor, int32_t pos, void* buf, int32_t bufl, int ftype, uint32_t* retl, int32_t offset);
// Cancels the rest of the query's rows; the statement stays parsed.
int ocan(Cda_Def* cursor);

// Commit and rollback of the logon's transaction.
int ocom(Lda_Def* lda);
int orol(Lda_Def* lda);
// Text of the last error on the logon (or of the code) into buf.
int oerhms(Lda_Def* lda, int rcode, char* buf, int bufsiz);
// Interrupts a running call; nothing runs in the background, so returns 0.
int obreak(Lda_Def* lda);

// Default data-source file used when the environment variable
// VEXO_DATASOURCES is not set (the layer's own default: "./datasources").
void oset_datasources(const char* path);
