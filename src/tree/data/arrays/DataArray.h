// DataArray<T>: the values of one data item of value type T, tile by tile. One class serves all 22 value types; the
// traits below say which tile shape a type has (plain elements, packed bits or a sequence array) and which groups
// of the data-object interface it answers. Typed code reaches whole tiles through the views GetDataRead and
// GetDataWrite, which are plain addresses: no virtual call, lock or allocation per element.
#pragma once

#include "core/values/ElementRules.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/arrays/DataItemClassStandIn.h"
#include "tree/sequences/TileStorage.h"

#include <memory>
#include <span>

namespace kel {

/// What the data-object interface answers for a value type; the rest raises the defaults' errors.
template <typename T>
struct array_traits {
    static constexpr bool is_packed = IsInList<T>(Bits{});
    static constexpr bool is_sequence = tile_traits<T>::is_sequence;
    static constexpr bool is_string = std::is_same_v<T, SharedStr>;
    static constexpr bool is_polygon = IsInList<T>(Polygons{});
    static constexpr bool is_point = IsInList<T>(Points{});
    static constexpr bool is_int_point = IsInList<T>(IntegerPoints{});
    static constexpr bool is_scalar = IsInList<T>(Numbers{}) || is_packed;
    /// Single values and runs as numbers: the scalars directly, integer points as ordinals of their range.
    static constexpr bool has_numbers = is_scalar || is_int_point;
    static constexpr bool has_sum = is_scalar;
    static constexpr bool has_extents = is_point || is_polygon;
    /// The type of the values unit: the point type for point sequences.
    using values_type = std::conditional_t<is_polygon, typename tile_traits<T>::elem_t, T>;
};

namespace detail {
// The errors of the data arrays, kept out of the templates.
/// Raises the text on the object, or on the item being calculated when the object is nameless values.
[[noreturn]] void throwOnNamedItem(const PersistentObject& object, const char* text);
[[noreturn]] void throwTiledData(const PersistentObject& object);
[[noreturn]] void throwNoSuchTile(const PersistentObject& object, tile_id t, tile_id nrTiles);
[[noreturn]] void throwIndexOutOfRange(SizeT index, SizeT size);
[[noreturn]] void throwGetRunOutOfRange(const char* operation, bool kelCategory);
/// The stored number of elements is not the tile's; names the file that the stream reads, where it has one.
[[noreturn]] void throwReadSequence(SizeT stored, SizeT size, WeakStr fileName);
[[noreturn]] void throwMappedStorageMissing(const PersistentObject& object);
/// The name of the file of tile t: for a tiled domain the name without its extension, "/t", t in lower-case
/// hexadecimal, "." and the extension, so that a name without extension gives "<name>/t0.".
SharedStr TileFileName(WeakStr fileName, tile_id t, bool tiled);
/// The text of a Float64 in a saved dump: the display text when it reads back to the same value, else the
/// shortest text that does, with a point or an exponent.
std::string ExactFloatText(Float64 value);
std::string ExactFloatText(Float32 value);
} // namespace detail

template <typename T>
class DataArray final : public AbstrDataObject {
public:
    using value_type = T;
    using traits = array_traits<T>;
    using tiles_type = TileStorage<T>;
    using element_type = typename tiles_type::elem_t;
    using storage_type = typename tiles_type::storage_t;
    using read_view = typename tiles_type::read_view;
    using write_view = typename tiles_type::write_view;
    using values_type = typename traits::values_type;
    using record_type = typename tiles_type::slot_t;
    using locked_read = locked_seq<read_view, TileLock>;
    using locked_write = locked_seq<write_view, TileLock>;

    DataArray() = default;
    ~DataArray() override;

    static const DataItemClass* GetStaticClass();
    const Class* GetDynamicClass() const override;
    static PersistentObject* Create();
    /// The same default array, made in storage of sizeof(DataArray) bytes that the caller owns.
    static AbstrDataObject* PlaceAt(void* where);

