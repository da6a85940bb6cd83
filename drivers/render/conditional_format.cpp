/*
 * Reads the per-column conditions of a report, chooses the background and font of a cell by them,
 * and raises alerts for cells that match. get_conditional_format_info must fill the records first;
 * get_bg_font then tests each cell against its column's record. For a column with alert addresses,
 * a match adds a row to an HTML page and leaves a tag in the record, and alert_user later closes
 * those pages, sends the mails and empties the tags. The tag links these steps: it names the page
 * and is taken apart again to word the message.
 */
#include "render/conditional_format.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "core/timestamp.h"
#include "render/html_writer.h"
#include "render/mail_programs.h"
#include "render/output_links.h"

namespace {

constexpr int kItemMax = 256;       // column items of bgcond=
constexpr int kPartMax = 10;        // conditions read from an item (9 or more: none kept)
constexpr size_t kWordMax = 10;     // words read from a condition
constexpr int kColumnLabelMax = 256;

// Operator markers of alert tags and their text in the alert message, in
// the order they are looked for.
constexpr std::array<std::pair<const char*, const char*>, 6> kTagOperators = {{
    {"_gt_", " > "}, {"_ge_", " >= "}, {"_lt_", " < "},
    {"_le_", " <= "}, {"_eq_", " = "}, {"_ne_", " <> "},
}};

// --- splitting

std::vector<std::string> split_with(std::string_view text, char sep, int limit) {
    // The splitters need a writable buffer and return pointers into it, so the text is copied
    // first and the items are copied out before the buffer goes. The limit must not exceed
    // kItemMax, the size of the pointer array.
    std::string buf(text);
    std::array<char*, kItemMax> items{};
    int count = 0;
    if (sep == ';') setargs(buf.data(), &count, items.data(), limit);
    else get_list(buf.data(), &count, items.data(), limit, sep);  // multibyte-aware
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(items[static_cast<size_t>(i)]);
    return out;
}

// Words of a condition: "!^" separates when the condition holds it (so a
// compare value may hold blanks), else each single blank does. The last
// word kept ends at its own separator; the rest is ignored.
std::vector<std::string> condition_words(std::string_view cond) {
    // "> 100 bg=red" gives ">", "100" and "bg=red", and "=!^New York!^bg=red" keeps "New York" as
    // one word. Two blanks in a row produce an empty word between them.
    std::string_view sep = cond.find("!^") != std::string_view::npos ? "!^" : " ";
    std::vector<std::string> words;
    size_t start = 0;
    while (words.size() < kWordMax) {
        size_t hit = cond.find(sep, start);
        if (hit == std::string_view::npos) {
            words.emplace_back(cond.substr(start));
            break;
        }
        words.emplace_back(cond.substr(start, hit - start));
        start = hit + sep.size();
    }
    return words;
}

std::string cut(std::string_view text, size_t max) { return std::string(text.substr(0, max)); }

// The text after the first '='.
std::string_view after_equals(std::string_view word) {
    // Only the first '=' counts, so "bg=a=b" gives "a=b"; a word without '=' gives an empty text,
    // which callers treat as no setting.
    size_t eq = word.find('=');
    return eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A numeric compare value is a number, not an expression: one leading sign,
// then none of the operator characters.
bool is_expression(std::string_view value) {
    // "-5" passes as a number, while "5-3" and "--5" count as expressions. So does "1e-5", because
    // of its inner sign.
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) value.remove_prefix(1);
    return value.find_first_of("%()*+-/") != std::string_view::npos;
}


// These codes are shared with the switch in compare and with the word table in alert_tag, which is
// indexed by code minus 1; change all three together. 0 stands for an unknown operator.
int operator_code(std::string_view word) {
    if (word == ">=") return 1;
    if (word == "<=") return 2;
    if (word == "!=" || word == "<>") return 4;
    if (word == "<") return 6;
    if (word == ">") return 5;
    if (word == "=") return 3;
    if (word == "all") return 7;
    return 0;
}

// Used with doubles for numeric columns and with string views for the others, where the order is
// by character: as text, "10" is less than "9".
template <typename T>
bool compare(int op, const T& a, const T& b) {
    switch (op) {
    case 1: return a >= b;
    case 2: return a <= b;
    case 3: return a == b;
    case 4: return a != b;
    case 5: return a > b;
    case 6: return a < b;
    case 7: return true;
    default: return false;
    }
}

// The column label of alert tags, with the wildcard characters '*' and '?'
// turned into '_'; empty outside the run's label list.
std::string column_label(RunContext* ctx, int index) {
    if (index < 0 || index >= kColumnLabelMax ||
        static_cast<size_t>(index) >= ctx->column_labels.size())
        return {};
    std::string label = ctx->column_labels[static_cast<size_t>(index)];
    for (char& c : label)
        if (c == '*' || c == '?') c = '_';
    return label;
}

// The alert page of a tag, or "" when the names cannot form one file name
// in the user's html folder (a compare value may hold any character).
std::string alert_page_path(RunContext* ctx, std::string_view tag) {
    // Output "sales" and tag "SAL_gt_100" give the file "sales__alert_SAL_gt_100.html".
    // cleanup_alert_file finds pages by the same "__alert_" part, so both must use the same form.
    std::string file = ctx->output_name + "__alert_" + std::string(tag) + ".html";
    if (!valid_name_component(ctx->user) || !valid_name_component(ctx->output_name) ||
        !valid_name_component(file))
        return {};
    return doc_root(ctx) + "/morvelta/user/" + ctx->user + "/html/" + file;
}

// Space the matched tags may take: each tag and its "," (as one text of
// kCondListMax characters).
size_t tags_length(const std::vector<std::string>& tags) {
    size_t n = 0;
    for (const std::string& t : tags) n += t.size() + 1;
    return n;
}

}  // namespace

