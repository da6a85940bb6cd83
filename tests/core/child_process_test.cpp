// Outside programs started with an argument vector: input, output, status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/child_process.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing output file shows up as a
// text mismatch.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ChildProcess : ::testing::Test {
    std::string dir;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vexo-child-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer;
        // tmpl holds the real name afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ChildProcess, InputOutputAndStatus) {
    // One object serves all three runs, so settings carry over from run to run.
    ChildProgram p;
    p.program = "sh";
    p.search_path = true;
    // The script is one argument; the text after it arrives as "$1", never read as code.
    p.args = {"-c", "cat; printf '[%s]' \"$1\"; echo err >&2; exit 3", "sh", "$(echo no); rm -rf /"};
    p.feed_stdin = true;
    p.stdin_text = "line one\n";
    p.stdout_path = dir + "/out";
    // The script's own exit code comes back unchanged, and its "err" line stays out of the file
    // until stderr is joined below.
    EXPECT_EQ(run_child(p), 3);
    EXPECT_EQ(slurp(dir + "/out"), "line one\n[$(echo no); rm -rf /]");

    p.stderr_to_stdout = true;
    EXPECT_EQ(run_child(p), 3);
    EXPECT_EQ(slurp(dir + "/out"), "line one\n[$(echo no); rm -rf /]err\n");

    p.env = {"VEXO_CHILD_TEST=yes"};
    // This script never reads the input that is still being fed, and that must not turn its status
    // into a failure.
    p.args = {"-c", "printf '%s' \"$VEXO_CHILD_TEST\""};
    EXPECT_EQ(run_child(p), 0);
    // Only "yes" is left, so each run replaces the output file instead of appending.
    EXPECT_EQ(slurp(dir + "/out"), "yes");
}

TEST_F(ChildProcess, FailuresToStart) {
    ChildProgram missing;
    missing.program = dir + "/no-such-program";
    EXPECT_EQ(run_child(missing), -1);

    // The output file is never followed through a symbolic link.
    fs::create_symlink(dir + "/target", dir + "/link");
    ChildProgram p;
    // The program itself would succeed, so -1 can only come from the refused output file.
    p.program = "/bin/true";
    p.stdout_path = dir + "/link";
    EXPECT_EQ(run_child(p), -1);
    EXPECT_FALSE(fs::exists(dir + "/target"));

    ChildProgram killed;
    killed.program = "/bin/sh";
    // $$ is the shell's own process id. A child ended by a signal has no exit code and is reported
    // as -1, like one that never started.
    killed.args = {"-c", "kill -9 $$"};
    EXPECT_EQ(run_child(killed), -1);
}

}  // namespace
