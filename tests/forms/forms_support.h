// Helpers of the form tests: definitions in the user's rpt folder, the
// option values of a produced selection list, HTML entities undone.
#pragma once

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "list_e2e/list_fixture.h"

namespace formtest {

using listtest::Db;
using listtest::ListDb;

// The text a browser shows for an attribute written with our escaper.
inline std::string unescape(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), plain);
    }
    return text;
}

// The VALUE attributes of the OPTIONs of the SELECT named `name` (as
// written, escaped) in `page`, unescaped.
inline std::vector<std::string> options_of(const std::string& page, const std::string& name) {
    std::vector<std::string> values;
    size_t at = page.find("NAME=\"" + name + "\">");
    if (at == std::string::npos) return values;
    size_t end = page.find("</SELECT>", at);
    std::string list = page.substr(at, end - at);
    static const std::regex kOption("<OPTION (?:SELECTED )?VALUE=\"([^\"]*)\">");
    for (std::sregex_iterator it(list.begin(), list.end(), kOption), stop; it != stop; ++it)
        values.push_back(unescape((*it)[1]));
    return values;
}

// A definition file in the user's rpt folder.
inline void write_definition(ListDb& db, const std::string& name, const std::string& text) {
    db.home().write("morvelta/user/" + db.user() + "/rpt/" + name, text);
}

// A parameterized report definition around `lines` (its parameter lines).
inline std::string par_definition(const std::string& lines) {
    return "para-start\nvsn=OrbelSQL6.3\nfromtab=sales\nsel_col=region\n" + lines + "para-end\n";
}

}  // namespace formtest
