// The values of one data item, seen without knowing their type. Every value type has one concrete class,
// DataArray<T>; callers that do not know T (storage managers, views, the C interface, the cache) use this interface.
#pragma once

#include "core/objects/PersistentObject.h"
#include "core/platform/Memory.h"
#include "core/text/SharedStr.h"
#include "core/values/Shapes.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/units/UnitRange.h"

#include <cstdint>
#include <utility>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class AbstrValue;
class ArrayUnitServices;
class BinaryInpStream;
class BinaryOutStream;
class DataItemClass;
class FormattedOutStream;
class OutStreamBase;
class SafeFileWriterArray;
class ValueClass;

/// A tile number, counted from 0; c_AllTiles (from the unit ranges) asks for the whole object and is accepted only
/// when the domain has at most one tile.
using tile_id = std::uint32_t;

/// A change of a domain that a write lock hands to the data object: the new element count, the element where the
/// change happens and the shift (positive: elements split in two; negative: elements removed).
struct DomainChangeInfo {
    SizeT newCount = 0;
    SizeT position = 0;
    std::int32_t shift = 0;
};

/// The element count of a domain and its number of tiles, with its range and tiling prepared: what a writer of
/// fresh values needs of its domain, and may hand to the data object when it asked already.
struct DomainShape {
    SizeT count = 0;
    tile_id nrTiles = 1;
};

/// A counted reference to a unit, held by a data object. Units count their holders themselves; the data arrays
/// reach them through the unit services (tree/data/arrays/ArrayUnits.h).
class UnitRef {
public:
    UnitRef() = default;
    UnitRef(const UnitRef&) = delete;
    UnitRef& operator=(const UnitRef&) = delete;
    ~UnitRef() { reset(); }
    void reset(const AbstrUnit* unit = nullptr);
    /// Takes the first reference of an empty UnitRef through the services that the caller asked already; inline
    /// (tree/data/arrays/DataArrayImpl.h), as every data object binds its two units so.
    inline void Bind(const ArrayUnitServices& units, const AbstrUnit& unit);
    /// Lets go of the reference, if any, through the services that the caller asked already.
    inline void Drop(const ArrayUnitServices& units);
    const AbstrUnit* get() const { return m_Unit; }
    explicit operator bool() const { return m_Unit != nullptr; }

private:
    const AbstrUnit* m_Unit = nullptr;
};

/// How many elements the tiles of an array take when their files open: as many as the domain counts now, or as many
/// as the files hold, for values that are to follow a domain that changed while they were closed.
enum class TileCounts { OfDomain, AsStored };

class AbstrDataObject : public PersistentObject {
public:
    ~AbstrDataObject() override;
    /// A data object of its own allocation comes from the arena of model objects, as its item does: a model makes
    /// one for each declared data item.
    static void* operator new(std::size_t size) { return AllocateModelObject(size); }
    static void operator delete(void* p) { FreeModelObject(p); }

    // Binding to the item and its units.
    /// The item whose values these are, named by the errors that the object raises; set by the item before it binds
    /// the object to its units, and the item owns the object for the rest of its life.
    void SetOwner(const AbstrDataItem* item) { m_Owner = item; }
    /// The source name of the owner: an object of its own has no name but that of its class.
    SharedStr GetSourceName() const override;
    virtual void InitDataObj(const AbstrDataItem* item, const AbstrUnit* domainUnit, const AbstrUnit* valuesUnit) = 0;
    virtual void ReleaseUnits(const AbstrDataItem* item) = 0;
    virtual void DoCreateMappedFile(bool writable) const;

    // Tiles and their storage.
    virtual SizeT GetNrTileElements(tile_id t) const = 0;
    /// The bytes that tile t's storage holds, also while it is not addressable.
    virtual std::uint64_t GetNrTileBytes(tile_id t) const = 0;
    virtual AbstrValue* CreateAbstrValue() const = 0;
    virtual const void* data_begin(tile_id t) const = 0;
    virtual void* data_begin(tile_id t) = 0;
    virtual SharedStr GetTileFileName(tile_id t) const = 0;
    /// Opens the tiles at the counts of the domain, or with as many elements as their files hold (AsStored).
    virtual void OpenTiles(SafeFileWriterArray* writers, bool keepExisting, bool temporary,
                           TileCounts counts = TileCounts::OfDomain) const = 0;
    virtual void CloseTiles() const = 0;
    virtual void DropTiles() const = 0;

