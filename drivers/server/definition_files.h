// Definition files: save mode, replay of a saved definition ("@"), the user
// file upload ("putufile=", "l=", "file-end="), the recorded command lines
// and the pending temporary-table statements.
//
// A definition file is the block's start marker, "vsn=OrbelSQL6.3", the
// setting lines written in save mode (as received, after trimming) and the
// end marker, one line each. It is written under a temporary name beside its
// final place and renamed there only after a checked close, so a failed or
// interrupted save never leaves a half-written definition behind.
#pragma once

#include <string>
#include <string_view>

#include "server/command_interpreter.h"

struct RunContext;

// The version line every definition file carries as its second line.
inline constexpr std::string_view kDefinitionVersionLine = "vsn=OrbelSQL6.3";

// --- recorded command lines (read by the runners for the output manager)

// Called at the start of every call: empties the recorded lines and clears
// `recording`. 0, or -1 after printing the allocation message (the call ends).
int rptcmdinit(RunContext* ctx);
// Appends a copy of `line`. 0, or -1 after printing the allocation message.
int rptcmdput(RunContext* ctx, std::string_view line);
// Called at the end of every call: releases the lines, clears `recording`.
void rptcmdfree(RunContext* ctx);

// Appends a copy of `statement` to the pending temporary-table statements.
// 0, or -1 with the allocation message pending and error_flag set.
int parse_temptab_save(RunContext* ctx, std::string_view statement);

// --- save mode

// Starts save mode for the current block ("repdef=", "comdef=", "chartdef=",
// "paradef=", "tmpsp="): the trimmed value must pass check_file and becomes
// `output_name`; the definition file of the block's kind is opened and its
// two head lines written. Failures stay pending (error_flag) for the block
// end; the call is in save mode in every case.
void start_save_mode(RunContext* ctx, CommandCall* call, std::string_view value);

// Writes one setting line to the open definition file, unless error_flag is
// set, an earlier write failed or no file is open.
void save_mode_write(RunContext* ctx, CommandCall* call, std::string_view line);

// The block end in save mode: with an error pending or a failed write the
// file is dropped and the error printed whole; otherwise the end line is
// written ("para-end" for every "para-end" line), the file closed (checked)
// and renamed into place, and "RDF Generated\n" printed. Leaves save mode.
// Always ends the call.
LineResult save_mode_end(RunContext* ctx, CommandCall* call, std::string_view end_line);

// Drops the definition being saved (closes it and removes its temporary
// file); the old definition, if any, stays.
void drop_definition_file(CommandCall* call);

// --- replay

// A line beginning with "@": checks the connection and the definition (in
// the server form only definitions under the document root's user folders;
// absolute names in the batch form), remembers its name and folder, sets
// `replay_path`, clears `recording` and asks the reading loop to read the
// call's lines from that file (call->from_file with `replay_path`).
// Failures are printed short and end the call.
LineResult replay_definition(RunContext* ctx, CommandCall* call, std::string_view line);

// Handles the definition-file commands ("repdef=" and its kin, "repfile="
// and its kin, "runcar=", "runpar=", "bldform=", "putufile=", "l=",
// "file-end=", "del="). LineResult::unknown when the line is none of them.
LineResult definition_file_command(RunContext* ctx, CommandCall* call, std::string_view line);
