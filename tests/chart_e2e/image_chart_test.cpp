// Image charts through the real report server and the real chart engine:
// the GIF that libgd decodes at the requested size, the data files of the
// engine line, and each engine failure message.
#include <gd.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "chart_session.h"

namespace charttest {
namespace {

// East has two rows, so grouping by region really has to add something up, and the four rows make
// three groups.
const std::vector<std::string> kRows = {"'East', 'Q1', 'Boston', 10, 1.5", "'East', 'Q2', 'Boston', 20, 2.25",
                                        "'West', 'Q1', 'LA', 5, NULL", "'North', 'Q2', 'Chicago', 7, 3"};

// Width and height of an image file as libgd decodes it; -1, -1 when it cannot.
std::pair<int, int> image_size(const std::string& path, bool gif) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {-1, -1};
    gdImagePtr im = gif ? gdImageCreateFromGif(f) : gdImageCreateFromPng(f);
    // The image loaders leave the FILE open for their caller, so it is closed here, before the
    // null check, and a failed decode cannot leak it.
    std::fclose(f);
    // Bytes that are not in the requested format give a null image. The -1, -1 pair then fails the
    // size comparison, so a PNG stored under a .gif name would be noticed.
    if (!im) return {-1, -1};
    std::pair<int, int> size{gdImageSX(im), gdImageSY(im)};
    // The image belongs to the caller, and its size has to be read before it is freed.
    gdImageDestroy(im);
    return size;
}

// The parameter selects the database. Each test opens its own ChartSession on it, so the fixture
// holds no state.
class ImageCharts : public testing::TestWithParam<Db> {};

TEST_P(ImageCharts, EngineDrawsTheImageAtTheRequestedSize) {
    ChartSession s(GetParam(), kRows);
    ASSERT_TRUE(s.ready());
    // An empty size stands for a request that names none: the pie case expects the default of 620
    // by 400.
    struct Case {
        const char *start, *name, *type, *size;
        int width, height;
    } cases[] = {
        {"chart-start", "i3", "bar", "300,200", 300, 200},
        {"chart2d-start", "i2", "pie", "", 620, 400},
        {"chart2d-start", "il", "line", "480,360", 480, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply = s.block(c.start,
                                    {"repfile=" + std::string(c.name), "gen_image", "appletsize=" + std::string(c.size),
                                     "charttype=" + std::string(c.type), "reptitle=Qty",
                                     "startqry=select region, sum(qty) from %T group by region order by region",
                                     "axis1=region", "axis2=Quantity;qty"},
                                    "chart-end");
        // rfind with position 0 can only match at the start, so this is a prefix test; the rest of
        // the line is left open.
        EXPECT_EQ(reply.rfind("htmlfile=/cgi-bin/vexocont61?", 0), 0u) << reply;
        EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
        // The path has no extension because the GIF and the PNG are both looked up beside each
        // other under the report's name.
        const std::string base = s.home().file(s.user_rel("chart/" + std::string(c.name)));
        EXPECT_EQ(image_size(base + ".gif", true), std::make_pair(c.width, c.height));
        EXPECT_EQ(image_size(base + ".png", false), std::make_pair(c.width, c.height));
        EXPECT_EQ(s.user_file("chart/" + std::string(c.name) + ".log"), "") << "the engine is silent on success";
        // The engine's values and axis files, against the database's sums.
        std::string values, regions = "region;";
        // The query repeats the chart's own grouping and ordering. Without the same order by, the
        // joined strings could differ although the sums agree.
        for (const auto& line : s.query("select region, sum(qty) from " + s.table() + " group by region order by region")) {
            // A row arrives as text split by a bar: "East|30" adds "30;" to the values and "East;"
            // to the regions.
            values += line.substr(line.find('|') + 1) + ";";
            regions += line.substr(0, line.find('|')) + ";";
        }
        // The two files end differently: the values keep their last semicolon, while the region
        // list has none, as in "region;East;North;West".
        regions.pop_back();
        EXPECT_EQ(s.user_file("chart/" + std::string(c.name) + "__0.dat"), values);
        EXPECT_EQ(s.user_file("chart/" + std::string(c.name) + "__0_region.dat"), regions);
        EXPECT_EQ(s.user_file("chart/" + std::string(c.name) + "__0_Quantity.dat"), "Quantity;qty");
        const std::string page = s.user_file("chart/" + std::string(c.name) + ".html");
        EXPECT_EQ(lines_with(page, "<IMG SRC=").size(), 1u) << page;
        EXPECT_EQ(page.find("<applet"), std::string::npos);
    }
    // Further dimensions make an applet page instead.
    std::string reply = s.block("chart-start",
                                {"repfile=a4", "gen_image", "startqry=select region, quarter, city, sum(qty) from %T group by region, quarter, city",
                                 "axis1=region", "axis3=quarter", "axis4=city;", "axis2=Quantity;qty"},
                                "chart-end");
    // The whole reply is compared, so an error line after the address would fail here too. The
    // image cases above expect a cgi-bin address instead.
    EXPECT_EQ(reply, "htmlfile=http://localhost/vexorbl/morvelta/user/" + s.user() + "/chart/a4.html\n");
    // gen_image was sent here as well, yet no GIF may appear once the third and fourth axes are
    // given.
    EXPECT_FALSE(s.user_exists("chart/a4.gif"));
    EXPECT_EQ(lines_with(s.user_file("chart/a4.html"), "name=axisorder"),
              std::vector<std::string>{"document.writeln('<param name=axisorder value=\"4,1,3,2\">');"});
}

TEST_P(ImageCharts, EngineFailuresAreReported) {
    // Stand-ins for the Java runtime: one that fails, one that leaves no log.
    vexotest::TempHome tools("", false);
    // The script ends with the status of echo, which is 0, so the failure can only be recognised
    // from the printed text.
    tools.write("oom", "#!/bin/sh\necho 'java.lang.OutOfMemoryError: heap'\n");
    // The pattern is relative: it removes the logs of whatever directory the script is started in.
    tools.write("nolog", "#!/bin/sh\nrm -f ./*.log\n");
    // Without the execute bit the scripts could not be started as programs, and the cases would
    // test a different failure.
    chmod(tools.file("oom").c_str(), 0755);
    chmod(tools.file("nolog").c_str(), 0755);
    // config and error are strings rather than literals because the tool paths are known only at
    // run time. The bad size case adds no configuration.
    struct Case {
        const char* what;
        std::string config, size, error;
    } cases[] = {
        {"bad size", "", "abc,1", "Error: VEXO-0796: error: bad chart size abc by 1\n"},
        {"runtime failure", "JAVAPATH=" + tools.file("oom") + "\n", "300,200",
         "Error: VEXO-0796: java.lang.OutOfMemoryError: heap\n"},
        {"no log", "JAVAPATH=" + tools.file("nolog") + "\n", "300,200",
         "Error: VEXO-0880: Please choose at least one axis.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new session for each case applies that case's configuration and keeps one case's f1
        // files away from the next.
        ChartSession s(GetParam(), kRows, c.config);
        ASSERT_TRUE(s.ready());
        std::string reply = s.block("chart2d-start",
                                    {"repfile=f1", "gen_image", "appletsize=" + c.size,
                                     "startqry=select region, sum(qty) from %T group by region", "axis1=region",
                                     "axis2=Quantity;qty"},
                                    "chart-end");
        // The page is announced before the engine runs; its failure follows.
        ASSERT_NE(reply.find('\n'), std::string::npos) << reply;
        // Everything after the first line feed must be the message and nothing else. The assertion
        // before it matters: with no line feed, npos + 1 wraps to 0 and the whole reply would be
        // compared.
        EXPECT_EQ(reply.substr(reply.find('\n') + 1), c.error);
        EXPECT_FALSE(s.user_exists("chart/f1.gif"));
    }
}

INSTANTIATE_TEST_SUITE_P(Db, ImageCharts, testing::Values(Db::sqlite, Db::postgres), db_name);

}  // namespace
}  // namespace charttest
