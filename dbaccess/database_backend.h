// The client areas of the connector's database back end: the release-7 call
// interface (the qoraconn builds) or Client-Library (qsybconn, VEXO_SYBASE).
#pragma once

#include <cstring>
#include <memory>

#ifdef VEXO_SYBASE
#include "ctlib.h"
#else
#include "ora7.h"
#endif

namespace conn {

#ifdef VEXO_SYBASE
// The context, connection and command of a session and its 257-byte message
// buffer, whose address is the context's user data: the message callbacks
// keep the latest message there.
struct BackendState {
    CS_CONTEXT* context = nullptr;
    CS_CONNECTION* connection = nullptr;
    CS_COMMAND* command = nullptr;
    std::unique_ptr<char[]> message;
};
#else
struct BackendState {
    Lda_Def lda;
    Cda_Def cda;
    unsigned char hda[kHostDataAreaSize];
    BackendState() { clear(); }
    void clear() {
        std::memset(&lda, 0, sizeof lda);
        std::memset(&cda, 0, sizeof cda);
        std::memset(hda, 0, sizeof hda);
    }
};
#endif

}  // namespace conn
