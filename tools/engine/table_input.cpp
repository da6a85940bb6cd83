/*
 * Turns a definition file into a TableDefinition and a CSV stream into records, and tests cell
 * text for UTF-8 validity and numeric form. read_definition makes one pass over the lines,
 * collecting raw axis and label text, and settles the labels only after the last line, because the
 * choice between the two label sources depends on the whole file. CsvReader pulls characters one
 * at a time through get(), so its line count stays in step with what has been consumed. The text
 * helpers at the end keep no state and can be called in any order.
 */
#include "table_input.h"

#include <cctype>
#include <fstream>

#include "core/text_utils.h"

namespace vexoengine {

namespace {

// Only `line` is lowered before comparing, so `word` must be given in lower case; an upper-case
// letter in it would never match.
bool starts_with_nocase(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return true;
}

// Empty items are kept so that later items hold their positions: "a;;b" gives three items, the
// middle one empty. Even an empty text yields one item, which is why split_list handles that case
// itself.
std::vector<std::string> split_items(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        size_t cut = text.find(';', start);
        items.emplace_back(remove_white(text.substr(start, cut == std::string_view::npos ? cut : cut - start)));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    return items;
}

// A list that ends in ';' has no empty last item.
std::vector<std::string> split_list(std::string_view text) {
    // Exactly one trailing ';' is dropped, so "a;b;" gives two items while "a;;" still gives "a"
    // and an empty one.
    if (!text.empty() && text.back() == ';') text.remove_suffix(1);
    if (text.empty()) return {};
    return split_items(text);
}

}  // namespace

bool read_definition(const std::string& path, TableDefinition& def) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Everything is collected in `out` and moved to `def` at the end, so the caller's object
    // changes in one step.
    TableDefinition out;
    std::string startcol, axis1, axis2, axis3;
    bool have_startcol = false, have_widths = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto value = [&line](size_t n) { return line.substr(n); };
        if (starts_with_nocase(line, "reptitle=") || starts_with_nocase(line, "header=")) {
            std::string v = remove_white(value(line.find('=') + 1));
            if (!v.empty()) out.title = v;
        } else if (starts_with_nocase(line, "startcol=")) {
            // Repeated lines are joined with nothing between them, so a label may run on from one
            // line to the next; a ';' has to be in the text itself to separate two labels.
            startcol += value(9);
            have_startcol = true;
        } else if (starts_with_nocase(line, "collen=") && !have_widths) {
            have_widths = true;
            for (const std::string& w : split_list(value(7))) {
                double n = read_double(w);
                // The range test comes before the cast because converting a double that does not
                // fit an int is undefined. An item outside the range still takes a place as 0, so
                // the widths after it stay matched to their columns: "10;x;5" keeps 5 at index 2
                // whatever the middle item reads as, provided 10 and 5 read as themselves.
                out.widths.push_back(n > 0 && n < 100000 ? static_cast<int>(n) : 0);
            }
        } else if (starts_with_nocase(line, "csvdelimiter=")) {
            // The value is taken as it stands, without remove_white, so blanks can be part of a
            // delimiter. An empty value leaves the delimiter set so far, and a longer one is cut
            // to its first 7 bytes.
            std::string v = value(13);
            if (starts_with_nocase(v, "tab"))
                out.delimiter = "\t";
            else if (!v.empty())
                out.delimiter = v.substr(0, 7);
        } else if (starts_with_nocase(line, "axis1=")) {
            axis1 = value(6);
        } else if (starts_with_nocase(line, "axis2=")) {
            axis2 = value(6);
        } else if (starts_with_nocase(line, "axis3=")) {
            axis3 = value(6);
        }
    }
    // The flag, not the text, decides: a "startcol=" line with nothing after it still turns the
    // axis labels off and leaves the list empty.
    if (have_startcol) {
        out.labels = split_list(startcol);
    } else {
        for (const std::string& l : split_list(axis1)) out.labels.push_back(l);
        for (const std::string& l : split_list(axis3)) out.labels.push_back(l);
        std::vector<std::string> measures = split_list(axis2);
        // Starts at 1 to pass over the first item of axis2. With axis1 "Region;", axis3 "Year;"
        // and axis2 "x;Sales;Cost;" the labels become Region, Year, Sales, Cost.
        for (size_t i = 1; i < measures.size(); ++i) out.labels.push_back(measures[i]);
    }
    def = std::move(out);
    return true;
}

