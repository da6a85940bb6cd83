// The cached-data export through the real report server: the CSV file, the
// definition file beside it, the Java report page in each page mode, the
// row caps and the failure paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "list_e2e/list_fixture.h"

namespace listtest {
namespace {

// The early return matters: for blank text find_first_not_of gives npos, and substr with that
// start would throw. Once one other character exists, find_last_not_of must succeed too. For "  ab
// " the bounds are 2 and 3, so two characters are taken.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Equal text wins at once; otherwise both texts must be numbers from start to end, so "1250.5"
// matches "1250.50" but "12x" does not match "12". The empty checks are needed because strtod
// reads nothing from "" and returns 0 with its end pointer on the terminator, which would make an
// empty cell equal to "0".
bool same_value(const std::string& shown, const std::string& expected) {
    if (shown == expected) return true;
    char *e1 = nullptr, *e2 = nullptr;
    double a = std::strtod(shown.c_str(), &e1), b = std::strtod(expected.c_str(), &e2);
    return !shown.empty() && !expected.empty() && *e1 == '\0' && *e2 == '\0' && a == b;
}

// The plain page of the fixture's three-column export named "ex".
std::string plain_page(const std::string& user, long rows) {
    // Callers compare the whole page with EXPECT_EQ, so the order of the parameters, the quoting
    // and the line ends all count. The blank before the first '>' is where the JAVAREPORT_CODE
    // text goes when it is configured, as PageModesEscapeOutsideValues expects.
    return "<HTML>\n<HEADER><TITLE></TITLE></HEADER>\n<BODY><CENTER>\n"
           "<applet codebase=\"/vexorbl/packages/\" >\n"
           "<param name=sparesize value=\"10,10,80,25\">\n"
           "<param name=parnames value=\"chase,ssqltop,ssqlside,normal,color,plain\">\n"
           "<param name=username value=\"" + user + "\">\n"
           "<param name=rowcount value=" + std::to_string(rows) + ">\n"
           "<param name=print_callback value=/cgi-bin/vexocont61>\n"
           "<param name=rowsetname value=\"http://localhost/vexorbl/morvelta/user/" + user + "/html/ex.csv\">\n"
           "<param name=rptfile value=\"http://localhost/vexorbl/morvelta/user/" + user + "/html/ex.rpt\">\n"
           "<param name=vexohome value=\"http://localhost/vexorbl/\">\n"
           "</applet></CENTER></BODY>\n</HTML>\n";
}

// The parameter picks the database, so a TEST_P on this class runs once per kind listed below.
// Tests declared with plain TEST create their own SQLite fixture instead.
class CacheExport : public testing::TestWithParam<Db> {};

INSTANTIATE_TEST_SUITE_P(Databases, CacheExport, testing::Values(Db::sqlite, Db::postgres), db_name);

// Runs two exports in one session. The first is compared with fixed texts, byte for byte; the
// second is parsed back and compared with what the database itself returns, because a number
// column may be written differently by each database.
TEST_P(CacheExport, JavaReportPageWithCsvAndDefinition) {
    ListDb db(GetParam(), "AUDIT_LEVEL=1\n");
    auto server = db.session();
    const std::string query = "select id, label, note from " + db.table() + " order by id";
    std::string reply = server->block({"report-start", "repfile=ex", "startqry=" + query, "out_type=5", "report-end"});
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("ex.html")) << reply;
    // Seven is the number of records, not of text lines: the line end inside record 3 makes the
    // CSV below eight lines long. The same count must turn up as rowcount in the page.
    EXPECT_NE(reply.find(",OBJECTNAME2=ex.html,DB_ROW_ACCESS=7,"), std::string::npos) << reply;
    // Values trimmed; quoted when they hold a comma, a quote or a line end;
    // formula texts are data.
    EXPECT_EQ(db.html("ex.csv"),
              "1,plain,simple\n"
              "2,\"comma, inside\",\"say \"\"hi\"\"\"\n"
              "3,\"line\nbreak\",padded\n"
              "4,na\xC3\xAFve \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC,=SUM(A1:A2)\n"
              "5,,\n"
              "6,<b>bold</b>,a & b\n"
              "7,seven,x\n");
    // The block's lines and the widths: the value widths, or a longer text.
    EXPECT_EQ(db.html("ex.rpt"), "report-start\nrepfile=ex\nstartqry=" + query +
                                     "\nout_type=5\nreport-end\ncollen=11;31;41;\n");
    EXPECT_EQ(db.html("ex.html"), plain_page(db.user(), 7));

