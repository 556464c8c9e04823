// A scripted input file: read, checked, then fed through a run's worth of frames.
#include "FuzzCommon.h"

#include "engine/io/Input.h"
#include "engine/io/ScriptedInput.h"
#include "engine/JsonFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static eng::Engine engine; // whose input the script feeds
    try {
        auto doc = eng::jsonfile::parse(std::string_view(reinterpret_cast<const char*>(data), size), "input.json");
        auto script = eng::ScriptedInput::fromJson(doc, "input.json");
        // Feed by growing steps so that long scripts stay quick; clear what was queued each time.
        for (double now = 0; !script.finished() && now < 1e6; now = now * 2 + 0.5) {
            (void)script.feed(now);
            eng::Input::reset();
        }
    } catch (const eng::DataError&) {
    }
    eng::Input::reset();
    return 0;
}
