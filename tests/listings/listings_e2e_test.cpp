// Listings of the document tree and the commands that print saved files,
// through the real report server (no database needed: "setuser=" opens the
// gate).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/server_driver.h"

namespace {

namespace fs = std::filesystem;
using vexotest::ReportServer;
using vexotest::TempHome;

constexpr time_t kJan2004 = 1075556700;  // 2004/01/31 13:45 UTC
constexpr time_t kJul2011 = 1309766700;  // 2011/07/04 08:05 UTC
// The full prompt ends in a blank. The short prompt "\nVEXOSQL>" has none, and several checks
// below depend on that difference.
const std::string kPrompt = "\nVEXOSQL> ";

// The reply without the prompt line that ends it.
std::string body(const std::string& reply) {
    EXPECT_GE(reply.size(), kPrompt.size()) << reply;
    // A failed EXPECT does not stop the function, so the length is tested again before the
    // subtraction, which would wrap round on a short reply. The marker in front makes the caller's
    // comparison fail with the reply still readable.
    if (reply.size() < kPrompt.size() || reply.compare(reply.size() - kPrompt.size(), kPrompt.size(), kPrompt) != 0)
        return "<no prompt>" + reply;
    return reply.substr(0, reply.size() - kPrompt.size());
}

// The ";"-terminated items of a listing reply, sorted (folders are read in
// no fixed order).
std::vector<std::string> items(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', from)) {
        out.push_back(text.substr(from, semi - from));
        from = semi + 1;
    }
    // After the loop, from is just past the last ";", so any remainder shows up here. A reply of
    // ";\n" would fail because of its line end, which is why the missing-folder answers are
    // compared as whole text and not through this helper.
    EXPECT_EQ(from, text.size()) << "text after the last item: " << text;
    // Sorting is by bytes, so expected lists must be in that order too: entries dated 2004 come
    // before those dated 2011, whatever their names.
    std::sort(out.begin(), out.end());
    return out;
}

using Items = std::vector<std::string>;

// Each test gets its own home folder and at most one server, which the first command starts. Files
// can be added or removed between commands, and the listings are expected to follow.
class Listings : public ::testing::Test {
protected:
    // A file under the home folder with a fixed modification time.
    void put(const std::string& rel, const std::string& content = "x\n", time_t when = kJan2004) {
        home.write(rel, content);
        // The first entry is the access time and the second the modification time. They are set
        // after the write, because writing the file would move the modification time to now.
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, home.file(rel).c_str(), times, 0), 0) << rel;
    }
    std::string command(const std::string& line) { return body(server().command(line)); }
    ReportServer& server() {
        // Started on first use and then kept, so the user chosen by the setting line stays in
        // force for all later commands of the test.
        if (!server_) {
            // The dates in the listings are compared as text, and the constants above are given in
            // UTC. Without the fixed TZ the expected hours would depend on the machine.
            server_ = std::make_unique<ReportServer>(home, "vexosql10s", std::map<std::string, std::string>{{"TZ", "UTC"}});
            server_->start_reply();
            // A setting line: answered with the short prompt only.
            server_->process().send_line("setuser=scott");
            // Reads the short prompt away, so that it cannot turn up at the start of the first
            // real reply.
            EXPECT_TRUE(server_->process().read_until("\nVEXOSQL>"));
        }
        return *server_;
    }

    // Two extra file types are configured, but the tests expect only ".pdf" to add files to the
    // report listing.
    TempHome home{"FILETYPE=.pdf;application/pdf\nFILETYPE=.xls;application/vnd.ms-excel\n"};
    const std::string rpt = "morvelta/user/scott/rpt/";
    const std::string html = "morvelta/user/scott/html/";
    // Declared after home, so it is destroyed first and the server object is gone before the
    // folder object it was built from.
    std::unique_ptr<ReportServer> server_;
};

