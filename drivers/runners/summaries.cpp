/*
 * Turns the settings text of a break report into tables of functions, formulas and break levels,
 * adds up detail rows in them and prints the totals. The break column count comes first, because
 * the table builders refuse summary columns inside the break columns. The function table is then
 * sorted, and report and break entries refer to it by position. Each row feeds the running state
 * in the function entries, and reading a total clears that state. Formulas work on text: the raw
 * totals replace the operands and the evaluator computes the resulting expression.
 */
#include "runners/summaries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/catalogue_text.h"
#include "core/formula_evaluator.h"
#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/cell_styles.h"

namespace {

// Stores the catalogue text of `key`, filled with `args` (never used as a
// printf format), with a line end, as the pending error. Returns -1.
int fail(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}) {
    std::string text = catalogue_text(ctx, key, args);
    if (text.empty() || text.back() != '\n') text += '\n';
    return set_error(ctx, text);
}

// The column of a summary function, read from `text` without wrapping:
// 0 or a column past the select list's `column_count` (or past any select
// list, kSummaryColumnMax) is SQ1609, one not above the break columns SQ1617,
// both filled with `item`. 0 with *column set, or -1.
constexpr long long kSummaryColumnMax = 256;
int summary_column(RunContext* ctx, std::string_view text, const std::string& item, int break_column_count,
                   int column_count, int* column) {
    // With 2 break columns in a select list of 5, the texts 3 to 5 pass, 0 and 6 give SQ1609, and
    // 1 and 2 give SQ1617. A negative number is not caught by the first test and ends as SQ1617
    // through the second.
    long long c = read_long(text);
    if (c == 0 || c > kSummaryColumnMax || c > column_count) return fail(ctx, "SQ1609", {item});
    if (c <= break_column_count) return fail(ctx, "SQ1617", {item});
    *column = static_cast<int>(c);
    return 0;
}

// The function table holds 256 entries, hidden formula operands included.
int too_many_functions(RunContext* ctx) {
    return set_error(ctx, "Error: VEXO-1655: Too many summary functions, Maximum allowed: 256\n");
}

// The number of a plain decimal text ("-12.5", "7", ".25"), read without
// the C library when that gives the same double: the digits fit a double
// exactly and so does the power of ten they are divided by, so the one
// division rounds as strtod does. False for any other text (blanks, an
// exponent, too many digits), which the caller reads with c_atof.
bool plain_decimal(const std::string& text, double* value) {
    // For "-12.5" the sign is taken off, the mantissa becomes 125 with one fraction digit, and 125
    // / 10 is negated to -12.5. A second dot or any other character ends the loop before the
    // terminator, so the text is left to the caller's fallback.
    const char* p = text.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    uint64_t mantissa = 0;
    int digits = 0, fraction_digits = 0;
    bool dot = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Leading zeros count as digits too. The limit keeps the mantissa below 2^53, where a
            // double holds every integer, and keeps fraction_digits within the 16 entries of
            // kPowers.
            if (++digits > 15) return false;  // may no longer be exact
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
            if (dot) ++fraction_digits;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (*p != '\0' || digits == 0) return false;
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double v = static_cast<double>(mantissa) / kPowers[fraction_digits];
    *value = negative ? -v : v;
    return true;
}

// Only the first `match` characters of a setting's word are compared with `word`, so a longer word
// with the same beginning is accepted as well. `code` is a SummaryCode; `report_label` is the text
// used at report level when no label was given.
struct WordEntry {
    const char* word;
    size_t match;
    int code;
    const char* default_word;
    const char* report_label;
};

// The "startfun=" words, tested in this order over their leading characters.
constexpr WordEntry kWords[] = {
    {"r_sum", 5, kSumSum, "Sum", "Report Sum"},
    {"r_avg", 5, kSumAvg, "Average", "Report Average"},
    {"r_max", 5, kSumMax, "Maximum", "Report Maximum"},
    {"r_min", 5, kSumMin, "Minimum", "Report Minimum"},
    {"r_count", 7, kSumCount, "Count", "Report Count"},
    {"r_distinctcount", 15, kSumDistinct, "Count", "Report Count"},
};

