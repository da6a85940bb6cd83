// The drill-chart runner (repstyle 6) and its measure naming.
//
// The select list holds one column group per break level, from the top
// level down, then the detail columns; the summary functions of the deepest
// level (sum, count, distinct count) are the chart's measures. The rows,
// in break order, become a one-dimension warehouse: the drill dimension's
// hierarchy (members keyed by their value and their parent's value), one
// data record per member of the deepest level, the measure hierarchy, the
// structure file, and with "detail=" member pages (HTML and CSV) with the
// callback file that links each member to its page.
#pragma once

#include <memory>
#include <string>
#include <vector>

class OutputStream;
struct RunContext;
struct sum_function;

// The functions of a drill chart: every one must be sum, count or distinct
// count (else SQ1606), and `level` must have one (else SQ1607). 0, or -1
// with the error pending.
int check_drill_chart_measures(RunContext* ctx, int level, const std::vector<sum_function>& functions);

// Writes the measure names of a drill chart: every function must be sum,
// count or distinct count (else SQ1606); those of `level` are the measures
// (none: SQ1607), each named by its column's label, or "Sum of <label>" /
// "Count of <label>" when two measures share a label. Each name goes into
// `measure_file` as a quoted line and into `data` as ";" and the name; the
// measure file is closed. 0, or -1 with the error pending.
int build_measure_hie(RunContext* ctx, std::unique_ptr<OutputStream>& measure_file, OutputStream* data, int level,
                      const std::vector<sum_function>& functions, const std::vector<std::string>& labels);
