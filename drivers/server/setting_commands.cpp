/*
 * Looks a command line up by its opening word in an ordered table, then acts on it at once, stores
 * its value in the run context or writes the line out in save mode. session_setting_command is the
 * way in: it finds the row, splits off the value and lets the row's save rule choose between
 * writing and calling the handler. Simple settings share generic handlers driven by the field
 * pointers and flags of their rows; the rest have handlers of their own. Handlers share the run
 * context, so where two settings touch the same field, the order of the lines in the block
 * matters.
 */
#include "server/setting_commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "core/catalogue_text.h"
#include "core/cookie_cipher.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/param_form.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/plsql_block.h"
#include "definitions/reader_services.h"
#include "render/number_format.h"
#include "server/db_commands.h"
#include "server/service_calls.h"

namespace {

// The most items a compound presentation holds ("horizontal=" and
// "template=" lines together).
constexpr size_t kCompoundItemMax = 30;
// The report connection takes connect texts of at most this many characters.
constexpr size_t kConnectTextMax = 127;

// Looks the message up in the catalogue, ends it with a newline and hands it to set_error.
// Handlers in this file drop the result and return kNext, so a bad setting does not stop the lines
// after it from being read.
int pending(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}) {
    return set_error(ctx, catalogue_text(ctx, key, args) + "\n");
}

// An empty value gives '\0', which equals none of the digits the handlers compare with, so they
// need no test for empty of their own.
char first_char(const std::string& value) { return value.empty() ? '\0' : value[0]; }

// A file name of the installation's folders (templates, frame templates,
// chart templates): one plain component.
bool plain_file_name(RunContext* ctx, const std::string& name) {
    // The handlers that get false here return without adding a message, so any report has to come
    // from check_name_component itself.
    return check_name_component(ctx, name) == 0;
}

// ------------------------------------------------------------ the table

// How a text value is read and stored.
enum TextFlag : unsigned {
    // The flags are tested one by one in apply_text, in an order fixed there; the order in which a
    // table row lists them has no effect.
    kTrim = 1u << 0,         // white space at both ends removed first
    kNonEmpty = 1u << 1,     // an empty value leaves the field alone
    kSkipOnError = 1u << 2,  // nothing stored while error_flag is set
    // Implies the skip on error even where kSkipOnError is not given, so adding this flag to a row
    // also changes what happens after an earlier failure.
    kGrows = 1u << 3,        // no fixed limit (the buffer grows); skipped on error
    // Unlike kGrows it brings no skip on error; a row that wants one adds kSkipOnError, as
    // "dimsql=" does and "flabel=" does not.
    kOwned = 1u << 4,        // a text of its own size (no fixed limit)
    kAppend = 1u << 5,       // added to the end of the old text
    kNoSemicolon = 1u << 6,  // one trailing ';' removed
    kNbsp = 1u << 8,         // runs of blanks kept with "&nbsp"
    kFileName = 1u << 9,     // must be a plain file name
};

// Describes one text setting for apply_text: which field takes it, how long it may get and how the
// value is cleaned first. Only rows whose handler ends in apply_text need one.
struct TextRule {
    std::string RunContext::*field = nullptr;
    size_t size = 0;            // fixed buffer size (value cut to size-1); 0: none
    unsigned flags = 0;
    const char* grow_key = "";  // message when the storage cannot be had
};

// Declared ahead because the types form a circle: a Setting points to its Keyword, and a Keyword
// holds functions that take a Setting.
struct Keyword;

// The one line being handled, passed to write conditions and handlers alike. It lives for a single
// session_setting_command call and `line` is a view of the caller's text, so nothing may keep a
// reference to either. `value` is a copy taken before any cleaning.
struct Setting {
    RunContext* ctx;
    CommandCall* call;
    std::string_view line;
    std::string value;  // the text after the first "="
    const Keyword* k;
};

using Apply = LineResult (*)(Setting&);
using WriteWhen = bool (*)(Setting&);

// One table row. `word` is compared with the start of the line, so the "=" belongs to it wherever
// the setting needs one. Rows saved as written_only or not_written may leave `apply` null, because
// the dispatcher returns before it would call it.
struct Keyword {
    std::string_view word;
    SaveRule save;
    Apply apply = nullptr;           // outside save mode (and in both for `applied`)
    WriteWhen write_when = nullptr;  // null: always written (written kinds)
    TextRule text{};                 // for apply_text
    // Read without a null test by apply_number, clear_on_0, set_on_1 and one_or_zero, so a row
    // that names one of these handlers must fill it in.
    int RunContext::*number = nullptr;
};

// The usual answer of a handler, given for stored, ignored and refused values alike; it does not
// mean that the value was accepted.
constexpr LineResult kNext = LineResult::next_line;

// ---- generic rules

LineResult apply_text(Setting& s) {
    // The tests that can drop the line come first, then the value is cleaned as a copy, and the
    // field is touched last. A refused value therefore leaves the old text in place.
    const TextRule& r = s.k->text;
    RunContext* ctx = s.ctx;
    // After an earlier failure "allcolor=" (kGrows) is dropped, while "footer=", which has neither
    // flag, is still stored.
    if ((r.flags & (kSkipOnError | kGrows)) && ctx->error_flag) return kNext;
    // This looks at the raw value, before trimming: a value made only of blanks counts as given.
    if ((r.flags & kNonEmpty) && s.value.empty()) return kNext;
    std::string v = s.value;
    if (r.flags & kTrim) v = remove_white(v);
    if (r.flags & kNoSemicolon) remove_semicolon(v);
    if (r.flags & kNbsp) v = replaceSpace(v);
    // An empty name skips the check and is stored, which is how "mapfile=" with nothing after it
    // clears the field.
    if ((r.flags & kFileName) && !v.empty() && !plain_file_name(ctx, v)) return kNext;
    // The row's member pointer picks the field, so this one function serves every plain text
    // setting in the table.
    std::string& field = ctx->*(r.field);
    try {
        if (r.flags & kAppend)
            field += v;
        else
            field = std::move(v);
    } catch (const std::bad_alloc&) {
        pending(ctx, r.grow_key, {s.k->word});  // SQ0515 names what could not be stored
        return kNext;
    }
    // The size counts a place for a terminator: a size of 32 keeps 31 characters and drops the
    // rest without a message. The cut comes after the store, so it measures the field as it ends
    // up.
    if (r.size > 0 && field.size() > r.size - 1) field.resize(r.size - 1);
    return kNext;
}

// The value as a number.
LineResult apply_number(Setting& s) {
    // Whatever read_int makes of the value is stored with no range check; settings that need
    // limits, such as "labelsize=", have their own handlers.
    s.ctx->*(s.k->number) = read_int(s.value);
    return kNext;
}

LineResult apply_number_skip(Setting& s) {
    if (s.ctx->error_flag) return kNext;
    return apply_number(s);
}

