// The summary settings of a crosstab: per measure a horizontal code (which
// total column) and a vertical code (which summary rows) from "measumm=",
// the break levels of the row axis from "startbrk=", and the rewrite of
// these settings into those of a list report for a crosstab without column
// axis.
#pragma once

#include <string>
#include <vector>

struct RunContext;

constexpr int kXtabSummaryItems = 17;  // items read from "measumm=" and "startbrk="

// What get_crosstab_summ_info reads.
struct XTabSummaryCodes {
    std::vector<int> h;        // horizontal code per measure (0: no total column)
    std::vector<int> v;        // vertical code per measure (0: no summary rows)
    int break_levels = 0;      // 0 .. row dimension count - 1
    std::vector<int> entries;  // entries[L] for L = 1 .. break_levels (entries[0] unused)
};

// Fills the codes of `measure_count` measures from "measumm=" ("h|v" or "h";
// measures beyond its items get 0 and 0), and the break levels from
// "startbrk=": its first item, 0 when it is 0 or less, cut to
// `row_dimension_count` - 1; entry L is item L + 1 (0 when absent).
// The settings stay unchanged. Returns 0.
int get_crosstab_summ_info(RunContext* ctx, int measure_count, int row_dimension_count,
                           XTabSummaryCodes* codes);

// Rewrites "formula=" (the summary specification the list runners read),
// "slabel=" and, for n-tier runs, "substyle=" so that a list report over
// `row_dimension_count` columns followed by the measures shows the breaks
// and sums of the crosstab. Returns 0, or -1 with SQ0388 pending (error flag
// set) for an n-tier or report style 5 or 6 run without "startbrk=".
int convert_crosstab_summ_info(RunContext* ctx, int row_dimension_count);

// The labels of the total rows: labels[0] the grand total ("Grand Total"),
// labels[L] break level L ("Total of"), from the items of "slabel=" (level
// labels first, then the grand total; "null" or empty keeps the default).
// show[L] is 0 when the item ends in "|0": the break value is then not
// written after the label. Returns 0.
int get_xtab_summ_label(RunContext* ctx, int levels, std::vector<std::string>* labels,
                        std::vector<int>* show);
