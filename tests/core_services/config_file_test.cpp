// Configuration reader: keys, value forms, bounds and the required-key checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "core/config_file.h"
#include "core/run_context.h"

namespace fs = std::filesystem;

namespace {

// Loaded ahead of a test's own lines, so a test can replace one of these by setting the key again.
// Leaving one out makes the load fail before the tested setting can be looked at.
const char* kRequired =
    "JAVAPATH=/usr/bin/java\n"
    "CLASSPATH=/opt/classes\n"
    "CGIPATH=/cgi-bin\n"
    "COOKIE_KEY=0123456789abcdef\n";

// Lines after the required keys and the number field they must leave.
struct IntCase {
    const char* lines;
    // A pointer to member lets one table check different int fields; the loop applies it to each
    // fresh context as fresh.*c.field.
    int RunContext::*field;
    int expected;
};

// Gives each test a folder with its own orbelsql.cfg and a context whose home is that folder. The
// file is rewritten by each load, but ctx_ lives as long as the test, so a second load works on
// the values the first one left.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("cfgtest-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        ctx_.home = dir_.string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Loads `text` as the configuration; returns the failure text ("" on success).
    std::string load(const std::string& text) {
        std::string path = (dir_ / "orbelsql.cfg").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it.
        std::ofstream(path, std::ios::binary) << text;
        return load_config_file(&ctx_, path);
    }
    std::string load_with_required(const std::string& extra) {
        std::string failed = load(std::string(kRequired) + extra);
        EXPECT_EQ(failed, "");
        return failed;
    }

    // Each case loads the required keys and its lines into a fresh context.
    void check_int_cases(std::span<const IntCase> cases) {
        for (const IntCase& c : cases) {
            // A value set by an earlier case would otherwise pass for the result of this one.
            RunContext fresh;
            fresh.home = ctx_.home;
            std::string path = (dir_ / "orbelsql.cfg").string();
            std::ofstream(path, std::ios::binary) << kRequired << c.lines;
            ASSERT_EQ(load_config_file(&fresh, path), "") << c.lines;
            EXPECT_EQ(fresh.*c.field, c.expected) << c.lines;
        }
    }

    fs::path dir_;
    RunContext ctx_;
};

TEST_F(ConfigTest, MinimalFileGetsDefaults) {
    load_with_required("");
    EXPECT_EQ(ctx_.dochome, ctx_.home);
    EXPECT_EQ(ctx_.default_template, "");
    EXPECT_EQ(ctx_.asurl, kDefaultAsurl);
    EXPECT_EQ(ctx_.max_return_rows, 1000);
    EXPECT_EQ(ctx_.max_return_rows_config, 1000);
    EXPECT_EQ(ctx_.web_word, "vexorbl");
    EXPECT_EQ(ctx_.class_rptfilegen, "zembra.quorvantle.OutputMgr");
    EXPECT_EQ(ctx_.cube_data_separator, '@');
    EXPECT_EQ(ctx_.db_type_name, "ORACLE");
    EXPECT_EQ(ctx_.csv_delimiter, ",");
    EXPECT_EQ(ctx_.cookie_key, "0123456789abcdef");
    EXPECT_EQ(ctx_.only_select, 1);
    EXPECT_EQ(ctx_.rpt_compatibility, 2);
}