// First value character "0" clears the flag.
LineResult clear_on_0(Setting& s) {
    // Works one way only: any other value, "1" included, leaves the flag as it stands, so a "0"
    // line cannot be undone by a later line of the same setting.
    if (first_char(s.value) == '0') s.ctx->*(s.k->number) = 0;
    return kNext;
}

LineResult clear_on_0_skip(Setting& s) {
    if (s.ctx->error_flag) return kNext;
    return clear_on_0(s);
}

// First value character "1" sets the flag.
LineResult set_on_1(Setting& s) {
    // The mirror of clear_on_0: "0" or an empty value does not take the flag back.
    if (first_char(s.value) == '1') s.ctx->*(s.k->number) = 1;
    return kNext;
}

// Set when the first value character is "1", cleared otherwise.
LineResult one_or_zero(Setting& s) {
    // Unlike the two rules above it writes the flag each time, so "setjs=" with nothing after it
    // switches the flag off.
    s.ctx->*(s.k->number) = first_char(s.value) == '1' ? 1 : 0;
    return kNext;
}

// Keeps "country=" a known word. Without this row the line would fall through to
// definition_file_command.
LineResult ignore(Setting&) { return kNext; }

// ---- write conditions

bool if_nonempty(Setting& s) { return !s.value.empty(); }
// This and the conditions like it only decide whether save mode writes the line. They match the
// values the paired handler would act on, so a condition and its handler should be changed
// together.
bool if_first_0(Setting& s) { return first_char(s.value) == '0'; }
bool if_first_1(Setting& s) { return first_char(s.value) == '1'; }
bool if_first_01(Setting& s) { return first_char(s.value) == '0' || first_char(s.value) == '1'; }
bool if_comma(Setting& s) { return s.line.find(',') != std::string_view::npos; }
// Same test as in set_charttype: once the combination chart is on, the line is neither written nor
// applied.
bool if_charttype(Setting& s) { return !s.value.empty() && !s.ctx->combo_chart; }
// Follows set_combo_chart, but without its message: in save mode a line that does not fit the
// command is left out quietly.
bool if_combo(Setting& s) { return s.ctx->group && s.ctx->command_code != 15; }
// Uses the limit of set_horizontal, yet an item beyond it is dropped without the SQ0188 error that
// the handler gives.
bool if_item_room(Setting& s) { return s.call->compound_items.size() < kCompoundItemMax; }

// "framelist=" and "mapfile=" report their errors in save mode too.
bool framelist_valid(Setting& s) {
    // Serves both as the write condition and as the first step of set_framelist, so it must keep
    // setting the error itself. A leading ';' counts as an empty list, so ";a" is refused as well
    // as "".
    char c = first_char(s.value);
    if (c == '\0' || c == ';') {
        pending(s.ctx, "SQ0215");
        return false;
    }
    return true;
}

bool mapfile_allowed(Setting& s) {
    // Also shared by save mode and the handler. The handler tests error_flag before calling it, so
    // there an earlier failure is not followed by SQ0208; save mode has no such test.
    if (s.ctx->command_code == 15) {
        pending(s.ctx, "SQ0208");
        return false;
    }
    return true;
}

// ---- session commands

LineResult cmd_connect(Setting& s) {
    // Only records the request in command_code, sql and login and ends the call; no connection is
    // opened here. On a refusal these three fields keep their old values.
    RunContext* ctx = s.ctx;
    // A second connect is answered with a message alone. error_flag is left as it was, unlike for
    // a connect text that is too long.
    if (ctx->connected) {
        print_text(catalogue_text(ctx, "SQ0211"));
        return LineResult::end_call;
    }
    // "connect=" is 8 characters, so "connect=ann/pw@db" gives the login "ann/pw@db". The table
    // word has no "=", so a bare "connect" also arrives here and gives an empty login.
    std::string login = s.line.size() > 8 ? std::string(s.line.substr(8)) : std::string();
    // A text over the limit is refused, not cut, since a shortened one would name another password
    // or database: 127 characters pass, 128 do not.
    if (login.size() > kConnectTextMax) {
        ctx->error_flag = 1;
        print_text("Connection Failed: " + catalogue_text(ctx, "SQ0151") + "\n connect text longer than " +
              std::to_string(kConnectTextMax) + " characters\n");
        return LineResult::end_call;
    }
    ctx->command_code = 7;
    ctx->sql = std::string(s.line);
    ctx->login = login;
    return LineResult::end_call;
}

// "econnect=": the password travels in cookie form.
LineResult cmd_econnect(Setting& s) {
    // Rebuilds the line as a plain "connect=" text with the password deciphered, then records it
    // as cmd_connect does. In "econnect=ann/XYZ@db" the slash is at 12 and the "@" at 16, so the
    // user is "ann", the cookie is the 3 characters from 13, and the text becomes "connect=ann/",
    // the password and "@db".
    RunContext* ctx = s.ctx;
    if (ctx->connected) {
        print_text(catalogue_text(ctx, "SQ0211"));
        return LineResult::end_call;
    }
    std::string_view line = s.line;
    std::string text;
    size_t slash = line.size() > 8 ? line.find('/', 8) : std::string_view::npos;
    if (slash != std::string_view::npos) {
        // The search starts after the slash, so the first "@" there ends the cookie and one inside
        // the user name does no harm. Without an "@" the cookie runs to the end of the line.
        size_t at = line.find('@', slash + 1);
        std::string_view cookie = line.substr(slash + 1, at == std::string_view::npos ? std::string_view::npos
                                                                                      : at - slash - 1);
        std::string password;
        CookieContext* cc = cookie_of(ctx);
        // A cookie context that cannot be had and a cookie that does not decode get the same
        // answer, and both end the call before anything is recorded.
        if (!cc || cookie_decode(cc, password, cookie) != 0) {
            ctx->error_flag = 1;
            print_text("Connection Failed: " + catalogue_text(ctx, "SQ0151") + "\n invalid password cookie\n");
            return LineResult::end_call;
        }
        // "econnect=" is 9 characters, so a slash at 9 means that no user was given. The test also
        // keeps `slash - 9` from wrapping round when the slash stands at 8.
        std::string_view user = slash > 9 ? line.substr(9, slash - 9) : std::string_view();
        text = "connect=" + std::string(user) + "/" + password;
        if (at != std::string_view::npos) text += "@" + std::string(line.substr(at + 1));
    } else {
        // With no slash there is no cookie to decode; dropping the leading "e" leaves an ordinary
        // "connect" line.
        text = std::string(line.substr(1));
    }
    std::string login = text.size() > 8 ? text.substr(8) : std::string();
    // Measured after deciphering, because the limit applies to the text passed on and the password
    // may differ in length from its cookie.
    if (login.size() > kConnectTextMax) {
        ctx->error_flag = 1;
        print_text("Connection Failed: " + catalogue_text(ctx, "SQ0151") + "\n connect text longer than " +
              std::to_string(kConnectTextMax) + " characters\n");
        return LineResult::end_call;
    }
    ctx->command_code = 7;
    ctx->sql = text;
    ctx->login = login;
    return LineResult::end_call;
}

