/*
 * Covers the checks made before a crosstab runs and the summary rows written for drill-down
 * reports. The limit tests put semicolon-separated axis settings on the context and call
 * check_dim_meas, which refuses some settings with printed text and others only through
 * error_text. With no column axis the crosstab is rewritten as a list report, with the help of a
 * converter installed beforehand. The summary tests fill a table with store_drill_summary, hand it
 * to a row writer and read the resulting page back from disk.
 */
#include "crosstab/crosstab_limits.h"

#include <gtest/gtest.h>

#include "core/output_stream.h"
#include "runners/drill_summary.h"
#include "runners/summaries.h"
#include "test_util.h"

using namespace core_files_test;

namespace {

// Joins numbered names without a trailing separator: list(3, "v") gives "v0;v1;v2", and a count of
// zero gives an empty string.
std::string list(int n, const char* stem) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? ";" : "") + std::string(stem) + std::to_string(i);
    return out;
}

struct CrosstabLimits : ContextFixture {
    int dims = -1;
    std::string printed;
    int check() {
        testing::internal::CaptureStdout();
        int rc = check_dim_meas(&ctx, &dims, 0);
        printed = testing::internal::GetCapturedStdout();
        return rc;
    }
};

TEST_F(CrosstabLimits, MeasuresAndDimensionColumns) {
    struct Case {
        int vertical, horizontal, measures;
        int result, dims;
        std::string printed;
    };
    const Case cases[] = {
        {4, 3, 15, 0, 7, ""},
        {4, 3, 16, -1, -1, "Error: VEXO-0837: Too many measures: 16, Max=15\n"},
        {4, 4, 1, -1, -1, "Error: VEXO-0838: Too many dimension columns: 8, we spport at most 7\n"},
        {1, 1, 0, 0, 2, ""},
    };
    for (const auto& c : cases) {
        ctx.axis1 = list(c.vertical, "v") + ";";  // one trailing ";" is ignored
        ctx.axis3 = list(c.horizontal, "h");
        // The first entry of axis2 is not counted as a measure. With no measures the setting is
        // "x;" and passes, while 16 measures make 17 entries and are reported as 16.
        ctx.axis2 = "x" + std::string(c.measures ? ";" : "") + list(c.measures, "m") + ";";
        // The value -1 shows whether the check wrote the sum. It does so only on success, as with
        // 4 + 3 = 7, and a refused setting leaves it untouched.
        dims = -1;
        EXPECT_EQ(check(), c.result) << c.vertical << "+" << c.horizontal << " " << c.measures;
        EXPECT_EQ(dims, c.dims);
        EXPECT_EQ(printed, c.printed);
        // The refusals above are printed and returned as -1, but they do not raise error_flag.
        EXPECT_EQ(ctx.error_flag, 0);
    }
}

TEST_F(CrosstabLimits, DrillDownAndNtierNeeds) {
    struct Case {
        int repstyle, ntiers;
        std::string axis1, startbrk, meas, error;
    };
    const std::string one_axis =
        "Error: VEXO-0839: Please note that a drill-down or N-tier crosstab report can not be generated with only "
        "one vertical axis\n";
    const std::string no_break = "Error: VEXO-0840: Can't generate drill/ntier crosstab report without break\n";
    const std::string no_summary =
        "Error: VEXO-0841: Please note that a drill-down or N-tier report requires a vertical summary for measure "
        "fields.  Please double click on your measure fields to select a vertical summary\n";
    // The needs apply to styles 5 and 12 and to any row with ntiers set. The break setting counts
    // only when its leading number is not 0 and a ";" follows, so "0;x" and "1" both mean no
    // break. For measures, one entry with a nonzero number after "|" is enough: "m1;m2|2" passes,
    // "m1|0;m2" does not.
    const Case cases[] = {
        {5, 0, "a", "1;", "m1|1", one_axis},
        {5, 0, "a;b", "0;x", "m1|1", no_break},
        {12, 0, "a;b", "1", "m1|1", no_break},  // no ";" in the break setting
        {5, 0, "a;b", "1;x", "m1|0;m2", no_summary},
        {0, 1, "a;b", "1;x", "m1;m2|2", ""},
        {5, 0, "a;b", "2;x", "m1|1", ""},
        {0, 0, "a", "", "", ""},  // a plain crosstab needs none of it
    };
    for (const auto& c : cases) {
        ctx.repstyle = c.repstyle;
        ctx.ntiers = c.ntiers;
        ctx.axis1 = c.axis1;
        ctx.axis2 = "x;m1;m2";
        ctx.axis3 = "h";
        ctx.startbrk = c.startbrk;
        ctx.meas = c.meas;
        // Cleared for each row, since a passing row expects empty text and would otherwise see the
        // message of the row before.
        ctx.error_text.clear();
        EXPECT_EQ(check(), c.error.empty() ? 0 : -1) << c.axis1 << " " << c.startbrk << " " << c.meas;
        EXPECT_EQ(ctx.error_text, c.error);
        // These refusals leave their message in error_text and print nothing, the reverse of the
        // count limits.
        EXPECT_EQ(printed, "");
        EXPECT_EQ(ctx.error_flag, 0);
    }
}

