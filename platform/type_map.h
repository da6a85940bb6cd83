// How the backends' declared column types map to the internal types that
// odescr reports (1 VARCHAR2, 2 NUMBER, 8 LONG, 12 DATE, 96 CHAR).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace typemap {

// Width of text columns without a declared length (TEXT, unbounded VARCHAR,
// SQLite values typed from their text).
constexpr int32_t kTextWidth = 4000;

enum class Family { varchar, fixed_char, long_text, int10, int19, decimal, floating, date };

struct OraType {
    int16_t type = 1;      // internal type code
    int32_t dbsize = 0;    // display size
    int32_t dsize = 0;     // data size
    int16_t prec = 0;
    int16_t scale = 0;
    Family family = Family::varchar;
};

// The declared type as written ("VARCHAR(5)", "numeric(7,2)", "int4",
// "timestamp without time zone", ""). Names are matched without regard to
// case; an unknown name falls back by the words it contains (INT, CHAR,
// CLOB, TEXT, REAL, FLOA, DOUB), and an empty name gives VARCHAR2(4000).
OraType map_declared(std::string_view declared);

// Type of a value-typed column (no declared type): integer, real or text.
enum class ValueClass { null, integer, real, text };
OraType map_value(ValueClass v);

// Dictionary word of a family ("VARCHAR2", "CHAR", "LONG", "NUMBER",
// "FLOAT", "DATE"), as the dictionary views show it.
const char* dictionary_word(Family f);

}  // namespace typemap
