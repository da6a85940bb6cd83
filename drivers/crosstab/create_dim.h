// The store of cells built from the rows of a chart or crosstab data file:
// per dimension the list of its distinct values (in order of first
// appearance, or sorted by "dimfmt="), and the mixed-radix position of every
// row's measure: position = ((i0 × c1 + i1) × c2 + ...) × m + k, with i_d the
// index of the row's value in dimension d's list, c_d that list's length, m
// the measure count and k the measure.
//
// The crosstab branch (command codes 81 and 86) turns the positions into the
// cell array of the crosstab engine and lays the crosstab out; the chart
// branches write the store for the chart engines.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct RunContext;
class OutputStream;

// The distinct values of one dimension, with a hash index beside the list.
// The texts are views into the caller's row store, which outlives the list.
struct DimValueList {
    std::vector<std::string_view> values;
    std::unordered_map<std::string_view, long> index;
};

// Index of `text` in the dimension's list, appended at the end when new.
long add_field(std::vector<DimValueList>& lists, int dimension, std::string_view text);

// Sorts entries first..last of the dimension's list by the dimension's
// "dimfmt=" compare kind and direction (2: descending); equal values keep
// their order. The index is rebuilt by the caller.
void qsort_field(RunContext* ctx, int dimension, DimValueList& list, long first, long last);

// Exchanges two entries of a list.
void swapfield(std::vector<std::string_view>& values, long i, long j);

// What set_rdb_crosstab (and the chart reader) hand to create_dim.
struct CreateDimInput {
    int dims = 0;                             // n
    std::vector<std::string> dim_names;       // n names
    int measures = 0;                         // m
    std::vector<std::string> measure_names;   // m names
    long rows = 0;
    std::vector<std::string_view> row_texts;  // rows × n dimension texts
    std::vector<double> row_measures;         // rows × m values (the null marker when missing)
    const std::vector<char>* valid = nullptr; // rows × m validity flags (charts; may be absent)
    char separator = ';';
    int part = 0;
    int col_dims = 0;  // column dimensions (the last ones)
    int row_dims = 0;  // row dimensions (the first ones)
    std::string saved_name;
};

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
