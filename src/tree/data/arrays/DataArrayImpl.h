// The member bodies of DataArray<T>, included only by the files that instantiate it for the value types.
#pragma once

#include "core/errors/KelException.h"
#include "core/markup/OutStreamBase.h"
#include "core/objects/ValueWrap.h"
#include "core/streams/BinaryStream.h"
#include "core/streams/FormattedStream.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"
#include "core/text/Quotes.h"
#include "core/text/TextConversions.h"
#include "core/values/RangeAlgorithms.h"
#include "core/values/WholeWriteScope.h"
#include "tree/data/arrays/ArrayUnits.h"
#include "tree/data/arrays/DataArray.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

namespace kel {

namespace detail {

// Raises an item error on the object; which is the word put into its text, so that domain gives
// "The data has no domain unit".
[[noreturn]] void throwUnbound(const PersistentObject& object, const char* which);

/// The length of the run that a domain change removes or splits; refuses a change of a tiled domain and a run
/// outside the old elements.
SizeT CheckDomainChange(const PersistentObject& object, const DomainChangeInfo& change, SizeT count, bool tiled);

/// The ordinal rule of the integer points: a point counts as its row-by-row position in the values range.
template <typename P>
struct PointOrdinals {
    // Its lower corner is the point of ordinal 0. Turning points into numbers needs this field
    // alone.
    Range<P> range;
    // Splits an ordinal into row and column. It stays 0 until WriteOrdinals fills it in, and
    // PointAt then answers undefined.
    UInt32 columns = 0;
    UInt32 cardinality = 0; ///< only needed, and only formed, to turn numbers into points

    UInt32 IndexOf(const P& p) const { return GetRangeIndex(range, p); }
    P PointAt(UInt32 n) const {
        // A number at or past the point count has no point, and a column count of 0 would be
        // divided by. Both give the undefined point, not an error.
        if (!(n < cardinality) || columns == 0)
            return UNDEFINED_VALUE<P>();
        using C = typename P::field_type;
        // With a lower corner of (2, 5) and 4 columns, ordinal 6 gives (2 + 6 / 4, 5 + 6 % 4),
        // which is (3, 7). The sums are formed in Int64, so that a negative lower bound and an
        // unsigned ordinal add up before the cast to the coordinate type.
        return P(C(Int64(range.first.first) + n / columns), C(Int64(range.first.second) + n % columns));
    }
};
// Takes the place of PointOrdinals where a value converts to a number by itself, so that the run
// and fill methods can pass ordinals for both kinds of type.
struct NoOrdinals {};

template <typename T, typename To, typename O>
To ElementToNumber(const T& v, const O& ordinals) {
    // An integer point is first reduced to its ordinal, and that number is converted to the asked
    // type.
    if constexpr (array_traits<T>::is_int_point)
        return convert<To>(UInt32(ordinals.IndexOf(v)));
    else
        return convert<To>(v);
}

template <typename T, typename From, typename O>
T NumberToElement(From v, const O& ordinals) {
    // The way back goes through UInt32 whatever the source type is, because PointAt takes an
    // ordinal; its cardinality test then decides whether there is a point.
    if constexpr (array_traits<T>::is_int_point)
        return ordinals.PointAt(convert<UInt32>(v));
    else
        return convert<T>(v);
}

/// The value that a split puts between two neighbours; undefined when either is.
template <typename T>
T SplitMean(T a, T b) {
    // Tested before the arithmetic, since an undefined integer is stored as a number and would
    // blend into the mean.
    if (!IsDefined(a) || !IsDefined(b))
        return UNDEFINED_VALUE<T>();
    // Integers are halved without overflow: unsigned 3 and 5 give 1 + 2 + 1 = 4, the smaller
    // signed types are added in Int64 and the 64-bit ones in 128 bits. Signed division cuts
    // towards zero, so that -3 and -4 give -3, while unsigned 3 and 4 round down to 3.
    if constexpr (std::is_floating_point_v<T>)
        return T((Float64(a) + Float64(b)) * 0.5);
    else if constexpr (std::is_unsigned_v<T>)
        return T((a >> 1) + (b >> 1) + (a & b & 1)); // the sum halved, rounded down, without overflow
    else if constexpr (sizeof(T) < 8)
        return T((Int64(a) + Int64(b)) / 2);
    else
        return T((__int128(a) + __int128(b)) / 2);
}

/// The point as doubles, each coordinate converted as a number: an undefined coordinate gives -9999.
template <typename P>
DPoint ToDPoint(const P& p) {
    return DPoint(convert<Float64>(p.first), convert<Float64>(p.second));
}

/// The bounding rectangle of points, kept in their own coordinate type.
template <typename P>
struct PointBounds {
    Range<P> rect; // starts empty

