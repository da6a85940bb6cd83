// The batch form's pure rules: argument layout, output-name stamping and the
// user named by the definition argument; and the blank rule of replaceSpace.
#include <gtest/gtest.h>

#include "server/batch_form.h"
#include "server/command_interpreter.h"

namespace {

// One argument list and the parts expected from it. When `ok` is false the remaining fields are
// not compared.
struct LayoutCase {
    std::vector<std::string> args;  // after the program name
    bool ok;
    std::string definition, output, mode;
    bool has_mail;
    std::string mail;
    // True when the layout is valid but the mail list holds ";", so the caller must not run the
    // report.
    bool run_nothing;
};

TEST(BatchForm, ArgumentLayout) {
    // The first two arguments are skipped; the rest are definition, output, mode and an optional
    // mail list. With exactly five arguments the positions are fixed even if a quote stays open,
    // so "a.rpt\"" becomes the output name. With more, an opening quote joins arguments up to the
    // closing one: my, long and a.rpt give "bob/rpt/my long a.rpt", and the next three are output,
    // mode and mail.
    const LayoutCase cases[] = {
        {{"h", "l", "bob/rpt/a.rpt", "out", "1"}, true, "bob/rpt/a.rpt", "out", "1", false, "", false},
        // One quoted argument: quotes removed, the blank kept.
        {{"h", "l", "\"bob/rpt/my a.rpt\"", "out", "1"}, true, "bob/rpt/my a.rpt", "out", "1", false, "", false},
        {{"h", "l", "bob/rpt/a.rpt", "out", "2", "ann@x.org"}, true, "bob/rpt/a.rpt", "out", "2", true, "ann@x.org",
         false},
        // A mail list with ";" runs nothing.
        {{"h", "l", "bob/rpt/a.rpt", "out", "2", "ann@x.org;bo@x.org"}, true, "bob/rpt/a.rpt", "out", "2", true,
         "ann@x.org;bo@x.org", true},
        // Split over arguments: joined with one blank.
        {{"h", "l", "\"bob/rpt/my", "a.rpt\"", "out", "3"}, true, "bob/rpt/my a.rpt", "out", "3", false, "", false},
        {{"h", "l", "\"bob/rpt/my", "long", "a.rpt\"", "out", "3", "ann@x.org"}, true, "bob/rpt/my long a.rpt", "out",
         "3", true, "ann@x.org", false},
        // Run parameters after the closing quote's argument are cut at the quote.
        {{"h", "l", "\"bob/rpt/q.par;&a=1", "2\"x", "out", "1"}, true, "bob/rpt/q.par;&a=1 2", "out", "1", false, "",
         false},
        // One quoted argument followed by a mail list.
        {{"h", "l", "\"bob/rpt/my a.rpt\"", "out", "1", "ann@x.org"}, true, "bob/rpt/my a.rpt", "out", "1", true,
         "ann@x.org", false},
        // Unusable layouts.
        {{"h", "l", "bob/rpt/a.rpt", "out", "1", "m", "x"}, false, "", "", "", false, "", false},
        {{"h", "l", "\"bob/rpt/my", "a.rpt", "out", "1"}, false, "", "", "", false, "", false},
        {{"h", "l", "\"bob/rpt/my", "a.rpt\"", "out"}, true, "bob/rpt/my", "a.rpt\"", "out", false, "", false},
        {{"h", "l", "\"bob/rpt/my", "a.rpt\"", "out", "1", "m", "x"}, false, "", "", "", false, "", false},
        {{"h", "l", "\"bob/rpt/my", "a.rpt\""}, false, "", "", "", false, "", false},
    };
    for (const LayoutCase& c : cases) {
        std::string label;
        // Brackets keep the argument borders visible in a failure message, where blanks alone
        // would be ambiguous.
        for (const auto& a : c.args) label += "[" + a + "]";
        SCOPED_TRACE(label);
        BatchArguments got = batch_arguments(c.args);
        // ASSERT ends the whole test at a wrong `ok`, since the parts would then mean nothing.
        ASSERT_EQ(got.ok, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(got.definition, c.definition);
        EXPECT_EQ(got.output, c.output);
        EXPECT_EQ(got.mode, c.mode);
        EXPECT_EQ(got.has_mail, c.has_mail);
        EXPECT_EQ(got.mail_list, c.mail);
        EXPECT_EQ(got.run_nothing, c.run_nothing);
    }
}

TEST(BatchForm, OutputNameStamping) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 31 January 2004, 13:05:09. The
    // one-digit month, minute and second show that stamps are padded with zeros.
    when.tm_year = 2004 - 1900;
    when.tm_mon = 0;
    when.tm_mday = 31;
    when.tm_hour = 13;
    when.tm_min = 5;
    when.tm_sec = 9;
    struct Case {
        const char* argument;
        int compatibility;
        const char* expected;
    };
    // The bit with value 2 decides: 2 and 6 have it, 0 and 4 do not. With it, a marker is replaced
    // and the text after it dropped; a name without a marker is cut at its first blank or loses
    // its last extension, so "a.b.html" gives "a.b". Since the date marker is searched for first,
    // an earlier "$TIME$" stays as plain text.
    const Case cases[] = {
        {"sales_$DATE$", 2, "sales_20040131"},
        {"sales_$TIME$", 2, "sales_130509"},
        {"sales_$DATE_TIME$", 2, "sales_20040131_130509"},
        {"sales", 2, "sales"},
        {"sales.html", 2, "sales"},
        {"a.b.html", 2, "a.b"},
        {"my sales.html", 2, "my"},
        {"sales_$DATE$.html", 2, "sales_20040131"},
        {"q_$DATE$rest", 2, "q_20040131"},            // the marker may stand anywhere
        {"q_$TIME$_$DATE$", 2, "q_$TIME$_20040131"},  // "_$DATE$" is looked for first
        {"sales_$DATE$", 6, "sales_20040131"},
        // Without the bit every name gets the month-day-year stamp.
        {"sales", 0, "sales__01-31-2004"},
        {"sales.html", 4, "sales__01-31-2004"},
        {"sales_$DATE$", 0, "sales_$DATE$__01-31-2004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(batch_output_name(c.argument, c.compatibility, when), c.expected);
    }
    // The result fits the 128-byte output name.
    EXPECT_EQ(batch_output_name(std::string(300, 'n'), 0, when).size(), 127u);
}

// A name before "#~" is the prefix user, and the first folder of a relative path is the path user,
// with either kind of slash. An absolute path or a bare file name has no path user.
TEST(BatchForm, UserFromDefinition) {
    struct Case {
        const char* definition;
        const char* prefix_user;
        const char* path_user;
        const char* rest;
    };
    const Case cases[] = {
        {"bob/rpt/a.rpt", "", "bob", "bob/rpt/a.rpt"},
        {"ann#~bob/rpt/a.rpt", "ann", "bob", "bob/rpt/a.rpt"},
        {"#~bob/rpt/a.rpt", "", "bob", "bob/rpt/a.rpt"},
        {"img=carol/chart/c.car;&a=1", "", "carol", "img=carol/chart/c.car;&a=1"},
        {"dave\\rpt\\a.rpt", "", "dave", "dave\\rpt\\a.rpt"},
        {"/abs/a.rpt", "", "", "/abs/a.rpt"},
        {"ann#~/abs/a.rpt", "ann", "", "/abs/a.rpt"},
        {"a.rpt", "", "", "a.rpt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // A modifiable copy is needed because the call removes the "#~" prefix from its argument:
        // "ann#~bob/rpt/a.rpt" is left as "bob/rpt/a.rpt". An "img=" prefix is skipped when
        // looking for the user but stays in the text.
        std::string def = c.definition;
        BatchUser u = batch_definition_user(def);
        EXPECT_EQ(u.prefix_user, c.prefix_user);
        EXPECT_EQ(u.path_user, c.path_user);
        EXPECT_EQ(def, c.rest);
    }
}

// Each blank but the last of a run becomes "&nbsp", written without a semicolon, so three blanks
// give "&nbsp&nbsp ". A single blank stays as it is, also at the start or end.
TEST(CommandInterpreter, ReplaceSpaceKeepsTheLastBlankOfARun) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"a b", "a b"}, {"a  b", "a&nbsp b"}, {"   ", "&nbsp&nbsp "}, {" a   b ", " a&nbsp&nbsp b "},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(replaceSpace(in), out) << in;
}

}  // namespace
