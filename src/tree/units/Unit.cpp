#include "tree/units/Unit.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueWrap.h"
#include "core/platform/Memory.h"
#include "core/streams/BinaryStream.h"
#include "core/text/Format.h"
#include "tree/units/UnitClass.h"
#include "tree/units/UnitMetric.h"
#include "tree/units/UnitProcessor.h"
#include "tree/units/UnitProjection.h"
#include "tree/units/UnitRangeProp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

namespace kel {

namespace {

template <typename T>
PersistentObject* CreateUnitOf() {
    return new Unit<T>();
}

/// An upper corner coordinate in another type. The upper bound is excluded from the range, so the largest value of
/// an unsigned coordinate (65535 of a WPoint), which stands for an undefined coordinate as a value, ends a range of
/// every value below it: beside a defined lower coordinate it keeps its number where the target can hold it.
template <typename To, typename C>
To UpperCoord(C lower, C upper) {
    if constexpr (std::is_unsigned_v<C>) {
        if (value_traits<C>::IsDefined(lower) && !value_traits<C>::IsDefined(upper)) {
            if constexpr (std::is_floating_point_v<To>)
                return To(upper);
            else if (std::in_range<To>(upper))
                return To(upper);
        }
    }
    return ConvertCoord<To, C>(upper);
}

/// Point coordinates, rows first, as four numbers of another type.
template <typename To, typename P>
void StoreCorners(const Range<P>& r, To* lowerRow, To* lowerCol, To* upperRow, To* upperCol) {
    using C = typename P::field_type;
    const To values[4] = {ConvertCoord<To, C>(r.first.first), ConvertCoord<To, C>(r.first.second),
                          UpperCoord<To, C>(r.first.first, r.second.first),
                          UpperCoord<To, C>(r.first.second, r.second.second)};
    To* const targets[4] = {lowerRow, lowerCol, upperRow, upperCol};
    for (int i = 0; i != 4; ++i)
        if (targets[i])
            *targets[i] = values[i];
}

/// Whether every corner coordinate, rounded outward where it came as a double, is a value of the coordinate type C
/// or the undefined coordinate -9999.
template <typename C>
bool HoldsCoords(std::initializer_list<Float64> coords) {
    for (Float64 v : coords)
        if (v != c_UndefinedNumber &&
            !(v >= Float64(std::numeric_limits<C>::lowest()) && v <= Float64(std::numeric_limits<C>::max())))
            return false;
    return true;
}

/// Refuses a range whose corners the unit's coordinates cannot hold. Such a corner would become the undefined
/// coordinate, and the unit would be empty, or span the rows or columns from that coordinate on, while it looks like
/// a grid of the size asked for.
[[noreturn]] void throwCornersOutside(const AbstrUnit& unit, WeakStr range, const char* type) {
    std::string text(range.view());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    unit.throwItemErrorF("Range %s lies outside the values of %s", text, type);
}

/// The class of Unit<T> once it is made. Of this library alone, so that the question of every unit's class reads it
/// directly.
template <typename T>
constinit std::atomic<const UnitClass*> s_MadeUnitClass = nullptr;

template <typename T>
[[gnu::noinline]] const UnitClass* MakeUnitClass() {
    static Immortal<UnitClass> s_Class(&CreateUnitOf<T>, TokenID(mySSPrintF("Unit<%s>", value_traits<T>::name).c_str()),
                                       ValueWrap<T>::GetStaticClass());
    // The "Range" property is made once the class is there: its constructor asks for the class.
    if constexpr (unit_traits<T>::is_ranged) {
        static bool s_PropMade = false;
        if (!s_PropMade) {
            s_PropMade = true;
            RangeProp<T>::Instance();
        }
    }
    s_MadeUnitClass<T>.store(&s_Class.get(), std::memory_order_release);
    return &s_Class.get();
}

} // namespace

template <typename T>
Unit<T>::~Unit() = default;

template <typename T>
const UnitClass* Unit<T>::GetStaticClass() {
    if (const UnitClass* made = s_MadeUnitClass<T>.load(std::memory_order_acquire))
        return made;
    return MakeUnitClass<T>();
}

template <typename T>
const Class* Unit<T>::GetDynamicClass() const {
    return GetStaticClass();
}

namespace {

/// In place of the tile count in a stored range: no tiles, and the range runs through the type's largest value.
constexpr UInt32 c_PastTopMark = 0xFFFFFFFE;

/// The most elements that an ordinal unit of T counts: every value for bytes and 16-bit numbers.
template <typename T>
constexpr UInt64 MaxCountOf() {
    return UInt64(std::numeric_limits<T>::max()) + (unit_traits<T>::can_end_past_top ? 1 : 0);
}

/// "[lower, 256) " for a byte unit that runs through its largest value.
template <typename T>
SharedStr PastTopRangeText(T lower) {
    return mySSPrintF("[%d, %d) ", UInt32(lower), UInt32(std::numeric_limits<T>::max()) + 1);
}

/// The ultimate unit of a unit that refers to `referred`: out of line, as most units refer to nothing.
template <typename T>
[[gnu::noinline]] const Unit<T>* UltimateUnitVia(const Unit<T>* unit, const TreeItem* referred) {
    const TreeItem* ultimate = referred;
    while (const TreeItem* next = ultimate->GetReferredItem())
        ultimate = next;
    if (ultimate != unit && ultimate->GetDynamicClass() == Unit<T>::GetStaticClass())
        return static_cast<const Unit<T>*>(ultimate);
    return unit;
}

/// The number of elements of a unit's range. Elements are counted in 32 bits, so a grid range of 2^32 points or more
/// is no domain: it fails with its rows and columns, and with the unit's name where it has one (a calculated result
/// has none; the item whose work asked for the count is in the error's context).
template <typename T>
UInt32 CountOfRange(const AbstrUnit& unit, const Range<T>& range) {
    if constexpr (unit_traits<T>::is_point) {
        if (range.first.first < range.second.first && range.first.second < range.second.second) {
            const UInt64 rows = UInt64(Int64(range.second.first) - Int64(range.first.first));
            const UInt64 cols = UInt64(Int64(range.second.second) - Int64(range.first.second));
            if (rows * cols > 0xFFFFFFFF) {
                const char* format = "Overflow in multiplication: the range of %u rows and %u columns holds %u points, "
                                     "more than the 4294967295 elements that a domain can count";
                if (unit.GetID().empty())
                    throwKelErrF(format, rows, cols, rows * cols);
                unit.throwItemErrorF(format, rows, cols, rows * cols);
            }
        }
    }
    return Cardinality(range);
}

/// PrepareRange, whose quick answer is given here: the meta information known and the range there, as for nearly
/// every question of a calculation.
void PrepareRangeOf(const AbstrUnit& unit) {
    if (!unit.IsMetaInfoKnown() || !unit.IsDataInMem() || !unit.UltimateItem()->IsDataInMem())
        unit.PrepareRange();
}

} // namespace

// The count and tiles of a domain are asked several times for every calculated tile, and most units refer to
// nothing: the quick answer of the referred item is all that such a unit asks.
template <typename T>
const Unit<T>* Unit<T>::UltimateUnit() const {
    const TreeItem* referred = GetReferredItem();
    return referred ? UltimateUnitVia(this, referred) : this;
}

template <typename T>
const AbstrUnit* Unit<T>::ReferredUnit() const {
    const TreeItem* referred = ReferredItem();
    if (!referred || !referred->IsKindOf(AbstrUnit::GetStaticClass()))
        return nullptr;
    return static_cast<const AbstrUnit*>(referred);
}

// ---- range

template <typename T>
Range<T> Unit<T>::GetRange(UInt32 tile) const requires traits::is_ranged {
    if constexpr (traits::is_countable) {
        if (tile != c_AllTiles)
            if (const TileRangeList<T>* tiles = GetTiles())
                return (*tiles)[tile];
    }
    PrepareRangeOf(*this);
    return UltimateUnit()->m_Range;
}

template <typename T>
void Unit<T>::SetRange(const Range<T>& range, UInt32 tile) requires traits::is_ranged {
    AssignRange(range, tile, false);
}

template <typename T>
void Unit<T>::AssignRange(const Range<T>& range, UInt32 tile, bool pastTop) requires traits::is_ranged {
    StampChange();
    auto store = [&] {
        m_Range = range;
        if constexpr (traits::can_end_past_top)
            m_PastTop = pastTop;
    };
    if constexpr (traits::is_float) {
        store();
        MarkRangePresent();
    } else {
        if (tile == c_AllTiles && !IsRangePresent()) {
            // The first whole range: nothing can be over this domain yet.
            store();
            MarkRangePresent();
            return;
        }
        if constexpr (traits::is_point) {
            if (tile != c_AllTiles) {
                Cardinality(range); // refuses more than 2^32 - 1 cells before anything changes
                Cardinality(m_Range);
            }
        }
        OnDomainChange();
        store();
        OnDomainChange();
    }
    // Registering the range with the calculation cache follows when the cache exists.
}

template <typename T>
bool Unit<T>::EndsPastTop() const requires traits::can_end_past_top {
    PrepareRangeOf(*this);
    return UltimateUnit()->m_PastTop;
}

template <typename T>
void Unit<T>::SetRangePastTop(T lower) requires traits::can_end_past_top {
    const T top = std::numeric_limits<T>::max();
    // [top, top + 1) would have the bounds of the undefined range; a unit of that one element is not made.
    if (lower == top)
        throwItemErrorF("SetRangePastTop(%d): the range would hold only the undefined value", UInt32(lower));
    AssignRange(Range<T>(lower, top), c_AllTiles, true);
}

template <typename T>
void Unit<T>::SetCountRange(UInt64 count, UInt32 tile) requires traits::is_ordinal {
    if constexpr (traits::can_end_past_top) {
        if (count == UInt64(std::numeric_limits<T>::max()) + 1) {
            AssignRange(Range<T>(0, std::numeric_limits<T>::max()), tile, true);
            return;
        }
    }
    AssignRange(Range<T>(0, T(count)), tile, false);
}

template <typename T>
SizeT Unit<T>::PastTopCount(UInt32 tile) const {
    if constexpr (traits::can_end_past_top) {
        const Unit* ultimate = UltimateUnit();
        return ultimate->m_PastTop && (tile == c_AllTiles || !ultimate->m_Tiles) ? 1 : 0;
    } else
        return 0;
}

template <typename T>
void Unit<T>::SetMaxRange() {
    if constexpr (traits::is_ranged)
        SetRange(MaxRange<T>(), c_AllTiles);
    else
        AbstrUnit::SetMaxRange();
}

template <typename T>
void Unit<T>::ForgetRange() {
    if constexpr (traits::is_ranged) {
        StampChange();
        m_Range = Range<T>();
        if constexpr (traits::can_end_past_top)
            m_PastTop = false;
    }
    if constexpr (traits::is_countable)
        m_Tiles.reset();
    AbstrUnit::ForgetRange();
}

template <typename T>
SharedStr Unit<T>::GetRangeAsStr() const {
    if constexpr (traits::can_end_past_top) {
        const Range<T> r = GetRange(c_AllTiles);
        if (PastTopCount(c_AllTiles) != 0)
            return PastTopRangeText(r.first);
        return RangeAsString(r);
    } else if constexpr (traits::is_ranged)
        return RangeAsString(GetRange(c_AllTiles));
    else
        return AbstrUnit::GetRangeAsStr();
}

// ---- tiles

template <typename T>
const TileRangeList<T>* Unit<T>::GetTiles() const requires traits::is_countable {
    return UltimateUnit()->m_Tiles.get();
}

template <typename T>
void Unit<T>::SetTiles(std::unique_ptr<TileRangeList<T>> tiles) requires traits::is_countable {
    m_Tiles = std::move(tiles);
}

template <typename T>
bool Unit<T>::IsTiled() const {
    if constexpr (traits::is_countable)
        return GetTiles() != nullptr;
    else
        return AbstrUnit::IsTiled();
}

template <typename T>
void Unit<T>::DoInvalidate() const {
    if constexpr (traits::is_countable)
        m_Tiles.reset();
    AbstrUnit::DoInvalidate();
}

template <typename T>
UInt32 Unit<T>::GetNrTiles() const {
    if constexpr (traits::is_countable) {
        const TileRangeList<T>* tiles = GetTiles();
        return tiles ? tiles->size() : 1;
    } else
        return AbstrUnit::GetNrTiles();
}

template <typename T>
UInt32 Unit<T>::GetTileID(SizeT& index) const {
    if constexpr (traits::is_countable) {
        const TileRangeList<T>* tiles = GetTiles();
        if (!tiles)
            return 0;
        const Range<T> whole = GetRange(c_AllTiles);
        T value;
        if constexpr (traits::is_point) {
            const UInt32 cols = NrColumns(whole);
            if (cols == 0)
                return c_NoPosition;
            using C = typename T::field_type;
            const Int64 row = Int64(whole.first.first) + index / cols;
            const Int64 col = Int64(whole.first.second) + index % cols;
            if (row > Int64(std::numeric_limits<C>::max()))
                return c_NoPosition;
            value = T(C(row), C(col));
        } else {
            const UInt64 v = UInt64(whole.first) + index;
            if (v > UInt64(std::numeric_limits<T>::max()))
                return c_NoPosition;
            value = T(v);
        }
        const SizeT tile = tiles->FindTile(value);
        if (tile == c_NoPosition)
            return c_NoPosition;
        index = GetIndexOfValue((*tiles)[tile], value);
        return tile;
    } else
        return AbstrUnit::GetTileID(index);
}

template <typename T>
SizeT Unit<T>::GetTileCount(UInt32 tile) const {
    if constexpr (traits::is_countable) {
        const TileRangeList<T>* tiles = GetTiles();
        if (!tiles || tile == c_AllTiles)
            return GetCount(true, c_AllTiles);
        return Cardinality((*tiles)[tile]);
    } else
        return AbstrUnit::GetTileCount(tile);
}

template <typename T>
IRect Unit<T>::GetTileSizeAsIRect(UInt32 tile) const {
    if constexpr (traits::is_countable && traits::is_point) {
        const Range<T> r = GetRange(tile);
        if (r.second.first < r.first.first || r.second.second < r.first.second)
            return IRect();
        using C = typename T::field_type;
        // The upper corner as the range's own corners have it (see UpperCoord).
        const Point<Int32> upper(UpperCoord<Int32, C>(r.first.first, r.second.first),
                                 UpperCoord<Int32, C>(r.first.second, r.second.second));
        return SpannedRect(ConvertPoint<Int32, C>(r.first), upper);
    } else
        return AbstrUnit::GetTileSizeAsIRect(tile);
}

template <typename T>
SizeT Unit<T>::GetTileFirstIndex(UInt32 tile) const {
    if constexpr (traits::is_ordinal) {
        const Range<T> whole = GetRange(c_AllTiles);
        const TileRangeList<T>* tiles = GetTiles();
        // An empty range holds no value, not even its lower bound, yet its one tile starts at 0.
        if (Cardinality(whole) == 0)
            return 0;
        const T first = tiles && tile != c_AllTiles ? (*tiles)[tile].first : whole.first;
        return GetIndexOfValue(whole, first);
    } else
        return AbstrUnit::GetTileFirstIndex(tile);
}

/// Tile lengths of a tiled count are multiples of this many elements.
template <typename T>
constexpr UInt64 c_TileGranule = std::is_same_v<T, UInt32> ? 1024 : 4096;

template <typename T>
void Unit<T>::MakeTiledUnitFromSize(SizeT count, SizeT maxTileSize) {
    if constexpr (std::is_same_v<T, UInt32> || std::is_same_v<T, UInt64>) {
        const Range<T> range(0, T(count));
        std::vector<Range<T>> cut = CutIntoTiles(range, maxTileSize, c_TileGranule<T>);
        m_Tiles = cut.empty() ? nullptr : std::make_unique<TileRangeList<T>>(std::move(cut));
        SetRange(range, c_AllTiles);
    } else if constexpr (traits::is_ordinal)
        SetCount(count);
    else
        AbstrUnit::MakeTiledUnitFromSize(count, maxTileSize);
}

// ---- counts and indices

template <typename T>
SizeT Unit<T>::GetCount(bool throwIfUndefined, UInt32 tile) const {
    if constexpr (traits::is_countable) {
        const Range<T> r = GetRange(tile);
        if (r == Range<T>()) {
            if (throwIfUndefined)
                throwItemError("Cardinality is undefined");
            return c_UndefinedCount;
        }
        return CountOfRange(*this, r) + PastTopCount(tile);
    } else if constexpr (traits::is_fixed)
        return traits::fixed_count();
    else
        return AbstrUnit::GetCount(throwIfUndefined, tile);
}

template <typename T>
AbstrUnit::Shape Unit<T>::GetShape() const {
    if constexpr (traits::is_countable) {
        // GetCount and GetNrTiles in one: the range is prepared and the ultimate unit found once.
        PrepareRangeOf(*this);
        const Unit* ultimate = UltimateUnit();
        if (ultimate->m_Range == Range<T>())
            throwItemError("Cardinality is undefined");
        const TileRangeList<T>* tiles = ultimate->m_Tiles.get();
        return {CountOfRange(*this, ultimate->m_Range) + PastTopCount(c_AllTiles), tiles ? UInt32(tiles->size()) : 1};
    } else if constexpr (traits::is_fixed) {
        PrepareRange();
        return {traits::fixed_count(), 1};
    } else
        return AbstrUnit::GetShape();
}

template <typename T>
SizeT Unit<T>::GetDimSize(UInt32 dimension) const {
    if constexpr (traits::is_countable && traits::is_point) {
        const Range<T> r = GetRange(c_AllTiles);
        // In 64 bits: a 16-bit extent may exceed its coordinate type. An inverted side has no elements.
        const Int64 extent = dimension == 0 ? Int64(r.second.first) - Int64(r.first.first)
                                            : Int64(r.second.second) - Int64(r.first.second);
        return extent > 0 ? SizeT(extent) : 0;
    } else if constexpr (traits::is_indexable)
        return GetCount(true, c_AllTiles);
    else
        return AbstrUnit::GetDimSize(dimension);
}

template <typename T>
std::unique_ptr<AbstrValue> Unit<T>::CreateAbstrValueAtIndex(SizeT index) const {
    if constexpr (traits::is_countable)
        return std::make_unique<ValueWrap<T>>(GetValueAtIndex(GetRange(c_AllTiles), index));
    else if constexpr (std::is_same_v<T, Bool>)
        return std::make_unique<ValueWrap<T>>(Bool(UInt8(index != 0 && index != c_NoPosition)));
    else if constexpr (traits::is_bits)
        return std::make_unique<ValueWrap<T>>(T(UInt8(index == c_NoPosition ? 0 : index)));
    else if constexpr (traits::is_void)
        return std::make_unique<ValueWrap<Void>>();
    else
        return AbstrUnit::CreateAbstrValueAtIndex(index);
}

template <typename T>
SizeT Unit<T>::GetIndexForAbstrValue(const AbstrValue& value) const {
    if constexpr (traits::is_indexable) {
        if (value.GetValueClass() != ValueWrap<T>::GetStaticClass())
            throwItemErrorF("GetIndexForAbstrValue: a value of %s is no element of a unit of %s",
                            value.GetValueClass()->GetName(), value_traits<T>::name);
        if constexpr (traits::is_void)
            return 0;
        else {
            const T& v = static_cast<const ValueWrap<T>&>(value).Get();
            if constexpr (traits::is_bits)
                return UInt8(v);
            else
                return GetIndexOfValue(GetRange(c_AllTiles), v);
        }
    } else
        return AbstrUnit::GetIndexForAbstrValue(value);
}

template <typename T>
void Unit<T>::SetCount(SizeT n) {
    if constexpr (traits::is_ordinal) {
        // A count beyond the type would wrap (300 rows of UInt8 would become 44): refuse it.
        if (UInt64(n) > MaxCountOf<T>())
            throwItemErrorF("SetCount(%d): a unit of %s holds at most %d elements", n, value_traits<T>::name,
                            MaxCountOf<T>());
        SetCountRange(n, c_AllTiles);
    } else
        AbstrUnit::SetCount(n);
}

template <typename T>
void Unit<T>::Split(UInt32 tile, SizeT n) {
    if constexpr (traits::is_ordinal) {
        if (n == 0)
            return;
        const UInt64 count = UInt64(GetCount(true, c_AllTiles)) + n;
        if (count > MaxCountOf<T>() || count >= c_UndefinedCount)
            throwItemErrorF("Split(%d): the count %d does not fit a unit of %s", n, count, value_traits<T>::name);
        SetCountRange(count, tile);
    } else
        AbstrUnit::Split(tile, n);
}

template <typename T>
void Unit<T>::Merge(UInt32 tile, SizeT n) {
    if constexpr (traits::is_ordinal) {
        if (n == 0)
            return;
        const SizeT count = GetCount(true, c_AllTiles);
        if (n > count)
            throwItemErrorF("Merge(%d): the unit has only %d elements", n, count);
        SetCountRange(count - n, tile);
    } else
        AbstrUnit::Merge(tile, n);
}

// ---- stored range data

template <typename T>
void Unit<T>::LoadRange(InpStreamBuff* inp) {
    if constexpr (traits::is_ranged) {
        KEL_PRECONDITION(inp);
        BinaryInpStream stream(inp);
        ReadRangeBytes(stream, m_Range);
        if constexpr (traits::is_countable) {
            const UInt32 nrTiles = stream.Read<UInt32>();
            if constexpr (traits::can_end_past_top)
                m_PastTop = nrTiles == c_PastTopMark && m_Range.second == std::numeric_limits<T>::max() &&
                            m_Range.first != m_Range.second;
            if (nrTiles == c_UndefinedCount || nrTiles == c_PastTopMark)
                m_Tiles.reset();
            else {
                CheckNrTiles(nrTiles);
                std::vector<Range<T>> tiles(nrTiles);
                for (SizeT i = nrTiles; i-- != 0;)
                    ReadRangeBytes(stream, tiles[i]);
                m_Tiles = std::make_unique<TileRangeList<T>>(std::move(tiles));
            }
        }
        MarkRangePresent();
    } else
        AbstrUnit::LoadRange(inp);
}

template <typename T>
void Unit<T>::StoreRange(OutStreamBuff* out) const {
    if constexpr (traits::is_ranged) {
        KEL_PRECONDITION(out);
        BinaryOutStream stream(out);
        WriteRangeBytes(stream, m_Range);
        if constexpr (traits::is_countable) {
            if (PastTopCount(c_AllTiles) != 0)
                stream.Write(c_PastTopMark);
            else if (!m_Tiles)
                stream.Write(c_UndefinedCount);
            else {
                stream.Write(m_Tiles->size());
                for (SizeT i = m_Tiles->size(); i-- != 0;)
                    WriteRangeBytes(stream, (*m_Tiles)[i]);
            }
        }
    } else
        AbstrUnit::StoreRange(out);
}

// ---- ranges as doubles and integer corners

template <typename T>
void Unit<T>::SetRangeAsFloat64(Float64 lower, Float64 upper) {
    if constexpr (traits::is_numeric) {
        if constexpr (traits::can_end_past_top) {
            // [0, 256) on bytes: the upper bound one past the largest value counts every value.
            const Float64 top = Float64(std::numeric_limits<T>::max());
            const Float64 lo = std::min(lower, upper);
            const Float64 hi = std::max(lower, upper);
            if (std::trunc(hi) == top + 1 && lo >= 0 && std::trunc(lo) < top) {
                AssignRange(Range<T>(T(lo), T(top)), c_AllTiles, true);
                return;
            }
        }
        SetRange(OrderedRange(convert<T>(lower), convert<T>(upper)), c_AllTiles);
    } else
        AbstrUnit::SetRangeAsFloat64(lower, upper);
}

template <typename T>
void Unit<T>::GetRangeAsFloat64(Float64* lower, Float64* upper) const {
    if constexpr (traits::is_numeric) {
        const Range<T> r = GetRange(c_AllTiles);
        if (lower)
            *lower = Float64(r.first);
        if (upper)
            *upper = Float64(r.second) + Float64(PastTopCount(c_AllTiles));
    } else if constexpr (traits::is_fixed) {
        if (lower)
            *lower = 0.0;
        if (upper)
            *upper = Float64(traits::fixed_count());
    } else
        AbstrUnit::GetRangeAsFloat64(lower, upper);
}

template <typename T>
void Unit<T>::GetRangeAsIPoint(Int32* lowerRow, Int32* lowerCol, Int32* upperRow, Int32* upperCol, UInt32 tile) const {
    if constexpr (traits::is_point)
        StoreCorners<Int32>(GetRange(tile), lowerRow, lowerCol, upperRow, upperCol);
    else
        AbstrUnit::GetRangeAsIPoint(lowerRow, lowerCol, upperRow, upperCol, tile);
}

template <typename T>
void Unit<T>::SetRangeAsIPoint(Int32 lowerRow, Int32 lowerCol, Int32 upperRow, Int32 upperCol) {
    if constexpr (traits::is_point) {
        using C = typename T::field_type;
        if (!HoldsCoords<C>({Float64(lowerRow), Float64(lowerCol), Float64(upperRow), Float64(upperCol)}))
            throwCornersOutside(*this,
                                RangeAsString(SpannedRect(IPoint(lowerRow, lowerCol), IPoint(upperRow, upperCol))),
                                value_traits<T>::name);
        SetRange(SpannedRect(T(ConvertCoord<C>(lowerRow), ConvertCoord<C>(lowerCol)),
                             T(ConvertCoord<C>(upperRow), ConvertCoord<C>(upperCol))),
                 c_AllTiles);
    } else
        AbstrUnit::SetRangeAsIPoint(lowerRow, lowerCol, upperRow, upperCol);
}

template <typename T>
void Unit<T>::GetRangeAsDPoint(Float64* lowerRow, Float64* lowerCol, Float64* upperRow, Float64* upperCol) const {
    if constexpr (traits::is_point)
        StoreCorners<Float64>(GetRange(c_AllTiles), lowerRow, lowerCol, upperRow, upperCol);
    else
        AbstrUnit::GetRangeAsDPoint(lowerRow, lowerCol, upperRow, upperCol);
}

template <typename T>
void Unit<T>::SetRangeAsDPoint(Float64 lowerRow, Float64 lowerCol, Float64 upperRow, Float64 upperCol) {
    if constexpr (traits::is_point) {
        using C = typename T::field_type;
        const DRect d = SpannedRect(DPoint(lowerRow, lowerCol), DPoint(upperRow, upperCol));
        Range<T> range = Range<T>(); // a NaN corner spans nothing
        if (d.first.first <= d.second.first && d.first.second <= d.second.second) {
            if constexpr (std::is_same_v<T, DPoint>)
                range = d;
            else if constexpr (std::is_same_v<T, FPoint>)
                range = SpannedRect(ConvertPoint<Float32>(d.first), ConvertPoint<Float32>(d.second));
            else {
                if (!HoldsCoords<C>({std::floor(d.first.first), std::floor(d.first.second), std::ceil(d.second.first),
                                     std::ceil(d.second.second)}))
                    throwCornersOutside(*this, RangeAsString(d), value_traits<T>::name);
                range = Range<T>(T(RoundedCoord<C>(d.first.first, false), RoundedCoord<C>(d.first.second, false)),
                                 T(RoundedCoord<C>(d.second.first, true), RoundedCoord<C>(d.second.second, true)));
            }
        }
        SetRange(range, c_AllTiles);
    } else
        AbstrUnit::SetRangeAsDPoint(lowerRow, lowerCol, upperRow, upperCol);
}

// ---- metric, projection, properties

template <typename T>
const UnitMetric* Unit<T>::GetMetric() const {
    if constexpr (traits::is_ranged) {
        if (const AbstrUnit* referred = ReferredUnit())
            return referred->GetMetric();
        return m_Metric.get();
    } else
        return AbstrUnit::GetMetric();
}

template <typename T>
void Unit<T>::SetMetric(const UnitMetric* metric) {
    if constexpr (traits::is_ranged)
        m_Metric = SharedPtr<const UnitMetric>(metric);
    else
        AbstrUnit::SetMetric(metric);
}

template <typename T>
const UnitProjection* Unit<T>::GetProjection() const {
    if constexpr (traits::is_point) {
        if (const AbstrUnit* referred = ReferredUnit())
            return referred->GetProjection();
        return m_Projection.get();
    } else
        return AbstrUnit::GetProjection();
}

template <typename T>
void Unit<T>::SetProjection(const UnitProjection* projection) {
    if constexpr (traits::is_point)
        m_Projection = SharedPtr<const UnitProjection>(projection);
    else
        AbstrUnit::SetProjection(projection);
}

template <typename T>
void Unit<T>::CopyProps(TreeItem* target, const CopyTreeContext& context) const {
    AbstrUnit::CopyProps(target, context);
    if (!target || target->GetDynamicClass() != GetStaticClass())
        return;
    Unit* copy = static_cast<Unit*>(target);
    if constexpr (traits::is_point)
        copy->SetProjection(m_Projection.get());
    if constexpr (traits::is_ranged) {
        // A configured range (nrofrows in a template, for instance) belongs to the copy as well.
        if (HasConfiguredRange() && IsRangePresent()) {
            if constexpr (traits::is_countable)
                copy->m_Tiles = m_Tiles ? std::make_unique<TileRangeList<T>>(*m_Tiles) : nullptr;
            bool pastTop = false;
            if constexpr (traits::can_end_past_top)
                pastTop = m_PastTop;
            copy->AssignRange(m_Range, c_AllTiles, pastTop);
            copy->MarkConfiguredRange();
        }
    }
}

template <typename T>
void Unit<T>::AcceptUnitProcessor(const UnitProcessor& processor) const {
    processor.Dispatch(this);
}

// ---- the "Range" property

template <typename T>
const RangeProp<T>& RangeProp<T>::Instance() {
    static Immortal<RangeProp<T>> s_Prop;
    return s_Prop.get();
}

template <typename T>
bool RangeProp<T>::HasOwnValue(const Unit<T>& unit) {
    if (unit.HasConfiguredRange())
        return true;
    // A range that no rule (and no referred item) can give again belongs in the configuration, unless a
    // calculation made the unit. A file that the unit or a container above it reads gives it again as well: a
    // range written beside it would stand in for the file's, and a file that grew or shrank would still be read
    // with the old count.
    const bool reproducible = !unit.GetCalcRuleText().empty() || unit.GetCurrRefItem() || unit.IsLoadable();
    return unit.IsRangePresent() && !reproducible && !unit.IsEndogenous();
}

#define KEL_DEFINE_RANGE_PROP(T) template class RangeProp<T>;
KEL_DEFINE_RANGE_PROP(UInt8)
KEL_DEFINE_RANGE_PROP(UInt16)
KEL_DEFINE_RANGE_PROP(UInt32)
KEL_DEFINE_RANGE_PROP(UInt64)
KEL_DEFINE_RANGE_PROP(Int8)
KEL_DEFINE_RANGE_PROP(Int16)
KEL_DEFINE_RANGE_PROP(Int32)
KEL_DEFINE_RANGE_PROP(Int64)
KEL_DEFINE_RANGE_PROP(Float32)
KEL_DEFINE_RANGE_PROP(Float64)
KEL_DEFINE_RANGE_PROP(SPoint)
KEL_DEFINE_RANGE_PROP(IPoint)
KEL_DEFINE_RANGE_PROP(WPoint)
KEL_DEFINE_RANGE_PROP(UPoint)
KEL_DEFINE_RANGE_PROP(DPoint)
KEL_DEFINE_RANGE_PROP(FPoint)
#undef KEL_DEFINE_RANGE_PROP

#define KEL_DEFINE_UNIT(T) template class Unit<T>;
KEL_DEFINE_UNIT(UInt8)
KEL_DEFINE_UNIT(UInt16)
KEL_DEFINE_UNIT(UInt32)
KEL_DEFINE_UNIT(UInt64)
KEL_DEFINE_UNIT(Int8)
KEL_DEFINE_UNIT(Int16)
KEL_DEFINE_UNIT(Int32)
KEL_DEFINE_UNIT(Int64)
KEL_DEFINE_UNIT(Float32)
KEL_DEFINE_UNIT(Float64)
KEL_DEFINE_UNIT(SPoint)
KEL_DEFINE_UNIT(IPoint)
KEL_DEFINE_UNIT(WPoint)
KEL_DEFINE_UNIT(UPoint)
KEL_DEFINE_UNIT(DPoint)
KEL_DEFINE_UNIT(FPoint)
KEL_DEFINE_UNIT(Bool)
KEL_DEFINE_UNIT(UInt2)
KEL_DEFINE_UNIT(UInt4)
KEL_DEFINE_UNIT(SharedStr)
KEL_DEFINE_UNIT(Void)
#undef KEL_DEFINE_UNIT

} // namespace kel
