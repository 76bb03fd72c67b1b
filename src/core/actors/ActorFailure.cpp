// Failing an actor, and the reason that goes with the failure.
#include "core/actors/Actor.h"

#include "core/errors/KelException.h"

#include <mutex>

namespace kel {

namespace {

// Serialises the decision of Fail, so that of two concurrent failures of one actor the earlier state wins and
// state and reason are stored together. Recursive, because DoFail overrides run under it. Never destroyed.
std::recursive_mutex& FailLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Guards the reason texts, which GetFailReason may read from another thread.
std::mutex s_FailReasonLock;

} // namespace

void Actor::Fail(WeakStr reason, ProgressState state) const {
    ProgressState failState;
    {
        std::lock_guard lock(FailLock());
        failState = GetFailState();
        if (failState != PS_None && failState <= state)
            return; // a failure at the same or an earlier state stays
        DoFail(reason, state);
        // Counted before it shows, so that a walk that finds the count unchanged comes before the failure.
        CountProgressSetBack();
        m_State.SetBits(AF_ProgressMask | AF_Failed, (std::uint32_t(state) & AF_ProgressMask) | AF_Failed);
        if (state <= PS_PrimaryData && DoesHaveSupplInterest())
            StopSupplInterest();
    }
    OnFailed(failState, state);
}

void Actor::Fail(const char* reason, ProgressState state) const {
    Fail(SharedStr(reason), state);
}

void Actor::Fail(const Actor* other, ProgressState state) const {
    KEL_PRECONDITION(other);
    Fail(other->GetFailReason(), state);
}

void Actor::Fail(const Actor* other) const {
    KEL_PRECONDITION(other);
    Fail(other->GetFailReason(), other->GetFailState());
}

void Actor::DoFail(WeakStr reason, ProgressState) const {
    // Fail only gets here for a first failure or one at an earlier state; its reason is the one to show.
    std::lock_guard lock(s_FailReasonLock);
    m_FailReason = reason.empty() ? SharedStr() : SharedStr(reason);
}

void Actor::ClearFailAnew() const {
    {
        std::lock_guard lock(s_FailReasonLock);
        m_FailReason = SharedStr();
    }
    m_State.Clear(AF_Failed);
}

SharedStr Actor::GetFailReason() const {
    KEL_CHECK(WasFailed());
    std::lock_guard lock(s_FailReasonLock);
    return m_FailReason;
}

void Actor::ThrowFail() const {
    throwItemError(GetFailReason());
}

void Actor::ThrowFail(WeakStr reason, ProgressState state) const {
    Fail(reason, state);
    ThrowFail();
}

void Actor::ThrowFail(const char* reason, ProgressState state) const {
    ThrowFail(SharedStr(reason), state);
}

void Actor::ThrowFail(const Actor* other, ProgressState state) const {
    Fail(other, state);
    ThrowFail();
}

void Actor::ThrowFail(const Actor* other) const {
    Fail(other);
    ThrowFail();
}

} // namespace kel
