// A data source per test on each backend, and small helpers over the
// release-7 calls. PostgreSQL cases need the test cluster (fixture "pg")
// and fail without it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ora7.h"

namespace enginetest {

enum class Backend { sqlite, postgresql };

std::string backend_name(const ::testing::TestParamInfo<Backend>& info);

// One login on one data source: a SQLite file with a login line, or a
// PostgreSQL role (password checked by the server) with its own schema.
class Source {
public:
    // A step that fails adds a test failure and leaves the source not ready.
    explicit Source(Backend b);
    ~Source();
    bool ready() const { return ready_; }
    Backend backend() const { return backend_; }
    const std::string& alias() const { return alias_; }
    const std::string& user() const { return user_; }
    std::string owner() const;  // the user in upper case: the owner of its objects
    std::string connect_text() const { return user_ + "/" + password_ + "@" + alias_; }
    const std::string& file() const { return file_; }
    const std::string& dir() const { return dir_; }

private:
    Backend backend_;
    bool ready_ = false;
    std::string dir_, file_, alias_, user_, password_ = "tiger";
};

// Installs the dictionary views on the test cluster (once per process).
void install_pg_dictionary();

using Row = std::vector<std::optional<std::string>>;

struct Result {
    int rc = 0;  // 0, or the failing call's code
    std::vector<Row> rows;
    std::vector<std::string> names;
};

// Parses and executes; returns the code of the first failing call.
int exec(Cda_Def& cur, const std::string& sql);
// Runs a query and fetches every row as strings (buffers of `width` bytes,
// `batch` rows per ofen).
Result query(Cda_Def& cur, const std::string& sql, int batch = 7, int width = 256);
// Text of the last error on the logon.
std::string error_text(Lda_Def& lda, int rc);

// A logged-on area pair, logged off at the end.
struct Logon {
    Lda_Def lda{};
    Cda_Def cur{};
    unsigned char hda[kHostDataAreaSize]{};
    int rc = -1;
    explicit Logon(const std::string& connect_text);
    ~Logon();
};

}  // namespace enginetest
