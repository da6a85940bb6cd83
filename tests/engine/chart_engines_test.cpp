// Image charts and the cube engines: the chart engine's command line the
// server writes, the script runs and their log checks, and the chart
// engines, the warehouse builder and the OLAP generator of the launcher.
#include "engine_support.h"

#include <gd.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "render/image_chart.h"

namespace {

namespace fs = std::filesystem;
using vexotest::TempHome;

// A scratch home whose folders a chart run writes into.
struct ChartHome {
    // Declared before ctx because the constructor body copies paths out of it.
    TempHome home{"", false};
    RunContext ctx;
    ChartHome() {
        ctx.home = ctx.dochome = home.path();
        ctx.user = "ann";
        ctx.output_name = "c1";
        ctx.classpath = "/opt/vexo/classes";
        ctx.java_cp_option = "classpath";
        // The output folder sits under the user name set above. It must exist before a script
        // stream is opened in it, and nothing else in these tests creates it.
        fs::create_directories(home.path() + "/morvelta/user/ann/chart");
    }
    // A JAVAPATH stand-in that prints `text`.
    void stand_in(const std::string& text) {
        const std::string out = home.file("printed");
        std::ofstream(out) << text;
        // The blank in the name makes a run fail unless the generated script quotes JAVAPATH as
        // one word.
        ctx.javapath = home.file("bin/stand in");
        home.write("bin/stand in", "#!/bin/sh\ncat '" + out + "'\n");
        chmod(ctx.javapath.c_str(), 0755);
    }
};

// An empty template lets chart type and command code choose the name: code 15 gives the 3D names
// and code 32 the 2D ones, and a type without a descriptor of its own, such as "scatter" under 15,
// gives default3D. A given template wins over the type and loses its extension. A leading "user/"
// also moves the folder to the user's own charts, so "user/sales.cht" becomes "sales" in
// /morvelta/user/ann/chart.
TEST(ImageChart, DescriptorByChartType) {
    struct Case {
        int code;
        const char *type, *templ, *folder, *name;
    } cases[] = {
        {15, "piechart", "", "/morvelta/chartemplate", "pie3D"},
        {15, "scatter", "", "/morvelta/chartemplate", "default3D"},
        {15, "", "", "/morvelta/chartemplate", "default3D"},
        {32, "map", "", "/morvelta/chartemplate", "map2D"},
        {15, "map", "", "/morvelta/chartemplate", "default3D"},
        {32, "xyplot", "", "/morvelta/chartemplate", "xy2D"},
        {32, "line", "user/sales.cht", "/morvelta/user/ann/chart", "sales"},
        {32, "line", "bars.2dc", "/morvelta/chartemplate", "bars"},
    };
    for (const Case& c : cases) {
        ChartHome h;
        h.ctx.command_code = c.code;
        h.ctx.charttype = c.type;
        h.ctx.chartemplate = c.templ;
        std::string folder, name;
        image_descriptor(&h.ctx, folder, name);
        EXPECT_EQ(folder, h.home.path() + c.folder) << c.type;
        EXPECT_EQ(name, c.name) << c.type;
    }
}

TEST(ImageChart, EngineCommandStart) {
    ChartHome h;
    h.ctx.command_code = 15;
    h.ctx.javapath = "/opt/java";
    h.ctx.axis3 = "year";
    // The dollar sign must come out as \$ in the script. Inside double quotes the shell would
    // otherwise expand $1 to nothing and the path would be wrong.
    h.ctx.pmfile = "look $1.pm";
    h.ctx.title = "Sales \"2024\"";
    h.ctx.hinside = 1;
    h.ctx.yformat = 18;
    h.ctx.image_script = OutputStream::open(h.home.file("script"), "w");
    ASSERT_EQ(prepare_image_data(&h.ctx, 0), 0);
    // Closing writes out whatever the stream still holds, so it has to come before the script is
    // read back.
    h.ctx.image_script->close();
    const std::string d = h.home.path();
    // The command names the runtime, its class path option with a dash put in front, the class,
    // the template folder, the descriptor, the output base, the title fields joined by "#+", and
    // after "--" the template path and the sizes. It ends in a blank with no line end, so further
    // arguments can follow on the same line.
    EXPECT_EQ(h.home.read("script"),
              "\"/opt/java\" -classpath \"/opt/vexo/classes\" vexorbl.ChartLib.ChartEngine  \"" + d +
                  "/morvelta/chartemplate\" \"default3D\" \"" + d + "/morvelta/user/ann/chart/c1\" "
                  "\"Sales \\\"2024\\\"#+#+#+#+-4#+#+\" \"--\" \"" + d +
                  "/morvelta/chartemplate/look \\$1.pm\" \";13,14,-,-,-\" ");
    EXPECT_EQ(h.ctx.inline_, 1);

    // A chart with further dimensions is drawn as an applet page.
    ChartHome a;
    a.ctx.gen_image = 1;
    // A fourth axis makes prepare_image_data clear gen_image and write nothing, while it still
    // returns 0. A caller therefore has to look at gen_image and not at the return value.
    a.ctx.axis4 = "x";
    a.ctx.image_script = OutputStream::open(a.home.file("script"), "w");
    ASSERT_EQ(prepare_image_data(&a.ctx, 0), 0);
    a.ctx.image_script->close();
    EXPECT_EQ(a.ctx.gen_image, 0);
    EXPECT_EQ(a.home.read("script"), "");
}

// Every script here ends with status 0, so only the log can separate success from failure. A
// missing log is an error, an empty one is not. Only the first line is judged, so "done" followed
// by "error later" passes. The reported line is trimmed: the blanks around
// java.lang.OutOfMemoryError do not reach the message.
TEST(ImageChart, EngineLogDecides) {
    struct Case {
        const char* what;
        const char* script;
        int rc;
        const char* error;
    } cases[] = {
        {"no log", "true\n", -1, "Error: VEXO-0880: Please choose at least one axis.\n"},
        {"empty log", ": > \"$LOG\"\n", 0, ""},
        {"other first line", "printf 'done\\nerror later\\n' > \"$LOG\"\n", 0, ""},
        {"runtime failure", "printf '  java.lang.OutOfMemoryError  \\n' > \"$LOG\"\n", -1,
         "Error: VEXO-0796: java.lang.OutOfMemoryError\n"},
        {"engine error", "printf 'error: bad chart size 0 by 5\\n' > \"$LOG\"\n", -1,
         "Error: VEXO-0796: error: bad chart size 0 by 5\n"},
    };
    for (const Case& c : cases) {
        ChartHome h;
        const std::string folder = h.home.path() + "/morvelta/user/ann/chart";
        // The mode makes the script executable, and the log the run is judged by has the same base
        // name, c1.log.
        h.ctx.image_script = OutputStream::open(folder + "/c1.sh", "w", 0, 0700);
        // The stream is left open here on purpose: gen_image_chart takes it over and has to
        // release it, which the last check of the loop confirms.
        h.ctx.image_script->write("LOG='" + folder + "/c1.log'\n" + c.script);
        EXPECT_EQ(gen_image_chart(&h.ctx, folder, "c1.sh"), c.rc) << c.what;
        EXPECT_EQ(h.ctx.error_text, c.error) << c.what;
        EXPECT_FALSE(h.ctx.image_script) << c.what;
    }
}

// Page output begins after the "<applet>" line and stops at "</applet>", so the "late" parameter
// is dropped. A missing end line is supplied, and the closing HTML is added in both cases. An
// "Error:" line ahead of the applet fails the run even if an applet follows. Without any applet
// the last log line becomes the message, here "loading", or nothing for an empty log.
TEST(OlapGenerator, LogLinesIntoThePage) {
    struct Case {
        const char* what;
        const char* log;
        int rc;
        const char* error;
        const char* page;
    } cases[] = {
        {"generator error", "Error: no cube\n<applet>\n", -1, "Error: VEXO-1714: Error: no cube\n", ""},
        {"applet lines", "x\n<applet>\n<param name=a value=1>\n</applet>\n<param name=late value=2>\n", 0, "",
         "<param name=a value=1>\n</applet></CENTER>\n</BODY>\n</HTML>\n"},
        {"no end line", "<applet>\n<param name=a value=1>\n", 0, "",
         "<param name=a value=1>\n</applet></CENTER>\n</BODY>\n</HTML>\n"},
        {"empty log", "", -1, "Error: VEXO-1714: \n", ""},
        {"no applet", "starting\nloading\n", -1, "Error: VEXO-1714: loading\n", ""},
    };
    for (const Case& c : cases) {
        ChartHome h;
        h.ctx.rpt_compatibility = 4;
        h.ctx.olaphome = "/opt/olap";
        h.stand_in(c.log);
        const std::string folder = h.home.path() + "/cube";
        fs::create_directories(folder);
        auto page = OutputStream::open(h.home.file("page.html"), "w");
        EXPECT_EQ(gen_olap_info(&h.ctx, page.get(), folder), c.rc) << c.what;
        page->close();
        EXPECT_EQ(h.ctx.error_text, c.error) << c.what;
        EXPECT_EQ(h.home.read("page.html"), c.page) << c.what;
        // The script has to be gone after failed runs as well as good ones.
        EXPECT_FALSE(fs::exists(folder + "/olap.sh")) << c.what;
    }
    // The script could not be made.
    ChartHome h;
    auto page = OutputStream::open(h.home.file("page.html"), "w");
    EXPECT_EQ(gen_olap_info(&h.ctx, page.get(), h.home.path() + "/no/such/folder"), -1);
    EXPECT_EQ(h.ctx.error_text, "Error: VEXO-1740: Can't create script file\n");
}

TEST(OlapGenerator, ScriptWordsReachTheGenerator) {
    ChartHome h;
    // A quote, a blank and a dollar sign in one value show whether the script keeps it a single
    // word with nothing expanded.
    h.ctx.olaphome = "/opt/o'lap $x";
    h.ctx.output_name = "cube1";
    h.ctx.encoded_password = "ABCDEF";
    h.ctx.javapath = h.home.file("bin/java stand-in");
    h.home.write("bin/java stand-in", "#!/bin/sh\necho '<applet>'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    chmod(h.ctx.javapath.c_str(), 0755);
    const std::string folder = h.home.path() + "/my cube";
    fs::create_directories(folder);
    auto page = OutputStream::open(h.home.file("page.html"), "w");
    ASSERT_EQ(gen_olap_info(&h.ctx, page.get(), folder), 0) << h.ctx.error_text;
    page->close();
    std::string text = h.home.read("page.html");
    // Each expected text spans several lines, so a match also proves that these arguments stand
    // next to each other in this order.
    for (const std::string& word :
         {std::string("[-classpath]\n[/opt/o'lap $x/lib/classes.zip;/opt/o'lap $x/packages]\n[-DDEBUG=TRUE]\n"),
          std::string("[-DDBPARAM=") + folder + "/cube1.str]\n[-DDBNAME=cube1]\n[vexorbl.OrbelOLAP.OOGen]\n"
          "[/opt/o'lap $x]\n"})
        EXPECT_NE(text.find(word), std::string::npos) << text;
    EXPECT_NE(text.find("[ABCDEF]\n"), std::string::npos) << text;
}

// ----------------------------------------------------- the engines themselves

std::string write(const TempHome& home, const std::string& name, const std::string& text) {
    // Returning the path lets a caller create a file and build its "@path" argument in one
    // expression.
    home.write(name, text);
    return home.file(name);
}

// Two measures and two regions need four values, and v.dat holds four, one of them NULL and one
// negative. "&semi" stands inside a member name where a real semicolon would split it in two.
TEST(ChartEngine, DrawsTheChartAtItsSize) {
    for (const char* descriptor : {"default3D", "pie2D", "line2D", "area3D"}) {
        // A fresh folder for each descriptor keeps images of an earlier pass from satisfying the
        // checks.
        TempHome home("", false);
        const std::string base = home.file("out/chart");
        fs::create_directories(home.file("out"));
        auto r = enginetest::launch(
            {"-classpath", "x", "vexorbl.Chart2DLib.Chart2DEng", "/t", descriptor, base, "Sales#+#+#+#+-2#+#+", "--",
             ";12,12,-,-,-", "@" + write(home, "m.dat", "Measure;qty;price"), "@" + write(home, "d.dat", "region;East;We&semist"),
             "-", "-", "@" + write(home, "v.dat", "1;2.5;NULL;-4;"), "2,1", "-", "0,1,2", "321", "123"});
        EXPECT_EQ(r.out, "") << descriptor;
        EXPECT_EQ(r.status.code, 0) << descriptor;
        for (const char* ext : {".gif", ".png"}) {
            // Decoding with gd proves more than that the file exists: the loader returns null if
            // the content is not in the format its extension promises.
            FILE* f = std::fopen((base + ext).c_str(), "rb");
            ASSERT_NE(f, nullptr) << ext;
            gdImagePtr image = std::string(ext) == ".gif" ? gdImageCreateFromGif(f) : gdImageCreateFromPng(f);
            // The file is closed before the assertion, which leaves the test at once when it
            // fails.
            std::fclose(f);
            ASSERT_NE(image, nullptr) << ext;
            EXPECT_EQ(gdImageSX(image), 321);
            EXPECT_EQ(gdImageSY(image), 123);
            // The image belongs to the caller once gd has returned it.
            gdImageDestroy(image);
        }
    }
}

// Apart from the first, each case changes one thing in an otherwise good call, so the line printed
// can only come from that change.
TEST(ChartEngine, BadInputGivesAnErrorLine) {
    TempHome home("", false);
    // One measure times two regions gives two cells, which matches the two values in v.dat. The
    // "short.dat" case breaks just this rule with a single value.
    const std::string m = "@" + write(home, "m.dat", "Measure;qty"), d = "@" + write(home, "d.dat", "region;East;West"),
                      v = "@" + write(home, "v.dat", "1;2;"), base = home.file("c");
    const std::string head[] = {"vexorbl.ChartLib.ChartEngine", "/t", "default3D", base, "#+#+", "--", ";12,12,-,-,-"};
    // Appends the case's own arguments to a copy of the shared start, so the cases do not affect
    // each other.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> args(std::begin(head), std::end(head));
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"vexorbl.ChartLib.ChartEngine", "/t"}, "error: expected descriptor folder, descriptor, output base, title, -- and the axes\n"},
        {with({m, d, "-", "-", v, "2,1", "-", "0,1,2", "0", "400"}), "error: bad chart size 0 by 400\n"},
        {with({m, d, "-", "-", v, "2,1", "-", "0,1,2", "620"}), "error: bad chart size 620 by \n"},
        {with({m, d, "-", "-", "@" + home.file("none.dat"), "2,1", "-", "0,1,2", "620", "400"}),
         "error: cannot read values file " + home.file("none.dat") + "\n"},
        {with({m, d, "-", "-", "@" + write(home, "short.dat", "1;"), "2,1", "-", "0,1,2", "620", "400"}),
         "error: values file holds 1 cells, the axes give 2\n"},
        {with({m, d, "-", "-", v, "9,9", "-", "0,1,2", "620", "400"}), "error: bad axis order 9,9\n"},
    };
    for (const Case& c : cases) {
        auto r = enginetest::launch(c.args);
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.status.code, 1) << c.line;
    }
    // All the cases share one output base, so a single check after the loop covers every run.
    EXPECT_FALSE(fs::exists(base + ".gif"));
}

