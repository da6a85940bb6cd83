/*
 * Turns a message key and a list of values into finished text. catalogue_text chooses the format,
 * and fill_catalogue_format walks it once from left to right, taking one value for each conversion
 * it recognises.
 */
#include "core/catalogue_text.h"

#include <cstring>

#include "core/message_catalogue.h"

namespace {

std::string as_text(const MsgArg& arg) {
    if (const auto* s = std::get_if<std::string_view>(&arg)) return std::string(*s);
    return std::to_string(std::get<long long>(arg));
}

}  // namespace

std::string fill_catalogue_format(std::string_view format, std::initializer_list<MsgArg> args) {
    std::string out;
    auto next = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // "%" [flags] [width] ["." precision] [length] conversion
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0", format[j])) ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        // -1 means no precision was given, which differs from "%.s", where precision 0 empties the
        // text.
        long precision = -1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                // The bound stops the number at six digits, so a long digit run cannot overflow
                // it.
                if (precision < 100000) precision = precision * 10 + (format[j] - '0');
                ++j;
            }
        }
        while (j < format.size() && std::strchr("hlLqjzt", format[j])) ++j;
        // Takes no value, so the next conversion still gets its own: "%5y" comes out as written.
        if (j >= format.size() || !std::strchr("sdiucxXfgeE", format[j])) {
            // Not a conversion we fill: copy the text as it stands.
            out.append(format.substr(i, j - i));
            i = j;
            continue;
        }
        char conv = format[j];
        std::string value;
        // Flags and width are parsed but not applied: "%-5.3s" with "abcdef" gives "abc".
        if (next != args.end()) value = as_text(*next++);
        if (conv == 's' && precision >= 0 && value.size() > static_cast<size_t>(precision))
            value.resize(static_cast<size_t>(precision));
        out += value;
        i = j + 1;
    }
    return out;
}

std::string catalogue_text(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args,
                           const char* fallback) {
    std::string format;
    // With a fallback given, a key that sqbuiltin does not know never reaches sqgetmsg.
    if (fallback && !sqbuiltin(key)) format = fallback;
    else format = sqgetmsg(ctx, key);
    return fill_catalogue_format(format, args);
}