TEST_F(Listings, DefinitionListingsKeepTheirSuffixAnywhereInTheName) {
    put(rpt + "sales.rpt");
    put(rpt + "sales.rpt.bak", "x", kJul2011);  // ".rpt" in the middle is kept
    put(rpt + "q.sp");
    put(rpt + "c1.cht");
    put(rpt + "c2.cht");
    put(rpt + "p.par");
    put(rpt + "pc.car");
    put(rpt + "k.cmp");
    put(rpt + "k.cmr");
    put(rpt + "cu.cub");
    put(rpt + "cb.cbr");
    put(rpt + "x.ctb");
    put(rpt + "x.ctr");
    put(rpt + "notes.txt");
    // A hidden entry in the folder; none of the expected lists contains it.
    fs::create_directories(home.file(rpt + ".hidden"));

    // The edge case of the listing rules: two chart definitions, no line end.
    EXPECT_EQ(items(command("all-nt-cht")), (Items{"c1.cht", "c2.cht"}));
    // Listings with dates put the modification time and a "|" before each name, while the "nt"
    // forms give the name alone.
    const std::string t = "2004/01/31 13:45|";
    struct Case {
        const char* command;
        Items expected;
    } cases[] = {
        {"all-cht", {t + "c1.cht", t + "c2.cht"}},
        {"all-par", {t + "p.par"}},
        {"all-nt-par", {"p.par"}},
        {"all-pcht", {t + "pc.car"}},
        {"all-nt-pcht", {"pc.car"}},
        {"all-cmp", {t + "k.cmp"}},
        {"all-nt-cmp", {"k.cmp"}},
        {"all-cmr", {t + "k.cmr"}},
        {"all-nt-cmr", {"k.cmr"}},
        {"all-cub", {t + "cu.cub"}},
        {"all-nt-cub", {"cu.cub"}},
        {"all-cbr", {t + "cb.cbr"}},
        {"all-nt-cbr", {"cb.cbr"}},
        {"all-ctb", {t + "x.ctb"}},
        {"all-nt-ctb", {"x.ctb"}},
        {"all-ctr", {t + "x.ctr"}},
        {"all-nt-ctr", {"x.ctr"}},
        {"all-sp", {t + "q.sp"}},
        {"all-nt-sp", {"q.sp"}},
        // Two passes on one line: the reports, then the stored procedures.
        {"all-rpt", {t + "q.sp", t + "sales.rpt", "2011/07/04 08:05|sales.rpt.bak"}},
        {"all-nt-rpt", {"q.sp", "sales.rpt", "sales.rpt.bak"}},
        {"rpt-ext=.bak", {"2011/07/04 08:05|sales.rpt.bak"}},
        {"rpt-nt-ext=.txt", {"notes.txt"}},
    };
    // All commands go through one session, so the loop also shows that a listing leaves nothing
    // behind that changes the next one.
    for (const Case& c : cases) EXPECT_EQ(items(command(c.command)), c.expected) << c.command;
    // The two passes really are two listings: reports first.
    std::string both = command("all-nt-rpt");
    // items() sorts and would hide the order of the passes, so the raw reply is used: the last
    // ".rpt" has to stand before "q.sp". That holds whichever of the two report names the folder
    // yields first.
    EXPECT_LT(both.rfind(".rpt"), both.find("q.sp")) << both;
    server().command("exit");
}

