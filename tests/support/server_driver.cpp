/*
 * Runs programs as child processes for the tests and talks to them over pipes. Process owns the
 * child and its pipe ends; fill() is the one place that reads output, collecting it in buffer_,
 * from which read_until() and read_all() hand it out. ReportServer adds the prompt protocol on
 * top, while run_program() makes one complete run from input to exit status. TempHome supplies the
 * folder the programs work in, and the PostgreSQL helpers take their connection settings from the
 * cluster's state file.
 */
#include "support/server_driver.h"

#include "datasources.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vexotest {

// The first executable match wins, the top build folder before dbaccess and tools. With no match
// the top-level path is returned anyway, and starting it then ends in exit code 127.
std::string program_path(const std::string& name) {
    for (const char* sub : {"", "/dbaccess", "/tools"}) {
        std::string p = std::string(VEXO_BUILD_DIR) + sub + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string(VEXO_BUILD_DIR) + "/" + name;
}

std::string source_path(const std::string& rel) { return std::string(VEXO_SOURCE_DIR) + "/" + rel; }

// ---------------------------------------------------------------- TempHome

std::string TempHome::default_config() {
    return "# test configuration\n"
           "JAVAPATH=/usr/bin/java\n"
           "CLASSPATH=/opt/vexo/classes\n"
           "CGIPATH=/cgi-bin\n"
           "HTTP_PATH=http://localhost\n"
           "COOKIE_KEY=0123456789ABCDEF\n";
}

TempHome::TempHome(const std::string& extra_config, bool write_config) {
    std::string tmpl = (fs::temp_directory_path() / "vexohome-XXXXXX").string();
    // mkdtemp writes the final name into its argument, so it gets a writable, null-terminated
    // copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    // mkdtemp creates the folder with mode 0700; this lets other users enter and read it too.
    chmod(path_.c_str(), 0755);
    for (const char* d : {"morvelta/admin", "morvelta/user", "morvelta/tmp", "morvelta/templates",
                          "server/batch", "bin"})
        fs::create_directories(path_ + "/" + d);
    if (write_config) write("morvelta/admin/orbelsql.cfg", default_config() + extra_config);
}

TempHome::~TempHome() {
    std::error_code ec;
    // Any value of VEXO_KEEP_TEST_HOME, even an empty one, keeps the folder after the test. The
    // error code keeps remove_all from throwing out of a destructor.
    if (!getenv("VEXO_KEEP_TEST_HOME")) fs::remove_all(path_, ec);
}

void TempHome::write(const std::string& rel, const std::string& content) const {
    fs::path p = path_ + "/" + rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TempHome::read(const std::string& rel) const {
    std::ifstream in(path_ + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempHome::exists(const std::string& rel) const { return fs::exists(path_ + "/" + rel); }

// ----------------------------------------------------------------- Process

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& workdir) {
    int in_pipe[2], out_pipe[2];
    // O_CLOEXEC keeps these ends out of children started later: one that inherited the write end
    // of this input would hold back the end of input after close_input(). dup2 clears the flag on
    // its copies, so the program keeps 0, 1 and 2.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv_s;
    argv_s.push_back(program);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        // Standard error shares the output pipe, so error messages turn up in the replies and in
        // RunResult::out.
        dup2(out_pipe[1], 2);
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and stream flushes
        // that the child copied from the test process.
        _exit(127);
    }
    close(in_pipe[0]);
    // The parent has to drop its copy of the write end, or reading would not report the end of
    // output once the program is gone.
    close(out_pipe[1]);
    in_fd_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    // Holds for the whole test process: writing to a program that has ended now returns an error,
    // which send() handles, instead of killing the test run.
    signal(SIGPIPE, SIG_IGN);
}

Process::~Process() {
    // End of input lets a program that reads to the end finish by itself; wait() kills it after
    // five seconds otherwise. The output end is closed last because wait() still drains it.
    close_input();
    if (!status_) {
        auto st = wait(std::chrono::seconds(5));
        (void)st;
    }
    if (out_fd_ >= 0) close(out_fd_);
}

void Process::send(const std::string& text) {
    size_t off = 0;
    // write may take only part of the text, so the loop goes on from off. An interrupted call is
    // repeated; another error ends the sending.
    while (off < text.size() && in_fd_ >= 0) {
        ssize_t n = ::write(in_fd_, text.data() + off, text.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        off += static_cast<size_t>(n);
    }
}

void Process::close_input() {
    if (in_fd_ >= 0) {
        close(in_fd_);
        // With -1 a second close_input() and later send() calls do nothing, rather than touch a
        // descriptor number that may have been reused.
        in_fd_ = -1;
    }
}

// Returns true only when bytes were added to buffer_. False can mean the deadline, a poll error or
// the end of output; just the last step, a read without data, sets eof_, after which calls return
// at once.
bool Process::fill(std::chrono::steady_clock::time_point deadline) {
    if (eof_) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
    pollfd pfd{out_fd_, POLLIN, 0};
    int r = poll(&pfd, 1, ms);
    if (r <= 0) return false;
    char chunk[65536];
    ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> Process::read_until(const std::string& marker, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The whole buffer is searched after each read, so a marker split over two reads is still
        // found.
        size_t pos = buffer_.find(marker);
        if (pos != std::string::npos) {
            std::string out = buffer_.substr(0, pos + marker.size());
            // Text behind the marker stays for the next call: with marker "> " and "a> b"
            // buffered, "a> " is returned and "b" remains.
            buffer_.erase(0, pos + marker.size());
            return out;
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

std::string Process::read_all(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(deadline)) {
    }
    std::string out;
    out.swap(buffer_);
    return out;
}

ExitStatus Process::wait(std::chrono::milliseconds timeout) {
    // waitpid can collect a child only once, so the first result is kept and repeated for later
    // calls, the destructor's among them.
    if (status_) return *status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int st = 0;
    for (;;) {
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            // Collects the killed child so that no zombie remains; the status reported is the
            // fixed one below, with exited false, whatever st holds.
            waitpid(pid_, &st, 0);
            status_ = ExitStatus{false, -1, SIGKILL};
            return *status_;
        }
        // Keep draining output so the program never blocks on a full pipe.
        fill(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
    ExitStatus es;
    if (WIFEXITED(st)) {
        es.exited = true;
        es.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        es.signal = WTERMSIG(st);
    }
    status_ = es;
    return es;
}

void Process::kill_with(int signo) { ::kill(pid_, signo); }

// ------------------------------------------------------------ ReportServer

ReportServer::ReportServer(const TempHome& home, const std::string& program,
                           const std::map<std::string, std::string>& env)
    : proc_(program_path(program), {"VEXOHOME=" + home.path()}, env, home.path()) {}

std::string ReportServer::start_reply() {
    auto r = proc_.read_until(kPrompt);
    return r ? *r : std::string();
}

std::string ReportServer::command(const std::string& line) {
    proc_.send_line(line);
    auto r = proc_.read_until(kPrompt);
    return r ? *r : std::string();
}

std::string ReportServer::block(const std::vector<std::string>& lines) {
    // Setting lines are answered with the short prompt "\nVEXOSQL>" only;
    // the action that ends the call prints its reply and the next call's
    // long prompt. Send the whole block, then read up to that long prompt.
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    proc_.send(text);
    auto r = proc_.read_until(kPrompt);
    return r ? *r : std::string();
}

std::string action_reply(std::string text) {
    // The long prompt begins with the short one, so it has to be cut from the end first; a reply
    // that is only the long prompt would otherwise leave a single blank. Example:
    // "\nVEXOSQL>\nVEXOSQL>Done\nVEXOSQL> " becomes "Done".
    const std::string long_prompt = ReportServer::kPrompt;
    if (text.size() >= long_prompt.size() &&
        text.compare(text.size() - long_prompt.size(), long_prompt.size(), long_prompt) == 0)
        text.resize(text.size() - long_prompt.size());
    const std::string short_prompt = "\nVEXOSQL>";
    while (text.compare(0, short_prompt.size(), short_prompt) == 0) text.erase(0, short_prompt.size());
    return text;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      const std::map<std::string, std::string>& env, std::chrono::milliseconds timeout) {
    Process p(program, args, env);
    p.send(input);
    // Programs such as psql and sqlite3 read their script up to the end of input; with the pipe
    // left open, read_all() would sit out its timeout.
    p.close_input();
    RunResult r;
    r.out = p.read_all(timeout);
    // Reading and waiting each get the full timeout, so with the default of 30 seconds a run can
    // take about 60.
    r.status = p.wait(timeout);
    return r;
}

// --------------------------------------------------------------- Postgres

std::optional<std::map<std::string, std::string>> pg_cluster() {
    const std::string state = std::string(VEXO_PG_STATE) + "/env";
    std::ifstream in(state);
    if (!in) {
        ADD_FAILURE() << "the PostgreSQL test cluster is not running (no " << state
                      << "; ctest starts it, or run tests/support/pg_cluster.sh start " << VEXO_PG_STATE << ")";
        return std::nullopt;
    }
    std::map<std::string, std::string> kv;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may contain more of them: "A=b=c" gives key A with
        // value "b=c". Lines without one are skipped.
        auto eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!kv.count("PGPORT")) {
        ADD_FAILURE() << "the PostgreSQL test cluster's state file " << state << " names no port";
        return std::nullopt;
    }
    return kv;
}

std::string pg_conninfo() {
    auto c = pg_cluster();
    if (!c) return "";
    return "host=" + (*c)["PGHOST"] + " port=" + (*c)["PGPORT"] + " user=" + (*c)["PGUSER"] +
           " dbname=" + (*c)["PGDATABASE"];
}

std::string pg_exec(const std::string& sql) {
    auto c = pg_cluster();
    if (!c) return "";
    auto r = run_program("/usr/bin/psql",
                         {"-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", (*c)["PGHOST"], "-p", (*c)["PGPORT"], "-U",
                          (*c)["PGUSER"], "-d", (*c)["PGDATABASE"]},
                         sql);
    if (!r.status.exited || r.status.code != 0) ADD_FAILURE() << "psql failed: " << r.out;
    return r.out;
}

}  // namespace vexotest

namespace vexotest {

void TempHome::add_demo_sqlite(const std::string& rel) const {
    std::string db = path_ + "/" + rel;
    std::ifstream in(source_path("samples/demo_db.sql"));
    std::stringstream ss;
    ss << in.rdbuf();
    auto made = run_program("/usr/bin/sqlite3", {db}, ss.str());
    if (!made.status.exited || made.status.code != 0) ADD_FAILURE() << "demo database: " << made.out;
    // The "default" source with the demo login scott/tiger (a low iteration
    // count keeps the many test logons quick).
    std::string login = datasource::make_login_line("default", "scott", "tiger", 1000);
    if (login.empty()) ADD_FAILURE() << "demo login line could not be made";
    // Replaces the whole file, so this has to come before a Repository adds its source to the same
    // home.
    write("server/datasources", "default sqlite:" + db + "\n" + login + "\n");
}

}  // namespace vexotest
