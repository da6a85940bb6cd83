/*
 * Splits batches of the server's SQL dialect into statements, sorts and rewrites them for the
 * backends, and turns backend columns and values into Client-Library descriptions and texts.
 * split_batch cuts the text, classify names the kind of a piece, and use_target, set_rowcount and
 * parse_proc_call each take apart one such kind, while backend_text rewrites temporary-table
 * names. On the result side, describe_column fills the CS_DATAFMT whose datatype, precision and
 * scale later steer value_text, so the two must agree on what a type means. The functions share
 * the scanners and constant tables here and keep no state between calls.
 */
#include "syb_sql.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text_basics.h"
#include "value_text.h"

namespace sybsql {

namespace {

// The cast to unsigned char is needed because the ctype functions are undefined for negative char
// values. A digit or "$" may not begin a name.
bool ident_start(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalpha(u) || c == '_' || c == '#' || c == '@';
}
// Accepts what ident_start accepts plus digits and "$". The scanners below depend on this set to
// find the end of a word.
bool ident_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || c == '#' || c == '@';
}

// Folds case for comparisons; the copy has the same length as the input, so an offset found in it
// is valid in the original text too.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips the same characters that isspace skips in the C locale, so a trimmed text never begins
// with something the blank-skipping loops would still pass over.
std::string_view trim(std::string_view s) { return trim_view(s, " \t\r\n\v\f"); }

// Words of a statement's head: letters only, blanks between.
std::vector<std::string> head_words(std::string_view s, size_t n) {
    // Returns up to n lower-cased words. A word is a run of ident_char characters, so digits and
    // underscores belong to it, and scanning stops at the first other character: "select * from t"
    // gives one word, and a text opening with a quote, comment or parenthesis gives none.
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < n) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t b = i;
        while (i < s.size() && ident_char(s[i])) ++i;
        if (i == b) break;
        words.push_back(lower(s.substr(b, i - b)));
    }
    return words;
}

