// One loaded configuration: its folder and name, its root item, the shared data controllers of its expressions,
// the time stamp at which it opened, its point order and its calculation cache. One session is current at a time.
#pragma once

#include "core/text/SharedStr.h"
#include "symbols/LispRef.h"
#include "tree/storage/WriteClaims.h"

#include "core/objects/FlatHashMap.h"
#include <memory>

namespace kel {

class DataController;
class DataStoreManager;
class StorageSession;
class TreeItem;

class SessionData {
public:
    /// Makes a session for a configuration file's folder and name (empty for one made from text) and makes it
    /// current; the previous one keeps its point order and stops being current.
    static SessionData* Create(WeakStr configFolder, WeakStr configName);
    static SessionData* Curr() { return s_CurrSD; }
    /// Ends the current session: its cache writes its bookkeeping and goes, then the session.
    static void Release();
    /// The session, current or not, that has not ended and whose root the item is; null when there is none.
    static SessionData* Of(const TreeItem* root);
    /// Ends a session as Release ends the current one; ending one that is not current leaves the current session
    /// as it is. When the current one ends, the latest of the sessions left becomes current again.
    static void End(SessionData* session);
    /// Makes the session of the item's tree current, when that is a session that has not ended: what is done with
    /// the item finds the names, controllers, cache and settings of its own configuration. A calculated result
    /// outside any tree goes with the session that made it. Inside an exported call the session that was current
    /// before is current again when the call returns.
    static void EnterSessionOf(const TreeItem* item);

    /// Stores the root, opens the calculation cache for it and records the opening time stamp.
    void Open(TreeItem* root);
    /// Writes the cache's bookkeeping and commits its files (nothing when the process terminates), then lets the
    /// cache go; the session goes on without one.
    void CloseDataStoreManager(bool terminating);
    /// Whether the configuration changed since it opened, while its session was current.
    bool IsConfigDirty() const;
    void SetConfigPointColFirst(bool colFirst);
    /// The session's point order, also while another session is current or this one ends.
    bool IsConfigPointColFirst() const;

    TreeItem* GetRoot() const { return m_Root; }
    WeakStr GetConfigFolder() const { return m_ConfigFolder; }
    WeakStr GetConfigName() const { return m_ConfigName; }
    /// The folder that accompanies the configuration and holds its config.ini.
    WeakStr GetConfigDir() const { return m_ConfigDir; }
    DataStoreManager* GetDataStoreManager() const { return m_DataStoreManager.get(); }
    /// Which item of the configuration writes which part of which storage.
    WriteClaims& GetWriteClaims() { return m_WriteClaims; }

    /// The session's table of shared controllers, keyed on the identity of their expressions. Controllers enter
    /// themselves when made and leave when destroyed; the table holds no count. An expression holds the controller
    /// of the session that made one for it first, so that a lookup touches the expression only; the table keeps the
    /// others.
    DataController* FindDC(LispPtr key) const;
    /// Enters the controller unless the key has one already; answers whether it entered.
    bool InsertDC(LispPtr key, DataController* controller);
    void RemoveDC(LispPtr key, const DataController* controller);

private:
    friend class ItemSessionScope;
    SessionData(WeakStr configFolder, WeakStr configName);
    ~SessionData();
    /// The services that the storage layer asks of the current session.
    void InstallStorageSession();
    /// Makes the session current again: the point order, the storage services, the root, the cache and its threshold
    /// are its own.
    void Resume();
    /// Makes the session current in place of the current one, which keeps its point order.
    void SwitchTo();
    /// The session stops being current: it takes its point order and cache threshold back and remembers whether it
    /// changed.
    void Leave();
    /// Whether a change took a time stamp since the session opened or last became current.
    bool ChangedWhileCurrent() const;
    /// Lets the checked handles of exported calls and the ends of those calls choose the current session; the
    /// handles only while more than one session is open.
    static void InstallCallHooks();
    /// The number of the current session, 0 when there is none.
    static std::uint64_t CurrentSerial();
    /// Makes the live session with this number current; a number of a session that ended changes nothing.
    static void ResumeSerial(std::uint64_t serial);
    void RemoveStorageSession();
    /// The expression holds the controller for this session.
    void AttachDC(LispPtr key, DataController* controller) const;
    /// InsertDC where the table must be searched: for an expression that holds another session's controller, or
    /// none while the table has entries.
    [[gnu::noinline]] bool EnterDC(LispPtr key, const DataController* attached, DataController* controller);

    static SessionData* s_CurrSD;

    TreeItem* m_Root = nullptr;
    SharedStr m_ConfigFolder;
    SharedStr m_ConfigName;
    SharedStr m_ConfigDir;
    std::uint32_t m_OpeningTS = 0xFFFFFFFF;
    /// The last time stamp at the moment the session became current again. Time stamps are counted for the whole
    /// process: what changed while another session was current is no change of this one.
    std::uint32_t m_CurrentSinceTS = 0;
    /// Something changed during an earlier spell as the current session.
    bool m_ChangedBefore = false;
    /// Never the same for two sessions, so that a controller that an expression still holds for a session that went
    /// is not taken for one of a later session at the same address.
    std::uint64_t m_Serial;
    FlatHashMap<const void*, DataController*> m_DataControllers;
    std::unique_ptr<DataStoreManager> m_DataStoreManager;
    bool m_ConfigPointColFirst = false;
    /// The size from which the session's values go to files of its cache, kept while another session is current.
    std::uint32_t m_SwapFileMinSize;
    std::unique_ptr<StorageSession> m_StorageSession;
    WriteClaims m_WriteClaims;
};

/// Makes the session of an item's tree current while the scope lasts (see SessionData::EnterSessionOf), and the
/// one that was current before current again at its end, unless that one has ended meanwhile.
class ItemSessionScope {
public:
    explicit ItemSessionScope(const TreeItem* item);
    ~ItemSessionScope();
    ItemSessionScope(const ItemSessionScope&) = delete;
    ItemSessionScope& operator=(const ItemSessionScope&) = delete;

private:
    std::uint64_t m_Before;
};

} // namespace kel
