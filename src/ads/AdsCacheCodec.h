#pragma once
// The ad enumerations as cached values: the names written into the configuration cache files.
#include "core/AdsTypes.h"
#include "storage/CacheCodec.h"

namespace cache {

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

} // namespace cache
