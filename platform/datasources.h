// The data-source file: which database an "@alias" of a connect text opens,
// and for SQLite sources which logins may open it.
//
// One entry per line; blank lines and lines beginning with "#" are skipped:
//   ALIAS sqlite:PATH                    (a relative PATH is taken from the file's folder)
//   ALIAS postgresql:KEYWORD=VALUE ...   (libpq keywords such as host, port, dbname;
//                                         never a password: such an entry is refused)
//   ALIAS login USER pbkdf2-sha256$ITERATIONS$SALT$KEY
//                                        (SQLite sources: one line per login; salt and
//                                         key in lower-case hexadecimal)
// Aliases are matched without regard to case. User names are matched as
// PostgreSQL matches role names (see login_name), in the connect text and in
// the login lines alike. A connect text without "@alias" uses the entry
// `default`. The alias is only ever looked
// up here, never used as a path or connection string by itself.
#pragma once

#include <string>
#include <vector>

namespace datasource {

enum class Kind { sqlite, postgresql };

struct Login {
    std::string user;
    std::string hash;  // "pbkdf2-sha256$ITERATIONS$SALT$KEY"
};

struct Entry {
    std::string alias;
    Kind kind = Kind::sqlite;
    std::string target;  // SQLite: absolute path; PostgreSQL: the keyword text
    std::vector<Login> logins;
};

// The file the layer reads: $VEXO_DATASOURCES, else the program's default
// (set_default_file), else "./datasources".
std::string source_file();
void set_default_file(const std::string& path);

// Looks `alias` up ("" means "default"). 0 found; otherwise a failure code
// of ora7.h (kSourceFile, kUnknownSource) with `message` set.
int find(const std::string& file, const std::string& alias, Entry& out, std::string& message);

// A login line "ALIAS login USER pbkdf2-sha256$..." for the file, with a new
// random salt. Empty when no random bytes could be had.
std::string make_login_line(const std::string& alias, const std::string& user, const std::string& password,
                            unsigned iterations = 100000);

// True when `password` matches the stored hash (constant-time comparison).
bool verify_password(const std::string& hash, const std::string& password);

// The login name that a typed user name stands for: a name in double quotes
// keeps its case (a doubled quote inside stands for one quote); any other
// name has its letters A to Z folded to lower case, as PostgreSQL folds
// unquoted names.
std::string login_name(const std::string& typed);

// True when `user` (a login name, already folded) may open the SQLite entry
// with `password`.
bool login_allowed(const Entry& e, const std::string& user, const std::string& password);

}  // namespace datasource
