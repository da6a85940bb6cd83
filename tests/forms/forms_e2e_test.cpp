// Parameter forms through the real report server, on SQLite and on the
// PostgreSQL test cluster: stored-procedure forms, report-parameter forms of
// every UI type and layout, application-server templates, escaping, refused
// identifiers and marker texts, and the record limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cookie_cipher.h"
#include "forms/forms_support.h"

namespace formtest {
namespace {

using listtest::announced;
using listtest::count;

// Builds the cookie text that a page should carry. Comparing it with the page works because the
// same key and text give the same cookie.
std::string cookie(const std::string& text) {
    CookieContext cc;
    cookie_set_key(&cc, "0123456789ABCDEF");
    std::string out;
    cookie_create(&cc, text, out);
    return out;
}

// Joins the first field of each row, each followed by the control character 0x1f, so that "ab","c"
// and "a","bc" stay different. A row without fields counts as an empty value.
std::string column(const listtest::Rows& rows) {
    std::string all;
    for (const auto& r : rows) all += (r.empty() ? std::string() : r[0]) + "\x1f";
    return all;
}

// Gives a plain list the same shape as column(), so options read from a page can be compared with
// rows read from the database. One empty value gives a lone separator and an empty list gives
// nothing.
std::string joined(const std::vector<std::string>& values) {
    std::string all;
    for (const auto& v : values) all += v + "\x1f";
    return all;
}

class Forms : public testing::TestWithParam<Db> {};
// Runs each TEST_P of this suite once on SQLite and once on PostgreSQL. The plain TEST cases
// further down use SQLite alone.
INSTANTIATE_TEST_SUITE_P(Databases, Forms, testing::Values(Db::sqlite, Db::postgres), listtest::db_name);

// ------------------------------------------------------ stored procedures

TEST_P(Forms, StoredProcedureFormWithCarriedLoginFixedAndQueryLists) {
    ListDb db(GetParam());
    // ORDER BY id fixes the order, since the same query is run again below and compared with the
    // options one by one.
    const std::string query = "SELECT label FROM " + db.table() + " WHERE label IS NOT NULL ORDER BY id";
    // Labels, variables, lists and lengths belong together by position. The four lists are fixed
    // values, "null", a query and nothing, so one form shows the kinds of field side by side; only
    // p_amount has a length.
    write_definition(db, "proc.sp",
                     "p-start\nvsn=OrbelSQL6.3\n"
                     "startcol=Region;Amount;Label;Note\n"
                     "invar=p_region;p_amount;p_label;p_note\n"
                     "poplist=North|South|West;null;" + query + ";\n"
                     "collen=;12;;\n"
                     "instruc=Fill <in> & send\n"
                     "p-end\n");
    auto server = db.session();
    std::string reply = server->block({"repfile=procform", "@proc.sp"});
    EXPECT_NE(announced(reply), "") << reply;
    std::string page = db.html("procform.html");
    EXPECT_NE(page.find("<FORM NAME=\"myform\" METHOD=\"post\" ACTION=\"/cgi-bin/vexoproc\">\n"), std::string::npos);
    // Without enpwd=0 the login is carried along: userid holds the login as a cookie, passwd just
    // holds 1, and the user is not asked again.
    EXPECT_NE(page.find("<TR><TD><INPUT TYPE=\"hidden\" NAME=\"userid\" value=\"" + cookie(db.login()) +
                        "\"></TD>\n<TD><INPUT TYPE=\"hidden\" NAME=\"passwd\" value=\"1\"></TD>\n"
                        "<TD><INPUT TYPE=\"hidden\" NAME=\"procdef\" value=\"proc.sp\"></TD>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<TD><INPUT TYPE=\"hidden\" NAME=\"loc\" value=\"" + db.user() + "\"></TD></TR>\n"),
              std::string::npos);
    // The first value of a fixed list is the one preselected, and each value serves as both the
    // option's value and its text.
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>Region</TH><TD><SELECT NAME=\"p_region\"><OPTION SELECTED "
                        "VALUE=\"North\">North\n<OPTION VALUE=\"South\">South\n<OPTION VALUE=\"West\">West\n"
                        "</SELECT></TD></TR>\n"),
              std::string::npos);
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>Amount</TH><TD><INPUT TYPE=\"text\" NAME=\"p_amount\" SIZE=12></TD></TR>\n"),
              std::string::npos);
    // An empty list entry and an empty length give a text field without a SIZE, whereas p_amount
    // above gets SIZE=12.
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>Note</TH><TD><INPUT TYPE=\"text\" NAME=\"p_note\"></TD></TR>\n"),
              std::string::npos);
    // The options must equal what the query gives when it is run directly, including their order.
    EXPECT_EQ(joined(options_of(page, "p_label")), column(db.rows(query)));
    EXPECT_NE(page.find("<CENTER><TABLE><TR><TD>\nFill &lt;in&gt; &amp; send\n</TD></TR></TABLE></CENTER>\n"),
              std::string::npos);
    EXPECT_NE(page.find("<TABLE>\n<TH></TH><TD>\n<INPUT TYPE=\"submit\" value=\"Submit\">\n</TD>\n"
                        "\n<TH></TH><TD>\n<INPUT TYPE=\"reset\" value=\"Clear Form\">\n</TD>\n"
                        "</TABLE></CENTER></FORM>\n"),
              std::string::npos);
}

