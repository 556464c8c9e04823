#pragma once
// The score web service's requests, on cpp-httplib, over a Store.
#include "ScoreStore.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace scores {

struct ServiceConfig {
    std::string hashKey;        // text put before the score when hashing (the game's setting)
    std::string mediationJson;  // body of mediationnew ("{}" when no file was given)
    int rows = 11;              // rows in a board reply
    size_t threads = 32;        // worker threads (one per open keep-alive connection)
};

// md5(key + decimal score), 32 lowercase hexadecimal digits: the request hash the game sends.
std::string scoreHash(const std::string& key, int64_t score);
// A name the service keeps: 1 to 15 characters (code points), valid UTF-8, no control characters.
bool acceptableName(const std::string& name);
// The board reply as the game unwraps it: drop the first and the next-to-last character.
std::string wrapBoard(const std::string& json);

// Adds every route to the server. The store must outlive the server.
void installRoutes(httplib::Server& server, Store& store, const ServiceConfig& config);

} // namespace scores
