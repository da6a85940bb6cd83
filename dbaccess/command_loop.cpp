// The connector's command loop: prompt, line cleaning, command table,
// settings, and the signal path.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include "connector_session.h"
#include "reply_stream.h"
#include "sql_engine.h"
#include "text_basics.h"
#include "trace_file.h"

namespace conn {

ConnectorSession* DBSTRPTR = nullptr;

namespace {

constexpr int kEmptyReadLimit = 1000;

// ------------------------------------------------------------------ signals

volatile sig_atomic_t g_signal = 0;
int g_wake_pipe[2] = {-1, -1};  // the handler writes here to wake the line reader

// ------------------------------------------------------------- line reader

// Lines longer than this (line end not counted) are refused whole: one
// endless line must not take all the memory there is.
constexpr size_t kLineMax = 16u << 20;

// Reads standard input a line at a time, whole up to kLineMax bytes. At the
// end of input every read yields an empty line.
class LineReader {
public:
    // Fills `line` with the next line including its newline (none for a last
    // line without one); empty at the end of input. Returns false when a
    // signal is pending instead. A line over kLineMax is dropped up to its
    // end: `line` is then empty and refused() true until the next read.
    bool read_line(std::string& line) {
        line.clear();
        refused_ = false;
        for (;;) {
            size_t nl = buf_.find('\n', scan_from_);
            if (nl != std::string::npos) {
                if (nl > kLineMax) skipping_ = true;  // the whole line came at once
                if (!skipping_) line.assign(buf_, 0, nl + 1);
                buf_.erase(0, nl + 1);
                scan_from_ = 0;
                refused_ = skipping_;
                skipping_ = false;
                return true;
            }
            scan_from_ = buf_.size();
            if (!skipping_ && buf_.size() > kLineMax) skipping_ = true;
            if (skipping_) {  // the line's bytes so far are dropped as they come
                buf_.clear();
                scan_from_ = 0;
            }
            if (eof_) {
                line.swap(buf_);
                buf_.clear();
                scan_from_ = 0;
                refused_ = skipping_;
                skipping_ = false;
                return true;
            }
            if (signal_pending()) return false;
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
            int r = poll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                eof_ = true;
                continue;
            }
            if (fds[0].revents == 0) continue;
            char chunk[65536];
            ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                eof_ = true;
            } else if (n == 0) {
                eof_ = true;
            } else {
                buf_.append(chunk, static_cast<size_t>(n));
            }
        }
    }

    bool refused() const { return refused_; }

private:
    std::string buf_;
    size_t scan_from_ = 0;
    bool eof_ = false;
    bool skipping_ = false;
    bool refused_ = false;
};

// -------------------------------------------------------------- the table

std::string session_text(const std::string& text) { return text.substr(0, kSessionTextMax); }

void set_msg(ConnectorSession& s, const std::string& rest) {
    int v = read_int(rest);
    s.msg_level = v == 0 ? 0 : v == 2 ? 2 : 1;
}
void set_flush(ConnectorSession& s, const std::string& rest) { s.flush_interval = read_int(rest); }
void set_echo(ConnectorSession& s, const std::string& rest) { s.echo = rest == "1" ? 1 : 0; }
void set_rd(ConnectorSession& s, const std::string& rest) {
    if (!rest.empty()) s.row_delimiter = session_text(rest);
}
void set_cd(ConnectorSession& s, const std::string& rest) {
    if (!rest.empty()) s.column_delimiter = session_text(rest);
}
void set_null(ConnectorSession& s, const std::string& rest) { s.null_text = session_text(rest); }
void set_ppid(ConnectorSession&, const std::string&) {}

void run_sexec(ConnectorSession& s, const std::string& rest) { sexec_db_sql(s, rest); }
void run_updins(ConnectorSession& s, const std::string& rest) { block_update_insert(s, rest); }
void run_exec(ConnectorSession& s, const std::string& rest) { exec_db_sql(s, rest); }

// Commands whose word is followed by their text, in match order (after
// "EXIT", "connect" and "close", which the loop tests first).
struct Command {
    std::string_view word;
    void (*run)(ConnectorSession&, const std::string& rest);
};
constexpr Command kCommands[] = {
    {"sexec=", run_sexec},   {"updins=", run_updins}, {"exec=", run_exec},    {"setmsg=", set_msg},
    {"setflush=", set_flush}, {"setecho=", set_echo}, {"setrd=", set_rd},     {"setcd=", set_cd},
    {"setnull=", set_null},  {"setppid=", set_ppid},
};

