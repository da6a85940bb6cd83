/*
 * Turns a runtime-style command line into a call of one engine. Options are consumed from the
 * left, and -D options land in a process-wide table that the engine later queries by name, so
 * properties reach it without being passed as arguments. The first word that is not an option
 * selects the engine, whose return value becomes the launch result.
 */
#include "launcher.h"

#include <cstdio>
#include <map>

namespace vexoengine {

namespace {

// The transparent comparator std::less<> lets engine_property look up a string_view without
// building a std::string.
std::map<std::string, std::string, std::less<>>& properties() {
    static std::map<std::string, std::string, std::less<>> table;
    return table;
}

int refuse(const std::string& text) {
    std::printf("Error: %s\n", text.c_str());
    std::fflush(stdout);
    return 2;
}

}  // namespace

int launch(const std::vector<std::string>& args) {
    size_t i = 0;
    while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
        const std::string& opt = args[i];
        if (opt == "-cp" || opt == "-classpath") {
            if (i + 1 >= args.size()) return refuse("option " + opt + " needs a class path");
            i += 2;
        } else if (opt.rfind("-D", 0) == 0) {
            // Splits at the first '=': "-DDBNAME=a=b" has it at 8, so substr(2, 6) gives DBNAME
            // and the value is "a=b". Without '=' the value is empty, and a repeated name
            // overwrites the earlier value.
            size_t eq = opt.find('=');
            properties()[opt.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
                eq == std::string::npos ? std::string() : opt.substr(eq + 1);
            ++i;
        } else {
            return refuse("unknown option " + opt);
        }
    }
    if (i >= args.size()) return refuse("no class name given");
    const std::string& name = args[i];
    for (const EngineClass& c : engine_classes()) {
        if (name == c.name) return c.run(std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end()));
    }
    return refuse("unknown class " + name);
}

std::string engine_property(std::string_view name) {
    auto found = properties().find(name);
    return found == properties().end() ? std::string() : found->second;
}

}  // namespace vexoengine
