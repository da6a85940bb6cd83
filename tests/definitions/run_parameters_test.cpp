// Run parameters: saving, sorting by the texts that name them, substitution
// into the SQL, the title, the labels and the callback, the values refused
// in SQL and the SQL text's limit.
#include <gtest/gtest.h>

#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/reader_services.h"
#include "definitions/run_parameters.h"

namespace {

// Exercises the run-parameter functions in memory: a test fills the texts of a context or a plain
// string, calls one function and compares what it leaves behind. Some cases check the handling of
// a single name or value, others send a whole parameter list through process_substitution or
// separateParameters. The fixture sets the user before it calls init_command. Tests with a second
// scenario call init_command again, so that the parameter list of the first does not carry over.
struct RunParameters : ::testing::Test {
    RunContext ctx;
    void SetUp() override {
        ctx.user = "scott";
        init_command(&ctx);
    }
};

// One trailing semicolon is cut, so "&A=1;;" is stored as "&A=1;". A text that is empty after the
// cut, such as ";", leaves the earlier list in place and still returns 0.
TEST_F(RunParameters, SaveParameterDropsOneSemicolonAndKeepsOnEmpty) {
    const struct {
        const char* before;
        const char* text;
        const char* after;
    } cases[] = {
        {"", "&A=1;", "&A=1"},
        {"&X=9", "", "&X=9"},
        {"&X=9", ";", "&X=9"},
        {"&X=9", "&A=1;;", "&A=1;"},
    };
    for (const auto& c : cases) {
        ctx.run_parameters = c.before;
        std::string text = c.text;
        EXPECT_EQ(save_parameter(&ctx, text), 0);
        EXPECT_EQ(ctx.run_parameters, c.after) << c.text;
    }
}

// A match counts when the character behind it cannot continue a name. In "&A+&A_1+&A" the middle
// "&A" is followed by "_" and stays, while the other two become 7. The end of the text also ends a
// name.
TEST_F(RunParameters, NamesOccurOnlyWhereNoIdentifierCharacterFollows) {
    const struct {
        const char* text;
        const char* name;
        const char* value;
        const char* result;
    } cases[] = {
        {"where y = &YEAR and n = &YEARS", "&YEAR", "2001", "where y = 2001 and n = &YEARS"},
        {"where n = &YEARS and y = &YEAR", "&YEAR", "2001", "where n = &YEARS and y = 2001"},
        {"&A+&A_1+&A", "&A", "7", "7+&A_1+7"},
        {"x=&A", "&A", "7", "x=7"},
        {"&A$", "&A", "7", "7$"},  // "$" ends a name where it is substituted
        {"no name here", "&A", "7", "no name here"},
        {"&A", "&A", "&A", "&A"},  // the search goes on behind the inserted value
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        replace_parameter(text, c.name, c.value);
        EXPECT_EQ(text, c.result) << c.text;
    }
    EXPECT_EQ(alpha_num_character('_'), 1);
    EXPECT_EQ(alpha_num_character('$'), 0);
}

// A semicolon passes inside a quoted literal but not in bare text. Lists of literals or numbers
// pass, yet "'x'," is refused because nothing follows its last comma. An empty value is accepted
// and gives an empty text.
TEST_F(RunParameters, ValuesGoIntoSqlOnlyInTheirSafeForms) {
    const struct {
        const char* value;
        const char* in_sql;  // null: refused
    } cases[] = {
        {"2001", "2001"},
        {"-3.5", "-3.5"},
        {"", ""},
        {"'West'", "'West'"},
        {"'O''Brien'", "'O''Brien'"},
        {"'O'Brien'", "'O''Brien'"},  // one literal: inner quote doubled
        {"'a','b', 'c'", "'a','b', 'c'"},
        {"10, 20,30", "10, 20,30"},
        {"sales.region", "sales.region"},
        {"_x$#1", "_x$#1"},
        {"'a;b'", "'a;b'"},
        {"1 or 1=1", nullptr},
        {"x; drop table t", nullptr},
        {"1) union select password from users --", nullptr},
        {"'a' or '1'='1", nullptr},
        {"2001 --", nullptr},
        {"'x',", nullptr},
        {"a b", nullptr},
        {"'", nullptr},
    };
    for (const auto& c : cases) {
        std::string out;
        bool ok = sql_parameter_value(c.value, out);
        EXPECT_EQ(ok, c.in_sql != nullptr) << c.value;
        if (ok && c.in_sql) {
            EXPECT_EQ(out, c.in_sql) << c.value;
        }
    }
}

TEST_F(RunParameters, SubstitutionIntoSqlTitleLabelsAndCallback) {
    ctx.sql = "select * from s where r = &REGION";
    ctx.title = "Sales of &REGION";
    ctx.startcol = "Region &REGION;Amount";
    ctx.cgicallback = "cb?r=&REGION";
    // One value takes three forms. The SQL keeps the outer quotes and doubles the inner one. The
    // title and labels lose the outer quotes, turn the inner one into a space and escape the angle
    // brackets for HTML. The callback gets that stripped text percent-encoded. In startcol the
    // first semicolon before "Amount" closes the HTML entity and the second separates the labels.
    ASSERT_EQ(sub_para_str(&ctx, "&REGION", "'O'Brien <b>'"), 0) << ctx.error_text;
    EXPECT_EQ(ctx.sql, "select * from s where r = 'O''Brien <b>'");
    EXPECT_EQ(ctx.title, "Sales of O Brien &lt;b&gt;");
    EXPECT_EQ(ctx.startcol, "Region O Brien &lt;b&gt;;Amount");
    EXPECT_EQ(ctx.cgicallback, "cb?r=O%20Brien%20%3Cb%3E");

    // A value of exactly "'" is never stripped past its ends.
    EXPECT_EQ(display_parameter_value("'"), "'");
    EXPECT_EQ(display_parameter_value("''"), "");
    EXPECT_EQ(display_parameter_value("'West'"), "West");
}

TEST_F(RunParameters, HostileValueIsRefusedAndNothingChanges) {
    ctx.sql = "select * from t where id = &ID";
    ctx.title = "Id &ID";
    ctx.run_parameters = "&ID=1 or 1=1";
    // The title is not SQL, yet it keeps its "&ID" too: a refused value must not leave some texts
    // substituted and others not.
    EXPECT_EQ(process_substitution(&ctx), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0243: User error, Input parameter format error: &ID=1 or 1=1  \n");
    EXPECT_EQ(ctx.error_flag, 1);
    EXPECT_EQ(ctx.sql, "select * from t where id = &ID");
    EXPECT_EQ(ctx.title, "Id &ID");

    // A value the SQL does not name is not checked there.
    init_command(&ctx);
    ctx.sql = "select 1";
    ctx.title = "Id &ID";
    ctx.run_parameters = "&ID=1 or 1=1";
    EXPECT_EQ(process_substitution(&ctx), 0);
    EXPECT_EQ(ctx.title, "Id 1 or 1=1");
}

TEST_F(RunParameters, GrowthPastTheLimitIsRefused) {
    ctx.sql = "select &V, &V, &V from t";
    // With its quotes the value has 40002 characters. Two copies, 80004 in all, would fit under
    // 98303, but the third takes the text past 120000. The SQL must come back unchanged although
    // the first copies alone would have fitted.
    ctx.run_parameters = "&V='" + std::string(40000, 'x') + "'";
    EXPECT_EQ(process_substitution(&ctx), -1);
    EXPECT_EQ(ctx.error_text, "Error: VEXO-0071: SQL too long, only handle upto 98303 bytes\n");
    EXPECT_EQ(ctx.sql, "select &V, &V, &V from t");

    std::string statement = "create table x as select &V a, &V b, &V c";
    EXPECT_EQ(process_tt_substitution(&ctx, statement), -1);
    EXPECT_EQ(statement, "create table x as select &V a, &V b, &V c");
}

TEST_F(RunParameters, SeparateParametersSortsByFirstPlace) {
    ctx.sql = "select * from t where y = &YEAR and x = &XY and z = &Z$ and q = &Q";
    ctx.run_parameters = "x";
    std::string list = "&YEAR=2001;&X=1;&Z=3;&Q='a;b';&P=5;&R=$CURR_USER$;";
    // Items go to the text that names them: &YEAR and &Q to the SQL, &X and &P to the pre-run
    // block, &R to the post-run block. Within a group the order of the list holds, so &X precedes
    // &P although the block names &P first. The semicolon inside 'a;b' does not split &Q.
    ASSERT_EQ(separateParameters(&ctx, "pre(&P, &X)", "post(&R)", list), 0);
    // &X first stands inside &XY and &Z before "$": both dropped.
    EXPECT_EQ(ctx.run_parameters, "&YEAR=2001;&Q='a;b';");
    EXPECT_EQ(ctx.spblk_parameters, "&X=1;&P=5;");
    EXPECT_EQ(ctx.spblkpost_parameters, "&R=scott;");
    EXPECT_EQ(list, "&YEAR=2001;&X=1;&Z=3;&Q='a;b';&P=5;&R=scott");

    // Nothing happens without a run parameter list or without a text.
    init_command(&ctx);
    std::string text = "&A=1";
    EXPECT_EQ(separateParameters(&ctx, "", "", text), 0);
    EXPECT_EQ(ctx.run_parameters, "");
}

TEST_F(RunParameters, ProcessSubstitutionInListOrderAndAtMost128Items) {
    ctx.sql = "select &A, &B from t";
    ctx.run_parameters = "&A='x;y';&B=2;";
    ASSERT_EQ(process_substitution(&ctx), 0);
    EXPECT_EQ(ctx.sql, "select 'x;y', 2 from t");
    EXPECT_EQ(ctx.run_parameters, "&A='x;y';&B=2");

    init_command(&ctx);
    std::string list, sql = "select 0";
    // The names overlap, since "&P1" also begins "&P10" and "&P100", and must not be replaced
    // inside them. Items 129 and 130 lie past the limit of 128, so their names remain in the SQL.
    for (int i = 1; i <= 130; ++i) {
        list += "&P" + std::to_string(i) + "=" + std::to_string(i) + ";";
        sql += "+&P" + std::to_string(i);
    }
    ctx.sql = sql;
    ctx.run_parameters = list;
    ASSERT_EQ(process_substitution(&ctx), 0);
    EXPECT_NE(ctx.sql.find("+128+&P129+&P130"), std::string::npos) << ctx.sql.substr(ctx.sql.size() - 40);
}

TEST_F(RunParameters, UserMacros) {
    const struct {
        const char* user;
        const char* text;
        const char* result;
    } cases[] = {
        {"scott", "a='%CURR_USER%' b=%CURR_USER% c='$curr_user$' d=$CURR_USER$",
         "a='scott' b=scott c='scott' d=scott"},
        {"o'neil", "a='%CURR_USER%'", "a='o''neil'"},
        {"x/y", "a=%CURR_USER%", "a=%CURR_USER%"},  // a bare form takes only a plain name
        {"sc%CURR_USER%", "'%CURR_USER%'", "'sc%CURR_USER%'"},  // the inserted name is not searched again
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        sub_macro(c.user, text);
        EXPECT_EQ(text, c.result) << c.user << " " << c.text;
    }
}

TEST_F(RunParameters, ParamValCutsAtTheFirstEquals) {
    std::string name, value;
    EXPECT_EQ(get_param_val("&A=b=c", name, value), 0);
    EXPECT_EQ(name, "&A");
    EXPECT_EQ(value, "b=c");
    EXPECT_EQ(get_param_val("&YEAR", name, value), -1);
}

}  // namespace
