// The chart engine's command-line head that the chart-image readers write:
// template folder and chart name, image base path, header, parameter file
// and axis text, each outside text one escaped shell word.
#include <gtest/gtest.h>

#include "core/run_context.h"
#include "definitions/image_command.h"
#include "definitions/keyword_table.h"
#include "definitions/reader_frame.h"

namespace {

struct ImageHead : ::testing::Test {
    RunContext ctx;
    void SetUp() override {
        ctx.home = "/h";
        ctx.dochome = "/d";
        ctx.user = "scott";
        ctx.output_name = "out";
        ctx.javapath = "/j/java";
        ctx.java_cp_option = "classpath";
        ctx.classpath = "/j/lib";
    }
    std::string head(Reader reader, std::initializer_list<const char*> lines, int part = 0) {
        init_command(&ctx);
        ctx.gen_image = 1;
        ReaderState s;
        s.ctx = &ctx;
        s.reader = reader;
        s.part = part;
        for (const char* line : lines) EXPECT_EQ(apply_reader_line(s, line), LineStep::stored) << line;
        return image_command_head(s);
    }
};

TEST_F(ImageHead, WholeHeadOfATwoDimensionalChart) {
    EXPECT_EQ(head(Reader::carimg, {"pcht2d-start", "format=#,##0"}),
              "/j/java -classpath \"/j/lib\" vexorbl.Chart2DLib.Chart2DEng  \"/h/morvelta/chartemplate\" "
              "\"default2D\" \"/h/morvelta/user/scott/chart/out\" \"#+#+#+#+#,##0#+#+\" \"--\"  \";12,0,-,-,-\" ");
}

TEST_F(ImageHead, Pieces) {
    struct Case {
        Reader reader;
        std::vector<const char*> lines;
        const char* piece;
    };
    const Case cases[] = {
        // Three axes and the three-dimensional engine.
        {Reader::img, {"chart-start", "format=0", "axis3=z"}, "vexorbl.ChartLib.ChartEngine  "},
        {Reader::img, {"chart-start", "format=0", "axis3=z"}, " \";13,0,-,-,-\" "},
        // Chart names from the chart type (first matching prefix), else the default.
        {Reader::img, {"chart-start", "format=0", "charttype=pie chart"}, "\"/h/morvelta/chartemplate\" \"pie3D\" "},
        {Reader::carimg, {"pcht2d-start", "format=0", "charttype=map"}, "\"map2D\" "},
        {Reader::img, {"chart-start", "format=0", "charttype=map"}, "\"default3D\" "},
        // Templates: the installation's, or the user's chart folder; cut at the first ".".
        {Reader::img, {"chart-start", "format=0", "chartemplate=mine.tpl"}, "\"/h/morvelta/chartemplate\" \"mine\" "},
        {Reader::carimg, {"pcht-start", "format=0", "chartemplate=user/mine.tpl"},
         "\"/h/morvelta/user/scott/chart\" \"mine\" "},
        // Parameter file under the document root, none for "none".
        {Reader::img, {"chart-start", "format=0", "pmfile=p.txt"}, "\"--\" \"/d/morvelta/chartemplate/p.txt\" \";1"},
        {Reader::img, {"chart-start", "format=0", "pmfile=none"}, "\"--\"  \";1"},
        // The title leads the header only with hinside=1; it is one escaped word.
        {Reader::img, {"chart-start", "format=0", "reptitle=Sales \"$(id)`x`\\", "hinside=1"},
         "\"Sales \\\"\\$(id)\\`x\\`\\\\#+#+#+#+0#+#+\" "},
        {Reader::img, {"chart-start", "format=0", "reptitle=Sales"}, "\"#+#+#+#+0#+#+\" "},
    };
    for (const Case& c : cases) {
        init_command(&ctx);
        ReaderState s;
        s.ctx = &ctx;
        s.reader = c.reader;
        ctx.gen_image = 1;
        for (const char* line : c.lines) ASSERT_EQ(apply_reader_line(s, line), LineStep::stored) << line;
        std::string h = image_command_head(s);
        EXPECT_NE(h.find(c.piece), std::string::npos) << c.lines.back() << "\n" << h;
    }
}

TEST_F(ImageHead, ImageBasePaths) {
    ctx.tmp_output = 0;
    EXPECT_EQ(reader_image_base_path(&ctx, 3), "/h/morvelta/user/scott/chart/out");
    ctx.in_frame = 1;
    EXPECT_EQ(reader_image_base_path(&ctx, 3), "/h/morvelta/user/scott/html/out__3");
    ctx.tmp_output = 1;
    EXPECT_EQ(reader_image_base_path(&ctx, 3), "/h/morvelta/tmp/out__3");
    ctx.in_frame = 0;
    EXPECT_EQ(reader_image_base_path(&ctx, 3), "/h/morvelta/tmp/out");
}

}  // namespace