// The converters are free functions, so the vertical count they receive is recorded in a global
// for the test to read.
int g_converted_with = -1;
int converter_ok(RunContext*, int vertical) {
    g_converted_with = vertical;
    return 0;
}
int converter_fails(RunContext* ctx, int) {
    ctx->error_text = "Error: VEXO-0388: no break\n";
    ctx->error_flag = 1;
    return -1;
}

TEST_F(CrosstabLimits, NoColumnAxisRunsAsListReport) {
    ctx.command_code = 81;
    ctx.axis1 = "a;b;";
    ctx.axis2 = "x;m1;m2";
    ctx.axis3 = "";
    ctx.bgcond = "m1cond";
    ctx.numfmt = "3;2;1;$";
    set_crosstab_summary_converter(converter_fails);
    EXPECT_EQ(check(), -1);
    EXPECT_EQ(ctx.command_code, 81);  // nothing runs after a failed rewrite

    // The settings are put back so that the second run starts from the same values as the first.
    ctx.startcol.clear();
    ctx.bgcond = "m1cond";
    ctx.numfmt = "3;2;1;$";
    ctx.error_text.clear();
    set_crosstab_summary_converter(converter_ok);
    EXPECT_EQ(check(), 0);  // whatever the runner did, the crosstab is done
    // The list columns are the vertical axis followed by the measures, without the leading "x" of
    // axis2.
    EXPECT_EQ(ctx.startcol, "a;b;m1;m2");
    // Two vertical columns now stand before the measures, so the conditions gain two "null"
    // entries in front and the column number in numfmt moves from 3 to 5.
    EXPECT_EQ(ctx.bgcond, "null;null;m1cond");
    EXPECT_EQ(ctx.numfmt.substr(0, 2), "5;");
    EXPECT_EQ(g_converted_with, 2);
    // The rewrite keeps the crosstab code 81 as the origin and runs under the list code 8.
    EXPECT_EQ(ctx.origin_command_code, 81);
    EXPECT_EQ(ctx.command_code, 8);
    // The converter is shared by the whole process, so it is removed before other tests run.
    set_crosstab_summary_converter(nullptr);
}

TEST(DrillSummary, StoreReplacesByLevelFunctionAndColumn) {
    std::vector<DrillSummaryEntry> table;
    store_drill_summary("10", 1, 10, 3, nullptr, table);
    store_drill_summary("4", 1, 11, 3, nullptr, table);
    store_drill_summary("7", 2, 10, 3, nullptr, table);
    // This has the same level, function and column as the first store, so it replaces that value
    // in its place and the table stays at three entries.
    store_drill_summary("12", 1, 10, 3, nullptr, table);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].value, "12");
    EXPECT_EQ(table[0].level, 1);
    EXPECT_EQ(table[0].function, 10);
    EXPECT_EQ(table[0].column, 3);
    EXPECT_EQ(table[1].value, "4");
    EXPECT_EQ(table[2].value, "7");
    store_drill_summary(std::string(300, '9'), 2, 10, 3, nullptr, table);
    // Stored values are cut to 255 characters.
    EXPECT_EQ(table[2].value, std::string(255, '9'));
}

}  // namespace

