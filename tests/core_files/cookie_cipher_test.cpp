/*
 * Checks a cipher that turns text into cookies of hex digits, first against known vectors and then
 * through round trips, bad input and key changes. The fixture gets its cookie context from the run
 * context through cookie_of, and make and read wrap the two directions so that tests can compare
 * plain strings. The later tests go through encode_pwd and decodelogin, which build on the same
 * cookies and also print a numbered message when they refuse one.
 */
#include "core/cookie_cipher.h"

#include <gtest/gtest.h>

#include "core/run_context.h"
#include "test_util.h"

using namespace core_files_test;

namespace {

// The cc pointer is borrowed from ctx, so nothing here frees it.
struct CookieTest : ContextFixture {
    CookieContext* cc = nullptr;
    void SetUp() override {
        cc = cookie_of(&ctx);
        ASSERT_NE(cc, nullptr);
    }
    // The helpers use EXPECT because gtest's ASSERT macros return without a value and would not
    // compile in a function that returns a string.
    std::string make(std::string_view text) {
        std::string out;
        EXPECT_EQ(cookie_create(cc, text, out), 0);
        return out;
    }
    std::string read(std::string_view cookie) {
        std::string out;
        EXPECT_EQ(cookie_decode(cc, out, cookie), 0) << cookie;
        return out;
    }
};

TEST_F(CookieTest, PublishedDesVectors) {
    // FIPS 81 ECB example: key 0123456789ABCDEF.
    EXPECT_EQ(make("Now is t"), "3FC49CC5DDA49F11");
    // Twenty-four characters make three blocks and 48 digits. The first 16 digits equal the
    // one-block result above, which shows that each block is enciphered by itself.
    EXPECT_EQ(make("Now is the time for all "), "3FC49CC5DDA49F116A271787AB8883F9893D51EC4B563B53");
    // FIPS 46 worked example: key 133457799BBCDFF1, block 0123456789ABCDEF.
    CookieContext other;
    ASSERT_EQ(cookie_set_key(&other, "133457799bbcdff1"), 0);
    std::string out;
    ASSERT_EQ(cookie_create(&other, std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8), out), 0);
    EXPECT_EQ(out, "85E813540F0AB405");
}

TEST_F(CookieTest, FormAndRoundTrips) {
    struct Case {
        std::string text;
        size_t digits;
        std::string back;
    };
    // The digit count is the length rounded up to whole blocks of eight, times 16 digits: nine
    // characters take two blocks and so 32 digits, and empty text takes none.
    const Case cases[] = {
        {"abc", 16, "abc"},             // one block, five blanks of padding
        {"abcdefgh", 16, "abcdefgh"},   // whole block, no padding
        {"abcdefghi", 32, "abcdefghi"}, // nine characters, two blocks
        {"ab  ", 16, "ab"},             // trailing blanks are lost
        {"    ", 16, " "},              // blanks only keep the first one
        {"", 0, ""},
        {"scott/tiger@orcl", 32, "scott/tiger@orcl"},
    };
    for (const auto& c : cases) {
        std::string cookie = make(c.text);
        EXPECT_EQ(cookie.size(), c.digits) << c.text;
        EXPECT_EQ(cookie.find_first_not_of("0123456789ABCDEF"), std::string::npos) << cookie;
        EXPECT_EQ(read(cookie), c.back) << c.text;
    }
    // The padding is blanks: "Now is" deciphers the same as "Now is  ".
    EXPECT_EQ(make("Now is"), make("Now is  "));
}

TEST_F(CookieTest, LowerCaseDigitsAreRead) {
    // Cookies are written in upper case only, so this form can only come from outside make.
    EXPECT_EQ(read("3fa40e8a984d4815"), "Now is t");
}

TEST_F(CookieTest, MalformedCookiesFail) {
    // The length must be a multiple of 16 digits. The last entry has one whole block and 14 more
    // digits, and it must fail altogether instead of yielding the first block.
    for (std::string_view bad : {"3FA40E8A984D481", "3FA40E8A984D48ZZ", "3FA40E8A", "3FC49CC5DDA49F11 ",
                                 "3FC49CC5DDA49F113FA40E8A984D48"}) {
        // The old content makes it visible that a failed decode empties its output.
        std::string out = "stale";
        EXPECT_EQ(cookie_decode(cc, out, bad), -1) << bad;
        EXPECT_EQ(out, "") << bad;
        EXPECT_FALSE(decode(cc, bad).has_value()) << bad;
    }
}

