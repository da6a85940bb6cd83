// The report connection of the Sybase build: the process's client context,
// the message callbacks that bring every library and server message into
// the run context's error text, the connect step and the data-source answer.
#pragma once

#include "ctlib.h"

struct RunContext;

// Start-up: allocates the context (version 112), initialises
// Client-Library, installs the three callbacks and stores the run context
// as the context's user data. A failing step prints
// "Error: %s(rc=%d):%s\n" (its catalogue text SQ0357 to SQ0362, the result,
// an empty text) and the prompt line, ends and drops the context, and
// returns -1: the caller ends the process with status 1.
int syb_start_context(RunContext* ctx);

// The callbacks: the message, formatted, replaces ctx->error_text (at most
// 1023 characters) of the run context found through the context's user
// data; without one it is printed with a line end. Always CS_SUCCEED; they
// never set the error flag.
CS_RETCODE srv_msg_callback(CS_CONTEXT* context, CS_CONNECTION* connection, CS_SERVERMSG* message);
CS_RETCODE ct_msg_callback(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message);
CS_RETCODE cs_msg_callback(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message);

// Installs the callbacks and the user data on `context`: 0, or the step
// (1 to 4) that failed with its result in *rc.
int syb_install_callbacks(CS_CONTEXT* context, RunContext* ctx, CS_CSLIBMSG_FUNC cs, CS_CLIENTMSG_FUNC ct,
                          CS_SERVERMSG_FUNC srv, CS_RETCODE* rc);

// Opens the report connection with "user/password@server[.database]" (note
// the order: text first). Prints "Connected\n" and returns 0, or prints
// its failure line ("Connection Failed:" and the last library message),
// sets the error flag and returns -1.
int sybase_connect(const char* login, RunContext* ctx);

// "data_source": the server name of the report connection and "\n".
void get_datasource(RunContext* ctx);