// Required keys and the order in which their absence is reported.
TEST_F(ConfigTest, RequiredKeyMessagesInOrder) {
    // The files grow step by step and so fix the order: HTTP_PATH when links are encoded, then
    // CGIPATH, the Java paths, and COOKIE_KEY, first for being there and then for its form.
    // ENCODE_URL=y alone lacks CGIPATH too, yet HTTP_PATH is reported. A DOCHOME elsewhere turns
    // link encoding on and so asks for HTTP_PATH as well. The key ending in G has 16 characters
    // but is not hexadecimal.
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"", "Error: VEXO-0178: OrbelSQL Configuration file error CGIPATH has not set, Driver exited"},
        {"ENCODE_URL=y\n",
         "Error: VEXO-0177: OrbelSQL Configuration file error HTTP_PATH has not set, Driver exited"},
        {"CGIPATH=/c\nDOCHOME=/elsewhere\n",
         "Error: VEXO-0177: OrbelSQL Configuration file error HTTP_PATH has not set, Driver exited"},
        {"CGIPATH=/c\n",
         "Error: VEXO-0175: OrbelSQL Configuration file error javapath or classpath not found, Driver exited"},
        {"CGIPATH=/c\nJAVAPATH=/j\n",
         "Error: VEXO-0175: OrbelSQL Configuration file error javapath or classpath not found, Driver exited"},
        {"CGIPATH=/c\nJAVAPATH=/j\nCLASSPATH=/k\n",
         "Error: VEXO-0179: OrbelSQL Configuration file error COOKIE_KEY has not set, Driver exited"},
        {"CGIPATH=/c\nJAVAPATH=/j\nCLASSPATH=/k\nCOOKIE_KEY=0123\n",
         "Error: VEXO-0169: OrbelSQL Configuration file error COOKIE_KEY is not 16 hexadecimal digits, Driver exited"},
        {"CGIPATH=/c\nJAVAPATH=/j\nCLASSPATH=/k\nCOOKIE_KEY=0123456789ABCDEG\n",
         "Error: VEXO-0169: OrbelSQL Configuration file error COOKIE_KEY is not 16 hexadecimal digits, Driver exited"},
        {"CGIPATH=/c\nJAVAPATH=/j\nCLASSPATH=/k\nCOOKIE_KEY=0123456789ABCDEF\n", ""},
        // a later ENCODE_URL=n clears what DOCHOME set
        {"CGIPATH=/c\nDOCHOME=/elsewhere\nENCODE_URL=n\nJAVAPATH=/j\nCLASSPATH=/k\nCOOKIE_KEY=0123456789ABCDEF\n", ""},
        // empty values of text keys count as missing
        {"CGIPATH=\nJAVAPATH=/j\nCLASSPATH=/k\nCOOKIE_KEY=0123456789ABCDEF\n",
         "Error: VEXO-0178: OrbelSQL Configuration file error CGIPATH has not set, Driver exited"},
    };
    for (const auto& c : cases) {
        RunContext fresh;
        fresh.home = ctx_.home;
        std::string path = (dir_ / "orbelsql.cfg").string();
        std::ofstream(path, std::ios::binary) << c.file;
        EXPECT_EQ(load_config_file(&fresh, path), c.message) << c.file;
    }
}

TEST_F(ConfigTest, MissingFile) {
    EXPECT_EQ(load_config_file(&ctx_, (dir_ / "absent.cfg").string()),
              "Error: VEXO-0174: OrbelSQL Configuration file not found, Driver exited");
}

// Keys are upper-cased without blanks and matched by prefix in table order.
TEST_F(ConfigTest, KeyNormalisationAndPrefixOrder) {
    // The prefix that is matched can be shorter than the keyword: CLASS_RPTX still sets
    // class_rptfilegen, while COL_NAME_BGX sets nothing. A key that merely continues a keyword can
    // count too, so CLASSPATHX replaces the CLASSPATH given among the required lines.
    load_with_required(
        "use_comm = Yes\n"
        "USE COMM=y\n"  // becomes USECOMM: no keyword
        "SIGN_APPLET_PRINTING=y\n"
        "CLASS_RPTX=abc\n"
        "COL_NAME_BGX=red\n"
        "CLASSPATHX=/override\n"
        "JAVAREPORT_CODE=code1\n"
        "IPTUNNELPARM=<param a>\n"
        "IPTUNNELPARM=\n"
        "  # SHOW_DESCRIPTION=y\n"
        "no equals sign here\n"
        "TITLE_STYLE=3 # trailing\n"
        "HTTP_PATH=http://h/a=b\n");
    EXPECT_EQ(ctx_.use_comm, 1);
    EXPECT_EQ(ctx_.sign_applet_printing, 1);
    EXPECT_EQ(ctx_.sign_applet, 0);
    EXPECT_EQ(ctx_.class_rptfilegen, "abc");
    EXPECT_EQ(ctx_.hcolor, "");
    EXPECT_EQ(ctx_.classpath, "/override");
    EXPECT_EQ(ctx_.javareport_code, "code1");
    EXPECT_EQ(ctx_.java_report_page, 0);
    // Repeated IPTUNNELPARM lines add up and an empty one counts. ASSERT ends the test here if the
    // size is wrong, before the indexes below would read past the end.
    ASSERT_EQ(ctx_.iptunnel_parms.size(), 2u);
    EXPECT_EQ(ctx_.iptunnel_parms[0], "<param a>");
    EXPECT_EQ(ctx_.iptunnel_parms[1], "");
    EXPECT_EQ(ctx_.show_description, 0);
    EXPECT_EQ(ctx_.title_style, 3);
    EXPECT_EQ(ctx_.http_path, "http://h/a=b");
}

