/*
 * Keeps one list of popup references per engine; both calls first drop the references whose popup
 * is gone, so no unregister call is needed.
 */
#include "ModalPopups.h"

#include "engine/Component.h"
#include "engine/PerEngine.h"

#include <algorithm>
#include <vector>

namespace core::ModalPopups {
namespace {
std::vector<eng::Ref<eng::Component>>& popups() { // the engine's open popups
    static eng::PerEngine<std::vector<eng::Ref<eng::Component>>> p;
    return *p;
}
} // namespace

void add(eng::Component* popup) {
    auto& p = popups();
    std::erase_if(p, [](auto& r) { return !r; });
    // Compares addresses, so a popup that registers again is not listed twice.
    if (std::none_of(p.begin(), p.end(), [&](auto& r) { return r.get() == popup; })) p.emplace_back(popup);
}

bool anyOpen() {
    auto& p = popups();
    std::erase_if(p, [](auto& r) { return !r; });
    return std::any_of(p.begin(), p.end(), [](auto& r) { return r->isActiveAndEnabled(); });
}
} // namespace core::ModalPopups
