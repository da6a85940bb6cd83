// vexopw: writes the repository password file of an installation.
//
//   vexopw HOME  < login
//
// Reads the repository login "user/password[@database]" from the first line
// of standard input (never from the command line, where other users could
// see it), enciphers "user|~password|~database|~" as a login cookie with the
// COOKIE_KEY of HOME/morvelta/admin/orbelsql.cfg and writes it as the one
// line of HOME/server/vexopw (mode 0600, written to a temporary name and
// renamed into place). The database part names an entry of
// HOME/server/datasources.
// Exit status 0 on success, 2 on a usage error or an unusable login, 1 when
// the configuration cannot be read or the file cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config_file.h"
#include "core/cookie_cipher.h"
#include "core/run_context.h"

namespace {

constexpr size_t kPartMax = 127;

int fail(const char* text, int status) {
    std::fprintf(stderr, "vexopw: %s\n", text);
    return status;
}

// Writes `text` to `path` through a temporary file in the same folder.
bool write_file(const std::string& path, const std::string& text) {
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0;
    size_t off = 0;
    while (ok && off < text.size()) {
        ssize_t n = write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else off += static_cast<size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !*argv[1]) return fail("usage: vexopw HOME < user/password[@database]", 2);
    std::string home = argv[1];
    while (home.size() > 1 && home.back() == '/') home.pop_back();

    std::string login;
    if (!std::getline(std::cin, login)) return fail("no login on standard input", 2);
    if (!login.empty() && login.back() == '\r') login.pop_back();
    size_t slash = login.find('/');
    if (slash == std::string::npos || slash == 0) return fail("the login must read user/password[@database]", 2);
    std::string user = login.substr(0, slash);
    std::string rest = login.substr(slash + 1);
    size_t at = rest.find('@');
    std::string password = rest.substr(0, at);
    std::string database = at == std::string::npos ? std::string() : rest.substr(at + 1);
    for (const std::string* part : {&user, &password, &database}) {
        if (part->size() > kPartMax) return fail("user, password and database hold at most 127 characters each", 2);
        if (part->find("|~") != std::string::npos) return fail("the login may not hold \"|~\"", 2);
    }

    RunContext ctx;
    ctx.home = home;
    std::string failed = load_config_file(&ctx, home + "/morvelta/admin/orbelsql.cfg");
    if (!failed.empty()) return fail(failed.c_str(), 1);
    std::string cookie;
    if (cookie_create(cookie_of(&ctx), user + "|~" + password + "|~" + database + "|~", cookie) != 0)
        return fail("COOKIE_KEY cannot be used", 1);
    if (!write_file(home + "/server/vexopw", cookie + "\n")) {
        std::string text = "cannot write " + home + "/server/vexopw: " + std::strerror(errno);
        return fail(text.c_str(), 1);
    }
    return 0;
}
