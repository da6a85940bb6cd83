/*
 * Exercises name rules, error reporting, existence queries, deletion and copying against real
 * files. Plain tests call the functions directly, while fixture tests get a fresh temporary home
 * and a run context for user bob. A typical fixture test writes files below bob's folder, calls
 * the function with that context, then compares the return value, the error text and flag, the
 * captured standard output or what is left on disk. One context serves a whole table of cases, so
 * loops that look at the error fields reset them first.
 */
#include "core/file_checks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_util.h"

using namespace core_files_test;

namespace {

TEST(NameRule, OneComponentOnly) {
    // The NUL case gives its length explicitly; as a plain literal it would end at the NUL and
    // test the valid name "a". Bytes above 0x7f pass, which lets UTF-8 names through.
    const std::pair<std::string, bool> cases[] = {
        {"bob", true},         {"sales_2024", true},  {"a.b", true},        {"my report", true},
        {"", false},           {".", false},          {"..", false},        {"a/b", false},
        {"a\\b", false},       {std::string("a\0b", 3), false},             {"a\nb", false},
        {"tab\t", false},      {"del\x7f", false},    {"../etc", false},    {"\xc3\xa9t\xc3\xa9", true},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(valid_name_component(name), ok) << name;
}

TEST(NameRule, RelativePathsStayInside) {
    // Paths are joined as text and not tidied: a double slash and "/./" come out as they went in.
    // A ".." component is refused wherever it stands, even in "bob/rpt/..", which would still be
    // below the root.
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"bob/rpt/q1.rpt", true, "/root/bob/rpt/q1.rpt"},
        {"bob//rpt/./q1.rpt", true, "/root/bob//rpt/./q1.rpt"},
        {"..", false, ""},
        {"bob/../alice/rpt/q1.rpt", false, ""},
        {"bob\\..\\alice", false, ""},
        {"bob/rpt/..", false, ""},
        {"bob/r\npt", false, ""},
        {"", false, ""},
        {"/etc/passwd", true, "/root/etc/passwd"},  // still below the root
    };
    for (const auto& [rel, ok, path] : cases) {
        // A marker value, so that a refused path can be seen to leave the output argument as it
        // was.
        std::string out = "untouched";
        EXPECT_EQ(resolve_inside("/root", rel, out), ok) << rel;
        EXPECT_EQ(out, ok ? path : "untouched") << rel;
    }
}

struct FileChecks : ContextFixture {};

TEST_F(FileChecks, FileNameRulesInOrder) {
    // The order shows in "a.b c", which breaks both the dot and the space rule and must get the
    // dot message, VEXO-0833. The other refused names break one rule each.
    const std::pair<std::string, std::string> cases[] = {
        {"sales", ""},
        {"", "Error: VEXO-0832: No filename Specified\n"},
        {"a.b c", "Error: VEXO-0833: Filename do not allow extension\n"},
        {"a b", "Error: VEXO-0834: Filename do not allow space\n"},
        {"my__report", "Error: VEXO-0835: Filename do not allow two contiguous underscore '__'\n"},
        {"r#1", "Error: VEXO-0836: Filename do not allow # character\n"},
        {"a/b", "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n"},
        {"a\\b", "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n"},
        {"a\rb", "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n"},
    };
    for (const auto& [name, text] : cases) {
        ctx.error_text.clear();
        ctx.error_flag = 0;
        EXPECT_EQ(check_file(name, &ctx), text.empty() ? 0 : -1) << name;
        EXPECT_EQ(ctx.error_flag, text.empty() ? 0 : 1) << name;
        EXPECT_EQ(ctx.error_text, text) << name;
    }
}

TEST_F(FileChecks, CheckErrorJudgesErrno) {
    // Zero and EINVAL count as no error. The EACCES text is fetched with strerror at run time
    // because it depends on platform and locale.
    const std::pair<int, std::string> cases[] = {
        {0, ""},
        {EINVAL, ""},
        {ENOSPC, "Error: VEXO-0830: Driver terminated due to Disk is full,please exit.\n"},
        {EACCES, std::string("Error: VEXO-0831: System error: ") + std::strerror(EACCES) + "\n"},
    };
    for (const auto& [err, text] : cases) {
        ctx.error_text.clear();
        ctx.error_flag = 0;
        // Set directly before the call, since library calls in between may change errno.
        errno = err;
        EXPECT_EQ(check_error(&ctx), text.empty() ? 0 : -1) << err;
        EXPECT_EQ(ctx.error_text, text);
        EXPECT_EQ(ctx.error_flag, text.empty() ? 0 : 1);
    }
}

