// The database connector: a line-command SQL server on standard input and
// output with one database session.

#include <clocale>

#include "connector_session.h"
#include "reply_stream.h"
#include "trace_file.h"

int main() {
    using namespace conn;
    setvexotrace();
    ConnectorSession session;
    init_dbstr(&session);
    DBSTRPTR = &session;
    install_signal_handlers();
    starttick = now_tick();
    DBG("main", "enter loop", "NA", kNoCode);
    std::setlocale(LC_ALL, "");
    int rc = get_command(session);
    DBG("main", "loop finished, return", "NA", rc);
    flush_output();
    return 0;
}
