/*
 * Gives each connector test a scratch folder with a data-source file for its backend, and runs the
 * program under test there as a child process. WorkFolder supplies the login texts and table names
 * that match that file. Connector then works in step with the child: one line goes in, and
 * everything up to the next prompt comes back as the reply. The first prompt has to be read with
 * start() before any cmd().
 */
#include "connector_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "datasources.h"

namespace fs = std::filesystem;

namespace conntest {

WorkFolder::WorkFolder(Backend backend) : backend_(backend) {
    std::string tmpl = (fs::temp_directory_path() / "vexoconn-XXXXXX").string();
    // mkdtemp writes the final name into its argument, so it needs a writable copy that ends in a
    // null character.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();

    std::string sources;
    if (backend == Backend::sqlite) {
        // The layer opens existing files only: create it first.
        auto made = vexotest::run_program("/usr/bin/sqlite3", {path_ + "/test.db"}, "PRAGMA user_version=1;\n");
        if (!made.status.exited || made.status.code != 0) ADD_FAILURE() << "sqlite3: " << made.out;
        sources = "db sqlite:test.db\n" + datasource::make_login_line("db", "scott", "tiger", 1000) + "\n";
    } else {
        // Without a cluster the file is still written, but empty, so no alias can be found in it.
        auto c = vexotest::pg_cluster();
        if (c)
            sources = "db postgresql:host=" + (*c)["PGHOST"] + " port=" + (*c)["PGPORT"] +
                      " dbname=" + (*c)["PGDATABASE"] + "\n";
    }
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // connector starts.
    std::ofstream(path_ + "/datasources") << sources;
}

WorkFolder::~WorkFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!getenv("VEXO_KEEP_TEST_HOME")) fs::remove_all(path_, ec);
}

std::string WorkFolder::connect_text() const {
    if (backend_ == Backend::sqlite) return "scott/tiger@db";
    auto c = vexotest::pg_cluster();
    return (c ? (*c)["PGUSER"] : std::string("vexo")) + "/secret@db";
}

// On SQLite only the password differs from connect_text(); on PostgreSQL the user differs.
std::string WorkFolder::bad_login_text() const {
    return backend_ == Backend::sqlite ? "scott/wrong@db" : "nosuchrole/secret@db";
}

std::string WorkFolder::table(const std::string& base) const { return base + "_" + std::to_string(getpid()); }

std::vector<std::string> WorkFolder::files_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    // Directory order is unspecified, so callers must not rely on the order of the names.
    for (const auto& e : fs::directory_iterator(path_)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string WorkFolder::read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::map<std::string, std::string> no_trace_env() { return {}; }

namespace {

// The child inherits this process's environment: keep trace switches and a
// data-source file named from outside away from the tests.
std::map<std::string, std::string> clean(const std::map<std::string, std::string>& env) {
    // This changes the test process's own environment; the map is returned as it came.
    unsetenv("VEXOORBEL_TRACE");
    unsetenv("DBACCESS_TRACE");
    unsetenv("VEXO_DATASOURCES");
    return env;
}

}  // namespace

Connector::Connector(const WorkFolder& folder, const std::map<std::string, std::string>& env)
    : Connector(folder.path(), env) {}

namespace {

std::map<std::string, std::string> with_servers(const std::string& workdir, const std::string& program,
                                                std::map<std::string, std::string> env) {
    unsetenv("VEXO_SERVERS");
    // A value the caller passed in wins over this default.
    if (program == "qsybconn" && !env.count("VEXO_SERVERS")) env["VEXO_SERVERS"] = workdir + "/datasources";
    return env;
}

}  // namespace

Connector::Connector(const std::string& workdir, const std::map<std::string, std::string>& env,
                     const std::string& program)
    : proc_(vexotest::program_path(program), {}, clean(with_servers(workdir, program, env)), workdir) {}

// Without a prompt the test is marked as failed, and the marker text makes the caller's comparison
// fail too.
std::string Connector::start() {
    auto r = proc_.read_until(kPrompt);
    EXPECT_TRUE(r.has_value()) << "no prompt; output: " << proc_.pending();
    if (!r) return "<no prompt>";
    return r->substr(0, r->size() - std::string(kPrompt).size());
}

std::string Connector::cmd(const std::string& line) {
    proc_.send_line(line);
    return start();
}

vexotest::RunResult run_connector(const std::string& workdir, const std::string& input,
                                  const std::map<std::string, std::string>& env) {
    Connector c(workdir, env);
    c.process().send(input);
    c.process().close_input();
    vexotest::RunResult r;
    // Output is read before waiting, because a child blocked on a full pipe would not exit. The
    // prompts stay in the text.
    r.out = c.process().read_all(std::chrono::seconds(30));
    r.status = c.process().wait(std::chrono::seconds(30));
    return r;
}

}  // namespace conntest
