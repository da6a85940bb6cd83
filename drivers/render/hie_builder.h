// The dimension hierarchy builder: turns an HDT file (sorted, distinct lines,
// each a path of member names from the top level down joined by ';') into
// the tree part of a dimension hierarchy file, printed level by level.
//
// Nodes live in one array that grows geometrically and are addressed by
// index; every member name is interned once. A member is found among its
// parent's children at the parent's last child (sorted input), is new when
// its name is, or else is looked up in an index of (parent, name) built for
// that parent on first need, so building is linear in the input.
#pragma once

#include <istream>
#include <string_view>

class OutputStream;

// Builds the tree of `input` under the root `top` and prints it into `out`
// with the separator `sep`:
//   "\n", then for each level from the root's down to the deepest one line
//   per node (its path: name and ancestors' names joined by ':', the root
//   left out; from level 3 on `sep` and the name again; then its children,
//   from level 2 on with ":" and the node's path) and "\n" after the level.
// The number of levels is 1 + the ';' of the first line. A line with fewer
// fields ends the build at that line (nodes of its leading fields stay);
// fields past the levels are ignored; lines longer than 5119 characters
// are read in pieces, each a line of its own. With `debug` non-zero the
// tree is also listed level by level on standard error.
// Returns 0; -1 (nothing printed) when memory runs out.
int genHieFile(std::istream& input, OutputStream* out, std::string_view top, int debug, char sep);
