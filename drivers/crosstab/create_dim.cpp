/*
 * Turns the text rows of a crosstab block into an array of keyed cells and passes it to the
 * layout; blocks with other command codes go to the chart store. Each dimension text becomes an
 * index into its value list, the indexes of a row fold into one position, and rows with equal
 * positions merge into one set of measures. When "dimfmt=" is given, the lists are filled and
 * sorted before any index is taken, because every position depends on the final order of the
 * lists.
 */
#include "crosstab/create_dim.h"

#include <algorithm>
#include <new>

#include "core/run_context.h"
#include "core/sorted_lists.h"
#include "crosstab/xtab_cells.h"
#include "crosstab/xtab_layout.h"
#include "crosstab/xtab_run.h"
#include "crosstab/xtab_totals.h"

// Each comparison copies both texts into temporary strings, because compareNODE takes C strings. A
// dimension outside the format arrays keeps its list order.
void qsort_field(RunContext* ctx, int dimension, DimValueList& list, long first, long last) {
    if (first >= last || dimension < 0 || dimension >= kDimFormatMax) return;
    int kind = ctx->dimfmt_format[dimension];
    bool descending = ctx->dimfmt_kind[dimension] == kSortDescending;
    std::vector<std::string> keys;  // compareNODE reads NUL-terminated texts
    // `last` is inclusive, while the end iterator is exclusive, hence the + 1.
    auto begin = list.values.begin() + first, end = list.values.begin() + last + 1;
    std::stable_sort(begin, end, [&](std::string_view a, std::string_view b) {
        int c = compareNODE(ctx, std::string(a).c_str(), std::string(b).c_str(), kind);
        // The descending case tests c > 0 instead of negating the ascending test, so equal values
        // still compare as false, as std::stable_sort requires.
        return descending ? c > 0 : c < 0;
    });
}

namespace {

bool is_crosstab_block(const RunContext* ctx) { return ctx->command_code == 81 || ctx->command_code == 86; }

// A dimension with a "dimfmt=" compare kind is sorted.
bool sorted_dimension(const RunContext* ctx, int d) {
    return ctx->dimfmt_given && d < kDimFormatMax && ctx->dimfmt_format[d] != -1 && ctx->dimfmt_format[d] != 0;
}

// Sorting moves the values, so the map from text to place is refilled from nothing; old entries
// would give rows the wrong index.
void rebuild_index(DimValueList& list) {
    list.index.clear();
    for (long i = 0; i < static_cast<long>(list.values.size()); ++i) list.index.emplace(list.values[i], i);
}

}  // namespace

