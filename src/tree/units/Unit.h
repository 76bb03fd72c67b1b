// The typed unit Unit<T>, one class for each of the 21 value types that have units. What a type answers follows
// from its traits: unsigned integers and integer points are counted and tiled, the unsigned integers also cut
// themselves and change their count; signed integers and floats have a range only; bit types and Void a fixed
// one; String none; the six point types add a projection.
#pragma once

#include "core/objects/SharedPtr.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/TileRangeList.h"
#include "tree/units/UnitValueTypes.h"

#include <limits>
#include <memory>
#include <type_traits>

namespace kel {

/// What one value type's unit answers.
template <typename T>
struct unit_traits {
    static constexpr bool is_point = detail::point_type<T>;
    static constexpr bool is_ranged = units::ranged<T>;
    static constexpr bool is_countable = units::countable<T>;
    static constexpr bool is_ordinal = units::unsigned_scalar<T>;
    static constexpr bool is_numeric = detail::number_type<T>;
    static constexpr bool is_float = std::is_floating_point_v<T> || units::float_point<T>;
    static constexpr bool is_bits = detail::packed_type<T>;
    static constexpr bool is_void = std::is_same_v<T, Void>;
    static constexpr bool is_fixed = is_bits || is_void;
    static constexpr bool is_indexable = is_countable || is_fixed;
    /// Bytes and 16-bit numbers can count every value of their type, which their two bounds alone cannot say.
    static constexpr bool can_end_past_top = is_ordinal && sizeof(T) < 4;
    /// The number of elements of a fixed-range unit: 2, 4 or 16 values, or the one element of Void.
    static constexpr SizeT fixed_count() {
        if constexpr (is_bits)
            return SizeT(1) << T::nr_bits;
        else
            return 1;
    }
};

class UnitClass;

template <typename T>
class Unit final : public AbstrUnit {
public:
    using value_type = T;
    using traits = unit_traits<T>;

    Unit() = default;
    ~Unit() override;

    static const UnitClass* GetStaticClass();
    const Class* GetDynamicClass() const override;

    // ---- The range of the ranged types
    /// This unit's own range: no preparation, no referred item.
    const Range<T>& GetRangeDirect() const requires traits::is_ranged { return m_Range; }
    /// The range of a tile, or of the whole unit for -1, from the ultimate item; the whole range is prepared
    /// first (the tile's is read at once).
    Range<T> GetRange(UInt32 tile = c_AllTiles) const requires traits::is_ranged;
    /// Stores a new whole range. Integer units tell their data items before and after the change, except at the
    /// first setting; `tile` is -1 except when the count grows or shrinks.
    void SetRange(const Range<T>& range, UInt32 tile = c_AllTiles) requires traits::is_ranged;
    /// Whether the range runs through the type's largest value: [lower, 256) for a byte unit. Its bounds read
    /// (lower, 255), and the unit counts one element more: the last one, whose value is the undefined one, which
    /// no value finds. An 8-bit palette has its 256 entries so.
    bool EndsPastTop() const requires traits::can_end_past_top;
    /// The same of this unit's own range: no preparation, no referred item.
    bool EndsPastTopDirect() const requires traits::can_end_past_top { return m_PastTop; }
    /// Stores the whole range [lower, largest value + 1).
    void SetRangePastTop(T lower) requires traits::can_end_past_top;

    // ---- Tiles of the countable types
    /// The tile list that counts: the ultimate item's; null when the unit is untiled.
    const TileRangeList<T>* GetTiles() const requires traits::is_countable;
    /// Installs this unit's own tile list (null drops it).
    void SetTiles(std::unique_ptr<TileRangeList<T>> tiles) requires traits::is_countable;

    // ---- Tree-item operations
    bool IsTiled() const override;
    void CopyProps(TreeItem* target, const CopyTreeContext& context) const override;