TEST_F(Listings, OutputListingsExtraFileTypesAndMissingFolders) {
    // No user folders at all yet.
    for (const char* c : {"all-htmlreport", "all-nt-cht", "all-chart", "all-rpt", "html-ext=.pdf"})
        EXPECT_EQ(command(c), ";\n") << c;

    put(html + "r.html");
    put(html + "r.csv");
    put(html + "n.ntr");
    // A follow-up page of a report. The general listing leaves it out, but a request for ".htm"
    // finds it.
    put(html + "r__1.htm");
    put(html + "r.pdf", "x", kJul2011);
    put(html + "r.xls");  // a spreadsheet-name page: ".xls" is not an extra type
    put("morvelta/user/scott/chart/ch.html");
    put("morvelta/user/scott/cube/cb.html");
    put("morvelta/user/scott/form/f.html");
    put("morvelta/user/scott/crosstab/x.html");
    put("morvelta/user/scott/crosstab/x.csv");
    const std::string t = "2004/01/31 13:45|";
    // Of the six files, r__1.htm and r.xls are left out, and r.pdf appears because its type is
    // configured.
    EXPECT_EQ(items(command("all-htmlreport")),
              (Items{t + "n.ntr", t + "r.csv", t + "r.html", "2011/07/04 08:05|r.pdf"}));
    EXPECT_EQ(items(command("html-ext=.pdf")), (Items{"2011/07/04 08:05|r.pdf"}));
    // The suffix is matched anywhere in the name, so ".htm" also picks up r.html.
    EXPECT_EQ(items(command("html-nt-ext=.htm")), (Items{"r.html", "r__1.htm"}));
    EXPECT_EQ(items(command("all-chart")), (Items{t + "ch.html"}));
    EXPECT_EQ(items(command("all-nt-chart")), (Items{"ch.html"}));
    EXPECT_EQ(items(command("all-cube")), (Items{t + "cb.html"}));
    EXPECT_EQ(items(command("all-nt-frm")), (Items{"f.html"}));
    EXPECT_EQ(items(command("all-frm")), (Items{t + "f.html"}));

    // "ctab-html" keeps the call reading: its reply ends with the short prompt.
    std::string ctab = server().block({"ctab-html", "all-nt-cube"});
    // The first listing ends in the short prompt and the second answer follows it without a gap.
    // Searching for the prompt together with "cb.html;" finds that exact seam.
    size_t short_prompt = ctab.find("\nVEXOSQL>cb.html;");
    ASSERT_NE(short_prompt, std::string::npos) << ctab;
    EXPECT_EQ(items(ctab.substr(0, short_prompt)), (Items{t + "x.csv", t + "x.html"}));
    // The second answer closes with the full prompt, so only the first command has the short one.
    EXPECT_EQ(ctab.substr(short_prompt), "\nVEXOSQL>cb.html;\nVEXOSQL> ");
    server().command("exit");
}

TEST_F(Listings, AdministratorFoldersSavedSqlAndChartTemplates) {
    put("morvelta/map/world.dat");
    // A name without a suffix, which the map listing is expected to skip.
    put("morvelta/map/readme");
    put("morvelta/chartemplate/bar.pm");
    put("morvelta/chartemplate/pie.cha");
    put("morvelta/chartemplate/line.ch2");
    // The chart template listing joins two folders. Names from the user's own folder get "user/"
    // in front, which tells them from the shared ones.
    put("morvelta/user/scott/chart/mine.cha");  // under the home: the user's chart templates
    put("morvelta/templates/t1.html");
    put("morvelta/stylesheets/s.xsl");
    put("morvelta/frame_template/f.html");
    put("morvelta/sql/q1.sql");
    // ".sql" in the middle of a name counts as well, so this file is expected in the listing.
    put("morvelta/sql/q1.sql.txt");
    struct Case {
        const char* command;
        Items expected;
    } cases[] = {
        {"all-map", {"world.dat"}},
        {"all-pm", {"bar.pm"}},
        {"all-desc", {"line.ch2", "pie.cha", "user/mine.cha"}},
        {"templatelist", {"t1.html"}},
        {"stylesheetlist", {"s.xsl"}},
        {"frametemp", {"f.html"}},
        {"getsqlfile", {"q1.sql", "q1.sql.txt"}},
    };
    for (const Case& c : cases) EXPECT_EQ(items(command(c.command)), c.expected) << c.command;
    server().command("exit");
}

