/*
 * Reads the codes, break levels and labels of a crosstab's summaries from the semicolon-separated
 * texts in the run context. One path fills plain vectors for the crosstab writers and leaves the
 * texts as they are. The other rewrites the texts themselves into a list report's summary
 * specification with matching labels. That rewrite replaces the label text it has read, so labels
 * in the crosstab's own layout must be fetched before it runs.
 */
#include "crosstab/xtab_summary_settings.h"

#include <string>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

// Takes its argument by value, so the setting in the run context keeps its semicolon.
std::string without_trailing_semicolon(std::string text) {
    remove_semicolon(text);
    return text;
}

// A code or count of the summary settings; a value past the ends of int is
// held there, never wrapped into another code.
int number(const std::string& text) { return read_int(text); }

// The text of a label item up to its "|", and the number after it (0 when absent).
std::string label_part(const std::string& item, int* flag) {
    size_t bar = item.find('|');
    if (flag) *flag = bar == std::string::npos ? 0 : number(item.substr(bar + 1));
    return bar == std::string::npos ? item : item.substr(0, bar);
}

}  // namespace

int get_crosstab_summ_info(RunContext* ctx, int measure_count, int row_dimension_count,
                           XTabSummaryCodes* codes) {
    codes->h.assign(measure_count > 0 ? measure_count : 0, 0);
    codes->v.assign(codes->h.size(), 0);
    auto items = split_items(without_trailing_semicolon(ctx->meas), ';', kXtabSummaryItems);
    for (int m = 0; m < measure_count && m < static_cast<int>(items.size()); ++m) {
        const std::string& item = items[m];
        size_t bar = item.find('|');
        // Without a bar, find gives npos and substr takes the whole item: "2" sets h to 2 and
        // leaves v at 0, while "4|3" sets h to 4 and v to 3.
        codes->h[m] = number(item.substr(0, bar));
        if (bar != std::string::npos) codes->v[m] = number(item.substr(bar + 1));
    }

    codes->break_levels = 0;
    // The early returns below still leave one entry, so entries holds break_levels + 1 items on
    // every path.
    codes->entries.assign(1, 0);
    auto brk = split_items(without_trailing_semicolon(ctx->startbrk), ';', kXtabSummaryItems);
    if (brk.empty()) return 0;
    int levels = number(brk[0]);
    if (levels <= 0) return 0;
    // With 3 row dimensions a first item of 5 is cut to 2. With no row dimension the cut gives -1,
    // which the next line lifts to 0.
    if (levels > row_dimension_count - 1) levels = row_dimension_count - 1;
    if (levels < 0) levels = 0;
    codes->break_levels = levels;
    codes->entries.assign(levels + 1, 0);
    for (int l = 1; l <= levels; ++l)
        if (l < static_cast<int>(brk.size())) codes->entries[l] = number(brk[l]);
    return 0;
}

int convert_crosstab_summ_info(RunContext* ctx, int row_dimension_count) {
    remove_semicolon(ctx->startbrk);
    int levels = 0;
    if (!ctx->startbrk.empty()) {
        size_t semi = ctx->startbrk.find(';');
        // A text without ";" counts as no break level.
        levels = semi == std::string::npos ? 0 : number(ctx->startbrk.substr(0, semi));
        if (levels < 0) levels = 0;
        // With two break levels an n-tier run gets "1;2|5".
        if (ctx->ntiers) ctx->substyle = "1;" + std::to_string(levels) + "|5";
    } else if (ctx->ntiers || ctx->repstyle == 5 || ctx->repstyle == 6) {
        std::string text = catalogue_text(ctx, "SQ0388");
        if (text.empty() || text.back() != '\n') text += '\n';
        return set_error(ctx, text);
    }

    // The labels are split here, before slabel is overwritten at the end. With two levels, "A;B;C"
    // gives A to level 1, B to level 2 and C to the grand total.
    auto label_items = split_items(ctx->slabel, ';', 256);
    std::string grand = "Grand Total";
    if (!ctx->slabel.empty() && !label_items.empty()) grand = label_part(label_items.back(), nullptr);
    std::vector<std::string> level_labels(levels + 1, "null");
    std::vector<int> name_flags(levels + 1, 0);
    for (int l = 1; l <= levels; ++l)
        if (l - 1 < static_cast<int>(label_items.size()))
            level_labels[l] = label_part(label_items[l - 1], &name_flags[l]);

    std::vector<int> summed;
    auto meas = split_items(without_trailing_semicolon(ctx->meas), ';', kXtabSummaryItems);
    for (int e = 0; e < static_cast<int>(meas.size()); ++e) {
        size_t bar = meas[e].find('|');
        // Each vertical code from 1 up selects the measure, so the percentage codes also become
        // plain sums in the list report.
        if (bar != std::string::npos && number(meas[e].substr(bar + 1)) >= 1) summed.push_back(e);
    }
    ctx->startfun.clear();

    std::string spec, labels;
    const bool with_names = ctx->repstyle == 5 || ctx->ntiers;
    if (levels > 0) {
        std::vector<std::string> names;
        if (with_names) {
            names = split_items(ctx->axis2, ';', 128);
            // The first item of axis2 is dropped so that names[e] lines up with measure e.
            if (!names.empty()) names.erase(names.begin());
        }
        // Specification and labels grow in step, one label per "r_sum" triple, deepest level
        // first. With 2 row dimensions, one level and measures 0 and 1 summed, the specification
        // ends up as "r_sum;3;1;r_sum;4;1;r_sum;3;0;r_sum;4;0".
        for (int l = levels; l >= 1; --l) {
            for (int e : summed) {
                spec += "r_sum;" + std::to_string(row_dimension_count + e + 1) + ";" + std::to_string(l) + ";";
                if (with_names && name_flags[l])
                    labels += level_labels[l] + " " + (e < static_cast<int>(names.size()) ? names[e] : "") + ";";
                else
                    labels += level_labels[l] + ";";
            }
        }
    }
    // Level 0 stands for the grand total and is written even when there are no break levels.
    for (int e : summed) {
        spec += "r_sum;" + std::to_string(row_dimension_count + e + 1) + ";0;";
        labels += grand + ";";
    }
    remove_semicolon(spec);
    remove_semicolon(labels);
    ctx->startfun = spec;
    ctx->slabel = labels;
    return 0;
}

int get_xtab_summ_label(RunContext* ctx, int levels, std::vector<std::string>* labels, std::vector<int>* show) {
    labels->assign(levels + 1, "Total of");
    show->assign(levels + 1, 1);
    (*labels)[0] = "Grand Total";
    auto items = split_items(ctx->slabel, ';', 8);
    // Only "|0" hides the break value; another number after the bar shows it. An empty item or
    // "null" leaves the slot's default untouched.
    auto apply = [&](const std::string& item, int slot) {
        if (item.empty() || item == "null") return;
        size_t bar = item.find('|');
        if (bar == std::string::npos) {
            (*labels)[slot] = item;
            (*show)[slot] = 1;
            return;
        }
        (*labels)[slot] = item.substr(0, bar);
        (*show)[slot] = item.substr(bar + 1) == "0" ? 0 : 1;
    };
    // Slot 0 belongs to the grand total, so item k - 1 goes to slot k, and the item after the last
    // level goes to slot 0.
    for (int k = 1; k <= levels && k - 1 < static_cast<int>(items.size()); ++k) apply(items[k - 1], k);
    if (levels < static_cast<int>(items.size())) apply(items[levels], 0);
    return 0;
}