const WordEntry* find_word(std::string_view item) {
    // "r_distinctcount" also begins with neither of the five-character words,
    // so table order is enough; "r_count" must not swallow it either.
    for (const auto& w : kWords)
        if (item.substr(0, w.match) == std::string_view(w.word, w.match)) return &w;
    return nullptr;
}

const WordEntry* find_code(int code) {
    for (const auto& w : kWords)
        if (w.code == code) return &w;
    return nullptr;
}

// These characters end the column text of an operand; any other character is taken as part of it.
bool is_operand_delimiter(char c) {
    return c == ' ' || c == '+' || c == '-' || c == '/' || c == '*' || c == '(' || c == ')';
}

// One operand of a formula: "r_sum4" and kin. `pos` points at "r_".
// Returns the code (10..14), or 0 for an unknown "r_" word; sets the column
// text and the position after it.
int parse_operand(std::string_view expr, size_t pos, std::string* column, size_t* after) {
    // For "r_sum4+1" at position 0 the column text is "4" and `after` is 6, the index of the plus
    // sign. The count word is recognised by "r_cou" but skips the seven characters of "r_count".
    // There is no case for r_distinctcount, so a distinct count cannot be an operand.
    std::string_view rest = expr.substr(pos);
    int code = 0;
    size_t skip = 0;
    if (rest.substr(0, 5) == "r_sum") code = kSumSum, skip = 5;
    else if (rest.substr(0, 5) == "r_avg") code = kSumAvg, skip = 5;
    else if (rest.substr(0, 5) == "r_max") code = kSumMax, skip = 5;
    else if (rest.substr(0, 5) == "r_min") code = kSumMin, skip = 5;
    else if (rest.substr(0, 5) == "r_cou") code = kSumCount, skip = 7;
    if (!code) return 0;
    // The skip can be longer than what was compared, so an expression ending in "r_cou" would put
    // the start past the end and make substr throw; the clamp yields an empty column text instead.
    size_t p = std::min(pos + skip, expr.size());
    size_t q = p;
    while (q < expr.size() && !is_operand_delimiter(expr[q])) ++q;
    *column = std::string(expr.substr(p, q - p));
    *after = q;
    return code;
}

}  // namespace

int BreakSpec::break_columns() const {
    // A sum over the limit is returned as kMaxBreakColumns + 1, which still compares as too large
    // and always fits an int.
    long long n = 0;
    for (int c : level_columns) n += c;
    return n > kMaxBreakColumns ? kMaxBreakColumns + 1 : static_cast<int>(n);
}

std::string summary_fixed(double v, int width, int precision) {
    // Half away from zero, as the databases round (29.625 gives 29.63;
    // printf alone rounds that exact tie to even).
    double scale = std::pow(10.0, precision);
    // Scaling moves the tie to a whole half: 29.625 * 100 is 2962.5, which rounds to 2963 and
    // gives 29.63. From 1e15 on, a double has too few bits left for the scaled fraction, so such
    // values, like a precision outside 0 to 15, are left to printf's own rounding.
    if (precision >= 0 && precision <= 15 && std::fabs(v * scale) < 1e15) v = std::round(v * scale) / scale;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
    return buf;
}

const char* summary_default_word(int code) {
    const WordEntry* w = find_code(code);
    return w ? w->default_word : "";
}

const char* summary_report_label(int code) {
    const WordEntry* w = find_code(code);
    return w ? w->report_label : "";
}