TEST_P(Forms, StoredProcedureFormAsksForLoginAndKeepsNonQueriesAsFixedLists) {
    // ONLY_SELECT off: a select still fills its list; any other text is a
    // fixed list and never reaches the database.
    ListDb db(GetParam(), "ONLY_SELECT=0\n");
    const std::string query = "SELECT id FROM " + db.table() + " ORDER BY id";
    // The first list begins with DELETE and the second with SELECT. Both are cut at the same ';',
    // so the statement must not contain one itself.
    write_definition(db, "ask.sp",
                     "p-start\nstartcol=Pick;Ids\ninvar=pick;ids\npoplist=DELETE FROM " + db.table() + ";" + query +
                         "\nenpwd=0\np-end\n");
    // The count is taken before the form is built and compared at the end, which would reveal a
    // DELETE that had been run.
    auto rows_before = db.rows("SELECT count(*) FROM " + db.table());
    auto server = db.session();
    std::string reply = server->block({"repfile=askform", "@ask.sp"});
    EXPECT_NE(announced(reply), "") << reply;
    std::string page = db.html("askform.html");
    // With enpwd=0 the form shows open fields for name and password, and no cookie of the current
    // login may appear in the page.
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>User Name:</TH><TD><INPUT TYPE=\"text\" NAME=\"userid\"></TD></TR>\n"
                        "<TR><TH ALIGN=LEFT>Password: </TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\"></TD></TR>\n"
                        "<TR><TD><INPUT TYPE=\"hidden\" NAME=\"procdef\" value=\"ask.sp\"></TD>\n"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("NAME=\"userid\" value="), std::string::npos);
    // The DELETE text turns up as the single option of its list, which shows that it was taken as
    // a value and not as a statement.
    EXPECT_EQ(options_of(page, "pick"), std::vector<std::string>{"DELETE FROM " + db.table()});
    EXPECT_EQ(joined(options_of(page, "ids")), column(db.rows(query)));
    EXPECT_EQ(db.rows("SELECT count(*) FROM " + db.table()), rows_before);
}

TEST(StoredProcedureForms, CountMismatchAndValueCap) {
    ListDb db(Db::sqlite);
    std::string many;
    // 1001 values within the 2047 characters of a "poplist=" line.
    for (int i = 1; i <= 1001; ++i) many += i > 1 ? "|x" : "x";
    write_definition(db, "cap.sp", "p-start\nstartcol=Many\ninvar=many\npoplist=" + many + "\np-end\n");
    // Three labels stand against two variables. The definition is refused with a message, and
    // nothing is announced.
    write_definition(db, "bad.sp", "p-start\nstartcol=A;B;C\ninvar=a;b\np-end\n");
    auto server = db.session();
    std::string reply = server->block({"repfile=capform", "@cap.sp"});
    auto values = options_of(db.html("capform.html"), "many");
    // The list is cut at 1000 values. The 1001 written above take 1 + 1000 * 2 = 2001 characters,
    // or 2009 with the keyword, so it is the cap on values that cuts here and not the length of
    // the line.
    ASSERT_EQ(values.size(), 1000u) << reply;

    reply = server->block({"repfile=badform", "@bad.sp"});
    EXPECT_NE(reply.find("Error: VEXO-1400: Invalid number of columns\n"), std::string::npos) << reply;
    EXPECT_EQ(announced(reply), "");
}

// ------------------------------------------------- report-parameter forms

