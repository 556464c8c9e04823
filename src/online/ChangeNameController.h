#pragma once
// The name popup: sends a new name to the score service, keeps it when accepted, and goes back to
// the leaderboard, which loads again under the new name.
#include "engine/Data.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

#include <optional>
#include <string>

class LeaderboardController;

class ChangeNameController : public eng::Component {
  public:
    eng::Ref<eng::GameObject> _myBorder;
    eng::Ref<eng::InputField> _myInput;
    eng::Ref<eng::Text> _myTxtMessage;
    eng::Ref<LeaderboardController> _myController;
    std::string _newName;
    int modeID = 0;

    void awake() override;
    void onEnable() override;
    void update() override;

    void BtnClick(int id);
    // Shows "Submit your name..." and sends the change; the reply decides what follows.
    void SubmitName(std::string _newName);
    void DeactivePopup();
    void setStatus(const std::string& text);

    static void describe(eng::Describe<ChangeNameController>& d);
};
