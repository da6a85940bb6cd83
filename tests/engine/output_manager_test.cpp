// The output manager class: its inputs (definition, CSV), the PDF table a
// PDF reader can read back, and the two XML forms parsed back.
#include "engine_support.h"

#include <cstdio>
#include <sys/stat.h>

#include "table_input.h"
#include "xml_table.h"

namespace {

using enginetest::launch;
using vexotest::TempHome;
// The launcher compares class names letter by letter, so the capitals matter.
const char* const kManager = "zembra.quorvantle.OutputMgr";

// The stream reads the string's own memory, so the text must live until fclose. Opening it for
// reading only means the cast never leads to a write.
std::vector<std::vector<std::string>> read_csv(const std::string& text, const std::string& delimiter = ",") {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    vexoengine::CsvReader reader(f, delimiter);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    while (reader.next(fields)) rows.push_back(fields);
    std::fclose(f);
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

// The edge cases fix what counts as a record: a blank line is one empty field, an empty file has
// no records, and a last line without a line end still counts. A quoted field may hold the
// delimiter, doubled quotes and line ends. With "::" as delimiter a single colon is data, and a
// delimiter at the end of a line adds an empty field.
TEST(ManagerInput, CsvRecordsAsTheServerWritesThem) {
    struct Case {
        std::string text, delimiter;
        Rows rows;
    };
    const Case cases[] = {
        {"a,,c\n", ",", {{"a", "", "c"}}},
        {"\"5,3\",\"say \"\"hi\"\"\"\nx,y\n", ",", {{"5,3", "say \"hi\""}, {"x", "y"}}},
        {"\"two\nlines\",b\r\nlast", ",", {{"two\nlines", "b"}, {"last"}}},
        {"a\tb\n", "\t", {{"a", "b"}}},
        {"a::b:c::\n", "::", {{"a", "b:c", ""}}},
        {"\n", ",", {{""}}},
        {"", ",", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_csv(c.text, c.delimiter), c.rows) << c.text;
}

// Grouping commas, brackets, a currency sign, a percent sign, an exponent and outer blanks are
// accepted around digits. A text without digits, a second point, a leading comma, a date or an
// unfinished exponent is not.
TEST(ManagerInput, NumbersAndTexts) {
    for (const char* yes : {"0", "-12", "1,234.50", "(7.25)", "$1,000", "12%", "1.5e-3", " 42 ", "+.5"})
        EXPECT_TRUE(vexoengine::looks_numeric(yes)) << yes;
    for (const char* no : {"", "-", "abc", "12a", "1.2.3", ",5", "2004-03-15", "1e", "$"})
        EXPECT_FALSE(vexoengine::looks_numeric(no)) << no;
    // The bytes EF BF BD are the replacement character. A valid pair such as C3 A9 is kept, while
    // FF and a C3 with nothing after it are each replaced.
    EXPECT_EQ(vexoengine::valid_utf8("ok \xC3\xA9 \xFF x \xC3"), "ok \xC3\xA9 \xEF\xBF\xBD x \xEF\xBF\xBD");
    EXPECT_EQ(vexoengine::valid_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "overlong form";
    // A tab is written as a character reference because an XML parser would turn a plain one in an
    // attribute into a blank. The byte 01 is not allowed in XML 1.0 at all, so it is replaced.
    EXPECT_EQ(vexoengine::xml_escaped("a&b<c>\"d'e\tf\x01"),
              "a&amp;b&lt;c&gt;&quot;d&apos;e&#9;f\xEF\xBF\xBD");
}

// Keys match in either case, and reptitle wins over header. The startcol lines are joined before
// they are split, so "Amo" and "unt" become "Amount", and the semicolon at the end adds no empty
// label. Of two collen lines the first counts.
TEST(ManagerInput, DefinitionTitleLabelsWidthsAndDelimiter) {
    TempHome dir("", false);
    dir.write("a.rpt",
              "report-start\nheader=Old\nREPTITLE=Sales & more\nstartcol=Region;Amo\nstartcol=unt;Note;\n"
              "csvdelimiter=tab\nreport-end\ncollen=10;8;20;\ncollen=1;1;1;\n");
    vexoengine::TableDefinition def;
    ASSERT_TRUE(vexoengine::read_definition(dir.file("a.rpt"), def));
    EXPECT_EQ(def.title, "Sales & more");
    EXPECT_EQ(def.labels, (std::vector<std::string>{"Region", "Amount", "Note"}));
    EXPECT_EQ(def.widths, (std::vector<int>{10, 8, 20}));
    EXPECT_EQ(def.delimiter, "\t");
    // A crosstab definition names its CSV columns through its axes.
    dir.write("b.ctb", "cross-start\naxis1=region;\naxis3=year\naxis2=Sales;qty;price\ncross-end\n");
    // The same object is read into again, and the labels of the first definition must not remain.
    // The first entry of axis2, "Sales", does not become a column; only qty and price do.
    ASSERT_TRUE(vexoengine::read_definition(dir.file("b.ctb"), def));
    EXPECT_EQ(def.labels, (std::vector<std::string>{"region", "year", "qty", "price"}));
    EXPECT_FALSE(vexoengine::read_definition(dir.file("none.rpt"), def));
}

// A folder with a definition and a CSV file for the manager.
struct Job {
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of declaration.
    TempHome dir{"", false};
    std::string def = dir.file("out.rpt"), csv = dir.file("out.csv"), pdf = dir.file("out.pdf");
    // Passes the six arguments the manager insists on, the output kind last. The result name ends
    // in .pdf for every kind.
    vexotest::RunResult run(int kind) {
        return launch({"-classpath", "/opt/vexo/classes", kManager, "scott", def, csv, dir.path(), pdf,
                       std::to_string(kind)});
    }
};

TEST(ManagerPdf, TitleLabelsAndRowsOnPagesAReaderFinds) {
    Job job;
    job.dir.write("out.rpt", "report-start\nreptitle=Umsätze Ωmega & <Co>\nstartcol=Region;Menge;Notiz\n"
                             "report-end\ncollen=10;8;12;\n");
    std::string csv;
    // Row 2, for example, reads "Süd 2", 14.25 and a quoted text with a comma, so row number,
    // amount and CSV quoting can all be checked from i alone.
    for (int i = 1; i <= 150; ++i)
        csv += "Süd " + std::to_string(i) + "," + std::to_string(i * 7) + ".25,\"grüße, \"\"x\"\"\"\n";
    job.dir.write("out.csv", csv);
    auto run = job.run(7);
    ASSERT_EQ(run.status.code, 0) << run.out;
    EXPECT_NE(run.out.find("150 rows on 3 pages written to " + job.pdf), std::string::npos) << run.out;
    struct stat st{};
    ASSERT_EQ(stat(job.pdf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(enginetest::pdf_pages(job.pdf), 3);

    // Every page: the title, the labels, its rows in order, its number.
    int next_row = 1;
    for (int page = 1; page <= 3; ++page) {
        auto lines = enginetest::squeezed_lines(enginetest::pdf_text(job.pdf, true, page, page));
        // A page needs at least title, labels and page number; the indexing below relies on it.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Umsätze Ωmega & <Co>");
        EXPECT_EQ(lines[1], "Region Menge Notiz");
        EXPECT_EQ(lines.back(), "Page " + std::to_string(page));
        // Starts after the title and labels and stops before the page number. next_row is not
        // reset between pages, so a row lost or repeated at a page break shifts all later ones.
        for (size_t k = 2; k + 1 < lines.size(); ++k, ++next_row)
            EXPECT_EQ(lines[k], "Süd " + std::to_string(next_row) + " " + std::to_string(next_row * 7) +
                                    ".25 grüße, \"x\"");
    }
    EXPECT_EQ(next_row, 151) << "every row once";
}

TEST(ManagerPdf, NumbersEndAtTheColumnsRightEdgeAndLongTextIsCut) {
    Job job;
    job.dir.write("out.rpt", "startcol=N;Text\ncollen=8;6;\n");
    job.dir.write("out.csv", "5,short\n12345.75,a text far longer than its column\n");
    ASSERT_EQ(job.run(4).status.code, 0);
    // Word boxes: the two numbers end at the same x, the cut text ends in "…".
    auto run = vexotest::run_program("/usr/bin/pdftotext", {"-q", "-bbox", job.pdf, "-"});
    // Finds the box of a whole word and returns one of its sides. The ">" in front keeps "5" from
    // matching the end of "12345.75". The search then goes back to the nearest attribute of that
    // name, and 6 skips its four letters, the equals sign and the quote.
    auto edge = [&](const std::string& word, const char* side) {
        size_t at = run.out.find(">" + word + "</word>");
        EXPECT_NE(at, std::string::npos) << word << "\n" << run.out;
        size_t tag = run.out.rfind(std::string(side) + "=\"", at);
        return std::stod(run.out.substr(tag + 6));
    };
    EXPECT_NEAR(edge("5", "xMax"), edge("12345.75", "xMax"), 0.5);
    EXPECT_NEAR(edge("N", "xMax"), edge("5", "xMax"), 0.5) << "a number column's label too";
    EXPECT_NEAR(edge("Text", "xMin"), edge("short", "xMin"), 0.5) << "text stays left";
    EXPECT_LT(edge("5", "xMax"), edge("short", "xMin"));
    std::string text = enginetest::pdf_text(job.pdf);
    EXPECT_NE(text.find("a te"), std::string::npos);
    EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos) << text;
    EXPECT_EQ(text.find("its column"), std::string::npos) << text;
}

// Each step sets up a different failure in the same folder, and none may leave a PDF behind.
TEST(ManagerPdf, FailuresLeaveNoResult) {
    Job job;
    job.dir.write("out.csv", "a\n");
    auto no_def = job.run(7);
    EXPECT_EQ(no_def.status.code, 1);
    EXPECT_EQ(no_def.out, "Error: can't open definition file " + job.def + "\n");
    job.dir.write("out.rpt", "startcol=A\n");
    std::remove(job.csv.c_str());
    auto no_csv = job.run(7);
    EXPECT_EQ(no_csv.status.code, 1);
    EXPECT_EQ(no_csv.out, "Error: can't open csv file " + job.csv + "\n");
    // The CSV is still missing at this point, so this message also shows that the kind is checked
    // before the CSV is opened.
    auto bad_kind = job.run(-1);
    EXPECT_EQ(bad_kind.out, "Error: OutputMgr: output kind -1 is not a number\n");
    EXPECT_FALSE(job.dir.exists("out.pdf"));
}

// The values of an XML document, parsed by python3's XML parser: one line
// per element, "path|attributes|text" with the text JSON-quoted.
std::string parsed(const std::string& path) {
    // Text is printed for leaf elements only, so indentation between elements makes no difference,
    // and sorted attributes keep the lines comparable. A document that is not well formed makes
    // the parser fail, which the status check reports.
    const char* script =
        "import sys, json, xml.etree.ElementTree as E\n"
        "def walk(e, p):\n"
        "    print(p + e.tag + '|' + json.dumps(e.attrib, ensure_ascii=False, sort_keys=True) + '|' +"
        " json.dumps(e.text if len(e) == 0 else None, ensure_ascii=False))\n"
        "    for c in e: walk(c, p + e.tag + '/')\n"
        "walk(E.parse(sys.argv[1]).getroot(), '')\n";
    auto run = vexotest::run_program("/usr/bin/python3", {"-c", script, path});
    EXPECT_EQ(run.status.code, 0) << run.out;
    return run.out;
}

TEST(ManagerXml, RowAndColumnFormsKeepHostileValues) {
    Job job;
    job.dir.write("out.rpt", "reptitle=A & \"B\" <c>\nstartcol=Name;Note\n");
    // &, <, quotes, non-ASCII, a comma and a line end inside a value, a
    // control character and a broken UTF-8 byte.
    job.dir.write("out.csv", "\"O'Brien & <Sons>\",\"say \"\"ja\"\", Grüße Ωmega\"\n"
                             "\"two\nlines\",\"bell\x07 bad\xFF\"\n");
    // Kind 11 groups the values by row and kind 12 by column. Both write out.xml, so the second
    // run replaces the first result, which has to be checked before it.
    ASSERT_EQ(job.run(11).status.code, 0);
    EXPECT_FALSE(job.dir.exists("out.pdf")) << "XML goes to the .xml name";
    EXPECT_EQ(parsed(job.dir.file("out.xml")),
              "report|{\"form\": \"row\", \"title\": \"A & \\\"B\\\" <c>\"}|null\n"
              "report/row|{\"number\": \"1\"}|null\n"
              "report/row/field|{\"name\": \"Name\"}|\"O'Brien & <Sons>\"\n"
              "report/row/field|{\"name\": \"Note\"}|\"say \\\"ja\\\", Grüße Ωmega\"\n"
              "report/row|{\"number\": \"2\"}|null\n"
              "report/row/field|{\"name\": \"Name\"}|\"two\\nlines\"\n"
              "report/row/field|{\"name\": \"Note\"}|\"bell� bad�\"\n");
    ASSERT_EQ(job.run(12).status.code, 0);
    EXPECT_EQ(parsed(job.dir.file("out.xml")),
              "report|{\"form\": \"column\", \"title\": \"A & \\\"B\\\" <c>\"}|null\n"
              "report/column|{\"name\": \"Name\"}|null\n"
              "report/column/value|{\"row\": \"1\"}|\"O'Brien & <Sons>\"\n"
              "report/column/value|{\"row\": \"2\"}|\"two\\nlines\"\n"
              "report/column|{\"name\": \"Note\"}|null\n"
              "report/column/value|{\"row\": \"1\"}|\"say \\\"ja\\\", Grüße Ωmega\"\n"
              "report/column/value|{\"row\": \"2\"}|\"bell� bad�\"\n");
}

TEST(ManagerXml, UnlabelledAndRaggedColumns) {
    Job job;
    job.dir.write("out.rpt", "startcol=A\n");
    job.dir.write("out.csv", "1,2\n3\n4,5,6\n");
    auto run = job.run(11);
    ASSERT_EQ(run.status.code, 0);
    EXPECT_NE(run.out.find("Warning: line 3 has 3 values for 2 columns"), std::string::npos) << run.out;
    std::string xml = job.dir.read("out.xml");
    EXPECT_NE(xml.find("<row number=\"2\"><field name=\"A\">3</field><field name=\"Column 2\"></field></row>"),
              std::string::npos)
        << xml;
}

}  // namespace
