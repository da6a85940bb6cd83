// The classes the launcher runs. An engine is added here with one line.
#include "launcher.h"
#include "output_manager.h"

namespace vexoengine {

const std::vector<EngineClass>& engine_classes() {
    static const std::vector<EngineClass> table = {
        {"zembra.quorvantle.OutputMgr", output_manager_main},
    };
    return table;
}

}  // namespace vexoengine
