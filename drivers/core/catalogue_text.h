// Catalogue texts filled with values, safely.
//
// Catalogue texts are printf-style formats ("%s", "%.120s", "%d"). They come
// from the built-in catalogue or from an installation's language file, so
// they are never handed to printf: `catalogue_text` fills each conversion
// with the next value itself (a text for "%s", a number for "%d"; a
// mismatched value is written as text), keeps a precision on "%s", turns
// "%%" into "%" and copies anything else literally.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

struct RunContext;

using MsgArg = std::variant<std::string_view, long long>;

// Fills `format` with `args` as described above; missing values give "".
std::string fill_catalogue_format(std::string_view format, std::initializer_list<MsgArg> args);

// The catalogue text of `key`, filled with `args`. When the catalogue has no
// text for the key, `fallback` (the system's own text for it) is used.
std::string catalogue_text(RunContext* ctx, const char* key, std::initializer_list<MsgArg> args = {},
                           const char* fallback = nullptr);
