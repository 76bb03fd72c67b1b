#include "core/objects/ValueClass.h"

#include "core/objects/ValueWrap.h"
#include "core/streams/FormattedStream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <ranges>
#include <unordered_map>
#include <vector>

namespace kel {

namespace {

/// Nearly every name asked for is no value type. A bit per token number, modulo the number of bits, set when no
/// class has a name of such a number, gives that answer without a call, a guard or the table, from two cache lines
/// that stay hot. The bits are clear until the classes of load time exist, so a lookup before them takes the way
/// that makes them; a class clears its bit before it is published, and one that goes leaves it clear.
class AbsentNames {
public:
    bool IsAbsent(TokenID name) const {
        return (m_Words[WordOf(name)].load(std::memory_order_relaxed) & MaskOf(name)) != 0;
    }
    void MayBe(TokenID name) { m_Words[WordOf(name)].fetch_and(~MaskOf(name), std::memory_order_relaxed); }
    template <typename Names>
    void SetPresent(Names&& names) {
        std::array<std::uint64_t, c_NrWords> present{};
        for (TokenID name : names)
            present[WordOf(name)] |= MaskOf(name);
        for (std::size_t i = 0; i != c_NrWords; ++i)
            m_Words[i].store(~present[i], std::memory_order_relaxed);
    }

private:
    static constexpr std::uint32_t c_NrBits = 1024;
    static constexpr std::uint32_t c_BitsPerWord = 64;
    static constexpr std::size_t c_NrWords = c_NrBits / c_BitsPerWord;
    static std::uint32_t Bit(TokenID name) { return name.GetNr() % c_NrBits; }
    static std::size_t WordOf(TokenID name) { return Bit(name) / c_BitsPerWord; }
    static std::uint64_t MaskOf(TokenID name) { return std::uint64_t(1) << (Bit(name) % c_BitsPerWord); }

    std::array<std::atomic<std::uint64_t>, c_NrWords> m_Words{};
};

// Zero-initialised: no order of static construction matters.
constinit AbsentNames s_AbsentNames;

/// The value classes made so far, by script name. Every symbol of every rule is looked up here, while classes come
/// only as libraries load and at the first use of a rectangle type, and go only as they unload. So a change
/// publishes a new copy of the table, and a lookup reads the current copy without a lock. A reader may still hold
/// an older copy, so none is destroyed; they are few and small.
class ValueClassRegistry {
public:
    ValueClassRegistry() { Publish(std::make_unique<ByName>()); }

    void Add(const ValueClass* c) {
        std::lock_guard guard(m_Lock);
        auto next = std::make_unique<ByName>(*m_Current.load(std::memory_order_relaxed));
        next->emplace(c->GetID(), c);
        s_AbsentNames.MayBe(c->GetID());
        Publish(std::move(next));
    }
    void Remove(const ValueClass* c) {
        std::lock_guard guard(m_Lock);
        auto next = std::make_unique<ByName>(*m_Current.load(std::memory_order_relaxed));
        auto [first, last] = next->equal_range(c->GetID());
        auto hit = std::find_if(first, last, [c](const auto& named) { return named.second == c; });
        if (hit == last)
            return;
        next->erase(hit);
        Publish(std::move(next));
    }
    /// Marks as absent every name that no class has now; called once the classes of load time exist.
    void MarkAbsentNames() {
        std::lock_guard guard(m_Lock);
        s_AbsentNames.SetPresent(*m_Current.load(std::memory_order_relaxed) | std::views::keys);
    }
    const ValueClass* Find(TokenID name) const {
        const ByName& byName = *m_Current.load(std::memory_order_acquire);
        auto hit = byName.find(name);
        return hit == byName.end() ? nullptr : hit->second;
    }

private:
    using ByName = std::unordered_multimap<TokenID, const ValueClass*>;

    void Publish(std::unique_ptr<ByName> next) {
        m_Current.store(next.get(), std::memory_order_release);
        m_Versions.push_back(std::move(next));
    }

