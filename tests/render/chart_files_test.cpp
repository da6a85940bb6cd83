// The files of cube, chart and drill-chart runs that the runners share:
// dimension names, the callback file and parameter, sub-chart values, and
// the hierarchy files with the tree builder.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "render/chart_store.h"
#include "render/cube_files.h"
#include "render/cube_hierarchy.h"
#include "render/hie_builder.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

// A failed build is reported but the text still comes back, since EXPECT_EQ does not leave the
// function.
std::string tree_of(const std::string& hdt, const std::string& top = "All Geo", char sep = '@') {
    std::istringstream in(hdt);
    Capture out;
    EXPECT_EQ(genHieFile(in, out.get(), top, 0, sep), 0);
    return out.text();
}

// The tree is written one level per block. A node below the first level is named by its path read
// upwards, so LA under CA under USA is "LA:CA:USA". When such a node heads its own line, the
// separator and its bare name follow, as in "CA:USA@CA", and then its children. Leaves get a line
// with no children.
TEST(HierarchyBuilder, TreeLevelByLevel) {
    EXPECT_EQ(tree_of("USA;CA;LA\nUSA;CA;SF\nUSA;NY;NYC\n"),
              "\n"
              "\"All Geo\" \"USA\" \n\n"
              "\"USA\" \"CA:USA\" \"NY:USA\" \n\n"
              "\"CA:USA@CA\" \"LA:CA:USA\" \"SF:CA:USA\" \n"
              "\"NY:USA@NY\" \"NYC:NY:USA\" \n\n"
              "\"LA:CA:USA@LA\" \n\"SF:CA:USA@SF\" \n\"NYC:NY:USA@NYC\" \n\n");
}