// The files of a small cube in `folder`.
void cube_files(const TempHome& home, const std::string& dat) {
    // The quoted names at the end are the axes. Each has a .hie file of the same name in the same
    // folder, so renaming one here means renaming its file.
    home.write("cube/k.str", "\"/htdocs/tolq/\"\n0\n\"k\" \"DBengine\" \".\" \"region\" \"year\" \"Measure\"");
    home.write("cube/region.hie", "\"region\" @\n\"All region\" \"East\" \n\"East\"\n");
    home.write("cube/year.hie", "\"year\" @\n\"All year\" \"2024\" \n\"2024\"\n");
    home.write("cube/Measure.hie", "\"Measure\"\n\n\"qty\"\n\"price\"\n");
    home.write("cube/k.dat", dat);
}

// Whole numbers in the data are hundredths, and -2147483647 means no value. The two East rows
// merge: 1250 + 50 gives 13, and 100 with a missing value gives 1. West has no qty at all and
// stays NULL, while its 50 becomes 0.5.
TEST(WarehouseBuilder, AggregatesTheCube) {
    TempHome home("", false);
    cube_files(home, ";3;Measure\nregion;year;qty;price\nEast;2024;1250;100\nWest&semiX;2024;-2147483647;50\n"
                     "East;2024;50;-2147483647\n");
    auto r = enginetest::launch(
        {"-cp", "x", "vexorbl.WarehouseEngine.BuildDB", "2003", "k", "-", home.file("cube/k.str")});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status.code, 0);
    EXPECT_EQ(home.read("cube/k.cube"), "VEXOCUBE 1\nname=k\ndimension=region\ndimension=year\nmeasure=qty\n"
                                        "measure=price\ncell=East;2024;13;1\ncell=West&semiX;2024;NULL;0.5\n");

    // The generator's page lines of that cube.
    r = enginetest::launch({"-classpath", "x", "-DDBPARAM=" + home.file("cube/k.str"), "-DDBNAME=k",
                            "vexorbl.OrbelOLAP.OOGen", "/opt/olap", "U", "P"});
    EXPECT_EQ(r.status.code, 0);
    // Totals leave missing values out: qty is 13 alone, price is 1 + 0.5 = 1.5. The applet start
    // and end lines are the marks gen_olap_info looks for in the log.
    EXPECT_EQ(r.out, "<applet>\n<param name=database value=\"k\">\n<param name=dimcount value=\"2\">\n"
                     "<param name=dim1 value=\"region\">\n<param name=members1 value=\"East;West&semiX\">\n"
                     "<param name=dim2 value=\"year\">\n<param name=members2 value=\"2024\">\n"
                     "<param name=measures value=\"qty;price\">\n<param name=totals value=\"13;1.5\">\n</applet>\n");
    // No DBNAME is given, so the cube name comes from the .str file name. The answer starts with
    // "Error:", the form gen_olap_info reports as a failure.
    r = enginetest::launch({"-DDBPARAM=" + home.file("none/k.str"), "vexorbl.OrbelOLAP.OOGen", "/o", "U", "P"});
    EXPECT_EQ(r.out, "Error: no cube " + home.file("none/k.cube") + "\n");
    EXPECT_EQ(r.status.code, 1);
}

