// Helpers of the engine tests: running the launcher, reading files, and
// the text a PDF reader finds in a PDF.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_driver.h"

namespace enginetest {

inline std::string launcher() { return vexotest::program_path("vexoengine"); }

// Runs the launcher with `args`; its output and status.
inline vexotest::RunResult launch(const std::vector<std::string>& args) {
    return vexotest::run_program(launcher(), args);
}

// The text poppler's pdftotext finds in `pdf` (pages `first` to `last`, 0:
// all), with the layout kept when `layout`.
std::string pdf_text(const std::string& pdf, bool layout = false, int first = 0, int last = 0);
// The page count pdfinfo reports (-1 when it cannot read the file).
int pdf_pages(const std::string& pdf);
// Each line of `text` with its runs of blanks made one blank and trimmed;
// empty lines dropped.
std::vector<std::string> squeezed_lines(const std::string& text);

}  // namespace enginetest
