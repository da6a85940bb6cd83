// The crosstab runner: runs a crosstab block's SQL ("cross-start", command
// code 81; "pcross-start", 86), writes every fetched row into the crosstab
// data file and hands it to the crosstab engine; report style 14 writes the
// rows as one marked table instead; PDF, XML and Java report page outputs
// are completed through the outside output manager.
#pragma once

struct RunContext;

// Returns 0 when the crosstab was produced or there was nothing to do here
// (a crosstab without column axis runs as a list report inside the limit
// check), -1 after an error with the message pending and the error flag set.
// Writes an audit record: operation 8 on success, 20 on failure.
int process_crosstab(RunContext* ctx, int part);
