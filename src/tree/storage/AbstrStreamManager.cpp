/*
 * Stores and loads data items and unit ranges as binary streams, one per tile or range, with the
 * current storage session moving the values and the derived kind opening the streams.
 * GetStreamName is the single source of the names, so that reading, writing and dropping meet at
 * the same stream. The data-item methods work on a storage that the caller has opened, while the
 * unit-range methods open it themselves through a handle for their own scope. A stream that cannot
 * be opened ends an operation with false, not with an error.
 */
#include "tree/storage/AbstrStreamManager.h"

#include "core/actors/SuspendTrigger.h"
#include "core/errors/ContextHandle.h"
#include "core/streams/BinaryStream.h"
#include "core/text/Format.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/StorageSession.h"

namespace kel {

namespace {

/// The contexts of every data-item and unit operation: the item in its role and the holder.
struct ItemContexts {
    // Both contexts last as long as the struct, so each operation declares it before its first
    // step that can raise.
    ItemContexts(const PersistentObject* item, const char* role, const PersistentObject* storageHolder)
        : itemContext(item, role), holderContext(storageHolder, "StorageParent") {}
    ObjectContextHandle itemContext;
    ObjectContextHandle holderContext;
};

const PersistentObject* AsObject(const TreeItem* item) {
    return item;
}

// The conversion goes through the session, so a storage session must be current before any read or
// write starts.
const TreeItem* AsTreeItem(const AbstrDataItem* item) {
    return CurrStorageSession().AsTreeItem(item);
}

const TreeItem* AsTreeItem(const AbstrUnit* unit) {
    return CurrStorageSession().AsTreeItem(unit);
}

/// Gives back a tile lock also when the writing raises.
class TileLockScope {
public:
    // When taking the lock raises, the destructor does not run, so a lock that was never obtained
    // is not given back.
    TileLockScope(const AbstrDataItem* item, std::uint32_t tile) : m_Item(item), m_Tile(tile) {
        CurrStorageSession().LockTile(item, tile, true);
    }
    ~TileLockScope() { CurrStorageSession().LockTile(m_Item, m_Tile, false); }
    TileLockScope(const TileLockScope&) = delete;
    TileLockScope& operator=(const TileLockScope&) = delete;

private:
    // Not a counted reference: the item must outlive the scope.
    const AbstrDataItem* m_Item;
    std::uint32_t m_Tile;
};

} // namespace

SharedStr AbstrStreamManager::GetStreamName(const TreeItem* storageHolder, const TreeItem* item, std::uint32_t tile) {
    SharedStr name(AsObject(item)->GetRelativeName(AsObject(storageHolder)));
    // Tile 0 and 0xFFFFFFFF (the whole item) share the plain name, which a unit range uses too.
    // For an item "a/b", tile 0 gives "a/b" and tile 3 gives "a/b.3".
    if (tile != 0 && tile != 0xFFFFFFFF)
        name += mySSPrintF(".%d", tile);
    return name;
}

std::optional<SharedStr> AbstrStreamManager::GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const {
    // The holder's own stream stands for the storage as a whole.
    const SharedStr name = GetStreamName(storageHolder, item, 0);
    // The relative name is empty when the item is the holder itself; the empty part returned here
    // claims the whole storage, unlike nullopt, which would claim nothing.
    if (name.empty())
        return SharedStr();
    return mySSPrintF("stream '%s'", name);
}

std::unique_ptr<OutStreamBuff> AbstrStreamManager::OpenOutStream(const TreeItem* storageHolder, const char* streamName,
                                                                 const AbstrDataItem* dataItem, std::uint32_t tile) {
    const SharedStr shown = GetDisplayName(); // outlives the context, which keeps the pointer
    CDebugContextHandle trace(shown.c_str(), "OpenOutStream", true);
    ObjectContextHandle holderContext(AsObject(storageHolder), "StorageHolder");
    return DoOpenOutStream(storageHolder, streamName, dataItem, tile);
}

std::unique_ptr<InpStreamBuff> AbstrStreamManager::OpenInpStream(const TreeItem* storageHolder,
                                                                 const char* streamName) const {
    const SharedStr shown = GetDisplayName(); // outlives the context, which keeps the pointer
    CDebugContextHandle context(shown.c_str(), "OpenInpStream", false);
    return DoOpenInpStream(storageHolder, streamName);
}

bool AbstrStreamManager::ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) {
    const TreeItem* asItem = AsTreeItem(item);
    ItemContexts contexts(AsObject(asItem), "DataItem", AsObject(storageHolder));
    // The name is a temporary that lives until this statement ends, so a kind must not keep the
    // pointer in the stream it returns.
    std::unique_ptr<InpStreamBuff> in =
        OpenInpStream(storageHolder, GetStreamName(storageHolder, asItem, tile).c_str());
    if (!in)
        return false;
    BinaryInpStream stream(in.get());
    CurrStorageSession().ReadTile(item, tile, stream);
    in.reset();
    // A suspended read has found its stream but may not have filled the tile, so it must not count
    // as done.
    return !SuspendTrigger::DidSuspend();
}