    // One element, as a boxed value or as text. Indices count over the whole domain.
    virtual void GetAbstrValue(SizeT index, AbstrValue& value) const = 0;
    virtual void SetAbstrValue(SizeT index, const AbstrValue& value) = 0;
    virtual void SetNull(SizeT index) = 0;
    /// Makes every element of every tile undefined, as a data block of no values leaves them: numbers and points
    /// get their undefined value, while packed values stay false and texts and sequences empty.
    virtual void FillWithUndefined() = 0;
    /// Makes the elements that the storage holds past those of the domain's one tile undefined (packed values
    /// false): they lie in no tile and have no value, also for what reads the data whole. Texts and sequences,
    /// which are built up, are left as written.
    virtual void ClearOutsideTiles() {}
    virtual bool GetValueAsCharArray(SizeT index, char* buffer, SizeT size) const = 0;
    virtual SizeT GetValueAsCharArraySize(SizeT index) const = 0;
    virtual SharedStr GetValueAsSharedStr(SizeT index) const = 0;
    virtual SharedStr GetValueAsDataStr(SizeT index) const = 0;
    virtual void WriteValue(FormattedOutStream& out, SizeT index) const = 0;

    // Numbers; the base raises "illegal numeric operation called on DataItem<%s>".
    virtual Float64 GetValueAsFloat64(SizeT index) const;
    virtual void SetValueAsFloat64(SizeT index, Float64 value);
    virtual SizeT FindPosOfFloat64(Float64 value) const;
    virtual Int32 GetValueAsInt32(SizeT index) const;
    virtual void SetValueAsInt32(SizeT index, Int32 value);
    virtual UInt32 GetValueAsUInt32(SizeT index) const;
    virtual UInt8 GetValueAsUInt8(SizeT index) const;
    virtual void SetValueAsUInt32(SizeT index, UInt32 value);
    virtual SizeT FindPosOfUInt32(UInt32 value) const;
    virtual Float64 GetSumAsFloat64() const;
    virtual SizeT GetNrUndefinedValues() const = 0;

    // Runs within one tile: `first` counts within tile `t`. Reads answer how many values they copied; writes
    // refuse a run that leaves the tile.
    virtual SizeT GetValuesAsFloat64Array(SizeT first, SizeT count, Float64* out, tile_id t) const;
    virtual SizeT GetValuesAsUInt32Array(SizeT first, SizeT count, UInt32* out, tile_id t) const;
    virtual SizeT GetValuesAsInt32Array(SizeT first, SizeT count, Int32* out, tile_id t) const;
    virtual SizeT GetValuesAsUInt8Array(SizeT first, SizeT count, UInt8* out, tile_id t) const;
    virtual void SetValuesAsFloat64Array(SizeT first, SizeT count, const Float64* values, tile_id t);
    virtual void SetValuesAsUInt32Array(SizeT first, SizeT count, const UInt32* values, tile_id t);
    virtual void SetValuesAsInt32Array(SizeT first, SizeT count, const Int32* values, tile_id t);
    virtual void SetValuesAsUInt8Array(SizeT first, SizeT count, const UInt8* values, tile_id t);
    virtual void FillWithFloat64Values(SizeT first, SizeT count, Float64 value, tile_id t);
    virtual void FillWithUInt32Values(SizeT first, SizeT count, UInt32 value, tile_id t);
    virtual void FillWithInt32Values(SizeT first, SizeT count, Int32 value, tile_id t);
    virtual void FillWithUInt8Values(SizeT first, SizeT count, UInt8 value, tile_id t);

    // Geometry; the base raises "illegal geometric operation called on DataItem<%s>".
    virtual DRect GetActualRangeAsDRect(bool checkUndefined) const;
    virtual DRect GetExtentsAsDRect(SizeT index) const;
    virtual DPoint GetValueAsDPoint(SizeT index) const;
    virtual void SetValueAsDPoint(SizeT index, const DPoint& value);

