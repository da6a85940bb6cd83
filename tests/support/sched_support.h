// Helpers of the scheduling and mail tests: the home's bin folder with our
// programs, and the recording stand-ins of crontab, at and atq.
#pragma once

#include <map>
#include <string>

#include "support/server_driver.h"

namespace vexotest {

// Puts vexomail, postie, atlist, atlistu and batlist into the home's bin
// folder and a "vexosql" link to `server` (the batch form of job lines).
void install_bin(const TempHome& home, const std::string& server = "vexosql10s");

// A state folder for the stand-ins of tests/support/standins; no test
// touches the machine's crontab or at queue.
class Standins {
public:
    Standins();
    ~Standins();
    Standins(const Standins&) = delete;
    Standins& operator=(const Standins&) = delete;

    const std::string& state() const { return state_; }
    // PATH with the stand-ins first, and VEXO_STANDIN_STATE.
    std::map<std::string, std::string> env() const;
    // Every call of crontab, at and atq, one line each ("crontab -l").
    std::string calls() const;
    // The installed crontab ("" when none).
    std::string crontab() const;
    void set_crontab(const std::string& text) const;
    // Makes every crontab install (or at submission) fail.
    void fail_crontab(bool fail) const;
    void fail_at(bool fail) const;
    // The text of at job `id` as `at -c` prints it ("" when none).
    std::string at_job(const std::string& id) const;

private:
    std::string state_;
};

// Reads a whole file ("" when it cannot be read).
std::string read_file(const std::string& path);

}  // namespace vexotest
