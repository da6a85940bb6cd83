/*
 * Checks the argument list, loads the table definition, opens the CSV and hands both to the PDF or
 * the XML writer. The writers return nonzero and fill an error text, which is printed here and
 * turned into the exit status. The first and fourth arguments are counted but not read.
 */
#include "output_manager.h"

#include <cstdio>

#include "core/text_utils.h"
#include "pdf_table.h"
#include "table_input.h"
#include "xml_table.h"

namespace vexoengine {

namespace {

int failed(const std::string& text, int status = 1) {
    std::printf("Error: %s\n", text.c_str());
    std::fflush(stdout);
    return status;
}

// Closes the CSV on each return path; the object must outlive the CsvReader that reads from its
// handle.
struct InputFile {
    std::FILE* fp;
    explicit InputFile(const std::string& path) : fp(std::fopen(path.c_str(), "rb")) {}
    ~InputFile() {
        if (fp) std::fclose(fp);
    }
};

}  // namespace

int output_manager_main(const std::vector<std::string>& args) {
    if (args.size() != 6)
        return failed("OutputMgr needs 6 arguments (user, definition, csv file, home, result, output kind), got " +
                          std::to_string(args.size()),
                      2);
    const std::string& def_path = args[1];
    const std::string& csv_path = args[2];
    std::string result = args[4];
    const std::string& kind_text = args[5];
    // Digits alone pass, so signs, blanks and fractions are refused before the conversion below.
    if (kind_text.empty() || kind_text.find_first_not_of("0123456789") != std::string::npos)
        return failed("OutputMgr: output kind " + kind_text + " is not a number", 2);
    const int kind = static_cast<int>(read_double(kind_text));
    const bool xml = kind == 11 || kind == 12;
    // "sales.pdf" has 9 characters, so the 3 from position 6 are replaced, giving "sales.xml". The
    // match is case-sensitive; other endings stay as they are.
    if (xml && result.size() >= 4 && result.compare(result.size() - 4, 4, ".pdf") == 0)
        result.replace(result.size() - 3, 3, "xml");

    // The definition comes first because it supplies the delimiter the CSV reader is built with.
    TableDefinition def;
    if (!read_definition(def_path, def)) return failed("can't open definition file " + def_path);
    InputFile csv_file(csv_path);
    if (!csv_file.fp) return failed("can't open csv file " + csv_path);
    CsvReader csv(csv_file.fp, def.delimiter);

    std::printf("OutputMgr: %s from %s\n", xml ? "XML" : "PDF", csv_path.c_str());
    std::string error;
    if (xml) {
        long rows = 0;
        if (write_xml_table(def, csv, result, kind == 12, rows, error) != 0) return failed(error);
        std::printf("OutputMgr: %ld rows written to %s\n", rows, result.c_str());
    } else {
        PdfOutcome outcome;
        if (write_pdf_table(def, csv, result, outcome, error) != 0) return failed(error);
        std::printf("OutputMgr: %ld rows on %d pages written to %s\n", outcome.rows, outcome.pages, result.c_str());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace vexoengine
