/*
 * Checks how raw values become report text: numbers, dates, font sizes, day and month names, and
 * the Y-axis parameters of charts. A column_format entry, built by hand or parsed from a semicolon
 * list, selects the conversion; format_exist finds the entry for a column, and the CSV and cell
 * writers turn the converted text into output. Entries number columns from 1 while lookups take a
 * column from 0, and the tests cover that step. Expected texts are complete literals in nearly all
 * cases, so separators, signs and spaces count.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/run_context.h"
#include "render/number_format.h"
#include "render_fixture.h"

namespace {

// Builds a number entry, kind 1. Fields that are not set here keep the defaults of column_format.
// The column matters only to code that looks an entry up in a table, such as the CSV formatters.
column_format number(int decimals, int grouping, int currency, int column = 1) {
    column_format f;
    f.column = column;
    f.kind = 1;
    f.decimals = decimals;
    f.grouping = grouping;
    f.currency = currency;
    return f;
}

// Builds a date entry, kind 2, in which layout alone decides the output form.
column_format date(int layout, int column = 1) {
    column_format f;
    f.column = column;
    f.kind = 2;
    f.layout = layout;
    return f;
}

TEST(FormatNum, KindsRoundingNegativesGroupingCurrency) {
    struct Case {
        double value;
        int decimals, grouping, currency;
        std::string out;
    };
    // Grouping 1 uses a comma for thousands and a point for decimals, 2 swaps them, and other
    // values give no grouping. Digits are rounded first: 999.995 becomes 1000.00 and then
    // 1,000.00, a comma that grouping first would miss. The minus sign goes in front of the
    // currency text, as in "-$0.00", and a currency code without a text adds nothing.
    const Case cases[] = {
        {1234.5, 2, 1, 1, "$1,234.50"},
        {-1234.5, 1, 2, 3, "-DM 1.234,5"},
        {1234567, 0, 0, 0, "1234567"},
        // rounding is that of the double as stored; grouping after rounding
        {2.675, 2, 0, 0, "2.67"},
        {999.995, 2, 1, 0, "1,000.00"},
        {0.5, 0, 0, 0, "0"},
        {1.5, 0, 0, 0, "2"},
        // a negative value that rounds to zero keeps its sign
        {-0.001, 2, 0, 0, "-0.00"},
        {-0.001, 2, 0, 1, "-$0.00"},
        {100, 0, 1, 0, "100"},
        {1000, 0, 1, 0, "1,000"},
        {1234567, 0, 1, 0, "1,234,567"},
        {1234567.891, 2, 2, 0, "1.234.567,89"},
        {123456, 0, 2, 0, "123.456"},
        {1234.5, 2, 7, 0, "1234.50"},  // unknown grouping: none, '.'
        // the positive pound template always writes '.'
        {1234.5, 2, 2, 4, "BPS 1.234.50"},
        {-1234.5, 2, 2, 4, "-BPS 1.234,50"},
        {1234.5, 0, 1, 4, "BPS 1,234"},  // the C conversion rounds an exact tie to even
        {5, 0, 0, 2, "\\5"},
        {-5, 0, 0, 2, "-\\5"},
        {5, 1, 0, 5, "\\ 5.0"},
        {1.5, 2, 0, 6, "\x80 1.50"},
        {-1.5, 2, 0, 6, "-\x80 1.50"},
        {7, 0, 0, 9, "7"},
        {-7, 0, 0, 9, "-7"},
    };
    RunContext ctx;
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(format_num(&ctx, c.value, number(c.decimals, c.grouping, c.currency), out), 0);
        EXPECT_EQ(out, c.out) << c.value << " dec " << c.decimals << " grp " << c.grouping
                              << " cur " << c.currency;
    }
}

// Guards against a fixed-size buffer: the text is far longer than ordinary values need.
TEST(FormatNum, HugeValueIsNeverCut) {
    RunContext ctx;
    std::string out;
    // Fatal on failure, because with an empty result out.size() - 3 below would wrap round and
    // substr would throw.
    ASSERT_EQ(format_num(&ctx, 1e300, number(2, 1, 1), out), 0);
    EXPECT_GT(out.size(), 400u);  // 301 digits, 100 separators, "$" and ".00"
    // 301 digits are one leading digit and a hundred groups of three, so the first comma follows
    // the first digit.
    EXPECT_EQ(out.substr(0, 3), "$1,");
    EXPECT_EQ(out.substr(out.size() - 3), ".00");
}

TEST(FormatNum, NegativeDecimalsPrintTheMessageAndWriteNothing) {
    RunContext ctx;
    // Preset so that the check below proves the function clears its output on failure instead of
    // leaving old text there.
    std::string out = "stale";
    // Capture has to start before the call, as this message goes to standard output and not into
    // the context, unlike the messages of the list parsers.
    testing::internal::CaptureStdout();
    EXPECT_EQ(format_num(&ctx, 12.0, number(-1, 0, 0), out), -1);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(printed, "Error: VEXO-0770: Number of decimal places can't be negative\n");
}

TEST(FormatDate, Layouts) {
    struct Case {
        std::string text;
        int layout;
        std::string language, out;
    };
    // The input is day, upper-case month and year joined by hyphens. Some expected literals are
    // split after a byte escape because a hex escape takes in all the hex digits that follow it:
    // unsplit, the digits of "03" would become part of the escape.
    const Case cases[] = {
        {"15-MAR-2004", 1, "", "03/15/04"},
        {"15-MAR-2004", 2, "", "03/15"},
        {"15-MAR-2004", 3, "", "15-MAR-04"},
        {"15-MAR-2004", 6, "", "March-04"},
        {"15-MAR-2004", 7, "", "March 15, 2004"},
        {"15-MAR-2004", 11, "", "03/15/2004"},
        {"15-MAR-2004", 13, "", "2004/03/15"},
        {"15-MAR-2004", 14, "", "04\x94\x4E" "03\x8C\x8E" "15\x93\xFA"},
        {"15-MAR-2004", 19, "", "2004\x94\x4E" "03\x8C\x8E" "15\x93\xFA"},
        {"15-MAR-2004", 21, "", "MAR 2004"},
        {"15-MAR-2004", 22, "", "March 2004"},
        {"15-MAR-2004", 24, "", "15/03/2004"},
        {"15-MAR-2004", 25, "", "2004-03-15"},
        {"15-MAR-2004", 27, "", "15.MAR 2004"},
        {"15-MAR-2004", 28, "", "15.03.2004"},
        {"15-MAR-2004 10:22:33", 25, "", "2004-03-15"},  // the time is ignored
        // two-digit years: 19YY, but 20YY in layout 24
        {"05-MAR-04", 29, "", "05.03.04"},
        {"05-MAR-04", 25, "", "1904-03-05"},
        {"15-MAR-04", 13, "", "1904/03/15"},
        {"15-MAR-04", 24, "", "15/03/2004"},
        {"15-MAR-04", 7, "", "March 15, 1904"},
        // layout 27: day without its leading zero, German names with "de"
        {"05-MAR-2004", 27, "", "5.MAR 2004"},
        {"05-MAR-2004", 27, "de", "5.M\xC4R 2004"},
        {"05-MAY-2004", 27, "de", "5.MAI 2004"},
        // a month that is not recognised gives entry 0 of the name tables
        {"05-mar-2004", 3, "", "05-Illegal month-04"},
        {"05-mar-2004", 1, "", "mar/05/04"},
        // texts and layouts that are not dates stay unchanged
        {"2004/03/15", 1, "", "2004/03/15"},
        {"15-MAR-2004", 0, "", "15-MAR-2004"},
        {"15-MAR-2004", 30, "", "15-MAR-2004"},
        {"15-MAR", 1, "", "15-MAR"},
        {"15-MAR-20040000000000000000000", 1, "", "15-MAR-20040000000000000000000"},
    };
    for (const Case& c : cases) {
        std::string out;
        format_date(c.text, date(c.layout), out, c.language);
        EXPECT_EQ(out, c.out) << c.text << " layout " << c.layout;
    }
}

// These converters change their argument in place, so each case works on a copy of its constant
// input.
TEST(SmallConverters, TranslateDayMonthEscapeChar) {
    // Days count from 0 for Sunday to 6 for Saturday, with a hyphen for a range and a comma for a
    // list. "Thursday" and "THURSDAY" are both recognised, but "saturday" is not, and text without
    // a match stays as it was.
    const std::pair<std::string, std::string> days[] = {
        {"Everyday", "0-6"}, {"Weekday", "1-5"}, {"Weekend", "0,6"}, {"Monday", "1"},
        {"Tuesday", "2"},    {"Wednesday", "3"}, {"Thursday", "4"}, {"THURSDAY", "4"},
        {"Friday", "5"},     {"Saturday", "6"},  {"Sunday", "0"},   {"saturday", "saturday"},
        {"", ""},            {"7", "7"},
    };
    for (const auto& [in, out] : days) {
        std::string text = in;
        translate_day(text);
        EXPECT_EQ(text, out) << in;
    }
    // Upper-case names match in short or full form and give two digits. Mixed case and a
    // two-letter stub are left alone.
    const std::pair<std::string, std::string> months[] = {
        {"JAN", "01"}, {"DECEMBER", "12"}, {"OCT", "10"}, {"Jan", "Jan"}, {"JA", "JA"},
    };
    for (const auto& [in, out] : months) {
        std::string text = in;
        translate_month(text);
        EXPECT_EQ(text, out) << in;
    }
    std::string text = "50% of %s";
    // The first character is the one to find, the second the one inserted. Both are the same here,
    // which shows that an inserted percent sign is not escaped again.
    escape_char(text, '%', '%');
    EXPECT_EQ(text, "50%% of %%s");
}

// Maps point sizes to the HTML sizes 1 to 7, then checks the two ways the mapping is bypassed.
TEST(SmallConverters, AdjustFontSize) {
    RunContext ctx;
    ctx.use_font_point = 1;
    // The pairs sit on the edges of the steps: 11 still gives 2, 12 gives 3 and 13 already gives
    // 4, so the step for 3 is a single value. Negative input ends at 1 and large input at 7.
    const std::pair<std::string, std::string> sizes[] = {
        {"0", "1"},  {"5", "1"},  {"6", "2"},  {"11", "2"}, {"12", "3"}, {"13", "4"},
        {"17", "4"}, {"18", "5"}, {"23", "5"}, {"24", "6"}, {"29", "6"}, {"30", "7"},
        {"96", "7"}, {"-3", "1"},
    };
    for (const auto& [in, out] : sizes) {
        std::string size = in;
        adjustFontSize(&ctx, size);
        EXPECT_EQ(size, out) << in;
    }
    std::string size = "12";
    // With the switch off, the size passes through unchanged.
    ctx.use_font_point = 0;
    adjustFontSize(&ctx, size);
    EXPECT_EQ(size, "12");
    // For this output type the size is cleared instead, although the switch is still off. The text
    // is still "12" before the call, so the empty result comes from the call.
    ctx.out_type = 7;
    adjustFontSize(&ctx, size);
    EXPECT_EQ(size, "");
}

// Both parsers append to the same table and advance the same count, so a number list and a date
// list can be loaded one after the other.
TEST(FormatLists, NumberAndDateListsFillOneTable) {
    RunContext ctx;
    column_format table[kColumnFormatCapacity];
    int count = 0;
    // Each number entry takes four values: column, decimals, grouping and currency. Eight values
    // therefore make two entries, the second being column 3 with 0 decimals, grouping 2 and
    // currency 3.
    ASSERT_EQ(get_number_format(&ctx, "1;2;1;1;3;0;2;3", table, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[1].column, 3);
    EXPECT_EQ(table[1].kind, 1);
    EXPECT_EQ(table[1].grouping, 2);
    EXPECT_EQ(table[1].currency, 3);
    // Date entries take two values, column and layout, and are placed after the numbers. The count
    // goes from 2 to 4, with columns 2 and 4 at indexes 2 and 3.
    ASSERT_EQ(get_date_format(&ctx, "2;25;4;7", table, &count), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(table[2].kind, 2);
    EXPECT_EQ(table[3].column, 4);
    EXPECT_EQ(table[3].layout, 7);

    // Starts at a value that is no valid index, so the first lookup has to set it.
    int index = -1;
    // The lookup takes a column counted from 0 and compares it with entries counted from 1, so 2
    // finds column 3. The result is the kind of the entry.
    EXPECT_EQ(format_exist(2, table, count, &index), 1);  // column 3
    EXPECT_EQ(index, 1);
    EXPECT_EQ(format_exist(3, table, count, &index), 2);  // column 4
    EXPECT_EQ(index, 3);
    // A miss returns 0 and also sets the index to 0, which is a valid position too. Callers must
    // look at the result before using the index.
    EXPECT_EQ(format_exist(9, table, count, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ctx.error_flag, 0);
}

TEST(FormatLists, MalformedListsFailWithTheirMessages) {
    struct Case {
        bool number;
        std::string list, message;
    };
    // The number of values has to be a multiple of four for numbers and of two for dates.
    // "1;2;1;1;2" holds one complete entry and is still rejected as a whole.
    const Case cases[] = {
        {true, "1;2;1;1;2", "VEXO-0778:Invalid number format string\n"},
        {true, "1;2;1", "VEXO-0778:Invalid number format string\n"},
        {false, "3", "VEXO-0779:Invalid date format string\n"},
        {false, "3;1;4", "VEXO-0779:Invalid date format string\n"},
    };
    for (const Case& c : cases) {
        RunContext ctx;
        column_format table[kColumnFormatCapacity];
        // A value other than zero shows that a failed parse leaves the count alone rather than
        // resetting it.
        int count = 5;
        int rc = c.number ? get_number_format(&ctx, c.list, table, &count)
                          : get_date_format(&ctx, c.list, table, &count);
        EXPECT_EQ(rc, -1) << c.list;
        EXPECT_EQ(count, 5) << c.list;
        EXPECT_EQ(ctx.error_flag, 1);
        EXPECT_EQ(ctx.error_text, c.message) << c.list;
    }
}

// Rewrites the list kept in the context, adding the offset to the column of each entry.
TEST(FormatLists, ConvertNumberFormatMovesColumns) {
    RunContext ctx;
    ctx.numfmt = "1;2;1;1;3;0;0;0";
    EXPECT_EQ(convert_number_format(&ctx, 2), 0);
    // Only the first value of each group of four moves: 1 becomes 3 and 3 becomes 5, while
    // decimals, grouping and currency stay.
    EXPECT_EQ(ctx.numfmt, "3;2;1;1;5;0;0;0");
    ctx.numfmt = "";
    EXPECT_EQ(convert_number_format(&ctx, 2), 0);
    EXPECT_EQ(ctx.numfmt, "");
    ctx.numfmt = "1;2;1";
    // A list of the wrong length fails without being partly rewritten, whereas an empty list above
    // counts as success.
    EXPECT_EQ(convert_number_format(&ctx, 2), -1);
    EXPECT_EQ(ctx.numfmt, "1;2;1");
}

// CSV columns count from 0 and the table's columns from 1, so column 0 uses the first entry.
TEST(FormatLists, CsvFormatters) {
    RunContext ctx;
    column_format table[2] = {number(2, 1, 1, 1), date(25, 2)};
    std::string out;
    csv_num_format(&ctx, 0, 1234.5, 2, table, out);
    EXPECT_EQ(out, "$1,234.50");
    // Column 5 has no entry, and the fallback is two decimals without grouping or currency.
    csv_num_format(&ctx, 5, 3.14159, 2, table, out);
    EXPECT_EQ(out, "3.14");
    csv_num_format(&ctx, 1, 2.5, 2, table, out);  // a date entry is no number format
    EXPECT_EQ(out, "2.50");
    // This variant takes text and lets the kind of the entry decide whether to convert it as a
    // number or as a date.
    csv_format(&ctx, 0, "1234.5", 2, table, out);
    EXPECT_EQ(out, "$1,234.50");
    csv_format(&ctx, 1, "15-MAR-2004", 2, table, out);
    EXPECT_EQ(out, "2004-03-15");
    // No entry exists for this column, so the text is passed on. Quotes and commas are not escaped
    // at this level.
    csv_format(&ctx, 2, "as is, \"quoted\"", 2, table, out);
    EXPECT_EQ(out, "as is, \"quoted\"");
}

TEST(FormattedCells, ExactTags) {
    RunContext ctx;
    // The last entry keeps the default kind. With it the cell writer produces no output and still
    // returns 0.
    const column_format num = number(2, 1, 1), day = date(1), none{};
    struct Case {
        const char* name;
        std::function<int(OutputStream*)> write;
        std::string out;
    };
    // Number cells are right-aligned and date cells have no ALIGN. The last argument chooses TH or
    // TD. In the condition forms the attribute text and its lead text come before the ordinary
    // lead and trailing texts. COLSPAN follows ALIGN in the plain span form but precedes it in the
    // condition span form.
    const Case cases[] = {
        {"number", [&](OutputStream* o) { return do_file_output(&ctx, o, "1234.5", num, "<B>", "</B>", 0); },
         "<TD ALIGN=RIGHT><B>$1,234.50</B></TD>"},
        {"number header", [&](OutputStream* o) { return do_file_output(&ctx, o, "1234.5", num, "", "", 1); },
         "<TH ALIGN=RIGHT>$1,234.50</TH>"},
        {"date", [&](OutputStream* o) { return do_file_output(&ctx, o, "15-MAR-2004", day, "", "", 0); },
         "<TD>03/15/04</TD>"},
        {"condition", [&](OutputStream* o) {
             return do_file_cond_output(&ctx, o, "-2", num, "BGCOLOR=red", "<font color=white>", "", "", 0);
         },
         "<TD ALIGN=RIGHT BGCOLOR=red><font color=white> -$2.00</TD>"},
        {"condition date", [&](OutputStream* o) {
             return do_file_cond_output(&ctx, o, "15-MAR-2004", day, "", "", "", "", 0);
         },
         "<TD > 03/15/04</TD>"},
        {"span", [&](OutputStream* o) { return do_file_output_span(&ctx, o, "7", num, 3, "", "", 0); },
         "<TD ALIGN=RIGHT COLSPAN=3>$7.00</TD>"},
        {"span date", [&](OutputStream* o) { return do_file_output_span(&ctx, o, "15-MAR-2004", day, 2, "", "", 1); },
         "<TH COLSPAN=2>03/15/04</TH>"},
        {"condition span", [&](OutputStream* o) {
             return do_file_cond_output_span(&ctx, o, "7", num, 3, "BGCOLOR=red", "", "", "", 0);
         },
         "<TD COLSPAN=3 ALIGN=RIGHT BGCOLOR=red> $7.00</TD>"},
        {"no format kind", [&](OutputStream* o) { return do_file_output(&ctx, o, "7", none, "", "", 0); }, ""},
        // a date text that does not parse is copied, and escaped on its way into the page
        {"hostile date", [&](OutputStream* o) { return do_file_output(&ctx, o, "<img src=x>", day, "", "", 0); },
         "<TD>&lt;img src=x&gt;</TD>"},
    };
    for (const Case& c : cases) {
        Capture cap;
        EXPECT_EQ(c.write(cap.get()), 0) << c.name;
        EXPECT_EQ(cap.text(), c.out) << c.name;
    }
    std::string buf;
    // The string form returns the same cell as the stream form, without lead and trailing texts.
    EXPECT_EQ(do_string_output(&ctx, buf, "1234.5", num, 0), "<TD ALIGN=RIGHT>$1,234.50</TD>");
    EXPECT_EQ(do_string_output(&ctx, buf, "15-MAR-2004", day, 1), "<TH>03/15/04</TH>");
}

// Checks the parameter lines for chart code by code, together with the wrapping that the page mode
// requires.
TEST(YFormat, ParameterLinesByCodeAndPageMode) {
    struct Case {
        int code, sign_applet, compat;
        bool cube;
        std::string out;
    };
    const std::string dollar = "-$##,$##,$##", percent = "-##%,##%,##%";
    // Builds the expected block: floatdata and format in each case, and chartformat and
    // reportformat, both with the same pattern, only when a pattern is given. Every line gets the
    // prefix and suffix of the page mode.
    auto lines = [](const std::string& pre, const std::string& post, const std::string& v,
                    const std::string& f, const std::string& p) {
        std::string t = pre + "<param name=floatdata value=\"" + v + "\">" + post + "\n" + pre +
                        "<param name=format value=\"" + f + "\">" + post + "\n";
        if (!p.empty())
            t += pre + "<param name=chartformat value=\"" + p + "\">" + post + "\n" + pre +
                 "<param name=reportformat value=\"" + p + "\">" + post + "\n";
        return t;
    };
    const std::string js = "document.writeln('", end = "');";
    // With compatibility 2 the lines are wrapped in document.writeln, with 4 they are plain, and
    // with 4 plus sign_applet they use doc.writeln. Four backslashes in these literals are two in
    // the output, which a script string literal reads as one. The cube variant maps codes
    // differently: code 27 there gives a percent pattern.
    const Case cases[] = {
        {8, 0, 2, false, lines(js, end, "11", "-11", dollar)},
        {0, 0, 2, false, lines(js, end, "12", "-2", "")},   // outside 1..28 counts as 3
        {29, 0, 2, false, lines(js, end, "12", "-2", "")},
        {20, 0, 4, false, lines("", "", "13", "-13", "")},  // plain page mode
        {11, 1, 4, false, lines("doc.writeln('", end, "11", "-1", percent)},
        {16, 0, 2, false, lines(js, end, "13", "-13", "-\\\\##,\\\\##,\\\\##")},
        {1, 0, 2, true, lines(js, end, "-12", "0", "")},
        {6, 0, 2, true, lines(js, end, "10", "-12", "")},
        {27, 0, 2, true, lines(js, end, "12", "-14", percent)},
        {14, 0, 2, true, lines(js, end, "11", "-11", "-\\\\##,\\\\##,\\\\##")},
    };
    for (const Case& c : cases) {
        RunContext ctx;
        ctx.sign_applet = c.sign_applet;
        ctx.rpt_compatibility = c.compat;
        Capture cap;
        if (c.cube) get_cube_yformat(cap.get(), c.code, &ctx);
        else get_yformat(cap.get(), c.code, &ctx);
        EXPECT_EQ(cap.text(), c.out) << "code " << c.code;
    }
}

TEST(YFormat, ImageChartStrings) {
    struct Case {
        int code, used;
        std::string format, floatdata, pattern;
    };
    const Case cases[] = {
        {7, 7, "0", "10", "-$##,$##,$##"},
        {8, 8, "-11", "11", "-$##,$##,$##"},
        {14, 3, "-2", "12", "untouched"},  // no yen format for image charts
        {0, 3, "-2", "12", "untouched"},
        {26, 26, "-3", "13", "-##%,##%,##%"},
        {22, 22, "-15", "15", "untouched"},
    };
    // The pattern is preset because the function writes it only for codes that have one, so a
    // caller must initialise it.
    for (const Case& c : cases) {
        std::string format, floatdata, pattern = "untouched";
        // The result is the code actually applied: 14 and 0 fall back to 3, giving "-2" and "12".
        // It does not tell whether a pattern was set, since 22 is returned as 22 with the pattern
        // untouched.
        EXPECT_EQ(get_yformat_string(c.code, format, floatdata, pattern), c.used);
        EXPECT_EQ(format, c.format) << c.code;
        EXPECT_EQ(floatdata, c.floatdata) << c.code;
        EXPECT_EQ(pattern, c.pattern) << c.code;
    }
}

}  // namespace
