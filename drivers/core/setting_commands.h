// Session and setting commands, and the definition-file commands
// (save mode, replay, user files).
#pragma once

#include <string_view>

#include "core/command_interpreter.h"

// Handles one trimmed line whose keyword belongs to the session, setting or
// definition-file commands. Returns LineResult::unknown when the line is
// none of them.
LineResult session_setting_command(RunContext* ctx, CommandCall* call, std::string_view line);