int create_dim(RunContext* ctx, std::unique_ptr<OutputStream>& page, CreateDimInput& in) {
    if (!is_crosstab_block(ctx)) return create_chart_dim(ctx, page.get(), in);
    const int n = in.dims, m = in.measures;
    if (n <= 0 || m <= 0 || in.rows < 0) return -1;
    try {
        std::vector<DimValueList> lists(n);
        if (ctx->dimfmt_given) {
            // This pass just collects the distinct values. The places add_field returns are
            // ignored, since the sort below may change them.
            for (long r = 0; r < in.rows; ++r)
                for (int d = 0; d < n; ++d) add_field(lists, d, in.row_texts[r * n + d]);
            for (int d = 0; d < n; ++d)
                if (sorted_dimension(ctx, d)) {
                    qsort_field(ctx, d, lists[d], 0, static_cast<long>(lists[d].values.size()) - 1);
                    rebuild_index(lists[d]);
                }
        }

        // Value indexes of every row; sorted input repeats the last value,
        // which needs no hash lookup.
        std::vector<long> indexes(static_cast<size_t>(in.rows) * n);
        std::vector<std::string_view> last(n);
        // An empty text equals the default string_view in `last`, so -1 forces a lookup on the
        // first row whatever its text is.
        std::vector<long> last_index(n, -1);
        for (long r = 0; r < in.rows; ++r)
            for (int d = 0; d < n; ++d) {
                std::string_view text = in.row_texts[r * n + d];
                if (last_index[d] < 0 || text != last[d]) {
                    last_index[d] = add_field(lists, d, text);
                    last[d] = text;
                }
                indexes[r * n + d] = last_index[d];
            }

        // Counts and the key space; keys must stay exact in a double.
        std::vector<long> counts(n + 1);
        double key_space = m;
        for (int d = 0; d < n; ++d) {
            counts[d] = static_cast<long>(lists[d].values.size());
            // A list without values counts as 1, so it can't turn the product into 0. Lists of 3
            // and 4 values with 2 measures give 24 keys.
            key_space *= counts[d] > 0 ? counts[d] : 1;
        }
        counts[n] = m;
        if (key_space > kXtabKeySpaceMax) return -1;

        // Combinations: rows that share every dimension value become one.
        const int u = in.row_dims;
        // Dividing a position by this product drops the column part and leaves the row index.
        uint64_t columns = 1;  // column combinations
        for (int d = u; d < n; ++d) columns *= static_cast<uint64_t>(counts[d] > 0 ? counts[d] : 1);
        const int base = xtab_base_count(ctx, m);
        std::unordered_map<uint64_t, size_t> combination_of;
        combination_of.reserve(static_cast<size_t>(in.rows));
        std::vector<uint64_t> positions;
        std::vector<double> values;
        std::vector<char> merged;
        for (long r = 0; r < in.rows; ++r) {
            uint64_t p = 0;
            // With counts 3 and 4, the indexes 2 and 1 fold into 2 × 4 + 1 = 9.
            for (int d = 0; d < n; ++d) p = p * static_cast<uint64_t>(counts[d]) + static_cast<uint64_t>(indexes[r * n + d]);
            const double* row = &in.row_measures[static_cast<size_t>(r) * m];
            // Maps a position to its group number, the place in `positions`. The first row of a
            // group is copied whole, formula measures included, and a group of one row keeps them
            // as read.
            auto [it, added] = combination_of.try_emplace(p, positions.size());
            if (added) {
                positions.push_back(p);
                values.insert(values.end(), row, row + m);
                merged.push_back(0);
                continue;
            }
            double* into = &values[it->second * m];
            for (int k = 0; k < base; ++k) {
                if (test_crosstab_null(row[k])) continue;
                // A missing sum is replaced instead of added to: the marker plus 0 is still the
                // marker, so a real zero would be lost.
                into[k] = test_crosstab_null(into[k]) ? row[k] : into[k] + row[k];
            }
            merged[it->second] = 1;
        }
        for (size_t g = 0; g < positions.size(); ++g)
            if (merged[g] && m > base) calc_xtab_formula(ctx, base, &values[g * m]);

        XTabShape shape;
        shape.col_dims = in.col_dims;
        shape.row_dims = u;
        shape.dims = n;
        shape.key_space = key_space;
        shape.measures = m;
        shape.part = in.part;
        shape.counts = counts;
        shape.measure_names = in.measure_names;
        shape.dim_names = in.dim_names;
        shape.saved_name = in.saved_name;
        // The extra slot n holds the measure names, just as counts[n] holds the measure count.
        shape.values.resize(n + 1);
        for (int d = 0; d < n; ++d) shape.values[d].assign(lists[d].values.begin(), lists[d].values.end());
        shape.values[n] = in.measure_names;
        shape.cells.resize(positions.size() * m);
        for (size_t g = 0; g < positions.size(); ++g)
            for (int k = 0; k < m; ++k) {
                XTabCell& c = shape.cells[g * m + k];
                c.value = values[g * m + k];
                // Position 9 with 2 measures gives the keys 18 and 19. With 4 column combinations
                // its row position is 9 / 4 = 2.
                c.key = static_cast<double>(positions[g]) * m + k;
                c.row_position = positions[g] / columns;
            }
        lists.clear();
        return crosstab_report(ctx, page, shape) < 0 ? -1 : 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