TEST_F(FileChecks, SubstyleAsksForDrillDown) {
    struct Case {
        std::string substyle;
        int ntiers, in_frame, result, repstyle, ntiers_after;
    };
    // The second field between bars must be 5 to ask for the drill-down: "1|5|x" switches repstyle
    // from 12 to 5 and returns 1, while "1|4" and the barless "15" leave it alone. With ntiers
    // set, the switch needs in_frame as well, and then ntiers drops to 0.
    const Case cases[] = {
        {"1|5|x", 0, 0, 1, 5, 0}, {"1|4", 0, 0, 0, 12, 0}, {"", 0, 0, 0, 12, 0},
        {"1|5", 1, 0, 0, 12, 1},  {"1|5", 1, 1, 1, 5, 0},  {"15", 0, 0, 0, 12, 0},
    };
    for (const auto& c : cases) {
        ctx.substyle = c.substyle;
        ctx.ntiers = c.ntiers;
        ctx.in_frame = c.in_frame;
        ctx.repstyle = 12;
        EXPECT_EQ(check_substyle(&ctx), c.result) << c.substyle;
        EXPECT_EQ(ctx.repstyle, c.repstyle) << c.substyle;
        EXPECT_EQ(ctx.ntiers, c.ntiers_after) << c.substyle;
    }
}

TEST_F(FileChecks, ExistenceAnswers) {
    write_file(user_dir("html/sales.csv"), "x");
    write_file(user_dir("rpt/q1.rpt"), "x");
    write_file(doc + "/morvelta/sql/s1.sql", "x");
    // This file exists, and "../../alice/html/secret.html" would lead to it from bob's html
    // folder, so the "No" expected below comes from the name and not from a missing file.
    write_file(doc + "/morvelta/user/alice/html/secret.html", "x");
    const std::tuple<std::string, int, std::string> cases[] = {
        {"sales.html", 1, "Yes\n"},  // another suffix of the same page
        {"sales.html", 8, "No\n"},
        {"sales.html", 2, "No\n"},
        {"q1.rpt", 2, "Yes\n"},
        {"q1.rpt", 3, "Yes\n"},
        {"s1.sql", 6, "Yes\n"},
        {"q2.rpt", 2, "No\n"},
        {"sales", 1, "No\n"},  // no suffix to replace
        {"../../alice/html/secret.html", 1, "No\n"},
        {"..", 4, "No\n"},
        {"x", 9, "Error: VEXO-0828: Internal Error: typeflag=9, should be between 1-4\n"},
        {"x", 0, "Error: VEXO-0828: Internal Error: typeflag=0, should be between 1-4\n"},
    };
    for (const auto& [name, kind, answer] : cases) {
        testing::internal::CaptureStdout();
        check_exist(&ctx, name, kind);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), answer) << name << " kind " << kind;
    }
}

// A user folder with the files a report "q1" leaves behind, and neighbours.
struct Deletion : ContextFixture {
    void SetUp() override {
        for (const char* rel : {"html/q1.html", "html/q1.csv", "html/q1__1_1.htm", "html/q1__page.html",
                                "html/q1/q1__A_1.html", "html/q1__0/p.html", "html/q1__9/p.html", "html/q10.html",
                                "html/q1x.html", "rpt/q1.rpt", "rpt/q1.ctb", "crosstab/x.html", "crosstab/x.csv",
                                "crosstab/x__1_1.htm", "crosstab/x/x__A.html", "chart/c.html", "chart/c.rdb",
                                "cube/k.html", "cube/k/a.hie"})
            write_file(user_dir(rel), "x");
        write_file(doc + "/morvelta/user/alice/html/q1.html", "x");
    }
    bool has(const std::string& rel) { return exists(user_dir(rel)); }
};

TEST_F(Deletion, ReportPagesAndTheirFolders) {
    // The path starts with the owner folder. From q1.html the stem leads to q1.csv, to files and
    // folders beginning with "q1__" and to the folder q1; q10.html and q1x.html have neither "."
    // nor "__" after q1 and stay.
    EXPECT_EQ(del_file(&ctx, "bob/html/q1.html"), 0);
    for (const char* gone : {"html/q1.html", "html/q1.csv", "html/q1__1_1.htm", "html/q1__page.html", "html/q1",
                             "html/q1__0", "html/q1__9"})
        EXPECT_FALSE(has(gone)) << gone;
    for (const char* kept : {"html/q10.html", "html/q1x.html", "rpt/q1.rpt"}) EXPECT_TRUE(has(kept)) << kept;
    EXPECT_TRUE(exists(doc + "/morvelta/user/alice/html/q1.html"));
}

TEST_F(Deletion, DefinitionChartCubeCrosstab) {
    del_file(&ctx, "bob/rpt/q1.rpt");
    EXPECT_FALSE(has("rpt/q1.rpt"));
    EXPECT_TRUE(has("rpt/q1.ctb"));

    del_file(&ctx, "bob/chart/c.html");
    EXPECT_FALSE(has("chart/c.html"));
    EXPECT_FALSE(has("chart/c.rdb"));

    del_file(&ctx, "bob/cube/k.html");
    EXPECT_FALSE(has("cube/k.html"));
    EXPECT_FALSE(has("cube/k"));

    del_file(&ctx, "bob/crosstab/x.html");
    EXPECT_FALSE(has("crosstab/x.html"));
    EXPECT_FALSE(has("crosstab/x.csv"));
    EXPECT_FALSE(has("crosstab/x__1_1.htm"));
    EXPECT_TRUE(has("crosstab/x/x__A.html"));  // the n-tier folder stays for a page
    del_file(&ctx, "bob/crosstab/x.ntr");
    EXPECT_FALSE(has("crosstab/x"));
}

