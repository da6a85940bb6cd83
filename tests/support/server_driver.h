// End-to-end driver: starts a real program with pipes on its standard input
// and output, sends command lines and reads replies up to a prompt line.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexotest {

// Path of a program built by this project (e.g. "vexosql10s").
std::string program_path(const std::string& name);
// Path under the source tree (e.g. "samples/create_demo_db.sql").
std::string source_path(const std::string& rel);

// A temporary home folder laid out as the report server expects:
//   morvelta/admin/orbelsql.cfg, server/, morvelta/user, morvelta/tmp.
// The configuration holds the required keys; `extra_config` lines are appended.
class TempHome {
public:
    explicit TempHome(const std::string& extra_config = "", bool write_config = true);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }
    // Writes (replaces) a file under the home folder, creating folders.
    void write(const std::string& rel, const std::string& content) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // The default configuration lines (without extra_config).
    static std::string default_config();
    // Creates a SQLite demo database at rel (default "demo.db") and a
    // "default" data source for it with the demo login scott/tiger.
    void add_demo_sqlite(const std::string& rel = "demo.db") const;

private:
    std::string path_;
};

struct ExitStatus {
    bool exited = false;  // false: killed by a signal or still running at the timeout
    int code = -1;
    int signal = 0;
};

// A running program. The destructor closes its input and kills it if needed.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {},
            const std::string& workdir = "");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Writes text to the program's standard input (add "\n" yourself).
    void send(const std::string& text);
    void send_line(const std::string& line) { send(line + "\n"); }
    void close_input();

    // Reads until `marker` appears in the unread output; returns everything
    // read up to and including the marker, or nullopt at end of output or
    // timeout (what was read stays available through pending()).
    std::optional<std::string> read_until(const std::string& marker,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Reads everything until the program closes its output (or timeout).
    std::string read_all(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::string& pending() const { return buffer_; }

    // Waits for the program to end (kills it after the timeout).
    ExitStatus wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int pid() const { return pid_; }
    void kill_with(int signo);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);
    int pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    bool eof_ = false;
    std::string buffer_;
    std::optional<ExitStatus> status_;
};

// The report server in its server form on a home folder, with helpers for
// its reply protocol: every reply ends with the prompt line "\nVEXOSQL> ".
class ReportServer {
public:
    static constexpr const char* kPrompt = "\nVEXOSQL> ";
    explicit ReportServer(const TempHome& home, const std::string& program = "vexosql10s",
                          const std::map<std::string, std::string>& env = {});
    // Reads the start-up prompt; returns what came before it.
    std::string start_reply();
    // Sends one line that ends the call (an action, "connect=", a block end)
    // and returns the reply up to and including the next long prompt (empty
    // on timeout or end of output; check process().pending()). A setting
    // line gets only the short prompt: send it with block().
    std::string command(const std::string& line);
    // Sends several lines at once and returns everything up to and including
    // the first long prompt after them (the short prompts of setting lines
    // included).
    std::string block(const std::vector<std::string>& lines);
    Process& process() { return proc_; }

private:
    Process proc_;
};

// The reply of an action: the long prompt at its end and the short prompts
// of the setting lines before it left out.
std::string action_reply(std::string text);

// Runs a program to its end with the given input; returns its output and status.
struct RunResult {
    std::string out;
    ExitStatus status;
};
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::map<std::string, std::string>& env = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The throwaway PostgreSQL cluster of this test run (tests/support/pg_cluster.sh).
// When it is not running the current test fails and the result is nullopt.
// Keys: PGHOST, PGPORT, PGUSER, PGDATABASE.
std::optional<std::map<std::string, std::string>> pg_cluster();
// A libpq keyword string for the cluster ("host=... port=... user=... dbname=...").
std::string pg_conninfo();
// Runs SQL on the cluster through psql; returns its output. Fails the test on error.
std::string pg_exec(const std::string& sql);

}  // namespace vexotest
