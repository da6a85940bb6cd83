// Reader of orbelsql.cfg and the printers of the pending error text.
#include "core/config_file.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>

#include "core/config_tables.h"
#include "core/message_catalogue.h"
#include "core/run_context.h"
#include "core/text_utils.h"

// Taken by load_config_file when ASURL is absent or has an empty value.
const char* const kDefaultAsurl = "http://localhost/cgi-bin/vexoascgi";

namespace {

constexpr const char* kPrompt = "\nVEXOSQL> ";

// Longest values the fields take (characters).
constexpr size_t kMaxKey = 79;
// Each limit is one below its size constant and is itself still accepted: a CLASS_RPTFILEGEN value
// of 767 characters passes and one of 768 ends the load.
constexpr size_t kMaxClassRptfilegen = textsize::class_rptfilegen - 1;  // 767
constexpr size_t kMaxWebWord = textsize::web_word - 1;                  // 8
constexpr size_t kMaxCharset = textsize::charset - 1;                   // 79
constexpr size_t kMaxLocaleLanguage = textsize::locale_language - 1;    // 3
constexpr size_t kMaxColor = textsize::color - 1;                       // 39
constexpr size_t kMaxLanguageLines = textsize::language_lines - 1;      // 255

// Outcome of one line: empty, or the failure text that ends start-up.
using Outcome = std::string;

// State of one pass over the file. The cookie key waits here and reaches the context only after
// load_config_file has checked its form.
struct Reader {
    RunContext* ctx;
    std::string cookie_key;  // COOKIE_KEY as read (empty: none)
    bool cookie_key_given = false;
};

using Apply = std::function<Outcome(Reader&, const std::string& key, const std::string& value)>;

// Ties a keyword to the action for its value. Unless `exact` is set, a key matches when it merely
// begins with names.prefix, which for some rows is shorter than the keyword.
struct KeywordRow {
    ConfigKeyword names;
    bool exact;  // the whole key must equal the keyword
    Apply apply;
};

std::string msg(RunContext* ctx, const char* key) { return sqgetmsg(ctx, key); }

// Reports the key, not its value. The name is cut to 80 characters and the message to 511, so an
// overlong key still gives a bounded text.
Outcome too_long(RunContext* ctx, std::string_view what) {
    char buf[512];
    std::string name(what.substr(0, 80));
    std::snprintf(buf, sizeof buf, sqgetmsg(ctx, "SQ0170"), name.c_str());
    return buf;
}

// `lower` must be a lower-case letter, as its capital is found by subtracting 32. Only the first
// character counts, so "y", "Yes" and "yellow" all pass for 'y'.
bool first_is(const std::string& v, char lower) {
    return !v.empty() && (v[0] == lower || v[0] == lower - ('a' - 'A'));
}

// --- value forms

Apply text(std::string RunContext::*field, size_t max = 0) {
    // An empty value keeps what the field already holds, and a later line replaces an earlier one.
    // A `max` of 0 means no limit here.
    return [field, max](Reader& r, const std::string& key, const std::string& v) -> Outcome {
        if (v.empty()) return {};
        if (max && v.size() > max) return too_long(r.ctx, key);
        r.ctx->*field = v;
        return {};
    };
}

// Unlike text(), an empty value clears the field, and `max` applies even when it is 0.
Apply text_also_empty(std::string RunContext::*field, size_t max) {
    return [field, max](Reader& r, const std::string& key, const std::string& v) -> Outcome {
        if (v.size() > max) return too_long(r.ctx, key);
        r.ctx->*field = v;
        return {};
    };
}

// Can only switch the field on: "N" changes nothing, so it does not undo an earlier "Y" line.
Apply flag_y(int RunContext::*field) {
    return [field](Reader& r, const std::string&, const std::string& v) -> Outcome {
        if (first_is(v, 'y')) r.ctx->*field = 1;
        return {};
    };
}

// Writes the field on each line, so an empty or unknown value switches it off.
Apply flag_y_else(int RunContext::*field) {
    return [field](Reader& r, const std::string&, const std::string& v) -> Outcome {
        r.ctx->*field = first_is(v, 'y') ? 1 : 0;
        return {};
    };
}

// Anything other than y or n, an empty value included, leaves the field as it was. This suits
// settings whose start value should survive a malformed line.
Apply flag_y_n(int RunContext::*field) {
    return [field](Reader& r, const std::string&, const std::string& v) -> Outcome {
        if (first_is(v, 'y'))
            r.ctx->*field = 1;
        else if (first_is(v, 'n'))
            r.ctx->*field = 0;
        return {};
    };
}

// The whole value must be one letter, so "yes" does not count. With `bit` the flag is or-ed in,
// which lets two keywords share one field: OCI_TABLE_SORTED adds 1 and OCI_COLUMN_SORTED adds 2,
// giving 3 when both are set.
Apply flag_exact_y(int RunContext::*field, int bit = 0) {
    return [field, bit](Reader& r, const std::string&, const std::string& v) -> Outcome {
        if (v == "y" || v == "Y") {
            if (bit)
                r.ctx->*field |= bit;
            else
                r.ctx->*field = 1;
        }
        return {};
    };
}

// A number; an empty value is ignored; values below `low` give `fallback`.
Apply number(int RunContext::*field, int low = INT_MIN, int fallback = 0) {
    // The default `low` is INT_MIN, so no value falls below it and the number is stored as read.
    // MAX_RETURN_ROWS uses 1 and 1000: "50" gives 50, while "0" gives 1000.
    return [field, low, fallback](Reader& r, const std::string&, const std::string& v) -> Outcome {
        if (v.empty()) return {};
        int n = read_int(v);
        r.ctx->*field = n < low ? fallback : n;
        return {};
    };
}

// The length is checked before backslashes become slashes, which does not change it. An empty
// value is accepted and clears the field.
Apply web_word(std::string RunContext::*field) {
    return [field](Reader& r, const std::string& key, const std::string& v) -> Outcome {
        if (v.size() > kMaxWebWord) return too_long(r.ctx, key);
        std::string w = v;
        for (char& c : w)
            if (c == '\\') c = '/';
        r.ctx->*field = w;
        return {};
    };
}

// --- keywords with their own rules

// LOOKUP_TABLE (kind 1) and LOOKUP_COLUMN (kind 2): ';'-separated database names.
Apply lookup(int kind) {
    return [kind](Reader& r, const std::string&, const std::string& v) -> Outcome {
        if (!v.empty()) lookup_dbtype(r.ctx, v.c_str(), kind);
        return {};
    };
}

// A value without a leading "." is passed over without an error. So is one that begins with a
// suffix already in the table: once ".htm" is there, a later ".html" line is dropped, so the
// longer suffix has to come first in the file.
Outcome apply_filetype(Reader& r, const std::string&, const std::string& v) {
    RunContext* ctx = r.ctx;
    if (v.empty() || v[0] != '.') return {};
    for (int i = 0; i < ctx->mime_count; ++i) {
        const std::string& suffix = ctx->mime_table[i].suffix;
        if (v.compare(0, suffix.size(), suffix) == 0) return {};
    }
    if (ctx->mime_count >= kMimeTableMax) return {};  // the table holds 20 entries
    // An entry is counted only when process_content returns 0.
    if (process_content(ctx, v.c_str()) == 0) ++ctx->mime_count;
    return {};
}

// Chooses the class path option from the last part of the path alone, with case respected:
// "/usr/bin/jre" gives "cp", but "/opt/jre/bin" gives "classpath" because its last part is "bin".
Outcome apply_javapath(Reader& r, const std::string&, const std::string& v) {
    if (v.empty()) return {};
    r.ctx->javapath = v;
    size_t cut = v.find_last_of("/\\");
    std::string last = cut == std::string::npos ? v : v.substr(cut + 1);
    r.ctx->java_cp_option = last.find("jre") != std::string::npos ? "cp" : "classpath";
    return {};
}

// A value equal to home is treated as not given. Any other value also turns encode_links on, which
// makes HTTP_PATH mandatory at the end of the load. ENCODE_URL writes the same field, so of these
// two keys the later line in the file decides.
Outcome apply_dochome(Reader& r, const std::string&, const std::string& v) {
    if (v.empty() || v == r.ctx->home) return {};
    r.ctx->dochome = v;
    r.ctx->dochome_given = 1;
    r.ctx->encode_links = 1;
    return {};
}

// Accepts one or two counts, where a negative one becomes 1: "2,3" gives 2 and 3, "4" gives 4 and
// 1, "-1" gives 1 and 1. An empty value is a case of its own and gives 0 and 1.
Outcome apply_title_br_count(Reader& r, const std::string&, const std::string& v) {
    RunContext* ctx = r.ctx;
    if (v.empty()) {
        ctx->title_br_count_1 = 0;
        ctx->title_br_count_2 = 1;
        return {};
    }
    // Only the first 31 characters are looked at. Separators are tried by kind and not by
    // position, so a comma anywhere wins over an earlier ";" or "|".
    std::string head = v.substr(0, 31);
    size_t sep = head.find(',');
    if (sep == std::string::npos) sep = head.find(';');
    if (sep == std::string::npos) sep = head.find('|');
    if (sep == std::string::npos) {
        int n = read_int(head);
        ctx->title_br_count_1 = n < 0 ? 1 : n;
        ctx->title_br_count_2 = 1;
    } else {
        int a = read_int(head.substr(0, sep));
        int b = read_int(head.substr(sep + 1));
        ctx->title_br_count_1 = a < 0 ? 1 : a;
        ctx->title_br_count_2 = b < 0 ? 1 : b;
    }
    return {};
}

// Each line adds an entry in file order, even an empty one; nothing is replaced.
Outcome apply_iptunnelparm(Reader& r, const std::string&, const std::string& v) {
    r.ctx->iptunnel_parms.push_back(v);
    return {};
}

// Just the first character is kept, and an empty value leaves the separator alone.
Outcome apply_cube_separator(Reader& r, const std::string&, const std::string& v) {
    if (!v.empty()) r.ctx->cube_data_separator = v[0];
    return {};
}

// Collects the language lines as "KEY value", joined by line feeds. An "=" inside the value
// becomes a blank, so GERMAN with the value "a=b" is stored as "GERMAN a b".
Outcome apply_language(Reader& r, const std::string& key, const std::string& v) {
    if (v.empty()) return {};
    std::string lines = r.ctx->language_lines;
    if (!lines.empty()) lines += '\n';
    lines += key;
    lines += ' ';
    lines += v;
    size_t eq = lines.find('=');
    if (eq != std::string::npos) lines[eq] = ' ';
    // The limit covers the collected text, not this line alone, so several short lines can exceed
    // it together. The context is written only after the check.
    if (lines.size() > kMaxLanguageLines) return too_long(r.ctx, key);
    r.ctx->language_lines = lines;
    return {};
}

// The last non-empty line wins. Its form is not judged here, so a malformed key is reported only
// after the whole file has been read.
Outcome apply_cookie_key(Reader& r, const std::string&, const std::string& v) {
    if (v.empty()) return {};
    r.cookie_key = v;
    r.cookie_key_given = true;
    return {};
}

// Row order matters because the first match wins. A keyword that begins with another one must
// stand before it: SIGN_APPLET_PRINTING before SIGN_APPLET, IPTUNNELPARM before IPTUNNEL,
// JAVAREPORT_CODE before JAVAREPORT. In the other order the shorter row would take the longer
// key's lines.
const std::vector<KeywordRow>& table() {
    using C = RunContext;
    static const std::vector<KeywordRow> rows = {
        {{"FILETYPE", "FILETYPE"}, false, apply_filetype},
        {{"CUBE_DATA_SEPARATOR", "CUBE_DATA_SEPARATOR"}, false, apply_cube_separator},
        {{"CLASSPATH", "CLASSPATH"}, false, text(&C::classpath)},
        {{"CLASS_RPTFILEGEN", "CLASS_RPT"}, false, text(&C::class_rptfilegen, kMaxClassRptfilegen)},
        {{"JAVAPATH", "JAVAPATH"}, false, apply_javapath},
        {{"DEFAULT_TEMPLATE", "DEFAULT_TEMPLATE"}, false, text(&C::default_template)},
        {{"CODEBASE", "CODEBASE"}, false, text(&C::codebase)},
        {{"CGIPATH", "CGIPATH"}, false, text(&C::cgipath)},
        {{"DOCHOME", "DOCHOME"}, false, apply_dochome},
        {{"PDOCHOME", "PDOCHOME"}, false, text(&C::pdochome)},
        {{"OLAPHOME", "OLAPHOME"}, false, text(&C::olaphome)},
        {{"HTTP_PATH", "HTTP_PATH"}, false, text(&C::http_path)},
        {{"MAX_RETURN_ROWS", "MAX_RETURN_ROWS"}, false, number(&C::max_return_rows, 1, 1000)},
        {{"BUFFER_CACHE_SIZE", "BUFFER_CACHE_SIZE"}, false, number(&C::buffer_cache_size, 1, 65536)},
        {{"LONG_DATA_SIZE", "LONG_DATA_SIZE"}, false, number(&C::long_data_size, 1, 1024)},
        {{"ENCODE_URL", "ENCODE_URL"}, false, flag_y_else(&C::encode_links)},
        {{"SIGN_APPLET_PRINTING", "SIGN_APPLET_PRINTING"}, false, flag_y_n(&C::sign_applet_printing)},
        {{"SIGN_APPLET", "SIGN_APPLET"}, false, flag_y_n(&C::sign_applet)},
        {{"SHOW_DESCRIPTION", "SHOW_DESCRIPTION"}, false, flag_y(&C::show_description)},
        {{"USE_COMM", "USE_COMM"}, false, flag_y(&C::use_comm)},
        {{"USE_GSCHE", "USE_GSCHE"}, false, flag_y(&C::use_gsche)},
        {{"TABLE_DEFAULT_LAYOUT", "TABLE_DEFAULT_"}, false,
         [](Reader& r, const std::string&, const std::string& v) -> Outcome {
             r.ctx->table_default_layout = read_int(v);  // an empty value gives 0
             return {};
         }},
        {{"SET_DRILL_PATH", "SET_DRILL_PATH"}, false, flag_y(&C::set_drill_path)},
        {{"SET_NULL_ZERO", "SET_NULL_ZERO"}, false, flag_y(&C::set_null_zero)},
        {{"ORBELSQL_HOME", "ORBELSQL_HOME"}, false, web_word(&C::web_word)},
        {{"DOC_ORBELSQL_HOME", "DOC_ORBELSQL_HOME"}, false, web_word(&C::doc_web_word)},
        {{"LOCAL_CHARSET", "LOCAL_CHARSET"}, false, text_also_empty(&C::charset, kMaxCharset)},
        {{"LOCALE_LANGUAGE", "LOCALE_LANGUAGE"}, false, text_also_empty(&C::locale_language, kMaxLocaleLanguage)},
        {{"COL_NAME_BG", "COL_NAME_BG"}, true, text_also_empty(&C::hcolor, kMaxColor)},
        {{"IPTUNNELPARM", "IPTUNNELPARM"}, false, apply_iptunnelparm},
        {{"IPTUNNEL", "IPTUNNEL"}, false, flag_y(&C::iptunnel)},
        {{"RECORD_BATCH_FILES", "RECORD_BATCH_FILES"}, false, flag_y(&C::record_batch_files)},
        {{"UM_ADMIN_ONLY", "UM_ADMIN_ONLY"}, false, flag_y(&C::um_admin_only)},
        {{"CHART_CAB_ZIP", "CHART_CAB_ZIP"}, false, flag_y(&C::chart_cab_zip)},
        {{"LOOKUP_TABLE", "LOOKUP_TABLE"}, false, lookup(1)},
        {{"LOOKUP_COLUMN", "LOOKUP_COLUMN"}, false, lookup(2)},
        {{"MAIL_SERVER", "MAIL_SERVER"}, false, text(&C::mail_server)},
        {{"MAILER", "MAILER"}, false, text(&C::mailer)},
        {{"EMAIL_ID", "EMAIL_ID"}, false, text(&C::email_id)},
        {{"EMAIL_HEADER", "EMAIL_HEADER"}, false, text(&C::email_header)},
        {{"DEFAULT_FLOAT_SCALE", "DEFAULT_FLOAT_SCALE"}, false, number(&C::default_float_scale, 0, 2)},
        {{"OCI_TABLE_SORTED", "OCI_TABLE_SORTED"}, false, flag_exact_y(&C::oci_sort_flags, 1)},
        {{"OCI_COLUMN_SORTED", "OCI_COLUMN_SORTED"}, false, flag_exact_y(&C::oci_sort_flags, 2)},
        {{"VEXOPSWD", "VEXOPSWD"}, false, flag_exact_y(&C::vexopswd)},
        {{"TITLE_STYLE", "TITLE_STYLE"}, false, number(&C::title_style)},
        {{"AUDIT_LEVEL", "AUDIT_LEVEL"}, false, number(&C::audit_level, 1, 0)},
        {{"ASURL", "ASURL"}, false, text(&C::asurl)},
        {{"URL_CODEBASE", "URL_CODEBASE"}, false, flag_y_else(&C::url_codebase)},
        {{"SQL_IN_MAT_FILE", "SQL_IN_MAT"}, false, flag_y_else(&C::sql_in_mat_file)},
        {{"JAVAREPORT_CODE", "JAVAREPORT_CODE"}, false, text(&C::javareport_code)},
        {{"JAVAREPORT", "JAVAREPORT"}, false, flag_y_else(&C::java_report_page)},
        {{"ORACLE_SYNONYM", "ORACLE_SYNONYM"}, false, flag_y_else(&C::oracle_synonym)},
        {{"DB2_SKIP_SYNONYM", "DB2_SKIP_SYNON"}, false, flag_y_else(&C::db2_skip_synonym)},
        {{"RPT_TITLE_BR_COUNT", "RPT_TITLE_BR_COUNT"}, false, apply_title_br_count},
        {{"RPT_COMPATIBILITY", "RPT_COMPATIBILITY"}, false, number(&C::rpt_compatibility)},
        {{"ONLY_SELECT", "ONLY_SELECT"}, false,
         [](Reader& r, const std::string&, const std::string& v) -> Outcome {
             // Restriction is the outcome for anything but n or N, an empty value included.
             r.ctx->only_select = first_is(v, 'n') ? 0 : 1;
             return {};
         }},
        {{"DOUBLE_QUOTE_CSV", "DOUBLE_QUOTE_CSV"}, false, flag_y_else(&C::double_quote_csv)},
        {{"DEFAULT_LANGUAGE", "DEFAULT_LANGUAGE"}, false, apply_language},
        {{"JAPANESE", "JAPANESE"}, false, apply_language},
        {{"GERMAN", "GERMAN"}, false, apply_language},
        {{"SPANISH", "SPANISH"}, false, apply_language},
        {{"ENGLISH_US", "ENGLISH_US"}, false, apply_language},
        // the login cookie's DES key: 16 hexadecimal digits
        {{"COOKIE_KEY", "COOKIE_KEY"}, false, apply_cookie_key},
    };
    return rows;
}

// Blanks, tabs and line feeds dropped; a to z upper-cased.
std::string normalise_key(std::string_view key) {
    // Blanks inside the key go too, so "Mail_ Server" becomes "MAIL_SERVER". The plain a to z test
    // keeps the result independent of the locale.
    std::string out;
    for (char c : key) {
        if (c == ' ' || c == '\t' || c == '\n') continue;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Start values of the fields that no key or only a key fills: fresh install
// settings, and the two command settings the file gives a start value
// (COL_NAME_BG, the language lines).
void set_start_values(RunContext* ctx) {
    // Assigning through the base type resets just the InstallSettings part of the context and
    // leaves the rest of the run's state alone. Without it, a keyword missing from the file would
    // keep a value from before this load.
    static_cast<InstallSettings&>(*ctx) = InstallSettings{};
    ctx->hcolor.clear();
    ctx->language_lines.clear();
}

// Exactly 16 characters, all accepted by hex_decode. The decoded bytes are dropped, as the context
// stores the key in its hexadecimal form.
bool is_hex_key(const std::string& v) {
    std::string bytes;
    return v.size() == 16 && hex_decode(v, bytes);
}

// Applies one physical line; returns a failure text or empty.
Outcome apply_line(Reader& r, const std::string& raw) {
    std::string line = remove_white(std::string_view(raw));
    if (line.empty() || line[0] == '#') return {};
    // The first "=" divides the line, so a value may itself contain further ones.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return {};
    std::string key = normalise_key(std::string_view(line).substr(0, eq));
    std::string value = remove_white(std::string_view(line).substr(eq + 1));
    // Tested before the table is searched, so a key of 80 characters fails even when no keyword
    // would match it.
    if (key.size() > kMaxKey) return too_long(r.ctx, key);
    for (const KeywordRow& row : table()) {
        const char* prefix = row.names.prefix;
        // A key shorter than the prefix compares unequal, so an abbreviated keyword is not taken.
        // An exact row refuses any extra text: "COL_NAME_BGX" does not match COL_NAME_BG.
        bool match = row.exact ? key == row.names.keyword : key.compare(0, std::strlen(prefix), prefix) == 0;
        if (match) return row.apply(r, key, value);
    }
    return {};
}

// Puts the message between two prompts, as standard output is the reply stream. The noreturn
// promise rests on exit_free_partial ending the process.
[[noreturn]] void fatal(RunContext* ctx, const std::string& text) {
    std::fputs(kPrompt, stdout);
    std::fflush(stdout);
    std::fputs(text.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::fputs(kPrompt, stdout);
    std::fflush(stdout);
    exit_free_partial(ctx);
}

}  // namespace

// Derived from table(), so names and order always agree with what the reader accepts. The list is
// built on the first call and the reference stays valid until the program ends.
const std::vector<ConfigKeyword>& config_keywords() {
    static const std::vector<ConfigKeyword> names = [] {
        std::vector<ConfigKeyword> v;
        for (const KeywordRow& row : table()) v.push_back(row.names);
        return v;
    }();
    return names;
}

// Resets the settings, applies the lines in order, then checks and completes the result. It
// returns the first failure text, or an empty string on success. After a failure the context holds
// whatever was applied up to then and must not be used as a finished configuration.
std::string load_config_file(RunContext* ctx, const std::string& path) {
    set_start_values(ctx);
    std::ifstream in(path, std::ios::binary);
    if (!in) return msg(ctx, "SQ0174");
    Reader r{ctx, {}, false};
    std::string raw;
    // one physical line is one setting, whatever its length
    while (std::getline(in, raw)) {
        Outcome failed = apply_line(r, raw);
        if (!failed.empty()) return failed;
    }
    // Keeps the configured limit apart from max_return_rows, so it is still known if that field
    // changes later.
    ctx->max_return_rows_config = ctx->max_return_rows;
    // This has to wait until all lines are read, since DOCHOME and ENCODE_URL both set
    // encode_links and HTTP_PATH may come after either.
    if (ctx->encode_links && ctx->http_path.empty()) return msg(ctx, "SQ0177");
    if (ctx->cgipath.empty()) return msg(ctx, "SQ0178");
    // Tunnelling forces the drill path on, whatever SET_DRILL_PATH said.
    if (ctx->iptunnel) ctx->set_drill_path = 1;
    if (ctx->classpath.empty() || ctx->javapath.empty()) return msg(ctx, "SQ0175");
    // A missing key and a malformed one have different messages, so presence is tested first.
    if (!r.cookie_key_given) return msg(ctx, "SQ0179");
    if (!is_hex_key(r.cookie_key)) return msg(ctx, "SQ0169");
    ctx->cookie_key = r.cookie_key;
    if (ctx->asurl.empty()) ctx->asurl = kDefaultAsurl;
    // dochome_given is not set here, so it still tells a configured folder from this default.
    if (ctx->dochome.empty()) ctx->dochome = ctx->home;
    return {};
}

// ctx->home must be set before the call, as the path is built from it. Any load failure ends the
// process, so a return means the settings are complete; the pointer is the one passed in.
RunContext* init_param(RunContext* ctx) {
    std::string path = ctx->home + "/morvelta/admin/orbelsql.cfg";
    std::string failed = load_config_file(ctx, path);
    if (!failed.empty()) fatal(ctx, failed);
    return ctx;
}

RunContext* out_error_msg(RunContext* ctx) {
    // Written by length and not as a format, so "%" signs in the text come out unchanged.
    // error_text is not cleared.
    std::fwrite(ctx->error_text.data(), 1, ctx->error_text.size(), stdout);
    std::fflush(stdout);
    return ctx;
}

// Prints the first line of the pending error with `name` in brackets: "No rows\nmore" and "emp"
// give "No rows(emp)", and a null name gives "()". The cut is made in error_text itself, so the
// later lines are gone for whoever reads it next.
RunContext* output_error_msg(RunContext* ctx, const char* name) {
    size_t nl = ctx->error_text.find('\n');
    if (nl != std::string::npos) ctx->error_text.resize(nl);
    std::printf("%s(%s)\n", ctx->error_text.c_str(), name ? name : "");
    std::fflush(stdout);
    return ctx;
}
