#pragma once
// A headless engine with the advert stand-ins set up from a small "ads" settings section, the log
// captured, and helpers to build a controller over a registry of clients.
#include "ads/AdsController2.h"
#include "ads/BaseZandro.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Platform.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "platform/AdOverlay.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test {

// A loopback listener that accepts connections into its backlog and never answers.
struct SilentServer {
    int fd = -1, port = 0;
    SilentServer() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd); }
};

// A client that records what it was asked; results are reported by the test.
struct FakeClient : AdsBase {
    AdsType net = AdsType::AdsAdmob;
    bool banner = true, inter = true, rewarded = true;
    bool hadRewarded = false;
    std::vector<std::string>* calls = nullptr;
    std::map<AdsIDType, std::string> ids;

    void note(const char* what) {
        if (calls) calls->push_back(std::string(what) + " " + toString(net));
    }
    void ShowBanner() override { note("ShowBanner"); }
    void HideBanner() override { note("HideBanner"); }
    void LoadInter() override { note("LoadInter"); }
    void ShowInter() override { note("ShowInter"); }
    void LoadRewarded() override { note("LoadRewarded"); }
    void ShowRewarded() override { note("ShowRewarded"); }
    bool isEnableBanner() override { return banner; }
    bool isEnableInter() override { return inter; }
    bool isEnableRewarded() override { return rewarded; }
    void SetIdAds(const std::map<AdsIDType, std::string>& i) override { ids = i; }
    bool isHadRewarded() override { return hadRewarded; }
};

struct AdsFixture : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::vector<std::string> lines;
    int sink = -1;

    // Fast stand-ins: loads answer after 0.1 s, shows last 0.5 s; `ads` is merged over that.
    void configure(const nlohmann::json& ads = nlohmann::json::object()) {
        eng::Settings::get().reset();
        nlohmann::json base = {{"ads", {{"fill", true}, {"latencySeconds", 0.1}, {"showSeconds", 0.5},
                                        {"unity", {{"gameId", "test-game"}}}}},
                               {"cipher", {{"passPhrase", "Ab12Cd"}, {"salt", "0123456789abc"},
                                           {"hashKey", "TestHashK3y"}, {"hashMarker", "TestMrk"}}},
                               {"applicationId", "org.example.test"}};
        base["ads"].merge_patch(ads);
        eng::Settings::get().mergeJson(base);
    }
    // A fresh data folder with its preference store, for every test.
    std::string data;

    // Every test plays on a fresh engine: its settings, data folder and store are that engine's.
    void SetUp() override {
        engine = std::make_unique<eng::Engine>();
        configure();
        std::string pattern = (std::filesystem::temp_directory_path() / "quiver-ads-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        data = pattern;
        eng::platform::setDataDir(data);
        ASSERT_TRUE(eng::PrefsStore::global().open(data));
        eng::log::setStdout(false);
        sink = eng::log::addSink([this](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
    }
    void TearDown() override {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
        eng::log::removeSink(sink);
        eng::log::setStdout(true);
    }
    int count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    // Index of the first line equal to `line` at or after `from`; -1 when absent.
    int find(const std::string& line, int from = 0) const {
        for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }
    void seconds(double s) { engine->runSeconds(s); }

    // The object holding the controller and, as children, the clients.
    eng::GameObject* root() {
        if (!root_) root_ = engine->createObject("Ads");
        return root_.get();
    }
    template <class C>
    C* client(const std::string& name) {
        return engine->createObject(name, root())->addComponent<C>();
    }
    // A controller over this registry; one frame runs so that it registers the clients.
    AdsController2* controller(std::vector<AdsRegistryPair> registry) {
        auto* c = root()->addComponent<AdsController2>();
        c->_adsRegister = std::move(registry);
        engine->runFrames(1);
        return c;
    }
    // Fake clients of these networks under a controller, in this registry order.
    std::vector<std::string> calls;
    std::map<AdsType, FakeClient*> fakes;

    AdsController2* over(std::vector<AdsType> nets) {
        std::vector<AdsRegistryPair> reg;
        for (AdsType t : nets) {
            auto* f = client<FakeClient>(toString(t));
            f->net = t;
            f->calls = &calls;
            if (t == AdsType::AdsFAN) f->banner = false;
            if (t == AdsType::AdsUnity) f->banner = f->inter = false;
            fakes[t] = f;
            reg.push_back({t, f});
        }
        return controller(reg);
    }
    std::string last() const { return calls.empty() ? "" : calls.back(); }
    eng::Ref<eng::GameObject> root_;
};

} // namespace test
