// Presentations: several saved definitions on one compound page, or in a
// frame presentation (a frameset with a list page linking one page per
// item). The entries are declared in definitions/reader_services.h; this
// header holds the parts the tests reach.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RunContext;

// What runs a presentation item, by the first test its text passes.
enum class ItemKind {
    image_chart,               // ".cht" and "img=": parse_img
    chart,                     // ".cht": parse_cht
    parameter_form,            // "bldform=": build_html_runtime_form
    parameterized,             // ".par" or ".ctr": parse_par
    parameterized_image_chart, // ".car" and "img=": parse_car_img
    parameterized_chart,       // ".car": parse_car
    cube,                      // ".cub": parse_cht
    parameterized_cube,        // ".cbr": parse_car
    procedure_form,            // ".sp": parse_sp
    report,                    // anything else: parse_rpt
};
ItemKind item_kind(std::string_view item);

// Merges the ";"-separated parameter items (single quotes respected, at
// most 128) into the frame list `entries` (";"-separated, at most 30): each
// item takes the place of the first entry from the cursor on whose text it
// contains; entries passed over and those left stay as they are.
std::string merge_frame_list(const std::string& frame_list, const std::string& parameters);

// One "horizontal=" row merged with the parameter row `row` (";"-separated
// items, at most 32): a cell (cut at its first blank when `cut_cells`) is
// replaced by the row's item at the same position when that item contains
// it. `matched` tells whether any cell took an item. The result has every
// cell followed by ";".
std::string merge_row(const std::string& line, const std::string* row, bool cut_cells, bool* matched);

// The user's presentation folder of the batch form from the path of the
// definition last read: the path after "morvelta", "user" and the user's
// folder name, cut there, and "/rpt". "" when the path has no such part.
std::string batch_presentation_folder(const std::string& path);
