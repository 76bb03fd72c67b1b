#include "tree/calculation/operators/ConsumableArgs.h"

#include <algorithm>

namespace kel {

namespace {
// Asked for by every operator call. Not in static TLS: this library's whole thread-local block would then have to
// go there, which a host that loads the libraries at run time cannot spare.
thread_local ConsumableArgs* t_Innermost = nullptr;
} // namespace

ConsumableArgs::ConsumableArgs(std::span<const TreeItem* const> items) {
    // The thread's slot is looked up once: each lookup is a call into the loader.
    ConsumableArgs*& innermost = t_Innermost;
    m_Outer = innermost;
    m_Count = std::uint32_t(std::min<std::size_t>(items.size(), max_args));
    std::copy_n(items.begin(), m_Count, m_Items);
    innermost = this;
}

ConsumableArgs::~ConsumableArgs() {
    t_Innermost = m_Outer;
}

bool ConsumableArgs::Take(std::span<const TreeItem* const> args, std::span<bool> consumable) {
    ConsumableArgs* scope = t_Innermost;
    bool any = false;
    for (std::size_t i = 0; i != args.size() && i != consumable.size(); ++i) {
        consumable[i] =
            scope && !scope->m_Taken && args[i] &&
            std::find(scope->m_Items, scope->m_Items + scope->m_Count, args[i]) != scope->m_Items + scope->m_Count;
        any |= consumable[i];
    }
    if (scope)
        scope->m_Taken = true;
    return any;
}

} // namespace kel
