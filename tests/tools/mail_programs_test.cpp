// The mail programs of the bin folder: one message over SMTP to a sink on
// 127.0.0.1, their option forms and their exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_driver.h"
#include "support/smtp_sink.h"

namespace {

using vexotest::program_path;
using vexotest::run_program;
using vexotest::SmtpSink;

// Runs both programs one after the other against one sink, so mails[0] comes from vexomail, which
// takes an option and its value as two arguments, and mails[1] from postie, which takes
// "-name:value" as one. Message and subjects start with text that could pass for an option and
// still have to arrive as plain values.
TEST(MailPrograms, BothProgramsDeliverOneMessageWithTheirArgumentForms) {
    SmtpSink sink;
    // Values that look like options, a leading dot, a tab and a second line.
    const std::string message = "-s\tvalue\n.leading dot\nsecond line";
    auto vexo = run_program(program_path("vexomail"), {"-h", sink.address(), "-f", "sched@example.org", "-t",
                                                       "a@example.org, b@example.org", "-m", message, "-s",
                                                       "-t subject"});
    EXPECT_EQ(vexo.status.code, 0) << vexo.out;
    auto post = run_program(program_path("postie"), {"-host:" + sink.address(), "-from:Zembra",
                                                     "-to:c@example.org", "-msg:" + message, "-s:-h subject"});
    EXPECT_EQ(post.status.code, 0) << post.out;
    EXPECT_EQ(post.out, "Message sent.\n");

    auto mails = sink.wait_for(2);
    // ASSERT ends the test on a wrong count, since the lines below index mails[0] and mails[1].
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].mail_from, "sched@example.org");
    // The single -t argument has to be split at its comma, without the blank, into two envelope
    // recipients, while the To header keeps the text as given.
    EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"a@example.org", "b@example.org"}));
    EXPECT_EQ(mails[0].header("Subject"), "-t subject");
    EXPECT_EQ(mails[0].header("To"), "a@example.org, b@example.org");
    // SMTP sends a line that starts with a dot with a second dot in front, so the exact match also
    // shows that ".leading dot" came back with one. The added "\n" ends the last line, which the
    // argument leaves open.
    EXPECT_EQ(mails[0].body(), message + "\n");
    EXPECT_EQ(mails[1].mail_from, "Zembra");
    EXPECT_EQ(mails[1].recipients, (std::vector<std::string>{"c@example.org"}));
    EXPECT_EQ(mails[1].header("Subject"), "-h subject");
    EXPECT_EQ(mails[1].body(), message + "\n");
}

TEST(MailPrograms, ALineEndInAHeaderValueAddsNoHeader) {
    SmtpSink sink;
    auto run = run_program(program_path("vexomail"), {"-h", sink.address(), "-f", "x@example.org", "-t",
                                                      "a@example.org", "-m", "body", "-s", "hi\nBcc: c@example.org"});
    EXPECT_EQ(run.status.code, 0) << run.out;
    auto mails = sink.wait_for(1);
    ASSERT_EQ(mails.size(), 1u);
    // The line feed becomes one blank, which keeps "Bcc: ..." inside the Subject value. The next
    // two checks show that it turned into neither a header nor an envelope recipient.
    EXPECT_EQ(mails[0].header("Subject"), "hi Bcc: c@example.org");
    EXPECT_EQ(mails[0].header("Bcc"), "");
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"a@example.org"});
}

TEST(MailPrograms, FailuresEndWithANonZeroStatus) {
    SmtpSink refusing;
    refusing.refuse_recipients(true);
    // A port nobody listens on: the sink's port once it is gone.
    int closed_port;
    {
        SmtpSink gone;
        closed_port = gone.port();
    }
    const std::string nobody = "127.0.0.1:" + std::to_string(closed_port);
    // In the table below status 1 goes with a delivery that failed and 2 with arguments that
    // cannot be used.
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        int status;
    };
    // The argument errors that name a host name the running, refusing sink: a program that went on
    // to send would end with 1 instead of the expected 2.
    const std::vector<Case> cases = {
        {"recipient refused", "vexomail",
         {"-h", refusing.address(), "-f", "x@e.org", "-t", "a@e.org", "-m", "m", "-s", "s"}, 1},
        {"recipient refused", "postie",
         {"-host:" + refusing.address(), "-from:x@e.org", "-to:a@e.org", "-msg:m", "-s:s"}, 1},
        {"no server", "vexomail", {"-h", nobody, "-f", "x@e.org", "-t", "a@e.org", "-m", "m", "-s", "s"}, 1},
        {"no server", "postie", {"-host:" + nobody, "-from:x@e.org", "-to:a@e.org", "-msg:m", "-s:s"}, 1},
        {"option without value", "vexomail", {"-h", refusing.address(), "-t"}, 2},
        {"unknown option", "vexomail", {"-x", "1", "-h", refusing.address(), "-t", "a@e.org"}, 2},
        {"unknown argument", "postie", {"-host:" + refusing.address(), "-to:a@e.org", "-cc:b@e.org"}, 2},
        {"no recipient", "vexomail", {"-h", refusing.address(), "-f", "x@e.org", "-m", "m"}, 2},
        {"no server given", "postie", {"-to:a@e.org", "-msg:m"}, 2},
    };
    for (const Case& c : cases) {
        auto run = run_program(program_path(c.program), c.args);
        EXPECT_EQ(run.status.code, c.status) << c.program << ": " << c.what << "\n" << run.out;
        EXPECT_EQ(run.out.find("Message sent."), std::string::npos) << c.program << ": " << c.what;
    }
    // The cases share this sink, so one check after the loop covers them together.
    EXPECT_TRUE(refusing.mails().empty());
}

}  // namespace
