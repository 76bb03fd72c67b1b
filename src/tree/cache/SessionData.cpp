#include "tree/cache/SessionData.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/objects/CheckedHandle.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "core/values/Shapes.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/calculation/DataController.h"
#include "tree/calculation/ItemAsLisp.h"
#include "tree/items/TreeItem.h"
#include "tree/storage/StorageClass.h"
#include "tree/storage/StorageNames.h"
#include "tree/storage/StorageSession.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace kel {

SessionData* SessionData::s_CurrSD = nullptr;

namespace {
std::atomic<std::uint64_t> s_LastSerial = 0;

/// Every session that has not ended, the current one among them: a session that stops being current still belongs
/// to its tree and ends with it.
std::vector<SessionData*>& LiveSessions() {
    static std::vector<SessionData*> sessions;
    return sessions;
}

/// The number of live sessions: with one, that one is current and nothing is to be looked up.
std::size_t s_LiveCount = 0;
} // namespace

SessionData::SessionData(WeakStr configFolder, WeakStr configName)
    // "." and ".." are collapsed by text, as every name is for the system: a configuration named "../m.kel" from
    // another folder has the folders of its own, and the project is not named after the folder climbed out of.
    : m_ConfigFolder(ToNativePathText(MakeAbsolutePath(configFolder.c_str()))), m_ConfigName(configName),
      m_ConfigDir(DelimitedConcat(m_ConfigFolder.c_str(), configName.c_str())), m_Serial(++s_LastSerial),
      m_ConfigPointColFirst(g_cfgColFirst), m_SwapFileMinSize(GetProgramSwapFileMinSize()) {}

SessionData::~SessionData() {
    // Controllers that outlive the session no longer leave its table.
    m_DataControllers.for_each([this](const void*, DataController* controller) { controller->ForgetSession(this); });
}

SessionData* SessionData::Create(WeakStr configFolder, WeakStr configName) {
    if (s_CurrSD)
        s_CurrSD->Leave();
    // A configuration loaded again reads its project folder from its config.ini again: the file may have changed
    // since the last load in this process, and the old folder would put the cache and the files elsewhere.
    ResetProjDirMemo();
    s_CurrSD = new SessionData(configFolder, configName);
    LiveSessions().push_back(s_CurrSD);
    s_LiveCount = LiveSessions().size();
    InstallCallHooks();
    g_cfgColFirst = s_CurrSD->m_ConfigPointColFirst;
    // The program's threshold until the configuration's own, if it sets one, is read.
    UseSwapFileMinSize(s_CurrSD->m_SwapFileMinSize);
    s_CurrSD->InstallStorageSession();
    return s_CurrSD;
}

void SessionData::Release() {
    if (s_CurrSD)
        End(s_CurrSD);
}

SessionData* SessionData::Of(const TreeItem* root) {
    if (!root)
        return nullptr;
    const auto& sessions = LiveSessions();
    auto found = std::find_if(sessions.begin(), sessions.end(), [root](auto* s) { return s->m_Root == root; });
    return found == sessions.end() ? nullptr : *found;
}

void SessionData::End(SessionData* session) {
    KEL_PRECONDITION(session);
    if (session == s_CurrSD) {
        s_CurrSD = nullptr;
        session->m_ConfigPointColFirst = g_cfgColFirst;
        g_cfgColFirst = false;
        session->m_SwapFileMinSize = GetSwapFileMinSize();
        UseSwapFileMinSize(GetProgramSwapFileMinSize());
    }
    // A session that is not current leaves the current one its cache, its storage services and its root. One whose
    // cache fails to close ends all the same, and the failure is passed on after that.
    std::exception_ptr closeFailure;
    try {
        session->CloseDataStoreManager(false);
    } catch (...) {
        closeFailure = std::current_exception();
    }
    session->RemoveStorageSession();
    if (GetSessionRoot() == session->m_Root)
        SetSessionRoot(nullptr);
    auto& sessions = LiveSessions();
    sessions.erase(std::remove(sessions.begin(), sessions.end(), session), sessions.end());
    s_LiveCount = sessions.size();
    InstallCallHooks();
    delete session;
    // The configuration loaded before the one that ended is current again, as it was before that one was loaded:
    // its names, its controllers and its cache are those that its calculations find.
    if (!s_CurrSD && !sessions.empty())
        sessions.back()->Resume();
    if (closeFailure)
        std::rethrow_exception(closeFailure);
}

