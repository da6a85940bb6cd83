// Start-up of the real report server: configuration failures end it with a
// numbered message between prompt lines and status 1; the catalogue chosen
// by the configuration answers afterwards.
#include <gtest/gtest.h>

#include <string>

#include "support/server_driver.h"

using namespace vexotest;

namespace {

// The leading line feed is part of the prompt, so joined prompts show as separate lines.
const std::string kPrompt = "\nVEXOSQL> ";

// What a configuration failure prints: prompt, message, prompt, and the
// final prompt of the exit path.
std::string fatal_output(const std::string& message) { return kPrompt + message + "\n" + kPrompt + kPrompt; }

// The whole input is handed over at once and the program runs to its end, unlike ReportServer,
// which talks with a running process.
RunResult start(const TempHome& home, const std::string& input = "") {
    return run_program(program_path("vexosql10s"), {"VEXOHOME=" + home.path()}, input);
}

TEST(Startup, ConfigurationFailures) {
    // A complete configuration, for cases that add one faulty line. Cases about a missing key
    // spell out their own text and leave out just that key.
    const std::string base = "JAVAPATH=/usr/bin/java\nCLASSPATH=/opt/c\nCGIPATH=/cgi-bin\nCOOKIE_KEY=0123456789ABCDEF\n";
    struct Case {
        const char* name;
        std::string config;
        std::string message;
    } cases[] = {
        {"no CGIPATH", "JAVAPATH=/j\nCLASSPATH=/c\nCOOKIE_KEY=0123456789ABCDEF\n",
         "Error: VEXO-0178: OrbelSQL Configuration file error CGIPATH has not set, Driver exited"},
        {"no JAVAPATH", "CGIPATH=/x\nCLASSPATH=/c\nCOOKIE_KEY=0123456789ABCDEF\n",
         "Error: VEXO-0175: OrbelSQL Configuration file error javapath or classpath not found, Driver exited"},
        {"ENCODE_URL without HTTP_PATH", base + "ENCODE_URL=y\n",
         "Error: VEXO-0177: OrbelSQL Configuration file error HTTP_PATH has not set, Driver exited"},
        {"no COOKIE_KEY", "JAVAPATH=/j\nCLASSPATH=/c\nCGIPATH=/x\n",
         "Error: VEXO-0179: OrbelSQL Configuration file error COOKIE_KEY has not set, Driver exited"},
        {"bad COOKIE_KEY", "JAVAPATH=/j\nCLASSPATH=/c\nCGIPATH=/x\nCOOKIE_KEY=secret\n",
         "Error: VEXO-0169: OrbelSQL Configuration file error COOKIE_KEY is not 16 hexadecimal digits, Driver exited"},
        {"over-long word", base + "ORBELSQL_HOME=123456789\n",
         "Error: VEXO-0170: OrbelSQL Configuration file error ORBELSQL_HOME is too long, Driver exited"},
    };
    for (const auto& c : cases) {
        TempHome home("", false);
        home.write("morvelta/admin/orbelsql.cfg", c.config);
        RunResult r = start(home, "exit\n");
        // The whole output is compared, so a reply to the "exit" waiting in the input would fail
        // the case as well.
        EXPECT_EQ(r.out, fatal_output(c.message)) << c.name;
        EXPECT_TRUE(r.status.exited) << c.name;
        EXPECT_EQ(r.status.code, 1) << c.name;
    }
}

TEST(Startup, MissingConfigurationFile) {
    TempHome home("", false);
    // No configuration was written into this home, so the server has no file to find.
    RunResult r = start(home, "exit\n");
    EXPECT_EQ(r.out, fatal_output("Error: VEXO-0174: OrbelSQL Configuration file not found, Driver exited"));
    EXPECT_EQ(r.status.code, 1);
}

TEST(Startup, ValidConfigurationReachesThePrompt) {
    // The value is 1109 characters long and must be accepted, whereas nine characters are already
    // too many for ORBELSQL_HOME above.
    TempHome home("CLASSPATH=/opt/" + std::string(1100, 'x') + ".jar\n");
    ReportServer server(home);
    server.start_reply();
    std::string reply = server.command("exit");
    EXPECT_EQ(server.process().wait().code, 1);
    // The exit status cannot tell success, as it is 1 after a failed start too. The text decides
    // instead: this prefix covers the messages 0170 to 0179.
    EXPECT_EQ(reply.find("VEXO-017"), std::string::npos) << reply;
}

// The configured language's message file answers.
TEST(Startup, LanguageFileFromConfiguration) {
    TempHome home("LOCALE_LANGUAGE=de\n");
    // The line ends in CR LF, and the reply below must not contain the CR.
    home.write("server/vexosql_de.msg",
               "SQ0185=Fehler: VEXO-0185: Nicht verbunden\r\n");
    ReportServer server(home);
    server.start_reply();
    // command() keeps the closing prompt in its result, so it is part of the expected text.
    EXPECT_EQ(server.command("tables"), "Fehler: VEXO-0185: Nicht verbunden(get_command)\n" + kPrompt);
    server.command("exit");
}

}  // namespace
