/*
 * Reads a text cube file in one pass and prints it as applet parameters. Dimension and measure
 * lines set the shape, then each cell line adds unseen member names and sums its measures into
 * grand totals. Printing starts after the whole file has been read, so a failure leaves the error
 * line as the first output instead of half an applet.
 */
#include "olap_generator.h"

#include <cstdio>
#include <fstream>
#include <unordered_set>

#include "core/text_utils.h"
#include "launcher.h"

namespace vexoengine {

namespace {

int fail(const std::string& text) {
    std::printf("Error: %s\n", text.c_str());
    std::fflush(stdout);
    return 1;
}

// One member or name as an applet text ("&semi" back to ';', then escaped).
std::string applet_text(std::string text) {
    // Undo "&semi" before HTML escaping: escaping first could change the '&' and hide the sequence
    // from this step.
    replacesemibyfix(text);
    return htmlEscSpecChar(text);
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    // Each item is escaped before joining, so the separators themselves do not go through the
    // escaping.
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ";" : "") + applet_text(items[i]);
    return out;
}

void param(const std::string& name, const std::string& value) {
    std::printf("<param name=%s value=\"%s\">\n", name.c_str(), value.c_str());
}

std::string number_text(double v) {
    char buffer[64];
    // Up to ten significant digits without trailing zeros: 1500.0 prints as 1500 and 0.25 as 0.25.
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

}  // namespace

int olap_generator_main(const std::vector<std::string>&) {
    const std::string structure = engine_property("DBPARAM");
    if (structure.empty()) return fail("no cube structure given (DBPARAM)");
    const size_t slash = structure.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : structure.substr(0, slash);
    std::string name = engine_property("DBNAME");
    // Without DBNAME the structure file's own name serves: "/data/sales.str" gives folder "/data"
    // and name "sales", hence "/data/sales.cube". If ".str" is absent, rfind returns npos and
    // substr keeps the whole name.
    if (name.empty()) {
        std::string file = structure.substr(slash == std::string::npos ? 0 : slash + 1);
        name = file.substr(0, file.rfind(".str"));
    }
    const std::string cube_path = folder + "/" + name + ".cube";
    std::ifstream cube(cube_path, std::ios::binary);
    std::string line;
    // The first line must match exactly; an unreadable file, an empty one and another format share
    // this error.
    if (!cube || !std::getline(cube, line) || line != "VEXOCUBE 1") return fail("no cube " + cube_path);

    std::vector<std::string> dims, measures;
    std::vector<std::vector<std::string>> members;
    std::vector<std::unordered_set<std::string>> known;
    std::vector<double> totals;
    while (std::getline(cube, line)) {
        if (line.rfind("dimension=", 0) == 0) {
            dims.push_back(line.substr(10));
        } else if (line.rfind("measure=", 0) == 0) {
            measures.push_back(line.substr(8));
        } else if (line.rfind("cell=", 0) == 0) {
            // The first cell fixes the table sizes, so the dimension and measure lines have to
            // come before it.
            if (members.empty()) {
                members.resize(dims.size());
                known.resize(dims.size());
                totals.assign(measures.size(), 0.0);
            }
            std::vector<std::string> fields = split_items(line.substr(5), ';', dims.size() + measures.size());
            if (fields.size() != dims.size() + measures.size()) return fail("bad cell in " + cube_path);
            // The set answers "seen before?", while the vector keeps members in order of first
            // appearance, which is the order printed.
            for (size_t d = 0; d < dims.size(); ++d)
                if (known[d].insert(fields[d]).second) members[d].push_back(fields[d]);
            // Measure fields follow the dimension fields: with 2 dimensions, measure 0 is field 2.
            // NULL adds nothing to the total.
            for (size_t m = 0; m < measures.size(); ++m)
                if (fields[dims.size() + m] != "NULL") totals[m] += read_double(fields[dims.size() + m]);
        }
    }
    if (dims.empty() || measures.empty()) return fail("cube " + cube_path + " has no dimension or measure");
    // A cube without cells skipped the sizing above; this gives it empty member lists and zero
    // totals.
    members.resize(dims.size());
    totals.resize(measures.size(), 0.0);

    std::printf("<applet>\n");
    param("database", applet_text(name));
    param("dimcount", std::to_string(dims.size()));
    for (size_t d = 0; d < dims.size(); ++d) {
        param("dim" + std::to_string(d + 1), applet_text(dims[d]));
        param("members" + std::to_string(d + 1), joined(members[d]));
    }
    param("measures", joined(measures));
    std::string total_text;
    for (size_t m = 0; m < totals.size(); ++m) total_text += (m ? ";" : "") + number_text(totals[m]);
    param("totals", total_text);
    std::printf("</applet>\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace vexoengine
