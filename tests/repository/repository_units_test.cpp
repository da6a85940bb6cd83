// Repository building blocks: file ids, ids, times and right conditions
// (tables of cases), and the connection and statement runners on a SQLite
// repository installed from the install step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "core/output_stream.h"
#include "db/repository_access.h"
#include "db/repository_connection.h"
#include "db/repository_listings.h"
#include "render/delivery.h"
#include "server/command_interpreter.h"
#include "server/repository_commands.h"
#include "support/repository_fixture.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(RepositoryFileIds, EncodeAndDecode) {
    struct Case {
        const char* name;
        const char* type;
        const char* parent;
        const char* fileid;
        const char* decoded_kind;  // the kind read back ("" when the id reads as another kind)
        const char* decoded_name;
        // Value UM_decode_filetype must return for this id: 1 for a Static path, 0 for a Dynamic
        // one. It is a flag, not an error code.
        int is_static;
    };
    const Case cases[] = {
        {"page2.htm", "crpt", "sales", "u1/Report/Static/sales/page2.htm", "crpt", "sales/page2.htm", 1},
        {"q.par", "par", "", "u1/Report/Dynamic/q.par", "par", "q.par", 0},
        {"q.rpt", "rpt", "", "u1/Report/Dynamic/q.rpt", "rpt", "q.rpt", 0},
        {"s.html", "srpt", "", "u1/Report/Static/s.html", "srpt", "s.html", 1},
        {"sales.ntr", "ntr", "", "u1/Report/Static/sales.ntr", "ntr", "sales.ntr", 1},
        {"c.cmp", "cmp", "", "u1/Combo/Dynamic/c.cmp", "cmp", "c.cmp", 0},
        {"c.cht", "cht", "", "u1/Chart/Dynamic/c.cht", "cht", "c.cht", 0},
        {"c.car", "car", "", "u1/Chart/Dynamic/c.car", "car", "c.car", 0},
        {"c.html", "scht", "", "u1/Chart/Static/c.html", "scht", "c.html", 1},
        {"x.ctb", "ctb", "", "u1/Crosstab/Dynamic/x.ctb", "ctb", "x.ctb", 0},
        {"x.ctr", "ctr", "", "u1/Crosstab/Dynamic/x.ctr", "ctr", "x.ctr", 0},
        {"x.html", "sctb", "", "u1/Crosstab/Static/x.html", "sctb", "x.html", 1},
        {"x.ntr", "cntr", "", "u1/Crosstab/Static/x.ntr", "cntr", "x.ntr", 1},
        {"p1.html", "cctb", "x", "u1/Crosstab/Static/x/p1.html", "cctb", "x/p1.html", 1},
        {"k.cub", "cub", "", "u1/Cube/Dynamic/k.cub", "cub", "k.cub", 0},
        {"c1", "scub", "", "u1/Cube/Static/c1", "scub", "c1", 1},
        {"f.html", "frm", "", "u1/Form/Static/f.html", "frm", "f.html", 1},
        {"proc.sp", "sp", "", "", "", "", 0},
        {"p.cmr", "cmr", "", "", "", "", 0},
    };
    for (const Case& c : cases) {
        std::string id;
        // Encoding reports 0 for the "sp" and "cmr" rows too. Such types simply have no file id,
        // so an empty id is the answer and not a failure.
        EXPECT_EQ(UM_encode_fileid(id, c.name, c.type, "u1", c.parent), 0);
        EXPECT_EQ(id, c.fileid) << c.type;
        // With no id there is nothing to decode, so the last three columns of such a row are not
        // checked.
        if (!*c.fileid) continue;
        std::string kind, name;
        // A parent becomes part of the decoded name: "page2.htm" under "sales" is encoded as
        // ".../Static/sales/page2.htm" and reads back as "sales/page2.htm". Decoding therefore
        // does not return the name that was passed in.
        EXPECT_EQ(UM_decode_filetype(kind, name, id), c.is_static) << id;
        EXPECT_EQ(kind, c.decoded_kind) << id;
        EXPECT_EQ(name, c.decoded_name) << id;
    }
    // Universe ids, ids of no known part, ids with fewer than three "/".
    std::string kind = "keep", name;
    // The middle part of a universe id is empty, yet the name is still taken from after the third
    // "/".
    EXPECT_EQ(UM_decode_filetype(kind, name, "u1/Universe//w"), 0);
    EXPECT_EQ(kind, "uni");
    EXPECT_EQ(name, "w");
    // Restored because the call above overwrote it. An unknown part must leave the caller's kind
    // alone, and this marker makes that visible. The result is 0 there although the path says
    // Static.
    kind = "keep";
    EXPECT_EQ(UM_decode_filetype(kind, name, "u1/Other/Static/z"), 0);
    EXPECT_EQ(kind, "keep");
    EXPECT_EQ(name, "z");
    EXPECT_EQ(UM_decode_filetype(kind, name, "plain"), 0);
    EXPECT_EQ(name, "plain");
    EXPECT_EQ(UM_fileid_owner("u1/Report/Static/s"), "u1");
    EXPECT_EQ(UM_fileid_owner("plain"), "");
}

