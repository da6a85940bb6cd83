// Run parameters: saving, sorting by the texts that name them, and
// substitution into the SQL, the title, the labels and the callback.
#include "definitions/run_parameters.h"

#include <new>

#include "core/catalogue_text.h"
#include "core/escape.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/reader_services.h"
#include "sql_text.h"

namespace {

// Turns a run's "name=value" list into replacements in the run's texts. save_parameter puts a list
// into ctx->run_parameters, and separateParameters narrows it to the items the SQL names while
// filling the lists of the pre and post blocks. process_substitution and process_tt_substitution
// then cut the stored list into items and apply them in list order, each to the texts as the items
// before it left them. SQL text is changed through substitute_sql, which checks the value, and the
// first refused value ends the walk.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the first place where `name` stands in `text` is followed by
// neither an identifier character nor "$" (only that first place decides).
bool first_place_names(std::string_view text, std::string_view name) {
    // An empty name would be found at position 0 of any text, so an item such as "=5" has to be
    // turned away here.
    if (name.empty()) return false;
    size_t at = text.find(name);
    if (at == std::string_view::npos) return false;
    size_t after = at + name.size();
    if (after == text.size()) return true;
    char c = text[after];
    return !alpha_num_character(c) && c != '$';
}

// A single-quoted literal whose only inner quotes are doubled, from `at`;
// returns its end (one past the closing quote) or npos.
size_t quoted_literal_end(std::string_view text, size_t at) {
    // The walk starts behind the opening quote and steps over two quotes in a row as one inner
    // quote. In 'it''s' the pair at 3 and 4 is skipped, the quote at 6 closes the literal, and 7
    // is returned.
    if (at >= text.size() || text[at] != '\'') return std::string_view::npos;
    size_t i = at + 1;
    while (i < text.size()) {
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return std::string_view::npos;
}

bool is_bare_word(std::string_view word) {
    if (word.empty() || !(is_letter(word[0]) || word[0] == '_')) return false;
    for (char c : word)
        if (!(is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '#' || c == '.')) return false;
    return true;
}

// One element of a literal list, blanks around it already dropped.
bool is_list_element(std::string_view element) {
    if (element.empty()) return false;
    // The literal has to fill the element: in 'a'b it ends at 3 while the element has 4
    // characters, so the element fails. The npos of an unclosed literal does not equal the size
    // either.
    if (element[0] == '\'') return quoted_literal_end(element, 0) == element.size();
    if (sqltext::numeric_literal_length(element) == element.size()) return true;
    return is_bare_word(element);
}

// A comma-separated list of elements; commas inside literals do not count.
bool is_literal_list(std::string_view value) {
    // An empty value passes as it stands, but a value of nothing but blanks does not.
    if (trim_view(value, " \t").empty()) return value.empty();
    size_t from = 0;
    for (;;) {
        size_t i = from;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        size_t start = i;
        if (i < value.size() && value[i] == '\'') {
            // Jumping to the literal's end keeps its commas from splitting the list. In 'a,b', 3
            // the literal ends at 5, where the comma is found, and the next element starts at 7.
            // Text between a closing quote and the comma stays in the element and makes
            // is_list_element reject it.
            i = quoted_literal_end(value, i);
            if (i == std::string_view::npos) return false;
        } else {
            while (i < value.size() && value[i] != ',') ++i;
        }
        size_t comma = value.find(',', i);
        size_t end = comma == std::string_view::npos ? value.size() : comma;
        // Empty elements fail here, so neither 1,,2 nor a list that ends in a comma is a literal
        // list.
        if (!is_list_element(trim_view(value.substr(start, end - start), " \t"))) return false;
        if (comma == std::string_view::npos) return true;
        from = comma + 1;
    }
}

int refused(RunContext* ctx, const std::string& name, const std::string& value) {
    return set_error(ctx, catalogue_text(ctx, "SQ0243", {name + "=" + value}) + "\n");
}

int too_long(RunContext* ctx) {
    return set_error(ctx, catalogue_text(ctx, "SQ0071", {static_cast<long long>(kSqlTextMax)}) + "\n");
}

// Drops one ";" at the end of `text`.
void drop_semicolon(std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
}

}  // namespace

int alpha_num_character(char c) { return is_letter(c) || is_digit(c) || c == '_' ? 1 : 0; }

int get_param_val(std::string_view item, std::string& name, std::string& value) {
    // The first "=" decides, so P='a=b' gives the name P and the value 'a=b'. Blanks are kept on
    // both sides, and P= gives an empty value.
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) return -1;
    name.assign(item.substr(0, eq));
    value.assign(item.substr(eq + 1));
    return 0;
}

