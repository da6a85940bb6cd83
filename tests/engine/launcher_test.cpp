// The engine launcher: what it skips before the class name, how it refuses
// what it cannot run, and that it hands the class its own arguments.
#include "engine_support.h"

namespace {

using enginetest::launch;

TEST(Launcher, SkipsRuntimeOptionsAndRefusesWhatItCannotRun) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // the whole output for a refusal, else a part of it
    };
    const std::string mgr = "zembra.quorvantle.OutputMgr";
    const std::string arity = "Error: OutputMgr needs 6 arguments (user, definition, csv file, home, result, "
                              "output kind), got ";
    const Case cases[] = {
        // Runtime options before the class name are passed over; the class
        // gets exactly the words after its name.
        {{mgr, "a"}, 2, arity + "1\n"},
        {{"-cp", "/opt/x", mgr, "a", "b"}, 2, arity + "2\n"},
        {{"-classpath", "/a:/b", "-DDEBUG=TRUE", "-Dx", mgr}, 2, arity + "0\n"},
        // A class path value that looks like an option is still the value.
        {{"-cp", "-Dnot-an-option", mgr, "a"}, 2, arity + "1\n"},
        // Options after the class name belong to the class.
        {{mgr, "-cp", "x"}, 2, arity + "2\n"},
        {{}, 2, "Error: no class name given\n"},
        {{"-cp", "/x", "-Dy=1"}, 2, "Error: no class name given\n"},
        {{"-cp"}, 2, "Error: option -cp needs a class path\n"},
        {{"-Xmx512m", mgr}, 2, "Error: unknown option -Xmx512m\n"},
        {{"-cp", "/x", "vexorbl.NoSuch.Engine", "a"}, 2, "Error: unknown class vexorbl.NoSuch.Engine\n"},
        {{"zembra.quorvantle.outputmgr"}, 2, "Error: unknown class zembra.quorvantle.outputmgr\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        auto run = launch(c.args);
        EXPECT_TRUE(run.status.exited) << shown;
        EXPECT_EQ(run.status.code, c.status) << shown;
        EXPECT_EQ(run.out, c.output) << shown;
    }
}

}  // namespace
