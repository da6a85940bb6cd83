// Schedule-result notices and alert mail through the real server, the
// real mail programs and an SMTP sink on 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/sched_support.h"
#include "support/server_driver.h"
#include "support/smtp_sink.h"

namespace {

namespace fs = std::filesystem;
using vexotest::Process;
using vexotest::ReportServer;
using vexotest::SmtpMail;
using vexotest::SmtpSink;
using vexotest::Standins;
using vexotest::TempHome;

// This is a regular expression, not literal text, so it is joined into patterns without going
// through escaped. It checks digits and separators only: "2004/01/31 13:45" matches, and so would
// a month of 99.
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2})";

// regex_match has to cover the whole text, so a pattern must spell out the closing line end of a
// mail body. A dot does not match a line end in this grammar, so a pattern ending in ".*\n"
// accepts the rest of one line and no more.
bool matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// Puts a backslash before each character that has a meaning in a regular expression; "$&" in the
// replacement stands for the matched character. "2.1" becomes "2\.1", so the dot no longer matches
// just anything.
std::string escaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A home with the demo database, our bin folder and a saved report, on
// which jobs are scheduled through the stand-ins and then run as at or cron
// would run them.
class ScheduledRuns : public ::testing::Test {
protected:
    // Call this before session, save's server or run_job: they all work on the home folder, and
    // the pointer is empty until then. The text given here is the test's own configuration, such
    // as MAIL_SERVER lines.
    void make_home(const std::string& config) {
        home = std::make_unique<TempHome>(config);
        home->add_demo_sqlite();
        vexotest::install_bin(*home);
    }
    // A server session with the stand-ins first on PATH.
    std::unique_ptr<ReportServer> session(const std::string& connect = "connect=scott/tiger") {
        auto server = std::make_unique<ReportServer>(*home, "vexosql10s", standins.env());
        server->start_reply();
        // EXPECT is used because gtest's ASSERT macros need a function that returns void. A failed
        // login is recorded and the session is still handed back, so later checks of the same test
        // can fail as a consequence.
        EXPECT_NE(server->command(connect).find("Connected"), std::string::npos);
        return server;
    }
    // Saves a report definition with `lines` between its markers.
    void save(ReportServer& server, const std::string& name, const std::vector<std::string>& lines) {
        // The lines keep their order between the repdef line and the end marker. The name is given
        // without an extension here, while the schedule requests name the saved definition with
        // ".rpt".
        std::vector<std::string> block = {"report-start", "repdef=" + name};
        block.insert(block.end(), lines.begin(), lines.end());
        block.push_back("report-end");
        EXPECT_NE(server.block(block).find("RDF Generated"), std::string::npos) << name;
    }
    // Schedules a job and answers the text of its at job (the job line last).
    std::string schedule_now(ReportServer& server, const std::string& request) {
        std::string reply = server.command("sche=" + request);
        EXPECT_EQ(reply.rfind("Id=", 0), 0u) << reply;
        // The id is the text between "Id=" and the first line end: for "Id=17\n" the line end is
        // at 5, so 5 - 3 = 2 characters are taken. Without a line end the length becomes huge and
        // substr stops at the end of the reply.
        std::string id = reply.substr(3, reply.find('\n') - 3);
        return standins.at_job(id);
    }
    // Runs a job text with sh in the home folder: the batch run's output.
    std::string run_job(const std::string& job) {
        Process sh("/bin/sh", {"-c", job}, {}, home->path());
        std::string out = sh.read_all(std::chrono::seconds(60));
        // The exit status is dropped, so a test judges a run by its printed text, its mails and
        // its files.
        sh.wait();
        return out;
    }

    Standins standins;
    SmtpSink sink;
    // A pointer, because the configuration differs from test to test and usually holds the sink's
    // address, which exists only once the sink member has been built.
    std::unique_ptr<TempHome> home;
};

