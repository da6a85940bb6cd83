// Message catalogue: built-in texts, message files, hostile message files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "core/message_catalogue.h"
#include "core/run_context.h"

namespace fs = std::filesystem;

namespace {

// With lf set, a known text gains a newline. The text for an unknown key already ends in one and
// must not get a second, so both SQ9999 cases expect the same string. Keys are case-sensitive,
// which is why "sq0176" is unknown. The number inside a text may differ from its key, as SQ0031
// shows.
TEST(BuiltinCatalogue, Lookups) {
    RunContext ctx;
    struct Case {
        const char* key;
        int lf;
        std::string expected;
    } cases[] = {
        {"SQ1504", 0, "Error: VEXO-1504: Unable to complete combine command: %s."},
        {"SQ1240", 0, "Error: VEXO-1240: Unable to cancel results. Please disconnect your session:%s"},
        {"SQ0176", 0, "Error: VEXO-0176: Cannot allocate memory, driver terminated"},
        {"SQ0176", 1, "Error: VEXO-0176: Cannot allocate memory, driver terminated\n"},
        {"SQ9999", 0, "Error: SQ9999 - unknown message or fail to get message from message file\n"},
        {"SQ9999", 1, "Error: SQ9999 - unknown message or fail to get message from message file\n"},
        {"sq0176", 0, "Error: sq0176 - unknown message or fail to get message from message file\n"},
        {"BLUE", 0, "BLUE"},
        {"contour", 0, "contour"},
        {"bar", 0, "bar"},
        {"\x96\x5f", 0, "bar"},
        {"Page", 0, "Page"},
        {"STRFTIME", 0, "%a %b %d %Y %H:%M:%S"},
        {"CHARTCOLORS", 0, "<param name=chartcolors value=\"beige,gold,beige,grayblue,red,green,blue,brown\">"},
        {"cliodb417", 0, "Error: VEXO-0417:%s"},
        {"SQ0031", 0, "Error: VEXO-0431: %s"},
        {"SQ0000", 0, "Connection Failed:VEXO-0000:vexosql command error, number of command = %d not 6."},
        {"SQ0400", 0, "Connection Failed: Error: VEXO-0400: Data Source not found"},
        {"SQ0778", 0, "VEXO-0778:Invalid number format string"},
        {"SQ1304", 0, "<PRE>Error: VEXO-1304: Cannot allocate memory, driver terminated</PRE>"},
        {"SQ2000", 0, "List of Reports:"},
        {"SQ0184", 0, "Error: VEXO-0184: %.120s Not Found "},
    };
    for (const auto& c : cases) EXPECT_EQ(sqgetmsg(&ctx, c.key, c.lf), c.expected) << c.key;
    // lookups before init_nls leave the record unloaded
    ASSERT_TRUE(ctx.msgctx);
    // An empty tag marks a record that init_nls has not filled; after init_nls it reads MSGCTX.
    EXPECT_EQ(ctx.msgctx->tag, "");
    // a null context still answers
    EXPECT_STREQ(sqgetmsg(nullptr, "SQ0176"), "Error: VEXO-0176: Cannot allocate memory, driver terminated");
}

// Every numbered text carries its own number, except the known exceptions.
TEST(BuiltinCatalogue, NumberedTextsCarryTheirNumber) {
    // Maps a key to the number its text carries instead of its own. A new catalogue text whose
    // number differs from its key must be added here, or the comparison below fails.
    const std::map<std::string, std::string> exceptions = {
        {"SQ0031", "0431"}, {"SQ0373", "0325"}, {"SQ0396", "0096"}, {"SQ0790", "0880"}, {"cliodb417", "0417"},
        {"SQ1600", "0600"}, {"SQ1601", "0601"}, {"SQ1602", "0602"}, {"SQ1603", "0603"}, {"SQ1604", "0604"},
        {"SQ1605", "0605"}, {"SQ1606", "0606"}, {"SQ1607", "0607"}};
    // The second group captures the four digits that follow one of the accepted prefixes. The dot
    // does not match a line break, so a text that spans lines fails the match too.
    const std::regex numbered(R"(^(Error: VEXO-|Connection Failed:VEXO-|Connection Failed: Error: VEXO-|VEXO-|<PRE>Error: VEXO-)(\d{4}):.*)");
    int count = 0;
    for (size_t i = 0; i < szErrMsgFileCount; ++i) {
        std::string entry = szErrMsgFile[i];
        std::string key = entry.substr(0, entry.find('='));
        // Only the first equals sign separates key and text; later ones belong to the text, as in
        // the CHARTCOLORS entry with its HTML attributes.
        std::string text = entry.substr(entry.find('=') + 1);
        // Colour names, formats and similar entries carry no number, and neither does the heading
        // SQ2000, so they are left out of the check.
        if ((key.rfind("SQ", 0) != 0 && key != "cliodb417") || key == "SQ2000") continue;
        ++count;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, numbered)) << entry;
        auto ex = exceptions.find(key);
        // Dropping the two letters turns "SQ0176" into "0176". That does not work for cliodb417,
        // so its number has to come from the exceptions.
        std::string want = ex != exceptions.end() ? ex->second : key.substr(2);
        EXPECT_EQ(m[2].str(), want) << entry;
        EXPECT_EQ(text.find('\n'), std::string::npos) << entry;
        // Comparing a text with itself still rejects %n, '*' and field widths, so this keeps those
        // out of the numbered built-in texts.
        EXPECT_TRUE(msg_format_compatible(text.c_str(), text.c_str())) << entry;
    }
    // Guards against a loop that skips nearly everything and so passes without having checked
    // much.
    EXPECT_GT(count, 240);
}

