// Values reach the pages whole, on SQLite and on PostgreSQL: whole numbers
// at the full width of their type, negative ones included, and texts longer
// than the width their type describes. Cells and summaries are compared with
// what the database itself returns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/page_table.h"
#include "support/server_driver.h"

namespace {

using vexotest::ReportServer;
using vexotest::TempHome;

// Picks the database behind the WholeValues fixture. SetUp fills one table with values at the
// edges of their types, run() sends a block to a fresh server and reads the finished pages back,
// and sql() puts the query to the database's own client. The pages are so held against an answer
// that did not pass through the report server. The choice made here decides where the table lives,
// how the server logs in and how decimal sums are formatted for the comparison.
enum class Backend { sqlite, postgresql };

// A text of `n` letters that no shorter piece repeats at a round length.
std::string long_text(size_t n) {
    std::string t;
    // 7 shares no factor with 26, so 26 letters in a row all differ: a, h, o, v, c and so on. The
    // i / 26 part shifts the next run by one letter (i = 26 gives 'b', not 'a'), and the pattern
    // comes round after 676 letters. A piece lost at 100 or 255 letters therefore shows in a
    // comparison.
    for (size_t i = 0; i < n; ++i) t += static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return t;
}

class WholeValues : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        home_->add_demo_sqlite();
        // The process id keeps test processes that run at the same time on one cluster from
        // sharing a table.
        table_ = "nums_" + std::to_string(getpid());
        text_ = long_text(5000);
        const std::string create = "CREATE TABLE " + table_ +
                                   " (k INTEGER, i INTEGER, b BIGINT, n6 NUMERIC(6,0), d NUMERIC(8,2), t TEXT);";
        // The two rows of k = 1 nearly cancel out: their sums are 912915757 for i, 0 for n6 and
        // 0.00 for d. With the row of k = 2 the report sums become -1234567891, -999999 and -0.01,
        // so sign, zero and a fraction below one are all covered.
        const std::string rows = "INSERT INTO " + table_ +
                                 " VALUES (1, -1234567890, -9223372036854775807, -999999, -999999.99, '" + text_ +
                                 "'), (1, 2147483647, 9223372036854775807, 999999, 999999.99, 'short'), "
                                 "(2, -2147483648, 1, -999999, -0.01, 'x');";
        if (GetParam() == Backend::sqlite) {
            auto made = vexotest::run_program("/usr/bin/sqlite3", {home_->file("demo.db")}, create + rows);
            ASSERT_EQ(made.status.code, 0) << made.out;
            login_ = "scott/tiger";
            user_ = "scott";
        } else {
            auto cluster = vexotest::pg_cluster();
            ASSERT_TRUE(cluster) << "the PostgreSQL test cluster is not running";
            // The drop clears a table left by an earlier process that had the same id and did not
            // reach TearDown.
            vexotest::pg_exec("DROP TABLE IF EXISTS " + table_ + "; " + create + rows);
            home_->write("server/datasources", "default postgresql:host=" + (*cluster)["PGHOST"] +
                                                   " port=" + (*cluster)["PGPORT"] +
                                                   " dbname=" + (*cluster)["PGDATABASE"] + "\n");
            // Kept apart from login_ because run() reads the pages from the folder named after
            // this user.
            user_ = (*cluster)["PGUSER"];
            login_ = user_ + "/unused";
        }
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, so the cluster is looked up again before the
        // table is dropped.
        if (GetParam() == Backend::postgresql && vexotest::pg_cluster()) vexotest::pg_exec("DROP TABLE " + table_ + ";");
    }

    // The database's own answer, one line per row, fields joined by '|'.
    std::vector<std::string> sql(const std::string& query) {
        if (GetParam() == Backend::sqlite)
            return vexotest::text_lines(
                vexotest::run_program("/usr/bin/sqlite3", {home_->file("demo.db"), query}).out);
        return vexotest::text_lines(vexotest::pg_exec(query));
    }
    // Runs one block; returns the rows of the report table over its pages.
    std::vector<vexotest::PageRow> run(const std::string& start, const std::string& name,
                                       const std::vector<std::string>& settings, const std::vector<std::string>& header) {
        ReportServer server(*home_);
        server.start_reply();
        EXPECT_NE(server.command("connect=" + login_).find("Connected"), std::string::npos);
        std::vector<std::string> block = {start, "repfile=" + name};
        block.insert(block.end(), settings.begin(), settings.end());
        // Builds the closing line from the opening one: "report-start" gives "report-end",
        // "query-start" gives "query-end".
        block.push_back(start.substr(0, start.find('-')) + "-end");
        std::string reply = vexotest::action_reply(server.block(block));
        EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
        server.command("exit");
        return vexotest::report_rows(
            vexotest::output_pages(home_->file("morvelta/user/" + user_ + "/html"), name), header);
    }

    std::unique_ptr<TempHome> home_;
    std::string table_, text_, login_, user_;
};

