// Chart applet pages: the applet tag with its size and panel parameters,
// tics, descriptor, header and data path parameters in the three page
// modes, and the chart store read back from a chart data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "render/chart_applet.h"
#include "render/chart_store.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

// The lines of `text` that hold `needle`.
std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end still counts; start then moves past the size and the loop
        // ends.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find(needle) != std::string::npos) out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The context goes in by reference, so a caller sees whatever set_codebase changes in it.
std::string codebase_text(RunContext& ctx) {
    Capture out;
    set_codebase(out.get(), &ctx);
    return out.text();
}

// A size that is empty, not a number, zero or too large is refused as a pair: "0,600" gives 620 by
// 400, not 620 by 600. The chart takes three quarters of the applet for kind 2 (800,600 gives
// 600,450) and three fifths for kind 1 (480,360). For kinds 0 and 5 a refused size is scaled from
// 600 by 400 instead of 620 by 400, which gives 360,240 or 450,300.
TEST(ChartApplet, SizeAndPanelsByAppletKind) {
    // The code matters beside the kind: kind 5 without a size is a 3D chart at three fifths under
    // code 15, but a flat one at three quarters under code 32.
    struct Case {
        const char* size;
        int kind;
        int code;  // 15 chart-start, 32 chart2d-start
        const char* tag_size;
        std::vector<std::string> panels;  // showpanel, use3d and chartsize lines in order
    } cases[] = {
        {"800,600", 2, 32, "width=800 height=600", {"showpanel value=chart", "chartsize value=\"600,450\""}},
        {"0,600", 2, 32, "width=620 height=400", {"showpanel value=chart", "chartsize value=\"465,300\""}},
        {"800,600", 1, 32, "width=800 height=600",
         {"showpanel value=chart", "use3d value=\"yes\"", "chartsize value=\"480,360\""}},
        {"", 1, 32, "width=620 height=400", {"showpanel value=chart", "use3d value=\"yes\"", "chartsize value=\"372,240\""}},
        {"800,600", 5, 32, "width=800 height=600", {"showpanel value=chartleft"}},
        {"", 5, 32, "width=620 height=400", {"showpanel value=chart", "chartsize value=\"450,300\""}},
        {"", 5, 15, "width=620 height=400", {"showpanel value=chart", "use3d value=\"yes\"", "chartsize value=\"360,240\""}},
        {"800,600", 4, 32, "width=800 height=600", {"showpanel value=tableleft"}},
        {"abc", 4, 32, "width=620 height=400", {"showpanel value=both"}},
        {"10000,600", 0, 15, "width=620 height=400", {"showpanel value=chart", "use3d value=\"yes\"", "chartsize value=\"360,240\""}},
        // Past the ends of int: refused, never wrapped onto 100,600.
        {"4294967396,600", 0, 15, "width=620 height=400", {"showpanel value=chart", "use3d value=\"yes\"", "chartsize value=\"360,240\""}},
        {"300,200", 0, 15, "width=300 height=200",
         {"showpanel value=chart", "use3d value=\"yes\"", "chartsize value=\"180,120\""}},
        {"300,200", 3, 15, "width=300 height=200", {"showpanel value=table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " kind " + std::to_string(c.kind));
        // A fresh context for each case keeps settings of one page from reaching the next.
        RunContext ctx;
        ctx.appletsize = c.size;
        ctx.appletype = c.kind;
        ctx.command_code = c.code;
        std::string page = codebase_text(ctx);
        EXPECT_NE(page.find(c.tag_size), std::string::npos) << page;
        std::vector<std::string> panels;
        // The text kept runs from the parameter name up to the first '>', which cuts off the end
        // of the script call, so the expected entries stay free of page mode details. The blank
        // after the name makes it match as a whole word.
        for (const auto& line : lines_with(page, "<param name="))
            for (const char* name : {"showpanel", "use3d", "chartsize"})
                if (line.find(std::string("name=") + name + " ") != std::string::npos)
                    panels.push_back(line.substr(line.find(name), line.find('>') - line.find(name)));
        EXPECT_EQ(panels, c.panels);
        // Whatever the panels, disablesave must be on the page exactly once.
        EXPECT_EQ(lines_with(page, "disablesave").size(), 1u);
        // The chart look follows the tag only for a valid size.
        EXPECT_EQ(!lines_with(page, "legendpos").empty(), std::string(c.tag_size) != "width=620 height=400");
    }
}

// The test above shows that kind 2 with a valid size gets both showpanel and legendpos. Here the
// size is valid too, yet with mytable.pm as template neither line may appear, and the lines of the
// template file are written instead.
TEST(ChartApplet, TemplateNamesAndNoPanelForTableTemplates) {
    ScratchDir dir;
    RunContext ctx;
    ctx.home = dir.path();
    ctx.appletsize = "400,300";
    ctx.appletype = 2;
    ctx.pmfile = "mytable.pm";
    fs::create_directories(dir.path() + "/morvelta/chartemplate");
    // The first line ends in a carriage return and line feed, the second holds single quotes. A
    // carriage return left in would break the script string over two lines, and a bare quote would
    // end it early.
    std::ofstream(dir.path() + "/morvelta/chartemplate/mytable.pm") << "<param name=a value=1>\r\n<param name=b value='2'>\n";
    std::string page = codebase_text(ctx);
    EXPECT_TRUE(lines_with(page, "showpanel").empty());
    EXPECT_TRUE(lines_with(page, "legendpos").empty());
    // The template's own lines, cut at the carriage return, inside the script string.
    EXPECT_EQ(lines_with(page, "name=a"), std::vector<std::string>{"document.writeln('\\x3Cparam name=a value=1\\x3E');"});
    // A quote gets a backslash, and the angle brackets become \x3C and \x3E, which the browser
    // turns back into brackets when the script runs.
    EXPECT_EQ(lines_with(page, "name=b"),
              std::vector<std::string>{"document.writeln('\\x3Cparam name=b value=\\'2\\'\\x3E');"});
}

// These three writers are checked with rpt_compatibility 4, where a tag stands alone on its line
// without a script call around it.
TEST(ChartApplet, TicsDescriptorAndHeader) {
    // One bad number resets the whole setting: "0,4" gives 1,1 and not 1,4. A single valid number
    // stays single, and the blank in "3, 4" is dropped.
    struct Tics {
        const char* setting;
        const char* line;
    } tics[] = {{"3, 4", "<param name=tics value=\"3,4\">"}, {"0,4", "<param name=tics value=\"1,1\">"},
                {"", "<param name=tics value=\"1,1\">"},    {"abc", "<param name=tics value=\"1,1\">"},
                {"5", "<param name=tics value=\"5\">"},      {"-2", "<param name=tics value=\"1,1\">"}};
    for (const Tics& t : tics) {
        RunContext ctx;
        ctx.rpt_compatibility = 4;  // plain: the tag alone
        ctx.tics = t.setting;
        Capture out;
        set_tics(out.get(), &ctx);
        EXPECT_EQ(out.text(), std::string(t.line) + "\n") << t.setting;
    }
    // Two parts of the setting decide on their own. The ending picks the parameter: .cha gives
    // chart, while .2dc, .cht and no ending give 2dchart. The start picks the folder: "user/"
    // leads to the chart folder of the user, anything else here to the shared templates. The
    // ending itself is cut from the value.
    struct Descriptor {
        const char* setting;
        const char* line;
    } descriptors[] = {
        {"user/sales.cha", "<param name=chart value=\"/vexorbl/morvelta/user/ann/chart/sales\">"},
        {"bar3d.2dc", "<param name=2dchart value=\"/vexorbl/morvelta/chartemplate/bar3d\">"},
        {"user/sales.cht", "<param name=2dchart value=\"/vexorbl/morvelta/user/ann/chart/sales\">"},
        {"plain", "<param name=2dchart value=\"/vexorbl/morvelta/chartemplate/plain\">"},
    };
    for (const Descriptor& d : descriptors) {
        RunContext ctx;
        ctx.rpt_compatibility = 4;
        ctx.user = "ann";
        ctx.chartemplate = d.setting;
        Capture out;
        setChartTemplate(&ctx, out.get());
        EXPECT_EQ(out.text(), std::string(d.line) + "\n") << d.setting;
    }
    RunContext ctx;
    ctx.rpt_compatibility = 4;
    ctx.title = "Q1";
    Capture inside, outside;
    chart_header_param(&ctx, outside.get());
    // The title is set during both calls, so hinside alone makes the difference: without it the
    // title is not written at all and noheader is 5, with it noheader is 4.
    ctx.hinside = 1;
    chart_header_param(&ctx, inside.get());
    EXPECT_EQ(outside.text(), "<param name=noheader value=5>\n");
    EXPECT_EQ(inside.text(), "<param name=header value=\"Q1\">\n<param name=noheader value=4>\n");
}

// The three cases are the three page modes: lines through document.writeln, lines through
// doc.writeln inside a function for the signed applet, and plain tags. The title is first made fit
// for HTML, so '<' becomes &lt;, and in the two script modes the '&' of that result then becomes
// \x26. In plain mode the first step is enough.
TEST(ChartApplet, PageModesWrapEveryLineAndEscapeHostileTitles) {
    struct Case {
        int sign_applet, rpt_compatibility;
        const char* header;
        const char* cab;
        const char* end;
    } cases[] = {
        {0, 2, "document.writeln('<param name=header value=\"\\x26lt;/SCRIPT\\x26gt;\\x26#39;);x(\\x26#39;\">');",
         "document.writeln('<PARAM NAME=\"cabbase\" VALUE=\"orbelchart.cab\">');",
         "document.writeln('</applet>');\n</SCRIPT></CENTER>\n"},
        {1, 2, "doc.writeln('<param name=header value=\"\\x26lt;/SCRIPT\\x26gt;\\x26#39;);x(\\x26#39;\">');",
         "doc.writeln('<PARAM NAME=\"cabbase\" VALUE=\"orbelchart.cab\">');", "</NOSCRIPT>\n</BODY>\n</CENTER>\n"},
        {0, 6, "<param name=header value=\"&lt;/SCRIPT&gt;&#39;);x(&#39;\">", "<PARAM NAME=\"cabbase\" VALUE=\"orbelchart.cab\">",
         "</applet></CENTER>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        RunContext ctx;
        ctx.sign_applet = c.sign_applet;
        ctx.rpt_compatibility = c.rpt_compatibility;
        ctx.chart_cab_zip = 1;
        // Written raw, this title would close the script block with its tag and the string with
        // its quote, and the rest would run as code.
        ctx.title = "</SCRIPT>');x('";
        ctx.hinside = 1;
        Capture out;
        // The calls must come in this order: set_codebase opens the applet tag and its wrapping,
        // the parameters belong inside, and end_applet closes both.
        set_codebase(out.get(), &ctx);
        chart_header_param(&ctx, out.get());
        end_applet(out.get(), &ctx);
        std::string page = out.text();
        EXPECT_EQ(lines_with(page, "name=header"), std::vector<std::string>{c.header});
        EXPECT_EQ(lines_with(page, "cabbase"), std::vector<std::string>{c.cab});
        EXPECT_NE(page.find("archive=orbelchart.jar code=vexorbl.VexoApplic.CCCApp.class"), std::string::npos);
        // Comparing the tail of the page shows that nothing follows the closing tags.
        EXPECT_EQ(page.substr(page.size() - std::string(c.end).size()), c.end);
        // Only the program's own script block ends the script.
        EXPECT_EQ(page.find("</SCRIPT>') "), std::string::npos);
        // The signed mode puts its parameters into writeParams(doc), so the page must define that
        // function and also name the script file chart-pa.js on its own server.
        if (c.sign_applet) {
            EXPECT_NE(page.find("function writeParams(doc)\n{\n"), std::string::npos);
            EXPECT_NE(page.find("var urlScript = urlProtocol + \"//\" + urlServer + \"/vexorbl/chart-pa.js\";"),
                      std::string::npos);
        }
    }
}

// The cases fix which setting wins. A temporary output goes to the tmp folder, compound or not.
// Otherwise a compound or framed page goes to the html folder of the user, and so does command 8,
// while command 27 on its own uses the cube folder.
TEST(ChartApplet, DataPathsAndTunnelLines) {
    struct Case {
        int compound, tmp, frame, code;
        const char* path;
        const char* name;
    } cases[] = {
        {1, 1, 0, 27, "/docs/morvelta/tmp/cube1__3", "cube1__3"},
        {1, 0, 0, 27, "/docs/morvelta/user/ann/html/cube1__3", "cube1__3"},
        {0, 1, 0, 27, "/docs/morvelta/tmp/cube1", "cube1"},
        {0, 0, 0, 27, "/docs/morvelta/user/ann/cube/cube1", "cube1"},
        {0, 0, 1, 27, "/docs/morvelta/user/ann/html/cube1", "cube1"},
        {0, 0, 0, 8, "/docs/morvelta/user/ann/html/cube1", "cube1"},
    };
    for (const Case& c : cases) {
        RunContext ctx;
        ctx.rpt_compatibility = 4;
        ctx.doc_web_word = "docs";
        ctx.user = "ann";
        ctx.output_name = "cube1";
        ctx.in_compound = c.compound;
        ctx.tmp_output = c.tmp;
        ctx.in_frame = c.frame;
        ctx.command_code = c.code;
        ctx.iptunnel = 1;
        ctx.iptunnel_parms = {"<param name=tunnel value=1>", "<param name=tunnel2 value=2>"};
        Capture out;
        // The last argument shows up in a compound page alone: there cube1 becomes cube1__3, in
        // both path and name, while the other cases ignore the 3. The tunnel lines follow in the
        // order they are stored.
        write_chart_path(&ctx, out.get(), 3);
        EXPECT_EQ(out.text(), std::string("<param name=path value=\"") + c.path + "\">\n<param name=name value=\"" +
                                  c.name + "\">\n<param name=tunnel value=1>\n<param name=tunnel2 value=2>\n")
            << c.path;
    }
    // Chart blocks write their own path: only the tunnel lines.
    RunContext ctx;
    ctx.rpt_compatibility = 4;
    ctx.command_code = 15;
    ctx.iptunnel = 1;
    ctx.iptunnel_parms = {"<param name=tunnel value=1>"};
    Capture out;
    write_chart_path(&ctx, out.get(), 0);
    EXPECT_EQ(out.text(), "<param name=tunnel value=1>\n");
}

// A width without a height is no valid size, so "800" falls back to 620 by 400 just as an empty
// setting does.
TEST(ChartApplet, OlapTag) {
    for (auto [size, tag] : {std::pair{"800,600", "width=800 height=600"}, {"800", "width=620 height=400"},
                             {"", "width=620 height=400"}}) {
        RunContext ctx;
        ctx.appletsize = size;
        Capture out;
        set_olap_codebase(out.get(), &ctx);
        EXPECT_EQ(out.text(), std::string("<applet codebase=\"/OrbelOLAP/packages/\" code=vexorbl.OrbelOLAP.OOApplet ") +
                                  tag + ">\n");
    }
}

// ------------------------------------------------------------ chart store

struct StoreRun {
    ScratchDir dir;
    RunContext ctx;
    std::string data_path;
    // The store writes its values file into the user's chart folder, so that folder is made here
    // first. Home and document home are the same scratch folder, which lets values() find c1.dat
    // by a fixed path.
    StoreRun() {
        ctx.home = ctx.dochome = dir.path();
        ctx.user = "ann";
        ctx.output_name = "c1";
        ctx.rpt_compatibility = 4;
        fs::create_directories(dir.path() + "/morvelta/user/ann/chart");
        data_path = dir.path() + "/c1.rdb";
    }
    // set_rdb_inline over `lines`; the page text.
    std::string run(const std::string& lines, long rows, int* rc) {
        // The temporary stream closes at the end of this statement, so the rows are on disk before
        // the store reads them. The row count is passed apart from the text, which lets a test
        // announce a wrong one.
        std::ofstream(data_path) << lines;
        Capture page;
        *rc = set_rdb_inline(page.get(), data_path, rows, &ctx, 0);
        return page.text();
    }
    std::string values() const { return read_file(dir.path() + "/morvelta/user/ann/chart/c1.dat"); }
};

// A row holds the axis1 value, the axis3 value and then the number. On the page the roles turn
// round: region is written as axis3, quarter as axis2 and the measure as axis1, with axisorder
// 3,1,2 beside them.
TEST(ChartStore, TwoDimensionsWithAMissingCell) {
    StoreRun s;
    s.ctx.axis1 = "T.region;";
    s.ctx.axis3 = "quarter;";
    s.ctx.axis2 = "Sales;amount";
    int rc = 0;
    std::string page = s.run("East;Q1;10\nWest;Q1;20\nEast;Q2;NULL\n", 3, &rc);
    ASSERT_EQ(rc, 0) << s.ctx.error_text;
    EXPECT_EQ(page,
              "<param name=axisorder value=\"3,1,2\">\n"
              "<param name=axis3 value=\"region;East;West\">\n"
              "<param name=axis2 value=\"quarter;Q1;Q2\">\n"
              "<param name=axis1 value=\"Sales;amount\">\n"
              "<param name=values value=@c1.dat>\n"
              "<param name=path value=/vexorbl/morvelta/user/ann/chart/>\n");
    // The cells run through the quarters within a region: East Q1 is 10, East Q2 is NULL, West Q1
    // is 20. West Q2 has no row at all and reads 0, so a stored NULL and an absent row stay
    // distinct.
    EXPECT_EQ(s.values(), "10;NULL;20;0");
}

// Script mode is needed here, since the break is a script one: the string closes after "v10;", a
// plus sign joins it to the next line, and the twelfth value starts there.
TEST(ChartStore, AxisValuesEscapedAndBrokenEveryTenValues) {
    StoreRun s;
    s.ctx.rpt_compatibility = 2;  // script mode
    s.ctx.axis1 = "name";
    s.ctx.axis2 = "Measure;n";
    s.ctx.yformat = 18;
    std::string lines;
    for (int i = 0; i < 11; ++i) lines += "v" + std::to_string(i) + ";" + std::to_string(i) + ".5\n";
    // This name holds characters that need care in a script string. '&' becomes \x26 and the
    // quotes get backslashes. '<' becomes &lt without its closing semicolon, as a semicolon would
    // split the value in two in this list.
    lines += "a&semib<'x';1.5\n";
    int rc = 0;
    std::string page = s.run(lines, 12, &rc);
    ASSERT_EQ(rc, 0) << s.ctx.error_text;
    EXPECT_NE(page.find("document.writeln('<param name=axis2 value=\"name;v0;v1;v2;v3;v4;v5;v6;v7;v8;v9;v10;' + \n"
                        "'a\\x26semib\\x26lt\\'x\\'\">');\n"),
              std::string::npos)
        << page;
    // With yformat 18 the numbers carry four decimals, in the order of the rows.
    EXPECT_EQ(s.values(), "0.5000;1.5000;2.5000;3.5000;4.5000;5.5000;6.5000;7.5000;8.5000;9.5000;10.5000;1.5000");
}

// Both failures must come back as -1 with a text in the context. In the first, nothing may have
// reached the page, so a caller can still write an error page in its place.
TEST(ChartStore, FailuresLeaveNoAxes) {
    StoreRun s;
    s.ctx.axis1 = "region";
    s.ctx.axis2 = "Sales;amount";
    int rc = 0;
    // Three rows are read though two were announced; the store reports both counts and does not
    // cut the data short.
    std::string page = s.run("East;1\nWest;2\nNorth;3\n", 2, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(s.ctx.error_text, "Error: VEXO-0912: Internal error, row cache (2) different from row read (3)\n");
    EXPECT_EQ(page, "");

    StoreRun t;
    t.ctx.axis1 = "region";
    t.ctx.axis3 = "year";
    t.ctx.axis2 = "Sales;amount";
    // A lone ';' sets axis4 without a name. The call fails and leaves axis4 empty, so the bad
    // setting does not stay in the context.
    t.ctx.axis4 = ";";
    page = t.run("East;1;1\n", 1, &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(t.ctx.error_text, "Error: VEXO-0103: Internal error, axis4 is not defined correctly\n");
    EXPECT_TRUE(t.ctx.axis4.empty());
}

TEST(ChartStore, NumberTexts) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {{2.0, 2, "2"}, {1.5, 2, "1.50"}, {3, -1, "3"}, {1.5, 4, "1.5000"}, {-0.25, 3, "-0.250"},
                 {1e15, 2, "1000000000000000"}, {0.004, 2, "0"}};
    for (const Case& c : cases) EXPECT_EQ(convertFloatToString(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
