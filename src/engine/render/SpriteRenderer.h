#pragma once
// Draws a sprite with its object's world matrix: simple, tiled across a size, or nine-sliced.
#include "../Data.h"
#include "Material.h"
#include "Renderer.h"
#include "Sprite.h"

namespace eng {

enum class SpriteDrawMode { Simple = 0, Sliced = 1, Tiled = 2 };

// "Simple", "Sliced", "Tiled" or their numbers.
template <>
struct FieldIO<SpriteDrawMode> {
    static void read(const nlohmann::json& j, SpriteDrawMode& out, LoadContext& ctx);
};

class SpriteRenderer : public Renderer {
  public:
    // The image drawn (nullptr: the material's texture, or nothing).
    void setSprite(std::shared_ptr<Sprite> s);
    Sprite* sprite() const { return sprite_.get(); }
    std::shared_ptr<Sprite> spritePtr() const { return sprite_.value; }
    // Tint multiplied into the image (alpha fades it).
    void setColor(Color c) { color_ = c; }
    Color color() const { return color_; }
    // Mirrors the image about the object's origin, on top of the transform.
    void setFlipX(bool f) { flipX_ = f; }
    bool flipX() const { return flipX_; }
    void setFlipY(bool f) { flipY_ = f; }
    bool flipY() const { return flipY_; }
    // Drawn size in local units for tiled and sliced drawing.
    void setSize(Vec2 s) { size_ = s; }
    Vec2 size() const { return size_; }
    // Simple (the sprite's own size), Tiled (repeated over `size`) or Sliced (nine slices over `size`).
    void setDrawMode(SpriteDrawMode m) { drawMode_ = m; }
    SpriteDrawMode drawMode() const { return drawMode_; }
    // Shared material (texture offset, tint); nullptr for none.
    void setMaterial(std::shared_ptr<Material> m);
    Material* material() const { return material_.get(); }
    // Local-space size of what is drawn (the sprite's size, or `size` when tiled or sliced).
    Vec2 drawnSize() const;

    // Draws with the object's world matrix.
    void draw(const DrawContext& ctx) override;

    // Adds the quads of a sprite drawn through localToScreen (pivot at the local origin).
    static void emit(GeometryBatch& batch, const Affine& localToScreen, const Sprite& s, SpriteDrawMode mode,
                     Vec2 size, Vec2 uvOffset, Vec2 uvScale, SDL_Color c);

    static void describe(Describe<SpriteRenderer>& d) {
        d.field("sprite", &SpriteRenderer::sprite_)
            .field("color", &SpriteRenderer::color_)
            .field("flipX", &SpriteRenderer::flipX_)
            .field("flipY", &SpriteRenderer::flipY_)
            .field("sortingOrder", &SpriteRenderer::sortingOrder_)
            .field("drawMode", &SpriteRenderer::drawMode_)
            .field("size", &SpriteRenderer::size_)
            .field("material", &SpriteRenderer::material_);
    }

  private:
    bool blit(const DrawContext& ctx, const Affine& m, const Sprite& s, SDL_Texture* tex, Color c);
    ScaledCopy scaled_; // a large opaque image at its drawn size, for renderers that blit on the CPU
    SpriteRef sprite_;
    Color color_ = Color::white();
    bool flipX_ = false;
    bool flipY_ = false;
    SpriteDrawMode drawMode_ = SpriteDrawMode::Simple;
    Vec2 size_{1, 1};
    Asset<Material> material_;
};

} // namespace eng