// Position after a quoted part starting at `i` (a quote doubled inside
// stays inside), or after a comment; `i` itself when nothing starts there.
size_t skip_quoted(std::string_view s, size_t i) {
    // Reads s[i] without a check, so i must be inside the text. Callers compare the result with i:
    // a larger value means the whole stretch is to be passed over or copied untouched.
    char c = s[i];
    if (c == '\'' || c == '"' || c == '[') {
        char close = c == '[' ? ']' : c;
        for (size_t j = i + 1; j < s.size(); ++j) {
            if (s[j] == close) {
                // A doubled quote is stepped over as a pair, so 'it''s' ends at its last quote.
                // Brackets have no such rule and end at the first "]".
                if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        // An unclosed quote swallows the rest of the text, so a later semicolon does not split it.
        return s.size();
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        size_t e = s.find('\n', i);
        // The newline itself is left for the caller to handle as ordinary white space.
        return e == std::string_view::npos ? s.size() : e;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        size_t e = s.find("*/", i + 2);
        return e == std::string_view::npos ? s.size() : e + 2;
    }
    return i;
}

// Statement keywords of the backends and of the server's language; a first
// word outside this set names a procedure.
bool statement_keyword(const std::string& w) {
    // The words are lower case and compared exactly, so the caller must pass a lowered word. A
    // statement whose first word is absent here is taken by classify for a procedure call unless
    // "(" follows the name, so a new backend statement needs its word added.
    static const char* const kWords[] = {
        "select", "insert", "update", "delete", "create", "drop", "alter", "truncate", "grant", "revoke", "with",
        "values", "declare", "pragma", "explain", "analyze", "analyse", "vacuum", "reindex", "comment", "call", "do",
        "show", "table", "lock", "copy", "prepare", "execute", "exec", "refresh", "merge", "replace", "if", "while",
        "print", "return", "dump", "load", "checkpoint", "dbcc", "kill", "readtext", "writetext", "raiserror",
        "waitfor", "fetch", "open", "close", "deallocate", "goto", "break", "continue", "setuser", "reconfigure",
        "shutdown", "attach", "detach", "savepoint", "release", "reset", "listen", "notify", "unlisten", "discard",
        "cluster", "security", "import", "move", "end", "abort", "start", "save", "use", "set", "begin", "commit",
        "rollback"};
    for (const char* k : kWords)
        if (w == k) return true;
    return false;
}

}  // namespace

int line_at(std::string_view text, size_t offset) {
    // Lines count from 1. An offset past the end is harmless, as the loop also stops at the end of
    // the text.
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') ++line;
    return line;
}

std::vector<Piece> split_batch(std::string_view text) {
    std::vector<Piece> out;
    size_t start = 0;
    auto emit = [&](size_t end) {
        std::string_view part = text.substr(start, end - start);
        size_t lead = 0;
        while (lead < part.size() && std::isspace(static_cast<unsigned char>(part[lead]))) ++lead;
        std::string_view t = trim(part);
        if (!t.empty()) out.push_back({std::string(t), line_at(text, start + lead)});
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t j = skip_quoted(text, i);
        // Jumping over quotes and comments keeps their semicolons from splitting: "select ';'; use
        // x" gives "select ';'" and "use x".
        if (j != i) {
            i = j;
            continue;
        }
        if (text[i] == ';') {
            emit(i);
            start = i + 1;
        }
        ++i;
    }
    // The last statement needs no closing semicolon.
    emit(text.size());
    return out;
}

Kind classify(std::string_view statement) {
    // Two words are enough to tell the transaction statements apart. A text with no leading word,
    // such as one opening with "(", is treated as a query.
    std::vector<std::string> w = head_words(statement, 2);
    if (w.empty()) return Kind::query_or_dml;
    const std::string& a = w[0];
    const std::string b = w.size() > 1 ? w[1] : "";
    if (a == "use") return Kind::use;
    if (a == "set") return Kind::set;
    // A bare "begin" does not start a transaction; it is in the keyword list and ends up as
    // query_or_dml.
    if (a == "begin" && (b == "tran" || b == "transaction")) return Kind::begin_tran;
    // A second word other than these, as in "rollback to x", leaves the statement to the keyword
    // test, which makes it query_or_dml.
    if (a == "commit" && (b.empty() || b == "tran" || b == "transaction" || b == "work")) return Kind::commit_tran;
    if (a == "rollback" && (b.empty() || b == "tran" || b == "transaction" || b == "work")) return Kind::rollback_tran;
    if (a == "exec" || a == "execute") return Kind::procedure;
    // A name where a keyword belongs (not a function call "f(...)").
    size_t i = 0;
    while (i < statement.size() && std::isspace(static_cast<unsigned char>(statement[i]))) ++i;
    if (i < statement.size() && ident_start(statement[i]) && !statement_keyword(a)) {
        // Walks over a dotted name and the blanks after it, then looks at the next character:
        // "dbo.p 1" and "dbo.p" are procedure calls, "dbo.f(1)" is not.
        size_t j = i;
        while (j < statement.size() && (ident_char(statement[j]) || statement[j] == '.')) ++j;
        while (j < statement.size() && std::isspace(static_cast<unsigned char>(statement[j]))) ++j;
        if (j >= statement.size() || statement[j] != '(') return Kind::procedure;
    }
    return Kind::query_or_dml;
}

std::string use_target(std::string_view statement) {
    std::string_view s = trim(statement);
    // The length test must come first, because s[3] is read. Requiring a blank there keeps a word
    // such as "used" from matching; the result is empty when the statement has another form.
    if (s.size() < 4 || lower(s.substr(0, 3)) != "use" || !std::isspace(static_cast<unsigned char>(s[3]))) return {};
    // The name is returned as written, with any quotes or brackets still around it.
    return std::string(trim(s.substr(3)));
}

std::optional<long> set_rowcount(std::string_view statement) {
    // Returns a value for a "set rowcount" followed by plain digits and nullopt for everything
    // else, including a sign, a variable or a missing number.
    std::vector<std::string> w = head_words(statement, 2);
    if (w.size() < 2 || w[0] != "set" || w[1] != "rowcount") return std::nullopt;
    std::string_view s = trim(statement);
    // The first "rowcount" is the second word, as the head was just checked to be "set rowcount".
    // In "set rowcount 100" it is found at 4, and adding its length of 8 leaves " 100".
    size_t at = lower(s).find("rowcount") + 8;
    std::string_view n = trim(s.substr(at));
    // Nine digits at most keep the value within 999999999, which fits even a 32-bit long, so
    // strtol cannot overflow.
    if (n.empty() || n.size() > 9) return std::nullopt;
    for (char c : n)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::strtol(std::string(n).c_str(), nullptr, 10);
}

bool identifier(std::string_view name) {
    // The emptiness test guards name[0]. The rule covers one part of a name; dots are not
    // accepted, so parse_proc_call checks the parts one by one.
    if (name.empty() || name.size() > 255 || !ident_start(name[0])) return false;
    for (char c : name)
        if (!ident_char(c)) return false;
    return true;
}

bool parse_proc_call(std::string_view statement, ProcCall& out, std::string& error) {
    // Clears whatever an earlier call left. After a false return, out may still hold the name
    // parts and arguments read before the error, so callers should look at error instead.
    out = ProcCall{};
    std::string_view s = trim(statement);
    size_t i = 0;
    std::vector<std::string> w = head_words(s, 1);
    // The keyword is optional. Its length is also the offset where it ends, since s is trimmed and
    // the word therefore starts at 0.
    if (!w.empty() && (w[0] == "exec" || w[0] == "execute")) {
        i = w[0].size();
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // Name parts.
    for (;;) {
        size_t b = i;
        while (i < s.size() && ident_char(s[i])) ++i;
        std::string_view part = s.substr(b, i - b);
        // Also catches an empty part, as in "exec" alone, "a..b" or a trailing dot. The message
        // quotes at most 30 characters from the point of failure.
        if (!identifier(part)) {
            error = "Incorrect syntax near '" + std::string(s.substr(b, 30)) + "'.";
            return false;
        }
        out.name.emplace_back(part);
        if (i < s.size() && s[i] == '.') {
            ++i;
            // A dot after the third part would begin a fourth, so "a.b.c" passes and "a.b.c.d" is
            // refused.
            if (out.name.size() == 3) {
                error = "Incorrect syntax near '.'.";
                return false;
            }
            continue;
        }
        break;
    }
    // Arguments: value {, value}.
    auto skip = [&] {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    };
    skip();
    if (i >= s.size()) return true;
    for (;;) {
        skip();
        // Reached when a comma ends the statement, since a call without arguments has already
        // returned above.
        if (i >= s.size()) {
            error = "Incorrect syntax near the end of the procedure call.";
            return false;
        }
        char c = s[i];
        if (c == '\'') {
            std::string v;
            size_t j = i + 1;
            bool closed = false;
            for (; j < s.size(); ++j) {
                if (s[j] == '\'') {
                    // Two quotes inside the value stand for one, so 'it''s' is stored as it's,
                    // without the enclosing quotes.
                    if (j + 1 < s.size() && s[j + 1] == '\'') {
                        v += '\'';
                        ++j;
                        continue;
                    }
                    closed = true;
                    break;
                }
                v += s[j];
            }
            if (!closed) {
                error = "Unclosed quote before the end of the procedure call.";
                return false;
            }
            out.args.emplace_back(v);
            i = j + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            // Scans loosely and lets strtod judge the result afterwards. The text is kept as
            // written, so no digits are lost through a double, and 5 and '5' both arrive as the
            // text 5.
            size_t b = i;
            if (c == '-' || c == '+') ++i;
            bool digits = false;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) {
                if (s[i] != '.') digits = true;
                ++i;
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                ++i;
                if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            std::string v(s.substr(b, i - b));
            char* end = nullptr;
            std::strtod(v.c_str(), &end);
            // The number must be consumed to its end and hold a digit in its mantissa: "1.2.3"
            // stops at the second dot, "1e" at the "e", and "-" or "." has no digit.
            if (!digits || !end || *end) {
                error = "Incorrect syntax near '" + v + "'.";
                return false;
            }
            out.args.emplace_back(v);
        } else if (s.size() - i >= 4 && lower(s.substr(i, 4)) == "null" &&
                   (s.size() - i == 4 || !ident_char(s[i + 4]))) {
            // An unquoted null becomes an absent value, while 'null' in quotes stays a text of
            // four letters. The check of the following character keeps words like "nullable" out.
            out.args.emplace_back(std::nullopt);
            i += 4;
        } else {
            error = "Incorrect syntax near '" + std::string(s.substr(i, 30)) + "'.";
            return false;
        }
        skip();
        if (i >= s.size()) return true;
        // After a value nothing but a comma or the end is allowed, which also rejects "12abc",
        // where the number scan stops at "a".
        if (s[i] != ',') {
            error = "Incorrect syntax near '" + std::string(s.substr(i, 30)) + "'.";
            return false;
        }
        ++i;
    }
}

std::string backend_text(std::string_view statement, sqlengine::Kind kind) {
    // Quote "#name" outside quotes and comments, noting a top-level
    // "into #name" of a select.
    std::string out;
    out.reserve(statement.size() + 8);
    size_t i = 0;
    int depth = 0;
    // These offsets count in out, not in statement, because the quotes added around earlier names
    // shift everything behind them.
    size_t into_at = std::string::npos, into_end = 0;  // in `out`: "into" .. end of the name
    std::string into_name;
    std::string last_word;
    size_t last_word_at = 0;
    while (i < statement.size()) {
        size_t j = skip_quoted(statement, i);
        if (j != i) {
            // Strings, comments and names already quoted are copied unchanged, so a "#" or a
            // parenthesis inside them has no effect on the rewriting or the depth.
            out.append(statement.substr(i, j - i));
            i = j;
            last_word.clear();
            continue;
        }
        char c = statement[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // A name beginning with "##" is not matched here and goes through the word branch below
        // unquoted.
        if (c == '#' && i + 1 < statement.size() && ident_start(statement[i + 1]) && statement[i + 1] != '#' &&
            (i == 0 || !ident_char(statement[i - 1]))) {
            size_t e = i + 1;
            while (e < statement.size() && ident_char(statement[e])) ++e;
            std::string name(statement.substr(i, e - i));
            // Depth 0 and the first match limit this to the outer statement's own "into". The
            // statement's first word is not known to be "select" yet; that is checked after the
            // loop, so "insert into #t" merely gets its name quoted.
            if (depth == 0 && lower(last_word) == "into" && into_at == std::string::npos) {
                into_at = last_word_at;
                into_name = name;
                out += "\"" + name + "\"";
                into_end = out.size();
            } else {
                out += "\"" + name + "\"";
            }
            i = e;
            last_word.clear();
            continue;
        }
        // Words are taken whole, so a "#" in the middle of one, as in a#b, is never mistaken for
        // the start of a temporary name.
        if (ident_char(c)) {
            size_t e = i;
            while (e < statement.size() && ident_char(statement[e])) ++e;
            last_word_at = out.size();
            last_word = std::string(statement.substr(i, e - i));
            out.append(statement.substr(i, e - i));
            i = e;
            continue;
        }
        // White space keeps last_word, so any blanks or newlines may stand between "into" and the
        // name; other punctuation breaks the pair.
        if (!std::isspace(static_cast<unsigned char>(c))) last_word.clear();
        out += c;
        ++i;
    }
    // Works on the rewritten text, where a temporary name now opens with a double quote and a
    // hash. That is what the test below looks for.
    std::vector<std::string> w = head_words(out, 3);
    if (w.size() >= 2 && w[0] == "create" && w[1] == "table") {
        size_t at = lower(out).find("table");
        size_t k = at + 5;
        while (k < out.size() && std::isspace(static_cast<unsigned char>(out[k]))) ++k;
        // Inserting before "table" turns create table "#t" (a int) into create TEMP table "#t" (a
        // int).
        if (out.compare(k, 2, "\"#") == 0) out.insert(at, "TEMP ");
    } else if (!w.empty() && w[0] == "select" && into_at != std::string::npos) {
        if (kind == sqlengine::Kind::postgresql) {
            // Four is the length of "into": select a into "#t" from b becomes select a into TEMP
            // "#t" from b.
            out.insert(into_at + 4, " TEMP");
        } else {
            // Other backends get a create statement instead. The stretch from "into" to the end of
            // the name is cut out and the remaining select follows AS: select a into "#t" from b
            // becomes CREATE TEMP TABLE "#t" AS select a  from b.
            std::string rest = out.substr(0, into_at) + out.substr(into_end);
            out = "CREATE TEMP TABLE \"" + into_name + "\" AS " + rest;
        }
    }
    return out;
}

// ------------------------------------------------------------ value texts

namespace {

// Pairs a declared name with its client type. Names must be upper case with single blanks and no
// parenthesised part, because describe_column brings declarations into that form and compares them
// whole.
struct TypeRule {
    std::string_view name;
    CS_INT datatype;
};

// The one table of declared names; sizes come from the declaration.
constexpr TypeRule kTypeRules[] = {
    {"CHAR", CS_CHAR_TYPE},
    {"CHARACTER", CS_CHAR_TYPE},
    {"NCHAR", CS_CHAR_TYPE},
    {"BPCHAR", CS_CHAR_TYPE},
    {"VARCHAR", CS_CHAR_TYPE},
    {"VARCHAR2", CS_CHAR_TYPE},
    {"NVARCHAR", CS_CHAR_TYPE},
    {"NVARCHAR2", CS_CHAR_TYPE},
    {"CHARACTER VARYING", CS_CHAR_TYPE},
    {"VARYING CHARACTER", CS_CHAR_TYPE},
    {"NAME", CS_CHAR_TYPE},
    {"TEXT", CS_TEXT_TYPE},
    {"CLOB", CS_TEXT_TYPE},
    {"LONG", CS_TEXT_TYPE},
    {"BLOB", CS_IMAGE_TYPE},
    {"BYTEA", CS_IMAGE_TYPE},
    {"IMAGE", CS_IMAGE_TYPE},
    {"INT", CS_INT_TYPE},
    {"INTEGER", CS_INT_TYPE},
    {"INT4", CS_INT_TYPE},
    {"MEDIUMINT", CS_INT_TYPE},
    {"SMALLINT", CS_SMALLINT_TYPE},
    {"INT2", CS_SMALLINT_TYPE},
    {"TINYINT", CS_TINYINT_TYPE},
    {"BIGINT", CS_NUMERIC_TYPE},
    {"INT8", CS_NUMERIC_TYPE},
    {"NUMERIC", CS_NUMERIC_TYPE},
    {"NUMBER", CS_NUMERIC_TYPE},
    {"DECIMAL", CS_DECIMAL_TYPE},
    {"REAL", CS_REAL_TYPE},
    {"FLOAT4", CS_REAL_TYPE},
    {"FLOAT", CS_FLOAT_TYPE},
    {"FLOAT8", CS_FLOAT_TYPE},
    {"DOUBLE", CS_FLOAT_TYPE},
    {"DOUBLE PRECISION", CS_FLOAT_TYPE},
    {"MONEY", CS_MONEY_TYPE},
    {"SMALLMONEY", CS_MONEY4_TYPE},
    {"DATE", CS_DATETIME_TYPE},
    {"DATETIME", CS_DATETIME_TYPE},
    {"TIMESTAMP", CS_DATETIME_TYPE},
    {"TIMESTAMP WITHOUT TIME ZONE", CS_DATETIME_TYPE},
    {"TIMESTAMP WITH TIME ZONE", CS_DATETIME_TYPE},
    {"TIMESTAMPTZ", CS_DATETIME_TYPE},
    {"SMALLDATETIME", CS_DATETIME4_TYPE},
    {"BOOL", CS_BIT_TYPE},
    {"BOOLEAN", CS_BIT_TYPE},
    {"BIT", CS_BIT_TYPE},
};

// Fills type, length, precision and scale. a1 is the declared length or precision and a2 the
// scale, with -1 for undeclared; big_integer marks 64-bit integers carried as numerics.
void sizes(CS_DATAFMT& f, CS_INT type, long a1, long a2, bool big_integer) {
    f.datatype = type;
    f.precision = 0;
    f.scale = 0;
    switch (type) {
    case CS_CHAR_TYPE:
        // A character column without a usable length becomes a text column of kTextSize, and a
        // longer declared length is capped there.
        f.maxlength = a1 > 0 ? static_cast<CS_INT>(std::min<long>(a1, kTextSize)) : kTextSize;
        if (a1 <= 0) f.datatype = CS_TEXT_TYPE;
        break;
    case CS_TEXT_TYPE:
    case CS_IMAGE_TYPE:
        f.maxlength = kTextSize;
        break;
    case CS_INT_TYPE:
        f.maxlength = 4;
        f.precision = 10;
        break;
    case CS_SMALLINT_TYPE:
        f.maxlength = 2;
        f.precision = 5;
        break;
    case CS_TINYINT_TYPE:
        f.maxlength = 1;
        f.precision = 3;
        break;
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE:
        f.maxlength = 35;
        // Nineteen digits hold the largest 64-bit integer, 9223372036854775807. Without a declared
        // precision it stays 0, which value_text reads as "keep the number's own scale"; otherwise
        // precision is capped at 38 and scale at the precision, so NUMERIC(50,2) is described as
        // 38 and 2.
        if (big_integer) {
            f.precision = 19;
        } else if (a1 > 0) {
            f.precision = static_cast<CS_INT>(std::min<long>(a1, 38));
            f.scale = static_cast<CS_INT>(a2 > 0 ? std::min<long>(a2, f.precision) : 0);
        }
        break;
    case CS_REAL_TYPE:
        f.maxlength = 4;
        break;
    case CS_FLOAT_TYPE:
        f.maxlength = 8;
        break;
    case CS_MONEY_TYPE:
        f.maxlength = 8;
        f.precision = 19;
        f.scale = 4;
        break;
    case CS_MONEY4_TYPE:
        f.maxlength = 4;
        f.precision = 10;
        f.scale = 4;
        break;
    case CS_DATETIME_TYPE:
        f.maxlength = 8;
        break;
    case CS_DATETIME4_TYPE:
        f.maxlength = 4;
        break;
    case CS_BIT_TYPE:
        f.maxlength = 1;
        break;
    default:
        f.maxlength = kTextSize;
        break;
    }
}

}  // namespace

CS_DATAFMT describe_column(const sqlengine::ColumnMeta& meta) {
    CS_DATAFMT f{};
    // Cuts the name so that the terminating zero still fits in the fixed array; namelen gives the
    // cut length.
    size_t n = std::min(meta.name.size(), static_cast<size_t>(CS_MAX_NAME - 1));
    std::memcpy(f.name, meta.name.data(), n);
    f.name[n] = '\0';
    f.namelen = static_cast<CS_INT>(n);
    f.status = CS_CANBENULL;
    f.count = 1;
    f.format = CS_FMT_UNUSED;
    if (meta.declared.empty()) {
        // Expressions: typed from their first value.
        switch (meta.sample) {
        case sqlengine::ValueType::integer:
            sizes(f, CS_NUMERIC_TYPE, -1, -1, true);
            break;
        case sqlengine::ValueType::real:
            sizes(f, CS_FLOAT_TYPE, -1, -1, false);
            break;
        default:
            sizes(f, CS_TEXT_TYPE, -1, -1, false);
            break;
        }
        return f;
    }
    // Separates the declaration into a normalised name and its parenthesised part. Text after the
    // parentheses rejoins the name, so "timestamp(6) without time zone" becomes "TIMESTAMP WITHOUT
    // TIME ZONE" and is found in the table.
    std::string name, args;
    bool in_args = false;
    for (char c : meta.declared) {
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
    long a1 = -1, a2 = -1;
    if (!args.empty()) {
        // Skips the opening parenthesis. "(10,2)" gives a1 = 10 and a2 = 2, "(20)" leaves a2 at
        // -1, and a word instead of a number leaves a1 at -1.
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
    for (const TypeRule& r : kTypeRules) {
        if (r.name == name) {
            bool big = name == "BIGINT" || name == "INT8";
            // Fixed-length character types without a length mean one character in SQL, whereas
            // VARCHAR without one passes -1 on and becomes text. NAME takes no declared length, so
            // 64 is set here.
            long len = a1;
            if (r.datatype == CS_CHAR_TYPE && len <= 0 && (name == "CHAR" || name == "CHARACTER" || name == "NCHAR"))
                len = 1;
            if (name == "NAME") len = 64;
            sizes(f, r.datatype, len, a2, big);
            return f;
        }
    }
    // Names missing from the table are matched by fragment, and the order decides: "UNSIGNED BIG
    // INT" becomes a 19-digit numeric, "LONG VARCHAR(20)" a 20-character column. Anything
    // unmatched is text.
    auto has = [&](std::string_view w) { return name.find(w) != std::string::npos; };
    if (has("INT")) sizes(f, CS_NUMERIC_TYPE, -1, -1, true);
    else if (has("CHAR")) sizes(f, CS_CHAR_TYPE, a1, -1, false);
    else if (has("TEXT") || has("CLOB")) sizes(f, CS_TEXT_TYPE, -1, -1, false);
    else if (has("REAL") || has("FLOA") || has("DOUB")) sizes(f, CS_FLOAT_TYPE, -1, -1, false);
    else if (has("DATE") || has("TIME")) sizes(f, CS_DATETIME_TYPE, -1, -1, false);
    else sizes(f, CS_TEXT_TYPE, -1, -1, false);
    return f;
}

bool datetime_text(std::string_view iso, std::string& out) {
    valuetext::DateTime d;
    // The month check guards the index into kMonths. On false, out is untouched and value_text
    // falls back to the raw text.
    if (!valuetext::parse_iso(iso, d) || d.month < 1 || d.month > 12) return false;
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Converts to a 12-hour clock, where 0 and 12 both show as 12: 14:07 on 5 March 2024 gives
    // "Mar 5 2024 2:07PM" and 00:30 gives "12:30AM". Seconds are not shown.
    int h = d.hour % 12;
    if (h == 0) h = 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %d %d %d:%02d%s", kMonths[d.month - 1], d.day, d.year, h, d.minute,
                  d.hour < 12 ? "AM" : "PM");
    out = buf;
    return true;
}

bool fixed_scale(std::string_view number, int scale, std::string& out) {
    // Writes a number with exactly scale decimals, working on the digits as text so that long
    // numerics keep digits a double would lose. Returns false with out unchanged when the input is
    // not a finite number; scale must not be negative.
    std::string_view s = trim(number);
    if (s.empty()) return false;
    if (s.find_first_of("eE") != std::string_view::npos) {
        char* end = nullptr;
        std::string t(s);
        double v = std::strtod(t.c_str(), &end);
        if (!end || *end || !std::isfinite(v)) return false;
        // Large enough for the 309 integer digits of the largest double plus sign, point and the
        // 38 decimals a numeric column may have.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", scale, v);
        out = buf;
        return true;
    }
    bool neg = false;
    size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        ++i;
    }
    std::string ip, fp;
    bool dot = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        (dot ? fp : ip) += c;
    }
    if (ip.empty() && fp.empty()) return false;
    if (ip.empty()) ip = "0";
    // Looks at the first dropped digit before fp is cut. Working on the magnitude rounds halves
    // away from zero, so -0.005 at scale 2 gives -0.01.
    bool round_up = static_cast<int>(fp.size()) > scale && fp[static_cast<size_t>(scale)] >= '5';
    if (static_cast<int>(fp.size()) > scale) fp.resize(static_cast<size_t>(scale));
    while (static_cast<int>(fp.size()) < scale) fp += '0';
    if (round_up) {
        // Carries through both parts as one digit string. For 9.996 at scale 2, "9" and "99" join
        // to "999", the carry makes "000" and then "1000", and splitting off the last two digits
        // gives 10.00.
        std::string digits = ip + fp;
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
        if (k < 0) digits.insert(digits.begin(), '1');
        else ++digits[static_cast<size_t>(k)];
        ip = digits.substr(0, digits.size() - fp.size());
        fp = digits.substr(digits.size() - fp.size());
    }
    size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? "0" : ip.substr(nz);
    // A value that rounds to zero loses its sign, so -0.004 at scale 2 is written 0.00.
    bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
    out = (neg && !zero ? "-" : "") + ip + (scale > 0 ? "." + fp : "");
    return true;
}

void float_text(double v, std::string& out) {
    valuetext::format_double(v, out);
    // Lowers the precision until the text has at most 20 characters: -1.2345678901234567e-100
    // needs 24, and 13 significant digits bring it to -1.234567890123e-100.
    for (int p = 17; out.size() > 20 && p > 0; --p) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        out = buf;
    }
}

void value_text(const CS_DATAFMT& column, sqlengine::ValueType type, std::string_view raw, std::string& out) {
    // Converts by the described type; a case that cannot read its value breaks out, and the raw
    // text is then handed over unchanged.
    switch (column.datatype) {
    case CS_INT_TYPE:
    case CS_SMALLINT_TYPE:
    case CS_TINYINT_TYPE:
        // A backend may deliver a real in a column declared as integer; llround takes halves away
        // from zero, so 2.5 becomes 3.
        if (type == sqlengine::ValueType::real) {
            double v = std::strtod(std::string(raw).c_str(), nullptr);
            valuetext::format_integer(static_cast<int64_t>(std::llround(v)), out);
            return;
        }
        break;
    case CS_NUMERIC_TYPE:
    case CS_DECIMAL_TYPE:
        // Precision 0 comes from a numeric declared without one, so no scale is imposed and the
        // number is just normalised.
        if (column.precision > 0) {
            if (fixed_scale(raw, column.scale, out)) return;
        } else {
            valuetext::normalize_number(raw, out);
            return;
        }
        break;
    case CS_MONEY_TYPE:
    case CS_MONEY4_TYPE: {
        // A backend's money text may carry a currency sign and grouping.
        std::string digits;
        for (char c : raw)
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') digits += c;
        // Money is shown with two decimals although its description has scale 4: "$1,234.567"
        // becomes 1234.57.
        if (fixed_scale(digits, 2, out)) return;
        break;
    }
    case CS_FLOAT_TYPE:
    case CS_REAL_TYPE: {
        char* end = nullptr;
        std::string t(raw);
        double v = std::strtod(t.c_str(), &end);
        if (end && !*end && !t.empty()) {
            // Values of a real column that did not arrive as a real are narrowed to single
            // precision first, so they print as a four-byte float would hold them.
            if (column.datatype == CS_REAL_TYPE && type != sqlengine::ValueType::real) v = static_cast<float>(v);
            float_text(v, out);
            return;
        }
        break;
    }
    case CS_DATETIME_TYPE:
    case CS_DATETIME4_TYPE:
        if (datetime_text(raw, out)) return;
        break;
    case CS_BIT_TYPE:
        // Covers both the word and digit spellings of a boolean; any other text is passed through
        // as it is.
        if (raw == "t" || raw == "true" || raw == "1") {
            out = "1";
            return;
        }
        if (raw == "f" || raw == "false" || raw == "0") {
            out = "0";
            return;
        }
        break;
    default:
        break;
    }
    out.assign(raw);
}

}  // namespace sybsql
