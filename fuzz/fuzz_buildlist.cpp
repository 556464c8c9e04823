// A build list: read, then its entries looked up by name and position the way the runner does.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = fuzz::writeScratch("build-fuzz.json", data, size);
    auto engine = fuzz::makeEngine();
    try {
        engine->loadBuildList(file);
        for (const auto& e : engine->buildList())
            (void)engine->sceneIndex(e.name);
        if (!engine->buildList().empty()) engine->loadSceneNow(engine->buildList().back().name);
    } catch (const eng::DataError&) {
    }
    engine.reset();
    return 0;
}
