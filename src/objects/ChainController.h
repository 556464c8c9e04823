#pragma once
// A rope's control object: coil speeds and letting go, forwarded to its rope.
#include "engine/Ref.h"

class Chain;

class ChainController {
  public:
    explicit ChainController(Chain* rope = nullptr);
    float coilASpeed() const;
    void setCoilASpeed(float s);
    float coilBSpeed() const;
    void setCoilBSpeed(float s);
    void snapOffA();
    void snapOffB();

  private:
    eng::Ref<Chain> rope_;
};
