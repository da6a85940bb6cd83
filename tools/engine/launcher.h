// The engine launcher: started where the report server starts its Java
// runtime (JAVAPATH), it takes the runtime's command line — runtime options,
// a class name, the class's arguments — and runs our engine for that class.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexoengine {

// An engine's entry: the arguments after the class name; returns the exit
// status. Messages go to standard output (the engine's log).
using EngineMain = int (*)(const std::vector<std::string>& args);

struct EngineClass {
    const char* name;  // the fully qualified class name the scripts write
    EngineMain run;
};

// Every class the launcher knows (engine_classes.cpp holds the table).
const std::vector<EngineClass>& engine_classes();

// Runs the command line `args` (without the program name): skips "-cp" and
// "-classpath" with their value, keeps every "-DNAME=value" option as a
// property (engine_property), then dispatches on the first other word. Refuses, with an "Error: ..." line on standard
// output and status 2, a missing class name, an option it does not know, a
// class path option without its value, and an unknown class.
int launch(const std::vector<std::string>& args);

// The value of the "-DNAME=value" option of the current command line, as
// the runtime's system properties give it; empty when it was not given.
std::string engine_property(std::string_view name);

}  // namespace vexoengine
