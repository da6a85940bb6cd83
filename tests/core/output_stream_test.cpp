#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "core/output_stream.h"

TEST(OutputStream, WritesThroughBufferAndReportsCloseOutcome) {
    std::string path = ::testing::TempDir() + "/out_stream_test.txt";
    auto out = OutputStream::open(path, "w", 16);
    ASSERT_TRUE(out);
    out->write("a%sb");  // never read as a format
    out->printf("[%d]", 42);
    out->put('\n');
    EXPECT_EQ(out->close(), 0);
    EXPECT_EQ(out->close(), 0);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "a%sb[42]\n");
}

TEST(OutputStream, BytesBuiltInTheBufferKeepTheirOrder) {
    std::string path = ::testing::TempDir() + "/out_stream_reserve.txt";
    auto out = OutputStream::open(path, "w", 8);
    ASSERT_TRUE(out);
    out->write("abcdef");
    char* room = out->reserve(4);  // more than is left: the buffered bytes go first
    ASSERT_NE(room, nullptr);
    std::memcpy(room, "wxyz!", 5);
    out->commit(4);  // only what is committed counts
    out->write("1");
    EXPECT_EQ(out->reserve(9), nullptr);  // larger than the buffer
    char* all = out->reserve(8);
    ASSERT_NE(all, nullptr);
    std::memcpy(all, "23", 2);
    out->commit(2);
    EXPECT_EQ(out->close(), 0);
    EXPECT_EQ(out->reserve(1), nullptr);  // closed
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "abcdefwxyz123");
}

TEST(OutputStream, FullDeviceIsReportedAtClose) {
    auto out = OutputStream::open("/dev/full", "w", 64);
    ASSERT_TRUE(out);
    out->write("some text that cannot be stored");
    EXPECT_EQ(out->close(), -1);
}

TEST(OutputStream, LargeSmallAndDirectWritesKeepTheirOrder) {
    std::string path = ::testing::TempDir() + "/out_stream_order.txt";
    auto out = OutputStream::open(path, "w", 8);
    ASSERT_TRUE(out);
    std::string expected;
    auto both = [&](const std::string& text) {
        out->write(text);
        expected += text;
    };
    both("abc");
    both(std::string(20, 'L'));  // larger than the buffer, after buffered bytes
    both("de");
    out->put('!');
    expected += '!';
    std::fputs("<direct>", out->fp());  // the file gets what was buffered first
    expected += "<direct>";
    both("fghijklmn");  // exactly past the room left
    out->printf("%s", std::string(600, 'p').c_str());  // longer than printf's own buffer
    expected += std::string(600, 'p');
    ASSERT_EQ(out->close(), 0);
    out->write("after close");  // dropped
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), expected);
}

TEST(OutputStream, UnclosedStreamStillWritesItsBuffer) {
    std::string path = ::testing::TempDir() + "/out_stream_unclosed.txt";
    OutputStream::open(path, "w", 4096)->write("kept");
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "kept");
}

TEST(OutputStream, MissingFolderFailsToOpen) {
    EXPECT_EQ(OutputStream::open("/nonexistent-dir/x.html", "w"), nullptr);
}

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Threads of this process other than the one running the test.
std::vector<std::string> other_threads() {
    std::vector<std::string> tids;
    const std::string self = std::to_string(::syscall(SYS_gettid));
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        if (e.path().filename() != self) tids.push_back(e.path().filename());
    return tids;
}

}  // namespace

