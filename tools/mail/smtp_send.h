// One message over SMTP through libcurl: the mail programs' common part.
#pragma once

#include <string>
#include <vector>

struct SmtpMessage {
    std::string server;                   // "host" or "host:port" (port 25 by default)
    std::string sender;                   // envelope and From: address (may be a bare word)
    std::vector<std::string> recipients;  // envelope recipients, also listed in To:
    std::string subject;
    std::string body;
};

// The addresses of a recipient list: items separated by commas, blanks,
// tabs or semicolons; empty items dropped.
std::vector<std::string> split_recipients(const std::string& list);

// Sends the message. 0 on success; otherwise a non-zero status with the
// reason written to standard error (prefixed with `program`). Header values
// never carry a line end: a line end in the subject or an address becomes a
// blank, so a value cannot add a header.
int smtp_send(const char* program, const SmtpMessage& message);
