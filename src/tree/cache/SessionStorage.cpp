// What the storage layer asks of the configuration session: its folders, the first value of a data item as text,
// the evaluation of names that begin with '=', the cache's times of outside files, and the values and ranges that
// stream storages read and write.
#include "core/streams/BinaryStream.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/AbstrCalculator.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/storage/StorageSession.h"
#include "tree/units/AbstrUnit.h"
#include "tree/units/Unit.h"
#include "tree/units/UnitClass.h"

namespace kel {

namespace {

class SessionStorage final : public StorageSession {
public:
    explicit SessionStorage(const SessionData& session) : m_Session(session) {}

    SharedStr GetConfigFileFolder() const override { return m_Session.GetConfigFolder(); }
    SharedStr GetConfigDir() const override { return m_Session.GetConfigDir(); }

    SharedStr GetFirstValueText(const TreeItem* item) const override {
        if (!item || !item->IsDataItem())
            return SharedStr();
        auto* dataItem = static_cast<const AbstrDataItem*>(item);
        PreparedDataReadLock lock(dataItem, true);
        return dataItem->GetRefObj()->GetValueAsSharedStr(0);
    }
    SharedStr EvaluatePossibleStringExpr(const TreeItem* context, WeakStr text) const override {
        return AbstrCalculator::EvaluatePossibleStringExpr(context, text);
    }

    std::uint32_t DetermineExternalChange(const char* storage, FileDateTime fileTime) override {
        DataStoreManager* cache = DataStoreManager::Curr();
        return cache ? cache->DetermineExternalChange(storage, fileTime) : 0;
    }
    void RegisterExternalTS(const char* storage, FileDateTime fileTime, std::uint32_t timeStamp) override {
        if (DataStoreManager* cache = DataStoreManager::Curr())
            cache->RegisterExternalTS(storage, fileTime, timeStamp);
    }

    std::uint32_t GetNrTiles(const AbstrDataItem* item) const override {
        return item->GetAbstrDomainUnit()->GetNrTiles();
    }
    void LockTile(const AbstrDataItem* item, std::uint32_t tile, bool lock) const override {
        // The values that are written are those of the item at the end of the chain of referred items.
        auto* data = const_cast<AbstrDataObject*>(item->GetRefObj());
        if (lock)
            data->AddTileLock(tile);
        else
            data->RelTileLock(tile);
    }
    void ReadTile(AbstrDataItem* item, std::uint32_t tile, BinaryInpStream& in) const override {
        // A stored file must hold the tile's values: one that says it has none is refused, not read as zeros.
        item->GetDataObj()->ReadTileData(in, tile, false);
    }
    void WriteTile(const AbstrDataItem* item, std::uint32_t tile, BinaryOutStream& out) const override {
        item->GetRefObj()->WriteTileData(out, tile);
    }
    void LoadRange(const AbstrUnit* unit, BinaryInpStream& in) const override {
        const_cast<AbstrUnit*>(unit)->LoadRange(&in.Buffer());
    }
    void StoreRange(const AbstrUnit* unit, BinaryOutStream& out) const override {
        // A calculated unit refers to the result that holds its range.
        const TreeItem* ultimate = unit->UltimateItem();
        (ultimate->IsUnit() ? static_cast<const AbstrUnit*>(ultimate) : unit)->StoreRange(&out.Buffer());
    }
    AbstrUnit* CreateGridDomainUnit() const override { return Unit<IPoint>::GetStaticClass()->CreateTmpUnit(nullptr); }
    const TreeItem* AsTreeItem(const AbstrDataItem* item) const override { return item; }
    const TreeItem* AsTreeItem(const AbstrUnit* unit) const override { return unit; }

    bool HasDataBlockCalculator(const TreeItem* item) const override {
        const AbstrCalculator* calculator = item->GetCurrCalculator();
        return calculator && calculator->IsDataBlockTask();
    }
    /// Values written into an item with a data block stand: the block and its result go.
    void TakeOverDataBlock(TreeItem* item) const override { item->SetCalculator(nullptr); }

private:
    const SessionData& m_Session;
};

} // namespace

void SessionData::InstallStorageSession() {
    m_StorageSession = std::make_unique<SessionStorage>(*this);
    SetStorageSession(m_StorageSession.get());
}

void SessionData::RemoveStorageSession() {
    if (GetStorageSession() == m_StorageSession.get())
        SetStorageSession(nullptr);
    m_StorageSession.reset();
}

} // namespace kel
