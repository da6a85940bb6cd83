/*
 * Turns function accumulators and formulas into finished text, and that text into HTML table rows
 * for breaks and for the end of the report. Work runs in two stages: the fill and calc functions
 * build break_summary and report_summary entries, then the output functions select entries and lay
 * them out, grouped by code where several values share a row. Function entries have to be filled
 * before formulas run, because formulas take those entries as operands. Column numbers in
 * functions, formulas and entries start at 1, while formats, prefixes, widths and scales are
 * looked up with column - 1.
 */
#include "runners/summary_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/escape.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/cell_styles.h"
#include "render/cell_value.h"
#include "render/html_writer.h"
#include "render/number_format.h"

namespace {

// Takes a zero-based column index and yields a format only when its kind is 1; a column with
// another kind of format gets null, just like one without a format, and callers then fall back to
// plain or two-decimal text.
const column_format* number_format_of(const SummaryColumns& cols, int column_index) {
    int idx = -1;
    if (cols.formats && format_exist(column_index, cols.formats, cols.format_count, &idx) && idx >= 0 &&
        cols.formats[idx].kind == 1)
        return &cols.formats[idx];
    return nullptr;
}

// Bounds-checked read of an optional vector: a null vector, a negative index or one past the end
// gives the fallback. The result is a reference to the element or to the fallback itself, so the
// fallback must outlive it; callers pass static constants for that reason.
template <typename T>
const T& at(const std::vector<T>* v, int i, const T& fallback) {
    return v && i >= 0 && i < static_cast<int>(v->size()) ? (*v)[i] : fallback;
}

// The break value of a level: the previous row's value of its first column,
// formatted by that column's format, escaped for the page.
std::string break_value(RunContext* ctx, int level, const BreakSpec& spec, const std::vector<std::string>& previous,
                        const SummaryColumns& cols, bool formatted) {
    // Adds up the column counts of the levels before this one to find the level's first column,
    // zero-based. With level_columns of 2, 1, 1, level 1 starts at 0, level 2 at 2 and level 3 at
    // 3.
    int first = 0;
    for (int l = 1; l < level && l <= spec.levels(); ++l) first += spec.level_columns[l - 1];
    // A previous row that is too short for this column counts as an empty value.
    std::string raw = first < static_cast<int>(previous.size()) ? previous[first] : std::string();
    if (!formatted) return html_escape_text(raw);
    static const int kZero = 0, kTwo = 2, kText = 1;
    std::string out;
    // Columns without metadata are treated as text with width 0 and two decimals.
    format_num_col(ctx, out, raw, at(cols.kinds, first, kText), cols.format_count, cols.formats,
                   at(cols.widths, first, kZero), at(cols.scales, first, kTwo), first);
    // Escaping comes last, so the formatter sees the raw value and not character entities.
    return html_escape_text(remove_white(out));
}

// Levels count from 1; a level without a label gives an empty string.
std::string level_label(const std::vector<std::string>& level_labels, int level) {
    return level >= 1 && level <= static_cast<int>(level_labels.size()) ? level_labels[level - 1] : "";
}

// Entries with a code outside this list get no row from output_brk_summary or output_summary.
bool is_summary_code(int code) {
    return code == kSumSum || code == kSumAvg || code == kSumMax || code == kSumMin || code == kSumCount ||
           code == kSumDistinct;
}

// The entry pointer is untyped so that break and report entries share the grouping code; whoever
// reads it must cast back to the type that was grouped. It points into the caller's vector, which
// must not grow or shrink while pairs are in use.
struct Pair {
    const void* entry;
    int column;
};

// One summary row of entries that share a level and a code. `combined` lets
// a first entry in the first summarised column take one cell for label and
// value (`combined_cell`); every other value gets its cell from `write_value`.
template <typename Entry, typename LabelOf, typename CombinedOf, typename WriteValue>
void write_row(RunContext* ctx, OutputStream* out, std::vector<Pair> pairs, bool sum_row, bool combined, int c, int n,
               LabelOf label_of, CombinedOf combined_cell, WriteValue write_value) {
    // Values have to be written from left to right, as HTML cells cannot be placed backwards. The
    // stable sort keeps the given order for entries in the same column. The list must not be
    // empty, since its first entry supplies the label and style of the row.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.column < b.column; });
    write_html_nl(out, ctx->scolor);
    const Entry& first = *static_cast<const Entry*>(pairs[0].entry);
    const std::string label = label_of(first);
    int used = 0;
    size_t start = 0;
    // Positions are relative to the offset c, with 1 as the first cell. When the first value sits
    // at position 3 or later there is room for a label two cells wide; with c = 2 and column 5 the
    // position is 3 and the value follows the label directly.
    if (pairs[0].column - c > 2) {
        // A sum row without a header style of its own gets a plain header cell; other rows go
        // through the styled label writer.
        if (sum_row && !(first.style && first.style->sh_set))
            out->write("<TH ALIGN=LEFT COLSPAN=2>" + label + "</TH>");
        else
            write_SF_Sum_Label(ctx, out, first.style, 2, label.c_str(), nullptr, nullptr, nullptr, "");
        used = 2;
    } else if (pairs[0].column - c == 1 && combined) {
        // The combined cell already holds the first value, so the loop below starts at the second
        // pair.
        out->write(combined_cell(first));
        used = 1;
        start = 1;
    } else {
        // Covers a first value at position 2, right after a one-cell label, and a value at
        // position 1 when label and value may not be combined; the loop below then skips that
        // value.
        write_SF_Sum_Label(ctx, out, first.style, 1, label.c_str(), nullptr, nullptr, nullptr, "");
        used = 1;
    }
    // Here used counts the cells written so far. With c = 0, n = 6 and values in columns 4 and 6,
    // the label takes two cells, one empty cell brings used to 3, the value makes it 4, another
    // empty cell makes it 5 and the last value fills the row at 6.
    for (size_t i = start; i < pairs.size(); ++i) {
        int col = pairs[i].column - c;
        while (used < col - 1) write_html_empty_col(out, ctx, c + used++);
        // This also drops a second entry of the same column, because the first one has already
        // moved used up to col.
        if (used >= col) continue;  // a value in the label's columns has no cell of its own
        write_value(*static_cast<const Entry*>(pairs[i].entry));
        used = col;
    }
    while (used < n - c) write_html_empty_col(out, ctx, c + used++);
    out->write("</TR>\n");
}

// Groups entries that share a code, in the given order: each group starts at
// its first entry and takes every later entry of the same code.
template <typename Entry>
std::vector<std::vector<Pair>> group_by_code(const std::vector<const Entry*>& entries) {
    std::vector<std::vector<Pair>> groups;
    // Marks entries that already belong to a group, so codes in the order sum, average, sum give
    // two groups: both sums, then the average. A group holds at least the entry that started it,
    // which write_row relies on.
    std::vector<bool> taken(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (taken[i]) continue;
        std::vector<Pair> pairs;
        for (size_t j = i; j < entries.size(); ++j) {
            if (taken[j] || entries[j]->code != entries[i]->code) continue;
            taken[j] = true;
            pairs.push_back({entries[j], entries[j]->column});
        }
        groups.push_back(std::move(pairs));
    }
    return groups;
}

// A formula value as its column shows it: the column's number format, else
// two decimals.
std::string formula_text(RunContext* ctx, const SummaryColumns& cols, int column_index, double v) {
    std::string text;
    if (const column_format* fmt = number_format_of(cols, column_index)) {
        format_num(ctx, v, *fmt, text);
        return remove_white(text);
    }
    return summary_fixed(v, 0, 2);
}

// The content of a finished header cell: the text after the ">" of its
// "<TH" up to its "</TH>"; a text that is no such cell is its own content.
std::string cell_content(const std::string& cell) {
    // A header cell with attributes and the text 12.50 gives just 12.50; tags nested inside the
    // cell are kept. Without a closing tag the rest of the string is taken.
    size_t th = cell.find("<TH");
    if (th == std::string::npos) return cell;
    size_t gt = cell.find('>', th);
    if (gt == std::string::npos) return cell;
    size_t end = cell.find("</TH>", gt);
    return cell.substr(gt + 1, end == std::string::npos ? std::string::npos : end - gt - 1);
}

// A break value cell: the function's value style when it has one, else a
// right-aligned header cell in the column's data style.
void write_break_value(RunContext* ctx, OutputStream* out, const break_summary& e) {
    // The value is passed without prefix and suffix in both branches, because value_text already
    // contains them where they apply.
    if (e.style && e.style->sd_set) {
        write_SF_Sum_Value(ctx, out, e.style, 0, 1, nullptr, e.value_text.c_str(), nullptr);
        return;
    }
    std::string cell;
    get_EF_html_bold_align_col(e.value_text, cell, "", "", ctx, e.column - 1, 3);
    out->write(cell);
}

// Label and value of a break entry in one cell (the first summarised column
// of the master/detail and drill layouts).
std::string combined_break_cell(RunContext* ctx, const break_summary& e) {
    // The begin tag and the font tag go into the same string, so their order matters. The flag set
    // by the font call is handed to the end tag call, which therefore has to come after it.
    if (e.style && e.style->sh_set) {
        std::string start, end;
        int flag = 0;
        get_SF_SH_begin_tag(1, start, ctx, e.style, 1, "3");
        get_SF_SH_font_tag(start, ctx, e.style, &flag);
        get_SF_SH_end_tag(flag, end, ctx, e.style);
        return start + e.label_text + "<BR>" + e.value_text + end + "</TH>";
    }
    // Without a header style only the value is wrapped in the column's font; the label stays
    // outside it.
    std::string font, end;
    int flag = 0;
    get_EF_TD_font_tag(font, ctx, e.column - 1, &flag);
    get_EF_TD_end_tag(flag, end, ctx, e.column - 1);
    return "<TH ALIGN=RIGHT COLSPAN=1>" + e.label_text + " <BR> " + font + e.value_text + end + "</TH>";
}

}  // namespace