// The only handler in this file that returns stop_server; the others either go on to the next line
// or end the call.
LineResult cmd_exit(Setting&) { return LineResult::stop_server; }

LineResult cmd_version(Setting&) {
    print_text("VEXOSQL Report Server\n\nRelease 6.3\n");
    return LineResult::end_call;
}

LineResult cmd_getpid(Setting&) {
    print_text(std::to_string(::getpid()) + "\n");
    return LineResult::end_call;
}

LineResult cmd_getdbtype(Setting& s) {
    print_text("db=" + s.ctx->db_type_name + "\n");
    return LineResult::end_call;
}

// A user name names a folder and is a field of audit records: one longer
// than the field holds (two names would share a folder once cut) or holding
// the record's separators "," or "=" is refused whole.
int check_user_name(RunContext* ctx, const std::string& name, size_t field_size) {
    // Returns 0 for a usable name and otherwise leaves an error. The component check runs first,
    // so its failure is reported in place of the length and separator message.
    if (check_name_component(ctx, name) != 0) return -1;
    // `field_size` counts the terminator, as in the text rules: a field of 31 takes names of up to
    // 30 characters, and the message says 30.
    if (name.size() < field_size && name.find_first_of(",=") == std::string::npos) return 0;
    return set_error(ctx, "Error: User name longer than " + std::to_string(field_size - 1) +
                              " characters or holding ',' or '='\n");
}

LineResult cmd_setuser(Setting& s) {
    RunContext* ctx = s.ctx;
    // A name that fails the check leaves the old user in place. An empty one skips the check and
    // clears the user, but user_set keeps the value it had.
    std::string name = remove_white(s.value);
    if (!name.empty() && check_user_name(ctx, name, textsize::user) != 0) return kNext;
    ctx->user = name;
    if (!ctx->user.empty()) ctx->user_set = 1;
    // Part of a rule kept together with cmd_setfileowner: file_owner is empty when it would equal
    // the user. Here the user may have just become the owner named by an earlier line.
    if (ctx->user == ctx->file_owner) ctx->file_owner.clear();
    return kNext;
}

LineResult cmd_setfileowner(Setting& s) {
    RunContext* ctx = s.ctx;
    std::string name = remove_white(s.value);
    // Compared before the name check, so naming the current user just clears the owner. The result
    // depends on the order of lines: "setuser=" should have set the user by now.
    if (name == ctx->user) {
        ctx->file_owner.clear();
        return kNext;
    }
    if (!name.empty() && check_user_name(ctx, name, textsize::file_owner) != 0) return kNext;
    ctx->file_owner = name;
    return kNext;
}

// Language names become message file names: letters, digits, "_" and "-".
LineResult cmd_language(Setting& s) {
    if (s.value.empty()) return kNext;
    // The value is not trimmed, so one blank at its end is enough to refuse it. reset_nls runs
    // only after the whole name has passed, so a refused name leaves the current language alone.
    for (char c : s.value) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) {
            pending(s.ctx, "SQ0184", {s.value});
            return kNext;
        }
    }
    reset_nls(s.ctx, s.value.c_str());
    return kNext;
}

LineResult cmd_charset(Setting& s) {
    // Cut to the field as in apply_text, and an empty value keeps the character set in force.
    if (!s.value.empty()) s.ctx->charset = s.value.substr(0, textsize::charset - 1);
    return kNext;
}

LineResult cmd_decrypt(Setting& s) {
    // The sense is reversed: "decrypt=1" turns encode_links off, and anything else, an empty value
    // included, turns it on.
    s.ctx->encode_links = first_char(s.value) == '1' ? 0 : 1;
    return kNext;
}

LineResult cmd_enpwd(Setting& s) {
    // The whole value must be "0"; "00" does not count. The form then gets the call's current
    // setting whether or not this line changed it.
    if (s.value == "0") s.call->enpwd = 0;
    if (s.ctx->hrunp) s.ctx->hrunp->password_encoding = s.call->enpwd;
    return kNext;
}

LineResult cmd_user_allow_cartesian(Setting& s) {
    // Stores 1 for allowed and 2 for not allowed, and 2 for whatever is not "1". cmd_cartesian
    // refuses only on 2, so any other state of the field lets the request pass.
    s.ctx->user_allow_cartesian = first_char(s.value) == '1' ? 1 : 2;
    return kNext;
}

LineResult cmd_cartesian(Setting& s) {
    // Sets an error but stores nothing. The permission is read at this moment, so
    // "user_allow_cartesian=" has to come before "cartesian=" to count.
    if (s.ctx->user_allow_cartesian == 2 && read_int(s.value) != 0)
        set_error(s.ctx, "Error: VEXO-4000: User not allowed to execute SQL with Cartesian product\n");
    return kNext;
}

// ---- settings with rules of their own

LineResult set_usefmt(Setting& s) {
    // Compares the whole value, where most flags look at the first character: "0" gives 0, while
    // "01" or an empty value gives 1.
    s.ctx->usefmt = s.value == "0" ? 0 : 1;
    return kNext;
}

LineResult set_combo_chart(Setting& s) {
    RunContext* ctx = s.ctx;
    // Without grouping the line is ignored silently, so a "nogroup" line earlier in the block
    // cancels it before the SQ0207 test is reached.
    if (!ctx->group) return kNext;
    if (ctx->command_code == 15)
        pending(ctx, "SQ0207");
    else
        ctx->combo_chart = 1;
    return kNext;
}

LineResult set_charttype(Setting& s) {
    // Depends on order: after "combo_chart" a chart type is ignored, while one stored before it
    // stays in the field.
    if (s.value.empty() || s.ctx->combo_chart) return kNext;
    return apply_text(s);
}

LineResult set_csvdelimiter(Setting& s) {
    const std::string& v = s.value;
    // `lower - 32` is the upper-case letter in ASCII, and the bounds test comes first so that a
    // short value is not read past its end.
    auto is = [&v](size_t i, char lower) { return i < v.size() && (v[i] == lower || v[i] == lower - 32); };
    // Only the first three letters are tested: "tab", "TAB" and "tabs" all give a real tab
    // character. Other values are taken literally, up to the field size.
    if (is(0, 't') && is(1, 'a') && is(2, 'b'))
        s.ctx->csv_delimiter = "\t";
    else
        s.ctx->csv_delimiter = v.substr(0, textsize::csv_delimiter - 1);
    return kNext;
}

LineResult set_datarange(Setting& s) {
    // The same test as the write condition, so a range without a comma leaves the old one in place
    // and no error is raised.
    if (!if_comma(s)) return kNext;
    return apply_text(s);
}

LineResult set_detail(Setting& s) {
    // Only "0" and "2" change the field; "1" and the rest leave it as it is.
    char c = first_char(s.value);
    if (c == '0') s.ctx->detail = 0;
    if (c == '2') s.ctx->detail = 2;
    return kNext;
}

