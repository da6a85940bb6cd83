/*
 * Drives the CSV writer and its link and path helpers through a RunContext and compares the exact
 * bytes or paths that come out. The file tests go through CsvRun, which sets up a scratch folder
 * and then calls open, header, rows and close in that order, with the context carrying the stream,
 * the delimiter and the error state from one call to the next. The helper tests need no scratch
 * folder: they fill a bare context or capture output in memory. Contexts are local to a test or to
 * one table row, so settings do not leak from one test to another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "core/run_context.h"
#include "render/csv_writer.h"
#include "render/delivery.h"
#include "render/output_links.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

// A run of user "ann" writing output "sales" under a scratch document root.
struct CsvRun {
    // Declared before ctx, so it is destroyed after it: a stream still held by the context goes
    // away before the scratch folder object does.
    ScratchDir dir;
    RunContext ctx;
    explicit CsvRun(int out_type = 1) {
        ctx.home = dir.path();
        ctx.dochome = dir.path();
        ctx.user = "ann";
        ctx.output_name = "sales";
        ctx.cgipath = "/cgi-bin";
        ctx.out_type = out_type;
        // Made up front so that open finds its folder in place. The test of folder creation
        // removes this tree again before it opens.
        fs::create_directories(dir.path() + "/morvelta/user/ann/html");
    }
    // The extension follows the output kind: kind 8 is read back from sales.csv_null, the other
    // kinds written here from sales.csv.
    std::string csv_path(const char* ext = "csv") {
        return dir.path() + "/morvelta/user/ann/html/sales." + ext;
    }
    // Opens, writes the header and the rows, closes; returns the file.
    std::string write(const std::vector<std::vector<std::string>>& rows,
                      const char* ext = "csv") {
        // EXPECT is used instead of ASSERT because ASSERT returns without a value, which does not
        // compile in a function returning a string.
        EXPECT_EQ(open_csvfile(&ctx), 0);
        csv_header(&ctx, {"NAME", "CITY"}, 2);
        // The column count comes from the row itself, so a row may be wider or narrower than the
        // two-column header.
        for (const auto& row : rows) write_csv_row(&ctx, row, static_cast<int>(row.size()));
        EXPECT_EQ(close_csvfile(&ctx), 0);
        return read_file(csv_path(ext));
    }
};

TEST(CsvWriter, QuotingRules) {
    struct Case {
        const char* name;
        std::string delimiter;
        int double_quote;
        std::vector<std::string> row;
        std::string line;
    };
    // A field is quoted when it holds the delimiter, a quote, CR or LF, and quotes inside it are
    // doubled: x"y becomes "x""y". With ";" as the delimiter, b,c stays bare. With "||" a lone "|"
    // does not count, so a|b stays bare while c||d is quoted. A leading "=" is written as it is;
    // that field is quoted because of its inner quotes.
    const Case cases[] = {
        {"delimiter quote", ",", 0, {"a", "b,c", "x\"y"}, "a,\"b,c\",\"x\"\"y\"\n"},
        {"quote all", ",", 1, {"a", "b,c", "x\"y"}, "\"a\",\"b,c\",\"x\"\"y\"\n"},
        {"line feed", ",", 0, {"two\nlines", "z"}, "\"two\nlines\",z\n"},
        {"carriage return", ",", 0, {"cr\ronly", "z"}, "\"cr\ronly\",z\n"},
        {"other delimiter", ";", 0, {"b,c", "d;e"}, "b,c;\"d;e\"\n"},
        {"tab", "\t", 0, {"a b", "tab\there"}, "a b\t\"tab\there\"\n"},
        {"hostile", ",", 0, {"\",\"injected\n", "=HYPERLINK(\"x\")"},
         "\"\"\",\"\"injected\n\",\"=HYPERLINK(\"\"x\"\")\"\n"},
        {"empty fields", ",", 0, {"", "", ""}, ",,\n"},
        {"two-byte delimiter", "||", 0, {"a|b", "c||d", "e"}, "a|b||\"c||d\"||e\n"},
    };
    for (const Case& c : cases) {
        // A new run for each case, since close resets the delimiter and the file is read back
        // whole.
        CsvRun run(3);
        run.ctx.csv_delimiter = c.delimiter;
        run.ctx.double_quote_csv = c.double_quote;
        // Without the header the file holds just the one row, so it can be compared with the
        // expected line directly.
        run.ctx.csv_header_on = 0;
        EXPECT_EQ(run.write({c.row}), c.line) << c.name;
        EXPECT_EQ(run.ctx.csv_delimiter, ",") << c.name;  // back to "," for the next run
    }
}

TEST(CsvWriter, HeaderLineByOutputKind) {
    struct Case {
        int out_type;
        const char* ext;
        std::string file;
    };
    const Case cases[] = {
        {1, "csv", "NAME,CITY\nann,Oslo\n"},
        {3, "csv", "NAME,CITY\nann,Oslo\n"},
        {7, "csv", "ann,Oslo\n"},  // rows but no header line
        {8, "csv_null", "NAME,CITY\nann,Oslo\n"},
    };
    for (const Case& c : cases) {
        CsvRun run(c.out_type);
        EXPECT_EQ(run.write({{"ann", "Oslo"}}, c.ext), c.file) << c.out_type;
    }
    CsvRun off(1);
    // Kind 1 writes a header in the table above, so its absence here comes from this switch alone.
    off.ctx.csv_header_on = 0;
    EXPECT_EQ(off.write({{"ann", "Oslo"}}), "ann,Oslo\n");
}

TEST(CsvWriter, ColumnsOneByOne) {
    CsvRun run(1);
    ASSERT_EQ(open_csvfile(&run.ctx), 0);
    // Two rows of three, picked by row * 3 + col: row 1, column 1 is fields[4], the empty string,
    // which gives the two adjacent commas in "4,,6".
    const char* fields[] = {"1", "a,b", "3", "4", "", "6"};
    // Columns count from 0 and the total is passed with each call, which is how the writer knows
    // to put a comma between fields and a line feed after column 2. csv_header is not called, so
    // no header line is expected.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) write_csv_col(&run.ctx, fields[row * 3 + col], col, 3);
    ASSERT_EQ(close_csvfile(&run.ctx), 0);
    EXPECT_EQ(read_file(run.csv_path()), "1,\"a,b\",3\n4,,6\n");
}

TEST(CsvWriter, NothingWrittenOutsideItsKindsOrInsideCompound) {
    CsvRun html(0);
    EXPECT_EQ(open_csvfile(&html.ctx), 0);
    // Open reports success for kind 0 but leaves the stream empty, so a return of 0 does not by
    // itself mean that a file is open.
    EXPECT_FALSE(html.ctx.csv_file);

    CsvRun xls(1);
    xls.ctx.office97 = 1;
    EXPECT_EQ(open_csvfile(&xls.ctx), 0);
    // With office97 set, open switches the run from kind 1 to kind 0 in the context itself, so
    // code that reads out_type after open sees the changed value.
    EXPECT_EQ(xls.ctx.out_type, 0);
    EXPECT_FALSE(fs::exists(xls.csv_path()));

    CsvRun compound(1);
    compound.ctx.in_compound = 1;
    // The checks inside write still expect open and close to return 0 here; being in a compound
    // drops the text without raising an error.
    EXPECT_EQ(compound.write({{"x", "y"}}), "");
}

TEST(CsvWriter, OpenCreatesTheFoldersOnceThenFails) {
    // The working directory is saved and put back at the end, so a change made during these runs
    // does not carry over into later tests.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    {
        CsvRun run(1);
        // Takes away the folders the constructor made, so the open below succeeds only if it
        // creates the whole path itself.
        fs::remove_all(run.dir.path() + "/morvelta");
        ASSERT_EQ(open_csvfile(&run.ctx), 0);
        EXPECT_EQ(run.ctx.error_flag, 0);
        ASSERT_EQ(close_csvfile(&run.ctx), 0);
        EXPECT_TRUE(fs::exists(run.csv_path()));
    }
    {
        CsvRun run(1);
        // /dev/null is not a directory, so no folder can be created beneath it, whatever rights
        // the test runs with.
        run.ctx.home = "/dev/null";
        run.ctx.dochome = "/dev/null";
        EXPECT_EQ(open_csvfile(&run.ctx), -1);
        EXPECT_EQ(run.ctx.error_flag, 1);
        EXPECT_EQ(run.ctx.error_text, "Error: VEXO-0738: Can't open chart html file\n");
    }
    {
        CsvRun run(1);  // a name that would leave the user's folder
        run.ctx.output_name = "../../escape";
        EXPECT_EQ(open_csvfile(&run.ctx), -1);
        EXPECT_FALSE(fs::exists(run.dir.path() + "/morvelta/escape.csv"));
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(CsvWriter, FailedWriteIsReportedAtClose) {
    RunContext ctx;
    ctx.out_type = 1;
    // On Linux /dev/full can be opened but fails writes with "no space left". Placing the stream
    // in the context directly skips open_csvfile, so no home, user or output name is needed.
    ctx.csv_file = OutputStream::open("/dev/full", "w");
    ASSERT_TRUE(ctx.csv_file);
    write_csv_row(&ctx, {"some", "row"}, 2);
    // Close is where the failure surfaces: it returns -1 and sets error_flag, and it still
    // releases the stream, as the last check shows.
    EXPECT_EQ(close_csvfile(&ctx), -1);
    EXPECT_EQ(ctx.error_flag, 1);
    EXPECT_FALSE(ctx.csv_file);
}

TEST(CsvWriter, FieldWriterAndQuoteHelpers) {
    Capture cap;
    // A null field gives -1 and writes nothing; the captured text begins with the output of the
    // next call.
    EXPECT_EQ(csv_Delimiter_Out_File(cap.get(), "", ",", nullptr, false), -1);
    // The second argument is written ahead of the field and is part of the returned count: ";" is
    // 1 byte and "a;b" in its quotes is 5, so 6.
    EXPECT_EQ(csv_Delimiter_Out_File(cap.get(), ";", ";", "a;b", false), 6);
    // The field is copied as plain text and not used as a format, so %s comes out unchanged: 1 for
    // "|" and 4 for the quoted field.
    EXPECT_EQ(csv_Delimiter_Out_File(cap.get(), "|", "|", "%s", true), 5);
    EXPECT_EQ(csv_Delimiter_Out_File(cap.get(), ",", ",", "q\"\"", false), 8);  // every quote counted twice
    EXPECT_EQ(cap.text(), ";\"a;b\"|\"%s\",\"q\"\"\"\"\"");

    struct Delimit {
        std::string text, pattern, insert, out;
    };
    // The insert goes in front of each match of the pattern, which may be longer than one
    // character: abab with "ab" and "-" gives -ab-ab.
    const Delimit delimits[] = {
        {"x\"y\"", "\"", "\"", "x\"\"y\"\""},
        {"it's", "'", "'", "it''s"},
        {"none", "'", "'", "none"},
        {"", "'", "'", ""},
        {"abab", "ab", "-", "-ab-ab"},
    };
    for (const Delimit& d : delimits) {
        std::string out;
        EXPECT_EQ(delimitSpecialChar(d.text, out, d.pattern, d.insert), d.out) << d.text;
    }

    struct Undelimit {
        std::string text, out;
    };
    // The outer quotes are removed only as a pair, and a doubled quote inside them becomes one.
    // 'open has no closing quote and a lone ' cannot serve as both ends, so both stay as they are,
    // still with a return of 0.
    const Undelimit undelimits[] = {
        {"'it''s'", "it's"},
        {"'plain'", "plain"},
        {"plain", "plain"},
        {"'open", "'open"},
        {"''", ""},
        {"'", "'"},
    };
    for (const Undelimit& u : undelimits) {
        std::string out;
        EXPECT_EQ(undelimite(u.text.c_str(), out, "'", '\''), 0);
        EXPECT_EQ(out, u.out) << u.text;
    }
    std::string out;
    EXPECT_EQ(undelimite(nullptr, out, "'", '\''), -1);
}

TEST(CsvWriter, FilePaths) {
    struct Case {
        int tmp, command, origin, ntiers;
        std::string path;
    };
    // dochome and home differ so that the expected /d shows which one is used. The tmp flag wins
    // over the command and adds no folder for ntiers. Command 81, or origin 86 when the command is
    // 0, selects crosstab; command 8 selects html. Outside tmp, ntiers 1 adds a folder named after
    // the output.
    const Case cases[] = {
        {1, 81, 0, 1, "/d/morvelta/tmp/sales.csv"},
        {0, 81, 0, 1, "/d/morvelta/user/ann/crosstab/sales/sales.csv"},
        {0, 0, 86, 0, "/d/morvelta/user/ann/crosstab/sales.csv"},
        {0, 8, 0, 1, "/d/morvelta/user/ann/html/sales/sales.csv"},
        {0, 8, 0, 0, "/d/morvelta/user/ann/html/sales.csv"},
    };
    for (const Case& c : cases) {
        RunContext ctx;
        ctx.dochome = "/d";
        ctx.home = "/h";
        ctx.user = "ann";
        ctx.output_name = "sales";
        ctx.tmp_output = c.tmp;
        ctx.command_code = c.command;
        ctx.origin_command_code = c.origin;
        ctx.ntiers = c.ntiers;
        std::string path;
        EXPECT_EQ(getCSVRPTFileName(&ctx, path, "csv"), c.path);
    }
}

TEST(CsvWriter, SpreadsheetLink) {
    RunContext ctx;
    ctx.dochome = "/d";
    ctx.user = "ann";
    ctx.output_name = "sales";
    ctx.cgipath = "/cgi-bin";
    ctx.out_type = 2;
    // A marker value: it must be overwritten by the calls that build a link and must survive the
    // one that does not.
    std::string link = "unchanged";
    EXPECT_EQ(build_xls_path(&ctx, "sales__3.htm", link),
              "/cgi-bin/vexoxls61?" + path_cookie(&ctx, "/d/morvelta/user/ann/html/sales__3.htm"));

    ctx.out_type = 3;  // a single page links its spreadsheet-named copy
    ctx.multipage = 0;
    ctx.xls_path = "/d/morvelta/user/ann/html/sales.xls";
    EXPECT_EQ(build_xls_path(&ctx, "sales.html", link),
              "/cgi-bin/vexoxls61?" + path_cookie(&ctx, ctx.xls_path));

    ctx.repstyle = 1;
    // Set again because the calls above replaced it; otherwise the old link would be compared
    // instead of the marker.
    link = "unchanged";
    EXPECT_EQ(build_xls_path(&ctx, "sales.html", link), "unchanged");
}

TEST(CsvWriter, LinkRow) {
    RunContext ctx;
    ctx.dochome = "/d";
    ctx.user = "ann";
    ctx.output_name = "sales";
    ctx.cgipath = "/cgi-bin";
    // Builds the expected cell with the same link functions the writer's library offers, so this
    // test pins the choice, order and markup of cells, not the link text. The ".csv" is added
    // after getAssignedCGIScript has worked on the link.
    auto cell = [&](const std::string& format_link, const std::string& label, bool add_csv) {
        std::string link = format_link, handler;
        getAssignedCGIScript(&ctx, link, &handler);
        return "<!--SKIP--><TH ALIGN=LEFT><A HREF=\"" + link + (add_csv ? ".csv" : "") +
               "\" TARGET=\"_blank\" " + handler + ">" + label + "</a></TH>\n";
    };
    // These helpers hold ctx by reference and so use the out_type and repstyle in force at the
    // time of the call; set those before building an expected row.
    auto href = [&](const std::string& file) {
        std::string link;
        build_href_path(&ctx, file, link);
        return link;
    };
    auto xls = [&](const std::string& file) {
        std::string link;
        build_xls_path(&ctx, file, link);
        return link + "&text=1";
    };
    auto row = [&](int page, int level, int level_page, std::string_view name) {
        Capture cap;
        EXPECT_EQ(csv_xls_link(&ctx, cap.get(), page, level, level_page, name), 0);
        return cap.text();
    };

    ctx.out_type = 2;
    // Page 3 links sales__3.htm while page 0 links sales.html. The CSV link further down stays
    // sales.csv even for page 2.
    EXPECT_EQ(row(3, 0, 0, ""), "<TABLE><TR>\n" + cell(xls("sales__3.htm"), "Excel 97 Output", false) +
                                    "</TABLE><BR>\n");
    EXPECT_EQ(row(0, 0, 0, ""), "<TABLE><TR>\n" + cell(xls("sales.html"), "Excel 97 Output", false) +
                                    "</TABLE><BR>\n");
    ctx.out_type = 7;
    EXPECT_EQ(row(0, 0, 0, ""), "<TABLE><TR>\n" + cell(xls("sales.html"), "Excel 97 Output", false) +
                                    cell(href("sales.pdf"), "PDF Output", false) + "</TABLE><BR>\n");
    ctx.out_type = 1;
    EXPECT_EQ(row(2, 0, 0, ""), "<TABLE><TR>\n" + cell(href("sales.csv"), "CSV Output", false) +
                                    "</TABLE><BR>\n");
    ctx.out_type = 3;
    EXPECT_EQ(row(0, 0, 0, ""), "<TABLE><TR>\n" + cell(href("sales.csv"), "CSV Output", false) +
                                    cell(xls("sales.html"), "Excel 97 Output", false) + "</TABLE><BR>\n");
    // drill chart level pages: the CSV link of the page's own data
    ctx.repstyle = 6;
    // The folder is dropped from the page name and .htm is replaced by .csv for the data link,
    // while the spreadsheet link keeps the .htm name.
    EXPECT_EQ(row(0, 2, 1, "/d/x/sales_2_abc.htm"),
              "<TABLE><TR>\n" + cell(href("sales_2_abc.csv"), "CSV Output", true) +
                  cell(xls("sales_2_abc.htm"), "Excel 97 Output", false) + "</TABLE><BR>\n");
    EXPECT_EQ(row(0, 0, 0, ""), "<TABLE><TR>\n</TABLE><BR>\n");  // a row without cells
    EXPECT_EQ(row(0, 2, 1, ""), "");                             // no page name: nothing
    ctx.out_type = 1;
    EXPECT_EQ(row(0, 2, 1, "/d/x/p.htm"), "");                   // no CSV cell: nothing
    ctx.repstyle = 0;
    ctx.in_frame = 1;
    // Kind 1 produced a CSV cell earlier, so the empty result here is due to in_frame.
    EXPECT_EQ(row(0, 0, 0, ""), "");
    ctx.in_frame = 0;
    ctx.out_type = 5;
    EXPECT_EQ(row(0, 0, 0, ""), "");
}

}  // namespace