// Flags of each form: on-only, on/off, y/n and exact "y".
TEST_F(ConfigTest, FlagForms) {
    // SHOW_DESCRIPTION can only be switched on, so the later n changes nothing; SIGN_APPLET also
    // goes off with No but ignores x. VEXOPSWD takes the whole word, so Y counts and yes does not.
    // The OCI sort keys set separate bits, 1 for tables and 2 for columns, giving 3 together.
    // ENCODE_URL=Yes comes with HTTP_PATH because the load would fail with VEXO-0177 without it.
    const IntCase cases[] = {
        {"SHOW_DESCRIPTION=y\nSHOW_DESCRIPTION=n\n", &RunContext::show_description, 1},
        {"ENCODE_URL=y\nENCODE_URL=n\nHTTP_PATH=/h\n", &RunContext::encode_links, 0},
        {"ENCODE_URL=Yes\nHTTP_PATH=/h\n", &RunContext::encode_links, 1},
        {"SIGN_APPLET=y\nSIGN_APPLET=x\n", &RunContext::sign_applet, 1},
        {"SIGN_APPLET=y\nSIGN_APPLET=No\n", &RunContext::sign_applet, 0},
        {"ONLY_SELECT=no\n", &RunContext::only_select, 0},
        {"ONLY_SELECT=x\n", &RunContext::only_select, 1},
        {"VEXOPSWD=yes\n", &RunContext::vexopswd, 0},
        {"VEXOPSWD=Y\n", &RunContext::vexopswd, 1},
        {"OCI_TABLE_SORTED=y\nOCI_COLUMN_SORTED=y\n", &RunContext::oci_sort_flags, 3},
        {"OCI_COLUMN_SORTED=y\n", &RunContext::oci_sort_flags, 2},
        {"IPTUNNEL=y\n", &RunContext::set_drill_path, 1},
        {"JAVAREPORT=y\n", &RunContext::java_report_page, 1},
        {"SQL_IN_MAT_FILEX=y\n", &RunContext::sql_in_mat_file, 1},
        {"DB2_SKIP_SYNONYMS=y\n", &RunContext::db2_skip_synonym, 1},
        {"TABLE_DEFAULT_LAYOUTS=\n", &RunContext::table_default_layout, 0},
    };
    check_int_cases(cases);
}

