// Dimension hierarchy files of a cube: the hierarchies "hier=" gives
// (literal rows, a prepared file, or a tree built from the rows' level
// paths) and the flat hierarchy of a dimension without one.
//
// Layouts, in the cube folder, with <sep> the CUBE_DATA_SEPARATOR character:
//   literal  "\"dim\" @", an empty line, one line per "~" row of the item
//            with each "|" member quoted and followed by a blank
//   flat     "\"dim\" <sep>", the top member and every distinct value
//            (quoted, each followed by a blank), one line per value
//   tree     "\"dim\" <sep>", an empty line, the tree of genHieFile
// Lines are sorted in byte order (unsigned bytes, a text before its
// extensions).
#pragma once

#include <memory>
#include <string>
#include <vector>

class OutputStream;
struct RunContext;

// One cube dimension while the cube runs.
struct CubeDimension {
    enum class Given { none, tree, literal, prepared };
    std::string name;
    std::string top;  // "dimparent=" item; empty: "All <name>"
    int columns = 1;
    Given given = Given::none;
    std::string file_path;               // the HDT file or the tree's work file
    std::unique_ptr<OutputStream> file;  // open while the rows are read
};

// Prepares the dimensions "hier=" names (at most 7 items; "null" and empty
// items give none): an item beginning "@" names a prepared file, a SELECT
// statement (always_validate_select) opens the work file "<folder>/<dim>.1"
// for the rows' level paths, any other item is written at once as a literal
// hierarchy. 0; -1 with the error pending: more items than dimensions
// ("Error: Dimension column error hier=(%d), dim=(%d) mismatched"), SQ1600
// for a file that cannot be written.
int get_dimension_hierarchy(RunContext* ctx, std::vector<CubeDimension>& dims, const std::string& folder);

// Sorts the lines of the dimension's file (its stream is closed first),
// drops repeated lines and writes them into "<folder>/<dim>.hdt", which
// becomes the dimension's file; `rows` becomes the number of lines written.
// -1 with "Error: VEXO-0002: Can't alloc memory\n" or "Error: VEXO-0356:
// Can't create dimension hierarchy file\n" pending, or for no rows.
int sort_and_remove_duplicate(RunContext* ctx, CubeDimension& dim, const std::string& folder, long& rows);

// The tree hierarchy file of a dimension with a SELECT "hier=" item.
// SQ1601 for more than three columns, SQ1602 when the file cannot be written.
int build_dim_hierarchy(RunContext* ctx, CubeDimension& dim, const std::string& folder, long rows);

// The flat hierarchy file of a dimension without "hier=" item, from its HDT
// file. SQ1604 (memory), SQ1605 (file); -1 for no rows.
int build_hie_file(RunContext* ctx, CubeDimension& dim, const std::string& folder, long rows);

// Sorts texts in byte order.
void sort_hie_lines(std::vector<std::string>& lines);