// "dimfmt=": up to 8 items "format[|kind]"; "0" or a missing item gives -1.
LineResult set_dimfmt(Setting& s) {
    RunContext* ctx = s.ctx;
    // With "3|2;0;5" the formats become 3, -1 and 5, the first kind is 2 and the third is 1, and
    // the places after them get -1. Each line rewrites the whole format array, so nothing is left
    // over from an earlier "dimfmt=" line.
    if (ctx->error_flag || s.value.empty()) return kNext;
    std::vector<std::string> items;
    size_t from = 0;
    // Stops after kDimFormatMax items and ignores the rest of the text. A ';' at the end adds one
    // empty item, so "3;" makes two.
    while (items.size() < kDimFormatMax) {
        size_t semi = s.value.find(';', from);
        items.push_back(s.value.substr(from, semi == std::string::npos ? std::string::npos : semi - from)
                            .substr(0, 9));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    for (int i = 0; i < kDimFormatMax; ++i) {
        // The size test must come first, since there are usually fewer items than places. The kind
        // of such a place is not written, so it means something only where the format is not -1.
        if (static_cast<size_t>(i) >= items.size() || items[i].empty() || items[i] == "0") {
            ctx->dimfmt_format[i] = -1;
            continue;
        }
        const std::string& item = items[i];
        size_t bar = item.find('|');
        ctx->dimfmt_format[i] = read_int(item.substr(0, bar));
        // When there is no bar, `bar` is npos and the line above takes the whole item. The kind is
        // 2 only for "|2"; any other or missing kind gives 1.
        ctx->dimfmt_kind[i] = (bar != std::string::npos && read_int(item.substr(bar + 1)) == 2) ? 2 : 1;
        ctx->dimfmt_given = 1;
    }
    // Looks at all items but the last. For "0;0;" the first two read as zero, so dimfmt_given goes
    // back to 0 and the line counts as no format at all. A single item is not tested: "0" alone
    // leaves the flag as it was.
    if (items.size() >= 2) {
        bool all_zero = true;
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (read_int(items[i].substr(0, items[i].find('|'))) != 0) all_zero = false;
        if (all_zero) ctx->dimfmt_given = 0;
    }
    return kNext;
}

LineResult set_drill(Setting& s) {
    // Shares repstyle and command_code with set_repstyle, and the later line wins: "drill=1"
    // followed by "repstyle=6" ends with style 6 and code 52.
    if (first_char(s.value) == '1') {
        s.ctx->repstyle = 5;
        s.ctx->command_code = 51;
    }
    return kNext;
}

LineResult set_framelist(Setting& s) {
    if (!framelist_valid(s)) return kNext;
    // Blanks go first, because a blank behind the last ';' would hide it from remove_semicolon:
    // "a;b; " is stored as "a;b".
    std::string v = remove_white(s.value);
    remove_semicolon(v);
    s.ctx->framelist = v.substr(0, textsize::framelist - 1);
    return kNext;
}

LineResult set_fetchmax(Setting& s) {
    if (s.value.empty()) return kNext;
    // Also overwrites max_rows, the field of "row_num=", so the later of the two lines decides. A
    // negative number counts as 0 here, while "row_num=" reports it.
    int n = read_int(s.value);
    if (n < 0) n = 0;
    s.ctx->fetchmax = n;
    s.ctx->max_rows = n;
    return kNext;
}

// 9 is the length of "none.html", so this is a prefix test: text after the name still matches, and
// a shorter value does not.
bool is_none_html(const std::string& v) { return v.compare(0, 9, "none.html") == 0; }

LineResult set_ftemplate(Setting& s) {
    if (s.ctx->error_flag) return kNext;
    std::string v = s.value;
    // Must come before the name check, so that the ';' is not taken as part of the file name. An
    // empty name or "none.html" then keeps the frame template already set.
    remove_semicolon(v);
    if (v.empty() || is_none_html(v)) return kNext;
    if (!plain_file_name(s.ctx, v)) return kNext;
    s.ctx->ftemplate = v.substr(0, textsize::ftemplate - 1);
    return kNext;
}

LineResult set_gen_image_value(Setting& s) {
    s.ctx->gen_image = first_char(s.value) == '0' ? 0 : 1;
    return kNext;
}

LineResult set_gen_image(Setting& s) {
    // Handles the bare word. Its row must stay below the one for "gen_image=", or "gen_image=0"
    // would match here and switch images on.
    s.ctx->gen_image = 1;
    return kNext;
}

LineResult set_horizontal(Setting& s) {
    if (s.ctx->error_flag) return kNext;
    auto& items = s.call->compound_items;
    // The limit covers "template=" items as well, since both push to the same list: 20 of one and
    // 10 of the other fill it.
    if (items.size() >= kCompoundItemMax) {
        pending(s.ctx, "SQ0188", {static_cast<long long>(kCompoundItemMax)});
        return kNext;
    }
    try {
        // Stores the value alone, whereas set_template stores the line with its keyword; the two
        // kinds of item can be told apart by that.
        items.push_back(s.value);
    } catch (const std::bad_alloc&) {
        pending(s.ctx, "SQ0189");
    }
    return kNext;
}

LineResult set_labelsize(Setting& s) {
    int n = read_int(s.value);
    s.ctx->labelsize = n < 1 ? 3 : n;
    return kNext;
}

LineResult set_mapfile(Setting& s) {
    // The earlier error is tested first, so mapfile_allowed does not add its own on top of it.
    if (s.ctx->error_flag || !mapfile_allowed(s)) return kNext;
    return apply_text(s);
}

LineResult set_multipage(Setting& s) {
    if (s.ctx->error_flag) return kNext;
    char c = first_char(s.value);
    if (c == '0') s.ctx->multipage = 0;
    if (c == '1') s.ctx->multipage = 1;
    return kNext;
}

LineResult set_needesc(Setting& s) {
    // The form copy is refreshed on each such line, even one that changes nothing, so an open form
    // matches the context afterwards.
    if (first_char(s.value) == '1') s.ctx->needesc = 1;
    if (s.ctx->hrunp) s.ctx->hrunp->description_flag = s.ctx->needesc;
    return kNext;
}

// needesc= and repdate= feed an open form in save mode too.
bool needesc_write(Setting& s) {
    // A write condition with a side effect: save mode does not run set_needesc, so the form is fed
    // here, with the flag as the context already holds it. Returning true writes the line whatever
    // its value.
    if (s.ctx->hrunp) s.ctx->hrunp->description_flag = s.ctx->needesc;
    return true;
}

LineResult set_nogroup(Setting& s) {
    // Affects later lines: set_combo_chart and if_combo both test this field.
    s.ctx->group = 0;
    return kNext;
}

LineResult set_ntiers(Setting& s) {
    if (first_char(s.value) == '1') s.ctx->ntiers = 1;
    return kNext;
}

LineResult set_onepage(Setting& s) {
    // Shares rows_per_page with "rowpages=", but falls back to 25 where that one uses 200, and
    // only this line sets rows_per_page_given.
    int n = read_int(s.value);
    s.ctx->rows_per_page = n < 1 ? 25 : n;
    s.ctx->rows_per_page_given = 1;
    return kNext;
}

LineResult set_office97(Setting& s) {
    // Within a compound the value is not looked at and the flag is forced to 0; outside one, only
    // "1" has an effect.
    if (s.ctx->in_compound)
        s.ctx->office97 = 0;
    else if (first_char(s.value) == '1')
        s.ctx->office97 = 1;
    return kNext;
}

LineResult set_out_type(Setting& s) {
    RunContext* ctx = s.ctx;
    // A call with pdf set to 1 gets type 4 whatever the line asks for. As 4 is in the list below,
    // recording is then left alone.
    ctx->out_type = s.call->pdf == 1 ? 4 : read_int(s.value);
    int t = ctx->out_type;
    // Recording is only ever switched off here: after "out_type=3" a later "out_type=4" does not
    // bring it back.
    if (t != 4 && t != 11 && t != 12 && t != 5 && t != 7) ctx->recording = 0;
    return kNext;
}

LineResult set_page_setup(Setting& s) {
    try {
        s.ctx->page_setup = s.value;
    } catch (const std::bad_alloc&) {
        set_error(s.ctx, "Error: VEXO-0001:Cannot allocate memory\n");
    }
    return kNext;
}

LineResult set_param(Setting& s) {
    ParamFormRuntime* form = s.ctx->hrunp.get();
    if (!form) return kNext;
    // Tested before the push, so the form never grows past the limit here. Unlike most refusals
    // this one prints at once and ends the call, leaving the remaining lines unread.
    if (form->params.size() >= static_cast<size_t>(kFormParamMax)) {
        s.ctx->error_flag = 1;
        print_text(catalogue_text(s.ctx, "SQ0181") + "\n");
        return LineResult::end_call;
    }
    form->params.push_back(remove_white(s.value));
    return kNext;
}

LineResult set_parpos(Setting& s) {
    ParamFormRuntime* form = s.ctx->hrunp.get();
    if (!form) return kNext;
    // Works on the whole line, not on `value`, because the length sum below is taken from the line
    // once its ';' is gone. The "=" is sure to be found, since it is part of the table word.
    std::string line(s.line);
    remove_semicolon(line);
    size_t eq = line.find('=');
    if (form->parpos.size() >= static_cast<size_t>(kFormParamPosMax)) {
        s.ctx->error_flag = 1;
        print_text(catalogue_text(s.ctx, "SQ0189") + "\n");
        return LineResult::end_call;
    }
    form->parpos.push_back(line.substr(eq + 1));
    // Adds the length of the value plus 3. For "parpos=1,2" the line has 10 characters and the "="
    // is at 6, so 10 - 6 + 2 = 6 for a value of 3.
    form->parpos_length += static_cast<int>(line.size() - eq) + 2;
    return kNext;
}

LineResult set_playout(Setting& s) {
    ParamFormRuntime* form = s.ctx->hrunp.get();
    if (!form) return kNext;
    std::string line(s.line);
    remove_semicolon(line);
    // A form has one layout, so a later "playout=" line replaces it, where "param=" and "parpos="
    // lines add up.
    form->layout = line.substr(line.find('=') + 1);
    return kNext;
}

// "paramval=": run parameters for the block end; failures end the call.
LineResult set_paramval(Setting& s) {
    std::string text = s.value;
    // The message is printed here because the call ends at once and the block end, where pending
    // errors wait, is not awaited.
    if (save_parameter(s.ctx, text) != 0) {
        print_text(s.ctx->error_text);
        return LineResult::end_call;
    }
    try {
        // Copies the full set after each line, so the call's copy holds all the parameters saved
        // so far and not just the newest.
        s.call->run_parameters_copy = s.ctx->run_parameters;
    } catch (const std::bad_alloc&) {
        pending(s.ctx, "SQ1690");
        print_text(s.ctx->error_text);
        return LineResult::end_call;
    }
    return kNext;
}

LineResult set_ptype(Setting& s) {
    if (read_int(s.value) == 2) s.ctx->ptype = 2;
    return kNext;
}

LineResult set_repstyle(Setting& s) {
    s.ctx->repstyle = read_int(s.value);
    if (s.ctx->repstyle == 6) s.ctx->command_code = 52;
    return kNext;
}

LineResult set_reptitle(Setting& s) {
    // apply_text may store nothing, on an empty value or an earlier error; the form then gets the
    // title that was already there. "header=" writes the same field but does not touch the form.
    apply_text(s);
    if (s.ctx->hrunp) s.ctx->hrunp->title = s.ctx->title;
    return kNext;
}

LineResult set_rep_align(Setting& s) {
    char c = first_char(s.value);
    // Turns the digit into its number, so "2" gives 2; any other character, or none, resets the
    // alignment to 0.
    s.ctx->rep_align = (c == '1' || c == '2' || c == '3') ? c - '0' : 0;
    return kNext;
}

LineResult set_repdate(Setting& s) {
    if (first_char(s.value) == '0') s.ctx->repdate = 0;
    if (s.ctx->hrunp) s.ctx->hrunp->date_flag = s.ctx->repdate;
    return kNext;
}

bool repdate_write(Setting& s) {
    // Feeds the form first, so this happens even when the line itself is not written because its
    // value starts with neither "0" nor "1".
    if (s.ctx->hrunp) s.ctx->hrunp->date_flag = s.ctx->repdate;
    return if_first_01(s);
}

LineResult set_row_num(Setting& s) {
    if (s.value.empty()) return kNext;
    // Zero and negative numbers are reported and not replaced by a default, unlike in "rowpages=".
    s.ctx->max_rows = read_int(s.value);
    if (s.ctx->max_rows <= 0) pending(s.ctx, "SQ0203");
    return kNext;
}

LineResult set_rowpages(Setting& s) {
    if (s.value.empty()) return kNext;
    int n = read_int(s.value);
    s.ctx->rows_per_page = n < 1 ? 200 : n;
    return kNext;
}

LineResult set_sorting(Setting& s) {
    // Prefix tests, so a ';' after the word does no harm. An unknown order keeps the current one.
    if (s.value.starts_with("ascending")) s.ctx->sorting = 1;
    if (s.value.starts_with("descending")) s.ctx->sorting = 2;
    return kNext;
}

// "spblk=" and "spblkpost=": a statement block run before (after) the runner.
LineResult set_block(Setting& s, std::string& text, bool& is_pending) {
    if (s.value.empty()) return kNext;
    try {
        // The macros are replaced in a copy that is moved over at the end, so running out of
        // memory leaves both the old block and its flag unchanged. A later line replaces the block
        // of an earlier one.
        std::string v = s.value;
        sub_macro(s.ctx->user, v);
        text = std::move(v);
        is_pending = true;
    } catch (const std::bad_alloc&) {
        pending(s.ctx, "SQ0186");
    }
    return kNext;
}

LineResult set_spblk(Setting& s) { return set_block(s, s.call->spblk, s.call->spblk_pending); }
LineResult set_spblkpost(Setting& s) { return set_block(s, s.call->spblkpost, s.call->spblkpost_pending); }

// "startqry=": the block's SQL; a trailing "group by" with nothing after it
// is dropped.
std::string startqry_line(std::string_view line) {
    // Only an exact lower-case ending is cut: "startqry=select a from t group by" loses its last 8
    // characters and keeps the blank before them. Save mode and set_startqry both use this, so the
    // saved line and the run agree.
    constexpr std::string_view tail = "group by";
    if (line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail)
        line.remove_suffix(tail.size());
    return std::string(line);
}

LineResult set_startqry(Setting& s) {
    std::string line = startqry_line(s.line);
    // Taken again from the shortened line, since the prepared `value` still has the dangling
    // "group by".
    std::string v = line.substr(line.find('=') + 1);
    sub_macro(s.ctx->user, v);
    remove_semicolon(v);
    s.ctx->sql = v.substr(0, textsize::sql - 1);
    return kNext;
}

LineResult set_taborder(Setting& s) {
    // Context and form follow different rules: only "0" changes the context, while the form gets 1
    // for "1" and 0 for anything else.
    if (first_char(s.value) == '0') s.ctx->taborder = 0;
    if (s.ctx->hrunp) s.ctx->hrunp->border_flag = first_char(s.value) == '1' ? 1 : 0;
    return kNext;
}

LineResult set_template(Setting& s) {
    RunContext* ctx = s.ctx;
    // A named template goes to the compound list or to template_name, depending on in_compound; an
    // empty name or "none.html" falls back to the default template. The early returns also skip
    // the update of the form at the end.
    if (ctx->error_flag) return kNext;
    std::string line(s.line);
    // Done on the whole line because a compound item keeps its keyword and must not end in ';'.
    remove_semicolon(line);
    std::string v = line.substr(line.find('=') + 1);
    if (!v.empty() && !is_none_html(v)) {
        if (!plain_file_name(ctx, v)) return kNext;
        if (ctx->in_compound) {
            if (s.call->compound_items.size() >= kCompoundItemMax) {
                pending(ctx, "SQ0188", {static_cast<long long>(kCompoundItemMax)});
                return kNext;
            }
            try {
                s.call->compound_items.push_back(line);
            } catch (const std::bad_alloc&) {
                pending(ctx, "SQ0196");
                return kNext;
            }
        } else {
            ctx->template_name = v.substr(0, textsize::template_name - 1);
        }
    } else if (!ctx->default_template.empty() && !ctx->in_compound) {
        // Reached only outside a compound and with a default set; otherwise template_name keeps
        // its value.
        ctx->template_name = ctx->default_template;
    }
    if (ctx->hrunp) ctx->hrunp->template_name = ctx->template_name;
    return kNext;
}

// "chartemplate=": a chart template of the installation, or "user/" and a
// chart of the user's own chart folder.
LineResult set_chartemplate(Setting& s) {
    if (s.ctx->error_flag) return kNext;
    std::string v = remove_white(s.value);
    // "user/" is 5 characters. The check sees only the part after it, as a name with a slash is
    // not one plain component, but the full text is stored: for "user/pie" it tests "pie" and
    // keeps "user/pie".
    std::string name = v.starts_with("user/") ? v.substr(5) : v;
    if (!v.empty() && !plain_file_name(s.ctx, name)) return kNext;
    s.ctx->chartemplate = v.substr(0, textsize::chartemplate - 1);
    return kNext;
}

// "temptab=": outside save mode the temporary-table statement runs.
LineResult set_temptab(Setting& s) {
    temptab_command(s.ctx, s.value);
    return kNext;
}

// ---- the table, in the order of the interpreter's keyword table

#define TEXT(field, size, flags, key) TextRule{&RunContext::field, size, flags, key}

using SR = SaveRule;
namespace ts = textsize;

// Built once, on the first call. The row order matters, because find_keyword takes the first word
// the line starts with: a word without "=" must come after longer words that begin with it, as
// "gen_image" does after "gen_image=". Some rows share a field: "formula=" and "startfun=" both
// append to startfun, and "meas=" and "measumm=" overwrite each other.
const std::vector<Keyword>& table() {
    static const std::vector<Keyword> t = {
        // session commands
        {"econnect", SR::applied, cmd_econnect},
        {"connect", SR::applied, cmd_connect},
        {"exit", SR::applied, cmd_exit},
        {"version", SR::applied, cmd_version},
        {"getpid", SR::applied, cmd_getpid},
        {"getdbtype", SR::applied, cmd_getdbtype},
        {"setuser=", SR::applied, cmd_setuser},
        {"setfileowner=", SR::applied, cmd_setfileowner},
        {"language=", SR::applied, cmd_language},
        {"country=", SR::applied, ignore},
        {"charset=", SR::applied, cmd_charset},
        {"seterr=", SR::applied, one_or_zero, nullptr, {}, &RunContext::seterr},
        {"setjs=", SR::applied, one_or_zero, nullptr, {}, &RunContext::setjs},
        {"auditlevel=", SR::applied, apply_number, nullptr, {}, &RunContext::audit_level},
        {"decrypt=", SR::written, cmd_decrypt},
        {"enpwd=", SR::written, cmd_enpwd},
        {"user_max_rows=", SR::applied, apply_number, nullptr, {}, &RunContext::user_max_rows},
        {"user_allow_cartesian=", SR::applied, cmd_user_allow_cartesian},
        {"cartesian=", SR::written, cmd_cartesian},
        // setting keywords
        {"ui_info=", SR::written_only},
        {"use_font_point=", SR::applied, apply_number, nullptr, {}, &RunContext::use_font_point},
        {"widthadjust=", SR::written, clear_on_0, if_first_0, {}, &RunContext::widthadjust},
        {"yformat=", SR::written, apply_number_skip, nullptr, {}, &RunContext::yformat},
        {"usefmt=", SR::written, set_usefmt},
        {"allcolor=", SR::written, apply_text, if_nonempty, TEXT(allcolor, 0, kNonEmpty | kGrows, "SQ0180")},
        {"allcond=", SR::written_only},
        {"alljoin=", SR::written_only},
        {"allunion=", SR::written_only},
        {"altcolor=", SR::written, apply_text, if_nonempty, TEXT(altcolor, 0, kNonEmpty | kGrows, "SQ0180")},
        {"appletsize=", SR::written, apply_text, nullptr, TEXT(appletsize, ts::appletsize, 0, "")},
        {"appletype=", SR::written, apply_number, nullptr, {}, &RunContext::appletype},
        {"axis1=", SR::written, apply_text, nullptr, TEXT(axis1, 0, kTrim | kGrows, "SQ0180")},
        {"axis2=", SR::written, apply_text, nullptr, TEXT(axis2, 0, kTrim | kGrows, "SQ0180")},
        {"axis3=", SR::written, apply_text, nullptr, TEXT(axis3, 0, kTrim | kGrows, "SQ0180")},
        {"axis4=", SR::written, apply_text, nullptr, TEXT(axis4, 0, kOwned | kSkipOnError, "SQ0180")},
        {"bgcond=", SR::written, apply_text, if_nonempty,
         TEXT(bgcond, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0180")},
        {"inline=", SR::written, clear_on_0_skip, nullptr, {}, &RunContext::inline_},
        {"invar=", SR::written, apply_text, nullptr, TEXT(invar, ts::invar, 0, "")},
        {"instruc=", SR::written, apply_text, nullptr, TEXT(instruc, ts::instruc, 0, "")},
        {"chartaxes=", SR::written_only},
        {"chartcolor=", SR::written, apply_text, nullptr, TEXT(chartcolor, ts::chartcolor, kTrim, "")},
        {"chartemplate=", SR::written, set_chartemplate},
        {"chartmeas=", SR::written_only},
        {"charttype=", SR::written, set_charttype, if_charttype, TEXT(charttype, ts::charttype, kTrim, "")},
        {"codebase=", SR::written_only},
        {"col_alias=", SR::written_only},
        {"col_type=", SR::written_only},
        {"column_global_setting=", SR::written_only},
        {"col_format=", SR::written_only},
        {"collen=", SR::written, apply_text, nullptr, TEXT(collen, ts::collen, 0, "")},
        {"combo_chart", SR::written, set_combo_chart, if_combo},
        {"cgicallback=", SR::written, apply_text, nullptr, TEXT(cgicallback, 0, kNonEmpty | kOwned, "SQ0180")},
        {"csvdelimiter=", SR::written, set_csvdelimiter},
        {"csv_header=", SR::written, clear_on_0, nullptr, {}, &RunContext::csv_header_on},
        {"datarange=", SR::written, set_datarange, if_comma, TEXT(datarange, ts::datarange, 0, "")},
        {"datefmt=", SR::written, apply_text, if_nonempty, TEXT(datefmt, 0, kNonEmpty | kGrows, "SQ0205")},
        {"description=", SR::written, apply_text, nullptr, TEXT(description, 0, kTrim | kGrows, "SQ0205")},
        {"detail=", SR::written, set_detail},
        {"dim=", SR::written, apply_text, nullptr, TEXT(dim, ts::dim, kSkipOnError, "")},
        {"dimsql=", SR::written, apply_text, nullptr, TEXT(dimsql, 0, kOwned | kSkipOnError, "SQ0176")},
        {"dimparent=", SR::written, apply_text, nullptr, TEXT(dimparent, ts::dimparent, kSkipOnError, "")},
        {"dimfmt=", SR::written, set_dimfmt},
        {"drill=", SR::written, set_drill, if_first_1},
        {"diszero=", SR::written, set_on_1, if_first_1, {}, &RunContext::show_zero_rows},
        {"delimiter=", SR::not_written},
        {"dtemptab=", SR::written_only},
        {"fborder=", SR::written, clear_on_0, nullptr, {}, &RunContext::fborder},
        {"format=", SR::written, apply_text, nullptr, TEXT(format, ts::format, 0, "")},
        {"footer=", SR::written, apply_text, if_nonempty, TEXT(footer, ts::footer, kNonEmpty, "")},
        {"framelist=", SR::written, set_framelist, framelist_valid},
        {"framesize=", SR::written, apply_number, nullptr, {}, &RunContext::framesize},
        {"formula=", SR::written, apply_text, if_nonempty,
         TEXT(startfun, 0, kNonEmpty | kGrows | kAppend, "SQ0201")},
        {"flabel=", SR::written, apply_text, if_nonempty,
         TEXT(flabel, 0, kNonEmpty | kOwned | kNoSemicolon, "SQ0205")},
        {"fromtab=", SR::written_only},
        {"fetchmax=", SR::written, set_fetchmax, if_nonempty},
        {"ftemplate=", SR::written, set_ftemplate},
        {"ftype=", SR::not_written},
        {"groupby=", SR::written_only},
        {"gen_image=", SR::written, set_gen_image_value},
        {"gen_image", SR::applied, set_gen_image},
        {"having=", SR::written_only},
        {"hcolor=", SR::written, apply_text, if_nonempty, TEXT(hcolor, 0, kNonEmpty | kGrows, "SQ0205")},
        {"header=", SR::written, apply_text, if_nonempty, TEXT(title, ts::title, kNonEmpty, "")},
        {"hier=", SR::written, apply_text, if_nonempty, TEXT(hier, 0, kNonEmpty | kGrows, "SQ0201")},
        {"horizontal=", SR::written, set_horizontal, if_item_room},
        {"hinside=", SR::written, set_on_1, if_first_1, {}, &RunContext::hinside},
        {"jinfo=", SR::written_only},
        {"levelexist=", SR::written_only},
        {"load", SR::written_only},
        {"labelsize=", SR::written, set_labelsize},
        {"mapfile=", SR::written, set_mapfile, mapfile_allowed,
         TEXT(mapfile, ts::mapfile, kFileName | kSkipOnError, "")},
        {"mcolor=", SR::written, apply_text, if_nonempty, TEXT(mcolor, 0, kNonEmpty | kGrows, "SQ0205")},
        {"meas=", SR::written, apply_text, nullptr, TEXT(meas, ts::meas, kSkipOnError, "")},
        {"meascht=", SR::written, apply_text, nullptr, TEXT(meascht, ts::meascht, kTrim | kSkipOnError, "")},
        {"measumm=", SR::written, apply_text, nullptr, TEXT(meas, ts::meas, kSkipOnError, "")},
        {"metainfo=", SR::written_only},
        {"multipage=", SR::written, set_multipage},
        {"needesc=", SR::written, set_needesc, needesc_write},
        {"needheader=", SR::written, clear_on_0, nullptr, {}, &RunContext::needheader},
        {"nullzero=", SR::written, set_on_1, nullptr, {}, &RunContext::nullzero},
        {"nogroup", SR::written, set_nogroup},
        {"ntiers=", SR::written, set_ntiers, if_first_1},
        {"numfmt=", SR::written, apply_text, if_nonempty, TEXT(numfmt, 0, kNonEmpty | kGrows, "SQ0205")},
        {"nosort=", SR::written_only},
        {"onebrkline=", SR::written, clear_on_0, if_first_0, {}, &RunContext::onebrkline},
        {"onesumline=", SR::written, clear_on_0, if_first_0, {}, &RunContext::onesumline},
        {"onepage=", SR::written, set_onepage},
        {"office97=", SR::written, set_office97},
        {"out_type=", SR::written, set_out_type},
        {"ord_asc=", SR::written_only},
        {"ord_col=", SR::written_only},
        {"outvar=", SR::not_written},
        {"outcol=", SR::not_written},
        {"pagenum=", SR::written, clear_on_0, if_first_0, {}, &RunContext::pagenum},
        {"pageSetup=", SR::written, set_page_setup},
        {"param=", SR::written, set_param},
        {"paramval=", SR::written, set_paramval},
        {"pmfile=", SR::written, apply_text, nullptr,
         TEXT(pmfile, ts::pmfile, kTrim | kSkipOnError | kFileName, "")},
        {"printing_only=", SR::written, apply_text, nullptr,
         TEXT(printing_only, ts::printing_only, kTrim | kSkipOnError, "")},
        {"ptype=", SR::applied, set_ptype},
        {"poplist=", SR::written, apply_text, nullptr, TEXT(poplist, ts::poplist, 0, "")},
        {"parpos=", SR::written, set_parpos},
        {"playout=", SR::written, set_playout},
        {"repstyle=", SR::written, set_repstyle},
        {"reptitle=", SR::written, set_reptitle, if_nonempty, TEXT(title, 0, kNonEmpty | kGrows, "SQ0205")},
        {"rdesc", SR::applied, apply_text, nullptr, TEXT(rdesc, 0, kTrim | kGrows, "SQ0515")},
        {"rfolderid", SR::applied, apply_text, nullptr, TEXT(rfolderid, 0, kTrim | kGrows, "SQ0515")},
        {"rep-align=", SR::written, set_rep_align},
        {"repdate=", SR::written, set_repdate, repdate_write},
        {"repformat=", SR::written_only},
        {"repmaxrow=", SR::written_only},
        {"replevel=", SR::written_only},
        {"row_num=", SR::written, set_row_num, if_nonempty},
        {"rowpages=", SR::written, set_rowpages, if_nonempty},
        {"rprefix=", SR::written, apply_text, if_nonempty,
         TEXT(rprefix, 0, kNonEmpty | kGrows | kNoSemicolon | kNbsp, "SQ0197")},
        {"rpt_datasource=", SR::written_only},
        {"rsuffix=", SR::written, apply_text, if_nonempty,
         TEXT(rsuffix, 0, kNonEmpty | kGrows | kNoSemicolon | kNbsp, "SQ0198")},
        {"scolor=", SR::written, apply_text, if_nonempty, TEXT(scolor, 0, kNonEmpty | kGrows, "SQ0191")},
        {"sel_col=", SR::written_only},
        {"shfmt=", SR::written, apply_text, if_nonempty,
         TEXT(shfmt, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0197")},
        {"sdfmt=", SR::written, apply_text, if_nonempty,
         TEXT(sdfmt, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0197")},
        {"showpar=", SR::written, set_on_1, nullptr, {}, &RunContext::showpar},
        {"showtot=", SR::written, clear_on_0, nullptr, {}, &RunContext::showtot},
        {"slabel=", SR::written, apply_text, if_nonempty,
         TEXT(slabel, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0205")},
        {"sorting=", SR::written, set_sorting},
        {"sqlcol_alias=", SR::written_only},
        {"spblkpost=", SR::written, set_spblkpost},
        {"spblk=", SR::written, set_spblk},
        {"startbrk=", SR::written, apply_text, if_nonempty, TEXT(startbrk, 0, kNonEmpty | kGrows, "SQ0200")},
        {"startfun=", SR::written, apply_text, if_nonempty,
         TEXT(startfun, 0, kNonEmpty | kGrows | kAppend, "SQ0201")},
        {"startqry=", SR::written, set_startqry},
        {"stylesheet=", SR::written_only},
        {"startcol=", SR::written, apply_text, nullptr, TEXT(startcol, 0, kGrows | kAppend, "SQ0196")},
        {"submit=", SR::written, apply_text, nullptr, TEXT(submit, ts::submit, 0, "")},
        {"substyle=", SR::written, apply_text, nullptr, TEXT(substyle, ts::substyle, 0, "")},
        {"taborder=", SR::written, set_taborder, if_first_0},
        {"tbfmt=", SR::written, apply_text, if_nonempty,
         TEXT(tbfmt, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0197")},
        {"thfmt=", SR::written, apply_text, if_nonempty,
         TEXT(thfmt, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0197")},
        {"tdfmt=", SR::written, apply_text, if_nonempty,
         TEXT(tdfmt, 0, kNonEmpty | kGrows | kNoSemicolon, "SQ0197")},
        {"tcolor=", SR::written, apply_text, if_nonempty, TEXT(tcolor, 0, kNonEmpty | kGrows, "SQ0197")},
        {"template=", SR::written, set_template},
        {"temptab=", SR::written, set_temptab},
        {"tics=", SR::written, apply_text, nullptr, TEXT(tics, ts::tics, kSkipOnError, "")},
        {"trigrep=", SR::written_only},
    };
    return t;
}

#undef TEXT

// The pointer stays valid for the life of the program, since the table is static and constant. The
// match is by prefix and case, so "exit" also catches a longer line that starts with it.
const Keyword* find_keyword(std::string_view line) {
    for (const Keyword& k : table())
        if (line.starts_with(k.word)) return &k;
    return nullptr;
}

}  // namespace

LineResult session_setting_command(RunContext* ctx, CommandCall* call, std::string_view line) {
    // The empty test guards `line[0]`. Lines starting with "@" are not looked up at all; like
    // unknown words they go to definition_file_command.
    const Keyword* k = (line.empty() || line[0] == '@') ? nullptr : find_keyword(line);
    if (!k) return definition_file_command(ctx, call, line);
    Setting s{ctx, call, line, std::string(value_of(line)), k};
    if (call->save_mode) {
        switch (k->save) {
            case SaveRule::written:
            case SaveRule::written_only:
                // Without a condition the line is written as it came. The handler is not run for
                // these rows, so the setting does not take effect, apart from what a write
                // condition does itself.
                if (!k->write_when || k->write_when(s)) {
                    // "startqry=" is written after its "group by" cut.
                    if (k->apply == set_startqry)
                        save_mode_write(ctx, call, startqry_line(line));
                    else
                        save_mode_write(ctx, call, line);
                }
                return kNext;
            case SaveRule::not_written:
                return kNext;
            case SaveRule::applied:
                // Rows marked applied act the same in save mode as outside it: they leave the
                // switch, run their handler below and are not written here.
                break;
        }
    } else if (k->save == SaveRule::written_only || k->save == SaveRule::not_written) {
        // Has to stay ahead of the call below, because these rows have no handler and `apply` is
        // null.
        return kNext;
    }
    return k->apply(s);
}

// Gives the words in table order, which is also the order of matching; a caller that needs to know
// which word wins must keep it.
std::vector<KeywordInfo> setting_keywords() {
    std::vector<KeywordInfo> out;
    for (const Keyword& k : table()) out.push_back({k.word, k.save});
    return out;
}
