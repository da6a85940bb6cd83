// The chart engines (3-D and 2-D classes): read the command line the report
// server writes into an image chart's script, the "@" axis files and the
// values file, and draw the chart into "<base>.gif" and "<base>.png".
//
// Command line after the class name:
//   descriptor folder, descriptor name, output base, title ("title#+#+
//   pattern#+#+format#+#+"), "--", [template file], axis specification
//   (";1N,..."), then the data in one of three forms:
//   grouped  "@axis file"... (measures first, then the dimensions from the
//            last to the first) ["-" "-"] "@values" "3,1,2"|"2,1" "-"
//            "0,1,2" width height
//   combo    "@category file" axis2-text "2,S,1" ".."×S "0".."S-1" S
//            "@sub-chart file"×S "-" "-" "0,1,2"
//   nogroup  axis text ("label;name;...") "None;VALUE" "-" "-"
//            "v1;v2;..." "-" "-" "0,1,2"
// Axis files hold "name;value;value..."; the values file the cells in
// position order, each followed by ';', "NULL" for a missing one. Texts
// have ';' written "&semi".
//
// The descriptor name chooses the drawing: names holding "pie" a pie of the
// first series, "line" lines, anything else bars. Nothing is printed on
// success; bad input prints one "error: ..." line and gives status 1.
#pragma once

#include <string>
#include <vector>

namespace vexoengine {

enum class ChartKind { bar, line, pie };

// What one chart shows.
struct ChartData {
    ChartKind kind = ChartKind::bar;
    std::string output_base;
    std::string title;
    std::string category_label;          // the first dimension's name
    std::string value_label;             // the measure axis label
    std::vector<std::string> categories;
    std::vector<std::string> series;     // names, one per series
    std::vector<std::vector<double>> values;  // [series][category]
    std::vector<std::vector<char>> present;   // false: a missing value
    int width = 620;
    int height = 400;
};

// Reads the command line and the files it names. Returns false with
// `error` set for bad input.
bool read_chart_command(const std::vector<std::string>& args, ChartData& chart, std::string& error);

// Draws the chart into "<base>.gif" and "<base>.png". False with `error`
// set when a file cannot be written.
bool draw_chart(const ChartData& chart, std::string& error);

// The engine classes' entry (both classes draw alike).
int chart_engine_main(const std::vector<std::string>& args);

}  // namespace vexoengine