    /// The values unit; a unit of the point type for point sequences.
    const AbstrUnit* GetValuesUnit() const { return m_ValuesUnit.get(); }
    tile_id GetNrTiles() const { return m_Tiles.NrTiles(); }
    /// Makes the tile list match the domain's tiles and answers their number; a list of another size is replaced
    /// by empty records, which loses the old values.
    tile_id SyncTileCount();
    /// Gives a fresh array over a domain of one tile, of `count` elements, heap storage for every element, as a
    /// write lock for a calculated result does, but without the lock and without asking the domain: for values
    /// that are written at once, before anyone else holds the item, by a caller that knows the domain's shape (a
    /// constant's Void domain has one element). The elements are then written through GetDataWrite(0). False,
    /// with nothing done, when the values belong in the calculation cache; the write lock puts them there.
    bool PrepareFreshHeapTile(const AbstrDataItem* item, SizeT count);

    // Typed views of one tile. The unlocked views rely on a tile lock that the caller holds.
    read_view GetDataRead(tile_id t = c_AllTiles) const { return m_Tiles.GetDataRead(t, this); }
    write_view GetDataWrite(tile_id t = c_AllTiles) { return m_Tiles.GetDataWrite(t, this); }
    locked_read GetLockedDataRead(tile_id t = c_AllTiles) const {
        return MakeLockedSeq<TileLock>(this, t, [&]() -> read_view { return GetDataRead(t); });
    }
    locked_write GetLockedDataWrite(tile_id t = c_AllTiles) {
        return MakeLockedSeq<TileLock>(this, t, [&]() -> write_view { return GetDataWrite(t); });
    }

    // Single elements, by index over the whole domain.
    T GetIndexedValue(SizeT index) const;
    void SetIndexedValue(SizeT index, const T& value);
    /// The number of elements equal to value, over all tiles; for Bool arrays.
    SizeT CountValues(Bool value) const requires std::is_same_v<T, Bool>;

    // The data-object interface.
    void InitDataObj(const AbstrDataItem* item, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit) override;
    void ReleaseUnits(const AbstrDataItem* item) override;
    void DoCreateMappedFile(bool writable) const override;

    SizeT GetNrTileElements(tile_id t) const override;
    std::uint64_t GetNrTileBytes(tile_id t) const override;
    AbstrValue* CreateAbstrValue() const override;
    const void* data_begin(tile_id t) const override;
    void* data_begin(tile_id t) override;
    SharedStr GetTileFileName(tile_id t) const override;
    void OpenTiles(SafeFileWriterArray* writers, bool keepExisting, bool temporary,
                   TileCounts counts = TileCounts::OfDomain) const override;
    void CloseTiles() const override;
    void DropTiles() const override;

    void GetAbstrValue(SizeT index, AbstrValue& value) const override;
    void SetAbstrValue(SizeT index, const AbstrValue& value) override;
    void SetNull(SizeT index) override;
    void FillWithUndefined() override;
    void ClearOutsideTiles() override;
    bool GetValueAsCharArray(SizeT index, char* buffer, SizeT size) const override;
    SizeT GetValueAsCharArraySize(SizeT index) const override;
    SharedStr GetValueAsSharedStr(SizeT index) const override;
    SharedStr GetValueAsDataStr(SizeT index) const override;
    void WriteValue(FormattedOutStream& out, SizeT index) const override;

    Float64 GetValueAsFloat64(SizeT index) const override;
    void SetValueAsFloat64(SizeT index, Float64 value) override;
    SizeT FindPosOfFloat64(Float64 value) const override;
    Int32 GetValueAsInt32(SizeT index) const override;
    void SetValueAsInt32(SizeT index, Int32 value) override;
    UInt32 GetValueAsUInt32(SizeT index) const override;
    UInt8 GetValueAsUInt8(SizeT index) const override;
    void SetValueAsUInt32(SizeT index, UInt32 value) override;
    SizeT FindPosOfUInt32(UInt32 value) const override;
    Float64 GetSumAsFloat64() const override;
    SizeT GetNrUndefinedValues() const override;