TEST_F(ConfigTest, NumbersAndBounds) {
    // Values out of range are replaced instead of failing the load: MAX_RETURN_ROWS=-5 gives 1000.
    // Zero is no valid row count but is accepted as a float scale. An empty MAX_RETURN_ROWS leaves
    // the earlier 50 in place, while an empty RPT_TITLE_BR_COUNT gives 0 for its first number.
    // "1;2,3" splits at the comma into "1;2" and "3", so the second number is 3; a single 4 leaves
    // the second at 1.
    const IntCase cases[] = {
        {"MAX_RETURN_ROWS=0\n", &RunContext::max_return_rows, 1000},
        {"MAX_RETURN_ROWS=-5\n", &RunContext::max_return_rows, 1000},
        {"MAX_RETURN_ROWS=50\nMAX_RETURN_ROWS=\n", &RunContext::max_return_rows, 50},
        {"MAX_RETURN_ROWS=50\n", &RunContext::max_return_rows_config, 50},
        {"MAX_RETURN_ROWS=12abc\n", &RunContext::max_return_rows, 12},
        {"BUFFER_CACHE_SIZE=0\n", &RunContext::buffer_cache_size, 65536},
        {"LONG_DATA_SIZE=-1\n", &RunContext::long_data_size, 1024},
        {"DEFAULT_FLOAT_SCALE=-1\n", &RunContext::default_float_scale, 2},
        {"DEFAULT_FLOAT_SCALE=0\n", &RunContext::default_float_scale, 0},
        {"AUDIT_LEVEL=0\n", &RunContext::audit_level, 0},
        {"AUDIT_LEVEL=-3\n", &RunContext::audit_level, 0},
        {"AUDIT_LEVEL=5\n", &RunContext::audit_level, 5},
        {"RPT_COMPATIBILITY=6\n", &RunContext::rpt_compatibility, 6},
        {"RPT_TITLE_BR_COUNT=3;0\n", &RunContext::title_br_count_1, 3},
        {"RPT_TITLE_BR_COUNT=3;0\n", &RunContext::title_br_count_2, 0},
        {"RPT_TITLE_BR_COUNT=4\n", &RunContext::title_br_count_2, 1},
        {"RPT_TITLE_BR_COUNT=-2\n", &RunContext::title_br_count_1, 1},
        {"RPT_TITLE_BR_COUNT=-2\n", &RunContext::title_br_count_2, 1},
        {"RPT_TITLE_BR_COUNT=5|-3\n", &RunContext::title_br_count_2, 1},
        {"RPT_TITLE_BR_COUNT=1;2,3\n", &RunContext::title_br_count_2, 3},  // ',' is tried first
        {"RPT_TITLE_BR_COUNT=\n", &RunContext::title_br_count_1, 0},
    };
    check_int_cases(cases);
}

TEST_F(ConfigTest, JavaPathChoosesClassPathOption) {
    // The added JAVAPATH line overrides the required one. A launcher named jre or jrew.exe gets
    // "cp", with either kind of slash before it, and java gets "classpath".
    load_with_required("JAVAPATH=/usr/j2re1.4/bin/java\n");
    EXPECT_EQ(ctx_.java_cp_option, "classpath");
    load_with_required("JAVAPATH=/opt/jre/bin/jre\n");
    EXPECT_EQ(ctx_.java_cp_option, "cp");
    load_with_required("JAVAPATH=C:\\jre\\bin\\jrew.exe\n");
    EXPECT_EQ(ctx_.java_cp_option, "cp");
}

TEST_F(ConfigTest, DochomeRules) {
    // HTTP_PATH is needed in the last load, where a DOCHOME other than home turns link encoding
    // on. An empty DOCHOME and one equal to home both count as not given.
    load_with_required("HTTP_PATH=/h\nDOCHOME=\n");
    EXPECT_EQ(ctx_.dochome_given, 0);
    EXPECT_EQ(ctx_.encode_links, 0);
    load_with_required("HTTP_PATH=/h\nDOCHOME=" + ctx_.home + "\n");
    EXPECT_EQ(ctx_.dochome_given, 0);
    EXPECT_EQ(ctx_.dochome, ctx_.home);
    load_with_required("HTTP_PATH=/h\nDOCHOME=/srv/docs\n");
    EXPECT_EQ(ctx_.dochome, "/srv/docs");
    EXPECT_EQ(ctx_.dochome_given, 1);
    EXPECT_EQ(ctx_.encode_links, 1);
}