// The detail cells of a report, without the break column and summary rows.
std::vector<std::string> detail_lines(const std::vector<vexotest::PageRow>& rows, size_t skip) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        if (row.empty() || row[0].header) continue;
        auto texts = vexotest::row_texts(row);
        out.push_back(vexotest::join_fields(std::vector<std::string>(texts.begin() + static_cast<long>(skip), texts.end())));
    }
    return out;
}

TEST_P(WholeValues, FullWidthNumbersAndLongTextsInCellsAndSums) {
    const std::string query = "select k, i, b, n6, d, t from " + table_ + " order by k, i";
    // startfun takes triples of function, column and level: level 1 is the break on K, level 0 the
    // whole report. I, N6 and D are summed, B and T are not.
    auto rows = run("report-start", "whole",
                    {"startqry=" + query, "startbrk=1;1",
                     "startfun=r_sum;2;1;r_sum;4;1;r_sum;5;1;r_sum;2;0;r_sum;4;0;r_sum;5;0", "out_type=1"},
                    {"K", "I", "B", "N6", "D", "T"});
    ASSERT_FALSE(rows.empty());
    vexotest::expect_same_rows(detail_lines(rows, 1),
                               sql("select i, b, n6, d, t from " + table_ + " order by k, i"), "detail cells");
    // SQLite adds d as floating point, so its sum is printed with two decimals to match the page.
    // The PostgreSQL mask keeps the zero before the point, giving "-0.01" rather than "-.01".
    const std::string two = GetParam() == Backend::sqlite ? "printf('%.2f', sum(d))" : "to_char(sum(d), 'FM9999990.00')";
    std::vector<std::string> by_k;
    for (const std::string& line : sql("select k, sum(i), sum(n6), " + two + " from " + table_ + " group by k order by k")) {
        auto f = vexotest::fields(line);
        ASSERT_EQ(f.size(), 4u) << line;
        by_k.push_back(f[0] + "|Sum of K " + f[0] + "|" + f[1] + "||" + f[2] + "|" + f[3] + "|");
    }
    vexotest::expect_same_rows(vexotest::summary_lines(rows, " of K ", 1), by_k, "sums by K");
    auto total = vexotest::fields(sql("select sum(i), sum(n6), " + two + " from " + table_).at(0));
    ASSERT_EQ(total.size(), 3u);
    vexotest::expect_same_rows(vexotest::summary_lines(rows, "Report ", 0),
                               {"Report Sum|" + total[0] + "||" + total[1] + "|" + total[2] + "|"}, "report sums");
    // The CSV copy holds the long text whole too.
    std::string csv = home_->read("morvelta/user/" + user_ + "/html/whole.csv");
    EXPECT_NE(csv.find(text_), std::string::npos);

    // The list runner fetches through the same path.
    rows = run("query-start", "wholelist", {"startqry=" + query}, {"K", "I", "B", "N6", "D", "T"});
    // A list has no break column, so K is compared like the other cells and no cell is skipped.
    vexotest::expect_same_rows(detail_lines(rows, 0), sql(query), "list cells");
}

INSTANTIATE_TEST_SUITE_P(Backends, WholeValues, ::testing::Values(Backend::sqlite, Backend::postgresql),
                         [](const auto& info) { return info.param == Backend::sqlite ? "sqlite" : "postgresql"; });

// A LONG column's value longer than LONG_DATA_SIZE comes whole as well.
TEST(WholeValuesSqlite, LongColumnPastItsFetchWidth) {
    // The body below is ten times this size, so a fetch that stopped at the setting would lose 900
    // letters.
    TempHome home("LONG_DATA_SIZE=100\n");
    home.add_demo_sqlite();
    const std::string body = long_text(1000);
    auto made = vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db")},
                                      "CREATE TABLE notes (id INTEGER, body LONG); INSERT INTO notes VALUES (1, '" +
                                          body + "'), (2, 'brief');");
    ASSERT_EQ(made.status.code, 0) << made.out;
    ReportServer server(home);
    server.start_reply();
    server.command("connect=scott/tiger");
    std::string reply = vexotest::action_reply(
        server.block({"report-start", "repfile=notes", "startqry=select id, body from notes order by id", "report-end"}));
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    auto rows = vexotest::report_rows(vexotest::output_pages(home.file("morvelta/user/scott/html"), "notes"),
                                      {"ID", "BODY"});
    vexotest::expect_same_rows(vexotest::row_lines(rows), {"1|" + body, "2|brief"}, "notes");
    server.command("exit");
}

}  // namespace