    // ---- Unit operations
    const UnitProjection* GetProjection() const override;
    const UnitMetric* GetMetric() const override;
    UInt32 GetNrDims() const override { return value_traits<T>::nr_dims; }
    void SetMaxRange() override;
    void ForgetRange() override;
    bool IsRanged() const override { return traits::is_ranged; }
    bool IsIndexable() const override { return traits::is_indexable; }
    UInt32 GetTileID(SizeT& index) const override;
    UInt32 GetNrTiles() const override;
    SizeT GetTileCount(UInt32 tile) const override;
    IRect GetTileSizeAsIRect(UInt32 tile) const override;
    SizeT GetTileFirstIndex(UInt32 tile) const override;
    void MakeTiledUnitFromSize(SizeT count, SizeT maxTileSize) override;
    SizeT GetDimSize(UInt32 dimension) const override;
    SizeT GetCount(bool throwIfUndefined = true, UInt32 tile = c_AllTiles) const override;
    Shape GetShape() const override;
    std::unique_ptr<AbstrValue> CreateAbstrValueAtIndex(SizeT index) const override;
    SizeT GetIndexForAbstrValue(const AbstrValue& value) const override;
    void LoadRange(InpStreamBuff* inp) override;
    void StoreRange(OutStreamBuff* out) const override;
    void SetCount(SizeT n) override;
    void Split(UInt32 tile, SizeT n) override;
    void Merge(UInt32 tile, SizeT n) override;
    void SetRangeAsFloat64(Float64 lower, Float64 upper) override;
    void GetRangeAsFloat64(Float64* lower, Float64* upper) const override;
    void GetRangeAsIPoint(Int32* lowerRow, Int32* lowerCol, Int32* upperRow, Int32* upperCol,
                          UInt32 tile = c_AllTiles) const override;
    void SetRangeAsIPoint(Int32 lowerRow, Int32 lowerCol, Int32 upperRow, Int32 upperCol) override;
    void GetRangeAsDPoint(Float64* lowerRow, Float64* lowerCol, Float64* upperRow, Float64* upperCol) const override;
    void SetRangeAsDPoint(Float64 lowerRow, Float64 lowerCol, Float64 upperRow, Float64 upperCol) override;
    SharedStr GetRangeAsStr() const override;
    void AcceptUnitProcessor(const UnitProcessor& processor) const override;
    void SetMetric(const UnitMetric* metric) override;
    void SetProjection(const UnitProjection* projection) override;

protected:
    void DoInvalidate() const override;

private:
    /// The unit whose range and tiles count: the ultimate item when it is a unit of this type, else this one.
    const Unit* UltimateUnit() const;
    /// The unit that this one refers to, when that is a unit of any type.
    const AbstrUnit* ReferredUnit() const;
    /// SetRange, with whether the new range runs through the type's largest value.
    void AssignRange(const Range<T>& range, UInt32 tile, bool pastTop) requires traits::is_ranged;
    /// The range [0, count) of an ordinal unit, through the largest value where the count takes every value.
    void SetCountRange(UInt64 count, UInt32 tile) requires traits::is_ordinal;
    /// The one element beyond the bounds of a range that runs through the top, counted for the whole unit.
    SizeT PastTopCount(UInt32 tile) const;

    struct NoMetric {};
    struct NoRange {};
    struct NoTiles {};
    struct NoProjection {};
    struct NoPastTop {};
    using metric_field = std::conditional_t<traits::is_ranged, SharedPtr<const UnitMetric>, NoMetric>;
    using range_field = std::conditional_t<traits::is_ranged, Range<T>, NoRange>;
    using tiles_field = std::conditional_t<traits::is_countable, std::unique_ptr<TileRangeList<T>>, NoTiles>;
    using projection_field = std::conditional_t<traits::is_point, SharedPtr<const UnitProjection>, NoProjection>;
    using past_top_field = std::conditional_t<traits::can_end_past_top, bool, NoPastTop>;

    [[no_unique_address]] metric_field m_Metric;
    [[no_unique_address]] range_field m_Range;
    [[no_unique_address]] mutable tiles_field m_Tiles; ///< dropped by invalidation, which is const
    [[no_unique_address]] projection_field m_Projection;
    [[no_unique_address]] past_top_field m_PastTop{};
};

/// The names of the layered design, kept for code that speaks of the ranged units.
template <typename T>
using RangedUnit = Unit<T>;

#define KEL_DECLARE_UNIT(T) extern template class Unit<T>;
KEL_DECLARE_UNIT(UInt8)
KEL_DECLARE_UNIT(UInt16)
KEL_DECLARE_UNIT(UInt32)
KEL_DECLARE_UNIT(UInt64)
KEL_DECLARE_UNIT(Int8)
KEL_DECLARE_UNIT(Int16)
KEL_DECLARE_UNIT(Int32)
KEL_DECLARE_UNIT(Int64)
KEL_DECLARE_UNIT(Float32)
KEL_DECLARE_UNIT(Float64)
KEL_DECLARE_UNIT(SPoint)
KEL_DECLARE_UNIT(IPoint)
KEL_DECLARE_UNIT(WPoint)
KEL_DECLARE_UNIT(UPoint)
KEL_DECLARE_UNIT(DPoint)
KEL_DECLARE_UNIT(FPoint)
KEL_DECLARE_UNIT(Bool)
KEL_DECLARE_UNIT(UInt2)
KEL_DECLARE_UNIT(UInt4)
KEL_DECLARE_UNIT(SharedStr)
KEL_DECLARE_UNIT(Void)
#undef KEL_DECLARE_UNIT

} // namespace kel