std::vector<std::string> parameter_items(std::string_view text) {
    // getargs3 takes a writable buffer, while a string_view is read-only and need not be
    // terminated, hence the copy. The returned strings are built before that copy goes out of
    // scope.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<char*> items(kRunParameterMax);
    int count = 0;
    getargs3(buffer.data(), &count, items.data(), static_cast<int>(kRunParameterMax), '\'');
    return std::vector<std::string>(items.begin(), items.begin() + count);
}

bool sql_parameter_value(std::string_view value, std::string& out) {
    // The list form has to be tried first: 'a','b' also starts and ends with a quote, and the
    // branch below would turn it into one literal.
    if (is_literal_list(value)) {
        out.assign(value);
        return true;
    }
    // The size test keeps a lone quote from counting as both ends. 'O'Brien' is no list, since its
    // literal ends at 3 of 9 characters, and comes out as 'O''Brien'.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        out = "'";
        for (char c : value.substr(1, value.size() - 2)) {
            if (c == '\'') out += '\'';
            out += c;
        }
        out += '\'';
        return true;
    }
    return false;
}

std::string display_parameter_value(std::string_view value) {
    // 'O'Brien' is shown as O Brien. A value without both enclosing quotes is returned unchanged,
    // inner quotes included.
    if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') return std::string(value);
    std::string out(value.substr(1, value.size() - 2));
    for (char& c : out)
        if (c == '\'') c = ' ';
    return out;
}

size_t replace_parameter(std::string& text, std::string_view name, std::string_view value) {
    // find would report an empty name at each position up to the end of the text, and the loop
    // would never finish.
    if (name.empty()) return 0;
    size_t count = 0;
    size_t from = 0;
    for (size_t at; (at = text.find(name, from)) != std::string::npos;) {
        size_t after = at + name.size();
        if (after < text.size() && alpha_num_character(text[after])) {
            from = at + 1;
            continue;
        }
        text.replace(at, name.size(), value);
        // Going on behind the inserted value keeps a value that contains the name from being
        // replaced again. With P1 set to 7, "a=P1 or b=P10" becomes "a=7 or b=P10" and the count
        // is 1, as the 0 after the second P1 rules that place out.
        from = at + value.size();
        ++count;
    }
    return count;
}

// ------------------------------------------------------------- entries

int save_parameter(RunContext* ctx, std::string& text) {
    drop_semicolon(text);
    // An empty text, or one holding just ";", leaves the list stored earlier in place.
    if (text.empty()) return 0;
    try {
        ctx->run_parameters = text;
    } catch (const std::bad_alloc&) {
        return set_error(ctx, catalogue_text(ctx, "SQ1690") + "\n");
    }
    return 0;
}

