/*
 * Answers LineResult::unknown for every line, without reading its arguments.
 */
#include "core/setting_commands.h"

LineResult session_setting_command(RunContext*, CommandCall*, std::string_view) {
    return LineResult::unknown;
}
