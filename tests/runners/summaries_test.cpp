/*
 * Checks how break and summary settings are parsed and how the figures are accumulated, without a
 * database. In the fixture, build() turns a function list into the function and formula tables and
 * then splits the functions into report and break entries. feed() passes values through the
 * accumulators in those tables, and summary() formats one result by its index, so build() has to
 * come first. A second feed() starts again at row 1 and so begins a new group. Break
 * specifications, formula evaluation and the distinct-value set are tested by direct calls.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/run_context.h"
#include "runners/summaries.h"

namespace {

struct SummaryFixture : ::testing::Test {
    static constexpr int kSelectColumns = 256;  // the widest select list
    RunContext ctx;
    // Also takes in the operands that formulas need but the list doesn't ask for, so it can be
    // longer than the list suggests.
    std::vector<sum_function> functions;
    std::vector<formula_function> formulas;
    std::vector<report_summary> reports;
    std::vector<break_summary> breaks;

    int build(const std::string& startfun, int break_columns, const std::string& slabel = "") {
        ctx.startfun = startfun;
        ctx.slabel = slabel;
        // Tests call build() repeatedly on one context, so an error left from the call before
        // would be mistaken for a new one.
        ctx.error_flag = 0;
        ctx.error_text.clear();
        int r = get_formula_function_info(&ctx, &functions, &formulas, break_columns, kSelectColumns);
        // Works on the function table the first call has filled, so it is skipped when that call
        // fails and the first error is the one returned.
        if (r == 0) r = get_sumfun_info(&ctx, functions, &reports, &breaks);
        return r;
    }

    // Feeds one column of values through the accumulator as rows 1..n.
    void feed(int column, const std::vector<std::string>& values) {
        int row = 0;
        // column counts from zero, so column + 1 cells are the fewest that can hold it. previous
        // stays empty for every row fed here.
        std::vector<std::string> current(column + 1), previous(column + 1);
        for (const auto& v : values) {
            current[column] = v;
            calc_break_function(column, ++row, current, previous, &functions);
        }
    }

    // index is the position in functions after build() has ordered them, which differs from the
    // written order when levels are mixed.
    std::string summary(int index, int precision = 2) {
        std::string text;
        calc_break_summary(index, static_cast<int>(formulas.size()), false, 10, precision, &text, &functions);
        return text;
    }
};

TEST_F(SummaryFixture, BreakSpecificationLevelsAndErrors) {
    struct Case {
        const char* spec;
        int result;
        std::vector<int> levels;
    } cases[] = {
        {"", 0, {}},
        {"1;1", 0, {1}},
        {"2;1;2", 0, {1, 2}},
        {"2;1;2;", 0, {1, 2}},
        {"2;1;0", -1, {}},
        {"0", -1, {}},
        {"2;1", -1, {}},
    };
    for (const auto& c : cases) {
        RunContext ctx;
        ctx.startbrk = c.spec;
        BreakSpec spec;
        EXPECT_EQ(get_break_info(&ctx, &spec), c.result) << c.spec;
        if (c.result == 0) {
            EXPECT_EQ(spec.level_columns, c.levels) << c.spec;
        } else {
            EXPECT_EQ(ctx.error_text,
                      "Error: VEXO-1615: Internal error,  break columns contain zero or negative column value\n")
                << c.spec;
        }
    }
    // Columns count from zero here: column 0 is level 1, columns 1 and 2 are level 2. Asking for
    // column 2 therefore gives level 2 with first 1 and end 3, one past its last column. Column 3
    // belongs to no level.
    BreakSpec spec{{1, 2}};
    int level = 0, first = -1, end = -1;
    get_blevel(2, spec, &level, &first, &end);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 3);
    level = 9;
    get_blevel(3, spec, &level, &first, &end);
    EXPECT_EQ(level, 9) << "a detail column leaves the level alone";
}

TEST_F(SummaryFixture, FunctionsSplitIntoBreakAndReportEntries) {
    // Level 1 goes to the break entries, while level 0 means the whole report and goes to the
    // report entries with a default label.
    ASSERT_EQ(build("r_sum;4;1;r_avg;4;0", 1), 0) << ctx.error_text;
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].code, kSumSum);
    EXPECT_EQ(breaks[0].column, 4);
    EXPECT_EQ(breaks[0].level, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].label, "Report Average");
}

TEST_F(SummaryFixture, FunctionsAreOrderedByLevelHighestFirstKeepingLabels) {
    // Labels are given in written order, so "a" belongs to the level 0 sum. That function moves to
    // the end and has to take its label along.
    ASSERT_EQ(build("r_sum;4;0;r_max;4;1;r_min;5;2", 2, "a;b;c"), 0) << ctx.error_text;
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(functions[0].level, 2);
    EXPECT_EQ(functions[0].label, "c");
    EXPECT_EQ(functions[1].level, 1);
    EXPECT_EQ(functions[1].label, "b");
    EXPECT_EQ(functions[2].level, 0);
    EXPECT_EQ(functions[2].label, "a");
}

TEST_F(SummaryFixture, DefinitionErrors) {
    struct Case {
        const char* startfun;
        int break_columns;
        const char* message;
    } cases[] = {
        {"r_median;4;1", 1, "Error: VEXO-1677: Internal error: Wrong summary function name: r_median\n"},
        {"r_sum;x;1", 1, "Error: VEXO-1609: Internal error: Summary function column is not a number: x\n"},
        {"r_sum;1;1", 1, "Error: VEXO-1617: Internal error: Summary function can't be apply on break column: 1\n"},
        {"r_formula=r_sum4/r_cnt4;4;1", 1,
         "Error: VEXO-1632: Internal error: formula Summary function error: r_sum4/r_cnt4\n"},
        {"r_formula=r_sum4;4;1;r_formula=r_sum4*2;4;1", 1,
         "Error: VEXO-1658: Formula output position conflict with another formula output postion at column: 4 and "
         "break: 1\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build(c.startfun, c.break_columns), -1) << c.startfun;
        // build() has just cleared the flag, so a 1 here was set by this very call.
        EXPECT_EQ(ctx.error_flag, 1);
        EXPECT_EQ(ctx.error_text, c.message) << c.startfun;
    }
}

TEST_F(SummaryFixture, FormulaLimitIsFifty) {
    std::string fifty, fifty_one;
    for (int i = 0; i < 51; ++i) {
        // Each formula gets a column of its own, from 3 upwards, because two at the same column
        // and level would be refused for that reason before the limit matters.
        std::string item = "r_formula=1+" + std::to_string(i) + ";" + std::to_string(3 + i) + ";1;";
        if (i < 50) fifty += item;
        fifty_one += item;
    }
    EXPECT_EQ(build(fifty, 1), 0) << ctx.error_text;
    EXPECT_EQ(build(fifty_one, 1), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-1652: Too many user defined formulas, Maximum allowed: 50\n");
}

TEST_F(SummaryFixture, FormulaAddsHiddenOperand) {
    // The formula needs a sum and a count of column 4. The sum is already in the list, so only the
    // count is added, marked by formula_flag; the formula itself is kept in formulas and not in
    // functions.
    ASSERT_EQ(build("r_sum;4;1;r_formula=r_sum4/r_count4;5;1", 1), 0) << ctx.error_text;
    ASSERT_EQ(formulas.size(), 1u);
    EXPECT_EQ(formulas[0].code, kSumSum);
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(functions[1].code, kSumCount);
    EXPECT_EQ(functions[1].formula_flag, 1);
    EXPECT_EQ(functions[1].word, "Formula");
}

TEST_F(SummaryFixture, AccumulatorsMatchSqlAggregates) {
    // column index 3 = column 4; values include an empty (NULL) one.
    ASSERT_EQ(build("r_sum;4;1;r_avg;4;1;r_max;4;1;r_min;4;1;r_count;4;1;r_distinctcount;4;1", 1), 0)
        << ctx.error_text;
    // The sum is -5 - 2 - 9 - 2 = -18, and -18 / 4 = -4.50. With negative values only, a maximum
    // that started from 0 would show up as wrong. The distinct values are -5, -2 and -9.
    feed(3, {"-5", "-2", "", "-9", "-2"});
    EXPECT_EQ(summary(0), "-18.00");
    EXPECT_EQ(summary(1), "-4.50");   // average over the four non-empty values
    EXPECT_EQ(summary(2), "-2.00");
    EXPECT_EQ(summary(3), "-9.00");
    EXPECT_EQ(summary(4), "4");
    EXPECT_EQ(summary(5), "3");
    // The next group starts afresh.
    feed(3, {"7"});
    EXPECT_EQ(summary(0), "7.00");
    EXPECT_EQ(summary(2), "7.00");
    EXPECT_EQ(summary(3), "7.00");
    EXPECT_EQ(summary(5), "1");
}

TEST_F(SummaryFixture, DistinctCountCountsValuesNotChanges) {
    ASSERT_EQ(build("r_distinctcount;2;0", 1), 0) << ctx.error_text;
    // The value changes twice and forms three runs, but only "a" and "b" are different; the last
    // "a" must be recognised although "b" came between.
    feed(1, {"a", "a", "b", "a"});
    EXPECT_EQ(summary(0), "2");
}

// The compact set against a plain one: texts that are prefixes of each
// other, the empty text, bytes past ASCII and repeats across many growths;
// a cleared set starts afresh.
TEST(DistinctValues, CountsExactlyLikeAPlainSet) {
    DistinctValues compact;
    std::set<std::string> plain;
    // Both sets must agree on every single insert, not just on the final size.
    auto add = [&](const std::string& v) { EXPECT_EQ(compact.insert(v), plain.insert(v).second) << v; };
    const std::string texts[] = {"a", "ab", "", "a", "abc", "ab", "", "na\xC3\xAFve", std::string(300, 'x')};
    for (const std::string& v : texts) add(v);
    EXPECT_EQ(compact.size(), plain.size());
    // 100003 is prime and larger than the 50000 steps, so the first round yields 50000 different
    // numbers and the second only repeats. The largest product, 49999 * 7919, still fits an int.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 50000; ++i) add(std::to_string(i * 7919 % 100003));
    EXPECT_EQ(compact.size(), plain.size());
    compact.clear();
    EXPECT_EQ(compact.size(), 0u);
    EXPECT_TRUE(compact.insert("a"));
    EXPECT_FALSE(compact.insert("a"));
    EXPECT_EQ(compact.size(), 1u);
}

TEST_F(SummaryFixture, AverageOfWholeNumbersShowsTwoDecimals) {
    ASSERT_EQ(build("r_avg;2;0", 1), 0);
    feed(1, {"1", "2"});
    // Precision 0 is asked for, yet the average of 1 and 2 appears as 1.50 and isn't rounded to a
    // whole number.
    EXPECT_EQ(summary(0, 0), "1.50");
}

TEST_F(SummaryFixture, FormulaOverBreakEntries) {
    // The entries are filled by hand, so the formula is tested without the accumulators. Operands
    // are found by function, column and level, and their values are read from text: 10 / 4 = 2.5.
    std::vector<break_summary> entries(2);
    entries[0].level = 1, entries[0].column = 4, entries[0].code = kSumSum, entries[0].raw_value = "10";
    entries[1].level = 1, entries[1].column = 4, entries[1].code = kSumCount, entries[1].raw_value = "4";
    double v = 0;
    EXPECT_EQ(compute_formula(&ctx, "r_sum4/r_count4", 1, entries, &v), 0);
    EXPECT_DOUBLE_EQ(v, 2.5);
    entries[1].raw_value = "0";
    // The result 2 sets an undefined value apart from -1, a faulty formula such as the one below,
    // whose r_sum5 has no entry for column 5.
    EXPECT_EQ(compute_formula(&ctx, "r_sum4/r_count4", 1, entries, &v), 2) << "division by zero is undefined";
    EXPECT_EQ(compute_formula(&ctx, "r_sum5 + 1", 1, entries, &v), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-1632: Internal error: formula Summary function error: r_sum5 + 1\n");
}

}  // namespace