TEST_F(Listings, LargeFoldersComeInSlicesThatJoinIntoOneReply) {
    // An ofstream does not create folders, so the folder must exist before the loop writes into
    // it.
    fs::create_directories(home.file(rpt));
    Items expected;
    for (int i = 0; i < 1200; ++i) {
        std::string name = "d" + std::to_string(i) + ".par";
        // The stream is a temporary and closes at the end of the statement, so 1200 files do not
        // stay open at once. put() is not needed, since this listing shows no dates.
        std::ofstream(home.file(rpt + name)) << "x";
        expected.push_back(name);
    }
    // Text order differs from number order: "d10.par" comes before "d2.par". The list has to be
    // sorted the same way items() sorts the reply.
    std::sort(expected.begin(), expected.end());
    std::string reply = command("all-nt-par");
    // One reply must hold all the names without a line break; a line end left at a slice boundary
    // would become part of a name in items().
    EXPECT_EQ(reply.find('\n'), std::string::npos) << "no line end between slices";
    EXPECT_EQ(items(reply), expected);
    server().command("exit");
}

TEST_F(Listings, StatFailureEndsTheReplyWithItsMessage) {
    put(rpt + "good.rpt");
    fs::create_directories(home.file(rpt));
    // The link points at nothing. The folder still yields its name, but asking for the status of
    // its target fails, which is the failure this test needs.
    fs::create_symlink(home.file("nowhere"), home.file(rpt + "broken.rpt"));
    std::string reply = command("all-rpt");
    const std::string error = "Error: VEXO-0052: Stat error\n";
    ASSERT_GE(reply.size(), error.size());
    // Only the end of the reply is compared. Folder order is not fixed, so good.rpt may or may not
    // have been listed before the broken entry was reached.
    EXPECT_EQ(reply.substr(reply.size() - error.size()), error) << reply;
    // The names listing needs no status.
    EXPECT_EQ(items(command("all-nt-rpt")), (Items{"broken.rpt", "good.rpt"}));
    fs::create_directories(home.file(html));
    fs::create_symlink(home.file("nowhere"), home.file(html + "broken.html"));
    reply = command("all-htmlreport");
    const std::string html_error = "Error: VEXO-0051: Can't open directory " + home.file(html) + "\n";
    // The html listing reports the same condition with another message, which names the folder
    // with its final slash. Taking the smaller length keeps the start position from wrapping round
    // when the reply is shorter than the message.
    EXPECT_EQ(reply.substr(reply.size() - std::min(reply.size(), html_error.size())), html_error) << reply;
    server().command("exit");
}

TEST_F(Listings, ChildFoldersOfAnNtierResult) {
    put(html + "sales/sales.html");
    put(html + "sales/east.html", "x", kJul2011);
    put(html + "sales/.hidden");
    // The argument loses its ".ntr" and so names the folder scott/html/sales, whose visible files
    // are listed with their dates.
    EXPECT_EQ(items(command("getchild=scott/html/sales.ntr")),
              (Items{"2004/01/31 13:45|sales.html", "2011/07/04 08:05|east.html"}));
    // Cut at the first ".": no argument climbs out of the users' folders.
    EXPECT_EQ(command("getchild=../../admin"), ";\n");
    EXPECT_EQ(command("getchild=scott/html/none"), ";\n");
    server().command("exit");
}