// The paths need not be sorted: in a;x, b;y, a;z, b;y the third line puts z beside x under the
// first a, and the fourth adds nothing. After the first line "a;b" there are two levels, so
// "c;d;e" loses its e, while a lone "c" keeps its node and stops the reading before "d;e".
TEST(HierarchyBuilder, EdgeCases) {
    struct Case {
        const char* what;
        std::string hdt;
        std::string tree;
    } cases[] = {
        {"one path", "x;y;z\n",
         "\n\"T\" \"x\" \n\n\"x\" \"y:x\" \n\n\"y:x#y\" \"z:y:x\" \n\n\"z:y:x#z\" \n\n"},
        {"a name under two parents gives two nodes", "USA;CA;X\nUSA;NY;X\n",
         "\n\"T\" \"USA\" \n\n\"USA\" \"CA:USA\" \"NY:USA\" \n\n\"CA:USA#CA\" \"X:CA:USA\" \n\"NY:USA#NY\" \"X:NY:USA\" \n\n"
         "\"X:CA:USA#X\" \n\"X:NY:USA#X\" \n\n"},
        {"a repeated line gives one node", "a;b\na;b\na;c\n",
         "\n\"T\" \"a\" \n\n\"a\" \"b:a\" \"c:a\" \n\n\"b:a#b\" \n\"c:a#c\" \n\n"},
        {"a member met again after others keeps its node", "a;x\nb;y\na;z\nb;y\n",
         "\n\"T\" \"a\" \"b\" \n\n\"a\" \"x:a\" \"z:a\" \n\"b\" \"y:b\" \n\n\"x:a#x\" \n\"z:a#z\" \n\"y:b#y\" \n\n"},
        {"a short line ends the build", "a;b\nc\nd;e\n",
         "\n\"T\" \"a\" \"c\" \n\n\"a\" \"b:a\" \n\"c\" \n\n\"b:a#b\" \n\n"},
        {"fields past the levels are ignored", "a;b\nc;d;e\n",
         "\n\"T\" \"a\" \"c\" \n\n\"a\" \"b:a\" \n\"c\" \"d:c\" \n\n\"b:a#b\" \n\"d:c#d\" \n\n"},
        {"carriage returns end fields", "a;b\r\nc;d\r\n",
         "\n\"T\" \"a\" \"c\" \n\n\"a\" \"b:a\" \n\"c\" \"d:c\" \n\n\"b:a#b\" \n\"d:c#d\" \n\n"},
        {"no input: the root alone", "", "\n\"T\" \n\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tree_of(c.hdt, "T", '#'), c.tree) << c.what;
    // A line over 5119 characters is read in pieces: its first piece ends
    // without a line end, so its last field is short and the build stops
    // there, keeping the nodes of its leading fields.
    EXPECT_EQ(tree_of("a;b\nx;" + std::string(6000, 'n') + "\nc;d\n", "T", '#'),
              "\n\"T\" \"a\" \"x\" \n\n\"a\" \"b:a\" \n\"x\" \n\n\"b:a#b\" \n\n");
}

// A cube folder with one dimension record.
struct CubeFolder {
    ScratchDir dir;
    RunContext ctx;
    CubeDimension dim;
    // The '@' matches the default separator of tree_of, so a tree written to a .hie file can be
    // compared with that helper's text.
    CubeFolder(const std::string& name, int columns) {
        ctx.cube_data_separator = '@';
        dim.name = name;
        dim.columns = columns;
    }
    std::string path(const std::string& file) const { return dir.path() + "/" + file; }
    // The stream is left open in dim.file, so the builder under test starts with a file that the
    // test has neither flushed nor closed.
    void write_lines(const std::string& file, const std::string& text) {
        dim.file_path = path(file);
        dim.file = OutputStream::open(dim.file_path, "w");
        dim.file->write(text);
    }
};

// Four rows give three paths, because " USA;CA;SF " equals "USA;CA;SF" once its outer blanks are
// gone. The .hdt file holds them sorted, and the .hie file puts a header with the dimension name
// before the tree. No top name is set, so the root becomes "All Geo", made from the name.
TEST(CubeHierarchy, TreeFromTheRowsLevelPaths) {
    CubeFolder f("Geo", 3);
    f.write_lines("Geo.1", "USA;NY;NYC\n USA;CA;SF \nUSA;CA;LA\nUSA;CA;SF\n");
    f.dim.given = CubeDimension::Given::tree;
    ASSERT_EQ(build_dim_hierarchy(&f.ctx, f.dim, f.dir.path(), 4), 0) << f.ctx.error_text;
    EXPECT_EQ(read_file(f.path("Geo.hdt")), "USA;CA;LA\nUSA;CA;SF\nUSA;NY;NYC\n");
    EXPECT_EQ(read_file(f.path("Geo.hie")), "\"Geo\" @\n\n" + tree_of("USA;CA;LA\nUSA;CA;SF\nUSA;NY;NYC\n", "All Geo"));
    // The limit is on level columns, so a single row of four fields is already refused.
    CubeFolder wide("W", 4);
    wide.write_lines("W.1", "a;b;c;d\n");
    EXPECT_EQ(build_dim_hierarchy(&wide.ctx, wide.dim, wide.dir.path(), 1), -1);
    EXPECT_EQ(wide.ctx.error_text, "Error: VEXO-0601: A dimension hierarchy can't have more than 3 columns\n");
}

// Byte order compares bytes as unsigned: the name starting with 0xC3 comes after "West", and "Eas"
// comes before the longer "East". The second "East" is dropped, and the top name "World" takes the
// place of "All region".
TEST(CubeHierarchy, FlatFileSortedInByteOrder) {
    CubeFolder f("region", 1);
    f.dim.top = "World";
    f.write_lines("region.hdt", "West\nEast\n\xc3\x89st\nEast\nEas\n");
    ASSERT_EQ(build_hie_file(&f.ctx, f.dim, f.dir.path(), 5), 0) << f.ctx.error_text;
    EXPECT_EQ(read_file(f.path("region.hie")),
              "\"region\" @\n\"World\" \"Eas\" \"East\" \"West\" \"\xc3\x89st\" \n"
              "\"Eas\"\n\"East\"\n\"West\"\n\"\xc3\x89st\"\n");
    // A large dimension gives the same order.
    CubeFolder big("n", 1);
    std::string lines, expected = "\"n\" @\n\"All n\" ";
    std::vector<std::string> values;
    // The values go in from high to low and twice each, hence the 24000 rows passed below. The
    // order wanted is that of texts, not numbers: "10" comes before "2".
    for (int i = 12000; i > 0; --i) values.push_back(std::to_string(i));
    for (const auto& v : values) lines += v + "\n" + v + "\n";
    std::sort(values.begin(), values.end());
    for (const auto& v : values) expected += "\"" + v + "\" ";
    expected += "\n";
    for (const auto& v : values) expected += "\"" + v + "\"\n";
    big.write_lines("n.hdt", lines);
    ASSERT_EQ(build_hie_file(&big.ctx, big.dim, big.dir.path(), 24000), 0);
    EXPECT_EQ(read_file(big.path("n.hie")), expected);
}

// The hier text has one item per dimension, split at ';', and the closing ';' adds no fourth item.
// A select leaves an open rows file, geo.1, for a later tree build; "null" gives nothing; a
// literal is written to its .hie at once, with '~' between lines and '|' between members.
TEST(CubeHierarchy, GivenHierarchies) {
    ScratchDir dir;
    RunContext ctx;
    std::vector<CubeDimension> dims(3);
    dims[0].name = "geo";
    dims[1].name = "time";
    dims[2].name = "product";
    ctx.hier = "select a, b from t;null;East|West~North|South;";
    ASSERT_EQ(get_dimension_hierarchy(&ctx, dims, dir.path()), 0) << ctx.error_text;
    EXPECT_EQ(dims[0].given, CubeDimension::Given::tree);
    EXPECT_TRUE(dims[0].file != nullptr);
    EXPECT_EQ(dims[0].file_path, dir.path() + "/geo.1");
    EXPECT_EQ(dims[1].given, CubeDimension::Given::none);
    EXPECT_EQ(dims[2].given, CubeDimension::Given::literal);
    EXPECT_EQ(read_file(dir.path() + "/product.hie"), "\"product\" @\n\n\"East\" \"West\" \n\"North\" \"South\" \n");
    dims[0].file.reset();

    std::vector<CubeDimension> one(1);
    one[0].name = "geo";
    // Two items for one dimension are refused as a whole, and the message gives both counts.
    ctx.hier = "@prepared.hie;x";
    EXPECT_EQ(get_dimension_hierarchy(&ctx, one, dir.path()), -1);
    EXPECT_EQ(ctx.error_text, "Error: Dimension column error hier=(2), dim=(1) mismatched");
    ctx.hier = "@prepared.hie";
    // An item starting with '@' names a hierarchy that exists already, so no geo.hie may appear in
    // the folder.
    ASSERT_EQ(get_dimension_hierarchy(&ctx, one, dir.path()), 0);
    EXPECT_EQ(one[0].given, CubeDimension::Given::prepared);
    EXPECT_FALSE(fs::exists(dir.path() + "/geo.hie"));
}

// Of a call, the first argument counts, so "to_char(d, 'YYYY')" gives d. A prefix up to the dot
// goes, and blanks and slashes inside the name become '_': "a.b\c" gives "b_c".
TEST(CubeFiles, DimensionNames) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"SUM(T.AMOUNT)", "AMOUNT"},       {"Sales Region/East", "Sales_Region_East"},
                 {"  to_char(d, 'YYYY') ", "d"},    {"a.b\\c", "b_c"},
                 {"plain", "plain"},                {"f(x) ", "x"}};
    for (const Case& c : cases) EXPECT_EQ(build_dim_name(c.in), c.out) << c.in;
}

