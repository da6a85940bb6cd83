// The client areas of the connector's database back end. One back end is
// built in: the release-7 call interface (the qoraconn builds).
#pragma once

#include <cstring>

#include "ora7.h"

namespace conn {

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

}  // namespace conn