TEST(RepositoryIds, GeneratedIdsAndTimes) {
    // The id is the first number modulo 1000000, without leading zeros, followed by the second
    // padded to three digits. So 42 and 7 give "42" + "007", 3000000 and 120 give "0" + "120", and
    // 1234567890 loses its leading 1234.
    EXPECT_EQ(UM_generate_id_at(42, 7), "42007");
    EXPECT_EQ(UM_generate_id_at(3000000, 120), "0120");
    EXPECT_EQ(UM_generate_id_at(1234567890, 999), "567890999");
    // A fixed clock makes the id predictable: 1000042 modulo 1000000 is 42, so the result equals
    // the first case above.
    UM_set_clock([] { return std::pair<int64_t, unsigned>{1000042, 7}; });
    std::string id;
    UM_generate_id(id);
    EXPECT_EQ(id, "42007");
    // The clock is not tied to this test's objects, so a fixed one left in place would also feed
    // ids generated by later tests.
    UM_set_clock(nullptr);
    UM_generate_id(id);
    // The value now depends on the moment of the run. Only its shortest form is certain: one digit
    // plus the three padded ones.
    EXPECT_GE(id.size(), 4u);

    std::string digits;
    UM_convert_timebuf("2004/01/31 13:45", digits);
    EXPECT_EQ(digits, "200401311345");
    EXPECT_EQ(UM_modified_text("200401311345"), "2004/01/31 13:45");
    // An empty time keeps the 16-character layout with blanks for the digits, so columns of times
    // stay aligned.
    EXPECT_EQ(UM_modified_text(""), "    /  /     :  ");
}

TEST(RepositoryIds, RightConditions) {
    struct Case {
        const char* code;
        const char* cond;
    };
    // Codes are compared whole: "1 " with a trailing blank is as unknown as "5" or "". Code "2"
    // yields a condition that no row can meet.
    const Case cases[] = {{"1", "ATTRIBUTE LIKE '%r%'"},
                          {"2", "1 = 0"},
                          {"3", "ATTRIBUTE LIKE '%p%'"},
                          {"4", "ATTRIBUTE LIKE '%p%' AND ATTRIBUTE LIKE '%r%'"},
                          {"5", "unchanged"},
                          {"", "unchanged"},
                          {"1 ", "unchanged"}};
    for (const Case& c : cases) {
        // The marker shows that an unknown code leaves the caller's condition as it was. The
        // return value cannot show it, since it is 0 for known and unknown codes alike.
        std::string cond = "unchanged";
        EXPECT_EQ(UM_check_priv(cond, c.code), 0);
        EXPECT_EQ(cond, c.cond) << "code '" << c.code << "'";
    }
}

