// The files that chart, cube and drill-chart runs hand to the outside
// warehouse builder, the applets and the callback programs, as far as the
// runners share them: dimension names, the callback file and its applet
// parameter, the sub-chart values of combo charts, the structure file and
// the builder script with its log check.
//
// Files are plain text, lines end with "\n". Member names and values are
// written as the runners give them (each ';' already written "&semi").
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class OutputStream;
struct RunContext;

// A dimension name cleaned for file and parameter names: the text after the
// last '.', then after the last '(', cut at the first ',' and the first
// ')', trimmed, every blank, '/' and '\' written as '_'.
std::string build_dim_name(std::string_view text);

// Writes the callback file "<base>.mat" when "dimsql=" is set: "EN_UID="
// and the login cookie, then "name;item" (or "name;<user>/rpt/item" for an
// item that names a saved definition) for every axis or dimension with a
// non-empty item of "dimsql=" (split at "|~", at most 8 items, into
// `items`). Chart blocks take the names from their axes, rewriting "axis1="
// and "axis3=" to their bare names. 0; -1 with SQ0738 when the file cannot
// be created even after the user's folders were made.
int build_dim_sql_matfile(RunContext* ctx, std::array<std::string, 8>& items, const std::string& base,
                          std::vector<std::string> names, int count);

// The cgicallback parameter naming the crosstab callback program and
// "<base>.mat"; nothing when "dimsql=" is empty. Returns 0.
int write_cgicallback_info(RunContext* ctx, OutputStream* page, const std::string& base);

// The subvalues<i> parameters of an applet combo chart, from the values
// file set_rdb_inline left (chart_values_path), which is then removed.
// Nothing when the file is missing.
int fillChartSubvalue(RunContext* ctx, OutputStream* page, int subcharts);

// Structure file "<folder>/<name>.str": the cube form (dimension names,
// third line without line end) or the drill-chart form (one dimension,
// third line ended). 0, or -1 when it cannot be written (no error set).
int write_structure_file(const std::string& path, const std::string& name, const std::vector<std::string>& dims,
                         bool drill_chart);

// Writes "<folder>/<name>.sh" (0700): "#!/bin/sh", for drill charts the
// exported environment, "cd" to the folder and the builder's command line;
// runs it with sh and waits. 0; -1 with `script_key` pending when the
// script cannot be written.
int run_warehouse_builder(RunContext* ctx, const std::string& folder, const std::string& name, bool drill_chart,
                          const char* script_key);

// The builder's log "<folder>/<name>.log". Cubes: any line that, trimmed,
// begins with "fatal error" or "error" fails with SQ0314 and that line;
// drill charts: the first line failing when it holds "error" or "java.".
// A missing log gives `missing_key`. 0 or -1 pending.
int check_builder_log(RunContext* ctx, const std::string& folder, const std::string& name, bool drill_chart,
                      const char* missing_key);
