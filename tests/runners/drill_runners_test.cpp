// The drill-down, master/detail and level-style runners called directly on
// the demo SQLite database: the level-style setting, what a failed run
// leaves behind, and the page names of compound and frame items.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "db/report_connection.h"
#include "render/cell_styles.h"
#include "runners/level_styles.h"
#include "runners/runner_services.h"
#include "support/server_driver.h"

namespace {

namespace fs = std::filesystem;
using vexotest::TempHome;

// Counts the entries under /proc/self/fd. The directory iterator holds a descriptor of its own
// while it runs, so the result is one higher than what was open before the call. Callers therefore
// compare two results and don't use a single one as an absolute figure.
int open_descriptors() {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Each test logs on to its own demo database. run() resets the context before it applies settings,
// so a test passes its variations through substyle, startbrk and rows_per_page; a startbrk written
// straight to ctx would be overwritten. home is declared before ctx, so it is destroyed after it.
struct DrillRunners : ::testing::Test {
    TempHome home;
    RunContext ctx;
    unsigned char hda[kHostDataAreaSize] = {};

    // The data sources file has to be named before olog, which looks up its logon there. A failing
    // ASSERT leaves SetUp at once; gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        home.add_demo_sqlite();
        oset_datasources(home.file("server/datasources").c_str());
        ctx.home = ctx.dochome = home.path();
        ctx.user = "scott";
        ctx.user_set = 1;
        ctx.cgipath = "/cgi-bin";
        ctx.cookie_key = "0123456789ABCDEF";
        ctx.summary_formats.resize(kSummaryFormatCount);
        init_command(&ctx);
        ctx.report_connection = std::make_unique<ReportConnection>();
        ASSERT_EQ(olog(&ctx.report_connection->lda, hda, "scott/tiger", -1, nullptr, -1, nullptr, -1, 0), 0);
        ASSERT_EQ(oopen(&ctx.report_connection->cursor, &ctx.report_connection->lda), 0);
        ctx.connected = 1;
        fs::create_directories(folder());
    }
    void TearDown() override {
        if (ctx.report_connection) ologof(&ctx.report_connection->lda);
    }
    std::string folder() const { return home.path() + "/morvelta/user/scott/html"; }
    bool exists(const std::string& name) const { return fs::exists(folder() + "/" + name); }

    // Sets up one block and runs the runner of its style; stdout captured.
    int run(int style, const std::string& name, const std::string& sql, int part = 0) {
        init_command(&ctx);
        ctx.repstyle = style;
        ctx.output_name = name;
        ctx.sql = sql;
        ctx.startcol = "Region;Year;Product;Qty";
        // The first number is the count of break levels, followed by the columns in each: two
        // levels of one column, Region and then Year. The functions below come in triples of name,
        // column and level, so Qty (column 4) is summed at both levels.
        ctx.startbrk = "2;1;1";
        ctx.startfun = "r_sum;4;1;r_sum;4;2";
        ctx.out_type = 1;  // with a CSV copy
        ctx.substyle = substyle;
        // An empty member keeps the two-level default above.
        if (!startbrk.empty()) ctx.startbrk = startbrk;
        ctx.rows_per_page = rows_per_page;
        testing::internal::CaptureStdout();
        // Style 5 is the plain drill report and 12 the drill to another style; any other number, 3
        // in these tests, runs master/detail.
        int rc = style == 5    ? process_drill_report(&ctx, part)
                 : style == 12 ? process_drill_to_style(&ctx, part)
                               : master_detail_report(&ctx, part);
        // The capture has to end before run() returns, because gtest allows one stdout capture at
        // a time and the next run starts another.
        replies = testing::internal::GetCapturedStdout();
        return rc;
    }
    std::string substyle, startbrk;
    int rows_per_page = 4;
    std::string replies;
    // The order matches the default break columns, region and then year, so each break group
    // arrives as consecutive rows.
    const std::string kQuery = "select region, year, product, qty from sales where sale_id <= 40 order by region, year";
};

TEST(LevelStyleSetting, SubstyleLevelAndStyle) {
    struct Case {
        const char* setting;
        int result, level, style;
        const char* message;
    };
    // A valid setting reads as the number of sub reports, the break level where it starts, and the
    // style after the bar: "1;2|3" gives level 2 and style 3. A missing level or style falls under
    // the same message as a level below 2, and text in place of the first number under the same
    // one as a count of 2.
    const Case cases[] = {
        {"1;2|3", 0, 2, 3, ""},
        {"1;3|8", 0, 3, 8, ""},
        {"1;2|0", 0, 2, 0, ""},
        {"", -1, 0, 0, "Error: VEXO-1675: Substyle is not set.\n"},
        {"2;2|3", -1, 0, 0, "Error: VEXO-1620: Only one sub report style allow.\n"},
        {"x;2|3", -1, 0, 0, "Error: VEXO-1620: Only one sub report style allow.\n"},
        {"1;1|3", -1, 0, 0, "Error: VEXO-1621: Substyle Report need to begin at least at second break\n"},
        {"1;2", -1, 0, 0, "Error: VEXO-1621: Substyle Report need to begin at least at second break\n"},
        {"1", -1, 0, 0, "Error: VEXO-1621: Substyle Report need to begin at least at second break\n"},
        {"1;2|6", -1, 0, 0,
         "Error: VEXO-1622: Only master detail report, form, label, drill, and break style allow in substyle "
         "report.\n"},
    };
    for (const auto& c : cases) {
        // A new context for each case keeps the error text of one case out of the next.
        RunContext ctx;
        ctx.substyle = c.setting;
        int level = 0;
        EXPECT_EQ(get_substyle_info(&ctx, &level), c.result) << c.setting;
        EXPECT_EQ(ctx.error_text, c.message) << c.setting;
        if (c.result == 0) {
            EXPECT_EQ(level, c.level) << c.setting;
            EXPECT_EQ(ctx.substyle_kind, c.style) << c.setting;
        }
    }
}

// A run that fails after it has opened pages closes every file, puts the
// frame item's output name back and is audited as a failed report.
TEST_F(DrillRunners, FailedRunsLeaveNothingOpen) {
    // A null sql stands for kQuery. A null message marks a statement the database refuses, where
    // the test looks for an error page and not for error_text.
    struct Case {
        int style;
        const char* substyle;
        const char* blocker;  // a folder in the way of a page the run needs
        const char* sql;
        const char* message;
    };
    const std::string one_to_one =
        "select region, year, product, qty from sales where sale_id <= 40 order by region, product";
    const Case cases[] = {
        {5, "", "", "select region, product, year, qty from sales order by region, product",
         "Error: VEXO-0353: User error, Break that has more than one columns must be one-to-one for drill report, "
         "just break the columns into separate break level\n"},
        {5, "", "f__2__2_1.htm", nullptr, "Error: VEXO-0380: Can't create html file\n"},
        {5, "", "f__2__2_2.htm", nullptr, "Error: VEXO-0354: Can't create html file\n"},
        {5, "", "f__2__0_1.htm", nullptr, "Error: VEXO-0356: Can't create html file\n"},
        {5, "", "f__2__0_3.htm", nullptr, "Error: VEXO-0355: Can't create html file\n"},
        {12, "1;2|3", "f__2__2_1.htm", nullptr, "Error: VEXO-0352: Can't create html file\n"},
        {12, "1;2|3", "f__2__2_2.htm", nullptr, "Error: VEXO-0354: Can't create html file\n"},
        {12, "1;2|0", "", "select region, product, year, qty from sales order by region, product",
         "Error: VEXO-0353: User error, Break that has more than one columns must be one-to-one for drill report, "
         "just break the columns into separate break level\n"},
        {3, "", "f__2__1.htm", nullptr, "Error: VEXO-0781: Can't create html file\n"},
        {12, "1;2|3", "", "select nosuch from sales", nullptr},
        {3, "", "", "select nosuch from sales", nullptr},
        {5, "", "", "select nosuch from sales", nullptr},
    };
    ctx.audit_level = 1;
    // Without this first run, descriptors that stay open for the whole session would show up as
    // leaks in the first case.
    run(5, "warm", kQuery);  // the database file and the output capture are open from here on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " " + c.blocker + (c.sql ? c.sql : ""));
        // Pages and blocking folders of the case before must go, or they would make this run fail
        // at the wrong page.
        fs::remove_all(folder());
        fs::create_directories(folder());
        // A folder can't be opened for writing as a file, so the run fails at exactly this page,
        // whatever rights the test runs under. In the name, f is the output name and the 2 after
        // it the part number passed to run().
        if (*c.blocker) fs::create_directories(folder() + "/" + c.blocker);
        int before = open_descriptors();
        ctx.in_frame = 1;
        substyle = c.substyle;
        bool pairs = c.sql && std::string(c.sql).find("product, year") != std::string::npos;
        // The two "product, year" statements need a level of two columns: "1;2" is one level of
        // region and product, "2;2;1" adds year as a second level, which the style 12 setting
        // "1;2|0" refers to. One region has several products, so the pair isn't one-to-one and the
        // run is refused.
        startbrk = c.style == 3 ? "1;1" : !pairs ? "" : c.style == 5 ? "1;2" : "2;2;1";
        int rc = run(c.style, "f", c.sql ? c.sql : kQuery, 2);
        EXPECT_EQ(rc, -1);
        if (c.message) {
            EXPECT_EQ(ctx.error_text, c.message);
            EXPECT_NE(replies.find("OPID=20,OPNAME=REPORT_ERROR"), std::string::npos) << replies;
        } else {
            // The error page takes the plain output name, without the part suffix of the level
            // pages.
            EXPECT_TRUE(fs::exists(home.path() + "/morvelta/tmp/f.html")) << "the SQL error page";
        }
        // The pages are named f__2 during the run, so a name left changed would pile up suffixes
        // on the next one.
        EXPECT_EQ(ctx.output_name, "f") << "the frame item's name is put back";
        EXPECT_EQ(ctx.csv_file, nullptr);
        EXPECT_EQ(open_descriptors(), before) << "every page and file closed";
        EXPECT_EQ(ctx.column_widths, nullptr);
        EXPECT_EQ(ctx.extra_formats, nullptr);
        ctx.in_frame = 0;
    }
}

