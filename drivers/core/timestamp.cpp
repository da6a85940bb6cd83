/*
 * Formats the current local time as text with localtime_r and strftime.
 */
#include "core/timestamp.h"

#include <ctime>

int get_timestamp(char* out) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(out, 30, "%Y/%m/%d %H:%M", &tm);
    return 0;
}
