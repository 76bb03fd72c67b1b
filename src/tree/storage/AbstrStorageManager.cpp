// The manager registry, construction by full name, the open and close logic and the base behaviour of the virtual
// operations. What needs the item tree is in StorageHandles.cpp.
#include "tree/storage/AbstrStorageManager.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/FileChangeNotice.h"
#include "core/platform/Library.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "core/streams/SafeFileWriter.h"
#include "core/text/ConnectionText.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/storage/StorageClass.h"
#include "tree/storage/StorageNameContext.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kel {

namespace {

/// Registered managers by the key of their storage; the registry does not own them.
std::unordered_map<std::string, AbstrStorageManager*>& Registry() {
    static std::unordered_map<std::string, AbstrStorageManager*> registry;
    return registry;
}

/// The text under which a storage is registered: for a file or folder its resolved name, so that two spellings of
/// one file find one manager and two files never share one; any other name (a connection string, a name that no
/// file system takes) as it is written.
SharedStr StorageKey(const char* name) {
    SharedStr native = ToNativePath(name);
    if (native.empty())
        return SharedStr(name);
    std::string_view text = native.view();
    if (text.find(':') < text.find('/'))
        return SharedStr(name);
    return GetResolvedPath(native);
}

TokenID OdbcType() {
    static const TokenID odbc("odbc");
    return odbc;
}

bool ReduceManagerResources(void* manager) {
    return static_cast<AbstrStorageManager*>(manager)->ReduceResources();
}

} // namespace

AbstrStorageManager::AbstrStorageManager() {
    RegisterReduceResourcesFunc(ReduceManagerResources, this);
}

AbstrStorageManager::~AbstrStorageManager() {
    ReleaseReduceResourcesFunc(ReduceManagerResources, this);
    Unregister();
}

void AbstrStorageManager::Unregister() {
    auto& registry = Registry();
    auto found = registry.find(std::string(m_Key.view()));
    if (found != registry.end() && found->second == this)
        registry.erase(found);
}

void AbstrStorageManager::InitStorageManager(const char* name, bool readOnly) {
    SharedStr newName(name); // name may be the manager's own
    SharedStr newKey = StorageKey(newName.c_str());
    Unregister();
    m_Name = newName;
    m_Key = newKey;
    m_State = (m_State & ~(SMS_ReadOnly | SMS_Written | SMS_WriteDenied)) | (readOnly ? SMS_ReadOnly : 0);
    Registry()[std::string(m_Key.view())] = this;
}

std::size_t AbstrStorageManager::NrRegistered() {
    return Registry().size();
}

AbstrStorageManager* AbstrStorageManager::Find(const char* fullStorageName) {
    if (!fullStorageName || !*fullStorageName)
        return nullptr;
    auto& registry = Registry();
    auto found = registry.find(std::string(StorageKey(fullStorageName).view()));
    return found == registry.end() ? nullptr : found->second;
}

namespace {

/// Guards the watched files of every manager: change times are asked on the threads that determine states.
std::mutex& WatchMutex() {
    static std::mutex mutex;
    return mutex;
}

/// Tells when none of the watched files can have changed, so that an update need not ask each of them for its time.
FileChangeNotice& WatchNotice() {
    static FileChangeNotice notice;
    return notice;
}

/// The names of the watched files by the native path that the notice watches for them.
std::unordered_map<std::string, std::set<std::string>>& WatchedNames() {
    static std::unordered_map<std::string, std::set<std::string>> names;
    return names;
}

/// Starts watching the file for the notice, which tells changes by native path.
void WatchNative(WeakStr file) {
    std::string native(ToNativePath(file).view());
    WatchedNames()[native].insert(std::string(file.view()));
    WatchNotice().Watch(native);
}

/// Set while the change time of a storage is asked for an item read from it.
thread_local bool t_Watching = false;

} // namespace

