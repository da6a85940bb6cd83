// Multi-page output: page names, navigation bars, the last page and its copy,
// when the output is announced, and the definition index page.
#include <filesystem>
#include <vector>

#include "core/output_stream.h"
#include "pages_fixture.h"
#include "render/conditional_format.h"
#include "render/html_writer.h"
#include "render/multipage.h"
#include "render/page_head.h"

namespace render_pages_test {
namespace {

// Plays the part of a tabular report runner against the multi-page writers and checks the files
// they leave in the html folder and what they print. run() writes a page start and rows, calls
// write_table_header at each break, and ends with last_page. The page and first slots and the two
// page names stay in the fixture, so the state left by one break is what the next one starts from.
// Tests that skip run() open page themselves before the first break. Printed output is kept per
// step in replies, because the moment of the announcement matters as much as its text.
struct Paging : PagesFixture {
    // Relies on the base fixture's constructor having set home already; base classes are built
    // before these members.
    std::string base = html_dir() + "/r";
    std::vector<std::string> labels{"Name", "Sal"};
    std::vector<int> widths{0, 0}, aligns{2, 3};
    // One empty condition set per column. last_page gets only a pointer to the array, so its size
    // has to cover the two columns passed along with it.
    std::vector<cond_format> conds = std::vector<cond_format>(2);
    std::unique_ptr<OutputStream> page, first;
    std::string page_name, page_path;
    std::vector<std::string> replies;  // what each break and the end printed
    int breaks = 0;

