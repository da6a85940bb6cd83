/*
 * Runs a stored-procedure call as a PL/SQL block and creates temporary tables from statements.
 * parse_procedure_call rebuilds the call from scanned tokens; execute_plsql_block wraps it in
 * BEGIN and END, looks up argument types when there is a parameter list, and fills typed buffers
 * that must live until oexec. Once the block reaches the database, failures go through
 * block_failed, which rolls back, and success commits. The temporary-table half remembers in
 * ctx->temp_tables which statement made each table, so a repeated statement is skipped and a
 * changed one first drops the old table.
 */
#include "db/plsql_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/dictionary.h"
#include "db/report_connection.h"
#include "db/report_query.h"
#include "sql_text.h"

namespace {

using Binds = std::vector<std::pair<std::string, std::string>>;

// Most items of a parameter list and values of one item.
constexpr int kMaxItems = 128;
// This also bounds table arguments: split_item keeps at most 128 values of an item, well below
// kMaxTable.
constexpr int kMaxValues = 128;
// Element buffers of string arguments (255 characters and the NUL).
constexpr int kStringElement = 256;
// Most elements of a table argument.
constexpr uint32_t kMaxTable = 1024;

constexpr const char* kRefusedCall =
    "Error: VEXO-0995: The procedure block must be a procedure call: owner.[package.]procedure and "
    "arguments that are &names, numbers, quoted literals or NULL\n";
constexpr const char* kNoOwner = "USER Name are supposed to be included.\n";

// The argument rows of a procedure: for a table argument its element's type
// and scale (the row that follows it).
constexpr const char* kArgumentTypes =
    "SELECT a.ARGUMENT_NAME, a.DATA_TYPE, "
    "CASE WHEN a.DATA_TYPE = 'PL/SQL TABLE' THEN e.DATA_TYPE ELSE a.DATA_TYPE END, "
    "CASE WHEN a.DATA_TYPE = 'PL/SQL TABLE' THEN e.DATA_SCALE ELSE a.DATA_SCALE END "
    "FROM ALL_ARGUMENTS a LEFT JOIN ALL_ARGUMENTS e ON e.OWNER = a.OWNER AND e.OBJECT_NAME = a.OBJECT_NAME "
    "AND COALESCE(e.PACKAGE_NAME, '-') = COALESCE(a.PACKAGE_NAME, '-') AND e.SEQUENCE = a.SEQUENCE + 1 "
    "WHERE a.OWNER = :AOWNER AND a.OBJECT_NAME = :APROC AND a.DATA_LEVEL = 0 AND a.ARGUMENT_NAME IS NOT NULL ";

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '#'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

#ifndef VEXO_SYBASE
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
#endif


// ---- the call text

struct CallScanner {
    // Read position over the call text. A method that returns false may already have moved the
    // position, so the caller has to give up rather than try another form.
    std::string_view t;
    size_t i = 0;
    void blanks() {
        while (i < t.size() && is_blank(t[i])) ++i;
    }
    bool at_end() const { return i >= t.size(); }
    // An identifier beginning with a letter or "_".
    bool identifier(std::string& out) {
        if (at_end() || !(is_letter(t[i]) || t[i] == '_')) return false;
        size_t b = i;
        while (i < t.size() && is_name_char(t[i])) ++i;
        out.assign(t.substr(b, i - b));
        return true;
    }
    // One argument, written into `out` as it goes into the block.
    bool argument(std::string& out) {
        if (at_end()) return false;
        char c = t[i];
        // "&id" becomes the bind placeholder ":id". A lone "&" is refused, because it would leave
        // a ":" without a name in the block.
        if (c == '&') {  // a placeholder
            size_t b = ++i;
            while (i < t.size() && is_name_char(t[i])) ++i;
            if (i == b) return false;
            out = ":" + std::string(t.substr(b, i - b));
            return true;
        }
        if (c == '\'') {  // a literal, quotes doubled inside
            size_t b = i++;
            for (;;) {
                if (at_end()) return false;
                // The block is handed to oparse as a NUL-terminated string, so a NUL inside a
                // literal would cut the block short.
                if (t[i] == '\0') return false;
                if (t[i] == '\'') {
                    // A doubled quote is skipped as a pair and only a single one ends the literal:
                    // 'it''s' is read as one argument and keeps its quotes as written.
                    if (i + 1 < t.size() && t[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.assign(t.substr(b, i - b));
            return true;
        }
        if (is_digit(c) || c == '.' || c == '+' || c == '-') {  // a number
            size_t n = sqltext::numeric_literal_length(t.substr(i));
            if (n == 0) return false;
            size_t b = i;
            i += n;
            // A number that runs straight into name characters, such as 12abc, is refused instead
            // of being split into two tokens.
            if (i < t.size() && is_name_char(t[i])) return false;
            out.assign(t.substr(b, n));
            return true;
        }
        std::string word;
        // NULL in any letter case is the only bare word accepted, so a column name or a nested
        // function call cannot stand as an argument.
        if (identifier(word) && equal_nocase(word, "NULL")) {
            out = "NULL";
            return true;
        }
        return false;
    }
};

#ifndef VEXO_SYBASE
// ---- argument values

// One element of an item's value: NULL, or its text.
struct Element {
    bool null = false;
    std::string text;
};

// "&name=v1,v2,..." → name (with "&") and its elements.
void split_item(char* item, std::string& name, std::vector<Element>& elements) {
    // Cuts the item in place at its first "=", so the item must be writable and must contain one;
    // execute_plsql_block skips items without it before calling.
    char* eq = std::strchr(item, '=');
    *eq = '\0';
    name = remove_white(std::string_view(item));
    char* values[kMaxValues];
    int count = 0;
    get_list3(eq + 1, &count, values, kMaxValues, ',', '\'');
    elements.clear();
    for (int k = 0; k < count && k < kMaxValues; ++k) {
        std::string raw = remove_white(std::string_view(values[k]));
        Element e;
        e.null = raw.compare(0, 4, "NULL") == 0 || raw.compare(0, 4, "null") == 0;
        undelimite(raw.c_str(), e.text, "'", '\'');
        elements.push_back(std::move(e));
    }
}

// Accepts the text only when strtoll consumes all of it and the value fits 64 bits: "42" passes,
// "4.5" stops at the dot and fails. errno is cleared first because strtoll sets it on overflow but
// does not reset it on success. On failure `out` is left untouched.
bool whole_number(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end != '\0') return false;
    out = v;
    return true;
}

// As with whole_number, trailing characters make the conversion fail and leave `out` untouched.
bool real_number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = c_strtod(text.c_str(), &end);
    if (!end || *end != '\0') return false;
    out = v;
    return true;
}

// The binding buffers of one item.
struct ItemBind {
    std::string placeholder;
    int ftype = 0;
    int32_t size = 0;
    uint32_t count = 0;
    std::vector<unsigned char> values;
    std::vector<int16_t> indicators;
    std::vector<uint16_t> lengths;
    std::vector<uint16_t> codes;
};

// Fills the buffers of one item for its argument type. 0, or -1 with the
// error text set.
int fill_item(RunContext* ctx, const ArgumentType& arg, const std::vector<Element>& elements, ItemBind& b,
              int position) {
    const std::string& type = arg.type;
    enum class As { string, integer, real, date } as;
    if (type == "VARCHAR2" || type == "LONG" || type == "CHAR") {
        as = As::string;
    } else if (type == "NUMBER" || type == "INTEGER" || type == "FLOAT") {
        // Whole numbers as 64-bit integers (a NUMBER of scale 1 or more keeps
        // its decimals), floating values as doubles; anything else goes as
        // decimal text, which the database converts exactly.
        bool integral = type != "FLOAT" && (type == "INTEGER" || arg.scale < 1);
        bool real = type == "FLOAT";
        // All elements share one buffer type, so a single misfit changes the whole item. For a
        // NUMBER of scale 0, "1,2" is bound as two integers, but "1,2.5" makes both elements text.
        // A NUMBER of scale 2 starts with both flags false and is text from the outset. NULL
        // elements have no say in the choice.
        for (const Element& e : elements) {
            if (e.null) continue;
            int64_t i;
            double d;
            if (integral && !whole_number(remove_white(e.text), i)) integral = false;
            if (real && !real_number(remove_white(e.text), d)) real = false;
        }
        as = integral ? As::integer : real ? As::real : As::string;
    } else if (type == "DATE") {
        as = As::date;
    } else {
        set_error(ctx, "Error: Data Type " + type + " in column " + std::to_string(position) +
                           " is not supported in this application!\n");
        return -1;
    }
    switch (as) {
    case As::string: b.ftype = 5; b.size = kStringElement; break;
    case As::integer: b.ftype = 3; b.size = 8; break;
    case As::real: b.ftype = 4; b.size = 8; break;
    case As::date: b.ftype = 12; b.size = 7; break;
    }
    b.count = static_cast<uint32_t>(std::min<size_t>(elements.size(), kMaxTable));
    // An item without elements still gets one zeroed slot, so that the pointers given to obndra
    // refer to real storage.
    size_t n = std::max<uint32_t>(b.count, 1);
    b.values.assign(n * static_cast<size_t>(b.size), 0);
    b.indicators.assign(n, 0);
    b.lengths.assign(n, 0);
    b.codes.assign(n, 0);
    for (uint32_t k = 0; k < b.count; ++k) {
        const Element& e = elements[k];
        unsigned char* slot = b.values.data() + static_cast<size_t>(k) * b.size;
        // The indicator -1 marks the element as NULL; its slot stays zeroed and its text is not
        // looked at.
        if (e.null) {
            b.indicators[k] = -1;
            continue;
        }
        b.indicators[k] = 33;
        std::string text = remove_white(e.text);
        switch (as) {
        case As::string: {
            // At most 255 bytes are copied into the 256-byte slot, so the zero fill always leaves
            // a closing NUL. The length counts that NUL: "abc" is stored with length 4.
            std::string v = text.substr(0, kStringElement - 1);
            std::memcpy(slot, v.data(), v.size());
            b.lengths[k] = static_cast<uint16_t>(v.size() + 1);
            break;
        }
        case As::integer: {
            int64_t v = 0;
            // The result needs no check: integer was chosen only after every element that is not
            // NULL had passed the same conversion.
            whole_number(text, v);
            std::memcpy(slot, &v, 8);
            break;
        }
        case As::real: {
            double v = 0;
            real_number(text, v);
            std::memcpy(slot, &v, 8);
            break;
        }
        case As::date:
            // date_convert writes straight into the 7-byte slot. One bad date fails the whole
            // item, and the error text set here is the one the caller keeps.
            if (date_convert(text.c_str(), slot) != 0) {
                set_error(ctx, "Error: Date value " + text + " of " + arg.name + " cannot be converted\n");
                return -1;
            }
            break;
        }
    }
    return 0;
}

// The failure path of a block: roll back; the error text is the database's
// unless `own_text` says it was set already.
int block_failed(RunContext* ctx, bool own_text) {
    ReportConnection* rc = ctx->report_connection.get();
    if (!own_text) get_errmsg(ctx);
    if (rc) orol(&rc->lda);
    ctx->error_flag = 1;
    return -1;
}

#endif

// ---- temporary-table statements under the select-only setting

// Words of the statement's head: identifiers (with "." parts), quoted names
// and single punctuation. Stops (false) at a comment or the end.
struct HeadScanner {
    std::string_view t;
    size_t i = 0;
    bool next(std::string& tok) {
        while (i < t.size() && is_blank(t[i])) ++i;
        if (i >= t.size()) return false;
        if (t.substr(i, 2) == "--" || t.substr(i, 2) == "/*") return false;
        size_t b = i;
        // A quoted name stays one token with its quotes on, so "TABLE" in quotes cannot be taken
        // for the keyword.
        if (t[i] == '"') {
            size_t close = t.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close + 1;
        } else if (is_name_char(t[i])) {
            while (i < t.size() && (is_name_char(t[i]) || t[i] == '.')) ++i;
        } else {
            ++i;
        }
        tok.assign(t.substr(b, i - b));
        return true;
    }
};

// One statement that creates a temporary table, a table from a query,
// inserts, or queries.
bool temptab_allowed(std::string_view statement) {
    // The two dialects can disagree about where a literal or comment ends, so a statement passes
    // as single only when neither scan finds a second one.
    if (sqltext::scan(statement, sqltext::Dialect::postgresql).multiple ||
        sqltext::scan(statement, sqltext::Dialect::sqlite).multiple)
        return false;
    HeadScanner s{statement};
    std::string w;
    if (!s.next(w)) return false;
    // Only the first word is tested for these. Outside the Sybase build, execute_temporary_table
    // passes SELECT and WITH statements to oguard before it runs them.
    if (equal_nocase(w, "SELECT") || equal_nocase(w, "WITH") || equal_nocase(w, "INSERT")) return true;
    if (!equal_nocase(w, "CREATE") || !s.next(w)) return false;
    if (equal_nocase(w, "GLOBAL") || equal_nocase(w, "LOCAL")) {
        if (!s.next(w)) return false;
    }
    if (equal_nocase(w, "TEMPORARY") || equal_nocase(w, "TEMP")) return s.next(w) && equal_nocase(w, "TABLE");
    if (!equal_nocase(w, "TABLE")) return false;
    // CREATE TABLE name [(columns)] AS query
    if (!s.next(w) || !(is_name_char(w[0]) || w[0] == '"')) return false;
    if (!s.next(w)) return false;
    if (w == "(") {
        // Skips the column list by counting parentheses, so that a type with its own does not end
        // it early: in (a numeric(5,2), b int) the depth goes 1, 2, 1, 0. A list that is never
        // closed runs out of tokens and is refused.
        int depth = 1;
        while (depth > 0) {
            if (!s.next(w)) return false;
            if (w == "(") ++depth;
            if (w == ")") --depth;
        }
        if (!s.next(w)) return false;
    }
    // A table that is not temporary is allowed only with a query behind it: CREATE TABLE t (a int)
    // ends before AS and is refused.
    if (!equal_nocase(w, "AS") || !s.next(w)) return false;
    return w == "(" || equal_nocase(w, "SELECT") || equal_nocase(w, "WITH");
}

// A table name that may stand in "drop table": an identifier, optionally
// qualified by its owner ("owner.name"); each part begins with a letter,
// "_" or "#" and goes on with letters, digits, "_", "$" and "#".
bool droppable_name(const std::string& name) {
    auto identifier = [](std::string_view part) {
        if (part.empty() || is_digit(part[0]) || part[0] == '$') return false;
        for (char c : part)
            if (!is_name_char(c)) return false;
        return true;
    };
    // Only the first dot separates owner and table. In "a.b.c" the table part is "b.c", whose dot
    // is not a name character, so the name is refused.
    size_t dot = name.find('.');
    if (dot == std::string::npos) return identifier(name);
    std::string_view owner(name.data(), dot), table(name.data() + dot + 1, name.size() - dot - 1);
    return identifier(owner) && identifier(table);
}

}  // namespace

// ------------------------------------------------------------------ calls

bool parse_procedure_call(std::string_view text, ProcedureCall& out) {
    out = ProcedureCall{};
    CallScanner s{text};
    s.blanks();
    for (;;) {
        std::string part;
        if (!s.identifier(part)) return false;
        out.name.push_back(part);
        if (s.at_end() || text[s.i] != '.') break;
        if (out.name.size() == 3) return false;
        ++s.i;
    }
    std::string call;
    for (size_t k = 0; k < out.name.size(); ++k) call += (k ? "." : "") + out.name[k];
    s.blanks();
    if (!s.at_end() && text[s.i] == '(') {
        ++s.i;
        call += "(";
        s.blanks();
        // Empty parentheses are accepted here; after a comma an argument is required, so "(1,)"
        // fails in argument().
        if (!s.at_end() && text[s.i] == ')') {
            ++s.i;
        } else {
            for (bool first = true;; first = false) {
                s.blanks();
                std::string arg;
                if (!s.argument(arg)) return false;
                call += (first ? "" : ", ") + arg;
                s.blanks();
                if (s.at_end()) return false;
                if (text[s.i] == ',') {
                    ++s.i;
                    continue;
                }
                if (text[s.i] != ')') return false;
                ++s.i;
                break;
            }
        }
        call += ")";
        s.blanks();
    }
    if (!s.at_end()) return false;
    out.call = call;
    return true;
}

#ifndef VEXO_SYBASE
// The Sybase build calls its procedures through its own layer.
int get_SP_param_datatype(RunContext* ctx, const std::string& query, const Binds& binds,
                          std::vector<ArgumentType>& types) {
    types.clear();
    ReportQuery q(ctx, 4, kValueWidth, kMaxItems);
    if (q.open(query, binds) != 0) {
        get_errmsg(ctx);
        return -1;
    }
    for (;;) {
        uint32_t n = 0;
        int rc = q.fetch(n);
        // 1403 means that no more rows follow and 1406 that a value was cut to its buffer; neither
        // is a failure here. Rows can arrive together with 1403, so they are stored below before
        // the loop ends.
        if (rc != 0 && rc != 1403 && rc != 1406) {
            get_errmsg(ctx);
            return -1;
        }
        for (uint32_t r = 0; r < n; ++r) {
            ArgumentType t;
            t.name = upper(q.value(r, 0));
            t.marker = q.value(r, 1);
            t.type = q.value(r, 2);
            // A NULL scale counts as 0, so a NUMBER declared without a scale is bound as an
            // integer when its values are whole, and as text otherwise.
            t.scale = q.is_null(r, 3) ? 0 : read_int(q.value(r, 3));
            types.push_back(std::move(t));
        }
        if (rc == 1403) return 0;
    }
}

// Kind 1 takes its values from ctx->spblk_parameters and kind 2 from ctx->spblkpost_parameters;
// any other kind has no list. Without a list the block is parsed, executed and committed directly.
// With one, each "&name=values" item is matched by name to a dictionary argument and bound to
// ":name" before execution.
int execute_plsql_block(RunContext* ctx, const std::string& call_text, int kind) {
    std::string text = remove_white(call_text);
    // The block adds its own semicolon after the call, so one at the end of the text is dropped;
    // the parser would refuse it.
    if (!text.empty() && text.back() == ';') text.pop_back();
    ProcedureCall call;
    if (!parse_procedure_call(text, call)) return set_error(ctx, kRefusedCall);
    if (call.name.size() < 2) return set_error(ctx, kNoOwner);
    if (!ctx->connected || !ctx->report_connection) return set_error(ctx, "Error: Not yet connected\n");

    // The dictionary stores unquoted names in upper case, so the lookup values are raised to it;
    // the call in the block keeps its own spelling.
    std::string owner = upper(call.name[0]);
    std::string package = call.name.size() == 3 ? upper(call.name[1]) : std::string();
    std::string procedure = upper(call.name.back());

    std::string list = kind == 1 ? ctx->spblk_parameters : kind == 2 ? ctx->spblkpost_parameters : std::string();
    const std::string block = "BEGIN\n\t" + call.call + ";\nEND;";
    Cda_Def* cur = &ctx->report_connection->cursor;
    Lda_Def* lda = &ctx->report_connection->lda;

    if (list.empty()) {
        if (oparse(cur, block.c_str(), -1, 1, 2) != 0 || oexec(cur) != 0) return block_failed(ctx, false);
        if (ocom(lda) != 0) return block_failed(ctx, false);
        return 0;
    }

    // A source without procedures refuses the block before anything else.
    if (oparse(cur, block.c_str(), -1, 1, 2) != 0) return block_failed(ctx, false);

    remove_semicolon(list);
    // A writable copy with a closing NUL, because split_item later writes into the items. It has
    // to stay in scope until the bind loop is done.
    std::vector<char> buf(list.begin(), list.end());
    buf.push_back('\0');
    char* items[kMaxItems];
    int count = 0;
    getargs3(buf.data(), &count, items, kMaxItems, '\'');
    // Keeps the loop within `items` should the reported count exceed the array.
    count = std::min(count, kMaxItems);

    std::string query = kArgumentTypes;
    Binds binds{{":AOWNER", owner}, {":APROC", procedure}};
    // In SQL a comparison with NULL is never true, so a procedure outside a package needs IS NULL
    // instead of a bound empty value.
    if (package.empty()) {
        query += "AND a.PACKAGE_NAME IS NULL ";
    } else {
        query += "AND a.PACKAGE_NAME = :APACK ";
        binds.emplace_back(":APACK", package);
    }
    query += "ORDER BY a.SEQUENCE";
    std::vector<ArgumentType> types;
    if (get_SP_param_datatype(ctx, query, binds, types) != 0) return block_failed(ctx, true);
    if (types.empty()) {
        set_error(ctx, "The parameter number is 0!\n");
        return block_failed(ctx, true);
    }
    // Every item counts here, also those the loop below skips: three items against two argument
    // rows stop the call before anything is bound.
    if (types.size() < static_cast<size_t>(count)) {
        set_error(ctx, "Data-Fetching Error: Return rows less than " + std::to_string(count) + "!\n");
        return block_failed(ctx, true);
    }

    // Parsed again after the argument query, so that the binds below attach to this block whatever
    // the query did with the cursor.
    if (oparse(cur, block.c_str(), -1, 1, 2) != 0) return block_failed(ctx, false);
    // Holding the items by pointer keeps their addresses fixed while the vector grows; obndra is
    // given the address of `count` as well as the buffers, and oexec reads them later.
    std::vector<std::unique_ptr<ItemBind>> bound;
    for (int k = 0; k < count; ++k) {
        if (!std::strchr(items[k], '=')) continue;
        std::string name;
        std::vector<Element> elements;
        split_item(items[k], name, elements);
        // A lone OUTPUT_PARAM gets no bind. The test comes before the name checks, so those do not
        // apply to such an item.
        if (elements.size() == 1 && !elements[0].null && elements[0].text == "OUTPUT_PARAM") continue;
        if (name.size() < 2 || name[0] != '&') {
            set_error(ctx, "Error: Parameter " + name + " of the procedure block does not begin with &\n");
            return block_failed(ctx, true);
        }
        // The argument of the same name gives the type.
        const std::string wanted = upper(name.substr(1));
        const ArgumentType* arg = nullptr;
        for (const ArgumentType& t : types)
            if (t.name == wanted) arg = &t;
        if (!arg) {
            set_error(ctx, "Error: " + owner + "." + (package.empty() ? "" : package + ".") + procedure +
                               " has no argument " + wanted + "\n");
            return block_failed(ctx, true);
        }
        auto b = std::make_unique<ItemBind>();
        b->placeholder = ":" + name.substr(1);
        if (fill_item(ctx, *arg, elements, *b, k) != 0) return block_failed(ctx, true);
        // For a table argument the marker says "PL/SQL TABLE" while the type is that of its
        // elements. Only then does obndra get a maximum size and the element count; a scalar
        // passes 0 and a null pointer.
        bool table = arg->marker == "PL/SQL TABLE";
        int rc = obndra(cur, b->placeholder.c_str(), -1, b->values.data(), b->size, b->ftype, -1, b->indicators.data(),
                        b->lengths.data(), b->codes.data(), table ? kMaxTable : 0, table ? &b->count : nullptr);
        if (rc != 0) return block_failed(ctx, false);
        bound.push_back(std::move(b));
    }
    if (oexec(cur) != 0 || ocom(lda) != 0) return block_failed(ctx, false);
    return 0;
}

#endif

// ------------------------------------------------------------------ temporary tables

void get_temptab_name(RunContext*, std::string& name, std::string_view text) {
    // The name stands between the first "|~" and the next one, or the end of the text: "select
    // 1|~t1|~x" gives "t1". Without any mark `name` keeps its old value.
    size_t at = text.find("|~");
    if (at == std::string_view::npos) return;
    std::string_view rest = text.substr(at + 2);
    size_t end = rest.find("|~");
    name.assign(rest.substr(0, end));
}

// Makes table `name` hold the result of `statement`, doing nothing when ctx->temp_tables already
// has the same text for that name. Leading spaces are removed before the comparison, so they do
// not force a rebuild. The statement checks come before the drop: a refused statement leaves the
// existing table and its entry as they were.
int execute_temporary_table(RunContext* ctx, const char* statement, size_t length, const std::string& name) {
    std::string_view text(statement ? statement : "", statement ? length : 0);
    size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    const std::string stmt(text.substr(b));

    HashEntry* known = lookuphash(&ctx->temp_tables, name.c_str());
    if (known && known->value == stmt) return 0;

    if (!starts_with_nocase(stmt, "select") && !starts_with_nocase(stmt, "create") && !starts_with_nocase(stmt, "insert") &&
        !starts_with_nocase(stmt, "with"))
        return set_error(ctx, "Error: VEXO-0990: Create TEMPORARY table SQL command is not SELECT, CREAT or INSERT");
    if (ctx->only_select && !temptab_allowed(stmt))
        return set_error(ctx,
                         "Error: VEXO-0994: Only a statement that creates a temporary table or a table from a query, "
                         "an INSERT or a query may create a temporary table");

    if (known) {
#ifdef VEXO_SYBASE
        // Only "#name" tables are the session's own.
        if (name.empty() || name[0] != '#')
            return set_error(ctx, "Error: VEXO-0993: '" + name +
                                      "' is not a valid Sybase temporary table and it cannot be dropped.");
#endif
        std::string drop = "drop table " + name;
        // The name check comes first and short-circuits, so the drop text is executed only with a
        // checked identifier in it.
        if (!droppable_name(name) || execute_sql_direct(ctx, drop.c_str()) != 0) {
            std::string message = droppable_name(name) ? ctx->error_text : std::string("not a table name");
            return set_error(ctx, "Error: VEXO-0991: Unable to drop temporary table '" + name + "', " + message);
        }
    }
#ifndef VEXO_SYBASE
    // A query runs read-only under the select-only setting.
    if (ctx->only_select && ctx->report_connection &&
        (starts_with_nocase(stmt, "select") || starts_with_nocase(stmt, "with")))
        oguard(&ctx->report_connection->cursor, stmt.c_str());
#endif
    if (execute_sql_direct(ctx, stmt.c_str()) != 0) {
        // The message is copied before set_error replaces the error text. The entry is removed
        // because any earlier table of this name has been dropped by now; if it stayed, repeating
        // the old statement would return 0 without a table.
        std::string message = ctx->error_text;
        removehash(&ctx->temp_tables, name.c_str());
        return set_error(ctx, "Error: VEXO-0992: Unable to create temporary table '" + name + "', " + message);
    }
    // The old entry goes before the new one is entered, so the name does not keep its previous
    // statement.
    removehash(&ctx->temp_tables, name.c_str());
    enterhash(makenode(name.c_str(), stmt.c_str()), &ctx->temp_tables);
    return 0;
}

// Works from the back of the list, so the entry added last runs first. Each entry is the
// statement, "|~" and the table name; without the mark the whole entry is the statement and the
// name is empty.
int execute_temptab_list(RunContext* ctx) {
    while (!ctx->temptab_statements.empty()) {
        std::string entry = ctx->temptab_statements.back();
        // Removed before it runs, so a failing entry is not tried again by a later call, while the
        // entries not yet reached stay in the list.
        ctx->temptab_statements.pop_back();
        std::string statement = entry.substr(0, entry.find("|~"));
        std::string name;
        get_temptab_name(ctx, name, entry);
        int rc = execute_temporary_table(ctx, statement.c_str(), statement.size(), name);
        if (rc != 0) return rc;
    }
    return 0;
}