// Label "SAL", operator 5 and value "100" give "SAL_gt_100"; operator 7 gives "SAL_all" without a
// value. alert_user splits tags at these same markers, so the form here and kTagOperators have to
// agree.
std::string alert_tag(std::string_view label, const cond_item& cond) {
    static const char* const words[7] = {"ge", "le", "eq", "ne", "gt", "lt", "all"};
    std::string tag(label);
    if (cond.op == 7) return tag + "_all";
    if (cond.op < 1 || cond.op > 6) return {};
    tag += '_';
    tag += words[cond.op - 1];
    tag += '_';
    tag += cond.value;
    return tag;
}

// --- parsing

int get_condition(RunContext* ctx, cond_format* record, std::string_view item, int kind) {
    record->count = 0;
    // An item of four characters or fewer, including an empty one, means that the column has no
    // conditions.
    if (item.size() <= 4) return 0;
    // Asking for up to ten parts rather than eight makes an overfull item visible: nine or more
    // parts drop all of the column's conditions instead of silently keeping the first eight.
    std::vector<std::string> parts = split_with(item, '|', kPartMax);
    if (parts.size() >= 9) return 0;  // more than the eight a column may hold
    record->count = static_cast<int>(parts.size());
    const bool numeric = kind == 2;

    for (size_t i = 0; i < parts.size(); ++i) {
        cond_item& c = record->conds[i];
        c = cond_item{};
        const bool first = i == 0;
        // The address lists and tags belong to the column, not to a single condition, so they are
        // reset once and taken from the first condition only.
        if (first) {
            record->alert_list.clear();
            record->pager_list.clear();
            record->alert_tags.clear();
        }
        std::vector<std::string> words = condition_words(parts[i]);
        // The skipped condition keeps its reset slot and still counts, so the later conditions
        // keep their positions.
        if (words.size() < 3) continue;  // operator and value alone: never matches

        int op = operator_code(remove_white(words[0]));
        if (op == 0) return set_error(ctx, sqgetmsg(ctx, "SQ1329", 1));
        std::string value = remove_white(words[1]);
        // Also applies to "all", which needs some word in the value's place although compare
        // ignores it. This case sets the error flag without a message of its own.
        if (value.empty()) {
            ctx->error_flag = 1;
            return -1;
        }
        if (numeric && is_expression(value)) return set_error(ctx, sqgetmsg(ctx, "SQ1730", 1));
        c.op = op;
        c.value = cut(value, kCondValueMax);

        for (size_t w = 2; w < words.size(); ++w) {
            std::string_view word = words[w];
            std::string_view text = after_equals(word);
            // The marker may stand anywhere in the word, and the first one found in this order
            // decides. A marker with nothing after its '=' is accepted but sets nothing.
            if (contains(word, "bg=")) {
                if (!text.empty()) {
                    c.bg_flag = 1;
                    c.bg_color = cut(text, kCondColorMax);
                }
            } else if (contains(word, "fg=")) {
                if (!text.empty()) {
                    c.fg_flag = 2;
                    c.font_color = cut(text, kCondColorMax);
                }
            } else if (contains(word, "fsize=")) {
                if (!text.empty()) {
                    c.fsize_flag = 3;
                    c.font_size = cut(text, kCondColorMax);
                }
            } else if (contains(word, "al=")) {
                if (first) record->alert_list = cut(text, kCondListMax);
            } else if (contains(word, "pl=")) {
                if (first) record->pager_list = cut(text, kCondListMax);
            } else {
                // A word without a known marker cancels the formats collected so far in this
                // condition, while later words can set them again: "> 5 bg=red foo fg=blue" keeps
                // only the font colour. An empty word counts as such a word too. The operator and
                // value stay, so the condition can still match.
                c.bg_flag = c.fg_flag = c.fsize_flag = 0;
                if (first) {
                    record->alert_list.clear();
                    record->pager_list.clear();
                }
                // Catches a formula written with blanks: in "> 5 * 3" the value is just "5", and
                // the "*" arrives here as a further word.
                if (numeric && is_expression(word))
                    return set_error(ctx, sqgetmsg(ctx, "SQ1730", 1));
            }
        }
    }
    return 0;
}

