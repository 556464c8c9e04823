#pragma once
// The outbox's fixtures: a loopback replay endpoint that answers as the score service does (hash
// checked, id = SHA-256 of the body), replay bodies, and an engine whose sender points at it.
#include "OnlineFixture.h"
#include "online/ReplayOutbox.h"

#include <atomic>
#include <openssl/evp.h>

namespace test {

inline std::string digestHex(const EVP_MD* md, std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
    std::string hex;
    char b[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", out[i]);
        hex += b;
    }
    return hex;
}

// A replay body for a scene; `n` makes it distinct.
inline std::string replayBody(const std::string& scene, int n, size_t pad = 0) {
    nlohmann::json j = {{"format", 1}, {"scene", scene}, {"seed", n}, {"frames", 100 + n},
                        {"input", nlohmann::json::array()}, {"pad", std::string(pad, 'x')}};
    return j.dump();
}

// POST /api/services/replay as the service answers it. `mode` picks the reply: "ok" (200 naming the
// id, 400 for a bad hash or a body that is no JSON object), or a fixed status, or "other-id".
class ReplayEndpoint {
  public:
    struct Seen {
        std::string target, body, contentType, id;
        int status;
    };
    explicit ReplayEndpoint(std::string key) : key_(std::move(key)) {
        server_.set_keep_alive_max_count(1);
        server_.Post("/api/services/replay", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_);
            std::string id = digestHex(EVP_sha256(), req.body);
            auto json = nlohmann::json::parse(req.body, nullptr, false);
            bool good = req.get_param_value("hash") == digestHex(EVP_md5(), key_ + req.body) && json.is_object() &&
                        !req.get_param_value("deviceid").empty() && req.get_param_value("gameid") == "33";
            if (mode_ == "ok") {
                res.status = good ? 200 : 400;
                if (good) ++acked_[id];
            } else if (mode_ == "other-id") {
                res.status = 200;
                id = std::string(64, 'a');
            } else {
                res.status = std::stoi(mode_);
            }
            res.set_content(res.status == 200 ? nlohmann::json{{"id", id}, {"status", "queued"}}.dump() : "no",
                            "application/json");
            seen_.push_back({req.target, req.body, req.get_header_value("Content-Type"), id, res.status});
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ReplayEndpoint() {
        server_.stop();
        thread_.join();
    }
    void mode(std::string m) {
        std::lock_guard lock(m_);
        mode_ = std::move(m);
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }
    int acked(const std::string& id) {
        std::lock_guard lock(m_);
        return acked_[id];
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    std::string key_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex m_;
    std::string mode_ = "ok";
    std::vector<Seen> seen_;
    std::map<std::string, int> acked_;
};

// A headless engine on a data folder that outlives it, so a test can stop the game and start it again.
struct OutboxFixture : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        // fast retries: a test waits for the second try, not for minutes
        eng::Settings::get().mergeJson({{"replayOutbox", {{"retryBaseSeconds", 0.05}, {"retryMaxSeconds", 0.2}}}});
    }
    std::string outboxDir() const { return dataDir + "/replays"; }
    // The game stopped and started again on the same data folder, pointed at base, sender made.
    ReplayOutboxSender& restart(const std::string& base) {
        engine.reset();
        engine = std::make_unique<eng::Engine>();
        eng::platform::setDataDir(dataDir);
        eng::PrefsStore::global().open(dataDir);
        eng::Settings::get().loadFile(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
        eng::Settings::get().mergeJson({{"replayOutbox", {{"retryBaseSeconds", 0.05}, {"retryMaxSeconds", 0.2}}}});
        pointAt(base);
        return ReplayOutboxSender::startUp();
    }
    size_t kept() const { return ReplayOutbox(outboxDir(), {}).entries().size(); }
};

} // namespace test
