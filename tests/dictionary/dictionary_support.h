// Helpers of the dictionary tests: the reply of a command without its
// prompts, and SQL run on a home's demo database.
#pragma once

#include <string>
#include <vector>

#include "support/server_driver.h"

namespace dicttest {

// The action's reply: the long prompt at the end and the short prompts of
// the setting lines before it removed.
inline std::string reply_of(std::string text) {
    const std::string long_prompt = vexotest::ReportServer::kPrompt;
    if (text.size() >= long_prompt.size() && text.compare(text.size() - long_prompt.size(), long_prompt.size(),
                                                          long_prompt) == 0)
        text.resize(text.size() - long_prompt.size());
    const std::string short_prompt = "\nVEXOSQL>";
    while (text.compare(0, short_prompt.size(), short_prompt) == 0) text.erase(0, short_prompt.size());
    return text;
}

// Runs SQL on the demo database of `home` through the sqlite3 shell.
inline std::string sqlite(const vexotest::TempHome& home, const std::string& sql) {
    return vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db")}, sql).out;
}

inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// A server on the home, connected as scott.
struct Session {
    explicit Session(const vexotest::TempHome& home) : server(home) {
        server.start_reply();
        connected = server.command("connect=scott/tiger").rfind("Connected\n", 0) == 0;
    }
    ~Session() { server.command("exit"); }
    std::string command(const std::string& line) { return reply_of(server.command(line)); }
    std::string block(const std::vector<std::string>& lines) { return reply_of(server.block(lines)); }
    vexotest::ReportServer server;
    bool connected = false;
};

}  // namespace dicttest
