// Which element of a theme's values item holds the visual value of an entity. Drawers ask a theme's getter for an
// entity's index, then read the values item (or the theme's palette) at that index.
#pragma once

#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"
#include "tree/api/ValueDisplay.h"
#include "viewer/themes/ClassBreakIndex.h"
#include "viewer/themes/Palette.h"

#include "core/actors/InterestPtr.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kel {

class AbstrDataItem;
class DirectGetter;

/// An index of -1 means that the entity has no value: it is undefined, outside the values, or in no class.
class AbstrValueGetter {
public:
    explicit AbstrValueGetter(const AbstrDataItem* valuesItem);
    virtual ~AbstrValueGetter();
    AbstrValueGetter(const AbstrValueGetter&) = delete;
    AbstrValueGetter& operator=(const AbstrValueGetter&) = delete;

    /// The element of the values item that holds the visual value of entity e, or -1.
    virtual Int32 GetValueIndex(UInt32 e) const = 0;
    /// Whether the getter keeps something taken from its items' data, so that a changed item needs a new one.
    virtual bool HasCachedState() const { return true; }
    /// The number of entities that the getter answers for.
    virtual UInt32 GetCount() const = 0;
    /// True only where `other` is known to give the same index for every entity.
    virtual bool HasSameIndexing(const AbstrValueGetter&) const { return false; }
    /// The same index for every entity.
    virtual bool IsConstant() const { return false; }
    /// The index addresses the values item itself.
    virtual bool IsDirect() const { return false; }

    /// The item whose elements the indices address; none for the identity.
    const AbstrDataItem* GetValuesItem() const { return m_ValuesItem; }
    /// This getter when it is direct, else a direct getter over the same values item, made once and kept.
    const AbstrValueGetter& GetDirectGetter() const;
    /// Keep the values item and its labels alive between the display texts read through the getter.
    DisplayHolders& GetDisplayHolders() const { return m_DisplayHolders; }

private:
    const AbstrDataItem* m_ValuesItem;
    mutable DisplayHolders m_DisplayHolders;
    mutable std::unique_ptr<DirectGetter> m_Direct;
};

/// The thematic attribute holds the visual value of every entity.
class DirectGetter final : public AbstrValueGetter {
public:
    using AbstrValueGetter::AbstrValueGetter;
    Int32 GetValueIndex(UInt32 e) const override { return Int32(e); }
    bool HasCachedState() const override { return false; }
    UInt32 GetCount() const override;
    bool IsDirect() const override { return true; }
};

/// One value for all entities: a parameter.
class NullGetter final : public AbstrValueGetter {
public:
    using AbstrValueGetter::AbstrValueGetter;
    Int32 GetValueIndex(UInt32) const override { return 0; }
    bool HasCachedState() const override { return false; }
    UInt32 GetCount() const override { return 1; }
    bool IsConstant() const override { return true; }
    bool IsDirect() const override { return true; }
};

/// The entity's own number, for a theme without items.
class IdentityGetter final : public AbstrValueGetter {
public:
    IdentityGetter() : AbstrValueGetter(nullptr) {}
    Int32 GetValueIndex(UInt32 e) const override { return Int32(e); }
    bool HasCachedState() const override { return false; }
    /// Has no count: raises an illegal-abstract error.
    UInt32 GetCount() const override;
    bool IsDirect() const override { return true; }
};

/// The attribute's values are elements of the palette's domain: the index is a value's position in that domain,
/// counted from its lower bound.
class IndirectGetter final : public AbstrValueGetter {
public:
    IndirectGetter(const AbstrDataItem* palette, const AbstrDataItem* themeAttr);
    Int32 GetValueIndex(UInt32 e) const override { return e < m_Indices.size() ? m_Indices[e] : -1; }
    UInt32 GetCount() const override { return UInt32(m_Indices.size()); }
    /// Another indirect getter of the same attribute; the palettes do not matter.
    bool HasSameIndexing(const AbstrValueGetter& other) const override;

private:
    const AbstrDataItem* m_ThemeAttr;
    std::vector<Int32> m_Indices;
};

/// The class of every element in `Bits` bits (1, 2, 4, 8, 16 or 32), packed into 32-bit words from the low bits
/// up; no class is stored as all bits set. A class is kept in its low bits, except with one bit, where class 0 is 0
/// and any other class is 1. Below a byte there is no room for no class: it reads as the class of the largest code
/// (1, 3 or 15), as the grids show it; from a byte up all bits set reads as no class.
template <UInt32 Bits>
class ClassIndexArray {
public:
    static_assert(Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8 || Bits == 16 || Bits == 32);
    static constexpr UInt32 c_PerWord = 32 / Bits;
    static constexpr UInt32 c_NoClassValue = Bits == 32 ? 0xFFFFFFFFu : (1u << Bits) - 1;