    SizeT GetValuesAsFloat64Array(SizeT first, SizeT count, Float64* out, tile_id t) const override;
    SizeT GetValuesAsUInt32Array(SizeT first, SizeT count, UInt32* out, tile_id t) const override;
    SizeT GetValuesAsInt32Array(SizeT first, SizeT count, Int32* out, tile_id t) const override;
    SizeT GetValuesAsUInt8Array(SizeT first, SizeT count, UInt8* out, tile_id t) const override;
    void SetValuesAsFloat64Array(SizeT first, SizeT count, const Float64* values, tile_id t) override;
    void SetValuesAsUInt32Array(SizeT first, SizeT count, const UInt32* values, tile_id t) override;
    void SetValuesAsInt32Array(SizeT first, SizeT count, const Int32* values, tile_id t) override;
    void SetValuesAsUInt8Array(SizeT first, SizeT count, const UInt8* values, tile_id t) override;
    void FillWithFloat64Values(SizeT first, SizeT count, Float64 value, tile_id t) override;
    void FillWithUInt32Values(SizeT first, SizeT count, UInt32 value, tile_id t) override;
    void FillWithInt32Values(SizeT first, SizeT count, Int32 value, tile_id t) override;
    void FillWithUInt8Values(SizeT first, SizeT count, UInt8 value, tile_id t) override;

    DRect GetActualRangeAsDRect(bool checkUndefined) const override;
    DRect GetExtentsAsDRect(SizeT index) const override;
    DPoint GetValueAsDPoint(SizeT index) const override;
    void SetValueAsDPoint(SizeT index, const DPoint& value) override;

    void ReadTileData(BinaryInpStream& in, tile_id t, bool keepUnset) override;
    void WriteTileData(BinaryOutStream& out, tile_id t) const override;
    std::int32_t GetTileLockCounter(tile_id t) const override { return m_Tiles.GetTileLockCount(t, this); }
    void AddTileLock(tile_id t) const override { m_Tiles.AddTileLock(t, this); }
    void RelTileLock(tile_id t) const override { m_Tiles.RelTileLock(t, this); }
    void LockTileStorage(tile_id t) const override;
    void UnlockTileStorage(tile_id t) const override;
    void ReleaseTiles() const override;
    void ReleaseTile(tile_id t) const override;
    void DropTile(tile_id t) const override;
    using AbstrDataObject::PrepareForWrite;
    void PrepareForWrite(const AbstrDataItem* item, bool keepValues, const DomainChangeInfo* info,
                         const DomainShape* known) override;
    bool TakeTileBuffer(AbstrDataObject& source, const AbstrDataItem* item) override;
    DataCheckMode DetermineCheckMode(tile_id t, DataCheckMode known) const override;
    void RefineCheckMode(DataCheckMode& mode) const override;
    void XML_DumpObjData(OutStreamBase* out, const AbstrDataItem* item) const override;

private:
    /// The record of tile t after the tile-id rule: c_AllTiles means tile 0 of an array of one tile.
    record_type& Record(tile_id t) const { return m_Tiles.Slot(t, this); }
    static read_view ReadView(const record_type& r) { return tiles_type::traits::Read(r.m_Seq); }
    static write_view WriteView(record_type& r) { return tiles_type::traits::Write(r.m_Seq); }
    static bool HasStorage(const storage_type& storage) {
        if constexpr (traits::is_sequence)
            return storage.IsAssigned();
        else
            return storage.has_provider();
    }
    /// Frees the storage of a tile and gives up its provider (both providers of a sequence tile).
    static void ResetStorage(storage_type& storage) {
        if constexpr (traits::is_sequence)
            storage.Reset(nullptr);
        else
            storage.ResetProvider(nullptr);
    }

