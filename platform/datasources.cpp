/*
 * Resolves an alias through a line-based text file into a database target and the logins that go
 * with it, and makes and checks the salted PBKDF2 hashes on the login lines. Callers take the path
 * from source_file, pass it to find, which reads the file afresh at each call, and give the filled
 * Entry to login_allowed, which compares folded names and derives the key again from the typed
 * password. The default path is the one piece of state kept between calls, so set_default_file has
 * to run before the source_file call it should affect.
 */
#include "datasources.h"

#include <nettle/pbkdf2.h>
#include <sys/random.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ora7.h"
#include "sql_engine.h"
#include "text_basics.h"

namespace datasource {

namespace {

std::string g_default_file;

// In the file, the 16 salt bytes become 32 hexadecimal digits and the 32 key bytes become 64.
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

bool same_word(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// White space as isspace has it in the C locale.
std::string trim(const std::string& s) { return std::string(trim_view(s, " \t\n\v\f\r")); }

// A word of the file: no blanks or control characters.
bool plain_word(const std::string& w) {
    if (w.empty()) return false;
    for (unsigned char c : w)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

// Keeps "/" for a file in the root: "/etc/vexo/src" gives "/etc/vexo", "/src" gives "/" and "src"
// gives ".".
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string source_file() {
    const char* env = std::getenv("VEXO_DATASOURCES");
    // A variable that is set but empty counts as unset.
    if (env && *env) return env;
    if (!g_default_file.empty()) return g_default_file;
    return "./datasources";
}

void set_default_file(const std::string& path) { g_default_file = path; }

int find(const std::string& file, const std::string& alias_in, Entry& out, std::string& message) {
    const std::string alias = alias_in.empty() ? "default" : alias_in;
    std::ifstream in(file);
    if (!in) {
        message = "data-source file " + file + " cannot be read";
        return ora7::kSourceFile;
    }
    out = Entry{};
    bool found = false;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t sp = t.find_first_of(" \t");
        // Tested before the alias is compared, so a one-word line fails the lookup whichever alias
        // was asked for.
        if (sp == std::string::npos) {
            message = "data-source file " + file + " line " + std::to_string(lineno) + " is malformed";
            return ora7::kSourceFile;
        }
        std::string name = t.substr(0, sp);
        if (!same_word(name, alias)) continue;
        std::string rest = trim(t.substr(sp));
        // Login lines may stand before or after the definition, so they are collected first and
        // the loop runs on to the end of the file. The blank after "login" is required.
        if (rest.rfind("login", 0) == 0 && rest.size() > 5 && std::isspace(static_cast<unsigned char>(rest[5]))) {
            std::string r = trim(rest.substr(5));
            size_t s2 = r.find_first_of(" \t");
            if (s2 == std::string::npos) {
                message = "data-source file " + file + " line " + std::to_string(lineno) + " is malformed";
                return ora7::kSourceFile;
            }
            out.logins.push_back({r.substr(0, s2), trim(r.substr(s2))});
            continue;
        }
        if (found) continue;  // the first definition of an alias wins
        if (rest.rfind("sqlite:", 0) == 0) {
            out.kind = Kind::sqlite;
            out.target = trim(rest.substr(7));
            if (out.target.empty()) {
                message = "data source " + alias + " names no database file";
                return ora7::kSourceFile;
            }
            // With the file "/etc/vexo/src", "sqlite:db/a.db" becomes "/etc/vexo/db/a.db".
            if (out.target[0] != '/') out.target = folder_of(file) + "/" + out.target;
        } else if (rest.rfind("postgresql:", 0) == 0) {
            out.kind = Kind::postgresql;
            out.target = trim(rest.substr(11));
            std::vector<std::pair<std::string, std::string>> keywords;
            // Parsed here just to check the text; target keeps the text itself and olog parses it
            // again.
            if (!sqlengine::parse_pg_keywords(out.target, keywords)) {
                message = "data source " + alias + " has malformed connection keywords";
                return ora7::kSourceFile;
            }
            bool has_secret = false;
            for (const auto& [keyword, value] : keywords)
                if (keyword == "password") has_secret = true;
            if (has_secret) {
                message = "data source " + alias + " holds a password; passwords belong in the connect text only";
                return ora7::kSourceFile;
            }
        } else {
            message = "data source " + alias + " is neither sqlite: nor postgresql:";
            return ora7::kSourceFile;
        }
        out.alias = alias;
        found = true;
    }
    // Login lines alone do not define a source.
    if (!found) {
        message = "data source \"" + alias + "\" is not defined in " + file;
        return ora7::kUnknownSource;
    }
    return 0;
}

std::string make_login_line(const std::string& alias, const std::string& user, const std::string& password,
                            unsigned iterations) {
    if (!plain_word(alias) || !plain_word(user) || iterations == 0) return "";
    uint8_t salt[kSaltBytes];
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop goes on from where the last
    // call stopped.
    while (got < sizeof salt) {
        ssize_t r = getrandom(salt + got, sizeof salt - got, 0);
        if (r <= 0) return "";
        got += static_cast<size_t>(r);
    }
    uint8_t key[kKeyBytes];
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, sizeof salt,
                       salt, sizeof key, key);
    auto bytes = [](const uint8_t* p, size_t n) { return std::string_view(reinterpret_cast<const char*>(p), n); };
    return alias + " login " + user + " pbkdf2-sha256$" + std::to_string(iterations) + "$" +
           hex_encode(bytes(salt, sizeof salt)) + "$" + hex_encode(bytes(key, sizeof key));
}

bool verify_password(const std::string& hash, const std::string& password) {
    // pbkdf2-sha256$ITERATIONS$SALT$KEY
    const std::string prefix = "pbkdf2-sha256$";
    if (hash.rfind(prefix, 0) != 0) return false;
    std::string rest = hash.substr(prefix.size());
    size_t a = rest.find('$');
    if (a == std::string::npos) return false;
    size_t b = rest.find('$', a + 1);
    if (b == std::string::npos) return false;
    const std::string count = rest.substr(0, a);
    char* end = nullptr;
    unsigned long iterations = std::strtoul(count.c_str(), &end, 10);
    // strtoul must have used up the whole count, and the upper bound limits the work that one
    // check can cost.
    if (count.empty() || iterations == 0 || iterations > 10000000 || !end || *end) return false;
    std::string salt, key;
    if (!hex_decode(rest.substr(a + 1, b - a - 1), salt) || !hex_decode(rest.substr(b + 1), key) || key.empty() ||
        key.size() > 64)
        return false;
    // The derived key takes the stored key's length, so checking does not depend on kKeyBytes or
    // kSaltBytes.
    std::string got(key.size(), '\0');
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()),
                       static_cast<unsigned>(iterations), salt.size(), reinterpret_cast<const uint8_t*>(salt.data()),
                       got.size(), reinterpret_cast<uint8_t*>(got.data()));
    unsigned char diff = 0;
    // Differences are gathered over the full key with no early exit, so the running time does not
    // tell where the first wrong byte is.
    for (size_t i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ got[i]);
    return diff == 0;
}

// Typed Ann gives ann, "Ann" gives Ann, and "a""b" gives a"b.
std::string login_name(const std::string& typed) {
    if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') {
        std::string name;
        for (size_t i = 1; i + 1 < typed.size(); ++i) {
            name.push_back(typed[i]);
            // The bound keeps the closing quote from being taken as the second half of a pair.
            if (typed[i] == '"' && i + 2 < typed.size() && typed[i + 1] == '"') ++i;
        }
        return name;
    }
    std::string name = typed;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// Several lines may name the same user and one match is enough; an entry with no logins refuses
// everybody.
bool login_allowed(const Entry& e, const std::string& user, const std::string& password) {
    bool ok = false;
    for (const Login& l : e.logins)
        if (login_name(l.user) == user && verify_password(l.hash, password)) ok = true;
    return ok;
}

}  // namespace datasource
