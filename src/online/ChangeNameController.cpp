/*
 * Takes a typed name, sends it through HTTPControllerScript and stores it under USER_NAME only
 * once the reply is accepted. Escape and button id 1 both go to BtnClick(1), which shrinks the
 * border and then lets DeactivePopup bring the leaderboard back. That board reads USER_NAME as it
 * is enabled, so the preference has to be written before this popup closes.
 */
#include "ChangeNameController.h"

#include "HTTPControllerScript.h"
#include "LeaderboardController.h"
#include "OnlineStorage.h"
#include "core/ModalPopups.h"
#include "engine/io/Input.h"
#include "engine/ui/Tween.h"

QUIVER_COMPONENT(ChangeNameController)

void ChangeNameController::describe(eng::Describe<ChangeNameController>& d) {
    d.field("_myBorder", &ChangeNameController::_myBorder)
        .field("_myInput", &ChangeNameController::_myInput)
        .field("_myTxtMessage", &ChangeNameController::_myTxtMessage)
        .field("_myController", &ChangeNameController::_myController)
        .method("BtnClick", &ChangeNameController::BtnClick)
        .method("DeactivePopup", &ChangeNameController::DeactivePopup);
}

void ChangeNameController::setStatus(const std::string& text) {
    if (_myTxtMessage) _myTxtMessage->setText(text);
    online::logStatus("Change name", text);
}

void ChangeNameController::awake() { core::ModalPopups::add(this); }

void ChangeNameController::onEnable() {
    if (_myBorder) {
        // The closing tween leaves the border at 0.3, so each opening sets the scale again before
        // growing it.
        _myBorder->transform().setLocalScale({0.5f, 0.5f});
        eng::Tween::scaleTo(_myBorder.get(), {1, 1}, 0.3f, eng::Ease::BackOut);
    }
    setStatus("");
}

void ChangeNameController::update() {
    if (eng::Input::keyDown("Escape")) BtnClick(1);
}

void ChangeNameController::BtnClick(int id) {
    if (id == 0) {
        _newName = _myInput ? _myInput->text() : std::string();
        if (_newName.empty()) return setStatus("Please enter your name!");
        SubmitName(_newName);
    } else if (id == 1) {
        // With no border there is no tween to complete, so the popup has to close directly.
        if (!_myBorder) return DeactivePopup();
        eng::Tween::scaleTo(_myBorder.get(), {0.3f, 0.3f}, 0.3f, eng::Ease::BackInOut)
            .onComplete(eng::Bound<void()>(this, [this] { DeactivePopup(); }));
    }
}

void ChangeNameController::SubmitName(std::string name) {
    setStatus("Submit your name...");
    // The name is captured by value: what gets stored is the name that was sent, even if _newName
    // changes before the reply.
    auto onReply = [this, name](std::optional<std::string> reply) {
        // A refusal is recognised by "false" anywhere in the body; a failed request and an empty
        // reply count as refusals too.
        if (!reply || reply->empty() || reply->find("false") != std::string::npos)
            return setStatus("Change name fail");
        setStatus("Change name successfully");
        online::setPref("USER_NAME", name);
        BtnClick(1);
    };
    // Runs on this popup: closing it before the reply abandons the request.
    startRoutine(HTTPControllerScript::ChangeName(name, std::stoi("35"), {this, onReply}));
}

void ChangeNameController::DeactivePopup() {
    if (_myController) _myController->gameObject().setActive(true);
    gameObject().setActive(false);
}