    // Streaming, locks, preparation and checks.
    /// Reads tile t's compact form. The count that stands for "no values" leaves the tile as it is when keepUnset
    /// holds (a copy into values that exist); a reader that must give the tile's values refuses it.
    virtual void ReadTileData(BinaryInpStream& in, tile_id t, bool keepUnset) = 0;
    /// Writes the tile's compact form; the tile itself is left as it is.
    virtual void WriteTileData(BinaryOutStream& out, tile_id t) const = 0;
    virtual std::int32_t GetTileLockCounter(tile_id t) const = 0;
    /// The first lock of a tile makes its storage addressable, the release of the last gives that up again; each
    /// tile counts its locks under a lock of its own.
    virtual void AddTileLock(tile_id t) const = 0;
    virtual void RelTileLock(tile_id t) const = 0;
    virtual void LockTileStorage(tile_id t) const = 0;
    virtual void UnlockTileStorage(tile_id t) const = 0;
    virtual void ReleaseTiles() const = 0;
    /// Frees the storage of tile t, which no one holds locked; its values are gone.
    virtual void ReleaseTile(tile_id t) const = 0;
    /// Frees the storage of tile t, which no one holds locked, and deletes the file that held it; the tile stays
    /// open to its storage, for DropTiles.
    virtual void DropTile(tile_id t) const = 0;
    /// Makes the storage ready for a writer. Without a change of the domain (info), the shape of the domain is asked,
    /// unless the writer gives it (known), as asked of the same domain.
    virtual void PrepareForWrite(const AbstrDataItem* item, bool keepValues, const DomainChangeInfo* info,
                                 const DomainShape* known) = 0;
    void PrepareForWrite(const AbstrDataItem* item, bool keepValues, const DomainChangeInfo* info) {
        PrepareForWrite(item, keepValues, info, nullptr);
    }
    /// Moves the heap buffer of the one tile of `source`, an array of the same type whose values no one else reads
    /// and whose tile no one holds locked, to this fresh array of `item`, which holds no storage and is not in the
    /// calculation cache: a writer of every element that reads each element of the source only to write the same
    /// element here then computes in place, and the next write lock of `item` keeps the buffer when the domain has
    /// one tile of no more elements (else it gives the buffer up). The source is left without tiles, and its item
    /// must give up its values. False, with nothing moved, when either array is not so.
    virtual bool TakeTileBuffer(AbstrDataObject& source, const AbstrDataItem* item) = 0;
    virtual DataCheckMode DetermineCheckMode(tile_id t, DataCheckMode known) const = 0;
    virtual void RefineCheckMode(DataCheckMode& mode) const = 0;
    virtual void XML_DumpObjData(OutStreamBase* out, const AbstrDataItem* item) const = 0;

    const DataItemClass* GetDataItemClass() const;
    const ValueClass* GetValuesType() const;
    const AbstrUnit* GetAbstrDomainUnit() const { return m_DomainUnit.get(); }
    /// Held here, beside the domain unit, rather than by each typed array: interest, supplier visits and result
    /// checks ask it of every item, so the answer is a load rather than a virtual call.
    const AbstrUnit* GetAbstrValuesUnit() const { return m_ValuesUnit.get(); }
    /// The element count of the domain.
    SizeT GetNrFeatures() const;
    /// The tile that holds element `index`; `index` becomes the index within that tile. c_AllTiles when no tile
    /// of a tiled domain holds it.
    tile_id GetTileID(SizeT& index) const;
    WeakStr GetFileName() const { return m_FileName; }
    void SetFileName(WeakStr name) { m_FileName = name; }

    static const Class* GetStaticClass();

protected:
    AbstrDataObject() = default;
    [[noreturn]] void ThrowIllegalNumericOperation() const;
    [[noreturn]] void ThrowIllegalGeometricOperation() const;

    UnitRef m_DomainUnit;
    UnitRef m_ValuesUnit;
    SharedStr m_FileName;
    /// The slots of the item in the domain unit's and the values unit's lists of their data items; 0 when it is
    /// not listed.
    SizeT m_DomainSlot = 0;
    SizeT m_ValuesSlot = 0;
    const AbstrDataItem* m_Owner = nullptr;
};

/// Keeps one tile's storage open for as long as it lives; a null object means no lock. Inline: every tile that an
/// operator reads or writes takes one, so the lock is a direct call of the object's count.
class TileLock {
public:
    TileLock() = default;
    TileLock(const AbstrDataObject* object, tile_id t) : m_Object(object), m_Tile(t) {
        if (m_Object)
            m_Object->AddTileLock(m_Tile);
    }
    TileLock(const TileLock& other) : TileLock(other.m_Object, other.m_Tile) {}
    TileLock(TileLock&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)), m_Tile(other.m_Tile) {}
    TileLock& operator=(TileLock other) noexcept {
        swap(other);
        return *this;
    }
    ~TileLock() {
        if (m_Object)
            m_Object->RelTileLock(m_Tile);
    }
    void swap(TileLock& other) noexcept {
        std::swap(m_Object, other.m_Object);
        std::swap(m_Tile, other.m_Tile);
    }
    const AbstrDataObject* GetObject() const { return m_Object; }
    tile_id GetTile() const { return m_Tile; }

private:
    const AbstrDataObject* m_Object = nullptr;
    tile_id m_Tile = c_AllTiles;
};

} // namespace kel
