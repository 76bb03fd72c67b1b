/*
 * Reads the Bool values of a check result as bytes, block by block under a tile lock, and counts
 * the zeros, after the item has been resolved and prepared and its value type tested.
 */
#include "tree/data/IntegrityCheckCount.h"

#include "core/errors/KelException.h"
#include "core/objects/ValueClass.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <array>

namespace kel {

SizeT CountFailedIntegrityElements(const TreeItem* checkResult) {
    const TreeItem* result = checkResult->GetCurrUltimateItem();
    if (!result->IsDataItem())
        checkResult->throwItemError("IntegrityCheck: the test must give Bool values, not a unit or container");
    const auto* data = static_cast<const AbstrDataItem*>(result);
    data->PrepareDataUsage(DrlType(DRL_CertainUpdate | DRL_ThrowOnFail));
    const AbstrDataObject* object = data->GetRefObj();
    const ValueClass* type = object->GetValuesType();
    // Sequences of Bool are refused as well, by the composition test. The error names checkResult,
    // not the item that it refers to.
    if (type->GetValueClassID() != ValueClassID::VT_Bool || data->GetValueComposition() != VC_Single)
        checkResult->throwItemErrorF("IntegrityCheck: the test must give Bool values, not %s", type->GetName());

    DataReadLock lock(data, false);
    SizeT nrFalse = 0;
    std::array<UInt8, 4096> buffer;
    tile_id nrTiles = data->GetAbstrDomainUnit()->GetNrTiles();
    for (tile_id t = 0; t != nrTiles; ++t) {
        lock.LockTile(t);
        SizeT n = object->GetNrTileElements(t);
        for (SizeT first = 0; first < n;) {
            SizeT count = std::min<SizeT>(n - first, SizeT(buffer.size()));
            // A tile of 10000 elements is read as 4096, 4096 and 1808.
            SizeT got = object->GetValuesAsUInt8Array(first, count, buffer.data(), t);
            // Without this stop, a call that gives nothing would repeat for ever, as first would
            // not advance.
            if (got == 0)
                break;
            nrFalse += SizeT(std::count(buffer.begin(), buffer.begin() + got, UInt8(0)));
            first += got;
        }
    }
    return nrFalse;
}

} // namespace kel
