// The definition readers and presentations on the demo SQLite database: the
// rows a parameterized definition shows against the same SQL, the order of
// the steps at the end marker, the failures of each reader, hostile names,
// and the pages of compound and frame presentations.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/run_context.h"
#include "db/report_connection.h"
#include "definitions/presentations.h"
#include "definitions/reader_services.h"
#include "support/page_table.h"
#include "support/server_driver.h"

namespace {

using vexotest::TempHome;

// Gives each test its own home folder with the demo database, a logged-on context and the folders
// of the user scott. The tests write definitions into the rpt folder, run a reader or presentation
// on ctx, and read the pages back from the html folder.
struct Readers : ::testing::Test {
    // Members are destroyed in reverse order, so ctx and the connection it holds go before the
    // home folder.
    TempHome home;
    RunContext ctx;
    // A member and not a local of SetUp, so that it outlives the logon it is handed to.
    unsigned char hda[kHostDataAreaSize] = {};

    void SetUp() override {
        home.add_demo_sqlite();
        // Has to come before olog below, so that the logon finds the demo database through this
        // home's own datasources file.
        oset_datasources(home.file("server/datasources").c_str());
        ctx.home = ctx.dochome = home.path();
        ctx.user = "scott";
        ctx.user_set = 1;
        ctx.cgipath = "/cgi-bin";
        ctx.http_path = "http://localhost";
        ctx.cookie_key = "0123456789ABCDEF";
        ctx.summary_formats.resize(kSummaryFormatCount);
        init_command(&ctx);
        ctx.report_connection = std::make_unique<ReportConnection>();
        // A fatal failure in SetUp skips the test body, so no test runs without a session. The
        // cursor is opened on the logon area, hence after the logon.
        ASSERT_EQ(olog(&ctx.report_connection->lda, hda, "scott/tiger", -1, nullptr, -1, nullptr, -1, 0), 0);
        ASSERT_EQ(oopen(&ctx.report_connection->cursor, &ctx.report_connection->lda), 0);
        ctx.connected = 1;
        std::filesystem::create_directories(home.file("morvelta/user/scott/html"));
        std::filesystem::create_directories(home.file("morvelta/user/scott/rpt"));
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp failed, and then there may be no connection
        // yet.
        if (ctx.report_connection) ologof(&ctx.report_connection->lda);
    }

    void definition(const std::string& name, const std::string& text) {
        home.write("morvelta/user/scott/rpt/" + name, text);
    }
    // A page that does not exist gives an empty string, which lets a test check that nothing was
    // written by comparing with "".
    std::string page(const std::string& name) {
        std::string rel = "morvelta/user/scott/html/" + name;
        return home.exists(rel) ? home.read(rel) : std::string();
    }
    // Runs the query in the sqlite3 program and not through the connection under test, so an error
    // in the report's own fetch cannot hide in both sides of a comparison. The machine needs that
    // program at this path.
    std::vector<std::string> sql_rows(const std::string& query) {
        return vexotest::text_lines(vexotest::run_program("/usr/bin/sqlite3", {home.file("demo.db"), query}).out);
    }
    // Collects the rows from all pages of the output with this name, taking the table under the
    // given header. page_rows_of reads one file by its full name, as the items of a frame need.
    std::vector<std::string> page_rows(const std::string& name, const std::vector<std::string>& header) {
        return vexotest::row_lines(vexotest::report_rows(
            vexotest::output_pages(home.file("morvelta/user/scott/html"), name), header));
    }

    std::vector<std::string> page_rows_of(const std::string& file, const std::vector<std::string>& header) {
        return vexotest::row_lines(vexotest::report_rows({page(file)}, header));
    }

