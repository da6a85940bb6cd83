// Summary values of the drill-down runner, stored per break level while the
// pages of deeper levels are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct summary_format;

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
