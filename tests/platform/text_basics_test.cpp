// The shared text helpers: one trim, one splitter, one number reader, hex.
#include <climits>
#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_basics.h"

namespace {

// Every former reader of decimal integers answers as the atoi rule does:
// the settings reader, the configuration reader, the connector's reader and
// the date-field reader skipped all of " \t\n\v\f\r", took one sign and the
// digits, and held values in range. The format-number reader skipped only
// " \t\n" and let from_chars take a second sign; the rows marked "mend" are
// the answers that changed for it.
TEST(NumberReader, IntegersFollowTheAtoiRule) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"  42", 42},
        {"\t\n42", 42},
        {"\r5", 5},   // mend: the format-number reader read 0
        {"\v7", 7},   // mend: the format-number reader read 0
        {"\f7", 7},   // mend: the format-number reader read 0
        {"+5", 5},
        {"-5", -5},
        {"+-5", 0},   // mend: the format-number reader read -5
        {"-+5", 0},
        {"- 5", 0},
        {"5x", 5},
        {"12.9", 12},
        {"x5", 0},
        {"", 0},
        {"   ", 0},
        {"-", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(read_int(c.text), c.expected) << '"' << c.text << '"';
}

TEST(NumberReader, LongIntegersHoldTheirRange) {
    EXPECT_EQ(read_long("9223372036854775807"), LLONG_MAX);
    EXPECT_EQ(read_long("9223372036854775808"), LLONG_MAX);
    EXPECT_EQ(read_long("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(read_long("-9223372036854775809"), LLONG_MIN);
    EXPECT_EQ(read_long(" 3000000000;"), 3000000000LL);
}

// Decimal numbers follow the atof rule with "." whatever the locale; the rows
// marked "mend" changed for the former readers of cell values and formats.
TEST(NumberReader, DecimalsFollowTheAtofRule) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"2.5", 2.5},    {" 2.5", 2.5},   {"+2.5", 2.5},  {"-2.5", -2.5}, {"1e3", 1000.0},
        {"1.5E-1", 0.15}, {"12abc", 12.0}, {".5", 0.5},   {"abc", 0.0},   {"", 0.0},
        {"\r2.5", 2.5},  // mend: read 0
        {"+-5.5", 0.0},  // mend: read -5.5
        {"1,5", 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(read_double(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(read_double("inf")));
}

TEST(Trim, RemovesTheGivenBlanksAtBothEnds) {
    EXPECT_EQ(trim_view(" \t a b \r\n"), "a b");
    EXPECT_EQ(trim_view(" \t\r\n"), "");
    EXPECT_EQ(trim_view(""), "");
    EXPECT_EQ(trim_view("\va\v"), "\va\v");  // not a line blank
    EXPECT_EQ(trim_view("\va\v", " \t\n\v\f\r"), "a");
    EXPECT_EQ(trim_view("\ta ", " "), "\ta");
}

TEST(Split, ItemsBetweenSeparators) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_view("a;;b;", ";", 10), (V{"a", "", "b", ""}));
    EXPECT_EQ(split_view("", ";", 10), (V{""}));
    EXPECT_EQ(split_view("a;b;c;d", ";", 2), (V{"a", "b"}));
    EXPECT_EQ(split_view("a;b;c;d", ";", 2, SplitRest::in_last), (V{"a", "b;c;d"}));
    EXPECT_EQ(split_view("a;b", ";", 0), V{});
    EXPECT_EQ(split_view("x\v\vy\v\v", "\v\v", 10), (V{"x", "y", ""}));
    EXPECT_EQ(split_view("a;b", "", 10), (V{"a;b"}));
}

std::string formatted(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out;
    format_text(out, fmt, ap);
    va_end(ap);
    return out;
}

TEST(Format, ShortAndLongResultsAreWhole) {
    EXPECT_EQ(formatted("%s=%d", "n", 5), "n=5");
    std::string long_text(5000, 'x');
    EXPECT_EQ(formatted("<%s>", long_text.c_str()), "<" + long_text + ">");
}

TEST(Hex, EncodesAndDecodesThroughBase16) {
    EXPECT_EQ(hex_encode(std::string("\x01\xab\xff", 3)), "01abff");
    EXPECT_EQ(hex_encode(std::string("\x01\xab\xff", 3), true), "01ABFF");
    std::string bytes;
    ASSERT_TRUE(hex_decode("01aBfF", bytes));
    EXPECT_EQ(bytes, std::string("\x01\xab\xff", 3));
    for (const char* bad : {"0", "0g", "01 ab", "01\nab", "+1"}) {
        EXPECT_FALSE(hex_decode(bad, bytes)) << bad;
        EXPECT_TRUE(bytes.empty());
    }
    ASSERT_TRUE(hex_decode("", bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
