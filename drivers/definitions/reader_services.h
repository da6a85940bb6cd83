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

// --- run parameters (definitions/run_parameters.h has the parts)

// Removes one trailing ';' from `text`; an empty text leaves run_parameters
// alone, otherwise run_parameters becomes a copy of it. 0, or -1 with SQ1690
// pending when the copy cannot be made.
int save_parameter(RunContext* ctx, std::string& text);
// Replaces the user macros in `parameter_list` (in place) and keeps, of its
// items, those that sql names in run_parameters, those the pre-run block
// names in spblk_parameters and those the post-run block names in
// spblkpost_parameters (an empty block text is no block; only the first
// place where a name stands decides, and a name followed there by an
// identifier character or "$" is not named). Nothing happens when
// run_parameters or the list is empty. 0, or -1 with SQ1690 pending.
int separateParameters(RunContext* ctx, const std::string& pre_block, const std::string& post_block,
                       std::string& parameter_list);
// Puts the run parameters into sql, the title, the column labels and the
// callback text. 0; -1 with SQ0243 (a value that is no literal, list or
// word) or SQ0071 (the SQL grew past its limit) pending: nothing may run.
int process_substitution(RunContext* ctx);
// Applies the run parameters to one temporary-table statement in place;
// 0, or -1 with SQ0243 or SQ0071 pending.
int process_tt_substitution(RunContext* ctx, std::string& statement);

// --- definition readers
//
// Each starts with init_command, fills the run context from the file's
// setting lines and the run parameters and runs the definition. 0 when the
// definition was read and its run attempted (failures of statement blocks
// and of some runs are printed by the reader and leave error_flag set);
// -1 with the error pending when the reader or the runner failed. `items`:
// the definition name, then "name=value" run parameters. `part`: the item's
// number in a presentation, else 0. `def_folder`: the presentation folder.

int parse_car(RunContext* ctx, const std::vector<std::string>& items, int part, const std::string& def_folder);
// items[0] is "img=" and the definition name.
int parse_car_img(RunContext* ctx, const std::vector<std::string>& items, int part,
                  const std::string& def_folder);
// `pdf` 1: the run produces PDF whatever the definition says.
int parse_par(RunContext* ctx, const std::vector<std::string>& items, int part, const std::string& def_folder,
              int pdf);
int parse_img(RunContext* ctx, const std::string& chart_text, int part);
// Presentation items without run parameters: charts and cubes, and
// reports, queries, CSV and crosstab definitions.
int parse_cht(RunContext* ctx, const std::string& def_name, int part);
int parse_rpt(RunContext* ctx, const std::string& def_name, int part);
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

// Reads and runs a presentation definition (`def_name`, with `parameters`
// for its items), or one that arrived as command lines (`def_name` null:
// "cmr-end", "framepar-end", with the collected "horizontal=" `items`).
// 0, or -1 with the error pending.
int parsePresentationPar(RunContext* ctx, const char* def_name, const std::string& parameters,
                         const std::vector<std::string>& items, const std::string& def_folder,
                         const std::string& login);
// Writes and announces the compound page of the rows `items`. 0, or -1.
int process_compound(RunContext* ctx, const std::vector<std::string>& items, const std::string& def_folder,
                     const std::string& login);
// Builds the frame presentation of framelist: the list page, one page per
// item, the frameset page. 0, or -1.
int process_frame(RunContext* ctx, const std::string& def_folder, const std::string& login);
// A compound presentation's parameter list for a schedule: the ";"-separated
// items of `parameters` placed by the definition's rows, items of one row
// joined by "; ", rows by " | ". A single item, an empty path, a file that
// cannot be opened or a frame presentation keep `parameters`. An item
// without a blank sets "Error: VEXO-0297: Invalid parameter list" and the
// error flag; the caller goes on.
RunContext* buildCMRParamList(RunContext* ctx, const std::string& path, const std::string& parameters,
                              std::string* out);
// Writes the list-page link of item `part` (named `def_name`) of the frame
// presentation being built. Returns 0.
int set_frame_button(RunContext* ctx, const std::string& def_name, int part);
// Writes the frameset page of the frame presentation; `title_template` (a
// page of the templates folder) fills a title frame when not empty. 0, or
// -1 with SQ0285 pending.
int build_top_frame_page(RunContext* ctx, const std::string& title_template);

// --- forms

int process_procedure(RunContext* ctx, const std::string& def_name, int password_encoding,
                      const std::string& login, int flag);
int parse_sp(RunContext* ctx, const std::string& path, const std::string& login, int flag);
void init_html_runtime(ParamFormRuntime* form);
int build_html_runtime_form(RunContext* ctx, const std::string& def_name, const std::string& login, int flag,
                            int form_folder);
