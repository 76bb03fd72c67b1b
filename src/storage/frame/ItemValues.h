// Typed access to the values of a data item for the storage managers: a dispatch over the value type and the
// copy of a grid's tiles into one buffer of rows.
#pragma once

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "core/values/ValueTraits.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <vector>

namespace kel {

/// Calls f(type_tag<T>{}) for the item's value type when it is in the list; else the item error
/// "%s cannot store this as %s" names the type.
template <typename List, typename F>
void DispatchValueType(const AbstrDataItem* item, const char* role, F&& f) {
    const ValueClass* type = item->GetAbstrValuesUnit()->GetValueType();
    if (item->GetValueComposition() != VC_Single || !VisitValueType(List{}, type->GetValueClassID(), f))
        item->throwItemErrorF("%s values cannot store this as %s", type->GetName(), role);
}

/// The values of tile t as a typed pointer; the tile is locked by the caller.
template <typename T>
T* TileData(AbstrDataItem* item, tile_id t) {
    return static_cast<T*>(item->GetDataObj()->data_begin(t));
}

/// All cells of a grid item, row by row over the whole domain, gathered from its tiles; tile(t, out) writes the
/// values of tile t, row by row over its rectangle, to out.
template <typename T, typename TileValues>
std::vector<T> GatherGridCells(const AbstrDataItem* item, TileValues tileValues) {
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    IRect all = domain->GetRangeAsIRect();
    const Int32 cols = all.second.second - all.first.second;
    std::vector<T> cells(std::size_t(domain->GetCount()), UNDEFINED_VALUE<T>());
    std::vector<T> tileCells;
    for (tile_id t = 0, n = domain->GetNrTiles(); t != n; ++t) {
        IRect rect = domain->GetRangeAsIRect(t);
        tileCells.resize(std::size_t(domain->GetTileCount(t)));
        tileValues(t, tileCells.data());
        const T* src = tileCells.data();
        const Int32 tileCols = rect.second.second - rect.first.second;
        for (Int32 r = rect.first.first; r < rect.second.first; ++r, src += tileCols)
            std::copy_n(src, tileCols,
                        cells.data() + std::size_t(r - all.first.first) * cols +
                            (rect.first.second - all.first.second));
    }
    return cells;
}

/// All values of a grid item, row by row over the whole domain.
template <typename T>
std::vector<T> GatherGrid(const AbstrDataItem* item) {
    const AbstrDataObject* data = item->GetRefObj();
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    return GatherGridCells<T>(item, [&](tile_id t, T* out) {
        std::copy_n(static_cast<const T*>(data->data_begin(t)), domain->GetTileCount(t), out);
    });
}

/// The bits of a packed value type (Bool, UInt2, UInt4), or 0 for any other.
inline std::uint32_t PackedBits(const AbstrDataItem* item) {
    const UInt32 bits = item->GetAbstrValuesUnit()->GetValueType()->GetBitSize();
    return bits < 8 ? bits : 0;
}

/// As GatherGrid, a byte per value: for the packed types (Bool, UInt2, UInt4) and any number kept as a byte; a
/// number that does not fit becomes the undefined byte.
inline std::vector<UInt8> GatherGridBytes(const AbstrDataItem* item) {
    const AbstrDataObject* data = item->GetRefObj();
    const AbstrUnit* domain = item->GetAbstrDomainUnit();
    return GatherGridCells<UInt8>(
        item, [&](tile_id t, UInt8* out) { data->GetValuesAsUInt8Array(0, domain->GetTileCount(t), out, t); });
}

} // namespace kel