    // A tabular runner's page handling: `rows` rows, a break after every
    // `per_page` rows, then the last page.
    int run(int rows, int per_page, int part = 0) {
        // A test may put its own open stream in the slot beforehand, as the compound test does.
        // Then neither the stream nor page_path is touched here.
        if (!page) {
            page_path = base + ".html";
            page = OutputStream::open(page_path, "w");
        }
        write_page_header_info(&ctx, page.get(), 0, 0, 0, nullptr);
        page->write("<CENTER>\n");
        html_table_width(&ctx, page.get(), ctx.taborder, 0);
        detail_header(&ctx, page.get(), labels, aligns, widths, 0, 2);
        for (int row = 1; row <= rows; ++row) {
            html_row_color(&ctx, row, page.get());
            page->write("<TD>row " + std::to_string(row) + "</TD></TR>\n");
            // No break follows the last row, so a page without rows is never started. With 450
            // rows and 200 per page the breaks come after rows 200 and 400, which leaves 50 rows
            // for page 3.
            if (row % per_page == 0 && row < rows) {
                int rc = 0;
                replies.push_back(captured([&] {
                    // The counter goes up before the call, so the first break passes 1, the number
                    // that also appears in r__1.htm, the second page.
                    rc = write_table_header(&ctx, page, first, base, page_name, page_path, labels,
                                            widths, aligns, 0, 2, ++breaks, part);
                }));
                // A failed break ends the run without last_page, so replies then has no entry for
                // the end.
                if (rc < 0) return rc;
            }
        }
        int rc = 0;
        // Adds the final entry, so a full run leaves one reply more than it had breaks. Without
        // any break, breaks is still 0 here, which is how last_page learns that the output is a
        // single page.
        replies.push_back(captured([&] {
            rc = last_page(&ctx, page, first, nullptr, breaks, 2, part, base, page_path, "r",
                           conds.data());
        }));
        return rc;
    }
    std::string file(const std::string& name) { return read_file(html_dir() + "/" + name); }
    // The link form expected when encode_links is not set: the path below home, for the fixture's
    // user bob.
    static std::string link_to(const std::string& name) {
        return "/vexorbl/morvelta/user/bob/html/" + name;
    }
};

TEST_F(Paging, PageNames) {
    struct Case {
        const char* name;
        int compound, frame, office97;
        const char* first;
        const char* second;
        const char* last;
    };
    // The frame and spreadsheet flags change just the first page's extension. Inside a compound
    // the spreadsheet flag has no effect on it, and the part number goes into the later names so
    // that several items can share one output name.
    const Case cases[] = {
        {"plain", 0, 0, 0, "r.html", "r__1.htm", "r__last.htm"},
        {"spreadsheet first page", 0, 0, 1, "r.xls", "r__1.htm", "r__last.htm"},
        {"frame presentation", 0, 1, 0, "r.htm", "r__1.htm", "r__last.htm"},
        {"compound part 3", 1, 0, 1, "r.html", "r__r3_1.htm", "r__r3_last.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.in_compound = c.compound;
        ctx.in_frame = c.frame;
        ctx.office97 = c.office97;
        // Pages count from 1 but the suffix counts breaks, so page 2 is r__1.htm. The part number
        // 3 is passed in every case and shows up only in the compound one.
        EXPECT_EQ(page_file_name(&ctx, "r", 1, 3), c.first);
        EXPECT_EQ(page_file_name(&ctx, "r", 2, 3), c.second);
        EXPECT_EQ(last_page_name(&ctx, "r", 3), c.last);
    }
}

TEST_F(Paging, ThreePagesWithNavigationAndLastCopy) {
    ASSERT_EQ(run(450, 200), 0);
    for (const char* name : {"r.html", "r__1.htm", "r__2.htm", "r__last.htm"})
        EXPECT_TRUE(std::filesystem::exists(html_dir() + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(html_dir() + "/r__3.htm"));
    // The copy gives the last page a fixed name. Page 1 is finished at the first break, when the
    // number of pages is still unknown, and yet it can link to r__last.htm.
    EXPECT_EQ(file("r__last.htm"), file("r__2.htm"));

    std::string p1 = file("r.html"), p2 = file("r__1.htm"), p3 = file("r__2.htm");
    EXPECT_NE(p1.find("<TH><A HREF=\"" + link_to("r__1.htm") +
                      "\" ><img name=\"NEXT\" src=\"/vexorbl/images/tb_next.gif\" BORDER=\"0\"></A></TH>\n"),
              std::string::npos)
        << p1;
    EXPECT_NE(p1.find("HREF=\"" + link_to("r__last.htm") + "\" ><img name=\"LAST\""), std::string::npos);
    EXPECT_EQ(p1.find("name=\"PREV\""), std::string::npos);
    // The page number's cell spans 2 columns where links lead one way, as on the first and last
    // page, and 4 on a middle page with links both ways.
    EXPECT_NE(p1.find("<TR><TH colspan = 2>Page 1</TH>\n"), std::string::npos);
    EXPECT_EQ(count_of(p1, "<TD>row "), 200u);

    EXPECT_NE(p2.find("HREF=\"" + link_to("r.html") + "\" ><img name=\"PREV\""), std::string::npos);
    EXPECT_NE(p2.find("HREF=\"" + link_to("r__2.htm") + "\" ><img name=\"NEXT\""), std::string::npos);
    EXPECT_NE(p2.find("HREF=\"" + link_to("r.html") + "\" ><img name=\"FIRST\""), std::string::npos);
    EXPECT_NE(p2.find("<TR><TH colspan = 4>Page 2</TH>\n"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this checks that the page begins
    // with its own head and not with leftovers of the page before.
    EXPECT_EQ(p2.rfind("<HTML>\n", 0), 0u);
    EXPECT_NE(p2.find("<TR BGCOLOR=cccccc>\n<TH ALIGN=LEFT>Name</TH>"), std::string::npos);

    // The last page links back and carries its number; every page is whole.
    EXPECT_NE(p3.find("HREF=\"" + link_to("r__1.htm") + "\" ><img name=\"PREV\""), std::string::npos);
    EXPECT_NE(p3.find("<TR><TH colspan = 2>Page 3</TH>\n"), std::string::npos);
    EXPECT_EQ(count_of(p3, "<TD>row "), 50u);
    // The closing tag and its newline are 8 characters, so this compares the exact end of the
    // page.
    for (const std::string* p : {&p1, &p2, &p3}) EXPECT_EQ(p->substr(p->size() - 8), "</HTML>\n");

    // Announced once, when the second page was complete.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], "");
    EXPECT_EQ(replies[1], "\nhtmlfile=vexorbl/morvelta/user/bob/html/r.html\n");
    EXPECT_EQ(replies[2], "");
}

TEST_F(Paging, SinglePageAnnouncedAtTheEnd) {
    // 150 rows never reach the 200-row limit, so no break happens and last_page alone has to
    // finish and announce the page.
    ASSERT_EQ(run(150, 200), 0);
    std::string p1 = file("r.html");
    EXPECT_EQ(p1.find("<img"), std::string::npos);
    // Without navigation the page number is a plain heading and not a cell in a table of links.
    EXPECT_NE(p1.find("</CENTER>\n<CENTER><H4>Page 1</H4></CENTER>\n</BODY>\n</HTML>\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(html_dir() + "/r__last.htm"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "\nhtmlfile=vexorbl/morvelta/user/bob/html/r.html\n");
}

TEST_F(Paging, PageNumbersOffKeepsNavigation) {
    ctx.pagenum = 0;
    // Breaks after rows 2 and 4 give three pages, so a first, a middle and a last page are all
    // checked.
    ASSERT_EQ(run(5, 2), 0);
    for (const char* name : {"r.html", "r__1.htm", "r__2.htm"}) {
        std::string p = file(name);
        EXPECT_EQ(p.find("Page "), std::string::npos) << name;
        EXPECT_NE(p.find("<img name="), std::string::npos) << name;
    }
}

TEST_F(Paging, CompoundItemKeepsThePresentationPage) {
    ctx.in_compound = 1;
    std::string compound_path = home + "/morvelta/tmp/cmp.html";
    // The fixture creates only the html folder, so the folder of the presentation page has to be
    // made before the page is opened.
    std::filesystem::create_directories(home + "/morvelta/tmp");
    page = OutputStream::open(compound_path, "w");
    // A plain pointer for comparing identity later. Ownership stays with the unique_ptr, which the
    // breaks are free to move between the slots.
    OutputStream* compound = page.get();
    // Part 3 selects the r__r3_ names; five rows at two per page end on r__r3_2.htm.
    ASSERT_EQ(run(5, 2, 3), 0);
    // The presentation page is back in the slot, still open, and nothing was announced.
    EXPECT_EQ(page.get(), compound);
    EXPECT_TRUE(page->ok());
    page->write("after the item\n");
    // Closing comes before reading, so that text still held by the stream is in the file.
    ASSERT_EQ(page->close(), 0);
    for (const std::string& r : replies) EXPECT_EQ(r, "");
    std::string p1 = read_file(compound_path);
    // A page number would count the item's pages, not the presentation's, and it is left out of
    // the shared page.
    EXPECT_EQ(p1.find("Page 1"), std::string::npos);
    EXPECT_NE(p1.find("HREF=\"" + link_to("r__r3_1.htm") + "\""), std::string::npos);
    EXPECT_NE(p1.find("after the item"), std::string::npos);
    EXPECT_EQ(file("r__r3_last.htm"), file("r__r3_2.htm"));
}

TEST_F(Paging, ReentryNeverTruncatesThePageInUse) {
    page_path = base + ".html";
    page = OutputStream::open(page_path, "w");
    // Break number 1 creates r__1.htm and puts it in the page slot, ready for the row written
    // next.
    ASSERT_EQ(write_table_header(&ctx, page, first, base, page_name, page_path, labels, widths,
                                 aligns, 0, 2, 1, 0),
              0);
    page->write("<TD>kept</TD>");
    // The same break again would recreate the page being written.
    EXPECT_EQ(write_table_header(&ctx, page, first, base, page_name, page_path, labels, widths,
                                 aligns, 0, 2, 1, 0),
              -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0781: Can't create html file\n");
    ASSERT_EQ(page->close(), 0);
    EXPECT_NE(file("r__1.htm").find("<TD>kept</TD>"), std::string::npos);
}

TEST_F(Paging, NextPageThatCannotBeCreated) {
    page = OutputStream::open(base + ".html", "w");
    // Only the next page's name is built from this base. Page 1 is in an existing folder, so the
    // failure comes from creating page 2 and not from finishing page 1.
    std::string missing = home + "/no/such/folder/r";
    EXPECT_EQ(write_table_header(&ctx, page, first, missing, page_name, page_path, labels, widths,
                                 aligns, 0, 2, 1, 0),
              -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0781: Can't create html file\n");
    EXPECT_EQ(ctx.error_flag, 1);
    // The test does not close the page itself, so the break must have written out the end of page
    // 1 before it reported the error.
    EXPECT_EQ(file("r.html").substr(file("r.html").size() - 8), "</HTML>\n");  // page 1 finished
}

TEST_F(Paging, PageThatCannotBeWrittenStopsTheRun) {
    // A page on a full device: its close fails and the break reports it.
    page = OutputStream::open("/dev/full", "w");
    ASSERT_TRUE(page);
    page->write(std::string(100000, 'x'));
    EXPECT_EQ(write_table_header(&ctx, page, first, base, page_name, page_path, labels, widths,
                                 aligns, 0, 2, 1, 0),
              -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0830: Driver terminated due to Disk is full,please exit.\n");
    // The current page is finished before the next is created, so a failed close leaves no new
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(base + "__1.htm"));
}

TEST_F(Paging, DefinitionIndexPage) {
    std::string name40(40, 'n');
    EXPECT_EQ(one_page_html(&ctx, "short", "t", "bob", "", 0, 0), -1);  // no tmp folder yet
    std::filesystem::create_directories(home + "/morvelta/tmp");
    ASSERT_EQ(one_page_html(&ctx, "short", "2024/01/02 10:00", "bob", "d", 0, 0), 0);
    // Overlong texts are cut and marked with ">". The 40-character name keeps 34 characters plus
    // the mark, 35 in all; the owner keeps 19 plus the mark, 20 in all.
    ASSERT_EQ(one_page_html(&ctx, name40, "2024/01/02 10:00", "a_very_long_owner_name_x", "<x>", 0, 1), 0);
    // The extension is dropped from the shown name, and the link leads into a folder named after
    // the definition: q1/q1.html.
    ASSERT_EQ(one_page_html(&ctx, "q1.ntr", "t", "bob", "", 4, 2), 0);
    // The path is taken while the stream is open; the entries above all went to this one stream
    // held in ctx.
    std::string path = ctx.out_file->path();
    ASSERT_EQ(ctx.out_file->close(), 0);
    EXPECT_EQ(ctx.tmp_output, 1);
    EXPECT_EQ(path, home + "/morvelta/tmp/" + ctx.output_name + ".html");
    std::string text = read_file(path);
    // One head: the second first-entry call appended instead of recreating the page.
    EXPECT_EQ(count_of(text, "<HTML><HR>\n"), 1u);
    EXPECT_NE(text.find("<PRE><B>Name" + std::string(32, ' ') + "Owner "), std::string::npos);
    // "short" is 5 characters, so 30 blanks fill the 35-character name column and one more
    // separates it from the owner. Padding counts shown characters, so the escaped mark in the
    // next check counts as one.
    EXPECT_NE(text.find(">short</A>" + std::string(30, ' ') + " bob "), std::string::npos) << text;
    EXPECT_NE(text.find(">" + std::string(34, 'n') + "&gt;</A> a_very_long_owner_n&gt; "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("&lt;x&gt;"), std::string::npos);
    EXPECT_NE(text.find("HREF=\"/vexorbl/morvelta/user/bob/html/q1/q1.html\""), std::string::npos);
    EXPECT_NE(text.find(">q1</A>"), std::string::npos);
    EXPECT_NE(text.find("Ntier"), std::string::npos);
}

}  // namespace
}  // namespace render_pages_test