TEST_F(CookieTest, KeyMustBeSixteenHexDigits) {
    CookieContext c;
    // These are no digits, 15 digits, 17 digits, and 16 characters of which the last is not a hex
    // digit.
    for (std::string_view bad : {"", "0123456789ABCDE", "0123456789ABCDEF0", "0123456789ABCDEG"})
        EXPECT_EQ(cookie_set_key(&c, bad), -1) << bad;
    EXPECT_FALSE(c.key_set);
    // Without a key nothing is enciphered (no process context to fall back on).
    RunContext* saved = inputptr;
    // The global context is put back further down. Only EXPECT checks stand in between, since a
    // fatal one would leave the test with the pointer still null.
    inputptr = nullptr;
    std::string out = "x";
    EXPECT_EQ(cookie_create(&c, "abc", out), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(cookie_decode(&c, out, "3FC49CC5DDA49F11"), -1);
    inputptr = saved;

    RunContext bad;
    bad.cookie_key = "not a key";
    // A malformed key setting yields no context at all, so callers of cookie_of have to test for
    // null.
    EXPECT_EQ(cookie_of(&bad), nullptr);

    RunContext direct;  // a key installed directly stands without a setting
    direct.cookie = std::make_unique<CookieContext>();
    ASSERT_EQ(cookie_set_key(direct.cookie.get(), "0123456789ABCDEF"), 0);
    ASSERT_EQ(cookie_of(&direct), direct.cookie.get());
    ASSERT_EQ(encode_pwd(&direct, "3FC49CC5DDA49F11"), 0);
    EXPECT_EQ(direct.encoded_password, "3FC49CC5DDA49F11");
}

TEST_F(CookieTest, KeyChangeIsFollowed) {
    std::string first = make("abc");
    ctx.cookie_key = "133457799BBCDFF1";
    // The context is asked for again after the setting changes, because cookie_of is where the new
    // key gets picked up.
    CookieContext* again = cookie_of(&ctx);
    ASSERT_NE(again, nullptr);
    std::string second;
    ASSERT_EQ(cookie_create(again, "abc", second), 0);
    EXPECT_NE(first, second);
}

TEST_F(CookieTest, EncodePwdNormalisesTheCookie) {
    std::string lower = make("tiger");
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_EQ(encode_pwd(&ctx, lower), 0);
    // encode_pwd takes a finished cookie, not clear text, and stores it in upper case.
    EXPECT_EQ(ctx.encoded_password, make("tiger"));

    testing::internal::CaptureStdout();
    EXPECT_EQ(encode_pwd(&ctx, "XYZ"), -1);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Error: VEXO-0702: Invalid encoded password\n");
    // A refused cookie also wipes the password accepted just before it.
    EXPECT_EQ(ctx.encoded_password, "");
    EXPECT_EQ(ctx.error_flag, 1);
}

TEST_F(CookieTest, PasswordFile) {
    struct Case {
        std::string line;  // the first line as the file holds it
        int result;
        std::string login;
    };
    // The text inside the cookie has three fields, each closed by "|~". An empty third field drops
    // the "@" part from the login, and reading stops at the first line end, whether it is LF or CR
    // LF.
    const Case cases[] = {
        {make("scott|~tiger|~orcl|~") + "\n", 0, "scott/tiger@orcl"},
        {make("scott|~tiger|~|~") + "\r\nsecond line\n", 0, "scott/tiger"},
        {make("scott|~tiger|~orcl"), -1, ""},  // third separator missing
        {"NOTACOOKIE\n", -1, ""},
    };
    for (const auto& c : cases) {
        write_file(home + "/server/vexopw", c.line);
        std::string out;
        testing::internal::CaptureStdout();
        EXPECT_EQ(decodelogin(&ctx, home, out), c.result) << c.line;
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.login);
        if (c.result == 0) EXPECT_EQ(printed, "");
        else EXPECT_EQ(printed, "Error: VEXO-0701: Invalid User Information \n");
    }
    // Unlike encode_pwd, decodelogin leaves error_flag alone even when it fails.
    EXPECT_EQ(ctx.error_flag, 0);
}

TEST_F(CookieTest, MissingPasswordFileNamesThePath) {
    std::string out;
    testing::internal::CaptureStdout();
    EXPECT_EQ(decodelogin(&ctx, home, out), -1);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed,
              "Error: VEXO-0700: decodelogin: unable to open file " + home + "/server/vexopw for read.\n");
}

}  // namespace