// Builds the label first and then the value through break_function_text. function_index is used
// unchecked, so it must be a valid position in functions.
int fill_break_entry(RunContext* ctx, break_summary* entry, std::vector<sum_function>* functions,
                     int function_index, int formula_count, const BreakSpec& spec,
                     const std::vector<std::string>& previous, const std::vector<std::string>& level_labels,
                     const SummaryColumns& cols) {
    sum_function& f = (*functions)[function_index];
    int col_index = f.column - 1;
    int first = 0;
    for (int l = 1; l < f.level && l <= spec.levels(); ++l) first += spec.level_columns[l - 1];

    std::string value = break_value(ctx, f.level, spec, previous, cols, true);
    std::string font, end;
    bool header_font = f.style && f.style->sh_set;
    if (header_font) {
        int flag = 0;
        get_SF_SH_font_tag(font, ctx, f.style, &flag);
        get_SF_SH_end_tag(flag, end, ctx, f.style);
        // A setting of "0" hides only the break value; the label in front of it is still written.
        if (f.style->sh_show_value == "0") value.clear();
    } else {
        // The font comes from the first column of the level, whose value is shown in the label,
        // not from the column being summarised.
        int flag = 0;
        get_EF_TD_font_tag(font, ctx, first, &flag);
        get_EF_TD_end_tag(flag, end, ctx, first);
    }
    // The text "null" marks a function without a label of its own. The label is then composed: the
    // word Sum and the level label Region give "Sum of Region".
    std::string label_part = f.label != "null" ? font + f.label + " " + end
                                               : font + f.word + " of " + level_label(level_labels, f.level) + " " + end;
    entry->label_text = header_font ? label_part + font + value + end
                                    : label_part + "<FONT COLOR=\"blue\">" + value + "</FONT>";

    // The raw text is requested only when there are formulas to read it; otherwise raw_value is
    // left as it was.
    std::string t = break_function_text(ctx, functions, function_index, formula_count, cols,
                                        formula_count > 0 ? &entry->raw_value : nullptr);
    static const std::string kEmpty;
    // Counts are numbers of rows or values rather than amounts of the column, so they take neither
    // prefix nor suffix: with the prefix $, a count of 3 shows as 3.
    entry->value_text = (f.code == kSumCount || f.code == kSumDistinct)
                            ? t
                            : at(cols.prefixes, col_index, kEmpty) + t + at(cols.suffixes, col_index, kEmpty);
    return 0;
}

