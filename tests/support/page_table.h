// Produced pages read back as tables of rows of cells, so that tests compare
// what a report shows, row by row, with the rows a SQL query returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vexotest {

struct PageCell {
    bool header = false;  // a <TH> cell (summary rows use them), else <TD>
    int colspan = 1;
    std::string text;  // tags left out, entities decoded, blank runs as one blank, trimmed
};
using PageRow = std::vector<PageCell>;
using PageTable = std::vector<PageRow>;

// Every table of a page, in the order the tables open. A nested table is a
// table of its own; its cells are not part of the outer cell's text. Rows
// and cells left open are closed by the next row, cell or table end.
// Script bodies and comments are skipped.
std::vector<PageTable> page_tables(std::string_view html);

// The texts of a row by column: a cell spanning n columns is followed by
// n-1 empty texts.
std::vector<std::string> row_texts(const PageRow& row);

// The pages of an output in reading order: NAME.html, then NAME__1.htm,
// NAME__2.htm ... while they exist (NAME__last.htm repeats the last page
// and is left out). Empty when NAME.html does not exist.
std::vector<std::string> output_pages(const std::string& folder, const std::string& name);

// The rows of the report table over all pages: on each page the tables
// whose first row's texts are exactly `header`; that header row is left out.
std::vector<PageRow> report_rows(const std::vector<std::string>& pages, const std::vector<std::string>& header);

// One line per summary group of a break report, fields joined by '|':
// the first `key_columns` break values of the detail rows above the group
// (a blank detail cell repeats the value above it), then for each summary
// row of the group its label and every cell after the label, empty ones
// included, so a figure in the wrong column changes the line. A summary row
// is a row whose first cell is a <TH>; it belongs to the level when its
// label contains `label_part` (" of YEAR ", "Report "); consecutive rows of
// the level form one group.
std::vector<std::string> summary_lines(const std::vector<PageRow>& rows, std::string_view label_part,
                                       size_t key_columns);
// The same, the level's rows chosen by their whole label.
std::vector<std::string> summary_lines(const std::vector<PageRow>& rows,
                                       const std::function<bool(const std::string& label)>& of_level,
                                       size_t key_columns);

// The texts of the rows by column (see row_texts), each joined by '|'.
std::vector<std::string> row_lines(const std::vector<PageRow>& rows);

// The lines of a text (a query's output), without line ends; empty lines
// are left out.
std::vector<std::string> text_lines(std::string_view text);
// The fields of a '|'-separated line.
std::vector<std::string> fields(std::string_view line);
// Fields joined by '|'.
std::string join_fields(const std::vector<std::string>& items);

// Compares the page's lines with the query's lines row by row: equal
// counts and each row equal, reported with its row number.
void expect_same_rows(const std::vector<std::string>& page, const std::vector<std::string>& sql,
                      const std::string& what);

}  // namespace vexotest
