/*
 * Turns the "hier=" text and the value files gathered while the rows are read into the cube's
 * hierarchy files. get_dimension_hierarchy runs before the rows: it settles each named dimension's
 * kind and leaves a work file open for a tree. After the rows, build_dim_hierarchy (tree) or
 * build_hie_file (flat) closes that stream, reads the lines back, sorts them and drops repeats.
 * The steps share CubeDimension, whose file_path moves from the work file to the sorted file on
 * the tree path.
 */
#include "render/cube_hierarchy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <new>

#include "core/catalogue_text.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "render/hie_builder.h"
#include "db/select_guard.h"

namespace {

constexpr const char* kNoMemory = "Error: VEXO-0002: Can't alloc memory\n";
constexpr const char* kNoHdtFile = "Error: VEXO-0356: Can't create dimension hierarchy file\n";

// Adds the line end that the fixed messages above already carry, and passes on set_error's result
// so callers can return it directly.
int fail(RunContext* ctx, const char* key) { return set_error(ctx, catalogue_text(ctx, key) + "\n"); }

// The tree and the flat layout both take their root member from here, so the two agree.
std::string top_name(const CubeDimension& dim) { return dim.top.empty() ? "All " + dim.name : dim.top; }

// Closes the dimension's stream; false when a write to it failed.
bool close_dimension_file(CubeDimension& dim) {
    // A dimension without an open stream counts as written, so a second call does no harm. The
    // stream is released even when closing fails.
    if (!dim.file) return true;
    int rc = dim.file->close();
    dim.file.reset();
    return rc == 0;
}

// Up to `rows` lines of a file, each trimmed.
bool read_lines(const std::string& path, long rows, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // A file with fewer lines than `rows` is accepted and extra lines stay unread. The limit
    // counts what `lines` already holds, so callers pass an empty vector.
    std::string line;
    while (static_cast<long>(lines.size()) < rows && std::getline(in, line)) lines.push_back(remove_white(line));
    return true;
}

// A literal hierarchy: rows separated by '~', members by '|' (at most 1000 of each).
int write_literal_hierarchy(RunContext* ctx, const CubeDimension& dim, const std::string& folder,
                            const std::string& item) {
    auto file = OutputStream::open(folder + "/" + dim.name + ".hie", "w", 0, 0644);
    if (!file) return fail(ctx, "SQ1600");
    file->write("\"" + dim.name + "\" @\n\n");
    // The item "A|B~C" gives one line with "A" and "B" and a second line with "C".
    for (const std::string& row : split_items(item, '~', 1000)) {
        for (const std::string& member : split_items(row, '|', 1000)) file->write("\"" + member + "\" ");
        file->put('\n');
    }
    // The single writes are not checked; the result of the close decides.
    if (file->close() != 0) return fail(ctx, "SQ1600");
    return 0;
}

}  // namespace

// Equal lines become neighbours here, which both ways of dropping repeats depend on.
void sort_hie_lines(std::vector<std::string>& lines) {
    // std::string compares bytes as unsigned char, a text before its extensions.
    std::sort(lines.begin(), lines.end());
}

int get_dimension_hierarchy(RunContext* ctx, std::vector<CubeDimension>& dims, const std::string& folder) {
    std::string text = ctx->hier;
    remove_semicolon(text);
    if (text.empty()) return 0;
    std::vector<std::string> items = split_items(text, ';', 7);
    // Items and dimensions pair by position, so this check keeps dims[i] below in range. Fewer
    // items are allowed and leave the remaining dimensions untouched.
    if (items.size() > dims.size())
        return set_error(ctx, "Error: Dimension column error hier=(" + std::to_string(items.size()) + "), dim=(" +
                                  std::to_string(dims.size()) + ") mismatched");
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        // A skipped item still uses up its position: in "null;@x" the second item belongs to
        // dims[1].
        if (item.empty() || remove_white(item) == "null") continue;
        CubeDimension& dim = dims[i];
        if (item[0] == '@') {
            dim.given = CubeDimension::Given::prepared;
        } else if (always_validate_select(item.c_str()) == 0) {
            dim.given = CubeDimension::Given::tree;
            dim.file_path = folder + "/" + dim.name + ".1";
            // The stream stays open on return, ready for the level paths; the build step closes it
            // later.
            dim.file = OutputStream::open(dim.file_path, "w", 0, 0644);
            if (!dim.file) return fail(ctx, "SQ1600");
        } else {
            dim.given = CubeDimension::Given::literal;
            if (write_literal_hierarchy(ctx, dim, folder, item) != 0) return -1;
        }
    }
    return 0;
}