TEST_P(Forms, ReportParameterFormOfEveryUiType) {
    ListDb db(GetParam());
    const std::string t = db.table();
    // The parameters differ in their later fields. The fifth field set to true turns &FREE into a
    // text field despite its column, the sixth puts &Q6's values in quotes, the seventh is a fixed
    // list and the tenth is a query. &DEPT has no label and shows its name without the '&'.
    write_definition(db, "sales.par",
                     par_definition("param=&DEPT\n"
                                    "param=&YEAR;Year\n"
                                    "param=&CODE;Code;VARCHAR2\n"
                                    "param=&LABEL;Label;VARCHAR2;" + t + ".label\n"
                                    "param=&FREE;Free;VARCHAR2;" + t + ".label;true\n"
                                    "param=&Q6;Quoted;VARCHAR2;" + t + ".note;false;true\n"
                                    "param=&D;Day;DATE;;true;false;;\n"
                                    "param=&M;Multi;VARCHAR2;;false;true;A,B;true;true\n"
                                    "param=&S;Sql;VARCHAR2;;false;false;;false;false;SELECT note FROM " + t +
                                    " WHERE id < 4 ORDER BY id\n"
                                    "param=&BAD;Bad;VARCHAR2;;false;false;;false;false;DELETE FROM " + t + "\n"));
    auto rows_before = db.rows("SELECT count(*) FROM " + t);
    auto server = db.session();
    // The "|0" after the name asks for a plain form; without it the same request writes the
    // application-server templates tested further down.
    std::string reply = server->block({"repfile=salesform", "bldform=sales.par|0"});
    EXPECT_NE(announced(reply), "") << reply;
    std::string page = db.html("salesform.html");
    EXPECT_NE(page.find("\n<FORM NAME=\"myform\" METHOD=\"post\" ACTION=\"/cgi-bin/vexoerep\" TARGET=\"_blank\">\n"),
              std::string::npos);
    EXPECT_NE(page.find("<TD><INPUT TYPE=\"hidden\" NAME=\"procdef\" value=\"sales.par\"></TD>\n"), std::string::npos);
    // The date field is split into parts that are put together again later: D says there are
    // seven, D1 and D7 hold the quotes, D2 the day and D4 the month. &BAD holds a DELETE instead
    // of a query and falls back to a text field.
    const std::vector<std::string> rows = {
        "<TR><TH ALIGN=LEFT>DEPT</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;DEPT\"></TD></TR>\n",
        "<TR><TH ALIGN=LEFT>Year</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;YEAR\"></TD></TR>\n",
        "<TR><TH ALIGN=LEFT>Code</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;CODE\"></TD></TR>\n",
        "<TR><TH ALIGN=LEFT>Free</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;FREE\"></TD></TR>\n",
        "<TR><TH ALIGN=LEFT>Day </TH><TD>\n<input type=hidden name=\"&amp;D\" value=\"subparam:7\">\n"
        "<input type=hidden name=\"&amp;D1\" value=\"'\">\n<select name=\"&amp;D2\">\n<option value=\"1\"> 1st\n"
        "<option value=\"2\"> 2rd\n<option value=\"3\"> 3rd\n<option value=\"4\"> 4th\n",
        "<option value=\"31\"> 31th\n</select>\n<input type=hidden name=\"&amp;D3\" value=\"-\">\n"
        "<select name=\"&amp;D4\">\n<option value=JAN> Jan\n",
        "<option value=JUN> June\n<option value=JUL> July\n",
        "<option value=\"80\"> 1980\n",
        "<option value=\"99\"> 1999\n</select>\n<input type=hidden name=\"&amp;D7\" value=\"'\">\n</TD></TR>\n",
        "<TR><TH ALIGN=LEFT>Multi</TH><TD><SELECT MULTIPLE NAME=\"&amp;M\"><OPTION SELECTED VALUE=\"'A'\">A\n"
        "<OPTION VALUE=\"'B'\">B\n</SELECT><BR>If other, please specify:<BR>(Single Quote Required)<BR>"
        "<INPUT TYPE=\"text\" NAME=\"&amp;M\"></TD></TR>\n",
        "<TR><TH ALIGN=LEFT>Bad</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;BAD\"></TD></TR>\n",
    };
    for (const auto& row : rows) EXPECT_NE(page.find(row), std::string::npos) << row << "\n---\n" << page;
    // The query is spelled the way build_sql writes it. It has no ORDER BY, so the comparison
    // relies on the same text giving the same order on the same table.
    EXPECT_EQ(joined(options_of(page, "&amp;LABEL")),
              column(db.rows("SELECT DISTINCT label FROM " + t + " WHERE label is NOT NULL")));
    // The sixth field of &Q6 asks for quotes, so each value is wrapped in single quotes before it
    // is compared with the options.
    std::string quoted;
    for (const auto& r : db.rows("SELECT DISTINCT note FROM " + t + " WHERE note is NOT NULL"))
        quoted += "'" + r[0] + "'\x1f";
    EXPECT_EQ(joined(options_of(page, "&amp;Q6")), quoted);
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>Quoted</TH><TD><SELECT NAME=\"&amp;Q6\">"), std::string::npos);
    EXPECT_EQ(joined(options_of(page, "&amp;S")),
              column(db.rows("SELECT note FROM " + t + " WHERE id < 4 ORDER BY id")));
    // &BAD carries a DELETE on this table, and the unchanged count shows that building the form
    // did not run it.
    EXPECT_EQ(db.rows("SELECT count(*) FROM " + t), rows_before);
}