int get_conditional_format_info(RunContext* ctx, cond_format* records, int column_count,
                                const int* kinds) {
    // All records are emptied before anything is parsed, so columns without an item, and those
    // after a failing item, hold no conditions.
    for (int i = 0; i < column_count; ++i) {
        records[i].count = 0;
        records[i].alert_list.clear();
        records[i].pager_list.clear();
        records[i].alert_tags.clear();
    }
    if (ctx->bgcond.empty()) return 0;
    std::vector<std::string> items = split_with(ctx->bgcond, ';', kItemMax);
    // Items belong to columns by position: "null;> 100 bg=red" leaves column 0 plain and gives
    // column 1 one condition. Items beyond the last column are ignored.
    for (size_t i = 0; i < items.size() && static_cast<int>(i) < column_count; ++i) {
        if (items[i].compare(0, 4, "null") == 0) continue;  // cleared above
        // Kind 2 is a numeric column; without a kinds array every column is compared as text.
        int kind = kinds ? kinds[i] : 1;
        int rc = get_condition(ctx, &records[i], items[i], kind);
        if (rc != 0) return rc;
    }
    return 0;
}

// --- evaluation

int get_bg_font(cond_format* record, int kind, std::string& value, std::string& bg_attr,
                std::string& font_tag, RunContext* ctx, int column_index) {
    bg_attr.clear();
    font_tag.clear();
    if (!record) return 0;
    std::string label = column_label(ctx, column_index);
    const bool numeric = kind == 2;

    // The first matching condition wins, so their order matters. With "> 100 bg=red|> 50
    // bg=yellow" a value of 120 gets red and 70 gets yellow; in the reverse order, 120 would get
    // yellow.
    for (int i = 0; i < record->count && i < kCondMax; ++i) {
        const cond_item& c = record->conds[i];
        bool match;
        if (c.op == 0) {
            match = false;
        } else if (numeric) {
            match = compare(c.op, read_double(value), read_double(c.value));
        } else {
            remove_white_in_place(value);  // the cell shows the trimmed text
            match = compare(c.op, std::string_view(value), std::string_view(c.value));
        }
        if (!match) continue;

        // A match without any format leaves both results empty, but it still ends the search and
        // can still raise an alert.
        if (c.bg_flag) bg_attr = "BGCOLOR=" + c.bg_color;
        if (c.fg_flag && c.fsize_flag) font_tag = "<font color=" + c.font_color + " size=" + c.font_size + ">";
        else if (c.fsize_flag) font_tag = "<font size=" + c.font_size + ">";
        else if (c.fg_flag) font_tag = "<font color=" + c.font_color + ">";

        if (!ctx->tmp_output && !record->alert_list.empty()) {
            std::string tag = alert_tag(label, c);
            std::string path = alert_page_path(ctx, tag);
            // Each matching cell adds its own row to the page, while the tag is recorded once
            // below; many matches thus lead to one page and one round of mail. Without a usable
            // path the page is left out, but the tag is still recorded.
            if (!path.empty()) create_alert_file(path, value, bg_attr, font_tag, ctx, tag);
            // Tags are compared whole: "SAL_eq_1" is not met by "SAL_eq_10".
            bool known = false;
            for (const std::string& t : record->alert_tags) known = known || t == tag;
            // The extra 1 is the comma counted for the new tag itself, as tags_length does for the
            // ones already held.
            if (!tag.empty() && !known &&
                tags_length(record->alert_tags) + tag.size() + 1 <= kCondListMax)
                record->alert_tags.push_back(tag);
        }
        break;
    }
    return 0;
}

