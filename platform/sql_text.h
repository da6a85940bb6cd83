// Scanning of statement texts for the call interface: the first keyword,
// ":name" placeholders, statement boundaries, and offsets back into the text
// the caller passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sqltext {

enum class Dialect { sqlite, postgresql };

struct Scan {
    bool empty = true;        // nothing but blanks, comments and ";"
    bool multiple = false;    // a second statement follows a ";"
    size_t second_at = 0;     // byte offset of the second statement
    std::string first_word;   // first keyword, upper case ("" when empty)
    std::vector<std::string> placeholders;  // names without ":", upper case, in order of first use
    std::string rewritten;    // text for the backend: placeholders numbered, a trailing ";" dropped
    std::vector<uint32_t> origin;  // origin[i]: byte offset in the scanned text of rewritten[i] (one extra at the end)
};

// Scans `sql`. Placeholders ":name" outside quotes and comments become "?N"
// (SQLite) or "$N" (PostgreSQL), the same number for the same name (names
// compared without regard to case). "::" casts and ":=" are left alone.
Scan scan(std::string_view sql, Dialect dialect);

// Number of characters (UTF-8) in the first `byte_offset` bytes of `text`.
size_t char_offset(std::string_view text, size_t byte_offset);

// Upper-case copy of the leading keywords: words of letters separated by
// blanks, comments skipped, at most `words` of them ("ALTER SESSION SET").
std::string leading_words(std::string_view sql, int words);

// True for the statements that commit before and after: CREATE, DROP,
// ALTER, TRUNCATE, GRANT, REVOKE, RENAME, COMMENT.
bool is_ddl_word(std::string_view first_word);

// A procedure block "BEGIN <call>; END;" (optionally "DECLARE ..."): on
// success `call` is the single call inside (trailing ";" dropped) and
// `call_at` its byte offset in `sql`. False when the text is a block of any
// other shape (several statements, declarations).
bool block_call(std::string_view sql, std::string& call, size_t& call_at);

// Byte offset of the first non-blank character at or after `from`.
size_t skip_blanks(std::string_view text, size_t from);

// Length of the numeric literal `text` starts with: an optional sign, digits
// with an optional fraction (at least one digit in all) and an optional
// exponent, which needs digits of its own. 0 when `text` does not start with
// one.
size_t numeric_literal_length(std::string_view text);

}  // namespace sqltext
