/*
 * Keeps the replays of won levels as files and posts them to the score service one at a time. A
 * win enters through keepWin, which makes the sender if there is none, has the outbox write the
 * entry and calls kick; update then sends the front of the pending list, and onReply removes the
 * entry or leaves it for a later try. The folder is the record and pending_ only a copy of it,
 * reread by refresh. The sender is found through g_sender, which configure sets, so configure has
 * to come before any use of the outbox.
 */
#include "ReplayOutbox.h"

#include "HTTPControllerScript.h"
#include "base/AtomicFile.h"
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Runner.h"
#include "engine/Settings.h"
#include "replay/LevelRecorder.h"
#include "replay/Replay.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unistd.h>

QUIVER_COMPONENT(ReplayOutboxSender)

namespace fs = std::filesystem;

namespace {

constexpr const char* kExt = ".replay";
constexpr size_t kIdLength = 64;
constexpr size_t kMaxEntryFile = 64u << 20; // nothing larger is read back as an entry

bool isId(std::string_view s) {
    return s.size() == kIdLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A temporary "<name>.tmp-<pid>" of a writer that is no longer running.
bool staleTemp(const std::string& name) {
    // Takes the digits after the last ".tmp-"; more than nine are refused, so stol cannot overflow
    // and the value fits a 32-bit pid.
    auto at = name.rfind(".tmp-");
    if (at == std::string::npos) return false;
    std::string pid = name.substr(at + 5);
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid.size() > 9) return false;
    pid_t p = static_cast<pid_t>(std::stol(pid));
    // Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH counts as
    // gone: with EPERM the process lives under another user, and its file stays.
    return p != ::getpid() && ::kill(p, 0) != 0 && errno == ESRCH;
}

} // namespace

ReplayOutbox::ReplayOutbox(std::string folder, Limits limits) : folder_(std::move(folder)), limits_(limits) {}

std::string ReplayOutbox::idOf(std::string_view body) { return replay::replayId(body); }

std::string ReplayOutbox::fileName(const std::string& id) { return id + kExt; }

std::string ReplayOutbox::path(const std::string& id) const { return (fs::path(folder_) / fileName(id)).string(); }

ReplayOutbox::Limits ReplayOutbox::limitsFromSettings() {
    const auto& s = eng::Settings::get();
    Limits l;
    // The two limits treat low settings differently: an entry count of 0 or less becomes 1, while
    // a byte count below 1 falls back to the default. At least one entry is thus always allowed.
    l.maxEntries = std::max(1, s.getInt("replayOutbox.maxEntries", l.maxEntries));
    double bytes = s.getDouble("replayOutbox.maxBytes", static_cast<double>(l.maxBytes));
    l.maxBytes = bytes >= 1 ? static_cast<int64_t>(bytes) : l.maxBytes;
    return l;
}

std::vector<ReplayOutbox::Entry> ReplayOutbox::entries() const {
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder_, ec), end;
    if (ec) return out; // no folder yet: nothing kept
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (staleTemp(name)) {
            fs::remove(it->path(), ec);
            continue;
        }
        if (name.find(".tmp-") != std::string::npos) continue; // a write in progress elsewhere
        auto skip = [&](const std::string& why) {
            eng::log::warn("Replay outbox: skipped " + name + ": " + why);
        };
        // A valid name is 71 characters long: 64 of id and 7 of extension. A name no longer than
        // the extension gets an empty stem, which isId refuses.
        const std::string stem = name.size() > std::strlen(kExt) ? name.substr(0, name.size() - std::strlen(kExt)) : "";
        if (!name.ends_with(kExt) || !isId(stem) || !it->is_regular_file(ec)) {
            skip("not an outbox entry");
            continue;
        }
        std::string err;
        auto bytes = fileio::readAll(it->path().string(), kMaxEntryFile, err);
        if (!bytes) {
            skip(err);
            continue;
        }
        // With exceptions off, bad JSON gives a discarded value, which is not an object and so
        // ends up as "damaged" below.
        auto j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (!j.is_object() || !j.contains("body") || !j["body"].is_string() || !j.contains("scene") ||
            !j["scene"].is_string() || !j.contains("seq") || !j["seq"].is_number_integer()) {
            skip("damaged");
            continue;
        }
        Entry e{stem, j["scene"].get<std::string>(), j["body"].get<std::string>(), j["seq"].get<int64_t>()};
        // The name is the hash of the body, so an edited body or a renamed file shows up here and
        // is never sent under a wrong id.
        if (idOf(e.body) != e.id) {
            skip("its body does not match its name");
            continue;
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        // Equal sequence numbers fall back to the id, so the order does not depend on how the
        // folder lists its files.
        return a.seq != b.seq ? a.seq < b.seq : a.id < b.id;
    });
    return out;
}

