/*
 * Turns a JSON list of builds into entries of an id, an assets folder and optional level hashes.
 * loadBuilds reads the file whole and passes the text to parseBuilds, which uses the path for
 * messages and as the base of relative folders. The first bad entry ends the parse with false and
 * a message in error; out then holds just the entries before it, so use it only after true.
 */
#include "Builds.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace verifyd {
namespace {

bool isHashHex(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

bool parseBuilds(const std::string& text, const std::string& path, std::vector<BuildEntry>& out, std::string& error) {
    namespace fs = std::filesystem;
    out.clear();
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    // The comma expression stores the message and then returns false, a form used for the failures
    // below too.
    if (j.is_discarded()) return error = path + ": not JSON", false;
    if (!j.is_object() || !j.contains("builds") || !j["builds"].is_array() || j["builds"].empty())
        return error = path + ": expected {\"builds\": [{\"id\": ..., \"assets\": ...}, ...]} with at least one build",
               false;
    fs::path base = fs::path(path).parent_path();
    std::set<std::string> seen;
    for (size_t i = 0; i < j["builds"].size(); ++i) {
        const auto& b = j["builds"][i];
        std::string where = path + ": build " + std::to_string(i + 1);
        if (!b.is_object() || !b.contains("id") || !b["id"].is_string() || !b.contains("assets") ||
            !b["assets"].is_string())
            return error = where + ": needs \"id\" and \"assets\" texts", false;
        BuildEntry e;
        e.id = b["id"].get<std::string>();
        if (!isHashHex(e.id)) return error = where + ": id is not 64 lowercase hexadecimal digits: " + e.id, false;
        if (!seen.insert(e.id).second) return error = where + ": id " + e.id + " is listed twice", false;
        fs::path assets = b["assets"].get<std::string>();
        if (assets.empty()) return error = where + ": empty assets folder", false;
        // Relative folders start at the list's own folder: "v1/assets" in conf/builds.json becomes
        // conf/v1/assets.
        if (assets.is_relative()) assets = base / assets;
        std::error_code ec;
        e.assets = fs::weakly_canonical(assets, ec).string();
        // With an error code a missing build.json reads as false instead of throwing.
        if (ec || !fs::is_regular_file(fs::path(e.assets) / "build.json", ec))
            return error = where + ": " + assets.string() + " is not an assets folder (no build.json)", false;
        if (b.contains("levels")) {
            if (!b["levels"].is_object()) return error = where + ": \"levels\" is not an object", false;
            for (const auto& [scene, hash] : b["levels"].items()) {
                // The type is tested first because get throws on a value that is not a string.
                if (!hash.is_string() || !isHashHex(hash.get<std::string>()))
                    return error = where + ": level " + scene + ": not a level hash", false;
                e.levels.emplace_back(scene, hash.get<std::string>());
            }
        }
        out.push_back(std::move(e));
    }
    return true;
}

bool loadBuilds(const std::string& path, std::vector<BuildEntry>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read the builds list " + path, false;
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseBuilds(ss.str(), path, out, error);
}

} // namespace verifyd
