// The output manager's PDF form: a paged table drawn with libharu.
#pragma once

#include <string>
#include <vector>

#include "table_input.h"

namespace vexoengine {

struct PdfOutcome {
    long rows = 0;
    int pages = 0;
};

// The font files the PDF uses: a Unicode TrueType face for the cells and
// its bold face for title and labels (the regular one when there is none).
// Looked for by file name in the system's font folders, DejaVu Sans first.
// Empty `regular` when none of the known faces is installed.
struct FontFiles {
    std::string regular;
    std::string bold;
};
FontFiles find_font_files();

// Writes the CSV records as a table to `path`: A4 (landscape when the
// columns need it, narrower type when they still do not fit), the title and
// the column labels at the top of every page, numbers right-aligned, a page
// number at the foot, text too long for its column cut with "…". Column
// widths come from the definition's "collen=" (in characters). Pages are
// compressed, and each finished page's content moves to a temporary file,
// so memory does not grow with the row count. The document is written
// under a temporary name beside `path` and renamed into place when
// complete. 0, or 1 with `error` set (no file left at `path` by this run).
int write_pdf_table(const TableDefinition& def, CsvReader& csv, const std::string& path, PdfOutcome& outcome,
                    std::string& error);

}  // namespace vexoengine
