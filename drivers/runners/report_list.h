// The tabular report runner's definition file for the output manager.
#pragma once

#include <string>
#include <vector>

struct RunContext;

// Writes the definition a runner hands to the output manager: kind 0 a
// report definition (.rpt), kind 9 a crosstab definition (.ctb), with the
// widths as a "collen=" line. A run from a saved definition appends the
// line to that file unless it has one. `path_out` receives the path.
// 0, or -1 with the message pending.
int createDefFile(RunContext* ctx, std::string* path_out, int column_count, const std::vector<int>& widths,
                  int kind);
