// Shared pieces of the page assembly tests: a temporary home folder, a run
// context pointing at it, stdout capture and file helpers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/cookie_cipher.h"
#include "core/run_context.h"

namespace render_pages_test {

namespace fs = std::filesystem;

inline void write_file(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A run context with home and document root in a temporary folder, user
// "bob", output "r", CGI programs under "/cgi-bin" and a cookie key.
struct PagesFixture : ::testing::Test {
    std::string home;
    RunContext ctx;

    PagesFixture() {
        std::string tmpl = (fs::temp_directory_path() / "render_pages_XXXXXX").string();
        home = ::mkdtemp(tmpl.data());
        ctx.home = home;
        ctx.dochome = home;
        ctx.user = "bob";
        ctx.output_name = "r";
        ctx.cgipath = "/cgi-bin";
        ctx.cookie_key = "0123456789ABCDEF";
        ctx.charset = "ISO-8859-1";
        ctx.hcolor = "cccccc";
        ctx.mcolor = "cccccc";
        fs::create_directories(html_dir());
    }
    ~PagesFixture() override {
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    std::string html_dir() const { return home + "/morvelta/user/bob/html"; }

    // The text a cookie hides.
    std::string decoded(const std::string& cookie) {
        std::string out;
        EXPECT_EQ(cookie_decode(cookie_of(&ctx), out, cookie), 0) << cookie;
        return out;
    }
    std::string cookie(const std::string& text) {
        std::string out;
        cookie_create(cookie_of(&ctx), text, out);
        return out;
    }
};

// Runs `f` with standard output captured and returns what it printed.
template <typename F>
std::string captured(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace render_pages_test
