// The release-7 calls against both backends: the same cases on SQLite and
// on the PostgreSQL test cluster.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"

using namespace enginetest;

namespace {

// Each case gets its own Source and Logon, made in SetUp, so tables never carry over from one case
// to the next. The helpers run, rows and one all parse on the logon's single cursor, which drops a
// select that is still being fetched there. A case that needs a select left open in the middle
// therefore opens a second Cda_Def on db_->lda.
class Engine : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        src_ = std::make_unique<Source>(GetParam());
        // A failed ASSERT here skips the test body but not TearDown, where db_ may then still be
        // null; reset() accepts that.
        ASSERT_TRUE(src_->ready()) << "the test data source could not be set up";
        db_ = std::make_unique<Logon>(src_->connect_text());
        ASSERT_EQ(db_->rc, 0) << error_text(db_->lda, db_->rc);
    }
    void TearDown() override {
        // The logon has to end before its Source: on PostgreSQL an open transaction can hold locks
        // on the tables, and the DROP SCHEMA in ~Source would wait for them.
        db_.reset();
        src_.reset();
    }
    bool pg() const { return GetParam() == Backend::postgresql; }
    Cda_Def& cur() { return db_->cur; }
    // ASSERT_EQ returns from run() only. The failure is recorded, but the calling test goes on
    // with its next line.
    void run(const std::string& sql) { ASSERT_EQ(exec(cur(), sql), 0) << sql << ": " << error_text(db_->lda, cur().rc); }
    std::vector<Row> rows(const std::string& sql) {
        Result r = query(cur(), sql);
        EXPECT_EQ(r.rc, 0) << sql << ": " << error_text(db_->lda, r.rc);
        return r.rows;
    }
    // No row, no column and a NULL all become "<null>", so a wrong result shows up as a failed
    // comparison and not as access to an empty optional.
    std::string one(const std::string& sql) {
        auto r = rows(sql);
        if (r.empty() || r[0].empty() || !r[0][0]) return "<null>";
        return *r[0][0];
    }

    // Declared before db_, since members are destroyed in reverse order and the logon must go
    // first here too.
    std::unique_ptr<Source> src_;
    std::unique_ptr<Logon> db_;
};

