/*
 * Scans a definition file for the lines that open and close a definition and turns the outcome
 * into 0 or a pending catalogue message. Each public check owns a static pair of marker lists,
 * opens the file and hands the stream to one shared scanner, which knows nothing of messages. A
 * file that cannot be opened and a file without its markers get different message keys, chosen by
 * the public check.
 */
#include "core/definition_checks.h"

#include <fstream>
#include <initializer_list>
#include <string_view>

#include "core/catalogue_text.h"
#include "core/run_context.h"
#include "core/text_utils.h"

namespace {

// Reads `path` line by line and reports whether a start marker (or, for the
// parameterized check, filled "fromtab=" and "sel_col=" lines) and an end
// marker occur; reading stops at the first end marker.
struct MarkerCheck {
    std::initializer_list<std::string_view> starts;
    std::initializer_list<std::string_view> ends;
    bool accept_from_select;  // "fromtab=" and "sel_col=" stand in for a start marker
};

int run_marker_check(std::ifstream& in, const MarkerCheck& check) {
    bool start = false, fromtab = false, selcol = false;
    std::string line;
    while (std::getline(in, line)) {
        // Markers are compared from the first character, so only the head of an overlong line
        // matters.
        if (line.size() > textsize::sql - 1) line.resize(textsize::sql - 1);
        // A prefix test: text after the marker is ignored, but an indented marker does not count.
        // A line shorter than the word simply compares unequal.
        auto begins = [&](std::string_view word) { return line.compare(0, word.size(), word) == 0; };
        // End markers are tested first because the first one settles the result: "query-end"
        // before "query-start" gives -1. Kinds are not paired, so "query-start" followed by
        // "chart-end" passes.
        for (auto word : check.ends)
            if (begins(word)) {
                bool from_select = check.accept_from_select && fromtab && selcol;
                return start || from_select ? 0 : -1;
            }
        for (auto word : check.starts)
            if (begins(word)) start = true;
        if (check.accept_from_select) {
            // Both keys are 8 characters long, hence substr(8); the prefix test before it
            // guarantees that the line is long enough. A key with nothing left after remove_white
            // does not count as filled.
            if (begins("fromtab=") && !remove_white(std::string_view(line).substr(8)).empty())
                fromtab = true;
            if (begins("sel_col=") && !remove_white(std::string_view(line).substr(8)).empty())
                selcol = true;
        }
    }
    // Without an end marker the check fails, even if a start marker was seen; an empty file ends
    // here too.
    return -1;
}

int fail_with(RunContext* ctx, const char* key, const std::string* arg) {
    // Catalogue texts of missing files carry one "%.Ns" for the path.
    if (!arg) return set_error(ctx, catalogue_text(ctx, key) + "\n");
    return set_error(ctx, catalogue_text(ctx, key, {std::string_view(*arg)}) + "\n");
}

}  // namespace

// "report-start" is no start marker here: a report passes through its filled "fromtab=" and
// "sel_col=" lines.
int check_def_file(RunContext* ctx, const std::string& path) {
    static const MarkerCheck check{
        {"p-start", "query-start", "pquery-start", "cmr-start", "framepar-start"},
        {"report-end", "chart-end", "cross-end", "cube-end", "p-end", "query-end", "cmr-end",
         "framepar-end", "para-end"},
        true};
    std::ifstream in(path);
    if (!in) return fail_with(ctx, "SQ0301", &path);
    return run_marker_check(in, check) == 0 ? 0 : fail_with(ctx, "SQ0307", nullptr);
}

int check_cmp_file(RunContext* ctx, const std::string& path) {
    static const MarkerCheck check{{"com-start", "cmr-start", "framepar-start", "frame-start"},
                                   {"com-end", "cmr-end", "framepar-end", "frame-end"},
                                   false};
    std::ifstream in(path);
    if (!in) return fail_with(ctx, "SQ0303", &path);
    return run_marker_check(in, check) == 0 ? 0 : fail_with(ctx, "SQ0304", nullptr);
}

int check_all_def(RunContext* ctx, const std::string& path) {
    static const MarkerCheck check{
        {"com-start", "chart-start", "chart2d-start", "report-start", "query-start", "csv-start",
         "cube-start", "pcube-start", "pcht-start", "frame-start", "cross-start", "pcross-start",
         "pquery-start", "p-start", "frm-start", "cmr-start", "framepar-start", "pcht2d-start",
         "para-start"},
        {"com-end", "report-end", "chart-end", "query-end", "csv-end", "cube-end", "pcube-end",
         "p-end", "frm-end", "cmr-end", "framepar-end", "frame-end", "cross-end", "para-end"},
        false};
    std::ifstream in(path);
    if (!in) {
        // The message shows the path from the first "/" after "user" after "morvelta".
        std::string shown = path;
        // With "/srv/morvelta/user/ann/rpt/a.rpt" the text shown is "ann/rpt/a.rpt". If one of the
        // three searches finds nothing, the whole path is shown.
        size_t m = path.find("morvelta");
        if (m != std::string::npos) {
            size_t u = path.find("user", m);
            size_t s = u == std::string::npos ? std::string::npos : path.find('/', u);
            if (s != std::string::npos) shown = path.substr(s + 1);
        }
        return fail_with(ctx, "SQ0305", &shown);
    }
    return run_marker_check(in, check) == 0 ? 0 : fail_with(ctx, "SQ0306", nullptr);
}