    template <typename To>
    SizeT GetRun(SizeT first, SizeT count, To* out, tile_id t, const char* operation, bool kelCategory) const;
    template <typename From>
    void SetRun(SizeT first, SizeT count, const From* values, tile_id t);
    template <typename From>
    void FillRun(SizeT first, SizeT count, From value, tile_id t);
    template <typename To>
    To GetNumber(SizeT index) const;
    template <typename From>
    void SetNumber(SizeT index, From value);
    template <typename From>
    SizeT FindNumber(From value) const;

    /// Where the tiles of one write go: the cache's files (kept or temporary, through the cache's writers) or
    /// the heap.
    struct TileWriteTarget {
        bool inCache = false;
        bool persistent = false;
        SafeFileWriterArray* writers = nullptr;
    };
    void PrepareTileForWrite(const TileWriteTarget& target, bool keep, SizeT count, tile_id t);
    void RemoveRun(record_type& r, SizeT position, SizeT count);
    void SplitRun(record_type& r, SizeT position, SizeT shift, SizeT count);
    void CarryOver(record_type& from, tile_id t);
    void MoveIntoCache(const AbstrDataItem* item, bool keepValues, const DomainChangeInfo* change, SizeT runLength,
                       SizeT count);
    bool IsDomainTiled() const;
    SharedStr PlainText(const T& value) const;

    mutable tiles_type m_Tiles;
};

/// The name under which callers that follow the layered naming find the typed members.
template <typename T>
using DataArrayBase = DataArray<T>;

/// The data object of an item of value type T, or null when it has another type.
template <typename T>
const DataArray<T>* debug_valcast(const AbstrDataObject* object) {
    return object && object->GetDynamicClass() == DataArray<T>::GetStaticClass()
               ? static_cast<const DataArray<T>*>(object)
               : nullptr;
}
template <typename T>
DataArray<T>* debug_valcast(AbstrDataObject* object) {
    return const_cast<DataArray<T>*>(debug_valcast<T>(static_cast<const AbstrDataObject*>(object)));
}

/// Makes sure that the class record of every value type exists.
void RegisterDataArrayClasses();

#define KEL_DATA_ARRAY_EXTERN(T) extern template class DataArray<T>;
KEL_DATA_ARRAY_EXTERN(UInt8)
KEL_DATA_ARRAY_EXTERN(UInt16)
KEL_DATA_ARRAY_EXTERN(UInt32)
KEL_DATA_ARRAY_EXTERN(UInt64)
KEL_DATA_ARRAY_EXTERN(Int8)
KEL_DATA_ARRAY_EXTERN(Int16)
KEL_DATA_ARRAY_EXTERN(Int32)
KEL_DATA_ARRAY_EXTERN(Int64)
KEL_DATA_ARRAY_EXTERN(Float32)
KEL_DATA_ARRAY_EXTERN(Float64)
KEL_DATA_ARRAY_EXTERN(Bool)
KEL_DATA_ARRAY_EXTERN(UInt2)
KEL_DATA_ARRAY_EXTERN(UInt4)
KEL_DATA_ARRAY_EXTERN(SharedStr)
KEL_DATA_ARRAY_EXTERN(SPoint)
KEL_DATA_ARRAY_EXTERN(WPoint)
KEL_DATA_ARRAY_EXTERN(IPoint)
KEL_DATA_ARRAY_EXTERN(UPoint)
KEL_DATA_ARRAY_EXTERN(FPoint)
KEL_DATA_ARRAY_EXTERN(DPoint)
KEL_DATA_ARRAY_EXTERN(FPolygon)
KEL_DATA_ARRAY_EXTERN(DPolygon)
#undef KEL_DATA_ARRAY_EXTERN

// A model makes one data array for every data item, most of them of one tile: their bytes count. The last eight are
// the pointer to the owning item, which the errors of the array name.
static_assert(sizeof(DataArray<Float64>) <= 104);

} // namespace kel