int get_break_info(RunContext* ctx, BreakSpec* spec) {
    spec->level_columns.clear();
    if (ctx->startbrk.empty()) return 0;
    // The first item is the number of levels and the next ones are the columns of each level:
    // "2;1;2" gives level 1 one column and level 2 two. Items after the last level are not read.
    auto items = split_items(ctx->startbrk, ';', kMaxBreakItems);
    if (items.empty()) return 0;
    // A count below 1 is SQ1615; counts that leave no detail column of the
    // largest select list are SQ0375. The sum is checked before it grows, so
    // it never wraps.
    auto refuse = [ctx, spec](const char* key) {
        spec->level_columns.clear();
        return fail(ctx, key);
    };
    // Gives null when the item is a usable count, else the catalogue key of the failure. read_long
    // separates the two failures, too small or too large.
    auto count = [](std::string_view item, int* n) {
        if (read_bounded(item, {1, kMaxBreakColumns}, n)) return (const char*)nullptr;
        return read_long(item) < 1 ? "SQ1615" : "SQ0375";
    };
    int levels = 0;
    if (const char* key = count(items[0], &levels)) return refuse(key);
    long long sum = 0;
    for (int i = 1; i <= levels; ++i) {
        int n = 0;
        // A level without an item is read as "0", so a list that is too short fails with SQ1615
        // like a count of zero.
        if (const char* key = count(i < static_cast<int>(items.size()) ? std::string_view(items[i]) : "0", &n))
            return refuse(key);
        sum += n;
        if (sum > kMaxBreakColumns) return refuse("SQ0375");
        spec->level_columns.push_back(n);
    }
    return 0;
}

int get_blevel(int column, const BreakSpec& spec, int* level, int* first, int* end) {
    // With level columns {1, 2}, column 0 is level 1 in [0, 1), columns 1 and 2 are level 2 in [1,
    // 3), and column 3 matches nothing. The result is 0 in either case, so the caller must preset
    // the outputs to recognise a column that is no break column.
    int start = 0;
    for (int l = 0; l < spec.levels(); ++l) {
        int stop = start + spec.level_columns[l];
        if (column >= start && column < stop) {
            *level = l + 1;
            *first = start;
            *end = stop;
            return 0;
        }
        start = stop;
    }
    return 0;
}

int get_prefix_suffix_info(RunContext* ctx, std::vector<std::string>* prefixes,
                           std::vector<std::string>* suffixes, int column_count) {
    // Both lists get one entry per column before anything is filled in, so columns beyond the end
    // of a setting have an empty affix and can still be indexed. Items beyond the last column are
    // ignored.
    prefixes->assign(column_count, "");
    suffixes->assign(column_count, "");
    auto fill = [column_count](const std::string& list, std::vector<std::string>* out) {
        auto items = split_items(list, ';', kMaxBreakItems);
        for (int i = 0; i < column_count && i < static_cast<int>(items.size()); ++i)
            (*out)[i] = items[i].rfind("null", 0) == 0 ? "" : items[i];
    };
    if (!ctx->rprefix.empty()) fill(ctx->rprefix, prefixes);
    if (!ctx->rsuffix.empty()) fill(ctx->rsuffix, suffixes);
    return 0;
}

void brkfun_straight_sort(std::vector<sum_function>* functions) {
    // Stability keeps the functions of one level in the order they were added, with the hidden
    // formula operands, appended last, behind the user's own. Level 0 comes after the break
    // levels.
    std::stable_sort(functions->begin(), functions->end(),
                     [](const sum_function& a, const sum_function& b) { return a.level > b.level; });
}

