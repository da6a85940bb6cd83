/*
 * Writes CSV records as an XML report, either row by row or regrouped by column. The row form goes
 * straight to the output, while the column form spreads each record over one temporary file per
 * column and joins those files once the input ends, since a column is complete only then. Both
 * forms build the report under a temporary name and rename it as the last step, so `path` never
 * shows a half-written report. Text passes through xml_escaped, which repairs the encoding before
 * it escapes.
 */
#include "xml_table.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vexoengine {

// Working byte by byte is enough: in valid UTF-8 every byte of a multi-byte character is 0x80 or
// higher, so none can be mistaken for markup or a control character.
std::string xml_escaped(std::string_view raw) {
    std::string text = valid_utf8(raw);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Tab, line feed and carriage return as references, so that a
            // parser gives them back unchanged (also inside attributes).
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += "\xEF\xBF\xBD";  // not allowed in XML 1.0
                else
                    out += c;
        }
    }
    return out;
}

namespace {

// Closes its stream on every way out, early returns included. Code that closes the stream itself
// must set fp to null, or it would be closed twice.
struct File {
    std::FILE* fp = nullptr;
    ~File() {
        if (fp) std::fclose(fp);
    }
};

std::string column_name(const TableDefinition& def, size_t i) {
    if (i < def.labels.size() && !def.labels[i].empty()) return xml_escaped(def.labels[i]);
    // Names count from 1, so an unlabelled column at index 2 is "Column 3".
    return "Column " + std::to_string(i + 1);
}

bool copy_all(std::FILE* from, std::FILE* to) {
    // The seek does more than rewind: a stream that was written to must be repositioned or flushed
    // before it can be read.
    if (std::fseek(from, 0, SEEK_SET) != 0) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, from)) > 0)
        if (std::fwrite(buf, 1, n, to) != n) return false;
    // A read of 0 bytes means either the end or an error; only the first counts as success.
    return !std::ferror(from);
}

}  // namespace

int write_xml_table(const TableDefinition& def, CsvReader& csv, const std::string& path, bool column_form, long& rows,
                    std::string& error) {
    std::string tmp = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a modifiable, null-terminated
    // buffer. `name` holds the real file name from then on.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create " + path;
        return 1;
    }
    // mkstemp creates the file for its owner alone; this lets other users read the finished
    // report.
    fchmod(fd, 0644);
    File out;
    out.fp = fdopen(fd, "w");
    if (!out.fp) {
        // The descriptor belongs to the stream only once fdopen succeeds, so here it is closed by
        // hand.
        close(fd);
        unlink(name.data());
        error = "cannot create " + path;
        return 1;
    }
    // Cleanup while the stream is still open: closes it, removes the temporary file and gives the
    // status to return. The exits after the final close do their own cleanup, as fp is null by
    // then.
    auto fail = [&](const std::string& why) {
        std::fclose(out.fp);
        out.fp = nullptr;
        unlink(name.data());
        error = why;
        return 1;
    };

    std::fprintf(out.fp, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report title=\"%s\" form=\"%s\">\n",
                 xml_escaped(def.title).c_str(), column_form ? "column" : "row");
    std::vector<std::string> fields;
    std::vector<std::unique_ptr<File>> columns;  // column form: one temporary file per column
    size_t count = 0;
    rows = 0;
    bool warned = false;
    while (csv.next(fields)) {
        ++rows;
        if (rows == 1) {
            // The first record fixes the column count for the whole report. With 3 labels and 5
            // values it is 5, the last two columns being named by number; with 5 labels and 3
            // values it is also 5, the last two values being empty.
            count = std::max(def.labels.size(), fields.size());
            if (column_form) {
                for (size_t i = 0; i < count; ++i) {
                    columns.push_back(std::make_unique<File>());
                    columns.back()->fp = std::tmpfile();
                    if (!columns.back()->fp) return fail("cannot create a temporary file");
                }
            }
        }
        // The warning appears once per run, for the first record that is too long; later ones are
        // cut without a message.
        if (fields.size() > count && !warned) {
            std::printf("Warning: line %ld has %zu values for %zu columns; the values past the last column are "
                        "not written\n",
                        csv.line(), fields.size(), count);
            warned = true;
        }
        if (column_form) {
            for (size_t i = 0; i < count; ++i) {
                // Short records are filled with empty values, so each column has an entry for
                // every row.
                std::string v = i < fields.size() ? xml_escaped(fields[i]) : std::string();
                std::fprintf(columns[i]->fp, "  <value row=\"%ld\">%s</value>\n", rows, v.c_str());
            }
        } else {
            std::fprintf(out.fp, " <row number=\"%ld\">", rows);
            for (size_t i = 0; i < count; ++i) {
                std::string v = i < fields.size() ? xml_escaped(fields[i]) : std::string();
                std::fprintf(out.fp, "<field name=\"%s\">%s</field>", column_name(def, i).c_str(), v.c_str());
            }
            std::fputs("</row>\n", out.fp);
        }
    }
    // Without records the count was never set; taking it from the labels lets the column form
    // still list its columns, each empty.
    if (rows == 0) count = def.labels.size();
    if (column_form) {
        for (size_t i = 0; i < count; ++i) {
            std::fprintf(out.fp, " <column name=\"%s\">\n", column_name(def, i).c_str());
            // `columns` is empty when there were no records, hence the size test before the copy.
            if (i < columns.size() && !copy_all(columns[i]->fp, out.fp)) return fail("cannot read a temporary file");
            std::fputs(" </column>\n", out.fp);
        }
    }
    std::fputs("</report>\n", out.fp);
    // The error flag stays set after a failed write, so one test here covers the unchecked prints
    // above.
    if (std::ferror(out.fp)) return fail("cannot write " + path);
    // The close flushes the last buffered bytes and can fail by itself, so its result is tested
    // before the rename.
    int rc = std::fclose(out.fp);
    out.fp = nullptr;
    if (rc != 0) {
        unlink(name.data());
        error = "cannot write " + path;
        return 1;
    }
    // The temporary file lies in the same folder as `path`, so the rename replaces the target in
    // one step without copying.
    if (std::rename(name.data(), path.c_str()) != 0) {
        unlink(name.data());
        error = "cannot write " + path;
        return 1;
    }
    return 0;
}

}  // namespace vexoengine