std::string break_function_text(RunContext* ctx, std::vector<sum_function>* functions, int index, int formula_count,
                                const SummaryColumns& cols, std::string* raw) {
    static const int kZero = 0, kTwo = 2;
    const sum_function& f = (*functions)[index];
    const int ci = f.column - 1;
    const column_format* fmt = number_format_of(cols, ci);
    std::string t;
    // The calculation is told whether a number format will follow, and uses width 0 and scale 2
    // for columns without metadata.
    calc_break_summary(index, formula_count, fmt != nullptr, at(cols.widths, ci, kZero), at(cols.scales, ci, kTwo), &t,
                       functions);
    // The copy must be taken before formatting, since t is overwritten below and formulas need the
    // plain number.
    if (raw) *raw = t;
    if (fmt && f.code != kSumCount && f.code != kSumDistinct) {
        std::string formatted;
        format_num(ctx, c_atof(t.c_str()), *fmt, formatted);
        t = formatted;
    }
    return remove_white(t);
}

int calc_formula(RunContext* ctx, const std::vector<formula_function>& formulas, int level,
                 std::vector<break_summary>* breaks, const BreakSpec& spec,
                 const std::vector<std::string>& previous, const std::vector<std::string>& level_labels,
                 const SummaryColumns& cols) {
    static const std::string kEmpty;
    // Remembers how many function entries there are before formulas append theirs. With three
    // function entries and two formulas, both formulas see three operands and the vector ends with
    // five entries.
    size_t base = breaks->size();
    for (size_t i = 0; i < formulas.size(); ++i) {
        const formula_function& f = formulas[i];
        if (f.level != level) continue;
        double v = 0;
        // Formulas read the function entries only, not each other's results.
        std::vector<break_summary> operands(breaks->begin(), breaks->begin() + static_cast<long>(base));
        int r = compute_formula(ctx, f.expression, level, operands, &v);
        // Entries appended by earlier formulas stay in the vector when a later one fails.
        if (r < 0) return -1;
        break_summary e;
        // For these entries the index is a position in formulas, not in the list of functions.
        e.index = static_cast<int>(i);
        e.column = f.column;
        e.code = f.code;
        e.level = level;
        e.style = f.style;
        int ci = f.column - 1;
        // A result of 2 means the formula has no value; the entry shows a fixed word without
        // prefix or suffix, and raw_value is not filled.
        if (r == 2) {
            e.value_text = "Undefined";
        } else {
            std::string text = formula_text(ctx, cols, ci, v);
            e.value_text = at(cols.prefixes, ci, kEmpty) + text + at(cols.suffixes, ci, kEmpty);
            char raw[64];
            // The raw text keeps six decimals whatever the display shows, so two thirds is stored
            // as 0.666667.
            std::snprintf(raw, sizeof raw, "%.6f", v);
            e.raw_value = raw;
        }
        // Formula labels use the break value as it stands in the row, escaped but without the
        // column's format, unlike the labels of fill_break_entry.
        std::string bv = break_value(ctx, level, spec, previous, cols, false);
        e.label_text = f.label != "null" ? f.label + " <font color=blue>" + bv + "</font>"
                                         : "Formula of " + level_label(level_labels, level) + " <font color=blue>" + bv + "</font>";
        breaks->push_back(std::move(e));
    }
    return 0;
}

