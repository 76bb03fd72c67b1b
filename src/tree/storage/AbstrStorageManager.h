// The base of every storage kind. A storage manager binds one storage (a file, a folder, a database) to the items
// below the item that names it, its storage holder. Managers are shared: one per storage, found by the storage's
// resolved file name, made by the kind registered for the storage type (StorageClass.h).
#pragma once

#include "core/actors/Actor.h"
#include "core/objects/PersistentObject.h"
#include "core/objects/SharedPtr.h"
#include "core/platform/FileSystem.h"
#include "core/text/SharedStr.h"
#include "core/text/TokenID.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kel {

class AbstrDataItem;
class AbstrUnit;
class TreeItem;

/// How far a storage kind completes the configured items from what the storage holds.
enum SyncMode : std::uint32_t {
    SM_AllTables = 0,        ///< every table or layer of the storage becomes an item
    SM_ConfiguredTables = 1, ///< only the items that the configuration declares are completed
    SM_None = 2,             ///< nothing is added or completed
};

/// The state bits of a manager.
enum StorageManagerState : std::uint8_t {
    SMS_ReadOnly = 0x01,
    SMS_Written = 0x02, ///< opened for writing since it was last closed
    SMS_Open = 0x04,
    SMS_CommitOnClose = 0x08,
    SMS_WriteDenied = 0x10, ///< read-only because the file system refuses writes, not because it was asked for
};

class AbstrStorageManager : public PersistentSharedObj {
public:
    AbstrStorageManager(const AbstrStorageManager&) = delete;
    AbstrStorageManager& operator=(const AbstrStorageManager&) = delete;

    /// The manager of a full storage name, found or made; null for an empty name. An empty type is taken from the
    /// name's extension. No reference is added: the caller takes one.
    static AbstrStorageManager* Construct(const char* fullStorageName, TokenID storageType, bool readOnly);
    /// The manager of an item's storage name: a name that begins with '=' is evaluated in the item's context, then
    /// made a full storage name. A name that uses an environment variable that is not set is refused: without
    /// it, the name would point elsewhere than meant (the root folder, say).
    static AbstrStorageManager* Construct(const TreeItem* item, SharedStr storageName, TokenID storageType,
                                          bool readOnly);
    /// The type under which a manager for the name is made: the given type, else the name's extension; "mdb" is
    /// "odbc".
    static TokenID GetStorageType(const char* fullStorageName, TokenID storageType);
    /// The manager registered for the storage that the name resolves to, or null.
    static AbstrStorageManager* Find(const char* fullStorageName);
    /// Refuses a manager of the type for the name while one of another kind is registered for it: no second manager
    /// of that name is made.
    static void CheckKindOfExisting(const char* fullStorageName, TokenID storageType);
    /// Whether a file whose change time a manager found for an item read from it has another one now: changed by
    /// another program since it was last looked at. Each change is answered once.
    static bool AnyWatchedFileChanged();
    /// Has AnyWatchedFileChanged also look at a file that no storage reads but a calculation looked for (whether it
    /// exists decides the result), with the change stamp that it had then (0: missing).
    static void WatchOutsideFile(WeakStr file, FileDateTime stamp);
    /// Whether the storage of an item's storage name exists; a manager is found or made read-only for it.
    static bool DoesExist(const char* storageName, TokenID storageType, const TreeItem* item);
    /// The SyncMode property of the item or its nearest ancestor that sets one; SM_ConfiguredTables without.
    static SyncMode GetSyncMode(const TreeItem* item);

    /// The name with every placeholder replaced (StorageNames.cpp); an environment variable that is not set gives
    /// the empty text, and its name is passed in unsetVariable when that is given.
    static SharedStr Expand(const TreeItem* item, SharedStr name, SharedStr* unsetVariable = nullptr);
    /// The full storage name of an item's storage name: expanded, and resolved against the folders of the
    /// configuration files in which the item and its ancestors were declared.
    static SharedStr GetFullStorageName(const TreeItem* item, const SharedStr& storageName,
                                        SharedStr* unsetVariable = nullptr);
    /// The same without an item, relative to a configuration folder.
    static SharedStr GetFullStorageName(const char* configDir, const char* storageName);

