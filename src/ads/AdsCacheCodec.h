#pragma once
// The ad enumerations as cached values: the names written into the configuration cache files, and
// the ranges, are the enumerations' own (core/AdsTypes.h).
#include "core/AdsTypes.h"
#include "storage/CacheCodec.h"

namespace cache {

template <>
struct EnumInfo<AdsType> : ::EnumInfo<AdsType> {};
template <>
struct EnumInfo<AdsIDType> : ::EnumInfo<AdsIDType> {};
template <>
struct EnumInfo<AdsNameSpace> : ::EnumInfo<AdsNameSpace> {};

} // namespace cache
