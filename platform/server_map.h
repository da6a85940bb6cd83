// The server map of the Client-Library calls: which databases a server name
// of a connect text reaches, and for SQLite servers which logins may log in.
//
// The file has the grammar of the data-source file (datasources.h), with
// the server name in place of the alias:
//   SERVER sqlite:PATH          PATH is the server's database "master"; its
//                               other databases are the files NAME.db in the
//                               same folder (never created)
//   SERVER postgresql:KEYWORDS  libpq keywords; "master" is the database the
//                               keywords name, any other NAME the PostgreSQL
//                               database of that name on the same host
//   SERVER login USER HASH      a login allowed on a SQLite server
// Server names and user names are matched without regard to case; an empty
// server name means the entry "default".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "datasources.h"

namespace servermap {

// $VEXO_SERVERS, else the default set here, else "./servers".
std::string map_file();
void set_default_file(const std::string& path);

// Looks a server up. 0 found; otherwise a failure code with `message` set.
int find(const std::string& server, datasource::Entry& out, std::string& message);

// True for a plain database name: 1 to 30 letters, digits, "_", "$", "#",
// not beginning with a digit.
bool plain_database_name(const std::string& name);

// Where database `name` (plain, checked by the caller) of the server lives:
// the SQLite file, or the libpq keywords with its dbname. "master" is the
// entry itself.
std::string sqlite_database_path(const datasource::Entry& server, const std::string& name);
std::vector<std::pair<std::string, std::string>> postgresql_keywords(const datasource::Entry& server,
                                                                      const std::string& name);

}  // namespace servermap
