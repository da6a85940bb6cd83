// What the output manager reads: the run's definition file (title, column
// labels, "collen=" widths, CSV delimiter) and its CSV file, row by row.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vexoengine {

struct TableDefinition {
    std::string title;                // last non-empty "reptitle=" or "header="
    std::vector<std::string> labels;  // "startcol=" lines joined, split at ';'
    std::vector<int> widths;          // first "collen=" line, in characters
    std::string delimiter = ",";      // "csvdelimiter=" ("tab" is a tab)
};

// Reads the definition at `path`. A definition without "startcol=" takes its
// labels from a crosstab's axes ("axis1=", "axis3=", "axis2=" after its first
// item), as the crosstab's CSV columns are ordered. Keywords match in any
// case. False (definition untouched) when the file cannot be opened.
bool read_definition(const std::string& path, TableDefinition& def);

// Streams the records of a CSV file: fields separated by the delimiter
// text; a field in double quotes may hold the delimiter, line ends and
// doubled quotes; "\r\n" ends a record like "\n". The reader holds one
// record at a time.
class CsvReader {
public:
    CsvReader(std::FILE* file, std::string delimiter);
    // The next record into `fields` (replaced); false at the end of the file.
    bool next(std::vector<std::string>& fields);
    // The number of the line the last record started on (1 = first).
    long line() const { return record_line_; }

private:
    int get();
    std::FILE* file_;
    std::string delimiter_;
    long line_ = 1;
    long record_line_ = 0;
};

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// True for a value that reads as a number: optional sign or parentheses, an
// optional currency sign, digits with "," group separators and one ".",
// an optional exponent, an optional trailing "%".
bool looks_numeric(std::string_view text);

}  // namespace vexoengine
