// The crosstab engine's entry for a crosstab with row and column axes: it
// reads back the crosstab data file the runner wrote and hands the rows to
// create_dim, which lays the crosstab out.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct RunContext;
class OutputStream;

constexpr int kXtabAxisItems = 7;       // items read from "axis1=" and "axis3="
constexpr int kXtabMeasureItems = 17;   // items read from "axis2=" (its label first)
constexpr int kXtabFieldItems = 24;     // fields read from a data-file line

// Splits "flabel=" and the formula equations ("formula=") into the run
// context's formula slots and count. Returns 0, or -1 with the VEXO-0300
// text pending (error flag set) when there are fewer equations than labels.
int set_xtab_formulas(RunContext* ctx, std::vector<std::string>* labels);

// Reads the data file at `data_path` (one line per row: the row dimension
// values, the column dimension values and the base measures joined by ";")
// for `row_count` rows, computes the formula measures of every row and calls
// create_dim, which writes the crosstab into `page`. Returns 0, or -1 with the
// message pending (SQ1112 when the file holds fewer lines than `row_count`,
// SQ1111 when memory or exact keys run out), except when "axis1=" or "axis3="
// has no item: then "Error: Wrong value for axis1 or axis3" is printed and the
// error flag stays as it was.
int set_rdb_crosstab(std::unique_ptr<OutputStream>& page, const std::string& data_path, long row_count,
                     RunContext* ctx, int part, const std::string& saved_name);