// A text from a file is later formatted with the arguments meant for the built-in text. Its
// conversions must therefore equal the first ones of the built-in text, in order and with the same
// precision and length. Fewer are accepted because surplus arguments are ignored; one more would
// read an argument that was not passed. "%%" consumes nothing and does not count.
TEST(FormatCheck, ConversionsMustLeadTheBuiltinOnes) {
    struct Case {
        const char* file;
        const char* builtin;
        bool ok;
    } cases[] = {
        {"Fehler: %.120s", "Error: %.120s Not Found", true},
        {"Fehler: %s", "Error: %.120s Not Found", false},  // the precision bounds the text
        {"Fehler: %999999s", "Error: %s", false},          // no width of its own
        {"Fehler", "Error: %s", true},                     // fewer conversions
        {"100%% sicher", "Error", true},
        {"%s %s", "Error: %s", false},  // more
        {"%d", "Error: %s", false},     // different
        {"%n", "Error: %n", false},     // never %n
        {"%s%n", "%s %s", false},
        {"%ld", "%d", false},
        {"%*s", "%*s", false},  // '*' takes an argument
        {"%1$s", "%s", false},
        {"%", "%s", false},
        {"%s then %d", "%s and %d", true},
        {"%d then %s", "%s and %d", false},
    };
    for (const auto& c : cases) EXPECT_EQ(msg_format_compatible(c.file, c.builtin), c.ok) << c.file << " vs " << c.builtin;
}

// Gives each test a home directory of its own with a server folder, where it places message files
// before calling init_nls on the shared context. Teardown removes the directory again.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test runs in parallel from sharing a directory.
        home_ = fs::temp_directory_path() / ("nlstest-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home_ / "server");
        // The home ends in a slash here, yet the file path expected later has just one slash
        // before "server", so joining the parts must not double it.
        ctx_.home = home_.string() + "/";
    }
    void TearDown() override { fs::remove_all(home_); }
    void write(const std::string& rel, const std::string& text) {
        // Binary mode keeps the carriage returns and newlines exactly as given. The temporary
        // stream is destroyed at the end of the statement, so the file is complete before anything
        // reads it.
        std::ofstream(home_ / rel, std::ios::binary) << text;
    }
    fs::path home_;
    RunContext ctx_;
};

