// The list runner through the real report server, on SQLite and on the
// PostgreSQL test cluster: delimited text, record views, the record grid,
// records with breaks, the plain table and the batch SQL mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/cookie_cipher.h"
#include "core/run_context.h"
#include "render/delivery.h"
#include "list_e2e/list_fixture.h"

namespace listtest {
namespace {

// Strips blanks, tabs and line ends from both ends and leaves inner ones alone. Text made only of
// such characters gives "", which the early return handles before substr could be given npos.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The whole text must be consumed by strtod, so "1,234.50" is refused because parsing stops at the
// comma.
bool is_number(const std::string& s, double* v) {
    // strtod on "" would stop at the terminator straight away and look like a full parse with
    // value 0. This check keeps an empty field, which stands for NULL here, from equalling "0".
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// Equal as text, or as numbers (databases write 1234.5 and 1234.50 alike).
bool same_value(const std::string& shown, const std::string& expected) {
    double a, b;
    // Text is compared first. The numbers are read only once both parses have succeeded, so
    // neither double is used before it is set.
    if (shown == expected) return true;
    return is_number(shown, &a) && is_number(expected, &b) && a == b;
}

// Compares by position, so both sides need the same row order; the queries in these tests end in
// "order by id" for that reason. The ASSERT lines leave only this helper, not the calling test,
// and they keep the loops from indexing past a shorter row.
void expect_rows(const Rows& shown, const Rows& expected, const std::string& what) {
    ASSERT_EQ(shown.size(), expected.size()) << what;
    for (size_t r = 0; r < shown.size(); ++r) {
        ASSERT_EQ(shown[r].size(), expected[r].size()) << what << " row " << r;
        for (size_t c = 0; c < shown[r].size(); ++c)
            EXPECT_TRUE(same_value(shown[r][c], expected[r][c]))
                << what << " row " << r << " column " << c << ": shown '" << shown[r][c] << "', database '"
                << expected[r][c] << "'";
    }
}

std::string unescape(std::string s) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    // "&amp;" comes last so that nothing is decoded twice: "&amp;lt;" becomes the text "&lt;" and
    // not "<". Searching on from p + 1 steps over the character just put in, so "&amp;amp;" ends
    // as "&amp;".
    for (const auto& [from, to] : entities)
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1)) s.replace(p, strlen(from), to);
    return s;
}

// The texts of the "<TD...>...</TD>" cells of a stretch of page, unescaped;
// an empty cell ("<BR>" or nothing) is "".
std::vector<std::string> cells(const std::string& html) {
    std::vector<std::string> out;
    // Header cells open with "<TH" and are not matched, so labels do not mix with the values. A
    // cell ends at the first "</TD>" after it, which suits cells that hold plain values but not
    // cells that hold a nested table.
    for (size_t p = html.find("<TD"); p != std::string::npos; p = html.find("<TD", p + 1)) {
        size_t open = html.find('>', p);
        size_t close = html.find("</TD>", open);
        std::string text = html.substr(open + 1, close - open - 1);
        out.push_back(text == "<BR>" ? "" : unescape(text));
        p = close;
    }
    return out;
}

// Pieces of `text` between occurrences of `sep` (the part before the first is dropped).
std::vector<std::string> pieces_after(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t p = text.find(sep);
    while (p != std::string::npos) {
        // The search resumes after the whole separator, so n separators give n pieces and two
        // adjacent ones give an empty piece. "a|b||c" split at "|" gives "b", "" and "c". The last
        // piece runs to the end of the text, so callers cut it when trailing markup matters.
        size_t next = text.find(sep, p + sep.size());
        out.push_back(text.substr(p + sep.size(), next == std::string::npos ? std::string::npos : next - p - sep.size()));
        p = next;
    }
    return out;
}

// The parameter is the database, so each TEST_P below runs once on SQLite and once on PostgreSQL
// and must hold for both.
class ListRunner : public testing::TestWithParam<Db> {};

INSTANTIATE_TEST_SUITE_P(Databases, ListRunner, testing::Values(Db::sqlite, Db::postgres), db_name);

