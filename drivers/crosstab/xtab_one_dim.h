// A crosstab without row axis, laid out on its side: one table row per
// measure, one column per combination of the column dimensions' values and
// an optional total column; master/detail styles with two or more column
// dimensions write one block per value of the first and a final "ALL" block.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct RunContext;
class OutputStream;

// Reads the crosstab data file at `data_path` (`row_count` lines: the column
// dimension values, then the base measures) and writes the crosstab as HTML
// or CSV into `page`, which it closes and announces (not in compound and
// frame runs). Rows sharing a combination are summed. Returns 0, or -1 with
// the message pending (SQ1111 when no other was stored).
int build_one_dim_crosstab(std::unique_ptr<OutputStream>& page, const std::string& data_path, long row_count,
                           RunContext* ctx, int part, const std::string& saved_name);