    std::mutex m_Lock; // serialises the changes
    std::vector<std::unique_ptr<ByName>> m_Versions;
    std::atomic<const ByName*> m_Current = nullptr;
};

/// Never destroyed, so that value classes may leave it at any point of the shutdown.
ValueClassRegistry& Registry() {
    alignas(ValueClassRegistry) static unsigned char storage[sizeof(ValueClassRegistry)];
    static ValueClassRegistry* registry = new (storage) ValueClassRegistry();
    return *registry;
}

using ValueClassGetter = const ValueClass* (*)();
constexpr std::size_t c_NrValueClassIDs = 50;

/// The classes reachable by identifier: every type but the numeric ranges.
template <typename... Ts>
std::array<ValueClassGetter, c_NrValueClassIDs> MakeGettersByID(type_list<Ts...>) {
    std::array<ValueClassGetter, c_NrValueClassIDs> getters{};
    auto add = [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (!IsInList<T>(NumericRanges{}))
            getters[std::size_t(value_traits<T>::id)] = &ValueWrap<T>::GetStaticClass;
    };
    (add(type_tag<Ts>{}), ...);
    return getters;
}

/// Every value class but the rectangles exists from load on; the rectangles come at their first request.
void CreateLoadTimeClasses() {
    ValueClass::GetStaticClass();
    ForEachType(AllValueTypes{}, [](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (!IsInList<T>(Rects{}))
            ValueWrap<T>::GetStaticClass();
    });
    Registry().MarkAbsentNames();
}

bool EnsureLoadTimeClasses() {
    static const bool created = (CreateLoadTimeClasses(), true);
    return created;
}

[[maybe_unused]] const bool s_LoadTimeClassesCreated = EnsureLoadTimeClasses();

} // namespace

ValueClass::ValueClass(CreateFunc creator, TokenID name, const Description& description)
    : Class(creator, PersistentObject::GetStaticClass(), name), m_Description(description) {
    Registry().Add(this);
    if (const ValueClass* field = m_Description.fieldClass) {
        if (IsRange())
            field->m_RangeClass = this;
        else if (IsSequence())
            field->m_SequenceClass = this;
    }
}

ValueClass::~ValueClass() {
    Registry().Remove(this);
    if (const ValueClass* field = m_Description.fieldClass) {
        if (field->m_RangeClass == this)
            field->m_RangeClass = nullptr;
        if (field->m_SequenceClass == this)
            field->m_SequenceClass = nullptr;
    }
}

const Class* ValueClass::GetDynamicClass() const {
    return ValueClass::GetStaticClass();
}

std::unique_ptr<AbstrValue> ValueClass::CreateValue() const {
    return std::unique_ptr<AbstrValue>(static_cast<AbstrValue*>(CreateObj()));
}

const ValueClass* ValueClass::GetUnsignedClass() const {
    return FindByValueClassID(ValueClassID(UInt32(GetValueClassID()) - 1));
}

const ValueClass* ValueClass::GetSignedClass() const {
    return FindByValueClassID(ValueClassID(UInt32(GetValueClassID()) + 1));
}

const ValueClass* ValueClass::GetCrdClass() const {
    if (GetNrDims() > 1)
        return ValueWrap<UInt32>::GetStaticClass();
    if (GetBitSize() >= 1 && GetBitSize() <= 7)
        return ValueWrap<UInt8>::GetStaticClass();
    if (IsIntegral())
        return IsSigned() ? GetUnsignedClass() : this;
    return nullptr;
}

const ValueClass* ValueClass::FindByValueClassID(ValueClassID id) {
    static const auto getters = MakeGettersByID(AllValueTypes{});
    std::size_t index = std::size_t(id);
    if (index >= getters.size() || !getters[index])
        return nullptr;
    return getters[index]();
}

const ValueClass* ValueClass::FindByScriptName(TokenID name) {
    if (s_AbsentNames.IsAbsent(name))
        return nullptr;
    EnsureLoadTimeClasses();
    return Registry().Find(name);
}

const Class* ValueClass::GetStaticClass() {
    static MetaClass cls(TokenID("VALUE"), Class::GetStaticClass(), nullptr);
    return &cls;
}

FormattedOutStream& operator<<(FormattedOutStream& out, const ValueClass& valueClass) {
    return out << "ValueClass  " << valueClass.GetID();
}

} // namespace kel
