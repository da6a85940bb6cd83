// The select-only guard, database kinds, lookup lists and lookup files.
#include <gtest/gtest.h>

#include "core/run_context.h"
#include "db/db_types.h"
#include "db/select_guard.h"
#include "support/server_driver.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Each case gets a fresh context, so only_select is the one setting that differs. A semicolon
// counts as the end of the statement only outside quotes and comments, and one with nothing after
// it still passes.
TEST(SelectGuard, OnlyOneQueryPasses) {
    struct Case {
        const char* sql;
        int only_select;
        int expect;
    } cases[] = {
        {"select * from emp", 1, 0},
        {"SeLeCt 1", 1, 0},
        {" select * from emp", 1, -1},  // nothing before the word, not even a blank
        {"WITH x AS (SELECT 1) SELECT * FROM x", 1, -1},
        {"delete from emp", 1, -1},
        {"select 1 from emp; delete from emp", 1, -1},  // stacked statements
        {"select 1 from emp;", 1, 0},
        {"select 'a;b' from emp", 1, 0},
        {"select \"x;y\" from emp -- ; delete", 1, 0},
        {"selec", 1, -1},
        {"", 1, -1},
        {"delete from emp", 0, 0},  // the setting off lets everything pass
        {"select 1; delete from emp", 0, 0},
    };
    for (const Case& c : cases) {
        RunContext ctx;
        ctx.only_select = c.only_select;
        EXPECT_EQ(validate_select(&ctx, c.sql), c.expect) << c.sql << " only_select=" << c.only_select;
    }
    // With no context to read the setting from, a delete must be refused rather than passed.
    EXPECT_EQ(validate_select(nullptr, "delete from emp"), -1);
    // This variant takes no context, so no setting can switch the check off, and a null statement
    // is refused.
    EXPECT_EQ(always_validate_select("SELECT 1"), 0);
    EXPECT_EQ(always_validate_select("update t set a = 1"), -1);
    EXPECT_EQ(always_validate_select(nullptr), -1);
}

// The input must begin with a whole known name, in either case; what follows is ignored. "SQL
// SERVER 2000" gives 5, but "SQL" alone stops short of that name and gives 0, as do empty and null
// names.
TEST(DbTypes, NamesMapToCodesByPrefix) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"SQL SERVER 2000", 5}, {"sybase11", 4}, {"Oracle8", 1},      {"Informix", 3}, {"DB2/400", 2},
        {"excel", 9},           {"TEXT", 10},    {"CROSSACCESSx", 17}, {"MDI", 21},  {"postgres", 0},
        {"SQL", 0},             {"", 0},         {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(find_dbtype(c.name), c.code) << (c.name ? c.name : "null");
    EXPECT_EQ(kDbTypeCount, 21);
}

TEST(DbTypes, LookupListsAndFlags) {
    RunContext ctx;
    // The last argument picks the list: 1 fills the table types, 2 the column types. An unknown
    // name takes no slot, so INFORMIX lands at index 0, and a last name needs no closing
    // semicolon.
    lookup_dbtype(&ctx, "ORACLE;DB2;", 1);
    lookup_dbtype(&ctx, "nosuch;INFORMIX", 2);
    ASSERT_EQ(ctx.lookup_table_count, 2);
    EXPECT_EQ(ctx.lookup_table_types[0], 1);
    EXPECT_EQ(ctx.lookup_table_types[1], 2);
    ASSERT_EQ(ctx.lookup_column_count, 1);
    EXPECT_EQ(ctx.lookup_column_types[0], 3);
    // Code 1 is in the table list (1, 2) but not in the column list (3), so only the table flag is
    // set.
    ctx.db_type_code = 1;
    set_lookup_flag(&ctx);
    EXPECT_EQ(ctx.table_lookup, 1);
    EXPECT_EQ(ctx.column_lookup, 0);

    // At most 20 codes per list.
    std::string many;
    // Repeated names are kept, each taking a slot, so 25 entries fill the 20 places and the last
    // five are dropped.
    for (int i = 0; i < 25; ++i) many += "ORACLE;";
    RunContext full;
    lookup_dbtype(&full, many.c_str(), 1);
    EXPECT_EQ(full.lookup_table_count, 20);
}