bool AbstrStreamManager::WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item) {
    const TreeItem* asItem = AsTreeItem(item);
    ItemContexts contexts(AsObject(asItem), "DataItem", AsObject(storageHolder));
    StorageSession& session = CurrStorageSession();
    std::uint32_t nrTiles = session.GetNrTiles(item);
    for (std::uint32_t t = 0; t != nrTiles; ++t) {
        // Declared before the stream, so that the stream is closed before the tile is unlocked,
        // also when WriteTile raises.
        TileLockScope lock(item, t);
        std::unique_ptr<OutStreamBuff> out =
            OpenOutStream(storageHolder, GetStreamName(storageHolder, asItem, t).c_str(), item, t);
        if (!out)
            return false;
        BinaryOutStream stream(out.get());
        session.WriteTile(item, t, stream);
    }
    // The streams of tiles that an earlier write had beyond these go, so that a domain of more tiles later finds
    // no values of another version of the item in them.
    for (std::uint32_t t = nrTiles;; ++t) {
        const SharedStr name = GetStreamName(storageHolder, asItem, t);
        // The stream opened as a test is closed again when the condition has been evaluated, so it
        // is no longer open when DropStream removes it.
        if (!OpenInpStream(storageHolder, name.c_str()))
            break;
        DropStream(storageHolder, name.c_str());
    }
    return true;
}

bool AbstrStreamManager::ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const {
    const TreeItem* asItem = AsTreeItem(unit);
    ItemContexts contexts(AsObject(asItem), "Unit", AsObject(storageHolder));
    // A missing storage is an ordinary answer here: false, before any attempt to open it.
    if (!IsOpen() && !DoCheckExistence(storageHolder))
        return false;
    // Declared before the stream, so that the stream is gone when the handle closes the storage. A
    // storage that was open already stays open.
    StorageReadHandle handle(this, storageHolder, asItem, false);
    if (!IsOpen())
        return false;
    std::unique_ptr<InpStreamBuff> in = OpenInpStream(storageHolder, GetStreamName(storageHolder, asItem, 0).c_str());
    if (!in)
        return false;
    BinaryInpStream stream(in.get());
    CurrStorageSession().LoadRange(unit, stream);
    return true;
}

bool AbstrStreamManager::WriteUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) {
    const TreeItem* asItem = AsTreeItem(unit);
    ItemContexts contexts(AsObject(asItem), "Unit", AsObject(storageHolder));
    // The handle outlives the streams below: they are destroyed first, and the storage is closed
    // after that.
    StorageWriteHandle handle(this, storageHolder, asItem);
    if (!IsOpen() || IsReadOnly())
        return false;
    // A range has no tiles, so no data item is passed, and the plain name is the one that
    // ReadUnitRange looks for.
    std::unique_ptr<OutStreamBuff> out =
        OpenOutStream(storageHolder, GetStreamName(storageHolder, asItem, 0).c_str(), nullptr, 0);
    if (!out)
        return false;
    BinaryOutStream stream(out.get());
    CurrStorageSession().StoreRange(unit, stream);
    return true;
}

} // namespace kel
