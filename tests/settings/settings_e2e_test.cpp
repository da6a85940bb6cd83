// Session commands, save mode, replay and user files through the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/server_driver.h"

namespace fs = std::filesystem;
using vexotest::ReportServer;
using vexotest::TempHome;

namespace {

// This is a prefix of kLong, so a read that stops at the short prompt is also satisfied by a long
// one. Only the reverse tells them apart: action() needs the trailing blank and does not stop at a
// short prompt. Pick the helper by whether the line ends the call.
constexpr const char* kShort = "\nVEXOSQL>";
constexpr const char* kLong = "\nVEXOSQL> ";

// A server session: setting lines are answered with the short prompt, actions
// with their reply and the long prompt of the next call.
class Session {
public:
    // start_reply() has to come before any line is sent, so that the start-up output is not taken
    // for the answer to the first command.
    explicit Session(const TempHome& home) : srv_(home) { srv_.start_reply(); }

    // A line that does not end the call: returns what came before the short prompt.
    std::string setting(const std::string& line) {
        srv_.process().send_line(line);
        auto r = srv_.process().read_until(kShort);
        EXPECT_TRUE(r.has_value()) << "no short prompt after " << line;
        // The text read ends with the prompt, so its length is cut from the end. A missing prompt
        // is a non-fatal failure that yields an empty string, and the test goes on.
        return r ? r->substr(0, r->size() - std::string(kShort).size()) : std::string();
    }
    // A line that ends the call: returns its reply without the long prompt.
    std::string action(const std::string& line) {
        srv_.process().send_line(line);
        auto r = srv_.process().read_until(kLong);
        EXPECT_TRUE(r.has_value()) << "no long prompt after " << line;
        // The line feed that opens the prompt is cut with it. "File Saved.\n\nVEXOSQL> " becomes
        // "File Saved.\n", which is why expected replies end in one line feed.
        return r ? r->substr(0, r->size() - std::string(kLong).size()) : std::string();
    }
    // Setting lines, then the line that ends the call; returns the action's reply.
    std::string run(const std::vector<std::string>& lines) {
        // Replies to the setting lines are dropped, so text printed too early does not show in the
        // result. The list must hold at least one line, because back() is taken from it; i + 1 <
        // size() keeps the last line out of this loop.
        for (size_t i = 0; i + 1 < lines.size(); ++i) setting(lines[i]);
        return action(lines.back());
    }
    // Gives the process itself to tests that end it or close its input, where waiting for a prompt
    // would be wrong.
    ReportServer& server() { return srv_; }

private:
    ReportServer srv_;
};

// All kinds of definition share this one folder of user bob; only the extension differs. The path
// is relative to the test home.
std::string rpt(const std::string& file) { return "morvelta/user/bob/rpt/" + file; }

// No temporary file of a save or an upload stays behind in a folder.
void expect_no_leftovers(const TempHome& home, const std::string& rel) {
    // A folder that was never made counts as having no leftovers, since iterating over it would
    // throw.
    if (!home.exists(rel)) return;
    // A leading dot in the name is what marks a leftover here. The iterator itself leaves out "."
    // and "..", so every such entry is a real one.
    for (const auto& e : fs::directory_iterator(home.file(rel)))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

TEST(SessionCommands, VersionPidDbtypeAndExit) {
    TempHome home;
    Session s(home);
    // Sent before any setuser: this command answers without a user.
    std::string version = s.action("version");
    EXPECT_NE(version.find("\n\n"), std::string::npos) << version;  // first line, then an empty line
    s.setting("setuser=bob");
    EXPECT_EQ(s.action("getpid"), std::to_string(s.server().process().pid()) + "\n");
    EXPECT_EQ(s.action("getdbtype"), "db=ORACLE\n");
    // Sent directly, because action() would wait for a prompt that a finished process does not
    // print.
    s.server().process().send_line("exit");
    auto st = s.server().process().wait();
    EXPECT_TRUE(st.exited);
    // Status 1 is what a plain "exit" gives, so it does not point to a failure by itself.
    EXPECT_EQ(st.code, 1);
}

TEST(SessionCommands, RefusedUserDoesNotOpenTheGate) {
    TempHome home;
    Session s(home);
    // The refused name is still answered with the short prompt and no error of its own. The
    // refusal shows only in the next action, which fails as if no user had been set; a valid name
    // then works in the same session.
    s.setting("setuser=../admin");
    EXPECT_EQ(s.action("getdbtype"), "Error: VEXO-0185: Database is not connected yet(get_command)\n");
    s.setting("setuser=bob");
    EXPECT_EQ(s.action("getdbtype"), "db=ORACLE\n");
}

TEST(SessionCommands, LanguageSwitchesTheCatalogue) {
    TempHome home;
    // The catalogue maps a message key to its text. The placeholder in SQ0184 receives the
    // offending value, here the refused language name.
    home.write("server/vexosql_de.msg",
               "SQ0203=Fehler: VEXO-0203: Negative Zeilenzahl\nSQ0184=Fehler: VEXO-0184: %.120s fehlt\n");
    Session s(home);
    s.setting("setuser=bob");
    // The choice outlasts the call: the second block below still gets German text. It also shows
    // that a refused language name leaves the earlier language in force.
    s.setting("language=de");
    EXPECT_EQ(s.run({"report-start", "row_num=0", "report-end"}), "Fehler: VEXO-0203: Negative Zeilenzahl\n");
    // A hostile language name never reaches a path; its refusal waits for the block end.
    EXPECT_EQ(s.run({"language=../../etc/x", "report-start", "report-end"}),
              "Fehler: VEXO-0184: ../../etc/x fehlt\n");
}

// Setting errors wait for the block end, which prints them whole and runs nothing.
TEST(SettingErrors, PendingUntilTheBlockEnd) {
    struct Case {
        std::vector<std::string> lines;
        std::string reply;
    };
    // Zero rows are refused with the same message as a negative number. The second case needs its
    // permission line before the block, since cartesian=1 is judged against it. The last case
    // sends another setting after the bad one and still expects the first error.
    const std::vector<Case> cases = {
        {{"report-start", "row_num=0", "startqry=select 1", "report-end"},
         "Error: VEXO-0203: Can't generate report or chart with negative number of rows\n"},
        {{"user_allow_cartesian=0", "report-start", "cartesian=1", "report-end"},
         "Error: VEXO-4000: User not allowed to execute SQL with Cartesian product\n"},
        {{"chart-start", "combo_chart", "chart-end"},
         "Error: VEXO-0207: Combo Chart can't ran on 3D, only 2D allows\n"},
        {{"report-start", "row_num=-3", "reptitle=later errors are not stored", "report-end"},
         "Error: VEXO-0203: Can't generate report or chart with negative number of rows\n"},
    };
    TempHome home;
    Session s(home);
    s.setting("setuser=bob");
    // All cases run in one session, so the end of each block must also clear its stored error;
    // otherwise the next case would report the previous message.
    for (const Case& c : cases) EXPECT_EQ(s.run(c.lines), c.reply) << c.lines[1];
}

// Save mode: each block kind gives its file, with the start marker, the
// version line, the written lines as received and the end marker.
TEST(SaveMode, EveryKindWritesItsFile) {
    struct Case {
        const char* start;
        const char* end;
        const char* file;
    };
    // The end marker does not always mirror the start marker: chart2d-start closes with chart-end,
    // and pquery-start with para-end. Several kinds also share an extension, so the numbered names
    // keep their files apart.
    const std::vector<Case> cases = {
        {"query-start", "query-end", "k1.rpt"},       {"report-start", "report-end", "k2.rpt"},
        {"chart-start", "chart-end", "k3.cht"},       {"chart2d-start", "chart-end", "k4.cht"},
        {"para-start", "para-end", "k5.par"},         {"pquery-start", "para-end", "k6.par"},
        {"cube-start", "cube-end", "k7.cub"},         {"pcht-start", "para-end", "k8.car"},
        {"pcht2d-start", "para-end", "k9.car"},       {"com-start", "com-end", "k10.cmp"},
        {"frame-start", "frame-end", "k11.cmp"},      {"pcube-start", "para-end", "k12.cbr"},
        {"cross-start", "cross-end", "k13.ctb"},      {"pcross-start", "para-end", "k14.ctr"},
        {"cmr-start", "cmr-end", "k15.cmr"},          {"framepar-start", "framepar-end", "k16.cmr"},
    };
    TempHome home;
    Session s(home);
    s.setting("setuser=bob");
    for (const Case& c : cases) {
        // repdef takes the bare name and the server adds the extension of the block kind: for
        // "k3.cht" the line sent is "repdef=k3". A wrong extension therefore shows up as a file
        // that cannot be read back.
        std::string name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        // Two of these lines must not reach the file: repdef, which only names it, and country.
        // The other three must appear in the order sent.
        std::string reply = s.run({c.start, "repdef=" + name, "header=Sales by region", "horizontal=a.rpt",
                                   "startqry=select * from emp;", "country=ignored", c.end});
        EXPECT_EQ(reply, "RDF Generated\n") << c.start;
        // The version line is not among the lines sent; the server puts it straight after the
        // start marker.
        EXPECT_EQ(home.read(rpt(c.file)), std::string(c.start) + "\nvsn=OrbelSQL6.3\nheader=Sales by region\n" +
                                              "horizontal=a.rpt\nstartqry=select * from emp;\n" + c.end + "\n")
            << c.start;
    }
    expect_no_leftovers(home, "morvelta/user/bob/rpt");
}

// Which lines save mode writes: the table's conditions, checked line by line.
TEST(SaveMode, WrittenLinesFollowTheTable) {
    TempHome home;
    Session s(home);
    s.setting("setuser=bob");
    // The flag tells whether the line must be in the file. Several keys appear twice because the
    // value decides: widthadjust=0 is written and widthadjust=1 is not, datarange=1,5 is written
    // and datarange=5 is not.
    const std::vector<std::pair<std::string, bool>> lines = {
        {"widthadjust=1", false},  {"widthadjust=0", true},   {"allcolor=", false},    {"allcolor=red", true},
        {"ui_info=x", true},       {"delimiter=;", false},    {"ftype=x", false},      {"outvar=x", false},
        {"datarange=5", false},    {"datarange=1,5", true},   {"drill=0", false},      {"drill=1", true},
        {"repdate=2", false},      {"repdate=0", true},       {"onebrkline=1", false}, {"ntiers=1", true},
        {"gen_image", false},      {"ptype=2", false},        {"rdesc=a", false},      {"decrypt=1", true},
        {"enpwd=0", true},         {"cartesian=1", true},     {"setuser=bob", false},  {"auditlevel=0", false},
        {"combo_chart", true},     {"mapfile=us.map", true},  {"nogroup", true},       {"load", true},
        {"startqry=select a from t group by", true},
    };
    // The 2D chart block is needed for combo_chart, which a chart-start block refuses with
    // VEXO-0207. That error would spoil the whole save.
    std::vector<std::string> block = {"chart2d-start", "repdef=lines"};
    std::string expected = "chart2d-start\nvsn=OrbelSQL6.3\n";
    for (const auto& [line, written] : lines) {
        block.push_back(line);
        // A trailing "group by" with nothing after it is cut from the query, while the blank
        // before it stays: "select a from t group by" is written as "select a from t ". Every
        // other written line is expected unchanged.
        if (written) expected += (line.rfind("startqry=", 0) == 0 ? "startqry=select a from t " : line) + "\n";
    }
    block.push_back("chart-end");
    expected += "chart-end\n";
    EXPECT_EQ(s.run(block), "RDF Generated\n");
    // The expected text was built in sending order, so this one comparison checks the order of the
    // lines as well as their presence.
    EXPECT_EQ(home.read(rpt("lines.cht")), expected);
}

TEST(SaveMode, RefusalsRemoveTheFile) {
    TempHome home;
    Session s(home);
    s.setting("setuser=bob");
    // An existing definition under the name used below, so that a failed save can be told from one
    // that damages the old file.
    home.write(rpt("sales.rpt"), "report-start\nvsn=OrbelSQL6.3\nreport-end\n");
    const std::string old = home.read(rpt("sales.rpt"));

    // repdef counts only inside a block. Sent before the start marker it is refused, and the
    // refusal is printed at report-end.
    EXPECT_EQ(s.run({"repdef=early", "report-start", "report-end"}),
              "Error: VEXO-0739: Wrong command definition file option\n");
    EXPECT_EQ(s.run({"report-start", "repdef=sales.rpt", "report-end"}),
              "Error: VEXO-0833: Filename do not allow extension\n");
    // A csv block has no definition file, so repdef is refused there even though it stands inside
    // the block.
    EXPECT_EQ(s.run({"csv-start", "repdef=list", "csv-end"}),
              "Error: VEXO-0739: Wrong command definition file option\n");
    // An error after the file was opened drops the new file; the old one stays.
    EXPECT_EQ(s.run({"report-start", "repdef=sales", "startqry=select 2", "framelist=;", "report-end"}),
              "Error: VEXO-0215: Frame report must have at least one report/chart/cube object.\n");
    EXPECT_EQ(home.read(rpt("sales.rpt")), old);
    EXPECT_FALSE(home.exists(rpt("early.rpt")));
    EXPECT_FALSE(home.exists(rpt("list.rpt")));
    expect_no_leftovers(home, "morvelta/user/bob/rpt");

    // Hostile output names never become paths.
    const std::string not_a_name = "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters\n";
    // The first name is also a path, yet it is answered with the extension message: its dots are
    // noticed before its slashes. The names without a dot reach the path check.
    const std::pair<const char*, std::string> hostile[] = {
        {"repdef=../../x", "Error: VEXO-0833: Filename do not allow extension\n"},
        {"repdef=a/b", not_a_name},
        {"repdef=a\\b", not_a_name},
        {"repdef=my__report", "Error: VEXO-0835: Filename do not allow two contiguous underscore '__'\n"},
    };
    // Each name gets a complete block of its own, so that its error is printed and cleared before
    // the next one is tried.
    for (const auto& [bad, message] : hostile) EXPECT_EQ(s.run({"report-start", bad, "report-end"}), message) << bad;
    EXPECT_FALSE(home.exists("morvelta/x.rpt"));
}

// A block that never reaches its end marker leaves no definition behind.
TEST(SaveMode, InterruptedSaveLeavesNothing) {
    TempHome home;
    {
        // The inner scope ends the session before the folder is examined. The lines go through
        // setting() one by one, because run() would treat the last of them as the end of the call.
        Session s(home);
        s.setting("setuser=bob");
        s.setting("report-start");
        s.setting("repdef=half");
        s.setting("startqry=select 1");
        s.server().process().close_input();
        // Waiting for the process to end is what makes the checks below reliable; without it they
        // could look at the folder while the server is still cleaning up.
        s.server().process().wait();
    }
    EXPECT_FALSE(home.exists(rpt("half.rpt")));
    expect_no_leftovers(home, "morvelta/user/bob/rpt");
}

TEST(SaveMode, FileOwnerReceivesTheDefinition) {
    TempHome home;
    // This file is here only so that the rpt folder of team exists before the save.
    home.write("morvelta/user/team/rpt/other.rpt", "");
    Session s(home);
    s.setting("setuser=bob");
    // Redirects the definition to the folder of team while bob stays the user, so the file must
    // appear there and not in bob's own folder.
    s.setting("setfileowner=team");
    EXPECT_EQ(s.run({"report-start", "repdef=shared", "report-end"}), "RDF Generated\n");
    EXPECT_TRUE(home.exists("morvelta/user/team/rpt/shared.rpt"));
    EXPECT_FALSE(home.exists(rpt("shared.rpt")));
}

TEST(UserFiles, UploadReplacesTheFileAtFileEnd) {
    TempHome home;
    home.write("morvelta/user/bob/html/notes.txt", "old\n");
    Session s(home);
    s.setting("setuser=bob");
    // The name is relative to the user folders and starts with the user's own name. Each "l=" line
    // that follows carries one line of the file.
    s.setting("putufile=bob/html/notes.txt");
    s.setting("l=first line");
    // An empty value is a line of its own and gives an empty line in the file. In the next one
    // only the first "=" separates; later ones belong to the text.
    s.setting("l=");
    s.setting("l=third; with = signs");
    EXPECT_EQ(home.read("morvelta/user/bob/html/notes.txt"), "old\n");  // not before file-end=
    EXPECT_EQ(s.action("file-end="), "File Saved.\n");
    EXPECT_EQ(home.read("morvelta/user/bob/html/notes.txt"), "first line\n\nthird; with = signs\n");
    expect_no_leftovers(home, "morvelta/user/bob/html");
}

TEST(UserFiles, InterruptedUploadKeepsTheOldFile) {
    TempHome home;
    home.write("morvelta/user/bob/html/notes.txt", "old\n");
    Session s(home);
    s.setting("setuser=bob");
    s.setting("putufile=bob/html/notes.txt");
    s.setting("l=new");
    s.action("getdbtype");  // another action ends the call without "file-end="
    EXPECT_EQ(home.read("morvelta/user/bob/html/notes.txt"), "old\n");
    expect_no_leftovers(home, "morvelta/user/bob/html");
    // An upload cut off by the end of input leaves the old file too.
    {
        // A second server on the same home, while the first session stays open for the checks at
        // the end.
        Session t(home);
        t.setting("setuser=bob");
        t.setting("putufile=bob/html/notes.txt");
        t.setting("l=new");
        t.server().process().close_input();
        t.server().process().wait();
    }
    EXPECT_EQ(home.read("morvelta/user/bob/html/notes.txt"), "old\n");
    expect_no_leftovers(home, "morvelta/user/bob/html");
    // The next call knows no upload.
    EXPECT_EQ(s.action("l=late"), "Error: VEXO-0218: (no file) File Not Saved.(get_command)\n");
    // Without an upload under way, the end marker gets the same error as a stray text line instead
    // of creating an empty file.
    EXPECT_EQ(s.action("file-end="), "Error: VEXO-0218: (no file) File Not Saved.(get_command)\n");
}

TEST(UserFiles, UploadsStayInTheUsersOwnFolder) {
    TempHome home;
    home.write("morvelta/user/ann/html/x.txt", "ann's\n");
    // Also makes bob's html folder exist, which the symbolic link on the next line needs as its
    // parent.
    home.write("morvelta/user/bob/html/keep.txt", "bob's\n");
    // Through this link the name bob/html/link/html/x.txt starts in bob's folder but leads to
    // ann's file, so a check of the name's text alone would let it pass.
    fs::create_directory_symlink(home.file("morvelta/user/ann"), home.file("morvelta/user/bob/html/link"));
    Session s(home);
    s.setting("setuser=bob");
    for (const char* name : {"ann/html/x.txt", "bob/../ann/html/x.txt", "../../morvelta/admin/orbelsql.cfg",
                             "/etc/passwd", "bob/html/link/html/x.txt", "bob", "bob/nosuchfolder/x.txt"}) {
        // The refusal ends the call at once, which is why putufile goes through action() here and
        // through setting() when it is accepted.
        std::string reply = s.action(std::string("putufile=") + name);
        EXPECT_EQ(reply, "Error: VEXO-0202: " + std::string(name) + " Can't be opened for saving.(get_command)\n");
    }
    EXPECT_EQ(home.read("morvelta/user/ann/html/x.txt"), "ann's\n");
}

TEST(DeleteCommand, RemovesTheObjectAndItsPages) {
    TempHome home;
    home.write("morvelta/user/bob/html/q1.html", "p1");
    home.write("morvelta/user/bob/html/q1__2.html", "p2");
    // Shares the beginning "q1" with the deleted object but is not one of its pages; only names
    // that go on with "__" are.
    home.write("morvelta/user/bob/html/q10.html", "other");
    home.write("morvelta/user/ann/html/q1.html", "ann's");
    Session s(home);
    s.setting("setuser=bob");
    // The reply is empty whether the file was deleted or the request refused, so only the files
    // themselves tell the outcome.
    EXPECT_EQ(s.action("del=bob/html/q1.html"), "");
    EXPECT_FALSE(home.exists("morvelta/user/bob/html/q1.html"));
    EXPECT_FALSE(home.exists("morvelta/user/bob/html/q1__2.html"));
    EXPECT_TRUE(home.exists("morvelta/user/bob/html/q10.html"));
    EXPECT_EQ(s.action("del=ann/html/q1.html"), "");  // another user's folder: refused
    EXPECT_TRUE(home.exists("morvelta/user/ann/html/q1.html"));
}

// "@" needs the report connection; the demo SQLite source provides one.
TEST(Replay, ReplaysASavedDefinition) {
    TempHome home;
    home.add_demo_sqlite();
    Session s(home);
    // Fatal on failure, as every replay below depends on this connection.
    ASSERT_EQ(s.action("connect=scott/tiger"), "Connected\n");
    s.setting("setuser=bob");
    // A definition whose block saves another one: replaying it proves that
    // every line of the file reached the interpreter.
    home.write(rpt("maker.rpt"),
               "report-start\nvsn=OrbelSQL6.3\nrepdef=made\nheader=From replay\nreport-end\n");
    // A bare name is looked up in the user's own rpt folder. The reply comes from the inner save,
    // so it proves that the replayed block ran to its end.
    EXPECT_EQ(s.action("@maker.rpt"), "RDF Generated\n");
    // The definition replayed has a vsn line too, yet the new file holds only one: the line is
    // consumed and not copied.
    EXPECT_EQ(home.read(rpt("made.rpt")), "report-start\nvsn=OrbelSQL6.3\nheader=From replay\nreport-end\n");
    EXPECT_EQ(s.action("@bob/rpt/maker.rpt"), "RDF Generated\n");

    // The server form replays only definitions below the user folders.
    const std::string kOutside =
        "Error: VEXO-0843: Name do not allow '/', '\\', '..' or control characters(get_command)\n";
    // The same file that was just replayed, now by its absolute path: the form of the name is
    // refused, not the file.
    EXPECT_EQ(s.action("@" + home.file(rpt("maker.rpt"))), kOutside);
    EXPECT_EQ(s.action("@../../admin/orbelsql.cfg"), kOutside);
}

TEST(Replay, NeedsTheConnection) {
    TempHome home;
    Session s(home);
    s.setting("setuser=bob");
    // setuser is enough for getdbtype but not for "@", which stays closed until a connect has
    // succeeded.
    EXPECT_EQ(s.action("@maker.rpt"), "Error: VEXO-0185: Database is not connected yet(get_command)\n");
}

}  // namespace