    /// The number of registered managers.
    static std::size_t NrRegistered();

    const char* GetName() const override { return m_Name.c_str(); }
    WeakStr GetNameStr() const { return m_Name; }
    /// The resolved name under which the manager is registered: one for every spelling of one file.
    WeakStr GetKey() const { return m_Key; }
    /// The name as messages and traces show it: the value of a password key (PWD=, in any case, also in braces)
    /// is masked.
    SharedStr GetDisplayName() const;
    static SharedStr MaskPassword(WeakStr text);
    /// The storage name that the holder's properties give, full and masked as GetDisplayName shows it: the name of a
    /// storage whose manager could not be had.
    static SharedStr DisplayNameOf(const TreeItem* holder);
    void Release() const override;

    bool IsReadOnly() const { return m_State & SMS_ReadOnly; }
    bool IsOpen() const { return m_State & SMS_Open; }
    bool IsWritten() const { return m_State & SMS_Written; }
    bool MustCommitOnClose() const { return m_State & SMS_CommitOnClose; }
    /// Whether the storage was asked for writing but may not be written: an existing file without write access.
    bool IsWriteDenied() const {
        return (m_State & (SMS_ReadOnly | SMS_WriteDenied)) == (SMS_ReadOnly | SMS_WriteDenied);
    }

    /// True when open, else whether the storage exists.
    bool DoesExist(const TreeItem* storageHolder) const;
    /// True when open for writing; otherwise what the file system says.
    bool IsWritable() const;
    /// The storage's last change time, asked again only after a new time stamp was issued.
    FileDateTime GetCachedChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const;
    /// The same for an item whose values are read from the storage: the files whose times it finds are watched.
    FileDateTime GetWatchedChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const;
    /// Lets the kind complete the items below the holder from the storage, as the SyncMode says.
    void UpdateTree(const TreeItem* storageHolder, TreeItem* curr) const;
    /// Writes the meta information configured for an item just written (MetaInfoExport.cpp).
    void ExportMetaInfo(const TreeItem* storageHolder, const TreeItem* curr);
    /// Every later close is a close without commit.
    void DoNotCommitOnClose() { m_State &= ~SMS_CommitOnClose; }
    /// Raises, naming the storage, when what stands under its name is of no shape that the kind reads: a folder
    /// where the kind reads one file, or a pipe or device, on which a read would wait or fail without a reason.
    void CheckShapeForRead() const;
    /// The failure of a storage that is not there, followed by what stands under its name: nothing, or a link to a
    /// target that is not there.
    SharedStr WhyNotThere(const char* failure) const;

    /// What a storage name names on disk: a name that the kind resolves itself (a database, a set of files), a
    /// file or a folder, or one file only.
    enum class StorageShape : std::uint8_t { AnyName, FileOrFolder, OneFile };

