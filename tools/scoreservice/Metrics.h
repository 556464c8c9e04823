#pragma once
// Counters behind /metrics, written in the Prometheus text format.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace scores {

// What the store counts itself (connections it had to open again, primaries it moved to).
struct StoreStats {
    int64_t reconnects = 0;
    int64_t failovers = 0;
};

class Metrics {
  public:
    static constexpr std::array<double, 12> kBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1,    2.5};
    void request(const std::string& route, int status, double seconds);
    void storeError() { storeErrors_++; }
    void rateLimited() { rateLimited_++; }
    void unverified() { unverified_++; }
    void connectionOpened() { open_++; }
    void connectionClosed() { open_--; }
    std::string render(const StoreStats& store) const;

  private:
    mutable std::mutex m_;
    std::map<std::pair<std::string, int>, int64_t> requests_;
    std::array<int64_t, kBuckets.size()> buckets_{};
    int64_t count_ = 0;
    double sum_ = 0;
    std::atomic<int64_t> storeErrors_{0}, rateLimited_{0}, open_{0}, unverified_{0};
};

} // namespace scores
