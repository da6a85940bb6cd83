#include <gtest/gtest.h>

#include <cstdio>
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

TEST(OutputStream, FullDeviceIsReportedAtClose) {
    auto out = OutputStream::open("/dev/full", "w", 64);
    ASSERT_TRUE(out);
    out->write("some text that cannot be stored");
    EXPECT_EQ(out->close(), -1);
}

TEST(OutputStream, MissingFolderFailsToOpen) {
    EXPECT_EQ(OutputStream::open("/nonexistent-dir/x.html", "w"), nullptr);
}
