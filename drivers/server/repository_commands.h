// The repository commands of the command interpreter: lines whose keyword
// begins with "UM". The interpreter matches the keyword (its table holds the
// same keywords) and hands the line here; each command writes its whole
// answer and the call ends.
#pragma once

#include <string_view>
#include <vector>

struct RunContext;

// Runs the repository command `keyword` (as matched, e.g. "UMgu=") of
// `line`, whose one trailing ";" was dropped: the argument is the text after
// the keyword. Returns 0 when the keyword is one of the table, -1 when not
// (nothing written).
int repository_command(RunContext* ctx, std::string_view keyword, std::string_view line);

// The keywords of the table, in order.
std::vector<std::string_view> repository_keywords();
