// A small report written through the writers the way a runner does: the
// table start, a header row, styled and conditional cells, the CSV copy and
// an alert, from rows handed in directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/escape.h"
#include "core/run_context.h"
#include "render/cell_styles.h"
#include "render/conditional_format.h"
#include "render/csv_writer.h"
#include "render/html_writer.h"
#include "render/number_format.h"
#include "render_fixture.h"

namespace {

namespace fs = std::filesystem;

// Takes three employee rows from settings to finished files: page, CSV copy and alert. The
// context's setting strings are first parsed into styles, number formats and conditions, which the
// row loop then applies to each salary. The loop sends each row to the page as escaped, formatted
// cells and to the CSV file as raw text. The alert step runs last because it reports the matches
// that the condition checks collected in the condition array during the loop. Both files are
// closed before they are read back.
TEST(ReportPage, RowsThroughTheWriters) {
    ScratchDir dir;
    RunContext ctx;
    ctx.home = ctx.dochome = dir.path();
    ctx.user = "ann";
    ctx.output_name = "staff";
    ctx.cgipath = "/cgi-bin";
    ctx.out_type = 1;
    ctx.mail_server = "mailhost";  // no mail program in this home: the hand-off fails quietly
    ctx.widthadjust = 0;
    ctx.tdfmt = "null;|||3";
    ctx.numfmt = "2;2;1;1";
    // The bound is inclusive: 3000 and 5000 turn red and reach the alert, 800 does neither. The
    // operator becomes "ge" in the alert's file name.
    ctx.bgcond = "null;>= 3000 bg=red al=boss@x.com";
    ctx.column_labels = {"ENAME", "SAL"};
    const std::string html = dir.path() + "/morvelta/user/ann/html";
    fs::create_directories(html);

    std::vector<extra_format> styles(kExtraFormatCount);
    init_extra_format(&ctx, styles.data(), "", kExtraFormatCount);
    int count = 0;
    get_extra_format_args(2, &ctx, ctx.tdfmt, styles.data(), &count);
    column_format formats[kColumnFormatCapacity];
    int format_count = 0;
    ASSERT_EQ(get_number_format(&ctx, ctx.numfmt, formats, &format_count), 0);
    std::vector<cond_format> conds(kCondFormatCount);
    ASSERT_EQ(get_conditional_format_info(&ctx, conds.data(), 2, nullptr), 0);
    ASSERT_EQ(open_csvfile(&ctx), 0);

    auto page = OutputStream::open(html + "/staff.html", "w", 4096);
    ASSERT_TRUE(page);
    html_table_width(&ctx, page.get(), 1, 0);
    write_html_nl(page.get(), "");
    const std::vector<std::string> labels = {"ENAME", "SAL"};
    for (int c = 0; c < 2; ++c) html_bold_col(page.get(), labels[c], "", "", 1, &ctx, c);
    // The writers open a row but do not end it, so the caller writes the closing tag after the
    // last cell.
    page->write("</TR>\n");
    csv_header(&ctx, labels, 2);

    const std::vector<std::vector<std::string>> rows = {
        {"SMITH", "800"}, {"<b>KING</b>", "5000"}, {"O'HARA, J", "3000"}};
    for (size_t r = 0; r < rows.size(); ++r) {
        write_html_nl(page.get(), r % 2 ? "#EEEEEE" : "");
        // The cell writer takes ready HTML, so the caller escapes the name first; the CSV row
        // below gets the same name unescaped.
        html_col(page.get(), html_escape_text(rows[r][0]), "", "", 2, &ctx, 0);
        std::string value = rows[r][1], bg, font, shown;
        // The condition is tested on the raw value, before formatting turns 5000 into "$5,000.00",
        // which is not a plain number to compare with 3000.
        get_bg_font(&conds[1], 2, value, bg, font, &ctx, 1);
        csv_format(&ctx, 1, value, format_count, formats, shown);
        html_condition_col(page.get(), html_escape_text(shown), "", "", bg, font, 3, &ctx, 1);
        page->write("</TR>\n");
        // Only the field with a comma in it, "O'HARA, J", comes out quoted.
        write_csv_row(&ctx, rows[r], 2);
    }
    page->write("</TABLE>\n");
    ASSERT_EQ(page->close(), 0);
    ASSERT_EQ(close_csvfile(&ctx), 0);
    alert_user(&ctx, conds.data(), 2);

    EXPECT_EQ(read_file(html + "/staff.html"),
              "<TABLE CELLSPACING=0 CELLPADDING=1 BORDER>"
              "<TR>\n<TH ALIGN=CENTER>ENAME</TH><TH ALIGN=CENTER>SAL</TH></TR>\n"
              "<TR>\n<TD ALIGN=LEFT>SMITH</TD><TD ALIGN=RIGHT>$800.00</TD></TR>\n"  // no condition: the style
              "<TR BGCOLOR=#EEEEEE>\n<TD ALIGN=LEFT>&lt;b&gt;KING&lt;/b&gt;</TD>"
              "<TD ALIGN=RIGHT BGCOLOR=red> $5,000.00</TD></TR>\n"
              "<TR>\n<TD ALIGN=LEFT>O&#39;HARA, J</TD><TD ALIGN=RIGHT BGCOLOR=red> $3,000.00</TD></TR>\n"
              "</TABLE>\n");
    EXPECT_EQ(read_file(html + "/staff.csv"),
              "ENAME,SAL\nSMITH,800\n<b>KING</b>,5000\n\"O'HARA, J\",3000\n");
    std::string alert = read_file(html + "/staff__alert_SAL_ge_3000.html");
    EXPECT_EQ(alert.substr(0, 31), "<HTML>\n<CENTER>\n<TABLE BORDER>\n");
    EXPECT_NE(alert.find("> 5000</A>"), std::string::npos);
    EXPECT_NE(alert.find("> 3000</A>"), std::string::npos);
    EXPECT_EQ(alert.substr(alert.size() - 27), "</TABLE>\n</CENTER>\n</HTML>\n");
    EXPECT_EQ(conds[1].alert_tags.size(), 0u);  // mailed and forgotten
}

}  // namespace