TEST_F(ScheduledRuns, VexomailSendsTheSuccessNoticeToRecipientsAndPagers) {
    make_home("MAIL_SERVER=" + sink.address() + "\n");
    auto server = session();
    save(*server, "bydept", {"startqry=select deptno, ename, sal from employees order by deptno, ename"});
    // "PL=" splits the User list: the addresses before it get the notice, those after it the pager
    // mail. The blanks around the addresses are dropped, as the recipient checks below show.
    // $DATE$ is replaced in the output name by eight digits.
    std::string job = schedule_now(*server, "Def=bydept.rpt|Out=dept_$DATE$|Freq=0|"
                                            "User=boss@example.org, second@example.org,PL= pager@example.org");
    server->command("exit");

    std::string out = run_job(job);
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    auto mails = sink.wait_for(2);
    ASSERT_EQ(mails.size(), 2u) << out;
    // The notice is one line of tab-separated fields. Inside the raw string "\t" is the regular
    // expression's escape for a tab, while the "\n" added at the end is a real line end.
    const std::string notice = kStamp + R"(\tSchedule job ran successfully\.\tReport Generated: dept_\d{8}\.html\t)" +
                               escaped("http://localhost/vexorbl/") + "\n";
    EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"boss@example.org", "second@example.org"}));
    EXPECT_EQ(mails[0].mail_from, "Zembra");
    EXPECT_EQ(mails[0].header("Subject"), "Message from Zembra Zarv Scheduler");
    EXPECT_TRUE(matches(mails[0].body(), notice)) << mails[0].body();
    EXPECT_EQ(mails[1].recipients, (std::vector<std::string>{"pager@example.org"}));
    EXPECT_EQ(mails[1].header("Subject"), "Message Paging from Zembra Zarv Scheduler");
    // The pager mail differs in recipient and subject only; its text, time stamp included, is the
    // same.
    EXPECT_EQ(mails[1].body(), mails[0].body());
    // The report the notice names was written.
    bool page = false;
    // The file name holds a date that the test does not fix, so the folder is searched by pattern.
    // One matching entry is enough, since |= keeps an earlier hit.
    for (const auto& e : fs::directory_iterator(home->file("morvelta/user/scott/html")))
        page |= matches(e.path().filename().string(), R"(dept_\d{8}\.html)");
    EXPECT_TRUE(page);
}

TEST_F(ScheduledRuns, PostieSendsTheFailureNoticeOfAPeriodicJob) {
    // MAILER selects the mail program, EMAIL_ID comes back as the sender and EMAIL_HEADER as the
    // subject. The first test sets neither of the last two and gets the built-in sender and
    // subject instead.
    make_home("MAIL_SERVER=" + sink.address() + "\nMAILER=postie\nEMAIL_ID=reports@example.org\n"
              "EMAIL_HEADER=Nightly reports\n");
    auto server = session();
    // Labels that do not match the select list: the run fails.
    save(*server, "broken", {"startqry=select empno, ename from employees", "startcol=Only one"});
    std::string reply = server->command("sche=Def=broken.rpt|Out=broken|Freq=3|Unit=1|Hour=2|Min=0|"
                                        "User=boss@example.org");
    ASSERT_EQ(reply.rfind("Id=", 0), 0u) << reply;
    const std::string script =
        home->file("morvelta/user/scott/schedule/") + reply.substr(3, reply.find('\n') - 3) + ".qzt";
    server->command("exit");

    // The quotes keep the path one word for the shell, even if the home folder's name contains a
    // blank.
    std::string out = run_job("sh '" + script + "'");
    EXPECT_NE(out.find("Schedule job ran unsuccessfully\n"), std::string::npos) << out;
    auto mails = sink.wait_for(1);
    ASSERT_EQ(mails.size(), 1u) << out;
    EXPECT_EQ(mails[0].mail_from, "reports@example.org");
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"boss@example.org"});
    EXPECT_EQ(mails[0].header("Subject"), "Nightly reports");
    // One line: the error's line ends became blanks.
    EXPECT_TRUE(matches(mails[0].body(), kStamp + " Schedule job ran unsuccessfully, No Report or Chart generated\\."
                                                  "\\tReason - Error: VEXO-0374: [^\\n]*\n"))
        << mails[0].body();
    EXPECT_FALSE(fs::exists(home->file("test.out"))) << "postie's output file is removed";
}