int extract_bg_font(std::string_view text, std::string& bg_attr, std::string& font_tag) {
    bg_attr.clear();
    font_tag.clear();
    std::vector<std::string> items = split_with(text, ';', 3);
    if (items.empty()) return 0;
    size_t first = 0;
    // A first item without '=' is a bare background colour: "red;fg=blue;fsize=3" gives
    // BGCOLOR=red and a font tag with color=blue and size=3.
    if (items[0].find('=') == std::string::npos) {
        bg_attr = "BGCOLOR=" + items[0];
        first = 1;
    }
    std::string font;
    for (size_t i = first; i < items.size(); ++i) {
        const std::string& item = items[i];
        // The marker's length is cut from the front of the item, so the marker has to stand at its
        // start. get_condition differs here: it takes what follows the first '='.
        if (contains(item, "bg=")) bg_attr = "BGCOLOR=" + item.substr(std::min<size_t>(3, item.size()));
        else if (contains(item, "fg=")) font += "color=" + item.substr(std::min<size_t>(3, item.size())) + " ";
        else if (contains(item, "fsize=")) font += "size=" + item.substr(std::min<size_t>(6, item.size())) + " ";
    }
    if (!font.empty()) font_tag = "<font " + font + ">";
    return 0;
}

// --- alert pages

int file_exists_with_content(const std::string& path) {
    struct stat st {};
    // An empty file counts as missing, so create_alert_file still writes the page head into it.
    return (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) ? 1 : 0;
}

int create_alert_file(const std::string& path, std::string_view value, std::string_view bg_attr,
                      std::string_view font_tag, RunContext* ctx, std::string_view tag) {
    // Must be asked before the file is opened, because opening for append creates it. The head is
    // written only for a new page; later calls add rows, and alert_user writes the closing part.
    bool fresh = !file_exists_with_content(path);
    auto page = OutputStream::open(path, "a");
    if (!page) return -1;
    if (fresh) page->write("<HTML>\n<CENTER>\n<TABLE BORDER>\n");

    // The link points at the page where the cell stands.
    std::string target = ctx->page_base_name.empty() ? ctx->output_name + ".html"
                                                     : ctx->page_base_name;
    // The link has to name the spreadsheet page in this mode: "rep.html" becomes "rep.xls". Only
    // the last ".html" is replaced, and a name without one stays as it is.
    if (ctx->office97 && !ctx->in_compound) {
        size_t html = target.rfind(".html");
        if (html != std::string::npos) target.replace(html, 5, ".xls");
    }
    std::string link;
    encode_cgipath_always(ctx, target, link);

    page->write("<TR>\n");
    html_bold_col(page.get(), tag, "", "", 2, ctx, -1);
    std::string cell = "<TH ";
    cell += bg_attr;
    cell += "><A HREF=\"";
    cell += link;
    cell += "\" TARGET=alert>";
    cell += font_tag;
    cell += ' ';
    cell += html_escape_text(value);  // the cell value comes from the database
    cell += "</A></TH>";
    page->write(cell);
    page->write("</TR>\n\n");
    return page->close() == 0 ? 0 : -1;
}

// Removes every alert page of this output, whichever run wrote it, so it must not run between
// get_bg_font and alert_user. A missing folder or an unusable name means there is nothing to do,
// and the result is 0 in any case.
int cleanup_alert_file(RunContext* ctx) {
    if (!valid_name_component(ctx->user) || !valid_name_component(ctx->output_name)) return 0;
    std::string folder = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/html";
    // Output names hold no "__", so this prefix names this output's alert
    // pages and no other output's files. The folder may hold many thousands
    // of pages of earlier runs: the raw entry names are matched, and only a
    // matching name costs a look at its kind.
    std::string prefix = ctx->output_name + "__alert_";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int fd = ::dirfd(dir);
    // Names are collected first and deleted after the walk, because removing entries while readdir
    // is still going through the folder can affect what it returns.
    std::vector<std::string> doomed;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        bool regular = e->d_type == DT_REG;
        // Some file systems do not report the kind, and a link has to be judged by its target,
        // which fstatat follows with flag 0. The later unlinkat removes the link itself, not the
        // target.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            regular = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) doomed.emplace_back(e->d_name);
    }
    // Names are resolved against the open folder, so this has to come before closedir, which also
    // closes fd.
    for (const std::string& name : doomed) ::unlinkat(fd, name.c_str(), 0);
    ::closedir(dir);
    return 0;
}

