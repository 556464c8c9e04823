#pragma once
// Whole values saved to files in the data folder and loaded back. A file is CBOR of
// {"type": <type name>, "value": <value>}; loading checks the type and every value, so a missing,
// truncated, corrupt or other-type file all count as no cache (the last three with one warning).
// Files are written to a temporary name and renamed, so a crash never leaves half a file.
#include "engine/Log.h"
#include "engine/Platform.h"
#include "base/AtomicFile.h"
#include "storage/CacheCodec.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace cache {

constexpr size_t kMaxFileSize = 4 << 20; // cache files are a few hundred bytes
constexpr size_t kMaxDepth = 32;

// The document in CBOR bytes, or discarded when they are not one well-formed document within kMaxDepth.
nlohmann::json parseDocument(const std::vector<unsigned char>& bytes);

} // namespace cache

template <class T>
class CacheUtil {
  public:
    // The value saved under this name in the data folder; nullopt when there is none or it is unusable.
    static std::optional<T> Load(std::string_view file) {
        const std::string path = eng::platform::dataPath(file);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return std::nullopt;
        T value{};
        if (!LoadFromBinary(path, value)) return std::nullopt;
        return value;
    }

    // Fills value from the file at path; false (value untouched, one warning) when it cannot.
    static bool LoadFromBinary(const std::string& path, T& value) {
        std::string error;
        auto bytes = fileio::readAll(path, cache::kMaxFileSize, error);
        if (!bytes) return refuse(path, error);
        nlohmann::json doc = cache::parseDocument(*bytes);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("type") || !doc["type"].is_string() ||
            !doc.contains("value"))
            return refuse(path, "truncated or not a cache file");
        const std::string type = doc["type"].get<std::string>();
        if (type != cache::Codec<T>::name())
            return refuse(path, "holds a " + type.substr(0, 200) + ", not a " + cache::Codec<T>::name());
        T decoded{};
        if (!cache::Codec<T>::decode(doc["value"], decoded)) return refuse(path, "damaged " + type + " value");
        value = std::move(decoded);
        return true;
    }

    static bool Save(const T& value, std::string_view file) { return SaveBinary(value, eng::platform::dataPath(file)); }

    // Replaces the file at path as a whole; false (with one warning) when it cannot be written.
    static bool SaveBinary(const T& value, const std::string& path) {
        nlohmann::json doc = {{"type", cache::Codec<T>::name()}, {"value", cache::Codec<T>::encode(value)}};
        std::vector<uint8_t> bytes = nlohmann::json::to_cbor(doc);
        std::string error;
        if (fileio::writeAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error))
            return true;
        eng::log::warn("CacheUtil: cannot save " + path + ": " + error);
        return false;
    }

  private:
    static bool refuse(const std::string& path, const std::string& why) {
        eng::log::warn("CacheUtil: " + path + " is not used (" + why + ")");
        return false;
    }
};
