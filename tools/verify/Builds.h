#pragma once
// The builds a verifier accepts replays of: a JSON file of build ids with their assets folders
//   {"builds": [{"id": "<sha-256 hex>", "assets": "/srv/quiver/1.0.0/assets"}, ...]}
// (a relative folder is taken from the file's own folder). An entry may also carry "levels"
// {"Level1": "<level hash>", ...} as --this-build prints them: the folder must then give those hashes.
#include <string>
#include <vector>

namespace verifyd {

struct BuildEntry {
    std::string id, assets;
    std::vector<std::pair<std::string, std::string>> levels; // scene, level hash (may be empty)
};

// Reads and checks the list; false with the reason (file, entry and what is wrong) on any fault.
bool loadBuilds(const std::string& path, std::vector<BuildEntry>& out, std::string& error);
// Checks the list from text (path names it in errors and anchors relative folders).
bool parseBuilds(const std::string& text, const std::string& path, std::vector<BuildEntry>& out, std::string& error);

} // namespace verifyd