TEST(CubeFiles, CallbackFileAndParameter) {
    ScratchDir dir;
    RunContext ctx;
    ctx.home = dir.path();
    ctx.user = "ann";
    ctx.command_code = 15;
    ctx.encoded_login = "C00K1E";
    ctx.cgipath = "/cgi";
    ctx.axis1 = "T.region;x";
    ctx.dimsql = "select region from r|~sales2|~other";
    std::array<std::string, 8> items;
    const std::string base = dir.path() + "/c1";
    // The name is cleaned on the way: "T.region;x" ends up as region, both in the file and in
    // ctx.axis1. All of dimsql is split at '|' even for one dimension, so items[1] holds sales2
    // without its '~'.
    ASSERT_EQ(build_dim_sql_matfile(&ctx, items, base, {ctx.axis1}, 1), 0) << ctx.error_text;
    EXPECT_EQ(read_file(base + ".mat"), "EN_UID=C00K1E\nregion;select region from r\n");
    EXPECT_EQ(ctx.axis1, "region");
    EXPECT_EQ(items[1], "sales2");

    ctx.command_code = 27;
    // A select goes into the file as it stands, while a '~' item becomes a report path under the
    // user, so "~sales2" gives ann/rpt/sales2.
    ASSERT_EQ(build_dim_sql_matfile(&ctx, items, base, {"geo", "prod", "time"}, 3), 0);
    EXPECT_EQ(read_file(base + ".mat"),
              "EN_UID=C00K1E\ngeo;select region from r\nprod;ann/rpt/sales2\ntime;ann/rpt/other\n");

    Capture script, plain;
    // In script mode the value is joined in the browser with the result of setCgiCallBack_613().
    // Backslashes of the path become slashes, which also keeps them from acting as escapes in the
    // script string.
    write_cgicallback_info(&ctx, script.get(), "C:\\docs\\c1");
    EXPECT_EQ(script.text(),
              "document.writeln('<param name=cgicallback value=\"' + setCgiCallBack_613() + '/cgi/dacross_orcl, "
              "C:/docs/c1.mat, b\"' + '>');\n");
    ctx.rpt_compatibility = 4;
    write_cgicallback_info(&ctx, plain.get(), "/d/c1");
    EXPECT_EQ(plain.text(), "<param name=cgicallback value=\"/cgi/dacross_orcl, /d/c1.mat, b\">\n");
}

TEST(CubeFiles, SubChartValuesTakeEverySubChartsCells) {
    ScratchDir dir;
    RunContext ctx;
    ctx.home = ctx.dochome = dir.path();
    ctx.user = "ann";
    ctx.output_name = "k1";
    ctx.rpt_compatibility = 4;
    fs::create_directories(dir.path() + "/morvelta/user/ann/chart");
    std::ofstream(chart_values_path(&ctx)) << "1;2;3;4;5;NULL";
    Capture page;
    // Cells are dealt out in turn: with two sub-charts the first takes cells 1, 3 and 5 and the
    // second takes 2, 4 and 6, where NULL passes through as text. The values file is gone
    // afterwards, so a second call finds nothing and writes nothing.
    fillChartSubvalue(&ctx, page.get(), 2);
    EXPECT_EQ(page.text(), "<param name=subvalues1 value=\"1;3;5\">\n<param name=subvalues2 value=\"2;4;NULL\">\n");
    EXPECT_FALSE(fs::exists(chart_values_path(&ctx)));
    Capture none;
    fillChartSubvalue(&ctx, none.get(), 2);
    EXPECT_EQ(none.text(), "");
}

}  // namespace