void AbstrStorageManager::WatchFile(WeakStr file, FileDateTime time) const {
    if (!t_Watching)
        return;
    std::lock_guard lock(WatchMutex());
    auto [entry, added] = m_WatchedFiles.try_emplace(std::string(file.view()), time);
    if (added) {
        WatchNative(file);
        return;
    }
    if (entry->second == time)
        return;
    entry->second = time;
    // Another program changed the file since it was last looked at, and this question, not an update, found it
    // first (making meta information asks storages too): the next update would find nothing new. The change gets
    // a time stamp of its own, later than that of everything read before, so that what was read from the file
    // counts as older than the file.
    UpdateMarker::TriggerFreshTS();
}

FileDateTime AbstrStorageManager::WithFilesBeside(FileDateTime own, const std::vector<SharedStr>& files) const {
    if (own == 0)
        return own;
    FileDateTime stamp = own;
    for (const SharedStr& file : files) {
        FileDateTime beside = 0;
        GetFileOrDirChangeStamp(file, beside);
        WatchFile(file, beside);
        stamp = CombineChangeStamps(stamp, beside);
    }
    SetCachedChangeTime(stamp);
    return stamp;
}

namespace {

/// The files that calculations looked for outside any storage, with the stamps they had then.
std::unordered_map<std::string, FileDateTime>& OutsideFiles() {
    static std::unordered_map<std::string, FileDateTime> files;
    return files;
}

/// Whether the file's stamp is another than the one seen, which it then becomes.
bool StampChanged(const std::string& file, FileDateTime& seen) {
    FileDateTime time = 0;
    GetFileOrDirChangeStamp(SharedStr(std::string_view(file)), time);
    if (time == seen)
        return false;
    seen = time;
    return true;
}

} // namespace

void AbstrStorageManager::WatchOutsideFile(WeakStr file, FileDateTime stamp) {
    std::lock_guard lock(WatchMutex());
    if (OutsideFiles().insert_or_assign(std::string(file.view()), stamp).second)
        WatchNative(file);
}

bool AbstrStorageManager::AnyWatchedFileChanged() {
    bool changed = false;
    std::lock_guard lock(WatchMutex());
    const FileChangeNotice::Changes changes = WatchNotice().TakeChanges();
    if (!changes.any)
        return false;
    // Only the files that the events concern are asked for their times, unless anything may have changed: asking
    // every watched file after each event would cost a model that writes many files beside those it reads a look
    // at each of them per file written.
    std::set<std::string, std::less<>> named;
    if (!changes.all)
        for (const std::string& native : changes.paths)
            if (const auto known = WatchedNames().find(native); known != WatchedNames().end())
                named.insert(known->second.begin(), known->second.end());
    auto concerned = [&](const std::string& file) { return changes.all || named.contains(file); };
    for (const auto& [key, manager] : Registry())
        for (auto& [file, seen] : manager->m_WatchedFiles)
            if (concerned(file))
                changed |= StampChanged(file, seen);
    for (auto& [file, seen] : OutsideFiles())
        if (concerned(file))
            changed |= StampChanged(file, seen);
    return changed;
}

TokenID AbstrStorageManager::GetStorageType(const char* fullStorageName, TokenID storageType) {
    if (storageType.empty() || !storageType.IsDefined()) {
        const char* extension = getFileNameExtension(fullStorageName);
        if (!*extension)
            throwKelErrF("Cannnot derive storage type for storage '%s'", fullStorageName);
        storageType = TokenID(extension);
    }
    static const TokenID mdb("mdb");
    return storageType == mdb ? OdbcType() : storageType;
}

void AbstrStorageManager::CheckKindOfExisting(const char* fullStorageName, TokenID storageType) {
    const AbstrStorageManager* existing = Find(fullStorageName);
    if (!existing)
        return;
    TokenID existingType = existing->GetDynamicClass()->GetID();
    if (!StorageClass::IsSameKind(existingType, storageType))
        throwKelErrF("AbstrStoragemanager::Construct('%s', '%s'); a StorageManager with that name already "
                     "exists, but it has type '%s'",
                     fullStorageName, storageType.GetStr(), existingType.GetStr());
}

