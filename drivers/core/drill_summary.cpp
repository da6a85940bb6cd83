/*
 * Stores a value in a table keyed by level, function and column, searched linearly: a match is
 * overwritten, otherwise an entry is appended.
 */
#include "core/drill_summary.h"

int store_drill_summary(std::string_view value, int level, int function, int column, summary_format* format,
                        std::vector<DrillSummaryEntry>& table) {
    std::string_view kept = value.substr(0, std::min(value.size(), kDrillSummaryValueMax));
    bool found = false;
    for (auto& entry : table) {
        if (entry.level == level && entry.function == function && entry.column == column) {
            // Only the value changes; the entry keeps its own format pointer, and the format
            // argument goes unused.
            entry.value.assign(kept);
            found = true;
        }
    }
    if (!found) {
        DrillSummaryEntry entry;
        entry.column = column;
        entry.level = level;
        entry.function = function;
        entry.value.assign(kept);
        entry.format = format;
        table.push_back(std::move(entry));
    }
    return 0;
}
