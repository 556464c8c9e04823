#pragma once
// Holder of the five game sounds; users find it by type and play a source.
#include "engine/Data.h"
#include "engine/io/AudioSource.h"

class Pyxa_SoundControl : public eng::Component {
  public:
    eng::Ref<eng::AudioSource> FruitSound;
    eng::Ref<eng::AudioSource> RagdollHitSound;
    eng::Ref<eng::AudioSource> ShootSound;
    eng::Ref<eng::AudioSource> ObjectHitSound;
    eng::Ref<eng::AudioSource> ExplosionSound;

    // Plays a source of the scene's sound controller, when both exist.
    static void play(eng::Ref<eng::AudioSource> Pyxa_SoundControl::*source);

    static void describe(eng::Describe<Pyxa_SoundControl>& d) {
        d.field("FruitSound", &Pyxa_SoundControl::FruitSound)
            .field("RagdollHitSound", &Pyxa_SoundControl::RagdollHitSound)
            .field("ShootSound", &Pyxa_SoundControl::ShootSound)
            .field("ObjectHitSound", &Pyxa_SoundControl::ObjectHitSound)
            .field("ExplosionSound", &Pyxa_SoundControl::ExplosionSound);
    }
};
