#pragma once
// The public verified board: its JSON (/api/services/board) and its HTML page (/). Parsing and
// rendering are pure functions of the request and the store's pages; Reader does the store work.
#include "Http.h"
#include "ScoreStore.h"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace scores::page {

constexpr int kPageRows = 100;     // rows of one page of the HTML board
constexpr int kMaxLimit = 100;     // largest limit of the JSON board
constexpr int kAroundRadius = 5;   // rows either side of a device in the around view
constexpr size_t kMaxCursor = 600; // "<stars>.<reachedMs>.<device as hex>" for the longest device id

// & < > " ' as character references: safe in element text and in quoted attribute values; a
// malformed UTF-8 sequence becomes U+FFFD.
std::string escapeHtml(std::string_view s);
// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX: safe as one query value.
std::string encodeQueryValue(std::string_view s);
// Milliseconds since the epoch as "2026-12-31T20:39:22Z"; "" for a time not known (0 or less).
std::string isoTime(int64_t ms);
// What the board shows for a device: the first 8 hex digits of its SHA-256. The id itself is never
// shown: whoever holds it can act as that device.
std::string deviceTag(const std::string& device);
// The name as the game shows it ("Guest" when the device has none).
std::string shownName(const std::string& name);

// 1 to 32 of A-Z a-z 0-9 _ . -
bool gameIdOk(const std::string& game);

// A validated board request.
struct Query {
    std::string game;
    Period period = Period::All;
    std::string cursor;
    int limit = kPageRows;
    std::string around; // a device id: its rows either side; empty: the board from cursor
    int radius() const { return around.empty() ? 0 : std::max(0, (limit - 1) / 2); }
};

// The JSON route's parameters: gameid, period (all|week), cursor, limit (1..100), around. The
// page's: gameid, period, cursor, device (its 100 rows are fixed). nullopt with the reason (a 400).
std::optional<Query> parseJsonQuery(const http::Request& req, const std::string& defaultGame,
                                    std::string& error);
std::optional<Query> parsePageQuery(const http::Request& req, const std::string& defaultGame,
                                    std::string& error);

// What a board request read from the store.
struct View {
    Query query;
    BoardPage board;
    std::vector<LevelStars> levels; // the around device's levels (empty otherwise)
};

nlohmann::json boardJson(const View& v);
// The whole HTML document.
std::string renderPage(const View& v);
std::string renderError(int status, const std::string& message);
// Headers of every HTML reply: a content security policy that lets the page's own style and nothing
// else load or run, nosniff, no referrer (device ids sit in the address), no framing.
const std::vector<std::pair<std::string, std::string>>& pageHeaders();
// An HTML reply with those headers.
http::Response htmlResponse(int status, std::string body);

// Token buckets per client address (rate per second up to burst; a rate of 0 turns them off). The
// store's board reads carry no payer, so the fronts count these reads themselves.
class AddressBuckets {
  public:
    AddressBuckets(double rate, double burst) : rate_(rate), burst_(burst) {}
    // 0 when the address may go on (its token taken), otherwise the seconds until it may.
    double take(const std::string& address);

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    double rate_, burst_;
    std::mutex m_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// Reads what a board request shows: a page from the cursor, or the rows around a device with that
// device's levels. One token of the client's address per request.
class Reader {
  public:
    Reader(Store& store, double rate, double burst) : store_(store), buckets_(rate, burst) {}
    Outcome<View> read(const Query& q, const std::string& client, int64_t nowMs);

  private:
    Store& store_;
    AddressBuckets buckets_;
};

} // namespace scores::page
