// Output kind 7 through the real report server and the real engine
// launcher: the HTML report, and beside its CSV copy a PDF whose rows a PDF
// reader gives back as the database computed them.
#include "engine_support.h"

#include <unistd.h>

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

// The tests below pass this one line to TempHome, so the launcher that turns a CSV copy into a PDF
// is found under JAVAPATH in each of them.
std::string engine_config() { return "JAVAPATH=" + enginetest::launcher() + "\n"; }

// Takes off line ends at the tail and nothing else; spaces stay, because they part the columns in
// the expected rows. Emptiness is tested before back(), so an empty or all-newline text is fine.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Splits at '\n' without keeping it. Empty lines in the middle are kept, but a final newline adds
// no empty entry: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands one past the
        // size and the loop ends.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The data lines of every page of `pdf`: the title, label and page-number
// lines are checked on each page and left out.
std::vector<std::string> pdf_rows(const std::string& pdf, const std::string& title, const std::string& labels) {
    std::vector<std::string> rows;
    int pages = enginetest::pdf_pages(pdf);
    EXPECT_GT(pages, 0) << pdf;
    for (int page = 1; page <= pages; ++page) {
        auto lines = enginetest::squeezed_lines(enginetest::pdf_text(pdf, true, page, page));
        // Title, labels and page number need three lines. With fewer, the range begin() + 2 to
        // end() - 1 below would be invalid, so reading stops and the rows collected so far are
        // returned.
        if (lines.size() < 3) {
            ADD_FAILURE() << "page " << page << " is short";
            break;
        }
        EXPECT_EQ(lines[0], title) << "page " << page;
        EXPECT_EQ(lines[1], labels) << "page " << page;
        EXPECT_EQ(lines.back(), "Page " + std::to_string(page));
        // Drops two lines at the top and one at the bottom: a page of five lines gives two rows, a
        // page of exactly three gives none.
        rows.insert(rows.end(), lines.begin() + 2, lines.end() - 1);
    }
    return rows;
}

// The report block: labels, title, output kind 7.
std::vector<std::string> pdf_block(const std::string& name, const std::string& table) {
    // The title and labels hold letters outside ASCII, so their encoding is checked all the way
    // into the PDF. The order by fixes the row order, which the line-by-line comparison in
    // check_outputs depends on.
    return {"report-start",
            "repfile=" + name,
            "reptitle=Verkäufe – Übersicht",
            "startqry=select sale_id, region, product, qty from " + table + " order by sale_id",
            "startcol=Nr;Région;Produkt;Menge",
            "out_type=7",
            "report-end"};
}

// Shared by the SQLite and PostgreSQL tests. Each entry of expected is one database row with its
// columns parted by a single space, the same shape that squeezed_lines leaves of a PDF row.
void check_outputs(const TempHome& home, const std::string& folder, const std::string& name,
                   const std::string& reply, const std::vector<std::string>& expected) {
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    EXPECT_TRUE(home.exists(folder + "/" + name + ".html"));
    for (const char* ext : {".csv", ".rpt", ".bat", ".pdf_log", ".pdf"})
        EXPECT_TRUE(home.exists(folder + "/" + name + ext)) << ext;
    // The log is compared as a whole. Its row count must match the database and its page count
    // must match the PDF itself, so a log that merely looks plausible fails.
    EXPECT_EQ(home.read(folder + "/" + name + ".pdf_log"),
              "OutputMgr: PDF from " + home.file(folder + "/" + name + ".csv") + "\nOutputMgr: " +
                  std::to_string(expected.size()) + " rows on " +
                  std::to_string(enginetest::pdf_pages(home.file(folder + "/" + name + ".pdf"))) +
                  " pages written to " + home.file(folder + "/" + name + ".pdf") + "\n");
    auto rows = pdf_rows(home.file(folder + "/" + name + ".pdf"), "Verkäufe – Übersicht", "Nr Région Produkt Menge");
    // At least six pages are wanted, so that the repeated title, labels and page numbers checked
    // in pdf_rows are really put to the test.
    EXPECT_GT(enginetest::pdf_pages(home.file(folder + "/" + name + ".pdf")), 5) << "several pages";
    EXPECT_EQ(rows, expected);
}

