// The answers of the unit and item classes to what the data arrays ask. This file sees the units but
// not the data objects, so that the two sets of headers need not meet.
#include "tree/data/arrays/ArrayUnits.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/text/Format.h"
#include "tree/items/TreeItem.h"
#include "tree/items/TreeItemFlags.h"
#include "tree/units/Unit.h"

#include <atomic>
#include <cstring>

namespace kel {

namespace {

/// A data item as the tree item that it is: a data item is a tree item by single inheritance, so the address is the
/// same. (The data-item header does not meet the unit headers in this file.)
const TreeItem* AsTreeItem(const AbstrDataItem* item) {
    return reinterpret_cast<const TreeItem*>(item);
}

class UnitClassServices final : public ArrayUnitServices {
public:
    void AddRef(const AbstrUnit& unit) const override { unit.IncRef(); }
    void Release(const AbstrUnit& unit) const override { unit.Release(); }

    void PrepareDataUsage(const AbstrUnit& unit) const override { unit.PrepareRange(); }
    bool IsTiled(const AbstrUnit& unit) const override { return unit.IsTiled(); }
    tile_id GetNrTiles(const AbstrUnit& unit) const override { return unit.GetNrTiles(); }
    SizeT GetTileCount(const AbstrUnit& unit, tile_id t) const override { return unit.GetTileCount(t); }
    tile_id GetTileID(const AbstrUnit& unit, SizeT& index) const override { return unit.GetTileID(index); }
    SizeT GetCount(const AbstrUnit& unit) const override { return unit.GetCount(true, c_AllTiles); }

    ValueClassID GetValueType(const AbstrUnit& unit) const override {
        const ValueClass* type = unit.GetValueType();
        return type ? type->GetValueClassID() : ValueClassID::VT_Unknown;
    }
    void GetRange(const AbstrUnit& unit, ValueClassID id, void* range) const override {
        if (GetValueType(unit) != id)
            unit.throwItemErrorF("cannot be casted to type %s", GetUnitClassName(id));
        const bool found = VisitValueType(DataTypes{}, id, [&](auto tag) {
            using T = typename decltype(tag)::type;
            if constexpr (unit_traits<T>::is_ranged) {
                const Range<T> r = static_cast<const Unit<T>&>(unit).GetRange(c_AllTiles);
                std::memcpy(range, &r, sizeof(r));
            } else
                unit.throwItemErrorF("a unit of %s has no range", value_traits<T>::name);
        });
        if (!found)
            unit.throwItemErrorF("a unit of value type %u has no range", unsigned(id));
    }
    SharedStr GetUnitClassName(ValueClassID id) const override {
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

    void AddDataItemOut(const AbstrUnit& unit, const AbstrDataItem* dataItem) const override {
        unit.AddDataItemOut(const_cast<TreeItem*>(AsTreeItem(dataItem)));
    }
    void RemoveDataItemOut(const AbstrUnit& unit, const AbstrDataItem* dataItem) const override {
        unit.RemoveDataItemOut(const_cast<TreeItem*>(AsTreeItem(dataItem)));
    }
    void AddDataItemIn(const AbstrUnit& unit, const AbstrDataItem* dataItem) const override {
        unit.AddDataItemIn(const_cast<TreeItem*>(AsTreeItem(dataItem)));
    }
    void RemoveDataItemIn(const AbstrUnit& unit, const AbstrDataItem* dataItem) const override {
        unit.RemoveDataItemIn(const_cast<TreeItem*>(AsTreeItem(dataItem)));
    }
    void DecInterestCount(const AbstrUnit& unit) const override { unit.DecInterestCount(); }

    bool IsEndogenous(const AbstrDataItem* dataItem) const override {
        const TreeItem* item = AsTreeItem(dataItem);
        return item && item->IsEndogenous();
    }
    bool HasInterest(const AbstrDataItem* dataItem) const override {
        const TreeItem* item = AsTreeItem(dataItem);
        return item && item->GetInterestCount() != 0;
    }
    bool IsInCache(const AbstrDataItem* dataItem) const override {
        const TreeItem* item = AsTreeItem(dataItem);
        return item && item->GetTSF(TSF_DsAllocated);
    }
    bool IsPersistent(const AbstrDataItem* dataItem) const override {
        const TreeItem* item = AsTreeItem(dataItem);
        return item && item->GetTSF(TSF_MappedToDC);
    }
    // The calculation cache of the session is not linked into the tree yet: until it is, values stay in memory.
    SafeFileWriterArray* GetCacheWriters() const override { return nullptr; }
    bool MustCreateInCache(const AbstrDataItem*, std::uint64_t) const override { return false; }
    void CreateInCache(const AbstrDataItem* dataItem) const override {
        if (const TreeItem* item = AsTreeItem(dataItem))
            item->throwItemError("The calculation cache is not available");
        throwKelErrD("The calculation cache is not available");
    }
    // The stored property "DialogType" comes with the item properties; without them an item has none.
    TokenID GetDialogType(const AbstrDataItem*) const override { return TokenID::GetEmptyID(); }
};

std::atomic<const ArrayUnitServices*> s_Services{nullptr};

} // namespace

const ArrayUnitServices& GetArrayUnitServices() {
    if (const ArrayUnitServices* services = s_Services.load(std::memory_order_acquire))
        return *services;
    static const UnitClassServices s_UnitClassServices;
    return s_UnitClassServices;
}

const ArrayUnitServices* InstallArrayUnitServices(const ArrayUnitServices* services) {
    return s_Services.exchange(services, std::memory_order_acq_rel);
}

} // namespace kel