void SessionData::Resume() {
    s_CurrSD = this;
    m_CurrentSinceTS = UpdateMarker::CommitLastTS();
    g_cfgColFirst = m_ConfigPointColFirst;
    UseSwapFileMinSize(m_SwapFileMinSize);
    SetStorageSession(m_StorageSession.get());
    if (m_Root)
        SetSessionRoot(m_Root);
    DataStoreManager::MakeCurrent(m_DataStoreManager.get());
}

void SessionData::SwitchTo() {
    if (s_CurrSD == this)
        return;
    if (s_CurrSD)
        s_CurrSD->Leave();
    Resume();
}

void SessionData::Leave() {
    m_ConfigPointColFirst = g_cfgColFirst;
    m_SwapFileMinSize = GetSwapFileMinSize();
    m_ChangedBefore = m_ChangedBefore || ChangedWhileCurrent();
}

bool SessionData::ChangedWhileCurrent() const {
    return UpdateMarker::CommitLastTS() > std::max(m_OpeningTS, m_CurrentSinceTS);
}

void SessionData::EnterSessionOf(const TreeItem* item) {
    if (s_LiveCount < 2 || !item)
        return;
    const TreeItem* root = item;
    while (const TreeItem* parent = root->GetTreeParent())
        root = parent;
    if (s_CurrSD && s_CurrSD->m_Root == root)
        return;
    SessionData* session = Of(root);
    // A calculated result outside the tree belongs to the session whose cache knows what made it.
    if (!session && root->IsCacheItem()) {
        const auto& sessions = LiveSessions();
        auto maker = std::find_if(sessions.begin(), sessions.end(), [item](const SessionData* s) {
            return s->m_DataStoreManager && s->m_DataStoreManager->GetResultDC(item);
        });
        session = maker == sessions.end() ? nullptr : *maker;
    }
    if (!session || session == s_CurrSD)
        return;
    CallContext::NoteSwitch(CurrentSerial());
    session->SwitchTo();
}

void SessionData::InstallCallHooks() {
    static const bool s_Installed = [] {
        CallContext::SetResumeFunc([](std::uint64_t serial) { ResumeSerial(serial); });
        return true;
    }();
    (void)s_Installed;
    // With one session, that one is current: the handles of a call need no look at their sessions.
    if (s_LiveCount < 2)
        SetHandleContextFunc(nullptr);
    else
        SetHandleContextFunc([](const PersistentObject& object) {
            if (object.IsKindOf(TreeItem::GetStaticClass()))
                EnterSessionOf(static_cast<const TreeItem*>(&object));
        });
}

std::uint64_t SessionData::CurrentSerial() {
    return s_CurrSD ? s_CurrSD->m_Serial : 0;
}

void SessionData::ResumeSerial(std::uint64_t serial) {
    const auto& sessions = LiveSessions();
    auto found = std::find_if(sessions.begin(), sessions.end(), [serial](auto* s) { return s->m_Serial == serial; });
    if (found != sessions.end())
        (*found)->SwitchTo();
}

ItemSessionScope::ItemSessionScope(const TreeItem* item)
    : m_Before(s_LiveCount < 2 ? 0 : SessionData::CurrentSerial()) {
    SessionData::EnterSessionOf(item);
}

ItemSessionScope::~ItemSessionScope() {
    if (m_Before && m_Before != SessionData::CurrentSerial())
        SessionData::ResumeSerial(m_Before);
}

