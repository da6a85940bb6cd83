// The crosstab cell store: one flat array of cells sorted by key, read by
// binary search. Combinations that never occur take no space.
//
// A cell's key is row index × (K × M) + column combination × M + measure,
// where K is the number of column combinations and M the measure count; the
// row index is the most significant part, so after the sort by key the row
// positions ascend too and both searches work on one order. Keys are exact
// whole numbers held in doubles (create_dim refuses key spaces beyond 2^53).
#pragma once

#include <cstdint>
#include <vector>

// The marker of a missing value: a value is missing when it lies strictly
// between -1.12e-200 and -1.1e-200. Nothing else (not 0, not NaN) is missing.
constexpr double kXtabNull = -1.11e-200;

struct XTabCell {
    double value = kXtabNull;   // the measure value, or the null marker
    double key = 0;             // the cell key (see above)
    uint64_t row_position = 0;  // the row index of the cell
};

// 1 when x is the null marker (bounds excluded), else 0.
int test_crosstab_null(double x);

// -1, 0 or 1 as a's key is smaller than, equal to or larger than b's.
int compLocValue(const XTabCell* a, const XTabCell* b);

// Sorts cells lo..hi (inclusive) by `compare`; returns `cells`. Nothing
// happens when lo >= hi. The order of cells with equal keys is unspecified.
XTabCell* qsortXTabCell(XTabCell* cells, long lo, long hi,
                        int (*compare)(const XTabCell*, const XTabCell*));

// Exchanges two whole cells.
void swapXTabCell(XTabCell* cells, long i, long j);

// Index of the cell with exactly `key` among the first n (sorted) cells, or -1.
long binarySearchCellKey(const XTabCell* cells, double key, long n);

// Index of some cell whose row position equals `row`, or -1.
long binarySearchRowPos(const XTabCell* cells, double row, long n);

// The value of the cell with `key`, or the null marker when there is none.
double getCellValue(const XTabCell* cells, double key, long n);

// Stores `value` into the cell with `key` (found by bisection); no cell, no
// change. Returns the index where the search stopped (n when not found).
long putCellValue(XTabCell* cells, long n, double key, double value);

// The remainder of x / y truncated to a whole number and made non-negative
// (its absolute value); 0 when y is 0.
long modula(double x, double y);
