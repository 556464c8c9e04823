/*
 * Turns a pointer drag into rope cuts: while the pointer is held, each update casts a ray from the
 * last frame's position to the present one and hands the object it hits to Chain::CutMe. The line
 * renderer, if there is one, draws that same segment.
 */
#include "CutMouse.h"

#include "Chain.h"
#include "engine/io/Input.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Camera.h"

QUIVER_COMPONENT(CutMouse)

using namespace eng;

void CutMouse::start() { line_ = getComponent<LineRenderer>(); }

void CutMouse::update() {
    if (Input::pointerDown()) {
        cutting = true;
        previous = current = screenToWorld(Input::pointerPosition());
    }
    if (Input::pointerUp()) {
        cutting = false;
    } else if (cutting) {
        current = screenToWorld(Input::pointerPosition());
        float d = Vec2::distance(previous, current);
        // A pointer at rest gives a segment of length zero, which has no direction to cast along.
        if (d > 0)
            if (RaycastHit2D hit = Physics2D::raycast(previous, current - previous, d))
                Chain::CutMe(hit.collider->gameObject());
    }
    if (line_) {
        line_->setPosition(0, current);
        line_->setPosition(1, previous);
    }
    previous = current;
}