TEST_P(Engine, DescribeReportsEveryMappedType) {
    run("CREATE TABLE types_t (v VARCHAR(5), c CHAR(3), n NUMERIC(7,2), i INTEGER, b BIGINT, "
        "f DOUBLE PRECISION, r REAL, d DATE, ts TIMESTAMP, t TEXT)");
    // One entry per column, in the order of the select list. For the exact numbers the size is the
    // precision plus one, and one more with a scale: NUMERIC(7,2) gives 9, INTEGER 10 + 1 = 11,
    // BIGINT 19 + 1 = 20. DATE and TIMESTAMP share type 12 and the size of the 7-byte date form.
    struct Expect {
        const char* name;
        int16_t type;
        int32_t size;
        int16_t prec, scale;
    } expect[] = {
        {"V", 1, 5, 0, 0},   {"C", 96, 3, 0, 0},   {"N", 2, 9, 7, 2},   {"I", 2, 11, 10, 0},
        {"B", 2, 20, 19, 0}, {"F", 2, 40, 0, 0},   {"R", 2, 40, 0, 0},  {"D", 12, 7, 0, 0},
        {"TS", 12, 7, 0, 0}, {"T", 1, 4000, 0, 0},
    };
    ASSERT_EQ(oparse(&cur(), "SELECT v, c, n, i, b, f, r, d, ts, t FROM types_t", -1, 1, 2), 0);
    // Describe works before execute.
    for (size_t i = 0; i < std::size(expect); ++i) {
        // The outputs start at -1, which no entry of the table expects, so a field that odescr
        // leaves untouched cannot pass by chance.
        int32_t dbsize = -1, dsize = -1;
        int16_t type = -1, prec = -1, scale = -1, nullok = -1;
        char name[34] = {};
        // Goes in as the room in name and comes back as the length of the column's name, so it
        // must be set again for each column.
        int32_t len = 33;
        ASSERT_EQ(odescr(&cur(), static_cast<int32_t>(i + 1), &dbsize, &type, name, &len, &dsize, &prec, &scale,
                         &nullok),
                  0);
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(std::string(name, len), expect[i].name);
        EXPECT_EQ(type, expect[i].type);
        EXPECT_EQ(dbsize, expect[i].size);
        EXPECT_EQ(prec, expect[i].prec);
        EXPECT_EQ(scale, expect[i].scale);
    }
    // Position 11 is one past the ten columns. query() relies on a failure of this kind to find
    // out how many columns there are.
    EXPECT_NE(odescr(&cur(), 11, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(cur().rc, 1007);

    // A statement that returns no rows has no select list.
    ASSERT_EQ(oparse(&cur(), "DELETE FROM types_t", -1, 1, 2), 0);
    EXPECT_EQ(odescr(&cur(), 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1007);

    // Names are cut to the offered buffer; the length says how much came.
    ASSERT_EQ(oparse(&cur(), "SELECT count(*) AS a_long_column_name FROM types_t", -1, 1, 2), 0);
    char name[8];
    // Offers four of the eight bytes. The comparison below uses an explicit length of 4, as a cut
    // name is not expected to bring a terminator.
    int32_t len = 4;
    int16_t type = 0, prec = 0;
    ASSERT_EQ(odescr(&cur(), 1, nullptr, &type, name, &len, nullptr, &prec, nullptr, nullptr), 0);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string(name, 4), "A_LO");
    EXPECT_EQ(type, 2);  // a count is an integer: NUMBER(19,0)
    EXPECT_EQ(prec, 19);
}

// rpc runs on over all fetches of one execute and starts again at 0 with the next oexec. Seven
// rows in batches of three give 3, 6 and 7. The last batch returns its row together with 1403, so
// a caller has to take over the new rows before it stops at that code.
TEST_P(Engine, ArrayFetchCountsRowsAndEndsWith1403) {
    run("CREATE TABLE nums (k INTEGER, label VARCHAR(10))");
    for (int i = 1; i <= 7; ++i) run("INSERT INTO nums VALUES (" + std::to_string(i) + ", 'row" + std::to_string(i) + "')");
    ASSERT_EQ(oparse(&cur(), "SELECT k, label FROM nums ORDER BY k", -1, 0, 2), 0);
    int32_t keys[7];
    char labels[7][11];
    int16_t ind[7];
    // Type 3 with size 4 delivers into int32_t elements. Every batch is written from element 0
    // again, which is why keys[0] holds 7 after the third fetch.
    ASSERT_EQ(odefin(&cur(), 1, keys, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(odefin(&cur(), 2, labels, 11, 5, -1, ind, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    EXPECT_EQ(cur().rpc, 0u);
    EXPECT_EQ(ofen(&cur(), 3), 0);
    EXPECT_EQ(cur().rpc, 3u);
    EXPECT_EQ(keys[2], 3);
    EXPECT_STREQ(labels[1], "row2");
    EXPECT_EQ(ofen(&cur(), 3), 0);
    EXPECT_EQ(cur().rpc, 6u);
    EXPECT_EQ(ofen(&cur(), 3), 1403);  // the last, partial batch
    EXPECT_EQ(cur().rc, 1403);
    EXPECT_EQ(cur().rpc, 7u);
    EXPECT_EQ(keys[0], 7);
    EXPECT_STREQ(labels[0], "row7");
    EXPECT_EQ(ofen(&cur(), 3), 1403);  // and again, with nothing more
    EXPECT_EQ(cur().rpc, 7u);

    // An exactly full batch is 0; the next fetch brings 1403 and no row.
    ASSERT_EQ(oexec(&cur()), 0);
    EXPECT_EQ(cur().rpc, 0u);
    // The defines made before the first execute still apply. Both arrays have seven elements, so
    // seven is the largest batch they can take. The loop stores the count only after a return of
    // 0, so before shows that the full batch itself did not report the end.
    uint32_t before = 0;
    int rc;
    while ((rc = ofen(&cur(), 7)) == 0) before = cur().rpc;
    EXPECT_EQ(rc, 1403);
    EXPECT_EQ(before, 7u);
    EXPECT_EQ(cur().rpc, 7u);
}

// In descending order 'abcdefghij' comes before 'ab'. The first fetch is therefore the cut one,
// and the second shows that the column's return code goes back to 0 for a value that fits.
TEST_P(Engine, TruncatedValueKeepsTheRowWith1406) {
    run("CREATE TABLE words (w VARCHAR(20))");
    run("INSERT INTO words VALUES ('abcdefghij')");
    run("INSERT INTO words VALUES ('ab')");
    ASSERT_EQ(oparse(&cur(), "SELECT w FROM words ORDER BY w DESC", -1, 1, 2), 0);
    char buf[2][5];
    int16_t ind[2];
    uint16_t rlen[2], rcode[2];
    // Five bytes of type 5 hold four characters and the terminator. Of the ten characters "abcd"
    // arrives; rlen tells the 4 delivered, while the indicator tells the 10 there were.
    ASSERT_EQ(odefin(&cur(), 1, buf, 5, 5, -1, ind, nullptr, -1, -1, rlen, rcode), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    EXPECT_EQ(ofen(&cur(), 1), 1406);
    EXPECT_EQ(cur().rpc, 1u);
    EXPECT_STREQ(buf[0], "abcd");
    EXPECT_EQ(ind[0], 10);  // the full length
    EXPECT_EQ(rcode[0], 1406);
    EXPECT_EQ(rlen[0], 4);
    EXPECT_EQ(ofen(&cur(), 1), 0);
    EXPECT_STREQ(buf[0], "ab");
    EXPECT_EQ(rcode[0], 0);
}

TEST_P(Engine, NullAndEmptyStringComeBackAsNull) {
    run("CREATE TABLE nulls (k INTEGER, s VARCHAR(10))");
    run("INSERT INTO nulls VALUES (1, NULL)");
    // For type 5 a buffer with nothing but the terminator is an empty string. It is bound without
    // an indicator, so it is the value alone that turns into NULL.
    char empty[1] = {'\0'};
    ASSERT_EQ(oparse(&cur(), "INSERT INTO nulls VALUES (2, :s)", -1, 1, 2), 0);
    ASSERT_EQ(obndra(&cur(), ":s", -1, empty, 1, 5, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    // The empty string was stored as NULL, as the callers assume.
    EXPECT_EQ(one("SELECT count(*) FROM nulls WHERE s IS NULL"), "2");

    ASSERT_EQ(oparse(&cur(), "SELECT s FROM nulls ORDER BY k", -1, 1, 2), 0);
    char buf[2][8];
    // Buffer and indicators are filled with other values first, so the zero byte and both -1 must
    // have been written by the fetch.
    std::memset(buf, 'x', sizeof buf);
    int16_t ind[2] = {7, 7};
    ASSERT_EQ(odefin(&cur(), 1, buf, 8, 5, -1, ind, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    // Two rows fill the batch of two exactly, hence 0 and not yet 1403.
    EXPECT_EQ(ofen(&cur(), 2), 0);
    EXPECT_EQ(ind[0], -1);
    EXPECT_EQ(ind[1], -1);
    EXPECT_EQ(buf[0][0], '\0');
    // Without an indicator a NULL is reported with 1405.
    ASSERT_EQ(odefin(&cur(), 1, buf, 8, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    EXPECT_EQ(ofen(&cur(), 1), 1405);
}

// Texts holding the characters a row stream must carry through (tabs,
// line ends, backslashes, a literal "\N", control characters, multi-byte
// text) come back byte for byte on every way a query runs: alone, guarded,
// with a bound value, and read on after another statement ran between rows.
TEST_P(Engine, TextsComeBackByteForByte) {
    // A lone N, a backslash followed by N, and the NULL row inserted below must stay three
    // different results. The same goes for a real tab and the two characters backslash and t.
    const std::vector<std::string> texts = {"a\tb",   "line1\nline2", "cr\rx", "back\\slash", "\\N",
                                            "N",      "end tab\t",    "\\",    "\\t\\n",      "na\xC3\xAFve \xE2\x9C\x93",
                                            "\b\f\v", "a,\"q\" <&>",  " lead", "x\\",
                                            // Longer than the 16 bytes looked at in one step.
                                            "sixteen bytes..\\t\tand\\N\n\\", "0123456789abcdefghijklm\tn\\\t"};
    run("CREATE TABLE texts (k INTEGER, s VARCHAR(40))");
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string v = texts[i];
        ASSERT_EQ(oparse(&cur(), ("INSERT INTO texts VALUES (" + std::to_string(i) + ", :s)").c_str(), -1, 1, 2), 0);
        // The size counts the terminator, up to which type 5 reads. obndra wants a pointer to
        // writable memory, so the text is copied into v first.
        ASSERT_EQ(obndra(&cur(), ":s", -1, v.data(), static_cast<int32_t>(v.size() + 1), 5, -1, nullptr, nullptr,
                         nullptr, 0, nullptr),
                  0);
        ASSERT_EQ(oexec(&cur()), 0);
    }
    run("INSERT INTO texts VALUES (100, NULL)");
    // Ends the transaction of the inserts, so the runs below do not start inside it.
    ASSERT_EQ(ocom(&db_->lda), 0);
    const std::string sql = "SELECT k, s FROM texts WHERE k >= :lo ORDER BY k";
    const std::string plain = "SELECT k, s FROM texts ORDER BY k";
    enum class Way { alone, guarded, bound, other_between };
    for (Way way : {Way::alone, Way::guarded, Way::bound, Way::other_between}) {
        SCOPED_TRACE(static_cast<int>(way));
        const std::string& text = way == Way::bound ? sql : plain;
        if (way == Way::guarded) {
            ASSERT_EQ(oguard(&cur(), text.c_str()), 0);
        }
        ASSERT_EQ(oparse(&cur(), text.c_str(), -1, 1, 2), 0);
        // The bound is passed as text. Every k is at least 0, so this way returns the same rows as
        // the statement without a condition and can share the checks below.
        char lo[] = "0";
        if (way == Way::bound) {
            ASSERT_EQ(obndra(&cur(), ":lo", -1, lo, 2, 5, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
        }
        int32_t k = 0;
        char s[64];
        int16_t ind = 0;
        uint16_t len = 0;
        ASSERT_EQ(odefin(&cur(), 1, &k, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
        // Type 1 with a separate length needs no terminator. The text is rebuilt from s and len,
        // so its comparison covers every byte.
        ASSERT_EQ(odefin(&cur(), 2, s, sizeof s, 1, -1, &ind, nullptr, -1, -1, &len, nullptr), 0);
        ASSERT_EQ(oexec(&cur()), 0);
        // One pass more than there are texts: the row with k = 100 and the NULL sorts last.
        for (size_t i = 0; i <= texts.size(); ++i) {
            ASSERT_EQ(ofetch(&cur()), 0) << i << ": " << error_text(db_->lda, cur().rc);
            // Runs after row 2 was fetched and before it is compared. The values already delivered
            // must outlast the other statement, and the later rows must still follow in order.
            if (way == Way::other_between && i == 2) {
                Cda_Def other{};
                ASSERT_EQ(oopen(&other, &db_->lda), 0);
                Result b = query(other, "SELECT count(*) FROM texts");
                ASSERT_EQ(b.rc, 0) << error_text(db_->lda, b.rc);
                EXPECT_EQ(*b.rows.at(0).at(0), std::to_string(texts.size() + 1));
                EXPECT_EQ(oclose(&other), 0);
            }
            if (i == texts.size()) {
                EXPECT_EQ(k, 100);
                EXPECT_EQ(ind, -1);
            } else {
                EXPECT_EQ(k, static_cast<int32_t>(i));
                EXPECT_EQ(ind, 0);
                EXPECT_EQ(std::string(s, len), texts[i]) << i;
            }
        }
        EXPECT_EQ(ofetch(&cur()), 1403);
    }
}

// The helpers fetch numbers as text, so the spelling itself is compared. Zeros after the point are
// dropped (5000.00 gives 5000, 24.50 gives 24.5), and 1e-7 is written out without an exponent.
// Sorting by qty puts the row with -3 first.
TEST_P(Engine, NumbersAreWrittenPlainly) {
    run("CREATE TABLE money (amount NUMERIC(9,2), ratio DOUBLE PRECISION, qty INTEGER)");
    run("INSERT INTO money VALUES (5000, 0.5, -3)");
    run("INSERT INTO money VALUES (12.25, 1e-7, 0)");
    auto r = rows("SELECT amount, ratio, qty FROM money ORDER BY qty");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(*r[0][0], "5000");
    EXPECT_EQ(*r[0][1], "0.5");
    EXPECT_EQ(*r[0][2], "-3");
    EXPECT_EQ(*r[1][0], "12.25");
    EXPECT_EQ(*r[1][1], "0.0000001");
    EXPECT_EQ(one("SELECT amount * 2 FROM money WHERE qty = 0"), "24.5");
}

// The 7-byte form keeps century and year plus 100, month and day as they are, and hour, minute and
// second plus 1. So 120, 104 is 2004, and 14, 46, 31 is 13:45:30.
TEST_P(Engine, DatesFollowTheSessionFormat) {
    run("CREATE TABLE days (d TIMESTAMP)");
    // A 7-byte date bound as a value: 2004-03-15 13:45:30.
    unsigned char date[7] = {120, 104, 3, 15, 14, 46, 31};
    ASSERT_EQ(oparse(&cur(), "INSERT INTO days VALUES (:d)", -1, 1, 2), 0);
    ASSERT_EQ(obndra(&cur(), ":D", -1, date, 7, 12, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    EXPECT_EQ(cur().rpc, 1u);
    // Month is padded to nine characters: "March" gets four blanks, and the blank of the format
    // makes five before the 15. FM takes the padding away. The letter case of DY, mon and Month
    // decides the case of the output.
    struct Case {
        const char* format;
        const char* expect;
    } cases[] = {
        {nullptr, "15-MAR-04"},  // the session's default
        {"DD-MON-YYYY", "15-MAR-2004"},
        {"YYYY-MM-DD HH24:MI:SS", "2004-03-15 13:45:30"},
        {"MM/DD/YY HH:MI AM", "03/15/04 01:45 PM"},
        {"Month DD, YYYY", "March     15, 2004"},
        {"FMMonth DD, YYYY", "March 15, 2004"},
        {"DY dd-mon-rr", "MON 15-mar-04"},
    };
    // A format stays in force until the next ALTER SESSION, so the case without one has to come
    // first; anywhere else it would see the format of the case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "default");
        if (c.format) run(std::string("ALTER SESSION SET NLS_DATE_FORMAT='") + c.format + "'");
        EXPECT_EQ(one("SELECT d FROM days"), c.expect);
    }
    run("ALTER SESSION SET NLS_NUMERIC_CHARACTERS='.,'");
    // A format that is not supported is refused by the statement itself, not by a later fetch.
    EXPECT_NE(exec(cur(), "ALTER SESSION SET NLS_DATE_FORMAT='DD-QQ-YYYY'"), 0);
    // Fetched into the 7-byte form.
    ASSERT_EQ(oparse(&cur(), "SELECT d FROM days", -1, 1, 2), 0);
    // Type 12 bypasses the session format: the bytes that were bound must come back unchanged.
    unsigned char out[7] = {};
    ASSERT_EQ(odefin(&cur(), 1, out, 7, 12, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    ASSERT_EQ(ofen(&cur(), 1), 0);
    EXPECT_EQ(0, std::memcmp(out, date, 7));
}

TEST_P(Engine, BindsOfEveryKind) {
    run("CREATE TABLE binds (i INTEGER, f DOUBLE PRECISION, s VARCHAR(20), v VARCHAR(20), d DATE, n INTEGER)");
    int32_t i = 42;
    float f = 2.5f;
    char s[16] = "it's";
    // The two X lie past vlen = 3. Type 1 takes its length from vlen, so they must not reach the
    // table.
    char v[8] = {'a', 'b', 'c', 'X', 'X'};
    uint16_t vlen = 3;
    // The year is (119 - 100) * 100 + (199 - 100) = 1999. The three trailing 1 stand for hour,
    // minute and second 0.
    unsigned char d[7] = {119, 199, 12, 31, 1, 1, 1};  // 1999-12-31
    int32_t n = 7;
    int16_t null_ind = -1;
    ASSERT_EQ(oparse(&cur(), "INSERT INTO binds VALUES (:i, :f, :s, :v, :d, :n)", -1, 1, 2), 0);
    ASSERT_EQ(obndra(&cur(), ":i", -1, &i, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(obndra(&cur(), ":f", -1, &f, 4, 4, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(obndra(&cur(), ":s", -1, s, 16, 5, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(obndra(&cur(), ":v", -1, v, 8, 1, -1, nullptr, &vlen, nullptr, 0, nullptr), 0);
    ASSERT_EQ(obndra(&cur(), ":d", -1, d, 7, 12, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    // An unbound placeholder fails the execute.
    EXPECT_NE(oexec(&cur()), 0);
    // The five binds made before the failed execute still hold, so just the missing one is added.
    // The indicator -1 makes the value NULL although n is 7.
    ASSERT_EQ(obndra(&cur(), ":n", -1, &n, 4, 3, -1, &null_ind, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0) << error_text(db_->lda, cur().rc);
    // The name is looked up in the parsed statement, so an unknown one fails at the bind already.
    EXPECT_NE(obndra(&cur(), ":nosuch", -1, &n, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);

    run("ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'");
    auto r = rows("SELECT i, f, s, v, d, n FROM binds");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(*r[0][0], "42");
    EXPECT_EQ(*r[0][1], "2.5");
    EXPECT_EQ(*r[0][2], "it's");
    EXPECT_EQ(*r[0][3], "abc");
    EXPECT_EQ(*r[0][4], "1999-12-31");
    EXPECT_FALSE(r[0][5].has_value());

    // The same placeholder twice takes one value; names ignore case.
    ASSERT_EQ(oparse(&cur(), "SELECT count(*) FROM binds WHERE i = :K OR i + 1 = :k", -1, 1, 2), 0);
    int32_t k = 42;
    // One call fills both places. The row has i = 42, so i = :K holds and i + 1 = :k does not,
    // which gives the count 1.
    ASSERT_EQ(obndra(&cur(), ":k", -1, &k, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    char out[8];
    ASSERT_EQ(odefin(&cur(), 1, out, 8, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    ASSERT_EQ(ofen(&cur(), 1), 0);
    EXPECT_STREQ(out, "1");
}

TEST_P(Engine, CommitRollbackAndDdlInBetween) {
    run("CREATE TABLE ledger (k INTEGER)");
    // A second session sees only what has been committed. Comparing its count with our own tells
    // an open change from a committed one.
    Logon other(src_->connect_text());
    ASSERT_EQ(other.rc, 0);
    // Gives "?" if no row came, as after a failed query, so the comparison fails instead of
    // reading a missing row.
    auto seen_by_other = [&] {
        Result r = query(other.cur, "SELECT count(*) FROM ledger");
        return r.rows.empty() ? std::string("?") : *r.rows[0][0];
    };
    run("INSERT INTO ledger VALUES (1)");
    EXPECT_EQ(one("SELECT count(*) FROM ledger"), "1");  // our own change is visible to us
    EXPECT_EQ(seen_by_other(), "0");                      // no autocommit
    ASSERT_EQ(orol(&db_->lda), 0);
    EXPECT_EQ(one("SELECT count(*) FROM ledger"), "0");

    run("INSERT INTO ledger VALUES (2)");
    run("CREATE TABLE side (k INTEGER)");  // DDL commits what was open
    // Nothing is left to undo here: the CREATE TABLE has already committed row 2, so it stays
    // visible to both sessions.
    ASSERT_EQ(orol(&db_->lda), 0);
    EXPECT_EQ(one("SELECT count(*) FROM ledger"), "1");
    EXPECT_EQ(seen_by_other(), "1");

    run("INSERT INTO ledger VALUES (3)");
    ASSERT_EQ(ocom(&db_->lda), 0);
    EXPECT_EQ(seen_by_other(), "2");
    // COMMIT and ROLLBACK as statements end the transaction the same way.
    run("INSERT INTO ledger VALUES (4)");
    run("rollback");
    run("INSERT INTO ledger VALUES (5)");
    run("COMMIT WORK");
    // Rows 2, 3 and 5 were committed; 1 and 4 were rolled back.
    EXPECT_EQ(seen_by_other(), "3");
}

// PostgreSQL by itself refuses all further statements of a transaction after an error. Here only
// the failing statement may be undone: row 1 has to outlast a duplicate key, an unknown table and
// a syntax error, and is then committed together with row 2.
TEST_P(Engine, FailingStatementLeavesTheTransactionUsable) {
    run("CREATE TABLE steps (k INTEGER PRIMARY KEY)");
    run("INSERT INTO steps VALUES (1)");
    EXPECT_NE(exec(cur(), "INSERT INTO steps VALUES (1)"), 0);  // duplicate key
    EXPECT_NE(exec(cur(), "INSERT INTO nosuch VALUES (1)"), 0);
    EXPECT_NE(exec(cur(), "SELEC 1"), 0);
    run("INSERT INTO steps VALUES (2)");
    ASSERT_EQ(ocom(&db_->lda), 0);
    EXPECT_EQ(one("SELECT count(*) FROM steps"), "2");
    // DML reports the rows it changed.
    run("UPDATE steps SET k = k + 10");
    EXPECT_EQ(cur().rpc, 2u);
    EXPECT_EQ(cur().ft, 5);
}

// An INSERT with RETURNING has a select list and also changes the table, so a describe that ran
// the statement would leave a row behind. The second cursor belongs to the same session and would
// see that row even uncommitted, so its count of 0 is conclusive.
TEST_P(Engine, DescribeBeforeExecuteChangesNothing) {
    run("CREATE TABLE ret (k INTEGER)");
    // The stored k is 1 + 1 = 2, and RETURNING gives k * 2 = 4, the text expected below.
    ASSERT_EQ(oparse(&cur(), "INSERT INTO ret VALUES (1 + 1) RETURNING k * 2", -1, 1, 2), 0);
    ASSERT_EQ(odescr(&cur(), 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    Cda_Def other{};
    ASSERT_EQ(oopen(&other, &db_->lda), 0);
    Result r = query(other, "SELECT count(*) FROM ret");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(*r.rows[0][0], "0");
    ASSERT_EQ(oexec(&cur()), 0);
    char out[8];
    // A define may follow the execute, as long as it comes before the fetch.
    ASSERT_EQ(odefin(&cur(), 1, out, 8, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    // out has room for one value. The batch of five stays within it because RETURNING yields a
    // single row, and as a partial batch it ends with 1403.
    EXPECT_EQ(ofen(&cur(), 5), 1403);
    EXPECT_EQ(cur().rpc, 1u);
    EXPECT_STREQ(out, "4");
    r = query(other, "SELECT count(*) FROM ret");
    EXPECT_EQ(*r.rows[0][0], "1");
    oclose(&other);
}

TEST_P(Engine, ParseErrorsGiveCodesTextsAndOffsets) {
    run("CREATE TABLE pe (a INTEGER)");
    // peo counts from 0 in the text the caller passed. In the third case the D of DELETE is at 18;
    // in the fourth the second "=" is at 27. With ":val" in place of "a" it moves by three to 30,
    // so the offset must not depend on how a placeholder is rewritten for the database.
    struct Case {
        const char* sql;
        int rc;
        int peo;  // -1: not checked
        const char* sqlite_text;
        const char* pg_text;
    } cases[] = {
        {"", 3004, -1, "DB-03004: empty statement", "DB-03004: empty statement"},
        {"   -- only a comment\n", 3004, -1, "DB-03004: empty statement", "DB-03004: empty statement"},
        {"SELECT a FROM pe; DELETE FROM pe", 3005, 18, "DB-03005: only one statement may be parsed at a time",
         "DB-03005: only one statement may be parsed at a time"},
        {"SELECT a FROM pe WHERE a = = 1", 3006, 27, "DB-03006: near \"=\": syntax error",
         "DB-03006: syntax error at or near \"=\""},
        {"SELECT a FROM pe WHERE :val = = 1", 3006, 30, "DB-03006: near \"=\": syntax error",
         "DB-03006: syntax error at or near \"=\""},
        {"SELECT nosuch FROM pe", 3006, -1, "DB-03006: no such column: nosuch",
         "DB-03006: column \"nosuch\" does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(oparse(&cur(), c.sql, -1, 1, 2), c.rc);
        EXPECT_EQ(cur().rc, c.rc);
        if (c.peo >= 0) {
            EXPECT_EQ(cur().peo, c.peo);
        }
        // Codes 3004 and 3005 carry the same text on both backends. For 3006 the part after the
        // code is the database's own wording, hence the two columns.
        EXPECT_EQ(error_text(db_->lda, c.rc), pg() ? c.pg_text : c.sqlite_text);
    }
    // A trailing ";" is allowed; the cursor works after failures.
    EXPECT_EQ(one("SELECT count(*) FROM pe;"), "0");
}

TEST_P(Engine, DictionaryViewsDescribeTheSchema) {
    run("CREATE TABLE dept (deptno INTEGER PRIMARY KEY, dname VARCHAR(14))");
    run("CREATE TABLE emp (empno INTEGER PRIMARY KEY, ename VARCHAR(10), sal NUMERIC(7,2), "
        "rate DOUBLE PRECISION, hired DATE, deptno INTEGER REFERENCES dept(deptno))");
    run("CREATE VIEW emp_names AS SELECT ename FROM emp");
    // The views hold names in upper case, while the login is created in lower case.
    const std::string owner = src_->owner();

    auto cat = rows("SELECT table_name, table_type FROM user_catalog WHERE table_type IN ('TABLE', 'VIEW') "
                    "ORDER BY table_name");
    ASSERT_EQ(cat.size(), 3u);
    EXPECT_EQ(*cat[0][0], "DEPT");
    EXPECT_EQ(*cat[1][0], "EMP");
    EXPECT_EQ(*cat[2][0], "EMP_NAMES");
    EXPECT_EQ(*cat[2][1], "VIEW");
    // Three entries: the tables dept and emp and the view emp_names. The next check counts only
    // the tables and expects 2.
    EXPECT_EQ(one("SELECT count(*) FROM all_catalog WHERE owner = '" + owner + "'"), "3");
    EXPECT_EQ(one("SELECT count(*) FROM user_objects WHERE object_type = 'TABLE' AND status = 'VALID'"), "2");
    EXPECT_EQ(one("SELECT count(*) FROM all_objects WHERE owner = '" + owner + "'"), "3");

    // Column listing as the "describe" command asks for it, with bound names.
    ASSERT_EQ(oparse(&cur(),
                     "SELECT column_name, data_type FROM all_tab_columns WHERE table_name = :t AND owner = :o "
                     "ORDER BY column_name",
                     -1, 1, 2),
              0);
    char t[] = "EMP";
    // A writable copy for obndra, with the terminator that type 5 needs. It is counted in the
    // size, just as sizeof counts it for t.
    std::vector<char> o(owner.begin(), owner.end());
    o.push_back('\0');
    ASSERT_EQ(obndra(&cur(), ":t", -1, t, sizeof t, 5, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(obndra(&cur(), ":o", -1, o.data(), static_cast<int32_t>(o.size()), 5, -1, nullptr, nullptr, nullptr,
                     0, nullptr),
              0);
    char names[10][33], types[10][33];
    ASSERT_EQ(odefin(&cur(), 1, names, 33, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(odefin(&cur(), 2, types, 33, 5, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    // emp has six columns, so a batch of ten is partial and brings all the rows together with
    // 1403.
    EXPECT_EQ(ofen(&cur(), 10), 1403);
    ASSERT_EQ(cur().rpc, 6u);
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) got.push_back(std::string(names[i]) + " " + types[i]);
    // Sorted by column name, not by position in the table. INTEGER and NUMERIC both show as
    // NUMBER, DOUBLE PRECISION as FLOAT.
    EXPECT_EQ(got, (std::vector<std::string>{"DEPTNO NUMBER", "EMPNO NUMBER", "ENAME VARCHAR2", "HIRED DATE",
                                             "RATE FLOAT", "SAL NUMBER"}));
    EXPECT_EQ(one("SELECT data_precision || ',' || data_scale FROM all_tab_columns "
                  "WHERE table_name = 'EMP' AND column_name = 'SAL'"),
              "7,2");
    EXPECT_EQ(one("SELECT data_length FROM all_tab_columns WHERE table_name = 'EMP' AND column_name = 'ENAME'"),
              "10");

    // The join conditions the "getjoin=" command builds from the constraints.
    auto joins = rows(
        "SELECT a.owner || '.' || a.table_name || '.' || a.column_name, "
        "       b.owner || '.' || b.table_name || '.' || b.column_name "
        "FROM all_cons_columns a, all_constraints c, all_cons_columns b "
        "WHERE c.constraint_type = 'R' AND c.owner = a.owner AND c.constraint_name = a.constraint_name "
        "  AND b.owner = c.r_owner AND b.constraint_name = c.r_constraint_name AND a.position = b.position "
        "  AND a.table_name = 'EMP' AND b.table_name = 'DEPT'");
    // emp has one foreign key with one column, so pairing the two sides by position leaves a
    // single row: the referring column first, the key it refers to second.
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(*joins[0][0], owner + ".EMP.DEPTNO");
    EXPECT_EQ(*joins[0][1], owner + ".DEPT.DEPTNO");

    EXPECT_EQ(one("SELECT dummy FROM dual"), "X");
    EXPECT_EQ(one("SELECT count(*) FROM user_arguments"), "0");
    // The owner's name qualifies its tables.
    EXPECT_EQ(one("SELECT count(*) FROM " + owner + ".emp"), "0");
}

TEST_P(Engine, SeveralCursorsOnOneLogon) {
    run("CREATE TABLE a_t (k INTEGER)");
    for (int i = 1; i <= 4; ++i) run("INSERT INTO a_t VALUES (" + std::to_string(i) + ")");
    Cda_Def second{};
    ASSERT_EQ(oopen(&second, &db_->lda), 0);
    ASSERT_EQ(oparse(&cur(), "SELECT k FROM a_t ORDER BY k", -1, 1, 2), 0);
    ASSERT_EQ(oparse(&second, "SELECT k * 10 FROM a_t ORDER BY k DESC", -1, 1, 2), 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(odefin(&cur(), 1, &x, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(odefin(&second, 1, &y, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    ASSERT_EQ(oexec(&second), 0);
    std::string seen;
    // The two selects are read in turn, one rising and one falling by tens. A row lost or
    // delivered to the wrong cursor would change the string.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(ofetch(&cur()), 0);
        ASSERT_EQ(ofetch(&second), 0);
        seen += std::to_string(x) + ":" + std::to_string(y) + " ";
    }
    EXPECT_EQ(seen, "1:40 2:30 3:20 4:10 ");
    EXPECT_EQ(ofetch(&cur()), 1403);
    EXPECT_EQ(oclose(&second), 0);
    // After oclose the area is no longer open, and a parse on it answers 3002, the same code as
    // for a zeroed area.
    EXPECT_EQ(oparse(&second, "SELECT 1", -1, 1, 2), 3002);
}

// Rows 1..n of a generated series, the same text on both backends.
std::string series(int n, const std::string& columns = "n") {
    // The recursion adds rows while n is below the limit, so series(5) gives 1 to 5, and a limit
    // below 1 still gives the row 1. The column list may use n freely: series(50, "n * 2") ends
    // with 100.
    return "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < " + std::to_string(n) +
           ") SELECT " + columns + " FROM s";
}

TEST_P(Engine, CursorKeepsItsRowsWhileAnotherRunsInBetween) {
    run("CREATE TABLE mid_t (k INTEGER)");
    ASSERT_EQ(ocom(&db_->lda), 0);
    struct Case {
        const char* name;
        bool open_transaction;  // an INSERT left uncommitted before the query
        bool guarded;
    };
    // All four combinations of an open transaction and a guard, since the half-read select has to
    // survive the other statements in each of them.
    const Case cases[] = {{"autocommit", false, false},
                          {"in a transaction", true, false},
                          {"guarded", false, true},
                          {"guarded in a transaction", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.open_transaction) run("INSERT INTO mid_t VALUES (0)");
        Cda_Def other{};
        ASSERT_EQ(oopen(&other, &db_->lda), 0);
        const std::string a = series(500);
        if (c.guarded) {
            ASSERT_EQ(oguard(&cur(), a.c_str()), 0);
        }
        ASSERT_EQ(oparse(&cur(), a.c_str(), -1, 1, 2), 0);
        int32_t n = 0;
        ASSERT_EQ(odefin(&cur(), 1, &n, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
        ASSERT_EQ(oexec(&cur()), 0);
        int64_t sum = 0;
        // Leaves the select open in the middle: 1 + 2 + 3 = 6 is in sum, and 497 rows are still to
        // come.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(ofetch(&cur()), 0);
            sum += n;
        }
        // Another query to its end, a change, a failing statement.
        Result b = query(other, series(50, "n * 2"));
        ASSERT_EQ(b.rc, 0) << error_text(db_->lda, b.rc);
        ASSERT_EQ(b.rows.size(), 50u);
        EXPECT_EQ(*b.rows[49][0], "100");
        EXPECT_EQ(exec(other, "INSERT INTO mid_t VALUES (1)"), 0) << error_text(db_->lda, other.rc);
        // The failure must neither end the half-read select nor undo the insert just before it;
        // the sum and the count below check both.
        EXPECT_NE(exec(other, "INSERT INTO nosuch VALUES (1)"), 0);
        // The rest of the first query, counted on from where it stopped.
        int rc;
        while ((rc = ofetch(&cur())) == 0) sum += n;
        EXPECT_EQ(rc, 1403);
        EXPECT_EQ(cur().rpc, 500u);
        // 125250, the sum of 1 to 500. A lost or a repeated row would change it, and rpc must
        // count the three early rows as well.
        EXPECT_EQ(sum, 500 * 501 / 2);
        EXPECT_EQ(oclose(&other), 0);
        ASSERT_EQ(ocom(&db_->lda), 0);
        EXPECT_EQ(one("SELECT count(*) FROM mid_t"), c.open_transaction ? "2" : "1");
        // The next case counts from an empty table. Without the commit after it, a case meant to
        // run without a transaction would start inside one.
        run("DELETE FROM mid_t");
        ASSERT_EQ(ocom(&db_->lda), 0);
    }
}

// n / 3 is a whole-number division: 0 for rows 1 and 2, and 1 for row 3. There the argument
// becomes -9223372036854775808, whose positive value does not fit into 64 bits. The two rows
// before it must still be delivered, and the error must wait for the third fetch.
TEST_P(Engine, ErrorAfterSomeRowsFailsTheFetch) {
    // Row 3 overflows: abs() of the smallest integer.
    const std::string sql = series(5, "n, abs(-9223372036854775807 - (n / 3))");
    const std::string text = pg() ? "DB-03006: bigint out of range" : "DB-03006: integer overflow";
    run("CREATE TABLE keep_t (k INTEGER)");
    ASSERT_EQ(ocom(&db_->lda), 0);
    for (bool read_between : {false, true}) {
        SCOPED_TRACE(read_between ? "another query before the failing row" : "straight");
        run("INSERT INTO keep_t VALUES (1)");  // open transaction, kept
        ASSERT_EQ(oparse(&cur(), sql.c_str(), -1, 1, 2), 0);
        int32_t n = 0;
        ASSERT_EQ(odefin(&cur(), 1, &n, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
        ASSERT_EQ(oexec(&cur()), 0);
        ASSERT_EQ(ofetch(&cur()), 0);
        EXPECT_EQ(n, 1);
        // The other query falls between row 1 and the failure. Wherever the remaining rows are
        // kept meanwhile, the error has to stay in its place after row 2.
        if (read_between) {
            Cda_Def other{};
            ASSERT_EQ(oopen(&other, &db_->lda), 0);
            Result b = query(other, "SELECT count(*) FROM keep_t");
            ASSERT_EQ(b.rc, 0) << error_text(db_->lda, b.rc);
            EXPECT_EQ(oclose(&other), 0);
        }
        ASSERT_EQ(ofetch(&cur()), 0);
        EXPECT_EQ(n, 2);
        int rc = ofetch(&cur());
        EXPECT_EQ(rc, 3006);
        EXPECT_EQ(error_text(db_->lda, rc), text);
        // The failing fetch adds nothing to the count; the two good rows stay counted.
        EXPECT_EQ(cur().rpc, 2u);
        // The open transaction is still usable.
        run("INSERT INTO keep_t VALUES (2)");
        ASSERT_EQ(ocom(&db_->lda), 0);
    }
    // Each of the two passes commits two rows, one inserted before the failing select and one
    // after it.
    EXPECT_EQ(one("SELECT count(*) FROM keep_t"), "4");
}

// Results of several megabytes: rows are read off the connection ahead of
// the fetches, and every rule of the short results still holds.
TEST_P(Engine, LongResultsKeepTheRulesOfShortOnes) {
    constexpr int kRows = 100000;
    const std::string pad(40, 'x');
    // Row kRows - 1000 overflows when `fail` is set.
    auto sql = [&](bool fail) {
        // The division gives 1 for the first time at n = 99000, so with fail set 98999 good rows
        // come first. The last column is never defined below; its error must stop the fetch all
        // the same. The tab inside the text is one the row must carry through.
        return series(kRows, "n, 'row ' || n || '\t" + pad + "', " +
                                 (fail ? "abs(-9223372036854775807 - (n / " + std::to_string(kRows - 1000) + "))"
                                       : std::string("0")));
    };
    run("CREATE TABLE long_t (k INTEGER)");
    ASSERT_EQ(ocom(&db_->lda), 0);
    // The order counts. other_between inserts the one row of long_t, and the >= at the end of the
    // loop expects each later way to find it. The insert stays uncommitted until after the loop,
    // but the fixture's session sees it.
    enum class Way { all, other_between, closed_midway, failing, logoff_midway };
    for (Way way : {Way::all, Way::other_between, Way::closed_midway, Way::failing, Way::logoff_midway}) {
        SCOPED_TRACE(static_cast<int>(way));
        Logon own(src_->connect_text());
        ASSERT_EQ(own.rc, 0) << error_text(own.lda, own.rc);
        // logoff_midway ends its session, so it reads on a logon of its own. The fixture's logon
        // must stay usable for the count at the end of each pass.
        Cda_Def& c = way == Way::logoff_midway ? own.cur : cur();
        ASSERT_EQ(oparse(&c, sql(way == Way::failing).c_str(), -1, 1, 2), 0);
        int32_t n = 0;
        char s[64];
        uint16_t len = 0;
        ASSERT_EQ(odefin(&c, 1, &n, 4, 3, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
        ASSERT_EQ(odefin(&c, 2, s, sizeof s, 1, -1, nullptr, nullptr, -1, -1, &len, nullptr), 0);
        ASSERT_EQ(oexec(&c), 0);
        int fetched = 0, rc = 0;
        bool same = true;
        while ((rc = ofetch(&c)) == 0) {
            ++fetched;
            // One flag for all rows, checked once after the loop. n has to equal the running
            // count, so a skipped or repeated row shows as well as a changed text.
            same = same && n == fetched && std::string(s, len) == "row " + std::to_string(fetched) + "\t" + pad;
            // Row 33333 is the point where the ways part, with two thirds of the result still
            // unread. The ways without a branch below just read on.
            if (fetched != kRows / 3) continue;
            if (way == Way::other_between) {
                Cda_Def other{};
                ASSERT_EQ(oopen(&other, &db_->lda), 0);
                Result b = query(other, series(50, "n * 2"));
                ASSERT_EQ(b.rc, 0) << error_text(db_->lda, b.rc);
                EXPECT_EQ(*b.rows.at(49).at(0), "100");
                EXPECT_EQ(exec(other, "INSERT INTO long_t VALUES (1)"), 0) << error_text(db_->lda, other.rc);
                EXPECT_EQ(oclose(&other), 0);
            } else if (way == Way::closed_midway) {
                EXPECT_EQ(oclose(&c), 0);
                // The area has to be opened again, because one() below and the next passes parse
                // on this same cursor.
                ASSERT_EQ(oopen(&c, &db_->lda), 0);
                break;
            } else if (way == Way::logoff_midway) {
                // Logs off with the cursor still open and rows unread. ~Logon closes and logs off
                // once more at the end of the pass and ignores the codes.
                EXPECT_EQ(ologof(&own.lda), 0);
                break;
            }
        }
        EXPECT_TRUE(same) << "a row came back changed";
        switch (way) {
        case Way::all:
        case Way::other_between:
            EXPECT_EQ(rc, 1403);
            EXPECT_EQ(fetched, kRows);
            EXPECT_EQ(c.rpc, static_cast<uint32_t>(kRows));
            break;
        case Way::failing:
            EXPECT_EQ(rc, 3006);
            EXPECT_EQ(error_text(db_->lda, rc),
                      pg() ? "DB-03006: bigint out of range" : "DB-03006: integer overflow");
            EXPECT_EQ(fetched, kRows - 1001);
            break;
        case Way::closed_midway:
        case Way::logoff_midway:
            EXPECT_EQ(fetched, kRows / 3);
            break;
        }
        // The logon goes on as before.
        EXPECT_EQ(one("SELECT count(*) FROM long_t"), way >= Way::other_between ? "1" : "0");
    }
    ASSERT_EQ(ocom(&db_->lda), 0);
}

TEST_P(Engine, ZeroedAreasAreNotOpenAndCanBeReused) {
    run("CREATE TABLE z_t (k INTEGER)");
    Cda_Def c{};
    ASSERT_EQ(oopen(&c, &db_->lda), 0);
    // Clears the area without an oclose. The layer must go by the content of the area, not just by
    // its address, which it has seen as open before.
    std::memset(&c, 0, sizeof c);
    EXPECT_EQ(oparse(&c, "SELECT k FROM z_t", -1, 1, 2), 3002);
    EXPECT_EQ(c.rc, 3002);
    ASSERT_EQ(oopen(&c, &db_->lda), 0);  // the same address opens afresh
    EXPECT_EQ(oparse(&c, "SELECT k FROM z_t", -1, 1, 2), 0);
    EXPECT_EQ(oclose(&c), 0);

    // A zeroed logon area is logged off for the layer; logging on with it again works.
    Logon l(src_->connect_text());
    ASSERT_EQ(l.rc, 0);
    // The logon area is cleared without a logoff. oopen then answers 3001 until olog has filled
    // the same lda again.
    std::memset(&l.lda, 0, sizeof l.lda);
    Cda_Def d{};
    EXPECT_EQ(oopen(&d, &l.lda), 3001);
    ASSERT_EQ(olog(&l.lda, l.hda, src_->connect_text().c_str(), -1, nullptr, -1, nullptr, -1, 0), 0);
    ASSERT_EQ(oopen(&d, &l.lda), 0);
    // Runs on the fixture's logon, which the clearing of the other areas must not have touched.
    EXPECT_EQ(one("SELECT count(*) FROM z_t"), "0");
    EXPECT_EQ(oclose(&d), 0);
}

TEST_P(Engine, LogonFailures) {
    // The text has the form user/password@alias. A wrong password and an unknown user give the
    // same code and wording, so the answer does not tell which of the two it was. An alias without
    // an entry is named in the message, and a text without "/" has no password at all.
    struct Case {
        std::string text;
        int rc;
        const char* message_part;
    } cases[] = {
        {src_->user() + "/wrong@" + src_->alias(), 3020, "logon denied"},
        {"nobody_here/tiger@" + src_->alias(), 3020, "logon denied"},
        {src_->user() + "/tiger@nosuchalias", 3021, "nosuchalias"},
        {src_->user() + "/tiger", 3021, "\"default\""},  // no "@alias": the entry default
        {src_->user() + "tiger", 3024, "no password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Lda_Def lda{};
        unsigned char hda[256] = {};
        EXPECT_EQ(olog(&lda, hda, c.text.c_str(), -1, nullptr, -1, nullptr, -1, 0), c.rc);
        EXPECT_EQ(lda.rc, c.rc);
        char msg[512];
        // oermsg is given the code alone, without the logon area, and still has to name the alias
        // that failed.
        oermsg(lda.rc, msg, sizeof msg);
        EXPECT_NE(std::string(msg).find(c.message_part), std::string::npos) << msg;
        EXPECT_EQ(std::string(msg).find("wrong"), std::string::npos);  // never the password
    }
    // The split form the connector uses.
    Lda_Def lda{};
    unsigned char hda[256] = {};
    ASSERT_EQ(olog(&lda, hda, src_->user().c_str(), -1, "tiger", -1, src_->alias().c_str(), -1, 0), 0);
    EXPECT_EQ(ologof(&lda), 0);
    // A second logoff of the same area must report an error.
    EXPECT_NE(ologof(&lda), 0);
}

TEST_P(Engine, GuardedStatementsMustBeQueries) {
    run("CREATE TABLE g_t (k INTEGER)");
    run("INSERT INTO g_t VALUES (1)");  // leaves a transaction open
    const char* dml = "DELETE FROM g_t";
    // The guard is set before the parse and with the same text. The parse of the DELETE still
    // succeeds; the refusal comes with oexec.
    ASSERT_EQ(oguard(&cur(), dml), 0);
    ASSERT_EQ(oparse(&cur(), dml, -1, 1, 2), 0);
    EXPECT_NE(oexec(&cur()), 0);
    const char* q = "SELECT count(*) FROM g_t";
    // one() parses on the same cursor, so this guard covers the query it runs. The count of 1 also
    // shows that the refused DELETE removed nothing.
    ASSERT_EQ(oguard(&cur(), q), 0);
    EXPECT_EQ(one(q), "1");
    // The open transaction is untouched by the guarded runs.
    run("INSERT INTO g_t VALUES (2)");
    ASSERT_EQ(ocom(&db_->lda), 0);
    EXPECT_EQ(one("SELECT count(*) FROM g_t"), "2");
    // Without a transaction too.
    ASSERT_EQ(oguard(&cur(), dml), 0);
    ASSERT_EQ(oparse(&cur(), dml, -1, 1, 2), 0);
    EXPECT_NE(oexec(&cur()), 0);
    EXPECT_EQ(one("SELECT count(*) FROM g_t"), "2");
}

// Byte order is expected on both backends: A and B come before a and b. Neither is a matter of
// course, since SQLite's LIKE ignores the case of ASCII letters by default and PostgreSQL sorts by
// the collation of the database.
TEST_P(Engine, ComparisonsAndOrderingAreCaseSensitive) {
    run("CREATE TABLE cs (s VARCHAR(10))");
    for (const char* v : {"b", "B", "a", "A"}) run(std::string("INSERT INTO cs VALUES ('") + v + "')");
    EXPECT_EQ(one("SELECT count(*) FROM cs WHERE s LIKE 'a%'"), "1");
    EXPECT_EQ(one("SELECT count(*) FROM cs WHERE s = 'A'"), "1");
    auto r = rows("SELECT s FROM cs ORDER BY s");
    std::string order;
    for (auto& row : r) order += *row[0];
    EXPECT_EQ(order, "ABab");
}

TEST_P(Engine, ProcedureBlocks) {
    const char* block = "BEGIN\n\tset_level(:lvl);\nEND;";
    // SQLite has no stored procedures, so the block is refused at the parse, with a text of its
    // own, and the rest of the case applies to PostgreSQL alone.
    if (!pg()) {
        EXPECT_EQ(oparse(&cur(), block, -1, 1, 2), 3010);
        EXPECT_EQ(error_text(db_->lda, 3010), "DB-03010: stored procedures are not available on this data source");
        return;
    }
    run("CREATE TABLE levels (lvl INTEGER)");
    run("CREATE PROCEDURE set_level(v INTEGER) LANGUAGE sql AS $$ INSERT INTO levels VALUES (v) $$");
    ASSERT_EQ(oparse(&cur(), block, -1, 1, 2), 0) << error_text(db_->lda, cur().rc);
    int32_t v = 5;
    ASSERT_EQ(obndra(&cur(), ":lvl", -1, &v, 4, 3, -1, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0) << error_text(db_->lda, cur().rc);
    ASSERT_EQ(ocom(&db_->lda), 0);
    EXPECT_EQ(one("SELECT lvl FROM levels"), "5");
    // A table of values for an array argument.
    run("CREATE PROCEDURE add_levels(v INTEGER[]) LANGUAGE sql AS "
        "$$ INSERT INTO levels SELECT unnest(v) $$");
    ASSERT_EQ(oparse(&cur(), "BEGIN\n\tadd_levels(:vals);\nEND;", -1, 1, 2), 0);
    int32_t vals[3] = {1, 2, 3};
    uint32_t count = 3;
    // count tells how many elements of vals are filled, here three. The size 4 is that of one
    // element, not of the array.
    ASSERT_EQ(obndra(&cur(), ":vals", -1, vals, 4, 3, -1, nullptr, nullptr, nullptr, 1024, &count), 0);
    ASSERT_EQ(oexec(&cur()), 0) << error_text(db_->lda, cur().rc);
    // The 5 from the first call plus 1 + 2 + 3 from the array.
    EXPECT_EQ(one("SELECT sum(lvl) FROM levels"), "11");
    // A failing call reports the database's text.
    ASSERT_EQ(oparse(&cur(), "BEGIN\n\tno_such_proc(1);\nEND;", -1, 1, 2), 3006);
    // A block of assignments is refused at the parse as well, with the same code as the unknown
    // procedure above.
    EXPECT_EQ(oparse(&cur(), "BEGIN\n\tx := 1; y := 2;\nEND;", -1, 1, 2), 3006);
}

TEST_P(Engine, PiecesOfLongValuesAndCancel) {
    run("CREATE TABLE longs (k INTEGER, body TEXT)");
    std::string body(2500, 'x');
    // The middle is all x, so the marked ends and the total length are what show a lost or
    // repeated piece.
    body[0] = 'A';
    body[2499] = 'Z';
    run("INSERT INTO longs VALUES (1, '" + body + "')");
    run("INSERT INTO longs VALUES (2, 'short')");
    ASSERT_EQ(oparse(&cur(), "SELECT body FROM longs ORDER BY k", -1, 0, 2), 0);
    char first[1023];
    uint16_t len = 0;
    ASSERT_EQ(odefin(&cur(), 1, first, 1023, 8, -1, nullptr, nullptr, -1, -1, &len, nullptr), 0);
    ASSERT_EQ(oexec(&cur()), 0);
    // The first 1023 bytes come with 1406, as for any cut value. The row stays current, so oflng
    // can read on in it.
    EXPECT_EQ(ofetch(&cur()), 1406);
    EXPECT_EQ(len, 1023);
    std::string whole(first, len);
    uint32_t got = 0;
    char piece[1024];
    // Each piece starts at the length collected so far. The first runs from 1023 and is full, the
    // second from 2046 and brings 454 bytes; being shorter than 1023 it ends the loop, and 1023 +
    // 1023 + 454 is the whole 2500.
    do {
        ASSERT_EQ(oflng(&cur(), 1, piece, 1023, 8, &got, static_cast<int32_t>(whole.size())), 0);
        whole.append(piece, got);
    } while (got == 1023);
    EXPECT_EQ(whole, body);
    // The row with 'short' has not been read yet. Cancelling drops it, so the next fetch reports
    // the end.
    EXPECT_EQ(ocan(&cur()), 0);
    EXPECT_EQ(ofetch(&cur()), 1403);
}

// Runs each case once per backend. backend_name supplies the last part of the test's name, as in
// Backends/Engine.LogonFailures/sqlite, and may therefore return only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, Engine, ::testing::Values(Backend::sqlite, Backend::postgresql), backend_name);

}  // namespace
