// What the data arrays ask of their units and of their item, and what the units ask of the data items that use
// them, answered by the real classes.
#include "core/errors/KelException.h"

#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/ArrayUnits.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"
#include <cstring>

namespace kel {

namespace {

// The cast is unchecked, so the caller must know that the item is a data item. DomainUnitOf tests
// this first; ValueTextAt and AdaptToNewDomain rely on whoever calls them.
const AbstrDataItem* AsDataItem(const TreeItem* item) {
    return static_cast<const AbstrDataItem*>(item);
}

// Holds no fields, so one shared instance serves every caller. The yes-or-no questions on an item
// answer false for a null item in IsEndogenous, HasInterest and IsInCache; CreateInCache and
// GetDialogType dereference the item and need a real one.
class UnitServices final : public ArrayUnitServices {
public:
    // Nearly every data object holds a value type's default unit, which lives as long as the process: the atomic
    // count is kept only for the units that may go.
    void AddRef(const AbstrUnit& unit) const override {
        if (!unit.IsLifelong())
            unit.IncRef();
    }
    // Uses the same test as AddRef: a unit whose reference was never counted must not have one
    // taken off.
    void Release(const AbstrUnit& unit) const override {
        if (!unit.IsLifelong())
            unit.Release();
    }
    void PrepareDataUsage(const AbstrUnit& unit) const override { unit.PrepareRange(); }
    bool IsTiled(const AbstrUnit& unit) const override { return unit.IsTiled(); }
    tile_id GetNrTiles(const AbstrUnit& unit) const override { return unit.GetNrTiles(); }
    SizeT GetTileCount(const AbstrUnit& unit, tile_id t) const override { return unit.GetTileCount(t); }
    // The index travels by reference, so a change that the unit makes to it reaches the caller.
    tile_id GetTileID(const AbstrUnit& unit, SizeT& index) const override { return unit.GetTileID(index); }
    SizeT GetCount(const AbstrUnit& unit) const override { return unit.GetCount(true, c_AllTiles); }
    DomainShape GetDomainShape(const AbstrUnit& unit) const override {
        const AbstrUnit::Shape shape = unit.GetShape();
        return {shape.count, shape.nrTiles};
    }
    ValueClassID GetValueType(const AbstrUnit& unit) const override { return unit.GetValueType()->GetValueClassID(); }
    // The caller's buffer is untyped and must have room for a Range of the type that `id` names.
    // The id is compared with the unit's own type first, since the cast to Unit<T> below is valid
    // only when they match; on a mismatch nothing is written.
    void GetRange(const AbstrUnit& unit, ValueClassID id, void* range) const override {
        if (GetValueType(unit) != id)
            unit.throwItemErrorF("cannot be casted to type %s", GetUnitClassName(id));
        const bool found = VisitValueType(DataTypes{}, id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            // Decided at compile time, so that GetRange is not instantiated for a value type
            // without a range; such a type raises instead.
            if constexpr (unit_traits<T>::is_ranged) {
                const Range<T> r = static_cast<const Unit<T>&>(unit).GetRange(c_AllTiles);
                // Copies the bytes of the range, which asks no particular alignment of the buffer.
                std::memcpy(range, &r, sizeof(r));
            } else
                unit.throwItemErrorF("a unit of %s has no range", value_traits<T>::name);
        });
        // Reached when the unit does have this type, but the type is not among DataTypes and the
        // visitor was never called.
        if (!found)
            unit.throwItemErrorF("a unit of value type %u has no range", unsigned(id));
    }
    SharedStr GetUnitClassName(ValueClassID id) const override {
        // An id without a registered class still gives a readable text, "const Unit<?>*", so that
        // an error message can be built from it.
        const ValueClass* type = ValueClass::FindByValueClassID(id);
        return mySSPrintF("const Unit<%s>*", type ? type->GetName() : "?");
    }
    void UnifyDomain(const AbstrUnit& held, const AbstrUnit& given) const override {
        held.UnifyDomain(&given, UM_Throw);
    }
    void UnifyValues(const AbstrUnit& held, const AbstrUnit& given) const override {
        held.UnifyValues(&given, UM_Throw);
    }
    void ThrowUnitError(const AbstrUnit& unit, WeakStr message) const override { unit.throwItemError(message); }
    // The returned slot is what RemoveDataItemOut takes to find the entry again, so the caller
    // keeps it; AddDataItemIn and RemoveDataItemIn pair up in the same way.
    SizeT AddDataItemOut(const AbstrUnit& unit, const AbstrDataItem* item) const override {
        return unit.AddDataItemOut(item);
    }
    void RemoveDataItemOut(const AbstrUnit& unit, const AbstrDataItem* item, SizeT slot) const override {
        unit.RemoveDataItemOut(item, slot);
    }
    SizeT AddDataItemIn(const AbstrUnit& unit, const AbstrDataItem* item) const override {
        return unit.AddDataItemIn(item);
    }
    void RemoveDataItemIn(const AbstrUnit& unit, const AbstrDataItem* item, SizeT slot) const override {
        unit.RemoveDataItemIn(item, slot);
    }
    void DecInterestCount(const AbstrUnit& unit) const override { unit.DecInterestCount(); }
    bool IsEndogenous(const AbstrDataItem* item) const override { return item && item->IsEndogenous(); }
    bool HasInterest(const AbstrDataItem* item) const override { return item && item->HoldsStartedInterest(); }
    bool IsInCache(const AbstrDataItem* item) const override { return item && item->GetTSF(TSF_DsAllocated); }
    /// Only with an open cache: the swap-file rule decides.
    bool MustCreateInCache(const AbstrDataItem* item, SizeT count, std::uint32_t byteSize, bool tiled) const override {
        return DataStoreManager::Curr() && MustUseSwapFile(item, count, byteSize, tiled);
    }
    // Raises on the item when no cache is open, whereas MustCreateInCache merely answers false
    // then.
    void CreateInCache(const AbstrDataItem* item) const override {
        DataStoreManager* cache = DataStoreManager::Curr();
        if (!cache)
            item->throwItemError("the calculation cache is not open");
        cache->CreateData(item);
    }
    // Without an open cache no item counts as persistent, whether temporary or not.
    bool IsPersistent(const AbstrDataItem* item) const override {
        return DataStoreManager::Curr() && !DataStoreManager::IsTemporary(item);
    }
    // The pointer leads into the cache manager, which keeps ownership; it is null when no cache is
    // open.
    SafeFileWriterArray* GetCacheWriters() const override {
        DataStoreManager* cache = DataStoreManager::Curr();
        return cache ? &cache->GetWriters() : nullptr;
    }
    TokenID GetDialogType(const AbstrDataItem* item) const override {
        static const TokenID s_DialogType("DialogType");
        return TokenID(item->ReadPropertyText(s_DialogType).c_str());
    }
};

// Null for an item that is no data item; the item itself must not be null.
const AbstrUnit* DomainUnitOf(const TreeItem* item) {
    return item->IsDataItem() ? AsDataItem(item)->GetAbstrDomainUnit() : nullptr;
}

/// The text of one value, such as a label: values not made yet are made first (the caller holds an interest).
SharedStr ValueTextAt(const TreeItem* item, SizeT index) {
    const AbstrDataItem* data = AsDataItem(item);
    // The values are looked for on the ultimate item, but the preparation is asked of the item
    // itself. It must come before the lock, which raises when the ultimate item has no data.
    if (!data->GetCurrUltimateItem()->HasData())
        data->PrepareDataUsage(DrlType(DRL_CertainUpdate | DRL_ThrowOnFail));
    // Lives until the text is made, so the values stay held while they are read; no tiles are
    // locked in advance.
    DataReadLock lock(data, false);
    return data->GetRefObj()->GetValueAsSharedStr(index);
}

void AdaptToNewDomain(const TreeItem* item) {
    const_cast<AbstrDataItem*>(AsDataItem(item))->AdaptDataToDomainChange();
}

} // namespace

// The first call also installs the three functions above for the units; later calls just return
// the same object, which lives until the program ends.
const ArrayUnitServices& GetDataItemUnitServices() {
    static const UnitServices s_Services;
    // A static initialiser runs once, even when several threads make the first call together.
    static const bool s_Installed = [] {
        DataItemServices services;
        services.domainUnitOf = &DomainUnitOf;
        services.valueTextAt = &ValueTextAt;
        services.adaptToNewDomain = &AdaptToNewDomain;
        SetDataItemServices(services);
        return true;
    }();
    (void)s_Installed;
    return s_Services;
}

} // namespace kel