// One job text is run twice with the configuration changed in between, so any difference between
// the runs comes from the mail settings alone.
TEST_F(ScheduledRuns, WithoutAMailServerOrWithAnotherMailerTheRunKeepsItsResult) {
    make_home("");
    auto server = session();
    save(*server, "d", {"startqry=select deptno from employees"});
    std::string job = schedule_now(*server, "Def=d.rpt|Out=d|Freq=0|User=boss@example.org");
    server->command("exit");
    std::string out = run_job(job);
    // No mail server: nothing is sent and a good run stays good.
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;

    // The job was scheduled while no mail server was set. That the second run reports the mailer
    // shows that a run reads this file afresh and does not keep the settings from the time of
    // scheduling.
    home->write("morvelta/admin/orbelsql.cfg",
                TempHome::default_config() + "MAIL_SERVER=" + sink.address() + "\nMAILER=sendmail\n");
    out = run_job(job);
    EXPECT_NE(out.find("Error: VEXO-3920: We don't support other mail program except postie and vexomail.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    // Only the second run had the sink's address in its configuration, so this check bears on that
    // run; the first is judged by its output.
    EXPECT_TRUE(sink.mails().empty());
}

TEST_F(ScheduledRuns, PostgresRunMailsItsNotice) {
    auto cluster = vexotest::pg_cluster();
    // A cluster that is not running fails this test; it is not skipped.
    ASSERT_TRUE(cluster) << "the PostgreSQL test cluster is not running";
    make_home("MAIL_SERVER=" + sink.address() + "\n");
    // The first word of the line is the alias that the connect line below names after its "@"; the
    // rest says how to reach the cluster.
    home->write("server/datasources", "pg postgresql:host=" + (*cluster)["PGHOST"] + " port=" + (*cluster)["PGPORT"] +
                                          " dbname=" + (*cluster)["PGDATABASE"] + "\n");
    const std::string user = (*cluster)["PGUSER"];
    auto server = session("connect=" + user + "/unused@pg");
    // current_user puts the login name into a cell of the report. Finding it between tags at the
    // end shows that the scheduled run logged in as the user who scheduled it.
    save(*server, "pgnow", {"startqry=select 1 as one, current_user as who"});
    std::string job = schedule_now(*server, "Def=pgnow.rpt|Out=pgnow|Freq=0|User=dba@example.org");
    server->command("exit");

    std::string out = run_job(job);
    EXPECT_NE(out.find("Schedule job ran successfully\n"), std::string::npos) << out;
    auto mails = sink.wait_for(1);
    ASSERT_EQ(mails.size(), 1u) << out;
    EXPECT_TRUE(matches(mails[0].body(), kStamp + R"(\tSchedule job ran successfully\.\tReport Generated: pgnow\.html\t.*\n)"))
        << mails[0].body();
    EXPECT_NE(home->read("morvelta/user/" + user + "/html/pgnow.html").find(">" + user + "<"), std::string::npos);
}

TEST(AlertMail, ARunThatMeetsAnAlertConditionMailsAndPages) {
    SmtpSink sink;
    for (const char* mailer : {"vexomail", "postie"}) {
        SCOPED_TRACE(mailer);
        TempHome home("MAIL_SERVER=" + sink.address() + "\nMAILER=" + mailer + "\n");
        home.add_demo_sqlite();
        vexotest::install_bin(home);
        // The sink outlives both passes and keeps its mails, so each pass counts from what is
        // already there. In the second pass before is 2, the wait is for 4 mails, and the new ones
        // are at 2 and 3.
        const size_t before = sink.mails().size();
        ReportServer server(home);
        server.start_reply();
        server.command("connect=scott/tiger");
        // The bgcond line has one entry per column, split by ";". "null" leaves Name without a
        // condition; the entry for Salary carries the alert address after "al=" and the pager
        // address after "pl=".
        std::string reply = server.block({"report-start", "repfile=paid",
                                          "startqry=select ename, sal from employees order by ename",
                                          "startcol=Name;Salary",
                                          "bgcond=null;>= 3000 bg=red al=boss@example.org pl=pager@example.org",
                                          "report-end"});
        EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
        server.command("exit");
        auto mails = sink.wait_for(before + 2);
        ASSERT_EQ(mails.size(), before + 2);
        const SmtpMail& alert = mails[before];
        const SmtpMail& page = mails[before + 1];
        EXPECT_EQ(alert.recipients, std::vector<std::string>{"boss@example.org"});
        EXPECT_EQ(alert.header("Subject"), "ALERT from Fenlark/Reporter 2.1");
        EXPECT_EQ(page.recipients, std::vector<std::string>{"pager@example.org"});
        EXPECT_EQ(page.header("Subject"), "PAGER ALERT from Fenlark/Reporter 2.1");
        // The two mailers frame the message differently: postie's body has a line end and a blank
        // on either side of it, vexomail's a single blank.
        const std::string join = std::string(mailer) == "postie" ? "\n " : " ";
        const std::string message =
            "Vostrimel Reporter 2.1 Alert for this report paid.\t\tThe following specified condition has been "
            "met:\tSalary >= 3000.\t\tYour report paid.html is ready.  Please check it in your inbox.\t";
        EXPECT_TRUE(matches(alert.body(), kStamp + escaped(join + message + join) + "\n")) << alert.body();
        EXPECT_EQ(page.body(), alert.body());
        // The alert page lists the cells that met the condition.
        std::string alerts = home.read("morvelta/user/scott/html/paid__alert_Salary_ge_3000.html");
        // The closing tags show that the page was written to its end. Its file name is built from
        // the report, the column and the condition, with ">=" spelled "ge": "Salary >= 3000" gives
        // "Salary_ge_3000".
        EXPECT_NE(alerts.find("</TABLE>\n</CENTER>\n</HTML>\n"), std::string::npos) << alerts;
    }
}

// Each column names its own alert: two columns that meet the same condition
// get a page and a mail each, in the tabular, list and drill-down runners.
TEST(AlertMail, ColumnsWithTheSameConditionAlertApart) {
    SmtpSink sink;
    // start and end are the marker lines of the block, style is the value for its repstyle line.
    // The table below has one row for each runner under test.
    struct Runner {
        std::string start, end, style;
    };
    for (const Runner& r : {Runner{"report-start", "report-end", "0"}, Runner{"query-start", "query-end", "0"},
                            Runner{"report-start", "report-end", "5"}}) {
        SCOPED_TRACE(r.start + " repstyle=" + r.style);
        TempHome home("MAIL_SERVER=" + sink.address() + "\nMAILER=vexomail\n");
        home.add_demo_sqlite();
        vexotest::install_bin(home);
        const size_t before = sink.mails().size();
        ReportServer server(home);
        server.start_reply();
        server.command("connect=scott/tiger");
        // Both columns get exactly the same entry, addresses included, so nothing but the column
        // label can keep their pages and mails apart.
        const std::string cond = ">= 1000 bg=red al=boss@example.org";
        std::string reply = server.block({r.start, "repfile=paid", "repstyle=" + r.style,
                                          "startqry=select deptno, ename, sal, comm from employees order by deptno, ename",
                                          "startcol=Dept;Name;Salary;Commission", "startbrk=1;1",
                                          "bgcond=null;null;" + cond + ";" + cond, r.end});
        EXPECT_NE(reply.find("htmlfile="), std::string::npos) << reply;
        server.command("exit");
        auto mails = sink.wait_for(before + 2);
        ASSERT_EQ(mails.size(), before + 2);
        // The mails arrive in column order, Salary before Commission. Each label is checked both
        // in the mail's condition and in the name and heading of its page.
        for (size_t i = 0; i < 2; ++i) {
            const std::string label = i == 0 ? "Salary" : "Commission";
            EXPECT_NE(mails[before + i].body().find("met:\t" + label + " >= 1000."), std::string::npos)
                << mails[before + i].body();
            std::string page = home.read("morvelta/user/scott/html/paid__alert_" + label + "_ge_1000.html");
            EXPECT_NE(page.find("<TH ALIGN=LEFT>" + label + "_ge_1000</TH>"), std::string::npos) << page;
        }
        // This is the name that results when the label is empty. Both columns would then share one
        // page, so it must not exist.
        EXPECT_FALSE(home.exists("morvelta/user/scott/html/paid__alert__ge_1000.html"));
    }
}

}  // namespace