TEST(DbTypes, FileTypes) {
    RunContext ctx;
    // The entry is split at its semicolon into suffix and type; without one it is refused with -1.
    EXPECT_EQ(process_content(&ctx, ".pdf;application/pdf"), 0);
    EXPECT_EQ(ctx.mime_table[0].suffix, ".pdf");
    EXPECT_EQ(ctx.mime_table[0].type, "application/pdf");
    EXPECT_EQ(process_content(&ctx, ".xyz"), -1);
}

class LookupFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.home = home_.path();
        ctx_.db_type_code = 1;
        // The two user names differ so that a test can tell which one a file line was matched
        // against.
        ctx_.user = "alice";
        ctx_.db_user = "SCOTT";
        lookup_dbtype(&ctx_, "ORACLE", 1);
        lookup_dbtype(&ctx_, "ORACLE", 2);
    }
    vexotest::TempHome home_;
    RunContext ctx_;
};

TEST_F(LookupFiles, TableFileAnswersOrPlacesQuery) {
    // The "all" line under DB2 belongs to another database and bob is another user, so the ORACLE
    // "all" line answers. Its value is printed with the closing semicolon kept.
    home_.write("morvelta/admin/table.cfg",
                "# tables by user\n"
                "DBTYPE=DB2\n"
                "all;WRONG_SECTION\n"
                "DBTYPE=ORACLE\n"
                "  bob;BOB_TABLE  \n"
                "all;EMP;DEPT;\n");
    CaptureStdout();
    EXPECT_EQ(lookup_user_table(&ctx_), LookupAnswer::answered);
    EXPECT_EQ(GetCapturedStdout(), "EMP;DEPT;\n");

    // METHOD=dbuser matches lines against db_user, ignoring case, so "scott" fits SCOTT before
    // "all" is reached. A value that is a select goes into ctx.sql without its semicolon.
    home_.write("morvelta/admin/table.cfg",
                "METHOD=dbuser\n"
                "DBTYPE=ORACLE\n"
                "scott;select owner, table_name from all_catalog;\n"
                "all;EMP\n");
    EXPECT_EQ(lookup_user_table(&ctx_), LookupAnswer::query_placed);
    EXPECT_EQ(ctx_.sql, "select owner, table_name from all_catalog");

    // The ORACLE section has no line for alice, and the "all" line of the DB2 section must not
    // fill in.
    home_.write("morvelta/admin/table.cfg", "DBTYPE=ORACLE\nbob;BOB_TABLE\nDBTYPE=DB2\nall;X\n");
    EXPECT_EQ(lookup_user_table(&ctx_), LookupAnswer::none);
}

TEST_F(LookupFiles, ColumnFileReplacesFirstPlaceholdersOnly) {
    home_.write("morvelta/admin/column.cfg",
                "DBTYPE=ORACLE\n"
                "all;select column_name, data_type from cols where t = '%TABLE%' and o = '%OWNER%' "
                "and x = '%TABLE%';\n");
    ctx_.sql = "dictionary query";
    // The arguments are owner, then table, while the template names the table first, so swapped
    // values would show.
    EXPECT_TRUE(lookup_column(&ctx_, "SCOTT", "EMP"));
    EXPECT_EQ(ctx_.sql, "select column_name, data_type from cols where t = 'EMP' and o = 'SCOTT' and x = '%TABLE%'");
    // Names that are not identifiers never reach the statement.
    ctx_.sql = "dictionary query";
    EXPECT_FALSE(lookup_column(&ctx_, "SCOTT", "EMP' OR '1'='1"));
    EXPECT_EQ(ctx_.sql, "dictionary query");
}

}  // namespace