// A run context connected to a SQLite repository.
class RepoRunners : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(repo_.ready());
        ctx_.home = home_.path();
        ctx_.dochome = home_.path();
        ctx_.cookie_key = "0123456789ABCDEF";
        CaptureStdout();
        // The return code is kept and checked only after the capture has been ended. A failed
        // assertion leaves SetUp at once, and an open capture would make the next CaptureStdout
        // abort the test program.
        int rc = UMconnect(&ctx_);
        ASSERT_EQ(GetCapturedStdout(), "Connected\n");
        ASSERT_EQ(rc, 0);
    }
    // Also runs after a test that has logged off by itself, so UM_logoff has to accept a context
    // that is already disconnected.
    void TearDown() override { UM_logoff(&ctx_); }

    // Runs a SELECT in read mode (third argument 0), leaves the return code in last_ and hands
    // back what was printed. ncols has to agree with the select list, because it sets the number
    // of "|" in an empty answer.
    std::string query(const std::string& sql, int ncols) {
        CaptureStdout();
        last_ = get_UMvalue(&ctx_, UMStatement(sql), 0, ncols);
        return GetCapturedStdout();
    }

    // Must stay declared before repo_, whose initializer uses it. Members are built in this order
    // and destroyed in reverse, so the directory also outlives the repository.
    vexotest::TempHome home_;
    vexotest::Repository repo_{home_, vexotest::RepoBackend::sqlite};
    RunContext ctx_;
    int last_ = 0;
};

TEST_F(RepoRunners, QueryRunnerEmptyAnswersAndSlices) {
    // An empty result still prints one blank row: n columns give n - 1 bars, then ";" and the line
    // end.
    const char* empty[] = {";\n", "|;\n", "||;\n", "|||;\n", "||||;\n"};
    const char* cols[] = {"NAME", "NAME, ID", "NAME, ID, NAME", "NAME, ID, NAME, ID", "NAME, ID, NAME, ID, NAME"};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(query(std::string("SELECT ") + cols[n - 1] + " FROM RPGROUP", n), empty[n - 1]) << n;
    // Column counts outside 1 to 5 fall back to the bare ";" with no bars, shown here while the
    // table is still empty.
    EXPECT_EQ(query("SELECT NAME FROM RPGROUP", 0), ";\n");
    EXPECT_EQ(query("SELECT NAME FROM RPGROUP", 6), ";\n");

    // 120 rows: every value once, one line end at the very end.
    std::string seed;
    // Starting at 1000 gives every name four digits, so sorting by text matches the counting order
    // used to build the expected string.
    for (int i = 0; i < 120; ++i) seed += "INSERT INTO RPGROUP VALUES (" + std::to_string(i) + ", 'g" + std::to_string(1000 + i) + "');\n";
    repo_.sql(seed);
    std::string all = query("SELECT NAME FROM RPGROUP ORDER BY NAME", 1);
    std::string expected;
    for (int i = 0; i < 120; ++i) expected += "g" + std::to_string(1000 + i) + ";";
    EXPECT_EQ(all, expected + "\n");
    // Exactly 50 rows, and NULL values and two columns.
    std::string fifty = query("SELECT NAME, NULL FROM RPGROUP WHERE ID < 50 ORDER BY NAME", 2);
    // Rows end in ";" and the line end comes once for the whole answer. A NULL prints as nothing
    // after its bar, so each row here is 7 characters and the first 14 cover two rows.
    EXPECT_EQ(std::count(fifty.begin(), fifty.end(), '\n'), 1);
    EXPECT_EQ(fifty.substr(0, 14), "g1000|;g1001|;");
    EXPECT_EQ(fifty.back(), '\n');

    // Values are cut at 255 bytes.
    repo_.sql("INSERT INTO RPUSER VALUES (1, 'long', '" + std::string(300, 'x') + "', NULL);\n");
    EXPECT_EQ(query("SELECT RPPASSWD FROM RPUSER", 1), std::string(255, 'x') + ";\n");

    // A failing statement.
    std::string bad = query("SELECT NOPE FROM RPGROUP", 1);
    // On failure the message is the whole output. The ";" of an empty answer must not follow it,
    // or a caller could take the error for a result.
    EXPECT_EQ(last_, -1);
    EXPECT_EQ(bad, "Error: DB-03006: no such column: NOPE\n");
}

