// Presentations: compound pages (every item runs into a cell of one page)
// and frame presentations (a frameset with a list page that links one page
// per item), read from definitions with run parameters or built from the
// command lines of a block.
#include "definitions/presentations.h"

#include <cstdio>
#include <new>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/cookie_cipher.h"
#include "core/document_tree.h"
#include "core/escape.h"
#include "core/file_checks.h"
#include "core/message_catalogue.h"
#include "core/output_stream.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "db/java_script.h"
#include "definitions/reader_frame.h"
#include "definitions/reader_services.h"
#include "render/delivery.h"
#include "render/image_chart.h"
#include "render/output_links.h"
#include "render/page_head.h"
#include "render/page_template.h"

namespace {

constexpr int kFrameItemMax = 30;       // items of a frame list
// Applies to rows read from a definition; a row beyond it sets SQ0188 and is left out.
constexpr size_t kCompoundRowMax = 30;  // "horizontal=" rows of a compound page
constexpr int kCellMax = 30;            // cells of a row
constexpr int kParameterRowMax = 128;   // run-parameter rows or items
constexpr int kRowItemMax = 32;         // items of one run-parameter row
constexpr int kItemPartMax = 128;       // parts of a parameterized item
// fgets stores at most one character less than this; the rest of a longer line comes back as if it
// were the next line.
constexpr int kLineMax = 98304;         // lines of a presentation definition
constexpr size_t kCompoundBuffer = 65536;

// Leaves the error pending without printing it, and hands back set_error's result so that callers
// can fail and return in one statement.
int fail_key(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {}) {
    return set_error(ctx, catalogue_text(ctx, key, args) + "\n");
}

// Splits a copy of `text` with one of the in-place splitters.
std::vector<std::string> split_with(std::string_view text, int limit, char sep, char quote) {
    // The splitters write into the text and return pointers into it. Working on a terminated copy
    // leaves the caller's text intact, and the items become strings before the copy is destroyed.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<char*> items(static_cast<size_t>(limit));
    int count = 0;
    // The ';' separator has splitters of its own; other separators go to the get_list family. A
    // quote of 0 selects the variant that gives quotes no special meaning.
    if (sep == ';' && quote)
        getargs3(buffer.data(), &count, items.data(), limit, quote);
    else if (sep == ';')
        setargs(buffer.data(), &count, items.data(), limit);
    else if (quote)
        get_list3(buffer.data(), &count, items.data(), limit, sep, quote);
    else
        get_list(buffer.data(), &count, items.data(), limit, sep);
    return std::vector<std::string>(items.begin(), items.begin() + count);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A line that names a definition of one of the kinds a presentation runs.
bool names_definition(std::string_view line) {
    // The suffix may stand anywhere, so "a.rpt;b.par &x=1" counts. A line without one of these
    // suffixes is passed to template_line by merge_compound_lines.
    for (const char* suffix : {".rpt", ".par", ".ctr", ".cht", ".cub", ".cbr", ".car", ".ctb"})
        if (contains(line, suffix)) return true;
    return false;
}

// "<doc>/morvelta/tmp/<out><suffix>" or "<doc>/morvelta/user/<user>/html/<out><suffix>".
std::string presentation_page(RunContext* ctx, const std::string& suffix) {
    // With output name "sales", user "u1" and suffix "__list.htm", this gives
    // "<doc>/morvelta/user/u1/html/sales__list.htm". The temporary form has no user folder in it.
    const std::string& doc = doc_root(ctx);
    if (ctx->tmp_output) return doc + "/morvelta/tmp/" + ctx->output_name + suffix;
    return doc + "/morvelta/user/" + ctx->user + "/html/" + ctx->output_name + suffix;
}

// Opens a presentation page, making the document tree when the first open
// fails. 0, or -1 with `key` (or create_dir's message) pending.
int open_page(RunContext* ctx, const std::string& path, const char* key, size_t buffer,
              std::unique_ptr<OutputStream>& out) {
    // The owner folder and the output name become path components.
    if (check_output_names(ctx) != 0) return -1;
    out = OutputStream::open(path, "w", buffer);
    if (out) return 0;
    // The folders are made on demand: the usual run finds them in place and pays for one open. A
    // second failure is reported with the caller's key.
    if (create_dir(ctx) != 0) return -1;
    out = OutputStream::open(path, "w", buffer);
    if (!out) return fail_key(ctx, key);
    return 0;
}

// The image-chart script of a presentation, started before its first image
// item and run at its end.
struct ImageScript {
    bool started = false;
    std::string folder, name;
};

// Completes and runs the image script (the chart engine draws the image
// items). 0, or -1 with the error pending.
int run_image_script(RunContext* ctx, ImageScript& script) {
    // Without an image item there is no script, and that counts as success, so callers can call
    // this unconditionally once their page is closed.
    if (!script.started) return 0;
    return gen_image_chart(ctx, script.folder, script.name);
}

// Opens the image script next to `page` ("<page less its suffix>.sh") and
// writes its head. `keys`: the open and the no-folder message keys.
int start_image_script(RunContext* ctx, ImageScript& script, const std::string& page, const char* open_key,
                       const char* folder_key) {
    // Each image item calls this, and the first one opens the script; later ones append to the
    // same stream in the context.
    if (script.started) return 0;
    const size_t slash = page.rfind('/');
    const size_t dot = page.rfind('.');
    // A dot counts when it comes after the last slash, so a dotted folder is not cut: "/d.x/page"
    // becomes "/d.x/page.sh", and "/d/sales__list.htm" becomes "/d/sales__list.sh".
    std::string path = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? page.substr(0, dot)
                           : page;
    path += ".sh";
    // Mode 0700 gives the owner execute permission, which a script needs, and gives group and
    // others no access.
    ctx->image_script = OutputStream::open(path, "w", 0, 0700);
    if (!ctx->image_script) return fail_key(ctx, open_key);
    const size_t cut = path.rfind('/');
    // The chart engine is given folder and name separately, so a path without a folder cannot be
    // run. The stream is dropped to leave no half-started script in the context.
    if (cut == std::string::npos) {
        ctx->image_script.reset();
        return fail_key(ctx, folder_key);
    }
    script.folder = path.substr(0, cut);
    script.name = path.substr(cut + 1);
    // Set after every check has passed, so a failed start leaves run_image_script with nothing to
    // run.
    script.started = true;
    set_java_path(ctx->image_script.get(), script.folder, ctx->locale_language);
    return 0;
}

// The parts of a parameterized item: the definition name (up to its first
// blank), then each " &" parameter with its "&", trailing blanks removed.
std::vector<std::string> item_parts(const std::string& item, bool quotes) {
    // "sales.par &a=1 &b=2" is cut into "sales.par", "&a=1" and "&b=2". With quotes set, the
    // splitter that knows about single quotes is used, so quoted values can be kept whole.
    std::vector<char> buffer(item.begin(), item.end());
    buffer.push_back('\0');
    std::vector<char*> items(kItemPartMax);
    int count = 0;
    if (quotes)
        get_par_car_list3(buffer.data(), &count, items.data(), kItemPartMax, '\'');
    else
        get_par_car_list(buffer.data(), &count, items.data(), kItemPartMax);
    std::vector<std::string> parts;
    for (int i = 0; i < count; ++i) {
        std::string part = items[static_cast<size_t>(i)];
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.pop_back();
        parts.push_back(std::move(part));
    }
    return parts;
}

// What an item run needs besides the item.
struct ItemRun {
    // Most members are references, so the folder, login, page path and script must outlive this
    // object. Both presentation builders keep them as locals or parameters for the whole item
    // loop.
    RunContext* ctx;
    const std::string& folder;
    const std::string& login;
    const std::string& page;  // the page the image script goes beside
    bool compound;            // compound page: single quotes respected, its message keys
    ImageScript& script;
};

// A plain item's path: the item as it stands with a "/" or without a
// folder, else "<folder>/<item>".
std::string item_path(const ItemRun& r, const std::string& item) {
    if (r.folder.empty() || contains(item, "/")) return item;
    return r.folder + "/" + item;
}

// Runs one item by its kind. The result of its reader (negative: failed,
// error pending). `form` tells whether the item was a form.
int run_item(const ItemRun& r, const std::string& item, int part, bool* form) {
    RunContext* ctx = r.ctx;
    *form = false;
    // The kind is settled once from the text of the item and decides both the checks below and the
    // reader that is called.
    const ItemKind kind = item_kind(item);
    // In the server form an item names a definition relative to the folders.
    if (!ctx->batch_mode && kind != ItemKind::parameter_form) {
        // The name is taken up to the first blank so that parameters do not take part in the test.
        // An empty name, a leading '/' or a ".." would not stay relative to the folders. Passing
        // ".." to check_name_component lets that function raise its own error and supply the
        // return value.
        std::string name = item.substr(0, item.find(' '));
        if (name.starts_with("img=")) name = name.substr(4);
        if (name.empty() || name.front() == '/' || contains(name, "..")) return check_name_component(ctx, "..");
    }
    switch (kind) {
    case ItemKind::image_chart:
        if (start_image_script(ctx, r.script, r.page, r.compound ? "SQ0293" : "SQ0287",
                               r.compound ? "SQ0294" : "SQ0288") != 0)
            return -1;
        // The reader gets what follows "img=", four characters long. The script must already be
        // open at this point, which is why a failed start returns first.
        return parse_img(ctx, item.substr(item.find("img=") + 4), part);
    case ItemKind::chart:
    case ItemKind::cube: return parse_cht(ctx, item_path(r, item), part);
    case ItemKind::parameter_form:
        *form = true;
        // The form flag is set before the reader runs, so the caller knows the kind even when the
        // result is negative; process_frame does not stop for a failed form. The text after
        // "bldform=", eight characters, is passed on.
        return build_html_runtime_form(ctx, item.substr(item.find("bldform=") + 8), r.login, part, 1);
    case ItemKind::parameterized: return parse_par(ctx, item_parts(item, r.compound), part, r.folder, 0);
    case ItemKind::parameterized_image_chart:
        if (start_image_script(ctx, r.script, r.page, r.compound ? "SQ0295" : "SQ0289",
                               r.compound ? "SQ0296" : "SQ0290") != 0)
            return -1;
        // The definition name and its parameters travel as separate parts, and the folder goes
        // along unjoined, unlike the plain kinds, where item_path joins it first.
        return parse_car_img(ctx, item_parts(item, r.compound), part, r.folder);
    case ItemKind::parameterized_chart:
    case ItemKind::parameterized_cube: return parse_car(ctx, item_parts(item, r.compound), part, r.folder);
    case ItemKind::procedure_form:
        *form = true;
        return parse_sp(ctx, item_path(r, item), r.login, part);
    case ItemKind::report: return parse_rpt(ctx, item_path(r, item), part);
    }
    return 0;
}

// rdesc and rfolderid, kept aside while the items reset the run context.
struct SavedDescriptions {
    RunContext* ctx;
    std::string rdesc, rfolderid;
    explicit SavedDescriptions(RunContext* c) : ctx(c), rdesc(c->rdesc), rfolderid(c->rfolderid) {}
    // There is no destructor doing this, so every exit after an item has run must call it. A new
    // early return in the item loops needs the call as well.
    void restore() {
        ctx->rdesc = rdesc;
        ctx->rfolderid = rfolderid;
    }
};

// A frameset title template: a plain file name of letters, digits, ".",
// "_" and "-".
bool plain_template_name(std::string_view name) {
    // "." and ".." consist of permitted characters and would pass the loop below, so they are
    // refused by name.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool is_none_html(std::string_view value) { return value.empty() || value == "none.html"; }

// The batch form's presentation folder when none was given.
void batch_folder(RunContext* ctx, std::string& folder) {
    // A folder given by the caller wins. Otherwise it is derived from the replay path, and it
    // stays empty if that path does not have the expected form.
    if (ctx->batch_mode && folder.empty()) folder = batch_presentation_folder(ctx->replay_path);
}

// A presentation line that is not a row of items: "template=" lines. Keeps
// `line` in `kept` when it stays a cell of its own. -1 with SQ1413 pending
// for a line that is neither.
int template_line(RunContext* ctx, const std::string& line, std::vector<std::string>& kept) {
    if (!contains(line, "template=")) return fail_key(ctx, "SQ1413");
    // "none.html" asks for no template of its own. Outside a compound page the default template
    // takes its place if there is one; within a compound page the line is dropped.
    if (contains(line, "=none.html")) {
        if (!ctx->in_compound && !ctx->default_template.empty()) ctx->template_name = ctx->default_template;
        return 0;
    }
    // In a compound page a template is content at a certain position, so the line is kept among
    // the rows and process_compound writes it when it gets there.
    if (ctx->in_compound) {
        kept.push_back(line);
        return 0;
    }
    std::string name = remove_white(line.substr(line.find('=') + 1));
    // The name is checked before it is stored, so a refused name leaves the earlier template in
    // place.
    if (check_name_component(ctx, name) != 0) return -1;
    ctx->template_name = name;
    return 0;
}

}  // namespace

// ------------------------------------------------------------- item helpers

ItemKind item_kind(std::string_view item) {
    // The order of the tests decides: the image forms come before the plain chart forms because
    // both contain the same suffix, and "bldform=" comes before ".par" so that "bldform=x.par" is
    // a form. Text that matches nothing is treated as a report.
    if (contains(item, ".cht") && contains(item, "img=")) return ItemKind::image_chart;
    if (contains(item, ".cht")) return ItemKind::chart;
    if (contains(item, "bldform=")) return ItemKind::parameter_form;
    if (contains(item, ".par") || contains(item, ".ctr")) return ItemKind::parameterized;
    if (contains(item, ".car") && contains(item, "img=")) return ItemKind::parameterized_image_chart;
    if (contains(item, ".car")) return ItemKind::parameterized_chart;
    if (contains(item, ".cub")) return ItemKind::cube;
    if (contains(item, ".cbr")) return ItemKind::parameterized_cube;
    if (contains(item, ".sp")) return ItemKind::procedure_form;
    return ItemKind::report;
}

std::string merge_frame_list(const std::string& frame_list, const std::string& parameters) {
    // Quotes are respected in the parameters, where a value may contain ';', but not in the frame
    // list.
    const std::vector<std::string> items = split_with(parameters, kParameterRowMax, ';', '\'');
    const std::vector<std::string> entries = split_with(frame_list, kFrameItemMax, ';', 0);
    std::string out;
    size_t cursor = 0;
    for (const std::string& item : items) {
        // List "a.rpt;b.par;c.rpt" with parameters "b.par &x=1": "a.rpt" does not match and is
        // copied, "b.par" is replaced by the item, and the loop after this one adds "c.rpt",
        // giving "a.rpt;b.par &x=1;c.rpt". The cursor does not go back, so items must follow the
        // order of the list.
        while (cursor < entries.size()) {
            const std::string& entry = entries[cursor++];
            if (!out.empty()) out += ';';
            if (contains(item, entry)) {
                out += item;
                break;
            }
            out += entry;
        }
    }
    // Entries behind the last matched one are copied unchanged. Given at least one item, the first
    // entry has been written by now, so the ';' here stands between two entries.
    for (; cursor < entries.size(); ++cursor) {
        out += ';';
        out += entries[cursor];
    }
    return out;
}

std::string merge_row(const std::string& line, const std::string* row, bool cut_cells, bool* matched) {
    *matched = false;
    const std::vector<std::string> cells = split_with(line, kCellMax, ';', '\'');
    std::vector<std::string> items;
    // A null row means no run parameters are left; the cells are then just cleaned and joined
    // again.
    if (row) items = split_with(*row, kRowItemMax, ';', '\'');
    std::string out;
    size_t counter = 0;
    for (const std::string& whole : cells) {
        // Empty cells are skipped without advancing the counter, so they do not shift the pairing
        // of cells and items.
        if (whole.empty()) continue;
        // Cutting at the first blank leaves the bare definition name; find returns npos when there
        // is no blank, and the cell is then kept whole.
        std::string cell = cut_cells ? whole.substr(0, whole.find(' ')) : whole;
        std::string taken = cell;
        // Cells and items are paired by position. Line "a.par;b.rpt" with row "a.par &x=1" gives
        // "a.par &x=1;b.rpt;". The counter moves on after a mismatch too, so an item is compared
        // with one cell and not searched for in the others.
        if (row && counter < items.size() && contains(items[counter], cell)) {
            taken = items[counter];
            *matched = true;
        }
        out += remove_white(taken);
        remove_white_in_place(out);
        out += ';';
        ++counter;
    }
    return out;
}

std::string batch_presentation_folder(const std::string& path) {
    // Each search starts where the previous one hit, so a "user" in front of "morvelta" is
    // ignored. "/srv/morvelta/user/u1/x/y.cmr" is cut after "u1" and gives
    // "/srv/morvelta/user/u1/rpt". If any step finds nothing, the result is empty.
    size_t at = path.find("morvelta");
    if (at == std::string::npos) return {};
    at = path.find("user", at);
    if (at == std::string::npos) return {};
    at = path.find('/', at);
    if (at == std::string::npos) return {};
    size_t cut = path.find('/', at + 1);
    // The user's folder may be followed by a backslash instead of a slash; a path that ends with
    // the user name has neither and gives no folder.
    if (cut == std::string::npos) cut = path.find('\\', at + 1);
    if (cut == std::string::npos) return {};
    return path.substr(0, cut) + "/rpt";
}

// ------------------------------------------------------------ frame pages

int set_frame_button(RunContext* ctx, const std::string& def_name, int part) {
    // The links go into the list page that process_frame keeps open as the context's output.
    // Without an open stream there is nothing to add, and that is not an error.
    OutputStream* list = ctx->out_file.get();
    if (!list) return 0;
    const std::string& out = ctx->output_name;
    const std::string number = std::to_string(part);
    std::string page;
    // The names must agree with the ones build_top_frame_page uses for the body frame. Part 2 of
    // "sales" is "sales__2.htm", or "sales__2.xls" with office97; output types 11 and 12 have one
    // "sales.xml" without a part number.
    if (ctx->office97)
        page = out + "__" + number + ".xls";
    else if (ctx->out_type == 11 || ctx->out_type == 12)
        page = out + ".xml";
    else
        page = out + "__" + number + ".htm";
    std::string link, handler;
    encode_cgipath(ctx, page, link);
    getAssignedCGIScript(ctx, link, &handler);
    // The script block is needed once per list page, so it is written with the first item's link.
    if (part == 0) {
        list->write("\n");
        html_add_script(ctx, list);
    }
    std::string label = ctx->title;
    // The title is preferred as label. Otherwise the part of the definition name after the last
    // '/' is used: "x/sales.rpt" shows "sales.rpt". A name ending in '/' is shown whole, because
    // nothing would be left of it.
    if (label.empty()) {
        size_t slash = def_name.rfind('/');
        label = slash == std::string::npos || slash + 1 == def_name.size() ? def_name : def_name.substr(slash + 1);
    }
    // Escaped once here because both kinds of link below write the label as HTML text.
    label = html_escape_text(label);
    // In this mode the link carries the page path inside a cookie value made by cookie_create,
    // instead of naming the page in the address. Both kinds target the frame called "body", which
    // the frameset page defines.
    if (ctx->form_page_mode == 1) {
        std::string path = "/" + ctx->web_word + "/morvelta/user/" + ctx->user + "/html/" + out + "__" + number + ".htm";
        std::string cookie;
        cookie_create(cookie_of(ctx), path, cookie);
        list->write("<P><A HREF=\"" + ctx->asurl + "?AS_TEMPLATE_EC=" + cookie + "\" Target=\"body\"><b>" + label +
                    "</b></A>\n");
    } else {
        list->write("<P><A HREF=\"" + html_escape_attr(link) + "\" " + handler + " Target=\"body\"><b>" + label +
                    "</b></A>\n");
    }
    return 0;
}

int build_top_frame_page(RunContext* ctx, const std::string& title_template) {
    // This bit chooses between plain HTML and a page that writes itself by script. The prefix and
    // suffix below wrap each frame line in a document.writeln call, and are empty in plain mode.
    const bool plain = (ctx->rpt_compatibility & 4) != 0;
    const std::string pre = plain ? "" : "document.writeln('";
    const std::string post = plain ? "" : "');";
    std::unique_ptr<OutputStream> page;
    if (open_page(ctx, presentation_page(ctx, ".html"), "SQ0285", 0, page) != 0) return -1;

    page->write("<HTML>\n<HEAD>\n");
    page->write("<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=" + html_escape_attr(ctx->charset) +
                "\">\n");
    html_add_script(ctx, page.get());
    page->write("</HEAD>\n");
    if (!plain) page->write("<SCRIPT LANGUAGE=\"JavaScript1.2\">\n");
    // Links stand inside a script string outside plain mode.
    auto text = [plain](const std::string& s) { return plain ? html_escape_attr(s) : js_string_escape(s); };
    const bool titled = !title_template.empty();
    if (titled) {
        // A title puts a second frameset around the inner one, with a fixed row of 130 for the
        // title. The closing line further down must therefore write two end tags when there is a
        // title.
        page->write(pre + "<FRAMESET rows=\"130, *\">" + post + "\n");
        page->write(pre + "<FRAME SRC=\"/" + text(ctx->web_word) + "/morvelta/templates/" + text(title_template) +
                    "\" NAME=title>" + post + "\n");
    }
    const int size = ctx->framesize;
    // The list frame takes framesize percent and the body the rest: 20 gives "20%, 80%".
    const std::string columns = std::to_string(size) + "%, " + std::to_string(100 - size) + "%";
    if (ctx->fborder)
        page->write(pre + "<FRAMESET cols=\"" + columns + "\">" + post + "\n");
    else
        page->write(pre + "<FRAMESET FRAMEBORDER=\"NO\" BORDER=\"0\" cols=\"" + columns + "\">" + post + "\n");

    const std::string& out = ctx->output_name;
    // The body frame opens on the first item, hence part 0; the XML and PDF output types use a
    // page name without a part number.
    std::string body = out + "__0.htm";
    if (ctx->office97)
        body = out + "__0.xls";
    else if (ctx->out_type == 11 || ctx->out_type == 12)
        body = out + ".xml";
    else if (ctx->out_type == 4)
        body = out + ".pdf";
    std::string list_link, body_link;
    encode_cgipath(ctx, out + "__list.htm", list_link);
    encode_cgipath(ctx, body, body_link);
    // The single quotes close and reopen the script string, so getSessionIDURL() is evaluated in
    // the browser when the line is written. That cannot work in plain mode, where there is no
    // script around the line.
    if (!plain && ctx->encode_links) {
        page->write(pre + "<FRAME SRC=\"' + getSessionIDURL() + '" + text(list_link) + "\" NAME=list>" + post + "\n");
        page->write(pre + "<FRAME SRC=\"' + getSessionIDURL() + '" + text(body_link) + "\" NAME=body>" + post + "\n");
    } else {
        page->write(pre + "<FRAME SRC=\"" + text(list_link) + "\" NAME=list>" + post + "\n");
        page->write(pre + "<FRAME SRC=\"" + text(body_link) + "\" NAME=body>" + post + "\n");
    }
    page->write(pre + (titled ? "</FRAMESET></FRAMESET>" : "</FRAMESET>") + post + "\n");
    if (!plain) page->write("</SCRIPT>\n");
    page->write("</HTML>\n");
    // Output may be buffered, so a failed write can show up as late as the close; its result
    // decides whether the page counts as written.
    if (page->close() != 0) return check_error(ctx);
    return 0;
}

// ----------------------------------------------------------- presentations

int process_frame(RunContext* ctx, const std::string& def_folder, const std::string& login) {
    if (ctx->output_name.empty()) return fail_key(ctx, "SQ0284");
    std::vector<std::string> items = split_with(ctx->framelist, kFrameItemMax, ';', '\'');
    // Blanks around the items are removed up front, since run_item takes the name up to the first
    // blank.
    for (std::string& item : items) remove_white_in_place(item);

    SavedDescriptions saved(ctx);
    // A copy is needed because the items change the run context, while the frameset page that uses
    // this title is built after the first item has run.
    const std::string title = ctx->template_name;
    if (!title.empty() && !plain_template_name(title)) return check_name_component(ctx, "..");

    const std::string list_path = presentation_page(ctx, "__list.htm");
    // The list page becomes the context's output stream, which is where set_frame_button appends
    // its links.
    if (open_page(ctx, list_path, "SQ0286", 0, ctx->out_file) != 0) return -1;
    if (!ctx->ftemplate.empty()) {
        get_frame_template(ctx);
    } else {
        ctx->out_file->write("<HTML>\n");
        ctx->out_file->write("<BODY BGCOLOR=\"000080\" TEXT=\"white\" LINK=\"white\" VLINK=\"red\">\n");
        ctx->out_file->write("<H2>List of Selections:</H2>\n<HR>\n");
    }
    // A local copy, so that the batch default can be filled in without touching the caller's
    // folder. It has to be final before the items run, as ItemRun refers to it.
    std::string folder = def_folder;
    batch_folder(ctx, folder);

    ImageScript script;
    ItemRun run{ctx, folder, login, list_path, false, script};
    bool frameset_failed = false;
    for (size_t i = 0; i < items.size(); ++i) {
        bool form = false;
        // The index is the part number, so the first item yields part 0, the page that the body
        // frame opens on.
        const int part = static_cast<int>(i);
        int rc = run_item(run, items[i], part, &form);
        // A failed form does not end the presentation; any other negative result does. The
        // half-written script is released without being run.
        if (rc < 0 && !form) {
            // The list page stays as far as it was written, without its end.
            ctx->out_file->close();
            ctx->out_file.reset();
            ctx->image_script.reset();
            saved.restore();
            return -1;
        }
        // The frameset page is written after the first item has succeeded, so a presentation that
        // fails at once leaves no new frameset pointing to missing pages. With the error flag set
        // it is skipped.
        if (part == 0 && !ctx->error_flag && build_top_frame_page(ctx, title) != 0) {
            frameset_failed = true;
            break;
        }
    }

    ctx->out_file->write("</HTML>\n");
    // The close result is kept and tested after the stream is released and the descriptions are
    // restored, so this exit also leaves the context in order.
    const int closed = ctx->out_file->close();
    ctx->out_file.reset();
    saved.restore();
    if (closed != 0) return check_error(ctx);
    // The images are drawn after all items have added to the script and the list page is closed.
    if (run_image_script(ctx, script) != 0) return -1;
    // A frameset that could not be written is reported; the failures of
    // items were printed by their readers.
    if (frameset_failed) return -1;
    // With an error flagged the page is not delivered, yet the result is 0, because the readers
    // have already printed those errors.
    if (!ctx->error_flag) sendfile(ctx);
    return 0;
}

int process_compound(RunContext* ctx, const std::vector<std::string>& rows, const std::string& def_folder,
                     const std::string& login) {
    if (ctx->output_name.empty()) return fail_key(ctx, "SQ0291");
    const std::string page_path = presentation_page(ctx, ".html");
    // Items write into this one stream one after another, so it is opened with a larger buffer
    // than the list page of a frame presentation.
    if (open_page(ctx, page_path, "SQ0292", kCompoundBuffer, ctx->out_file) != 0) return -1;
    SavedDescriptions saved(ctx);
    OutputStream* page = ctx->out_file.get();
    page->write("<HTML>\n");
    if (ctx->repdate) get_time(ctx, page);
    std::string folder = def_folder;
    batch_folder(ctx, folder);

    ImageScript script;
    ItemRun run{ctx, folder, login, page_path, true, script};
    int part = 0;
    for (const std::string& row : rows) {
        if (ctx->error_flag) break;
        // The pointer is fetched again for each row and cell because running an item may leave a
        // different stream in the context.
        page = ctx->out_file.get();
        page->write("<TABLE WIDTH=100%>");
        for (const std::string& cell : split_with(row, kCellMax, ';', '\'')) {
            if (cell.empty()) continue;
            page = ctx->out_file.get();
            page->write("<TD valign=TOP>\n");
            // A cell naming an ".html" file is a template and not an item: it does not use up a
            // part number, and without "template=" its table cell stays empty.
            if (contains(cell, ".html")) {
                const size_t at = cell.find("template=");
                if (at != std::string::npos) {
                    std::string name = remove_white(cell.substr(at + 9));
                    if (check_name_component(ctx, name) != 0) {
                        ctx->out_file->close();
                        ctx->out_file.reset();
                        saved.restore();
                        return -1;
                    }
                    // get_templatefile takes the name from the context, so it is set just for this
                    // call and cleared afterwards; otherwise later items would find it still set.
                    ctx->template_name = name;
                    get_templatefile(ctx, page);
                    ctx->template_name.clear();
                }
            } else {
                bool form = false;
                // Part numbers run on across rows: two items in the first row make the second row
                // start at 2. In contrast to a frame presentation, a failed form ends the page
                // here as well.
                if (run_item(run, cell, part++, &form) < 0) {
                    // The failing reader may already have released the stream, so it is tested
                    // before the close.
                    if (ctx->out_file) ctx->out_file->close();
                    ctx->out_file.reset();
                    ctx->image_script.reset();
                    saved.restore();
                    return -1;
                }
            }
            ctx->out_file->write("</TD>\n");
        }
        ctx->out_file->write("</TABLE>\n<BR>\n");
    }

    ctx->out_file->write("</HTML>\n");
    const int closed = ctx->out_file->close();
    ctx->out_file.reset();
    saved.restore();
    if (closed != 0) return check_error(ctx);
    // The script runs once the page is closed, with the commands of all image items collected in
    // it.
    if (run_image_script(ctx, script) != 0) return -1;
    if (!ctx->error_flag) sendfile(ctx);
    return 0;
}

namespace {

// The "horizontal=" lines of a compound presentation merged with the rows
// of run parameters (`rows`, each used by the next line that takes one of
// its items). 0, or -1 with SQ1413 pending.
int merge_compound_lines(RunContext* ctx, const std::vector<std::string>& lines, const std::vector<std::string>& rows,
                         bool cut_cells, std::vector<std::string>& kept, size_t& cursor) {
    for (const std::string& line : lines) {
        if (!names_definition(line)) {
            if (template_line(ctx, line, kept) != 0) return -1;
            continue;
        }
        // Without run parameters there is nothing to merge, so the row is kept as written and the
        // cells keep their own parameters.
        if (rows.empty()) {
            kept.push_back(remove_white(line));
            continue;
        }
        bool matched = false;
        // A row of parameters is offered to one line after another until one takes an item from
        // it. Lines "a.rpt" and "b.par" with the row "b.par &x=1": the first takes nothing, so the
        // cursor stays and the second line gets the row. Past the end, null is passed.
        const std::string* row = cursor < rows.size() ? &rows[cursor] : nullptr;
        kept.push_back(merge_row(line, row, cut_cells, &matched));
        // The cursor belongs to the caller because read_presentation merges one line per call and
        // must go on where the last call stopped.
        if (matched) ++cursor;
    }
    return 0;
}

// Reads a presentation definition. `built` tells whether a frame
// presentation was built at its end marker (with its result in `result`).
int read_presentation(RunContext* ctx, std::FILE* file, const std::string& parameters, const std::string& folder,
                      const std::string& login, std::vector<std::string>& kept, bool& built, int& result) {
    // '|' separates the rows of run parameters. "a.par &x=1;b.par &y=2|c.par &z=3" makes two rows,
    // the first with two items.
    const std::vector<std::string> parts =
        parameters.empty() ? std::vector<std::string>() : split_with(parameters, kParameterRowMax, '|', 0);
    ctx->fborder = 1;
    size_t cursor = 0;
    size_t rows = 0;
    std::vector<char> buffer(kLineMax);
    while (std::fgets(buffer.data(), kLineMax, file)) {
        std::string line = remove_white(buffer.data());
        // Called by branches that need a single value; the list branches use value_of directly,
        // since a ';' there separates items.
        auto value = [&line]() {
            std::string v(value_of(line));
            remove_semicolon(v);
            return v;
        };
        // The start marker must come before the "template=" lines it governs, because in_compound
        // decides whether a template is a cell of the page or the template of the whole
        // presentation.
        if (line.starts_with("cmr-start") || line.starts_with("com-start")) {
            ctx->command_code = 40;
            ctx->in_compound = 1;
        } else if (line.starts_with("com-end") || line.starts_with("cmr-end")) {
            return 0;
        } else if (line.starts_with("ftemplate=")) {
            std::string v = value();
            if (!is_none_html(v)) {
                if (check_name_component(ctx, v) != 0) return -1;
                ctx->ftemplate = v;
            }
        } else if (line.starts_with("framelist=")) {
            std::string v(value_of(line));
            // A missing list sets the error but reading continues; the end marker then sees the
            // flag and returns -1 instead of building.
            if (v.empty() || v[0] == ';') {
                fail_key(ctx, "SQ0215");
            } else if (!parts.empty()) {
                // Run parameters replace the list from the file completely, with '|' turned into
                // ';': "a.rpt|b.par &x=1" becomes "a.rpt;b.par &x=1".
                std::string joined;
                for (const std::string& p : parts) joined += (joined.empty() ? "" : ";") + p;
                ctx->framelist = joined;
            } else {
                ctx->framelist = v;
            }
        } else if (line.starts_with("framesize=")) {
            ctx->framesize = read_int(value_of(line));
        } else if (line.starts_with("fborder=")) {
            if (value_of(line).starts_with("0")) ctx->fborder = 0;
        } else if (line.starts_with("framepar-start") || line.starts_with("frame-start")) {
            ctx->command_code = 54;
            ctx->in_frame = 1;
        } else if (line.starts_with("framepar-end") || line.starts_with("frame-end")) {
            // The frame presentation is built right here, while the definition is still open. The
            // function's own 0 just says that reading went well; the outcome of the build is
            // passed back in result.
            built = true;
            result = ctx->error_flag ? -1 : process_frame(ctx, folder, login);
            return 0;
        } else if (line.starts_with("horizontal=")) {
            if (ctx->error_flag) continue;
            // Rows beyond the limit set the error and are skipped, and no later row is merged
            // because the flag is checked first.
            if (rows >= kCompoundRowMax) {
                fail_key(ctx, "SQ0188", {static_cast<long long>(kCompoundRowMax)});
                continue;
            }
            ++rows;
            const std::vector<std::string> one{std::string(value_of(line))};
            // A failed merge leaves its error pending and reading goes on; parsePresentationPar
            // tests the flag after the file has been read.
            if (merge_compound_lines(ctx, one, parts, false, kept, cursor) != 0) continue;
        } else if (line.starts_with("rdesc")) {
            if (!ctx->error_flag) ctx->rdesc = std::string(value_of(line));
        } else if (line.starts_with("rfolderid")) {
            if (!ctx->error_flag) ctx->rfolderid = std::string(value_of(line));
        } else if (line.starts_with("template=")) {
            if (ctx->error_flag) continue;
            std::string v = value();
            if (is_none_html(v)) {
                if (!ctx->in_compound && !ctx->default_template.empty()) ctx->template_name = ctx->default_template;
            } else if (ctx->in_compound) {
                // The line is rebuilt from the cleaned value, without its semicolon, in the form
                // process_compound looks for.
                kept.push_back("template=" + v);
            } else if (check_name_component(ctx, v) == 0) {
                ctx->template_name = v;
            }
            // The copy in hrunp follows the context's template name whenever that object exists,
            // even if this line did not change the name.
            if (ctx->hrunp) ctx->hrunp->template_name = ctx->template_name;
        }
    }
    return 0;
}

}  // namespace

int parsePresentationPar(RunContext* ctx, const char* def_name, const std::string& parameters,
                         const std::vector<std::string>& items, const std::string& def_folder,
                         const std::string& login) {
    std::vector<std::string> kept;
    try {
        // There are three sources: a definition file, a frame list already in the context, or the
        // command lines passed as items. The first may finish the whole job; the others prepare
        // data for the two calls at the end.
        if (def_name) {
            std::string path;
            const std::string name = def_name;
            // The caller's folder takes part in finding the definition just for compound pages;
            // otherwise an empty folder is passed.
            const bool in_folder = ctx->in_compound && !def_folder.empty();
            if (resolve_definition(ctx, name, in_folder ? def_folder : std::string(), path) != 0) return -1;
            DefinitionFile file(std::fopen(path.c_str(), "r"));
            if (!file) return fail_key(ctx, "SQ0210", {name});
            // Set before reading, because a frame presentation is built during the read and
            // batch_folder derives its folder from this path.
            ctx->replay_path = path;
            bool built = false;
            int result = 0;
            if (read_presentation(ctx, file.get(), parameters, def_folder, login, kept, built, result) != 0)
                return -1;
            file.reset();
            // A frame presentation is complete at its end marker; going on would build it a second
            // time below.
            if (built) return result;
            if (ctx->error_flag) return -1;
        } else if (ctx->in_frame) {
            if (!parameters.empty()) {
                if (ctx->framelist.empty()) return fail_key(ctx, "SQ0215");
                // The list from the command lines is kept and the parameters are merged into it
                // entry by entry, whereas a definition's list is replaced by them.
                ctx->framelist = merge_frame_list(ctx->framelist, parameters);
            }
        } else {
            std::vector<std::string> rows;
            if (!parameters.empty()) rows = split_with(parameters, kParameterRowMax, '|', '\'');
            size_t cursor = 0;
            // Cells are cut to their definition names here, so a parameter row can match a command
            // line that carries parameters of its own.
            if (merge_compound_lines(ctx, items, rows, true, kept, cursor) != 0) return -1;
        }
    } catch (const std::bad_alloc&) {
        return fail_key(ctx, "SQ0196");
    }
    if (ctx->in_frame) return process_frame(ctx, def_folder, login);
    return process_compound(ctx, kept, def_folder, login);
}
