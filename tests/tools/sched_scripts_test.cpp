// The scheduling scripts of the bin folder against the recording stand-ins
// of crontab, at and atq (the machine's queues are never touched).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sched_support.h"
#include "support/server_driver.h"

namespace {

using vexotest::read_file;
using vexotest::run_program;
using vexotest::Standins;
using vexotest::TempHome;

// A stand-in of the batch form that writes its arguments one per line.
void install_recorder(const TempHome& home, const std::string& out) {
    // bin/vexosql is a link to the real server: replace the link, never write through it.
    std::filesystem::remove(home.file("bin/vexosql"));
    home.write("bin/vexosql", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n");
    run_program("/bin/chmod", {"755", home.file("bin/vexosql")});
}

// The job text after the lines at writes itself (environment, cd).
std::string job_line(const std::string& job) {
    size_t brace = job.find("\n}\n");
    return brace == std::string::npos ? job : job.substr(brace + 3);
}

TEST(SchedScripts, AtJobLineKeepsEveryValueOneWordAndTheMonthGetsItsName) {
    TempHome home;
    vexotest::install_bin(home);
    Standins standins;
    const std::string args_file = home.file("args");
    install_recorder(home, args_file);
    const std::string log = home.file("at.log");
    const std::string bin = home.file("bin/");
    // Quotes, blanks, a "$DATE$" marker and a command substitution stay values.
    auto run = run_program(home.file("bin/atlistu"),
                           {bin, "vexosql", home.path(), "C0FFEE", "scott/rpt/it's $(id).rpt", "sales_$DATE$",
                            "a@example.org,PL=p@example.org", "06:30 5 17, 2031", log},
                           "", standins.env());
    EXPECT_EQ(run.status.code, 0) << run.out;
    EXPECT_NE(read_file(log).find("job 1 at Sat May 17 06:30:00 2031"), std::string::npos) << read_file(log);
    EXPECT_NE(standins.calls().find("at 06:30 May 17, 2031\n"), std::string::npos) << standins.calls();
    std::string line = job_line(standins.at_job("1"));
    EXPECT_EQ(line, "'" + bin + "vexosql' '" + home.path() +
                        "' 'C0FFEE' 'scott/rpt/it'\\''s $(id).rpt' 'sales_$DATE$' '1' "
                        "'a@example.org,PL=p@example.org'\n");

    // The job line as at runs it hands the batch form exactly these arguments.
    auto sh = run_program("/bin/sh", {"-c", line});
    EXPECT_EQ(sh.status.code, 0) << sh.out;
    EXPECT_EQ(read_file(args_file), home.path() + "\nC0FFEE\nscott/rpt/it's $(id).rpt\nsales_$DATE$\n1\n"
                                                  "a@example.org,PL=p@example.org\n");

    // atlist: the same without the mail list, "now" as the time.
    auto now = run_program(home.file("bin/atlist"),
                           {bin, "vexosql", home.path(), "C0FFEE", "scott/rpt/a.rpt", "daily", "now", log}, "",
                           standins.env());
    EXPECT_EQ(now.status.code, 0) << now.out;
    EXPECT_NE(standins.calls().find("at now\n"), std::string::npos);
    EXPECT_EQ(job_line(standins.at_job("2")),
              "'" + bin + "vexosql' '" + home.path() + "' 'C0FFEE' 'scott/rpt/a.rpt' 'daily' '1'\n");
}

TEST(SchedScripts, AFailingAtIsInTheLogAndTheStatus) {
    TempHome home;
    vexotest::install_bin(home);
    Standins standins;
    standins.fail_at(true);
    const std::string log = home.file("at.log");
    auto run = run_program(home.file("bin/atlist"),
                           {home.file("bin/"), "vexosql", home.path(), "C0", "d.rpt", "o", "now", log}, "",
                           standins.env());
    EXPECT_NE(run.status.code, 0);
    EXPECT_EQ(read_file(log), "Garbled time\n");
    auto usage = run_program(home.file("bin/atlist"), {"only", "three", "args"}, "", standins.env());
    EXPECT_EQ(usage.status.code, 2);
}

TEST(SchedScripts, BatlistDumpsTheCrontabTheQueueAndOneJob) {
    TempHome home;
    vexotest::install_bin(home);
    Standins standins;
    const std::string dump = home.file("dump");
    auto batlist = [&](const std::vector<std::string>& args) {
        return run_program(home.file("bin/batlist"), args, "", standins.env());
    };

    // No crontab yet: Debian's "no crontab for" becomes the one line the server knows.
    EXPECT_EQ(batlist({"crontab", dump}).status.code, 0);
    EXPECT_EQ(read_file(dump), "crontab: can't open your crontab file.\n");
    standins.set_crontab("# m h dom mon dow command\n30 6 * * 1-5 /x/schedule/C1.qzt\n");
    EXPECT_EQ(batlist({"crontab", dump}).status.code, 0);
    EXPECT_EQ(read_file(dump), "# m h dom mon dow command\n30 6 * * 1-5 /x/schedule/C1.qzt\n");

    // The at queue in Debian's tab-separated form, and one job's commands.
    run_program(home.file("bin/atlist"),
                {home.file("bin/"), "vexosql", home.path(), "C0", "d.rpt", "o", "06:30 12 24, 2031", home.file("l")},
                "", standins.env());
    EXPECT_EQ(batlist({"at", dump}).status.code, 0);
    std::string queue = read_file(dump);
    EXPECT_EQ(queue.substr(0, queue.find(" a ")), "1\tWed Dec 24 06:30:00 2031") << queue;
    EXPECT_EQ(batlist({"atjob", "1", dump}).status.code, 0);
    EXPECT_EQ(read_file(dump), standins.at_job("1"));
    EXPECT_NE(read_file(dump).find("'o' '1'\n"), std::string::npos);

    // A job id that is not a number never reaches at.
    EXPECT_NE(batlist({"atjob", "1;id", dump}).status.code, 0);
    EXPECT_EQ(standins.calls().find("at -c 1;id"), std::string::npos);
    EXPECT_NE(batlist({"what", dump}).status.code, 0);
}

}  // namespace
