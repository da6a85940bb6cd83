// Definition readers, run parameters, presentations and forms.
//
// Every reader takes the run context and returns 0 on success, or a negative
// value with the message pending in `error_text` (and `error_flag` set).
// Item lists are the definition argument split at ";" (at most 128 items).
#pragma once

#include <string>
#include <vector>

#include "core/text_utils.h"

struct RunContext;
struct ParamFormRuntime;

// --- run parameters

// Removes one trailing ';' from `text`; an empty text leaves run_parameters
// alone, otherwise run_parameters becomes a copy of it. 0, or -1 with SQ1690
// pending when the copy cannot be made.
int save_parameter(RunContext* ctx, std::string& text);
// Keeps the parameters named by sql, the pre-run and the post-run block.
int separateParameters(RunContext* ctx, const std::string& pre_block, const std::string& post_block,
                       std::string& parameter_list);
// Puts the run parameters into sql before a parameterized run.
int process_substitution(RunContext* ctx);
// Applies the run parameters to one temporary-table statement in place.
int process_tt_substitution(RunContext* ctx, std::string& statement);

// --- definition readers

int parse_car(RunContext* ctx, const std::vector<std::string>& items, int flag, const std::string& def_folder);
int parse_car_img(RunContext* ctx, const std::vector<std::string>& items, int flag,
                  const std::string& def_folder);
int parse_par(RunContext* ctx, const std::vector<std::string>& items, int flag, const std::string& def_folder,
              int pdf);
int parse_img(RunContext* ctx, const std::string& chart_text, int flag);
// The definitions a presentation's "horizontal=" rows name (each cell cut at
// its first blank), each followed by ";", rows separated by an empty item:
// "a.par;b.car;;c.par;". `path` is relative to the users' folders. 0, or -1
// after the check's message or SQ0210 was printed whole.
int get_ParCombo_File_List(RunContext* ctx, const std::string& path, std::string* result);
// The parameter names a definition of the user's rpt folder declares in its
// "param=" lines (each up to its first ";"), appended to `result` joined by
// blanks. A leading "img=" of the name is dropped. 0, or -1 after SQ0209 was
// printed whole.
int get_Par_From_Par_File(RunContext* ctx, const std::string& name, std::string* result);

// --- presentations

// `def_name` may be null (a "cmr-end" or "framepar-end" block).
int parsePresentationPar(RunContext* ctx, const char* def_name, const std::string& parameters,
                         const std::vector<std::string>& items, const std::string& def_folder,
                         const std::string& login);
int process_compound(RunContext* ctx, const std::vector<std::string>& items, const std::string& def_folder,
                     const std::string& login);
int process_frame(RunContext* ctx, const std::string& def_folder, const std::string& login);
// A compound presentation's parameter list for a schedule: the ";"-separated
// items of `parameters` placed by the definition's rows, items of one row
// joined by "; ", rows by " | ". A single item, an empty path, a file that
// cannot be opened or a frame presentation keep `parameters`. An item
// without a blank sets "Error: VEXO-0297: Invalid parameter list" and the
// error flag; the caller goes on.
RunContext* buildCMRParamList(RunContext* ctx, const std::string& path, const std::string& parameters,
                              std::string* out);
int set_frame_button(RunContext* ctx, const std::string& output_path, int item);

// --- forms

int process_procedure(RunContext* ctx, const std::string& def_name, int password_encoding,
                      const std::string& login, int flag);
int parse_sp(RunContext* ctx, const std::string& path, const std::string& login, int flag);
void init_html_runtime(ParamFormRuntime* form);
int build_html_runtime_form(RunContext* ctx, const std::string& def_name, const std::string& login, int flag,
                            int form_folder);
