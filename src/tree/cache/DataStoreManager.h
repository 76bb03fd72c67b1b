// The calculation cache of the current session: calculated values in mapped files under the cache folder, which
// controller produced which file and which unit range, and the change time stamps of outside files. Its
// bookkeeping is written to "CacheInfo" when the session ends and read back when the next one opens.
#pragma once

#include "core/objects/SharedPtr.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/SharedStr.h"
#include "symbols/LispRef.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kel {

class AbstrDataItem;
class AbstrStorageManager;
class AbstrUnit;
class BinaryInpStream;
class PolymorphOutStream;
class SessionData;
class DataController;
enum class TileCounts;
class KelException;
class TreeItem;
class TreeItemDualRef;

class DataStoreManager {
public:
    static DataStoreManager* Create(TreeItem* root);
    /// A cache of the session's own for when another process holds the shared one: it lives in a fresh folder
    /// beside that one, starts empty, keeps nothing for later sessions and goes with its files when the session
    /// ends. Results whose values only a cache finds again (the sub-items of a calculated container) then stay
    /// reachable.
    static DataStoreManager* CreatePrivate(TreeItem* root, WeakStr sharedFolder);
    static DataStoreManager* Curr();
    /// Makes a session's cache (or none) the current one again when its session becomes current again.
    static void MakeCurrent(DataStoreManager* manager);
    static DataStoreManager* Get(const TreeItem*) { return Curr(); }
    ~DataStoreManager();

    AbstrStorageManager* GetStorageManager() const { return m_StorageManager.get(); }
    /// The folder of the cache: the expanded "%CalcCacheDir%" of the root; empty without a storage manager.
    SharedStr GetCacheFolder() const;
    SafeFileWriterArray& GetWriters() { return m_Writers; }

    /// Whether the values of the item go to a temporary file: not bound to a controller, and reproducible,
    /// endogenous or outside the tree.
    static bool IsTemporary(const AbstrDataItem* item);
    /// The folder below a cache folder that holds the temporary files.
    static SharedStr TemporaryFolderOf(WeakStr cacheFolder);

    // Values of data items.
    void CreateData(const AbstrDataItem* item);
    /// Opens the values of the item again; false when they were a result whose files proved damaged: the result is
    /// then dropped, with a warning, and calculated again on the next request.
    bool OpenData(const AbstrDataItem* item);
    /// The same, with the tiles taking as many elements as the domain counts or as their files hold.
    bool OpenData(const AbstrDataItem* item, TileCounts counts);
    void CloseData(const AbstrDataItem* item);
    /// Drops the item's values, a result bound to a controller whose files could not be opened (`error`), so that
    /// they are calculated again; false for values that no rule makes again.
    bool DropDamagedResult(const AbstrDataItem* item, const KelException& error);
    void DropData(const AbstrDataItem* item);
    /// Lets go of what the cache keeps of the data items of a branch that is taken back as if it had never been
    /// made: their files, and the controllers that hold the items for those files, so that the branch can go.
    void ForgetBranch(const TreeItem* branch);
    void AssociateMappedFile(const DataController* controller, const AbstrDataItem* item);
    void MapDataDC(const AbstrDataItem* item, const DataController* controller);
    const DataController* UnMapDataDC(const AbstrDataItem* item);

    // Ranges of units.
    void MapUnitDC(const AbstrUnit* unit, const DataController* controller);
    const DataController* UnMapUnitDC(const AbstrUnit* unit);
    const DataController* GetUnitDC(const AbstrUnit* unit) const;
    /// For a calculated result outside the tree (a unit, a data item or a container) or a sub-item of one: the
    /// controller that made that result and makes it or its sub-items again when their values went; null for any
    /// other item, and when the cache does not know it.
    const DataController* GetResultDC(const TreeItem* subItem) const;
    /// Remembers the controller of a calculated data item or container with sub-items, which find it through
    /// GetResultDC; units are found through their range's controller.
    void MapResultDC(const TreeItem* result, const DataController* controller);
    /// Remembers, without holding it, the controller of a calculated data item outside the tree, so that whoever
    /// holds only that item (a client that had a rule parsed) has its values made by an update; the entry goes
    /// when the controller lets go of the item.
    void MapRootResultDC(const TreeItem* result, const DataController* controller);
    void DropUnit(const AbstrUnit* unit);
    bool LoadRange(AbstrUnit* unit, const DataController* controller);
    void StoreRange(const AbstrUnit* unit, const DataController* controller);

