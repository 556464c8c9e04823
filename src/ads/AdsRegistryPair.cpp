/*
 * An empty result marks an unknown network, which the registry's field reader reports.
 */
#include "AdsRegistryPair.h"

std::optional<AdsType> parseAdsType(const nlohmann::json& j) { return readEnum<AdsType>(j); }