    // The coordinates are widened separately, so the corners need not be points that were added:
    // (1, 9) and (4, 2) give the corners (1, 2) and (4, 9).
    void Add(const P& p) {
        LowerBound(rect.first, p);
        UpperBound(rect.second, p);
    }
    DRect AsDRect() const {
        // While no point has been added the corners are still inverted, which tells an empty set
        // from a real rectangle; the answer is then a default DRect.
        if (!(rect.first.first <= rect.second.first && rect.first.second <= rect.second.second))
            return DRect();
        DPoint a = ToDPoint(rect.first), b = ToDPoint(rect.second);
        // The corners are put in order again after the conversion, because an undefined coordinate
        // becomes -9999 and can land on the other side of its counterpart.
        return DRect(DPoint(std::min(a.first, b.first), std::min(a.second, b.second)),
                     DPoint(std::max(a.first, b.first), std::max(a.second, b.second)));
    }
};

/// The text of a number in a dump: in a file, floats so that they read back exactly (a saved configuration must
/// load the same values); elsewhere their display text.
template <typename C>
void AppendDumpNumber(std::string& text, C v, bool exact) {
    if constexpr (std::is_floating_point_v<C>) {
        // An undefined float does not take the exact path; it falls through to WriteText, as the
        // integers do.
        if (exact && IsDefined(v)) {
            text += ExactFloatText(v);
            return;
        }
    }
    WriteText(text, v);
}

/// A coordinate of a point: a number also where it is undefined (a point value holds no null), written as the
/// number that reads back as the undefined coordinate.
template <typename C>
void AppendDumpCoordinate(std::string& text, C v, bool exact) {
    if (IsDefined(v))
        AppendDumpNumber(text, v, exact);
    else if constexpr (std::is_floating_point_v<C>)
        text += "-9999";
    else
        text += std::to_string(v);
}

template <typename C>
void AppendDumpPoint(std::string& text, const Point<C>& p, bool exact) {
    text += '{';
    // A point with first 3 and second 7 is written as {3, 7}, or as {7, 3} when g_cfgColFirst is
    // set.
    AppendDumpCoordinate(text, g_cfgColFirst ? p.second : p.first, exact);
    text += ", ";
    AppendDumpCoordinate(text, g_cfgColFirst ? p.first : p.second, exact);
    text += '}';
}

/// Keeps a tile's storage addressable while a step works on it.
template <typename S>
class StorageLock {
public:
    // Lock and unlock are paired by scope, so that a step that throws still unlocks. The guard
    // holds a reference, so the storage has to outlive it.
    explicit StorageLock(S& storage) : m_Storage(storage) { m_Storage.Lock(); }
    // A copy would unlock the same storage a second time.
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;
    ~StorageLock() { m_Storage.UnLock(); }

private:
    S& m_Storage;
};

} // namespace detail

// ---- records and units

template <typename T>
DataArray<T>::~DataArray() {
    // The virtual calls made from here end at this class, as they do in a destructor, and since
    // the class is final those are the right bodies. Giving up the units needs the owning item and
    // is the work of ReleaseUnits.
    ReleaseTiles();
}

template <typename T>
PersistentObject* DataArray<T>::Create() {
    // The caller owns the new object, as release gives up the pointer that would have deleted it.
    return std::make_unique<DataArray<T>>().release();
}

template <typename T>
AbstrDataObject* DataArray<T>::PlaceAt(void* where) {
    // Placement new allocates nothing, so the storage must also be aligned for this class; the
    // class record in GetStaticClass carries the size and the alignment along with this function.
    return ::new (where) DataArray<T>;
}

template <typename T>
const DataItemClass* DataArray<T>::GetStaticClass() {
    // Every data object is asked its class many times: once the record is made, it is read without the guard of
    // its making.
    static constinit std::atomic<const DataItemClass*> s_Made = nullptr;
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // record.
    if (const DataItemClass* made = s_Made.load(std::memory_order_acquire))
        return made;
    // A local static is made once, even when threads race to the first call. The name wraps that
    // of the value class: a class named Float64 gives DataItem[Float64].
    static const DataItemClass record(
        &Create, &PlaceAt, sizeof(DataArray<T>), alignof(DataArray<T>),
        TokenID(mySSPrintF("DataItem[%s]", ValueWrap<T>::GetStaticClass()->GetName()).c_str()),
        ValueWrap<T>::GetStaticClass());
    // Threads that arrive here together store the same address, so their order does not matter.
    s_Made.store(&record, std::memory_order_release);
    return &record;
}

template <typename T>
const Class* DataArray<T>::GetDynamicClass() const {
    return GetStaticClass();
}

void UnitRef::Bind(const ArrayUnitServices& units, const AbstrUnit& unit) {
    // The count is raised before the pointer is stored, so that a failing AddRef leaves the
    // reference empty. A unit held before is not released here; InitDataObj calls this on an empty
    // reference.
    units.AddRef(unit);
    m_Unit = &unit;
}

void UnitRef::Drop(const ArrayUnitServices& units) {
    // The pointer is cleared before Release runs, so that a second Drop, even one set off by
    // Release itself, finds nothing to release.
    if (const AbstrUnit* old = std::exchange(m_Unit, nullptr))
        units.Release(*old);
}

template <typename T>
void DataArray<T>::InitDataObj(const AbstrDataItem* item, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit) {
    const ArrayUnitServices& units = GetArrayUnitServices();
    KEL_PRECONDITION(domainUnit && valuesUnit);
    // The values unit is checked first, so that a refused binding leaves no trace in the domain unit.
    constexpr ValueClassID id = value_traits<values_type>::id;
    // The value type is tested while no values unit is held. A different unit that comes later is
    // compared with the held one by UnifyValues instead.
    if (!m_ValuesUnit && units.GetValueType(*valuesUnit) != id)
        units.ThrowUnitError(*valuesUnit, mySSPrintF("cannot be casted to type %s", units.GetUnitClassName(id)));
    // An endogenous item is not entered in the lists of its units. Its slots are then left alone,
    // and ReleaseUnits takes a slot of 0 for not listed.
    const bool listed = !units.IsEndogenous(item);
    // A second binding keeps the unit that is held and asks for agreement; the same pointer needs
    // no check.
    if (m_DomainUnit) {
        if (m_DomainUnit.get() != domainUnit)
            units.UnifyDomain(*m_DomainUnit.get(), *domainUnit);
    } else {
        m_DomainUnit.Bind(units, *domainUnit);
        // The slot is kept because RemoveDataItemOut asks for it when the item leaves the list.
        if (listed)
            m_DomainSlot = units.AddDataItemOut(*domainUnit, item);
    }
    if (m_ValuesUnit) {
        if (m_ValuesUnit.get() != valuesUnit)
            units.UnifyValues(*m_ValuesUnit.get(), *valuesUnit);
    } else {
        m_ValuesUnit.Bind(units, *valuesUnit);
        if (listed)
            m_ValuesSlot = units.AddDataItemIn(*valuesUnit, item);
    }
}

template <typename T>
void DataArray<T>::ReleaseUnits(const AbstrDataItem* item) {
    // The order matters: list entries and interest are given back while the units are still held,
    // as Drop may release the last reference to them.
    const ArrayUnitServices& units = GetArrayUnitServices();
    // What was listed leaves the list, whatever the item has become since.
    if (m_DomainUnit && m_DomainSlot)
        units.RemoveDataItemOut(*m_DomainUnit.get(), item, m_DomainSlot);
    if (m_ValuesUnit && m_ValuesSlot)
        units.RemoveDataItemIn(*m_ValuesUnit.get(), item, m_ValuesSlot);
    // Zeroed so that a second call does not take the same entries out again.
    m_DomainSlot = 0;
    m_ValuesSlot = 0;
    // The interest in the item was also counted on its units, so it is given back once for the
    // domain and once for the values unit.
    if (units.HasInterest(item)) {
        if (m_DomainUnit)
            units.DecInterestCount(*m_DomainUnit.get());
        if (m_ValuesUnit)
            units.DecInterestCount(*m_ValuesUnit.get());
    }
    // From here on the array is unbound: SyncTileCount and PrepareForWrite raise an error until
    // InitDataObj binds a domain again.
    m_DomainUnit.Drop(units);
    m_ValuesUnit.Drop(units);
}

template <typename T>
bool DataArray<T>::IsDomainTiled() const {
    // A domain can be tiled and still have one tile, which covers part of its range, so this
    // differs from asking for more than one tile. An array without a domain answers false.
    return m_DomainUnit && GetArrayUnitServices().IsTiled(*m_DomainUnit.get());
}

// ---- tiles and their storage

template <typename T>
tile_id DataArray<T>::SyncTileCount() {
    if (!m_DomainUnit)
        detail::throwUnbound(*this, "domain");
    const ArrayUnitServices& units = GetArrayUnitServices();
    // The number of tiles may be read once the range and tiling are prepared, so this call comes
    // first.
    units.PrepareDataUsage(*m_DomainUnit.get());
    return m_Tiles.SyncTileCount(units.GetNrTiles(*m_DomainUnit.get()));
}

template <typename T>
bool DataArray<T>::PrepareFreshHeapTile(const AbstrDataItem* item, SizeT count) {
    if (!m_DomainUnit)
        detail::throwUnbound(*this, "domain");
    // Meant for an array that has no tiles yet; an undefined count gives no size to allocate.
    KEL_PRECONDITION(GetNrTiles() == 0 && count != c_UndefinedCount);
    const ArrayUnitServices& units = GetArrayUnitServices();
    // Asked before a tile is made, so that false leaves the array untouched. The last argument
    // says that the domain is not tiled, which fits the one tile made below.
    if (units.IsInCache(item) || units.MustCreateInCache(item, count, value_traits<values_type>::byte_size, false))
        return false;
    m_Tiles.SyncTileCount(1);
    // Nothing is kept, both cache flags are off and there are no writers: the heap case of
    // PrepareTileForWrite, for one tile.
    m_Tiles.OpenTile(0, false, count, false, false, nullptr, this);
    return true;
}

template <typename T>
bool DataArray<T>::TakeTileBuffer(AbstrDataObject& source, const AbstrDataItem* item) {
    // Packed values share words between neighbours, and sequences are built up: neither is written in place. The
    // write lock that follows keeps the taken values only where the heap opens storage for a whole writer without
    // clearing it, which it does for numbers alone: points would be read as zeros.
    if constexpr (traits::is_packed || traits::is_sequence || !std::is_arithmetic_v<T>)
        return false;
    else {
        // Equal dynamic types mean the same T on both sides, which makes the cast below valid.
        if (&source == this || typeid(source) != typeid(*this))
            return false;
        auto& from = static_cast<DataArray&>(source);
        // The source must have exactly one tile, while this array may also have none yet. An item
        // whose values live in the cache keeps its storage there.
        if (GetNrTiles() > 1 || from.GetNrTiles() != 1 || GetArrayUnitServices().IsInCache(item))
            return false;
        // An own tile that has storage or a lock may be in use, so it is not swapped away.
        if (GetNrTiles() == 1 && (HasStorage(Record(0).m_Seq) || Record(0).m_LockCount.Count() != 0))
            return false;
        const record_type& tile = from.Record(0);
        // A locked source tile may have readers or writers that hold addresses into it, and
        // storage outside the heap is not a buffer that can change hands.
        if (tile.m_LockCount.Count() != 0 || tile.IsDeferred() || !tile.m_Seq.IsHeapAllocated())
            return false;
        // A domain of another count or of several tiles, or values that the swap-file rule sends to the cache,
        // have the write lock make or free storage as for any storage that the array held.
        m_Tiles.swap(from.m_Tiles);
        // No element was copied: the source is left with the former tile list of this array, which
        // holds no values.
        return true;
    }
}

template <typename T>
void DataArray<T>::DoCreateMappedFile(bool writable) const {
    if (m_FileName.empty())
        throwItemError("The data has no file name for its tiles");
    // The list is matched to the domain first, so that the loop makes a file for each of its
    // present tiles.
    const tile_id n = const_cast<DataArray*>(this)->SyncTileCount();
    // Decides the names: a tiled domain turns points.dat into points/t0.dat, points/t1.dat and so
    // on, an untiled one keeps points.dat.
    const bool tiled = IsDomainTiled();
    for (tile_id i = 0; i != n; ++i) {
        try {
            m_Tiles.MakeTileMapped(i, detail::TileFileName(m_FileName, i, tiled), writable, this);
        } catch (...) {
            // The tiles mapped before the failing one are let go again, from the last to the
            // first, so that no earlier mapping stays behind.
            for (tile_id j = i; j-- != 0;)
                ResetStorage(Record(j).m_Seq);
            throw;
        }
    }
}

template <typename T>
SizeT DataArray<T>::GetNrTileElements(tile_id t) const {
    return SizeT(GetDataRead(t).size());
}

template <typename T>
std::uint64_t DataArray<T>::GetNrTileBytes(tile_id t) const {
    // A sequence tile counts its index ranges plus the elements they refer to. A packed tile
    // counts whole UInt32 blocks: 40 Bool values of one bit take 2 blocks, or 8 bytes.
    const record_type& r = Record(t);
    if constexpr (traits::is_sequence)
        return std::uint64_t(r.m_Seq.size()) * sizeof(SA_IndexRange) +
               std::uint64_t(r.m_Seq.data_size()) * sizeof(element_type);
    else if constexpr (traits::is_packed)
        return std::uint64_t(write_view::NrBlocks(r.m_Seq.size())) * sizeof(UInt32);
    else
        return std::uint64_t(r.m_Seq.size()) * sizeof(T);
}

template <typename T>
const void* DataArray<T>::data_begin(tile_id t) const {
    if constexpr (traits::is_sequence) {
        // Looked up for its check alone: a wrong tile id is reported as such before the general
        // refusal. A sequence tile has no single run of values to point at.
        Record(t);
        throwIllegalAbstract(__FILE__, __LINE__, this, "data_begin");
    } else if constexpr (traits::is_packed)
        return GetDataRead(t).data_begin();
    else
        return Record(t).m_Seq.begin();
}

template <typename T>
void* DataArray<T>::data_begin(tile_id t) {
    if constexpr (traits::is_sequence) {
        Record(t);
        throwIllegalAbstract(__FILE__, __LINE__, this, "data_begin");
    } else if constexpr (traits::is_packed)
        return GetDataWrite(t).data_begin();
    else
        return Record(t).m_Seq.begin();
}

template <typename T>
SharedStr DataArray<T>::GetTileFileName(tile_id t) const {
    // A tile without storage has nothing that could name a file, so the question is refused and
    // not answered with an empty name.
    const record_type& r = Record(t);
    if constexpr (traits::is_sequence) {
        if (!r.m_Seq.IsAssigned())
            throwIllegalAbstract(__FILE__, __LINE__, this, "GetFileName");
    } else if (!r.m_Seq.has_provider())
        throwIllegalAbstract(__FILE__, __LINE__, this, "GetFileName");
    return SharedStr(r.m_Seq.GetFileName());
}

template <typename T>
void DataArray<T>::OpenTiles(SafeFileWriterArray* writers, bool keepExisting, bool temporary, TileCounts asked) const {
    if (!m_DomainUnit)
        detail::throwUnbound(*this, "domain");
    // The tile list is taken as it stands; tiles that the domain gained since the last
    // SyncTileCount are not opened here.
    std::vector<SizeT> counts(GetNrTiles());
    // With AsStored the domain's counts are not asked; the undefined count is passed for the tiles
    // instead.
    if (asked == TileCounts::AsStored) {
        std::fill(counts.begin(), counts.end(), c_UndefinedCount);
        m_Tiles.OpenTiles(counts, keepExisting, temporary, writers);
        return;
    }
    const ArrayUnitServices& units = GetArrayUnitServices();
    for (tile_id i = 0; i != counts.size(); ++i)
        counts[i] = units.GetTileCount(*m_DomainUnit.get(), i);
    // One tile takes the domain's whole count, as it does in memory (PrepareForWrite), also where it covers part of
    // its range: the arrays of one domain then hold as many elements in the cache as in memory, and an operator
    // that reads an argument of either along a result of the other stays within its data.
    if (counts.size() == 1)
        counts[0] = units.GetCount(*m_DomainUnit.get());
    m_Tiles.OpenTiles(counts, keepExisting, temporary, writers);
}

// A tile whose storage was already let go (its values cleared) has nothing to close or drop.
template <typename T>
void DataArray<T>::CloseTiles() const {
    for (tile_id i = 0; i != GetNrTiles(); ++i)
        if (HasStorage(Record(i).m_Seq))
            Record(i).m_Seq.Close();
}

template <typename T>
void DataArray<T>::DropTiles() const {
    for (tile_id i = 0; i != GetNrTiles(); ++i)
        if (HasStorage(Record(i).m_Seq))
            Record(i).m_Seq.Drop();
}

template <typename T>
void DataArray<T>::LockTileStorage(tile_id t) const {
    m_Tiles.LockTileData(t, this); // a tile without storage has nothing to make addressable
}

template <typename T>
void DataArray<T>::UnlockTileStorage(tile_id t) const {
    m_Tiles.UnLockTileData(t, this);
}

template <typename T>
void DataArray<T>::ReleaseTiles() const {
    // The test sees the value before the decrement, so 3 tiles are released as 2, 1, 0 and an
    // empty list does nothing.
    for (tile_id i = GetNrTiles(); i-- != 0;)
        ReleaseTile(i);
}

template <typename T>
void DataArray<T>::ReleaseTile(tile_id t) const {
    // The step that frees the storage is handed in: here the storage gives up its provider, where
    // DropTile calls Drop on it.
    m_Tiles.ReleaseTile(
        t, [](storage_type& storage) { ResetStorage(storage); }, this);
}

template <typename T>
void DataArray<T>::DropTile(tile_id t) const {
    m_Tiles.ReleaseTile(
        t,
        [](storage_type& storage) {
            // Drop needs assigned storage; a tile that has none is passed over.
            if (HasStorage(storage))
                storage.Drop();
        },
        this);
}

// ---- single elements

template <typename T>
T DataArray<T>::GetIndexedValue(SizeT index) const {
    // The call turns index into the offset within tile t, which the bound check below compares
    // with the size of that tile.
    const tile_id t = GetTileID(index);
    if (t == c_AllTiles) { // only a tiled domain answers that no tile holds the element
        // Packed types have no undefined value, so 0 is the answer for a missing element, as in
        // SetNull.
        if constexpr (traits::is_packed)
            return T(0);
        else
            return UNDEFINED_VALUE<T>();
    }
    // The lock lasts to the end of the method, so the result is copied out of the tile, for
    // strings and polygons as a value of its own, before the tile can be let go.
    auto locked = GetLockedDataRead(t);
    const SizeT size = SizeT(locked.m_View.size());
    if (!(index < size))
        detail::throwIndexOutOfRange(index, size);
    if constexpr (traits::is_string)
        return locked.m_View[index].AsSharedStr();
    else if constexpr (traits::is_polygon)
        return locked.m_View[index].AsSeqVector();
    else if constexpr (traits::is_packed)
        return locked.m_View[index].value();
    else
        return locked.m_View[index];
}

template <typename T>
void DataArray<T>::SetIndexedValue(SizeT index, const T& value) {
    const tile_id t = GetTileID(index);
    // An index that no tile holds is refused, also when the array has a single tile: it must not land in tile 0.
    if (t == c_AllTiles)
        detail::throwTiledData(*this);
    auto locked = GetLockedDataWrite(t);
    const SizeT size = SizeT(locked.m_View.size());
    if (!(index < size))
        detail::throwIndexOutOfRange(index, size);
    locked.m_View[index] = value;
}

// The lambda makes a TileLock for the tile being counted, so that the free function can walk the
// tile storage without knowing the array.
template <typename T>
SizeT DataArray<T>::CountValues(Bool value) const requires std::is_same_v<T, Bool> {
    return kel::CountValues(m_Tiles, value, [this](tile_id t) { return TileLock(this, t); });
}

template <typename T>
AbstrValue* DataArray<T>::CreateAbstrValue() const {
    // The caller owns the value, which is of the kind that GetAbstrValue and SetAbstrValue expect.
    return std::make_unique<ValueWrap<T>>().release();
}

template <typename T>
void DataArray<T>::GetAbstrValue(SizeT index, AbstrValue& value) const {
    // The value must be a ValueWrap of this T, such as CreateAbstrValue makes; the cast does not
    // test it.
    static_cast<ValueWrap<T>&>(value).Set(GetIndexedValue(index));
}

template <typename T>
void DataArray<T>::SetAbstrValue(SizeT index, const AbstrValue& value) {
    SetIndexedValue(index, static_cast<const ValueWrap<T>&>(value).Get());
}

template <typename T>
void DataArray<T>::SetNull(SizeT index) {
    // Setting null in a Bool array writes false, which a later read cannot tell from a real false.
    if constexpr (traits::is_packed)
        SetIndexedValue(index, T(0));
    else
        SetIndexedValue(index, UNDEFINED_VALUE<T>());
}

template <typename T>
void DataArray<T>::FillWithUndefined() {
    // Packed types have no undefined value to fill with, and sequence tiles are passed over too,
    // so for those types the call has no effect.
    if constexpr (!traits::is_packed && !traits::is_sequence && !traits::is_string) {
        for (tile_id t = 0; t != GetNrTiles(); ++t) {
            auto tile = GetLockedDataWrite(t);
            std::fill(tile.m_View.begin(), tile.m_View.end(), UNDEFINED_VALUE<T>());
        }
    }
}

template <typename T>
void DataArray<T>::ClearOutsideTiles() {
    if constexpr (!traits::is_sequence && !traits::is_string) {
        // Only the one tile of a domain whose tile covers part of its range is sized past its own elements.
        if (!m_DomainUnit || GetNrTiles() != 1 || !IsDomainTiled() || !HasStorage(Record(0).m_Seq))
            return;
        // The storage took the count of the whole domain, so it can be longer than the tile's own
        // count. With a storage of 10 and a tile of 6, elements 6 to 9 are cleared.
        const SizeT held = GetArrayUnitServices().GetTileCount(*m_DomainUnit.get(), 0);
        if (!(held < SizeT(Record(0).m_Seq.size())))
            return;
        auto tile = GetLockedDataWrite(0);
        for (SizeT i = held, n = SizeT(tile.m_View.size()); i < n; ++i) {
            if constexpr (traits::is_packed)
                tile.m_View[i] = T(0);
            else
                tile.m_View[i] = UNDEFINED_VALUE<T>();
        }
    }
}

template <typename T>
SharedStr DataArray<T>::PlainText(const T& value) const {
    if constexpr (traits::is_string)
        return value.empty() ? SharedStr() : SharedStr(value.view());
    else
        return AsText(value);
}

template <typename T>
bool DataArray<T>::GetValueAsCharArray(SizeT index, char* buffer, SizeT size) const {
    KEL_PRECONDITION(buffer || !size);
    const SharedStr text = PlainText(GetIndexedValue(index));
    const SizeT length = text.ssize();
    if constexpr (traits::is_point || traits::is_polygon) {
        // Points and polygons are written through a bounded stream, which refuses a text that does not fit.
        MemoOutStreamBuff bounded(buffer, buffer + size);
        bounded.WriteBytes(text.begin(), length);
    } else
        std::memcpy(buffer, text.begin(), std::min(length, size));
    // The closing zero needs one place more than the text. A text of 5 characters fills a buffer
    // of 5 without a terminator and gives false; a buffer of 6 also gets the zero and gives true.
    if (!(length < size))
        return false;
    buffer[length] = 0;
    return true;
}

template <typename T>
SizeT DataArray<T>::GetValueAsCharArraySize(SizeT index) const {
    // The length without the closing zero, so a buffer for GetValueAsCharArray needs one more. The
    // text is made in full to measure it.
    return PlainText(GetIndexedValue(index)).ssize();
}

template <typename T>
SharedStr DataArray<T>::GetValueAsSharedStr(SizeT index) const {
    return PlainText(GetIndexedValue(index));
}

template <typename T>
SharedStr DataArray<T>::GetValueAsDataStr(SizeT index) const {
    const T value = GetIndexedValue(index);
    // Differs from GetValueAsSharedStr in two cases: a Bool is written as a word and a string is
    // quoted.
    if constexpr (std::is_same_v<T, Bool>)
        return SharedStr(value ? "true" : "false");
    else if constexpr (traits::is_string)
        return SingleQuote(value.begin(), value.end());
    else
        return PlainText(value);
}

template <typename T>
void DataArray<T>::WriteValue(FormattedOutStream& out, SizeT index) const {
    const T value = GetIndexedValue(index);
    // The same forms as in GetValueAsDataStr, but a string is quoted straight into the stream.
    if constexpr (std::is_same_v<T, Bool>)
        out << (value ? "true" : "false");
    else if constexpr (traits::is_string)
        SingleQuote(out, value.begin(), value.end());
    else
        out << PlainText(value);
}

// ---- numbers

template <typename T>
template <typename To>
To DataArray<T>::GetNumber(SizeT index) const {
    // A type without numbers raises its error at run time, because the virtual methods that call
    // this exist for every value type.
    if constexpr (!traits::has_numbers)
        ThrowIllegalNumericOperation();
    else if constexpr (traits::is_int_point) {
        // The range is asked again for each element, which makes single reads costlier than
        // GetRun, where one range serves the whole run.
        if (!m_ValuesUnit)
            detail::throwUnbound(*this, "values");
        detail::PointOrdinals<T> ordinals;
        ordinals.range = GetValuesRange<T>(*m_ValuesUnit.get());
        return detail::ElementToNumber<T, To>(GetIndexedValue(index), ordinals);
    } else
        return convert<To>(GetIndexedValue(index));
}

namespace detail {
/// The ordinals of a values range, with the point count formed so that numbers can become points.
template <typename T>
auto WriteOrdinals(const PersistentObject& object, const AbstrUnit* valuesUnit) {
    if constexpr (array_traits<T>::is_int_point) {
        if (!valuesUnit)
            throwUnbound(object, "values");
        // Columns and cardinality are formed once here, so that converting a run of numbers asks
        // nothing more of the unit.
        PointOrdinals<T> ordinals;
        ordinals.range = GetValuesRange<T>(*valuesUnit);
        ordinals.columns = NrColumns(ordinals.range);
        ordinals.cardinality = Cardinality(ordinals.range);
        return ordinals;
    } else
        return NoOrdinals{};
}
template <typename T>
auto ReadOrdinals(const PersistentObject& object, const AbstrUnit* valuesUnit) {
    if constexpr (array_traits<T>::is_int_point) {
        if (!valuesUnit)
            throwUnbound(object, "values");
        // Turning points into numbers uses the range alone. Columns and cardinality stay 0, so
        // PointAt on this result would answer undefined.
        PointOrdinals<T> ordinals;
        ordinals.range = GetValuesRange<T>(*valuesUnit);
        return ordinals;
    } else
        return NoOrdinals{};
}
} // namespace detail

template <typename T>
template <typename From>
void DataArray<T>::SetNumber(SizeT index, From value) {
    // For integer points, a number without a point in the values range is stored as the undefined
    // point and raises no error.
    if constexpr (!traits::has_numbers)
        ThrowIllegalNumericOperation();
    else
        SetIndexedValue(index, detail::NumberToElement<T>(value, detail::WriteOrdinals<T>(*this, GetValuesUnit())));
}

template <typename T>
template <typename From>
SizeT DataArray<T>::FindNumber(From value) const {
    if constexpr (!traits::has_numbers)
        ThrowIllegalNumericOperation();
    else {
        // The number is converted once, so the search compares elements in their own type.
        const T probe = detail::NumberToElement<T>(value, detail::WriteOrdinals<T>(*this, GetValuesUnit()));
        // The answer is a position within one tile and would be ambiguous with several. An array
        // without tiles finds nothing.
        if (GetNrTiles() > 1)
            detail::throwTiledData(*this);
        if (GetNrTiles() == 0)
            return c_NoPosition;
        auto locked = GetLockedDataRead(c_AllTiles);
        // Packed elements have no address of their own, so the search runs on bit iterators, and
        // reaching the end means not found.
        if constexpr (traits::is_packed) {
            auto found = FindBits(locked.m_View.begin(), locked.m_View.end(), probe);
            return found == locked.m_View.end() ? c_NoPosition : SizeT(found - locked.m_View.begin());
        } else
            return FindPos(locked.m_View, probe);
    }
}

template <typename T>
Float64 DataArray<T>::GetValueAsFloat64(SizeT index) const {
    return GetNumber<Float64>(index);
}
template <typename T>
void DataArray<T>::SetValueAsFloat64(SizeT index, Float64 value) {
    SetNumber(index, value);
}
template <typename T>
SizeT DataArray<T>::FindPosOfFloat64(Float64 value) const {
    return FindNumber(value);
}
template <typename T>
Int32 DataArray<T>::GetValueAsInt32(SizeT index) const {
    return GetNumber<Int32>(index);
}
template <typename T>
void DataArray<T>::SetValueAsInt32(SizeT index, Int32 value) {
    SetNumber(index, value);
}
template <typename T>
UInt32 DataArray<T>::GetValueAsUInt32(SizeT index) const {
    return GetNumber<UInt32>(index);
}
template <typename T>
UInt8 DataArray<T>::GetValueAsUInt8(SizeT index) const {
    return GetNumber<UInt8>(index);
}
template <typename T>
void DataArray<T>::SetValueAsUInt32(SizeT index, UInt32 value) {
    SetNumber(index, value);
}
template <typename T>
SizeT DataArray<T>::FindPosOfUInt32(UInt32 value) const {
    return FindNumber(value);
}

template <typename T>
Float64 DataArray<T>::GetSumAsFloat64() const {
    if constexpr (!traits::has_sum)
        ThrowIllegalNumericOperation();
    else {
        if (GetNrTiles() > 1)
            detail::throwTiledData(*this);
        if (GetNrTiles() == 0)
            return 0.0;
        auto locked = GetLockedDataRead(c_AllTiles);
        Float64 sum = 0.0;
        if constexpr (traits::is_packed) {
            // Sums by counting: UInt2 values 3, 1, 3 give 1 * 1 + 2 * 0 + 3 * 2 = 7. The value 0
            // adds nothing and is left out, so a two-bit type takes three passes.
            for (UInt32 v = 1; v <= T::mask; ++v)
                sum += Float64(v) * CountBits(locked.m_View.begin(), locked.m_View.end(), T(UInt8(v)));
        } else {
            // Undefined elements add 0, so an array without a defined element sums to 0 and not to
            // undefined.
            for (const T& v : locked.m_View)
                sum += IsDefined(v) ? Float64(v) : 0.0;
        }
        return sum;
    }
}

template <typename T>
SizeT DataArray<T>::GetNrUndefinedValues() const {
    SizeT total = 0;
    // Packed types skip the loop and answer 0, as each of their bit patterns is a value.
    if constexpr (!traits::is_packed) {
        for (tile_id t = 0; t != GetNrTiles(); ++t) {
            auto locked = GetLockedDataRead(t);
            if constexpr (traits::is_sequence) {
                for (auto element : locked.m_View)
                    total += !element.IsDefined();
            } else {
                for (const T& v : locked.m_View)
                    total += !IsDefined(v);
            }
        }
    }
    return total;
}

// ---- runs of one tile

template <typename T>
template <typename To>
SizeT DataArray<T>::GetRun(SizeT first, SizeT count, To* out, tile_id t, const char* operation,
                           bool kelCategory) const {
    if constexpr (!traits::has_numbers)
        ThrowIllegalNumericOperation();
    else {
        // Formed before the loop, so that a run asks the values unit for its range once. The tile
        // is not locked here: the caller holds the lock, as CountFailedIntegrityElements does.
        const auto ordinals = detail::ReadOrdinals<T>(*this, GetValuesUnit());
        const read_view view = GetDataRead(t);
        const SizeT n = SizeT(view.size());
        // A start equal to the size is allowed and gives 0 elements; a start past it is an error.
        if (first > n)
            detail::throwGetRunOutOfRange(operation, kelCategory);
        // The run is cut at the end of the tile: 100 elements asked from 950 in a tile of 1000
        // give 50. The caller goes on from the returned number, whereas SetRun and FillRun refuse
        // a run that does not fit.
        const SizeT m = std::min(count, n - first);
        // The cast to T turns the reference that a packed view gives into a plain value.
        for (SizeT i = 0; i != m; ++i)
            out[i] = detail::ElementToNumber<T, To>(T(view[first + i]), ordinals);
        return m;
    }
}

namespace detail {
inline void CheckRun(SizeT first, SizeT count, SizeT size) {
    // Added in 64 bits, so that a large first and count cannot wrap round to a small sum. In a
    // tile of 10, first 4 and count 8 end at 12 and are refused with index 10, the first one
    // outside; a first of 15 is named itself.
    if (std::uint64_t(first) + count > size)
        throwIndexOutOfRange(std::max(first, size), size);
}
} // namespace detail

template <typename T>
template <typename From>
void DataArray<T>::SetRun(SizeT first, SizeT count, const From* values, tile_id t) {
    if constexpr (!traits::has_numbers)
        ThrowIllegalNumericOperation();
    else {
        const auto ordinals = detail::WriteOrdinals<T>(*this, GetValuesUnit());
        const write_view view = GetDataWrite(t);
        // The run is checked as a whole before the first write, so a refused run leaves the tile
        // as it was.
        detail::CheckRun(first, count, SizeT(view.size()));
        for (SizeT i = 0; i != count; ++i)
            view[first + i] = detail::NumberToElement<T>(values[i], ordinals);
    }
}

template <typename T>
template <typename From>
void DataArray<T>::FillRun(SizeT first, SizeT count, From value, tile_id t) {
    if constexpr (!traits::has_numbers)
        ThrowIllegalNumericOperation();
    else {
        // The value is converted once and the element repeated, with the same result as SetRun on
        // equal numbers.
        const T element = detail::NumberToElement<T>(value, detail::WriteOrdinals<T>(*this, GetValuesUnit()));
        const write_view view = GetDataWrite(t);
        detail::CheckRun(first, count, SizeT(view.size()));
        // Packed elements share words with their neighbours, so they are filled through bit
        // iterators.
        if constexpr (traits::is_packed)
            FillBits(view.begin() + first, view.begin() + first + count, element);
        else
            std::fill_n(view.begin() + first, count, element);
    }
}

template <typename T>
SizeT DataArray<T>::GetValuesAsFloat64Array(SizeT first, SizeT count, Float64* out, tile_id t) const {
    // The flag picks the error for a bad start: true leads to throwKelErrD, false, as in the Int32
    // and UInt8 forms, to throwErrorD.
    return GetRun(first, count, out, t, "DataArrayBase::GetValuesAsFloat64Array: index out of range", true);
}
template <typename T>
SizeT DataArray<T>::GetValuesAsUInt32Array(SizeT first, SizeT count, UInt32* out, tile_id t) const {
    return GetRun(first, count, out, t, "DataArrayBase::GetValuesAsUInt32Array: index out of range", true);
}
template <typename T>
SizeT DataArray<T>::GetValuesAsInt32Array(SizeT first, SizeT count, Int32* out, tile_id t) const {
    return GetRun(first, count, out, t, "GetValuesAsInt32Array: index out of range", false);
}
template <typename T>
SizeT DataArray<T>::GetValuesAsUInt8Array(SizeT first, SizeT count, UInt8* out, tile_id t) const {
    return GetRun(first, count, out, t, "GetValuesAsUInt8Array: index out of range", false);
}
template <typename T>
void DataArray<T>::SetValuesAsFloat64Array(SizeT first, SizeT count, const Float64* values, tile_id t) {
    SetRun(first, count, values, t);
}
template <typename T>
void DataArray<T>::SetValuesAsUInt32Array(SizeT first, SizeT count, const UInt32* values, tile_id t) {
    SetRun(first, count, values, t);
}
template <typename T>
void DataArray<T>::SetValuesAsInt32Array(SizeT first, SizeT count, const Int32* values, tile_id t) {
    SetRun(first, count, values, t);
}
template <typename T>
void DataArray<T>::SetValuesAsUInt8Array(SizeT first, SizeT count, const UInt8* values, tile_id t) {
    SetRun(first, count, values, t);
}
template <typename T>
void DataArray<T>::FillWithFloat64Values(SizeT first, SizeT count, Float64 value, tile_id t) {
    FillRun(first, count, value, t);
}
template <typename T>
void DataArray<T>::FillWithUInt32Values(SizeT first, SizeT count, UInt32 value, tile_id t) {
    FillRun(first, count, value, t);
}
template <typename T>
void DataArray<T>::FillWithInt32Values(SizeT first, SizeT count, Int32 value, tile_id t) {
    FillRun(first, count, value, t);
}
template <typename T>
void DataArray<T>::FillWithUInt8Values(SizeT first, SizeT count, UInt8 value, tile_id t) {
    FillRun(first, count, value, t);
}

// ---- geometry

template <typename T>
DRect DataArray<T>::GetActualRangeAsDRect(bool checkUndefined) const {
    if constexpr (!traits::has_extents)
        ThrowIllegalGeometricOperation();
    else {
        // One rectangle gathers the points of the tiles in their own coordinate type; the
        // conversion to doubles comes once, at the end.
        detail::PointBounds<values_type> total;
        for (tile_id t = 0; t != GetNrTiles(); ++t) {
            auto locked = GetLockedDataRead(t);
            if constexpr (traits::is_polygon) {
                for (auto element : locked.m_View)
                    for (const values_type& p : element)
                        total.Add(p);
            } else {
                for (const T& p : locked.m_View)
                    if (!checkUndefined || IsDefined(p))
                        total.Add(p);
            }
        }
        return total.AsDRect();
    }
}

template <typename T>
DRect DataArray<T>::GetExtentsAsDRect(SizeT index) const {
    if constexpr (!traits::has_extents)
        ThrowIllegalGeometricOperation();
    else {
        const tile_id t = GetTileID(index);
        if (t == c_AllTiles) {
            // An index that no tile holds is an error with several tiles, and gives a default
            // rectangle with one tile or none.
            if (GetNrTiles() > 1)
                detail::throwTiledData(*this);
            return DRect(); // no tile holds the element
        }
        auto locked = GetLockedDataRead(t);
        const SizeT size = SizeT(locked.m_View.size());
        if (!(index < size))
            detail::throwIndexOutOfRange(index, size);
        detail::PointBounds<values_type> bounds;
        if constexpr (traits::is_polygon) {
            for (const values_type& p : locked.m_View[index])
                bounds.Add(p);
            return bounds.AsDRect();
        } else {
            const T p = locked.m_View[index];
            // A NaN cannot bound a rectangle, so such a point gives the default one. Integer
            // coordinates cannot be NaN and skip the test.
            if constexpr (std::is_floating_point_v<typename T::field_type>)
                if (std::isnan(p.first) || std::isnan(p.second))
                    return DRect();
            const DPoint d = detail::ToDPoint(p);
            return DRect(d, d);
        }
    }
}

template <typename T>
DPoint DataArray<T>::GetValueAsDPoint(SizeT index) const {
    if constexpr (!traits::is_point)
        ThrowIllegalGeometricOperation();
    else
        return detail::ToDPoint(GetIndexedValue(index));
}

template <typename T>
void DataArray<T>::SetValueAsDPoint(SizeT index, const DPoint& value) {
    if constexpr (!traits::is_point)
        ThrowIllegalGeometricOperation();
    else
        SetIndexedValue(index, convert<T>(value));
}

// ---- streaming

template <typename T>
void DataArray<T>::WriteTileData(BinaryOutStream& out, tile_id t) const {
    const record_type& r = Record(t);
    if constexpr (traits::is_sequence)
        r.m_Seq.StreamOut(out); // writes the compact form and leaves the tile as it is
    else {
        const read_view view = ReadView(r);
        const void* first = nullptr;
        if constexpr (traits::is_packed)
            first = view.data_begin();
        else
            first = view.data();
        // Only a tile without storage is written as the undefined count; a tile of no elements has storage
        // without a first element and is written as the count 0.
        if (!first && (view.size() != 0 || !HasStorage(r.m_Seq))) {
            out.Write<UInt32>(c_UndefinedCount);
            return;
        }
        // The count is in elements, while packed data follows in whole blocks: 10 UInt4 values
        // write the count 10 and then two UInt32 words. ReadTileData relies on this order.
        out.Write<UInt32>(SizeT(view.size()));
        if constexpr (traits::is_packed)
            WriteRaw(out, std::span<const UInt32>(view.data_begin(), view.nr_blocks()));
        else
            WriteRaw(out, view);
    }
}

template <typename T>
void DataArray<T>::ReadTileData(BinaryInpStream& in, tile_id t, bool keepUnset) {
    record_type& r = Record(t);
    if constexpr (traits::is_sequence) {
        // Read aside first: the stored number of elements must be the tile's, and a damaged block must not
        // leave a half-read tile behind.
        storage_type read(SizeT(0));
        read.StreamIn(in);
        if (read.size() != r.m_Seq.size())
            detail::throwReadSequence(read.size(), r.m_Seq.size(), in.Buffer().FileName());
        // Heap storage can be exchanged for the one just read. Other storage stays where it is and
        // takes the elements by copy, so that the tile remains bound to its file.
        if (!r.m_Seq.IsAssigned() || r.m_Seq.IsHeapAllocated())
            r.m_Seq.swap(read);
        else
            r.m_Seq.assign(read, 0);
    } else {
        const SizeT stored = in.Read<UInt32>();
        // The mark of a tile that was written without storage. With keepUnset the tile stays as it
        // is; otherwise the mark goes on to the size test as if it were a count.
        if (stored == c_UndefinedCount && keepUnset)
            return;
        const write_view view = WriteView(r);
        // The tile must have its size before the read: the data goes straight into it, and nothing
        // here resizes it.
        if (stored != view.size())
            detail::throwReadSequence(stored, SizeT(view.size()), in.Buffer().FileName());
        if constexpr (traits::is_packed)
            ReadRaw(in, std::span<UInt32>(view.data_begin(), view.nr_blocks()));
        else
            ReadRaw(in, view);
    }
}

// ---- preparing for a write

template <typename T>
void DataArray<T>::PrepareTileForWrite(const TileWriteTarget& target, bool keep, SizeT count, tile_id t) {
    // The keep flag asks that old values survive a change of size, which the removal and the split
    // in PrepareForWrite depend on.
    m_Tiles.OpenTile(t, keep, count, target.inCache, target.persistent, target.writers, this);
}

template <typename T>
void DataArray<T>::RemoveRun(record_type& r, SizeT position, SizeT count) {
    detail::StorageLock guard(r.m_Seq);
    // Erasing 3 elements at position 2 of 10 leaves 7, with old element 5 now at 2.
    // CheckDomainChange has made sure that the run lies within the old elements.
    r.m_Seq.erase(r.m_Seq.begin() + position, r.m_Seq.begin() + position + count);
}

template <typename T>
void DataArray<T>::SplitRun(record_type& r, SizeT position, SizeT shift, SizeT count) {
    detail::StorageLock guard(r.m_Seq);
    // The s elements from p on become two each; m is the number of old elements. The callers have
    // already given the tile its new size, count, so there is room behind the old elements.
    const SizeT p = position, s = shift, m = count - shift;
    // True when the run ends at the last old element, so that no neighbour follows it.
    const bool atEnd = p + s == m;
    if constexpr (traits::is_sequence) {
        auto first = r.m_Seq.begin();
        // The tail moves first, because the run is about to spread into its place, and it moves
        // from its end, because its old and new places can overlap.
        range_move_backward(first + (p + s), first + m, first + count);
        // Goes from the last element of the run to the first: the targets p + 2j and p + 2j + 1 do
        // not lie below the source p + j, so elements still to be read are not overwritten.
        for (SizeT j = s; j-- != 0;) {
            // For j = 0 the other target is the source itself, which needs no assignment.
            first[p + 2 * j + 1] = first[p + j];
            if (j != 0)
                first[p + 2 * j] = first[p + j];
        }
    } else if constexpr (traits::is_packed) {
        const write_view view = WriteView(r);
        CopyBitsBackward(view.begin() + (p + s), view.begin() + m, view.begin() + count);
        for (SizeT j = s; j-- != 0;) {
            // Read out before the writes, since for j = 0 the source is also one of the targets.
            const element_type v = view[p + j];
            view[p + 2 * j + 1] = v;
            view[p + 2 * j] = v;
        }
    } else {
        T* v = r.m_Seq.begin();
        range_move_backward(v + (p + s), v + m, v + count);
        // With the run at the end, v[p + 2s] would be index count, one past the tile. A default
        // value takes its place and does not reach the result, as the loop then repeats left.
        T right = atEnd ? T() : v[p + 2 * s]; // the first old element after the run, now moved
        // The new element is the mean of its neighbours: 10, 20, 30, 40 split at position 1 over 2
        // elements become 10, 20, 25, 30, 35, 40. Without the 40 the last one is repeated: 10, 20,
        // 25, 30, 30.
        for (SizeT j = s; j-- != 0;) {
            const T left = v[p + j];
            // Types outside Numbers, such as points, are doubled and not averaged.
            if constexpr (IsInList<T>(Numbers{}))
                v[p + 2 * j + 1] = atEnd && j == s - 1 ? left : detail::SplitMean(left, right);
            else
                v[p + 2 * j + 1] = left;
            v[p + 2 * j] = left;
            // The old value, not a mean just written, is the right-hand neighbour in the next step
            // down.
            right = left;
        }
    }
}

template <typename T>
void DataArray<T>::CarryOver(record_type& from, tile_id t) {
    // The new tile is locked through the array. The old storage no longer belongs to its tile
    // list, so it is locked by itself.
    auto target = GetLockedDataWrite(t);
    detail::StorageLock guard(from.m_Seq);
    const read_view source = ReadView(from);
    // The shorter side decides: with 8 old and 10 new elements, 8 are copied and the last 2 keep
    // what opening the tile gave them.
    const SizeT n = SizeT(std::min<std::size_t>(source.size(), target.m_View.size()));
    if constexpr (traits::is_sequence) {
        for (SizeT i = 0; i != n; ++i)
            target.m_View[i] = source[i];
    } else if constexpr (traits::is_packed)
        CopyBits(source.begin(), source.begin() + n, target.m_View.begin());
    else
        std::copy_n(source.begin(), n, target.m_View.begin());
}

template <typename T>
void DataArray<T>::MoveIntoCache(const AbstrDataItem* item, bool keepValues, const DomainChangeInfo* change,
                                 SizeT runLength, SizeT count) {
    // With keep the values go along into the files of the cache, and the domain change follows there.
    std::unique_ptr<tiles_type> old;
    // The old list is moved aside as a whole, so that its storage stays readable while
    // CreateInCache makes the new tiles. Without keepValues nothing is copied, and the domain
    // change has nothing to act on.
    if (keepValues) {
        old = std::make_unique<tiles_type>();
        old->swap(m_Tiles);
    }
    try {
        GetArrayUnitServices().CreateInCache(item);
    } catch (...) {
        // A failure puts the old tile list back, so that the item does not lose its values.
        if (old)
            m_Tiles.swap(*old);
        throw;
    }
    const tile_id carried = old ? std::min(old->NrTiles(), GetNrTiles()) : 0;
    for (tile_id t = 0; t != carried; ++t) {
        if (!HasStorage(old->Slot(t).m_Seq))
            continue; // a tile that never held values has none to carry over, nor to shift
        // A removal shortens the old storage before the copy, while a split needs the longer new
        // tile and follows it. From 10 to 7 elements, 7 are copied; from 8 to 10, 8 are copied and
        // then spread over 10.
        if (change && change->shift < 0)
            RemoveRun(old->Slot(t), change->position, runLength); // in the old storage, before it is copied
        CarryOver(old->Slot(t), t);
        if (change && change->shift > 0)
            SplitRun(Record(t), change->position, runLength, count);
    }
}

template <typename T>
void DataArray<T>::PrepareForWrite(const AbstrDataItem* item, bool keepValues, const DomainChangeInfo* info,
                                   const DomainShape* known) {
    if (!m_DomainUnit)
        detail::throwUnbound(*this, "domain");
    const ArrayUnitServices& units = GetArrayUnitServices();
    const AbstrUnit& domain = *m_DomainUnit.get();
    SizeT count;
    tile_id n;
    // A shape that the caller knows saves the questions to the domain. With a domain change it is
    // passed over, as newCount then decides.
    if (known && !info) {
        count = known->count;
        n = known->nrTiles;
    } else {
        // Working out the domain may calculate other data; their writers made no declaration of a whole write.
        const WholeWriteScope domainWork(false);
        if (info) {
            count = info->newCount;
            units.PrepareDataUsage(domain);
            n = units.GetNrTiles(domain);
        } else {
            // The count and the tiles of the domain in one question: the range is prepared once.
            const DomainShape shape = units.GetDomainShape(domain);
            count = shape.count;
            n = shape.nrTiles;
        }
    }
    // Refused before the tile list or a tile is changed.
    if (count == c_UndefinedCount)
        detail::throwOnNamedItem(*this, "Cannot derive cardinality for domain");
    // Tiled means several tiles here. A domain with one partial tile counts as untiled, and that
    // tile takes the whole count.
    const bool tiled = n > 1;
    // A shift of 0 moves nothing and is dropped as a change, though its newCount has already been
    // taken.
    const DomainChangeInfo* change = info && info->shift != 0 ? info : nullptr;
    // Checked before SyncTileCount, so that a refused change leaves the old values in place. The
    // result is the length of the run without its sign.
    const SizeT runLength = change ? detail::CheckDomainChange(*this, *change, count, tiled) : 0;
    m_Tiles.SyncTileCount(n);
    // Where the tiles go is asked once for all of them: they all go alike.
    const bool inCache = units.IsInCache(item);
    // Values on the heap may have to move to the cache at this write, for example when the new
    // count reaches the swap-file threshold. That path opens the tiles itself.
    if (!inCache && units.MustCreateInCache(item, count, value_traits<values_type>::byte_size, tiled))
        return MoveIntoCache(item, keepValues, change, runLength, count);
    // Outside the cache persistent is false and the writers are null, which is the heap target.
    const TileWriteTarget target{inCache, inCache && units.IsPersistent(item),
                                 inCache ? units.GetCacheWriters() : nullptr};
    // Most writes are of one tile whose domain keeps its elements: the tile takes the whole count.
    if (!change && n == 1)
        return PrepareTileForWrite(target, keepValues, count, 0);
    // A domain change gets here with one tile at most, since CheckDomainChange refuses a tiled
    // domain. Without tiles nothing is done.
    for (tile_id t = n; t-- != 0;) {
        if (change && change->shift < 0) {
            // A removal needs the old size first. To take 3 elements at position 2 out of 10, the
            // tile is opened with 7 + 3 = 10, the run is erased, and the tile is opened again with
            // 7.
            PrepareTileForWrite(target, keepValues, count + runLength, t);
            RemoveRun(Record(t), change->position, runLength);
        }
        const SizeT tileCount = tiled ? units.GetTileCount(domain, t) : count;
        // For a split this gives the tile its larger size, which makes room for SplitRun.
        PrepareTileForWrite(target, keepValues, tileCount, t);
        if (change && change->shift > 0)
            SplitRun(Record(t), change->position, runLength, count);
    }
}

// ---- checks

template <typename T>
DataCheckMode DataArray<T>::DetermineCheckMode(tile_id t, DataCheckMode known) const {
    // The view takes no lock of its own, so the caller has to hold one on tile t.
    const read_view view = GetDataRead(t);
    if constexpr (traits::is_packed)
        return DCM_None;
    else if constexpr (traits::is_string) {
        // The answer is already settled, so the strings need not be read.
        if (known & DCM_CheckDefined)
            return DCM_CheckDefined;
        bool undefined = false;
        for (auto element : view)
            undefined |= !element.IsDefined();
        return undefined ? DCM_CheckDefined : DCM_None;
    } else {
        if (!m_ValuesUnit)
            detail::throwUnbound(*this, "values");
        const Range<values_type> range = GetValuesRange<values_type>(*m_ValuesUnit.get());
        // A range that does not include its own lower bound holds nothing; the range check is then
        // asked for without looking at an element.
        const bool empty = !IsIncluding(range, range.first);
        // A range from the smallest to the largest value of the type excludes no defined value, so
        // the range test can be left out.
        const bool whole = range.first == MIN_VALUE<values_type>() && range.second == MAX_VALUE<values_type>();
        // A bit in known passes into the result and is not tested again. With known as
        // DCM_CheckRange and one undefined number in the tile, testRange is false, testDefined is
        // true and the result has both bits.
        const bool testRange = !empty && !whole && !(known & DCM_CheckRange);
        const bool testDefined = !(known & DCM_CheckDefined);
        // One pass over the elements, without a branch per element: an undefined element counts as undefined
        // and never as out of range.
        bool undefined = false, outside = false;
        if constexpr (traits::is_polygon) {
            for (auto element : view) {
                undefined |= !element.IsDefined();
                if (testRange)
                    for (const values_type& p : element)
                        outside |= !IsIncluding(range, p);
            }
        } else if (testRange) {
            for (const T& v : view) {
                const bool defined = IsDefined(v);
                undefined |= !defined;
                outside |= defined & !IsIncluding(range, v);
            }
        } else if (testDefined)
            undefined = !HasNoUndefined(std::span<const T>(view));
        std::uint32_t mode = 0;
        if ((known & DCM_CheckDefined) || undefined)
            mode |= DCM_CheckDefined;
        if ((known & DCM_CheckRange) || empty || outside)
            mode |= DCM_CheckRange;
        return DataCheckMode(mode);
    }
}

template <typename T>
void DataArray<T>::RefineCheckMode(DataCheckMode& mode) const {
    if constexpr (!traits::is_packed && !traits::is_string) {
        // Narrows the double check where one test will do; a mode with a single check or none has
        // nothing to narrow.
        if (mode != DCM_CheckBoth)
            return;
        if (!m_ValuesUnit)
            detail::throwUnbound(*this, "values");
        const Range<values_type> range = GetValuesRange<values_type>(*m_ValuesUnit.get());
        // When the undefined value lies outside the values range, the range check catches
        // undefined elements as well.
        if (!IsIncluding(range, UNDEFINED_VALUE<values_type>()))
            mode = DCM_CheckRange;
    }
}

// ---- dump

template <typename T>
void DataArray<T>::XML_DumpObjData(OutStreamBase* out, const AbstrDataItem* item) const {
    KEL_PRECONDITION(out);
    if (GetNrTiles() > 1)
        detail::throwTiledData(*this);
    if (GetNrTiles() == 0)
        return;
    bool palette = false;
    // The dialog type matters for UInt32 alone, so other types do not ask for it.
    if constexpr (std::is_same_v<T, UInt32>) {
        static const TokenID s_Palette("Palette");
        palette = GetArrayUnitServices().GetDialogType(item) == s_Palette;
    }
    auto locked = GetLockedDataRead(0);
    const bool exact = !out->Buffer().FileName().empty();
    // A block numbers the elements of the domain's range. The one tile of a unit may cover only part of it: the
    // elements outside the tile have no value and are written as null, so that the block gives each value back to
    // its own element.
    const ArrayUnitServices& units = GetArrayUnitServices();
    const bool partial = IsDomainTiled();
    const SizeT held = SizeT(locked.m_View.size());
    std::string text;
    // Here e counts elements of the domain and i those of the tile. If the domain has 10 elements
    // and the tile holds 3 to 7, e = 3 gives i = 0, and 0, 1, 2, 8 and 9 are written as null.
    for (SizeT e = 0, n = partial ? units.GetCount(*m_DomainUnit.get()) : held; e != n; ++e) {
        if (e != 0)
            out->WriteValue(",");
        // A copy, because GetTileID replaces its argument by the offset within the tile.
        SizeT i = e;
        // The second test keeps i inside the locked view. When the domain is not tiled, i stays
        // equal to e and the unit is not asked.
        if (partial && (units.GetTileID(*m_DomainUnit.get(), i) == c_AllTiles || i >= held)) {
            out->WriteValue("null");
            continue;
        }
        text.clear();
        if constexpr (traits::is_sequence) {
            const auto element = locked.m_View[i];
            // An undefined sequence is written as null, which keeps it apart from a polygon
            // without points, written as {0:}.
            if (!element.IsDefined())
                text = "null";
            else if constexpr (traits::is_string)
                text = AsDataStr(element).view();
            else {
                // The number of points comes first: a polygon of two points is written as {2: {1,
                // 2} {3, 4}}.
                text += '{';
                WriteText(text, element.size());
                text += ':';
                for (const values_type& p : element) {
                    text += ' ';
                    detail::AppendDumpPoint(text, p, exact);
                }
                text += '}';
            }
        } else {
            const T v = locked.m_View[i];
            // The chain differs per type; where both typed branches are discarded they look alike.
            if (!IsDefined(v))
                text = "null";
            else if constexpr (traits::is_point)
                detail::AppendDumpPoint(text, v, exact); // NOLINT(bugprone-branch-clone)
            else if constexpr (std::is_same_v<T, UInt32>) {
                // A colour holds 24 bits; a larger value is written as its number, which loads as itself.
                if (palette && v <= 0xFFFFFFu)
                    text = AsRgbStr(v).view();
                else
                    WriteText(text, v);
            } else
                detail::AppendDumpNumber(text, v, exact);
        }
        out->WriteValue(text.c_str());
    }
}

} // namespace kel