TEST_F(Listings, IndexPageOfTheHtmlFolderIsWrittenAndAnnounced) {
    put(html + "sales.html");
    put(html + "sales.csv", "x", kJul2011);
    put(html + "big.ntr");
    put(html + "sales__1.htm");
    std::string reply = command("all-htmlpage");
    const std::string page = "morvelta/tmp/scott_";
    size_t at = reply.find("htmlfile=");
    ASSERT_NE(at, std::string::npos) << reply;
    EXPECT_NE(reply.find(page, at), std::string::npos) << reply;
    // The page's name: the user and the server's process id.
    std::string name = "scott_" + std::to_string(server().process().pid()) + ".html";
    ASSERT_TRUE(home.exists("morvelta/tmp/" + name)) << reply;
    std::string text = home.read("morvelta/tmp/" + name);
    // rfind with position 0 can match only at the very start, so this is a test of how the page
    // begins.
    EXPECT_EQ(text.rfind("<HTML><HR>\n<PRE><B>Name", 0), 0u) << text;
    EXPECT_NE(text.find(">sales.html</A>"), std::string::npos) << text;
    EXPECT_NE(text.find(">sales.csv</A>"), std::string::npos) << text;
    EXPECT_NE(text.find(">big</A>"), std::string::npos) << "an n-tier result is shown without suffix";
    // The listed kind depends on the suffix: big.ntr is shown as Ntier and sales.csv as Report.
    // Only sales.csv has the 2011 date, so the second check can match no other file.
    EXPECT_NE(text.find("Ntier   2004/01/31 13:45"), std::string::npos) << text;
    EXPECT_NE(text.find("Report  2011/07/04 08:05"), std::string::npos) << text;
    // Follow-up pages are left out of the index, as in the plain report listing.
    EXPECT_EQ(text.find("sales__1.htm"), std::string::npos) << text;

    // An empty html folder still gets a page.
    fs::remove_all(home.file(html));
    fs::create_directories(home.file(html));
    reply = command("all-htmlpage");
    EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
    // A missing one gets the missing-folder answer and no page.
    fs::remove_all(home.file(html));
    EXPECT_EQ(command("all-htmlpage"), ";\n");
    server().command("exit");
}

TEST_F(Listings, PrintingCommands) {
    // The definition files below carry lines after their end marker, such as "after=end", "&LATE"
    // and "tail". A printing command that runs past the marker would show them.
    put(rpt + "r.par", "para-start\nfromtab=sales\nsel_col=region\ndescription=Monthly sales\nreport-end\nafter=end\n");
    put(rpt + "p.par",
        "pquery-start\nparam=&YEAR;Year;1;t.year\nparam=&REGION;Region;2\nparam=noname\npara-end\nparam=&LATE;x\n");
    put(rpt + "b.car", "pcht-start\nparam=&X;X\npara-end\n");
    put(rpt + "c.par", "para-start\nstartqry=select 2\npara-end\n");
    put(rpt + "k.cmp", "com-start\nhorizontal=r.rpt\ncom-end\ntail\n");
    put(rpt + "k.cmr",
        "cmr-start\nhorizontal=p.par &YEAR=2001;b.car\nhorizontal=c.par\ncmr-end\nafter\n");
    // Neither a description nor a final line end, for the two edge cases of getdesc and of reading
    // a last line.
    put(rpt + "nodesc.rpt", "report-start\nreport-end");
    put("morvelta/user/adams/rpt/shared.rpt", "one\ntwo");  // another user's file stays readable

    EXPECT_EQ(command("getpar=scott/rpt/r.par"),
              "para-start\nfromtab=sales\nsel_col=region\ndescription=Monthly sales\nreport-end\n");
    // A leading slash makes no difference: the path is still taken below the users' folders.
    EXPECT_EQ(command("getpar=/scott/rpt/p.par"),
              "pquery-start\nparam=&YEAR;Year;1;t.year\nparam=&REGION;Region;2\nparam=noname\npara-end\n");
    EXPECT_EQ(command("getcmp=scott/rpt/k.cmp"), "com-start\nhorizontal=r.rpt\ncom-end\n");
    EXPECT_EQ(command("getcmr=scott/rpt/k.cmr"),
              "cmr-start\nhorizontal=p.par &YEAR=2001;b.car\nhorizontal=c.par\ncmr-end\n");
    EXPECT_EQ(command("getdesc=scott/rpt/r.par"), "description=Monthly sales\n");
    // A definition without a description gets the key with an empty value, not an error.
    EXPECT_EQ(command("getdesc=scott/rpt/nodesc.rpt"), "description=\n");
    // Every line is printed behind "l=", and the last one gains the line end that the file lacks.
    EXPECT_EQ(command("getufile=adams/rpt/shared.rpt"), "l=one\nl=two\n");
    // Each definition of the presentation with the parameters it declares.
    EXPECT_EQ(command("getcmrpar=scott/rpt/k.cmr"), "p.par &YEAR &REGION;b.car &X;");

    // Checks and missing files.
    const std::string user = home.file("morvelta/user/");
    // The file exists, but it opens with "com-start", which getpar does not accept as a parameter
    // definition.
    EXPECT_EQ(command("getpar=scott/rpt/k.cmp"),
              "Error: VEXO-0307: Cannot load this definition file(check_def_file)\n");
    // The messages are compared to the byte: this one has a blank before its line end, while the
    // getcmr message ends in the name of its check.
    EXPECT_EQ(command("getufile=scott/rpt/none.rpt"), "Error: VEXO-0209: " + user + "scott/rpt/none.rpt Not Found \n");
    EXPECT_EQ(command("getcmr=scott/rpt/none.cmr"),
              "Error: VEXO-0303: " + user + "scott/rpt/none.cmr Not Found(check_cmp_file)\n");
    server().command("exit");
}