// Three blocks run in one server session: an exact byte comparison of the formatted file, a round
// trip through parse_csv, and a label list of the wrong length.
TEST_P(ListRunner, DelimitedTextWithFormatsQuotingAnnouncementAndAudit) {
    ListDb db(GetParam(), "AUDIT_LEVEL=1\n");
    auto server = db.session();
    const std::string query = "select id, label, amount, note from " + db.table() + " order by id";

    // Header from the described names; column 3 formatted; values that hold
    // the delimiter, a quote or a line break are quoted; the final line end.
    std::string reply = server->block({"csv-start", "repfile=dl", "startqry=" + query, "numfmt=3;2;1;0", "csv-end"});
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("dl.csv")) << reply;
    EXPECT_NE(reply.find("\nAEXOSQL>OPID=8,OPNAME=REPORT,USER=" + db.user()), std::string::npos) << reply;
    // The row count in the audit line matches the seven rows inserted by fixture_sql, so adding a
    // fixture row means changing this number as well.
    EXPECT_NE(reply.find(",OBJECTNAME2=dl.csv,DB_ROW_ACCESS=7,"), std::string::npos) << reply;
    // "1,234.50" is quoted because its thousands separator is also the delimiter, while -7.25
    // needs no quotes. The NULL amount of row 4 stays empty instead of becoming 0.00, and the
    // blanks around "padded" survive without quotes.
    EXPECT_EQ(db.html("dl.csv"),
              "ID,LABEL,AMOUNT,NOTE\n"
              "1,plain,\"1,234.50\",simple\n"
              "2,\"comma, inside\",-7.25,\"say \"\"hi\"\"\"\n"
              "3,\"line\nbreak\",0.00,  padded  \n"
              "4,na\xC3\xAFve \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC,,=SUM(A1:A2)\n"
              "5,,\"99,999.99\",\n"
              "6,<b>bold</b>,1.00,a & b\n"
              "7,seven,7.00,x\n"
              "\n");

    // Header from the labels, another delimiter: the rows read back are the
    // database's rows.
    reply = server->block({"csv-start", "repfile=dl2", "startqry=" + query, "startcol=No;Label;Amount;Note",
                           "csvdelimiter=;", "csv-end"});
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("dl2.csv")) << reply;
    // No numfmt is given in this block, so the amounts carry no thousands separators and
    // same_value can compare them as numbers.
    Rows shown = parse_csv(db.html("dl2.csv"), ';');
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (std::vector<std::string>{"No", "Label", "Amount", "Note"}));
    // The label row goes first and the empty last row next, so that index 0 of both sides is the
    // record with id 1.
    shown.erase(shown.begin());
    ASSERT_FALSE(shown.empty());
    // The file ends in two line ends. The second one closes a line with nothing on it, which
    // parse_csv returns as a row holding one empty field.
    EXPECT_EQ(shown.back(), std::vector<std::string>{""}) << "the final line end";
    shown.pop_back();
    expect_rows(shown, db.rows(query), "delimited text");

    // Labels that do not name every column.
    reply = server->block({"csv-start", "repfile=dl3", "startqry=" + query, "startcol=No;Label", "csv-end"});
    // Two labels are given for four columns. The block must answer with the error and announce no
    // file.
    EXPECT_NE(reply.find("Error: VEXO-0374: Invalid number of columns\n"), std::string::npos) << reply;
    EXPECT_EQ(announced(reply), "") << reply;
    server->command("exit");
}

