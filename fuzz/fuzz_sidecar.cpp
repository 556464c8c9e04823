// A sprite sidecar applied to a small sprite, then drawn in every mode (simple, sliced, tiled).
#include "FuzzCommon.h"

#include "engine/JsonFile.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last 8 bytes, when there are enough, pick the tiled size (so sizes are fuzzed too).
    float tiled[2] = {3.5f, 2.25f};
    size_t text = size;
    if (size >= 8) {
        text = size - 8;
        memcpy(tiled, data + text, sizeof tiled);
    }
    auto texture = std::make_shared<eng::Texture>();
    texture->width = 64;
    texture->height = 32;
    auto sprite = eng::Sprite::fromTexture(texture);
    try {
        auto doc = eng::jsonfile::parse(std::string_view(reinterpret_cast<const char*>(data), text), "s.json");
        eng::readSidecar(doc, *sprite);
    } catch (const eng::DataError&) {
        return 0;
    }
    eng::GeometryBatch batch;
    eng::Affine m = eng::Affine::trs({640, 360}, 0, {40, -40});
    for (auto mode : {eng::SpriteDrawMode::Simple, eng::SpriteDrawMode::Sliced, eng::SpriteDrawMode::Tiled}) {
        batch.begin(nullptr);
        eng::SpriteRenderer::emit(batch, m, *sprite, mode, {tiled[0], tiled[1]}, {0.25f, 0.5f}, {1.5f, 1},
                                  SDL_Color{255, 255, 255, 255});
    }
    return 0;
}
