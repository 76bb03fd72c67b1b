/*
 * Keeps AF_InvalidationBlocked set on an actor for a scope, determining its state before the flag
 * goes up.
 */
#include "core/actors/InvalidationBlock.h"

#include "core/actors/Actor.h"
#include "core/errors/KelException.h"

namespace kel {

InvalidationBlock::InvalidationBlock(const Actor* actor) : m_Actor(actor) {
    KEL_PRECONDITION(actor);
    m_WasBlocked = actor->IsInvalidationBlocked();
    actor->DetermineState();
    actor->m_State.Set(AF_InvalidationBlocked);
}

InvalidationBlock::~InvalidationBlock() {
    // A nested block leaves the flag for the outer one to clear.
    if (!m_WasBlocked)
        m_Actor->m_State.Clear(AF_InvalidationBlocked);
}

void InvalidationBlock::ProcessChange() {
    m_Actor->DetermineState();
}

} // namespace kel
