// Scheduling through the real report server and the bin folder's scripts,
// with recording stand-ins of crontab, at and atq first on PATH (no test
// touches the machine's queues).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cookie_cipher.h"
#include "support/sched_support.h"
#include "support/server_driver.h"

namespace {

namespace fs = std::filesystem;
using vexotest::read_file;
using vexotest::ReportServer;
using vexotest::run_program;
using vexotest::Standins;
using vexotest::TempHome;

// The leading newline belongs to the prompt, so a reply line that ends in its own newline is
// followed by an empty line: the raw answer "Id=1\n\nVEXOSQL> " becomes "Id=1\n" in body().
const std::string kPrompt = "\nVEXOSQL> ";
const std::string kKey = "0123456789ABCDEF";  // the test configuration's COOKIE_KEY

// Strips the closing prompt so that tests can compare whole replies. A reply without the prompt
// comes back marked instead, which fails the comparison and still shows the raw text.
std::string body(const std::string& reply) {
    // The size test must come first: the subtraction is unsigned and would wrap for a reply
    // shorter than the prompt.
    if (reply.size() < kPrompt.size() || reply.compare(reply.size() - kPrompt.size(), kPrompt.size(), kPrompt) != 0)
        return "<no prompt>" + reply;
    return reply.substr(0, reply.size() - kPrompt.size());
}

// Builds the cookie a test expects in a job line. The tests compare it for equality with the one
// the server wrote, so the same key and text must give the same cookie each time.
std::string cookie_of(const std::string& text) {
    CookieContext cc;
    cookie_set_key(&cc, kKey);
    std::string out;
    cookie_create(&cc, text, out);
    return out;
}

// Turns a cookie taken from a job back into its connect text. Any status other than 0 yields a
// marker, so a broken cookie shows up as a failed comparison.
std::string decoded(const std::string& cookie) {
    CookieContext cc;
    cookie_set_key(&cc, kKey);
    std::string out;
    return cookie_decode(&cc, out, cookie) == 0 ? out : "<bad cookie>";
}

// A final newline adds no empty last line: "a\nb\n" gives two lines, "a\n\nb" gives three, and
// empty text gives none. Checks on lines.back() and on line counts rely on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        out.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        from = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

// Splits a "getsche" reply into items, each ended by ";", and sorts them so that a test need not
// know the listing order. "b|1;a|2;\n" gives {"a|2", "b|1"}; text after the last ";" is dropped,
// and ";\n" alone gives one empty item.
std::vector<std::string> sorted_items(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', from)) {
        out.push_back(text.substr(from, semi - from));
        from = semi + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Scheduling : public ::testing::Test {
protected:
    // The text goes to the home's configuration, which lets a derived fixture change a setting
    // before any server reads it.
    explicit Scheduling(const std::string& config = "") : home(config) {
        home.add_demo_sqlite();
        vexotest::install_bin(home);
        fs::create_directories(home.file("morvelta/user/scott/rpt"));
    }
    // Starts and connects the server on the first call and returns the same one afterwards.
    ReportServer& server() {
        if (!server_) {
            auto env = standins.env();
            // A fixed time zone keeps the environment predictable; the periodic test looks for
            // exactly this value in the script.
            env["TZ"] = "UTC";
            server_ = std::make_unique<ReportServer>(home, "vexosql10s", env);
            server_->start_reply();
            // EXPECT is needed here because the ASSERT macros return without a value, which a
            // function returning a reference cannot do.
            EXPECT_NE(server_->command("connect=scott/tiger").find("Connected"), std::string::npos);
        }
        return *server_;
    }
    std::string command(const std::string& line) { return body(server().command(line)); }
    std::string schedule_folder() const { return home.file("morvelta/user/scott/schedule/"); }
    // The job line of at job `id` (the text after the lines at writes itself).
    std::string at_job_line(const std::string& id) const {
        std::string job = standins.at_job(id);
        // The text at writes itself ends with the closing brace of its "cd ... || {" block.
        // Skipping the three characters of "\n}\n" leaves the job line; without that block the
        // whole text is returned.
        size_t brace = job.find("\n}\n");
        return brace == std::string::npos ? job : job.substr(brace + 3);
    }
    // Replaces the bin folder's link to the server by a stand-in that
    // writes the arguments of the batch run one per line into `out`.
    void record_batch_runs(const std::string& out) const {
        // The link has to go first, because writing through a symbolic link changes the file it
        // points to, here the real server program.
        fs::remove(home.file("bin/vexosql"));
        // The quoted "$@" keeps an argument with blanks in one piece, so the number of lines
        // equals the number of arguments as long as none holds a newline. `out` is itself put
        // between single quotes and must not contain one.
        home.write("bin/vexosql", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n");
        fs::permissions(home.file("bin/vexosql"), fs::perms(0755));
    }

    TempHome home;
    Standins standins;
    std::unique_ptr<ReportServer> server_;
};

// Freq=0 runs at once and Freq=1 at one given time; both become at jobs, and the id in the reply
// is at's job number.
TEST_F(Scheduling, NowAndOnceGoToTheAtQueueWithEveryValueOneWord) {
    EXPECT_EQ(command("sche=Def=sales.rpt|Out=sales_$DATE$|Freq=0"), "Id=1\n");
    EXPECT_NE(standins.calls().find("at now\n"), std::string::npos) << standins.calls();
    const std::string bin = home.file("bin/");
    const std::string cookie = cookie_of("scott/tiger");
    // Single quotes keep the shell from expanding "$DATE$", so the marker reaches the batch run
    // and is stamped at run time. The bare name sales.rpt has gained the user's folder,
    // scott/rpt/.
    EXPECT_EQ(at_job_line("1"), "'" + bin + "vexosql' '" + home.path() + "' '" + cookie +
                                    "' 'scott/rpt/sales.rpt' 'sales_$DATE$' '1'\n");
    EXPECT_FALSE(fs::exists(schedule_folder() + "sales.log")) << "the at log is removed after use";

    // Once, with recipients and a pager: atlistu, the month by its name.
    EXPECT_EQ(command("sche=Def=it's.rpt|Out=q2|Freq=1|Hour=6|Min=30|Day=17|Month=5|Year=2031|"
                      "User=boss@example.org,PL=pager@example.org"),
              "Id=2\n");
    EXPECT_NE(standins.calls().find("at 6:30 May 17, 2031\n"), std::string::npos) << standins.calls();
    // A quote inside a value closes the quoted word, adds an escaped quote and opens the word
    // again: it's.rpt becomes 'it'\''s.rpt'.
    EXPECT_EQ(at_job_line("2"), "'" + bin + "vexosql' '" + home.path() + "' '" + cookie +
                                    "' 'scott/rpt/it'\\''s.rpt' 'q2' '1' 'boss@example.org,PL=pager@example.org'\n");

    // The batch run the job starts gets exactly these arguments; the cookie
    // holds the connect text.
    const std::string args = home.file("args");
    record_batch_runs(args);
    // A real shell takes the line apart, which proves the quoting itself and not just the expected
    // text.
    auto run = run_program("/bin/sh", {"-c", at_job_line("2")});
    EXPECT_EQ(run.status.code, 0) << run.out;
    auto argv = lines_of(read_file(args));
    // Six arguments because this job has recipients; a job without them passes five. ASSERT stops
    // here, as the indexes below would otherwise run past the end.
    ASSERT_EQ(argv.size(), 6u) << read_file(args);
    EXPECT_EQ(argv[0], home.path());
    EXPECT_EQ(decoded(argv[1]), "scott/tiger");
    EXPECT_EQ(argv[2], "scott/rpt/it's.rpt");
    EXPECT_EQ(argv[3], "q2");
    EXPECT_EQ(argv[4], "1");
    EXPECT_EQ(argv[5], "boss@example.org,PL=pager@example.org");

    // A failing at: no id.
    standins.fail_at(true);
    // The id is read from what at reports, so a failed call leaves none to return and the user
    // gets an error in place of "Id=".
    EXPECT_EQ(command("sche=Def=sales.rpt|Out=late|Freq=0"), "Error: Schedule id not found, Can't schedule report\n");
    server().command("exit");
}

// Freq=2 repeats by weekday and Freq=3 by day of the month. Each job is a script in the user's
// schedule folder plus one crontab line that names it.
TEST_F(Scheduling, PeriodicJobsWriteAScriptAndACrontabLine) {
    // Set before scheduling, because the script written below must carry the session's charset.
    server().process().send_line("charset=UTF-8");
    ASSERT_TRUE(server().process().read_until("\nVEXOSQL>"));
    std::string weekly = command("sche=Def=sales.rpt|Out=sales_$DATE$|Freq=2|Unit=Weekday|Hour=6|Min=30");
    ASSERT_EQ(weekly.rfind("Id=Cscott", 0), 0u) << weekly;
    // Drops the three characters of "Id=" and the final newline, four in all: "Id=Cscott1\n" has
    // 11 characters, and the 7 from position 3 are "Cscott1".
    const std::string id = weekly.substr(3, weekly.size() - 4);
    const std::string script = schedule_folder() + id + ".qzt";
    // The first job of a user without a crontab installs exactly one line.
    EXPECT_EQ(standins.crontab(), "30 6 * * 1-5 " + script + "\n");
    // "crontab -" replaces the whole table with its standard input, so each later job has to send
    // the existing entries along with its own.
    EXPECT_NE(standins.calls().find("crontab -\n"), std::string::npos);

    struct stat st{};
    ASSERT_EQ(stat(script.c_str(), &st), 0);
    // The owner needs the execute bit for cron to start the script; nobody else gets access, since
    // the script holds the login cookie. The mask removes the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto lines = lines_of(read_file(script));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "#!/bin/sh");
    EXPECT_EQ(lines[1], "# VEXOORBEL CRONTAB JOB");
    // cron starts jobs with a very small environment, so the script exports the server's variables
    // itself.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TZ='UTC'; export TZ"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "VEXO_STANDIN_STATE='" + standins.state() + "'; export VEXO_STANDIN_STATE"),
              lines.end());
    // LOGNAME is left out of the exported variables; cron sets it for the job.
    for (const std::string& l : lines) EXPECT_NE(l.rfind("LOGNAME=", 0), 0u) << l;
    // The charset export comes after the inherited variables and must stand before the last line,
    // which starts the batch run.
    EXPECT_EQ(lines[lines.size() - 2], "charset='UTF-8'; export charset");
    EXPECT_EQ(lines.back(), "'" + home.file("bin/") + "vexosql' '" + home.path() + "' '" + cookie_of("scott/tiger") +
                                "' 'scott/rpt/sales.rpt' 'sales_$DATE$' '1'");

    // Monthly and weekend jobs are added to the existing entries.
    std::string monthly = command("sche=Def=sales.rpt|Out=m|Freq=3|Unit=15|Hour=6|Min=30");
    ASSERT_EQ(monthly.rfind("Id=Cscott", 0), 0u) << monthly;
    std::string weekend = command("sche=Def=sales.rpt|Out=w|Freq=2|Unit=Weekend|Hour=23|Min=0");
    ASSERT_EQ(weekend.rfind("Id=Cscott", 0), 0u) << weekend;
    // New entries are appended, so the weekly job stays first. Unit=15 fills the day-of-month
    // field for Freq=3, while Weekend becomes 0,6 in the weekday field for Freq=2.
    auto entries = lines_of(standins.crontab());
    ASSERT_EQ(entries.size(), 3u) << standins.crontab();
    EXPECT_EQ(entries[1], "30 6 15 * * " + schedule_folder() + monthly.substr(3, monthly.size() - 4) + ".qzt");
    EXPECT_EQ(entries[2], "0 23 * * 0,6 " + schedule_folder() + weekend.substr(3, weekend.size() - 4) + ".qzt");
    EXPECT_NE(id, monthly.substr(3, monthly.size() - 4)) << "each job has its own id";

    // The script as cron runs it: the batch run receives the date marker intact.
    const std::string args = home.file("args");
    record_batch_runs(args);
    auto run = run_program("/bin/sh", {script});
    EXPECT_EQ(run.status.code, 0) << run.out;
    auto argv = lines_of(read_file(args));
    ASSERT_EQ(argv.size(), 5u) << read_file(args);
    EXPECT_EQ(decoded(argv[1]), "scott/tiger");
    EXPECT_EQ(argv[3], "sales_$DATE$");

    // No dump file is left behind.
    for (const auto& e : fs::directory_iterator(schedule_folder()))
        EXPECT_EQ(e.path().extension(), ".qzt") << e.path();

    // A failing crontab: an error line, no script left.
    standins.fail_crontab(true);
    EXPECT_EQ(command("sche=Def=sales.rpt|Out=f|Freq=3|Unit=1|Hour=1|Min=1"),
              "Error: Schedule unsuccesful, please try again\n");
    // Three are the weekly, monthly and weekend jobs; the script of the refused fourth job must
    // not remain, as no crontab line would ever run it.
    int scripts = 0;
    for (const auto& e : fs::directory_iterator(schedule_folder())) scripts += e.path().extension() == ".qzt";
    EXPECT_EQ(scripts, 3);
    // crontab still fails here, so the deletion reports an error and the table keeps its three
    // entries.
    EXPECT_EQ(command("delsche=" + id), "Error: Sorry, unable to delete the specified job!\n");
    EXPECT_EQ(lines_of(standins.crontab()).size(), 3u);
    server().command("exit");
}

// One crontab and one at queue hold the jobs of several report users, so the server has to decide
// from each job whose it is. The foreign jobs are put in place by hand before the first command
// starts the server.
TEST_F(Scheduling, ListingAndDeletionKeepToTheUsersOwnJobs) {
    // Another user's periodic and at jobs, and an unrelated crontab entry.
    const std::string adams = home.file("morvelta/user/adams/schedule/");
    fs::create_directories(adams);
    const std::string foreign_line = "'" + home.file("bin/") + "vexosql' '" + home.path() + "' '" +
                                     cookie_of("adams/secret@default") + "' 'adams/rpt/a.rpt' 'theirs' '1'";
    home.write("morvelta/user/adams/schedule/Cadams1.qzt", "#!/bin/sh\n# VEXOORBEL CRONTAB JOB\n" + foreign_line + "\n");
    standins.set_crontab("# m h dom mon dow command\n0 1 * * * /usr/bin/true\n5 4 * * 1 " + adams + "Cadams1.qzt\n");
    fs::create_directories(standins.state() + "/atjobs");
    // Follows the layout of a real at job, with the "cd ... || {" block in front of the job line.
    std::ofstream(standins.state() + "/atjobs/99.job") << "#!/bin/sh\ncd " << home.path() << " || {\n}\n"
                                                       << foreign_line << "\n";
    std::ofstream(standins.state() + "/atjobs/99.when") << "Mon Dec  1 09:15:00 2031\n";
    // Continues the numbering past the foreign job 99; with 100 stored here, the job scheduled
    // below gets id 101.
    std::ofstream(standins.state() + "/at.next") << "100\n";

    // With no job of its own the user gets a lone ";", although both queues hold entries.
    EXPECT_EQ(command("getsche"), ";\n");
    std::string weekly = command("sche=Def=sales.rpt|Out=weekly_$DATE$|Freq=2|Unit=Mon|Hour=7|Min=05");
    std::string monthly = command("sche=Def=sales.rpt|Out=monthly|Freq=3|Unit=1,15|Hour=22|Min=0");
    EXPECT_EQ(command("sche=Def=sales.rpt|Out=once|Freq=1|Hour=8|Min=45|Day=2|Month=Feb|Year=2032"), "Id=101\n");
    const std::string w = weekly.substr(3, weekly.size() - 4), m = monthly.substr(3, monthly.size() - 4);
    // An item is id, days, time, user and output name with .rpt added. Periodic jobs show the time
    // as it was given, so Min=05 gives 7:05 and Min=0 gives 22:0, while the at job's 8:45 is
    // padded to 08:45. A weekly job has "*" as its day of the month.
    std::vector<std::string> expected = {w + "|*|7:05|scott|weekly_$DATE$.rpt", m + "|1,15|22:0|scott|monthly.rpt",
                                         "101|2|08:45|scott|once.rpt"};
    std::sort(expected.begin(), expected.end());
    std::string listing = command("getsche");
    EXPECT_EQ(listing.back(), '\n');
    EXPECT_EQ(sorted_items(listing), expected) << listing;

    // A session named by "setuser=" owns the jobs of its user folder.
    {
        auto env = standins.env();
        ReportServer named(home, "vexosql10s", env);
        named.start_reply();
        // This session never connects, so the user name alone must be enough to find the jobs. The
        // first server is still running on the same home.
        named.process().send_line("setuser=scott");
        ASSERT_TRUE(named.process().read_until("\nVEXOSQL>"));
        EXPECT_EQ(sorted_items(body(named.command("getsche"))), expected);
        named.command("exit");
    }

    // Deletion: own jobs go, the other user's jobs are answered like missing ones.
    EXPECT_EQ(command("delsche=Cadams1"), "Error: no such job!\n");
    EXPECT_EQ(command("delsche=99"), "Error: couldn't find the specified job!\n");
    // The owner is checked before at is asked to remove anything; job 99 exists but gets the same
    // answer as the unknown 4321.
    EXPECT_EQ(standins.calls().find("at -r 99"), std::string::npos);
    EXPECT_EQ(command("delsche=4321"), "Error: couldn't find the specified job!\n");
    // The id without its last character is a prefix of a real one, so a plain text search in the
    // crontab would delete the wrong job.
    EXPECT_EQ(command("delsche=" + w.substr(0, w.size() - 1)), "Error: no such job!\n") << "the id as a whole";
    // Blanks around the id are ignored.
    EXPECT_EQ(command("delsche=  " + w + "  "), "Deleted!\n");
    EXPECT_EQ(command("delsche=101"), "Deleted!\n");
    EXPECT_NE(standins.calls().find("at -r 101\n"), std::string::npos);
    EXPECT_EQ(command("delsche="), "");
    EXPECT_EQ(command("getsche"), m + "|1,15|22:0|scott|monthly.rpt;\n");
    // Deleting rewrites the whole table, so the entries of others have to survive it.
    std::string crontab = standins.crontab();
    EXPECT_NE(crontab.find("Cadams1.qzt"), std::string::npos) << crontab;
    EXPECT_NE(crontab.find("/usr/bin/true"), std::string::npos) << crontab;
    EXPECT_EQ(crontab.find(w), std::string::npos) << crontab;
    EXPECT_TRUE(fs::exists(standins.state() + "/atjobs/99.job"));
    server().command("exit");
}

// A field is checked before any program starts, and the reply names the field and its value. Hours
// end at 23, minutes at 59, weekdays at 6 and month days at 31, and a range may not run backwards.
// "Hour=1 2" would add a field to the crontab line and shift those after it. Unit is checked even
// for Freq=0, which works without one.
TEST_F(Scheduling, RefusedFieldsScheduleNothing) {
    const std::string def = "sche=Def=sales.rpt|Out=r|";
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {def + "Freq=2|Unit=Mon|Hour=24|Min=0", "Error: Invalid schedule field Hour=24, Can't schedule report.\n"},
        {def + "Freq=2|Unit=Mon|Hour=1|Min=60", "Error: Invalid schedule field Min=60, Can't schedule report.\n"},
        {def + "Freq=2|Unit=6-1|Hour=1|Min=0", "Error: Invalid schedule field Unit=6-1, Can't schedule report.\n"},
        {def + "Freq=2|Unit=7|Hour=1|Min=0", "Error: Invalid schedule field Unit=7, Can't schedule report.\n"},
        {def + "Freq=3|Unit=32|Hour=1|Min=0", "Error: Invalid schedule field Unit=32, Can't schedule report.\n"},
        {def + "Freq=3|Unit=1;rm|Hour=1|Min=0", "Error: Invalid schedule field Unit=1;rm, Can't schedule report.\n"},
        {def + "Freq=3|Unit=1|Hour=1 2|Min=0", "Error: Invalid schedule field Hour=1 2, Can't schedule report.\n"},
        {def + "Freq=1|Hour=1|Min=0|Day=32|Month=1|Year=2031",
         "Error: Invalid schedule field Day=32, Can't schedule report.\n"},
        {def + "Freq=1|Hour=1|Min=0|Day=3|Month=Foo|Year=2031",
         "Error: Invalid schedule field Month=Foo, Can't schedule report.\n"},
        {def + "Freq=1|Hour=1|Min=0|Day=3|Month=13|Year=2031",
         "Error: Invalid schedule field Month=13, Can't schedule report.\n"},
        {def + "Freq=1|Hour=1|Min=0|Day=3|Month=1|Year=20x1",
         "Error: Invalid schedule field Year=20x1, Can't schedule report.\n"},
        {def + "Freq=0|Unit=1234567890", "Error: Invalid schedule field Unit=1234567890, Can't schedule report.\n"},
        {"sche=Def=sales.rpt|Out=a b|Freq=0", "Error: VEXO-0834: Filename do not allow space, Can't schedule report.\n"},
        {"sche=Def=sales.rpt|Freq=0", "Error: VEXO-0832: No filename Specified, Can't schedule report.\n"},
        {"sche=Def=" + std::string(1024, 'd') + "|Out=r|Freq=0",
         "Error: VEXO-0569: Schedule report command too long > 1024\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(command(c.request), c.reply) << c.request;
    // Checked once after the loop, so it covers all the refused requests together.
    EXPECT_EQ(standins.calls(), "") << "nothing was started";
    EXPECT_EQ(standins.crontab(), "");
    // The longest definition is taken.
    EXPECT_EQ(command("sche=Def=" + std::string(1023, 'd') + "|Out=r|Freq=0"), "Id=1\n");
    server().command("exit");
}

TEST_F(Scheduling, PresentationParametersAreRebuiltFromItsRows) {
    home.write("morvelta/user/scott/rpt/k.cmr",
               "cmr-start\nhorizontal=a.par;b.rpt\nhorizontal=c.par\ncmr-end\n");
    EXPECT_EQ(command("sche=Def=k.cmr;a.par &X=1;c.par &Y=2;|Out=k|Freq=0"), "Id=1\n");
    // The parameters are matched to the rows' .par entries, a.par and c.par; b.rpt has none and is
    // left out. Between them ";" becomes " | ", and the final ";" disappears. The quotes and
    // blanks in the search text make sure it is one whole argument.
    EXPECT_NE(at_job_line("1").find(" 'scott/rpt/k.cmr;a.par &X=1 | c.par &Y=2' "), std::string::npos)
        << at_job_line("1");
    server().command("exit");
}

class OutsideScheduler : public Scheduling {
protected:
    // This setting makes the server print the job for another scheduler instead of using at or
    // crontab.
    OutsideScheduler() : Scheduling("USE_GSCHE=Y\n") {}
};

TEST_F(OutsideScheduler, OnlyTheCmdLineIsPrinted) {
    const std::string cookie = cookie_of("scott/tiger");
    // The fields are separated by "@~" and the %...% names are printed unexpanded. Unit, Hour and
    // Min are absent from the line, so whoever reads it has to know the time from elsewhere.
    EXPECT_EQ(command("sche=Def=sales.rpt|Out=sales_$DATE$|Freq=2|Unit=Mon|Hour=1|Min=0"),
              "cmd=%VEXOHOME%/bin@~vexosql@~%VEXODOC%@~" + cookie + "@~\"scott/rpt/sales.rpt\"@~sales_$DATE$@~1@~\n");
    // With "img=" the user's folder goes after the prefix: img=c.cht becomes img=scott/rpt/c.cht.
    // Recipients add one more quoted field.
    EXPECT_EQ(command("sche=Def=img=c.cht|Out=c|Freq=0|User=a@example.org"),
              "cmd=%VEXOHOME%/bin@~vexosql@~%VEXODOC%@~" + cookie +
                  "@~\"img=scott/rpt/c.cht\"@~c@~1@~\"a@example.org\"@~\n");
    EXPECT_EQ(standins.calls(), "");
    server().command("exit");
}

}  // namespace
