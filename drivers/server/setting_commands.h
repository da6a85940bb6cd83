// Session and setting commands, and the definition-file commands
// (save mode, replay, user files).
//
// One table maps every keyword to its rule: the run-context field it fills,
// how the value is read (copied, trimmed, grown, owned, appended, skipped on
// error, only when non-empty), what it writes in save mode, and its limits
// and messages. Setting errors never end the call: the message waits in
// `error_text` with `error_flag` set until the block end prints it.
#pragma once

#include <string_view>
#include <vector>

#include "server/command_interpreter.h"
#include "server/definition_files.h"

// Handles one trimmed line whose keyword belongs to the session, setting or
// definition-file commands (a line beginning with "@" replays a definition).
// Returns LineResult::unknown when the line is none of them.
//
// In save mode (call->save_mode) the interpreter calls save_mode_end at the
// block's end marker; "@" sets call->from_file and ctx->replay_path, and the
// reading loop then takes the call's lines from that file.
LineResult session_setting_command(RunContext* ctx, CommandCall* call, std::string_view line);

// How a keyword behaves in save mode.
enum class SaveRule {
    written,       // written to the definition, not applied (outside save mode: applied)
    written_only,  // written to the definition; ignored outside save mode
    applied,       // applied in both modes, never written
    not_written,   // ignored in both modes
};

// The keywords of the table, in matching order, with their save rule (for
// tests that walk the table).
struct KeywordInfo {
    std::string_view keyword;
    SaveRule save;
};
std::vector<KeywordInfo> setting_keywords();
