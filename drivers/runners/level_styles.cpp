/*
 * Splits the setting at its first semicolon and the rest at its first bar, and stores level and
 * style only after every check has passed.
 */
#include "runners/level_styles.h"

#include <string>
#include <string_view>

#include "core/run_context.h"
#include "runners/runner_frame.h"

namespace {

// The number of the leading decimal digits of `text` (0 without any).
long leading_number(std::string_view text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Digits after the ninth significant one are dropped, so the value fits a 32-bit long and
        // the later int casts: 12345678901 reads as 123456789.
        if (value < 100000000) value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

int get_substyle_info(RunContext* ctx, int* level) {
    const std::string& setting = ctx->substyle;
    if (setting.empty()) return runner_error(ctx, "SQ1675");
    size_t semi = setting.find(';');
    // Without a semicolon this is the whole text, so "1" passes here and fails on the level.
    std::string_view count = std::string_view(setting).substr(0, semi);
    if (leading_number(count) != 1) return runner_error(ctx, "SQ1620");
    long substyle_level = 0, style = 0;
    if (semi != std::string::npos) {
        std::string_view second = std::string_view(setting).substr(semi + 1);
        size_t bar = second.find('|');
        // Without a bar the level stays 0 too: "1;2" ends in SQ1621.
        if (bar != std::string_view::npos) {
            substyle_level = leading_number(second.substr(0, bar));
            style = leading_number(second.substr(bar + 1));
        }
    }
    if (substyle_level <= 1) return runner_error(ctx, "SQ1621");
    // "1;2|" has no style digits and passes as kLevelBreak.
    switch (style) {
    case kLevelBreak: case kLevelForm: case kLevelMasterRow: case kLevelMasterColumn: case kLevelDrill:
    case kLevelLabel: break;
    default: return runner_error(ctx, "SQ1622");
    }
    ctx->substyle_kind = static_cast<int>(style);
    *level = static_cast<int>(substyle_level);
    return 0;
}
