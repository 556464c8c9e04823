/*
 * Gives each axis its own choice of function, amplitude and frequency, which describe() registers
 * by name. Moveposition carries the results from the axis computation to the placement.
 */
#pragma once
// Moves its object about its parent's origin, one periodic function per axis.
#include "Vec3.h"

// The numbers matter: the update casts them to int and switches on 0, 1 and 2, so the three enums
// must stay in step.
enum class XTransform { Sin = 0, Cos = 1, Tan = 2, simple = 3 };
enum class Ytransform { Sin = 0, Cos = 1, Tan = 2, simple = 3 };
enum class Ztransform { Sin = 0, Cos = 1, Tan = 2, simple = 3 };

class Pyxa_Movement : public eng::Component {
  public:
    XTransform xtrans = XTransform::Sin;
    // Amplitude and frequency: with Sin, XMove = 2 and XFreq = 3 give x = 2 * sin(3t), between -2
    // and 2. The zero defaults leave the axis at 0.
    float XMove = 0, XFreq = 0;
    Ytransform ytrans = Ytransform::Sin;
    float YMove = 0, YFreq = 0;
    Ztransform ztrans = Ztransform::Sin;
    float ZMove = 0, ZFreq = 0;

    void update() override;

    static void describe(eng::Describe<Pyxa_Movement>& d) {
        d.field("xtrans", &Pyxa_Movement::xtrans)
            .field("XMove", &Pyxa_Movement::XMove)
            .field("XFreq", &Pyxa_Movement::XFreq)
            .field("ytrans", &Pyxa_Movement::ytrans)
            .field("YMove", &Pyxa_Movement::YMove)
            .field("YFreq", &Pyxa_Movement::YFreq)
            .field("ztrans", &Pyxa_Movement::ztrans)
            .field("ZMove", &Pyxa_Movement::ZMove)
            .field("ZFreq", &Pyxa_Movement::ZFreq);
    }

  private:
    Vec3 Moveposition; // a `simple` axis keeps its 0
};
