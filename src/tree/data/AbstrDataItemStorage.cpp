// Reading a data item's values from a storage and writing them to one.
#include "tree/data/AbstrDataItem.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/text/Format.h"
#include "tree/data/DataLocks.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"

#include <string_view>
#include <vector>

namespace kel {

namespace {

/// The reason of a write that the storage refused: the storage's own text, after a line that names the storage
/// where that text does not, so that a refusal that names only a column or a cell still says which file it is of.
/// The storage is named as it is shown, without a password that its name may hold.
SharedStr WriteFailure(const AbstrStorageManager& manager, const KelException& error) {
    const SharedStr storage = manager.GetDisplayName();
    const std::string_view text = error.GetAsText().view();
    if (storage.empty() || text.find(storage.view()) != std::string_view::npos)
        return SharedStr(text);
    return mySSPrintF("Cannot write data to %s because\n%s", storage, text);
}

} // namespace

// An error is passed on without failing the item: the read that called this fails it with the error and the name
// of the file, as it does a unit whose range cannot be read.
bool AbstrDataItem::DoReadItem(const TreeItem* storageHolder) {
    const AbstrUnit* domain = GetAbstrDomainUnit();
    domain->GetCount(); // the range must be known before the tiles are read
    // Reading the range may have read the domain from its storage just now, which makes it newer than this
    // item: settle that change before the values come in, or it would invalidate them as soon as they are read.
    DetermineState();
    AbstrStorageManager* manager = storageHolder->GetStorageManager();
    if (!manager)
        throwItemErrorF("Storage %s does not exist", AbstrStorageManager::DisplayNameOf(storageHolder));
    if (!manager->IsOpen() && !manager->DoCheckExistence(storageHolder))
        throwItemErrorF("Storage %s does not exist", manager->GetDisplayName());

    DataWriteLock lock(this, DwlType::ReadFromStorage, nullptr, false);
    try {
        StorageReadHandle handle(manager, storageHolder, this, false);
        tile_id nrTiles = domain->GetNrTiles();
        for (tile_id t = 0; t != nrTiles; ++t) {
            lock.LockTile(t);
            if (!manager->ReadDataItem(storageHolder, this, t))
                throwItemError("Failure during Reading from storage");
        }
    } catch (...) {
        lock.DropData(); // what was read so far is no value of the item
        throw;
    }
    lock.Commit();
    return true;
}

bool AbstrDataItem::DoWriteItem(const TreeItem* storageHolder) const {
    try {
        if (!PrepareDataUsage(DRL_Update))
            return false;
        if (!storageHolder)
            return true;
        AbstrStorageManager* manager = storageHolder->GetStorageManager();
        if (!manager)
            return true;
        DataReadLock lock(this, false);
        // A storage that writes the whole item at once reads every tile: each is held in view, also when the
        // domain has several, which a lock of the whole array refuses.
        std::vector<TileLock> tileLocks;
        if (!manager->CanWriteTiles())
            for (tile_id t = 0, n = GetAbstrDomainUnit()->GetNrTiles(); t != n; ++t)
                tileLocks.emplace_back(GetRefObj(), t);
        try {
            StorageWriteHandle handle(manager, storageHolder, this);
            if (!manager->WriteDataItem(storageHolder, this))
                throwItemError("Failure during Writing");
        } catch (const KelException& error) {
            Fail(WriteFailure(*manager, error), PS_Commit);
            throw;
        }
        // The file of facts beside the storage names itself when it cannot be written; the item then fails, and
        // its new file does not take the old one's place.
        manager->ExportMetaInfo(storageHolder, this);
        // Said once the write has taken place: a log that says so before it would report a failed write as done.
        reportF(SeverityTypeID::ST_MajorTrace, "%s IS STORED IN %s", GetSourceName(), manager->GetDisplayName());
        return true;
    } catch (const KelException& error) {
        Fail(error.GetAsText(), PS_Commit);
        throw;
    }
}

} // namespace kel
