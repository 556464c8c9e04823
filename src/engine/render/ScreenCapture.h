#pragma once
// Screenshots requested by game code.
#include <string>

namespace eng {

class ScreenCapture {
  public:
    // Saves the screen as a PNG at the end of this frame; false when no engine is running.
    static bool captureScreenshot(const std::string& path);
};

} // namespace eng
