// The one keyword table of the six definition readers: for every keyword a
// reader accepts, the run setting it fills, the form in which the value is
// taken, its bound, and which readers apply it or accept it without effect;
// beside it the start and end markers of each reader and each reader's
// message keys. A keyword is matched as a prefix of the (trimmed) line,
// case-sensitively, in table order; the first entry that the reader accepts
// wins. A line that matches no marker and no accepted keyword is unknown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct RunContext;
struct ReaderState;

// The six readers.
enum class Reader { par, car, carimg, img, cht, rpt };

inline constexpr unsigned kPar = 1u << 0, kCar = 1u << 1, kCarImg = 1u << 2, kImg = 1u << 3, kCht = 1u << 4,
                          kRpt = 1u << 5;
inline constexpr unsigned kAllReaders = kPar | kCar | kCarImg | kImg | kCht | kRpt;

unsigned reader_bit(Reader reader);
// "parse_par", "parse_car", ... (the name the callers print a failure with).
const char* reader_name(Reader reader);

// How a value is taken.
enum class Form {
    copy,                 // the value replaces the setting's text
    trimmed,              // the value trimmed of blanks, tabs and line ends
    append,               // the value is added to the setting's text
    styles,               // every "%" doubled, one trailing ";" dropped
    copy_no_semicolon,    // the value less one trailing ";"
    append_no_semicolon,  // the value less one trailing ";", appended
    number,               // the decimal number the value starts with (0 without digits)
    zero_switch,          // a value beginning "0" clears the flag; any other leaves it
    one_switch,           // a value beginning "1" sets the flag; any other leaves it
    rule,                 // a rule of its own (see the entry's apply function)
};

// Step results of one line.
enum class LineStep {
    stored,   // a keyword or start marker was taken
    end,      // an end marker: the reader runs the definition
    failed,   // error text pending: the reader returns -1
    stop,     // a failure already printed: the reader returns 0 without running
};

using KeywordRule = LineStep (*)(ReaderState& state, const std::string& value);

struct ReaderKeyword {
    std::string_view keyword;  // matched as a prefix of the line
    unsigned applies;          // readers that apply it
    unsigned ignores;          // readers that accept it without effect
    Form form;
    std::string RunContext::*text = nullptr;  // text settings
    int RunContext::*number = nullptr;        // numbers and flags
    int below = 0;                            // number: a value below `below` ...
    int fallback = 0;                         // ... is replaced by `fallback`
    bool bounded = false;                     // whether below/fallback apply
    unsigned skip_on_error = 0;               // readers that skip it while error_flag is set
    KeywordRule rule = nullptr;               // Form::rule
};

// The table in matching order.
const std::vector<ReaderKeyword>& reader_keywords();

// The entry that `line` matches for `reader` (applied or ignored), or null.
const ReaderKeyword* find_reader_keyword(Reader reader, std::string_view line);

// Start and end markers of each reader.
struct ReaderMarker {
    Reader reader;
    std::string_view text;
    bool whole_line = false;  // the line must be exactly the text (else a prefix)
    bool end = false;
    int command_code = 0;     // start markers: the command code set
};
const std::vector<ReaderMarker>& reader_markers();
// The marker `line` matches for `reader`, or null.
const ReaderMarker* find_reader_marker(Reader reader, std::string_view line);

// Catalogue keys of each reader's messages (null where the reader has none).
struct ReaderKeys {
    const char* not_found;
    const char* unknown;
    const char* row_limit;
    const char* combo_3d;
    const char* map_3d;
    const char* parameter_format;
    const char* csv_in_presentation;
};
const ReaderKeys& reader_keys(Reader reader);

// Handles one trimmed line of a definition for the state's reader: a start
// marker sets the command code, a keyword fills its setting. After a stored
// line the SQL text is cut at its last ";".
LineStep apply_reader_line(ReaderState& state, std::string_view line);
