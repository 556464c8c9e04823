// A scene file: read, checked, built, then run for a few frames (physics, hooks, drawing skipped).
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = fuzz::writeScratch("scenes/Fuzz.json", data, size);
    auto engine = fuzz::makeEngine();
    try {
        engine->loadSceneNow(file);
        for (int i = 0; i < 3; ++i)
            engine->step(1.0f / 60.0f);
    } catch (const eng::DataError&) {
    }
    engine.reset();
    // Templates and sprites come from the scratch copy of the assets, which no run changes: they stay
    // cached (reloading every PNG each run would triple its cost).
    return 0;
}
