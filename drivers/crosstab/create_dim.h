// The store of cells built from the rows of a chart or crosstab data file:
// per dimension the list of its distinct values (in order of first
// appearance, or sorted by "dimfmt="), and the mixed-radix position of every
// row's measure: position = ((i0 × c1 + i1) × c2 + ...) × m + k, with i_d the
// index of the row's value in dimension d's list, c_d that list's length, m
// the measure count and k the measure.
//
// The crosstab branch (command codes 81 and 86) turns the positions into the
// cell array of the crosstab engine and lays the crosstab out; the chart
// branch is the chart store of render/chart_store.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/chart_store.h"

struct RunContext;
class OutputStream;

// Sorts entries first..last of the dimension's list by the dimension's
// "dimfmt=" compare kind and direction (2: descending); equal values keep
// their order. The index is rebuilt by the caller.
void qsort_field(RunContext* ctx, int dimension, DimValueList& list, long first, long last);

// Keys are whole numbers in doubles: a store larger than this is refused.
constexpr double kXtabKeySpaceMax = 9007199254740992.0;  // 2^53

// Builds the store and hands it on. Crosstab blocks: rows that share every
// dimension value are summed into one combination (base measures summed,
// missing values skipped, formula measures computed again from the sums),
// the cells are built and crosstab_report writes the crosstab into `page`.
// Returns 0, or -1: with the error pending when the layout failed, with no
// error text when the store cannot be held (too many cells for exact keys or
// memory), which the caller reports as its allocation failure.
int create_dim(RunContext* ctx, std::unique_ptr<OutputStream>& page, CreateDimInput& input);