TEST_F(ConfigTest, FileTypes) {
    // Two of the six lines are taken. The first entry for a suffix wins, so .pdf keeps
    // application/pdf, and text after the content type is cut off, as with ";extra".
    load_with_required(
        "FILETYPE=.pdf;application/pdf\n"
        "FILETYPE=.pdf;text/other\n"   // suffix already listed
        "FILETYPE=.pdfx;text/other\n"  // ".pdf" is a prefix of it
        "FILETYPE=doc;application/msword\n"  // no leading "."
        "FILETYPE=.txt\n"                    // no content type
        "FILETYPE=.xls;application/vnd.ms-excel;extra\n");
    ASSERT_EQ(ctx_.mime_count, 2);
    EXPECT_EQ(ctx_.mime_table[0].suffix, ".pdf");
    EXPECT_EQ(ctx_.mime_table[0].type, "application/pdf");
    EXPECT_EQ(ctx_.mime_table[1].suffix, ".xls");
    EXPECT_EQ(ctx_.mime_table[1].type, "application/vnd.ms-excel");

    std::string many;
    // The suffixes .ta to .ty are 25 different texts of equal length, so none is dropped as a
    // prefix of another and the count stops at 20 because the table is full.
    for (int i = 0; i < 25; ++i) many += "FILETYPE=.t" + std::string(1, static_cast<char>('a' + i)) + ";x/y\n";
    load_with_required(many);
    EXPECT_EQ(ctx_.mime_count, 20);
}

TEST_F(ConfigTest, LookupListsAndWords) {
    // Names in the lookup lists match in either case; nosuch is skipped without leaving a gap and
    // the final ";" adds no entry, so four names give three codes. The "#" in
    // CUBE_DATA_SEPARATOR=#x is data and not the start of a comment, and only the first character
    // is kept.
    load_with_required(
        "LOOKUP_TABLE=oracle;db2;nosuch;SQL SERVER;\n"
        "LOOKUP_COLUMN=Sybase\n"
        "ORBELSQL_HOME=a\\b\n"
        "DOC_ORBELSQL_HOME=\n"
        "CUBE_DATA_SEPARATOR=#x\n"
        "LOCAL_CHARSET=UTF-8\n"
        "LOCALE_LANGUAGE=de\n"
        "COL_NAME_BG=ffeedd\n");
    ASSERT_EQ(ctx_.lookup_table_count, 3);
    EXPECT_EQ(ctx_.lookup_table_types[0], 1);
    EXPECT_EQ(ctx_.lookup_table_types[1], 2);
    EXPECT_EQ(ctx_.lookup_table_types[2], 5);
    ASSERT_EQ(ctx_.lookup_column_count, 1);
    EXPECT_EQ(ctx_.lookup_column_types[0], 4);
    EXPECT_EQ(ctx_.web_word, "a/b");
    EXPECT_EQ(ctx_.doc_web_word, "");
    EXPECT_EQ(ctx_.cube_data_separator, '#');
    EXPECT_EQ(ctx_.charset, "UTF-8");
    EXPECT_EQ(ctx_.locale_language, "de");
    EXPECT_EQ(ctx_.hcolor, "ffeedd");
}

TEST_F(ConfigTest, LanguageLines) {
    // Each language gives one line, name and value parted by a blank, with no line feed after the
    // last. SPANISH has no value and is left out. The next load starts the text anew, so these
    // lines are gone from it.
    load_with_required("DEFAULT_LANGUAGE=vexosql_de.msg\nGERMAN=de\nSPANISH=\n");
    EXPECT_EQ(ctx_.language_lines, "DEFAULT_LANGUAGE vexosql_de.msg\nGERMAN de");
    // the first "=" left in the text becomes a blank
    load_with_required("JAPANESE=a=b\n");
    EXPECT_EQ(ctx_.language_lines, "JAPANESE a b");
}

