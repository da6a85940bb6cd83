// ReportConnection: the connection that runs the user's SQL.
#pragma once

struct ReportConnection {
};