// The caller must set entry->index beforehand, as it selects the function. The result is a whole
// table cell, not bare text; code that needs only the text has to pass it through cell_content.
int fill_report_entry(RunContext* ctx, report_summary* entry, std::vector<sum_function>* functions,
                      int formula_count, const SummaryColumns& cols) {
    static const int kZero = 0, kTwo = 2;
    static const std::string kEmpty;
    sum_function& f = (*functions)[entry->index];
    int ci = f.column - 1;
    const column_format* fmt = number_format_of(cols, ci);
    std::string t;
    calc_break_summary(entry->index, formula_count, fmt != nullptr, at(cols.widths, ci, kZero),
                       at(cols.scales, ci, kTwo), &t, functions);
    // Stored before formatting, and only when formulas exist to read it.
    if (formula_count > 0) entry->raw_value = t;
    if (fmt && f.code != kSumCount && f.code != kSumDistinct) {
        std::string formatted;
        format_num(ctx, c_atof(t.c_str()), *fmt, formatted);
        t = formatted;
    }
    t = remove_white(t);
    std::string buf;
    get_EF_html_bold_align_col(t, buf, at(cols.prefixes, ci, kEmpty), at(cols.suffixes, ci, kEmpty), ctx, ci, 3);
    entry->value_cell = buf;
    return 0;
}

