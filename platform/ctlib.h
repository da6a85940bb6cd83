// Client-Library and CS-Library calls of our own, over the SQL engine layer
// (SQLite and PostgreSQL backends): a context, connections on it, commands
// on a connection, language commands sent as text and their results read
// one by one, columns described and bound, rows fetched one at a time.
//
// Values. Return codes, result types, cancel kinds, the language-command
// kind, the length markers, the format flag for NUL-terminated texts,
// version 112 and the datatype numbers 0 to 19 are the numbers callers rely
// on; every other constant below is this layer's own choice.
//
// Messages. Every message is handed to a callback inside the call that
// causes it, before that call returns: server messages (the database's
// refusals, "Changed database context", a failed login) to the server
// callback, this layer's own to the client callback, CS-Library's to the
// CS-Library callback. Without a callback the message is dropped.
//
// Results of one language command (ct_command, ct_send, then ct_results
// until CS_END_RESULTS). The text may hold several statements separated by
// ";"; each runs when the results reach it, in order:
//   a query:               CS_ROW_RESULT, then (once its rows are fetched to
//                          CS_END_DATA or cancelled) CS_CMD_DONE with the row count
//   INSERT, UPDATE, DELETE: CS_CMD_DONE with the affected count
//   any other statement, "use", "set", "begin/commit/rollback tran":
//                          CS_CMD_SUCCEED, CS_CMD_DONE
//   a procedure call:      its rows (CS_ROW_RESULT), CS_STATUS_RESULT (one int
//                          column, the return status 0), CS_CMD_DONE
//   a failing statement:   one server message, CS_CMD_FAIL, then CS_END_RESULTS
//                          (the rest of the text is not run)
// ct_results while a row or status result still has rows unread: a client
// message and CS_FAIL; nothing changes.
//
// Statements. User SQL runs as written on the backend, with "#name" (a
// temporary table) written as a quoted name; "create table #name" and
// "select ... into #name" make session-temporary tables. "use NAME" (a plain
// name of letters, digits, "_", "$", "#") opens that database of the server
// (see server_map.h); "master" is the default. Owners are schemas on
// PostgreSQL; on SQLite every object belongs to "dbo". A statement whose
// first word is "exec" or "execute", or is a name where a statement keyword
// belongs, calls a procedure: "[exec] owner.proc 1, 'text', NULL" (values
// are number literals, quoted strings with inner quotes doubled, or NULL).
// The catalogue statements of syb_catalogue.h are answered natively.
//
// Transactions. Outside "begin tran" every statement commits by itself.
// "begin tran" raises a counter (the first opens the transaction), "commit
// tran" lowers it (the outermost commits), "rollback tran" undoes all and
// sets it to 0. A failing statement leaves the open transaction usable.
//
// Values as text. Bound as CS_CHAR_TYPE: integers in decimal; numeric and
// decimal with exactly their scale; float and real within 20 characters;
// money with two decimals; datetime as "Mon d yyyy h:mmAM" (single blanks,
// no padding: "Mar 5 2004 9:30PM"); bit as 1 or 0; other texts as stored.
// With CS_FMT_NULLTERM a NUL follows; the copied length counts it. A NULL
// gives indicator -1 and an empty text. A value longer than the buffer is
// cut: indicator = its full length, a client message, and ct_fetch answers
// CS_ROW_FAIL for that row (the row is still delivered).
#pragma once

#include <cstdint>

using CS_INT = int32_t;
using CS_UINT = uint32_t;
using CS_RETCODE = int32_t;
using CS_SMALLINT = int16_t;
using CS_TINYINT = uint8_t;
using CS_BOOL = int32_t;
using CS_CHAR = char;
using CS_BYTE = unsigned char;
using CS_FLOAT = double;
using CS_REAL = float;
using CS_VOID = void;
using CS_MSGNUM = int32_t;

struct CS_CONTEXT;
struct CS_CONNECTION;
struct CS_COMMAND;
struct CS_LOCALE;

// ---------------------------------------------------------------- fixed values

// Return codes.
constexpr CS_RETCODE CS_SUCCEED = 1;
constexpr CS_RETCODE CS_FAIL = 0;
constexpr CS_RETCODE CS_ROW_FAIL = -203;
constexpr CS_RETCODE CS_END_DATA = -204;
constexpr CS_RETCODE CS_END_RESULTS = -205;

// Result types of ct_results.
constexpr CS_INT CS_ROW_RESULT = 4040;
constexpr CS_INT CS_STATUS_RESULT = 4043;
constexpr CS_INT CS_CMD_DONE = 4046;
constexpr CS_INT CS_CMD_SUCCEED = 4047;

