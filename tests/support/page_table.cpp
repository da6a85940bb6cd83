/*
 * Turns report pages and plain query output into lists of lines with fields joined by "|", so that
 * tests can compare the two. The pages of a report are loaded from disk, scanned into tables of
 * cells, filtered by their header row, and the remaining rows are made into lines, either one per
 * row or one per group of summary rows. The scanner goes through the HTML once with a stack of
 * open tables and tolerates missing end tags. A cell that spans columns is padded with empty
 * fields, which keeps later columns in place. Nothing is remembered between calls.
 */
#include "support/page_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vexotest {

namespace {

// The casts are needed because std::toupper is undefined for negative values, which a plain char
// can hold for bytes above 127.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

size_t find_nocase(std::string_view text, std::string_view what, size_t from = 0) {
    // Adding on the left instead of subtracting on the right keeps the bound from wrapping around
    // when the text is shorter than the word.
    for (size_t i = from; i + what.size() <= text.size(); ++i)
        if (same_word(text.substr(i, what.size()), what)) return i;
    return std::string_view::npos;
}

// The COLSPAN of a cell tag's attributes, 1 when absent.
int colspan_of(std::string_view tag) {
    size_t at = find_nocase(tag, "colspan");
    if (at == std::string_view::npos) return 1;
    // Steps over the seven letters of "colspan"; the loop after it skips blanks, the equals sign
    // and a quote, so COLSPAN="3" and colspan=3 both give 3.
    at += 7;
    while (at < tag.size() && (tag[at] == ' ' || tag[at] == '=' || tag[at] == '"' || tag[at] == '\'')) ++at;
    int n = 0;
    bool any = false;
    while (at < tag.size() && std::isdigit(static_cast<unsigned char>(tag[at]))) {
        n = n * 10 + (tag[at++] - '0');
        any = true;
    }
    // A span of zero or one without digits counts as 1, so a cell always takes up at least one
    // column.
    return any && n > 0 ? n : 1;
}

// Goes through the text once and never looks again at what it has decoded, so "&amp;lt;" becomes
// "&lt;" and not "<". Anything it does not recognise is copied as written.
std::string decode_entities(std::string_view in) {
    static const struct {
        std::string_view name;
        char ch;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        size_t semi = in[i] == '&' ? in.find(';', i) : std::string_view::npos;
        // The limit leaves at most seven characters for the name, so a bare "&" with a semicolon
        // much further on stays plain text. It also keeps a numeric code to six digits, which
        // cannot overflow the int below.
        if (semi != std::string_view::npos && semi - i <= 8) {
            std::string_view name = in.substr(i + 1, semi - i - 1);
            bool done = false;
            if (name.size() > 1 && name[0] == '#') {
                int code = 0;
                bool digits = true;
                for (char c : name.substr(1)) {
                    if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
                    else code = code * 10 + (c - '0');
                }
                // Only decimal codes from 1 to 255 are decoded, each to a single byte. A
                // hexadecimal form such as "&#x41;" fails the digit test and stays as it is.
                if (digits && code > 0 && code < 256) {
                    out += static_cast<char>(code);
                    done = true;
                }
            } else {
                for (const auto& e : kNamed)
                    if (e.name == name) {
                        out += e.ch;
                        done = true;
                    }
            }
            if (done) {
                // Stops on the semicolon; the loop's own increment then moves past it.
                i = semi;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Blank runs (line ends included) as one blank, none at either end.
std::string squeeze(std::string_view in) {
    std::string out;
    for (char c : in) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct OpenTable {
    // A position rather than a pointer, because the vector of tables grows during the scan and may
    // move its elements.
    size_t index;
    bool row_open = false;
    bool cell_open = false;
    std::string raw;  // the open cell's text as written
};

}  // namespace

// Returns the tables in the order of their start tags, so an outer table comes before those nested
// in it. Text belongs to the innermost open table; the outer cell stays open meanwhile and goes on
// collecting after the inner table ends.
std::vector<PageTable> page_tables(std::string_view html) {
    std::vector<PageTable> tables;
    std::vector<OpenTable> open;
    auto close_cell = [&] {
        OpenTable& t = open.back();
        if (!t.cell_open) return;
        // Entities are decoded before blanks are squeezed, so that "&nbsp;" collapses like any
        // other blank. Decoding only here also means that an encoded "<" is never mistaken for a
        // tag.
        tables[t.index].back().back().text = squeeze(decode_entities(t.raw));
        t.raw.clear();
        t.cell_open = false;
    };
    auto start_row = [&] {
        // A row may start while the previous one still has an unclosed cell; its text must be
        // stored before back() refers to the new row.
        close_cell();
        tables[open.back().index].emplace_back();
        open.back().row_open = true;
    };
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            size_t next = html.find('<', i);
            if (next == std::string_view::npos) next = html.size();
            // Text outside a cell is dropped, such as the line breaks between rows.
            if (!open.empty() && open.back().cell_open) open.back().raw += html.substr(i, next - i);
            i = next;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            size_t end = html.find("-->", i + 4);
            // A comment without an end swallows the rest of the page.
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        size_t end = html.find('>', i);
        if (end == std::string_view::npos) break;
        std::string_view tag = html.substr(i + 1, end - i - 1);
        i = end + 1;
        bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        size_t name_end = 0;
        while (name_end < tag.size() && std::isalpha(static_cast<unsigned char>(tag[name_end]))) ++name_end;
        std::string_view name = tag.substr(0, name_end);

        if (same_word(name, "script") && !closing) {
            // Script text may contain "<" and table tags inside strings, so it is skipped as a
            // whole. The scan resumes at the end tag, which is then read like any other.
            size_t stop = find_nocase(html, "</script", i);
            i = stop == std::string_view::npos ? html.size() : stop;
        } else if (same_word(name, "table")) {
            if (closing) {
                if (!open.empty()) {
                    // The cell has to be closed while its table is still on top of the stack,
                    // since close_cell() works on open.back().
                    close_cell();
                    open.pop_back();
                }
            } else {
                // The size before the insertion is the index that the new table is about to get.
                open.push_back(OpenTable{tables.size(), false, false, {}});
                tables.emplace_back();
            }
        } else if (open.empty()) {
            // outside any table
        } else if (same_word(name, "tr")) {
            if (closing) {
                close_cell();
                open.back().row_open = false;
            } else {
                start_row();
            }
        } else if (same_word(name, "td") || same_word(name, "th")) {
            if (closing) {
                close_cell();
            } else {
                // A cell without a row tag gets a row of its own; without this, back() below would
                // be called on a table that has no rows.
                if (!open.back().row_open) start_row();
                close_cell();
                PageCell cell;
                cell.header = same_word(name, "th");
                cell.colspan = colspan_of(tag);
                // The cell goes in without its text, which close_cell() later writes into the last
                // cell of the last row. No other cell may be added to this table before that.
                tables[open.back().index].back().push_back(cell);
                open.back().cell_open = true;
            }
        } else if (same_word(name, "br") && open.back().cell_open) {
            // A line break separates words: "a<br>b" reads "a b". Other tags inside a cell add
            // nothing, so "a<b>b</b>" reads "ab".
            open.back().raw += ' ';
        }
    }
    // A page that ends inside a table still gets the text of its open cells.
    while (!open.empty()) {
        close_cell();
        open.pop_back();
    }
    return tables;
}

// A cell "Total" with a span of 3 gives "Total" and two empty strings, so the next cell lands in
// the fourth column.
std::vector<std::string> row_texts(const PageRow& row) {
    std::vector<std::string> out;
    for (const PageCell& c : row) {
        out.push_back(c.text);
        for (int k = 1; k < c.colspan; ++k) out.emplace_back();
    }
    return out;
}

// Reads name.html, then name__1.htm, name__2.htm and so on up to the first number that is missing.
// Without the first file the result is empty.
std::vector<std::string> output_pages(const std::string& folder, const std::string& name) {
    std::vector<std::string> pages;
    std::string first = folder + "/" + name + ".html";
    if (!std::filesystem::exists(first)) return pages;
    pages.push_back(read_whole(first));
    for (int k = 1;; ++k) {
        std::string next = folder + "/" + name + "__" + std::to_string(k) + ".htm";
        if (!std::filesystem::exists(next)) break;
        pages.push_back(read_whole(next));
    }
    return pages;
}

// Joins the rows of all tables whose first row equals the header exactly, empty fields of spanning
// cells included. That first row is left out each time, so a header repeated on every page does
// not end up among the data.
std::vector<PageRow> report_rows(const std::vector<std::string>& pages, const std::vector<std::string>& header) {
    std::vector<PageRow> rows;
    for (const std::string& page : pages)
        for (const PageTable& table : page_tables(page))
            if (!table.empty() && row_texts(table.front()) == header)
                rows.insert(rows.end(), table.begin() + 1, table.end());
    return rows;
}

std::vector<std::string> summary_lines(const std::vector<PageRow>& rows, std::string_view label_part,
                                       size_t key_columns) {
    return summary_lines(
        rows, [&](const std::string& label) { return label.find(label_part) != std::string::npos; }, key_columns);
}

// Gives one line per run of summary rows: the key of the data rows above, then label and values.
// With one key column, data rows "East|10" and "|20" followed by a summary row "Total|30" give
// "East|Total|30"; an "Average|15" right below, if also accepted, extends that line to
// "East|Total|30|Average|15". Rows whose first cell is a header cell count as summary rows.
std::vector<std::string> summary_lines(const std::vector<PageRow>& rows,
                                       const std::function<bool(const std::string& label)>& of_level,
                                       size_t key_columns) {
    std::vector<std::string> lines;
    std::vector<std::string> key(key_columns);
    bool in_group = false;
    for (const PageRow& row : rows) {
        if (row.empty()) continue;
        std::vector<std::string> texts = row_texts(row);
        if (!row.front().header) {
            // An empty key cell means that the value above still holds, so the old key is kept.
            for (size_t c = 0; c < key_columns && c < texts.size(); ++c)
                if (!texts[c].empty()) key[c] = texts[c];
            in_group = false;
            continue;
        }
        // A summary row of another level ends the run, so the next accepted row starts a new line.
        if (!of_level(row.front().text)) {
            in_group = false;
            continue;
        }
        if (!in_group) lines.push_back(join_fields(key));
        in_group = true;
        // Skips the columns covered by the label's span, so that the padding does not appear as
        // empty values. row_texts() gives at least that many entries for the first cell.
        std::vector<std::string> shown(texts.begin() + row.front().colspan, texts.end());
        shown.insert(shown.begin(), row.front().text);
        std::string& line = lines.back();
        // Without key columns the line starts directly with the label. With them the bar is added
        // even after an empty key, which keeps the number of fields the same.
        line += (line.empty() && key_columns == 0 ? "" : "|") + join_fields(shown);
    }
    return lines;
}

std::vector<std::string> row_lines(const std::vector<PageRow>& rows) {
    std::vector<std::string> lines;
    for (const PageRow& row : rows) lines.push_back(join_fields(row_texts(row)));
    return lines;
}

// Empty lines are left out and a CR before the line feed is removed: "a\r\n\nb" gives "a" and "b".
// The last line needs no line feed.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
        from = end + 1;
    }
    return lines;
}

// Empty fields are kept: "a||b" gives three, and an empty line gives one empty field.
std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t bar = line.find('|', from);
        out.emplace_back(line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos) break;
        from = bar + 1;
    }
    return out;
}

// Undone by fields() as long as no item contains a bar. An empty list and a list of one empty item
// both give an empty string.
std::string join_fields(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + items[i];
    return out;
}

void expect_same_rows(const std::vector<std::string>& page, const std::vector<std::string>& sql,
                      const std::string& what) {
    // A difference in length does not stop the comparison; the rows both sides have are still
    // compared, so the first differing row can be seen.
    EXPECT_EQ(page.size(), sql.size()) << what << ": rows on the page and rows of the query";
    for (size_t r = 0; r < page.size() && r < sql.size(); ++r)
        EXPECT_EQ(page[r], sql[r]) << what << ", row " << r + 1;
}

}  // namespace vexotest