// Over-long values end start-up with a message instead of being cut.
TEST_F(ConfigTest, OverLongValuesAreRefused) {
    // Three of the values are one character past the limit that the accepted values at the end
    // just meet: 9 against 8 for ORBELSQL_HOME, 4 against 3 for LOCALE_LANGUAGE, 768 against 767
    // for CLASS_RPTFILEGEN. In the last case the key itself is too long, and nullptr stands for
    // its 80 letters in the message.
    struct Case {
        std::string line;
        const char* name;
    } cases[] = {
        {"ORBELSQL_HOME=123456789", "ORBELSQL_HOME"},
        {"LOCALE_LANGUAGE=germ", "LOCALE_LANGUAGE"},
        {"LOCAL_CHARSET=" + std::string(80, 'c'), "LOCAL_CHARSET"},
        {"COL_NAME_BG=" + std::string(40, 'f'), "COL_NAME_BG"},
        {"CLASS_RPTFILEGEN=" + std::string(768, 'k'), "CLASS_RPTFILEGEN"},
        {"GERMAN=" + std::string(250, 'g'), "GERMAN"},
        {std::string(80, 'K') + "=v", nullptr},
    };
    for (const auto& c : cases) {
        RunContext fresh;
        fresh.home = ctx_.home;
        std::string path = (dir_ / "orbelsql.cfg").string();
        std::ofstream(path, std::ios::binary) << kRequired << c.line << "\n";
        std::string failed = load_config_file(&fresh, path);
        std::string name = c.name ? c.name : std::string(80, 'K');
        EXPECT_EQ(failed, "Error: VEXO-0170: OrbelSQL Configuration file error " + name +
                              " is too long, Driver exited")
            << c.line.substr(0, 40);
    }
    // the longest accepted values
    load_with_required("ORBELSQL_HOME=12345678\nLOCALE_LANGUAGE=deu\nCLASS_RPTFILEGEN=" + std::string(767, 'k') +
                       "\n");
    EXPECT_EQ(ctx_.web_word, "12345678");
    EXPECT_EQ(ctx_.class_rptfilegen.size(), 767u);
}

// A physical line is one setting whatever its length.
TEST_F(ConfigTest, LongLinesStayWhole) {
    std::string cp = "/opt/" + std::string(1500, 'x') + ".jar";
    // a piece reader of 1023 characters would see "CGIPATH=..." inside this value
    std::string trap = std::string(1023 - 9, 'y') + "CGIPATH=/evil";
    // EMAIL_HEADER ends in CR LF, and the stored value must come without the CR. Its 1027
    // characters, 1014 times y and the 13 of CGIPATH=/evil, have to arrive as one value and leave
    // cgipath alone.
    load_with_required("CLASSPATH=" + cp + "\nEMAIL_HEADER=" + trap + "\r\n");
    EXPECT_EQ(ctx_.classpath, cp);
    EXPECT_EQ(ctx_.cgipath, "/cgi-bin");
    EXPECT_EQ(ctx_.email_header, trap);
}

TEST_F(ConfigTest, ConfigurationKeywordOrder) {
    // keywords that are prefixes of others come after them
    const auto& kw = config_keywords();
    auto index = [&](const char* name) {
        for (size_t i = 0; i < kw.size(); ++i)
            if (std::string(kw[i].keyword) == name) return static_cast<int>(i);
        return -1;
    };
    EXPECT_LT(index("IPTUNNELPARM"), index("IPTUNNEL"));
    EXPECT_LT(index("JAVAREPORT_CODE"), index("JAVAREPORT"));
    EXPECT_LT(index("SIGN_APPLET_PRINTING"), index("SIGN_APPLET"));
    // A key goes to the first entry whose prefix fits, so no entry may stand before another whose
    // keyword starts with its prefix: IPTUNNEL placed ahead of IPTUNNELPARM would take the lines
    // of both. rfind from position 0 tests the start only, and a result of 0 means it matched.
    for (size_t i = 0; i < kw.size(); ++i)
        for (size_t j = i + 1; j < kw.size(); ++j)
            EXPECT_NE(std::string(kw[j].keyword).rfind(kw[i].prefix, 0), 0u)
                << kw[j].keyword << " is shadowed by " << kw[i].keyword;
}

TEST(ErrorPrinters, CutAtFirstLineFeed) {
    RunContext ctx;
    ctx.error_text = "Error: x\nmore";
    testing::internal::CaptureStdout();
    // The text is cut in the context itself and not just in the output, and the name passed in
    // follows it in brackets.
    output_error_msg(&ctx, "get_command");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: x(get_command)\n");
    EXPECT_EQ(ctx.error_text, "Error: x");

    ctx.error_text = "whole %s text\nsecond\n";
    testing::internal::CaptureStdout();
    // This printer leaves the context as it is, and "%s" comes out as written because the text is
    // not used as a format.
    out_error_msg(&ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "whole %s text\nsecond\n");
    EXPECT_EQ(ctx.error_text, "whole %s text\nsecond\n");
}

}  // namespace