    // What a storage kind implements.
    virtual bool Commit(const TreeItem* storageHolder, const TreeItem* curr);
    /// The change stamp of the part's file (GetFileOrDirChangeStamp): equal while the same file is unchanged, so
    /// that a file of another folder renamed into place is a change too; 0 for a storage that is not there.
    virtual FileDateTime GetLastChangeDateTime(const TreeItem* storageHolder, const char* relativeName) const;
    /// The name under which the calculation cache remembers the change time of a part of this storage, which it
    /// keeps in its bookkeeping file: the resolved name with any password masked, and the part's relative name.
    SharedStr GetChangeKey(const char* relativeName) const;
    virtual bool ReadDataItem(const TreeItem* storageHolder, AbstrDataItem* item, std::uint32_t tile) = 0;
    virtual bool WriteDataItem(const TreeItem* storageHolder, const AbstrDataItem* item);
    virtual bool ReadUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit) const;
    virtual bool WriteUnitRange(const TreeItem* storageHolder, const AbstrUnit* unit);
    /// What writing the item replaces in the storage: the whole storage (an empty name), a named part of it (a
    /// column, a stream), or nothing when the kind writes nothing of the item. No two items of one configuration
    /// write one part: the later of them would replace what the first reported stored. By default a data item
    /// takes the whole storage and a unit nothing.
    virtual std::optional<SharedStr> GetWritePart(const TreeItem* storageHolder, const TreeItem* item) const;
    virtual ActorVisitState VisitSuppliers(ActorVisitor& visitor, const TreeItem* storageHolder,
                                           const TreeItem* curr) const;
    virtual void StartInterest(const TreeItem* storageHolder, const TreeItem* curr) const;
    virtual void StopInterest(const TreeItem* storageHolder, const TreeItem* curr) const;
    virtual void DropStream(const TreeItem* storageHolder, const char* relativeName);
    /// The folder that holds the storage.
    virtual SharedStr GetUrl() const;
    virtual bool CanWriteTiles() const { return false; }
    /// False for a kind that only reads: WriteDataItem refuses every item, so values read from it cannot be edited.
    virtual bool WritesDataItems() const { return true; }
    /// What a file that a write of this storage puts beside its own is to it, such as "its world file", so that a
    /// failure to put that file in place names the storage first; null for any other file.
    virtual const char* GetCompanionRole(WeakStr) const { return nullptr; }
    virtual AbstrUnit* CreateGridDataDomain(const TreeItem* storageHolder);
    virtual void DoUpdateTree(const TreeItem* storageHolder, TreeItem* curr, SyncMode mode) const;
    /// Why completing the holder's tree from what the storage holds now would refuse the item, a sub-item whose
    /// storage is turned off; empty when it would not. A save asks it before it writes such an item, so as not to
    /// write a configuration that cannot be loaded.
    virtual SharedStr DisabledItemRefusal(const TreeItem* storageHolder, const TreeItem* item) const;
    /// Called after every open for writing.
    virtual void DoWriteTree(const TreeItem* storageHolder);
    virtual bool DoCheckExistence(const TreeItem* storageHolder) const;
    virtual bool DoCheckWritability() const;
    virtual void DoCreateStorage(const TreeItem* storageHolder);
    virtual void DoOpenStorage(const TreeItem* storageHolder, bool forWrite) const;
    virtual void DoCloseStorage(bool commit) const;
    /// Gives back what the manager can do without; false when something could not be released.
    virtual bool ReduceResources() { return true; }
    virtual StorageShape GetStorageShape() const { return StorageShape::AnyName; }

    static const Class* GetStaticClass();

protected:
    AbstrStorageManager();
    ~AbstrStorageManager() override;

    /// Names the manager, sets its read-only flag, clears written and registers it under the name, replacing the
    /// registry's entry for the same storage.
    void InitStorageManager(const char* name, bool readOnly);

    /// Used by the handles and by Construct; a kind calls them only for storages it opens itself.
    /// The change time that GetLastChangeDateTime found last; kinds keep it up to date.
    FileDateTime GetCachedChangeTime() const { return m_CachedChangeTime; }
    void SetCachedChangeTime(FileDateTime time) const { m_CachedChangeTime = time; }
    /// Remembers the change time found for one of the storage's files while GetWatchedChangeDateTime asks, so that
    /// an update notices when another program changes it.
    void WatchFile(WeakStr file, FileDateTime time) const;
    /// The change time of the storage's own file (0: none) combined with those of the files that are read beside
    /// it (a world file, the tables of a shapefile), each of them watched; the result is the cached change time.
    FileDateTime WithFilesBeside(FileDateTime own, const std::vector<SharedStr>& files) const;

    bool OpenForRead(const TreeItem* storageHolder) const;
    void OpenForWrite(const TreeItem* storageHolder);
    void CloseStorage() const;