void rearrange_fun(std::vector<std::string>* items, std::vector<std::string>* labels, std::vector<int>* styles) {
    // The items come in triples of word, column and level. Levels 1, 1, 2, 0, 0 have only the
    // first two triples swapped: the single level 2 triple has no partner, and the pass stops at
    // the first level 0. A list that starts with level 0 is left untouched.
    size_t triples = items->size() / 3;
    if (triples == 0) return;
    auto level_of = [&](size_t t) { return read_int((*items)[t * 3 + 2]); };
    if (level_of(0) == 0) return;
    auto reverse_group = [&](size_t from, size_t to) {  // [from, to)
        for (size_t a = from, b = to - 1; a < b; ++a, --b) {
            for (int k = 0; k < 3; ++k) std::swap((*items)[a * 3 + k], (*items)[b * 3 + k]);
            // Labels and style numbers are parallel to the triples and must move with them, or a
            // function would get its neighbour's label or style. Either list may be shorter than
            // the triples, hence the bounds tests.
            if (a < labels->size() && b < labels->size()) std::swap((*labels)[a], (*labels)[b]);
            if (a < styles->size() && b < styles->size()) std::swap((*styles)[a], (*styles)[b]);
        }
    };
    size_t start = 0;
    for (size_t t = 1; t <= triples; ++t) {
        // The end of the list closes the last group; it is tested first because level_of(triples)
        // would read past the items. Swaps inside a group exchange equal levels, so
        // level_of(start) stays valid.
        if (t == triples || level_of(t) != level_of(start)) {
            if (t - start >= 2) reverse_group(start, t);
            if (t < triples && level_of(t) == 0) return;  // report functions stay in order
            start = t;
        }
    }
}

int get_function_info(RunContext* ctx, std::vector<sum_function>* functions, int break_column_count,
                      int column_count) {
    functions->clear();
    auto items = split_items(ctx->startfun, ';', kMaxBreakItems);
    // An incomplete triple at the end is ignored.
    const size_t triples = items.size() / 3;
    std::vector<std::string> labels = split_items(ctx->slabel, ';', kMaxBreakItems);
    // Every triple needs a label to index, and "null" marks one that was not given;
    // get_sumfun_info tests for that word to choose the default label.
    labels.resize(std::max(labels.size(), triples));
    for (auto& l : labels)
        if (l.empty()) l = "null";
    for (size_t k = 0; k < triples; ++k) {
        const std::string& word = items[k * 3];
        const std::string& col_item = items[k * 3 + 1];
        const WordEntry* w = word.rfind("r_formula=", 0) == 0 ? nullptr : find_word(word);
        if (!w) return fail(ctx, "SQ1693");
        int column = 0;
        if (summary_column(ctx, col_item, col_item, break_column_count, column_count, &column) != 0) return -1;
        sum_function f;
        f.column = column;
        f.level = read_int(items[k * 3 + 2]);
        f.code = w->code;
        f.word = w->default_word;
        f.label = labels[k];
        functions->push_back(std::move(f));
    }
    return 0;
}

