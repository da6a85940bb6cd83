// Small helpers of the rendering tests: a scratch folder, a stream whose
// text can be read back, and file reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/output_stream.h"

// A fresh folder removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = ::testing::TempDir() + "/render_XXXXXX";
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A stream into a scratch file; text() closes it and returns what was written.
class Capture {
public:
    Capture() : out_(OutputStream::open(dir_.path() + "/capture.txt", "w")) {}
    OutputStream* get() { return out_.get(); }
    std::string text() {
        out_->close();
        return read_file(dir_.path() + "/capture.txt");
    }

private:
    ScratchDir dir_;
    std::unique_ptr<OutputStream> out_;
};
