// What the data arrays ask of their units and of the item that owns them, in one small interface. The data items
// answer them, unless other answers are installed (InstallArrayUnitServices). Keeping these questions in one place
// lets the arrays compile without the unit classes' layout.
#pragma once

#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"
#include "core/values/ValueTraits.h"

#include <atomic>
#include <cstdint>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class SafeFileWriterArray;
struct DomainShape;
using tile_id = std::uint32_t;

class ArrayUnitServices {
public:
    virtual ~ArrayUnitServices() = default;

    // Holding a unit.
    virtual void AddRef(const AbstrUnit& unit) const = 0;
    virtual void Release(const AbstrUnit& unit) const = 0;

    // A unit as a domain: its count and tiles.
    /// Makes the range and tiling available before they are read.
    virtual void PrepareDataUsage(const AbstrUnit& unit) const = 0;
    virtual bool IsTiled(const AbstrUnit& unit) const = 0;
    virtual tile_id GetNrTiles(const AbstrUnit& unit) const = 0;
    /// The number of elements of tile t; of the whole unit when it is not tiled.
    virtual SizeT GetTileCount(const AbstrUnit& unit, tile_id t) const = 0;
    /// The tile that holds element `index`, which becomes the offset within it; c_AllTiles when none holds it.
    virtual tile_id GetTileID(const AbstrUnit& unit, SizeT& index) const = 0;
    /// The element count of the whole unit; 0xFFFFFFFF when it cannot be derived.
    virtual SizeT GetCount(const AbstrUnit& unit) const = 0;
    /// The element count of the whole unit and its number of tiles, with the range and tiling prepared, in one
    /// question: what a writer of fresh values asks.
    using DomainShape = kel::DomainShape;
    virtual DomainShape GetDomainShape(const AbstrUnit& unit) const = 0;

    // A unit as the values unit.
    /// The value type of a typed unit; VT_Unknown for any other unit.
    virtual ValueClassID GetValueType(const AbstrUnit& unit) const = 0;
    /// Writes the whole range of a typed unit of value type `id` into `range`, a Range<T> of that type.
    virtual void GetRange(const AbstrUnit& unit, ValueClassID id, void* range) const = 0;
    /// The name of the unit class of a value type, for "cannot be casted to type %s".
    virtual SharedStr GetUnitClassName(ValueClassID id) const = 0;

    // Checks that raise the unit's errors.
    virtual void UnifyDomain(const AbstrUnit& held, const AbstrUnit& given) const = 0;
    virtual void UnifyValues(const AbstrUnit& held, const AbstrUnit& given) const = 0;
    [[noreturn]] virtual void ThrowUnitError(const AbstrUnit& unit, WeakStr message) const = 0;

    // The unit's lists of the data items that use it, and the interest the item raised on it. Adding answers the
    // item's slot in the list, which removing gives back.
    virtual SizeT AddDataItemOut(const AbstrUnit& unit, const AbstrDataItem* item) const = 0;
    virtual void RemoveDataItemOut(const AbstrUnit& unit, const AbstrDataItem* item, SizeT slot) const = 0;
    virtual SizeT AddDataItemIn(const AbstrUnit& unit, const AbstrDataItem* item) const = 0;
    virtual void RemoveDataItemIn(const AbstrUnit& unit, const AbstrDataItem* item, SizeT slot) const = 0;
    virtual void DecInterestCount(const AbstrUnit& unit) const = 0;

    // Of the owning item.
    virtual bool IsEndogenous(const AbstrDataItem* item) const = 0;
    virtual bool HasInterest(const AbstrDataItem* item) const = 0;
    /// Whether the item's values live in the calculation cache.
    virtual bool IsInCache(const AbstrDataItem* item) const = 0;
    /// Whether the item's cache files are kept (not temporary); none are while there is no cache.
    virtual bool IsPersistent(const AbstrDataItem*) const { return false; }
    /// The writers through which the cache opens files that are kept; null without a cache.
    virtual SafeFileWriterArray* GetCacheWriters() const { return nullptr; }
    /// Whether the item's values, `count` elements of `byteSize` bytes each (the value type's size, all bits set when
    /// it is not fixed) on a domain that is `tiled` or not, must go to the calculation cache: StoreData, a tiled
    /// domain, or bytes at or above the swap-file threshold. An empty domain never does.
    virtual bool MustCreateInCache(const AbstrDataItem* item, SizeT count, std::uint32_t byteSize,
                                   bool tiled) const = 0;
    /// Puts the item's values into the calculation cache; the cache makes and opens every tile.
    virtual void CreateInCache(const AbstrDataItem* item) const = 0;
    /// The item's "DialogType" property.
    virtual TokenID GetDialogType(const AbstrDataItem* item) const = 0;
};

const ArrayUnitServices& GetDataItemUnitServices();

namespace detail {
/// The services in use; null until the first question, which puts the data items' own there.
extern std::atomic<const ArrayUnitServices*> g_ArrayUnitServices;
const ArrayUnitServices& InstallDefaultArrayUnitServices();
} // namespace detail

/// The services in use: those installed, else the data items' own. Asked for every array operation, so the
/// answer is one load.
inline const ArrayUnitServices& GetArrayUnitServices() {
    if (const ArrayUnitServices* services = detail::g_ArrayUnitServices.load(std::memory_order_acquire))
        return *services;
    return detail::InstallDefaultArrayUnitServices();
}
/// Installs the services (null uninstalls them) and answers the previous ones.
const ArrayUnitServices* InstallArrayUnitServices(const ArrayUnitServices* services);

/// The whole range of a typed values unit.
template <typename T>
Range<T> GetValuesRange(const AbstrUnit& unit) {
    Range<T> range;
    GetArrayUnitServices().GetRange(unit, value_traits<T>::id, &range);
    return range;
}

} // namespace kel
