/*
 * Sorts, searches and updates a flat array of crosstab cells. The searches bisect, so they give
 * right answers only after the cells have been sorted by key with compLocValue; value reads and
 * writes go through the key search. A missing cell and a cell holding the null marker look the
 * same to a caller of getCellValue.
 */
#include "crosstab/xtab_cells.h"

#include <algorithm>
#include <cmath>

int test_crosstab_null(double x) { return x > -1.12e-200 && x < -1.1e-200 ? 1 : 0; }

int compLocValue(const XTabCell* a, const XTabCell* b) {
    if (a->key < b->key) return -1;
    if (a->key > b->key) return 1;
    return 0;
}

XTabCell* qsortXTabCell(XTabCell* cells, long lo, long hi,
                        int (*compare)(const XTabCell*, const XTabCell*)) {
    if (!cells || lo >= hi) return cells;
    // `hi` is inclusive, so the end pointer lies one past it.
    std::sort(cells + lo, cells + hi + 1,
              [compare](const XTabCell& a, const XTabCell& b) { return compare(&a, &b) < 0; });
    return cells;
}

void swapXTabCell(XTabCell* cells, long i, long j) { std::swap(cells[i], cells[j]); }

namespace {

// Bisection over the first n cells by the value `field` gives a cell.
template <typename Field>
long bisect(const XTabCell* cells, double wanted, long n, Field field) {
    // With n = 0, high starts at -1 and the search returns -1 without reading a cell.
    long low = 0, high = n - 1;
    while (low <= high) {
        long mid = low + (high - low) / 2;
        double at = field(cells[mid]);
        if (wanted < at) high = mid - 1;
        else if (wanted > at) low = mid + 1;
        else return mid;
    }
    return -1;
}

}  // namespace

long binarySearchCellKey(const XTabCell* cells, double key, long n) {
    if (!cells) return -1;
    return bisect(cells, key, n, [](const XTabCell& c) { return c.key; });
}

long binarySearchRowPos(const XTabCell* cells, double row, long n) {
    if (!cells) return -1;
    return bisect(cells, row, n, [](const XTabCell& c) { return static_cast<double>(c.row_position); });
}

double getCellValue(const XTabCell* cells, double key, long n) {
    long at = binarySearchCellKey(cells, key, n);
    return at < 0 ? kXtabNull : cells[at].value;
}

long putCellValue(XTabCell* cells, long n, double key, double value) {
    long at = binarySearchCellKey(cells, key, n);
    if (at < 0) return n;
    cells[at].value = value;
    return at;
}

long modula(double x, double y) {
    if (y == 0) return 0;
    // fmod keeps the sign of x: -7 and 3 give -1, which is returned as 1.
    long r = static_cast<long>(std::fmod(x, y));
    return r < 0 ? -r : r;
}