    // Style 13 with a number column and labels: the rows read back are the
    // database's rows, trimmed.
    const std::string all = "select id, label, amount, note from " + db.table() + " order by id";
    // No out_type is sent here, so style 13 alone has to select the cached export. The labels hold
    // one entry for each of the four columns, as a shorter list is refused.
    reply = server->block({"report-start", "repfile=ex13", "startqry=" + all, "repstyle=13",
                           "startcol=Number;A much longer label than any value;Amount;Note", "report-end"});
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("ex13.html")) << reply;
    // The expected side is trimmed below but the shown side is not, so a label exported with its
    // padding would fail the comparison.
    Rows shown = parse_csv(db.html("ex13.csv"));
    Rows expected = db.rows(all);
    // The size checks are ASSERTs because they end the test on a mismatch; the loops index both
    // tables with the same r and c and would otherwise read past the shorter one.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t r = 0; r < shown.size(); ++r) {
        ASSERT_EQ(shown[r].size(), expected[r].size()) << r;
        for (size_t c = 0; c < shown[r].size(); ++c)
            EXPECT_TRUE(same_value(shown[r][c], trim(expected[r][c])))
                << "row " << r << " column " << c << ": '" << shown[r][c] << "' vs '" << expected[r][c] << "'";
    }
    std::string def = db.html("ex13.rpt");
    // The label is 34 characters long, more than the 31 that ex.rpt gives for the same column, so
    // the width grows to 34. "Number" has only 6 characters, so the first column keeps its 11.
    EXPECT_NE(def.find("\ncollen=11;34;"), std::string::npos) << "a label longer than the values: " << def;
    server->command("exit");
}

// Each failing run uses the same session as the good one before it, so the test also shows that
// the server goes on taking blocks after an error.
TEST_P(CacheExport, FailuresLeaveEarlierFilesAndAnnounceNothing) {
    ListDb db(GetParam(), "AUDIT_LEVEL=1\n");
    auto server = db.session();
    const std::string query = "select id, label from " + db.table() + " order by id";
    server->block({"report-start", "repfile=keep", "startqry=" + query, "out_type=5", "report-end"});
    const std::string kept = db.html("keep.csv");
    // Without this check an export that wrote nothing would pass the later comparison, as empty
    // text before and after is equal too.
    ASSERT_FALSE(kept.empty());

    // A statement the database refuses: the SQL error page, and the earlier
    // export stays whole.
    std::string reply = server->block(
        {"report-start", "repfile=keep", "startqry=select nosuch from " + db.table(), "out_type=5", "report-end"});
    // What is announced here is the error page in morvelta/tmp, not a page in the user's html
    // directory where the earlier export of the same name lives.
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/morvelta/tmp/keep.html") << reply;
    EXPECT_NE(reply.find("OPID=20,OPNAME=REPORT_ERROR"), std::string::npos) << reply;
    EXPECT_EQ(db.html("keep.csv"), kept);

    // No output name.
    reply = server->block({"report-start", "startqry=" + query, "out_type=5", "report-end"});
    EXPECT_NE(reply.find("Error: VEXO-0371: Internal error: repfile is not send to server\n"), std::string::npos)
        << reply;
    EXPECT_EQ(announced(reply), "") << reply;

    // A page that cannot be created ends the run with its message.
    std::filesystem::create_directories(db.home().file(db.html_rel("blocked.html")));
    // The directory just made has the name of the page to be written. Opening a directory for
    // writing fails even for root, so this works where taking away permissions might not.
    reply = server->block({"report-start", "repfile=blocked", "startqry=" + query, "out_type=5", "report-end"});
    EXPECT_NE(reply.find("Error: VEXO-0781: Can't create html file\n"), std::string::npos) << reply;
    EXPECT_EQ(announced(reply), "") << reply;
    EXPECT_NE(reply.find("OPID=20,OPNAME=REPORT_ERROR"), std::string::npos) << reply;

    // Labels that do not name every column.
    reply = server->block({"report-start", "repfile=lab", "startqry=" + query, "startcol=One", "out_type=5",
                           "report-end"});
    // One label was sent for a query of two columns.
    EXPECT_NE(reply.find("Error: VEXO-0374: Invalid number of columns\n"), std::string::npos) << reply;
    EXPECT_EQ(announced(reply), "") << reply;
    server->command("exit");
}

