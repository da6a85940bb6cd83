// vexomail: sends one message over SMTP.
//
//   vexomail -h HOST[:PORT] -f SENDER -t RECIPIENTS -m MESSAGE -s SUBJECT
//
// Options come in fixed pairs: the argument after an option is its value,
// whatever it looks like (a message may begin with "-"). Exit status 0 when
// the server accepted the message, 1 when it was not sent, 2 for a usage
// error.
#include <cstdio>
#include <cstring>
#include <string>

#include "smtp_send.h"

namespace {

int usage(const char* why) {
    std::fprintf(stderr, "vexomail: %s\nusage: vexomail -h host[:port] -f sender -t recipients -m message -s subject\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SmtpMessage m;
    std::string recipients;
    for (int i = 1; i < argc; i += 2) {
        const char* option = argv[i];
        if (i + 1 >= argc) return usage((std::string("no value after ") + option).c_str());
        const char* value = argv[i + 1];
        if (std::strcmp(option, "-h") == 0)
            m.server = value;
        else if (std::strcmp(option, "-f") == 0)
            m.sender = value;
        else if (std::strcmp(option, "-t") == 0)
            recipients = value;
        else if (std::strcmp(option, "-m") == 0)
            m.body = value;
        else if (std::strcmp(option, "-s") == 0)
            m.subject = value;
        else
            return usage((std::string("unknown option ") + option).c_str());
    }
    m.recipients = split_recipients(recipients);
    if (m.server.empty()) return usage("no mail server (-h)");
    if (m.recipients.empty()) return usage("no recipient (-t)");
    return smtp_send("vexomail", m);
}