// One layout and the texts its page must and must not hold. The absent list matters as much as the
// other, since a default button or a date field left in the page would otherwise go unseen.
struct LayoutCase {
    const char* what;
    std::string lines;           // definition lines after the descriptors
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::string printed;         // expected on standard output ("" none)
};

TEST(ReportParameterForms, LayoutsGroupsAndButtons) {
    const std::string params = "param=&YEAR;Year\nparam=&CODE;Code;VARCHAR2\n";
    const std::string year = "<TR><TH ALIGN=LEFT>Year</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;YEAR\"></TD></TR>\n";
    // In playout the third field draws the border, and the fourth, 0, drops the date. parpos lists
    // the fields of a group; &NOPE is not among the parameters and is skipped with a message,
    // while T1&CODE still finds &CODE despite its prefix.
    const std::vector<LayoutCase> cases = {
        {"no layout: one table", "",
         {"<CENTER>\n<TABLE>\n<TR><TD><INPUT TYPE=\"hidden\" NAME=\"userid\"", year + "<TR><TH ALIGN=LEFT>Code</TH>"},
         {"<TABLE BORDER>"},
         ""},
        {"one bordered table per field, titled, described, no date",
         "playout=1||1|0|Sales|1|Figures <by> region\n",
         {"\"></TD></TR>\n</TABLE>\n\n<TABLE BORDER>" + year + "</TABLE>\n\n<TABLE BORDER><TR><TH ALIGN=LEFT>Code",
          "Sales", "Figures &lt;by&gt; region"},
         {"REPORTDATE"},
         ""},
        {"groups: a missing entry is skipped, the others written in cells",
         "playout=2\nparpos=&YEAR|0;&NOPE|1;T1&CODE|1|||||2\n",
         {"</TABLE>\n\n\n<TABLE>\n<TD valign=TOP><TABLE>\n<TR><TH ALIGN=LEFT>Year</TH>",
          "</TABLE></TD>\n\n<TD valign=TOP><TABLE>\n<TR><TH ALIGN=LEFT>Code</TH>"},
         {},
         "Error: get_param_pos failed\n"},
        {"layout 2 without groups is layout 0", "playout=2\n", {year + "<TR><TH ALIGN=LEFT>Code</TH>"}, {}, ""},
        {"image reset button with its script, captioned submit",
         "submit=Run|0||1;Clear|1|/img/clear.gif|1\n",
         {"<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"content-type\"", "function reset_form()\n",
          "<INPUT TYPE=\"submit\" value=\"Run\">\n",
          "<a href=\"javascript:reset_form();\"><img src=\"/img/clear.gif\" border=0 alt=\"reset\"></a>\n"},
         {"Clear Form"},
         ""},
        {"hidden reset button", "submit=Run;null|0||0\n", {"value=\"Run\""}, {"reset", "Clear Form"}, ""},
        {"default reset button", "submit=Run\n", {"value=\"Run\"", "<INPUT TYPE=\"reset\" value=\"Clear Form\">"}, {},
         ""},
        {"login asked for", "enpwd=0\n", {"<TR><TH ALIGN=LEFT>User Name:</TH>"}, {"NAME=\"userid\" value="}, ""},
    };
    ListDb db(Db::sqlite);
    // One session builds the forms of all cases, so nothing may carry over from one definition to
    // the next. The names lay0, lay1 and so on keep the files apart.
    auto server = db.session();
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const std::string name = "lay" + std::to_string(i);
        write_definition(db, name + ".par", par_definition(params + c.lines));
        std::string reply2 = server->block({"repfile=" + name, "bldform=" + name + ".par|0"});
        std::string page = db.html(name + ".html");
        for (const auto& p : c.present) EXPECT_NE(page.find(p), std::string::npos) << c.what << ": " << p << "\n" << page;
        for (const auto& a : c.absent) EXPECT_EQ(page.find(a), std::string::npos) << c.what << ": " << a;
        // An empty text means that the case says nothing about messages, not that there must be
        // none.
        if (!c.printed.empty()) {
            EXPECT_NE(reply2.find(c.printed), std::string::npos) << c.what << reply2;
        }
        // Applies to the case with the skipped group entry too: its error message does not keep
        // the form from being announced.
        EXPECT_NE(announced(reply2), "") << c.what << reply2;
    }
}

