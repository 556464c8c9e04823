#pragma once
// Base of components with one globally reachable instance: the last one created wins.
#include "engine/Component.h"

template <class T>
class MonoSingleton : public eng::Component {
public:
    // The most recently created instance; cleared when that instance is destroyed, so it never dangles.
    inline static T* Instance = nullptr;

    MonoSingleton() { Instance = static_cast<T*>(this); }
    ~MonoSingleton() override {
        if (Instance == static_cast<T*>(this)) Instance = nullptr;
    }
};