// The text poppler's pdftotext finds in a PDF, one squeezed line per line.
std::vector<std::string> pdf_lines(const std::string& pdf) {
    // With -layout the cells of a table row stay on one text line, which the callers rely on to
    // rebuild rows. The final "-" sends the text to standard output, where run.out picks it up.
    auto run = vexotest::run_program("/usr/bin/pdftotext", {"-layout", "-q", "-enc", "UTF-8", pdf, "-"});
    // This does not stop the function: after a failed run the caller may get an empty list and has
    // to check the size before it uses front().
    EXPECT_TRUE(run.status.exited && run.status.code == 0) << "pdftotext could not read " << pdf;
    std::vector<std::string> lines;
    std::string line;
    // The added line end flushes a last line that has none. If the output already ends with one,
    // the extra one yields an empty line, which is dropped.
    for (char c : run.out + "\n") {
        if (c == '\n') {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else if (c == ' ' || c == '\t' || c == '\f') {
            // A run of blanks, tabs or form feeds becomes one space, and none is kept at the start
            // of a line: "  7369    SMITH" becomes "7369 SMITH". The caller can then split on
            // single spaces.
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    return lines;
}

// The fields of an XML document, read by python3's XML parser: per field
// or value element its text, JSON-quoted, one line each.
std::vector<std::string> xml_values(const std::string& path) {
    // JSON quoting turns a line end inside a value into the two characters \n, so one printed line
    // is one value. An element without text has None as its text, which "or ''" turns into an
    // empty string. iter() walks in document order, so the order of the values can be checked too.
    const char* script =
        "import sys, json, xml.etree.ElementTree as E\n"
        "for e in E.parse(sys.argv[1]).getroot().iter():\n"
        "    if e.tag in ('field', 'value'): print(json.dumps(e.text or '', ensure_ascii=False))\n";
    auto run = vexotest::run_program("/usr/bin/python3", {"-c", script, path});
    EXPECT_EQ(run.status.code, 0) << run.out;
    std::vector<std::string> values;
    size_t start = 0;
    // Each print ends with a line end, so the loop stops after the last value and adds no empty
    // one.
    for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        values.push_back(run.out.substr(start, end - start));
    return values;
}

// Must give the same text as json.dumps in xml_values. It covers quotes, backslashes and line
// ends: say "hi" becomes "say \"hi\"". json.dumps also escapes tabs and other control characters,
// so test data holding those would need more cases here.
std::string json_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// JAVAPATH names the program that the server starts as output manager; FailedManagerIsReported
// puts its own scripts in the same setting.
std::string engine_config() { return "JAVAPATH=" + vexotest::program_path("vexoengine") + "\n"; }

TEST_P(CacheExport, OutputManagerWritesPdfAndXml) {
    ListDb db(GetParam(), engine_config());
    auto server = db.session();

    // PDF for output kind 4 and report style 10: the rows a PDF reader finds
    // are the database's rows.
    const std::string staff = db.table() + "_staff";
    // The names and numbers contain no blanks, because the PDF text is split into fields at spaces
    // and a value such as "VAN DYK" would count as two.
    db.exec("CREATE TABLE " + staff + " (empno INTEGER, ename VARCHAR(10), sal NUMERIC(7,2));\n"
            "INSERT INTO " + staff + " VALUES (7369, 'SMITH', 800);\n"
            "INSERT INTO " + staff + " VALUES (7499, 'ALLEN', 1600);\n"
            "INSERT INTO " + staff + " VALUES (7521, 'WARD', 1250.5);\n");
    const std::string numbers = "select empno, ename, sal from " + staff + " order by empno";
    Rows expected = db.rows(numbers);
    for (const char* kind : {"out_type=4", "repstyle=10"}) {
        SCOPED_TRACE(kind);
        std::string reply = server->block({"report-start", "repfile=pdf", "startqry=" + numbers,
                                           "startcol=No;Name;Salary", kind, "report-end"});
        EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("pdf.pdf")) << reply;
        EXPECT_NE(db.html("pdf.rpt").find("\ncollen=11;11;12;\n"), std::string::npos) << db.html("pdf.rpt");
        std::vector<std::string> lines = pdf_lines(db.home().file(db.html_rel("pdf.pdf")));
        // Needs the heading and at least one row. It also guards front(), which is undefined on an
        // empty list.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "No Name Salary");
        Rows shown;
        for (size_t i = 1; i < lines.size(); ++i) {
            // Page number lines are not data and would upset the row count.
            if (lines[i].rfind("Page ", 0) == 0) continue;
            std::vector<std::string> fields;
            size_t from = 0;
            // Cuts at each space; the last field has no space after it and is added after the
            // loop. For "7369 SMITH 800" from moves through 0, 5 and 11, and the loop leaves "800"
            // over.
            for (size_t sp; (sp = lines[i].find(' ', from)) != std::string::npos; from = sp + 1)
                fields.push_back(lines[i].substr(from, sp - from));
            fields.push_back(lines[i].substr(from));
            shown.push_back(fields);
        }
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t r = 0; r < shown.size(); ++r) {
            // lines[0] is the heading, so row r normally stands in lines[r + 1].
            ASSERT_EQ(shown[r].size(), expected[r].size()) << lines[r + 1];
            for (size_t c = 0; c < shown[r].size(); ++c)
                EXPECT_TRUE(same_value(shown[r][c], expected[r][c])) << shown[r][c] << " vs " << expected[r][c];
        }
    }
    // The table can go only now, since db.rows and both report runs read it.
    db.exec("DROP TABLE " + staff + ";");

    // XML for output kinds 11 (by row) and 12 (by column): the values parsed
    // back are the database's, hostile ones included.
    const std::string texts = "select id, label, note from " + db.table() + " order by id";
    Rows rows = db.rows(texts);
    for (int kind : {11, 12}) {
        SCOPED_TRACE(kind);
        std::string reply = server->block({"report-start", "repfile=xml", "startqry=" + texts,
                                           "startcol=No;Label;Note", "out_type=" + std::to_string(kind),
                                           "report-end"});
        EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("xml.xml")) << reply;
        std::vector<std::string> want;
        // The lists are compared in order. Kind 11 goes along the rows: 1, plain, simple, 2 and so
        // on. Kind 12 goes down the columns: the ids 1 to 7, then the labels, then the notes. The
        // values are trimmed first because the export trims them.
        if (kind == 11) {
            for (const auto& row : rows)
                for (const auto& v : row) want.push_back(json_quoted(trim(v)));
        } else {
            for (size_t c = 0; c < rows.front().size(); ++c)
                for (const auto& row : rows) want.push_back(json_quoted(trim(row[c])));
        }
        EXPECT_EQ(xml_values(db.home().file(db.html_rel("xml.xml"))), want);
    }

    // No rows: the output manager is not started.
    struct NoRow {
        int kind;
        const char* message;
    } no_rows[] = {
        {4, "Error: VEXO-1801: Query returns no row, can't generate pdf\n"},
        {11, "Error: VEXO-1802: Query returns no row, can't generate xml\n"},
        {12, "Error: VEXO-1801: Query returns no row, can't generate pdf\n"},
    };
    for (const NoRow& c : no_rows) {
        // "limit 0" follows the order by clause, so the statement is valid and succeeds with an
        // empty result; this is the no-row path, not the SQL error path.
        std::string reply = server->block({"report-start", "repfile=none", "startqry=" + texts + " limit 0",
                                           "out_type=" + std::to_string(c.kind), "report-end"});
        EXPECT_NE(reply.find(c.message), std::string::npos) << reply;
        EXPECT_EQ(announced(reply), "") << reply;
        EXPECT_EQ(db.html("none.csv"), "");
    }
    server->command("exit");
}

