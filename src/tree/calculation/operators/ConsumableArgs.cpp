/*
 * Tells an operator call which of its arguments were declared consumable, and passes pending tiles
 * along, through two slots per thread: the innermost scope and the innermost request. Take reads
 * the scope's declared items; LeaveTilesPending delivers to the request that the scope holds.
 */
#include "tree/calculation/operators/ConsumableArgs.h"

#include "core/errors/KelException.h"

#include <algorithm>

namespace kel {

namespace consumable_detail {

[[gnu::tls_model("initial-exec")]] constinit thread_local Innermost t_Innermost;

} // namespace consumable_detail

namespace {
using consumable_detail::Innermost;
using consumable_detail::ThreadInnermost;
} // namespace

PendingTilesRequest::PendingTilesRequest(const DataController* producer) : m_Producer(producer) {
    Innermost& slots = ThreadInnermost();
    // Requests form a stack: the destructor puts the outer one back, so they must end in reverse
    // order of their making.
    m_Outer = slots.request;
    slots.request = this;
}

PendingTilesRequest::~PendingTilesRequest() {
    ThreadInnermost().request = m_Outer;
}

bool ConsumableArgs::Take(std::span<const TreeItem* const> args, std::span<bool> consumable,
                          std::span<std::unique_ptr<PendingTiles>> pending) {
    // Cleared before the early return, so the flags are valid without a scope too.
    for (bool& c : consumable)
        c = false;
    ConsumableArgs* scope = ThreadInnermost().scope;
    if (!scope || scope->m_Taken)
        return false;
    // Set even when nothing matches: a nested call under the same scope then gets no consumable
    // arguments.
    scope->m_Taken = true;
    bool any = false;
    // Most calls declare nothing: their scope is passed over at once.
    for (std::size_t i = 0; scope->m_Count != 0 && i != args.size() && i != consumable.size(); ++i) {
        if (!args[i])
            continue;
        const TreeItem* const* found = std::find(scope->m_Items, scope->m_Items + scope->m_Count, args[i]);
        if (found == scope->m_Items + scope->m_Count)
            continue;
        consumable[i] = any = true;
        // With {B, A} declared and arguments {A, C}, i = 0 finds position 1, so pending[0] takes
        // m_Pending[1].
        const std::size_t position = std::size_t(found - scope->m_Items);
        if (i < pending.size() && position < scope->m_Pending.size())
            pending[i] = std::move(scope->m_Pending[position]);
    }
    return any;
}

bool ConsumableArgs::AnyDeclared() {
    const ConsumableArgs* scope = ThreadInnermost().scope;
    return scope && !scope->m_Taken && scope->m_Count != 0;
}

bool ConsumableArgs::MayLeaveTilesPending() {
    const ConsumableArgs* scope = ThreadInnermost().scope;
    return scope && scope->m_Request;
}

void ConsumableArgs::LeaveTilesPending(std::unique_ptr<PendingTiles> pending) {
    ConsumableArgs* scope = ThreadInnermost().scope;
    KEL_PRECONDITION(scope && scope->m_Request);
    scope->m_Request->m_Pending = std::move(pending);
    // One delivery per request: MayLeaveTilesPending now gives false for this scope.
    scope->m_Request = nullptr;
}

} // namespace kel