TEST(ReportParameterForms, FormBlockOfTheProtocol) {
    ListDb db(Db::sqlite);
    auto server = db.session();
    // The definition comes through the protocol, line by line, and no sales.par is written in this
    // test. The name after frm-start still ends up in the hidden procdef field.
    std::string reply = server->block({"repfile=blockform", "frm-start;sales.par|0", "param=&YEAR;Year",
                                       "playout=1||1", "taborder=1", "reptitle=By block", "frm-end"});
    EXPECT_NE(announced(reply), "") << reply;
    std::string page = db.html("blockform.html");
    EXPECT_NE(page.find("<TABLE BORDER><TR><TH ALIGN=LEFT>Year</TH>"), std::string::npos) << page;
    EXPECT_NE(page.find("By block"), std::string::npos);
    EXPECT_NE(page.find("NAME=\"procdef\" value=\"sales.par\""), std::string::npos);

    // The block above has already ended, so a second frm-end has nothing to close and must be
    // refused.
    reply = server->command("frm-end");
    EXPECT_NE(reply.find("Error: VEXO-0204: Invalid calling frm-end."), std::string::npos) << reply;
}

// ---------------------------------------------- application-server templates

struct TemplateHome {
    // ASURL holds a query part of its own, so the tests also show what becomes of "?GASPATH=/g"
    // when links and forms are built from it.
    TemplateHome() : db(Db::sqlite, "ASURL=http://apps.example:8080/ascgi/run?GASPATH=/g\n") {}
    ListDb db;
    // Reads a template from the user's form directory. Step 1 ends in .html and Step 2 in .htm, so
    // one letter decides which of the two is read.
    std::string form(const std::string& name) { return db.home().read("morvelta/user/" + db.user() + "/form/" + name); }
};

TEST(ApplicationServerTemplates, StepOneStepTwoAndAnnouncement) {
    TemplateHome h;
    write_definition(h.db, "sales.par", par_definition("param=&REGION;Region;VARCHAR2;sales.region\n"));
    auto server = h.db.session();
    // Neither "|0" nor a data source is given, so templates are written and their markers carry
    // the login itself as a cookie in CS_EN.
    std::string reply = server->block({"repfile=t1", "bldform=sales.par"});
    const std::string asurl = "http://apps.example:8080/ascgi/run?GASPATH=/g";
    const std::string cs_en = "CS_EN=" + cookie(h.db.login());
    // The link announced leads to Step 1, whose path is passed as a cookie and not in the clear.
    EXPECT_NE(reply.find("\nhtmlfile=" + asurl + "?AS_TEMPLATE_EC=" +
                         cookie("/vexorbl/morvelta/user/" + h.db.user() + "/form/t1.html") + "\n"),
              std::string::npos)
        << reply;
    std::string step1 = h.form("t1.html");
    // rfind with position 0 can match only at the start of the text, so this checks that the page
    // begins with these lines.
    EXPECT_EQ(step1.rfind("<HTML>\n<!-- VexoOrbel Application Server EIS Template Step 1 -->\n"
                          "<!-- Report File Name: sales.par -->\n",
                          0),
              0u)
        << step1;
    // The form's action lost scheme and host but kept the query part, which is also repeated in a
    // hidden field with '=' written as &#61;. The other hidden field names Step 2, so sending Step
    // 1 leads there.
    EXPECT_NE(step1.find("\n<FORM NAME=\"myform\" METHOD=\"get\" ACTION=\"/ascgi/run?GASPATH=/g\" TARGET=\"_blank\">\n"
                         "<INPUT TYPE=hidden NAME=AS_TEMPLATE_EC VALUE=" +
                         cookie("/vexorbl/morvelta/user/" + h.db.user() + "/form/t1.htm") +
                         ">\n<INPUT TYPE=hidden NAME=GACTION VALUE=GASPATH&#61;/g>\n"),
              std::string::npos)
        << step1;
    // The column sales.region became a SELECT DISTINCT that fills the dropdown. DNAME=REGION is
    // the name under which the choice is sent on.
    EXPECT_NE(step1.find("\n<TR>\n<TD>\n<INPUT TYPE=hidden NAME=MULTI_REGION VALUE=\"false\">\n"
                         "<!-- AS_DROPDOWN SQL=\"SELECT DISTINCT region FROM sales WHERE region is NOT NULL\"  RAW "
                         "DB=Oracle " + cs_en + " DNAME=REGION PT=\"WIDTH=200 HEIGHT=25\" -->\n</TD>\n</TR>\n\n"),
              std::string::npos)
        << step1;
    EXPECT_EQ(step1.find("userid"), std::string::npos);
    // Compared as a whole. $REGION is the place for the value chosen under DNAME=REGION in Step 1,
    // so the two names must stay the same.
    EXPECT_EQ(h.form("t1.htm"), "<HTML>\n<!-- VexoOrbel Application Server EIS Template Step 2 -->\n"
                                "<!-- Report File Name: sales.par -->\n\n<!-- AS_REPORT NAME=sales.par;&REGION=$REGION  "
                                "RAW DB=Oracle " + cs_en + " -->\n\n</HTML>\n");
}