// ------------------------------------------------------------------ CSV

CsvReader::CsvReader(std::FILE* file, std::string delimiter) : file_(file), delimiter_(std::move(delimiter)) {
    // next() reads delimiter_[0] as the first delimiter character, so the text must not be empty.
    if (delimiter_.empty()) delimiter_ = ",";
}

// All reading goes through here; a direct getc elsewhere would make line() drift from the file.
int CsvReader::get() {
    int c = std::getc(file_);
    if (c == '\n') ++line_;
    return c;
}

// A small state machine: `c` is the character still to be handled, and each branch either consumes
// it and reads another or leaves an unhandled one in `c` and loops. A last record without a line
// end is still returned, and the following call reports the end.
bool CsvReader::next(std::vector<std::string>& fields) {
    fields.clear();
    int c = get();
    if (c == EOF) return false;
    record_line_ = c == '\n' ? line_ - 1 : line_;
    std::string field;
    bool quoted = false;       // inside a quoted stretch
    bool at_start = true;      // nothing read yet for this field
    const char first = delimiter_[0];
    while (true) {
        if (c == EOF) break;
        if (quoted) {
            if (c == '"') {
                // One character of lookahead tells a doubled quote from a closing one. After a
                // closing quote that character is handled by the unquoted rules, so it may be a
                // delimiter, a line end, the end of the file or more text for the same field.
                int d = get();
                if (d == '"') {
                    field += '"';
                } else {
                    quoted = false;
                    c = d;
                    continue;
                }
            } else {
                field += static_cast<char>(c);
            }
            c = get();
            continue;
        }
        if (c == '\n') break;
        if (c == '\r') {
            // A carriage return ends the record only before a line feed or the end of the file.
            // Otherwise it is kept as data, and the character read to find out is handled next.
            int d = get();
            if (d == '\n' || d == EOF) break;
            field += '\r';
            c = d;
            continue;
        }
        // A quote opens a quoted stretch only at the start of a field; in a value such as 5"x it
        // is an ordinary character.
        if (c == '"' && at_start) {
            quoted = true;
            at_start = false;
            c = get();
            continue;
        }
        if (c == first) {
            // The rest of a longer delimiter must follow.
            std::string tail;
            // Stays true for a one-character delimiter, where the loop below has nothing to
            // compare.
            bool match = true;
            for (size_t i = 1; i < delimiter_.size(); ++i) {
                int d = get();
                if (d == EOF) {
                    match = false;
                    break;
                }
                tail += static_cast<char>(d);
                if (d != static_cast<unsigned char>(delimiter_[i])) {
                    match = false;
                    break;
                }
            }
            if (match) {
                fields.push_back(std::move(field));
                field.clear();
                // Lets the next field open with a quote again.
                at_start = true;
                c = get();
                continue;
            }
            field += static_cast<char>(c);
            field += tail;
            at_start = false;
            c = get();
            continue;
        }
        field += static_cast<char>(c);
        at_start = false;
        c = get();
    }
    // The last field has no delimiter after it, so it is added here. A blank line therefore gives
    // one empty field rather than none, and "a," gives two.
    fields.push_back(std::move(field));
    return true;
}

// ------------------------------------------------------------------ text

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= text.size();
        unsigned long cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            // Each continuation byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (d & 0x3F);
        }
        // No overlong forms, surrogates or values past U+10FFFF.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (ok) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is passed over, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two replacements and then "A".
            ++i;
        }
    }
    return out;
}

// Strips the optional parts from the outside in, then scans what is left, so the order of the
// parts matters: "-$5" is accepted but "$-5" is not, and "(5%)" is but "(5)%" is not. Group sizes
// are not checked, so "1,2" counts as numeric.
bool looks_numeric(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    for (std::string_view sign : {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5"}) {
        if (t.substr(0, sign.size()) == sign) {
            t.remove_prefix(sign.size());
            break;
        }
    }
    if (!t.empty() && t.back() == '%') t.remove_suffix(1);
    size_t i = 0;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == ',' && !point && digits > 0) {
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are text.
        if (i == start) return false;
    }
    return i == t.size();
}

}  // namespace vexoengine
