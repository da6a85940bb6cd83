/*
 * Collects output text in one string and passes it on in order: append is the only way in and
 * flush_output the only way out, so rows still waiting go ahead of a later reply. The buffer, its
 * age and the broken flag belong to the whole process and have no lock, so calls must not overlap.
 */
#include "reply_stream.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

#include "text_basics.h"

namespace conn {

namespace {

constexpr size_t kSendSize = 64 * 1024;        // send when this much is buffered
constexpr long long kMaxWaitNs = 50'000'000;   // or when the oldest text waited 50 ms

std::string g_buffer;
long long g_first_buffered = 0;  // time the oldest unsent text was added
bool g_broken = false;           // standard output failed; drop further output

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void append(std::string_view text) {
    if (g_broken || text.empty()) return;
    // The clock starts with the first text in an empty buffer; later text does not restart it.
    if (g_buffer.empty()) g_first_buffered = now_ns();
    g_buffer.append(text);
}

}  // namespace

void flush_output() {
    size_t off = 0;
    while (!g_broken && off < g_buffer.size()) {
        ssize_t n = ::write(STDOUT_FILENO, g_buffer.data() + off, g_buffer.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            g_broken = true;
            break;
        }
        // write may take only a part: if 60 of 100 bytes went out, the next turn starts at byte
        // 60.
        off += static_cast<size_t>(n);
    }
    g_buffer.clear();
}

void reply(std::string_view text) {
    append(text);
    flush_output();
}

void replyf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text;
    bool ok = format_text(text, fmt, ap);
    va_end(ap);
    if (ok) reply(text);
}

void row_text(std::string_view text) { append(text); }

void row_char(char c) { append(std::string_view(&c, 1)); }

void flush_if_due() {
    if (g_buffer.empty()) return;
    // The size is compared first, which saves reading the clock when the buffer is already full.
    if (g_buffer.size() >= kSendSize || now_ns() - g_first_buffered >= kMaxWaitNs) flush_output();
}

}  // namespace conn
