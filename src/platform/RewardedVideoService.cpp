/*
 * Simulates a rewarded-video service with one state per engine. Initialize starts a fetch, whose
 * timer callback marks a video ready or fetches again; Show uses up the ready video, and the
 * overlay's closing callback starts the next fetch before it reports the outcome.
 */
#include "RewardedVideoService.h"

#include "AdOverlay.h"
#include "AdSimulation.h"
#include "engine/PerEngine.h"
#include "engine/Settings.h"

namespace rewardedvideo {

namespace {
struct State {
    bool initialized = false;
    bool ready = false;
    std::string gameId;
    int timer = 0;
    int generation = 0;
};
State& st() {
    static eng::PerEngine<State> s; // one per engine
    return *s;
}

// Fetches the next video; a fetch without fill is tried again after the same latency.
void fetch() {
    State& s = st();
    adsim::cancel(s.timer);
    adsim::Behaviour b = adsim::behaviour("unity", "reward");
    int gen = s.generation;
    s.timer = adsim::after(b.latency, [b, gen] {
        // A generation mismatch means reset ran after this timer was set: a callback holding 0
        // finds 1 and must not touch the new state.
        if (st().generation != gen || !st().initialized) return;
        if (b.fill)
            st().ready = true;
        else
            fetch();
    });
}
} // namespace

bool Advertisement::isSupported() { return eng::Settings::get().getBool("ads.unity.supported", true); }
bool Advertisement::isInitialized() { return st().initialized; }

void Advertisement::Initialize(const std::string& gameId) {
    if (gameId.empty() || !isSupported() || st().initialized) return;
    st().initialized = true;
    st().gameId = gameId;
    fetch();
}

bool Advertisement::IsReady(const std::string&) { return st().initialized && st().ready; }

void Advertisement::Show(const std::string& placement, ShowOptions options) {
    auto report = options.resultCallback;
    // The overlay is asked only when a video is ready; either refusal reports Failed and leaves
    // the ready flag as it was.
    if (!IsReady(placement) ||
        !adsim::AdOverlay::show({"Rewarded video service", "Rewarded video", placement.empty() ? "defaultVideo" : placement, true},
                                [report](bool watched) {
                                    fetch();
                                    if (report) report(watched ? ShowResult::Finished : ShowResult::Skipped);
                                })) {
        if (report) report(ShowResult::Failed);
        return;
    }
    st().ready = false;
}

void Advertisement::reset() {
    adsim::cancel(st().timer);
    // Assigning a fresh State would put the generation back to 0 and let old callbacks match
    // again, so the raised number is carried across.
    int gen = st().generation + 1;
    st() = State{};
    st().generation = gen;
}

} // namespace rewardedvideo
