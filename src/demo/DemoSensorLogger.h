#pragma once
// Demo scene helper: logs every collider entering its trigger, counts them on a label, bursts and clicks.
#include "engine/Data.h"
#include "engine/io/AudioSource.h"
#include "engine/render/ParticleBurst.h"
#include "engine/render/TextMesh.h"

namespace demo {
using namespace eng;

class DemoSensorLogger : public Component {
  public:
    Ref<TextMesh> label;      // shows the count
    Ref<ParticleBurst> burst; // thrown at each entry
    Ref<AudioSource> sound;   // played at each entry
    int entered = 0;

    void start() override;                           // shows the count
    void onTriggerEnter(Collider2D& other) override; // logs, counts, bursts and plays

    static void describe(Describe<DemoSensorLogger>& d) {
        d.field("label", &DemoSensorLogger::label)
            .field("burst", &DemoSensorLogger::burst)
            .field("sound", &DemoSensorLogger::sound)
            .field("entered", &DemoSensorLogger::entered);
    }

  private:
    void refreshLabel();
};

} // namespace demo
