#pragma once
// A picture widget: a sprite (or plain colour) drawn into its rect, whole, nine-sliced or partly filled.
#include "../Data.h"
#include "../render/Sprite.h"
#include "Graphic.h"

namespace eng {

enum class ImageType { Simple, Sliced, Filled };

class Image : public Graphic {
  public:
    SpriteRef sprite;                        // optional: a plain colour rect without it
    ImageType imageType = ImageType::Simple; // data key "imageType": "Simple", "Sliced" or "Filled"
    float fillAmount = 1;                    // Filled: part shown, 0..1, growing from the left
    bool preserveAspect = false;             // Simple: fit the sprite's aspect inside the rect

    void setSprite(const SpriteRef& s) { sprite = s; }
    void setSprite(std::shared_ptr<Sprite> s);
    void setFillAmount(float f) { fillAmount = clamp01(f); }
    void setColor(Color c) { color = c; }

    void drawUi(const UiDrawContext& ctx) override;

  private:
    ScaledCopy drawn_; // the sprite at its drawn size, for renderers that blit on the CPU

  public:
    template <class D>
    static void describe(D& d) {
        d.field("sprite", &Image::sprite)
            .field("color", &Image::color)
            .field("imageType", &Image::imageType)
            .field("fillAmount", &Image::fillAmount)
            .field("preserveAspect", &Image::preserveAspect)
            .field("raycastTarget", &Image::raycastTarget);
    }
};

// "Simple" / "Sliced" / "Filled" (or 0..2).
template <>
struct FieldIO<ImageType> {
    static void read(const nlohmann::json& j, ImageType& out, LoadContext& ctx);
};

} // namespace eng