TEST_F(LanguageTest, LanguageFileWithCarriageReturns) {
    // XSQ0185 stands before SQ0185 and contains it, so a search that does not match the key from
    // the start of the line would return "wrong key". The carriage returns must not show up in the
    // texts.
    write("server/vexosql_de.msg",
          "SETLOCALE=English_usa.1252\r\n"
          "SQ0176=Fehler: VEXO-0176: Kein Speicher\r\n"
          "XSQ0185=wrong key\r\n"
          "SQ0185=Fehler: VEXO-0185: Nicht verbunden\r\n"
          "SQ0184=Fehler: %.120s nicht gefunden\r\n");
    EXPECT_EQ(init_nls(&ctx_, "de"), 0);
    EXPECT_EQ(ctx_.msgctx->tag, "MSGCTX");
    EXPECT_EQ(ctx_.msgctx->mfile, home_.string() + "/server/vexosql_de.msg");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0176"), "Fehler: VEXO-0176: Kein Speicher");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0176", 1), "Fehler: VEXO-0176: Kein Speicher\n");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0185"), "Fehler: VEXO-0185: Nicht verbunden");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0184"), "Fehler: %.120s nicht gefunden");
    // a key the file lacks is unknown, even though the built-in catalogue has it
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0178"),
                 "Error: SQ0178 - unknown message or fail to get message from message file\n");
    EXPECT_EQ(ctx_.language_kind, 1);
    // This charset goes with the loaded file; without a language file the charset stays as it was,
    // as a later test shows.
    EXPECT_EQ(ctx_.charset, "ISO-8859-1");
}

// A message file is data: conversions it adds or changes are not used.
TEST_F(LanguageTest, HostileLanguageFile) {
    write("server/vexosql_xx.msg",
          "SQ0184=%s %s %s %s\n"
          "SQ0176=Oops %s%s%n\n"
          "SQ0188=Too many %s\n"
          "SQ1505=Nur %s\n"
          "NEWKEY=%s%n\n"
          "PLAIN=just text\n"
          "STRFTIME=%d.%m.%Y %H:%M\n");
    ASSERT_EQ(init_nls(&ctx_, "xx"), 0);
    // The built-in text has one conversion with precision 120, so four plain %s are refused and
    // the built-in text is used. This differs from a key the file lacks altogether, which counts
    // as unknown.
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0184"), "Error: VEXO-0184: %.120s Not Found ");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0176"), "Error: VEXO-0176: Cannot allocate memory, driver terminated");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0188"), "Error: VEXO-0188: Can't handle more than %d row");
    // A translation whose conversions agree with the built-in text is used as it stands.
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ1505"), "Nur %s");
    // There is no built-in text to compare with or fall back on, so a new key with conversions is
    // treated as unknown, while PLAIN, which has none, is accepted.
    EXPECT_STREQ(sqgetmsg(&ctx_, "NEWKEY"),
                 "Error: NEWKEY - unknown message or fail to get message from message file\n");
    EXPECT_STREQ(sqgetmsg(&ctx_, "PLAIN"), "just text");
    // The conversions differ from the built-in "%a %b %d %Y %H:%M:%S" and are still accepted,
    // because this is a date pattern and not a message with arguments.
    EXPECT_STREQ(sqgetmsg(&ctx_, "STRFTIME"), "%d.%m.%Y %H:%M");
}

TEST_F(LanguageTest, LongEntryIsCut) {
    write("server/vexosql_de.msg", "LONG=" + std::string(5000, 'a') + "\n");
    ASSERT_EQ(init_nls(&ctx_, "de"), 0);
    // A text holds at most 4095 characters, 4096 bytes with the terminating zero. The newline
    // counts toward that limit, so asking for it costs one more character of the text.
    EXPECT_EQ(std::string(sqgetmsg(&ctx_, "LONG")), std::string(4095, 'a'));
    EXPECT_EQ(std::string(sqgetmsg(&ctx_, "LONG", 1)), std::string(4094, 'a') + "\n");
}