// Evaluates the formulas of level 0, which stands for the whole report. Each one is handed the
// live vector, so it also sees entries appended by formulas before it, unlike in calc_formula.
int calc_summary_formula(RunContext* ctx, const std::vector<formula_function>& formulas,
                         std::vector<report_summary>* reports, const SummaryColumns& cols) {
    static const std::string kEmpty;
    for (size_t i = 0; i < formulas.size(); ++i) {
        const formula_function& f = formulas[i];
        if (f.level != 0) continue;
        double v = 0;
        int r = compute_report_formula(ctx, f.expression, *reports, &v);
        if (r < 0) return -1;
        int ci = f.column - 1;
        std::string cell;
        if (r == 2) {
            cell = "<TH ALIGN=RIGHT>Undefined</TH>";
        } else {
            std::string text = formula_text(ctx, cols, ci, v);
            get_EF_html_bold_align_col(text, cell, at(cols.prefixes, ci, kEmpty), at(cols.suffixes, ci, kEmpty), ctx,
                                       ci, 3);
        }
        // A formula takes over the entry with its column and code, replacing the cell, style and
        // label there. The search does not stop at a hit, so the last match is the one used.
        report_summary* target = nullptr;
        for (auto& e : *reports)
            if (e.column == f.column && e.code == f.code) target = &e;
        if (!target) {
            // The limit applies only to appended entries; a formula that reuses an entry still
            // works when the list is full.
            if (static_cast<int>(reports->size()) >= kMaxReportSummaries) {
                return set_error(ctx, "Error: VEXO-1653: Too many report summary functions, Maximum allowed: 100\n");
            }
            // The pointer is taken after the append, because growing the vector can move its
            // elements.
            reports->emplace_back();
            target = &reports->back();
            target->index = static_cast<int>(i);
            target->column = f.column;
            target->code = f.code;
        }
        target->value_cell = cell;
        // A flag of 0 lets the entry pass the filter of the output functions, even if the function
        // entry it replaces was hidden.
        target->formula_flag = 0;
        target->style = f.style;
        target->label = f.label != "null" ? f.label : "Formula";
    }
    return 0;
}

// Levels run downwards, so high must not be less than low or nothing is written. An entry is shown
// only if its formula_flag is 0.
int output_brk_summary(RunContext* ctx, OutputStream* out, const std::vector<break_summary>& breaks, int high,
                       int low, int column_offset, int column_count) {
    bool table_order = ctx->repstyle == 12 || ctx->repstyle == 5;
    bool combined = ctx->repstyle == 3 || ctx->repstyle == 4 || ctx->repstyle == 5 || ctx->repstyle == 12;
    for (int level = high; level >= low; --level) {
        std::vector<const break_summary*> entries;
        for (const auto& e : breaks)
            if (e.level == level && e.formula_flag == 0 && is_summary_code(e.code)) entries.push_back(&e);
        // Reversing changes which code's row comes first, and which of two entries in the same
        // column keeps the cell. The order of columns within a row is unaffected, as write_row
        // sorts them.
        if (!table_order) std::reverse(entries.begin(), entries.end());
        for (const auto& pairs : group_by_code(entries)) {
            const break_summary& first = *static_cast<const break_summary*>(pairs[0].entry);
            write_row<break_summary>(
                ctx, out, pairs, first.code == kSumSum, combined, column_offset, column_count,
                [](const break_summary& e) { return e.label_text; },
                [ctx](const break_summary& e) { return combined_break_cell(ctx, e); },
                [ctx, out](const break_summary& e) { write_break_value(ctx, out, e); });
        }
    }
    return 0;
}

// Works like output_brk_summary without levels: entries keep their given order, and no row is
// treated as a sum row, so labels are written by the styled label writer unless combined with the
// value.
int output_summary(RunContext* ctx, OutputStream* out, const std::vector<report_summary>& reports, int column_offset,
                   int column_count) {
    bool combined = ctx->repstyle == 3 || ctx->repstyle == 4;
    std::vector<const report_summary*> entries;
    for (const auto& e : reports)
        if (e.formula_flag == 0 && is_summary_code(e.code)) entries.push_back(&e);
    for (const auto& pairs : group_by_code(entries))
        write_row<report_summary>(
            ctx, out, pairs, false, combined, column_offset, column_count,
            [](const report_summary& e) { return e.label; },
            [](const report_summary& e) {
                // The stored value is already a header cell, so only its content is used;
                // otherwise one header cell would be nested in another.
                return "<TH ALIGN=RIGHT COLSPAN=1>" + e.label + " <BR> " + cell_content(e.value_cell) + "</TH>";
            },
            // The value cell takes the function's value style when it has one.
            [ctx, out](const report_summary& e) {
                write_SF_Sum_Value(ctx, out, e.style, 0, 1, nullptr, e.value_cell.c_str(), nullptr);
            });
    return 0;
}

