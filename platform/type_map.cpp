/*
 * Turns a column type as a backend declares it, or the class of a bare value, into the type code,
 * sizes, precision and scale of an OraType. map_declared cleans the name, looks it up in
 * kTypeRules and falls back to words contained in it; map_value goes straight to a family. Both
 * end in make, the one place where a family gets its sizes, so a new family needs a case there and
 * in dictionary_word.
 */
#include "type_map.h"

#include <cctype>
#include <cstdlib>

#include "ora7.h"

namespace typemap {

namespace {

struct TypeRule {
    std::string_view name;  // upper case, single blanks
    Family family;
};

// The one table of declared type names. Lengths and NUMERIC(p,s) come from
// the declaration's arguments.
constexpr TypeRule kTypeRules[] = {
    {"VARCHAR2", Family::varchar},
    {"VARCHAR", Family::varchar},
    {"NVARCHAR2", Family::varchar},
    {"NVARCHAR", Family::varchar},
    {"CHARACTER VARYING", Family::varchar},
    {"VARYING CHARACTER", Family::varchar},
    {"TEXT", Family::varchar},
    {"NAME", Family::varchar},
    {"BOOLEAN", Family::varchar},
    {"BOOL", Family::varchar},
    {"CHAR", Family::fixed_char},
    {"CHARACTER", Family::fixed_char},
    {"NCHAR", Family::fixed_char},
    {"BPCHAR", Family::fixed_char},
    {"CLOB", Family::long_text},
    {"LONG", Family::long_text},
    {"INTEGER", Family::int10},
    {"INT", Family::int10},
    {"INT4", Family::int10},
    {"SMALLINT", Family::int10},
    {"INT2", Family::int10},
    {"TINYINT", Family::int10},
    {"MEDIUMINT", Family::int10},
    {"BIGINT", Family::int19},
    {"INT8", Family::int19},
    {"NUMERIC", Family::decimal},
    {"DECIMAL", Family::decimal},
    {"NUMBER", Family::decimal},
    {"REAL", Family::floating},
    {"FLOAT", Family::floating},
    {"FLOAT4", Family::floating},
    {"FLOAT8", Family::floating},
    {"DOUBLE", Family::floating},
    {"DOUBLE PRECISION", Family::floating},
    {"DATE", Family::date},
    {"DATETIME", Family::date},
    {"TIMESTAMP", Family::date},
    {"TIMESTAMP WITHOUT TIME ZONE", Family::date},
    {"TIMESTAMP WITH TIME ZONE", Family::date},
    {"TIMESTAMPTZ", Family::date},
};

// Internal type and sizes of a family; `len`, `p`, `s` are the declaration's
// arguments (-1 when absent).
OraType make(Family f, long len, long p, long s) {
    OraType t;
    t.family = f;
    switch (f) {
    case Family::varchar:
    case Family::fixed_char: {
        // A declared length counts only when it is positive. Without one a fixed_char is one
        // character wide, as plain CHAR is in SQL, and a varchar takes kTextWidth.
        long n = len > 0 ? len : (f == Family::fixed_char ? 1 : kTextWidth);
        if (n > 32767) n = 32767;
        t.type = f == Family::varchar ? ora7::kTypeVarchar2 : ora7::kTypeChar;
        t.dbsize = t.dsize = static_cast<int32_t>(n);
        break;
    }
    case Family::long_text:
        t.type = ora7::kTypeLong;
        break;
    case Family::int10:
    case Family::int19:
        t.type = ora7::kTypeNumber;
        t.prec = f == Family::int10 ? 10 : 19;
        // One more than the digits, for a sign: 11 or 20.
        t.dbsize = t.dsize = t.prec + 1;
        break;
    case Family::decimal:
        t.type = ora7::kTypeNumber;
        if (p > 0) {
            t.prec = static_cast<int16_t>(p > 38 ? 38 : p);
            t.scale = static_cast<int16_t>(s > 0 ? s : 0);
            // Digits, a sign and, with a scale, the decimal point: NUMERIC(7,2) gives 7 + 1 + 1 =
            // 9. A precision above 38 is held at 38 before this sum.
            t.dbsize = t.dsize = t.prec + 1 + (t.scale > 0 ? 1 : 0);
        } else {
            t.dbsize = t.dsize = 40;
        }
        break;
    case Family::floating:
        t.type = ora7::kTypeNumber;
        t.dbsize = t.dsize = 40;
        break;
    case Family::date:
        t.type = ora7::kTypeDate;
        t.dbsize = t.dsize = 7;
        break;
    }
    return t;
}

}  // namespace

OraType map_declared(std::string_view declared) {
    // Normalise: upper case, single blanks, arguments split off.
    std::string name;
    std::string args;
    // Arguments may stand in the middle of a name: "timestamp(6) without time zone" leaves
    // "TIMESTAMP WITHOUT TIME ZONE" in name and "(6)" in args.
    bool in_args = false;
    for (char c : declared) {
        if (c == '(') in_args = true;
        if (in_args) {
            args.push_back(c);
            if (c == ')') in_args = false;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!name.empty() && name.back() != ' ') name.push_back(' ');
        } else {
            name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return make(Family::varchar, -1, -1, -1);

    long a1 = -1, a2 = -1;
    if (!args.empty()) {
        // The "+ 1" steps over the "(". For "(7,2)" strtol stops at the comma with a1 = 7 and the
        // second call gives a2 = 2; for "(20 CHAR)" it stops at the blank and a2 stays -1.
        const char* p = args.c_str() + 1;
        char* end = nullptr;
        a1 = std::strtol(p, &end, 10);
        if (end == p) a1 = -1;
        if (end && *end == ',') {
            const char* q = end + 1;
            a2 = std::strtol(q, &end, 10);
            if (end == q) a2 = -1;
        }
    }
    // The first argument is passed both as length and as precision; make reads the one its family
    // uses.
    for (const TypeRule& r : kTypeRules)
        if (r.name == name) return make(r.family, a1, a1, a2);

    // Unknown names: SQLite's affinity words.
    auto has = [&](std::string_view w) { return name.find(w) != std::string::npos; };
    // A name holding several of these words goes to the first test that matches: INT comes before
    // CHAR, so "CHARINT" is an integer here, as it is in SQLite.
    if (has("INT")) return make(Family::int10, -1, -1, -1);
    if (has("CHAR") || has("TEXT")) return make(Family::varchar, a1, -1, -1);
    if (has("CLOB")) return make(Family::long_text, -1, -1, -1);
    if (has("REAL") || has("FLOA") || has("DOUB")) return make(Family::floating, -1, -1, -1);
    if (has("DATE") || has("TIME")) return make(Family::date, -1, -1, -1);
    return make(Family::varchar, -1, -1, -1);
}

OraType map_value(ValueClass v) {
    switch (v) {
    case ValueClass::integer:
        return make(Family::int19, -1, -1, -1);
    case ValueClass::real:
        return make(Family::floating, -1, -1, -1);
    default:
        return make(Family::varchar, -1, -1, -1);
    }
}

const char* dictionary_word(Family f) {
    switch (f) {
    case Family::varchar:
        return "VARCHAR2";
    case Family::fixed_char:
        return "CHAR";
    case Family::long_text:
        return "LONG";
    case Family::int10:
    case Family::int19:
    case Family::decimal:
        return "NUMBER";
    case Family::floating:
        return "FLOAT";
    case Family::date:
        return "DATE";
    }
    return "VARCHAR2";
}

}  // namespace typemap