std::optional<std::string> ReplayOutbox::add(const std::string& scene, const std::string& body, std::string& error) {
    // Checked before anything is dropped, so a body that could never fit does not cost older
    // entries their place.
    if (static_cast<int64_t>(body.size()) > limits_.maxBytes) {
        error = "the replay (" + std::to_string(body.size()) + " bytes) is larger than the outbox (" +
                std::to_string(limits_.maxBytes) + " bytes)";
        return std::nullopt;
    }
    const std::string id = idOf(body);
    auto have = entries();
    // The same body gives the same id, so a repeat returns here with its old sequence number and
    // nothing written.
    if (std::any_of(have.begin(), have.end(), [&](const Entry& e) { return e.id == id; })) return id;

    // Drops until `have` fits the limits: the oldest entry of `scene` first, else the oldest.
    int64_t bytes = 0;
    for (auto& e : have)
        bytes += static_cast<int64_t>(e.body.size());
    // The last `keepNewest` entries cannot be chosen. With room for 2 entries, A (scene 1), B
    // (scene 2) and a new C (scene 2), fit(1) drops B although A is older, since B shares C's
    // scene.
    auto fit = [&](size_t keepNewest) {
        while (static_cast<int>(have.size()) > limits_.maxEntries || bytes > limits_.maxBytes) {
            auto last = have.end() - static_cast<std::ptrdiff_t>(keepNewest);
            auto victim = std::find_if(have.begin(), last, [&](const Entry& e) { return e.scene == scene; });
            if (victim == last) victim = have.begin(); // no older one of this scene
            if (victim == last) break;
            eng::log::warn("Replay outbox: full, dropped " + victim->id + " (" + victim->scene + ")");
            remove(victim->id);
            // The size is taken off before the erase, which destroys the entry that `victim`
            // points to.
            bytes -= static_cast<int64_t>(victim->body.size());
            have.erase(victim);
        }
    };
    fit(0); // what a kill left over the limits before

    std::error_code ec;
    fs::create_directories(folder_, ec);
    // `have` is sorted, so its last entry has the highest number: after 3 and 7 comes 8. An empty
    // outbox starts again at 1.
    int64_t seq = have.empty() ? 1 : have.back().seq + 1;
    nlohmann::json j = {{"format", 1}, {"seq", seq}, {"scene", scene}, {"body", body}};
    if (!fileio::writeAtomic(path(id), j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), error))
        return std::nullopt;

    // Only now make room: a kill before this point leaves one entry too many, never one win too few.
    have.push_back({id, scene, body, seq});
    bytes += static_cast<int64_t>(body.size());
    fit(1);
    return id;
}