void SessionData::Open(TreeItem* root) {
    m_Root = root;
    SetSessionRoot(root);
    m_DataStoreManager.reset();
    // Without the storage kind of the cache (its library is not loaded) the session calculates without one.
    static const TokenID s_CacheKind("fss");
    if (root && StorageClass::Find(s_CacheKind)) {
        m_DataStoreManager.reset(DataStoreManager::Create(root));
        // Two sessions on one cache, of two processes or of one, would reuse each other's file names, read each
        // other's values for their own and remove each other's temporary files.
        const DataStoreManager::FolderHolder holder = m_DataStoreManager->LockFolder();
        if (holder == DataStoreManager::FolderHolder::none)
            m_DataStoreManager->ReadCacheInfo();
        else {
            const SharedStr shared = m_DataStoreManager->GetCacheFolder();
            m_DataStoreManager.reset();
            m_DataStoreManager.reset(DataStoreManager::CreatePrivate(root, shared));
            reportF(SeverityTypeID::ST_Warning,
                    "The calculation cache %s is in use by another %s; this session keeps its results in %s until it "
                    "ends",
                    shared,
                    holder == DataStoreManager::FolderHolder::otherProcess ? "process" : "session of this process",
                    m_DataStoreManager->GetCacheFolder());
        }
    }
    m_OpeningTS = UpdateMarker::CommitLastTS();
}

void SessionData::CloseDataStoreManager(bool terminating) {
    if (!m_DataStoreManager)
        return;
    // What the program still holds of the tree keeps using its files in the folder until the tree goes. The hold
    // is taken once the cache closed, which cleans the folder only while it is the folder's sole user.
    const auto keepFolder = [this, terminating] {
        if (!terminating)
            m_DataStoreManager->KeepFolderForTree(m_Root);
    };
    try {
        m_DataStoreManager->Close(terminating);
    } catch (...) {
        // A close that fails still ends the cache: kept, its writers would go on holding the files they had
        // opened, and a later session in this process, which takes the same names, could not write them.
        keepFolder();
        m_DataStoreManager.reset();
        throw;
    }
    keepFolder();
    m_DataStoreManager.reset();
}

bool SessionData::IsConfigDirty() const {
    return m_ChangedBefore || (this == s_CurrSD && ChangedWhileCurrent());
}

bool SessionData::IsConfigPointColFirst() const {
    return this == s_CurrSD ? g_cfgColFirst : m_ConfigPointColFirst;
}

void SessionData::SetConfigPointColFirst(bool colFirst) {
    if (colFirst == m_ConfigPointColFirst)
        return;
    m_ConfigPointColFirst = colFirst;
    if (this == s_CurrSD)
        g_cfgColFirst = colFirst;
}

namespace {

DataController* AttachedDC(LispPtr key) {
    return key ? static_cast<DataController*>(key->GetAttachment()) : nullptr;
}

} // namespace

DataController* SessionData::FindDC(LispPtr key) const {
    if (DataController* attached = AttachedDC(key); attached && attached->m_AttachedSession == m_Serial)
        return attached;
    DataController* const* found = m_DataControllers.find(key.get());
    return found ? *found : nullptr;
}

bool SessionData::InsertDC(LispPtr key, DataController* controller) {
    DataController* attached = AttachedDC(key);
    if (attached && attached->m_AttachedSession == m_Serial)
        return false;
    // The usual case, kept apart from the table's search: a free expression while the table holds nothing.
    if (key && !attached && m_DataControllers.empty()) {
        AttachDC(key, controller);
        return true;
    }
    return EnterDC(key, attached, controller);
}

void SessionData::AttachDC(LispPtr key, DataController* controller) const {
    key->SetAttachment(controller);
    controller->m_AttachedSession = m_Serial;
}

bool SessionData::EnterDC(LispPtr key, const DataController* attached, DataController* controller) {
    // A free expression may still have an entry: one made while the controller of an earlier session held it.
    if (key && !attached) {
        if (m_DataControllers.find(key.get()))
            return false;
        AttachDC(key, controller);
        return true;
    }
    if (!m_DataControllers.insert(key.get(), controller).second)
        return false;
    controller->m_Session = this;
    return true;
}

void SessionData::RemoveDC(LispPtr key, const DataController* controller) {
    DataController* const* found = m_DataControllers.find(key.get());
    if (found && *found == controller)
        m_DataControllers.erase(key.get());
}

} // namespace kel
