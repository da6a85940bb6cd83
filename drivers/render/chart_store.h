// The dense store of cells built from the rows of a chart or crosstab data
// file: per dimension the list of its distinct values, and the mixed-radix
// position of every row's measure:
//   position = ((i0 × c1 + i1) × c2 + ...) × m + k
// with i_d the index of the row's value in dimension d's list, c_d that
// list's length, m the measure count and k the measure.
//
// The crosstab engine turns the store into its cells (crosstab/create_dim);
// this file holds the chart side: reading the chart data file back
// (set_rdb_inline) and writing the store for the chart applet (axis
// parameters and a values file) or for the chart engine of image charts
// (one file per axis, a values file and the tail of the engine's command
// line in the image script).
#pragma once

#include <cstdint>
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

// Exchanges two entries of a list.
void swapfield(std::vector<std::string_view>& values, long i, long j);

// What the data file readers hand to create_dim.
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
    std::string axis_label;  // charts: the name of the measure axis
};

// Most cells a chart store may hold; a larger store is refused as an
// allocation failure.
constexpr uint64_t kChartCellMax = uint64_t{1} << 24;

// The chart branch of create_dim: builds the store of `in` and writes it
// into `page` (applet) or into the per-axis and values files and the image
// script (image chart mode). 0, or -1: with the error pending when a file
// cannot be created, with no error text when the store cannot be held.
int create_chart_dim(RunContext* ctx, OutputStream* page, CreateDimInput& in);

// Reads the chart data file `data_path` (the runner has just written `rows`
// lines into it) and writes the chart's axes and values (create_chart_dim),
// with the axis order parameter outside image chart mode. Clears "axis4="
// whatever the outcome. 0, or -1 with the error pending (SQ0912 when the
// file's line count differs from `rows`, VEXO-0103 for an "axis4=" without
// items, SQ0911 when the store cannot be held).
int set_rdb_inline(OutputStream* page, const std::string& data_path, long rows, RunContext* ctx, int part);

// The number in fixed notation with `decimals` digits (a negative count
// means 2); when every decimal is '0' the point and decimals are dropped.
std::string convertFloatToString(double value, int decimals);

// The path of an image chart's axis file of `dim_name` ('/' in the name
// written as '_').
std::string get_image_dim_file(RunContext* ctx, std::string_view dim_name, int part);

// The values file of a chart applet, which fillChartSubvalue reads back:
// "<doc>/morvelta/tmp/<out>.dat" or "<doc>/morvelta/user/<user>/chart/<out>.dat".
std::string chart_values_path(const RunContext* ctx);
