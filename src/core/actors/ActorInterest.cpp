// Interest counts, and the interest that an actor holds in its suppliers while it is wanted.
#include "core/actors/Actor.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/DebugStream.h"

#include <mutex>
#include <unordered_map>

namespace kel {

namespace {

// One lock per actor that is passing through its first or last interest, so that two threads on one actor
// run one after the other while threads on different actors do not wait for each other. An entry lives only
// while a thread uses it. The table is never destroyed, so actors that die late still find it.
class ActorLockTable {
public:
    static ActorLockTable& Get() {
        static auto* table = new ActorLockTable;
        return *table;
    }

    std::recursive_mutex& Acquire(const Actor* actor) {
        Entry* entry;
        {
            std::lock_guard lock(m_TableLock);
            entry = &m_Entries[actor];
            ++entry->users;
        }
        entry->lock.lock();
        return entry->lock;
    }

    void Release(const Actor* actor, std::recursive_mutex& entryLock) {
        entryLock.unlock();
        std::lock_guard lock(m_TableLock);
        auto found = m_Entries.find(actor);
        if (--found->second.users == 0)
            m_Entries.erase(found);
    }

private:
    struct Entry {
        std::recursive_mutex lock;
        unsigned users = 0;
    };
    std::mutex m_TableLock;
    std::unordered_map<const Actor*, Entry> m_Entries;
};

class ActorTransition {
public:
    explicit ActorTransition(const Actor* actor) : m_Actor(actor), m_Lock(ActorLockTable::Get().Acquire(actor)) {}
    ~ActorTransition() { ActorLockTable::Get().Release(m_Actor, m_Lock); }
    ActorTransition(const ActorTransition&) = delete;
    ActorTransition& operator=(const ActorTransition&) = delete;

private:
    const Actor* m_Actor;
    std::recursive_mutex& m_Lock;
};

// Raises a count that is already above zero; false when it is zero.
bool IncreaseIfHeld(std::atomic<unsigned>& count) {
    unsigned current = count.load(std::memory_order_relaxed);
    while (current > 0)
        if (count.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

// Lowers a count that stays above zero; false when this would be the last interest.
bool DecreaseIfNotLast(std::atomic<unsigned>& count) {
    unsigned current = count.load(std::memory_order_relaxed);
    while (current > 1)
        if (count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            return true;
    return false;
}

// What went wrong when the last interest was released: it cannot pass on, so it is reported.
void ReportFailedRelease(const Actor* actor) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            reportF(SeverityTypeID::ST_Warning, "Releasing the interest in %s failed: %s", actor->GetSourceName(),
                    error.what());
        }
    } catch (...) {
        reportD(SeverityTypeID::ST_Warning, "Releasing the interest in an actor failed");
    }
}

} // namespace

SupplInterestList& SupplInterestList::operator=(SupplInterestList&& other) noexcept {
    if (this != &other) {
        clear();
        m_Suppliers = std::move(other.m_Suppliers);
        other.m_Suppliers.clear();
    }
    return *this;
}

void SupplInterestList::clear() noexcept {
    while (!m_Suppliers.empty())
        m_Suppliers.pop_back();
}

void Actor::IncInterestCount() const {
    if (IncreaseIfHeld(m_InterestCount))
        return;
    DetermineState();
    ActorTransition transition(this);
    // The count rises before StartInterest runs, so that an interest taken again through a cyclic supplier
    // chain takes the quick path above.
    if (m_InterestCount.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    try {
        UpdateLock lock(this, PS_ChangeInterest);
        StartInterest();
    } catch (...) {
        if (DoesHaveSupplInterest())
            StopSupplInterest();
        m_InterestCount.fetch_sub(1, std::memory_order_acq_rel);
        throw;
    }
}

void Actor::DecInterestCount() const noexcept {
    if (DecreaseIfNotLast(m_InterestCount))
        return;
    ActorTransition transition(this);
    if (m_InterestCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The last release runs from destructors too, so it never throws; it also runs for a failed actor, which
    // must give back whatever its first interest took.
    std::uint32_t previousBusy = m_State.GetBusy();
    m_State.SetBusy(ShiftedState(PS_ChangeInterest));
    try {
        StopInterest();
    } catch (...) {
        ReportFailedRelease(this);
    }
    m_State.SetBusy(previousBusy);
}

void Actor::StartInterest() const {
    if (GetProgress() < PS_PrimaryData)
        StartSupplInterest();
}

void Actor::StopInterest() const {
    if (DoesHaveSupplInterest())
        StopSupplInterest();
}

void Actor::StartSupplInterest() const {
    if (IsPassor())
        return;
    SupplInterestList suppliers;
    auto visitor = MakeDerivedProcVisitor([&suppliers](const Actor* supplier) { suppliers.push_back(supplier); });
    VisitSuppliers(visitor); // when a supplier cannot be taken, the interests taken so far go with the list

    // Each actor that holds supplier interest counts once, however often it takes it again.
    if (!DoesHaveSupplInterest())
        IncRemainingTargetCount();
    std::swap(m_SupplInterest, suppliers);
    m_State.Set(AF_SupplInterest);
    // The previous list, now in `suppliers`, goes only after the new one is in place.
}

SupplInterestList Actor::DetachSupplInterest() const {
    SupplInterestList detached;
    if (!DoesHaveSupplInterest())
        return detached;
    std::swap(detached, m_SupplInterest);
    DecRemainingTargetCount();
    m_State.Clear(AF_SupplInterest);
    return detached;
}

void Actor::StopSupplInterest() const {
    SupplInterestList detached = DetachSupplInterest();
}

} // namespace kel
