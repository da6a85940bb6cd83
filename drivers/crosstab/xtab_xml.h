// The XML form of a crosstab (output kind 11): the measures, the column
// dimensions with all their value combinations as nested breaks, and the row
// dimensions as nested breaks holding the measure values of each occurring
// row and column combination. Values are written with "&semi" turned back
// into ";" and then XML-escaped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "crosstab/xtab_run.h"

struct RunContext;
class OutputStream;

// The declaration, "<Document>", "<Tables>", the measures and the column
// dimension with its breaks. Returns 0.
int crosstab_XML_header(RunContext* ctx, OutputStream* xml, XTabRun& run);

// For output kind 11 only: the crosstab trace "test.out" in the working
// folder, the row dimension with its breaks and data, and the document's
// tail. Returns 0.
int writeXMLYBreak(RunContext* ctx, OutputStream* xml, XTabRun& run);

int buildXTabXMLHeader(RunContext* ctx, OutputStream* xml);
int buildXTabXMLTail(RunContext* ctx, OutputStream* xml);
int writeMeasureHeader(RunContext* ctx, OutputStream* xml, const XTabRun& run);
// The nested breaks of column dimensions dimension .. end - 1.
int printBreakLevel(OutputStream* xml, int dimension, int end, int level, const XTabRun& run);
// Row and column value indices of the group whose first cell has `key` and
// `row`: rows[0 .. row dims), cols[0 .. column dims).
int getBreakPosition(uint64_t row, double key, const XTabRun& run, std::vector<long>* rows,
                     std::vector<long>* cols);
// One "<Row>" of M cells from cell `first`.
int writeXMLMeasureData(RunContext* ctx, OutputStream* xml, size_t first, const XTabRun& run,
                        const std::vector<long>& cols);
// The tag and "\n"; nothing without a stream.
int buildXMLSimpleTag(OutputStream* xml, std::string_view tag);

// "&semi" made ";" and the five XML special characters escaped.
std::string xtab_xml_text(std::string_view text);