// Cancel kinds of ct_cancel.
constexpr CS_INT CS_CANCEL_CURRENT = 6000;
constexpr CS_INT CS_CANCEL_ALL = 6001;

// Command kind of ct_command: a language command (SQL text).
constexpr CS_INT CS_LANG_CMD = 148;

// Length markers.
constexpr CS_INT CS_NULLTERM = -9;   // the text ends at its NUL
constexpr CS_INT CS_UNUSED = -99999; // the argument is not used

// Interface version of cs_ctx_alloc and ct_init.
constexpr CS_INT CS_VERSION_100 = 112;

// Format flag of CS_DATAFMT: a NUL follows a bound text.
constexpr CS_INT CS_FMT_NULLTERM = 1;

// Datatypes.
constexpr CS_INT CS_CHAR_TYPE = 0;
constexpr CS_INT CS_BINARY_TYPE = 1;
constexpr CS_INT CS_LONGCHAR_TYPE = 2;
constexpr CS_INT CS_LONGBINARY_TYPE = 3;
constexpr CS_INT CS_TEXT_TYPE = 4;
constexpr CS_INT CS_IMAGE_TYPE = 5;
constexpr CS_INT CS_TINYINT_TYPE = 6;
constexpr CS_INT CS_SMALLINT_TYPE = 7;
constexpr CS_INT CS_INT_TYPE = 8;
constexpr CS_INT CS_REAL_TYPE = 9;
constexpr CS_INT CS_FLOAT_TYPE = 10;
constexpr CS_INT CS_BIT_TYPE = 11;
constexpr CS_INT CS_DATETIME_TYPE = 12;
constexpr CS_INT CS_DATETIME4_TYPE = 13;
constexpr CS_INT CS_MONEY_TYPE = 14;
constexpr CS_INT CS_MONEY4_TYPE = 15;
constexpr CS_INT CS_NUMERIC_TYPE = 16;
constexpr CS_INT CS_DECIMAL_TYPE = 17;
constexpr CS_INT CS_VARCHAR_TYPE = 18;
constexpr CS_INT CS_VARBINARY_TYPE = 19;

// ------------------------------------------------------- this layer's values

// A second accepted interface version (behaves as CS_VERSION_100).
constexpr CS_INT CS_VERSION_110 = 110;

// Further result types: a failed statement, and kinds this layer never
// produces (callers treat them as "anything else").
constexpr CS_INT CS_CMD_FAIL = 4100;
constexpr CS_INT CS_PARAM_RESULT = 4101;
constexpr CS_INT CS_COMPUTE_RESULT = 4102;
constexpr CS_INT CS_CURSOR_RESULT = 4103;
constexpr CS_INT CS_MSG_RESULT = 4104;
constexpr CS_INT CS_ROWFMT_RESULT = 4105;
constexpr CS_INT CS_DESCRIBE_RESULT = 4106;

// Actions of cs_config, ct_callback and ct_con_props.
constexpr CS_INT CS_GET = 201;
constexpr CS_INT CS_SET = 202;
constexpr CS_INT CS_CLEAR = 203;

// Properties of cs_config.
constexpr CS_INT CS_MESSAGE_CB = 301;  // the CS-Library message callback
constexpr CS_INT CS_USERDATA = 302;    // caller's bytes kept with the context (at most 64)
// Callback kinds of ct_callback.
constexpr CS_INT CS_CLIENTMSG_CB = 311;
constexpr CS_INT CS_SERVERMSG_CB = 312;
// Properties of ct_con_props.
constexpr CS_INT CS_USERNAME = 321;
constexpr CS_INT CS_PASSWORD = 322;
constexpr CS_INT CS_SERVERNAME = 323;  // CS_GET only: the server of ct_connect

// ct_res_info kinds: the number of columns of the current result, and the
// row count of the last CS_CMD_DONE (CS_NO_COUNT before one).
constexpr CS_INT CS_NUMDATA = 331;
constexpr CS_INT CS_ROW_COUNT = 332;
constexpr CS_INT CS_NO_COUNT = -1;

// Options of ct_exit and ct_close.
constexpr CS_INT CS_FORCE_EXIT = 341;
constexpr CS_INT CS_FORCE_CLOSE = 342;

// More flags of CS_DATAFMT.format (a text without NUL when none is given).
constexpr CS_INT CS_FMT_UNUSED = 0;
constexpr CS_INT CS_FMT_PADBLANK = 2;  // the rest of the buffer filled with blanks

// CS_DATAFMT.status bits.
constexpr CS_INT CS_CANBENULL = 1;

