#pragma once
// Records of cross-promotion data (store links, icon links, titles, button texts and pictures) as the
// promotion service sends them. They read from JSON; a field that is absent or null stays unset.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

struct IconPromo {
    std::vector<std::string> PlayLinks;
    std::vector<std::string> IconLinks;
};

struct parseJSON {
    std::optional<std::string> title;
    std::optional<std::string> id;
    std::optional<std::vector<nlohmann::json>> but_title; // untyped entries
    std::optional<std::vector<nlohmann::json>> but_image;
};

struct parseJsonIcon : parseJSON {};

// Throw nlohmann::json::type_error when a present field has another type.
void from_json(const nlohmann::json& j, IconPromo& r);
void from_json(const nlohmann::json& j, parseJSON& r);