TEST_F(Deletion, RefusesOtherFoldersAndTraversal) {
    // Several of these would reach alice's existing page if followed, and "q1.html" names no owner
    // folder at all. Both pages are looked at afterwards because a return value of -1 alone does
    // not show that nothing was deleted.
    for (const char* name : {"alice/html/q1.html", "bob/../alice/html/q1.html", "bob/html/../../alice/html/q1.html",
                             "../user/alice/html/q1.html", "q1.html", "", "bob\\..\\alice\\html\\q1.html"}) {
        EXPECT_EQ(del_file(&ctx, name), -1) << name;
    }
    EXPECT_TRUE(exists(doc + "/morvelta/user/alice/html/q1.html"));
    EXPECT_TRUE(has("html/q1.html"));

    ctx.file_owner = "alice";  // the owner folder the session saves into
    // The same path was refused in the loop, so the decision rests on the context's file_owner and
    // not on the path alone.
    EXPECT_EQ(del_file(&ctx, "alice/html/q1.html"), 0);
    EXPECT_FALSE(exists(doc + "/morvelta/user/alice/html/q1.html"));
}

TEST_F(Deletion, NamesAreTakenLiterally) {
    // A file really named "*.html" must go without the star being expanded, or q1.html and
    // q10.html would go with it.
    write_file(user_dir("html/*.html"), "x");
    write_file(user_dir("html/a b;touch x.html"), "x");
    write_file(user_dir("html/a b;touch x.csv"), "x");
    EXPECT_EQ(del_file(&ctx, "bob/html/*.html"), 0);
    EXPECT_FALSE(has("html/*.html"));
    EXPECT_TRUE(has("html/q1.html"));
    EXPECT_TRUE(has("html/q10.html"));

    // Blank and semicolon are ordinary parts of the name, and the .csv sibling is still found by
    // the same stem.
    EXPECT_EQ(del_file(&ctx, "bob/html/a b;touch x.html"), 0);
    EXPECT_FALSE(has("html/a b;touch x.html"));
    EXPECT_FALSE(has("html/a b;touch x.csv"));
    EXPECT_TRUE(has("html/q1.html"));
    EXPECT_FALSE(exists(home + "/x"));
}

TEST(RemoveFile, PatternInTheLastComponent) {
    TempDir d;
    for (const char* name : {"w1.tmp", "w22.tmp", ".w3.tmp", "x.tmp", "w.tmpx"}) write_file(d / name, "x");
    fs::create_directories(d / "wdir.tmp");
    remove_file(d / "w*.tmp");
    EXPECT_FALSE(exists(d / "w1.tmp"));
    EXPECT_FALSE(exists(d / "w22.tmp"));
    for (const char* kept : {".w3.tmp", "x.tmp", "w.tmpx", "wdir.tmp"}) EXPECT_TRUE(exists(d / kept)) << kept;
    remove_a_file(d / "x.tmp");
    EXPECT_FALSE(exists(d / "x.tmp"));
    remove_file(d / "nothing*");  // selects nothing: no failure
    EXPECT_EQ(isdirectory_exist(d / "wdir.tmp"), 1);
    EXPECT_EQ(isdirectory_exist(d / "w1.tmp"), 0);
}

TEST(CopyFile, CopiesAndReportsFailures) {
    TempDir d;
    write_file(d / "empty", "");
    EXPECT_EQ(copyfile(d / "empty", d / "empty.copy"), 0);
    EXPECT_TRUE(exists(d / "empty.copy"));
    EXPECT_EQ(read_file(d / "empty.copy"), "");

    std::string big(10000, 'a');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('0' + i % 10);
    write_file(d / "big", big);
    write_file(d / "big.copy", std::string(20000, 'z'));  // truncated, not merged
    EXPECT_EQ(copyfile(d / "big", d / "big.copy"), 0);
    EXPECT_EQ(read_file(d / "big.copy"), big);

    EXPECT_EQ(copyfile(d / "missing", d / "out"), -1);
    EXPECT_FALSE(exists(d / "out"));
    EXPECT_EQ(copyfile(d / "big", d / "no/such/folder/out"), -1);
    // /dev/full is a Linux device that fails writes with ENOSPC; where it cannot be opened for
    // writing the check is left out.
    if (::access("/dev/full", W_OK) == 0) {
        // Cleared so that a stale ENOSPC cannot satisfy the check. The value must still be there
        // after copyfile returns, as check_error reads errno to choose its message.
        errno = 0;
        EXPECT_EQ(copyfile(d / "big", "/dev/full"), -1);  // a full disk is a failure
        EXPECT_EQ(errno, ENOSPC);
    }
}

}  // namespace
