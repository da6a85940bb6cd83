// postie: sends one message over SMTP.
//
//   postie -host:HOST[:PORT] -from:SENDER -to:RECIPIENTS -msg:MESSAGE -s:SUBJECT
//
// Every argument is an option with its value joined to it; the value is the
// rest of the argument, whatever it holds. Prints "Message sent." on
// success. Exit status 0 when the server accepted the message, 1 when it was
// not sent, 2 for a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "smtp_send.h"

namespace {

int usage(const char* why) {
    std::fprintf(stderr,
                 "postie: %s\nusage: postie -host:host[:port] -from:sender -to:recipients -msg:message -s:subject\n",
                 why);
    return 2;
}

// The value of `arg` when it begins with `option`.
bool take(const char* arg, const char* option, std::string& value) {
    size_t n = std::strlen(option);
    if (std::strncmp(arg, option, n) != 0) return false;
    value = arg + n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    SmtpMessage m;
    std::string recipients;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!take(a, "-host:", m.server) && !take(a, "-from:", m.sender) && !take(a, "-to:", recipients) &&
            !take(a, "-msg:", m.body) && !take(a, "-s:", m.subject))
            return usage((std::string("unknown argument ") + a).c_str());
    }
    m.recipients = split_recipients(recipients);
    if (m.server.empty()) return usage("no mail server (-host:)");
    if (m.recipients.empty()) return usage("no recipient (-to:)");
    int rc = smtp_send("postie", m);
    if (rc == 0) std::printf("Message sent.\n");
    return rc;
}