int get_formula_function_info(RunContext* ctx, std::vector<sum_function>* functions,
                              std::vector<formula_function>* formulas, int break_column_count,
                              int column_count) {
    functions->clear();
    formulas->clear();
    auto items = split_items(ctx->startfun, ';', 400);
    size_t triples = items.size() / 3;

    // The entries built below keep pointers into this vector, so it gets its size before the first
    // pointer is taken. Resizing it later while the tables are in use could leave every `style`
    // dangling.
    if (ctx->summary_formats.size() < static_cast<size_t>(kSummaryFormatCount))
        ctx->summary_formats.resize(kSummaryFormatCount);
    init_summary_format(ctx, ctx->summary_formats.data(), "", kSummaryFormatCount);
    int style_count = 0;
    get_summary_format_args(5, ctx, ctx->shfmt, ctx->summary_formats.data(), &style_count);
    get_summary_format_args(6, ctx, ctx->sdfmt, ctx->summary_formats.data(), &style_count);

    std::vector<std::string> labels = split_items(ctx->slabel, ';', kMaxBreakItems);
    labels.resize(std::max(labels.size(), triples));
    for (auto& l : labels)
        if (l.empty()) l = "null";
    // Maps each triple to the number of its style. It starts as the identity and is permuted by
    // rearrange_fun, so a function that moves keeps the style of its original place in the
    // settings.
    std::vector<int> styles(triples);
    for (size_t k = 0; k < triples; ++k) styles[k] = static_cast<int>(k);
    if (ctx->repstyle == 12 || ctx->repstyle == 5) rearrange_fun(&items, &labels, &styles);

    // Gives null when there are more triples than summary styles, so `style` can be null in the
    // finished tables.
    auto style_of = [ctx, &styles](size_t k) -> summary_format* {
        size_t i = k < styles.size() ? static_cast<size_t>(styles[k]) : k;
        return i < ctx->summary_formats.size() ? &ctx->summary_formats[i] : nullptr;
    };

    for (size_t k = 0; k < triples; ++k) {
        const std::string& word = items[k * 3];
        const std::string& col_item = items[k * 3 + 1];
        const std::string& level_item = items[k * 3 + 2];
        int column = 0;
        int level = read_int(level_item);
        if (word.rfind("r_formula=", 0) == 0) {
            if (static_cast<int>(formulas->size()) >= kMaxFormulas) return fail(ctx, "SQ1652", {static_cast<long long>(kMaxFormulas)});
            formula_function f;
            // Ten is the length of "r_formula="; what follows is kept as the expression.
            f.expression = word.substr(10);
            f.label = labels[k];
            f.style = style_of(k);
            // Code of the first function word anywhere in the expression.
            size_t best = std::string::npos;
            // The lowest position decides, not the order of this list: "r_max3-r_sum3" gets code
            // 12. An expression without one of these words keeps the default kSumSum.
            for (auto [w, code] : {std::pair{"r_sum", 10}, {"r_avg", 11}, {"r_max", 12}, {"r_min", 13}, {"r_count", 14}}) {
                size_t p = f.expression.find(w);
                if (p != std::string::npos && p < best) best = p, f.code = code;
            }
            if (summary_column(ctx, col_item, col_item, break_column_count, column_count, &column) != 0) return -1;
            f.column = column;
            f.level = level;
            formulas->push_back(std::move(f));
            continue;
        }
        const WordEntry* w = find_word(word);
        if (!w) return fail(ctx, "SQ1677", {word});
        if (summary_column(ctx, col_item, col_item, break_column_count, column_count, &column) != 0) return -1;
        if (static_cast<int>(functions->size()) >= kMaxSumFunctions) return too_many_functions(ctx);
        sum_function f;
        f.column = column;
        f.level = level;
        f.code = w->code;
        f.word = w->default_word;
        f.label = labels[k];
        f.style = style_of(k);
        functions->push_back(std::move(f));
    }

    // A formula may not share its place with a function or another formula.
    for (size_t i = 0; i < formulas->size(); ++i) {
        // This must run before the hidden operands are added. A formula "r_sum4/r_count4" on
        // column 4 has code 10, and its own hidden sum of column 4 would have the same column,
        // level and code and be refused as a duplicate. An average on that column and level is
        // allowed, since its code differs; two formulas clash whatever their codes.
        const auto& f = (*formulas)[i];
        for (const auto& s : *functions)
            if (s.column == f.column && s.level == f.level && s.code == f.code)
                return fail(ctx, "SQ1624", {static_cast<long long>(f.column), static_cast<long long>(f.level)});
        for (size_t j = 0; j < i; ++j)
            if ((*formulas)[j].column == f.column && (*formulas)[j].level == f.level)
                return fail(ctx, "SQ1658", {static_cast<long long>(f.column), static_cast<long long>(f.level)});
    }

    // Operands: every function a formula reads must exist; add hidden ones.
    for (size_t i = 0; i < formulas->size(); ++i) {
        const auto& f = (*formulas)[i];
        const std::string& expr = f.expression;
        for (size_t pos = expr.find("r_"); pos != std::string::npos; pos = expr.find("r_", pos + 2)) {
            std::string col_text;
            size_t after = 0;
            int code = parse_operand(expr, pos, &col_text, &after);
            if (!code) return fail(ctx, "SQ1632", {expr});
            const std::string& item = i * 3 + 1 < items.size() ? items[i * 3 + 1] : col_text;
            int column = 0;
            if (summary_column(ctx, col_text, item, break_column_count, column_count, &column) != 0) return -1;
            // An operand is looked up at the formula's own level, because compute_formula reads
            // totals of that level only. A function the user asked for serves as the operand;
            // otherwise an entry is added so that the value gets accumulated at all.
            bool exists = std::any_of(functions->begin(), functions->end(), [&](const sum_function& s) {
                return s.level == f.level && s.column == column && s.code == code;
            });
            if (!exists) {
                if (static_cast<int>(functions->size()) >= kMaxSumFunctions) return too_many_functions(ctx);
                sum_function h;
                h.column = column;
                h.level = f.level;
                h.code = code;
                // Marks an entry that exists only to feed a formula. get_sumfun_info copies the
                // flag, so report and break entries can be told apart from the requested ones.
                h.formula_flag = 1;
                h.word = "Formula";
                h.label = "null";
                h.style = f.style;
                functions->push_back(std::move(h));
            }
            // The loop searches on from pos + 2, so stepping back by two resumes exactly at
            // `after`. In "r_sum4+r_avg5" the first operand ends at 6, pos becomes 4, and the
            // search from 6 finds the next at 7.
            pos = after > pos + 2 ? after - 2 : pos;
        }
    }
    // Sorting comes last so that the hidden operands take their place among their level. Positions
    // in the table count from here on.
    brkfun_straight_sort(functions);
    return 0;
}

