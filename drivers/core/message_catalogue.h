// Message catalogue: numbered texts and display words looked up by key.
//
// The catalogue is a text of "KEY=text" lines: a message file chosen by
// language, or the built-in catalogue `szErrMsgFile`, which answers every
// lookup made before a catalogue is loaded and stands in for a message file
// that cannot be read.
//
// A message file is data, never a format: many callers use a catalogue text
// as their printf format, so a file text whose printf conversions are not the
// first conversions of the built-in text, written alike (or that holds %n),
// is replaced by the built-in text.
#pragma once

#include <cstddef>
#include <string>

struct RunContext;

constexpr int kMsgReplySize = 4096;

// The catalogue record of the run context (`msgctx`).
struct MSGCTX {
    std::string tag;            // "MSGCTX" while a catalogue is loaded, empty otherwise
    std::string mfile;          // the message file the catalogue was loaded from
    std::string language_text;  // the language configuration that chose the file
    std::string pool;           // the whole catalogue text
    int pool_length = 0;
    bool from_file = false;     // the pool is a message file's contents (checked per lookup)
    std::string reply;          // the shared reply buffer of sqgetmsg
    int reply_size = kMsgReplySize;
};

// The built-in catalogue: "KEY=text" entries in table order.
extern const char* const szErrMsgFile[];
extern const size_t szErrMsgFileCount;

// Returns the text of `key`, with one line feed appended when `lf` is non-zero.
// A key that no catalogue holds gives
// "Error: <key> - unknown message or fail to get message from message file\n"
// (always with its line feed). The result lives in the record's reply buffer
// until the next lookup: copy or print it at once. Works before init_nls and
// with a null context (built-in texts only).
const char* sqgetmsg(RunContext* ctx, const char* key, int lf = 0);

// The built-in text of `key`, or nullptr. Never reads a message file.
const char* sqbuiltin(const char* key);

// Loads the catalogue for `language` ("de", "ja"; may be empty, then the
// language configuration or VEXOSQL_EN.MSG chooses the file). A file that
// cannot be read leaves the built-in catalogue in place. An empty `charset`
// becomes "ISO-8859-1". Returns 0, or 1101 when the record cannot be set up.
int init_nls(RunContext* ctx, const char* language);

// Releases the catalogue and loads again for `language` (the language command).
int reset_nls(RunContext* ctx, const char* language);

// Releases the loaded catalogue; nothing when none is loaded.
void sqfree(RunContext* ctx);
void sqfree(MSGCTX* msg);

// Fills `msg` from the file at `path`, or from the built-in catalogue when the
// file cannot be read. Returns 0.
int initsqmsg(MSGCTX* msg, const std::string& path);

// Fills the record's pool from the built-in catalogue unless already loaded.
void sqInitMessagePool(MSGCTX* msg);

// Reads the whole file into `contents`. Returns 0, or 1500 (cannot open),
// 1502 (size unreadable), 1504 (empty), 1506 (no memory), 1508 (read failed)
// with a one-line diagnostic naming the file and errno in `diag`; `contents`
// is then empty.
int sqreadfile(const std::string& path, std::string& contents, std::string& diag);

// True when `file_text` may stand in for `builtin_text` as a printf format:
// its conversions are the first conversions of the built-in text, each
// written exactly alike ("%.120s" stays "%.120s"); never %n, '*' or "%1$".
bool msg_format_compatible(const char* file_text, const char* builtin_text);
