// The form runtime's readers of settings texts, the buttons, the template
// attributes and the .sp reader, each with a table of cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/param_forms.h"
#include "definitions/reader_services.h"

namespace {

namespace fs = std::filesystem;

// Binary mode leaves line ends as they were written, so comparisons are byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ButtonCase {
    // Entries are parted by ';' and their fields by '|'. In the cases the first field is the
    // caption, a 1 in the second asks for an image and the third is the image's path.
    std::string settings;
    // Empty entries and a bare "null" are not counted, so ";null;|null" gives 0. "null|0||0" does
    // count, and it leaves the reset button out instead of giving the default one.
    int count;
    std::string submit;  // what set_submit_button writes (cell flag 0)
    std::string reset;   // what set_reset_button writes
};

TEST(FormRuntime, ButtonSettingsAndButtons) {
    const std::vector<ButtonCase> cases = {
        {"Run|0||1;Clear|1|/img/clear.gif|1", 2, "<INPUT TYPE=\"submit\" value=\"Run\">\n",
         "<a href=\"javascript:reset_form();\"><img src=\"/img/clear.gif\" border=0 alt=\"reset\"></a>\n"},
        {"Run;null|0||0", 2, "<INPUT TYPE=\"submit\" value=\"Run\">\n", ""},
        {"Run", 1, "<INPUT TYPE=\"submit\" value=\"Run\">\n", "<INPUT TYPE=\"reset\" value=\"Clear Form\">\n"},
        {"null", 0, "<INPUT TYPE=\"submit\" value=\"Submit\">\n", "<INPUT TYPE=\"reset\" value=\"Clear Form\">\n"},
        {";null;|null", 0, "<INPUT TYPE=\"submit\" value=\"Submit\">\n", "<INPUT TYPE=\"reset\" value=\"Clear Form\">\n"},
        {"|1|/go.gif;Again", 2, "<INPUT TYPE=\"image\" name=\"submit\" src=\"/go.gif\" border=0>\n",
         "<INPUT TYPE=\"reset\" value=\"Again\">\n"},
        {"a\"b<c>|0;|1||1", 2, "<INPUT TYPE=\"submit\" value=\"a&quot;b&lt;c&gt;\">\n",
         "<INPUT TYPE=\"reset\" value=\"Clear Form\">\n"},
    };
    // One context serves all cases and only its submit text changes, so buttons left over from the
    // case before would show up as a mismatch.
    RunContext ctx;
    for (const auto& c : cases) {
        ctx.submit = c.settings;
        FormButtons b = read_form_buttons(&ctx);
        EXPECT_EQ(b.count, c.count) << c.settings;
        std::string path = fs::temp_directory_path() / ("buttons_" + std::to_string(getpid()));
        {
            auto out = OutputStream::open(path, "w");
            set_submit_button(&ctx, out.get(), b.submit(), 0);
            // The bar marks where the submit button ends, so text written by the wrong one of the
            // two functions cannot pass unnoticed.
            out->write("|");
            set_reset_button(&ctx, out.get(), b.reset(), 0);
            // Closing before the read below makes sure buffered output has reached the file.
            out->close();
        }
        EXPECT_EQ(read_file(path), c.submit + "|" + c.reset) << c.settings;
        fs::remove(path);
    }
}

