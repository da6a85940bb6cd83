// The interpreter's keyword table: every keyword is reachable in its group
// (no earlier keyword takes its lines), and every keyword of the settings
// service reaches the dispatch.
#include <gtest/gtest.h>

#include "server/command_interpreter.h"
#include "server/setting_commands.h"

namespace {

TEST(KeywordTable, EveryKeywordMatchesItself) {
    for (const InterpreterKeyword& kw : interpreter_keywords()) {
        EXPECT_NE(kw.group.find(kw.text[0]), std::string_view::npos) << kw.text << " is outside its group";
        EXPECT_EQ(match_keyword(kw.text), kw.text) << "an earlier keyword takes " << kw.text;
    }
}

TEST(KeywordTable, PrefixMatchingFollowsTheTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"connection=x", "connect"},          // any text after the first 7 characters
        {"describe-sp proc", "describe"},     // one entry answers both forms
        {"all-spr", "all-spr"},               // not taken by "all-sp"
        {"all-sp", "all-sp"},
        {"ctab-nt-hxyz", "ctab-nt-html"},     // compared over 9 characters
        {"frm-start;rep.par", "frm-start;"},
        {"gen_image", "gen_image"},
        {"gen_image=0", "gen_image="},
        {"rdescription", "rdesc"},
        {"UMds", "UMds"},
        {"zzz", ""},                           // no group
        {"", ""},
        {"Report-start", ""},                  // groups are case-sensitive
    };
    for (const auto& [line, keyword] : cases) EXPECT_EQ(match_keyword(line), keyword) << line;
}

TEST(KeywordTable, SettingKeywordsReachTheDispatch) {
    for (const KeywordInfo& k : setting_keywords()) {
        EXPECT_FALSE(match_keyword(k.keyword).empty()) << k.keyword << " has no route in the interpreter";
    }
}

}  // namespace
