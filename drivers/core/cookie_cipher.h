// Login cookie cipher: DES in ECB mode under the installation's COOKIE_KEY.
//
// A cookie is the text padded with blanks to whole 8-byte blocks, each block
// enciphered on its own, every byte written as two upper-case hexadecimal
// digits. Reading takes either case, deciphers whole 16-digit blocks and
// drops trailing blanks (never the first character).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct RunContext;

// The cipher's only state is the key. `key_set` is false until a valid key
// was installed; no operation enciphers or deciphers without one.
struct CookieContext {
    unsigned char key[8] = {};
    bool key_set = false;
    std::string key_text;  // the setting the key was taken from
};

// Prepares the context (nothing to prepare; the key comes later from the
// configuration). Always 0.
int cookie_init(CookieContext* cc, std::string_view home);
// Releases the context: forgets the key. Always 0.
int cookie_term(CookieContext* cc);

// Installs the key from its setting: exactly 16 hexadecimal digits (either
// case). 0 on success; -1 for any other text, leaving the context unchanged.
int cookie_set_key(CookieContext* cc, std::string_view hex_key);

// The run context's cipher, created on first use, with the key of
// `ctx->cookie_key` installed (reinstalled when the setting changed).
// Without a setting, a key installed with cookie_set_key is kept. Returns
// null when there is no valid key.
CookieContext* cookie_of(RunContext* ctx);

// Writes the cookie of `text` into `out` (replacing it). An empty text gives
// an empty cookie. 0 on success; -1 (out emptied) when the context has no
// key. A context without a key falls back to the process's run context
// (`inputptr`) and its COOKIE_KEY.
int cookie_create(CookieContext* cc, std::string_view text, std::string& out);

// Deciphers `cookie` into `out`. An empty cookie gives an empty text.
// -1 (out emptied) when there is no key or the cookie is malformed: an odd
// number of digits, a character that is not a hexadecimal digit, or a length
// that is not a whole number of 16-digit blocks. The text ends at a NUL.
int cookie_decode(CookieContext* cc, std::string& out, std::string_view cookie);

// The deciphered text as an owned value; nullopt where cookie_decode fails.
std::optional<std::string> decode(CookieContext* cc, std::string_view cookie);

// Reads the repository password file "<home>/server/vexopw" and writes the
// repository login into `out`: "user/password" or "user/password@database".
// Prints SQ0700 (file cannot be opened) or SQ0701 (a separator "|~" is
// missing, or the cookie is malformed) and returns -1; leaves error_flag alone.
int decodelogin(RunContext* ctx, std::string_view home, std::string& out);

// Deciphers a password cookie and stores its canonical form (upper-case
// digits, canonical padding) in ctx->encoded_password. 0 on success; on a
// malformed cookie -1 with the error pending, encoded_password emptied.
int encode_pwd(RunContext* ctx, std::string_view password_cookie);
