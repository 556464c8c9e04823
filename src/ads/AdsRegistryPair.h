#pragma once
// One entry of the controller's registry: a network and the client component that serves it.
#include "AdsBase.h"
#include "core/AdsTypes.h"
#include "engine/DataLoader.h" // its field reader reads JSON inline

#include <optional>
#include <string_view>

struct AdsRegistryPair {
    AdsType type = AdsType::AdsAdmob;
    eng::Ref<AdsBase> adsBase;
};

// A network by its number or its name ("AdsMOG").
std::optional<AdsType> parseAdsType(const nlohmann::json& j);

// Scene data: {"type": "AdsMOG" or 5, "adsBase": "path/to/client"}.
template <>
struct eng::FieldIO<AdsRegistryPair> {
    static void read(const nlohmann::json& j, AdsRegistryPair& out, LoadContext& ctx) {
        if (!j.is_object() || !j.contains("type") || !j.contains("adsBase"))
            ctx.fail("expected {\"type\": network, \"adsBase\": client}, got " + j.dump());
        auto t = parseAdsType(j["type"]);
        if (!t) ctx.fail("unknown network " + j["type"].dump());
        out.type = *t;
        FieldIO<Ref<AdsBase>>::read(j["adsBase"], out.adsBase, ctx);
    }
};
