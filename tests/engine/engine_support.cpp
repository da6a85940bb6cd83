/*
 * Runs poppler's command line tools on a PDF and turns what they print into values a test can
 * compare. Both PDF functions go through vexotest::run_program and share no state. pdf_text
 * records a test failure itself when the tool is absent or fails, whereas pdf_pages only returns
 * -1. Layout text is padded to line up columns, which squeezed_lines evens out.
 */
#include "engine_support.h"

#include <unistd.h>

#include <sstream>

namespace enginetest {

std::string pdf_text(const std::string& pdf, bool layout, int first, int last) {
    EXPECT_EQ(access("/usr/bin/pdftotext", X_OK), 0) << "poppler-utils is not installed";
    std::vector<std::string> args;
    if (layout) args.push_back("-layout");
    // The last page counts only together with a positive first page; otherwise it is ignored.
    if (first > 0) args.insert(args.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    args.insert(args.end(), {"-q", "-enc", "UTF-8", pdf, "-"});
    auto run = vexotest::run_program("/usr/bin/pdftotext", args);
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << "pdftotext could not read " << pdf;
    return run.out;
}

int pdf_pages(const std::string& pdf) {
    auto run = vexotest::run_program("/usr/bin/pdfinfo", {pdf});
    size_t at = run.out.find("Pages:");
    if (at == std::string::npos) return -1;
    // Steps over "Pages:", six characters; stoi skips the blanks that follow.
    return std::stoi(run.out.substr(at + 6));
}

std::vector<std::string> squeezed_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string out;
        for (char c : line) {
            if (c == ' ' || c == '\t' || c == '\f') {
                // Requiring earlier text drops leading blanks, and the form feed pdftotext puts
                // between pages counts as a blank.
                if (!out.empty() && out.back() != ' ') out += ' ';
            } else {
                out += c;
            }
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) lines.push_back(out);
    }
    return lines;
}

}  // namespace enginetest
