// The definition readers' keyword table, line by line: which readers accept
// which keyword, every value form with its bounds, the markers, the SQL cut
// at ";", the row cap and each reader's error keys.
#include <gtest/gtest.h>

#include <functional>

#include "core/run_context.h"
#include "definitions/keyword_table.h"
#include "definitions/reader_frame.h"

namespace {

// The loops run over all six readers, so a test proves the refusals of a keyword as well as its
// acceptance.
const Reader kReaders[] = {Reader::par, Reader::car, Reader::carimg, Reader::img, Reader::cht, Reader::rpt};

// Every test gets a fresh context from googletest, but within one test the context lives on. Tests
// that compare separate cases therefore call init_command between them, and tests about
// accumulated text or permissions leave it out on purpose.
struct Lines : ::testing::Test {
    RunContext ctx;
    void SetUp() override {
        // Set before init_command and still there after it: UserMacrosInTheSql finds scott in the
        // SQL.
        ctx.user = "scott";
        init_command(&ctx);
    }
    // Feeds the lines to a fresh reader state; returns the last step.
    LineStep feed(Reader reader, std::initializer_list<const char*> lines, ReaderState* out = nullptr) {
        // Without `out` the reader state lasts for this call only, while everything the lines
        // wrote to ctx stays. Two feed calls in a row thus act like two readers working on one
        // context.
        ReaderState local;
        ReaderState& s = out ? *out : local;
        s.ctx = &ctx;
        s.reader = reader;
        LineStep step = LineStep::stored;
        for (const char* line : lines) {
            step = apply_reader_line(s, line);
            // Stops at the first line that is not stored, so the returned step belongs to that
            // line and the ones after it are never applied. An empty list returns stored.
            if (step != LineStep::stored) break;
        }
        return step;
    }
};

// A value every keyword takes without running anything.
std::string sample_line(const ReaderKeyword& k) {
    // The row number gets a real value because a number below one is refused. That refusal would
    // look like an unknown keyword to the caller, which sees only whether the line was stored.
    std::string line(k.keyword);
    if (k.keyword == "row_num=") line += "5";
    return line;
}

// The expectation comes from the table's own bits, so this test proves that the reader obeys the
// table, not that the table is right. ReaderSetsFollowTheTable holds some sets written out by hand
// for that.
TEST_F(Lines, EachReaderAcceptsExactlyItsKeywords) {
    for (Reader reader : kReaders) {
        for (const ReaderKeyword& k : reader_keywords()) {
            // The first entry that matches the line decides ("widthadjust"
            // for par, "formula=" before "format=" and so on).
            const ReaderKeyword* found = find_reader_keyword(reader, sample_line(k));
            // Compares addresses, so k has to be a reference into the table; with a copy nothing
            // would match and the test would pass without checking a line. An entry hidden by an
            // earlier one is skipped, as its line would test the other entry.
            if (found != &k) continue;
            init_command(&ctx);
            LineStep step = feed(reader, {sample_line(k).c_str()});
            // Accepted means not refused, so a keyword the reader merely ignores counts too. For
            // example, par takes gen_image=1 and still has ctx.gen_image at 0 in
            // ValueFormsAndBounds.
            const bool accepted = ((k.applies | k.ignores) & reader_bit(reader)) != 0;
            EXPECT_EQ(step == LineStep::stored, accepted)
                << reader_name(reader) << " " << k.keyword << ": " << ctx.error_text;
        }
    }
}

// Keywords without "=" match as a prefix, which is why "loadsomething" and "widthadjustment" are
// taken. An empty reader list, as for random=1, means that all six readers refuse the line.
TEST_F(Lines, ReaderSetsFollowTheTable) {
    // keyword line, readers that accept it
    const std::pair<const char*, std::vector<Reader>> cases[] = {
        {"axis4=a", {Reader::car, Reader::img, Reader::cht}},
        {"fetchmax=3", {Reader::par, Reader::carimg, Reader::img, Reader::cht, Reader::rpt}},
        {"Vexo_end", {Reader::par, Reader::carimg, Reader::img, Reader::cht, Reader::rpt}},
        {"loadsomething", {Reader::par, Reader::car, Reader::cht, Reader::rpt}},
        {"header=T", {Reader::car, Reader::carimg, Reader::img, Reader::cht}},
        {"startbrk=1;1", {Reader::par, Reader::car, Reader::cht, Reader::rpt}},
        {"gen_image=1", {Reader::par, Reader::car, Reader::carimg, Reader::img, Reader::cht, Reader::rpt}},
        {"appletsize=5,5", {Reader::par, Reader::car, Reader::carimg, Reader::img, Reader::cht, Reader::rpt}},
        {"user_max_rows=5", {Reader::rpt}},
        {"user_allow_cartesian=1", {Reader::rpt}},
        {"use_font_point=3", {Reader::par, Reader::img, Reader::rpt}},
        {"parpos=1", {Reader::par, Reader::car}},
        {"multipage=1", {Reader::par, Reader::car, Reader::carimg, Reader::img, Reader::cht, Reader::rpt}},
        {"tics=1", {Reader::car, Reader::carimg, Reader::img, Reader::cht}},
        {"widthadjustment", {Reader::par}},
        {"pageSetup=x", {Reader::par, Reader::rpt}},
        {"startqry=select 1", {Reader::par, Reader::car, Reader::carimg, Reader::img, Reader::cht, Reader::rpt}},
        {"random=1", {}},
    };
    // Each line goes to all six readers. For user_max_rows=5 that is one expected acceptance, by
    // rpt, and five expected refusals.
    for (const auto& [line, readers] : cases) {
        for (Reader reader : kReaders) {
            init_command(&ctx);
            bool expected = std::find(readers.begin(), readers.end(), reader) != readers.end();
            EXPECT_EQ(feed(reader, {line}) == LineStep::stored, expected) << reader_name(reader) << " " << line;
        }
    }
}

TEST_F(Lines, UnknownKeywordGivesTheReadersMessageWithTheLineCut) {
    // The wording is the same for all readers and only the number differs, so the number alone
    // tells which reader refused the line.
    const std::pair<Reader, const char*> cases[] = {
        {Reader::par, "Error: VEXO-0264: Internal error, Unknown Command: "},
        {Reader::car, "Error: VEXO-0222: Internal error, Unknown Command: "},
        {Reader::carimg, "Error: VEXO-0523: Internal error, Unknown Command: "},
        {Reader::img, "Error: VEXO-0241: Internal error, Unknown Command: "},
        {Reader::cht, "Error: VEXO-0236: Internal error, Unknown Command: "},
        {Reader::rpt, "Error: VEXO-0283: Internal error, Unknown Command: "},
    };
    // The line has 206 characters, 6 of "bogus=" and 200 of x. The message keeps the first 120, so
    // "bogus=" and 114 x, and then ends with a newline.
    const std::string line = "bogus=" + std::string(200, 'x');
    for (const auto& [reader, text] : cases) {
        init_command(&ctx);
        EXPECT_EQ(feed(reader, {line.c_str()}), LineStep::failed);
        EXPECT_EQ(ctx.error_text, text + line.substr(0, 120) + "\n") << reader_name(reader);
        EXPECT_EQ(ctx.error_flag, 1);
    }
}

TEST_F(Lines, RowNumberBelowOneStopsWithTheReadersKey) {
    const std::pair<Reader, const char*> cases[] = {
        {Reader::par, "0257"}, {Reader::car, "0227"}, {Reader::carimg, "0518"},
        {Reader::img, "0238"}, {Reader::cht, "0233"}, {Reader::rpt, "0278"},
    };
    for (const auto& [reader, key] : cases) {
        // Zero, a negative number and a text without digits end in the same refusal; the text is
        // not reported as a format error of its own.
        for (const char* line : {"row_num=0", "row_num=-4", "row_num=x"}) {
            init_command(&ctx);
            EXPECT_EQ(feed(reader, {line}), LineStep::failed);
            EXPECT_EQ(ctx.error_text, std::string("Error: VEXO-") + key +
                                          ": Can't generate report or chart with negative number of rows\n")
                << reader_name(reader) << " " << line;
        }
    }
}

TEST_F(Lines, ComboAndMapOnThreeDimensionalCharts) {
    // An empty error stands for lines that are all stored. The combo value is compared only in
    // that case, so the 0 in the refused rows is not checked.
    struct Case {
        Reader reader;
        std::vector<const char*> lines;
        const char* error;  // "" when the lines are taken
        int combo;
    };
    // The order of the lines matters. After pcht-start, nogroup ahead of combo_chart makes the
    // line acceptable but leaves combo_chart at 0, while after pcht2d-start a nogroup that follows
    // combo_chart leaves it at 1. The texts are compared exactly, and the map message of car ends
    // in "allow" where the other readers say "allows".
    const Case cases[] = {
        {Reader::car, {"pcht-start", "combo_chart"}, "Error: VEXO-0226: Combo Chart can't ran on 3D, only 2D allows\n", 0},
        {Reader::car, {"pcht-start", "nogroup", "combo_chart"}, "", 0},
        {Reader::car, {"pcht2d-start", "combo_chart"}, "", 1},
        {Reader::car, {"pcht2d-start", "combo_chart", "nogroup"}, "", 1},
        {Reader::carimg, {"pcht-start", "combo_chart"}, "Error: VEXO-0517: Combo Chart can't ran on 3D, only 2D allows\n", 0},
        {Reader::img, {"chart-start", "combo_chart"}, "Error: VEXO-0239: Combo Chart can't ran on 3D, only 2D allows\n", 0},
        {Reader::cht, {"chart-start", "combo_chart"}, "Error: VEXO-0234: Combo Chart can't ran on 3D, only 2D allows\n", 0},
        {Reader::car, {"pcht-start", "mapfile=m"}, "Error: VEXO-0231: Map Chart can't generate on 3D, only 2D allow\n", 0},
        {Reader::carimg, {"pcht-start", "mapfile=m"}, "Error: VEXO-0522: Map Chart can't generate on 3D, only 2D allows\n", 0},
        {Reader::img, {"chart-start", "mapfile=m"}, "Error: VEXO-0240: Map Chart can't generate on 3D, only 2D allows\n", 0},
        {Reader::cht, {"chart-start", "mapfile=m"}, "Error: VEXO-0235: Map Chart can't generate on 3D, only 2D allows\n", 0},
    };
    for (const Case& c : cases) {
        init_command(&ctx);
        // The accepted rows compare error_text with "", so the message of a refused row before
        // them has to be gone.
        ctx.error_text.clear();
        ReaderState s;
        s.ctx = &ctx;
        s.reader = c.reader;
        LineStep step = LineStep::stored;
        for (const char* line : c.lines)
            if ((step = apply_reader_line(s, line)) != LineStep::stored) break;
        EXPECT_EQ(ctx.error_text, c.error) << reader_name(c.reader) << " " << c.lines.back();
        // The step and the message have to agree: a stored line leaves no text, and a refused one
        // leaves its text.
        EXPECT_EQ(step == LineStep::stored, std::string(c.error).empty());
        if (step == LineStep::stored) {
            EXPECT_EQ(ctx.combo_chart, c.combo);
        }
    }
}

// Each case feeds its lines to one reader and then looks at the context, and at the reader state
// where the value is kept there. The lines of a case share one state, so a repeated keyword shows
// whether its value is replaced, joined or kept.
TEST_F(Lines, ValueFormsAndBounds) {
    using Check = std::function<void(const RunContext&, const ReaderState&)>;
    struct Case {
        Reader reader;
        std::vector<const char*> lines;
        Check check;
    };
    // Several bad counts fall back instead of failing: rowpages=0 gives 200 and labelsize=-2 gives
    // 3. Flags are read as text, so usefmt=00 is on although usefmt=0 is off, and onebrkline=0x is
    // off. A csvdelimiter is cut to 7 characters, and tbfmt loses its closing ";" and doubles its
    // "%". A second rprefix replaces the first, whereas a second rsuffix is added to it. The same
    // keyword can differ by reader: charttype= keeps pie for cht and clears it for car.
    const Case cases[] = {
        {Reader::par, {"rowpages=0"}, [](auto& c, auto&) { EXPECT_EQ(c.rows_per_page, 200); }},
        {Reader::par, {"rowpages=35"}, [](auto& c, auto&) { EXPECT_EQ(c.rows_per_page, 35); }},
        {Reader::rpt, {"onepage=0"}, [](auto& c, auto&) {
             // The fallback belongs to the keyword: onepage=0 gives rpt 25 rows, where rowpages=0
             // gives par 200. The given mark is set even though the number came from the fallback.
             EXPECT_EQ(c.rows_per_page, 25);
             EXPECT_EQ(c.rows_per_page_given, 1);
         }},
        {Reader::par, {"labelsize=-2"}, [](auto& c, auto&) { EXPECT_EQ(c.labelsize, 3); }},
        {Reader::par, {"labelsize=7"}, [](auto& c, auto&) { EXPECT_EQ(c.labelsize, 7); }},
        {Reader::rpt, {"fetchmax=-5"}, [](auto& c, auto&) {
             // fetchmax writes two fields, and a negative number becomes 0 in both.
             EXPECT_EQ(c.fetchmax, 0);
             EXPECT_EQ(c.max_rows, 0);
         }},
        {Reader::cht, {"fetchmax=40"}, [](auto& c, auto&) {
             // A positive number reaches both fields unchanged, so code that reads either of them
             // sees the same limit.
             EXPECT_EQ(c.fetchmax, 40);
             EXPECT_EQ(c.max_rows, 40);
         }},
        {Reader::par, {"usefmt=00"}, [](auto& c, auto&) { EXPECT_EQ(c.usefmt, 1); }},
        {Reader::par, {"usefmt=0"}, [](auto& c, auto&) { EXPECT_EQ(c.usefmt, 0); }},
        {Reader::par, {"csvdelimiter=TAB"}, [](auto& c, auto&) { EXPECT_EQ(c.csv_delimiter, "\t"); }},
        {Reader::car, {"csvdelimiter=tAbs"}, [](auto& c, auto&) { EXPECT_EQ(c.csv_delimiter, "\t"); }},
        {Reader::rpt, {"csvdelimiter=;"}, [](auto& c, auto&) { EXPECT_EQ(c.csv_delimiter, ";"); }},
        {Reader::rpt, {"csvdelimiter=abcdefghij"}, [](auto& c, auto&) { EXPECT_EQ(c.csv_delimiter, "abcdefg"); }},
        {Reader::par, {"decrypt=1"}, [](auto& c, auto&) { EXPECT_EQ(c.encode_links, 0); }},
        {Reader::par, {"decrypt=0"}, [](auto& c, auto&) { EXPECT_EQ(c.encode_links, 1); }},
        {Reader::rpt, {"tbfmt=width=50%;"}, [](auto& c, auto&) { EXPECT_EQ(c.tbfmt, "width=50%%"); }},
        {Reader::par, {"rprefix=<b>;", "rprefix=<i>;"}, [](auto& c, auto&) { EXPECT_EQ(c.rprefix, "<i>"); }},
        {Reader::par, {"rsuffix=</b>;", "rsuffix=</i>;"}, [](auto& c, auto&) { EXPECT_EQ(c.rsuffix, "</b></i>"); }},
        {Reader::par, {"startcol=A;", "startcol=B"}, [](auto& c, auto&) { EXPECT_EQ(c.startcol, "A;B"); }},
        {Reader::par, {"onebrkline=0x"}, [](auto& c, auto&) { EXPECT_EQ(c.onebrkline, 0); }},
        {Reader::par, {"onebrkline=9"}, [](auto& c, auto&) { EXPECT_EQ(c.onebrkline, 1); }},
        {Reader::par, {"ntiers=1"}, [](auto& c, auto&) { EXPECT_EQ(c.ntiers, 1); }},
        {Reader::par, {"ntiers=2"}, [](auto& c, auto&) { EXPECT_EQ(c.ntiers, 0); }},
        {Reader::par, {"drill=1"}, [](auto& c, auto&) {
             // Report style and command code move together and must be changed together: drill=1
             // gives style 5 with code 51, and repstyle=6 gives style 6 with code 52.
             EXPECT_EQ(c.repstyle, 5);
             EXPECT_EQ(c.command_code, 51);
         }},
        {Reader::rpt, {"repstyle=6"}, [](auto& c, auto&) {
             EXPECT_EQ(c.repstyle, 6);
             EXPECT_EQ(c.command_code, 52);
         }},
        {Reader::rpt, {"detail=2"}, [](auto& c, auto&) { EXPECT_EQ(c.detail, 2); }},
        {Reader::rpt, {"detail=5"}, [](auto& c, auto&) { EXPECT_EQ(c.detail, 1); }},
        {Reader::rpt, {"rep-align=1"}, [](auto& c, auto&) { EXPECT_EQ(c.rep_align, 1); }},
        {Reader::par, {"office97=1"}, [](auto& c, auto&) { EXPECT_EQ(c.office97, 1); }},
        {Reader::car, {"office97=1"}, [](auto& c, auto&) { EXPECT_EQ(c.office97, 0); }},
        {Reader::par, {"sorting=descending"}, [](auto& c, auto&) { EXPECT_EQ(c.sorting, 2); }},
        {Reader::par, {"sorting=Descending"}, [](auto& c, auto&) { EXPECT_EQ(c.sorting, 0); }},
        {Reader::cht, {"rdescription= Sales  "}, [](auto& c, auto&) { EXPECT_EQ(c.rdesc, "Sales"); }},
        {Reader::cht, {"rfolderid =12"}, [](auto& c, auto&) { EXPECT_EQ(c.rfolderid, "12"); }},
        {Reader::par, {"reptitle=A ", "reptitle=B"}, [](auto& c, auto&) { EXPECT_EQ(c.title, "A B"); }},
        {Reader::car, {"reptitle=A", "header=H"}, [](auto& c, auto&) { EXPECT_EQ(c.title, "H"); }},
        {Reader::par, {"multipage=0"}, [](auto& c, auto&) { EXPECT_EQ(c.multipage, 0); }},
        {Reader::car, {"multipage=0"}, [](auto& c, auto&) { EXPECT_EQ(c.multipage, 1); }},
        {Reader::par, {"flabel=a;b;"}, [](auto& c, auto&) { EXPECT_EQ(c.flabel, "a;b"); }},
        {Reader::carimg, {"axis3= z "}, [](auto& c, auto& s) {
             EXPECT_EQ(c.axis3, "z");
             // The count follows the number in the keyword and not how many axes were given, so
             // axis3 alone makes it 3.
             EXPECT_EQ(s.axis_count, 3);
         }},
        {Reader::img, {"axis4=q"}, [](auto& c, auto&) {
             EXPECT_EQ(c.axis4, "q");
             EXPECT_EQ(c.gen_image, 0);
         }},
        {Reader::carimg, {"format= #,##0 "}, [](auto& c, auto& s) {
             // carimg trims the format, while car in the next case keeps both blanks and has
             // yformat_text at "-". The two readers cannot share one expectation here.
             EXPECT_EQ(c.format, "#,##0");
             EXPECT_EQ(s.yformat_text, "0");
         }},
        {Reader::car, {"format= #,##0 "}, [](auto& c, auto& s) {
             EXPECT_EQ(c.format, " #,##0 ");
             EXPECT_EQ(s.yformat_text, "-");
         }},
        {Reader::carimg, {"chartemplate=bars.tpl"}, [](auto& c, auto&) { EXPECT_EQ(c.chartemplate, "bars"); }},
        {Reader::car, {"chartemplate=user/bars.tpl"}, [](auto& c, auto&) { EXPECT_EQ(c.chartemplate, "user/bars.tpl"); }},
        {Reader::cht, {"charttype=pie"}, [](auto& c, auto&) { EXPECT_EQ(c.charttype, "pie"); }},
        {Reader::cht, {"charttype=pie", "charttype="}, [](auto& c, auto&) { EXPECT_EQ(c.charttype, "pie"); }},
        {Reader::cht, {"chart2d-start", "combo_chart", "charttype=pie"}, [](auto& c, auto&) { EXPECT_EQ(c.charttype, ""); }},
        {Reader::car, {"charttype=pie", "charttype="}, [](auto& c, auto&) { EXPECT_EQ(c.charttype, ""); }},
        {Reader::car, {"cgicallback=", "cgicallback=cb"}, [](auto& c, auto&) { EXPECT_EQ(c.cgicallback, "cb"); }},
        {Reader::car, {"meas=m", "dim=d", "hier=a", "hier=b"}, [](auto& c, auto&) {
             EXPECT_EQ(c.meas, "m");
             EXPECT_EQ(c.dim, "d");
             // The hier lines are joined with nothing between them, so "a" and "b" become "ab"; a
             // separator has to be part of the value.
             EXPECT_EQ(c.hier, "ab");
         }},
        {Reader::par, {"spblk=", "spblkpost=p(&A)"}, [](auto&, auto& s) {
             // An empty spblk= is stored as a line but does not count as a block. The text of
             // spblkpost keeps its &A, since no parameter has been given a value in this case.
             EXPECT_FALSE(s.pre_present);
             EXPECT_TRUE(s.post_present);
             EXPECT_EQ(s.post_block, "p(&A)");
         }},
        {Reader::par, {"paramval=&A=1;", "paramval=;"}, [](auto& c, auto&) { EXPECT_EQ(c.run_parameters, "&A=1"); }},
        {Reader::img, {"gen_image=0"}, [](auto& c, auto&) { EXPECT_EQ(c.gen_image, 0); }},
        {Reader::carimg, {"gen_image=x"}, [](auto& c, auto&) { EXPECT_EQ(c.gen_image, 1); }},
        {Reader::par, {"gen_image=1"}, [](auto& c, auto&) { EXPECT_EQ(c.gen_image, 0); }},
        {Reader::car, {"inline=0"}, [](auto& c, auto&) { EXPECT_EQ(c.inline_, 0); }},
        {Reader::carimg, {"inline=0"}, [](auto& c, auto&) { EXPECT_EQ(c.inline_, 1); }},
        {Reader::rpt, {"csv-start"}, [](auto& c, auto&) {
             // The start marker alone selects delimited text: it sets the command code and also
             // report style 1, without a repstyle line.
             EXPECT_EQ(c.command_code, 44);
             EXPECT_EQ(c.repstyle, 1);
         }},
        {Reader::car, {"pcube-starting"}, [](auto& c, auto&) { EXPECT_EQ(c.command_code, 55); }},
    };
    for (const Case& c : cases) {
        init_command(&ctx);
        ReaderState s;
        s.ctx = &ctx;
        s.reader = c.reader;
        // Stops the whole test on a refused line, because the check after it would report values
        // that were never set.
        for (const char* line : c.lines) ASSERT_EQ(apply_reader_line(s, line), LineStep::stored) << line;
        // The checks are lambdas that do not know their case, so the trace adds the reader and the
        // first line to a failure. It ends with each turn of the loop.
        SCOPED_TRACE(std::string(reader_name(c.reader)) + " " + c.lines.front());
        c.check(ctx, s);
    }
}

// Other markers match as a prefix, as "pcube-starting" does for car in ValueFormsAndBounds. This
// one must not, so a single extra letter makes the line unknown.
TEST_F(Lines, CrossStartMustBeTheWholeLine) {
    EXPECT_EQ(feed(Reader::rpt, {"cross-start"}), LineStep::stored);
    EXPECT_EQ(ctx.command_code, 81);
    init_command(&ctx);
    EXPECT_EQ(feed(Reader::rpt, {"cross-starts"}), LineStep::failed);
}

TEST_F(Lines, DimensionFormats) {
    // Dimensions are separated by ";" and may carry a kind after "|". In "2|2;3" the first
    // dimension gets format 2 and kind 2, the second format 3 with the default kind 1, and the
    // third, which is not named, keeps -1 and 1. A 0 is stored as -1, the same as a dimension
    // without a format.
    struct Case {
        // A format on the last of several dimensions is stored but does not switch the feature on:
        // "0;5" leaves it off and "3;0;5" turns it on. A single dimension such as "7" does turn it
        // on.
        const char* value;
        int on;
        std::vector<int> formats;  // first dimensions
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {"2|2;3", 1, {2, 3, -1}, {2, 1, 1}},
        {"0;5", 0, {-1, 5}, {1, 1}},
        {"3;0;5", 1, {3, -1, 5}, {1, 1, 1}},
        {"0;0;4", 0, {-1, -1, 4}, {1, 1, 1}},  // all but the last 0: off again
        {"7", 1, {7, -1}, {1, 1}},
        {"", 0, {-1}, {1}},
    };
    for (const Case& c : cases) {
        init_command(&ctx);
        ASSERT_EQ(feed(Reader::par, {(std::string("dimfmt=") + c.value).c_str()}), LineStep::stored);
        EXPECT_EQ(ctx.dimfmt_given, c.on) << c.value;
        // The length of formats bounds both comparisons, so kinds needs an entry for each format.
        // Dimensions past the list are not checked.
        for (size_t i = 0; i < c.formats.size(); ++i) {
            EXPECT_EQ(ctx.dimfmt_format[i], c.formats[i]) << c.value << " #" << i;
            EXPECT_EQ(ctx.dimfmt_kind[i], c.kinds[i]) << c.value << " #" << i;
        }
    }
    // Skipped while an error is pending.
    init_command(&ctx);
    // The flag is set by hand to stand for an earlier failure. The step is not checked, only that
    // the line changed nothing.
    ctx.error_flag = 1;
    feed(Reader::rpt, {"dimfmt=3"});
    EXPECT_EQ(ctx.dimfmt_given, 0);
}

TEST_F(Lines, SqlTextIsCutAtItsLastSemicolonAfterEveryStoredLine) {
    // A trailing ";" goes; two inside: the second cuts at once, the first at the next stored line.
    EXPECT_EQ(feed(Reader::par, {"startqry=select 1 from t;"}), LineStep::stored);
    EXPECT_EQ(ctx.sql, "select 1 from t");
    init_command(&ctx);
    feed(Reader::par, {"startqry=select a; select b; select c"});
    EXPECT_EQ(ctx.sql, "select a; select b");
    // vsn=1 carries no SQL and feed starts a new reader state, so the second cut shows that the
    // text is kept in the context and is cut after any stored line.
    feed(Reader::par, {"vsn=1"});
    EXPECT_EQ(ctx.sql, "select a");

    // Lines build one text (par trims each value); cht keeps the last.
    init_command(&ctx);
    // par trims both ends of each value, so the blank between "a" and "from" is lost at the joint.
    // A par definition cannot rely on blanks at the end of a line to separate words.
    feed(Reader::par, {"startqry= select a ", "startqry= from t "});
    EXPECT_EQ(ctx.sql, "select afrom t");
    init_command(&ctx);
    // car keeps the blank at the end of the first value, which makes the joined text valid SQL.
    feed(Reader::car, {"startqry=select a ", "startqry=from t"});
    EXPECT_EQ(ctx.sql, "select a from t");
    init_command(&ctx);
    feed(Reader::cht, {"startqry=select a ", "startqry=select b"});
    EXPECT_EQ(ctx.sql, "select b");
}

TEST_F(Lines, SqlTextPastItsLimitIsRefusedNotCut) {
    // The keyword takes 9 characters and the value 60009: 8 for "select '", 60000 for x and 1 for
    // the closing quote. One value fits below 98303; two together make 120018.
    const std::string big = "startqry=select '" + std::string(60000, 'x') + "'";
    EXPECT_EQ(feed(Reader::car, {big.c_str()}), LineStep::stored);
    EXPECT_EQ(feed(Reader::car, {big.c_str()}), LineStep::failed);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0071: SQL too long, only handle upto 98303 bytes\n");
    // The refused line adds nothing: the SQL still has the 60009 characters of the first value,
    // which is the line's length less the 9 of its keyword.
    EXPECT_EQ(ctx.sql.size(), big.size() - 9);
}

TEST_F(Lines, UserMacrosInTheSql) {
    // Both spellings are replaced by the bare user name. The quotes in the result are those of the
    // SQL, so the second form ends up without any.
    feed(Reader::rpt, {"startqry=select * from t where owner = '%CURR_USER%' and x = $CURR_USER$"});
    EXPECT_EQ(ctx.sql, "select * from t where owner = 'scott' and x = scott");
}

TEST_F(Lines, TemplateAndFileNames) {
    ctx.default_template = "std.html";
    feed(Reader::par, {"template=none.html"});
    EXPECT_EQ(ctx.template_name, "std.html");
    init_command(&ctx);
    // Inside a compound page an empty template= stays empty. The flag is put back by hand below,
    // so that the last line is read as for a page of its own.
    ctx.in_compound = 1;
    feed(Reader::par, {"template="});
    EXPECT_EQ(ctx.template_name, "");
    ctx.in_compound = 0;
    feed(Reader::par, {"template= blue.html "});
    EXPECT_EQ(ctx.template_name, "blue.html");

    // Names of the installation's folders are plain names.
    for (const char* line : {"template=../../etc/passwd", "pmfile=a/b", "chartemplate=../x",
                             "chartemplate=user/../../x"}) {
        init_command(&ctx);
        // A slash is enough for a refusal, as pmfile=a/b shows. chartemplate accepts a name under
        // "user/", such as user/bars.tpl, but not one that climbs out of that folder with "..".
        EXPECT_EQ(feed(Reader::car, {line}), LineStep::failed) << line;
        EXPECT_EQ(ctx.error_flag, 1);
    }
}

// There is no init_command between the feeds, because the test is about what the context remembers
// from one line to the next.
TEST_F(Lines, CartesianPermissionOnlyGoesDown) {
    feed(Reader::rpt, {"user_allow_cartesian=1"});
    EXPECT_EQ(ctx.user_allow_cartesian, 1);
    feed(Reader::rpt, {"user_allow_cartesian=0"});
    // The 0 of the line is kept as 2 in the context, and a later 1 no longer changes it.
    EXPECT_EQ(ctx.user_allow_cartesian, 2);
    feed(Reader::rpt, {"user_allow_cartesian=1"});
    EXPECT_EQ(ctx.user_allow_cartesian, 2);
    // While refused, a definition asking for the product is refused.
    EXPECT_EQ(feed(Reader::par, {"cartesian=0"}), LineStep::stored);
    // Only a request for the product is refused; cartesian=0 passes just before this under the
    // same refusal.
    EXPECT_EQ(feed(Reader::par, {"cartesian=1"}), LineStep::failed);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-4000: User not allowed to execute SQL with Cartesian product\n");
}

TEST_F(Lines, UserMaxRowsOnlyBelowTheConfiguredMaximum) {
    // Both the configured maximum and the one in force start at 1000. The value 5000 then leaves
    // it alone and 50 lowers it.
    ctx.max_return_rows = ctx.max_return_rows_config = 1000;
    feed(Reader::rpt, {"user_max_rows=5000"});
    EXPECT_EQ(ctx.max_return_rows, 1000);
    feed(Reader::rpt, {"user_max_rows=50"});
    EXPECT_EQ(ctx.max_return_rows, 50);
}

TEST_F(Lines, RowLimitCappedByTheSessionsCap) {
    // A cap of 0 means no cap, and a row number of 0 means no limit was asked for, so the cap
    // itself applies: 50 and 0 give 50. If both are set the smaller one wins, and if both are 0
    // the result stays 0.
    const struct {
        int cap, row_num, expected;
    } cases[] = {{50, 100, 50}, {50, 20, 20}, {50, 0, 50}, {0, 30, 30}, {0, 0, 0}};
    for (const auto& c : cases) {
        ctx.user_max_rows = c.cap;
        // The field is both the request and the result of cap_row_limit, so it has to be set again
        // for each case.
        ctx.max_rows = c.row_num;
        cap_row_limit(&ctx);
        EXPECT_EQ(ctx.max_rows, c.expected) << c.cap << " " << c.row_num;
    }
}

}  // namespace