int separateParameters(RunContext* ctx, const std::string& pre_block, const std::string& post_block,
                       std::string& parameter_text) {
    // ctx->run_parameters serves here as a switch that has to be non-empty; the items themselves
    // come from parameter_text.
    if (ctx->run_parameters.empty() || parameter_text.empty()) return 0;
    try {
        sub_macro(ctx->user, parameter_text);
        drop_semicolon(parameter_text);
        std::string run, pre, post;
        for (const std::string& item : parameter_items(parameter_text)) {
            size_t eq = item.find('=');
            if (eq == std::string::npos) continue;
            std::string_view name(item.data(), eq);
            // One item can go into several lists; an item that no text names goes into none and is
            // dropped.
            if (first_place_names(ctx->sql, name)) run += item + ";";
            if (!pre_block.empty() && first_place_names(pre_block, name)) pre += item + ";";
            if (!post_block.empty() && first_place_names(post_block, name)) post += item + ";";
        }
        // The lists are replaced after the loop, so running out of memory while they are built
        // leaves the old ones in place. An empty block text leaves its list alone, while a block
        // that names no item gets an empty list.
        ctx->run_parameters = std::move(run);
        if (!pre_block.empty()) ctx->spblk_parameters = std::move(pre);
        if (!post_block.empty()) ctx->spblkpost_parameters = std::move(post);
    } catch (const std::bad_alloc&) {
        return set_error(ctx, catalogue_text(ctx, "SQ1690") + "\n");
    }
    return 0;
}

namespace {

// True when `name` stands somewhere in `text` followed by no identifier character.
bool names_parameter(std::string_view text, std::string_view name) {
    if (name.empty()) return false;
    // Applies the same test as replace_parameter, so substitute_sql checks a value exactly when a
    // replacement will follow. Unlike in first_place_names, later places count too and a "$" after
    // the name does not rule it out.
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        size_t after = at + name.size();
        if (after == text.size() || !alpha_num_character(text[after])) return true;
    }
    return false;
}

// Substitutes into SQL text; a value is checked only where it lands.
int substitute_sql(RunContext* ctx, std::string& text, const std::string& name, const std::string& value) {
    if (!names_parameter(text, name)) return 0;
    std::string in_sql;
    if (!sql_parameter_value(value, in_sql)) return refused(ctx, name, value);
    // The copy keeps `text` as it was when the result is too long; a length of exactly kSqlTextMax
    // still passes.
    std::string changed = text;
    replace_parameter(changed, name, in_sql);
    if (changed.size() > kSqlTextMax) return too_long(ctx);
    text = std::move(changed);
    return 0;
}

}  // namespace

int sub_para_str(RunContext* ctx, const std::string& name, const std::string& value) {
    // The SQL goes first, so a refused value leaves the title, the labels and the callback
    // untouched.
    if (substitute_sql(ctx, ctx->sql, name, value) != 0) return -1;

    const std::string shown = display_parameter_value(value);
    const std::string html = html_escape_text(shown);
    replace_parameter(ctx->title, name, html);
    replace_parameter(ctx->startcol, name, html);
    if (!ctx->cgicallback.empty()) replace_parameter(ctx->cgicallback, name, url_encode(shown));
    return 0;
}

int process_substitution(RunContext* ctx) {
    if (ctx->run_parameters.empty()) return 0;
    drop_semicolon(ctx->run_parameters);
    // Items without "=" are passed over. When a value is refused, the replacements made for
    // earlier items stay.
    for (const std::string& item : parameter_items(ctx->run_parameters)) {
        std::string name, value;
        if (get_param_val(item, name, value) != 0) continue;
        if (sub_para_str(ctx, name, value) != 0) return -1;
    }
    return 0;
}

int sub_para_str2(RunContext* ctx, std::string& text, const std::string& name, const std::string& value) {
    return substitute_sql(ctx, text, name, value);
}

int process_tt_substitution(RunContext* ctx, std::string& statement) {
    if (ctx->run_parameters.empty()) return 0;
    drop_semicolon(ctx->run_parameters);
    // Walks the same stored list as process_substitution but changes `statement` alone. On -1 it
    // may already hold the values of earlier items.
    for (const std::string& item : parameter_items(ctx->run_parameters)) {
        std::string name, value;
        if (get_param_val(item, name, value) != 0) continue;
        if (sub_para_str2(ctx, statement, name, value) != 0) return -1;
    }
    return 0;
}