// Gives other runners the formatted form of the break value that fill_break_entry puts in its
// labels.
std::string summary_break_value(RunContext* ctx, int level, const BreakSpec& spec,
                                const std::vector<std::string>& previous, const SummaryColumns& cols) {
    return break_value(ctx, level, spec, previous, cols, true);
}

void write_function_row(RunContext* ctx, OutputStream* out, const sum_function& f, const std::string& level_label,
                        const std::string& break_value_text, const std::string& value, const SummaryColumns& cols) {
    static const std::string kEmpty;
    const int ci = f.column - 1;
    const std::string& prefix = at(cols.prefixes, ci, kEmpty);
    const std::string& suffix = at(cols.suffixes, ci, kEmpty);
    out->write("<TR>\n");
    // The label spans the columns before the value: a function in column 4 gets a span of 3. In
    // column 1 that would be 0, so the span is held at 1.
    write_SF_Sum_Label(ctx, out, f.style, std::max(1, ci), f.label.c_str(), f.word.c_str(), level_label.c_str(),
                       break_value_text.c_str(), "");
    if (f.style && f.style->sd_set)
        write_SF_Sum_Value(ctx, out, f.style, 0, 1, prefix.c_str(), value.c_str(), suffix.c_str());
    else
        html_bold_col(out, value, prefix, suffix, 3, ctx, ci);
    out->write("</TR>\n");
}

void write_report_function_row(RunContext* ctx, OutputStream* out, const sum_function& f, const report_summary& e) {
    const std::string label = f.label != "null" ? f.label : "Report " + f.word;
    // The value is printed inside the label cell here, so the cell around it has to be removed
    // first.
    const std::string value = cell_content(e.value_cell);
    out->write("<TR>\n");
    // The span comes from the entry's column and the style from the function, so f and e must
    // belong together.
    write_SF_Sum_Label(ctx, out, f.style, std::max(1, e.column - 1), label.c_str(), nullptr, nullptr, value.c_str(),
                       "");
    out->write("</TR>\n");
}

std::string summary_value_text(RunContext* ctx, std::vector<sum_function>* functions, int index, int formula_count,
                               const SummaryColumns& cols, std::string* raw) {
    static const int kZero = 0, kTwo = 2;
    const sum_function& f = (*functions)[index];
    const int ci = f.column - 1;
    const int code = f.code;
    int fi = 0;
    // The lookup result doubles as the kind of format: 0 for none, 1 for a number format, and
    // anything else is handled as a date format.
    int kind = cols.formats ? format_exist(ci, cols.formats, cols.format_count, &fi) : 0;
    std::string t;
    calc_break_summary(index, formula_count, kind == 1, at(cols.widths, ci, kZero), at(cols.scales, ci, kTwo), &t,
                       functions);
    if (raw && formula_count > 0) *raw = t;
    if (code != kSumCount && code != kSumDistinct && kind != 0) {
        std::string formatted;
        if (kind == 1) format_num(ctx, c_atof(t.c_str()), cols.formats[fi], formatted);
        else format_date(t, cols.formats[fi], formatted, ctx->locale_language);
        // If the formatter yields nothing, the plain text is kept instead of leaving the value
        // blank.
        if (!formatted.empty()) t = formatted;
    }
    remove_white_in_place(t);
    return t;
}

