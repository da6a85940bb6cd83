// Checks that a definition file holds the start and end markers of its kind.
#pragma once

#include <string>

struct RunContext;

// Definition checks: 0 when the file holds the markers of its kind, else -1
// with the catalogue text pending in the run context (error flag set).
int check_def_file(RunContext* ctx, const std::string& path);
int check_cmp_file(RunContext* ctx, const std::string& path);
int check_all_def(RunContext* ctx, const std::string& path);