TEST_P(ListRunner, RecordViewsAndGridLeavePartialLinesAndPages) {
    ListDb db(GetParam(), "AUDIT_LEVEL=1\n");
    auto server = db.session();
    const std::string query = "select id, label, note from " + db.table() + " order by id";
    Rows expected = db.rows(query);
    // The splits into 3, 3 and 1 below depend on exactly seven records, so a changed fixture
    // should stop the test here.
    ASSERT_EQ(expected.size(), 7u);

    // Style 2, three records a page: pages of 3, 3 and 1 records.
    std::string reply = server->block(
        {"report-start", "repfile=rv", "startqry=" + query, "repstyle=2", "startcol=No;Label;Note", "rowpages=3",
         "report-end"});
    // Three files are written but only one is announced. The follow-up pages are found by name:
    // the base name, two underscores and a number that starts at 1.
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    std::vector<std::string> pages = {db.html("rv.html"), db.html("rv__1.htm"), db.html("rv__2.htm")};
    Rows shown;
    std::vector<int> per_page;
    for (const std::string& page : pages) {
        // Each record has a table of its own, so the number of pieces is the number of records on
        // the page.
        std::vector<std::string> records = pieces_after(page, "<TABLE CELLSPACING=0");
        per_page.push_back(static_cast<int>(records.size()));
        for (const std::string& record : records) {
            EXPECT_NE(record.find("<TH BGCOLOR=cccccc ALIGN=LEFT WIDTH=60>Label</TH>"), std::string::npos) << record;
            std::vector<std::string> values;
            for (const std::string& v : cells(record)) values.push_back(trim(v));
            shown.push_back(values);
        }
    }
    EXPECT_EQ(per_page, (std::vector<int>{3, 3, 1}));
    // The values read from the page were trimmed, so the expected ones are too: the note "  padded
    // " of row 3 is compared as "padded" on both sides. This view is therefore not checked for
    // outer blanks.
    Rows trimmed = expected;
    for (auto& row : trimmed)
        for (auto& v : row) v = trim(v);
    expect_rows(shown, trimmed, "record view");
    // With three records a page, the second page holds ids 4 to 6, and id 6 is the row whose label
    // is "<b>bold</b>".
    EXPECT_NE(pages[1].find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos) << "fetched markup is shown as text";
    EXPECT_EQ(pages[1].find("<b>bold"), std::string::npos);

    // Style 8, three records a line: lines of 3, 3 and 1 records.
    reply = server->block({"report-start", "repfile=gv", "startqry=" + query, "repstyle=8", "labelsize=3",
                           "startcol=No;Label;Note", "report-end"});
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("gv.html")) << reply;
    std::string grid = db.html("gv.html");
    std::vector<int> per_line;
    for (const std::string& line : pieces_after(grid, "<TR><TD valign=TOP>"))
        per_line.push_back(1 + count(line, "<TD valign=TOP>"));
    EXPECT_EQ(per_line, (std::vector<int>{3, 3, 1}));

    // Six records a page in the grid: the second page opens its own line.
    server->block({"report-start", "repfile=gp", "startqry=" + query, "repstyle=8", "labelsize=3", "rowpages=2",
                   "startcol=No;Label;Note", "report-end"});
    // Two lines of three records make a page of six, so the seventh record is alone on the second
    // page.
    std::string second = db.html("gp__1.htm");
    EXPECT_EQ(count(second, "<TD valign=TOP>"), 1);
    // The two checks belong together: the page's first line follows the table tag directly and is
    // not preceded by the end of a line that belongs to the page before.
    EXPECT_EQ(second.find("</TR>\n<TR><TD valign=TOP>"), std::string::npos) << second;
    EXPECT_NE(second.find("WIDTH=100%><TR><TD valign=TOP>"), std::string::npos) << second;

    // No rows: one label line per column.
    server->block({"report-start", "repfile=gz", "startqry=" + query + " limit 0", "repstyle=8",
                   "startcol=No;Label;Note", "report-end"});
    EXPECT_NE(db.html("gz.html").find("<TR><TH ALIGN=LEFT BGCOLOR=cccccc>Label</TH><TD><BR></TD></TR>\n"),
              std::string::npos);

    // Record views need labels.
    reply = server->block({"report-start", "repfile=nl", "startqry=" + query, "repstyle=2", "report-end"});
    EXPECT_NE(reply.find("Error: VEXO-0318: Internal error, Column alias is not defined\n"), std::string::npos)
        << reply;
    // The failed block must also leave an audit line of its own, with the same message text as the
    // reply.
    EXPECT_NE(reply.find("AEXOSQL>OPID=20,OPNAME=REPORT_ERROR,USER=" + db.user() +
                         ",ERROR=Error: VEXO-0318: Internal error, Column alias is not defined\n"),
              std::string::npos)
        << reply;
    EXPECT_EQ(announced(reply), "") << reply;
    server->command("exit");
}

TEST_P(ListRunner, RecordsWithOneAndTwoBreakColumns) {
    ListDb db(GetParam());
    auto server = db.session();
    const std::string query = "select id, label, amount, note from " + db.table() + " order by id";
    Rows expected = db.rows(query);
    // startbrk becomes "1;1" for one break column and "1;2" for two. The other columns of the four
    // are detail columns.
    for (int breaks : {1, 2}) {
        SCOPED_TRACE(breaks);
        std::string name = "rb" + std::to_string(breaks);
        std::string reply = server->block({"report-start", "repfile=" + name, "startqry=" + query, "repstyle=11",
                                           "startbrk=1;" + std::to_string(breaks), "report-end"});
        EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel(name + ".html")) << reply;
        std::vector<std::string> records = pieces_after(db.html(name + ".html"), "<LEFT>\n");
        ASSERT_EQ(records.size(), expected.size());
        Rows shown;
        for (const std::string& record : records) {
            // pieces_after drops whatever precedes the first separator. Putting a separator in
            // front keeps the record's first line as lines[0].
            std::vector<std::string> lines = pieces_after("</TR>\n" + record, "</TR>\n");
            // The break columns and the first detail column, then one line
            // per further detail column below one empty cell per break column.
            ASSERT_GE(lines.size(), 4u - breaks);
            // With one break column a record has 2 + 1 + 1 values on three lines; with two it has
            // 3 + 1 values on two lines. Both add up to the four columns of the query.
            EXPECT_EQ(cells(lines[0]).size(), static_cast<size_t>(breaks + 1)) << lines[0];
            for (int i = 1; i < 4 - breaks; ++i) {
                EXPECT_EQ(lines[i].find("<TR>\n<TD></TD>"), 0u) << lines[i];
                // An exact count also shows that an empty fetched value is not written as a bare
                // "<TD></TD>". The empty note of row 5 would otherwise raise the count by one.
                EXPECT_EQ(count(lines[i], "<TD></TD>"), breaks) << lines[i];
            }
            std::vector<std::string> row;
            for (int i = 0; i < 4 - breaks; ++i) {
                std::vector<std::string> line = cells(lines[i]);
                // The first line is taken whole. Later lines begin with one filler cell per break
                // column, and these are skipped so that they do not become values.
                for (size_t k = (i == 0 ? 0 : breaks); k < line.size(); ++k) row.push_back(line[k]);
            }
            shown.push_back(row);
        }
        expect_rows(shown, expected, "records with breaks");
    }
    server->command("exit");
}

