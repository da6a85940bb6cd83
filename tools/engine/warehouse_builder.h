// The warehouse builder class: checks the files a cube or drill-chart run
// wrote into its folder and aggregates the data file into the cube file the
// OLAP generator reads.
//
// Arguments: "2003", the cube name, "-", the structure file path. The
// structure file names the dimensions (third line: name, "DBengine", ".",
// the dimensions, "Measure", each between double quotes); beside it lie
// "<name>.dat" (";N;Measure", the names line, one record per row or member:
// dimension fields, then measures ×100, "-2147483647" for a missing one),
// "<dimension>.hie" per dimension and "Measure.hie".
//
// Writes "<folder>/<name>.cube":
//   "VEXOCUBE 1", "name=<name>", "dimension=<d>" per dimension,
//   "measure=<m>" per measure, then "cell=<f1>;...;<v1>;..." per distinct
//   combination of dimension fields, in order of first appearance, with
//   the measures summed (divided by 100; "NULL" when every row missed it).
// Prints nothing on success; on bad input one "error: ..." line per fault
// and status 1.
#pragma once

#include <string>
#include <vector>

namespace vexoengine {

int warehouse_builder_main(const std::vector<std::string>& args);

}  // namespace vexoengine