// An output manager that fails, now or after an earlier good run of the same
// name, never gets its result announced.
TEST(CacheExportManager, FailedManagerIsReported) {
    // One good run comes first, so that fm.pdf already exists when the failing managers run under
    // the same name. The old file must not pass for their result.
    ListDb db(Db::sqlite, engine_config());
    const std::string query = "select id, label from " + db.table() + " order by id";
    const std::vector<std::string> block = {"report-start", "repfile=fm", "startqry=" + query, "out_type=4",
                                            "report-end"};
    {
        // The block closes this session before the configuration is rewritten; each case below
        // opens a new one after writing its own.
        auto server = db.session();
        EXPECT_EQ(announced(server->block(block)), "http://localhost/vexorbl/" + db.html_rel("fm.pdf"));
        server->command("exit");
    }
    // The first script explains itself and exits with 1, and its error line must reach the reply.
    // The second exits with 0 and writes nothing, so a good exit status alone must not count as
    // success.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"#!/bin/sh\necho 'OutputMgr: starting'\necho 'Error: OutputMgr: no licence for this host'\nexit 1\n",
         "Error: OutputMgr: no licence for this host\n"},
        {"#!/bin/sh\nexit 0\n", "Error: The output manager did not write fm.pdf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        db.home().write("bin/fakejava", c.script);
        // The server has to execute the script, so the mode is set before the session starts. If
        // chmod fails, the case would test a program that cannot start instead of one that fails.
        ASSERT_EQ(chmod(db.home().file("bin/fakejava").c_str(), 0755), 0);
        // Replaces the whole file, so the default settings are written again with the new JAVAPATH
        // after them.
        db.home().write("morvelta/admin/orbelsql.cfg",
                        vexotest::TempHome::default_config() + "JAVAPATH=" + db.home().file("bin/fakejava") + "\n");
        auto server = db.session();
        std::string reply = server->block(block);
        EXPECT_NE(reply.find(c.message), std::string::npos) << reply;
        EXPECT_EQ(announced(reply), "") << reply;
        server->command("exit");
    }
}

