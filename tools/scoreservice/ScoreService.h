#pragma once
// The score web service's requests over a Store, independent of the HTTP server that carries them.
#include "BoardPage.h"
#include "Http.h"
#include "Log.h"
#include "Metrics.h"
#include "ScoreStore.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace scores {

struct ServiceConfig {
    std::string hashKey;       // text put before the score when hashing (the game's setting)
    std::string mediationJson; // body of mediationnew ("{}" when no file was given)
    int rows = 11;             // rows in a board reply
    bool rankPosted = false;   // board replies rank posted scores instead of verified replays
    std::string game = "33";   // the verified board's game when a request names none
    double boardRate = 0, boardBurst = 1; // per client address, the board page and JSON (0: no limit)
};

// The fault in a replay body's shape (fields, types, sizes), "" when it has the shape of a replay.
// Whether it wins is for the verifier to find out.
std::string replayShapeError(const std::string& body);

// md5 of the text, 32 lowercase hexadecimal digits.
std::string md5Hex(const std::string& text);
// md5(key + decimal score), 32 lowercase hexadecimal digits: the request hash the game sends.
std::string scoreHash(const std::string& key, int64_t score);
// A name the service keeps: 1 to 15 code points of strict UTF-8 (no overlong forms, surrogates or
// non-characters) without control characters.
bool acceptableName(const std::string& name);
// The board reply as the game unwraps it: drop the first and the next-to-last character.
std::string wrapBoard(const std::string& json);

class Service {
  public:
    Service(Store& store, ServiceConfig config, Metrics& metrics);
    http::Response handle(const http::Request& req);
    // Routes answered without the store, on the server's I/O thread.
    static bool quick(const std::string& path);
    // From now on /ready answers 503 (the balancer takes this front out).
    void draining() { draining_ = true; }

  private:
    struct Params;
    bool scoreParams(const http::Request& req, http::Response& res, Params& p);
    template <class T>
    bool failed(const Outcome<T>& o, const http::Request& req, http::Response& res);
    http::Response boardReply(const Params& p, const Outcome<Board>& b);
    http::Response replay(const http::Request& req);
    // The game's verified all-time board as a board reply's rows: the best and the device's own.
    Outcome<Board> verifiedRows(const std::string& game, const std::string& device, int rows);
    std::string replayMetrics();
    void seen(const std::string& game);
    http::Response verifiedBoard(const http::Request& req, bool html);

    Store& store_;
    ServiceConfig cfg_;
    Metrics& metrics_;
    std::atomic<bool> draining_{false};
    log::Throttle storeLog_;
    std::mutex gamesMutex_;
    std::set<std::string> games_; // games asked of this process: their replay counts go to /metrics
    page::Reader board_;
};

} // namespace scores