int get_sumfun_info(RunContext* ctx, const std::vector<sum_function>& functions,
                    std::vector<report_summary>* reports, std::vector<break_summary>* breaks) {
    reports->clear();
    breaks->clear();
    // `index` is the position in `functions`, the one calc_break_summary expects, so the table
    // must not be sorted or extended afterwards. Hidden operands also use up the limits of 100
    // entries. The value texts stay empty here and must be filled before a formula reads them.
    for (size_t i = 0; i < functions.size(); ++i) {
        const auto& f = functions[i];
        if (f.level == 0) {
            if (static_cast<int>(reports->size()) >= kMaxReportSummaries)
                return fail(ctx, "SQ1653", {static_cast<long long>(kMaxReportSummaries)});
            report_summary r;
            r.index = static_cast<int>(i);
            r.column = f.column;
            r.code = f.code;
            r.formula_flag = f.formula_flag;
            r.style = f.style;
            // A function without a label gets the report label of its code, such as "Report Sum".
            r.label = f.label != "null" ? f.label : summary_report_label(f.code);
            reports->push_back(std::move(r));
        } else {
            if (static_cast<int>(breaks->size()) >= kMaxBreakSummaries)
                return fail(ctx, "SQ1654", {static_cast<long long>(kMaxBreakSummaries)});
            break_summary b;
            b.index = static_cast<int>(i);
            b.column = f.column;
            b.code = f.code;
            b.level = f.level;
            b.formula_flag = f.formula_flag;
            b.style = f.style;
            breaks->push_back(std::move(b));
        }
    }
    return 0;
}

int calc_break_function(int column, int /*row_number*/, const std::vector<std::string>& current,
                        const std::vector<std::string>& /*previous*/, std::vector<sum_function>* functions) {
    // `column` is 0-based while the function entries count from 1, hence the + 1 in the
    // comparisons. The row goes into the functions of this column at every level at once, so each
    // level has its own total and closing one does not disturb the others.
    if (column < 0 || column >= static_cast<int>(current.size())) return 0;
    const std::string& value = current[column];
    bool used = false;
    for (const auto& f : *functions) used = used || f.column == column + 1;
    if (!used) return 0;
    // Empty values (NULL) take part in no function, as in SQL aggregates.
    if (value.find_first_not_of(' ') == std::string::npos) return 0;
    double v = 0;
    bool have_number = false;  // read once, and only for a function that adds or compares
    for (auto& f : *functions) {
        if (f.column != column + 1) continue;
        if (!have_number && f.code != kSumCount && f.code != kSumDistinct) {
            if (!plain_decimal(value, &v)) v = c_atof(value.c_str());
            have_number = true;
        }
        switch (f.code) {
        case kSumSum: f.sum += v; break;
        // Empty values have already returned above, so the divisor counts only rows with a value:
        // "10", "" and "20" average to 30 / 2 = 15.
        case kSumAvg: f.sum += v; f.count += 1; break;
        case kSumMax:
            // The flag lets the first value in whatever its sign; compared with the initial 0, a
            // column of -5 and -3 would show a maximum of 0. It also makes a value left over from
            // the closed group irrelevant.
            if (!f.has_extreme || v > f.maximum) f.maximum = v;
            f.has_extreme = true;
            break;
        case kSumMin:
            if (!f.has_extreme || v < f.minimum) f.minimum = v;
            f.has_extreme = true;
            break;
        case kSumCount: f.count += 1; break;
        case kSumDistinct: {
            f.distinct.insert(trim_view(value, " "));
            break;
        }
        default: break;
        }
    }
    return 0;
}