TEST(CacheExportLimits, UserRowCapAndRowLimit) {
    ListDb db(Db::sqlite);
    auto server = db.session();
    const std::string query = "select id from " + db.table() + " order by id";
    // The smaller bound wins: cap 2 with limit 5 gives 2 rows. A cap of 0 means no cap, leaving
    // limit 3 or all 7 rows, and a cap of 10 above the 7 rows changes nothing.
    struct Case {
        const char* cap;
        const char* limit;
        const char* csv;
    } cases[] = {
        {"user_max_rows=2", "row_num=5", "1\n2\n"},
        {"user_max_rows=0", "row_num=3", "1\n2\n3\n"},
        {"user_max_rows=0", "", "1\n2\n3\n4\n5\n6\n7\n"},
        {"user_max_rows=10", "", "1\n2\n3\n4\n5\n6\n7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cap) + " " + c.limit);
        // The cap is sent before report-start, while the row limit goes inside the block. An empty
        // limit is left out altogether rather than sent as an empty line.
        std::vector<std::string> lines = {c.cap, "report-start", "repfile=cap", "startqry=" + query, "out_type=5"};
        if (*c.limit) lines.push_back(c.limit);
        lines.push_back("report-end");
        std::string reply = server->block(lines);
        EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("cap.html")) << reply;
        EXPECT_EQ(db.html("cap.csv"), c.csv);
    }
    server->command("exit");
}

