/*
 * Turns a JSON number or name into a network, giving nullopt for anything else, such as -1, 2.0 or
 * an unknown name.
 */
#include "AdsRegistryPair.h"

std::optional<AdsType> parseAdsType(const nlohmann::json& j) {
    // Bounds both the number check and the name search, so AdsApplovin has to stay the highest
    // enumerator.
    constexpr int last = static_cast<int>(AdsType::AdsApplovin);
    if (j.is_number_integer()) {
        int v = j.get<int>();
        if (v >= 0 && v <= last) return static_cast<AdsType>(v);
        return std::nullopt;
    }
    if (j.is_string())
        for (int v = 0; v <= last; ++v)
            if (j.get<std::string>() == toString(static_cast<AdsType>(v))) return static_cast<AdsType>(v);
    return std::nullopt;
}
