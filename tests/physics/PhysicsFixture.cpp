#include "PhysicsFixture.h"

namespace test {
QUIVER_COMPONENT(ContactLog)
} // namespace test