TEST_F(RepoRunners, WriteRunnerVerifyAndFetch) {
    UMStatement ins("INSERT INTO RPGROUP VALUES (1, ");
    // bind stores the value in the statement and returns the text that stands for it in the SQL,
    // so its result has to be placed where the value belongs.
    ins.text += ins.bind("Designers") + ")";
    CaptureStdout();
    EXPECT_EQ(get_UMvalue(&ctx_, ins, 1, 1), 0);
    // An update that touches nothing: -1 and no output.
    EXPECT_EQ(get_UMvalue(&ctx_, UMStatement("UPDATE RPGROUP SET NAME = 'x' WHERE ID = 99"), 1, 1), -1);
    EXPECT_EQ(GetCapturedStdout(), "");
    // A failing insert (duplicate key) prints the message and rolls back.
    CaptureStdout();
    // Running the same statement again repeats ID 1, which causes the duplicate key. It also needs
    // the bound value to survive the first run.
    EXPECT_EQ(get_UMvalue(&ctx_, ins, 1, 1), -1);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "Error: DB-03006: UNIQUE constraint failed: RPGROUP.ID\n");
    EXPECT_EQ(repo_.sql("SELECT COUNT(*) FROM RPGROUP;"), "1\n");

    CaptureStdout();
    // A starting value that no call here produces, so the later 1 proves that UMverify wrote
    // through the pointer.
    int result = -5;
    EXPECT_EQ(UMverify(&ctx_, UMStatement("SELECT ID FROM RPGROUP WHERE NAME = 'Designers'"), 1, nullptr), 0);
    EXPECT_EQ(UMverify(&ctx_, UMStatement("SELECT ID FROM RPGROUP WHERE NAME = 'Other'"), 1, nullptr), -1);
    EXPECT_EQ(UMverify(&ctx_, UMStatement("SELECT ID FROM RPGROUP"), 0, &result), 0);
    EXPECT_EQ(UMverify(&ctx_, UMStatement("SELECT NOPE FROM RPGROUP"), 1, nullptr), -1);
    // With third argument 1 the answer is printed as 1 or 0; with 0 it goes only to the pointer,
    // so the third call adds no line. The failing statement prints a general text without the
    // database message.
    EXPECT_EQ(GetCapturedStdout(), "1\n0\nError: SQL error\n");
    EXPECT_EQ(result, 1);

    // No matching row is not an error: the call returns 0 and leaves the value untouched. Callers
    // must preset the value to notice a missing row.
    std::string value = "kept";
    EXPECT_EQ(UMfet_sql_value(&ctx_, UMStatement("SELECT NAME FROM RPGROUP WHERE ID = 7"), value), 0);
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(UMfet_sql_value(&ctx_, UMStatement("SELECT NAME FROM RPGROUP WHERE ID = 1"), value), 0);
    EXPECT_EQ(value, "Designers");
    // The size counts one place more than the text it allows: 4 keeps three characters, so
    // "Designers" becomes "Des".
    EXPECT_EQ(UMfet_sql_value(&ctx_, UMStatement("SELECT NAME FROM RPGROUP"), value, 4), 0);
    EXPECT_EQ(value, "Des");

    repo_.sql("INSERT INTO RPGROUP VALUES (2, 'b'); INSERT INTO RPGROUP VALUES (3, 'c');");
    std::vector<std::string> list;
    CaptureStdout();
    // The row equal to "3" is left out, so IDs 1, 2 and 3 give a list of two. No row equals "9".
    EXPECT_EQ(exec_UMsql(&ctx_, UMStatement("SELECT ID FROM RPGROUP ORDER BY ID"), "3", "9", list), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"1", "2"}));
    list.clear();
    EXPECT_EQ(exec_UMsql2(&ctx_, UMStatement("SELECT ID FROM RPGROUP ORDER BY ID"), list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(exec_UMsql2(&ctx_, UMStatement("SELECT NOPE FROM RPGROUP"), list), -1);
    // The list runners stay silent even when the SQL fails, unlike get_UMvalue and UMverify. Their
    // callers have only the return code to go by.
    EXPECT_EQ(GetCapturedStdout(), "");

    UM_logoff(&ctx_);
    CaptureStdout();
    EXPECT_EQ(get_UMvalue(&ctx_, UMStatement("SELECT NAME FROM RPGROUP"), 0, 1), -1);
    EXPECT_EQ(GetCapturedStdout(), "Error: UM not yet connected\n");
}

TEST_F(RepoRunners, UserFilesListingsAndPageEntries) {
    // Rows are inserted out of name order so that sorting shows. The value 10 in each object row
    // ties it to user u1, and the NULL descriptions test empty columns.
    repo_.sql(
        "INSERT INTO RPUSER VALUES (10, 'u1', NULL, NULL);\n"
        "INSERT INTO PRES VALUES (1, 'b.html', 'srpt', 'second', '200401311345', 10);\n"
        "INSERT INTO PRES VALUES (2, 'a.ntr', 'ntr', NULL, '200312010900', 10);\n"
        "INSERT INTO PRES VALUES (3, 'a__2.html', 'srpt', NULL, '200312010900', 10);\n"
        "INSERT INTO PRES VALUES (4, 'c.xls', 'srpt', 'x', '200312010900', 10);\n"
        "INSERT INTO VISOBJECT VALUES (5, 'q.rpt', 'rpt', NULL, '200001010000', 10, NULL);\n");
    ctx_.user = "u1";
    auto list = [&](int code) {
        ctx_.command_code = code;
        CaptureStdout();
        last_ = get_UMfiles(&ctx_);
        return GetCapturedStdout();
    };
    // The command code selects what is listed: 56 returns the VISOBJECT row, 60 the four PRES rows
    // sorted by name, "__" page included. The return value is the number of rows.
    EXPECT_EQ(list(56), "q.rpt;\n");
    EXPECT_EQ(last_, 1);
    EXPECT_EQ(list(60), "a.ntr;a__2.html;b.html;c.xls;\n");
    EXPECT_EQ(list(17), "2000/01/01 00:00|q.rpt;\n");
    ctx_.show_description = 1;
    EXPECT_EQ(list(16), "2003/12/01 09:00|a.ntr|;2003/12/01 09:00|a__2.html|;2004/01/31 13:45|b.html|second;"
                        "2003/12/01 09:00|c.xls|x;\n");
    // Codes 77 and 1 print the same empty answer. Only the return value separates nothing found
    // (0) from a refused code (-1).
    EXPECT_EQ(list(77), ";\n");
    EXPECT_EQ(last_, 0);
    EXPECT_EQ(list(1), ";\n");
    EXPECT_EQ(last_, -1);
    ctx_.user = "nobody";
    EXPECT_EQ(list(56), "Error: RPUSER nobody not found\n");
    EXPECT_EQ(last_, -1);

    // Code 93: page entries, "__" pages skipped, kinds from each name.
    ctx_.user = "u1";
    ctx_.command_code = 93;
    std::vector<UMPageEntry> entries;
    CaptureStdout();
    // Entries go to the callback instead of stdout, and the return value matches the number of
    // calls made.
    int n = get_UMfiles(&ctx_, [&](RunContext*, const UMPageEntry& e) {
        entries.push_back(e);
        return 0;
    });
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_EQ(n, 3);
    // Has to be an assertion that stops the test, since the lines below index the vector.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a.ntr");
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[1].name, "b.html");
    // The skipped a__2.html sorts between these two pages but uses up no number, so b.html follows
    // as 2.
    EXPECT_EQ(entries[1].number, 2);
    EXPECT_EQ(entries[1].kind, 0);
    EXPECT_EQ(entries[1].time, "2004/01/31 13:45");
    EXPECT_EQ(entries[1].owner, "u1");
    EXPECT_EQ(entries[1].description, "second");
    EXPECT_EQ(entries[2].name, "c.xls");
    // Both b.html and c.xls are stored with type 'srpt', so the different kinds, 0 and 2, can only
    // come from the name.
    EXPECT_EQ(entries[2].kind, 2);
}

}  // namespace

