#include "tree/calculation/operators/ConsumableArgs.h"

#include "core/errors/KelException.h"

#include <algorithm>

namespace kel {

namespace {
// Asked for by every operator call. Not in static TLS: this library's whole thread-local block would then have to
// go there, which a host that loads the libraries at run time cannot spare.
thread_local ConsumableArgs* t_Innermost = nullptr;
thread_local PendingTilesRequest* t_InnermostRequest = nullptr;
} // namespace

PendingTilesRequest::PendingTilesRequest(const DataController* producer)
    : m_Producer(producer), m_Outer(t_InnermostRequest) {
    t_InnermostRequest = this;
}

PendingTilesRequest::~PendingTilesRequest() {
    t_InnermostRequest = m_Outer;
}

PendingTilesRequest* PendingTilesRequest::For(const DataController* producer) {
    PendingTilesRequest* request = t_InnermostRequest;
    return request && request->m_Producer == producer && !request->m_Pending ? request : nullptr;
}

ConsumableArgs::ConsumableArgs(std::span<const TreeItem* const> items, std::span<std::unique_ptr<PendingTiles>> pending,
                               PendingTilesRequest* request)
    : m_Pending(pending), m_Request(request) {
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

bool ConsumableArgs::Take(std::span<const TreeItem* const> args, std::span<bool> consumable,
                          std::span<std::unique_ptr<PendingTiles>> pending) {
    for (bool& c : consumable)
        c = false;
    ConsumableArgs* scope = t_Innermost;
    if (!scope || scope->m_Taken)
        return false;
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
        const std::size_t position = std::size_t(found - scope->m_Items);
        if (i < pending.size() && position < scope->m_Pending.size())
            pending[i] = std::move(scope->m_Pending[position]);
    }
    return any;
}

bool ConsumableArgs::AnyDeclared() {
    const ConsumableArgs* scope = t_Innermost;
    return scope && !scope->m_Taken && scope->m_Count != 0;
}

bool ConsumableArgs::MayLeaveTilesPending() {
    const ConsumableArgs* scope = t_Innermost;
    return scope && scope->m_Request;
}

void ConsumableArgs::LeaveTilesPending(std::unique_ptr<PendingTiles> pending) {
    ConsumableArgs* scope = t_Innermost;
    KEL_PRECONDITION(scope && scope->m_Request);
    scope->m_Request->m_Pending = std::move(pending);
    scope->m_Request = nullptr;
}

} // namespace kel
