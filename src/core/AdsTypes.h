#pragma once
// Shared enumerations of the ads layer and the argument-less handler types.
#include "engine/Bound.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Ad network.
enum class AdsType {
    AdsAdmob = 0,
    AdsFAN = 1,
    AdsAdx = 2,
    AdsIronSource = 3,
    AdsUnity = 4,
    AdsMOG = 5,
    AdsApplovin = 6
};
// Ad format.
enum class AdsIDType { Banner = 0, Inter = 1, Reward = 2 };
// Ad placement.
enum class AdsNameSpace {
    None = 0,
    Banner = 1,
    FirstLoading = 2,
    StartGame = 3,
    EndGame = 4,
    Gift = 5,
    DoubleGift = 6,
    HomeBack = 7
};

const char* toString(AdsType t);
const char* toString(AdsIDType t);
const char* toString(AdsNameSpace n);

// What the enum reader knows of an enumeration: its name and its values 0..last.
template <class E>
struct EnumInfo;
template <>
struct EnumInfo<AdsType> {
    static constexpr const char* name = "AdsType";
    static constexpr int last = static_cast<int>(AdsType::AdsApplovin);
};
template <>
struct EnumInfo<AdsIDType> {
    static constexpr const char* name = "AdsIDType";
    static constexpr int last = static_cast<int>(AdsIDType::Reward);
};
template <>
struct EnumInfo<AdsNameSpace> {
    static constexpr const char* name = "AdsNameSpace";
    static constexpr int last = static_cast<int>(AdsNameSpace::HomeBack);
};

// The one reader of these enumerations from JSON, for the registry of scene data: a number
// 0..last or the value's name ("AdsMOG"); nullopt for anything else.
template <class E>
std::optional<E> readEnum(const nlohmann::json& j) {
    if (j.is_number_integer()) {
        const long long v = j.get<long long>();
        if (v < 0 || v > EnumInfo<E>::last) return std::nullopt;
        return static_cast<E>(v);
    }
    if (j.is_string())
        for (int v = 0; v <= EnumInfo<E>::last; ++v)
            if (j.get_ref<const std::string&>() == toString(static_cast<E>(v))) return static_cast<E>(v);
    return std::nullopt;
}


// Argument-less callbacks of the facade, bound to the owner that asked (an empty one is allowed and
// does nothing). They are stored across frames, so they do nothing once their owner is gone.
using InterstitalCallback = eng::Bound<void()>;
using RewardedCallback = eng::Bound<void()>;
