/*
 * Keeps the formatted summary values of ended groups and writes them again at the foot of the
 * drill pages one level down. store_drill_summary() fills a table owned by the caller, and the two
 * writers only read it, matching entries to summary functions by level, function code and column.
 * The values of a level must be stored before the foot of the page below is written, or the foot
 * shows those of an earlier group.
 */
#include "runners/drill_summary.h"

#include <algorithm>

#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "render/cell_styles.h"
#include "render/html_writer.h"
#include "runners/summaries.h"
#include "runners/summary_rows.h"

// A linear search keeps one entry per key, so the table stops growing once each function has been
// stored. A replacement changes the value alone; the format pointer stays the one from the first
// call.
int store_drill_summary(std::string_view value, int level, int function, int column, summary_format* format,
                        std::vector<DrillSummaryEntry>& table) {
    std::string_view kept = value.substr(0, std::min(value.size(), kDrillSummaryValueMax));
    bool found = false;
    for (auto& entry : table) {
        if (entry.level == level && entry.function == function && entry.column == column) {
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

int write_drill_summary(RunContext* ctx, OutputStream* out, int level, const std::vector<int>& level_counts,
                        const std::vector<std::string>& values, const std::vector<std::string>& prefixes,
                        const std::vector<std::string>& suffixes, const std::vector<DrillSummaryEntry>& entries,
                        const std::vector<sum_function>& functions) {
    if (level <= 1 || !out) return 0;
    std::vector<const DrillSummaryEntry*> stored;
    for (const auto& e : entries)
        if (e.level + 1 == level) stored.push_back(&e);
    std::vector<const sum_function*> wanted;
    for (const auto& f : functions)
        if (f.level == level && !f.formula_flag) wanted.push_back(&f);
    if (stored.empty() || wanted.empty()) return 0;

    // The heading: the value of the first column of the level above.
    size_t first = 0;
    // Adds up the columns of the levels before level - 1. With counts 2, 1, 3 and level 3 only the
    // first count is added, so the heading is values[2], the first column of level 2, and its span
    // is 3.
    for (int l = 0; l < level - 2 && l < static_cast<int>(level_counts.size()); ++l)
        first += static_cast<size_t>(std::max(level_counts[l], 0));
    int span = level - 1 < static_cast<int>(level_counts.size()) ? level_counts[level - 1] : 1;
    std::string heading = first < values.size() ? html_escape_text(values[first]) : std::string();
    write_html_nl(out, ctx->scolor);
    html_bold_col_span(out, heading, "", "", span, 2, ctx, static_cast<int>(first));

    auto text_at = [](const std::vector<std::string>& list, int column) -> const char* {
        return column >= 1 && column <= static_cast<int>(list.size()) ? list[column - 1].c_str() : "";
    };
    // Cells follow the order of the functions, not of the stored entries, and a missing value
    // still takes a cell, so later ones keep their place.
    for (const sum_function* f : wanted) {
        const DrillSummaryEntry* match = nullptr;
        for (const DrillSummaryEntry* e : stored)
            if (e->function == f->code && e->column == f->column) match = e;
        if (match)
            write_SF_Sum_Value(ctx, out, match->format, 0, 1, text_at(prefixes, f->column), match->value.c_str(),
                               text_at(suffixes, f->column));
        else
            write_html_empty_col(out, ctx, f->column - 1);
    }
    out->write("</TR>\n");
    return 0;
}

int write_drill_detail_summary(RunContext* ctx, OutputStream* out, int level, const std::vector<int>& level_counts,
                               const std::vector<DrillSummaryEntry>& entries,
                               const std::vector<sum_function>& functions, int column_count) {
    std::vector<break_summary> collected;
    for (const auto& e : entries) {
        if (e.level != level) continue;
        for (const auto& f : functions) {
            // Unlike write_drill_summary(), this pairs values and functions of the same level and
            // lets formula functions through.
            if (f.level != level || f.code != e.function || f.column != e.column) continue;
            break_summary b;
            b.column = e.column;
            b.code = e.function;
            b.level = level;
            b.formula_flag = f.formula_flag;
            b.label_text = f.word;
            b.value_text = e.value;
            b.style = f.style;
            collected.push_back(std::move(b));
        }
    }
    if (collected.empty() || !out) return 0;
    int columns = 0;
    // The sum is the 0-based index of the first column after these levels: counts 2 and 1 at level
    // 2 give 3.
    for (int l = 0; l < level && l < static_cast<int>(level_counts.size()); ++l) columns += level_counts[l];
    output_brk_summary(ctx, out, collected, level, level, columns, column_count);
    return 0;
}
