#pragma once
// Where the score service keeps its boards: one interface, two engines (SQLite, Redis).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scores {

struct Row {
    std::string device;
    std::string name; // empty when the device has none
    int64_t score = 0;
    int rank = 0; // 1 = best
};

class Store {
  public:
    virtual ~Store() = default;
    // Records score for the device on the board, keeping the better of old and new. The name is
    // stored only when the device has none yet. False when the store failed (nothing acknowledged).
    virtual bool submit(const std::string& game, const std::string& board, const std::string& device,
                        int64_t score, const std::string& nameIfNew) = 0;
    virtual bool setName(const std::string& game, const std::string& device, const std::string& name) = 0;
    // The best n rows, best first (rank 1 first); nullopt when the store failed.
    virtual std::optional<std::vector<Row>> top(const std::string& game, const std::string& board, int n) = 0;
    // The device's row with its rank; an empty row (rank 0) when it has none; nullopt on failure.
    virtual std::optional<Row> row(const std::string& game, const std::string& board, const std::string& device) = 0;
    // Rows kept on a board (tests and load checks).
    virtual std::optional<int64_t> count(const std::string& board) = 0;
};

// SQLite file (created when missing), WAL journal: a write is on disk before it is acknowledged.
std::unique_ptr<Store> openSqlite(const std::string& path, std::string& error);
// A Redis server (sorted sets per board, a hash of names per game); host must be a loopback address.
std::unique_ptr<Store> openRedis(const std::string& host, int port, std::string& error);

} // namespace scores
