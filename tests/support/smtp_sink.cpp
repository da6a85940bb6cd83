/*
 * Runs a one-thread SMTP server on the loopback interface and stores the messages it takes. The
 * constructor opens the socket and a stop pipe, then starts a thread that polls both; a connection
 * is served to its end before the next is accepted. A finished DATA block is appended to the
 * shared list under the mutex and signalled, which is what wait_for() sleeps on. The refusal flag
 * has the same mutex, so a test can flip it during a session.
 */
#include "support/smtp_sink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vexotest {

namespace {

// The address between "<" and ">" of an SMTP argument.
std::string bracketed(const std::string& line) {
    size_t open = line.find('<');
    // The search for ">" starts at the "<", so an earlier ">" is ignored. "MAIL FROM:<a@b>
    // SIZE=10" gives "a@b"; "<>" gives an empty string, as do missing brackets.
    size_t close = line.find('>', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

// Only the line is folded to upper case, so `word` must be given in upper case. This is a prefix
// test.
bool starts_with_nocase(const std::string& line, const char* word) {
    size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

// Line reader over a socket (lines end with LF; CR LF kept out of the line).
class Lines {
public:
    explicit Lines(int fd) : fd_(fd) {}
    bool next(std::string& line) {
        for (;;) {
            // One read may bring several lines, so what is already buffered is handed out before
            // the socket is read again.
            size_t nl = buf_.find('\n');
            if (nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            char chunk[4096];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buf_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string buf_;
};

void reply(int fd, const std::string& text) {
    std::string line = text + "\r\n";
    size_t done = 0;
    // write() may take only part of the line, so the rest is sent in further rounds.
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

std::string SmtpMail::header(const std::string& name) const {
    size_t from = 0;
    while (from < data.size()) {
        size_t end = data.find("\r\n", from);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(from, end - from);
        if (line.empty()) break;
        // The strict size test keeps line[name.size()] in range, and the colon stops "To" from
        // matching "To-Extra: x". Names are compared with case.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ':') {
            std::string value = line.substr(name.size() + 1);
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
            return value;
        }
        from = end + 2;
    }
    return {};
}

std::string SmtpMail::body() const {
    size_t at = data.find("\r\n\r\n");
    std::string text = at == std::string::npos ? std::string() : data.substr(at + 4);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays in the text.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

SmtpSink::SmtpSink() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("smtp sink: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname() reads back below.
    addr.sin_port = 0;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
        throw std::runtime_error("smtp sink: bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("smtp sink: pipe failed");
    // Started last, because serve() polls the socket and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

SmtpSink::~SmtpSink() {
    // The byte wakes poll() in serve(). Descriptors are closed only after the join, so the thread
    // cannot use a closed or reused number.
    if (stop_pipe_[1] >= 0) (void)!::write(stop_pipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]})
        if (fd >= 0) ::close(fd);
}

std::string SmtpSink::address() const { return "127.0.0.1:" + std::to_string(port_); }

void SmtpSink::refuse_recipients(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = refuse;
}

std::vector<SmtpMail> SmtpSink::mails() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mails_;
}

std::vector<SmtpMail> SmtpSink::wait_for(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping too, so messages that came earlier count and a
    // spurious wake-up does not end the wait.
    received_.wait_for(lock, timeout, [&] { return mails_.size() >= n; });
    return mails_;
}

void SmtpSink::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before accept4(), so a waiting connection does not hold up the stop.
        if (fds[1].revents) return;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        session(fd);
        ::close(fd);
    }
}

void SmtpSink::session(int fd) {
    Lines lines(fd);
    SmtpMail mail;
    reply(fd, "220 sink ESMTP");
    std::string line;
    while (lines.next(line)) {
        if (starts_with_nocase(line, "EHLO")) {
            // "EHLO" alone has four characters, and substr(5) on it would throw.
            mail.helo = line.size() > 5 ? line.substr(5) : "";
            reply(fd, "250-sink");
            reply(fd, "250 8BITMIME");
        } else if (starts_with_nocase(line, "HELO")) {
            mail.helo = line.size() > 5 ? line.substr(5) : "";
            reply(fd, "250 sink");
        } else if (starts_with_nocase(line, "MAIL FROM:")) {
            mail.mail_from = bracketed(line);
            // One SmtpMail serves the whole connection, so a second message must drop the
            // recipients of the first.
            mail.recipients.clear();
            reply(fd, "250 OK");
        } else if (starts_with_nocase(line, "RCPT TO:")) {
            bool refuse;
            {
                // The lock covers only the copy of the flag, so no reply is written while holding
                // it.
                std::lock_guard<std::mutex> lock(mutex_);
                refuse = refuse_;
            }
            if (refuse) {
                reply(fd, "550 no such user");
            } else {
                mail.recipients.push_back(bracketed(line));
                reply(fd, "250 OK");
            }
        } else if (starts_with_nocase(line, "DATA")) {
            if (mail.recipients.empty()) {
                reply(fd, "503 no recipients");
                continue;
            }
            reply(fd, "354 go ahead");
            std::string data;
            while (lines.next(line) && line != ".") {
                // A text line "." arrives as "..", passes the end test above and is stored as ".".
                if (!line.empty() && line[0] == '.') line.erase(0, 1);
                data += line + "\r\n";
            }
            mail.data = data;
            {
                // Stored before "250 queued" is sent, so a client that has seen that reply can
                // count on mails() holding the message.
                std::lock_guard<std::mutex> lock(mutex_);
                mails_.push_back(mail);
            }
            received_.notify_all();
            reply(fd, "250 queued");
        } else if (starts_with_nocase(line, "RSET")) {
            mail.recipients.clear();
            reply(fd, "250 OK");
        } else if (starts_with_nocase(line, "NOOP")) {
            reply(fd, "250 OK");
        } else if (starts_with_nocase(line, "QUIT")) {
            reply(fd, "221 bye");
            return;
        } else {
            reply(fd, "502 not implemented");
        }
    }
}

}  // namespace vexotest
