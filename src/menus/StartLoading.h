#pragma once
// The first scene's loader: fills its bar, then opens the main menu.
#include "engine/Data.h"
#include "engine/ui/Image.h"

#include <string>

class StartLoading : public eng::Component {
  public:
    std::string sceneName = "MainMenu";
    float delay = 1.0f; // seconds of game time
    eng::Ref<eng::Image> progressBar;

    void start() override;
    void update() override;

    static void describe(eng::Describe<StartLoading>& d) {
        d.field("sceneName", &StartLoading::sceneName)
            .field("delay", &StartLoading::delay)
            .field("progressBar", &StartLoading::progressBar);
    }

  private:
    float elapsed_ = 0;
};
