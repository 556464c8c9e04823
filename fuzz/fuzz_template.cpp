// A template file, instantiated from a scene and again at run time.
#include "FuzzCommon.h"

#include "engine/GameObject.h"

#include <cstring>

namespace {
const char* kScene = R"({"name": "FuzzScene", "objects": [{"name": "Holder", "children": [{"template": "Fuzz"}]}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::writeScratch("prefabs/Fuzz.json", data, size);
    std::string scene = fuzz::scratchAssets() + "/scenes/FuzzScene.json";
    static bool written = [&] {
        fuzz::writeScratch("scenes/FuzzScene.json", reinterpret_cast<const uint8_t*>(kScene), strlen(kScene));
        return true;
    }();
    (void)written;
    auto engine = fuzz::makeEngine();
    try {
        engine->loadSceneNow(scene);
        engine->step(1.0f / 60.0f);
        eng::TemplateRef t("Fuzz");
        eng::instantiate(t, {1, 2}, 30);
        engine->step(1.0f / 60.0f);
    } catch (const eng::DataError&) {
    }
    engine.reset();
    eng::clearTemplateCache(); // the template file changes every run; sprites stay cached
    return 0;
}