int calc_formula_value(RunContext* ctx, const std::vector<formula_function>& formulas, int level,
                       const std::vector<break_summary>& breaks, const SummaryColumns& cols, OutputStream* out) {
    static const std::string kEmpty;
    for (const auto& f : formulas) {
        if (f.level != level) continue;
        double v = 0;
        int r = compute_formula(ctx, f.expression, level, breaks, &v);
        if (r < 0) return -1;
        // With a null out the formulas are still evaluated, so a caller can check them for errors
        // without writing cells.
        if (!out) continue;
        int ci = f.column - 1;
        const std::string& prefix = at(cols.prefixes, ci, kEmpty);
        const std::string& suffix = at(cols.suffixes, ci, kEmpty);
        if (r == 2) {
            out->write("<TH ALIGN=RIGHT>Undefined</TH>");
        } else if (const column_format* fmt = number_format_of(cols, ci)) {
            std::string text, cell;
            format_num(ctx, v, *fmt, text);
            get_EF_html_bold_align_col(remove_white(text), cell, prefix, suffix, ctx, ci, 3);
            out->write(cell);
        } else {
            out->write("<TH ALIGN=RIGHT>" + prefix + summary_fixed(v, 0, 2) + suffix + "</TH>");
        }
    }
    return 0;
}

// Unlike calc_formula_value, this does not consult the column's number format. On failure *text is
// left untouched.
int calc_formula_out_str(RunContext* ctx, const formula_function& formula, int level,
                         const std::vector<break_summary>& breaks, const SummaryColumns& cols, std::string* text) {
    static const std::string kEmpty;
    double v = 0;
    int r = compute_formula(ctx, formula.expression, level, breaks, &v);
    if (r < 0) return -1;
    int ci = formula.column - 1;
    *text = r == 2 ? std::string("Undefined")
                   : at(cols.prefixes, ci, kEmpty) + summary_fixed(v, 0, 2) + at(cols.suffixes, ci, kEmpty);
    return 0;
}

int output_drill_summary(RunContext* ctx, OutputStream* out, const std::vector<report_summary>& reports,
                         const std::vector<std::string>& labels, int label_span, int column_count) {
    // An entry with a heading position is placed whatever its formula_flag is; the flag hides only
    // entries that have no position.
    std::vector<const report_summary*> placed, below;
    for (const auto& e : reports) {
        if (e.heading_position > 0) placed.push_back(&e);
        else if (e.formula_flag == 0) below.push_back(&e);
    }
    for (const auto& pairs : group_by_code(placed)) {
        std::vector<const report_summary*> row;
        for (const auto& p : pairs) row.push_back(static_cast<const report_summary*>(p.entry));
        // The groups come in entry order, so they are sorted by heading position here; the
        // leftmost entry then supplies the label and style.
        std::stable_sort(row.begin(), row.end(), [](const report_summary* a, const report_summary* b) {
            return a->heading_position < b->heading_position;
        });
        write_html_nl(out, ctx->scolor);
        write_SF_Sum_Label(ctx, out, row[0]->style, label_span, row[0]->label.c_str(), nullptr, nullptr, nullptr, "");
        // With a label span of 2, headings 4 and 5 and six columns, the row is the label, one
        // empty cell, the two values and one empty cell. A heading inside the label, or one
        // already filled, is skipped.
        int used = label_span;
        for (const report_summary* e : row) {
            if (e->heading_position <= used) continue;  // no cell of its own left
            while (used < e->heading_position - 1) write_html_empty_col(out, ctx, used++);
            out->write(e->value_cell);
            used = e->heading_position;
        }
        while (used < column_count) write_html_empty_col(out, ctx, used++);
        out->write("</TR>\n");
    }
    if (below.empty()) return 0;
    // Closes the current table before the next one starts. No closing tag is written for the new
    // table, so on both ways out the last table is still open and the caller has to end it.
    out->write("</TABLE><BR><BR>\n");
    html_table_width(ctx, out, ctx->taborder ? 1 : 0, 0);
    static const std::string kEmpty;
    for (const report_summary* e : below) {
        std::string label = e->label;
        // These values stand under no heading, so the column label is added to tell them apart:
        // Total for the column Price becomes "Total (Price)". A missing column label adds nothing.
        const std::string& column_label = at(&labels, e->column - 1, kEmpty);
        if (!column_label.empty()) label += " (" + column_label + ")";
        write_html_nl(out, ctx->scolor);
        write_SF_Sum_Label(ctx, out, e->style, label_span, label.c_str(), nullptr, nullptr, nullptr, "");
        out->write(e->value_cell);
        out->write("</TR>\n");
    }
    return 0;
}