private:
    friend class StorageClass;
    friend class StorageCloseHandle;
    friend class StorageReadHandle;
    friend class StorageWriteHandle;

    void Unregister();

    SharedStr m_Name;
    SharedStr m_Key; ///< the resolved name under which the registry holds the manager
    mutable FileDateTime m_CachedChangeTime = 0;
    mutable std::uint32_t m_CacheTimeStamp = 0;
    /// Which part of the storage the cached change time is of (a hash of its relative name): the files of a folder
    /// storage each have their own time.
    mutable std::size_t m_CachedPart = 0;
    /// The files whose change times were found, with those times, for AnyWatchedFileChanged.
    mutable std::map<std::string, FileDateTime, std::less<>> m_WatchedFiles;
    mutable std::uint8_t m_State = SMS_CommitOnClose;
};

/// The base of the grid kinds: it makes the grid's domain unit, of value type IPoint, once.
class AbstrGridStorageManager : public AbstrStorageManager {
public:
    /// The grid domain, made and given its range from the storage at the first call.
    AbstrUnit* CreateGridDataDomain(const TreeItem* storageHolder) override;

    /// A DialogData text that says where the cells of a grid read from the holder lie, with the unit of points
    /// that it names (null where it names no unit).
    struct Placement {
        const TreeItem* item;
        SharedStr text;
        const AbstrUnit* unit;
    };
    /// The DialogData texts of the item read from the holder, of its ancestors up to the holder and of a data
    /// item's domain read from the same holder, in that order, each with the unit that it names as the read
    /// finds it: from the parent of a unit, else from the holder. What that unit is made of places the cells, and
    /// the projection of the grid ends in it.
    static std::vector<Placement> PlacementOf(const TreeItem* item, const TreeItem* storageHolder);
    /// Makes a holder whose grid was read (its manager exists) work out its tree and place again, as a change of
    /// its file does; other holders are left alone, none is made here.
    static void PlaceAgain(const TreeItem* storageHolder);
    /// The unit that placed a grid read from the holder is a supplier of what is read from it: a change of it
    /// places the grid anew.
    ActorVisitState VisitSuppliers(ActorVisitor& visitor, const TreeItem* storageHolder,
                                   const TreeItem* curr) const override;

protected:
    AbstrGridStorageManager() = default;
    ~AbstrGridStorageManager() override;

private:
    AbstrUnit* m_GridDomain = nullptr;
    SharedPtr<const TreeItem> m_GridDomainHold; ///< the counted reference to the grid domain
};

/// Closes, when it ends, what the read or write handle derived from it opened, and registers the storage's change
/// time with the calculation cache when it was made for an item inside the holder.
class StorageCloseHandle {
public:
    StorageCloseHandle(const AbstrStorageManager* manager, const TreeItem* storageHolder, const TreeItem* item);
    /// Raises an error of the close, unless the handle is destroyed by another error.
    ~StorageCloseHandle() noexcept(false);
    StorageCloseHandle(const StorageCloseHandle&) = delete;
    StorageCloseHandle& operator=(const StorageCloseHandle&) = delete;

protected:
    SharedPtr<const AbstrStorageManager> m_OpenedManager; ///< set only when this handle opened the storage
    const AbstrStorageManager* m_Manager;
    std::uint32_t m_TimeStamp = 0;
    SharedPtr<const TreeItem> m_StorageHolder;
    SharedPtr<const TreeItem> m_Item;
    int m_UncaughtAtStart = std::uncaught_exceptions();
};

/// Opens the storage for reading for the scope, unless it is open already.
class StorageReadHandle : public StorageCloseHandle {
public:
    /// With mustExist, a storage that does not exist raises "Failed to Open storage for Reading".
    StorageReadHandle(const AbstrStorageManager* manager, const TreeItem* storageHolder, const TreeItem* item,
                      bool mustExist);
};

/// Opens the storage for writing for the scope; one open for reading only is opened again for writing.
class StorageWriteHandle : public StorageCloseHandle {
public:
    StorageWriteHandle(AbstrStorageManager* manager, const TreeItem* storageHolder, const TreeItem* item);
};

} // namespace kel
