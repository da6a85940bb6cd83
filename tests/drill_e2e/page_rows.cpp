/*
 * Takes table rows, links and lines out of finished report pages by plain string search, so that
 * tests can compare them with figures from the database. page_rows cuts the page at each "<TR" and
 * reduces the cells to text; row_texts, plain_rows and colour_rows join those cells with '|' and
 * differ only in the rows they keep. The searches are case-sensitive and know no nested tables.
 * Nothing is kept between calls, and results follow page order, except that file names are sorted.
 */
#include "page_rows.h"

#include <algorithm>

namespace drilltest {

namespace {

// Entities are not decoded, so "&amp;" stays as it is. A cell with nothing but blanks or tags
// gives an empty text.
std::string strip_tags(const std::string& html) {
    std::string out;
    bool in_tag = false;
    for (char c : html) {
        if (c == '<') in_tag = true;
        else if (c == '>') in_tag = false;
        else if (!in_tag) out += c;
    }
    size_t b = out.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = out.find_last_not_of(" \t\r\n");
    return out.substr(b, e - b + 1);
}

size_t next_cell(const std::string& row, size_t from) {
    size_t td = row.find("<TD", from), th = row.find("<TH", from);
    // npos is the largest size_t, so the minimum is the nearer cell, and npos only when neither
    // kind is left.
    return std::min(td, th);
}

}  // namespace

std::string PageRow::text() const {
    std::string t;
    for (size_t i = 0; i < cells.size(); ++i) t += (i ? "|" : "") + cells[i];
    return t;
}

std::vector<PageRow> page_rows(const std::string& html) {
    std::vector<PageRow> rows;
    size_t p = html.find("<TR");
    while (p != std::string::npos) {
        size_t next = html.find("<TR", p + 3);
        size_t table_end = html.find("</TABLE", p + 3);
        // Ending at "</TABLE" as well keeps whatever follows a table out of its last row.
        size_t end = std::min(next, table_end);
        std::string row = html.substr(p, end == std::string::npos ? std::string::npos : end - p);
        PageRow r;
        r.start = row.substr(0, row.find('>') + 1);
        for (size_t c = next_cell(row, 0); c != std::string::npos;) {
            size_t open_end = row.find('>', c);
            if (open_end == std::string::npos) break;
            size_t close_td = row.find("</TD>", open_end), close_th = row.find("</TH>", open_end);
            size_t close = std::min(close_td, close_th);
            // A cell without an end tag takes the rest of the row and is its last one.
            r.cells.push_back(strip_tags(row.substr(open_end + 1, close == std::string::npos ? std::string::npos
                                                                                            : close - open_end - 1)));
            if (close == std::string::npos) break;
            c = next_cell(row, close + 5);
        }
        // The report date and the page navigation are no rows of the report.
        bool date = r.cells.size() == 1 && r.cells[0].rfind("Report Date:", 0) == 0;
        bool navigation = row.find("<img name=") != std::string::npos || row.rfind("<TR><TH colspan = ", 0) == 0;
        if (!date && !navigation) rows.push_back(std::move(r));
        p = next;
    }
    return rows;
}

std::vector<std::string> row_texts(const std::string& html) {
    std::vector<std::string> out;
    for (const auto& r : page_rows(html)) out.push_back(r.text());
    return out;
}

std::vector<std::string> plain_rows(const std::string& html) {
    std::vector<std::string> out;
    for (const auto& r : page_rows(html))
        if (r.plain()) out.push_back(r.text());
    return out;
}

std::vector<std::string> colour_rows(const std::string& html) {
    std::vector<std::string> out;
    for (const auto& r : page_rows(html))
        if (!r.plain()) out.push_back(r.text());
    return out;
}

std::vector<std::string> links(const std::string& html) {
    std::vector<std::string> out;
    for (size_t p = html.find("HREF=\""); p != std::string::npos; p = html.find("HREF=\"", p + 6)) {
        size_t end = html.find('"', p + 6);
        out.push_back(html.substr(p + 6, end - p - 6));
    }
    return out;
}

// Without a '/', rfind gives npos, and npos + 1 wraps to 0, so the whole link is returned.
std::string link_file(const std::string& link) { return link.substr(link.rfind('/') + 1); }

int count(const std::string& text, const std::string& what) {
    int n = 0;
    // Going on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // A final newline adds no empty line: "a\nb\n" gives two lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception. Directory
    // order is unspecified, hence the sort.
    for (const auto& f : std::filesystem::directory_iterator(folder, ec)) out.push_back(f.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace drilltest
