// Starting outside programs: an argument vector, never a shell command line.
//
// The report server starts the mail programs, the scheduling scripts,
// `crontab`, `at` and `sh` with generated scripts. Each is started with its
// arguments as separate strings and waited for; what it reads and where its
// output goes are given here, so no outside text is ever read by a shell as
// a command.
#pragma once

#include <string>
#include <vector>

// One program to run.
struct ChildProgram {
    // A path, or with `search_path` a name looked up on PATH.
    std::string program;
    bool search_path = false;
    // argv[1] onward (argv[0] is `program`).
    std::vector<std::string> args;
    // With `feed_stdin` the program reads `stdin_text` on its standard input;
    // otherwise it reads an empty input (/dev/null).
    bool feed_stdin = false;
    std::string stdin_text;
    // Standard output: empty discards it; otherwise the file is created or
    // truncated (mode 0600, never followed through a symbolic link).
    std::string stdout_path;
    // Standard error goes where standard output goes; otherwise it is
    // discarded (the server's own standard error may be its reply stream).
    bool stderr_to_stdout = false;
    // "NAME=value" entries that replace or add to the server's environment.
    std::vector<std::string> env;
};

// Runs the program and waits for it. Returns its exit status (0 to 255);
// -1 when it could not be started, its output file could not be created,
// or it ended by a signal. A caught signal of the server does not abandon
// the wait. The server's reply stream is never handed to the program.
int run_child(const ChildProgram& program);