// Inside a compound page the level pages carry the part number, and the
// compound page itself stays open for the presentation, also when the run
// fails; in a frame item every name carries the item's suffix.
TEST_F(DrillRunners, CompoundAndFrameItems) {
    const std::string compound = home.path() + "/morvelta/user/scott/html/cmp.html";
    for (int style : {5, 12, 3}) {
        SCOPED_TRACE(style);
        fs::remove_all(folder());
        fs::create_directories(folder());
        ctx.in_compound = 1;
        // The test opens the compound page itself, in the place of the presentation, and the
        // runner has to write into it without closing or replacing it.
        ctx.out_file = OutputStream::open(compound, "w");
        substyle = "1;2|0";
        startbrk = style == 3 ? "1;1" : "";
        ASSERT_EQ(run(style, "cp", kQuery, 3), 0) << ctx.error_text;
        if (style == 3) {
            EXPECT_TRUE(exists("cp__r3_1.htm"));
            EXPECT_TRUE(exists("cp__r3_last.htm"));
        } else {
            EXPECT_TRUE(exists("cp__d3_2_1.htm"));
        }
        EXPECT_EQ(replies.find("htmlfile="), std::string::npos) << "the presentation announces its page";
        // The assertion stops the test here if the stream is gone, since the next lines
        // dereference it.
        ASSERT_NE(ctx.out_file, nullptr);
        EXPECT_EQ(ctx.out_file->path(), compound);
        EXPECT_TRUE(ctx.out_file->ok());

        // A failing run leaves the compound page open too.
        std::string blocker = folder() + (style == 3 ? "/cp__r3_2.htm" : "/cp__d3_2_2.htm");
        // The successful run may have left a regular file of this name, and create_directories
        // would fail on it.
        fs::remove(blocker);
        fs::create_directories(blocker);
        EXPECT_EQ(run(style, "cp", kQuery, 3), -1);
        ASSERT_NE(ctx.out_file, nullptr);
        EXPECT_EQ(ctx.out_file->path(), compound);
        EXPECT_TRUE(ctx.out_file->ok());
        // Closes the compound page before the next round deletes its folder.
        ctx.out_file.reset();
        ctx.in_compound = 0;
    }

    ctx.in_frame = 1;
    substyle = "1;2|3";
    // The last round of the loop, style 3, left "1;1" here, which has no second level for the sub
    // report of "1;2|3". Empty brings back the two-level default.
    startbrk.clear();
    ASSERT_EQ(run(12, "rep", kQuery, 2), 0) << ctx.error_text;
    EXPECT_TRUE(exists("rep__2.htm"));
    EXPECT_TRUE(exists("rep__2__2_1.htm"));
    EXPECT_TRUE(exists("rep__2__2_2.htm"));
    // The files carry the suffix __2, yet the context has its own name back after a successful run
    // too.
    EXPECT_EQ(ctx.output_name, "rep");
    ctx.in_frame = 0;
}

}  // namespace