bool ReplayOutbox::remove(const std::string& id) const {
    // The id becomes part of a path, so anything but 64 lowercase hex digits is turned away before
    // it can name another file.
    if (!isId(id)) return false;
    std::error_code ec;
    bool gone = fs::remove(path(id), ec);
    if (gone) {
        // The removal is on disk once the folder is: an acknowledged entry must not come back.
        int dfd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return gone;
}

// --- sending

namespace {
eng::PerEngine<eng::Ref<ReplayOutboxSender>> g_sender;

// The app services make the sender when the first scene starts. A run of the program that starts
// at a level has none; the setting "replayOutbox.startWithEngine" makes it on the run's first frame
// instead. Off by default, and never for engines that keep nothing on disk (a check's, a search's,
// the verifier's): their wins are not the player's.
class OutboxStart : public eng::Subsystem {
  public:
    void sampleInput() override {
        if (checked_) return;
        checked_ = true;
        const eng::RunOptions* run = eng::runOptions();
        if (run && !run->prefsInMemory && run->command.empty() &&
            eng::Settings::get().getBool("replayOutbox.startWithEngine", false))
            ReplayOutboxSender::startUp();
    }

  private:
    bool checked_ = false;
};
// Initialising this constant registers the factory, so no other code has to call it.
const bool registered = [] {
    eng::Engine::registerSubsystemFactory(26, [](eng::Engine&) { return std::make_unique<OutboxStart>(); });
    return true;
}();
} // namespace

// With the defaults, the first failure gives 2 s and so a wait of 1 to 2 s; the fourth gives 16 s,
// so 8 to 16 s; the ninth gives 512 s, capped to 300, so 150 to 300 s. The clamp on the exponent
// keeps the power finite however long the service is away.
double ReplayOutboxSender::Backoff::delay(int failures, double u) const {
    double d = baseSeconds * std::pow(2.0, std::clamp(failures - 1, 0, 30));
    d = std::min(d, maxSeconds);
    return d * (0.5 + 0.5 * std::clamp(u, 0.0, 1.0));
}

ReplayOutboxSender* ReplayOutboxSender::current() { return g_sender->get(); }

ReplayOutboxSender& ReplayOutboxSender::startUp(eng::GameObject* host) {
    // An existing sender is kept as it is: `host` is ignored and the settings are not read again.
    if (auto* s = current()) {
        s->kick();
        return *s;
    }
    if (!host) {
        host = eng::Engine::get().createObject("ReplayOutbox");
        host->dontDestroyOnLoad();
    }
    auto* s = host->addComponent<ReplayOutboxSender>();
    const auto& settings = eng::Settings::get();
    Backoff b;
    b.baseSeconds = std::max(0.01, settings.getDouble("replayOutbox.retryBaseSeconds", b.baseSeconds));
    // The cap is never below the base, so the first wait is not cut short by a smaller maximum.
    b.maxSeconds = std::max(b.baseSeconds, settings.getDouble("replayOutbox.retryMaxSeconds", b.maxSeconds));
    // Has to come before kick, whose refresh finds no entries while there is no outbox.
    s->configure(ReplayOutbox(eng::platform::dataPath("replays"), ReplayOutbox::limitsFromSettings()), b);
    // A sink installed before (a tool or a test collecting wins) keeps them.
    if (!replay::winSink())
        replay::setWinSink([](const std::string& scene, const std::string& body) { keepWin(scene, body); });
    s->kick();
    return *s;
}

void ReplayOutboxSender::keepWin(const std::string& scene, const std::string& body) {
    ReplayOutboxSender& s = startUp();
    std::string err;
    if (auto id = s.outbox().add(scene, body, err))
        eng::log::info("Replay outbox: kept " + *id + " (" + scene + ")");
    else
        eng::log::warn("Replay outbox: cannot keep the replay of " + scene + ": " + err);
    // Runs after the add so that the reread list holds the new entry; the kick inside startUp came
    // too early for it. It also runs when the add failed, giving older entries a try.
    s.kick();
}

void ReplayOutboxSender::configure(ReplayOutbox box, Backoff backoff) {
    outbox_.emplace(std::move(box));
    backoff_ = backoff;
    *g_sender = eng::Ref<ReplayOutboxSender>(this);
}

// Ends a back-off wait at once but leaves the failure count, so another failure still waits
// longer. During a request the list is not reread; onReply does that when the reply comes.
void ReplayOutboxSender::kick() {
    next_ = Clock::now();
    if (!inFlight_) refresh();
}

void ReplayOutboxSender::refresh() { pending_ = outbox_ ? outbox_->entries() : std::vector<ReplayOutbox::Entry>{}; }

void ReplayOutboxSender::update() {
    // One request at a time: the next waits for the reply, for an entry to send and for the
    // back-off to pass.
    if (inFlight_ || pending_.empty() || Clock::now() < next_) return;
    ReplayOutbox::Entry e = pending_.front();
    // Set before the routine starts: if the reply were handled within that call, setting it
    // afterwards would leave the flag on and stop all sending.
    inFlight_ = true;
    startRoutine(HTTPControllerScript::SubmitReplay(
        e.body, {this, [this, id = e.id, scene = e.scene](long status, std::optional<std::string> body) {
                     onReply(id, scene, status, body);
                 }}));
}

void ReplayOutboxSender::onReply(const std::string& id, const std::string& scene, long status,
                                 const std::optional<std::string>& body) {
    inFlight_ = false;
    if (status == 200) {
        // A missing or malformed body is not an object, so it counts as a failed try and the entry
        // stays.
        auto j = body ? nlohmann::json::parse(*body, nullptr, false) : nlohmann::json();
        if (j.is_object() && j.contains("id") && j["id"].is_string() && j["id"].get<std::string>() == id) {
            outbox_->remove(id);
            eng::log::info("Replay outbox: sent " + id + " (" + scene + ")");
            // Only a confirmed send clears the count; a refused body leaves it alone.
            failures_ = 0;
            next_ = Clock::now();
            refresh();
            return;
        }
        failed("the reply names another replay");
    } else if (status == 400 || status == 413) {
        // The service will never take this body: keeping it would hold up every win behind it.
        outbox_->remove(id);
        eng::log::warn("Replay outbox: dropped " + id + " (" + scene + "): refused by the service (HTTP " +
                       std::to_string(status) + ")");
        next_ = Clock::now();
        refresh();
        return;
    } else {
        // SubmitReplay reports status 0 when no reply came.
        failed(status ? "HTTP status " + std::to_string(status) : std::string("no reply"));
    }
    // The entry is still on disk, so it is in the list again, along with wins kept during the
    // request.
    refresh();
}

void ReplayOutboxSender::failed(const std::string& why) {
    // Counted before the delay is worked out, because delay expects 1 for the first failure.
    ++failures_;
    double wait = backoff_.delay(failures_, std::uniform_real_distribution<double>(0.0, 1.0)(jitter_));
    next_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", wait);
    eng::log::info("Replay outbox: not sent (" + why + "), next try in " + buf + " s");
}
