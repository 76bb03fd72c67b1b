#include "core/objects/ValueClass.h"

#include "core/objects/ValueWrap.h"
#include "core/streams/FormattedStream.h"

#include <array>
#include <mutex>
#include <new>
#include <unordered_map>

namespace kel {

namespace {

/// The value classes made so far, by script name.
class ValueClassRegistry {
public:
    void Add(const ValueClass* c) {
        std::lock_guard guard(m_Lock);
        m_ByName.emplace(c->GetID(), c);
    }
    void Remove(const ValueClass* c) {
        std::lock_guard guard(m_Lock);
        auto [first, last] = m_ByName.equal_range(c->GetID());
        for (auto hit = first; hit != last; ++hit)
            if (hit->second == c) {
                m_ByName.erase(hit);
                return;
            }
    }
    const ValueClass* Find(TokenID name) {
        std::lock_guard guard(m_Lock);
        auto hit = m_ByName.find(name);
        return hit == m_ByName.end() ? nullptr : hit->second;
    }

private:
    std::mutex m_Lock;
    std::unordered_multimap<TokenID, const ValueClass*> m_ByName;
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