    // Controllers and outside files.
    void InvalidateDC(const DataController* controller);
    /// For a controller that an earlier session left a result for: the first time the session asks for it, the
    /// result is dropped unless the items that its key names are made as they were then.
    void CheckFoundAgain(const DataController* controller);
    void DropDC(const TreeItemDualRef* reference);
    /// The time stamp of a storage's file time. A storage whose time differs from the one it had when it was asked
    /// last has changed, also when its new time is one seen before: a file put back from a copy that kept its time
    /// is newer than what was calculated from the file it replaced.
    /// A storage that had a time and has none now (its file went) is newer than anything calculated before, in this
    /// session and, while it stays away, in the next ones. So is one that has no time to tell (a database server, a
    /// source that the file system does not know): its time stamp is the same throughout one session and newer than
    /// every result that an earlier session left.
    std::uint32_t DetermineExternalChange(const char* storage, std::uint64_t fileTime);
    /// After the system wrote a storage: its file time belongs to the time stamp of what was written.
    void RegisterExternalTS(const char* storage, std::uint64_t fileTime, std::uint32_t timeStamp);

    /// Who keeps a cache folder from this cache.
    enum class FolderHolder { none, otherProcess, otherSession };
    /// Takes the cache folder for this cache for as long as it lives, and answers none; otherwise who holds it:
    /// another process, or another session of this process that is still open. Either way this session must leave
    /// its files alone: each session numbers the files it writes from its own bookkeeping, and reads and removes
    /// what that names.
    FolderHolder LockFolder();
    /// Keeps the cache folder taken for as long as the tree lives, beyond this cache: a configuration given back
    /// while the program still holds some of its items goes on using their files, which a later session in this
    /// process must then leave alone, as it does while this one is open.
    void KeepFolderForTree(const TreeItem* root) const;
    /// The tree went: the cache folder that KeepFolderForTree kept for it is free again, once its other users went.
    static void ReleaseFolderOfTree(const TreeItem* root);

    // The bookkeeping file.
    /// Forgets the temporary files and reads what an earlier session left; a missing file leaves the cache empty.
    void ReadCacheInfo();
    /// Writes the bookkeeping when it changed and commits the cache's files; when the process terminates, nothing
    /// of the storage is committed.
    void Close(bool terminating);
    bool IsChanged() const { return m_Changed; }
    /// Whether the time stamp is one that the results and outside files of an earlier session were given when
    /// their bookkeeping was read.
    bool IsRestoredTS(unsigned ts) const { return ts != 0 && ts >= m_RestoredFirstTS && ts <= m_RestoredLastTS; }
    std::uint32_t GetFileCounter() const { return m_FileCounter; }

private:
    DataStoreManager(TreeItem* root, SharedStr storageName, bool isPrivate);
    /// The controller of the item's own expression, made to refer to the item and held by the cache.
    const DataController* EnterItemController(const AbstrDataItem* item);
    /// The time stamps of the controllers of the data files and of the unit ranges, asked before anything is
    /// committed.
    struct CacheStamps {
        std::vector<std::pair<const DataController*, unsigned>> files;
        std::vector<std::pair<const DataController*, unsigned>> ranges;
    };

