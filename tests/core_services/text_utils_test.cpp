// Splitters, searches, trimming, escapes, date conversion and stream closing.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

using Items = std::vector<std::string>;
using Splitter = std::function<int(char*, int*, char**, int)>;

// Runs one splitter on a private, writable copy of the text. The items are pointers into that
// buffer, so they are copied into strings before it goes away.
Items run_split(const Splitter& split, const std::string& text, int limit) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // A limit of 0 still gets one slot, because an empty vector may have a null data pointer.
    std::vector<char*> items(limit > 0 ? limit : 1, nullptr);
    int count = -1;
    EXPECT_EQ(split(buf.data(), &count, items.data(), limit), 0);
    Items out;
    for (int i = 0; i < count; ++i) {
        // every item lies inside the split text
        EXPECT_GE(items[i], buf.data());
        // An empty last item may point at the terminating zero, which is part of the buffer and so
        // still within the bound.
        EXPECT_LT(items[i], buf.data() + buf.size());
        out.emplace_back(items[i]);
    }
    return out;
}

// The splitters differ in their parameters, so small lambdas fix the delimiter and quote and give
// them one common signature. This lets a single table drive them.
TEST(Splitters, Table) {
    Splitter semi = setargs;
    Splitter quoted = [](char* t, int* c, char** i, int l) { return getargs3(t, c, i, l, '\''); };
    Splitter blank = get_param;
    Splitter bar = [](char* t, int* c, char** i, int l) { return get_list(t, c, i, l, '|'); };
    Splitter comma3 = [](char* t, int* c, char** i, int l) { return get_list3(t, c, i, l, ',', '\''); };
    // The delimiter is the whole string "~^", not a set of characters, so "a~b^c" stays in one
    // piece.
    Splitter delim = [](char* t, int* c, char** i, int l) { return get_delimiter_list(t, c, i, l, "~^"); };
    Splitter delim2 = [](char* t, int* c, char** i, int l) { return get_list2(t, c, i, l, "~^"); };
    Splitter par = get_par_car_list;
    Splitter par3 = [](char* t, int* c, char** i, int l) { return get_par_car_list3(t, c, i, l, '\''); };
    // Neighbouring delimiters and a trailing one yield empty items. Beyond the limit the rest is
    // dropped, not added to the last item: "a;b;c;d" with limit 2 gives a and b. An unclosed quote
    // runs to the end of the text. In "it's;x;'y;z'" the apostrophe opens a quote that closes
    // before y, so the first split comes after y. The par_car splitters divide only at a blank
    // before '&', which keeps "&a=x y" whole.
    struct Case {
        const char* name;
        Splitter split;
        std::string text;
        int limit;
        Items expected;
    } cases[] = {
        {"setargs", semi, "a;;b;", 10, {"a", "", "b", ""}},
        {"setargs limit", semi, "a;b;c;d", 2, {"a", "b"}},
        {"setargs exact limit", semi, "a;b", 2, {"a", "b"}},
        {"setargs empty", semi, "", 5, {""}},
        {"setargs leading", semi, ";x", 5, {"", "x"}},
        {"setargs limit 0", semi, "a;b", 0, {}},
        {"setargs blanks kept", semi, " a ; b ", 5, {" a ", " b "}},
        {"get_param", blank, "x  y", 10, {"x", "", "y"}},
        {"getargs3", quoted, "a;'b;c';d", 10, {"a", "'b;c'", "d"}},
        {"getargs3 unclosed", quoted, "a;'b;c", 10, {"a", "'b;c"}},
        {"getargs3 per item", quoted, "it's;x;'y;z'", 10, {"it's;x;'y", "z'"}},
        {"get_list", bar, "a|b||c", 10, {"a", "b", "", "c"}},
        {"get_list3 unclosed", comma3, "'x,y", 10, {"'x,y"}},
        {"get_list3", comma3, "'x,y',z", 10, {"'x,y'", "z"}},
        {"get_delimiter_list", delim, "a~^b~^~^c", 10, {"a", "b", "", "c"}},
        {"get_delimiter_list partial", delim, "a~b^c", 10, {"a~b^c"}},
        {"get_list2", delim2, "a~^b~^~^c", 10, {"a", "b", "", "c"}},
        {"get_list2 limit", delim2, "a~^b~^c", 2, {"a", "b"}},
        {"par_car", par, "rep.par &a=1  &b=2", 128, {"rep.par", "&a=1", "&b=2"}},
        {"par_car bare", par, "rep.par", 128, {"rep.par"}},
        {"par_car blanks", par, "rep.par    &a=x y &b", 128, {"rep.par", "&a=x y", "&b"}},
        {"par_car limit", par, "r &a &b &c", 2, {"r", "&a"}},
        {"par_car3 quoted", par3, "'my rep.par' &a='x &y' &b=2", 128, {"'my rep.par'", "&a='x &y'", "&b=2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(run_split(c.split, c.text, c.limit), c.expected) << c.name;
}

TEST(Searches, QuotesAndMultibyte) {
    const char* t = "a'b;c';d";
    // The semicolon at offset 3 lies between the quotes and is skipped; the one at offset 6 is the
    // first outside them.
    EXPECT_EQ(get_next_char(t, ';', '\''), t + 6);
    EXPECT_EQ(get_next_char("'x;y", ';', '\''), nullptr);
    EXPECT_EQ(get_next_char("", ';', '\''), nullptr);
    const char* s = "'a &b' &c";
    // The match starts at the blank, not at the ampersand: offset 2 is quoted, so the result is
    // offset 6.
    EXPECT_EQ(get_next_str(s, " &", '\''), s + 6);
    const char* abc = "abc";
    EXPECT_EQ(mbchr(abc, 'c'), abc + 2);
    EXPECT_EQ(mbchr(abc, 'z'), nullptr);
    EXPECT_EQ(mbchr(abc, 0x6263), nullptr);  // a two-byte character the text does not hold as one

    // In a UTF-8 locale the second byte of a multibyte character is not a match.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") || std::setlocale(LC_CTYPE, "en_US.UTF-8")) {
        const char* u = "\xc3\xbc|x";  // u-umlaut then '|'
        EXPECT_EQ(mbchr(u, 0xbc), nullptr);
        EXPECT_EQ(mbchr(u, '|'), u + 2);
        // The locale applies to the whole process, so it is put back for the tests that follow.
        std::setlocale(LC_CTYPE, "C");
    }
}

TEST(Trimming, RemoveWhiteAndSemicolon) {
    struct Case {
        std::string in, out;
    } cases[] = {{" \t abc \r\n", "abc"}, {"   ", ""}, {"", ""}, {"a b", "a b"}, {"\nx", "x"}};
    for (const auto& c : cases) {
        std::vector<char> buf(c.in.begin(), c.in.end());
        buf.push_back('\0');
        // Source and destination are the same buffer, so the function must cope with text that
        // overlaps its own result.
        remove_white(buf.data(), buf.data());
        EXPECT_STREQ(buf.data(), c.out.c_str()) << "[" << c.in << "]";
        EXPECT_EQ(remove_white(std::string_view(c.in)), c.out);
    }
    char dst[8] = "junk";
    remove_white(nullptr, dst);
    // A null source has to produce an empty string rather than leave the old contents in place.
    EXPECT_STREQ(dst, "");

    // One call removes at most one semicolon, so "a;;" keeps its first.
    struct Semi {
        std::string in, out;
    } semis[] = {{"a;;", "a;"}, {"a;", "a"}, {"a", "a"}, {"", ""}, {";", ""}};
    for (const auto& c : semis) {
        std::string s = c.in;
        remove_semicolon(s);
        EXPECT_EQ(s, c.out);
        std::vector<char> buf(c.in.begin(), c.in.end());
        buf.push_back('\0');
        remove_semicolon(buf.data());
        EXPECT_STREQ(buf.data(), c.out.c_str());
    }
}

TEST(Escapes, SemicolonBothWays) {
    struct Case {
        std::string plain, escaped;
    } cases[] = {{"a;b", "a&semib"}, {";;", "&semi&semi"}, {"none", "none"}, {"", ""}};
    for (const auto& c : cases) {
        std::string s = c.plain;
        EXPECT_EQ(removesemibyfix(s), c.escaped);
        EXPECT_EQ(replacesemibyfix(s), c.plain);
        std::vector<char> buf(c.escaped.begin(), c.escaped.end());
        buf.push_back('\0');
        // The character version can work within the buffer because five characters shrink to one
        // and the text never grows.
        EXPECT_STREQ(replacesemibyfix(buf.data()), c.plain.c_str());
    }
    // Only the exact lower-case sequence is turned back; near misses pass through unchanged.
    for (std::string untouched : {"&sem", "&amp", "&SEMI", "&sem;i"}) {
        std::string s = untouched;
        EXPECT_EQ(replacesemibyfix(s), untouched);
    }
    EXPECT_EQ(replacesemibyfix(static_cast<char*>(nullptr)), nullptr);
}

TEST(Escapes, HtmlAndChartData) {
    // The escapes have no closing semicolon, since a semicolon is itself escaped as "&semi".
    EXPECT_EQ(htmlEscSpecChar(std::string_view("a<b &\"c\";")), "a&ltb &amp&quotc&quot&semi");
    EXPECT_EQ(htmlEscSpecChar(std::string_view(">")), "&gt");
    EXPECT_EQ(htmlEscSpecChar(std::string_view("")), "");
    // Four semicolons of five bytes each plus the terminating zero need 21 bytes.
    char dst[5 * 4 + 1];
    htmlEscSpecChar(";;;;", dst);
    EXPECT_STREQ(dst, "&semi&semi&semi&semi");  // the worst case fills 5 bytes per character
    char small[9];
    htmlEscSpecChar("a<b;c", small, sizeof small);
    // "a&ltb" takes 5 bytes, and "&semi" with the terminator would need 11 of the 9 available.
    // Output stops there: the "c" behind it is not written either, although it would fit.
    EXPECT_STREQ(small, "a&ltb");  // "&semi" would not fit: no half escape
}

// The seven bytes are century and year, each plus 100, then month and day as they are, then hour,
// minute and second, each plus 1. For 2004-03-15 13:45:30 that makes 120, 104, 3, 15, 14, 46, 31.
// Missing time parts count as 0 and are stored as 1. Runs of separators count as one, and 3, 5 or
// 6 columns are accepted, while 4 are not.
TEST(DateConvert, Forms) {
    struct Case {
        const char* text;
        int rc;
        std::vector<int> bytes;
        const char* printed;
    } cases[] = {
        {"2004-03-15", 0, {120, 104, 3, 15, 1, 1, 1}, ""},
        {"2004 3 15", 0, {120, 104, 3, 15, 1, 1, 1}, ""},
        {" 2004-03-15 13:45:30 ", 0, {120, 104, 3, 15, 14, 46, 31}, ""},
        {"2004-03-15 13:45", 0, {120, 104, 3, 15, 14, 46, 1}, ""},
        {"99--1--2", 0, {100, 199, 1, 2, 1, 1, 1}, ""},
        {"2004-03-15 13", -1, {}, "Date Format Error, only 4 columns!\n"},
        {"1-2-3-4-5-6-7", -1, {}, "Date Format Error, only 7 columns!\n"},
        {"", -1, {}, "Date Format Error, only 0 columns!\n"},
    };
    for (const auto& c : cases) {
        unsigned char out[7] = {};
        // Errors are printed to standard output, so it is captured around the call; successful
        // conversions must print nothing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(date_convert(c.text, out), c.rc) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.text;
        if (c.rc == 0) {
            for (int i = 0; i < 7; ++i) EXPECT_EQ(out[i], c.bytes[i]) << c.text << " byte " << i;
        }
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(date_convert(nullptr, nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error when converting date: Memory is not allocated!\n");
}

TEST(Numbers, DotWhateverTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The returned pointer may be overwritten by the next setlocale call, so the name is copied
    // before the locale changes.
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE")) {
        // German uses a decimal comma, so a conversion that follows the locale would stop at the
        // dot and return 1.
        EXPECT_DOUBLE_EQ(c_atof("1.5"), 1.5);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    // Leading blanks are skipped and reading stops at the first character that does not belong to
    // the number.
    EXPECT_DOUBLE_EQ(c_atof(" -2.25x"), -2.25);
    EXPECT_DOUBLE_EQ(c_atof("abc"), 0.0);
}

TEST(CloseFile, ClosesAndReportsFailure) {
    RunContext ctx;
    std::unique_ptr<OutputStream> none;
    // A stream that was never opened counts as closed, so callers need no check of their own.
    EXPECT_EQ(close_file(&ctx, &none), 0);

    std::string path = testing::TempDir() + "close_file_test.txt";
    auto good = OutputStream::open(path, "w");
    ASSERT_TRUE(good);
    good->write("x");
    EXPECT_EQ(close_file(&ctx, &good), 0);
    // The pointer is passed by address and emptied, which leaves the caller without a stale
    // stream.
    EXPECT_FALSE(good);
    EXPECT_EQ(ctx.error_flag, 0);

    // /dev/full accepts the open and fails the flush with "disk full"
    auto full = OutputStream::open("/dev/full", "w");
    if (full) {
        full->write(std::string(100000, 'x'));
        // The lost data is reported at closing, so callers that need to know whether the output is
        // complete must check this result. The pointer is emptied on failure too, leaving nothing
        // to close again.
        EXPECT_EQ(close_file(&ctx, &full), -1);
        EXPECT_FALSE(full);
        EXPECT_EQ(ctx.error_flag, 1);
        EXPECT_EQ(ctx.error_text, "Error: VEXO-0830: Driver terminated due to Disk is full,please exit.\n");
    }
}

}  // namespace
