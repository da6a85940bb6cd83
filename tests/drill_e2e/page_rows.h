// Reading drill pages back: their table rows as cell texts, their links,
// and the database figures they are compared with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace drilltest {

// One table row of a page: its start tag and the text of each cell (tags
// removed, blanks trimmed).
struct PageRow {
    std::string start;  // "<TR>" or "<TR BGCOLOR=...>"
    std::vector<std::string> cells;
    std::string text() const;  // cells joined by '|'
    bool plain() const { return start == "<TR>"; }
};

// Every row of every table of the page, in order (the report date and the
// page navigation left out).
std::vector<PageRow> page_rows(const std::string& html);
// The texts of all rows.
std::vector<std::string> row_texts(const std::string& html);
// The texts of the plain rows (data rows without a colour).
std::vector<std::string> plain_rows(const std::string& html);
// The texts of the coloured rows (headers, breadcrumbs, summaries).
std::vector<std::string> colour_rows(const std::string& html);

// The HREF targets of the page.
std::vector<std::string> links(const std::string& html);
// The file name a document link names (the part after the last "/").
std::string link_file(const std::string& link);

int count(const std::string& text, const std::string& what);
std::vector<std::string> lines(const std::string& text);
std::vector<std::string> files_in(const std::string& folder);

}  // namespace drilltest
