#pragma once
// Base of components with one globally reachable instance: the last one created wins.
#include "engine/Component.h"

template <class T>
class MonoSingleton : public eng::Component {
  public:
    // The most recently created instance; cleared when that instance is destroyed, so it never dangles.
    inline static T* Instance = nullptr;

    // Set once the whole object exists (a base constructor cannot name the derived object yet).
    void onAttached() override {
        Instance = static_cast<T*>(this);
        self_ = this;
    }
    ~MonoSingleton() override {
        if (self_ == this) {
            self_ = nullptr;
            Instance = nullptr;
        }
    }

  private:
    inline static MonoSingleton* self_ = nullptr;
};
