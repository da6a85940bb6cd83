// The crosstab engine's pieces that have no page of their own: the cell
// store, the summary settings and the formula evaluation over measures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/run_context.h"
#include "crosstab/xtab_cells.h"
#include "crosstab/xtab_summary_settings.h"
#include "crosstab/xtab_totals.h"

namespace {

// Each cell can be checked from its key alone, even after sorting has moved it: the value is key *
// 10 and the row position is key / 4 in whole numbers, so key 9 gives value 90 and row 2. Keys
// must not be negative, because the cast to uint64_t is undefined for them.
std::vector<XTabCell> cells_with_keys(std::initializer_list<double> keys) {
    std::vector<XTabCell> cells;
    for (double k : keys) cells.push_back({k * 10, k, static_cast<uint64_t>(k) / 4});
    return cells;
}

TEST(XTabCells, SortAndSearchTables) {
    struct Case {
        const char* name;
        std::vector<XTabCell> cells;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"sorted", cells_with_keys({0, 1, 5, 9, 12})},
        {"reversed", cells_with_keys({12, 9, 5, 1, 0})},
        {"one", cells_with_keys({7})},
        {"all equal", cells_with_keys({3, 3, 3, 3})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        long n = static_cast<long>(c.cells.size());
        // Both bounds are inclusive, so the empty table is sorted with an upper bound of -1. The
        // searches below depend on this ascending key order.
        qsortXTabCell(c.cells.data(), 0, n - 1, compLocValue);
        for (long i = 1; i < n; ++i) EXPECT_LE(c.cells[i - 1].key, c.cells[i].key);
        for (long i = 0; i < n; ++i) {
            // The keys are compared, not the positions, because with equal keys such as 3, 3, 3, 3
            // a search may land on any of them.
            EXPECT_EQ(c.cells[binarySearchCellKey(c.cells.data(), c.cells[i].key, n)].key, c.cells[i].key);
            EXPECT_EQ(getCellValue(c.cells.data(), c.cells[i].key, n), c.cells[i].key * 10);
            // Searching by row works on the key order because key / 4 never falls as the key
            // grows: keys 0, 1, 5, 9, 12 lie in rows 0, 0, 1, 2, 3.
            long at = binarySearchRowPos(c.cells.data(), static_cast<double>(c.cells[i].row_position), n);
            ASSERT_GE(at, 0);
            EXPECT_EQ(c.cells[at].row_position, c.cells[i].row_position);
        }
        // Keys between present keys and beyond both ends are missing.
        for (double k : {-1.0, 2.5, 4.0, 100.0}) {
            EXPECT_EQ(binarySearchCellKey(c.cells.data(), k, n), -1) << k;
            // A missing cell yields the null marker, not 0, since 0 is a real value here: the cell
            // with key 0 holds it.
            EXPECT_EQ(test_crosstab_null(getCellValue(c.cells.data(), k, n)), 1) << k;
        }
        EXPECT_EQ(binarySearchRowPos(c.cells.data(), 99, n), -1);
    }
}

TEST(XTabCells, PutAndMissingAndRemainder) {
    auto cells = cells_with_keys({1, 4, 8});
    // A hit returns 1, which is also the position of key 4. A miss returns 3, the cell count,
    // where binarySearchCellKey would return -1.
    EXPECT_EQ(putCellValue(cells.data(), 3, 4, 0.5), 1);
    EXPECT_EQ(cells[1].value, 0.5);
    EXPECT_EQ(putCellValue(cells.data(), 3, 5, 0.5), 3) << "no cell, no change";
    EXPECT_EQ(cells[2].value, 80);

    EXPECT_EQ(test_crosstab_null(0), 0);
    EXPECT_EQ(test_crosstab_null(kXtabNull), 1);
    // The marker is one particular number. Other tiny negative values, and NaN, count as data.
    EXPECT_EQ(test_crosstab_null(-1.1e-200), 0);
    EXPECT_EQ(test_crosstab_null(-1.12e-200), 0);
    EXPECT_EQ(test_crosstab_null(std::nan("")), 0);

    // The sign is dropped: the result is 1, where C's own -7 % 3 gives -1. A zero divisor yields 0
    // instead of failing.
    EXPECT_EQ(modula(-7, 3), 1);
    EXPECT_EQ(modula(7, 0), 0);
    EXPECT_EQ(modula(17, 5), 2);
    EXPECT_EQ(modula(9007199254740991.0, 2), 1) << "keys beyond the integer range";
}

TEST(XTabSummarySettings, MeasureCodesAndBreakLevels) {
    RunContext ctx;
    ctx.meas = "1|1;0|0;2;";
    ctx.startbrk = "5;1;0;1;1;1;";
    XTabSummaryCodes codes;
    get_crosstab_summ_info(&ctx, 4, 3, &codes);
    // Entries are split at ";" and each into a horizontal and a vertical code at "|". The entry
    // "2" has no second code, so its v is 0, and the absent fourth measure gets 0 in both lists.
    EXPECT_EQ(codes.h, (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(codes.v, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(codes.break_levels, 2) << "cut to the row dimensions minus one";
    // The first number of startbrk is the level count. The following ones fill the entries from
    // index 1, index 0 stays 0, and numbers beyond the row dimensions are dropped.
    EXPECT_EQ(codes.entries, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(ctx.meas, "1|1;0|0;2;") << "the settings stay";

    // The same codes object is filled again, so the call has to replace the 2 left from before.
    ctx.startbrk = "0;1";
    get_crosstab_summ_info(&ctx, 4, 3, &codes);
    EXPECT_EQ(codes.break_levels, 0);

    // Numbers past the ends of int are held there, never wrapped onto a small code or count.
    ctx.meas = "4294967297|4294967298;-4294967295";
    ctx.startbrk = "4294967298;4294967297;1";
    get_crosstab_summ_info(&ctx, 2, 3, &codes);
    // Wrapped to 32 bits, 4294967297 would become 1, 4294967298 would become 2 and -4294967295
    // would become 1, all of them plausible codes.
    EXPECT_EQ(codes.h, (std::vector<int>{INT_MAX, INT_MIN}));
    EXPECT_EQ(codes.v, (std::vector<int>{INT_MAX, 0}));
    EXPECT_EQ(codes.break_levels, 2) << "held at the top, then cut to the row dimensions minus one";
    EXPECT_EQ(codes.entries, (std::vector<int>{0, INT_MAX, 1}));
}

TEST(XTabSummarySettings, ListReportRewrite) {
    struct Case {
        const char* name;
        std::string startbrk, meas, slabel, axis2;
        int repstyle, ntiers;
        std::string formula, labels, substyle;
    };
    // The formula is a run of triples: function, column, level. With two row columns the first
    // measure is column 3, and levels count down to 0, the grand total. In the second case a label
    // flagged 1 is joined with the measure names from axis2, giving "Sub a" and "Sub b".
    std::vector<Case> cases = {
        {"one level, first measure summed", "1;1", "1|1;0", "", "M;a;b", 0, 0, "r_sum;3;1;r_sum;3;0", "null;Grand Total", ""},
        {"labels and flags", "1;1", "0|1;0|2", "Sub|1;All", "M;a;b", 5, 0,
         "r_sum;3;1;r_sum;4;1;r_sum;3;0;r_sum;4;0", "Sub a;Sub b;All;All", ""},
        {"n-tier sets the level style", "2;1;1", "1|1", "", "M;a", 0, 1, "r_sum;3;2;r_sum;3;1;r_sum;3;0",
         "null;null;Grand Total", "1;2|5"},
        {"no ';': no break level", "1", "1|1", "", "M;a", 0, 0, "r_sum;3;0", "Grand Total", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunContext ctx;
        ctx.startbrk = c.startbrk;
        ctx.meas = c.meas;
        ctx.slabel = c.slabel;
        ctx.axis2 = c.axis2;
        ctx.repstyle = c.repstyle;
        ctx.ntiers = c.ntiers;
        // A leftover formula shows that the rewrite replaces startfun instead of adding to it.
        ctx.startfun = "old";
        ASSERT_EQ(convert_crosstab_summ_info(&ctx, 2), 0);
        EXPECT_EQ(ctx.startfun, c.formula);
        EXPECT_EQ(ctx.slabel, c.labels);
        EXPECT_EQ(ctx.substyle, c.substyle);
    }
    // N-tier output without any startbrk is refused, and the failure is recorded in both the text
    // and the flag.
    RunContext ctx;
    ctx.ntiers = 1;
    EXPECT_EQ(convert_crosstab_summ_info(&ctx, 2), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0388: No break columns exist, At least one break column is required\n");
    EXPECT_EQ(ctx.error_flag, 1);
}

TEST(XTabSummarySettings, TotalLabels) {
    RunContext ctx;
    ctx.slabel = "Subtotal|0;null;Everything";
    std::vector<std::string> labels;
    std::vector<int> show;
    get_xtab_summ_label(&ctx, 2, &labels, &show);
    // The last entry of slabel is the grand total and moves to index 0. The others follow by
    // level, and "null" takes the default "Total of". Only a "|0" suffix turns the show flag off.
    EXPECT_EQ(labels, (std::vector<std::string>{"Everything", "Subtotal", "Total of"}));
    EXPECT_EQ(show, (std::vector<int>{1, 0, 1}));
}

TEST(XTabFormula, ReferencesAndFailures) {
    RunContext ctx;
    const double values[] = {6, 4, kXtabNull};
    struct Case {
        const char* equation;
        int rc;
        double result;
    };
    // Return code 0 means a result, 2 a division by zero and -1 a formula that can't be parsed. In
    // the last case the oversized reference vanishes, leaving 1 + 4 = 5; read as m1 it would have
    // made 11.
    const Case cases[] = {
        {"m1/m2", 0, 1.5},
        {"(m1 + m2) * 10", 0, 100},
        {"1+m4+m1", 0, 7},        // the reference beyond the base measures and its "+" vanish
        {"m2+m4", -1, 0},         // a reference at the end goes alone: "4.0000+" fails
        {"m1*m3", 0, 0},          // a missing value counts as 0
        {"m1/m3", 2, 0},          // division by zero
        {"m1/(m2-4)", 2, 0},
        {"m1 +* 2", -1, 0},
        {"1+m4294967297+m2", 0, 5},  // past the ends of int: no measure, never wrapped onto m1
    };
    ctx.error_flag = 0;
    ctx.error_text = "earlier";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.equation);
        // The start value matches no expected result, so a call that reports success without
        // storing anything is noticed.
        double r = -99;
        EXPECT_EQ(compute_xtab_formula(&ctx, c.equation, 3, values, &r), c.rc);
        if (c.rc == 0) {
            EXPECT_DOUBLE_EQ(r, c.result);
        }
        EXPECT_EQ(ctx.error_flag, 0) << "one failing cell leaves the run's error state";
        EXPECT_EQ(ctx.error_text, "earlier");
    }
}

}  // namespace