TEST(FormRuntime, GroupEntriesAndLookups) {
    std::vector<FormControlUi> records;
    int count = 0;
    // The fields are name, kind, size, width, height, one that is not checked here, and label
    // position. "&YEAR|0|3|120|20|x|1" thus gives kind 0, size 3, width 120, height 20 and
    // position 1. The entry "null" still takes a place in the list, so later records keep their
    // index.
    get_html_ui_args(4, "T1&REGION|1|||||2;&YEAR|0|3|120|20|x|1;null;&X|9|||||3;&Y|3", records, &count);
    // The loop below reads the records by index, so a wrong count has to end the test here.
    ASSERT_EQ(count, 5);
    struct Expect {
        std::string name;
        int kind, position;
        std::string size, width, height;
    };
    // An entry "null" has kind -1 and no name, the kind 9 is turned into 255, and fields missing
    // at the end, as in "&Y|3", stay empty or 0.
    const std::vector<Expect> expected = {{"T1&REGION", 1, 2, "", "", ""}, {"&YEAR", 0, 1, "3", "120", "20"},
                                          {"", -1, 0, "", "", ""},         {"&X", 255, 3, "", "", ""},
                                          {"&Y", 3, 0, "", "", ""}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].name, expected[i].name) << i;
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].label_position, expected[i].position) << i;
        EXPECT_EQ(records[i].size, expected[i].size) << i;
        EXPECT_EQ(records[i].width, expected[i].width) << i;
        EXPECT_EQ(records[i].height, expected[i].height) << i;
    }
    // The order matters: "&REG" is expected at 1, not at its own place 2, because a name also
    // matches the start of a longer one and the first hit wins.
    const std::vector<std::string> descriptors = {"&YEAR;Year", "&REGION;Region;VARCHAR2;sales.region", "&REG;R"};
    // Here count limits how many descriptors are searched: "&REGION" stands at 1 and is not found
    // with a count of 1. Text before the '&', as in "T1&REGION", is ignored.
    struct Lookup {
        const char* name;
        int count, at;
    };
    for (const Lookup& l : std::vector<Lookup>{{"T1&REGION", 3, 1}, {"&REG", 3, 1}, {"&REGION", 1, -1},
                                               {"&NONE", 3, -1}, {"&YEAR", 99, 0}, {nullptr, 3, -1}})
        EXPECT_EQ(get_param_pos(descriptors, l.name, l.count), l.at) << (l.name ? l.name : "null");
    // The records are matched by the start of the name too, so "&YE" finds "&YEAR" at 1.
    EXPECT_EQ(get_param_ui(records, "&YE", count), 1);
    EXPECT_EQ(get_param_ui(records, "&REGION", count), -1);  // the record's name carries a prefix
}

