// Message catalogue: numbered texts by key, built in and from language files.
#pragma once

#include <map>
#include <string>

struct RunContext;

struct MSGCTX {
    std::map<std::string, std::string> texts;  // texts loaded from the language file
    std::string reply;                         // the shared reply buffer of sqgetmsg
};

// Returns the catalogue text for `key` (e.g. "SQ0000"); the text lives in the
// context's reply buffer until the next lookup.
const char* sqgetmsg(RunContext* ctx, const char* key);
