// The output manager's XML forms of a CSV table.
//
// Row form (output kind 11):
//   <report title="..." form="row">
//    <row number="1"><field name="label">value</field>...</row>
//   </report>
// Column form (output kind 12):
//   <report title="..." form="column">
//    <column name="label"><value row="1">value</value>...</column>
//   </report>
// Every text is escaped (&amp; &lt; &gt; &quot; &apos;); invalid UTF-8 and
// the control characters XML 1.0 cannot hold become U+FFFD. A column
// without a label is named "Column N".
#pragma once

#include <string>
#include <string_view>

#include "table_input.h"

namespace vexoengine {

// `text` escaped for XML content and attribute values.
std::string xml_escaped(std::string_view text);

// Writes the CSV records in the row (`column_form` false) or column form to
// `path` through a temporary file renamed into place. Memory does not grow
// with the rows (the column form collects each column in a temporary file).
// 0 with `rows` set, or 1 with `error` set.
int write_xml_table(const TableDefinition& def, CsvReader& csv, const std::string& path, bool column_form, long& rows,
                    std::string& error);

}  // namespace vexoengine