    void ReadCacheInfoFile();
    /// Reads the recorded files of the first nrFiles entries and drops each entry whose files are missing or
    /// changed their size, with a warning that names the file; answers the controllers of the dropped entries.
    std::unordered_set<const DataController*>
    DropDamagedFiles(BinaryInpStream& in, const std::vector<std::pair<SharedPtr<DataController>, unsigned>>& entries,
                     std::uint32_t nrFiles);
    /// The fields of the bookkeeping, without its check sum.
    void WriteBookkeeping(PolymorphOutStream& out, const CacheStamps& stamps) const;
    /// The fingerprint to record for a result: the one it was read with, else one of the tree as it is now; a
    /// symbol that no fingerprint equals when the tree cannot give one.
    LispRef FingerprintOf(const DataController* controller) const;
    void WriteCacheInfo(const CacheStamps& stamps);
    /// Forgets the results that any of these files holds values of, as their values did not reach them.
    void ForgetResultsIn(const std::vector<SharedStr>& files);
    /// Empties every map and clears the flags that mirror them.
    void ForgetAll();
    void Hold(const DataController* controller);
    /// The item path of a calculated result's file name; empty for other names.
    static std::string ItemPathOf(WeakStr relative);
    /// Whether no item of the configuration has the path any more; an item that may lie below the result of a rule
    /// counts as there.
    bool IsItemPathGone(std::string_view path) const;
    /// Drops the results of an earlier session, not asked for in this one, of items that the configuration no longer
    /// has.
    void DropResultsOfRemovedItems();
    /// Makes the controller that of the item path of the file, dropping the result of the one before it.
    void TakeOverItemPath(WeakStr relative, const DataController* controller);
    void CheckArgumentsFoundAgain(SessionData& session, LispPtr expr);
    /// Forgets what the named items of the controller's key stood for when its result was read.
    void ForgetOrigin(const DataController* controller);
    /// Removes the folder of temporary files; what cannot be removed is warned of and stays.
    void DeleteTemporaryFiles() const;
    std::uint32_t MissingStorageTS(const char* storage);
    /// Whether this cache is the only one of the process on its folder, whose files are then all its own.
    bool IsSoleUser() const;
    /// Removes the files of the kinds that the cache writes below its folder which no entry names: results that were
    /// dropped or made again, the previous versions that a commit moved aside, and what killed runs left.
    void RemoveUnnamedFiles() const;
    void RemoveUnnamedFilesOf(WeakStr cacheFolder) const;

    SharedPtr<AbstrStorageManager> m_StorageManager;
    std::uint64_t m_CacheInfoTime = 0;
    std::uint32_t m_FileCounter = 0;
    unsigned m_RestoredFirstTS = 1;
    unsigned m_RestoredLastTS = 0;
    TreeItem* m_Root;
    std::unordered_map<const DataController*, SharedStr> m_DataFiles;
    std::unordered_map<const AbstrDataItem*, const DataController*> m_ItemControllers;
    std::unordered_map<const DataController*, std::vector<char>> m_UnitRanges;
    std::unordered_map<const AbstrUnit*, const DataController*> m_UnitControllers;
    std::unordered_map<const TreeItem*, const DataController*> m_ResultControllers;
    std::map<std::uint64_t, unsigned> m_ExternalTimes;
    /// The file time that each storage had when it was last asked or written, by its change key.
    std::map<std::string, std::uint64_t, std::less<>> m_StorageTimes;
    /// The time stamp of the change that a storage without a time makes in this session (one gone missing, or one
    /// that has never had a time), by its change key.
    std::map<std::string, unsigned, std::less<>> m_MissingStorages;
    /// What the named items of a result's key stood for when an earlier session made the result; results of this
    /// session get theirs when the bookkeeping is written.
    std::unordered_map<const DataController*, LispRef> m_Fingerprints;
    /// The configuration whose session made each data file, for those of other sessions; the files of this one's
    /// have none.
    std::unordered_map<const DataController*, LispRef> m_Origins;
    /// This session's configuration, as the origin of its files.
    LispRef OwnOrigin() const;
    bool IsOwn(const DataController* controller) const;
    /// For each item path that names files of calculated results of this configuration, the controller whose result
    /// is the item's.
    std::unordered_map<std::string, const DataController*> m_ItemPathOwners;
    /// For an item path, the controllers whose results were the item's under earlier rules and are still to be
    /// dropped once no session holds them.
    std::unordered_map<std::string, std::vector<const DataController*>> m_FormerPathOwners;
    /// The controllers of results that an earlier session left which this session has not asked for yet.
    std::unordered_set<const DataController*> m_NotFoundYet;
    /// Every controller that the maps name is held until the cache goes, so that no entry outlives its controller.
    std::unordered_map<const DataController*, SharedPtr<const DataController>> m_HeldControllers;
    SafeFileWriterArray m_Writers;
    /// The folder that LockFolder took; empty when it took none.
    std::string m_LockedFolder;
    /// The session's own cache, which is neither read from nor written to the bookkeeping file.
    bool m_IsPrivate = false;
    bool m_Changed = false;
};

} // namespace kel