TEST(FormRuntime, LayoutText) {
    struct Case {
        std::string layout;
        int kind, border, date, described;
        std::string title, description, template_name;
    };
    // The fields are kind, template, border, date, title, description flag and description.
    // Missing date and description flags count as 1, as "2|page.html" shows, while a field that is
    // present but not a number, such as "x", counts as 0.
    const std::vector<Case> cases = {
        {"1||1|0|Sales|1|Figures by region", 1, 1, 0, 1, "Sales", "Figures by region", ""},
        {"2|page.html", 2, 0, 1, 1, "", "", "page.html"},
        {"", 0, 0, 1, 1, "", "", ""},
        {"x||0|x||0", 0, 0, 0, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        ParamFormRuntime form;
        // Starting from 1 shows that the call overwrites the kind: the empty layout must bring it
        // down to 0.
        form.layout_kind = 1;
        form.layout = c.layout;
        ASSERT_EQ(get_html_runtime_args(&form, nullptr), 0);
        EXPECT_EQ(form.layout_kind, c.kind) << c.layout;
        EXPECT_EQ(form.border_flag, c.border) << c.layout;
        EXPECT_EQ(form.date_flag, c.date) << c.layout;
        EXPECT_EQ(form.description_flag, c.described) << c.layout;
        // value_or makes an unset text and an empty one equal here, so the table does not tell
        // them apart.
        EXPECT_EQ(form.title.value_or(""), c.title) << c.layout;
        EXPECT_EQ(form.description.value_or(""), c.description) << c.layout;
        EXPECT_EQ(form.template_name.value_or(""), c.template_name) << c.layout;
    }
    // Unset texts leave the run context's own texts alone.
    RunContext ctx;
    ctx.title = "kept";
    ParamFormRuntime form;
    form.description = "new";
    reset_pinput_with_html_runtime(&ctx, &form);
    EXPECT_EQ(ctx.title, "kept");
    EXPECT_EQ(ctx.description, "new");
    EXPECT_EQ(get_html_runtime_args(nullptr, &ctx), -1);
    EXPECT_EQ(free_html_runtime(nullptr), -1);
}

TEST(TemplateAttributes, ListPtAndPaths) {
    struct ListCase {
        std::string values, attribute;
    };
    // Each value is written twice. Single quotes around a value are taken off and keep a comma
    // inside it from splitting, a doubled single quote becomes one, a double quote is doubled, and
    // a comma at the end adds no value.
    const std::vector<ListCase> lists = {
        {"North,South", "SQL=\"North\",\"North\",\"South\",\"South\""},
        {"'A','B''C'", "SQL=\"A\",\"A\",\"B'C\",\"B'C\""},
        {"'a,b',c,", "SQL=\"a,b\",\"a,b\",\"c\",\"c\""},
        {"say \"hi\"", "SQL=\"say \"\"hi\"\"\",\"say \"\"hi\"\"\""},
    };
    AsCmd as;
    init_as_cmd(&as);
    for (const auto& l : lists) EXPECT_EQ(std::string(set_AS_SQL_comma_list(&as, l.values)), l.attribute) << l.values;
    std::string many;
    for (int i = 0; i < 300; ++i) many += "v,";
    many += "end";
    std::string attribute = set_AS_SQL_comma_list(&as, many);
    EXPECT_EQ(attribute.substr(attribute.size() - 12), ",\"end\",\"end\"");
    // "SQL=" takes 4 characters, each of the 300 short values 8 for "v","v", with its comma, and
    // the last pair 11, which makes 2415.
    EXPECT_EQ(attribute.size(), 4 + 300 * 8 + 11u);  // past the 256 values a list first has room for
    EXPECT_EQ(attribute.rfind("SQL=\"v\",\"v\",", 0), 0u);

    struct PtCase {
        std::string size, width, height;
        int multiple;
        std::string pt;
    };
    // Width and height count only together with a size: the last case sets a width of 300 but no
    // size and gets the default 200 by 25. With the multiple flag a size of 1 is raised to 2.
    const std::vector<PtCase> pts = {
        {"", "", "", 0, "WIDTH=200 HEIGHT=25"},
        {"1", "", "", 1, "WIDTH=200 HEIGHT=25 SIZE=2 MULTIPLE"},
        {"1", "300", "40", 0, "WIDTH=300 HEIGHT=40 SIZE=1"},
        {"", "300", "", 0, "WIDTH=200 HEIGHT=25"},
    };
    for (const auto& p : pts) {
        FormControlUi ui;
        ui.size = p.size;
        ui.width = p.width;
        ui.height = p.height;
        EXPECT_EQ(get_AS_PT_string(&as, &ui, p.multiple), p.pt);
        // The text is returned and also left in the AsCmd, and both must agree.
        EXPECT_EQ(as.pt, p.pt);
    }
    EXPECT_EQ(get_AS_PT_string(&as, nullptr, 0), "WIDTH=200 HEIGHT=25");
    FormControlUi wide;
    wide.width = "3";
    EXPECT_EQ(get_AS_ER_string(&as, &wide), "3");
    EXPECT_EQ(get_AS_ER_string(&as, nullptr), "1");
    EXPECT_EQ(set_AS_SQL(&as, nullptr), -1);

    const std::vector<std::pair<std::string, std::string>> urls = {
        {"http://host:80/ascgi/run?x=1", "/ascgi/run?x=1"}, {"https://h/p", "/p"},
        {"http://host", "http://host"},                     {"/already/path", "/already/path"},
        {"ftp://h/p", "ftp://h/p"},                         {"https", "https"},
    };
    for (const auto& [url, path] : urls) EXPECT_EQ(removeHttpath(url), path) << url;

    // Only the first directory is removed, so "scott/rpt/sales.par" keeps "rpt/". A colon takes
    // everything before it away, and spaces at both ends go as well.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"sales.par", "sales.par"}, {"scott/rpt/sales.par", "rpt/sales.par"}, {"a\\b/c:d.par ", "d.par"},
        {"C:\\dir\\x.par", "dir\\x.par"}, {" x:y ", "y"},
    };
    for (auto [name, base] : names) EXPECT_EQ(get_base_name(name), base);
}