// Sizes of names and message texts (NUL included).
constexpr CS_INT CS_MAX_NAME = 256;
constexpr CS_INT CS_MAX_MSG = 1024;

// Message numbers of client and CS-Library messages: layer (bits 24-31),
// origin (16-23), severity (8-15) and number (0-7).
constexpr CS_INT CS_LAYER(CS_MSGNUM n) { return (n >> 24) & 0xff; }
constexpr CS_INT CS_ORIGIN(CS_MSGNUM n) { return (n >> 16) & 0xff; }
constexpr CS_INT CS_SEVERITY(CS_MSGNUM n) { return (n >> 8) & 0xff; }
constexpr CS_INT CS_NUMBER(CS_MSGNUM n) { return n & 0xff; }

// Client message numbers of this layer (the number part), origin 1 for a
// call the caller made out of order or with bad arguments, 2 for a value
// or a server the layer could not handle.
constexpr CS_INT CT_MSG_RESULTS_PENDING = 1;  // ct_results while rows are unread
constexpr CS_INT CT_MSG_BAD_ARGUMENT = 2;     // a null handle, unknown kind or property
constexpr CS_INT CT_MSG_SEQUENCE = 3;         // no command, no result or not connected
constexpr CS_INT CT_MSG_TRUNCATED = 4;        // a fetched value was cut to its buffer
constexpr CS_INT CT_MSG_NO_SERVER = 5;        // the server map has no such server
constexpr CS_INT CT_MSG_CONVERSION = 6;       // a value cannot be given in the bound type
constexpr CS_INT CT_MSG_CONNECTION = 7;       // the database cannot be reached

// Server message numbers this layer gives (a database's own refusals use
// 102 syntax, 207 column, 208 object, 229 permission, 2601 duplicate key,
// 7000 any other).
constexpr CS_INT SRV_MSG_LOGIN_FAILED = 4002;
constexpr CS_INT SRV_MSG_CHANGED_DATABASE = 5701;  // informational, severity 10
constexpr CS_INT SRV_MSG_NO_DATABASE = 911;
constexpr CS_INT SRV_MSG_NO_PROCEDURE = 2812;
constexpr CS_INT SRV_MSG_NO_BEGIN = 3902;          // commit without begin tran
constexpr CS_INT SRV_MSG_NO_BEGIN_ROLLBACK = 3903;

// ------------------------------------------------------------------ records

struct CS_DATAFMT {
    CS_CHAR name[CS_MAX_NAME];  // described column name, NUL-terminated
    CS_INT namelen;
    CS_INT datatype;
    CS_INT format;
    CS_INT maxlength;  // describe: the column's size; bind: the buffer's size
    CS_INT scale;
    CS_INT precision;
    CS_INT status;
    CS_INT count;  // rows per fetch: 0 or 1
    CS_INT usertype;
    CS_LOCALE* locale;
};

struct CS_CLIENTMSG {
    CS_INT severity;
    CS_MSGNUM msgnumber;
    CS_CHAR msgstring[CS_MAX_MSG];
    CS_INT msgstringlen;
    CS_INT osnumber;
    CS_CHAR osstring[CS_MAX_MSG];
    CS_INT osstringlen;
    CS_INT status;
};

struct CS_SERVERMSG {
    CS_MSGNUM msgnumber;
    CS_INT state;
    CS_INT severity;
    CS_CHAR text[CS_MAX_MSG];
    CS_INT textlen;
    CS_CHAR svrname[CS_MAX_NAME];
    CS_INT svrnlen;
    CS_CHAR proc[CS_MAX_NAME];
    CS_INT proclen;
    CS_INT line;
    CS_INT status;
};

// Callbacks. The answer is ignored: the call that caused the message goes
// on and reports its own result. The CS-Library callback gets no connection.
using CS_CSLIBMSG_FUNC = CS_RETCODE (*)(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG*);
using CS_CLIENTMSG_FUNC = CS_RETCODE (*)(CS_CONTEXT*, CS_CONNECTION*, CS_CLIENTMSG*);
using CS_SERVERMSG_FUNC = CS_RETCODE (*)(CS_CONTEXT*, CS_CONNECTION*, CS_SERVERMSG*);

// --------------------------------------------------------------- CS-Library

// A new context for version 112 (or 110). CS_FAIL for any other version.
CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT** context);
// Drops a context. CS_FAIL while Client-Library is initialised on it and
// connections are open (ct_exit first).
CS_RETCODE cs_ctx_drop(CS_CONTEXT* context);
// CS_SET/CS_GET of CS_MESSAGE_CB (buffer: the function) and CS_USERDATA
// (buffer: buflen bytes, at most 64; CS_GET copies at most buflen and puts
// the stored length in *outlen). An unknown action or property: a
// CS-Library message and CS_FAIL.
CS_RETCODE cs_config(CS_CONTEXT* context, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT buflen,
                     CS_INT* outlen);

