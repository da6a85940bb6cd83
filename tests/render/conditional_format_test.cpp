/*
 * Checks how the bgcond setting turns into one record of conditions per column, how a cell value
 * gets its colours from that record, and how a met condition ends in an alert page and a mail.
 * get_conditional_format_info fills the records, get_bg_font then takes cell after cell, and
 * alert_user comes last, closing the pages and sending the mails for the tags that the cells left
 * in the records. The context and the records carry the state between these steps, so they must
 * run in that order on the same pair. Two helpers set this up: Conditions with alert pages
 * switched off, AlertRun with folders and mail programs of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/run_context.h"
#include "render/conditional_format.h"
#include "render/output_links.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

// Parses `bgcond` for `columns` columns of the given kinds (null: text).
struct Conditions {
    RunContext ctx;
    // The parser gets a bare pointer to these records, so the full kCondFormatCount is allocated
    // however few columns a test uses.
    std::vector<cond_format> records = std::vector<cond_format>(kCondFormatCount);
    int rc = 0;
    Conditions(const std::string& bgcond, int columns, const int* kinds = nullptr) {
        ctx.bgcond = bgcond;
        ctx.tmp_output = 1;  // no alert pages unless a test asks for them
        // The result is stored and not checked here, because some tests want the parse to fail.
        rc = get_conditional_format_info(&ctx, records.data(), columns, kinds);
    }
    // The background attribute and font tag a value gets in a column.
    std::pair<std::string, std::string> style(int column, std::string value, int kind = 1) {
        // The column picks the record and is also passed on to get_bg_font. A kind of 2 compares
        // numbers; the default of 1 compares texts.
        std::string bg, font;
        get_bg_font(&records[static_cast<size_t>(column)], kind, value, bg, font, &ctx, column);
        return {bg, font};
    }
};

// Items for columns are split at ';' and conditions within a column at '|'. The first condition
// that holds decides: with ">= 10 bg=red|>= 5 bg=orange" the value 12 passes both and turns red,
// while 7 fails the first and turns orange.
TEST(ConditionalFormat, ParsingAndMatching) {
    struct Case {
        const char* name;
        std::string bgcond;
        int column, kind;
        std::string value, bg, font;
    };
    // The kind changes the outcome for the same texts: against "> 9", 10 matches as a number, but
    // as a text it does not, since '1' sorts before '9'. The marks !^ around a compare value allow
    // blanks in it. Eight conditions are the limit, and a ninth drops the whole column, not just
    // itself.
    const Case cases[] = {
        {"second column at 100", "null;>= 100 bg=red al=boss", 1, 2, "100", "BGCOLOR=red", ""},
        {"second column below", "null;>= 100 bg=red al=boss", 1, 2, "99.5", "", ""},
        {"first column has none", "null;>= 100 bg=red", 0, 2, "500", "", ""},
        {"operator and value alone never match", "= 5", 0, 2, "5", "", ""},
        {"with an attribute it matches", "= 5 fg=blue", 0, 2, "5", "", "<font color=blue>"},
        {"colour and size", "= 5 fg=white fsize=2", 0, 2, "5", "", "<font color=white size=2>"},
        {"size only", "= 5 fsize=4", 0, 2, "5", "", "<font size=4>"},
        {"blanks inside the compare value", "=!^New York!^bg=yellow", 0, 1, "New York", "BGCOLOR=yellow", ""},
        {"text is trimmed", "=!^New York!^bg=yellow", 0, 1, "  New York ", "BGCOLOR=yellow", ""},
        {"first match wins", ">= 10 bg=red|>= 5 bg=orange", 0, 2, "12", "BGCOLOR=red", ""},
        {"second condition", ">= 10 bg=red|>= 5 bg=orange", 0, 2, "7", "BGCOLOR=orange", ""},
        {"text compares bytes", "> Apple bg=green", 0, 1, "b", "BGCOLOR=green", ""},
        {"text compares bytes, lower", "> b bg=green", 0, 1, "Apple", "", ""},
        {"numbers compare as numbers", "> 9 bg=green", 0, 2, "10", "BGCOLOR=green", ""},
        {"text compares as text", "> 9 bg=green", 0, 1, "10", "", ""},
        {"not equal", "<> 0 bg=gray", 0, 2, "0.5", "BGCOLOR=gray", ""},
        {"not equal, other spelling", "!= 0 bg=gray", 0, 2, "0", "", ""},
        {"less or equal", "<= -5 bg=blue", 0, 2, "-5", "BGCOLOR=blue", ""},
        {"leading number read", "< 10 bg=blue", 0, 2, "9abc", "BGCOLOR=blue", ""},
        {"empty reads 0", "= 0 bg=blue", 0, 2, "", "BGCOLOR=blue", ""},
        {"all", "all x bg=silver", 0, 1, "anything", "BGCOLOR=silver", ""},
        {"a plain word clears the colours", "= 5 bg=red plain", 0, 2, "5", "", ""},
        {"empty colour ignored", "= 5 bg= fg=red", 0, 2, "5", "", "<font color=red>"},
        {"nine conditions give none",
         "= 1 bg=a|= 2 bg=b|= 3 bg=c|= 4 bg=d|= 5 bg=e|= 6 bg=f|= 7 bg=g|= 8 bg=h|= 9 bg=i", 0, 2, "1", "", ""},
        {"eight conditions are kept",
         "= 1 bg=a|= 2 bg=b|= 3 bg=c|= 4 bg=d|= 5 bg=e|= 6 bg=f|= 7 bg=g|= 8 bg=h", 0, 2, "8", "BGCOLOR=h", ""},
        {"short item gives none", "=1 a", 0, 2, "1", "", ""},
        {"items beyond the columns", "null;null;= 1 bg=red", 2, 2, "1", "", ""},
    };
    for (const Case& c : cases) {
        // Parsing for two columns means that a third item in bgcond has no column and is left
        // aside; its record stays without conditions.
        Conditions conds(c.bgcond, 2);
        ASSERT_EQ(conds.rc, 0) << c.name;
        auto [bg, font] = conds.style(c.column, c.value, c.kind);
        EXPECT_EQ(bg, c.bg) << c.name;
        EXPECT_EQ(font, c.font) << c.name;
    }
}

// Looks into the records themselves. Operators are stored as numbers: ">=" is 1 and "<" is 6. An
// item "null" still takes up its column but has a count of 0.
TEST(ConditionalFormat, RecordsAndLimits) {
    Conditions conds("null;>= 100 bg=red al=boss pl=pager|< 0 fg=red al=ignored", 2);
    ASSERT_EQ(conds.rc, 0);
    EXPECT_EQ(conds.records[0].count, 0);
    const cond_format& r = conds.records[1];
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.conds[0].op, 1);
    EXPECT_EQ(r.conds[0].value, "100");
    EXPECT_EQ(r.alert_list, "boss");
    EXPECT_EQ(r.pager_list, "pager");  // lists come from the first condition only
    EXPECT_EQ(r.conds[1].op, 6);

    // Overlong parts are cut to their limits, not refused: 100 characters of value and 30 of
    // colour go in, and the two maxima are what remains.
    Conditions longer("= " + std::string(100, 'v') + " bg=" + std::string(30, 'c'), 1);
    EXPECT_EQ(longer.records[0].conds[0].value.size(), kCondValueMax);
    EXPECT_EQ(longer.records[0].conds[0].bg_color.size(), kCondColorMax);
}

// A non-zero result must go with the error flag, so a caller can test either one. The message may
// still be empty, as it is for a compare value of blanks alone.
TEST(ConditionalFormat, BadConditionsStopTheRun) {
    // The first column is numeric and the second is text; passing null instead makes both text.
    const int numeric[] = {2, 1};
    const std::string kExpression = "Error: VEXO-1730: Expression is not allowed in comparison\n";
    struct Case {
        std::string bgcond;
        bool numeric;
        int rc;
        std::string message;
    };
    // In a numeric column a sign in front belongs to the number, so "-5" passes, while "5-3" and
    // "(5)" count as expressions. The check covers the whole condition: "2*3" after a valid colour
    // also stops the run.
    const Case cases[] = {
        {"~ 5 bg=red", false, -1, "Error: VEXO-1329: Unrecognized operator encountered; Invalid output\n"},
        {"= -5 bg=red", true, 0, ""},
        {"= +5 bg=red", true, 0, ""},
        {"= 5-3 bg=red", true, -1, kExpression},
        {"= (5) bg=red", true, -1, kExpression},
        {"= 5 bg=red 2*3", true, -1, kExpression},
        {"= 5-3 bg=red", false, 0, ""},  // text columns compare texts
        {"=!^ !^bg=red", false, -1, ""},  // an empty compare value: no text of its own
    };
    for (const Case& c : cases) {
        Conditions conds(c.bgcond, 2, c.numeric ? numeric : nullptr);
        EXPECT_EQ(conds.rc, c.rc) << c.bgcond;
        EXPECT_EQ(conds.ctx.error_flag, c.rc == 0 ? 0 : 1) << c.bgcond;
        EXPECT_EQ(conds.ctx.error_text, c.message) << c.bgcond;
    }
}

// Here the pieces are split at ';' and a bare word is the background, so "red" and "bg=red" mean
// the same. Each font part brings its own trailing blank, which is why these tags end in " >" and
// those from get_bg_font do not.
TEST(ConditionalFormat, MasterRowColours) {
    struct Case {
        std::string text, bg, font;
    };
    const Case cases[] = {
        {"red;fg=white;fsize=2", "BGCOLOR=red", "<font color=white size=2 >"},
        {"bg=blue;fg=white", "BGCOLOR=blue", "<font color=white >"},
        {"yellow", "BGCOLOR=yellow", ""},
        {"fsize=3", "", "<font size=3 >"},
        {"", "BGCOLOR=", ""},
    };
    for (const Case& c : cases) {
        // The old contents prove that both strings are overwritten even when the text sets just
        // one of them.
        std::string bg = "stale", font = "stale";
        extract_bg_font(c.text, bg, font);
        EXPECT_EQ(bg, c.bg) << c.text;
        EXPECT_EQ(font, c.font) << c.text;
    }
}

TEST(ConditionalFormat, AddressCheckAndSmallHelpers) {
    // Commas and blanks may part the addresses of a list. One character with a meaning to a shell,
    // an angle bracket or a slash refuses the whole list, and so does an empty list.
    const std::pair<std::string, int> addresses[] = {
        {"boss@example.com", 1},
        {"a@x.com, b@y.org", 1},
        {"", 0},
        {"a@x.com;rm -rf", 0},
        {"a@x.com`id`", 0},
        {"$(id)@x.com", 0},
        {"a@x.com|mail", 0},
        {"<a@x.com>", 0},
        {"a@x.com/../../", 0},
        {"a'b@x.com", 0},
    };
    for (const auto& [list, ok] : addresses) EXPECT_EQ(verify_email(list), ok) << list;

    cond_item c;
    c.op = 3;
    c.value = "10";
    EXPECT_EQ(alert_tag("SAL", c), "SAL_eq_10");
    // With operator 7 the tag leaves out the compare value, although the item still holds 10.
    c.op = 7;
    EXPECT_EQ(alert_tag("SAL", c), "SAL_all");

    RunContext ctx;
    std::string out;
    // A bare page name gets ".html" added, while a path that ends in .htm stays as given. The
    // context keeps just the last part of the path in both cases.
    set_cur_page(&ctx, "sales__2", out);
    EXPECT_EQ(out, "sales__2.html");
    EXPECT_EQ(ctx.page_base_name, "sales__2.html");
    set_cur_page(&ctx, "/d/morvelta/user/ann/html/sales__3.htm", out);
    EXPECT_EQ(out, "/d/morvelta/user/ann/html/sales__3.htm");
    EXPECT_EQ(ctx.page_base_name, "sales__3.htm");

    ScratchDir dir;
    std::string empty = dir.path() + "/empty", full = dir.path() + "/full";
    std::ofstream(empty).close();
    std::ofstream(full) << "x";
    // An empty file, a missing one and a folder all give 0; one byte of content is enough for 1.
    EXPECT_EQ(file_exists_with_content(empty), 0);
    EXPECT_EQ(file_exists_with_content(full), 1);
    EXPECT_EQ(file_exists_with_content(dir.path() + "/missing"), 0);
    EXPECT_EQ(file_exists_with_content(dir.path()), 0);
}

// A run of user "ann", output "sales", with a stand-in mail program that
// records its arguments one per line.
struct AlertRun {
    ScratchDir dir;
    RunContext ctx;
    std::vector<cond_format> records = std::vector<cond_format>(kCondFormatCount);
    // Both mail programs are put into the bin folder under home, so a test picks one by the mailer
    // name alone. No column kinds are passed, so the conditions are read as texts.
    AlertRun(const std::string& bgcond, const std::string& mailer = "") {
        ctx.home = dir.path();
        ctx.dochome = dir.path();
        ctx.user = "ann";
        ctx.output_name = "sales";
        ctx.cgipath = "/cgi-bin";
        ctx.mail_server = "mailhost";
        ctx.mailer = mailer;
        ctx.bgcond = bgcond;
        // The third label holds characters that cannot stay in a page name, for the test of
        // cleaned tags.
        ctx.column_labels = {"ENAME", "SAL", "C*?"};
        fs::create_directories(html());
        fs::create_directories(dir.path() + "/bin");
        for (const char* program : {"vexomail", "postie"}) {
            std::string path = dir.path() + "/bin/" + program;
            // The script appends, so several mails add up in one log, and the "---" line ends each
            // call. Writing one argument per line shows where an argument starts and ends, even if
            // it holds blanks.
            std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                                << dir.path() << "/mail.log'\necho '---' >> '" << dir.path()
                                << "/mail.log'\n";
            // A newly written file has no right to be executed; without this the mail program
            // could not be started.
            fs::permissions(path, fs::perms::owner_all);
        }
        EXPECT_EQ(get_conditional_format_info(&ctx, records.data(), 3, nullptr), 0);
    }
    std::string html() const { return dir.path() + "/morvelta/user/ann/html"; }
    std::string page(const std::string& tag) const { return html() + "/sales__alert_" + tag + ".html"; }
    // The colours are thrown away: these tests are after the side effects, the row in the alert
    // page and the tag in the record.
    void cell(int column, std::string value) {
        std::string bg, font;
        get_bg_font(&records[static_cast<size_t>(column)], 1, value, bg, font, &ctx, column);
    }
    std::string mail_log() const { return read_file(dir.path() + "/mail.log"); }
};

// Four cells go in: 10 twice, 1 once, and 7, which meets no condition. That gives two rows in one
// page, one row in the other, and two tags, since a tag is recorded once however often its
// condition is met.
TEST(Alerts, PagesRowsAndExactTags) {
    AlertRun run("null;= 10 bg=red al=boss@x.com|= 1 fg=blue");
    run.cell(1, "10");
    run.cell(1, "1");  // "SAL_eq_1" is its own condition, not a part of "SAL_eq_10"
    run.cell(1, "10");
    run.cell(1, "7");
    ASSERT_EQ(run.records[1].alert_tags, (std::vector<std::string>{"SAL_eq_10", "SAL_eq_1"}));

    std::string link;
    // The link is built by the program's own function, so the expected rows stay right whatever
    // form it has.
    encode_cgipath_always(&run.ctx, "sales.html", link);
    std::string row10 = "<TR>\n<TH ALIGN=LEFT>SAL_eq_10</TH><TH BGCOLOR=red><A HREF=\"" + link +
                        "\" TARGET=alert> 10</A></TH></TR>\n\n";
    EXPECT_EQ(read_file(run.page("SAL_eq_10")), "<HTML>\n<CENTER>\n<TABLE BORDER>\n" + row10 + row10);
    // The second condition sets no background, so the heading cell keeps a blank where BGCOLOR
    // would stand, and the font tag comes before the value.
    EXPECT_EQ(read_file(run.page("SAL_eq_1")),
              "<HTML>\n<CENTER>\n<TABLE BORDER>\n<TR>\n<TH ALIGN=LEFT>SAL_eq_1</TH><TH ><A HREF=\"" +
                  link + "\" TARGET=alert><font color=blue> 1</A></TH></TR>\n\n");

    EXPECT_EQ(alert_user(&run.ctx, run.records.data(), 3), 0);
    // The three closing lines are 9, 10 and 8 characters long with their line ends, 27 in all.
    // They come from alert_user, as the page compared above ends with its last row.
    EXPECT_EQ(read_file(run.page("SAL_eq_1")).substr(read_file(run.page("SAL_eq_1")).size() - 27),
              "</TABLE>\n</CENTER>\n</HTML>\n");
    std::string log = run.mail_log();
    // one mail per distinct condition met
    size_t mails = 0;
    // Moving on by three steps over the mark just found, so a mark is not counted twice.
    for (size_t at = 0; (at = log.find("---", at)) != std::string::npos; at += 3) ++mails;
    EXPECT_EQ(mails, 2u);
    EXPECT_NE(log.find("-h\nmailhost\n-f\nZembra\n-t\nboss@x.com\n-m\n"), std::string::npos) << log;
    EXPECT_NE(log.find("condition has been met:\tSAL = 10.\t\tYour report sales.html is ready."),
              std::string::npos);
    EXPECT_NE(log.find("condition has been met:\tSAL = 1.\t"), std::string::npos);
    EXPECT_NE(log.find("-s\nALERT from Fenlark/Reporter 2.1\n"), std::string::npos);
    EXPECT_EQ(log.find("PAGER"), std::string::npos);  // no pager list
}

// Values and labels reach two places with rules of their own: the text of the page, where markup
// must be escaped, and the name of the page file.
TEST(Alerts, HostileValuesAndTags) {
    AlertRun run("null;null;all x al=boss@x.com;");
    run.cell(2, "<script>alert(1)</script>");
    // The label "C*?" becomes "C__", and "_all" is added to it, which gives three underscores in a
    // row.
    std::string text = read_file(run.page("C___all"));  // '*' and '?' of the label become '_'
    EXPECT_NE(text.find("> &lt;script&gt;alert(1)&lt;/script&gt;</A>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<script>"), std::string::npos);

    // A compare value that holds a '/' cannot be part of a file name: no page
    // anywhere, and the mail still names the condition.
    AlertRun slash("null;= a/../../x bg=red al=boss@x.com");
    slash.cell(1, "a/../../x");
    // The tag is recorded even though no page is written, and that is how the mail can still name
    // the condition.
    EXPECT_EQ(slash.records[1].alert_tags, (std::vector<std::string>{"SAL_eq_a/../../x"}));
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(slash.dir.path()))
        files += e.path().filename().string().find("alert") != std::string::npos;
    EXPECT_EQ(files, 0u);
    alert_user(&slash.ctx, slash.records.data(), 3);
    EXPECT_NE(slash.mail_log().find("SAL = a/../../x."), std::string::npos);
}

// Each block uses its own run, so the log of one mailer cannot mix with that of another.
TEST(Alerts, PagerPostieRefusedAndUnknownMailers) {
    {
        AlertRun run("null;> 0 bg=red al=boss@x.com pl=pager@x.com", "postie");
        // The sender is taken from email_id when it is set; the earlier test, which leaves it
        // alone, expects the name Zembra.
        run.ctx.email_id = "reports@x.com";
        run.cell(1, "5");
        alert_user(&run.ctx, run.records.data(), 3);
        std::string log = run.mail_log();
        EXPECT_NE(log.find("-host:mailhost\n-from:reports@x.com\n-to:boss@x.com\n-msg:"), std::string::npos) << log;
        // The pager list gets a mail of its own, with a PAGER subject, beside the one for the
        // alert list.
        EXPECT_NE(log.find("-to:pager@x.com"), std::string::npos);
        EXPECT_NE(log.find("-s:PAGER ALERT from Fenlark/Reporter 2.1"), std::string::npos);
    }
    {
        AlertRun run("null;> 0 bg=red al=boss@x.com;x");
        // The list is put straight into the record, since a ';' inside bgcond would end the
        // column's item before it got there.
        run.records[1].alert_list = "boss@x.com;rm -rf /";
        run.cell(1, "5");
        alert_user(&run.ctx, run.records.data(), 3);
        EXPECT_EQ(run.mail_log(), "");
    }
    {
        AlertRun run("null;> 0 bg=red al=boss@x.com", "sendmail");
        run.cell(1, "5");
        // The message for an unknown mailer goes to standard output, so the capture has to start
        // before alert_user and end before the text is compared.
        testing::internal::CaptureStdout();
        alert_user(&run.ctx, run.records.data(), 3);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind(
                      "Error: VEXO-3920: We don't support other mail program except postie and vexomail.\n", 0),
                  0u);
        EXPECT_EQ(run.mail_log(), "");
    }
    {
        AlertRun run("null;> 0 bg=red al=boss@x.com");
        run.ctx.mail_server.clear();  // no mail server: pages stay open, no mail
        run.cell(1, "5");
        alert_user(&run.ctx, run.records.data(), 3);
        EXPECT_EQ(run.mail_log(), "");
        EXPECT_EQ(read_file(run.page("SAL_gt_0")).find("</HTML>"), std::string::npos);
    }
    {
        AlertRun run("null;> 0 bg=red al=boss@x.com");
        // Home changes after the helper has put the programs under the old one. alert_user still
        // returns 0, so a failed mail does not fail the run; the -1 shows in send_alert_mail.
        run.ctx.home = run.dir.path() + "/nowhere";  // the program is missing
        run.cell(1, "5");
        EXPECT_EQ(alert_user(&run.ctx, run.records.data(), 3), 0);
        EXPECT_EQ(send_alert_mail(&run.ctx, "boss@x.com", "t", "m", "", "s"), -1);
    }
}

TEST(Alerts, TmpOutputsWriteNoPages) {
    AlertRun run("null;> 0 bg=red al=boss@x.com");
    // The flag is read when a cell is handled, so setting it after the parse is early enough.
    // Without a tag, alert_user has nothing to report for this column.
    run.ctx.tmp_output = 1;
    run.cell(1, "5");
    EXPECT_FALSE(fs::exists(run.page("SAL_gt_0")));
    EXPECT_TRUE(run.records[1].alert_tags.empty());
}

// A page belongs to this output when its name starts with "sales__alert_". "mysales" has more in
// front and "sales2" breaks the match before the underscores, so both stay, as do the report pages
// sales.html and sales__3.htm.
TEST(Alerts, CleanupTouchesOnlyThisOutputsAlertPages) {
    AlertRun run("");
    const char* files[] = {"sales__alert_SAL_eq_1.html", "sales__alert_X.html", "sales.html",
                           "mysales__alert_SAL_eq_1.html", "sales2__alert_Y.html",
                           "sales__3.htm"};
    for (const char* f : files) std::ofstream(run.html() + "/" + f) << "x";
    fs::create_directory(run.html() + "/sales__alert_folder");  // only files go
    EXPECT_EQ(cleanup_alert_file(&run.ctx), 0);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(run.html())) left.push_back(e.path().filename());
    // A folder is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"mysales__alert_SAL_eq_1.html", "sales.html",
                                              "sales2__alert_Y.html", "sales__3.htm", "sales__alert_folder"}));
    run.ctx.user = "nobody";  // a missing folder is no error
    EXPECT_EQ(cleanup_alert_file(&run.ctx), 0);
}

}  // namespace
