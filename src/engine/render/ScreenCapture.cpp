/*
 * Hands the path to the running engine's render system; true means the capture was queued, not yet
 * written.
 */
#include "ScreenCapture.h"

#include "RenderSystem.h"

namespace eng {

bool ScreenCapture::captureScreenshot(const std::string& path) {
    Engine* e = Engine::current();
    RenderSystem* rs = e ? e->subsystem<RenderSystem>() : nullptr;
    if (!rs || path.empty()) return false;
    rs->requestCapture(path);
    return true;
}

} // namespace eng