TEST_F(Listings, HostilePathsAreAnsweredLikeMissingFiles) {
    // The target really exists, so a "Not Found" answer below means the path was refused and not
    // that there was nothing to read.
    put("morvelta/admin/secret.txt", "secret\n");
    put(rpt + "r.rpt", "report-start\nreport-end\n");
    // Two kinds of link are covered: one to a file, and on the next line one to a folder in the
    // middle of a path.
    fs::create_symlink(home.file("morvelta/admin/secret.txt"), home.file(rpt + "link.rpt"));
    fs::create_symlink(home.file("morvelta/admin"), home.file("morvelta/user/scott/adm"));
    const std::string user = home.file("morvelta/user/");
    struct Case {
        const char* command;
        // The message repeats the path as it was typed below the users' folders, with its ".."
        // parts unresolved. This also holds for scott/../scott/rpt/r.rpt, which would lead to an
        // existing file inside the tree and is refused all the same.
        std::string path;  // as the message shows it
        const char* key;
    } cases[] = {
        {"getufile=../admin/secret.txt", user + "../admin/secret.txt", "0209"},
        {"getufile=scott/rpt/../../../admin/secret.txt", user + "scott/rpt/../../../admin/secret.txt", "0209"},
        {"getdesc=scott/rpt/link.rpt", user + "scott/rpt/link.rpt", "0209"},
        {"getufile=scott/adm/secret.txt", user + "scott/adm/secret.txt", "0209"},
        {"getpar=scott/../scott/rpt/r.rpt", user + "scott/../scott/rpt/r.rpt", "0209"},
        {"getcmp=../../etc/passwd", user + "../../etc/passwd", "0210"},
    };
    for (const Case& c : cases) {
        std::string reply = command(c.command);
        // Message 0209 has a blank after "Not Found" and 0210 has none, so the blank is added
        // according to the key.
        EXPECT_EQ(reply, std::string("Error: VEXO-") + c.key + ": " + c.path + " Not Found" +
                             (std::string(c.key) == "0209" ? " " : "") + "\n")
            << c.command;
        // The line end is part of the search text on purpose: the file name secret.txt may appear
        // in the message, but the file's content may not.
        EXPECT_EQ(reply.find("secret\n"), std::string::npos);
    }
    // An absolute path is taken below the users' folders.
    EXPECT_EQ(command("getufile=/etc/passwd"), "Error: VEXO-0209: " + user + "etc/passwd Not Found \n");
    server().command("exit");
}

}  // namespace
