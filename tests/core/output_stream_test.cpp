#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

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
