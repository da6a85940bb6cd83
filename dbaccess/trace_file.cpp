#include "trace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conn {

int64_t starttick = 0;

namespace {

bool g_trace_on = false;
bool g_tracedata = true;
FILE* g_tracefile = nullptr;

constexpr std::string_view kPasswordMask = "********";

// Creates (or empties) the trace file owner-only. The open never follows a
// symbolic link, and a name that already leads to a file we do not own or
// that has other hard links is left alone, so a planted name cannot make
// the trace overwrite another file.
FILE* create_trace_file(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid() ||
        ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* fp = fdopen(fd, "w");
    if (!fp) ::close(fd);
    return fp;
}

}  // namespace

int64_t now_tick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void setvexotrace() {
    tzset();
    time_t now = time(nullptr);
    srand(static_cast<unsigned>(now));

    const char* value = getenv("VEXOORBEL_TRACE");
    if (!value) value = getenv("DBACCESS_TRACE");
    g_trace_on = value != nullptr;
    g_tracedata = true;
    if (g_trace_on && strcasecmp(value, "nodata") == 0) g_tracedata = false;

    long long pid = llabs(static_cast<long long>(getpid()));
    long long rnd = llabs(static_cast<long long>(rand()));
    char name[128];
    std::snprintf(name, sizeof name, "dbaccess_%lld_%lld%lld.log", pid, rnd, static_cast<long long>(now));
    if (g_trace_on) g_tracefile = create_trace_file(name);
}

bool trace_open() { return g_trace_on && g_tracefile; }

bool trace_rows() { return trace_open() && g_tracedata; }

void DBG(std::string_view func, std::string_view cmd, std::string_view res, int code) {
    if (!trace_open()) return;
    long long elapsed = static_cast<long long>((now_tick() - starttick) / 1'000'000);
    const std::string f(func), c(cmd), r(res);
    if (code == kNoCode)
        std::fprintf(g_tracefile, "func=%s :cmd=%s :rc=norc :res=>>%s<<<END TM %lld msec\n", f.c_str(), c.c_str(),
                     r.c_str(), elapsed);
    else
        std::fprintf(g_tracefile, "func=%s :cmd=%s :rc=%d :res=>>%s<<<END TM %lld msec\n", f.c_str(), c.c_str(),
                     code, r.c_str(), elapsed);
    std::fflush(g_tracefile);
}

void trace_row_text(std::string_view text) {
    if (!trace_rows() || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), g_tracefile);
}

void trace_note(std::string_view text) {
    if (!trace_open() || text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), g_tracefile);
    std::fflush(g_tracefile);
}

void trace_row_flush() {
    if (trace_rows()) std::fflush(g_tracefile);
}

std::string mask_connect_password(std::string_view line) {
    // Any line that reads as a connect text, whatever its case and leading
    // blanks, even when the loop does not take it as one.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.size() <= start + 8 ||
        strncasecmp(line.data() + start, "connect", 7) != 0)
        return std::string(line);
    // The connect text starts after the command word and its separator.
    size_t slash = line.find('/', start + 8);
    if (slash == std::string_view::npos) return std::string(line);
    size_t at = line.find('@', slash + 1);
    size_t end = at == std::string_view::npos ? line.size() : at;
    std::string out(line.substr(0, slash + 1));
    out += kPasswordMask;
    out += line.substr(end);
    return out;
}

}  // namespace conn
