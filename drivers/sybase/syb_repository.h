// The repository connection of the Sybase build. Its entry points are those
// of db/repository_connection.h (UMconnect, the statement runners); these
// are its own callbacks and error step.
#pragma once

#include "ctlib.h"

struct RunContext;

// The repository context's message callbacks: as those of the report
// connection (the same formats, the same error text).
CS_RETCODE srv_msg_callback2(CS_CONTEXT* context, CS_CONNECTION* connection, CS_SERVERMSG* message);
CS_RETCODE ct_msg_callback2(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message);
CS_RETCODE cs_msg_callback2(CS_CONTEXT* context, CS_CONNECTION* connection, CS_CLIENTMSG* message);

// Sets the error flag; 0.
int get_errmsg2(RunContext* ctx);
