#pragma once
// Base of components with one instance reachable from anywhere in its engine: the last one created
// wins. Each engine has its own.
#include "engine/Component.h"
#include "engine/PerEngine.h"

template <class T>
class MonoSingleton : public eng::Component {
  public:
    // The running engine's most recently created instance; cleared when that instance is destroyed,
    // so it never dangles.
    inline static eng::PerEngine<T*> Instance;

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
    inline static eng::PerEngine<MonoSingleton*> self_;
};
