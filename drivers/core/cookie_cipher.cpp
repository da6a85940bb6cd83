/*
 * Encodes and decodes login cookies with DES and builds the repository login from a password file.
 * cookie_of keeps the context's key in step with the configured setting, and key_of picks the key
 * for each operation, falling back to the process's context. Both directions expand the key
 * schedule afresh and wipe it afterwards. decodelogin and encode_pwd sit on top and turn a failed
 * decode into a printed message and -1.
 */
#include "core/cookie_cipher.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nettle/des.h>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "text_basics.h"

namespace {

constexpr size_t kBlock = 8;
constexpr size_t kPasswordFileLineMax = 1022;
constexpr size_t kLoginPartMax = 127;

bool parse_key(std::string_view hex, unsigned char key[8]) {
    std::string bytes;
    // The length test comes first: 16 digits decode to exactly the 8 bytes the copy below reads.
    if (hex.size() != 2 * kBlock || !hex_decode(hex, bytes)) return false;
    std::memcpy(key, bytes.data(), kBlock);
    return true;
}

// The key to use: the context's own, else the process's COOKIE_KEY.
const unsigned char* key_of(CookieContext* cc) {
    if (cc && cc->key_set) return cc->key;
    if (inputptr) {
        CookieContext* own = cookie_of(inputptr);
        if (own && own->key_set) return own->key;
    }
    return nullptr;
}

// DES ignores the parity bits; the schedule is built from the key with its
// parity fixed so that every key the setting can hold is accepted.
void schedule(const unsigned char* key, des_ctx* des) {
    uint8_t fixed[kBlock];
    des_fix_parity(kBlock, fixed, key);
    des_set_key(des, fixed);
}

}  // namespace

int cookie_init(CookieContext* /*cc*/, std::string_view /*home*/) { return 0; }

int cookie_term(CookieContext* cc) {
    if (cc) {
        std::memset(cc->key, 0, sizeof cc->key);
        cc->key_set = false;
        cc->key_text.clear();
    }
    return 0;
}

int cookie_set_key(CookieContext* cc, std::string_view hex_key) {
    unsigned char key[kBlock];
    // Parsing goes into a local array, so a rejected setting leaves the installed key intact.
    if (!cc || !parse_key(hex_key, key)) return -1;
    std::memcpy(cc->key, key, kBlock);
    cc->key_set = true;
    // cookie_of compares this text with the current setting to notice a change.
    cc->key_text.assign(hex_key);
    return 0;
}

CookieContext* cookie_of(RunContext* ctx) {
    if (!ctx) return nullptr;
    if (!ctx->cookie) ctx->cookie = std::make_unique<CookieContext>();
    CookieContext* cc = ctx->cookie.get();
    // A key installed directly (cookie_set_key) stands while no setting is given.
    if (ctx->cookie_key.empty()) return cc->key_set ? cc : nullptr;
    if (!cc->key_set || cc->key_text != ctx->cookie_key) {
        // An unusable new setting also drops the old key; otherwise cookies would go on being
        // processed under a setting that no longer applies.
        if (cookie_set_key(cc, ctx->cookie_key) != 0) {
            cookie_term(cc);
            return nullptr;
        }
    }
    return cc;
}

int cookie_create(CookieContext* cc, std::string_view text, std::string& out) {
    // The output is emptied before the text is read, so the text must not be a view of the same
    // string.
    out.clear();
    const unsigned char* key = key_of(cc);
    // The key is tested before the empty text, so without a key even an empty text fails.
    if (!key) return -1;
    if (text.empty()) return 0;
    std::string work(text);
    // DES works on whole blocks. A text of 13 characters gets 3 blanks and becomes 32 digits; one
    // of 8 characters gets none and becomes 16.
    if (work.size() % kBlock) work.append(kBlock - work.size() % kBlock, ' ');
    des_ctx des;
    schedule(key, &des);
    std::string sealed(work.size(), '\0');
    des_encrypt(&des, work.size(), reinterpret_cast<uint8_t*>(sealed.data()),
                reinterpret_cast<const uint8_t*>(work.data()));
    out = hex_encode(sealed, true);
    std::memset(&des, 0, sizeof des);
    return 0;
}

