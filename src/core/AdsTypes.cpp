/*
 * Turns the ads layer's enum values into texts spelled like the enumerators. The results are
 * string literals, so callers neither copy nor free them.
 */
#include "AdsTypes.h"

const char* toString(AdsType t) {
    switch (t) {
    case AdsType::AdsAdmob:
        return "AdsAdmob";
    case AdsType::AdsFAN:
        return "AdsFAN";
    case AdsType::AdsAdx:
        return "AdsAdx";
    case AdsType::AdsIronSource:
        return "AdsIronSource";
    case AdsType::AdsUnity:
        return "AdsUnity";
    case AdsType::AdsMOG:
        return "AdsMOG";
    case AdsType::AdsApplovin:
        return "AdsApplovin";
    }
    // Reached by a number cast to AdsType that matches no enumerator. The switch has no default,
    // so a compiler that warns about unhandled enumerators can point out a new one.
    return "?";
}

const char* toString(AdsIDType t) {
    switch (t) {
    case AdsIDType::Banner:
        return "Banner";
    case AdsIDType::Inter:
        return "Inter";
    case AdsIDType::Reward:
        return "Reward";
    }
    return "?";
}

// Banner prints the same here as for AdsIDType, so the text alone does not tell placement from
// format.
const char* toString(AdsNameSpace n) {
    switch (n) {
    case AdsNameSpace::None:
        return "None";
    case AdsNameSpace::Banner:
        return "Banner";
    case AdsNameSpace::FirstLoading:
        return "FirstLoading";
    case AdsNameSpace::StartGame:
        return "StartGame";
    case AdsNameSpace::EndGame:
        return "EndGame";
    case AdsNameSpace::Gift:
        return "Gift";
    case AdsNameSpace::DoubleGift:
        return "DoubleGift";
    case AdsNameSpace::HomeBack:
        return "HomeBack";
    }
    return "?";
}
