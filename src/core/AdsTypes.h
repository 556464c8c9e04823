#pragma once
// Shared enumerations of the ads layer and the argument-less handler types.
#include "engine/Bound.h"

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

// Argument-less callbacks of the facade, bound to the owner that asked (an empty one is allowed and
// does nothing). They are stored across frames, so they do nothing once their owner is gone.
using InterstitalCallback = eng::Bound<void()>;
using RewardedCallback = eng::Bound<void()>;
