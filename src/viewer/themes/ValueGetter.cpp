#include "viewer/themes/ValueGetter.h"
#include "viewer/themes/AllTilesReadLock.h"
#include "viewer/themes/DataFacts.h"

#include "core/errors/KelException.h"
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/ValuePositions.h"

#include <map>
#include <tuple>

namespace kel {
namespace {

/// Calls f with the value type of the attribute among the number types of whole bytes; false for the others.
template <typename F>
bool ByNumberType(const AbstrDataItem* attr, F&& f) {
    switch (attr->GetAbstrValuesUnit()->GetValueType()->GetValueClassID()) {
    case ValueClassID::VT_UInt64: f.template operator()<UInt64>(); return true;
    case ValueClassID::VT_Int64: f.template operator()<Int64>(); return true;
    case ValueClassID::VT_UInt32: f.template operator()<UInt32>(); return true;
    case ValueClassID::VT_Int32: f.template operator()<Int32>(); return true;
    case ValueClassID::VT_UInt16: f.template operator()<UInt16>(); return true;
    case ValueClassID::VT_Int16: f.template operator()<Int16>(); return true;
    case ValueClassID::VT_UInt8: f.template operator()<UInt8>(); return true;
    case ValueClassID::VT_Int8: f.template operator()<Int8>(); return true;
    case ValueClassID::VT_Float32: f.template operator()<Float32>(); return true;
    case ValueClassID::VT_Float64: f.template operator()<Float64>(); return true;
    default: return false;
    }
}

/// Calls `each(e, class)` for every element of the attribute in tile t, e counted within the tile. Values and
/// breaks compare in the values' own type; an undefined value has no class when `checkDefined`, else it is the
/// number it is. Other types compare as numbers.
template <typename Each>
void ClassifyTile(const AbstrDataItem* attr, const AbstrDataItem* classification, std::span<const Float64> breaks,
                  UInt32 t, bool checkDefined, Each each) {
    const bool typed = ByNumberType(attr, [&]<typename V>() {
        const ClassBreakIndex<V> index = BreaksAs<V>(classification, breaks);
        const auto values = debug_valcast<V>(attr->GetRefObj())->GetDataRead(t);
        for (SizeT e = 0; e < SizeT(values.size()); ++e)
            each(e, checkDefined ? index.FindClass(values[e]) : index.FindClassOfNumber(values[e]));
    });
    if (typed)
        return;
    const ClassBreakIndex<Float64> index(breaks);
    const AbstrUnit* domain = attr->GetAbstrDomainUnit();
    std::vector<Float64> values(domain->GetTileCount(t));
    attr->GetRefObj()->GetValuesAsFloat64Array(0, SizeT(values.size()), values.data(), t);
    for (SizeT e = 0; e < SizeT(values.size()); ++e)
        each(e, index.FindClass(values[e]));
}

/// The classes of the whole attribute.
template <UInt32 Bits>
std::shared_ptr<const ClassIndexArray<Bits>> ClassArray(const AbstrDataItem* attr, const AbstrDataItem* classification,
                                                        std::span<const Float64> breaks) {
    InterestPtr<const TreeItem> interest(attr);
    AllTilesReadLock lock(attr);
    const AbstrUnit* domain = attr->GetAbstrDomainUnit();
    auto classes = std::make_shared<ClassIndexArray<Bits>>(domain->GetCount());
    // All data are at hand, so whether they hold undefined values is known at the cost of one pass at most.
    const bool checkDefined = attr->HasUndefinedValues();
    SizeT first = 0;
    for (UInt32 t = 0; t < domain->GetNrTiles(); ++t) {
        ClassifyTile(attr, classification, breaks, t, checkDefined,
                     [&](SizeT e, UInt32 cls) { classes->Set(first + e, cls); });
        first += domain->GetTileCount(t);
    }
    return classes;
}

/// Class arrays of an attribute and a classification item while their data stay as they are; the cache keeps
/// none alive.
template <UInt32 Bits>
std::shared_ptr<const ClassIndexArray<Bits>>
SharedClassArray(const AbstrDataItem* attr, const AbstrDataItem* classification, std::span<const Float64> breaks) {
    if (!classification)
        return ClassArray<Bits>(attr, nullptr, breaks);
    using Key = std::tuple<const AbstrDataItem*, const AbstrDataItem*, UInt64, UInt64>;
    static std::map<Key, std::weak_ptr<const ClassIndexArray<Bits>>> cache;
    const Key key{attr, classification, ChangeStampOf(attr), ChangeStampOf(classification)};
    if (auto found = cache.find(key); found != cache.end())
        if (auto shared = found->second.lock())
            return shared;
    std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
    auto made = ClassArray<Bits>(attr, classification, breaks);
    cache[key] = made;
    return made;
}

/// A classification item over a class unit without elements: no value has a class, and none may be read from
/// its palette.
bool HasNoClasses(const AbstrDataItem* classification) {
    if (!classification)
        return false;
    const AbstrUnit* classes = classification->GetAbstrDomainUnit();
    InterestPtr<const TreeItem> interest(classes); // a class unit that a rule makes is only counted while kept
    return classes->GetCount() == 0;
}

template <UInt32 Bits>
std::unique_ptr<AbstrValueGetter> ClassGetter(const AbstrDataItem* attr, const AbstrDataItem* classification,
                                              const AbstrDataItem* palette, std::span<const Float64> breaks) {
    if (attr->GetAbstrDomainUnit()->GetNrTiles() > 1)
        return std::make_unique<LazyClassifyGetter<Bits>>(palette, attr, classification, breaks);
    return std::make_unique<ArrayValueGetter<Bits>>(palette, SharedClassArray<Bits>(attr, classification, breaks),
                                                    SizeT(breaks.size()));
}

} // namespace

AbstrValueGetter::AbstrValueGetter(const AbstrDataItem* valuesItem) : m_ValuesItem(valuesItem) {}

AbstrValueGetter::~AbstrValueGetter() = default;

const AbstrValueGetter& AbstrValueGetter::GetDirectGetter() const {
    if (IsDirect())
        return *this;
    if (!m_Direct || m_Direct->GetValuesItem() != m_ValuesItem)
        m_Direct = std::make_unique<DirectGetter>(m_ValuesItem);
    return *m_Direct;
}

UInt32 DirectGetter::GetCount() const {
    InterestPtr<const TreeItem> interest(GetValuesItem());
    AllTilesReadLock lock(GetValuesItem());
    return UInt32(GetValuesItem()->GetRefObj()->GetNrFeatures());
}

UInt32 IdentityGetter::GetCount() const {
    throwIllegalAbstract(__FILE__, __LINE__, "IdentityGetter::GetCount");
}

IndirectGetter::IndirectGetter(const AbstrDataItem* palette, const AbstrDataItem* themeAttr)
    : AbstrValueGetter(palette), m_ThemeAttr(themeAttr) {
    m_Indices.reserve(themeAttr->GetAbstrDomainUnit()->GetCount());
    ForEachPosition(themeAttr, themeAttr->GetAbstrValuesUnit(), [&](SizeT, UInt32 position) {
        m_Indices.push_back(position == c_NoValuePosition ? -1 : Int32(position));
    });
}

bool IndirectGetter::HasSameIndexing(const AbstrValueGetter& other) const {
    const auto* indirect = dynamic_cast<const IndirectGetter*>(&other);
    return indirect && indirect->m_ThemeAttr->GetUltimateItem() == m_ThemeAttr->GetUltimateItem();
}

template <UInt32 Bits>
bool ArrayValueGetter<Bits>::HasSameIndexing(const AbstrValueGetter& other) const {
    const auto* array = dynamic_cast<const ArrayValueGetter<Bits>*>(&other);
    return array && array->m_Classes == m_Classes;
}

template <UInt32 Bits>
LazyClassifyGetter<Bits>::LazyClassifyGetter(const AbstrDataItem* palette, const AbstrDataItem* themeAttr,
                                             const AbstrDataItem* classification, std::span<const Float64> breaks)
    : AbstrValueGetter(palette), m_ThemeAttr(themeAttr), m_Classification(classification),
      m_Breaks(breaks.begin(), breaks.end()) {
    const AbstrUnit* domain = themeAttr->GetAbstrDomainUnit();
    m_TileStarts.push_back(0);
    for (UInt32 t = 0; t < domain->GetNrTiles(); ++t)
        m_TileStarts.push_back(m_TileStarts.back() + domain->GetTileCount(t));
    // Values and breaks compare in the values' own type; an undefined value has no class.
    const bool typed = ByNumberType(themeAttr, [&]<typename V>() {
        auto index = std::make_shared<const ClassBreakIndex<V>>(BreaksAs<V>(classification, breaks));
        m_ClassOf = [index](const AbstrDataObject& data, UInt32 t, SizeT i) {
            const TileLock lock(&data, t);
            return index->FindClass(debug_valcast<V>(&data)->GetDataRead(t)[i]);
        };
    });
    if (typed)
        return;
    // Packed values, read as numbers. They have no undefined value: an entity that no tile holds reads as 0.
    auto index = std::make_shared<const ClassBreakIndex<Float64>>(std::span<const Float64>(m_Breaks));
    m_OutsideClass = index->FindClass(0);
    m_ClassOf = [index](const AbstrDataObject& data, UInt32 t, SizeT i) {
        Float64 v = 0;
        data.GetValuesAsFloat64Array(i, 1, &v, t);
        return index->FindClass(v);
    };
}

template <UInt32 Bits>
Int32 LazyClassifyGetter<Bits>::GetValueIndex(UInt32 e) const {
    if (e >= m_TileStarts.back())
        return Shown(m_OutsideClass);
    const auto* attr = static_cast<const AbstrDataItem*>(m_ThemeAttr.get());
    const UInt32 t =
        UInt32(std::upper_bound(m_TileStarts.begin() + 1, m_TileStarts.end(), SizeT(e)) - m_TileStarts.begin() - 1);
    if (const AbstrDataObject* data = attr->GetRefObj())
        return Shown(m_ClassOf(*data, t, e - m_TileStarts[t])); // locks e's tile for the read
    // Not at hand yet: the data are prepared for this one value.
    PreparedDataReadLock lock(attr, false);
    return Shown(m_ClassOf(*attr->GetRefObj(), t, e - m_TileStarts[t]));
}

template <UInt32 Bits>
Int32 LazyClassifyGetter<Bits>::Shown(UInt32 cls) const {
    // Read as the class arrays of the same width read it: packed, no class is the class of the largest code.
    if (cls == c_NoClass && Bits < 8)
        cls = ClassIndexArray<Bits>::c_NoClassValue;
    return SizeT(cls) < m_Breaks.size() ? Int32(cls) : -1;
}

template <UInt32 Bits>
UInt32 LazyClassifyGetter<Bits>::GetCount() const {
    return UInt32(static_cast<const AbstrDataItem*>(m_ThemeAttr.get())->GetAbstrDomainUnit()->GetCount());
}

template <UInt32 Bits>
bool LazyClassifyGetter<Bits>::HasSameIndexing(const AbstrValueGetter& other) const {
    const auto* lazy = dynamic_cast<const LazyClassifyGetter<Bits>*>(&other);
    // Breaks kept only in memory have no item to tell them apart, so their numbers are compared too.
    return lazy && lazy->m_ThemeAttr.get() == m_ThemeAttr.get() &&
           lazy->m_Classification.get() == m_Classification.get() && lazy->m_Breaks == m_Breaks;
}

UInt32 ClassIndexBits(const AbstrDataItem* classification, SizeT nrClasses) {
    if (classification) {
        switch (classification->GetAbstrDomainUnit()->GetValueType()->GetValueClassID()) {
        case ValueClassID::VT_Bool: return 1;
        case ValueClassID::VT_UInt2: return 2;
        case ValueClassID::VT_UInt4: return 4;
        case ValueClassID::VT_UInt8: return 8;
        case ValueClassID::VT_UInt16: return 16;
        default: return 32;
        }
    }
    if (nrClasses < 0xFF)
        return 8;
    return nrClasses < 0xFFFF ? 16 : 32;
}

UInt32 ClassArrayBits(const AbstrDataItem* classification, SizeT nrClasses) {
    UInt32 bits = ClassIndexBits(classification, nrClasses);
    // All bits set is no class: classes that fill every other value leave it no room, so they get twice the bits.
    // Packed classes have no room for it whatever their number.
    while (bits >= 8 && bits < 32 && nrClasses > (SizeT(1) << bits) - 1)
        bits *= 2;
    return bits;
}

template class ArrayValueGetter<1>;
template class ArrayValueGetter<2>;
template class ArrayValueGetter<4>;
template class ArrayValueGetter<8>;
template class ArrayValueGetter<16>;
template class ArrayValueGetter<32>;
template class LazyClassifyGetter<1>;
template class LazyClassifyGetter<2>;
template class LazyClassifyGetter<4>;
template class LazyClassifyGetter<8>;
template class LazyClassifyGetter<16>;
template class LazyClassifyGetter<32>;

std::unique_ptr<AbstrValueGetter> CreateValueGetter(const AbstrDataItem* themeAttr, const AbstrDataItem* classification,
                                                    const AbstrDataItem* palette, std::span<const Float64> breaks) {
    if (!themeAttr && !classification && !palette)
        return std::make_unique<IdentityGetter>();
    if (IsParameter(themeAttr))
        return std::make_unique<NullGetter>(themeAttr);
    if (!breaks.empty() || (themeAttr && HasNoClasses(classification))) {
        if (!themeAttr)
            throwErrorF("Theme",
                        "OrderedValueGetter NYI: Cannot make valueGetter for a Theme without ThematicAttr and with a "
                        "Classification (%s)",
                        classification ? classification->GetFullNameAsSpelt().c_str() : "");
        switch (ClassArrayBits(classification, SizeT(breaks.size()))) {
        case 1: return ClassGetter<1>(themeAttr, classification, palette, breaks);
        case 2: return ClassGetter<2>(themeAttr, classification, palette, breaks);
        case 4: return ClassGetter<4>(themeAttr, classification, palette, breaks);
        case 8: return ClassGetter<8>(themeAttr, classification, palette, breaks);
        case 16: return ClassGetter<16>(themeAttr, classification, palette, breaks);
        default: return ClassGetter<32>(themeAttr, classification, palette, breaks);
        }
    }
    if (palette && themeAttr)
        return std::make_unique<IndirectGetter>(palette, themeAttr);
    return std::make_unique<DirectGetter>(themeAttr ? themeAttr : palette);
}

StoredColor GetClassifiedColor(const AbstrValueGetter& getter, UInt32 e) {
    const Int32 i = getter.GetValueIndex(e);
    if (i < 0)
        return GetDefaultColor(c_NoClassColorIndex);
    const AbstrDataItem* values = getter.GetValuesItem();
    if (!values)
        return StoredColor(e);
    return values->GetCurrRefObj()->GetValueAsUInt32(SizeT(i));
}

Int32 GetClassifiedInt32(const AbstrValueGetter& getter, UInt32 e) {
    const Int32 i = getter.GetValueIndex(e);
    return i < 0 ? -9999 : getter.GetValuesItem()->GetRefObj()->GetValueAsInt32(SizeT(i));
}

SharedStr GetClassifiedValueText(const AbstrValueGetter& getter, UInt32 e) {
    const Int32 i = getter.GetValueIndex(e);
    return i < 0 ? SharedStr::Undefined() : getter.GetValuesItem()->GetRefObj()->GetValueAsSharedStr(SizeT(i));
}

SharedStr GetClassifiedDisplayValue(const AbstrValueGetter& getter, UInt32 e) {
    const Int32 i = getter.GetValueIndex(e);
    return i < 0 ? SharedStr::Undefined()
                 : DisplayValue(getter.GetValuesItem(), SizeT(i), false, getter.GetDisplayHolders());
}

} // namespace kel
