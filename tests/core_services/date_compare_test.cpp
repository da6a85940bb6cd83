// Date-text comparison across database kinds and comparison kinds.
#include <gtest/gtest.h>

#include "core/date_compare.h"
#include "core/run_context.h"

namespace {

TEST(DateCompare, AcrossKindsAndDatabases) {
    // kind picks what is compared: 3 the weekday, 4 the month, 5 year and month, 6 the date. So
    // "Mar 15 2004" is above "Jan 3 2005" for kind 4, while "MAR 2004" is below "JAN 2005" for
    // kind 5. db decides which forms of text can be read.
    struct Case {
        int db;
        int kind;
        const char* a;
        const char* b;
        int expected;  // sign
        // False means a text could not be read: the two are then compared as plain text and
        // error_flag is set. "15-MAR-2004 13:45" against "01-APR-2004" gives 1, '1' being above
        // '0', though March comes before April.
        bool readable;
    } cases[] = {
        {1, 6, "15-MAR-2004", "01-APR-2004", -1, true},
        {1, 6, "15-MAR-04", "15-MAR-2004", -1, true},  // years 4 and 2004
        {1, 6, "15/03/2004", "15-MAR-2004", 0, true},
        {1, 6, "01-APR-2004", "15-MAR-2004", 1, true},
        {2, 6, "2004-03-15", "2004-04-01", -1, true},
        {2, 6, "2004-03-15 13:45:30", "2004-03-15", 0, true},
        {5, 6, "2004-12-01", "2004-02-28", 1, true},
        {4, 6, "Mar 15 2004 12:00AM", "Apr 1 2004 9:30AM", -1, true},
        {1, 6, "15-MAR-2004 13:45", "01-APR-2004", 1, false},  // time of day: text order
        {1, 6, " 15-MAR-2004", "01-APR-2004", -1, false},      // leading blank
        {1, 6, "15-XXX-2004", "01-APR-2004", 1, false},
        {1, 6, "15-SEPTEMBERX-2004", "01-APR-2004", 1, false},  // word over 9 characters
        {4, 6, "12:00 Mar 15 2004", "Mar 15 2004", -1, false},  // ':' before the last blank
        {1, 4, "mar", "MARCH", 0, true},
        {1, 4, "13", "JAN", -1, false},
        {1, 4, "15 MAR 2004", "2 FEB 2004", 1, true},  // three words: the second
        {2, 4, "2004 03", "2004 01", 1, true},
        {4, 4, "Mar 15 2004", "Jan 3 2005", 1, true},
        {1, 3, "Sunday", "Monday", -1, true},
        {1, 3, "Sundae", "Sunday", 0, true},
        {1, 3, "SAT", "fri", 1, true},
        {1, 3, "Funday", "Monday", -1, false},
        {1, 5, "2004", "2005", -1, false},  // no blank
        {1, 5, "MAR 2004", "JAN 2005", -1, true},
        {1, 5, "XXX 2004", "JAN 2004", -1, true},  // unknown month -1 sorts first
        {1, 5, "01 MAR 2004", "01 FEB 2004", 1, true},
        {2, 5, "2004 03", "2003 12", 1, true},
        {4, 5, "Mar 15 2004", "Mar 15 2003", 1, true},
        {1, 7, "b", "a", 1, true},  // not a date kind: text order, no flag
    };
    for (const auto& c : cases) {
        // A failed reading leaves its flag set after the call, so each case needs its own context.
        RunContext ctx;
        ctx.db_type_code = c.db;
        int r = timecmp(&ctx, c.a, c.b, c.kind);
        int sign = r < 0 ? -1 : (r > 0 ? 1 : 0);
        EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b << " kind " << c.kind << " db " << c.db;
        EXPECT_EQ(ctx.error_flag, c.readable ? 0 : 1) << c.a << " vs " << c.b;
    }
}

// Once a reading failed, readable dates compare as text until the flag is cleared.
TEST(DateCompare, FailureSticksUntilCleared) {
    RunContext ctx;
    ctx.db_type_code = 1;
    EXPECT_EQ(timecmp(&ctx, "15-MAR-2004", "01-APR-2004", 6), -1);
    EXPECT_EQ(timecmp(&ctx, "garbage", "01-APR-2004", 6), 1);
    EXPECT_EQ(ctx.error_flag, 1);
    // With the flag still set, '1' above '0' in the first character gives 1 where the same two
    // dates gave -1 before.
    EXPECT_EQ(timecmp(&ctx, "15-MAR-2004", "01-APR-2004", 6), 1);  // '1' < '5' as text
    ctx.error_flag = 0;
    EXPECT_EQ(timecmp(&ctx, "15-MAR-2004", "01-APR-2004", 6), -1);
    // a text longer than the working copy is not read
    std::string long_text = "15-MAR-2004" + std::string(100, ' ');
    // The text has 111 characters. Read as a date it would equal the other and give 0; as text the
    // longer one is greater.
    EXPECT_EQ(timecmp(&ctx, long_text.c_str(), "15-MAR-2004", 6), 1);
    EXPECT_EQ(ctx.error_flag, 1);
}

TEST(DateCompare, Helpers) {
    struct {
        const char* word;
        // 0 means that no month was found. Leading digits are enough, so "3rd" is 3, but 13 is out
        // of range, and a name cut to two letters such as "Ma" does not count. A null pointer
        // gives -1 instead.
        int mon;
    } months[] = {{"03", 3}, {"3rd", 3}, {"12", 12}, {"13", 0}, {"mar", 3}, {"March", 3}, {"DECEMBER", 12},
                  {"ill", 0}, {"", 0}, {"0", 0}, {"Ma", 0}};
    for (const auto& m : months) EXPECT_EQ(getMon(m.word), m.mon) << m.word;
    EXPECT_EQ(getMon(nullptr), -1);
    EXPECT_EQ(scanWDAY("monday"), 2);
    // Weekdays count from Sunday as 1, and text after the name is ignored.
    EXPECT_EQ(scanWDAY("SAT 1"), 7);
    EXPECT_EQ(scanWDAY("x"), 0);
    EXPECT_EQ(scanWDAY(nullptr), -1);

    struct {
        const char* in;
        int rc;
        const char* out;
    } times[] = {{"Mar 15 2004 12:00AM", 1, "Mar 15 2004"},
                 {"2004 03 15", 0, "2004 03 15"},
                 {"12:00", -1, "12:00"},
                 {"12:00 Mar", -1, "12:00 Mar"}};
    for (const auto& t : times) {
        // timeTransform cuts the time off in place, hence the writable copy. It returns 1 after a
        // cut, 0 when there is no time, and -1 with the text unchanged when no blank stands before
        // the ":".
        std::string s = t.in;
        EXPECT_EQ(timeTransform(s.data()), t.rc) << t.in;
        EXPECT_STREQ(s.c_str(), t.out);
    }
    EXPECT_EQ(numcmp(1, 2), -1);
    EXPECT_EQ(numcmp(2, 2), 0);
    EXPECT_EQ(numcmp(3, 2), 1);
    DateParts p;
    // Set so that initDate has something to clear.
    p.mday = 5;
    initDate(&p);
    testing::internal::CaptureStdout();
    dumpDate(&p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sec=0 min=0 hour=0 mday=0 mon=0 year=0 wday=0 qtr=0\n");
}

}  // namespace