namespace {

struct DrillSummaryRow : ContextFixture {
    std::string write(int level, const std::vector<DrillSummaryEntry>& entries,
                      const std::vector<sum_function>& functions) {
        std::string path = dir / "page.html";
        auto out = OutputStream::open(path, "w");
        // The texts after the column values are prefixes and suffixes by column. The third slot
        // belongs to column 3, which is why 1,200 comes out as "$1,200!".
        write_drill_summary(&ctx, out.get(), level, {1, 2, 1}, {"East <&> West", "Boston", "x", "y"},
                            {"", "", "$", ""}, {"", "", "!", ""}, entries, functions);
        // The stream is closed before the file is read, so that buffered text has reached the
        // disk.
        EXPECT_EQ(out->close(), 0);
        return read_file(path);
    }
};

sum_function fn(int column, int level, int code, int formula = 0) {
    sum_function f;
    f.column = column;
    f.level = level;
    f.code = code;
    f.formula_flag = formula;
    return f;
}

TEST_F(DrillSummaryRow, WritesTheStoredValuesOfTheLevelAbove) {
    ctx.scolor = "cccccc";
    std::vector<DrillSummaryEntry> entries;
    store_drill_summary("1,200", 1, 10, 3, nullptr, entries);
    store_drill_summary("99", 2, 10, 3, nullptr, entries);  // another level
    // A row for level 2 looks up entries stored under level 1. Only the first function finds one:
    // column 4 has nothing stored, the third is a formula operand, and the last belongs to another
    // level.
    std::string row = write(2, entries, {fn(3, 2, 10), fn(4, 2, 14), fn(3, 2, 11, 1), fn(3, 1, 10)});
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(row.rfind("<TR BGCOLOR=cccccc>\n", 0), 0u) << row;
    EXPECT_NE(row.find("East &lt"), std::string::npos) << row;  // a database value is escaped
    EXPECT_EQ(row.find("<&>"), std::string::npos) << row;
    EXPECT_NE(row.find("$1,200!"), std::string::npos) << row;
    EXPECT_EQ(row.find("99"), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.size() - 6), "</TR>\n");

    EXPECT_EQ(write(1, entries, {fn(3, 1, 10)}), "");               // level 1 has no summary row
    EXPECT_EQ(write(2, entries, {fn(3, 2, 11, 1)}), "");           // only formula operands
    EXPECT_EQ(write(3, {}, {fn(3, 3, 10)}), "");                    // nothing stored
}

}  // namespace

namespace {

// Unlike the summary row above, the detail summary takes entries of its own level. An entry is
// written only if a function with the same level, code and column was asked for.
TEST_F(DrillSummaryRow, DetailSummaryPairsEntriesWithFunctions) {
    std::vector<DrillSummaryEntry> entries;
    store_drill_summary("1,200", 2, 10, 5, nullptr, entries);
    store_drill_summary("77", 2, 12, 5, nullptr, entries);  // no maximum function asked for
    store_drill_summary("55", 1, 10, 5, nullptr, entries);  // another level
    sum_function sum = fn(5, 2, 10);
    sum.word = "Sum";
    std::string path = dir / "detail.html";
    auto out = OutputStream::open(path, "w");
    write_drill_detail_summary(&ctx, out.get(), 2, {1, 1}, entries, {sum, fn(4, 2, 10)}, 6);
    ASSERT_EQ(out->close(), 0);
    std::string page = read_file(path);
    EXPECT_NE(page.find("1,200"), std::string::npos) << page;
    EXPECT_NE(page.find("Sum"), std::string::npos) << page;
    EXPECT_EQ(page.find("77"), std::string::npos) << page;
    EXPECT_EQ(page.find("55"), std::string::npos) << page;

    path = dir / "none.html";
    out = OutputStream::open(path, "w");
    write_drill_detail_summary(&ctx, out.get(), 1, {1, 1}, {}, {sum}, 4);
    ASSERT_EQ(out->close(), 0);
    // With no entries the writer puts out nothing, not even an empty row.
    EXPECT_EQ(read_file(path), "");
}

}  // namespace
