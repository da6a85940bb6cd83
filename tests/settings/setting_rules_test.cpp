// Value rules of the setting keywords, applied directly on a run context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/param_form.h"
#include "core/run_context.h"
#include "server/setting_commands.h"
#include "support/server_driver.h"

namespace {

// Sends setting lines straight to session_setting_command and checks what they leave in the run
// context or the call. Most tests are tables: each case gets a fresh Fixture, sends its lines in
// order and compares one field picked by a pointer to member. Cases therefore cannot influence
// each other, while the lines inside one case can. The returned LineResult tells whether the call
// goes on, ends, or the line is not a setting. Errors are read from error_flag and error_text, or
// from captured output where a line answers at once.
struct Fixture {
    RunContext ctx;
    CommandCall call;
    LineResult send(const std::string& line) { return session_setting_command(&ctx, &call, line); }
};

// One case: lines sent in order, then a check on the run context.
struct TextCase {
    std::vector<std::string> lines;
    // A pointer to member lets one table check many different fields; the loop applies it to the
    // case's own context.
    std::string RunContext::*field;
    std::string expected;
};

TEST(SettingRules, TextValues) {
    // 3000 characters exceed the 2047 that "header=" keeps, and 9000 sent twice shows that
    // "startcol=" holds 18000 without a cut.
    const std::string long3000(3000, 'x');
    const std::string long9000(9000, 'c');
    // Some rows show rules the values alone do not explain. "formula=" and "startfun=" append to
    // one shared field in the order sent. Of the three blanks in "a   b" the first two become
    // "&nbsp" and the last stays a blank. An unfinished "group by" at the end of a query is
    // removed, an empty "charset=" keeps the earlier value, and "ftemplate=none.html" stores an
    // empty name.
    const std::vector<TextCase> cases = {
        {{"allcolor=red", "allcolor="}, &RunContext::allcolor, "red"},          // only when non-empty
        {{"allcolor=" + std::string(60, 'r')}, &RunContext::allcolor, std::string(60, 'r')},  // grows
        {{"appletsize=" + std::string(60, 'a')}, &RunContext::appletsize, std::string(39, 'a')},  // copied
        {{"axis1=  a;b  "}, &RunContext::axis1, "a;b"},                         // trimmed
        {{"bgcond=x;;"}, &RunContext::bgcond, "x;"},                             // one trailing ';'
        {{"startcol=a;", "startcol=b;"}, &RunContext::startcol, "a;b;"},       // appended
        {{"startcol=" + long9000, "startcol=" + long9000}, &RunContext::startcol, long9000 + long9000},
        {{"formula=f1;", "startfun=s1;", "formula=f2;"}, &RunContext::startfun, "f1;s1;f2;"},
        {{"startfun=" + long3000, "startfun=y"}, &RunContext::startfun, long3000 + "y"},
        {{"header=" + long3000}, &RunContext::title, std::string(2047, 'x')},  // no growth
        {{"reptitle=" + long3000}, &RunContext::title, long3000},              // grows
        {{"header=a", "reptitle=b"}, &RunContext::title, "b"},                 // the later line wins
        {{"shfmt=width=50%;"}, &RunContext::shfmt, "width=50%"},               // '%' kept, ';' dropped
        {{"rprefix=a   b;"}, &RunContext::rprefix, "a&nbsp&nbsp b"},
        {{"slabel=Total;"}, &RunContext::slabel, "Total"},
        {{"chartcolor=  blue  "}, &RunContext::chartcolor, "blue"},
        {{"startqry=select * from emp where a=1;"}, &RunContext::sql, "select * from emp where a=1"},
        {{"startqry=select d, count(*) from emp group by"}, &RunContext::sql, "select d, count(*) from emp "},
        {{"framelist=a.rpt;b.cht;"}, &RunContext::framelist, "a.rpt;b.cht"},
        {{"datarange=1"}, &RunContext::datarange, ""},                           // needs a ","
        {{"datarange=1,9"}, &RunContext::datarange, "1,9"},
        {{"charset=UTF-8", "charset="}, &RunContext::charset, "UTF-8"},
        {{"template=corp.html"}, &RunContext::template_name, "corp.html"},
        {{"chartemplate=user/sales.cha"}, &RunContext::chartemplate, "user/sales.cha"},
        {{"ftemplate=none.html;"}, &RunContext::ftemplate, ""},
        {{"pageSetup=A4;landscape"}, &RunContext::page_setup, "A4;landscape"},
        {{"meas=sal", "measumm=comm"}, &RunContext::meas, "comm"},
    };
    for (const TextCase& c : cases) {
        Fixture f;
        // Only the first 40 characters label a failure, since some lines are thousands of
        // characters long.
        for (const std::string& line : c.lines) EXPECT_EQ(f.send(line), LineResult::next_line) << line.substr(0, 40);
        EXPECT_EQ(f.ctx.*(c.field), c.expected) << c.lines.front().substr(0, 40);
        // Cutting a value, as "header=" and "appletsize=" do, or ignoring one, as "datarange=1"
        // does, raises no error.
        EXPECT_EQ(f.ctx.error_flag, 0) << c.lines.front().substr(0, 40);
    }
}

// The same scheme as TextCase for int fields. A line that changes two fields, such as "drill=1",
// needs two cases.
struct NumberCase {
    std::vector<std::string> lines;
    int RunContext::*field;
    int expected;
};

TEST(SettingRules, NumbersAndFlags) {
    // Zero often means a default and not the number itself: "onepage=0" gives 25 rows and still
    // counts as given, "rowpages=0" gives 200 and "labelsize=0" gives 3. Two keywords store
    // something other than what was sent: "decrypt=1" clears encode_links, and
    // "user_allow_cartesian=0" is stored as 2. Unsuitable input falls back without an error check
    // here, as "fetchmax=-5" gives 0 and "ptype=3" gives 1.
    const std::vector<NumberCase> cases = {
        {{"onepage=0"}, &RunContext::rows_per_page, 25},
        {{"onepage=0"}, &RunContext::rows_per_page_given, 1},
        {{"onepage=40"}, &RunContext::rows_per_page, 40},
        {{"rowpages=0"}, &RunContext::rows_per_page, 200},
        {{"rowpages="}, &RunContext::rows_per_page, 200},
        {{"fetchmax=-5"}, &RunContext::max_rows, 0},
        {{"fetchmax=70"}, &RunContext::max_rows, 70},
        {{"labelsize=0"}, &RunContext::labelsize, 3},
        {{"labelsize=7"}, &RunContext::labelsize, 7},
        {{"widthadjust=0"}, &RunContext::widthadjust, 0},
        {{"widthadjust=1"}, &RunContext::widthadjust, 1},
        {{"usefmt=0"}, &RunContext::usefmt, 0},
        {{"usefmt=00"}, &RunContext::usefmt, 1},  // exactly "0" clears
        {{"drill=1"}, &RunContext::repstyle, 5},
        {{"drill=1"}, &RunContext::command_code, 51},
        {{"repstyle=6"}, &RunContext::command_code, 52},
        {{"detail=2"}, &RunContext::detail, 2},
        {{"rep-align=3"}, &RunContext::rep_align, 3},
        {{"rep-align=x"}, &RunContext::rep_align, 0},
        {{"sorting=descending"}, &RunContext::sorting, 2},
        {{"ptype=2"}, &RunContext::ptype, 2},
        {{"ptype=3"}, &RunContext::ptype, 1},
        {{"nogroup"}, &RunContext::group, 0},
        {{"nogroup", "combo_chart"}, &RunContext::combo_chart, 0},  // ignored after "nogroup"
        {{"gen_image"}, &RunContext::gen_image, 1},
        {{"gen_image=0"}, &RunContext::gen_image, 0},
        {{"multipage=0"}, &RunContext::multipage, 0},
        {{"seterr=1"}, &RunContext::seterr, 1},
        {{"setjs=0"}, &RunContext::setjs, 0},
        {{"auditlevel=3"}, &RunContext::audit_level, 3},
        {{"decrypt=1"}, &RunContext::encode_links, 0},
        {{"decrypt=0"}, &RunContext::encode_links, 1},
        {{"user_allow_cartesian=0"}, &RunContext::user_allow_cartesian, 2},
        {{"user_allow_cartesian=1"}, &RunContext::user_allow_cartesian, 1},
        {{"user_max_rows=50"}, &RunContext::user_max_rows, 50},
        {{"yformat=99999999999"}, &RunContext::yformat, 2147483647},  // clamped, never overflows
    };
    for (const NumberCase& c : cases) {
        Fixture f;
        // The results of send() are not checked in this loop; only the final field value counts.
        for (const std::string& line : c.lines) f.send(line);
        EXPECT_EQ(f.ctx.*(c.field), c.expected) << c.lines.back();
    }
}

TEST(SettingRules, CsvDelimiter) {
    // The spellings that begin with "tab", in upper, lower or mixed case, all give one tab
    // character, even the longer "tabulator". ";;" is kept whole, unlike in the text settings that
    // drop a trailing ";".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"TAB", "\t"}, {"tab", "\t"}, {"Tab", "\t"}, {"tabulator", "\t"}, {"|", "|"}, {"", ""}, {";;", ";;"}};
    for (const auto& [value, expected] : cases) {
        Fixture f;
        f.send("csvdelimiter=" + value);
        EXPECT_EQ(f.ctx.csv_delimiter, expected) << value;
    }
}

TEST(SettingRules, DimensionFormats) {
    Fixture f;
    // Items are separated by ";" and hold a format with an optional kind after "|". "3|2" gives
    // format 3 and kind 2, "0" is stored as -1, and "5" without a kind gets kind 1. The fourth
    // slot was not sent and reads -1 as well.
    f.send("dimfmt=3|2;0;5");
    EXPECT_EQ(f.ctx.dimfmt_format[0], 3);
    EXPECT_EQ(f.ctx.dimfmt_kind[0], 2);
    EXPECT_EQ(f.ctx.dimfmt_format[1], -1);
    EXPECT_EQ(f.ctx.dimfmt_format[2], 5);
    EXPECT_EQ(f.ctx.dimfmt_kind[2], 1);
    EXPECT_EQ(f.ctx.dimfmt_format[3], -1);
    EXPECT_EQ(f.ctx.dimfmt_given, 1);

    Fixture g;  // every item but the last has the format 0
    // The 7 stands in the last item, so it alone does not make the formats count as given, whereas
    // the 3 in the first item above does.
    g.send("dimfmt=0;0;7");
    EXPECT_EQ(g.ctx.dimfmt_given, 0);
}

// Errors of setting lines stay pending; lines marked "skipped on error"
// store nothing afterwards, others still apply.
TEST(SettingRules, PendingErrors) {
    struct ErrorCase {
        std::vector<std::string> lines;
        std::string expected;
    };
    // The third case needs both lines, because "cartesian=1" is refused only after the user's
    // permission was taken away.
    const std::vector<ErrorCase> cases = {
        {{"row_num=0"}, "Error: VEXO-0203: Can't generate report or chart with negative number of rows\n"},
        {{"framelist=;a"}, "Error: VEXO-0215: Frame report must have at least one report/chart/cube object.\n"},
        {{"user_allow_cartesian=0", "cartesian=1"},
         "Error: VEXO-4000: User not allowed to execute SQL with Cartesian product\n"},
    };
    for (const ErrorCase& c : cases) {
        Fixture f;
        // Even the line that fails returns next_line: the error is noted and the call goes on.
        for (const std::string& line : c.lines) EXPECT_EQ(f.send(line), LineResult::next_line);
        EXPECT_EQ(f.ctx.error_flag, 1) << c.lines.back();
        EXPECT_EQ(f.ctx.error_text, c.expected);
    }

    Fixture cart;  // "cartesian=0" is allowed
    cart.send("user_allow_cartesian=0");
    cart.send("cartesian=0");
    EXPECT_EQ(cart.ctx.error_flag, 0);

    Fixture combo;
    // Code 15 stands for a 3D chart here, as the expected message shows, and must be in place
    // before the line is sent.
    combo.ctx.command_code = 15;
    combo.send("combo_chart");
    EXPECT_EQ(combo.ctx.error_text, "Error: VEXO-0207: Combo Chart can't ran on 3D, only 2D allows\n");
    combo.ctx.command_code = 15;
    Fixture map;
    map.ctx.command_code = 15;
    map.send("mapfile=us.map");
    EXPECT_EQ(map.ctx.error_text, "Error: VEXO-0208: Map Chart can't generate on 3D, only 2D allows\n");
    // The refused map name is not stored, so a later step cannot pick it up.
    EXPECT_EQ(map.ctx.mapfile, "");

    Fixture skip;
    // This first error stays pending for the rest of the sequence and decides which of the
    // following lines still apply.
    skip.send("row_num=-1");
    skip.send("axis1=a");       // skipped on error
    skip.send("allcolor=red");  // grows: skipped on error
    skip.send("startcol=c;");   // appended: skipped on error
    skip.send("appletsize=1,2");  // copied: applied
    EXPECT_EQ(skip.ctx.axis1, "");
    EXPECT_EQ(skip.ctx.allcolor, "");
    EXPECT_EQ(skip.ctx.startcol, "");
    EXPECT_EQ(skip.ctx.appletsize, "1,2");
    // The skipped lines add no error of their own, so the text is still that of the first failure.
    EXPECT_EQ(skip.ctx.error_text, "Error: VEXO-0203: Can't generate report or chart with negative number of rows\n");
}

TEST(SettingRules, PresentationItemsAreBounded) {
    Fixture f;
    f.ctx.in_compound = 1;
    // 29 reports and the template line make 30 items, which shows that the template counts towards
    // the limit and that exactly 30 still fit.
    for (int i = 0; i < 29; ++i) f.send("horizontal=r" + std::to_string(i) + ".rpt");
    f.send("template=corp.html");
    EXPECT_EQ(f.call.compound_items.size(), 30u);
    EXPECT_EQ(f.call.compound_items.back(), "template=corp.html");
    EXPECT_EQ(f.ctx.error_flag, 0);
    f.send("horizontal=one-too-many.rpt");
    // The item over the limit is dropped and the 30 before it stay.
    EXPECT_EQ(f.call.compound_items.size(), 30u);
    // The placeholder of the message is filled.
    EXPECT_EQ(f.ctx.error_text, "Error: VEXO-0188: Can't handle more than 30 row\n");
}

TEST(SettingRules, RecordingFollowsOutputKind) {
    // With these output kinds a recording that is already running goes on, while kind 2 below
    // switches it off.
    for (int kind : {4, 5, 7, 11, 12}) {
        Fixture f;
        f.ctx.recording = 1;
        f.send("out_type=" + std::to_string(kind));
        EXPECT_EQ(f.ctx.recording, 1) << kind;
    }
    Fixture f;
    f.ctx.recording = 1;
    f.send("out_type=2");
    EXPECT_EQ(f.ctx.recording, 0);
    Fixture pdf;  // the PDF argument makes every block produce PDF
    pdf.call.pdf = 1;
    // The line asks for kind 2, but the pdf flag of the call overrides it with 4.
    pdf.send("out_type=2");
    EXPECT_EQ(pdf.ctx.out_type, 4);
}

// The owner is stored only while it differs from the user, and the rule holds whichever of the two
// lines comes last.
TEST(SettingRules, UserAndFileOwner) {
    Fixture f;
    f.send("setuser=bob");
    EXPECT_EQ(f.ctx.user, "bob");
    EXPECT_EQ(f.ctx.user_set, 1);
    f.send("setfileowner=ann");
    EXPECT_EQ(f.ctx.file_owner, "ann");
    f.send("setfileowner=bob");  // naming the user empties the owner
    EXPECT_EQ(f.ctx.file_owner, "");
    f.send("setfileowner=ann");
    f.send("setuser=ann");  // the user now equals the owner
    EXPECT_EQ(f.ctx.file_owner, "");
    EXPECT_EQ(f.ctx.error_flag, 0);
}

// Names that become paths are refused: the field keeps its value and the
// refusal waits for the block end.
TEST(SettingRules, HostileNamesAreRefused) {
    struct NameCase {
        std::string line;
        std::string RunContext::*field;
    };
    // The names fail for different reasons: parent folders, either kind of slash, an absolute
    // path, the "," and "=" that separate audit fields, and a length of 128.
    // "chartemplate=user/sales.cha" is accepted in TextValues, so a slash as such is no ground for
    // refusal there.
    const std::vector<NameCase> cases = {
        {"setuser=../admin", &RunContext::user},
        {"setuser=a/b", &RunContext::user},
        {"setuser=a\\b", &RunContext::user},
        {"setuser=..", &RunContext::user},
        // A forged audit field, and a name longer than the field (cut, two
        // names would share a folder).
        {"setuser=x,OPNAME=FORGED", &RunContext::user},
        {"setuser=a=b", &RunContext::user},
        {"setuser=" + std::string(128, 'u'), &RunContext::user},
        {"setfileowner=" + std::string(128, 'o'), &RunContext::file_owner},
        {"setfileowner=../../etc", &RunContext::file_owner},
        {"template=../../etc/passwd", &RunContext::template_name},
        {"ftemplate=../x.html", &RunContext::ftemplate},
        {"chartemplate=user/../../x", &RunContext::chartemplate},
        {"chartemplate=/etc/passwd", &RunContext::chartemplate},
        {"pmfile=../../secret", &RunContext::pmfile},
        {"mapfile=a/b.map", &RunContext::mapfile},
    };
    for (const NameCase& c : cases) {
        Fixture f;
        EXPECT_EQ(f.send(c.line), LineResult::next_line);
        // The fixture is new for each case, so an empty field means that nothing was stored, not
        // even a shortened name.
        EXPECT_EQ(f.ctx.*(c.field), "") << c.line;
        EXPECT_EQ(f.ctx.error_flag, 1) << c.line;
        // For the "setuser=" cases this matters most: a refused name must not count as a user
        // having been set.
        EXPECT_EQ(f.ctx.user_set, 0) << c.line;
    }
    // The language has its own block because its message repeats the refused name, which the table
    // does not compare.
    Fixture lang;
    lang.send("language=../../tmp/evil");
    EXPECT_EQ(lang.ctx.error_flag, 1);
    EXPECT_EQ(lang.ctx.error_text, "Error: VEXO-0184: ../../tmp/evil Not Found \n");
}

TEST(SettingRules, ConnectText) {
    Fixture f;
    // The login keeps only the text after "connect=", while sql keeps the whole line. The call
    // ends here with code 7 set for the step that follows.
    EXPECT_EQ(f.send("connect=scott/tiger@demo"), LineResult::end_call);
    EXPECT_EQ(f.ctx.command_code, 7);
    EXPECT_EQ(f.ctx.login, "scott/tiger@demo");
    EXPECT_EQ(f.ctx.sql, "connect=scott/tiger@demo");

    Fixture longer;  // the report connection takes at most 127 characters
    testing::internal::CaptureStdout();
    // "scott/" and 200 characters make 206, well over the limit. The text is refused, not cut, so
    // the login stays empty and no command code is set.
    EXPECT_EQ(longer.send("connect=scott/" + std::string(200, 'p')), LineResult::end_call);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(longer.ctx.command_code, 0);
    EXPECT_EQ(longer.ctx.login, "");
    EXPECT_EQ(out,
              "Connection Failed: Error: VEXO-0151: Connection Failed: \n connect text longer than 127 characters\n");

    Fixture again;
    // With a connection already open the line only gets an answer, and command_code stays 0 so
    // that no second connect starts.
    again.ctx.connected = 1;
    testing::internal::CaptureStdout();
    again.send("connect=a/b");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: VEXO-0211: Connection already established, command ignored");
    EXPECT_EQ(again.ctx.command_code, 0);
}

TEST(SettingRules, UnknownLinesAreLeftToTheInterpreter) {
    // Block starts and commands such as "templatelist" return unknown just like a misspelt
    // keyword, so the caller has to tell them apart.
    Fixture f;
    EXPECT_EQ(f.send("nosuchkeyword=1"), LineResult::unknown);
    EXPECT_EQ(f.send("report-start"), LineResult::unknown);
    EXPECT_EQ(f.send("templatelist"), LineResult::unknown);
}

}  // namespace

