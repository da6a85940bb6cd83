// The engine layer's pure parts: the type table, statement scanning, value
// texts and the data-source file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "datasources.h"
#include "ora7.h"
#include "sql_text.h"
#include "type_map.h"
#include "value_text.h"

namespace {

// Each row goes through map_declared and is checked field by field. For a number with a precision,
// the size is one more than the precision, and one more again when the scale is not zero:
// NUMBER(10) gives 11, NUMERIC(7,2) gives 9. A number without a precision gets size 40 and
// precision 0. Names without a mapping of their own, such as BLOB or an empty declaration, end up
// as VARCHAR2 of 4000.
TEST(TypeMap, DeclaredTypes) {
    struct Case {
        const char* declared;
        int16_t type;
        int32_t size;
        int16_t prec, scale;
        const char* word;
    } cases[] = {
        {"VARCHAR(5)", 1, 5, 0, 0, "VARCHAR2"},
        {"varchar2(30)", 1, 30, 0, 0, "VARCHAR2"},
        {"character varying(12)", 1, 12, 0, 0, "VARCHAR2"},
        {"NVARCHAR(7)", 1, 7, 0, 0, "VARCHAR2"},
        {"varchar", 1, 4000, 0, 0, "VARCHAR2"},
        {"TEXT", 1, 4000, 0, 0, "VARCHAR2"},
        {"", 1, 4000, 0, 0, "VARCHAR2"},
        {"BLOB", 1, 4000, 0, 0, "VARCHAR2"},
        {"CHAR(3)", 96, 3, 0, 0, "CHAR"},
        {"bpchar(4)", 96, 4, 0, 0, "CHAR"},
        {"character", 96, 1, 0, 0, "CHAR"},
        {"CLOB", 8, 0, 0, 0, "LONG"},
        {"INTEGER", 2, 11, 10, 0, "NUMBER"},
        {"int4", 2, 11, 10, 0, "NUMBER"},
        {"smallint", 2, 11, 10, 0, "NUMBER"},
        {"UNSIGNED BIG INT", 2, 11, 10, 0, "NUMBER"},
        {"BIGINT", 2, 20, 19, 0, "NUMBER"},
        {"int8", 2, 20, 19, 0, "NUMBER"},
        {"NUMERIC(7,2)", 2, 9, 7, 2, "NUMBER"},
        {"numeric(12, 3)", 2, 14, 12, 3, "NUMBER"},
        {"NUMBER(10)", 2, 11, 10, 0, "NUMBER"},
        {"DECIMAL", 2, 40, 0, 0, "NUMBER"},
        {"DOUBLE PRECISION", 2, 40, 0, 0, "FLOAT"},
        {"float8", 2, 40, 0, 0, "FLOAT"},
        {"REAL", 2, 40, 0, 0, "FLOAT"},
        {"DATE", 12, 7, 0, 0, "DATE"},
        {"DATETIME", 12, 7, 0, 0, "DATE"},
        {"timestamp with time zone", 12, 7, 0, 0, "DATE"},
        {"timestamptz", 12, 7, 0, 0, "DATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        typemap::OraType t = typemap::map_declared(c.declared);
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.dbsize, c.size);
        EXPECT_EQ(t.prec, c.prec);
        EXPECT_EQ(t.scale, c.scale);
        // The word comes from the family, not from the type code: DECIMAL and REAL agree in code
        // 2, size 40 and zero precision, and only the family tells NUMBER from FLOAT.
        EXPECT_STREQ(typemap::dictionary_word(t.family), c.word);
    }
    // map_value picks a type from the class of a value, with no declared text to go by; an integer
    // then gets the precision of BIGINT, 19.
    EXPECT_EQ(typemap::map_value(typemap::ValueClass::integer).prec, 19);
    EXPECT_EQ(typemap::map_value(typemap::ValueClass::real).type, 2);
    EXPECT_EQ(typemap::map_value(typemap::ValueClass::text).dbsize, typemap::kTextWidth);
}

// scan replaces named placeholders by numbered ones, "?n" for SQLite and "$n" for PostgreSQL.
// Names are folded to upper case and a repeated name keeps its first number, so ":a, :B, :a"
// becomes "?1, ?2, ?1" with the two names A and B. Quoted text, comments, dollar quotes and "::"
// casts must come through untouched.
TEST(SqlText, PlaceholdersQuotesAndStatements) {
    using sqltext::Dialect;
    struct Case {
        const char* sql;
        Dialect dialect;
        const char* rewritten;
        std::vector<std::string> names;
        bool multiple;
    } cases[] = {
        {"SELECT :a, :B, :a FROM t", Dialect::sqlite, "SELECT ?1, ?2, ?1 FROM t", {"A", "B"}, false},
        {"SELECT :a FROM t WHERE x = :b;", Dialect::postgresql, "SELECT $1 FROM t WHERE x = $2", {"A", "B"}, false},
        {"SELECT ':a', \":b\" FROM t -- :c\n", Dialect::sqlite, "SELECT ':a', \":b\" FROM t -- :c\n", {}, false},
        {"SELECT x::int, y /* :z */ FROM t", Dialect::postgresql, "SELECT x::int, y /* :z */ FROM t", {}, false},
        {"SELECT $q$ :a ; $q$ FROM t", Dialect::postgresql, "SELECT $q$ :a ; $q$ FROM t", {}, false},
        {"SELECT 'it''s;' FROM t", Dialect::sqlite, "SELECT 'it''s;' FROM t", {}, false},
        {"SELECT 1; SELECT 2", Dialect::sqlite, "SELECT 1", {}, true},
        {"SELECT :1 FROM t", Dialect::sqlite, "SELECT ?1 FROM t", {"1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        sqltext::Scan s = sqltext::scan(c.sql, c.dialect);
        EXPECT_EQ(s.multiple, c.multiple);
        // The rewritten text is compared for single statements only; for several statements the
        // flag is what counts.
        if (!c.multiple) {
            EXPECT_EQ(s.rewritten, c.rewritten);
        }
        EXPECT_EQ(s.placeholders, c.names);
        EXPECT_EQ(s.first_word, "SELECT");
        // One entry for each character and one for the end, so a position just past the last
        // character can be looked up too.
        EXPECT_EQ(s.origin.size(), s.rewritten.size() + 1);
    }
    // Blanks, semicolons and comments alone make no statement.
    EXPECT_TRUE(sqltext::scan("  ;  -- nothing\n", Dialect::sqlite).empty);
    // "SELECT 1" fills offsets 0 to 7 and its semicolon is at 8, so the next character that is not
    // a blank, the second semicolon, is at 10.
    EXPECT_EQ(sqltext::scan("SELECT 1; ;", Dialect::sqlite).second_at, 10u);
    // Runs of blanks and tabs shrink to one blank and the words come out in upper case; the fourth
    // word is left out because three were asked for.
    EXPECT_EQ(sqltext::leading_words("  alter  session\tset x", 3), "ALTER SESSION SET");

    std::string call;
    size_t at = 0;
    // A block holding a single call is unwrapped to the call itself. The semicolon inside the
    // quotes belongs to the argument, while the one that ends the call is dropped.
    ASSERT_TRUE(sqltext::block_call("BEGIN\n\tscott.pkg.proc(:a, 'x;y');\nEND;", call, at));
    EXPECT_EQ(call, "scott.pkg.proc(:a, 'x;y')");
    // BEGIN takes offsets 0 to 4, the line break 5 and the tab 6, so the call starts at 7 in the
    // block text.
    EXPECT_EQ(at, 7u);
    // Refused are two calls in one block, a block without a body, and an END that is only the
    // start of a longer word.
    EXPECT_FALSE(sqltext::block_call("BEGIN a(); b(); END;", call, at));
    EXPECT_FALSE(sqltext::block_call("BEGIN", call, at));
    EXPECT_FALSE(sqltext::block_call("BEGIN a(); ENDX;", call, at));
    // The offset goes in as bytes and comes out as characters: the first letter takes two bytes in
    // UTF-8, so byte 3 is the third character, index 2.
    EXPECT_EQ(sqltext::char_offset("äbc", 3), 2u);
}

// Covers the way of a value into text and back: number texts, doubles, ISO dates, the seven-byte
// date and the date format. The date part is a chain in which each step uses the value left by the
// one before.
TEST(ValueText, NumbersAndDates) {
    struct Num {
        const char* in;
        const char* out;
    } nums[] = {{"5000.00", "5000"}, {"0.50", "0.5"}, {"-0.250", "-0.25"}, {"12", "12"},  {"1e+20", "100000000000000000000"},
                {"-0.00", "0"},      {"NaN", "NaN"},  {"abc", "abc"},     {"1.2.3", "1.2.3"},
                {"0005", "0005"},    {"12.5", "12.5"}, {"12.", "12"},     {"-12.50", "-12.5"},
                {"+5", "+5"},        {"007.10", "007.1"}, {"1.05", "1.05"}, {".5", ".5"}, {"1.5x", "1.5x"}};
    // One string serves all rows below, so each call has to replace what the previous row left in
    // it.
    std::string out;
    for (const Num& n : nums) {
        // Zeros at the end of the fraction go, and the point with them when nothing follows: "12."
        // becomes "12". Leading zeros and a plus sign stay, an exponent is written out, and minus
        // zero loses its sign. Text that is not a number, such as "1.2.3", comes back unchanged.
        valuetext::normalize_number(n.in, out);
        EXPECT_EQ(out, n.out) << n.in;
    }
    struct Dbl {
        double in;
        const char* out;
    } dbls[] = {{0.5, "0.5"},       {5000.0, "5000"}, {0.1 + 0.2, "0.30000000000000004"}, {-3.25, "-3.25"},
                {1e25, "1E+25"},    {-0.0, "0"},      {0.07, "0.07"},  {123456.000001, "123456.000001"},
                {1e-7, "0.0000001"}, {999999999999999.0, "999999999999999"}, {1e15 + 0.25, "1000000000000000.2"}};
    for (const Dbl& d : dbls) {
        // The expected texts carry enough digits to read back as the same double. Near 1e15
        // neighbouring doubles are 0.125 apart, so ".2" is already enough to name 1e15 + 0.25.
        // Very large values switch to an exponent, while 1e-7 is still written out.
        valuetext::format_double(d.in, out);
        EXPECT_EQ(out, d.out) << d.in;
    }

    valuetext::DateTime d;
    EXPECT_TRUE(valuetext::parse_iso("2004-03-15", d));
    EXPECT_TRUE(valuetext::parse_iso("2004-03-15T13:45:30.25+02", d));
    // The hour stays 13 although the text carries the offset +02: the clock time is taken as
    // written, and the fraction does not change the second.
    EXPECT_EQ(d.hour, 13);
    EXPECT_EQ(d.second, 30);
    // These failed reads must leave d alone, because the seven bytes below are made from the date
    // and time read before them.
    EXPECT_FALSE(valuetext::parse_iso("15-MAR-04", d));
    EXPECT_FALSE(valuetext::parse_iso("2004-13-01", d));
    unsigned char seven[7];
    valuetext::to_seven_bytes(d, seven);
    // In the Oracle date layout century and year within the century are stored plus 100 and the
    // hour plus 1: 2004 gives 20 + 100 = 120 and 4 + 100 = 104, and hour 13 gives 14.
    EXPECT_EQ(seven[0], 120);
    EXPECT_EQ(seven[1], 104);
    EXPECT_EQ(seven[4], 14);
    valuetext::DateTime back;
    ASSERT_TRUE(valuetext::from_seven_bytes(seven, back));
    EXPECT_EQ(valuetext::to_iso(back), "2004-03-15 13:45:30");

    valuetext::DateFormat f;
    EXPECT_TRUE(f.set("HH12:MI:SS PM \"o'clock\""));
    f.format(back, out);
    EXPECT_EQ(out, "01:45:30 PM o'clock");
    // An unknown element and a quote that is never closed are both refused by set.
    EXPECT_FALSE(f.set("DD-XX"));
    EXPECT_FALSE(f.set("\"open"));
    EXPECT_EQ(f.text(), "HH12:MI:SS PM \"o'clock\"");  // a refused format changes nothing

    // Day names before year 1 (year 0 is 1 BC) come from the calendar, not
    // from memory before the table of names.
    valuetext::DateFormat days;
    EXPECT_TRUE(days.set("DY DD-MON"));
    struct Early {
        int year, month, day;
        const char* out;
    } early[] = {{0, 1, 1, "SAT 01-JAN"}, {-1, 1, 1, "FRI 01-JAN"}, {-4, 2, 29, "THU 29-FEB"}, {2026, 12, 17, "THU 17-DEC"}};
    // Year -4 has a 29 February because years are counted through zero, so -4 divides by four like
    // any other leap year.
    for (const Early& e : early) {
        valuetext::DateTime day;
        day.year = e.year;
        day.month = e.month;
        day.day = e.day;
        days.format(day, out);
        EXPECT_EQ(out, e.out) << e.year;
    }
}

// The date format written element by element, each character appended:
// what the compiled format must give for every format and date.
std::string reference_date(std::string_view f, const valuetext::DateTime& d) {
    static const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                          "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    static const char* const kDays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
    // The first match wins, so a longer name must stand before any name it begins with: with MON
    // ahead of MONTH, "MONTH" would be read as MON and leave "TH" behind.
    static const char* const kWords[] = {"MONTH", "YYYY", "RRRR", "HH24", "HH12", "DAY", "MON", "YY", "RR",
                                         "MM",    "DD",   "DY",   "HH",   "MI",   "SS",  "AM",  "PM", "FM"};
    // Day of the week by counting days from a known Sunday (2000-01-02).
    auto days_from_civil = [](long y, long m, long dd) {
        // The year is taken to start in March, which puts the leap day at its very end; January
        // and February therefore count with the year before.
        y -= m <= 2;
        // Division cuts toward zero, so negative years are shifted by 399 to round down: -1 gives
        // -400 / 400 = -1, not 0. That keeps yoe within 0 to 399.
        long era = (y >= 0 ? y : y - 399) / 400;
        long yoe = y - era * 400;
        // Days since 1 March, from 0: 1 March gives (0 + 2) / 5 + 0 = 0, and 2 January gives (1530
        // + 2) / 5 + 1 = 307.
        long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // 400 years have 146097 days. The constant taken off makes 1970-01-01 day 0; it cancels
        // out in the difference below.
        return era * 146097 + doe - 719468;
    };
    long diff = days_from_civil(d.year, d.month, d.day) - days_from_civil(2000, 1, 2);
    // The remainder is negative for dates before the known Sunday, hence the second step:
    // 2000-01-01 gives -1, then 6, which is SATURDAY in kDays.
    int wd = static_cast<int>(((diff % 7) + 7) % 7);
    std::string out;
    // Padding is on at the start and each FM flips it, for numbers and names alike.
    bool fill = true;
    auto num = [&](int v, int width) {
        char buf[32];
        // Both patterns take a width and a value, so the arguments fit either one. The width is a
        // minimum that counts the sign: year -44 gives "-044", and 12345 is written whole.
        std::snprintf(buf, sizeof buf, fill ? "%0*d" : "%*d", fill ? width : 0, v);
        out += buf;
    };
    auto word = [&](std::string w, std::string_view as_written, size_t pad) {
        // The first two letters as typed decide the case: "MON" gives MAR, "Mon" gives Mar and
        // "mon" gives mar.
        bool first_upper = std::isupper(static_cast<unsigned char>(as_written[0]));
        bool second_upper = as_written.size() > 1 && std::isupper(static_cast<unsigned char>(as_written[1]));
        for (size_t k = 0; k < w.size(); ++k)
            if (!first_upper || (!second_upper && k > 0)) w[k] = static_cast<char>(std::tolower(w[k]));
        out += w;
        if (fill && w.size() < pad) out.append(pad - w.size(), ' ');
    };
    size_t i = 0;
    while (i < f.size()) {
        if (f[i] == '"') {
            // The closing quote is taken for granted, which holds because set refuses an open one.
            // An empty pair of quotes writes nothing.
            size_t end = f.find('"', i + 1);
            out += f.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (std::strchr(" -/,.;:", f[i])) {
            out += f[i++];
            continue;
        }
        // Only an element from kWords moves i forward at the end of the loop, so this function may
        // be given only formats that set has accepted, as the test below makes sure first.
        std::string w;
        for (const char* k : kWords) {
            std::string up;
            for (size_t j = 0; j < std::strlen(k) && i + j < f.size(); ++j)
                up += static_cast<char>(std::toupper(static_cast<unsigned char>(f[i + j])));
            if (up == k) {
                w = k;
                break;
            }
        }
        std::string_view as_written = f.substr(i, w.size());
        // FM writes nothing itself. Two-digit years stay positive before year 0: -44 gives (-44 +
        // 100) % 100 = 56. On the 12-hour clock 0 and 12 both give 12. AM and PM mean the same
        // element: the hour picks the word, the typed letters only its case.
        if (w == "FM") fill = !fill;
        else if (w == "YYYY" || w == "RRRR") num(d.year, 4);
        else if (w == "YY" || w == "RR") num(((d.year % 100) + 100) % 100, 2);
        else if (w == "MM") num(d.month, 2);
        else if (w == "DD") num(d.day, 2);
        else if (w == "HH" || w == "HH12") num(d.hour % 12 == 0 ? 12 : d.hour % 12, 2);
        else if (w == "HH24") num(d.hour, 2);
        else if (w == "MI") num(d.minute, 2);
        else if (w == "SS") num(d.second, 2);
        else if (w == "MON") word(std::string(kMonths[d.month - 1]).substr(0, 3), as_written, 3);
        else if (w == "MONTH") word(kMonths[d.month - 1], as_written, 9);
        else if (w == "DY") word(std::string(kDays[wd]).substr(0, 3), as_written, 3);
        else if (w == "DAY") word(kDays[wd], as_written, 9);
        else if (w == "AM" || w == "PM") word(d.hour < 12 ? "AM" : "PM", as_written, 2);
        i += w.size();
    }
    return out;
}

// Runs each format over each date and compares DateFormat with the plain reading in
// reference_date.
TEST(ValueText, CompiledDateFormatsWriteWhatTheElementsSay) {
    // The less plain rows mix letter case, switch FM on and off within one format, and put quoted
    // parts side by side. With "FMYYYY-FMMM-DD FMHH24", 4 July 999 at 6 o'clock gives "999-07-04
    // 6", as the second FM turns padding on again for month and day.
    const char* formats[] = {
        "DD-MON-YY", "DD-MON-YYYY", "YYYY-MM-DD HH24:MI:SS", "MM/DD/YY HH:MI AM", "Month DD, YYYY",
        "FMMonth DD, YYYY", "fmDay, fmDD Mon RRRR", "DY dd-mon-rr", "dy Dy DY day Day DAY", "month Month MONTH",
        "HH12:MI:SS PM \"o'clock\"", "hh24.mi.ss am pm Am", "\"\"DD\"-\"\"<&>\"MM", "FMYYYY-FMMM-DD FMHH24",
        "YY;RR:YYYY", "", "\"just text\"",
    };
    // Among the dates are midnight and noon, a leap day, year 0, a negative year, and a year of
    // five digits that outgrows YYYY.
    struct Day {
        int year, month, day, hour, minute, second;
    } days[] = {
        {2004, 3, 15, 13, 45, 30}, {2026, 9, 30, 0, 0, 0},  {2021, 12, 1, 12, 5, 9}, {1999, 2, 28, 23, 59, 59},
        {12345, 5, 3, 1, 2, 3},    {0, 1, 1, 0, 0, 0},      {-44, 3, 15, 11, 0, 0},  {999, 7, 4, 6, 7, 8},
        {5, 11, 11, 10, 10, 10},   {2000, 2, 29, 12, 0, 0}, {1, 1, 3, 9, 9, 9},      {2024, 6, 19, 18, 30, 0},
    };
    for (const char* f : formats) {
        valuetext::DateFormat df;
        ASSERT_TRUE(df.set(f)) << f;
        for (const Day& x : days) {
            valuetext::DateTime d;
            d.year = x.year;
            d.month = x.month;
            d.day = x.day;
            d.hour = x.hour;
            d.minute = x.minute;
            d.second = x.second;
            std::string want = reference_date(f, d);
            // The old content shows up in the comparison if format appends instead of replacing.
            std::string got = "left over";
            df.format(d, got);
            EXPECT_EQ(got, want) << f << " " << x.year << "-" << x.month << "-" << x.day;
            // max_size has to hold for every date here, the five-digit year included.
            EXPECT_LE(got.size(), df.max_size()) << f;
        }
    }
}

TEST(ValueText, DatesReadStraightAsTheLongWay) {
    // A date alone is read without the general parser; with a midnight time
    // behind it the same text takes the general one, which must agree.
    const char* texts[] = {"2004-03-15", "0000-01-01", "9999-12-31", "2021-13-01", "2021-00-10", "2021-02-32",
                           "2021-02-00", "2021-1a-05", "20210-3-05", "2021/03/05", "2021-03-5 ", "+021-03-05",
                           "2021-03-05"};
    // What is checked is that both ways agree on each text, not which texts are accepted.
    for (const char* t : texts) {
        valuetext::DateTime straight, long_way;
        straight.hour = long_way.hour = 7;  // a failed read leaves the date as it was
        bool a = valuetext::parse_iso(t, straight);
        bool b = valuetext::parse_iso(std::string(t) + " 00:00", long_way);
        EXPECT_EQ(a, b) << t;
        EXPECT_EQ(valuetext::to_iso(straight), valuetext::to_iso(long_way)) << t;
        // Both hours started at 7, so a date read alone must set the hour just as the text with
        // 00:00 does, and a refused one must keep the 7.
        EXPECT_EQ(straight.hour, long_way.hour) << t;
    }
}

// Gives each test an empty folder and the path of a source file in it. The file itself exists only
// once write has been called.
class DataSources : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("vexods-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "datasources").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The stream is a temporary that closes at the end of the statement, so the whole text is on
    // disk before find reads it.
    void write(const std::string& text) { std::ofstream(file_) << text; }
    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(DataSources, EntriesAndLogins) {
    std::string line = datasource::make_login_line("Demo", "scott", "tiger", 100);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line; the rest is tried out by the logins below.
    ASSERT_EQ(line.rfind("Demo login scott pbkdf2-sha256$100$", 0), 0u);
    write("# sources\n\n"
          "Demo sqlite:data/demo.db\n" +
          line + "\n"
          "other sqlite:/abs/other.db\n"
          "wh postgresql:host=db.example port=5433 dbname=sales\n"
          "bad postgresql:host=x password=secret\n"
          "odd mysql:whatever\n");
    datasource::Entry e;
    std::string msg;
    // find returns 0 on success and fills the entry; otherwise it returns an error code and puts
    // the reason into msg.
    ASSERT_EQ(datasource::find(file_, "demo", e, msg), 0);  // aliases ignore case
    EXPECT_EQ(e.kind, datasource::Kind::sqlite);
    EXPECT_EQ(e.target, (dir_ / "data/demo.db").string());  // relative to the file's folder
    // The login line stands apart from the source line and is joined to it by the alias.
    ASSERT_EQ(e.logins.size(), 1u);
    // Login names come folded (see login_name): "SCOTT" only from a quoted "SCOTT".
    EXPECT_TRUE(datasource::login_allowed(e, "scott", "tiger"));
    EXPECT_FALSE(datasource::login_allowed(e, "SCOTT", "tiger"));
    EXPECT_FALSE(datasource::login_allowed(e, "scott", "Tiger"));
    EXPECT_FALSE(datasource::login_allowed(e, "adams", "tiger"));

    ASSERT_EQ(datasource::find(file_, "wh", e, msg), 0);
    EXPECT_EQ(e.kind, datasource::Kind::postgresql);
    EXPECT_EQ(e.target, "host=db.example port=5433 dbname=sales");
    // A password in a connection text makes the entry unusable. The message names the key but must
    // not repeat its value.
    EXPECT_EQ(datasource::find(file_, "bad", e, msg), ora7::kSourceFile);
    EXPECT_NE(msg.find("password"), std::string::npos);
    EXPECT_EQ(msg.find("secret"), std::string::npos);
    EXPECT_EQ(datasource::find(file_, "odd", e, msg), ora7::kSourceFile);
    // An empty alias is looked up as "default".
    EXPECT_EQ(datasource::find(file_, "", e, msg), ora7::kUnknownSource);  // no "default" entry
    EXPECT_NE(msg.find("\"default\""), std::string::npos);
    EXPECT_EQ(datasource::find(file_ + ".missing", "demo", e, msg), ora7::kSourceFile);

    // Typed names fold as PostgreSQL folds role names.
    for (const auto& [typed, name] : std::vector<std::pair<std::string, std::string>>{
             {"SCOTT", "scott"}, {"Scott_2", "scott_2"}, {"M\xc3\x9cLLER", "m\xc3\x9cller"}, {"\"Scott\"", "Scott"},
             {"\"a\"\"b\"", "a\"b"}, {"\"\"", ""}, {"\"open", "\"open"}, {"\"", "\""}})
        EXPECT_EQ(datasource::login_name(typed), name) << typed;

    // Stored texts that cannot be used, with a zero count, another scheme or a salt that is not
    // hex, are answered with false.
    EXPECT_FALSE(datasource::verify_password("pbkdf2-sha256$0$00$00", "x"));
    EXPECT_FALSE(datasource::verify_password("plain:tiger", "tiger"));
    EXPECT_FALSE(datasource::verify_password("pbkdf2-sha256$100$zz$00", "tiger"));
    // Blanks separate the fields of a line, so an alias containing one cannot be written, nor can
    // an empty login name; an empty line reports the refusal.
    EXPECT_TRUE(datasource::make_login_line("a b", "scott", "tiger").empty());
    EXPECT_TRUE(datasource::make_login_line("demo", "", "tiger").empty());
}

// The order of choice for the file: the environment variable, then the default that was set, then
// "./datasources".
TEST_F(DataSources, EnvironmentNamesTheFile) {
    setenv("VEXO_DATASOURCES", "/somewhere/else", 1);
    datasource::set_default_file("/home/server/datasources");
    EXPECT_EQ(datasource::source_file(), "/somewhere/else");
    // The variable has to go first, as it would hide the default checked next.
    unsetenv("VEXO_DATASOURCES");
    EXPECT_EQ(datasource::source_file(), "/home/server/datasources");
    datasource::set_default_file("");
    EXPECT_EQ(datasource::source_file(), "./datasources");
}

}  // namespace
