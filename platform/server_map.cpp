/*
 * Maps a server name to its databases: find reads the entry from the map file, and the entry's
 * target then gives either a SQLite path or a list of libpq keywords for one database name. The
 * file path is worked out again at each find, so a changed default takes effect at once.
 */
#include "server_map.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>

namespace servermap {

namespace {

std::string g_default_file;

}  // namespace

std::string map_file() {
    const char* env = std::getenv("VEXO_SERVERS");
    // A variable set to the empty text counts as unset.
    if (env && *env) return env;
    if (!g_default_file.empty()) return g_default_file;
    return "./servers";
}

void set_default_file(const std::string& path) { g_default_file = path; }

int find(const std::string& server, datasource::Entry& out, std::string& message) {
    return datasource::find(map_file(), server, out, message);
}

bool plain_database_name(const std::string& name) {
    if (name.empty() || name.size() > 30 || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '$' && c != '#') return false;
    return true;
}

std::string sqlite_database_path(const datasource::Entry& server, const std::string& name) {
    if (name == "master") return server.target;
    // Target "/data/main.db" with name "sales" gives "/data/sales.db"; a bare "main.db" has no
    // slash and gives "./sales.db".
    size_t slash = server.target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : server.target.substr(0, slash);
    return folder + "/" + name + ".db";
}

std::vector<std::pair<std::string, std::string>> postgresql_keywords(const datasource::Entry& server,
                                                                      const std::string& name) {
    std::vector<std::pair<std::string, std::string>> keywords;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(server.target.c_str(), &err);
    if (err) PQfreemem(err);
    // A target libpq cannot parse leaves the list empty, even for a name other than "master".
    if (!opts) return keywords;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && std::string(o->keyword) != "dbname") keywords.emplace_back(o->keyword, o->val);
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val && std::string(o->keyword) == "dbname" && name == "master") keywords.emplace_back("dbname", o->val);
    PQconninfoFree(opts);
    if (name != "master") keywords.emplace_back("dbname", name);
    return keywords;
}

}  // namespace servermap