TEST(TemplateAttributes, ListQueryNames) {
    struct Case {
        std::string field;
        int rc;
        std::string query;
    };
    // The last part is the column and what stands before it is the table, with an owner if given.
    // A name without a dot gives -1; text that is not a plain or quoted identifier gives -2.
    const std::vector<Case> cases = {
        {"sales.region", 0, "SELECT DISTINCT region FROM sales WHERE region is NOT NULL"},
        {"scott.sales.region", 0, "SELECT DISTINCT region FROM scott.sales WHERE region is NOT NULL"},
        {"\"My Table\".\"Col\"", 0, "SELECT DISTINCT \"Col\" FROM \"My Table\" WHERE \"Col\" is NOT NULL"},
        {"region", -1, ""},
        {"sales s, users.passwd", -2, ""},
        {"sales.region--", -2, ""},
        {"(SELECT 1).x", -2, ""},
    };
    for (auto c : cases) {
        std::string query;
        EXPECT_EQ(build_sql(c.field, query), c.rc) << c.field;
        // A refused name must leave the query empty, so no half-built SELECT can be run by a
        // caller.
        EXPECT_EQ(query, c.query) << c.field;
    }
}

// The .sp reader on a document tree of its own (fixed lists need no
// database).
struct SpReader : testing::Test {
    // Makes only bob's rpt directory. The form is later read from his html directory, which
    // parse_sp has to see to itself.
    SpReader() {
        root = fs::temp_directory_path() / ("sp_" + std::to_string(getpid()));
        fs::create_directories(root + "/morvelta/user/bob/rpt");
        ctx.home = root;
        ctx.user = "bob";
        ctx.cookie_key = "0123456789ABCDEF";
    }
    ~SpReader() override { fs::remove_all(root); }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the definition is
        // complete before parse_sp opens it.
        std::ofstream(root + "/morvelta/user/bob/rpt/" + name) << text;
    }
    RunContext ctx;
    std::string root;
};

TEST_F(SpReader, ReadsKeywordsAndRefusesUnknownLines) {
    // The lists go by position: r takes the values N and S, while s has an empty list and the
    // length 7 and so becomes a text field. The blank line and the text after p-end must do no
    // harm.
    write("ok.sp", "p-start\nvsn=OrbelSQL6.3\ntrigrep=x\nptype=2\nstartcol=Region;Size\ninvar=r;s\n"
                   "poplist=N|S;\ncollen=;7\nreptitle=Sp & co\ndescription=  <d>  \nneedesc=1\nrepdate=0\n"
                   "submit=Go\nenpwd=0\n\np-end\nignored after the end\n");
    write("bad.sp", "p-start\ninvar=a\ninstruc=not a .sp line\np-end\n");
    ctx.output_name = "spform";
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_sp(&ctx, "ok.sp", "bob/pw", 0), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "\nhtmlfile=vexorbl/morvelta/user/bob/html/spform.html\n") << printed;
    EXPECT_EQ(ctx.ptype, 2);
    std::string page = read_file(root + "/morvelta/user/bob/html/spform.html");
    // The description lost its outer spaces and had its angle brackets escaped, and enpwd=0 made
    // the form ask for a password.
    for (const std::string& part :
         {std::string("<SELECT NAME=\"r\"><OPTION SELECTED VALUE=\"N\">N\n<OPTION VALUE=\"S\">S\n</SELECT>"),
          std::string("<INPUT TYPE=\"text\" NAME=\"s\" SIZE=7>"), std::string("Sp & co"),
          std::string("&lt;d&gt;</font>"), std::string("NAME=\"passwd\"></TD></TR>"),
          std::string("value=\"Go\"")})
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    EXPECT_EQ(page.find("Report Date"), std::string::npos);

    ctx.output_name = "badform";
    // An unknown keyword refuses the whole definition: the message quotes the line as it stands,
    // and no form is written.
    EXPECT_EQ(parse_sp(&ctx, "bad.sp", "bob/pw", 0), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0283: Internal error, Unknown Command: instruc=not a .sp line\n");
    EXPECT_FALSE(fs::exists(root + "/morvelta/user/bob/html/badform.html"));

    EXPECT_EQ(parse_sp(&ctx, "none.sp", "bob/pw", 0), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0265: none.sp Not Found\n");
    EXPECT_EQ(parse_sp(&ctx, "../x.sp", "bob/pw", 0), -1);

    // Without an output name the form is not written; the reader still ends well.
    ctx.output_name.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse_sp(&ctx, "ok.sp", "bob/pw", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: VEXO-0291: Internal error: repfile is not send to server\n");
}

}  // namespace
