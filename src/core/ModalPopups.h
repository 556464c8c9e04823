#pragma once
// Popups that cover the screen (leaderboard, name entry): while one is shown, the menu under it
// leaves the Escape key to the popup.
namespace eng {
class Component;
}

namespace core::ModalPopups {
// Registers a popup's component once; it counts while it is active and enabled.
void add(eng::Component* popup);
bool anyOpen();
} // namespace core::ModalPopups