int cookie_decode(CookieContext* cc, std::string& out, std::string_view cookie) {
    out.clear();
    const unsigned char* key = key_of(cc);
    if (!key) return -1;
    if (cookie.empty()) return 0;
    // Guarantees whole blocks for the loop below, which always deciphers 8 bytes at a time in
    // place.
    if (cookie.size() % (2 * kBlock)) return -1;
    std::string bytes;
    if (!hex_decode(cookie, bytes)) return -1;
    des_ctx des;
    schedule(key, &des);
    for (size_t b = 0; b < bytes.size(); b += kBlock) {
        uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data() + b);
        des_decrypt(&des, kBlock, p, p);
    }
    std::memset(&des, 0, sizeof des);
    // The text is a C string for every reader of a cookie: it ends at a NUL.
    size_t nul = bytes.find('\0');
    // The cut at the NUL comes before the blanks are dropped, so blanks standing before the NUL go
    // too. A text of blanks only keeps one.
    if (nul != std::string::npos) bytes.resize(nul);
    while (bytes.size() > 1 && bytes.back() == ' ') bytes.pop_back();
    out = std::move(bytes);
    return 0;
}

std::optional<std::string> decode(CookieContext* cc, std::string_view cookie) {
    std::string out;
    if (cookie_decode(cc, out, cookie) != 0) return std::nullopt;
    return out;
}

int decodelogin(RunContext* ctx, std::string_view home, std::string& out) {
    out.clear();
    std::string path = std::string(home) + "/server/vexopw";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("%s\n", catalogue_text(ctx, "SQ0700", {path}).c_str());
        std::fflush(stdout);
        return -1;
    }
    std::string line;
    std::getline(in, line);
    in.close();
    // 1022 is not a multiple of 16, so a cookie that is really cut here fails to decode as
    // malformed.
    if (line.size() > kPasswordFileLineMax) line.resize(kPasswordFileLineMax);
    // getline already took the line feed; this removes the carriage return of a CRLF file.
    size_t cut = line.find('\r');
    if (cut == std::string::npos) cut = line.find('\n');
    if (cut != std::string::npos) line.resize(cut);

    auto invalid = [&] {
        std::printf("%s\n", catalogue_text(ctx, "SQ0701").c_str());
        std::fflush(stdout);
        return -1;
    };
    // The views below point into this text, so it must outlive them. A missing key ends here as
    // well, with the same message as a malformed cookie.
    std::optional<std::string> text = decode(cookie_of(ctx), line);
    if (!text) return invalid();
    std::string_view rest = *text;
    std::string_view parts[3];
    // Each part needs its own closing separator, the last one too: "scott|~tiger|~orcl|~" gives
    // "scott/tiger@orcl", and "scott|~tiger|~|~" gives "scott/tiger". Anything after the third
    // separator is ignored.
    for (auto& part : parts) {
        size_t sep = rest.find("|~");
        if (sep == std::string_view::npos) return invalid();
        // Only the stored part is limited to 127 characters; the scan still continues behind the
        // real separator.
        part = rest.substr(0, std::min(sep, kLoginPartMax));
        rest.remove_prefix(sep + 2);
    }
    out.append(parts[0]).append("/").append(parts[1]);
    if (!parts[2].empty()) out.append("@").append(parts[2]);
    return 0;
}

int encode_pwd(RunContext* ctx, std::string_view password_cookie) {
    ctx->encoded_password.clear();
    CookieContext* cc = cookie_of(ctx);
    std::string plain, fresh;
    // Decoding and encoding again normalizes the cookie: "abc" padded to 16 bytes arrives as 32
    // digits and leaves as 16. An empty cookie succeeds with an empty result.
    if (cookie_decode(cc, plain, password_cookie) != 0 || cookie_create(cc, plain, fresh) != 0) {
        std::printf("%s\n",
                    catalogue_text(ctx, "SQ0702", {}, "Error: VEXO-0702: Invalid encoded password").c_str());
        std::fflush(stdout);
        ctx->error_flag = 1;
        return -1;
    }
    ctx->encoded_password = std::move(fresh);
    return 0;
}
