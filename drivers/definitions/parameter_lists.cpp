// The definition and parameter lists of saved presentations: the
// definitions a presentation's rows name, the parameter names a definition
// declares, and a presentation's parameter list rebuilt for a schedule.
#include <fstream>
#include <string>
#include <vector>

#include "core/catalogue_text.h"
#include "core/config_file.h"
#include "core/definition_checks.h"
#include "core/document_tree.h"
#include "core/file_checks.h"
#include "core/run_context.h"
#include "core/text_utils.h"
#include "definitions/reader_services.h"

namespace {

// substr clamps to the length of the line, so a line shorter than the prefix compares unequal
// instead of throwing.
bool begins(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// Stores the not-found text of `key` for `path` and prints it whole.
int not_found(RunContext* ctx, const char* key, const std::string& path) {
    // The error is set and printed in one go, so callers just pass on the -1 and have nothing left
    // to report.
    set_error(ctx, catalogue_text(ctx, key, {path}) + "\n");
    out_error_msg(ctx);
    return -1;
}

// The ';'-separated items of `text` with single-quoted stretches kept
// together, at most `limit`.
std::vector<std::string> quoted_items(const std::string& text, int limit) {
    // The splitter cuts the text in place and its items point into this buffer, so they are copied
    // to strings before the buffer goes out of scope.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    std::vector<char*> items(static_cast<size_t>(limit));
    int count = 0;
    getargs3(buffer.data(), &count, items.data(), limit, '\'');
    return std::vector<std::string>(items.begin(), items.begin() + count);
}

// Every ';'-terminated item of `text` (a last item without ';' is dropped).
std::vector<std::string> terminated_items(std::string_view text) {
    std::vector<std::string> out;
    size_t from = 0;
    // "a;b;c" gives "a" and "b": the loop stops at the last ';' and the tail after it is not
    // stored.
    for (size_t semi = text.find(';'); semi != std::string_view::npos; semi = text.find(';', from)) {
        out.emplace_back(text.substr(from, semi - from));
        from = semi + 1;
    }
    return out;
}

}  // namespace

int get_ParCombo_File_List(RunContext* ctx, const std::string& name, std::string* result) {
    result->clear();
    std::string path;
    if (!user_tree_file(ctx, name, path)) return not_found(ctx, "SQ0210", path);
    if (check_cmp_file(ctx, path) < 0) {
        out_error_msg(ctx);
        return -1;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return not_found(ctx, "SQ0210", path);
    std::string line;
    while (std::getline(in, line)) {
        if (begins(line, "para-en") || begins(line, "chart-end")) break;
        if (!begins(line, "horizontal=")) continue;
        // The carriage return has to go before the ';' is added, or it would end up inside the
        // name of the last cell.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // terminated_items drops an unterminated tail, so this ';' is what keeps the last cell of
        // the row.
        line += ';';
        // Each cell names a definition, its run parameters after a blank.
        for (const std::string& cell : terminated_items(std::string_view(line).substr(11))) {
            // Rows "horizontal=a.rpt x;b.rpt" and "horizontal=c.rpt" give "a.rpt;b.rpt;;c.rpt;":
            // each row ends in ';', and the next row's first name adds another, which makes the
            // empty item between them.
            if (!result->empty()) *result += ';';
            *result += cell.substr(0, cell.find(' '));
        }
        *result += ';';  // rows are separated by an empty item
    }
    return 0;
}

int get_Par_From_Par_File(RunContext* ctx, const std::string& name, std::string* result) {
    std::string_view bare = name;
    if (begins(bare, "img=")) bare.remove_prefix(4);
    // The user name becomes part of this folder, which is why it must pass valid_name_component
    // before any path built from it is opened.
    const std::string folder = doc_root(ctx) + "/morvelta/user/" + ctx->user + "/rpt";
    std::string path;
    if (!valid_name_component(ctx->user) || !resolve_inside(folder, bare, path))
        return not_found(ctx, "SQ0209", folder + "/" + std::string(bare));
    std::ifstream in(path, std::ios::binary);
    if (!in) return not_found(ctx, "SQ0209", path);
    std::string line;
    while (std::getline(in, line)) {
        if (begins(line, "report-end") || begins(line, "chart-end") || begins(line, "para-end")) break;
        if (!begins(line, "param=")) continue;
        // The search starts at 6, the length of "param=". "param=region;Sales region" yields
        // "region"; a line with no ';' adds nothing.
        size_t semi = line.find(';', 6);
        if (semi == std::string::npos) continue;
        // Names are joined by blanks and appended to what the caller's string already holds, since
        // it is not cleared here.
        if (!result->empty()) *result += ' ';
        *result += line.substr(6, semi - 6);
    }
    return 0;
}

RunContext* buildCMRParamList(RunContext* ctx, const std::string& path, const std::string& parameters,
                              std::string* out) {
    *out = parameters;
    // The list is kept as given when it has at most one item, when there is no path, or when the
    // definition cannot be opened; in those cases there are no rows to spread it over.
    const std::vector<std::string> items = split_items(parameters, ';', 128);
    if (items.size() <= 1 || path.empty()) return ctx;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ctx;

    out->clear();
    // Parameter items are placed strictly in order. With items "a.par x=1", "b.par y=2", "c.par
    // z=3" and rows "a.par;b.par" and "c.par", the result is "a.par x=1; b.par y=2 | c.par z=3".
    // An item that no later cell names stays unplaced and holds back those after it.
    size_t cursor = 0;            // the next parameter item to place
    bool earlier_row_took = false;
    std::string line;
    while (std::getline(in, line)) {
        line = remove_white(line.substr(0, 5119));
        if (begins(line, "framepar-start")) {
            *out = parameters;  // frame presentations keep their list
            return ctx;
        }
        // Once the error flag is set, rows are skipped but reading goes on, so a later
        // "framepar-start" still restores the original list.
        if (!begins(line, "horizontal=") || ctx->error_flag) continue;
        bool row_took = false;
        for (const std::string& cell : quoted_items(line.substr(11), 30)) {
            if (cursor >= items.size()) break;
            const std::string& item = items[cursor];
            size_t blank = item.find(' ');
            // An item needs a blank between its definition name and its parameters, because the
            // name in front of it is what the cells are compared with.
            if (blank == std::string::npos) {
                set_error(ctx, "Error: VEXO-0297: Invalid parameter list\n");
                break;
            }
            if (cell.find(item.substr(0, blank)) == std::string::npos) continue;
            // "; " joins items taken by the same row; " | " marks the first item of a row that
            // follows an earlier row with items. Rows that take nothing leave no mark.
            if (row_took)
                *out += "; ";
            else if (earlier_row_took)
                *out += " | ";
            *out += item;
            row_took = true;
            ++cursor;
        }
        if (row_took) earlier_row_took = true;
    }
    return ctx;
}
