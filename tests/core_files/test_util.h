// Shared fixture pieces of the core file tests: a temporary folder and a
// run context pointing at it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/run_context.h"

namespace core_files_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "core_files_XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

inline void write_file(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// A run context with home and document root in a temporary folder, user
// "bob", the cookie key of the published DES test vectors.
struct ContextFixture : ::testing::Test {
    TempDir dir;
    RunContext ctx;
    std::string home, doc;
    ContextFixture() {
        home = dir / "home";
        doc = home;
        fs::create_directories(home);
        ctx.home = home;
        ctx.dochome = home;
        ctx.user = "bob";
        ctx.cookie_key = "0123456789ABCDEF";
    }
    std::string user_dir(const std::string& rel) const { return doc + "/morvelta/user/bob/" + rel; }
};

}  // namespace core_files_test