namespace {

// While a parameter form is open, its lines feed the form.
TEST(SettingRules, OpenFormTakesItsLines) {
    Fixture f;
    // A non-null hrunp is what makes a form open. The context owns the object, so it is freed
    // together with the fixture.
    f.ctx.hrunp = std::make_unique<ParamFormRuntime>();
    // Several of these keywords also exist outside a form: "reptitle=" normally sets the context's
    // title, but here it must reach the form.
    for (const char* line : {"param= &dept;Department;1;emp.deptno ", "parpos=1,2;", "playout=grid;",
                             "reptitle=Staff", "taborder=0", "needesc=1", "repdate=0", "template=corp.html",
                             "enpwd=0"})
        EXPECT_EQ(f.send(line), LineResult::next_line) << line;
    const ParamFormRuntime& form = *f.ctx.hrunp;
    // The size is asserted before the first element is read, because indexing an empty vector is
    // undefined.
    ASSERT_EQ(form.params.size(), 1u);
    // The blanks around the value are trimmed, while the ";" between its parts stay.
    EXPECT_EQ(form.params[0], "&dept;Department;1;emp.deptno");
    ASSERT_EQ(form.parpos.size(), 1u);
    EXPECT_EQ(form.parpos[0], "1,2");
    EXPECT_EQ(form.parpos_length, 6);  // "=1,2" and 2
    EXPECT_EQ(form.layout, "grid");
    EXPECT_EQ(form.title, "Staff");
    EXPECT_EQ(form.border_flag, 0);
    EXPECT_EQ(form.description_flag, 1);
    EXPECT_EQ(form.date_flag, 0);
    EXPECT_EQ(form.template_name, "corp.html");
    EXPECT_EQ(form.password_encoding, 0);
    // "enpwd=0" reaches two places, the form checked above and the call.
    EXPECT_EQ(f.call.enpwd, 0);

    // The form holds at most 128 parameters; one more ends the call at once.
    for (int i = 1; i < 128; ++i) ASSERT_EQ(f.send("param=p" + std::to_string(i)), LineResult::next_line);
    testing::internal::CaptureStdout();
    // The loop starts at 1 because "&dept" already takes one place, so 1 + 127 fill the 128 and
    // this line is the first too many. Unlike most setting errors it is answered at once and ends
    // the call.
    EXPECT_EQ(f.send("param=one-too-many"), LineResult::end_call);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: VEXO-0181: Cannot allocate memory(get_command)\n");
    EXPECT_EQ(f.ctx.error_flag, 1);

    // hrunp is null in a new context, so the line has nowhere to go; it is still consumed as a
    // known keyword and raises no error.
    Fixture closed;  // without an open form the lines are ignored
    EXPECT_EQ(closed.send("param=x"), LineResult::next_line);
    EXPECT_EQ(closed.ctx.error_flag, 0);
}

}  // namespace
