#pragma once
// The service's log: one line per event on stderr, "ts=... level=... msg=..." then key=value pairs.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace scores::log {

enum class Level { Off = 0, Error = 1, Warn = 2, Info = 3 };

void setLevel(Level level);
Level levelFromName(const std::string& name); // "off", "error", "warn", "info"
bool enabled(Level level);
// Writes the line when the level is enabled; fields are "key=value" pairs already formatted.
void write(Level level, const std::string& msg, const std::string& fields = {});
// A value quoted for a log field when it holds spaces, quotes or control bytes.
std::string quote(const std::string& value);

// Lets one line through per interval; counts what it held back so the next line can say so.
class Throttle {
  public:
    explicit Throttle(std::chrono::milliseconds interval = std::chrono::seconds(1)) : interval_(interval) {}
    // True when a line may be written now; suppressed is how many were held back since the last.
    bool allow(long& suppressed);

  private:
    std::chrono::milliseconds interval_;
    std::mutex m_;
    std::chrono::steady_clock::time_point last_{};
    bool any_ = false;
    long held_ = 0;
};

} // namespace scores::log