// Records are counted from the top of the file, so the first data row is record 3, after the
// ";3;Measure" line and the column names. The 3 counts region, year and Measure. The number of
// fields follows the column names in the data file, not the two measures listed in Measure.hie.
TEST(WarehouseBuilder, RefusesBrokenFiles) {
    struct Case {
        const char* what;
        std::string dat;
        std::string remove;
        std::string lines;
    } cases[] = {
        {"missing hierarchy", ";3;Measure\nregion;year;qty\nEast;2024;1\n", "cube/year.hie",
         "error: dimension hierarchy %/year.hie is missing or has no header\n"},
        {"measure count", ";3;Measure\nregion;year;qty\nEast;2024;1;2\n", "",
         "error: record 3 has 4 fields, not 3\n"},
        {"not a number", ";3;Measure\nregion;year;qty\nEast;2024;x\n", "",
         "error: record 3 has a measure that is not a whole number\n"},
        {"dimension count", ";2;Measure\nregion;year;qty\n", "", "error: data file %/k.dat does not start with ;3;Measure\n"},
    };
    for (const Case& c : cases) {
        TempHome home("", false);
        cube_files(home, c.dat);
        if (!c.remove.empty()) fs::remove(home.file(c.remove));
        auto r = enginetest::launch({"vexorbl.WarehouseEngine.BuildDB", "2003", "k", "-", home.file("cube/k.str")});
        std::string expected = c.lines;
        // The percent sign holds the place of the cube folder, whose path is known only once the
        // scratch home exists.
        if (size_t at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, home.file("cube"));
        EXPECT_EQ(r.out, expected) << c.what;
        EXPECT_EQ(r.status.code, 1) << c.what;
        EXPECT_FALSE(fs::exists(home.file("cube/k.cube"))) << c.what;
    }
}

}  // namespace