int sort_and_remove_duplicate(RunContext* ctx, CubeDimension& dim, const std::string& folder, long& rows) {
    if (rows <= 0) return -1;
    // Closed before reading, so that buffered lines are in the file when it is opened again.
    const bool written = close_dimension_file(dim);
    try {
        std::vector<std::string> lines;
        lines.reserve(static_cast<size_t>(rows));
        if (!written || !read_lines(dim.file_path, rows, lines)) return set_error(ctx, kNoHdtFile);
        sort_hie_lines(lines);
        // The lines are already in memory, so removing an old file of this name loses nothing.
        const std::string hdt = folder + "/" + dim.name + ".hdt";
        ::unlink(hdt.c_str());
        auto out = OutputStream::open(hdt, "w", 0, 0644);
        if (!out) return set_error(ctx, kNoHdtFile);
        long count = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Sorted lines A, B, B, C leave three in the file and `rows` at 3.
            if (i > 0 && lines[i] == lines[i - 1]) continue;
            out->write(lines[i]);
            out->put('\n');
            ++count;
        }
        if (out->close() != 0) return set_error(ctx, kNoHdtFile);
        // Changed only after a good close, so a failure leaves the caller's path and row count as
        // they were.
        dim.file_path = hdt;
        rows = count;
        return 0;
    } catch (const std::bad_alloc&) {
        return set_error(ctx, kNoMemory);
    }
}

int build_dim_hierarchy(RunContext* ctx, CubeDimension& dim, const std::string& folder, long rows) {
    if (dim.columns > 3) {
        close_dimension_file(dim);
        return fail(ctx, "SQ1601");
    }
    if (sort_and_remove_duplicate(ctx, dim, folder, rows) != 0) return -1;
    auto hie = OutputStream::open(folder + "/" + dim.name + ".hie", "w", 0, 0644);
    if (!hie) return fail(ctx, "SQ1602");
    std::ifstream hdt(dim.file_path, std::ios::binary);
    // file_path names the sorted file by now, no longer the work file.
    if (!hdt) return set_error(ctx, kNoHdtFile);
    hie->write("\"" + dim.name + "\" ");
    hie->put(ctx->cube_data_separator);
    hie->write("\n\n");
    if (genHieFile(hdt, hie.get(), top_name(dim), 0, ctx->cube_data_separator) != 0) return set_error(ctx, kNoMemory);
    if (hie->close() != 0) return fail(ctx, "SQ1602");
    return 0;
}

int build_hie_file(RunContext* ctx, CubeDimension& dim, const std::string& folder, long rows) {
    if (rows <= 0) return -1;
    const bool written = close_dimension_file(dim);
    try {
        std::vector<std::string> lines;
        lines.reserve(static_cast<size_t>(rows));
        if (!written || !read_lines(dim.file_path, rows, lines)) return fail(ctx, "SQ1605");
        sort_hie_lines(lines);
        // Repeats are dropped in memory only: unlike the tree path, this writes no sorted file and
        // leaves file_path alone.
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        auto hie = OutputStream::open(folder + "/" + dim.name + ".hie", "w", 0, 0644);
        if (!hie) return fail(ctx, "SQ1605");
        hie->write("\"" + dim.name + "\" ");
        hie->put(ctx->cube_data_separator);
        hie->write("\n\"" + top_name(dim) + "\" ");
        // Values B, A, B of dimension D without a top give the line "All D" "A" "B", then one line
        // for A and one for B.
        for (const std::string& value : lines) hie->write("\"" + value + "\" ");
        hie->put('\n');
        for (const std::string& value : lines) hie->write("\"" + value + "\"\n");
        if (hie->close() != 0) return fail(ctx, "SQ1605");
        return 0;
    } catch (const std::bad_alloc&) {
        return fail(ctx, "SQ1604");
    }
}