// An explicit language wins, and if its file is missing no other file is tried. Without one, the
// context's language lines decide; if they name no DEFAULT_LANGUAGE, the English file is used.
// Only when those lines are empty is vexonls.conf read. Names containing "../" end up like a
// missing file.
TEST_F(LanguageTest, FileChoice) {
    write("server/VEXOSQL_EN.MSG", "WHO=english default\n");
    write("server/vexosql_ja.msg", "WHO=japanese\nSETLOCALE=JAPANESE_JAPAN.932\n");
    write("server/vexonls.conf", "GERMAN de\nDEFAULT_LANGUAGE   vexosql_ja.msg\r\n");

    struct Case {
        const char* language;
        const char* lines;
        const char* who;
    } cases[] = {
        {"de", "", "Error: WHO - unknown message or fail to get message from message file\n"},  // no file
        {"ja", "", "japanese"},
        {"", "DEFAULT_LANGUAGE vexosql_ja.msg", "japanese"},
        {"", "GERMAN de", "english default"},  // lines without DEFAULT_LANGUAGE
        {"", "", "japanese"},                   // vexonls.conf
        {"../server/vexosql_ja", "", "Error: WHO - unknown message or fail to get message from message file\n"},
        {"", "DEFAULT_LANGUAGE ../../etc/passwd", "Error: WHO - unknown message or fail to get message from message file\n"},
    };
    for (const auto& c : cases) {
        ctx_.language_lines = c.lines;
        // The same context is loaded again and again without sqfree in between, so each call has
        // to replace the previous catalogue completely. It returns 0 even when no file was found.
        ASSERT_EQ(init_nls(&ctx_, c.language), 0);
        EXPECT_STREQ(sqgetmsg(&ctx_, "WHO"), c.who) << c.language << "|" << c.lines;
    }
    ctx_.language_lines.clear();
    ASSERT_EQ(reset_nls(&ctx_, "ja"), 0);
    EXPECT_EQ(ctx_.language_kind, 2);
    // With neither an argument, language lines nor a configuration file, the English file is the
    // last choice.
    fs::remove(home_ / "server/vexonls.conf");
    ASSERT_EQ(init_nls(&ctx_, ""), 0);
    EXPECT_STREQ(sqgetmsg(&ctx_, "WHO"), "english default");
}

TEST_F(LanguageTest, BuiltinStandsInAndFreeUnloads) {
    ctx_.charset = "UTF-8";
    ASSERT_EQ(init_nls(&ctx_, "de"), 0);
    EXPECT_EQ(ctx_.charset, "UTF-8");
    EXPECT_EQ(ctx_.msgctx->tag, "MSGCTX");
    EXPECT_STREQ(sqgetmsg(&ctx_, "SQ0176"), "Error: VEXO-0176: Cannot allocate memory, driver terminated");
    // No file exists in this test, so the kind follows from the language name and not from
    // anything loaded.
    EXPECT_EQ(ctx_.language_kind, 1);
    sqfree(&ctx_);
    // Freeing empties the record but keeps it in place, and lookups go on with the built-in texts.
    EXPECT_EQ(ctx_.msgctx->tag, "");
    EXPECT_EQ(ctx_.msgctx->pool_length, 0);
    EXPECT_STREQ(sqgetmsg(&ctx_, "GRAYBLUE"), "GRAYBLUE");
}

// The codes separate a file that cannot be opened (1500), with its path in the diagnostic, from
// one that is empty (1504). Zero means that the contents were read unchanged.
TEST_F(LanguageTest, ReadFileCodes) {
    std::string contents, diag;
    EXPECT_EQ(sqreadfile((home_ / "absent").string(), contents, diag), 1500);
    EXPECT_NE(diag.find("absent"), std::string::npos);
    write("empty", "");
    EXPECT_EQ(sqreadfile((home_ / "empty").string(), contents, diag), 1504);
    write("full", "a=b\n");
    EXPECT_EQ(sqreadfile((home_ / "full").string(), contents, diag), 0);
    EXPECT_EQ(contents, "a=b\n");
}

}  // namespace