    explicit ClassIndexArray(SizeT n = 0) : m_Words((n + c_PerWord - 1) / c_PerWord), m_Size(n) {}
    SizeT size() const { return m_Size; }
    /// Stores a class of `ClassBreakIndex::FindClass`, c_NoClass included.
    void Set(SizeT i, UInt32 cls) {
        const UInt32 stored = cls == c_NoClass ? c_NoClassValue : Bits == 1 ? UInt32(cls != 0) : cls & c_NoClassValue;
        const UInt32 shift = UInt32(i % c_PerWord) * Bits;
        UInt32& word = m_Words[i / c_PerWord];
        word = (word & ~(c_NoClassValue << shift)) | (stored << shift);
    }
    UInt32 Get(SizeT i) const { return (m_Words[i / c_PerWord] >> (UInt32(i % c_PerWord) * Bits)) & c_NoClassValue; }
    /// The class of element i; -1 for none, which only arrays of a byte or more can tell.
    Int32 IndexAt(SizeT i) const {
        const UInt32 c = Get(i);
        return Bits >= 8 && c == c_NoClassValue ? -1 : Int32(c);
    }
    const std::vector<UInt32>& Words() const { return m_Words; }

private:
    std::vector<UInt32> m_Words;
    SizeT m_Size;
};

/// The class of every entity of an untiled attribute, worked out once into an array that the themes of the same
/// attribute and classification share.
template <UInt32 Bits>
class ArrayValueGetter final : public AbstrValueGetter {
public:
    /// `nrClasses` is the number of classes: a packed code beyond them, that of no class in a unit that lacks the
    /// class of that code, has none.
    ArrayValueGetter(const AbstrDataItem* palette, std::shared_ptr<const ClassIndexArray<Bits>> classes,
                     SizeT nrClasses)
        : AbstrValueGetter(palette), m_Classes(std::move(classes)), m_NrClasses(nrClasses) {}
    Int32 GetValueIndex(UInt32 e) const override {
        const Int32 c = m_Classes->IndexAt(e);
        return SizeT(c) < m_NrClasses ? c : -1;
    }
    UInt32 GetCount() const override { return UInt32(m_Classes->size()); }
    bool HasSameIndexing(const AbstrValueGetter& other) const override;

private:
    std::shared_ptr<const ClassIndexArray<Bits>> m_Classes;
    SizeT m_NrClasses;
};

/// The classes of a tiled attribute, worked out for one entity at each request: nothing classified is kept, so
/// the getter takes no more memory than its breaks however many tiles the attribute has. The width in bits is that
/// of the class arrays of the same classification, so that getters of another width never share their indexing.
template <UInt32 Bits>
class LazyClassifyGetter final : public AbstrValueGetter {
public:
    /// `classification` (may be none) holds the breaks in the values' own type; `breaks` are the same as numbers.
    /// Reads no value of the attribute.
    LazyClassifyGetter(const AbstrDataItem* palette, const AbstrDataItem* themeAttr,
                       const AbstrDataItem* classification, std::span<const Float64> breaks);
    /// The class of the entity's value, read from its tile; -1 for an undefined value or none below every break,
    /// which packed classes show as the class of their largest code, as the class arrays do.
    Int32 GetValueIndex(UInt32 e) const override;
    /// The entities of all tiles.
    UInt32 GetCount() const override;
    /// Another lazy getter of the same width over the same attribute and classification; the palettes do not
    /// matter.
    bool HasSameIndexing(const AbstrValueGetter& other) const override;

private:
    /// A class found, or c_NoClass, as the index shown.
    Int32 Shown(UInt32 cls) const;

    InterestPtr<const TreeItem> m_ThemeAttr;
    InterestPtr<const TreeItem> m_Classification;
    std::vector<Float64> m_Breaks;
    std::vector<SizeT> m_TileStarts;   ///< the first entity of each tile, and the number of entities at the end
    UInt32 m_OutsideClass = c_NoClass; ///< of an entity that no tile holds
    /// The class of element i of tile t, compared in the values' type.
    std::function<UInt32(const AbstrDataObject&, UInt32 t, SizeT i)> m_ClassOf;
};

/// The width in bits in which the classes of a classification item are kept: that of the value type of its
/// domain, the class unit. Without an item (classes kept only in memory), the narrowest of 8, 16 and 32 bits that
/// holds `nrClasses` and leaves all bits set for no class.
UInt32 ClassIndexBits(const AbstrDataItem* classification, SizeT nrClasses);

/// The width in bits of the class arrays of a classification: that of its class unit. From a byte up it is doubled
/// until the classes leave the value of all bits set for no class, so that the top class of a unit that they fill
/// is not taken for none; a packed unit keeps its width, where no class reads as its largest code.
UInt32 ClassArrayBits(const AbstrDataItem* classification, SizeT nrClasses);

/// The getter of a theme with these items: the identity without any, a null getter for a parameter, class
/// arrays for `breaks` (the classes of the theme's classification; the classification item, which may be none
/// for classes kept only in memory, keys the arrays that themes share; a classification item without classes
/// leaves every entity without one), an indirect getter for a palette per value, else the attribute directly.
std::unique_ptr<AbstrValueGetter> CreateValueGetter(const AbstrDataItem* themeAttr, const AbstrDataItem* classification,
                                                    const AbstrDataItem* palette, std::span<const Float64> breaks);

// Reading the values item through a getter; an entity without index gives the undefined result.
/// A colour: the values item's UInt32 at the index, the entity index itself without a values item, default colour
/// 255 without index.
StoredColor GetClassifiedColor(const AbstrValueGetter& getter, UInt32 e);
/// -9999 without index.
Int32 GetClassifiedInt32(const AbstrValueGetter& getter, UInt32 e);
/// The value's text; the undefined text without index.
SharedStr GetClassifiedValueText(const AbstrValueGetter& getter, UInt32 e);
/// The value as its values unit shows it, without labels; the undefined text without index.
SharedStr GetClassifiedDisplayValue(const AbstrValueGetter& getter, UInt32 e);

} // namespace kel
