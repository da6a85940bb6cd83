/*
 * Loads a crosstab data file into memory and hands its rows, as dimension texts and measure
 * values, to create_dim. set_rdb_crosstab first lets set_xtab_formulas fill the formula slots of
 * the run context, because the number of labels decides how many measures each row gets. Each line
 * is then split at ';' into row dimensions, column dimensions and base measures, and
 * calc_xtab_formula fills the formula measures stored behind them.
 */
#include "crosstab/xtab_load.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "crosstab/create_dim.h"
#include "crosstab/xtab_cells.h"
#include "crosstab/xtab_totals.h"

namespace {

// Also drops the '\r' of a CRLF line end. The whole line is trimmed before it is split, so blanks
// are lost at the start of the first field and the end of the last one, but stay around the fields
// between.
std::string_view trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// At most `limit` fields of a ';' line (the last ends at its own ';').
void split_fields(std::string_view line, std::vector<std::string_view>& fields, size_t limit) {
    fields.clear();
    size_t start = 0;
    while (fields.size() < limit) {
        size_t semi = line.find(';', start);
        if (semi == std::string_view::npos) {
            // Also reached after a closing ';': "a;b;" gives "a", "b" and an empty third field,
            // and an empty line gives one empty field.
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, semi - start));
        start = semi + 1;
    }
}

// An error text that is already pending wins, and only the flag is set. SQ1111 is used when a step
// failed without leaving a text.
int fail_allocation(RunContext* ctx) {
    if (!ctx->error_text.empty()) {
        ctx->error_flag = 1;
        return -1;
    }
    return set_error(ctx, catalogue_text(ctx, "SQ1111") + "\n");
}

}  // namespace

int set_xtab_formulas(RunContext* ctx, std::vector<std::string>* labels) {
    labels->clear();
    // Cleared before the test of flabel, so a run without labels does not keep the equations of an
    // earlier call.
    ctx->xtab_formula_count = 0;
    for (auto& f : ctx->xtab_formulas) f.clear();
    if (ctx->flabel.empty()) return 0;
    std::string label_text = ctx->flabel;
    remove_semicolon(label_text);
    *labels = split_items(label_text, ';', kXtabFormulaMax);
    std::string equations = ctx->startfun;
    remove_semicolon(equations);
    auto items = split_items(equations, ';', kXtabFormulaMax);
    if (items.size() < labels->size()) {
        std::string text = "Error: VEXO-0300: Command line error, number formula equations: " +
                           std::to_string(items.size()) +
                           " != number of formula label: " + std::to_string(labels->size()) + "\n";
        return set_error(ctx, text);
    }
    for (size_t j = 0; j < items.size() && j < kXtabFormulaMax; ++j) ctx->xtab_formulas[j] = items[j];
    // The count follows the labels, not the equations: with three equations and two labels all
    // three are stored, but the count is 2.
    ctx->xtab_formula_count = static_cast<int>(labels->size());
    return 0;
}

int set_rdb_crosstab(std::unique_ptr<OutputStream>& page, const std::string& data_path, long row_count,
                     RunContext* ctx, int part, const std::string& saved_name) {
    auto measures = split_items(ctx->axis2, ';', kXtabMeasureItems);
    std::vector<std::string> base_names;
    // Item 0 is the axis label, so "Label;Sales;Cost" gives the base measures Sales and Cost.
    if (measures.size() > 1) base_names.assign(measures.begin() + 1, measures.end());
    std::vector<std::string> labels;
    if (set_xtab_formulas(ctx, &labels) != 0) return -1;

    std::string axis1 = ctx->axis1, axis3 = ctx->axis3;
    remove_semicolon(axis1);
    remove_semicolon(axis3);
    auto rows_axis = split_items(axis1, ';', kXtabAxisItems);
    auto cols_axis = split_items(axis3, ';', kXtabAxisItems);
    if (rows_axis.empty() || cols_axis.empty()) {
        std::fputs("Error: Wrong value for axis1 or axis3\n", stdout);
        std::fflush(stdout);
        return -1;
    }

    try {
        CreateDimInput in;
        in.dims = static_cast<int>(rows_axis.size() + cols_axis.size());
        // Row dimensions come before column dimensions, the same order as the fields of a data
        // line; the loop below relies on it when it takes field d for dimension d.
        in.dim_names = rows_axis;
        in.dim_names.insert(in.dim_names.end(), cols_axis.begin(), cols_axis.end());
        const int base = static_cast<int>(base_names.size());
        in.measure_names = base_names;
        in.measure_names.insert(in.measure_names.end(), labels.begin(), labels.end());
        in.measures = static_cast<int>(in.measure_names.size());
        in.part = part;
        in.row_dims = static_cast<int>(rows_axis.size());
        in.col_dims = static_cast<int>(cols_axis.size());
        in.saved_name = saved_name;
        if (in.measures == 0) return fail_allocation(ctx);

        // The whole file stays in memory: the dimension texts are views into it.
        std::string data;
        {
            std::ifstream file(data_path, std::ios::binary);
            if (!file) return set_error(ctx, catalogue_text(ctx, "SQ0336") + "\n");
            std::ostringstream all;
            all << file.rdbuf();
            data = std::move(all).str();
        }
        // A negative count must not reach the casts below, where it would turn into a huge
        // reservation.
        const long expected = row_count < 0 ? 0 : row_count;
        in.row_texts.reserve(static_cast<size_t>(expected) * in.dims);
        in.row_measures.reserve(static_cast<size_t>(expected) * in.measures);
        std::vector<std::string_view> fields;
        long read = 0;
        size_t at = 0;
        std::string_view all(data);
        // A newline at the very end of the file adds no row, but an empty line before it counts as
        // one.
        while (read < expected && at < all.size()) {
            size_t end = all.find('\n', at);
            std::string_view line = all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            at = end == std::string_view::npos ? all.size() : end + 1;
            split_fields(trimmed(line), fields, kXtabFieldItems);
            for (int d = 0; d < in.dims; ++d)
                in.row_texts.push_back(d < static_cast<int>(fields.size()) ? fields[d] : std::string_view());
            // Kept as an index because push_back may move the array. The address is taken only
            // after all slots of the row exist, since calc_xtab_formula works on them in place.
            size_t first_measure = in.row_measures.size();
            for (int k = 0; k < base; ++k) {
                size_t f = static_cast<size_t>(in.dims + k);
                in.row_measures.push_back(f < fields.size() ? read_double(fields[f]) : kXtabNull);
            }
            for (int j = 0; j < in.measures - base; ++j) in.row_measures.push_back(kXtabNull);
            if (in.measures > base) calc_xtab_formula(ctx, base, &in.row_measures[first_measure]);
            ++read;
        }
        if (read < expected)
            return set_error(ctx, catalogue_text(ctx, "SQ1112", {static_cast<long long>(expected),
                                                                 static_cast<long long>(read)}) + "\n");
        in.rows = read;
        if (create_dim(ctx, page, in) < 0) return fail_allocation(ctx);
        return 0;
    } catch (const std::bad_alloc&) {
        return fail_allocation(ctx);
    }
}
