// A replay body: read by the strict reader, and played by the verifier on this build's assets with a
// frame limit small enough to keep each input quick.
#include "FuzzCommon.h"

#include "replay/Replay.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        eng::log::setStdout(false);
        return true;
    }();
    (void)quiet;
    static const std::vector<replay::BuildAssets> builds{
        {replay::thisBuild().id(), std::string(QUIVER_SOURCE_DIR) + "/assets"}};
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto r = replay::parse(body, error)) {
        // What the reader accepts, the writer writes back in a form it accepts again.
        std::string again = replay::serialize(*r);
        if (!replay::parse(again, error)) __builtin_trap();
    }
    replay::Limits limits;
    limits.maxFrames = 120;
    limits.maxSeconds = 5;
    (void)replay::verify(body, builds, limits);
    return 0;
}