// ----------------------------------------------------------- Client-Library

// Initialises Client-Library on the context (version 112 or 110).
CS_RETCODE ct_init(CS_CONTEXT* context, CS_INT version);
// Ends Client-Library on the context. CS_UNUSED fails while connections are
// open; CS_FORCE_EXIT closes and drops them.
CS_RETCODE ct_exit(CS_CONTEXT* context, CS_INT option);
// CS_SET or CS_GET of the client or server message callback of the context
// (connection null). For CS_GET `func` points at a function pointer.
CS_RETCODE ct_callback(CS_CONTEXT* context, CS_CONNECTION* connection, CS_INT action, CS_INT type,
                       CS_VOID* func);

CS_RETCODE ct_con_alloc(CS_CONTEXT* context, CS_CONNECTION** connection);
// CS_SET of CS_USERNAME and CS_PASSWORD (buflen a length or CS_NULLTERM);
// CS_GET of CS_USERNAME and CS_SERVERNAME.
CS_RETCODE ct_con_props(CS_CONNECTION* connection, CS_INT action, CS_INT property, CS_VOID* buffer, CS_INT buflen,
                        CS_INT* outlen);
// Logs in to the server of the server map (an empty name: the entry
// "default") and its database "master". A wrong login: the server message
// SRV_MSG_LOGIN_FAILED and CS_FAIL; an unknown server: a client message.
CS_RETCODE ct_connect(CS_CONNECTION* connection, CS_CHAR* server, CS_INT length);
// Closes the connection (an open transaction is rolled back); its commands
// stay allocated but can no longer run.
CS_RETCODE ct_close(CS_CONNECTION* connection, CS_INT option);
// Drops a closed connection and the commands still allocated on it.
CS_RETCODE ct_con_drop(CS_CONNECTION* connection);

CS_RETCODE ct_cmd_alloc(CS_CONNECTION* connection, CS_COMMAND** command);
CS_RETCODE ct_cmd_drop(CS_COMMAND* command);
// Stores a language command (CS_LANG_CMD; option CS_UNUSED). A command
// still holding results fails with a client message.
CS_RETCODE ct_command(CS_COMMAND* command, CS_INT type, const CS_CHAR* buffer, CS_INT buflen, CS_INT option);
// Sends the stored command; its statements run as ct_results reaches them.
CS_RETCODE ct_send(CS_COMMAND* command);
// The next result (see the top of this file).
CS_RETCODE ct_results(CS_COMMAND* command, CS_INT* result_type);
// CS_NUMDATA (columns of the current row or status result, 0 otherwise) or
// CS_ROW_COUNT into a CS_INT.
CS_RETCODE ct_res_info(CS_COMMAND* command, CS_INT type, CS_VOID* buffer, CS_INT buflen, CS_INT* outlen);
// Column `item` (from 1) of the current row or status result.
CS_RETCODE ct_describe(CS_COMMAND* command, CS_INT item, CS_DATAFMT* datafmt);
// Where column `item` lands: CS_CHAR_TYPE (maxlength bytes, CS_FMT_NULLTERM
// or CS_FMT_PADBLANK or none), CS_INT_TYPE, CS_SMALLINT_TYPE or
// CS_FLOAT_TYPE. copied and indicator may be null.
CS_RETCODE ct_bind(CS_COMMAND* command, CS_INT item, CS_DATAFMT* datafmt, CS_VOID* buffer, CS_INT* copied,
                   CS_SMALLINT* indicator);
// One row into the bound places (type, offset, option CS_UNUSED): CS_SUCCEED,
// CS_ROW_FAIL (a value was cut or could not be converted; the row is
// delivered), CS_END_DATA (silent), or CS_FAIL with a message. rows_read
// (may be null) gets 1 or 0.
CS_RETCODE ct_fetch(CS_COMMAND* command, CS_INT type, CS_INT offset, CS_INT option, CS_INT* rows_read);
// CS_CANCEL_CURRENT drops the rest of the current result of the command;
// CS_CANCEL_ALL drops every result of the command, or with a connection
// (command null) of every command on it. Silent.
CS_RETCODE ct_cancel(CS_CONNECTION* connection, CS_COMMAND* command, CS_INT type);

// The server map the layer reads: $VEXO_SERVERS, else the program's
// default set here, else "./servers".
void ct_set_server_map(const char* path);