TEST(PdfOutput, SqliteReportGivesItsPdf) {
    TempHome home(engine_config());
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=scott/tiger").find("Connected"), std::string::npos);
    std::string reply = server.block(pdf_block("sales_pdf", "sales"));
    // The expected rows come from the sqlite3 program reading the same demo.db, not from the
    // report server, so a mistake in the server's own reading cannot hide on both sides.
    auto expected = lines_of(trim(vexotest::run_program("/usr/bin/sqlite3",
                                                        {"-separator", " ", home.file("demo.db"),
                                                         "select sale_id, region, product, qty from sales "
                                                         "order by sale_id"})
                                      .out));
    ASSERT_EQ(expected.size(), 600u);
    check_outputs(home, "morvelta/user/scott/html", "sales_pdf", reply, expected);
    // The definition handed to the manager: the recorded block and its widths.
    EXPECT_EQ(home.read("morvelta/user/scott/html/sales_pdf.rpt").substr(0, 13), "report-start\n");
    EXPECT_NE(home.read("morvelta/user/scott/html/sales_pdf.rpt").find("\nreport-end\ncollen="), std::string::npos);
    server.command("exit");
}

TEST(PdfOutput, EmptyResultIsReportedAndNothingIsAnnounced) {
    TempHome home(engine_config());
    home.add_demo_sqlite();
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    // The condition 1=0 keeps the query valid but without rows, so the error below comes from the
    // empty result and not from bad SQL.
    std::string reply = server.block({"report-start", "repfile=none", "startqry=select ename from employees where 1=0",
                                      "out_type=7", "report-end"});
    EXPECT_NE(reply.find("Error: VEXO-1801: Query returns no row, can't generate pdf"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("htmlfile="), std::string::npos) << reply;
    EXPECT_FALSE(home.exists("morvelta/user/scott/html/none.pdf"));
    server.command("exit");
}

TEST(PdfOutput, PostgresReportGivesItsPdf) {
    auto cluster = vexotest::pg_cluster();
    // The cluster is dereferenced further down, so the test has to stop here when there is none.
    ASSERT_TRUE(cluster) << "the PostgreSQL test cluster is not running";
    TempHome home(engine_config());
    home.add_demo_sqlite();
    // The process number keeps test runs on the same cluster apart; the DROP below clears a table
    // left behind under the same number.
    const std::string table = "pdf_sales_" + std::to_string(getpid());
    vexotest::pg_exec("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
                      " (sale_id INTEGER PRIMARY KEY, region VARCHAR(12), year INTEGER, product VARCHAR(20), "
                      "empno INTEGER, qty INTEGER, price NUMERIC(9,2), sold_on DATE);");
    // "select *" sends the columns without names, so the CREATE TABLE above must list them in the
    // order of the demo table.
    std::string rows =
        vexotest::run_program("/usr/bin/sqlite3", {"-csv", home.file("demo.db"), "select * from sales"}).out;
    // The rows follow the copy command as its input, and the line "\." ends that input. Anything
    // after it would be read as a command again.
    vexotest::pg_exec("\\copy " + table + " from stdin with (format csv)\n" + rows + "\\.\n");
    // Defines the data source "pg", which the login below names after the '@'; it is written
    // before the server starts.
    home.write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" + (*cluster)["PGPORT"] +
                                         " dbname=" + (*cluster)["PGDATABASE"] + "\n");
    ReportServer server(home);
    server.start_reply();
    ASSERT_NE(server.command("connect=" + (*cluster)["PGUSER"] + "/unused@pg").find("Connected"), std::string::npos);
    std::string reply = server.block(pdf_block("pg_pdf", table));
    // The columns are joined with single spaces to match what the sqlite3 separator gives in the
    // first test. A null in one column would turn the whole line into null.
    auto expected = lines_of(trim(vexotest::pg_exec("select sale_id || ' ' || region || ' ' || product || ' ' || qty "
                                                    "from " + table + " order by sale_id")));
    ASSERT_EQ(expected.size(), 600u);
    check_outputs(home, "morvelta/user/" + (*cluster)["PGUSER"] + "/html", "pg_pdf", reply, expected);
    server.command("exit");
    vexotest::pg_exec("DROP TABLE " + table + ";");
}

}  // namespace