// Removes the newline and carriage return that end a line. Returns false
// when the line is to be dropped (its last carriage return is its first
// character, as in a line of only "\r\n").
bool clean_line(std::string& line) {
    size_t nl = line.rfind('\n');
    if (nl != std::string::npos && nl != 0) line.erase(nl, 1);
    size_t cr = line.rfind('\r');
    if (cr != std::string::npos) {
        if (cr == 0) return false;
        line.erase(cr, 1);
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------------ signals

void sigcatch(int signo) {
    g_signal = signo;
    sqlengine::interrupt_all_connections();  // the running statement ends at once
    if (g_wake_pipe[1] >= 0) {
        int saved = errno;
        char c = 1;
        ssize_t r = ::write(g_wake_pipe[1], &c, 1);
        (void)r;
        errno = saved;
    }
}

bool signal_pending() { return g_signal != 0; }

void install_signal_handlers() {
    if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
    struct sigaction sa{};
    sa.sa_handler = sigcatch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns and the loop sees the signal
    for (int signo : {SIGPIPE, SIGKILL, SIGHUP, SIGINT, SIGTERM, SIGABRT}) sigaction(signo, &sa, nullptr);
}

void finish_after_signal() {
    if (DBSTRPTR) close_db_connection(*DBSTRPTR);
    flush_output();
    std::_Exit(0);
}

// -------------------------------------------------------------- the loop

ConnectText::~ConnectText() { explicit_bzero(password.data(), password.size()); }

bool read_connect_text(ConnectorSession& s, const char* text, ConnectText* out) {
    if (!text) {
        reply("Error: connect string is NULL\n");
        return false;
    }
    std::string_view whole(text);
    size_t at = whole.find('@');
    std::string_view credentials = whole.substr(0, at);
    size_t slash = credentials.find('/');
    if (slash == std::string_view::npos) {
        reply("Error: no password.\n");
        return false;
    }
    out->database = at == std::string_view::npos ? std::string() : std::string(whole.substr(at + 1));
    out->user = credentials.substr(0, slash);
    out->password = credentials.substr(slash + 1);
    s.database = out->database.substr(0, kSessionTextMax);
    s.user = out->user.substr(0, kSessionTextMax);
    return true;
}

int init_dbstr(ConnectorSession* session) {
    if (!session) return -1;
    *session = ConnectorSession{};
    return 0;
}

int get_command(ConnectorSession& s) {
    LineReader reader;
    std::string line;
    for (;;) {
        if (signal_pending()) finish_after_signal();
        reply("SQLEXE>\n");
        if (!reader.read_line(line)) finish_after_signal();
        if (reader.refused()) {
            reply("Error: line too long, only handle upto " + std::to_string(kLineMax) + " bytes\n");
            continue;
        }
        starttick = now_tick();
        if (!clean_line(line)) continue;

        if (line.empty()) {
            DBG("get_command(empty line)", line, "NA", kNoCode);
            ++s.empty_reads;
        } else {
            s.empty_reads = 0;
        }
        if (s.empty_reads > kEmptyReadLimit) {
            DBG("get_command(DBACCESS_LOOP_LIMIT exceeded)", "exit", "NA", kNoCode);
            return -1;
        }
        DBG("get_command", mask_connect_password(line), "NA", kNoCode);

        if (line.size() >= 4 && strncasecmp(line.c_str(), "EXIT", 4) == 0) {
            reply("SQLEXE>\n");
            close_db_connection(s);
            DBG("get_command", "return rc=-1", "NA", -1);
            return -1;
        }
        if (line.starts_with("connect")) {
            open_db_connection(s, line.size() > 8 ? line.c_str() + 8 : "");
            continue;
        }
        if (line.starts_with("close")) {
            close_db_connection(s);
            continue;
        }
        bool known = false;
        for (const Command& c : kCommands) {
            if (line.starts_with(c.word)) {
                c.run(s, line.substr(c.word.size()));
                known = true;
                break;
            }
        }
        if (!known) reply("Error: unknown command\n");
    }
}

}  // namespace conn