AbstrStorageManager* AbstrStorageManager::Construct(const char* fullStorageName, TokenID storageType, bool readOnly) {
    StorageNameContext context("AbstractStorageManager::Construct", fullStorageName);
    if (!fullStorageName || !*fullStorageName)
        return nullptr;
    storageType = GetStorageType(fullStorageName, storageType);
    if (storageType == OdbcType())
        readOnly = true;

    if (AbstrStorageManager* existing = Find(fullStorageName)) {
        if (existing->IsReadOnly() && !readOnly) {
            if (existing->IsWritable()) {
                existing->CloseStorage();
                existing->InitStorageManager(existing->GetName(), false);
            } else
                existing->m_State |= SMS_WriteDenied;
        }
        CheckKindOfExisting(fullStorageName, storageType);
        return existing;
    }

    AbstrStorageManager* created = StorageClass::CreateStorageManager(fullStorageName, storageType, readOnly);
    try {
        if (!readOnly && (!created->IsOpen() || created->IsReadOnly()) && !created->DoCheckWritability())
            created->m_State |= SMS_ReadOnly | SMS_WriteDenied;
    } catch (...) {
        delete created;
        throw;
    }
    return created;
}

void AbstrStorageManager::Release() const {
    if (DecRef())
        return;
    if (IsOpen()) {
        try {
            DoCloseStorage(MustCommitOnClose() && IsWritten());
        } catch (const std::exception& error) {
            reportD(SeverityTypeID::ST_Error, error.what());
        }
        m_State &= ~(SMS_Open | SMS_Written);
    }
    delete this;
}

bool AbstrStorageManager::DoesExist(const TreeItem* storageHolder) const {
    return IsOpen() || DoCheckExistence(storageHolder);
}

bool AbstrStorageManager::IsWritable() const {
    if (IsOpen() && !IsReadOnly())
        return true;
    return DoCheckWritability();
}

FileDateTime AbstrStorageManager::GetWatchedChangeDateTime(const TreeItem* storageHolder,
                                                           const char* relativeName) const {
    // A time that another question found first was not watched: ask the storage itself once.
    {
        std::lock_guard lock(WatchMutex());
        if (m_WatchedFiles.empty())
            m_CacheTimeStamp = 0;
    }
    const bool outer = t_Watching;
    t_Watching = true;
    try {
        FileDateTime time = GetCachedChangeDateTime(storageHolder, relativeName);
        t_Watching = outer;
        return time;
    } catch (...) {
        t_Watching = outer;
        throw;
    }
}

FileDateTime AbstrStorageManager::GetCachedChangeDateTime(const TreeItem* storageHolder,
                                                          const char* relativeName) const {
    std::uint32_t timeStamp = UpdateMarker::CommitLastTS();
    const std::size_t part = std::hash<std::string_view>()(relativeName ? relativeName : "");
    if (m_CachedChangeTime == 0 || m_CacheTimeStamp < timeStamp || m_CachedPart != part) {
        m_CachedChangeTime = GetLastChangeDateTime(storageHolder, relativeName);
        m_CacheTimeStamp = timeStamp;
        m_CachedPart = part;
    }
    return m_CachedChangeTime;
}

bool AbstrStorageManager::OpenForRead(const TreeItem* storageHolder) const {
    if (IsOpen())
        return true;
    if (!DoCheckExistence(storageHolder))
        return false;
    CheckShapeForRead();
    DoOpenStorage(storageHolder, false);
    m_State |= SMS_Open;
    return true;
}

void AbstrStorageManager::OpenForWrite(const TreeItem* storageHolder) {
    if (IsReadOnly())
        throwItemError("Storage is read only - write request is denied");
    if (IsOpen()) {
        if (IsWritten())
            return;
        m_State &= ~SMS_Open;
        DoCloseStorage(false);
    }
    if (DoCheckExistence(storageHolder))
        DoOpenStorage(storageHolder, true);
    else
        DoCreateStorage(storageHolder);
    m_State |= SMS_Open | SMS_Written;
    DoWriteTree(storageHolder);
}

