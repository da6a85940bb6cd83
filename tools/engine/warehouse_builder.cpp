/*
 * Validates a cube's structure, hierarchy and data files, then groups the data records by their
 * dimension fields and writes the summed measures as a cube file. The structure file comes first
 * because its dimension list decides which hierarchies to look for and how wide each data record
 * must be. Faults gather in one Errors object: those that leave nothing to go on with return at
 * once, the others are reported together at the next checkpoint. The cube is opened only after
 * every record has passed, so bad input leaves an existing cube as it was.
 */
#include "warehouse_builder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

namespace vexoengine {

namespace {

// Compared with the raw integer, before the division by 100.
constexpr long long kMissing = -2147483647LL;

// The texts between double quotes of a line.
std::vector<std::string> quoted_tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t at = 0;
    for (;;) {
        size_t open = line.find('"', at);
        if (open == std::string::npos) break;
        size_t close = line.find('"', open + 1);
        // A quote without a partner ends the search, and the text after it is dropped.
        if (close == std::string::npos) break;
        tokens.push_back(line.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return tokens;
}

// Empty items are kept, so the number of items is the number of separators plus one. The field
// count check on the data records relies on this.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return items;
}

bool read_integer(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used up: "12x" stops at the x and is refused, and so is a number
    // followed by a carriage return.
    return *end == '\0';
}

std::string number_text(double v) {
    char buffer[64];
    // Ten significant digits without trailing zeros: 12.50 is written as 12.5 and 300.00 as 300.
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

struct Errors {
    std::vector<std::string> lines;
    void add(const std::string& text) { lines.push_back(text); }
    // Prints what was collected and returns the exit status, so each exit of the main function can
    // simply return this call.
    int report() const {
        for (const auto& line : lines) std::printf("error: %s\n", line.c_str());
        std::fflush(stdout);
        return lines.empty() ? 0 : 1;
    }
};

}  // namespace

int warehouse_builder_main(const std::vector<std::string>& args) {
    Errors errors;
    if (args.size() < 4) {
        errors.add("expected 2003, the cube name, - and the structure file");
        return errors.report();
    }
    const std::string& name = args[1];
    const std::string& str_path = args[3];
    const size_t slash = str_path.rfind('/');
    // A path without a slash means the current folder. For a file directly under the root the
    // folder is empty, and adding "/" later still gives a right path.
    const std::string folder = slash == std::string::npos ? "." : str_path.substr(0, slash);

    std::ifstream str(str_path, std::ios::binary);
    if (!str) {
        errors.add("cannot read structure file " + str_path);
        return errors.report();
    }
    std::string line1, line2, line3;
    std::getline(str, line1);
    std::getline(str, line2);
    std::getline(str, line3);
    std::vector<std::string> tokens = quoted_tokens(line3);
    // At least five tokens means at least one dimension, since four places are taken by the name,
    // "DBengine", the third token and "Measure". The tests run left to right, so the size is known
    // before tokens[1] and back() are read.
    if (line1 != "\"/htdocs/tolq/\"" || line2 != "0" || tokens.size() < 5 || tokens[1] != "DBengine" ||
        tokens.back() != "Measure") {
        errors.add("structure file " + str_path + " is not a cube structure");
        return errors.report();
    }
    if (tokens[0] != name) errors.add("structure file names cube " + tokens[0] + ", not " + name);
    // Drops the first three tokens and the closing "Measure": "Sales" "DBengine" "." "Region"
    // "Year" "Measure" leaves Region and Year.
    const std::vector<std::string> dims(tokens.begin() + 3, tokens.end() - 1);

    for (const std::string& dim : dims) {
        std::ifstream hie(folder + "/" + dim + ".hie", std::ios::binary);
        std::string first;
        // Searching backwards from position 0 can match only there, so this tests that the line
        // begins with the quoted dimension name and a space.
        if (!hie || !std::getline(hie, first) || first.rfind("\"" + dim + "\" ", 0) != 0)
            errors.add("dimension hierarchy " + folder + "/" + dim + ".hie is missing or has no header");
    }
    if (!std::ifstream(folder + "/Measure.hie")) errors.add("measure hierarchy " + folder + "/Measure.hie is missing");

    const std::string dat_path = folder + "/" + name + ".dat";
    std::ifstream dat(dat_path, std::ios::binary);
    if (!dat) {
        errors.add("cannot read data file " + dat_path);
        return errors.report();
    }
    std::string line;
    std::getline(dat, line);
    // The count takes in the dimensions plus one for the measures as a group, so two dimensions
    // need ";3;Measure" however many measures there are.
    if (line != ";" + std::to_string(dims.size() + 1) + ";Measure")
        errors.add("data file " + dat_path + " does not start with ;" + std::to_string(dims.size() + 1) + ";Measure");
    std::getline(dat, line);
    std::vector<std::string> names = split(line, ';');
    // Besides asking for at least one measure, this makes sure names[d] exists for every dimension
    // in the comparison below.
    if (names.size() <= dims.size()) {
        errors.add("data file " + dat_path + " names no measure");
        return errors.report();
    }
    for (size_t d = 0; d < dims.size(); ++d)
        if (names[d] != dims[d]) errors.add("data file names dimension " + names[d] + ", the structure " + dims[d]);
    const std::vector<std::string> measures(names.begin() + static_cast<long>(dims.size()), names.end());
    // Faults found so far are reported before any record is read, because the records can only be
    // interpreted once both files agree on the columns.
    if (!errors.lines.empty()) return errors.report();

    // Cells by their dimension fields, in order of first appearance.
    std::unordered_map<std::string, size_t> cell_of;
    // keys, sums and seen run in parallel: one index, held in cell_of, stands for the same cell in
    // all three, and they must grow together.
    std::vector<std::string> keys;
    std::vector<std::vector<double>> sums;
    std::vector<std::vector<char>> seen;
    // The two header lines are already read, so the first data line is reported as record 3. Blank
    // lines are counted too, which keeps the number equal to the line in the file.
    long record = 2;
    const size_t width = dims.size() + measures.size();
    while (std::getline(dat, line)) {
        ++record;
        if (line.empty()) continue;
        std::vector<std::string> fields = split(line, ';');
        if (fields.size() != width) {
            errors.add("record " + std::to_string(record) + " has " + std::to_string(fields.size()) + " fields, not " +
                       std::to_string(width));
            continue;
        }
        std::string key;
        // Fields come from a split at ';' and so cannot contain one; different combinations
        // therefore never join to the same key.
        for (size_t d = 0; d < dims.size(); ++d) key += (d ? ";" : "") + fields[d];
        // keys.size() is the index the new cell will get. For a key already present the map is
        // unchanged and `it` leads to the existing cell.
        auto [it, added] = cell_of.try_emplace(key, keys.size());
        if (added) {
            keys.push_back(key);
            sums.emplace_back(measures.size(), 0.0);
            seen.emplace_back(measures.size(), 0);
        }
        for (size_t m = 0; m < measures.size(); ++m) {
            long long value = 0;
            if (!read_integer(fields[dims.size() + m], value)) {
                errors.add("record " + std::to_string(record) + " has a measure that is not a whole number");
                // One message per record is enough; measures already added from it do no harm,
                // since any error stops the run before the cube is written.
                break;
            }
            if (value == kMissing) continue;
            // 12345 adds 123.45 to the cell.
            sums[it->second][m] += static_cast<double>(value) / 100.0;
            // Marks that a real value arrived, so a sum of zero is written as 0 and a measure
            // missing in every row as NULL.
            seen[it->second][m] = 1;
        }
    }
    if (!errors.lines.empty()) return errors.report();

    const std::string cube_path = folder + "/" + name + ".cube";
    FILE* cube = std::fopen(cube_path.c_str(), "w");
    if (!cube) {
        errors.add("cannot write " + cube_path);
        return errors.report();
    }
    std::fprintf(cube, "VEXOCUBE 1\nname=%s\n", name.c_str());
    for (const auto& d : dims) std::fprintf(cube, "dimension=%s\n", d.c_str());
    for (const auto& m : measures) std::fprintf(cube, "measure=%s\n", m.c_str());
    for (size_t c = 0; c < keys.size(); ++c) {
        std::string text = "cell=" + keys[c];
        for (size_t m = 0; m < measures.size(); ++m) text += ";" + (seen[c][m] ? number_text(sums[c][m]) : "NULL");
        std::fprintf(cube, "%s\n", text.c_str());
    }
    // Output is buffered, so a full disk may show up only when the close flushes it.
    if (std::fclose(cube) != 0) errors.add("cannot write " + cube_path);
    return errors.report();
}

}  // namespace vexoengine
