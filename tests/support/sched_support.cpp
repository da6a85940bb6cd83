#include "support/sched_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vexotest {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void install_bin(const TempHome& home, const std::string& server) {
    fs::create_directories(home.file("bin"));
    for (const char* tool : {"vexomail", "postie", "atlist", "atlistu", "batlist"}) {
        std::string from = program_path(tool);
        std::error_code ec;
        fs::copy_file(from, home.file(std::string("bin/") + tool), fs::copy_options::overwrite_existing, ec);
        if (ec) ADD_FAILURE() << "cannot place " << from << ": " << ec.message();
        fs::permissions(home.file(std::string("bin/") + tool), fs::perms(0755), ec);
    }
    std::error_code ec;
    // create_symlink fails when the name already exists; removing the earlier link first lets a
    // test call this again with another server.
    fs::remove(home.file("bin/vexosql"), ec);
    fs::create_symlink(program_path(server), home.file("bin/vexosql"), ec);
    if (ec) ADD_FAILURE() << "cannot link bin/vexosql: " << ec.message();
}

Standins::Standins() {
    std::string tmpl = (fs::temp_directory_path() / "vexo-standins-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the real folder name afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    state_ = tmpl;
}

Standins::~Standins() {
    std::error_code ec;
    if (!getenv("VEXO_KEEP_TEST_HOME")) fs::remove_all(state_, ec);
}

std::map<std::string, std::string> Standins::env() const {
    const char* path = getenv("PATH");
    return {{"PATH", source_path("tests/support/standins") + ":" + (path ? path : "/usr/bin:/bin")},
            {"VEXO_STANDIN_STATE", state_}};
}

std::string Standins::calls() const { return read_file(state_ + "/calls"); }
std::string Standins::crontab() const { return read_file(state_ + "/crontab"); }

void Standins::set_crontab(const std::string& text) const {
    std::ofstream(state_ + "/crontab", std::ios::binary | std::ios::trunc) << text;
}

// The switch is a marker file, created to turn the failure on and removed to turn it off; removing
// an absent one is no error.
void Standins::fail_crontab(bool fail) const {
    std::error_code ec;
    if (fail)
        std::ofstream(state_ + "/crontab.fail") << "x";
    else
        fs::remove(state_ + "/crontab.fail", ec);
}

void Standins::fail_at(bool fail) const {
    std::error_code ec;
    if (fail)
        std::ofstream(state_ + "/at.fail") << "x";
    else
        fs::remove(state_ + "/at.fail", ec);
}

std::string Standins::at_job(const std::string& id) const { return read_file(state_ + "/atjobs/" + id + ".job"); }

}  // namespace vexotest