// A case gives the lines sent and one or more texts to look for in each result. An empty step2
// skips the look into the second file.
struct TemplateCase {
    const char* what;
    std::string definition_name;
    std::string definition;      // "" when no file is written
    std::vector<std::string> block;
    std::vector<std::string> step1;  // texts of the Step 1 page
    std::string step2;               // a text of the Step 2 file
    std::string reply;               // a text of the reply
};

TEST(ApplicationServerTemplates, DataSourceChartsListsAndGroups) {
    TemplateHome h;
    // With "|1|SCOTT|ORCL" the owner goes into the report's path and into SM_SID, and DS=ORCL
    // takes the place of the CS_EN cookie. A .car definition gives AS_CHART where a .par gives
    // AS_REPORT, and repstyle=1 adds RT=CSV. An existing .htm is only announced.
    const std::vector<TemplateCase> cases = {
        {"data source and owner", "ds.par", par_definition("param=&REGION;Region;VARCHAR2;sales.region\n"),
         {"repfile=ds", "bldform=ds.par|1|SCOTT|ORCL"},
         {" RAW DB=Oracle DS=ORCL DNAME=REGION"},
         "<!-- AS_REPORT NAME=SCOTT/Report/Dynamic/ds.par;&REGION=$REGION  RAW DB=Oracle DS=ORCL -->",
         "?SM_SID=SCOTT\n"},
        {"chart definition", "c.car", par_definition("param=&YEAR;Year\n"), {"repfile=c", "bldform=c.car"},
         {"<!-- AS_TEXT TYPE=text SQL=\"NULL\"  RAW DB=Oracle CS_EN="},
         "<!-- AS_CHART NAME=c.car;&YEAR=$YEAR  RAW DB=Oracle CS_EN=",
         "htmlfile="},
        {"group entry of another definition: quoted fixed list as radio buttons, label above", "r.par",
         par_definition("param=&L;unused\nplayout=2\nparpos=T1&L|1||9|||2\n"),
         {"repfile=r", "bldform=r.par|1"},
         {"<TD valign=TOP><TABLE>\n<TABLE>\n<TR>\n<TH ALIGN=LEFT>Pick &lt;one&gt;</TH>\n</TR>\n<TR>\n<TD>\n"
          "<!-- AS_RADIO SQL=\"A\",\"A\",\"B'C\",\"B'C\"  RAW DB=Oracle CS_EN="," DNAME=L ER=9 -->\n</TD>\n"},
         "NAME=r.par;T1&L='$L'",
         "htmlfile="},
        {"delimited text through a form block", "csv.par", "",
         {"repfile=csv", "frm-start;csv.par|1", "repstyle=1", "param=&YEAR;Year", "frm-end"},
         {"DNAME=YEAR -->"},
         "<!-- AS_REPORT RT=CSV NAME=csv.par;&YEAR=$YEAR",
         "htmlfile="},
        {"existing template", "x.htm", "", {"bldform=x.htm|1|SCOTT"}, {}, "",
         "\nhtmlfile=http://apps.example:8080/ascgi/run?GASPATH=/g?AS_TEMPLATE_EC=" +
             cookie("/vexorbl/morvelta/user/x.htm") + "?SM_SID=SCOTT\n"},
    };
    // The group case names T1&L, so this definition, and not r.par, supplies the label and the
    // quoted list. It must exist before the loop builds that form.
    write_definition(h.db, "T1", "param=&L;\"Pick <one>\";VARCHAR2;;false;true;\"'A','B''C'\"\n");
    auto server = h.db.session();
    for (const auto& c : cases) {
        if (!c.definition.empty()) write_definition(h.db, c.definition_name, c.definition);
        std::string reply = server->block(c.block);
        EXPECT_NE(reply.find(c.reply), std::string::npos) << c.what << "\n" << reply;
        // Takes the name up to the dot, "ds.par" giving "ds". The cases use the same word as
        // repfile, and that is what the template files are named after.
        std::string out = c.definition_name.substr(0, c.definition_name.find('.'));
        std::string step1 = h.form(out + ".html");
        for (const auto& s : c.step1) EXPECT_NE(step1.find(s), std::string::npos) << c.what << ": " << s << "\n" << step1;
        if (!c.step2.empty()) {
            EXPECT_NE(h.form(out + ".htm").find(c.step2), std::string::npos) << c.what << "\n" << h.form(out + ".htm");
        }
    }
    // The Step 2 file for delimited text carries no page tags, unlike the t1.htm above, since they
    // would end up among the data.
    EXPECT_EQ(h.form("csv.htm").find("<HTML>"), std::string::npos);
}