int backup_distinct_count_data(int column, std::vector<sum_function>* functions,
                               const std::vector<std::string>& current, std::vector<std::string>* previous) {
    // The copy is made only for a column that has a distinct count. The count itself comes from
    // the set in the function entry and does not depend on `previous`.
    for (const auto& f : *functions)
        if (f.code == kSumDistinct && f.column == column + 1 && column < static_cast<int>(current.size()) &&
            column < static_cast<int>(previous->size()))
            (*previous)[column] = current[column];
    return 0;
}

int reset_distinct_count_col(std::vector<sum_function>* functions, std::vector<std::string>* previous,
                             int break_column_count) {
    // Only detail columns are cleared; break columns keep their previous value.
    for (const auto& f : *functions)
        if (f.code == kSumDistinct && f.column > break_column_count && f.column - 1 < static_cast<int>(previous->size()))
            (*previous)[f.column - 1].clear();
    return 0;
}

int calc_break_summary(int index, int formula_count, bool has_number_format, int width, int precision,
                       std::string* text, std::vector<sum_function>* functions) {
    // An index outside the table leaves `text` as it was and still returns 0. For a valid one the
    // value is read and cleared in one step, so call this once per closing: a second call would
    // give the total of no rows.
    if (index < 0 || index >= static_cast<int>(functions->size())) return 0;
    sum_function& f = (*functions)[index];
    auto fixed = [&](double v, int p) { *text = remove_white(summary_fixed(v, width, p)); };
    switch (f.code) {
    case kSumSum:
        fixed(f.sum, precision);
        f.sum = 0;
        break;
    case kSumAvg: {
        // An average is seldom whole, so precision 0 becomes 2: a sum of 7 over 2 rows prints
        // 3.50. With formulas and a number format it is 4 decimals whatever the precision.
        int p = precision == 0 ? 2 : precision;
        if (formula_count > 0 && has_number_format) p = 4;
        // An average of no value is shown as zero rather than a division by zero.
        fixed(f.count ? f.sum / f.count : 0.0, p);
        f.sum = 0;
        f.count = 0;
        break;
    }
    case kSumMax:
        fixed(f.has_extreme ? f.maximum : 0.0, precision);
        // Clearing the flag is enough, since the next value then overwrites the old maximum
        // without a comparison.
        f.has_extreme = false;
        break;
    case kSumMin:
        fixed(f.has_extreme ? f.minimum : 0.0, precision);
        f.has_extreme = false;
        break;
    case kSumCount:
        *text = std::to_string(f.count);
        f.count = 0;
        break;
    case kSumDistinct:
        *text = std::to_string(f.distinct.size());
        f.distinct.clear();
        break;
    default: break;
    }
    return 0;
}

