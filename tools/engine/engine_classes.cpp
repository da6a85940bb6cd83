// The classes the launcher runs. An engine is added here with one line.
#include "chart_engine.h"
#include "launcher.h"
#include "olap_generator.h"
#include "output_manager.h"
#include "warehouse_builder.h"

namespace vexoengine {

const std::vector<EngineClass>& engine_classes() {
    static const std::vector<EngineClass> table = {
        {"zembra.quorvantle.OutputMgr", output_manager_main},
        {"vexorbl.ChartLib.ChartEngine", chart_engine_main},
        {"vexorbl.Chart2DLib.Chart2DEng", chart_engine_main},
        {"vexorbl.WarehouseEngine.BuildDB", warehouse_builder_main},
        {"vexorbl.OrbelOLAP.OOGen", olap_generator_main},
    };
    return table;
}

}  // namespace vexoengine