// ------------------------------------------------- hostile texts and limits

TEST(FormSafety, HostileTextsAreEscapedAndRefused) {
    ListDb db(Db::sqlite, "ASURL=http://apps/run\n");
    // Markup is put into a parameter name, a label, a list value, a caption and an image path. &C
    // holds more than a table and a column in its column field.
    write_definition(db, "evil.par",
                     par_definition("param=&A\"><script>;<script>alert(1)</script>\n"
                                    "param=&B;B;VARCHAR2;;false;false;x\"><b>,y\n"
                                    "param=&C;C;VARCHAR2;sales s, users.passwd\n"
                                    "submit=<i>Go</i>|0||1;\"x|1|/a\".gif|1\n"));
    auto server = db.session();
    std::string reply = server->block({"repfile=evil", "bldform=evil.par|0"});
    std::string page = db.html("evil.html");
    // The raw tags must not appear anywhere in the page; the checks after these look for the same
    // texts in their escaped form, so leaving them out would not pass either.
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("<TH ALIGN=LEFT>&lt;script&gt;alert(1)&lt;/script&gt;</TH><TD><INPUT TYPE=\"text\" "
                        "NAME=\"&amp;A&quot;&gt;&lt;script&gt;\">"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<OPTION SELECTED VALUE=\"x&quot;&gt;&lt;b&gt;\">x&quot;&gt;&lt;b&gt;\n"), std::string::npos);
    EXPECT_NE(page.find("<INPUT TYPE=\"submit\" value=\"&lt;i&gt;Go&lt;/i&gt;\">"), std::string::npos);
    EXPECT_NE(page.find("src=\"/a&quot;.gif\""), std::string::npos);
    // The refused column name is reported, but the form is still built and &C becomes a plain text
    // field, as the next check shows.
    EXPECT_NE(reply.find("Error: VEXO-1421: Not a table and column name: sales s, users.passwd\n"), std::string::npos)
        << reply;
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>C</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;C\"></TD></TR>"),
              std::string::npos);

    // "-->" would end a template marker early: the marker is refused.
    write_definition(db, "end.par",
                     par_definition("param=&Q;Q;VARCHAR2;;false;false;;false;false;SELECT '-->' FROM sales\n"
                                    "param=&Y;Y\n"));
    reply = server->block({"repfile=end", "bldform=end.par"});
    EXPECT_NE(reply.find("Error: VEXO-1420: A template marker cannot hold \"-->\": "), std::string::npos) << reply;
    std::string step1 = db.home().read("morvelta/user/" + db.user() + "/form/end.html");
    // Only the marker of &Q is left out. &Y after it is still written, so one refused marker does
    // not end the template.
    EXPECT_EQ(step1.find("DNAME=Q"), std::string::npos) << step1;
    EXPECT_NE(step1.find("DNAME=Y -->"), std::string::npos);
    // Step 2 still lists &Q as a parameter of the report; the refusal concerns its Step 1 marker
    // alone.
    EXPECT_NE(db.home().read("morvelta/user/" + db.user() + "/form/end.htm").find("NAME=end.par;&Q="), std::string::npos);
}