int alert_user(RunContext* ctx, cond_format* records, int column_count) {
    if (ctx->tmp_output || ctx->mail_server.empty() || !records) return 0;
    char stamp[32] = "";
    // One time stamp is taken for all messages of this call.
    get_timestamp(stamp);

    for (int col = 0; col < column_count; ++col) {
        cond_format& r = records[col];
        if (r.alert_tags.empty() || (r.alert_list.empty() && r.pager_list.empty())) continue;
        for (const std::string& tag : r.alert_tags) {
            if (tag.empty()) continue;
            std::string path = alert_page_path(ctx, tag);
            // The check keeps the append from creating a page that would consist of closing tags
            // only. If the page cannot be opened, the mail still goes out.
            if (!path.empty() && file_exists_with_content(path)) {
                if (auto page = OutputStream::open(path, "a")) {
                    page->write("</TABLE>\n</CENTER>\n</HTML>\n");
                    page->close();
                }
            }

            // The condition read back from its tag.
            std::string label = tag, op_text, value;
            bool found = false;
            // "SAL_gt_100" becomes label "SAL", operator " > " and value "100". Markers are tried
            // in table order, not by their place in the tag, and the first one found ends the
            // search.
            for (const auto& [marker, text] : kTagOperators) {
                size_t at = tag.find(marker);
                if (at == std::string::npos) continue;
                label = tag.substr(0, at);
                value = tag.substr(at + std::strlen(marker));
                op_text = text;
                found = true;
                break;
            }
            if (!found) {
                // Tried only when no comparison marker was found: "SAL_all" reads "SAL returns
                // all" in the message, with an empty value.
                size_t at = tag.find("_all");
                if (at != std::string::npos) {
                    label = tag.substr(0, at);
                    op_text = " returns all";
                }
            }

            std::string message = "Vostrimel Reporter 2.1 Alert for this report " +
                                  ctx->output_name +
                                  ".\t\tThe following specified condition has been met:\t" +
                                  label + op_text + value + ".\t\tYour report " +
                                  ctx->output_name +
                                  ".html is ready.  Please check it in your inbox.\t";
            // The results of both mails are ignored, so one that fails does not hold back the
            // others.
            send_alert_mail(ctx, r.alert_list, stamp, message, "", "ALERT from Fenlark/Reporter 2.1");
            send_alert_mail(ctx, r.pager_list, stamp, message, "",
                            "PAGER ALERT from Fenlark/Reporter 2.1");
        }
        r.alert_tags.clear();  // closed and mailed once
    }
    return 0;
}

int send_alert_mail(RunContext* ctx, std::string_view addresses, std::string_view timestamp,
                    std::string_view message, std::string_view extra, std::string_view subject) {
    Mailer mailer = configured_mailer(ctx);
    if (mailer == Mailer::unsupported) {
        std::remove("test.out");
        return -1;
    }
    // The stamp, message and extra text are joined by a line break and a blank for this mailer, by
    // a blank otherwise. With an empty extra text the body ends in the joiner.
    const char* join = mailer == Mailer::postie ? "\n " : " ";
    std::string text = std::string(timestamp) + join + std::string(message) + join + std::string(extra);
    return run_mailer(ctx, mailer, addresses, text, subject);
}

int set_cur_page(RunContext* ctx, std::string_view page, std::string& out) {
    out.assign(page);
    // ".htm" anywhere in the name counts as an extension. "/a/b/page2" gives "/a/b/page2.html" in
    // out and "page2.html" as the base name.
    if (out.find(".htm") == std::string::npos) out += ".html";
    // The page's own name: get_base_name drops one leading folder at a
    // time, so a full path is reduced until no separator is left.
    std::string base = out;
    while (base.find_first_of("\\/:") != std::string::npos) get_base_name(base);
    // create_alert_file links to this name, so it has to be set before the cells of the page are
    // formatted; while it is empty, the link uses the output name.
    ctx->page_base_name = base;
    return 0;
}

int verify_email(std::string_view addresses) {
    // An empty list is refused with 0, like one that holds a listed character. Otherwise the
    // result is 1; '@', commas and blanks pass, and the form of an address is not checked.
    if (addresses.empty()) return 0;
    // Characters that could make the mail program or a shell read more than
    // an address list.
    return addresses.find_first_of(";`'\"\\&$:|[]<>/*~()^?={}") == std::string_view::npos ? 1 : 0;
}