TEST_P(ListRunner, PlainTableOfAQueryBlock) {
    ListDb db(GetParam());
    auto server = db.session();
    const std::string query = "select id, label, amount, note from " + db.table() + " order by id";
    std::string reply = server->block({"query-start", "repfile=pt", "startqry=" + query, "query-end"});
    EXPECT_EQ(announced(reply), "http://localhost/vexorbl/" + db.html_rel("pt.html")) << reply;
    std::string page = db.html("pt.html");
    EXPECT_NE(page.find("<TR BGCOLOR=cccccc>\n<TH ALIGN=RIGHT WIDTH=144>ID</TH><TH ALIGN=LEFT WIDTH=384>LABEL</TH>"),
              std::string::npos)
        << page;
    // Numbers right-aligned and as fetched, texts escaped, nulls empty.
    EXPECT_NE(page.find("<TD ALIGN=RIGHT>-7.25</TD>"), std::string::npos) << page;
    EXPECT_NE(page.find("<TD>&lt;b&gt;bold&lt;/b&gt;</TD>"), std::string::npos) << page;
    Rows shown;
    // Data rows open with a plain "<TR>", while the header row carries a colour attribute and is
    // not matched. Cutting at "</TR>" keeps markup after the last row out of its cells.
    for (const std::string& row : pieces_after(page, "<TR>\n")) shown.push_back(cells(row.substr(0, row.find("</TR>"))));
    expect_rows(shown, db.rows(query), "plain table");
    server->command("exit");
}

TEST_P(ListRunner, BatchSqlModeCopiesThePageToStandardOutput) {
    ListDb db(GetParam());
    CookieContext cc;
    // The batch program is given the login in the form cookie_create produces, not as plain text.
    // Both steps must return 0 before the program is worth starting.
    ASSERT_EQ(cookie_set_key(&cc, "0123456789ABCDEF"), 0);
    std::string login;
    ASSERT_EQ(cookie_create(&cc, db.login(), login), 0);
    const std::string query = "select id, label, amount from " + db.table() + " order by id";
    auto run = vexotest::run_program(vexotest::program_path("vexosql10s"),
                                     {db.home().path(), login, query, "b6", "6"});
    // The connect answer, the announcement, the page and the job's line.
    EXPECT_EQ(run.out, "Connected\n\nhtmlfile=http://localhost/vexorbl/morvelta/tmp/b6.html\n" +
                           db.home().read("morvelta/tmp/b6.html") + "Schedule job ran successfully\n");
    Rows shown;
    for (const std::string& row : pieces_after(run.out, "<TR>\n")) shown.push_back(cells(row.substr(0, row.find("</TR>"))));
    expect_rows(shown, db.rows(query), "batch page");
}

// The page of the batch SQL mode that is not there ends the process with
// status 255 and the message on standard output.
TEST(BatchSqlMode, MissingPageExits) {
    // The path is set before the child process starts, so that the child writes to the file and
    // the parent can read it afterwards.
    std::string out_path = testing::TempDir() + "send_result_out.txt";
    // The statement runs in a child process, so redirecting stdout there leaves the test's own
    // output alone. The exit codes tell the outcomes apart: 3 if the redirect fails, 0 if
    // send_result returns, and 255 for the expected end. EXPECT_EXIT matches its pattern against
    // standard error only, hence the file for standard output.
    EXPECT_EXIT(
        {
            RunContext ctx;
            ctx.home = testing::TempDir() + "no-such-home";
            ctx.output_name = "gone";
            if (!std::freopen(out_path.c_str(), "w", stdout)) std::exit(3);
            send_result(&ctx);
            std::exit(0);
        },
        testing::ExitedWithCode(255), "");
    FILE* in = std::fopen(out_path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, in);
    std::fclose(in);
    // The comparison covers everything that was read, up to 255 bytes, so extra output before or
    // after the message fails too.
    EXPECT_EQ(std::string(buf, n), "Error: Could not locate report file\n");
}

}  // namespace
}  // namespace listtest