TEST(FormSafety, RecordLimitsEndTheForm) {
    std::string params, groups, fields = "param=&F";
    // Counting from 0 to 128 gives 129 lines, one more than allowed. The next line makes 31 parpos
    // lines against a limit of 30 in the same way.
    for (int i = 0; i <= 128; ++i) params += "param=&P" + std::to_string(i) + ";P\n";
    for (int i = 0; i <= 30; ++i) groups += "parpos=&P1|0\n";
    // The text starts with one field, &F, and 20 more are added, which makes 21 where 20 are
    // allowed.
    for (int i = 1; i < 21; ++i) fields += ";f";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {params, "Error: VEXO-1411: Too many param= lines, at most 128 (parse_def_for_html_runtime)\n"},
        {"param=&P1;P\n" + groups, "Error: VEXO-1412: Too many parpos= lines, at most 30 (parse_def_for_html_runtime)\n"},
        {"param=&P1;P\nplayout=" + std::string(2048, '1') + "\n", "Error: VEXO-1417: Layout text longer than 2047 characters\n"},
        {fields + "\n", "Error: VEXO-1418: A parameter has more than 20 fields: &F;f;f"},
    };
    ListDb db(Db::sqlite);
    auto server = db.session();
    // Each case breaks one limit only, so the message found belongs to that limit, and no form may
    // be announced.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "lim" + std::to_string(i);
        write_definition(db, name + ".par", par_definition(cases[i].first));
        std::string reply = server->block({"repfile=" + name, "bldform=" + name + ".par|0"});
        EXPECT_NE(reply.find(cases[i].second), std::string::npos) << i << reply;
        EXPECT_EQ(announced(reply), "") << i << reply;
    }
    // Exactly at the limits the form is built.
    std::string at_limit;
    // These 127 parameters and the one in twenty make exactly 128.
    for (int i = 0; i < 127; ++i) at_limit += "param=&P" + std::to_string(i) + ";P\n";
    // Twenty semicolons close twenty fields. The empty rest after the last one must not count as a
    // twenty-first.
    std::string twenty = "param=&T";
    for (int i = 0; i < 20; ++i) twenty += ";";
    // One "parpos=&P1|0\n" line is 13 characters long, so cutting 13 off leaves 30 of the 31
    // lines. The layout text has exactly 2047 characters.
    write_definition(db, "full.par", par_definition(at_limit + twenty + "\n" + groups.substr(0, groups.size() - 13) +
                                                    "playout=" + std::string(2047, '0') + "\n"));
    std::string reply = server->block({"repfile=full", "bldform=full.par|0"});
    EXPECT_NE(announced(reply), "") << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
}


// ------------------------------------------------------ presentation items

TEST(FormItems, CompoundPageAndFramePresentation) {
    ListDb db(Db::sqlite);
    write_definition(db, "sales.par", par_definition("param=&YEAR;Year\nreptitle=Sales form\n"));
    write_definition(db, "proc.sp", "p-start\nstartcol=Region\ninvar=p_region\npoplist=N|S\np-end\n");
    auto server = db.session();

    // A compound page takes a parameter form and a stored-procedure form in one row. Both must be
    // in the one page, under a single announcement.
    std::string reply = server->block({"repfile=both", "com-start", "horizontal=bldform=sales.par|0;proc.sp", "com-end"});
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    std::string page = db.html("both.html");
    EXPECT_NE(page.find("ACTION=\"/cgi-bin/vexoerep\" TARGET=\"_blank\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<TR><TH ALIGN=LEFT>Year</TH><TD><INPUT TYPE=\"text\" NAME=\"&amp;YEAR\"></TD></TR>"),
              std::string::npos);
    EXPECT_NE(page.find("ACTION=\"/cgi-bin/vexoproc\">"), std::string::npos);
    EXPECT_NE(page.find("<SELECT NAME=\"p_region\"><OPTION SELECTED VALUE=\"N\">N\n"), std::string::npos);
    // No separate file for the first part may be left beside the finished page.
    EXPECT_FALSE(db.home().exists(db.html_rel("both__0.htm")));

    // With frames each form keeps a file of its own, fr__0.htm and fr__1.htm, and fr__list.htm
    // links to them. Only one announcement is made for the whole set.
    reply = server->block({"repfile=fr", "frame-start", "framelist=bldform=sales.par|0;proc.sp", "frame-end"});
    EXPECT_NE(reply.find("framefile: sales seq: 0\n"), std::string::npos) << reply;
    EXPECT_EQ(count(reply, "htmlfile="), 1) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    std::string list = db.html("fr__list.htm");
    // The link shows the form's reptitle. proc.sp has none, so the next check expects its file
    // name without the ending.
    EXPECT_NE(list.find("fr__0.htm\"  Target=\"body\"><b>Sales form</b></A>\n"), std::string::npos) << list;
    EXPECT_NE(list.find("fr__1.htm\"  Target=\"body\"><b>proc</b></A>\n"), std::string::npos) << list;
    EXPECT_NE(db.html("fr__0.htm").find("NAME=\"&amp;YEAR\""), std::string::npos);
    EXPECT_NE(db.html("fr__1.htm").find("<SELECT NAME=\"p_region\">"), std::string::npos);
}

}  // namespace
}  // namespace formtest
