#include "HTTPControllerScript.h"
#include "base/Hex.h"

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/io/Http.h"
#include "storage/Crypto.h"
#include "storage/StringCipher.h"

#include <cstdio>
#include <random>

eng::PerEngine<std::string> HTTPControllerScript::urlRequest;
eng::PerEngine<std::string> HTTPControllerScript::deviceID;
eng::PerEngine<std::string> HTTPControllerScript::gameID;
eng::PerEngine<std::string> HTTPControllerScript::modeID;
eng::PerEngine<std::string> HTTPControllerScript::modeNightID;
eng::PerEngine<int32_t> HTTPControllerScript::_idOS;

namespace {

const std::string& base() { return *HTTPControllerScript::urlRequest; }

// A fresh number for the t field, so that two otherwise equal requests nearly always have
// different addresses.
std::string randomField() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7f", static_cast<double>(eng::Random::value()));
    return buf;
}

// The fields shared by topscore, userscore and getrank.
std::string scoreQuery(const char* endpoint, int32_t score, const std::string& name, int32_t mode) {
    using H = HTTPControllerScript;
    H::SetUrl();
    return base() + "/api/services/" + endpoint + "?deviceid=" + *H::deviceID + "&gameid=" + *H::gameID +
           "&score=" + std::to_string(score) + "&name=" + H::EscapeName(name) + "&modeid=" + std::to_string(mode) +
           "&hash=" + H::ScoreHash(score) + "&t=" + randomField();
}

// An empty body without an error still arrives as an empty string, so a callback has to handle
// that case as well as nullopt.
void deliver(const eng::HttpRequest& req, const HTTPControllerScript::Result& result) {
    if (req.error().empty())
        result(req.body());
    else
        result(std::nullopt);
}

} // namespace

std::string HTTPControllerScript::NormaliseBase(std::string base) {
    // The paths appended later bring their own leading slash. A base ending in "//" loses both,
    // and one made only of slashes ends up empty.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

void HTTPControllerScript::SetUrl() {
    if (!urlRequest->empty()) return;
    *urlRequest = NormaliseBase(eng::Settings::get().getString("scoreService.baseUrl"));
    *deviceID = eng::platform::deviceId();
    *gameID = "33";
    *modeID = "35";
    *_idOS = 0;
}

std::string HTTPControllerScript::EscapeName(std::string_view name) {
    static constexpr std::string_view reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        auto b = static_cast<unsigned char>(ch);
        if (b == ' ') {
            out += '+';
        } else if (b < 0x20 || b > 0x7E || reserved.find(ch) != std::string_view::npos) {
            out += '%';
            quiver::appendHex(out, b);
        } else {
            out += ch;
        }
    }
    return out;
}

std::string HTTPControllerScript::ScoreHash(int32_t score) { return StringCipher::GetMd5Hash(score); }

std::string HTTPControllerScript::BodyHash(std::string_view body) {
    std::string keyed = StringCipher::privateKey();
    keyed += body;
    return crypto::toHex(crypto::md5(crypto::toBytes(keyed)));
}

// Like the other routines, this takes its arguments by value: they must live in the coroutine
// across co_await, when a reference to a caller's temporary could already dangle.
eng::Routine HTTPControllerScript::getTopScore(int32_t score, std::string _name, int32_t localModeID, Result result) {
    std::string url = scoreQuery("topscore", score, _name, localModeID);
    auto req = eng::Http::get(url);
    co_await req;
    eng::log::info(url);
    deliver(*req, result);
}

// Also serves as the board request: LeaderboardController sends score 0 through it and reads the
// rows from the reply.
eng::Routine HTTPControllerScript::SubmitScore(int32_t score, std::string _name, int32_t localModeID, Result result) {
    std::string url = scoreQuery("userscore", score, _name, localModeID);
    eng::log::info(url);
    auto req = eng::Http::get(url);
    co_await req;
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::GetRank(int32_t score, std::string _name, int32_t localModeID, Result result) {
    auto req = eng::Http::get(scoreQuery("getrank", score, _name, localModeID));
    co_await req;
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::ChangeName(std::string name, int32_t localModeId, Result result) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    auto req = eng::Http::get(base() + "/api/services/changename?deviceid=" + *deviceID + "&gameid=" + *gameID +
                              "&name=" + EscapeName(name) + "&modeid=" + std::to_string(localModeId) +
                              "&t=" + randomField());
    co_await req;
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::GetAdsConfig(Result result) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    auto req = eng::Http::get(base() + "/api/services/mediation?gameid=" + *gameID + "&os=" +
                              std::to_string(*_idOS) + "&t=" + randomField());
    co_await req;
    if (req->error().empty()) eng::log::info("Config result " + req->body());
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::GetAdsConfigNew(Result result) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    auto req = eng::Http::get(base() + "/api/services/mediationnew?gameid=" + *gameID + "&os=" +
                              std::to_string(*_idOS) + "&t=" + randomField());
    co_await req;
    if (req->error().empty()) eng::log::info("Config: " + req->body());
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::GetAdsRate(Result result) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    auto req = eng::Http::get(base() + "/api/services/mediaion?gameid=&os=" + std::to_string(*_idOS) +
                              "&t=" + randomField());
    co_await req;
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::GetListBanner(Result result) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    std::string url = base() + "/api/services/listadv";
    eng::log::info(url);
    auto req = eng::Http::postForm(url, {{"modeid", *modeID}, {"limit", "3"}});
    co_await req;
    deliver(*req, result);
}

eng::Routine HTTPControllerScript::LogViewBanner(int32_t _typeAction, std::string _idGame) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    std::string url = base() + "/api/services/logadv";
    eng::log::info(url);
    auto req = eng::Http::postForm(
        url, {{"modeid", _idGame}, {"modeidfrom", *modeID}, {"deviceid", *deviceID}, {"type", std::to_string(_typeAction)}});
    co_await req;
}

eng::Routine HTTPControllerScript::SubmitReplay(std::string body, ReplyResult result) {
    SetUrl(); // a request sent before the app services made the settings makes them itself
    // The address is logged without the body (a replay is long; the hash alone proves nothing secret).
    // `t` from a source of its own: a send may happen while a level plays, and a draw from the game's
    // random stream would change what the level does (and what its replay shows).
    std::random_device device;
    char t[32];
    std::snprintf(t, sizeof t, "%.7f", std::uniform_real_distribution<double>(0.0, 1.0)(device));
    std::string url = base() + "/api/services/replay?deviceid=" + *deviceID + "&gameid=" + *gameID +
                      "&hash=" + BodyHash(body) + "&t=" + t;
    eng::log::info(url);
    auto req = eng::Http::post(url, std::move(body), "application/json");
    co_await req;
    if (req->status() > 0)
        result(req->status(), req->body());
    else
        result(0, std::nullopt);
}
