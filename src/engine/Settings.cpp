/*
 * Keeps one JSON object of settings, built in layers, and answers lookups by dotted path. A load
 * replaces the object; files, in-memory overrides and environment variables are then merged over
 * it, so a later layer wins, and a load after them would discard them. The typed getters go
 * through one path lookup and fall back to the caller's default instead of throwing.
 */
#include "PerEngine.h"
#include "engine/Settings.h"

#include "engine/JsonFile.h"
#include "engine/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace eng {
namespace {

// QUIVER_SETTINGS, which names a file, does not match this prefix: it has an S where the prefix
// has its last underscore.
constexpr std::string_view kEnvPrefix = "QUIVER_SETTING_";

nlohmann::json parseObjectFile(const std::string& path) {
    std::string text;
    try {
        text = jsonfile::readBytes(path);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("settings: cannot read ") + e.what());
    }
    nlohmann::json j;
    try {
        j = jsonfile::parse(text, path);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("settings: bad JSON in ") + e.what());
    }
    if (!j.is_object()) throw std::runtime_error("settings: " + path + " must hold a JSON object");
    return j;
}

// Merging {"a":{"y":2}} into {"a":{"x":1}} gives {"a":{"x":1,"y":2}}, while {"a":5} replaces the
// whole inner object. A null is stored as a value and does not remove the key. Arrays are replaced
// whole, not joined.
void deepMerge(nlohmann::json& target, const nlohmann::json& patch) {
    if (!patch.is_object() || !target.is_object()) {
        target = patch;
        return;
    }
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().is_object() && target.contains(it.key()) && target[it.key()].is_object())
            deepMerge(target[it.key()], it.value());
        else
            target[it.key()] = it.value();
    }
}

} // namespace

Settings& Settings::get() {
    static PerEngine<Settings> instance;
    return *instance;
}

// The file is read and checked in full before root_ is assigned, so a throw leaves the current
// settings as they were. The same holds for mergeFile.
void Settings::loadFile(const std::string& path) { root_ = parseObjectFile(path); }

void Settings::mergeFile(const std::string& path) { deepMerge(root_, parseObjectFile(path)); }

void Settings::mergeJson(const nlohmann::json& overrides) {
    if (!overrides.is_object()) throw std::runtime_error("settings: an override must be a JSON object");
    // Checked before merging, which recurses once per shared level, so a rejected override changes
    // nothing.
    if (jsonfile::depth(overrides) > jsonfile::kMaxDepth)
        throw std::runtime_error("settings: an override nests deeper than " + std::to_string(jsonfile::kMaxDepth) +
                                 " levels");
    deepMerge(root_, overrides);
}

void Settings::applyEnvironment() {
    // A bad file here throws and ends the call before the variables below are looked at, whereas a
    // bad variable is only logged and skipped.
    if (const char* file = std::getenv("QUIVER_SETTINGS"); file && *file) {
        mergeFile(file);
        log::info(std::string("Settings: merged ") + file);
    }
    if (!environ) return;
    // Sorted by name so that the result does not depend on the environment's order and an outer
    // value ("a") is applied before a nested one ("a__b").
    std::vector<std::string_view> entries;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with(kEnvPrefix) && entry.find('=') != std::string_view::npos)
            entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](std::string_view a, std::string_view b) {
        return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
    });
    for (std::string_view entry : entries) {
        auto eq = entry.find('=');
        std::string_view name = entry.substr(kEnvPrefix.size(), eq - kEnvPrefix.size());
        std::string_view text = entry.substr(eq + 1);

        // Split the name on "__" into the nested path.
        std::vector<std::string> parts;
        bool bad = name.empty();
        size_t start = 0;
        // "a__b" gives "a" and "b". An empty part, as in "a____b" or a trailing "a__", rejects the
        // variable. With three underscores the first two separate, so "a___b" gives "a" and "_b".
        while (!bad) {
            size_t sep = name.find("__", start);
            std::string_view part = name.substr(start, sep == std::string_view::npos ? sep : sep - start);
            if (part.empty()) bad = true;
            parts.emplace_back(part);
            if (sep == std::string_view::npos) break;
            start = sep + 2;
        }
        if (bad) {
            log::warn("Settings: ignoring malformed variable " + std::string(entry.substr(0, eq)));
            continue;
        }

        // Parsing without exceptions marks bad JSON as discarded, and the raw text is then kept:
        // 12 becomes a number, true a boolean, abc a string. Quotes in the value force a string.
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded()) value = std::string(text);
        if (jsonfile::depth(value) > jsonfile::kMaxDepth) {
            log::warn("Settings: ignoring too deeply nested variable " + std::string(entry.substr(0, eq)));
            continue;
        }

        nlohmann::json patch = std::move(value);
        // Wraps from the innermost name outwards: for a__b=5 the patch becomes {"b":5}, then
        // {"a":{"b":5}}.
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            nlohmann::json wrap = nlohmann::json::object();
            wrap[*it] = std::move(patch);
            patch = std::move(wrap);
        }
        deepMerge(root_, patch);
        // The value may be a secret: only the name is logged.
        log::info("Settings: override from environment " + std::string(entry.substr(0, eq)));
    }
}

// The pointer refers into root_, so don't keep it across a load, merge or reset. Keys that contain
// a dot cannot be reached by a path.
const nlohmann::json* Settings::find(std::string_view path) const {
    const nlohmann::json* node = &root_;
    if (path.empty()) return node;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        std::string_view part = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (node->is_object()) {
            auto it = node->find(part);
            if (it == node->end()) return nullptr;
            node = &*it;
        } else if (node->is_array()) {
            size_t index = 0;
            auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
            // The whole part must be a number within the array: "1x", "-1" and an empty part all
            // count as absent.
            if (part.empty() || ec != std::errc() || p != part.data() + part.size() || index >= node->size())
                return nullptr;
            node = &(*node)[index];
        } else {
            return nullptr;
        }
        if (dot == std::string_view::npos) return node;
        start = dot + 1;
    }
}

std::string Settings::getString(std::string_view path, std::string def) const {
    const nlohmann::json* v = find(path);
    if (!v) return def;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return v->dump();
    return def;
}

int Settings::getInt(std::string_view path, int def) const {
    const nlohmann::json* v = find(path);
    if (!v || !v->is_number()) return def;
    // Unsigned comes first because nlohmann's is_number_integer is also true for unsigned values,
    // and reading a huge one as int64 could wrap into range. 3000000000 gives the default.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(u) : def;
    }
    if (v->is_number_integer()) {
        auto i = v->get<std::int64_t>();
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()
                   ? static_cast<int>(i)
                   : def;
    }
    double d = std::trunc(v->get<double>());
    // Truncating first turns 2.9 into 2 and -2.9 into -2. The negated test also sends NaN to the
    // default, since every comparison with it is false.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return def;
    return static_cast<int>(d);
}

double Settings::getDouble(std::string_view path, double def) const {
    const nlohmann::json* v = find(path);
    return v && v->is_number() ? v->get<double>() : def;
}

bool Settings::getBool(std::string_view path, bool def) const {
    const nlohmann::json* v = find(path);
    return v && v->is_boolean() ? v->get<bool>() : def;
}

void Settings::reset() { root_ = nlohmann::json::object(); }

} // namespace eng
