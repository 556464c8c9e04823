/*
 * Steps towards a target taken from the shared way-point list, which must be filled before start
 * runs; otherwise no target is set and update does nothing.
 */
#include "Pyxa_WayMovement.h"

#include "LevelRules.h"
#include "Pyxa_WayPoints.h"
#include "engine/Time.h"

QUIVER_COMPONENT(Pyxa_WayMovement)

using namespace eng;

void Pyxa_WayMovement::start() {
    auto& pts = *Pyxa_WayPoints::points;
    if (!pts.empty()) target_ = pts[0];
}

void Pyxa_WayMovement::Nextpoint() {
    auto& pts = *Pyxa_WayPoints::points;
    if (pts.empty()) return;
    // With three points the index runs 0, 1, 2, 0.
    waypointindex = waypointindex + 1 < static_cast<int>(pts.size()) ? waypointindex + 1 : 0;
    target_ = pts[static_cast<size_t>(waypointindex)];
}

void Pyxa_WayMovement::update() {
    if (!target_) return;
    Vec2 dir = target_->transform().position() - transform().position();
    // The step is measured along the object's own axes.
    Vec2 step = rotate(dir.normalized() * speed * Time::deltaTime(), transform().rotation());
    transform().setPosition(transform().position() + step);
    rules::wakeTouching(gameObject());
    // At speed 5 and 60 frames per second a step is about 0.08, well inside this radius.
    if (Vec2::distance(transform().position(), target_->transform().position()) <= 0.3f) Nextpoint();
}
