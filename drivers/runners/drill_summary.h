// Summary values of the drill-down runner, stored per break level while the
// pages of deeper levels are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class OutputStream;
struct RunContext;
struct summary_format;
struct sum_function;

constexpr size_t kDrillSummaryValueMax = 255;

struct DrillSummaryEntry {
    int32_t column = 0;    // 1-based column number
    int32_t level = 0;     // break level of the value
    int32_t function = 0;  // 10 sum, 11 average, 12 max, 13 min, 14 count, 101 distinct count
    std::string value;     // formatted value, at most 255 characters
    summary_format* format = nullptr;  // the cell's summary format (not owned)
};

// Replaces the value of every entry with the same level, function and
// column; when there is none, appends one. Values are cut to 255 characters.
// Always 0.
int store_drill_summary(std::string_view value, int level, int function, int column, summary_format* format,
                        std::vector<DrillSummaryEntry>& table);

// The summary row of `level` (above 1) on a drill page: the stored entries of
// level - 1 that a non-formula summary function of `level` asks for, after a
// bold heading cell with the break value of the first column of level - 1
// (`values`, raw text, escaped here) spanning the columns of `level`
// (`level_counts[level - 1]`). A function without a stored value gets an
// empty cell. Writes nothing for level 1 or when either set is empty.
// `prefixes` and `suffixes` are per column (0-based). Always 0.
int write_drill_summary(RunContext* ctx, OutputStream* out, int level, const std::vector<int>& level_counts,
                        const std::vector<std::string>& values, const std::vector<std::string>& prefixes,
                        const std::vector<std::string>& suffixes, const std::vector<DrillSummaryEntry>& entries,
                        const std::vector<sum_function>& functions);

// The detail summary of `level`: every stored entry of that level paired
// with the summary function of the same level, code and column becomes a
// break summary (the function's formula flag, default word and format, the
// entry's value) written as break summary rows of that level after the
// columns of the levels up to it. Nothing when no pair is found. Always 0.
int write_drill_detail_summary(RunContext* ctx, OutputStream* out, int level, const std::vector<int>& level_counts,
                               const std::vector<DrillSummaryEntry>& entries,
                               const std::vector<sum_function>& functions, int column_count);