namespace {

// Replaces each operand of `expression` with the raw value that `lookup`
// gives for its column and code; `missing_key` names the failure message
// for an operand that has no entry (none: an operand at the end is dropped).
template <typename Lookup>
int substitute_operands(RunContext* ctx, std::string_view expression, Lookup lookup, const char* missing_key,
                        std::string* out) {
    // "r_sum4/r_count4" with the raw values 90 and 3 becomes "90/3". Inserted values are not
    // scanned again, because the position advances in `expression` and not in `out`.
    out->clear();
    size_t i = 0;
    while (i < expression.size()) {
        if (expression.compare(i, 2, "r_") != 0) {
            out->push_back(expression[i++]);
            continue;
        }
        std::string col_text;
        size_t after = 0;
        int code = parse_operand(expression, i, &col_text, &after);
        if (!code) return fail(ctx, "SQ1632", {expression});
        const std::string* raw = lookup(read_int(col_text), code);
        if (!raw) {
            // Without a missing_key, an unknown operand is dropped only when nothing follows it;
            // anywhere else it fails with SQ1632. With a key, it fails in both places.
            if (after >= expression.size() && !missing_key) {
                i = after;
                continue;
            }
            return fail(ctx, missing_key ? missing_key : "SQ1632", {expression});
        }
        out->append(*raw);
        i = after;
    }
    // The longest text that passes has 1023 characters. Raw values can be longer than the operands
    // they replace, so a short expression may still reach the limit.
    if (out->size() >= 1024) return fail(ctx, "SQ1632", {expression});
    return 0;
}

int evaluate(RunContext* ctx, const std::string& text, double* result) {
    double v = 0;
    // The evaluator gives 1 for a value and 2 for an undefined one, when `result` is left unset.
    // On other codes a message that is already pending is kept, and SQ1632 with the substituted
    // text is set only if there is none.
    int r = evaluateExpression(ctx, text.c_str(), &v);
    if (r == 1) {
        *result = v;
        return 0;
    }
    if (r == 2) return 2;
    if (!ctx->error_flag) return fail(ctx, "SQ1632", {text});
    return -1;
}

}  // namespace

int check_formulas(RunContext* ctx, const std::vector<formula_function>& formulas, int break_levels,
                   bool report_level) {
    static const std::string kOne = "1";
    auto one = [](int, int) -> const std::string* { return &kOne; };
    for (const auto& f : formulas) {
        // Skips formulas of levels the run does not evaluate, so a mistake in one of them does not
        // stop the run.
        if (f.level == 0 ? !report_level : f.level < 0 || f.level > break_levels) continue;
        std::string text;
        if (substitute_operands(ctx, f.expression, one, nullptr, &text) < 0) return -1;
        double value = 0;
        // "r_sum4/(r_count4-1)" becomes "1/(1-1)" here, which is undefined only because of the
        // trial values, so it passes. Only the result 0 counts as a failure, and the message then
        // shows the user's expression rather than the ones.
        if (evaluateExpression(ctx, text.c_str(), &value) != 0) continue;  // a value, or a division by zero
        if (!ctx->error_flag) return fail(ctx, "SQ1632", {f.expression});
        return -1;
    }
    return 0;
}

int compute_formula(RunContext* ctx, std::string_view expression, int level,
                    const std::vector<break_summary>& breaks, double* result) {
    // The raw values of this level must be filled in before the call, those of hidden operands
    // included, since an empty one would be inserted as nothing.
    std::string text;
    auto lookup = [&](int column, int code) -> const std::string* {
        for (const auto& b : breaks)
            if (b.level == level && b.column == column && b.code == code) return &b.raw_value;
        return nullptr;
    };
    if (substitute_operands(ctx, expression, lookup, nullptr, &text) < 0) return -1;
    return evaluate(ctx, text, result);
}

int compute_report_formula(RunContext* ctx, std::string_view expression,
                           const std::vector<report_summary>& reports, double* result) {
    std::string text;
    auto lookup = [&](int column, int code) -> const std::string* {
        for (const auto& r : reports)
            if (r.column == column && r.code == code) return &r.raw_value;
        return nullptr;
    };
    // Unlike a break formula, a report formula fails with SQ1633 on an operand without an entry,
    // even at the end of the expression.
    if (substitute_operands(ctx, expression, lookup, "SQ1633", &text) < 0) return -1;
    return evaluate(ctx, text, result);
}
