#pragma once
// Events of the game's event bus.

enum class EventID { None = 0, DragScrollViewCompleted = 1 };
