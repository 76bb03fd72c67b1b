// A configurable actor for the engine's tests.
#pragma once

#include "core/actors/Actor.h"
#include "core/actors/SuspendTrigger.h"
#include "core/errors/KelException.h"

#include <atomic>
#include <functional>
#include <vector>

namespace kel::test {

class TestActor : public Actor {
public:
    explicit TestActor(const char* name = "a") : m_Name(name) {}

    TokenID GetID() const override { return TokenID(m_Name); }

    ActorVisitState VisitSuppliers(ActorVisitor& visitor) const override {
        ++walks;
        for (const Actor* supplier : suppliers)
            if (visitor.Visit(supplier) == AVS_SuspendedOrFailed)
                return AVS_SuspendedOrFailed;
        return AVS_Ready;
    }

    /// Takes the progress back as a derived class may, without a change or a failure.
    void SetBackTo(ProgressState state) const { m_State.SetProgress(state); }

    using Actor::InvalidateAt;
    using Actor::StartSupplInterest;
    using Actor::StopSupplInterest;

    std::vector<const Actor*> suppliers;
    /// The work of DoUpdate; without one it answers ready.
    std::function<ActorVisitState(TestActor&, ProgressState)> work;
    /// Runs inside StartInterest and StopInterest.
    std::function<void(const TestActor&)> duringInterestChange;
    bool startInterestThrows = false;
    bool stopInterestThrows = false;

    mutable std::atomic<int> walks = 0;
    mutable std::atomic<int> updates = 0;
    mutable std::atomic<int> invalidations = 0;
    mutable std::atomic<int> starts = 0;
    mutable std::atomic<int> stops = 0;

protected:
    ActorVisitState DoUpdate(ProgressState state) override {
        ++updates;
        return work ? work(*this, state) : AVS_Ready;
    }
    void DoInvalidate() const override {
        ++invalidations;
        Actor::DoInvalidate();
    }
    void StartInterest() const override {
        ++starts;
        if (duringInterestChange)
            duringInterestChange(*this);
        if (startInterestThrows)
            throwKelErrD("cannot start");
        Actor::StartInterest();
    }
    void StopInterest() const override {
        ++stops;
        if (duringInterestChange)
            duringInterestChange(*this);
        Actor::StopInterest();
        if (stopInterestThrows)
            throwKelErrD("cannot let go");
    }

private:
    const char* m_Name;
};

/// Owns one reference to a new actor, as the item tree's parents do.
template <typename T = TestActor>
class Held {
public:
    explicit Held(const char* name = "a") : m_Actor(new T(name)) { m_Actor->IncRef(); }
    ~Held() { m_Actor->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    T* get() const { return m_Actor; }
    T* operator->() const { return m_Actor; }

private:
    T* m_Actor;
};

/// Leaves the process-wide suspension state as a fresh process has it.
struct SuspensionReset {
    SuspensionReset() { Reset(); }
    ~SuspensionReset() { Reset(); }
    static void Reset() {
        SuspendTrigger::Resume();
        SuspendTrigger::s_SuspendLevel = 0;
        SetWaitingMessagesHook(nullptr);
    }
};

} // namespace kel::test
