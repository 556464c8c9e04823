#pragma once
// Won levels waiting to reach the score service. Each replay is one file in a folder of the data
// folder, written atomically and named after the replay's id (SHA-256 hex of the body), so a kill at
// any moment leaves the folder as it was before or after one step. An entry leaves only when the
// service's 200 names its id, or when the service refuses its body for good (400, 413).
#include "engine/Component.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class ReplayOutbox {
  public:
    struct Limits {
        int maxEntries = 64;
        int64_t maxBytes = 8 << 20; // bodies together
    };
    struct Entry {
        std::string id, scene, body;
        int64_t seq = 0; // order of arrival, oldest first
    };

    ReplayOutbox(std::string folder, Limits limits);

    // The entries on disk, oldest first. A file that is not a whole entry of this outbox (corrupt,
    // renamed, foreign) is skipped with a warning and left alone; temporaries of a write that a kill
    // interrupted are removed.
    std::vector<Entry> entries() const;
    // Keeps a replay. Written first, then older entries dropped to fit the limits: the oldest of the
    // same scene first, else the oldest overall. Returns the id; nullopt (error set) when the body
    // cannot be kept (larger than the byte cap, or the write failed). A body already kept is kept once.
    std::optional<std::string> add(const std::string& scene, const std::string& body, std::string& error);
    // Forgets one entry; false when it was not there.
    bool remove(const std::string& id) const;

    const std::string& folder() const { return folder_; }
    const Limits& limits() const { return limits_; }

    static std::string idOf(std::string_view body);
    static std::string fileName(const std::string& id); // "<id>.replay"
    // Limits from the settings "replayOutbox.maxEntries" and "replayOutbox.maxBytes".
    static Limits limitsFromSettings();

  private:
    std::string path(const std::string& id) const;
    std::string folder_;
    Limits limits_;
};

// Sends the outbox of the running engine, one entry at a time, oldest first. Lives on a surviving
// object made by startUp(); a failed request waits a growing, jittered while before the next try.
class ReplayOutboxSender : public eng::Component {
  public:
    struct Backoff {
        double baseSeconds = 2, maxSeconds = 300;
        // The wait after `failures` failed tries in a row (>= 1): base * 2^(failures-1), capped, times
        // a factor in [0.5, 1] drawn from `u` in [0, 1].
        double delay(int failures, double u) const;
    };

    // Makes the sender of the running engine (once; later calls only try a send now) on `host`, a
    // surviving object (nullptr: an object of its own), on the outbox in the engine's data folder,
    // with limits and back-off from the settings.
    static ReplayOutboxSender& startUp(eng::GameObject* host = nullptr);
    // The running engine's sender, nullptr before startUp().
    static ReplayOutboxSender* current();
    // A level was won: keep its replay and try to send at once.
    static void keepWin(const std::string& scene, const std::string& body);

    void update() override;
    // Try a send now (a new win, or the start).
    void kick();

    ReplayOutbox& outbox() { return *outbox_; }
    bool idle() const { return !inFlight_ && pending_.empty(); }
    bool inFlight() const { return inFlight_; }
    int failures() const { return failures_; }
    size_t pending() const { return pending_.size(); }
    // Configures before the first send (tests and startUp()).
    void configure(ReplayOutbox box, Backoff backoff);

  private:
    using Clock = std::chrono::steady_clock;
    void refresh();
    void onReply(const std::string& id, const std::string& scene, long status, const std::optional<std::string>& body);
    void failed(const std::string& why);

    std::optional<ReplayOutbox> outbox_;
    Backoff backoff_;
    std::vector<ReplayOutbox::Entry> pending_;
    bool inFlight_ = false;
    int failures_ = 0;
    Clock::time_point next_{};
    std::mt19937_64 jitter_{std::random_device{}()}; // never the game's stream: sends must not change play
};