TEST(OutputStream, WriteBehindKeepsEveryByteInOrder) {
    // Each way of writing, many buffers long, with the file looked at through
    // fp() on the way: it must hold every byte written before, no more.
    struct Case {
        size_t buffer;
        size_t behind;  // the write-behind buffer; 0: written directly
        bool close;     // else the destructor ends the stream
    };
    const Case cases[] = {
        {8, 8, true},      {64, 64, true},  {4096, 4096, true}, {4096, 4096, false},
        {8, 256, true},  // grows once full, then hands over
        {64, 0, true},     {4096, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("buffer " + std::to_string(c.buffer) + " behind " + std::to_string(c.behind) +
                     (c.close ? " closed" : " destroyed"));
        std::string path = ::testing::TempDir() + "/out_stream_behind.txt";
        auto out = OutputStream::open(path, "w", c.buffer);
        ASSERT_TRUE(out);
        if (c.behind) out->write_behind(c.behind);
        std::string expected;
        unsigned seed = 7;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        for (int i = 0; i < 3000; ++i) {
            std::string text = std::to_string(i) + ":";
            switch (next() % 7) {
            case 0:
                out->write(text);
                expected += text;
                break;
            case 1:
                out->put(static_cast<char>('a' + i % 26));
                expected += static_cast<char>('a' + i % 26);
                break;
            case 2: {  // larger than the buffer now and then
                std::string big(next() % (2 * c.buffer + 1), static_cast<char>('A' + i % 26));
                out->write(big);
                expected += big;
                break;
            }
            case 3: {
                size_t n = std::min<size_t>(c.buffer, 1 + next() % 16);
                char* room = out->reserve(n);
                ASSERT_NE(room, nullptr);
                for (size_t k = 0; k < n; ++k) room[k] = static_cast<char>('0' + (i + k) % 10);
                out->commit(n);
                expected.append(room, n);
                break;
            }
            case 4:
                out->printf("<%d>", i);
                expected += "<" + std::to_string(i) + ">";
                break;
            case 5:
                if (next() % 8 == 0) {
                    FILE* fp = out->fp();
                    struct stat st{};
                    ASSERT_EQ(::fstat(fileno(fp), &st), 0);
                    ASSERT_EQ(static_cast<size_t>(st.st_size), expected.size()) << "at " << i;
                    std::fputs("|direct|", fp);
                    expected += "|direct|";
                }
                break;
            default:
                out->write(std::string(c.buffer - 1, '-'));  // fills most of a buffer
                expected += std::string(c.buffer - 1, '-');
            }
        }
        EXPECT_TRUE(out->ok());
        if (c.close) {
            EXPECT_EQ(out->close(), 0);
        }
        out.reset();
        EXPECT_EQ(read_all(path), expected);
    }
}

TEST(OutputStream, FailedWritesAreReportedWithTheirCause) {
    // A full device and a file size limit, with and without write-behind:
    // ok() turns false within a few buffers and gives errno back for the
    // message; close() fails with the first failure's errno; the file holds
    // a prefix of what was written.
    struct Case {
        const char* target;  // "/dev/full" or a file under a size limit
        bool behind;
        int error;
    };
    const Case cases[] = {
        {"/dev/full", false, ENOSPC},
        {"/dev/full", true, ENOSPC},
        {"limited", false, EFBIG},
        {"limited", true, EFBIG},
    };
    const size_t buffer = 4096;
    const rlim_t limit = 10 * buffer + 123;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.behind ? " behind" : " direct"));
        const bool limited = std::string(c.target) == "limited";
        std::string path = limited ? ::testing::TempDir() + "/out_stream_limited.txt" : c.target;
        rlimit old_limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (limited) {
            rlimit lower = old_limit;
            lower.rlim_cur = limit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
        }
        auto out = OutputStream::open(path, "w", buffer);
        ASSERT_TRUE(out);
        if (c.behind) out->write_behind(buffer);
        std::string written;
        size_t seen_at = 0;  // bytes written when ok() first turned false
        for (int i = 0; i < 20000 && written.size() < 30 * buffer; ++i) {
            std::string line = "line " + std::to_string(i) + " of the report\n";
            out->write(line);
            written += line;
            errno = 0;
            if (!seen_at && !out->ok()) {
                seen_at = written.size();
                EXPECT_EQ(errno, c.error);  // for the caller's message, after other calls
            }
        }
        const size_t failed_at = limited ? static_cast<size_t>(limit) : 0;
        EXPECT_NE(seen_at, 0u);
        EXPECT_LE(seen_at, failed_at + 3 * buffer + 64);  // one buffer later at most, and the line
        errno = 0;
        EXPECT_EQ(out->close(), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(out->close(), -1);
        if (limited) {
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
            EXPECT_EQ(read_all(path), written.substr(0, limit));
        }
        std::signal(SIGXFSZ, old_handler);
    }
}

TEST(OutputStream, WriterThreadOnlyForLargeOutputAndWithoutSignals) {
    const std::vector<std::string> before = other_threads();
    std::string path = ::testing::TempDir() + "/out_stream_thread.txt";
    auto small = OutputStream::open(path, "w", 4096);
    ASSERT_TRUE(small);
    small->write_behind(16384);
    small->write(std::string(3000, 's'));
    small->write(std::string(3000, 's'));  // fills the first buffer: a larger one, no thread yet
    EXPECT_EQ(other_threads(), before);
    EXPECT_EQ(small->close(), 0);
    EXPECT_EQ(read_all(path), std::string(6000, 's'));

    auto large = OutputStream::open(path, "w", 4096);
    ASSERT_TRUE(large);
    large->write_behind(4096);
    large->write(std::string(3000, 'l'));
    large->write(std::string(3000, 'l'));  // the first full buffer starts the writer
    ASSERT_TRUE(large->fp());  // and once it has written it, the thread runs its own code
    std::vector<std::string> started;
    for (const std::string& tid : other_threads())
        if (std::find(before.begin(), before.end(), tid) == before.end()) started.push_back(tid);
    ASSERT_EQ(started.size(), 1u);
    // Signals are taken by the caller's thread: the writer blocks them all.
    std::ifstream status("/proc/self/task/" + started[0] + "/status");
    std::string line;
    unsigned long long blocked = 0;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    for (int sig : {SIGINT, SIGTERM, SIGALRM, SIGCHLD, SIGPIPE, SIGUSR1, SIGHUP, SIGXFSZ})
        EXPECT_TRUE(blocked & (1ull << (sig - 1))) << "the writer takes signal " << sig;
    EXPECT_EQ(large->close(), 0);
    EXPECT_EQ(other_threads(), before);  // joined at close
    EXPECT_EQ(read_all(path), std::string(6000, 'l'));
}
