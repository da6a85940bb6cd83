/*
 * Pins down where pages, definition files and n-tier pages go and which names are refused. The
 * settings on the run context select a folder and an extension, and the functions leave further
 * results on that same context, such as companion paths, the definition path and the n-tier list,
 * so the tests clear those fields between cases. The tests move from computing a path to opening
 * the page, making the folder tree and building the names of drill and n-tier pages. Most of them
 * compare against literal paths below the document folder.
 */
#include "core/document_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"

using namespace core_files_test;

namespace {

struct DocumentTree : ContextFixture {
    void SetUp() override { ctx.output_name = "q1"; }
};

// One row per case of the page table that selects a different place.
TEST_F(DocumentTree, OutputPageNames) {
    struct Case {
        const char* what;
        // The origin is the command a report was made from: code 8 with origin 81 or 86 is filed
        // under crosstab instead of html. The form value is -1 when no form is involved, 1 for the
        // form folder and 0 for a form written as normal output.
        int tmp, style, code, origin, office97, compound, frame, multipage, ntiers, form;
        std::string page, companion, csv;
        int out_type;
    };
    const std::string t = "/morvelta/tmp/q1", u = "/morvelta/user/bob/";
    // A multipage value of 0 usually adds a companion page, and the two kinds do it the opposite
    // way round. A report returns q1.html and names q1__page.html as its companion, while a
    // spreadsheet returns q1__page.xls and names q1.xls. The procedure row has no companion even
    // so. Style 1 sets out_type to 8 in each of its rows, but the csv path is filled only when no
    // form is involved.
    const Case cases[] = {
        {"tmp delimited", 1, 1, 8, 0, 0, 0, 0, 1, 0, -1, t + ".csv", "", t + ".csv", 8},
        {"tmp spreadsheet", 1, 0, 8, 0, 1, 0, 0, 1, 0, -1, t + ".xls", "", "", 0},
        {"tmp spreadsheet companion", 1, 0, 8, 0, 1, 0, 0, 0, 0, -1, t + "__page.xls", t + ".xls", "", 0},
        {"tmp style 14", 1, 14, 8, 0, 0, 0, 0, 1, 0, -1, t + ".xls", "", "", 0},
        {"tmp frame", 1, 0, 8, 0, 0, 0, 1, 1, 0, -1, t + ".htm", "", "", 0},
        {"tmp crosstab export", 1, 13, 81, 0, 0, 0, 0, 1, 0, -1, t + ".csv", "", "", 0},
        {"tmp page companion", 1, 0, 8, 0, 0, 0, 0, 0, 0, -1, t + ".html", t + "__page.html", "", 0},
        {"compound ignores office97", 1, 0, 8, 0, 1, 1, 0, 1, 0, -1, t + ".html", "", "", 0},
        {"crosstab export", 0, 13, 8, 86, 0, 0, 0, 1, 0, -1, u + "crosstab/q1.csv", "", "", 0},
        {"delimited form", 0, 1, 8, 0, 0, 0, 0, 1, 0, 1, u + "form/q1.html", "", "", 8},
        {"delimited named form", 0, 1, 8, 0, 0, 0, 0, 1, 0, 0, u + "html/q1.html", "", "", 8},
        {"delimited", 0, 1, 8, 0, 0, 0, 0, 1, 0, -1, u + "html/q1.csv", "", u + "html/q1.csv", 8},
        {"delimited crosstab", 0, 1, 8, 81, 0, 0, 0, 1, 0, -1, u + "crosstab/q1.csv", "", u + "crosstab/q1.csv", 8},
        {"spreadsheet form", 0, 0, 8, 0, 1, 0, 0, 1, 0, 1, u + "form/q1.html", "", "", 0},
        {"spreadsheet n-tier", 0, 0, 8, 0, 1, 0, 0, 1, 1, -1, u + "html/q1/q1.xls", "", "", 0},
        {"spreadsheet n-tier crosstab", 0, 0, 81, 0, 1, 0, 0, 1, 1, -1, u + "crosstab/q1/q1.xls", "", "", 0},
        {"spreadsheet crosstab", 0, 0, 8, 81, 1, 0, 0, 1, 0, -1, u + "crosstab/q1.xls", "", "", 0},
        {"spreadsheet", 0, 0, 8, 0, 1, 0, 0, 1, 0, -1, u + "html/q1.xls", "", "", 0},
        {"spreadsheet companion", 0, 0, 8, 0, 1, 0, 0, 0, 0, -1, u + "html/q1__page.xls", u + "html/q1.xls", "", 0},
        {"frame", 0, 0, 8, 0, 0, 0, 1, 1, 0, -1, u + "html/q1.htm", "", "", 0},
        {"report of a crosstab", 0, 0, 8, 81, 0, 0, 0, 1, 0, -1, u + "crosstab/q1.html", "", "", 0},
        {"report", 0, 0, 8, 0, 0, 0, 0, 1, 0, -1, u + "html/q1.html", "", "", 0},
        {"report companion", 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, u + "html/q1.html", u + "html/q1__page.html", "", 0},
        {"n-tier report", 0, 0, 51, 0, 0, 0, 0, 1, 1, -1, u + "html/q1/q1.html", "", "", 0},
        {"n-tier of a crosstab", 0, 0, 8, 86, 0, 0, 0, 1, 1, -1, u + "crosstab/q1/q1.html", "", "", 0},
        {"chart", 0, 0, 15, 0, 0, 0, 0, 1, 0, -1, u + "chart/q1.html", "", "", 0},
        {"chart 2d", 0, 0, 32, 0, 0, 0, 0, 1, 0, -1, u + "chart/q1.html", "", "", 0},
        {"cube", 0, 0, 27, 0, 0, 0, 0, 1, 0, -1, u + "cube/q1.html", "", "", 0},
        {"procedure", 0, 0, 63, 0, 0, 0, 0, 0, 0, -1, u + "html/q1.html", "", "", 0},
        {"form page", 0, 0, 70, 0, 0, 0, 0, 1, 0, 1, u + "form/q1.html", "", "", 0},
        {"form as output", 0, 0, 70, 0, 0, 0, 0, 1, 0, 0, u + "html/q1.html", "", "", 0},
        {"crosstab", 0, 0, 81, 0, 0, 0, 0, 1, 0, -1, u + "crosstab/q1.html", "", "", 0},
        {"n-tier crosstab", 0, 0, 86, 0, 0, 0, 0, 1, 1, -1, u + "crosstab/q1/q1.html", "", "", 0},
        {"other code", 0, 0, 40, 0, 0, 0, 0, 0, 0, -1, u + "html/q1.html", u + "html/q1__page.html", "", 0},
    };
    for (const auto& c : cases) {
        ctx.tmp_output = c.tmp;
        ctx.repstyle = c.style;
        ctx.command_code = c.code;
        ctx.origin_command_code = c.origin;
        ctx.office97 = c.office97;
        ctx.in_compound = c.compound;
        ctx.in_frame = c.frame;
        ctx.multipage = c.multipage;
        ctx.ntiers = c.ntiers;
        ctx.form_page_mode = c.form;
        // The three result fields are reset because the context is shared by all rows, and a value
        // left by one row would be taken for the result of the next.
        ctx.out_type = 0;
        ctx.xls_path.clear();
        ctx.csv_page_path.clear();
        EXPECT_EQ(htmlfile_path(&ctx), doc + c.page) << c.what;
        // Despite its name, xls_path holds the companion of any page, including q1__page.html.
        EXPECT_EQ(ctx.xls_path, c.companion.empty() ? "" : doc + c.companion) << c.what;
        EXPECT_EQ(ctx.csv_page_path, c.csv.empty() ? "" : doc + c.csv) << c.what;
        EXPECT_EQ(ctx.out_type, c.out_type) << c.what;
    }
}

TEST_F(DocumentTree, OpenPageMakesTheFoldersAndDropsAnOldNtierList) {
    ctx.command_code = 8;
    // A list left by an earlier n-tier run must go when the same output is opened as a plain page.
    write_file(user_dir("html/q1.ntr"), "old");
    std::unique_ptr<OutputStream> page;
    ASSERT_EQ(open_htmlfile(&ctx, page), 0) << ctx.error_text;
    page->write("<HTML>");
    EXPECT_EQ(page->close(), 0);
    EXPECT_EQ(read_file(user_dir("html/q1.html")), "<HTML>");
    EXPECT_FALSE(exists(user_dir("html/q1.ntr")));

    ctx.ntiers = 1;  // n-tier pages live in a folder named after the output
    ASSERT_EQ(open_htmlfile(&ctx, page), 0) << ctx.error_text;
    // Opening the page also had to create the q1 folder, which nothing else in this test makes.
    EXPECT_TRUE(exists(user_dir("html/q1/q1.html")));
}

TEST_F(DocumentTree, OpenPageRefusesPathNames) {
    std::unique_ptr<OutputStream> page;
    // The output name has to be a single path component, so separators, ".." and an empty name are
    // refused before a page is handed back.
    for (const char* name : {"../../../x", "a/b", "..", ""}) {
        ctx.output_name = name;
        // Reset for each name, so that every refusal has to set the flag itself.
        ctx.error_flag = 0;
        EXPECT_EQ(open_htmlfile(&ctx, page), -1) << name;
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(ctx.error_flag, 1);
    }
    ctx.output_name = "q1";
    // The user name is part of the path as well, so a valid output name is not enough.
    ctx.user = "../alice";
    EXPECT_EQ(open_htmlfile(&ctx, page), -1);
    EXPECT_FALSE(exists(doc + "/morvelta/user/alice"));
}

TEST_F(DocumentTree, FoldersUnderHomeAndDocumentRoot) {
    std::string other = dir / "docroot";
    fs::create_directories(other);
    ctx.dochome = other;
    ctx.dochome_given = 1;
    // With the mask at 0 the folder shows exactly the mode that was asked for. Under a usual mask
    // of 022, a request for 0777 would also end up as 0755.
    mode_t old = ::umask(0);
    ASSERT_EQ(create_dir(&ctx), 0) << ctx.error_text;
    ::umask(old);
    // With a separate document root the tree is split: definitions, schedules and templates stay
    // under home, while the temporary, sql, html and cube folders go to the document root.
    for (const char* rel : {"morvelta/schedule", "morvelta/templates", "morvelta/user/bob/rpt",
                            "morvelta/user/bob/crosstab", "morvelta/user/bob/form"})
        EXPECT_TRUE(fs::is_directory(home + "/" + rel)) << rel;
    for (const char* rel : {"morvelta/tmp", "morvelta/sql", "morvelta/user/bob/html", "morvelta/user/bob/cube"})
        EXPECT_TRUE(fs::is_directory(other + "/" + rel)) << rel;
    EXPECT_FALSE(fs::exists(other + "/morvelta/templates"));
    struct stat st;
    ASSERT_EQ(::stat((home + "/morvelta/user/bob").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The working directory is checked after this success and again after the failure below, as
    // both ways out must leave it at the parent of home.
    EXPECT_EQ(fs::current_path(), fs::path(home).parent_path());

    // A document root that does not exist is an error and is not created on demand.
    ctx.dochome = dir / "missing";
    EXPECT_EQ(create_dir(&ctx), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0737: Document root directory is not exist, Create it first\n");
    EXPECT_EQ(fs::current_path(), fs::path(home).parent_path());

    ctx.dochome = other;
    ctx.user = "";
    EXPECT_EQ(create_dir(&ctx), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0736: Can't create required directory\n");
    // With an empty user the folders would land directly in morvelta/user, so this is the path to
    // look for.
    EXPECT_FALSE(fs::exists(home + "/morvelta/user/rpt"));

    ctx.user = "../../escape";
    EXPECT_EQ(create_dir(&ctx), -1);
    EXPECT_FALSE(fs::exists(dir / "escape"));
}

TEST_F(DocumentTree, DefinitionFiles) {
    ctx.command_code = 81;
    std::unique_ptr<OutputStream> def;
    ASSERT_EQ(open_deffile(&ctx, def), 0) << ctx.error_text;
    EXPECT_EQ(def->close(), 0);
    EXPECT_EQ(ctx.def_path, user_dir("rpt/q1.ctb"));
    // A new definition starts with the opening line of its kind and then a version line.
    EXPECT_EQ(read_file(ctx.def_path), "cross-start\nvsn=OrbelSQL6.3\n");

    // A file owner takes precedence over the current user, so the definition goes to carol's
    // folder and not bob's.
    ctx.file_owner = "carol";
    ctx.command_code = 96;
    ASSERT_EQ(open_deffile(&ctx, def), 0) << ctx.error_text;
    EXPECT_EQ(ctx.def_path, doc + "/morvelta/user/carol/rpt/q1.cmr");

    ctx.command_code = 4;
    // Cleared first to show that a code without a definition kind leaves the path unset.
    ctx.def_path.clear();
    EXPECT_EQ(open_deffile(&ctx, def), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0739: Wrong command definition file option\n");
    EXPECT_EQ(ctx.def_path, "");

    std::string ext, first;
    // Extensions are not unique to a code: 96 above and 99 here both give cmr, so a code cannot be
    // worked out from a file name.
    const std::tuple<int, const char*, const char*> kinds[] = {
        {2, "rpt", "query-start"}, {32, "cht", "chart2d-start"}, {102, "par", "pquery-start"},
        {38, "car", "pcht2d-start"}, {54, "cmp", "frame-start"}, {55, "cbr", "pcube-start"},
        {86, "ctr", "pcross-start"}, {99, "cmr", "framepar-start"}};
    for (const auto& [code, e, f] : kinds) {
        ASSERT_TRUE(definition_kind(code, ext, first)) << code;
        EXPECT_EQ(ext, e);
        EXPECT_EQ(first, f);
    }
}

TEST_F(DocumentTree, DefinitionNamesToPaths) {
    // A bare name goes to the user's own rpt folder with no extension added, a name with folders
    // is taken from morvelta/user, and an absolute path stands as it is. Any ".." or line feed is
    // refused, and the output is emptied.
    const std::tuple<std::string, int, std::string> cases[] = {
        {"sales", 0, doc + "/morvelta/user/bob/rpt/sales"},
        {"bob/rpt/sales.rpt", 0, doc + "/morvelta/user/bob/rpt/sales.rpt"},
        {"/tmp/x.rpt", 0, "/tmp/x.rpt"},
        {"bob/../../../etc/passwd", -1, ""},
        {"..", -1, ""},
        {"a\nb", -1, ""},
    };
    ctx.audit_level = 2;
    for (const auto& [name, result, path] : cases) {
        std::string out = "stale";
        ctx.replay_name.clear();
        EXPECT_EQ(get_filepath(&ctx, name, out), result) << name;
        EXPECT_EQ(out, path) << name;
        if (result == 0) {
            // On success the replay name is the last component of the path: "bob/rpt/sales.rpt"
            // leaves "sales.rpt".
            EXPECT_EQ(ctx.replay_name, path.substr(path.rfind('/') + 1));
        }
    }
}

TEST_F(DocumentTree, DrillAndNtierPageNames) {
    std::string name;
    constr_drill_file(&ctx, name, "r", 2, 1, 3);
    EXPECT_EQ(name, "r__1_3.htm");
    ctx.in_compound = 1;
    // The level, 2 here, enters the name only inside a compound report; outside it the name
    // carries just the last two numbers.
    constr_drill_file(&ctx, name, "r", 2, 1, 3);
    EXPECT_EQ(name, "r__d2_1_3.htm");
    ctx.in_compound = 0;

    // Level 2 uses the first two columns, so STREET is left out. In "East/West & More" the slash,
    // the ampersand and the blanks each become an underscore, giving East_West___More. In "#1
    // Main?" the "#" leaves nothing behind, and the result is 1_Main_.
    EXPECT_EQ(constr_ntier_file(&ctx, name, "q1", {"REGION", "CITY", "STREET"}, {"East/West & More", "#1 Main?", "x"},
                                {1, 1, 1}, 2, 3),
              0);
    EXPECT_EQ(name, "q1__REGION_East_West___More_CITY_1_Main_.html");
    // A column name cannot make the page name climb out of its folder.
    constr_ntier_file(&ctx, name, "q1", {"../../x"}, {"v"}, {1}, 1, 1);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(ctx.ntier_list_file, nullptr);  // outputs are not registered
}

TEST_F(DocumentTree, NtierNamesAreListedOncePerCommand) {
    ctx.use_comm = 1;
    ctx.command_code = 81;
    // The folder must be there beforehand, as the list file is created in it but the folder is
    // not.
    fs::create_directories(user_dir("crosstab"));
    std::string name;
    // Building the same name twice must add only one line to the list. Index 1 counts from zero
    // and picks West.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(constr_xtab_ntier_file(&ctx, name, "x", {"REGION"}, {{"East", "West"}}, {1}, 1, 1), 0);
    EXPECT_EQ(name, "x__REGION_West.html");
    ASSERT_EQ(constr_xtab_ntier_file(&ctx, name, "x", {"REGION"}, {{"East", "West"}}, {0}, 1, 1), 0);
    // The list stays open on the context between calls, so it is closed before its content is
    // read.
    ASSERT_EQ(ctx.ntier_list_file->close(), 0);
    // The list is named after the output, q1, and not after the stem x that the pages carry.
    EXPECT_EQ(ctx.ntier_name, home + "/morvelta/user/bob/crosstab/q1.dsc");
    EXPECT_EQ(read_file(ctx.ntier_name), "x__REGION_West.html\nx__REGION_East.html\n");

    // Dropping the stream makes the next call create a new list, which is the step that has to
    // fail here.
    ctx.ntier_list_file.reset();
    ctx.user = "nobody";  // no folder: the list cannot be created
    EXPECT_EQ(constr_xtab_ntier_file(&ctx, name, "x", {"R"}, {{"a"}}, {0}, 1, 1), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0751: Can't create new file\n");
}

TEST(NameText, ExtractFileAndUpperTableName) {
    std::string folder = "f", name = "n";
    EXPECT_EQ(extract_file("a/b/c.rpt", folder, name), 0);
    EXPECT_EQ(folder, "a/b");
    EXPECT_EQ(name, "c.rpt");
    // A name without a slash has no folder to split off and is reported as -1.
    EXPECT_EQ(extract_file("c.rpt", folder, name), -1);

    std::string out;
    // Blanks and tabs are removed, whereas the carriage return in the next case is kept.
    EXPECT_EQ(get_upp_tabname("emp table\t", out), "EMPTABLE");
    EXPECT_EQ(get_upp_tabname("a_b-x\r", out), "A_B-X\r");
    // The result is cut to 79 characters.
    EXPECT_EQ(get_upp_tabname(std::string(100, 'a'), out).size(), 79u);
}

}  // namespace
