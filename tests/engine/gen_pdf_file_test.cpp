// genPDFFile and the script head: the files beside the CSV, the messages,
// and the words the manager receives, whatever the values hold.
#include "engine_support.h"

#include <cstdlib>
#include <sys/stat.h>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/shell_words.h"
#include "db/java_script.h"
#include "db/output_manager.h"

namespace {

using vexotest::TempHome;

// Single quoting has to close the quotes around an apostrophe, so it's becomes 'it'\''s'. Double
// quoting puts a backslash before the dollar sign, backquote, quote and backslash. An empty value
// still yields a pair of quotes, since otherwise the word would vanish and later arguments would
// move up.
TEST(ShellWords, EachValueStaysOneWord) {
    struct Case {
        std::string in, single, dbl;
    };
    const Case cases[] = {
        {"plain", "'plain'", "\"plain\""},
        {"", "''", "\"\""},
        {"it's", "'it'\\''s'", "\"it's\""},
        {"$HOME `id` \"q\" \\", "'$HOME `id` \"q\" \\'", "\"\\$HOME \\`id\\` \\\"q\\\" \\\\\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_single_quoted(c.in), c.single);
        EXPECT_EQ(shell_double_quoted(c.in), c.dbl);
        // The shell gives both back unchanged.
        for (const std::string& word : {c.single, c.dbl}) {
            // The bar marks where a word ends. printf repeats its format for further words, so a
            // value that split in two would show two bars.
            auto run = vexotest::run_program("/bin/sh", {"-c", "printf '%s|' " + word});
            EXPECT_EQ(run.out, c.in + "|") << word;
        }
    }
}

// A server context on a scratch home whose JAVAPATH is a stand-in that
// records the words it gets, its working folder and one environment value.
struct Launch {
    TempHome home{"", false};
    RunContext ctx;
    std::string folder;
    // The user name becomes part of every path, so a test can pass odd characters through it.
    explicit Launch(const std::string& user = "scott") {
        ctx.home = home.path();
        ctx.user = user;
        ctx.out_type = 7;
        ctx.classpath = "/opt/vexo/classes";
        ctx.javapath = home.file("bin/java stand-in");
        // Each argument is printed in brackets on its own line, which makes a split or joined word
        // visible in the log.
        home.write("bin/java stand-in",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\nprintf 'pwd=%s\\n' \"$(pwd)\"\n"
                   "printf 'env=%s\\n' \"$VEXO_TEST_VALUE\"\nprintf 'lang=%s\\n' \"$LANG\"\n");
        chmod(ctx.javapath.c_str(), 0755);
        folder = home.file("morvelta/user/" + user + "/html");
        // The file matters only for its folder, where genPDFFile has to create the script.
        home.write("morvelta/user/" + user + "/html/keep", "");
    }
    std::string csv(const std::string& name = "r.csv") const { return folder + "/" + name; }
};

TEST(GenPdfFile, ScriptLogAndManagerWordsBesideTheCsv) {
    Launch l("o'neil $x");
    l.ctx.class_rptfilegen = "zembra.quorvantle.OutputMgr";
    l.ctx.locale_language = "de";
    // A quote, shell syntax and a line end in one value must all survive the export line of the
    // script.
    setenv("VEXO_TEST_VALUE", "it's $HOME `id` \"q\"\nsecond line", 1);
    setenv("LOGNAME", "someone", 1);
    // The shell could not export this name, so the script has to leave the variable out.
    setenv("VEXO-ODD", "name that is no shell name", 1);
    // The CSV needs content, because an empty one is refused before the manager starts.
    l.home.write("morvelta/user/o'neil $x/html/r.csv", "a,b\n");
    std::string def = l.folder + "/r t.rpt";
    ASSERT_EQ(genPDFFile(&l.ctx, def, l.csv()), 0) << l.ctx.error_text;
    EXPECT_EQ(l.ctx.error_flag, 0);

    std::string script = l.home.read("morvelta/user/o'neil $x/html/r.bat");
    EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_EQ(script.find("LOGNAME="), std::string::npos);
    EXPECT_EQ(script.find("VEXO-ODD"), std::string::npos);
    EXPECT_NE(script.find("\nLANG=de; export LANG\ncd '"), std::string::npos) << script;
    struct stat st{};
    ASSERT_EQ(stat((l.folder + "/r.bat").c_str(), &st), 0);
    // The script carries values from the environment, and this mode lets only its owner read,
    // change or run it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The manager's standard output is the log; it got each value as one word.
    EXPECT_EQ(l.home.read("morvelta/user/o'neil $x/html/r.pdf_log"),
              "[-classpath]\n[/opt/vexo/classes]\n[zembra.quorvantle.OutputMgr]\n[o'neil $x]\n[" + def + "]\n[" +
                  l.csv() + "]\n[" + l.home.path() + "]\n[" + l.folder + "/r.pdf]\n[7]\npwd=" + l.folder +
                  "\nenv=it's $HOME `id` \"q\"\nsecond line\nlang=de\n");
    // The environment belongs to the whole test process, so these values would otherwise show up
    // in later tests.
    unsetenv("VEXO_TEST_VALUE");
    unsetenv("VEXO-ODD");
}

// The folder is chosen from the context: tmp_output leads to morvelta/tmp, command code 81 to the
// user's crosstab folder, and code 8 to the html folder.
TEST(GenPdfFile, WorkingFolderFollowsTheOutputsPlace) {
    struct Case {
        int tmp, code;
        std::string folder;
    };
    const Case cases[] = {{1, 8, "morvelta/tmp"}, {0, 81, "morvelta/user/scott/crosstab"},
                          {0, 8, "morvelta/user/scott/html"}};
    for (const Case& c : cases) {
        Launch l;
        l.ctx.tmp_output = c.tmp;
        l.ctx.command_code = c.code;
        l.home.write(c.folder + "/x.csv", "1\n");
        ASSERT_EQ(genPDFFile(&l.ctx, "d", l.home.file(c.folder + "/x.csv")), 0);
        // The line end after the folder keeps a longer path from matching.
        EXPECT_NE(l.home.read(c.folder + "/x.pdf_log").find("pwd=" + l.home.file(c.folder) + "\n"),
                  std::string::npos)
            << c.folder;
    }
}

// A missing CSV gives the same message for both kinds tried, while an empty one is reported by
// kind, with 11 speaking of xml. In both situations the script has already been started and is
// left with its head.
TEST(GenPdfFile, MissingEmptyCsvAndNoScript) {
    struct Case {
        std::string csv;  // "": no file
        int out_type;
        std::string error;
    };
    const Case cases[] = {
        {"", 7, "Error: VEXO-1800: Can't open csv file, pdf not generated\n"},
        {"", 11, "Error: VEXO-1800: Can't open csv file, pdf not generated\n"},
        {"empty", 7, "Error: VEXO-1801: Query returns no row, can't generate pdf\n"},
        {"empty", 11, "Error: VEXO-1802: Query returns no row, can't generate xml\n"},
        {"empty", 12, "Error: VEXO-1801: Query returns no row, can't generate pdf\n"},
    };
    for (const Case& c : cases) {
        Launch l;
        l.ctx.out_type = c.out_type;
        // The word "empty" is only a marker; the file written has no bytes.
        if (!c.csv.empty()) l.home.write("morvelta/user/scott/html/r.csv", "");
        EXPECT_EQ(genPDFFile(&l.ctx, "d.rpt", l.csv()), -1);
        EXPECT_EQ(l.ctx.error_flag, 1);
        EXPECT_EQ(l.ctx.error_text, c.error);
        // The script holds its head only, and nothing ran.
        std::string script = l.home.read("morvelta/user/scott/html/r.bat");
        const std::string head_end = "cd '" + l.folder + "/'\n";
        // Has to stop the test if it fails, because the subtraction in the next check would wrap
        // around for a shorter script.
        ASSERT_GE(script.size(), head_end.size());
        EXPECT_EQ(script.substr(script.size() - head_end.size()), head_end) << script;
        EXPECT_EQ(script.find("-classpath"), std::string::npos);
        EXPECT_FALSE(l.home.exists("morvelta/user/scott/html/r.pdf_log"));
    }
    // A folder that is not there: no script can be made.
    Launch l;
    EXPECT_EQ(genPDFFile(&l.ctx, "d.rpt", l.home.file("morvelta/nosuch/r.csv")), -1);
    EXPECT_EQ(l.ctx.error_text, "Error: VEXO-1740: Can't create script file\n");
}

// Only the two-letter "fr" replaces LANG. With "en" and "deu" the value C from the environment
// stays.
TEST(JavaScriptHead, ExportsGiveTheValuesBack) {
    TempHome dir("", false);
    setenv("VEXO_TEST_VALUE", "a'b'' c\\d $(id)", 1);
    setenv("LANG", "C", 1);
    for (const char* lang : {"en", "deu", "fr"}) {
        auto out = OutputStream::open(dir.file("s.sh"), "w");
        set_java_path(out.get(), dir.path(), lang);
        // The head only sets variables and the working folder, so this added line prints what a
        // program started after it would see.
        out->write("printf '%s|%s|%s' \"$VEXO_TEST_VALUE\" \"$LANG\" \"$(pwd)\"\n");
        ASSERT_EQ(out->close(), 0);
        auto run = vexotest::run_program("/bin/sh", {dir.file("s.sh")});
        EXPECT_EQ(run.out, std::string("a'b'' c\\d $(id)|") + (std::string(lang) == "fr" ? "fr" : "C") + "|" +
                               dir.path())
            << lang;
    }
    unsetenv("VEXO_TEST_VALUE");
}

}  // namespace
