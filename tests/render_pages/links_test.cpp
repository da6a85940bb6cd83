// Links to produced files, the anchor rewriting through the page script, the
// "htmlfile=" replies and the registration records.
#include <filesystem>

#include "core/definition_checks.h"
#include "pages_fixture.h"
#include "render/delivery.h"
#include "render/output_links.h"

namespace render_pages_test {
namespace {

using Links = PagesFixture;

// The cookie part of a CGI link, after "<program>?" and without a trailing suffix.
std::string cookie_after(const std::string& link, const std::string& program,
                         const std::string& suffix = "") {
    size_t at = link.find(program);
    // An EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_NE(at, std::string::npos) << link;
    std::string rest = link.substr(at + program.size());
    // The length is compared first so that the unsigned subtraction below cannot wrap when the
    // rest is shorter than the suffix.
    if (!suffix.empty() && rest.size() >= suffix.size() &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0)
        rest.resize(rest.size() - suffix.size());
    return rest;
}

TEST_F(Links, AnnouncedLinkFollowsTheLinkSettings) {
    struct Case {
        const char* name;
        int encode, out_type, office97, multipage, command_code, origin;
        const char* http_path;
        std::string expected_reply;  // for document links; CGI links checked by program and path
        const char* program;
        std::string hidden;
    };
    // Encoded links hide the path on disk, while plain document links show the "/vexorbl/morvelta"
    // path of the web server.
    const std::string doc = home + "/morvelta/";
    // A null program marks a document link, whose whole reply is compared. The other cases name
    // the expected program and the text its cookie must decode to. Origin codes 81 and 86 move the
    // file from the html to the crosstab folder, and the PDF case puts its content type and a
    // semicolon before the path.
    const Case cases[] = {
        {"plain document link has no leading slash", 0, 0, 0, 1, 8, 0, "",
         "\nhtmlfile=vexorbl/morvelta/user/bob/html/r.html\n", nullptr, ""},
        {"HTTP_PATH leads the document link", 0, 0, 0, 1, 8, 0, "http://h",
         "\nhtmlfile=http://h/vexorbl/morvelta/user/bob/html/r.html\n", nullptr, ""},
        {"crosstab run as a list stays in the crosstab folder", 0, 0, 0, 1, 8, 81, "",
         "\nhtmlfile=vexorbl/morvelta/user/bob/crosstab/r.html\n", nullptr, ""},
        {"encoded page goes through the HTML program", 1, 0, 0, 1, 8, 0, "", "", "vexohtml61?",
         doc + "user/bob/html/r.html"},
        {"spreadsheet kind gets a CGI link without encoding", 0, 2, 0, 1, 8, 0, "", "",
         "vexohtml61?", doc + "user/bob/html/r.html"},
        {"office97 report of one page", 1, 0, 1, 0, 8, 0, "", "", "vexoxls61?",
         doc + "user/bob/html/r__page.xls"},
        {"PDF of a crosstab run as a list", 1, 4, 0, 1, 8, 86, "", "", "vexocont61?",
         "application/pdf;" + doc + "user/bob/crosstab/r.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every setting of the case is assigned on each pass, so nothing carries over from the
        // case before.
        ctx.encode_links = c.encode;
        ctx.out_type = c.out_type;
        ctx.office97 = c.office97;
        ctx.multipage = c.multipage;
        ctx.command_code = c.command_code;
        ctx.origin_command_code = c.origin;
        ctx.http_path = c.http_path;
        std::string reply = captured([&] { sendfile(&ctx); });
        if (!c.program) {
            EXPECT_EQ(reply, c.expected_reply);
            continue;
        }
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        ASSERT_EQ(reply.rfind("\nhtmlfile=/cgi-bin/" + std::string(c.program), 0), 0u) << reply;
        ASSERT_EQ(reply.back(), '\n');
        // The line end checked above is cut off first, since it is no part of the cookie. Decoding
        // the cookie lets the table hold readable paths.
        EXPECT_EQ(decoded(cookie_after(reply.substr(0, reply.size() - 1), c.program)), c.hidden);
    }
}

TEST_F(Links, AnchorLinksAreScriptedUnlessPagesArePlain) {
    const std::string html_link = "/cgi-bin/vexohtml61?ABC";
    const std::string content_link = "/cgi-bin/vexocont61?FILECOOKIE";
    struct Case {
        const char* name;
        int compat, in_frame, out_type, office97;
        std::string link, expected_link, expected_handler;
    };
    // The compatibility values are sums of bits: 6 is 2 + 4 and 18 is 2 + 16. Bit 4 leaves the
    // link as built and gives no handler. Bit 16 matters for the spreadsheet kind, where the whole
    // original link becomes the cookie of the spreadsheet program. For a content link only the
    // part up to "?" is encoded, and the file cookie follows it after a "$".
    const Case cases[] = {
        {"default: CGI link hidden, page handler", 2, 0, 0, 0, html_link, cookie(html_link),
         "onClick=zelkHREF_613(this)"},
        {"document link stays plain", 2, 0, 0, 0, "/vexorbl/morvelta/user/bob/html/r.html",
         "/vexorbl/morvelta/user/bob/html/r.html", ""},
        {"bit 4: written as built", 6, 0, 0, 0, html_link, html_link, ""},
        {"frame presentation handler", 2, 1, 0, 0, html_link, cookie(html_link),
         "onClick=zelkHREF(this)"},
        {"content link keeps its file cookie", 2, 0, 0, 0, content_link,
         cookie("/cgi-bin/vexocont61?") + "$FILECOOKIE", "onClick=zelkHREF_613(this)"},
        {"bit 16: spreadsheet kind through the spreadsheet program", 18, 0, 2, 0, html_link,
         "/cgi-bin/vexoxls61?" + cookie(html_link), "onClick=zelkHREF_613(this)"},
        {"bit 16: other links only scripted", 18, 0, 0, 0, html_link, cookie(html_link),
         "onClick=zelkHREF_613(this)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.rpt_compatibility = c.compat;
        ctx.in_frame = c.in_frame;
        ctx.out_type = c.out_type;
        ctx.office97 = c.office97;
        // The handler starts with a leftover text, so the cases that expect an empty one also
        // prove that the call clears it.
        std::string link = c.link, handler = "stale";
        getAssignedCGIScript(&ctx, link, &handler);
        EXPECT_EQ(link, c.expected_link);
        EXPECT_EQ(handler, c.expected_handler);
    }
    std::string link = html_link;
    // The settings of the last case still hold, and under them this same link was encoded, so an
    // unchanged link shows that the missing buffer alone stops the rewriting.
    getAssignedCGIScript(&ctx, link, nullptr);  // no handler buffer: nothing happens
    EXPECT_EQ(link, html_link);
}

TEST_F(Links, PageLinksByDrillSettings) {
    std::string link;
    build_href_path(&ctx, "r__1.htm", link);
    EXPECT_EQ(link, "/vexorbl/morvelta/user/bob/html/r__1.htm");

    // Settings pile up from here on: each step keeps those before it and adds its own.
    ctx.set_drill_path = 1;
    ctx.iptunnel = 1;
    ctx.http_path = "http://h";
    build_href_path(&ctx, "r__1.htm", link);
    EXPECT_EQ(link, "http://h/vexorbl/morvelta/user/bob/html/r__1.htm");

    ctx.encode_links = 1;
    ctx.office97 = 1;
    build_href_path(&ctx, "r.xls", link);
    // The extension is repeated after the cookie, so it is removed before decoding. The cookie
    // holds three fields parted by semicolons: the home folder, the user and the file name.
    EXPECT_EQ(decoded(cookie_after(link, "/cgi-bin/vexoxls61?", ".xls")), home + ";bob;r.xls");

    ctx.tmp_output = 1;
    encode_cgipath_always(&ctx, "t.csv", link);
    // With temporary output set, the cookie holds one full path in the tmp folder instead of the
    // three fields.
    EXPECT_EQ(decoded(cookie_after(link, "/cgi-bin/vexocsv61?")), home + "/morvelta/tmp/t.csv");
}

TEST_F(Links, GeturlReplies) {
    ctx.mime_count = 1;
    // Serves the last step of this test, where the .doc extension must bring its content type into
    // the cookie.
    ctx.mime_table[0] = {".doc", "application/msword"};
    // Unlike the announcement of a finished run, this reply has no line end in front, and its
    // document link keeps the leading slash.
    EXPECT_EQ(captured([&] { sendurl(&ctx, "bob/html/r.html"); }),
              "htmlfile=/vexorbl/morvelta/user/bob/html/r.html\n");

    ctx.encode_links = 1;
    std::string reply = captured([&] { sendurl(&ctx, "bob/html/r.xls"); });
    ASSERT_EQ(reply.rfind("htmlfile=/cgi-bin/vexocsv61?", 0), 0u);
    // The name was given relative to the users' folder; the cookie carries the full path on disk.
    EXPECT_EQ(decoded(cookie_after(reply.substr(0, reply.size() - 1), "vexocsv61?")),
              home + "/morvelta/user/bob/html/r.xls");

    // A path that climbs out of the users' folder is refused, encoded or not.
    for (int encode : {1, 0}) {
        ctx.encode_links = encode;
        reply = captured([&] { sendurl(&ctx, "bob/../../../etc/passwd.doc"); });
        EXPECT_EQ(reply, "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n");
    }
    // The loop above ended with encoding off, and the content program is expected only for an
    // encoded link.
    ctx.encode_links = 1;

    reply = captured([&] { sendurl(&ctx, "bob/html/memo.doc"); });
    ASSERT_EQ(reply.rfind("htmlfile=/cgi-bin/vexocont61?", 0), 0u);
    // The type from the table comes first, parted from the path by a semicolon.
    EXPECT_EQ(decoded(cookie_after(reply.substr(0, reply.size() - 1), "vexocont61?")),
              "application/msword;" + home + "/morvelta/user/bob/html/memo.doc");
}

TEST_F(Links, RegistrationRecords) {
    ctx.use_comm = 1;
    ctx.rdesc = "Sales";
    ctx.rfolderid = "F1";
    ctx.command_code = 8;
    // The record follows the link line in the same reply, its fields parted by "|;". The search
    // text stops at "M=", so the value of that field is left open.
    std::string reply = captured([&] { sendfile(&ctx); });
    // An HTML page has no type: two separators in a row; a server run has no J=.
    EXPECT_NE(reply.find("\nhtmlfile=vexorbl/morvelta/user/bob/html/r.html\nCEXOSQL> N=r.html|;D=Sales|;O=bob|;X=srpt|;M="),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find("|;|;F=F1\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("J="), std::string::npos);

    // A batch run writes the record into a file of its own, with the job.
    ctx.batch_mode = 1;
    // The part before the double underscore becomes the job name: "r__0101" gives "J=r" at the end
    // of the record.
    ctx.output_name = "r__0101";
    ctx.rpt_compatibility = 0;
    std::filesystem::create_directories(home + "/server/batch");
    reply = captured([&] { insert_file_info_into_rp(&ctx, "r__0101.pdf"); });
    // In batch mode nothing goes to the reply; the record is found in the batch folder instead.
    EXPECT_EQ(reply, "");
    int files = 0;
    // Only the start of the record's file name is known, user and output name, so the folder is
    // listed instead of opening a fixed path.
    for (auto& e : std::filesystem::directory_iterator(home + "/server/batch")) {
        ++files;
        EXPECT_EQ(e.path().filename().string().rfind("bob_r__0101_", 0), 0u);
        std::string record = read_file(e.path().string());
        EXPECT_NE(record.find("|;T=PDF|;F=F1|;J=r\n"), std::string::npos) << record;
    }
    // Also keeps the test from passing on an empty folder, where the checks in the loop would not
    // run at all.
    EXPECT_EQ(files, 1);
}

TEST_F(Links, DefinitionChecks) {
    struct Case {
        const char* name;
        const char* text;
        int def, cmp, all;
    };
    // The three numbers are the results expected of the three checkers for the same text, 0 for
    // accepted and -1 for refused. A report block passes only the general check, a compound block
    // passes the compound check as well, and the bare fromtab and sel_col lines pass only the
    // first one.
    const Case cases[] = {
        {"filled fromtab and sel_col with an end", "fromtab=emp\nsel_col=a\nreport-end\n", 0, -1, -1},
        {"blank fromtab", "fromtab=  \nsel_col=a\nreport-end\n", -1, -1, -1},
        {"report block", "report-start\nsql=x\nreport-end\n", -1, -1, 0},
        {"compound block", "com-start\nitem=a\ncom-end\n", -1, 0, 0},
        {"start without end", "p-start\nx=1\n", -1, -1, -1},
        {"end before start", "p-end\np-start\n", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = home + "/def.txt";
        write_file(path, c.text);
        // Cleared for each case so that an error raised by the previous text is not carried into
        // this one.
        ctx.error_flag = 0;
        EXPECT_EQ(check_def_file(&ctx, path), c.def);
        EXPECT_EQ(check_cmp_file(&ctx, path), c.cmp);
        EXPECT_EQ(check_all_def(&ctx, path), c.all);
    }
    ctx.error_flag = 0;
    // The two messages name the file differently: this one gives the whole path, while the one for
    // a report below starts at the user's folder, "bob/rpt/x.rpt".
    EXPECT_EQ(check_def_file(&ctx, home + "/none.par"), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0301: " + home + "/none.par Not Found\n");
    EXPECT_EQ(check_all_def(&ctx, home + "/morvelta/user/bob/rpt/x.rpt"), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0305: bob/rpt/x.rpt Not Found\n");
    EXPECT_EQ(ctx.error_flag, 1);
}

}  // namespace
}  // namespace render_pages_test