namespace {

// Generated ids already taken are stepped until free; n-tier outputs are
// registered as their result, the announced page and the pages of the list.
TEST_F(RepoRunners, RegistrationIdsAndNtierPages) {
    repo_.sql("INSERT INTO RPUSER (ID, NAME) VALUES (1, 'u1');\n"
              "INSERT INTO PRES VALUES (42007, 'taken.html', 'srpt', NULL, NULL, 1);\n");
    // 5000042 modulo 1000000 is 42, so each generated id starts as 42007, which the seeded row
    // holds. The first page steps to 42008; the second finds that taken too and gets 42009.
    UM_set_clock([] { return std::pair<int64_t, unsigned>{5000042, 7}; });
    CaptureStdout();
    EXPECT_EQ(exec_set_of_dml(&ctx_, "u1/Report/Static/a.html;u1;;;", 5), 0);
    EXPECT_EQ(exec_set_of_dml(&ctx_, "u1/Report/Static/b.html;u1;;;", 5), 0);
    EXPECT_EQ(exec_set_of_dml(&ctx_, "u1/Report/Static/b.html;u1;", 4), -1);
    UM_set_clock(nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    // The refused third call must leave no trace: b.html appears once and no further id is used.
    EXPECT_EQ(repo_.sql("SELECT ID, NAME FROM PRES ORDER BY ID;"), "42007|taken.html\n42008|a.html\n42009|b.html\n");

    for (int code : {8, 81}) {
        SCOPED_TRACE(code);
        ctx_.user = "u1";
        ctx_.ntiers = 1;
        ctx_.repstyle = 12;
        ctx_.command_code = code;
        // The ";" is deliberate: it separates fields in the strings passed to exec_set_of_dml
        // above, yet the description must reach CHILD whole.
        ctx_.description = "Sales; by region";
        std::string list = home_.file("sales" + std::to_string(code) + ".dsc");
        ctx_.ntier_list_file = OutputStream::open(list, "w+");
        ASSERT_TRUE(ctx_.ntier_list_file);
        // Indentation, a trailing blank and an empty line are included to show that names are
        // trimmed and blank lines yield no page.
        ctx_.ntier_list_file->write("sales__East.html\n  sales__West.html \n\n");
        ctx_.ntier_name = list;
        CaptureStdout();
        EXPECT_EQ(insert_file_info_into_rp(&ctx_, "sales.html"), 0);
        EXPECT_EQ(GetCapturedStdout(), "");
        // The call gives up the list stream when done, so each pass has to open its own.
        EXPECT_FALSE(ctx_.ntier_list_file);
    }
    std::string pres = repo_.sql("SELECT ID, TYPE FROM PRES WHERE NAME = 'sales.ntr' ORDER BY TYPE;");
    std::string cntr_id = pres.substr(0, pres.find('|'));
    // The clock is real again, so ids are read back, not predicted. "cntr" sorts first; the second
    // id lies between the line end and the next bar. In "7|cntr\n8|ntr\n" those are positions 6
    // and 8, giving one character from position 7.
    std::string ntr_id = pres.substr(pres.find('\n') + 1, pres.find('|', pres.find('\n')) - pres.find('\n') - 1);
    EXPECT_EQ(pres, cntr_id + "|cntr\n" + ntr_id + "|ntr\n");
    // Each pass adds three children pointing to its own PRES row. The announced sales.html is
    // among them although the list file does not name it. It sorts first because "." comes before
    // "_".
    EXPECT_EQ(repo_.sql("SELECT NAME, TYPE, PNAME, PRES_, DESCRIPTION FROM CHILD ORDER BY TYPE, NAME;"),
              "sales.html|cctb|sales|" + cntr_id + "|Sales; by region\n"
              "sales__East.html|cctb|sales|" + cntr_id + "|Sales; by region\n"
              "sales__West.html|cctb|sales|" + cntr_id + "|Sales; by region\n"
              "sales.html|crpt|sales|" + ntr_id + "|Sales; by region\n"
              "sales__East.html|crpt|sales|" + ntr_id + "|Sales; by region\n"
              "sales__West.html|crpt|sales|" + ntr_id + "|Sales; by region\n");
}

}  // namespace

namespace {

// The interpreter routes exactly the keywords of the repository command table.
TEST(RepositoryCommands, InterpreterTableMatchesTheCommandTable) {
    std::vector<std::string_view> routed;
    for (const InterpreterKeyword& kw : interpreter_keywords())
        if (kw.group == "U") routed.push_back(kw.text);
    // Comparing vectors checks order and duplicates as well as content, so a keyword added to one
    // table must go at the same place in the other.
    EXPECT_EQ(routed, repository_keywords());
}

}  // namespace
