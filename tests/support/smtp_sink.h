// A small SMTP server on 127.0.0.1 for the tests: accepts every message
// (or refuses recipients on request) and keeps what it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexotest {

struct SmtpMail {
    std::string helo;
    std::string mail_from;                // the address inside MAIL FROM:<...>
    std::vector<std::string> recipients;  // the addresses inside RCPT TO:<...>
    std::string data;                     // headers and body, dot-stuffing undone, CR LF kept
    // The value of a header (first occurrence), "" when absent.
    std::string header(const std::string& name) const;
    // The text after the blank line that ends the headers, CR LF as LF.
    std::string body() const;
};

class SmtpSink {
public:
    // Listens on a free port of 127.0.0.1 at once.
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:PORT"
    std::string address() const;
    // Answers every RCPT TO with 550 from now on.
    void refuse_recipients(bool refuse);
    // The messages received so far.
    std::vector<SmtpMail> mails() const;
    // Waits until at least `n` messages were received; the messages (fewer
    // after the timeout).
    std::vector<SmtpMail> wait_for(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    void serve();
    void session(int fd);
    int listen_fd_ = -1;
    int port_ = 0;
    int stop_pipe_[2] = {-1, -1};
    bool refuse_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::vector<SmtpMail> mails_;
    std::thread thread_;
};

}  // namespace vexotest