// Closing also forgets the write, so that a later open for reading is neither committed at its close nor taken
// for an open for writing.
void AbstrStorageManager::CloseStorage() const {
    if (!IsOpen())
        return;
    bool commit = MustCommitOnClose() && IsWritten();
    m_State &= ~(SMS_Open | SMS_Written);
    DoCloseStorage(commit);
}

// ---- base behaviour of the virtual operations

FileDateTime AbstrStorageManager::GetLastChangeDateTime(const TreeItem* storageHolder, const char*) const {
    // A file written in this session waits under its working name until the cache commits its writers: that is
    // the file whose time the written data have.
    SharedStr file = m_Name;
    const SafeFileWriter* writer = nullptr;
    if (DataStoreManager* cache = DataStoreManager::Curr())
        writer = cache->GetWriters().FindExisting(m_Name.c_str());
    if (writer)
        file = writer->GetWorkingFileName();
    FileDateTime time = 0;
    // A storage that went has no time: that is a change, not the time it had before.
    if (writer || IsOpen() || DoCheckExistence(storageHolder))
        GetFileOrDirChangeStamp(file, time);
    m_CachedChangeTime = time;
    WatchFile(file, time);
    return time;
}

bool AbstrStorageManager::WriteDataItem(const TreeItem*, const AbstrDataItem*) {
    return false;
}

bool AbstrStorageManager::ReadUnitRange(const TreeItem*, const AbstrUnit*) const {
    return false;
}

bool AbstrStorageManager::WriteUnitRange(const TreeItem*, const AbstrUnit*) {
    return true; // a kind that keeps no ranges has nothing to write; a calculated unit gets its range anew
}

ActorVisitState AbstrStorageManager::VisitSuppliers(ActorVisitor&, const TreeItem*, const TreeItem*) const {
    return AVS_Ready;
}

void AbstrStorageManager::StartInterest(const TreeItem*, const TreeItem*) const {}

void AbstrStorageManager::StopInterest(const TreeItem*, const TreeItem*) const {}

void AbstrStorageManager::DropStream(const TreeItem*, const char*) {
    throwIllegalAbstract(__FILE__, __LINE__, this, "DropStream");
}

SharedStr AbstrStorageManager::GetUrl() const {
    return ConvertKelFileName(splitFullPath(GetName()));
}

AbstrUnit* AbstrStorageManager::CreateGridDataDomain(const TreeItem*) {
    throwIllegalAbstract(__FILE__, __LINE__, this, "CreateGridDataDomain");
}

void AbstrStorageManager::DoUpdateTree(const TreeItem*, TreeItem*, SyncMode) const {}

SharedStr AbstrStorageManager::DisabledItemRefusal(const TreeItem*, const TreeItem*) const {
    return SharedStr();
}

void AbstrStorageManager::DoWriteTree(const TreeItem*) {}

bool AbstrStorageManager::DoCheckExistence(const TreeItem*) const {
    return IsFileOrDirAccessible(m_Name);
}

bool AbstrStorageManager::DoCheckWritability() const {
    return !IsFileOrDirAccessible(m_Name) || IsFileOrDirWritable(m_Name);
}

void AbstrStorageManager::DoCreateStorage(const TreeItem* storageHolder) {
    DoOpenStorage(storageHolder, true);
}

void AbstrStorageManager::DoOpenStorage(const TreeItem*, bool) const {}

void AbstrStorageManager::DoCloseStorage(bool) const {}

SharedStr AbstrStorageManager::GetChangeKey(const char* relativeName) const {
    return MaskPassword(m_Key.empty() ? WeakStr(m_Name) : WeakStr(m_Key)) + "\t" + (relativeName ? relativeName : "");
}

SharedStr AbstrStorageManager::GetDisplayName() const {
    return MaskPassword(m_Name);
}

SharedStr AbstrStorageManager::MaskPassword(WeakStr text) {
    return SharedStr(std::string_view(kel::MaskPassword(text.view())));
}

const Class* AbstrStorageManager::GetStaticClass() {
    static Class cls(nullptr, PersistentObject::GetStaticClass(), TokenID("AbstrStorageManager"));
    return &cls;
}

} // namespace kel