    // Runs `fn` with standard output captured into `printed`.
    template <typename F>
    int captured(F fn) {
        // googletest allows one capture at a time, so fn must not start another. The text replaces
        // what an earlier call left in `printed`.
        testing::internal::CaptureStdout();
        int rc = fn();
        printed = testing::internal::GetCapturedStdout();
        return rc;
    }
    std::string printed;
};

// Both parameters appear in the SQL and in the title, so one run shows the substitution in both
// places. The SQL ends in ";", which the reader removes before the statement runs.
const char* kEmpPar =
    "para-start\n"
    "startqry=select ename, sal from employees where deptno = &DEPT and job <> &JOB order by ename;\n"
    "reptitle=Staff of &DEPT (&JOB)\n"
    "startcol=Name;Pay\n"
    "vsn=1\n"
    "para-end\n";

TEST_F(Readers, ParameterizedReportShowsTheRowsOfItsParameters) {
    definition("emp.par", kEmpPar);
    ctx.output_name = "emp";
    ASSERT_EQ(captured([&] { return parse_par(&ctx, {"emp.par", "&DEPT=20", "&JOB='CLERK'"}, 0, "", 0); }), 0)
        << ctx.error_text;
    // The quotes around CLERK come with the argument and reach the SQL unchanged, and the closing
    // ";" is gone.
    EXPECT_EQ(ctx.sql, "select ename, sal from employees where deptno = 20 and job <> 'CLERK' order by ename");
    // The rows are compared as text, so the reference query formats sal with two decimals as the
    // page does.
    vexotest::expect_same_rows(
        page_rows("emp", {"Name", "Pay"}),
        sql_rows("select ename, printf('%.2f', sal) from employees where deptno = 20 and job <> 'CLERK' order by ename"),
        "rows");
    // In the title the quotes of the value are dropped: 'CLERK' shows as CLERK.
    EXPECT_NE(page("emp.html").find("Staff of 20 (CLERK)"), std::string::npos);
    EXPECT_NE(printed.find("htmlfile="), std::string::npos) << printed;
}

TEST_F(Readers, ReaderFailuresAndTheirMessages) {
    definition("emp.par", kEmpPar);
    definition("bad.par", "para-start\nstartqry=select 1\naxis4=x\npara-end\n");
    definition("noend.par", "para-start\nstartqry=select ename from employees\n");
    definition("rows.car", "pcht-start\nrow_num=0\npara-end\n");
    struct Case {
        // A function and not a result, so that each reader runs inside the loop, with its output
        // captured.
        std::function<int()> run;
        int rc;
        const char* error;
    };
    // A lambda cannot capture a member of the fixture by name, so the cases copy this pointer.
    RunContext* c = &ctx;
    const Case cases[] = {
        // An item without "=" fails before any line is read (bad.par would fail on its third line).
        {[c] { return parse_par(c, {"bad.par", "&YEAR"}, 0, "", 0); }, -1,
         "Error: VEXO-0243: User error, Input parameter format error: &YEAR  \n"},
        {[c] { return parse_car(c, {"rows.car", "&YEAR"}, 0, ""); }, -1,
         "Error: VEXO-0225: User error, Input parameter format error: &YEAR \n"},
        {[c] { return parse_par(c, {"bad.par"}, 0, "", 0); }, -1,
         "Error: VEXO-0264: Internal error, Unknown Command: axis4=x\n"},
        {[c] { return parse_par(c, {"none.par"}, 0, "", 0); }, -1, "Error: VEXO-0242: none.par Not Found\n"},
        {[c] { return parse_car(c, {"none.car"}, 0, ""); }, -1, "Error: VEXO-0224: none.car Not Found\n"},
        {[c] { return parse_car_img(c, {"img=none.car"}, 0, ""); }, -1, "Error: VEXO-0515: none.car Not Found \n"},
        {[c] { return parse_img(c, "none.cht", 0); }, -1, "Error: VEXO-0237: none.cht Not Found(parse_img)\n"},
        {[c] { return parse_cht(c, "none.cht", 0); }, -1, "Error: VEXO-0232: none.cht Not Found\n"},
        {[c] { return parse_rpt(c, "none.rpt", 0); }, -1, "Error: VEXO-0265: none.rpt Not Found\n"},
        {[c] { return parse_car(c, {"rows.car"}, 0, ""); }, -1,
         "Error: VEXO-0227: Can't generate report or chart with negative number of rows\n"},
        // A file without its end marker runs nothing.
        {[c] { return parse_par(c, {"noend.par"}, 0, "", 0); }, 0, ""},
        // A value that is no literal, list or word is refused; nothing runs.
        {[c] { return parse_par(c, {"emp.par", "&DEPT=20 or 1=1", "&JOB='X'"}, 0, "", 0); }, -1,
         "Error: VEXO-0243: User error, Input parameter format error: &DEPT=20 or 1=1  \n"},
    };
    // The context is not reset between the cases. The one for noend.par expects an empty error
    // right after rows.car has failed, so a reader has to drop the earlier message itself.
    for (const Case& k : cases) {
        ctx.output_name = "out";
        EXPECT_EQ(captured(k.run), k.rc) << k.error;
        EXPECT_EQ(ctx.error_text, k.error);
        EXPECT_EQ(printed, "");
    }
    // All cases share the output name "out", so this one look covers them together: no failure and
    // no unfinished definition left a page.
    EXPECT_EQ(page("out.html"), "");
}

TEST_F(Readers, HostileDefinitionNamesAreRefusedInTheServerForm) {
    // The second line is no keyword, so a reader that opened this file would repeat it in its
    // message. The word "secret" there would thus show that the file was read.
    home.write("outside.par", "para-start\nsecret line\npara-end\n");
    // The link has a plain name inside the right folder, so a look at the name alone would let it
    // through; only its target lies outside.
    std::filesystem::create_symlink(home.file("outside.par"), home.file("morvelta/user/scott/rpt/link.par"));
    for (const std::string& name : {std::string("../../../../outside.par"), home.file("outside.par"), std::string("link.par"),
                                    std::string("scott/../../../outside.par")}) {
        EXPECT_EQ(parse_par(&ctx, {name}, 0, "", 0), -1) << name;
        EXPECT_EQ(ctx.error_text.find("secret"), std::string::npos) << ctx.error_text;
        EXPECT_NE(ctx.error_text.find("VEXO-0843"), std::string::npos) << name << ": " << ctx.error_text;
    }
    // The batch form keeps absolute names.
    ctx.batch_mode = 1;
    EXPECT_EQ(parse_par(&ctx, {home.file("outside.par")}, 0, "", 0), -1);
    // The same file is readable in the batch form, and its unknown line shows in the message. So
    // the refusals above came from where the name leads and not from a missing file.
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0264: Internal error, Unknown Command: secret line\n");
}

TEST_F(Readers, ParamvalLineWithoutArgumentsSubstitutesTheWholeList) {
    definition("own.par",
               "para-start\nparamval=&D=10;&T='Dept';\nstartqry=select ename from employees where deptno = &D "
               "order by ename\nreptitle=&T &D\nstartcol=Name\npara-end\n");
    ctx.output_name = "own";
    // The argument list holds just the definition's name, so &D and &T can only come from the
    // paramval line. They are replaced in the SQL and in the title, which reads "Dept 10" without
    // the quotes.
    ASSERT_EQ(captured([&] { return parse_par(&ctx, {"own.par"}, 0, "", 0); }), 0) << ctx.error_text;
    vexotest::expect_same_rows(page_rows("own", {"Name"}),
                               sql_rows("select ename from employees where deptno = 10 order by ename"), "rows");
    EXPECT_NE(page("own.html").find("Dept 10"), std::string::npos);
}

TEST_F(Readers, ItemOfACompoundPageRefusesDelimitedText) {
    definition("csv.rpt", "report-start\nstartqry=select ename from employees\nrepstyle=1\nreport-end\n");
    ctx.in_compound = 1;
    EXPECT_EQ(parse_rpt(&ctx, "csv.rpt", 0), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0282: Can't generate CSV format in compound html file\n");
    // Cleared so that the refusal of the par reader below is due to in_frame alone; both flags
    // lead to the same wording.
    ctx.in_compound = 0;
    ctx.in_frame = 1;
    definition("csv.par", "para-start\nstartqry=select ename from employees\nrepstyle=1\npara-end\n");
    EXPECT_EQ(parse_par(&ctx, {"csv.par"}, 0, "", 0), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0244: Can't generate CSV format in compound html file\n");
}

// ----------------------------------------------------------- presentations

TEST_F(Readers, ItemKinds) {
    // The kind comes from the file extension and the prefix, and parameters after the name do not
    // change it. The prefix img= turns a.cht and a.car into their image kinds, .ctr counts as
    // .par, and .ctb counts as .rpt.
    const std::pair<const char*, ItemKind> cases[] = {
        {"img=a.cht", ItemKind::image_chart},     {"a.cht", ItemKind::chart},
        {"bldform=a.par", ItemKind::parameter_form}, {"a.par &X=1", ItemKind::parameterized},
        {"a.ctr", ItemKind::parameterized},       {"img=a.car &X=1", ItemKind::parameterized_image_chart},
        {"a.car", ItemKind::parameterized_chart}, {"a.cub", ItemKind::cube},
        {"a.cbr", ItemKind::parameterized_cube},  {"a.sp", ItemKind::procedure_form},
        {"a.rpt", ItemKind::report},              {"a.ctb", ItemKind::report},
    };
    for (const auto& [item, kind] : cases) EXPECT_EQ(item_kind(item), kind) << item;
}

TEST_F(Readers, MergingRunParametersIntoItems) {
    EXPECT_EQ(merge_frame_list("a.rpt;b.par;c.rpt", "b.par &X=1"), "a.rpt;b.par &X=1;c.rpt");
    // The run items have to follow the order of the frame list. Here b.par is matched first, and
    // a.par stands before it in the frame list, so its &Y=2 is not merged.
    EXPECT_EQ(merge_frame_list("a.par;b.par", "b.par &X=1;a.par &Y=2"), "a.par;b.par &X=1");
    // A ";" inside quotes belongs to the value and does not end the item.
    EXPECT_EQ(merge_frame_list("a.par;b.par", "a.par &Y='p;q'"), "a.par &Y='p;q';b.par");

    bool matched = false;
    const std::string row = "a.par &X=1";
    // Unlike merge_frame_list, the result closes every item with ";", the last one included.
    EXPECT_EQ(merge_row("a.par;b.rpt", &row, true, &matched), "a.par &X=1;b.rpt;");
    EXPECT_TRUE(matched);
    // The run text names a.par, but this row begins with c.rpt, so it stays as it was. The flag
    // goes from true back to false, which shows that it is written on a miss too.
    EXPECT_EQ(merge_row("c.rpt;a.par", &row, true, &matched), "c.rpt;a.par;");
    EXPECT_FALSE(matched);
    EXPECT_EQ(merge_row("a.par", nullptr, true, &matched), "a.par;");

    // Only a presentation below the user folder has a folder of its own here; any other path gives
    // an empty string.
    EXPECT_EQ(batch_presentation_folder("/h/morvelta/user/scott/rpt/p.cmr"), "/h/morvelta/user/scott/rpt");
    EXPECT_EQ(batch_presentation_folder("/h/morvelta/other/p.cmr"), "");
}

TEST_F(Readers, CompoundPageRunsItsRowsWithTheirParameters) {
    definition("emp.par", kEmpPar);
    definition("dept.rpt", "report-start\nstartqry=select dname from departments order by dname\nstartcol=Dept\n"
                           "report-end\n");
    definition("show.cmr", "cmr-start\nhorizontal=emp.par;dept.rpt\ncmr-end\n");
    ctx.output_name = "show";
    ASSERT_EQ(captured([&] {
                  return parsePresentationPar(&ctx, "show.cmr", "emp.par &DEPT=30 &JOB='CLERK'", {}, "", "");
              }),
              0)
        << ctx.error_text;
    // Compared as a whole: the two items print nothing of their own, and only the address of the
    // compound page appears.
    EXPECT_EQ(printed, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/show.html\n");
    const std::string html = page("show.html");
    ASSERT_FALSE(html.empty());
    // Searching backwards from position 0 can match only at the start, so this checks how the page
    // begins.
    EXPECT_EQ(html.rfind("<HTML>\n", 0), 0u);
    EXPECT_NE(html.find("<TABLE WIDTH=100%><TD valign=TOP>\n"), std::string::npos);
    // The page nests the items in layout tables, so the two reports are found by their header
    // rows. Empty tables are skipped before the first row is read.
    auto tables = vexotest::page_tables(html);
    std::vector<vexotest::PageRow> names, depts;
    for (const auto& t : tables) {
        if (t.empty()) continue;
        auto head = vexotest::row_texts(t[0]);
        if (head == std::vector<std::string>{"Name", "Pay"}) names.insert(names.end(), t.begin() + 1, t.end());
        if (head == std::vector<std::string>{"Dept"}) depts.insert(depts.end(), t.begin() + 1, t.end());
    }
    vexotest::expect_same_rows(vexotest::row_lines(names),
                               sql_rows("select ename, printf('%.2f', sal) from employees where deptno = 30 and "
                                        "job <> 'CLERK' order by ename"),
                               "par item");
    vexotest::expect_same_rows(vexotest::row_lines(depts), sql_rows("select dname from departments order by dname"),
                               "rpt item");
}

TEST_F(Readers, PresentationFailures) {
    definition("bad.cmr", "cmr-start\nhorizontal=nothing here\ncmr-end\n");
    std::string rows = "cmr-start\n";
    // One row more than the limit of 30. The file d.rpt is never written, yet the expected message
    // is about the count, so the limit has to be noticed before any item is opened.
    for (int i = 0; i < 31; ++i) rows += "horizontal=d.rpt\n";
    definition("many.cmr", rows + "cmr-end\n");
    definition("emptylist.cmr", "framepar-start\nframelist=\nframepar-end\n");
    struct Case {
        const char* def;
        const char* output;
        const char* error;
    };
    const Case cases[] = {
        {"bad.cmr", "p", "Error: VEXO-1413: Invalid par definition file.\n"},
        {"many.cmr", "p", "Error: VEXO-0188: Can't handle more than 30 row\n"},
        {"emptylist.cmr", "p", "Error: VEXO-0215: Frame report must have at least one report/chart/cube object.\n"},
        {"none.cmr", "p", "Error: VEXO-0210: none.cmr Not Found\n"},
    };
    for (const Case& c : cases) {
        init_command(&ctx);
        // Put back by hand, so that each definition starts as a page of its own and not as an item
        // of the one before.
        ctx.in_compound = ctx.in_frame = 0;
        ctx.error_text.clear();
        ctx.error_flag = 0;
        ctx.output_name = c.output;
        EXPECT_EQ(captured([&] { return parsePresentationPar(&ctx, c.def, "", {}, "", ""); }), -1) << c.def;
        EXPECT_EQ(ctx.error_text, c.error) << c.def;
        EXPECT_EQ(printed, "") << c.def;
    }
    // No output name: nothing is created.
    ctx.error_flag = 0;
    ctx.output_name.clear();
    ctx.in_frame = 1;
    // process_frame is called directly here, so the test sets the list and the flag that a
    // definition would otherwise supply.
    ctx.framelist = "a.rpt";
    EXPECT_EQ(process_frame(&ctx, "", ""), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0284: Internal error: repfile is not send to server\n");
    // Ends the frame setting, so that the compound page below fails for its own reason and with
    // its own number.
    ctx.in_frame = 0;
    EXPECT_EQ(process_compound(&ctx, {"a.rpt"}, "", ""), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0291: Internal error: repfile is not send to server\n");
}

TEST_F(Readers, FramePresentationWritesListItemPagesAndFrameset) {
    // The angle brackets in the title are there for the list page, which must show them as &lt;
    // and &gt; and not as markup.
    definition("dept.rpt", "report-start\nstartqry=select dname from departments order by dname\nstartcol=Dept\n"
                           "reptitle=<Departments>\nreport-end\n");
    definition("emp.par", kEmpPar);
    definition("fr.cmr",
               "framepar-start\nframelist=dept.rpt;emp.par\nframesize=30\nfborder=0\ntemplate=title.html\n"
               "framepar-end\n");
    ctx.output_name = "fr";
    ctx.encode_links = 0;
    ctx.rpt_compatibility = 2 | 4;
    // The run items are separated by "|" in this call, and dept.rpt comes without parameters. The
    // order is that of the framelist line.
    ASSERT_EQ(captured([&] {
                  return parsePresentationPar(&ctx, "fr.cmr", "dept.rpt|emp.par &DEPT=10 &JOB='X'", {}, "", "");
              }),
              0)
        << ctx.error_text;
    EXPECT_EQ(printed, "\nhtmlfile=http://localhost/vexorbl/morvelta/user/scott/html/fr.html\n");
    const std::string list = page("fr__list.htm");
    EXPECT_EQ(list.rfind("<HTML>\n<BODY BGCOLOR=\"000080\" TEXT=\"white\" LINK=\"white\" VLINK=\"red\">\n"
                         "<H2>List of Selections:</H2>\n<HR>\n",
                         0),
              0u)
        << list;
    EXPECT_NE(list.find("<b>&lt;Departments&gt;</b></A>\n"), std::string::npos) << list;
    // Item pages are numbered from 0, so emp.par is fr__1.htm. Its link shows the title after
    // substitution and points to the frame named body, which the frameset page defines.
    EXPECT_NE(list.find("fr__1.htm\"  Target=\"body\"><b>Staff of 10 (X)</b></A>\n"), std::string::npos) << list;
    EXPECT_EQ(list.substr(list.size() - 8), "</HTML>\n");
    vexotest::expect_same_rows(page_rows_of("fr__0.htm", {"Dept"}), sql_rows("select dname from departments order by dname"),
                               "first item");
    const std::string frameset = page("fr.html");
    EXPECT_EQ(frameset.find("document.writeln"), std::string::npos);
    // The numbers follow the definition: framesize=30 gives columns of 30% and 70%, fborder=0
    // turns the border off, and the template fills the title frame on top.
    EXPECT_NE(frameset.find("<FRAMESET rows=\"130, *\">\n<FRAME SRC=\"/vexorbl/morvelta/templates/title.html\" "
                            "NAME=title>\n<FRAMESET FRAMEBORDER=\"NO\" BORDER=\"0\" cols=\"30%, 70%\">\n"),
              std::string::npos)
        << frameset;
    EXPECT_NE(frameset.find("fr__list.htm\" NAME=list>\n"), std::string::npos) << frameset;
    // The body frame opens with the first item, and both nested framesets are closed before the
    // page ends.
    EXPECT_NE(frameset.find("fr__0.htm\" NAME=body>\n</FRAMESET></FRAMESET>\n</HTML>\n"), std::string::npos)
        << frameset;
}

}  // namespace