// The page of each page mode; values from outside are escaped for their
// attribute and, on wrapped lines, for the script string.
TEST(CacheExportPage, PageModesEscapeOutsideValues) {
    // Holds what could break out of each place it is written to: the quote and bracket would end
    // the writeln call, the blank would end an unquoted attribute value, and the rest is markup
    // and double quotes.
    const std::string hostile = "x');alert(1);//<b> \"q\"";
    // In plain mode ' becomes &#39; and a blank becomes &#32;, as the attribute has no quotes
    // around it. In script mode each & of that result is written as \x26, so &#39; turns into
    // \x26#39;. The script string yields the & again when it runs, and the attribute escaping is
    // back in place.
    struct Case {
        const char* config;
        const char* prefix;
        const char* suffix;
        const char* printing_only;  // as written into the page
        bool script;
    } cases[] = {
        // Script mode: the page has no script, so its lines are plain.
        {"", "", "", "x&#39;);alert(1);//&lt;b&gt;&#32;&quot;q&quot;", false},
        {"RPT_COMPATIBILITY=6\n", "", "", "x&#39;);alert(1);//&lt;b&gt;&#32;&quot;q&quot;", false},
        // The page follows SIGN_APPLET_PRINTING, not SIGN_APPLET.
        {"SIGN_APPLET=y\n", "", "", "x&#39;);alert(1);//&lt;b&gt;&#32;&quot;q&quot;", false},
        {"SIGN_APPLET_PRINTING=y\n", "doc.writeln('", "');",
         "x\\x26#39;);alert(1);//\\x26lt;b\\x26gt;\\x26#32;\\x26quot;q\\x26quot;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // The setting's value itself contains "=": everything after the first one is put into the
        // applet tag.
        ListDb db(Db::sqlite, std::string(c.config) + "JAVAREPORT_CODE=code=vexorbl.Print.class width=700\n");
        auto server = db.session();
        std::string reply = server->block({"report-start", "repfile=pm", "startqry=select id from " + db.table(),
                                           "printing_only=" + hostile, "out_type=5", "report-end"});
        EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("pm.html")) << reply;
        std::string page = db.html("pm.html");
        // Builds a line as the page mode writes it, bare or inside a doc.writeln call, so that one
        // list of parameters serves every case.
        auto line = [&](const std::string& tag) { return std::string(c.prefix) + tag + c.suffix + "\n"; };
        // Searched for as one piece, so the order is checked and nothing may stand in between.
        // printing_only comes right after print_callback; plain_page lacks it because its run
        // never sends the setting.
        std::string params =
            line("<param name=sparesize value=\"10,10,80,25\">") +
            line("<param name=parnames value=\"chase,ssqltop,ssqlside,normal,color,plain\">") +
            line("<param name=username value=\"scott\">") + line("<param name=rowcount value=7>") +
            line("<param name=print_callback value=/cgi-bin/vexocont61>") +
            line(std::string("<param name=printing_only value=") + c.printing_only + ">") +
            line("<param name=rowsetname value=\"http://localhost/vexorbl/morvelta/user/scott/html/pm.csv\">") +
            line("<param name=rptfile value=\"http://localhost/vexorbl/morvelta/user/scott/html/pm.rpt\">") +
            line("<param name=vexohome value=\"http://localhost/vexorbl/\">");
        EXPECT_NE(page.find(params), std::string::npos) << page;
        EXPECT_NE(page.find(line("<applet codebase=\"/vexorbl/packages/\" code=vexorbl.Print.class width=700>")),
                  std::string::npos)
            << page;
        EXPECT_EQ(page.find("alert(1);//<b>"), std::string::npos) << "never as markup or script";
        // With a script, the parameters must be the entire body of writeParams and the page has no
        // static closing applet tag. Without one, they stand directly in the page and the closing
        // tags follow at once.
        if (c.script) {
            EXPECT_NE(page.find("var urlScript = urlProtocol + \"//\" + urlServer + \"/vexorbl/print-pa.js\";\n"),
                      std::string::npos);
            EXPECT_NE(page.find("function writeParams(doc)\n{\n" + params + "}\n// -->\n</SCRIPT>\n"),
                      std::string::npos)
                << page;
            EXPECT_EQ(page.find("</applet></CENTER>"), std::string::npos);
        } else {
            EXPECT_EQ(page.find("<SCRIPT"), std::string::npos) << page;
            EXPECT_NE(page.find(params + "</applet></CENTER></BODY>\n</HTML>\n"), std::string::npos) << page;
        }
        server->command("exit");
    }
}

// A run from a saved definition names that definition on the page and adds
// the widths to it once.
TEST(CacheExportPage, SavedDefinitionGetsItsWidthsOnce) {
    ListDb db(Db::sqlite);
    const std::string body =
        "report-start\nstartqry=select id, label from " + db.table() + " order by id\nrepstyle=13\nreport-end\n";
    // The widths 1 and 2 differ on purpose from the 11 and 31 that this query gives, so adding or
    // rewriting the line would show in the final comparison.
    db.home().write("morvelta/user/scott/rpt/with.rpt", body + "collen=1;2;\n");
    db.home().write("morvelta/user/scott/rpt/without.rpt", body);
    for (const char* name : {"with", "without"}) {
        SCOPED_TRACE(name);
        auto run = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                         {db.home().path(), "scott/tiger", std::string(name) + ".rpt", "bx", "2"});
        EXPECT_NE(run.out.find("htmlfile=http://localhost/vexorbl/morvelta/tmp/bx.html"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("Schedule job ran successfully"), std::string::npos) << run.out;
        // The page must point to the saved definition in the rpt directory, not to one named after
        // the output, bx.
        EXPECT_NE(db.home().read("morvelta/tmp/bx.html").find(
                      "<param name=rptfile value=\"http://localhost/vexorbl/morvelta/user/scott/rpt/" +
                      std::string(name) + ".rpt\">"),
                  std::string::npos);
        // "1,plain" and its line end are exactly 8 characters, so this checks the first record
        // only.
        EXPECT_EQ(db.home().read("morvelta/tmp/bx.csv").substr(0, 8), "1,plain\n");
    }
    // Read after both runs: the file that had a collen line is unchanged, and the other has gained
    // one line after report-end.
    EXPECT_EQ(db.home().read("morvelta/user/scott/rpt/with.rpt"), body + "collen=1;2;\n");
    EXPECT_EQ(db.home().read("morvelta/user/scott/rpt/without.rpt"), body + "collen=11;31;\n");
}

}  // namespace
}  // namespace listtest
