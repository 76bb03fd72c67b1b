#include "tree/cache/DataStoreManager.h"

#include "core/actors/UpdateMarker.h"
#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/errors/SystemError.h"
#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "core/platform/MappedFile.h"
#include "core/platform/PathNames.h"
#include "core/streams/MemoryBuffers.h"
#include "core/text/Format.h"
#include "symbols/LispPrint.h"
#include "symbols/LispRef.h"
#include "tree/cache/CacheFingerprint.h"
#include "tree/cache/SessionData.h"
#include "tree/calculation/DataController.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/items/TreeItem.h"
#include "tree/sequences/MappedSequenceProvider.h"
#include "tree/sequences/TemporaryFileRemover.h"
#include "tree/storage/AbstrStorageManager.h"
#include "tree/units/AbstrUnit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kel {

namespace {

DataStoreManager* s_CurrDSM = nullptr;

/// Whether an error met while opening stored values tells that their files are damaged. A system call that was
/// refused (no file handle or address space left, say) or memory that could not be had tells nothing of what the
/// files hold: they stay for a later read or session.
bool TellsOfDamage(const KelException& error) {
    return !dynamic_cast<const SystemError*>(&error) && !dynamic_cast<const MemoryAllocFailure*>(&error);
}

const TokenID& FssType() {
    static const TokenID s_Type("fss");
    return s_Type;
}

/// Data that can be made again need not be kept: a calculation rule whose values were not configured, or a storage.
bool CanReproduceData(const TreeItem* item) {
    return !item->GetCalcRuleText().empty() && !item->GetTSF(TSF_HasConfigData);
}

const char* const c_TemporaryFolder = ".tmp";

/// ".tmp/" and the counter's bytes from the most significant non-zero one down, each as two hex digits.
SharedStr TemporaryName(std::uint32_t counter) {
    std::string name = c_TemporaryFolder;
    int shift = 24;
    while (shift > 0 && (counter >> shift) == 0)
        shift -= 8;
    for (; shift >= 0; shift -= 8)
        name += fmt::format("/{:02x}", (counter >> shift) & 0xFF);
    return SharedStr(name + ".keldata");
}

/// A cache folder that this process holds: the open lock file keeps other processes out.
struct HeldFolder {
    platform::NativeFile lockFile;
    unsigned users = 0;
    /// A session's folder of its own, removed with its files once its last user went.
    bool isPrivate = false;
};

/// The cache folders of this process by path; sessions are opened and closed on the main thread.
std::map<std::string, HeldFolder>& HeldFolders() {
    static std::map<std::string, HeldFolder> s_Folders;
    return s_Folders;
}

/// The cache folders that trees of ended sessions keep, by tree; each counts as a user of its held folder.
std::map<const TreeItem*, std::string>& FoldersOfTrees() {
    static std::map<const TreeItem*, std::string> s_Folders;
    return s_Folders;
}

const char* const c_LockName = "CacheInfo.lock";
const char* const c_CacheInfoName = "CacheInfo";

void RemovePrivateFolder(WeakStr folder);

/// One user of a held folder less; the last one lets it go, and with it the lock file. A private folder goes with
/// its files then: values still mapped from them stay readable once they are unlinked.
void ReleaseHeldFolder(const std::string& folder) {
    auto held = HeldFolders().find(folder);
    if (held == HeldFolders().end() || --held->second.users != 0)
        return;
    const bool isPrivate = held->second.isPrivate;
    HeldFolders().erase(held);
    if (isPrivate)
        RemovePrivateFolder(SharedStr(folder.c_str()));
}

void LogFileAction(const AbstrDataItem* item, const char* action, bool temporary) {
    if (!temporary)
        reportF(SeverityTypeID::ST_MajorTrace, "%s: %s File %s", item->GetSourceName(), action,
                item->GetDataObj()->GetFileName());
}

/// Removes a private cache folder with its files; a failure is reported, never raised, as this runs when a session
/// ends.
void RemovePrivateFolder(WeakStr folder) {
    try {
        TemporaryFileRemover::Get().Drain();
        KillFileOrDir(DataStoreManager::TemporaryFolderOf(folder), true);
        KillFileOrDir(DelimitedConcat(folder.c_str(), c_LockName), false);
        KillFileOrDir(folder, true);
    } catch (const KelException& error) {
        reportF(SeverityTypeID::ST_Warning, "The private calculation cache %s was not removed: %s", folder,
                error.GetAsText());
    }
}

/// Removes the private folders beside the shared cache folder that processes which no longer run left behind.
void RemoveLeftPrivateFolders(WeakStr sharedFolder) {
    const SharedStr prefix = sharedFolder + ".";
    const char* const prefixName = getFileName(prefix.c_str());
    std::vector<SharedStr> left;
    for (FindFileBlock entry(prefix + "*"); entry.IsValid(); entry.Next()) {
        // The process number, and for a further session of that process a dot and a number of its own.
        const char* number = entry.GetCurrFileName() + std::strlen(prefixName);
        const std::size_t digits = std::strspn(number, "0123456789");
        const char* rest = number + digits;
        const bool further = *rest == '.' && rest[1] && std::strspn(rest + 1, "0123456789") == std::strlen(rest + 1);
        if (!entry.IsDirectory() || digits == 0 || (*rest && !further))
            continue;
        if (!IsProcessRunning(static_cast<unsigned>(std::strtoul(number, nullptr, 10))))
            left.push_back(prefix + number);
    }
    for (const SharedStr& folder : left)
        RemovePrivateFolder(folder);
}

} // namespace

SharedStr DataStoreManager::TemporaryFolderOf(WeakStr cacheFolder) {
    return DelimitedConcat(cacheFolder.c_str(), c_TemporaryFolder);
}

bool DataStoreManager::IsTemporary(const AbstrDataItem* item) {
    // An item outside the tree that no controller maps (a constant that a rule made) has no name to find it by in
    // a later session, and no name of its own to give its file.
    return !item->GetTSF(TSF_MappedToDC) && (CanReproduceData(item) || item->IsEndogenous() || !item->GetTreeParent());
}

DataStoreManager::DataStoreManager(TreeItem* root, SharedStr storageName, bool isPrivate)
    : m_Root(root), m_IsPrivate(isPrivate) {
    m_StorageManager = AbstrStorageManager::Construct(root, std::move(storageName), FssType(), false);
    // Results may keep their values in memory while they are used: Close writes them before it commits.
    m_Writers.SetMayHoldContentInMemory(true);
    // The cache folder is swept as a whole when the session ends, rather than once for every file committed.
    m_Writers.SetFolderSweptAsAWhole(GetCacheFolder());
}

DataStoreManager::~DataStoreManager() {
    if (s_CurrDSM == this)
        s_CurrDSM = nullptr;
    ForgetAll();
    if (!m_LockedFolder.empty())
        ReleaseHeldFolder(m_LockedFolder);
}

DataStoreManager::FolderHolder DataStoreManager::LockFolder() {
    std::string folder(GetCacheFolder().view());
    if (folder.empty() || !m_LockedFolder.empty())
        return FolderHolder::none;
    auto [held, added] = HeldFolders().try_emplace(folder);
    if (!added)
        return FolderHolder::otherSession;
    {
        SharedStr lockName = DelimitedConcat(folder.c_str(), c_LockName);
        try {
            MakeDirsForFile(lockName);
        } catch (const KelException&) {
            // A folder that cannot be made fails with the first file written into it, as it did before.
        }
        platform::NativeFile& file = held->second.lockFile;
        if (file.Open(lockName.c_str(), platform::FileAccess::ReadWrite, platform::OpenDisposition::OpenAlways) == 0 &&
            file.TryLock(platform::LockKind::Exclusive) != 0) {
            HeldFolders().erase(held);
            return FolderHolder::otherProcess;
        }
        // The private folders that killed processes left beside the shared one hold nothing of use.
        if (!m_IsPrivate)
            RemoveLeftPrivateFolders(SharedStr(folder.c_str()));
    }
    ++held->second.users;
    held->second.isPrivate = m_IsPrivate;
    m_LockedFolder = folder;
    return FolderHolder::none;
}

void DataStoreManager::KeepFolderForTree(const TreeItem* root) const {
    // A private folder is kept as well: values of held items that are not in view are read from their files again.
    if (m_LockedFolder.empty() || !root)
        return;
    auto held = HeldFolders().find(m_LockedFolder);
    if (held == HeldFolders().end())
        return;
    auto [kept, added] = FoldersOfTrees().try_emplace(root, m_LockedFolder);
    if (added)
        ++held->second.users;
}

void DataStoreManager::ReleaseFolderOfTree(const TreeItem* root) {
    if (FoldersOfTrees().empty())
        return;
    auto kept = FoldersOfTrees().find(root);
    if (kept == FoldersOfTrees().end())
        return;
    const std::string folder = std::move(kept->second);
    FoldersOfTrees().erase(kept);
    ReleaseHeldFolder(folder);
}

bool DataStoreManager::IsSoleUser() const {
    if (m_IsPrivate || m_LockedFolder.empty())
        return false;
    auto held = HeldFolders().find(m_LockedFolder);
    return held != HeldFolders().end() && held->second.users == 1;
}

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

/// Whether a file is of the kinds that the cache writes below its folder: values, their working files and their
/// previous versions; the transient files of another process only when that process no longer runs.
bool IsCacheFileName(std::string_view name) {
    if (EndsWith(name, ".keldata") || EndsWith(name, ".keldata.old") || EndsWith(name, ".keldata.tmp"))
        return true;
    const std::optional<MarkedFileName> marked = ParseMarkedFileName(name);
    return marked && EndsWith(marked->target, ".keldata") && marked->process != GetProcessNumber() &&
           !IsProcessRunning(marked->process);
}

} // namespace

void DataStoreManager::RemoveUnnamedFiles() const {
    if (!IsSoleUser())
        return;
    try {
        RemoveUnnamedFilesOf(GetCacheFolder());
    } catch (const KelException& error) {
        // What is left is removed by a later session; this one goes on.
        reportF(SeverityTypeID::ST_Warning, "The calculation cache %s keeps files that it no longer uses: %s",
                GetCacheFolder(), error.GetAsText());
    }
}

void DataStoreManager::RemoveUnnamedFilesOf(WeakStr cacheFolder) const {
    const SharedStr folder(cacheFolder);
    if (folder.empty())
        return;
    // The names of the entries' files and the folders of their tiles, relative to the cache folder.
    std::unordered_set<std::string> named{std::string(MakeDataFileName(c_CacheInfoName).view())};
    std::unordered_set<std::string> tileFolders;
    for (const auto& [controller, relative] : m_DataFiles) {
        named.emplace(relative.view());
        named.emplace(detail::IndexFileName(relative).view());
        tileFolders.emplace(getFileNameBase(relative.c_str()).view());
    }
    std::vector<SharedStr> unnamed;
    // The folders walked, each after those below it.
    std::vector<SharedStr> folders;
    auto walk = [&](auto& self, const std::string& below) -> void {
        SharedStr path = below.empty() ? folder : DelimitedConcat(folder.c_str(), below.c_str());
        for (FindFileBlock entry(DelimitedConcat(path.c_str(), "*")); entry.IsValid(); entry.Next()) {
            std::string name = below.empty() ? entry.GetCurrFileName() : below + "/" + entry.GetCurrFileName();
            if (entry.IsDirectory()) {
                if (name != c_TemporaryFolder && !tileFolders.contains(name)) {
                    self(self, name);
                    folders.push_back(DelimitedConcat(folder.c_str(), name.c_str()));
                }
            } else if (IsCacheFileName(name) && !named.contains(name))
                unnamed.push_back(DelimitedConcat(folder.c_str(), name.c_str()));
        }
    };
    walk(walk, std::string());
    for (const SharedStr& file : unnamed)
        KillFileOrDir(file, false);
    // The tile folders of dropped results, and the folders of items that hold no result any more, are left empty:
    // they go too. A folder that holds anything else, a file of the user's say, stays.
    for (const SharedStr& walked : folders) {
        const FindFileBlock left(DelimitedConcat(walked.c_str(), "*"));
        if (!left.IsValid() && left.GetError() == 0)
            RemoveDir(walked);
    }
}

void DataStoreManager::ForgetAll() {
    for (auto& [item, controller] : m_ItemControllers)
        item->Flags().Clear(TSF_MappedToDC);
    for (auto& [unit, controller] : m_UnitControllers)
        unit->Flags().Clear(TSF_MappedToDC);
    for (auto& [controller, file] : m_DataFiles)
        controller->SetDCF(DCF_DataInCache, false);
    for (auto& [controller, range] : m_UnitRanges)
        controller->SetDCF(DCF_RangeInCache, false);
    m_ItemControllers.clear();
    m_UnitControllers.clear();
    m_ResultControllers.clear();
    m_DataFiles.clear();
    m_UnitRanges.clear();
    m_ExternalTimes.clear();
    m_StorageTimes.clear();
    m_Fingerprints.clear();
    m_NotFoundYet.clear();
    m_ItemPathOwners.clear();
    m_FormerPathOwners.clear();
    m_Origins.clear();
    // Controllers that go now may ask the cache to drop their results: the maps are empty by then.
    auto held = std::move(m_HeldControllers);
    m_HeldControllers.clear();
    held.clear();
}

void DataStoreManager::Hold(const DataController* controller) {
    m_HeldControllers.try_emplace(controller, controller);
}

DataStoreManager* DataStoreManager::Create(TreeItem* root) {
    auto* manager = new DataStoreManager(root, SharedStr("%CalcCacheDir%"), false);
    s_CurrDSM = manager;
    return manager;
}

DataStoreManager* DataStoreManager::CreatePrivate(TreeItem* root, WeakStr sharedFolder) {
    // The process number makes the folder this process's own; those of processes that ended without removing
    // theirs (killed ones) hold nothing of use.
    RemoveLeftPrivateFolders(sharedFolder);
    SharedStr folder = mySSPrintF("%s.%u", sharedFolder, GetProcessNumber());
    // Each further session of this process that is open at the same time gets one of its own.
    for (unsigned n = 2; HeldFolders().contains(std::string(folder.view())); ++n)
        folder = mySSPrintF("%s.%u.%u", sharedFolder, GetProcessNumber(), n);
    RemovePrivateFolder(folder);
    auto* manager = new DataStoreManager(root, folder, true);
    s_CurrDSM = manager;
    manager->LockFolder();
    return manager;
}

DataStoreManager* DataStoreManager::Curr() {
    return s_CurrDSM;
}

void DataStoreManager::MakeCurrent(DataStoreManager* manager) {
    s_CurrDSM = manager;
}

SharedStr DataStoreManager::GetCacheFolder() const {
    return m_StorageManager ? SharedStr(m_StorageManager->GetNameStr()) : SharedStr();
}

// ---- values of data items

namespace {

/// The cache file, relative to the cache folder, that CreateData has just made and opened while it asks for the
/// controller of its item on this thread.
class FileBeingCreated {
public:
    explicit FileBeingCreated(const SharedStr& relative) : m_Former(s_Current) { s_Current = &relative; }
    ~FileBeingCreated() { s_Current = m_Former; }
    FileBeingCreated(const FileBeingCreated&) = delete;
    FileBeingCreated& operator=(const FileBeingCreated&) = delete;

    static bool Is(WeakStr relative) { return s_Current && s_Current->view() == relative.view(); }

private:
    const SharedStr* m_Former;
    static thread_local const SharedStr* s_Current;
};

thread_local const SharedStr* FileBeingCreated::s_Current = nullptr;

} // namespace

void DataStoreManager::CreateData(const AbstrDataItem* item) {
    bool temporary = IsTemporary(item);
    SharedStr relative;
    if (temporary)
        relative = TemporaryName(++m_FileCounter);
    else if (item->GetTSF(TSF_MappedToDC))
        relative = mySSPrintF("%s_%x.keldata", MakeFileName(item->GetFullName().GetStr()), ++m_FileCounter);
    else
        relative = MakeDataFileName(item->GetFullName().GetStr());
    SharedStr path = DelimitedConcat(GetCacheFolder().c_str(), relative.c_str());
    MakeDirsForFile(path);
    AbstrDataObject* object = const_cast<AbstrDataItem*>(item)->GetDataObj();
    object->SetFileName(path);
    object->DoCreateMappedFile(true);
    LogFileAction(item, "Create", temporary);
    bool keep = !CanReproduceData(item) && !item->IsEndogenous();
    // The item has no files in the cache yet: what lies under its name is what an earlier session (or an item of
    // that name before it) left there, and goes first. Values read from a storage are read again, and what was left
    // may hold values of another type (FPoint where the script now says DPoint), which the new data cannot be opened
    // over. Values that a client writes into an item that nothing makes again are its own: the texts that an earlier
    // session wrote under its name left an index of their lengths, which the new values file, opened anew, did not
    // hold, so that a write of the item was refused.
    if (keep)
        object->DropTiles();
    object->OpenTiles(&m_Writers, keep, temporary);
    item->SetDsAllocated();
    if (temporary)
        return;
    const DataController* controller = nullptr;
    if (auto found = m_ItemControllers.find(item); found != m_ItemControllers.end())
        controller = found->second;
    else {
        const FileBeingCreated creating(relative);
        controller = EnterItemController(item);
    }
    if (controller) {
        Hold(controller);
        m_DataFiles[controller] = relative;
        ForgetOrigin(controller);
        m_Origins.erase(controller);
        controller->SetDCF(DCF_DataInCache, true);
        m_Changed = true;
        TakeOverItemPath(relative, controller);
    }
}

std::string DataStoreManager::ItemPathOf(WeakStr relative) {
    // "<item path>_<counter in hexadecimal>.keldata"
    std::string_view name = relative.view();
    constexpr std::string_view extension = ".keldata";
    if (name.size() <= extension.size() || name.substr(name.size() - extension.size()) != extension)
        return std::string();
    name.remove_suffix(extension.size());
    std::size_t underscore = name.rfind('_');
    if (underscore == std::string_view::npos || underscore + 1 == name.size() ||
        name.find_first_not_of("0123456789abcdef", underscore + 1) != std::string_view::npos)
        return std::string();
    return std::string(name.substr(0, underscore));
}

bool DataStoreManager::IsItemPathGone(std::string_view path) const {
    const TreeItem* item = m_Root;
    for (std::size_t begin = 0; begin < path.size();) {
        std::size_t end = std::min(path.find('/', begin), path.size());
        // Below an item with a rule, the items are those of its result, which need not be there yet.
        if (item->HasCalculator())
            return false;
        const TreeItem* sub = item->GetSubTreeItemByID(TokenID(std::string(path.substr(begin, end - begin)).c_str()));
        if (!sub)
            return !item->IsCacheItem();
        item = sub;
        begin = end + 1;
    }
    return false;
}

LispRef DataStoreManager::OwnOrigin() const {
    const SessionData* session = SessionData::Curr();
    if (!session)
        return LispRef();
    SharedStr name = DelimitedConcat(session->GetConfigFolder().c_str(), session->GetConfigName().c_str());
    return LispRef(name.begin(), name.end());
}

bool DataStoreManager::IsOwn(const DataController* controller) const {
    auto origin = m_Origins.find(controller);
    return origin == m_Origins.end() || LispPtr(origin->second) == LispPtr(OwnOrigin());
}

void DataStoreManager::DropResultsOfRemovedItems() {
    std::vector<const DataController*> gone;
    for (const DataController* controller : m_NotFoundYet)
        if (auto file = m_DataFiles.find(controller); file != m_DataFiles.end() && IsOwn(controller))
            if (std::string path = ItemPathOf(file->second); !path.empty() && IsItemPathGone(path))
                gone.push_back(controller);
    for (const DataController* controller : gone)
        InvalidateDC(controller);
}

void DataStoreManager::TakeOverItemPath(WeakStr relative, const DataController* controller) {
    std::string path = ItemPathOf(relative);
    if (path.empty())
        return;
    std::vector<const DataController*> earlier;
    if (auto former = m_FormerPathOwners.find(path); former != m_FormerPathOwners.end()) {
        earlier = std::move(former->second);
        m_FormerPathOwners.erase(former);
    }
    auto [owner, added] = m_ItemPathOwners.try_emplace(path, controller);
    if (!added && owner->second != controller) {
        earlier.push_back(owner->second);
        owner->second = controller;
    }
    // The item was calculated again under another rule: the results of the rules it had are of no more use, unless
    // this session holds them. A result is found by its rule, whatever item its file was named after: another item
    // may read it, or this one again when its former rule comes back, and a held result reads its values from that
    // file. Those are dropped at a later change of the item's rule, in a session that does not hold them.
    std::vector<const DataController*> held;
    for (const DataController* previous : earlier) {
        if (previous == controller)
            continue;
        if (previous->GetOld())
            held.push_back(previous);
        else
            InvalidateDC(previous);
    }
    if (!held.empty())
        m_FormerPathOwners[path] = std::move(held);
}

const DataController* DataStoreManager::EnterItemController(const AbstrDataItem* item) {
    LispRef key = item->GetAsLispRef(0);
    SharedPtr<DataController> controller = DataController::GetDataController(key);
    if (!controller)
        return nullptr;
    if (!controller->GetOld())
        controller->SetOld(const_cast<AbstrDataItem*>(item));
    MapDataDC(item, controller.get());
    return controller.get();
}

bool DataStoreManager::OpenData(const AbstrDataItem* item) {
    return OpenData(item, TileCounts::OfDomain);
}

bool DataStoreManager::OpenData(const AbstrDataItem* item, TileCounts counts) {
    if (item->GetTSF(TSF_HasConfigData) && !item->GetTSF(TSF_DsAllocated)) {
        CreateData(item);
    } else {
        bool temporary = IsTemporary(item);
        LogFileAction(item, "Open  ", temporary);
        const AbstrDataObject* object = item->GetDataObj();
        try {
            object->DoCreateMappedFile(false);
            object->OpenTiles(&m_Writers, true, temporary, counts);
        } catch (const KelException& error) {
            if (!DropDamagedResult(item, error))
                throw;
            return false;
        }
    }
    item->SetDataInMem();
    return true;
}

bool DataStoreManager::DropDamagedResult(const AbstrDataItem* item, const KelException& error) {
    if (!TellsOfDamage(error))
        return false;
    // Only a result that its rule makes again is dropped: other values in the cache have no other source.
    const auto mapped = item->GetTSF(TSF_MappedToDC) ? m_ItemControllers.find(item) : m_ItemControllers.end();
    if (mapped == m_ItemControllers.end() || !m_DataFiles.contains(mapped->second))
        return false;
    const SharedPtr<const DataController> controller = mapped->second;
    reportF(SeverityTypeID::ST_Warning, "The calculation cache drops a result and calculates it again: %s",
            error.GetAsText());
    try {
        item->GetDataObj()->CloseTiles();
    } catch (const KelException&) {
        // what could not be opened need not be closed
    }
    DropData(item);
    // The result and whatever holds it work it out again.
    controller->Invalidate();
    return true;
}

void DataStoreManager::CloseData(const AbstrDataItem* item) {
    LogFileAction(item, "Close ", IsTemporary(item));
    item->GetDataObj()->CloseTiles();
    item->ClearDataInMem();
}

void DataStoreManager::DropData(const AbstrDataItem* item) {
    if (item->IsCacheItem() && !item->GetTreeParent()) {
        for (const TreeItem* sub = item->WalkConstSubTree(nullptr); sub; sub = item->WalkConstSubTree(sub))
            if (sub != item && sub->IsDataItem() && sub->GetTSF(TSF_DsAllocated))
                DropData(static_cast<const AbstrDataItem*>(sub));
    }
    LogFileAction(item, "Drop  ", IsTemporary(item));
    item->GetDataObj()->DropTiles();
    item->ClearDataInMem();
    item->ClearDsAllocated();
    if (item->GetTSF(TSF_MappedToDC))
        if (const DataController* controller = UnMapDataDC(item))
            InvalidateDC(controller);
}

void DataStoreManager::ForgetBranch(const TreeItem* branch) {
    for (const TreeItem* item = branch->WalkConstSubTree(nullptr); item; item = branch->WalkConstSubTree(item)) {
        if (!item->IsDataItem())
            continue;
        const auto* data = static_cast<const AbstrDataItem*>(item);
        const auto mapped = m_ItemControllers.find(data);
        const SharedPtr<const DataController> controller = mapped != m_ItemControllers.end() ? mapped->second : nullptr;
        if (data->GetTSF(TSF_DsAllocated))
            DropData(data);
        // The controller that the cache made for the item's own values refers to the item: it would keep it.
        if (controller && controller->GetOld() == item) {
            controller->Clear();
            m_HeldControllers.erase(controller.get());
        }
    }
}

void DataStoreManager::AssociateMappedFile(const DataController* controller, const AbstrDataItem* item) {
    auto found = m_DataFiles.find(controller);
    if (found == m_DataFiles.end())
        return;
    const_cast<AbstrDataItem*>(item)->GetDataObj()->SetFileName(
        DelimitedConcat(GetCacheFolder().c_str(), found->second.c_str()));
    item->SetDsAllocated();
    item->SetProgressAt(PS_DataReady, controller->GetLastChangeTS());
    MapDataDC(item, controller);
}

void DataStoreManager::MapDataDC(const AbstrDataItem* item, const DataController* controller) {
    Hold(controller);
    m_ItemControllers[item] = controller;
    item->Flags().Set(TSF_MappedToDC);
}

const DataController* DataStoreManager::UnMapDataDC(const AbstrDataItem* item) {
    item->Flags().Clear(TSF_MappedToDC);
    auto found = m_ItemControllers.find(item);
    if (found == m_ItemControllers.end())
        return nullptr;
    const DataController* controller = found->second;
    m_ItemControllers.erase(found);
    return controller;
}

// ---- ranges of units

void DataStoreManager::MapUnitDC(const AbstrUnit* unit, const DataController* controller) {
    if (unit->GetTSF(TSF_MappedToDC))
        return;
    if (!controller->GetOld())
        controller->SetOld(const_cast<AbstrUnit*>(unit));
    Hold(controller);
    m_UnitControllers[unit] = controller;
    unit->Flags().Set(TSF_MappedToDC);
    if (controller->GetDCF(DCF_RangeInCache))
        unit->Flags().Set(TSF_RangeInCache);
}

const DataController* DataStoreManager::UnMapUnitDC(const AbstrUnit* unit) {
    unit->Flags().Clear(TSF_MappedToDC);
    auto found = m_UnitControllers.find(unit);
    if (found == m_UnitControllers.end())
        return nullptr;
    const DataController* controller = found->second;
    m_UnitControllers.erase(found);
    return controller;
}

const DataController* DataStoreManager::GetUnitDC(const AbstrUnit* unit) const {
    auto found = m_UnitControllers.find(unit);
    return found == m_UnitControllers.end() ? nullptr : found->second;
}

const DataController* DataStoreManager::GetResultDC(const TreeItem* subItem) const {
    if (!subItem->IsCacheItem())
        return nullptr;
    const TreeItem* result = subItem;
    while (const TreeItem* parent = result->GetTreeParent())
        result = parent;
    if (!result->IsCacheItem())
        return nullptr;
    const DataController* controller = nullptr;
    if (result->IsUnit())
        controller = GetUnitDC(static_cast<const AbstrUnit*>(result));
    else if (auto found = m_ResultControllers.find(result); found != m_ResultControllers.end())
        controller = found->second;
    return controller && controller->GetOld() == result ? controller : nullptr;
}

void DataStoreManager::MapResultDC(const TreeItem* result, const DataController* controller) {
    Hold(controller);
    m_ResultControllers[result] = controller;
}

void DataStoreManager::MapRootResultDC(const TreeItem* result, const DataController* controller) {
    m_ResultControllers.try_emplace(result, controller);
}

void DataStoreManager::DropUnit(const AbstrUnit* unit) {
    unit->Flags().Clear(TSF_RangeInCache);
    if (const DataController* controller = GetUnitDC(unit)) {
        controller->SetDCF(DCF_RangeInCache, false);
        m_UnitRanges.erase(controller);
    }
    m_Changed = true;
}

bool DataStoreManager::LoadRange(AbstrUnit* unit, const DataController* controller) {
    if (controller->IsExcludedFromCache())
        controller->CalcResult(true);
    else if (auto found = m_UnitRanges.find(controller); found != m_UnitRanges.end())
        unit->LoadRangeBytes(found->second);
    MapUnitDC(unit, controller);
    return true;
}

void DataStoreManager::StoreRange(const AbstrUnit* unit, const DataController* controller) {
    if (controller->IsSymbolRef())
        controller->SetProgressAt(PS_DataReady, unit->GetLastChangeTS());
    Hold(controller);
    unit->StoreRangeBytes(m_UnitRanges[controller]);
    ForgetOrigin(controller);
    controller->SetDCF(DCF_RangeInCache, true);
    unit->Flags().Set(TSF_RangeInCache);
    m_Changed = true;
}

// ---- controllers and outside files

void DataStoreManager::ForgetOrigin(const DataController* controller) {
    m_Fingerprints.erase(controller);
    m_NotFoundYet.erase(controller);
}

void DataStoreManager::CheckFoundAgain(const DataController* controller) {
    auto found = m_NotFoundYet.find(controller);
    if (found == m_NotFoundYet.end())
        return;
    m_NotFoundYet.erase(found);
    auto recorded = m_Fingerprints.find(controller);
    if (recorded == m_Fingerprints.end())
        return;
    try {
        if (LispPtr(CacheFingerprint(m_Root, controller->GetLispRef())) == LispPtr(recorded->second))
            return;
    } catch (const KelException&) {
        // An item that cannot say what made it now cannot vouch for the result either.
    }
    reportF(SeverityTypeID::ST_MajorTrace, "%s: the items that the cached result was made of changed",
            AsFLispSharedStr(controller->GetLispRef()));
    controller->Invalidate();
    InvalidateDC(controller);
    // The controllers of its arguments were made with it and are used without being asked for again.
    if (SessionData* session = SessionData::Curr())
        CheckArgumentsFoundAgain(*session, controller->GetLispRef());
}

void DataStoreManager::CheckArgumentsFoundAgain(SessionData& session, LispPtr expr) {
    for (LispPtr rest = expr.IsRealList() ? expr.Right() : LispPtr(); rest.IsRealList(); rest = rest.Right()) {
        LispPtr arg = rest.Left();
        if (!arg.IsRealList())
            continue;
        if (DataController* found = session.FindDC(arg); found && m_NotFoundYet.contains(found))
            CheckFoundAgain(found);
        else
            CheckArgumentsFoundAgain(session, arg);
    }
}

void DataStoreManager::InvalidateDC(const DataController* controller) {
    ForgetOrigin(controller);
    if (auto found = m_DataFiles.find(controller); found != m_DataFiles.end()) {
        const std::string path = ItemPathOf(found->second);
        if (auto owner = m_ItemPathOwners.find(path); owner != m_ItemPathOwners.end() && owner->second == controller)
            m_ItemPathOwners.erase(owner);
        if (auto former = m_FormerPathOwners.find(path); former != m_FormerPathOwners.end()) {
            std::erase(former->second, controller);
            if (former->second.empty())
                m_FormerPathOwners.erase(former);
        }
        // A result that a former session left under the name of the file that is being made now is replaced by that
        // file: deleting it would take away the new file that the write has begun.
        if (!FileBeingCreated::Is(found->second))
            m_Writers.OpenOrCreate(DelimitedConcat(GetCacheFolder().c_str(), found->second.c_str()).c_str(),
                                   FCM_Delete);
        controller->SetDCF(DCF_DataInCache, false);
        m_DataFiles.erase(found);
        m_Changed = true;
    }
    if (auto found = m_UnitRanges.find(controller); found != m_UnitRanges.end()) {
        controller->SetDCF(DCF_RangeInCache, false);
        if (TreeItem* result = controller->GetOld(); result && !controller->IsOld() && !controller->IsTmp())
            result->Flags().Clear(TSF_RangeInCache);
        m_UnitRanges.erase(found);
        m_Changed = true;
    }
}

void DataStoreManager::DropDC(const TreeItemDualRef* reference) {
    const TreeItem* item = reference->GetOld();
    if (auto found = m_ResultControllers.find(item); found != m_ResultControllers.end() && found->second == reference)
        m_ResultControllers.erase(found);
    if (!item || !item->GetTSF(TSF_MappedToDC))
        return;
    if (item->IsDataItem()) {
        auto* dataItem = static_cast<const AbstrDataItem*>(item);
        if (auto found = m_ItemControllers.find(dataItem);
            found != m_ItemControllers.end() && found->second == reference)
            UnMapDataDC(dataItem);
    } else if (item->IsUnit()) {
        auto* unit = static_cast<const AbstrUnit*>(item);
        if (GetUnitDC(unit) == reference)
            UnMapUnitDC(unit);
    }
}

std::uint32_t DataStoreManager::DetermineExternalChange(const char* storage, std::uint64_t fileTime) {
    if (fileTime == 0)
        return MissingStorageTS(storage);
    bool replaced = false;
    if (storage && *storage) {
        // Back again, it is a change once more when it goes again.
        if (auto missing = m_MissingStorages.find(std::string_view(storage)); missing != m_MissingStorages.end())
            m_MissingStorages.erase(missing);
        auto [seen, isNew] = m_StorageTimes.try_emplace(storage, fileTime);
        if (!isNew && seen->second != fileTime) {
            seen->second = fileTime;
            replaced = true;
        }
        m_Changed |= isNew || replaced;
    }
    auto [entry, added] = m_ExternalTimes.try_emplace(fileTime, 0);
    if (added || replaced) {
        entry->second = UpdateMarker::GetActiveTS();
        m_Changed = true;
    }
    return entry->second;
}

namespace {

/// Whether an item of the same file as the storage key ("file\titem") other than the key's own item registered the
/// file's time: the keys of one file lie together in the ordered table.
bool IsTimeOfAnotherItemOfTheFile(const std::map<std::string, std::uint64_t, std::less<>>& times, std::string_view key,
                                  std::uint64_t fileTime) {
    const std::size_t tab = key.find('\t');
    if (tab == std::string_view::npos)
        return false;
    const std::string_view file = key.substr(0, tab + 1);
    for (auto at = times.lower_bound(file); at != times.end() && std::string_view(at->first).starts_with(file); ++at)
        if (at->first != key && at->second == fileTime)
            return true;
    return false;
}

} // namespace

std::uint32_t DataStoreManager::MissingStorageTS(const char* storage) {
    if (!storage || !*storage)
        return 0;
    // A storage that went keeps its recorded time, so that a file put back with that time makes the results of
    // before valid again. One that never had a time, such as a database on a server, cannot tell what changed since
    // an earlier session: it is newer than every result read back, so that what is made of it is calculated anew in
    // each session, and kept within the session.
    auto [missing, added] = m_MissingStorages.try_emplace(storage, 0);
    if (added)
        missing->second = UpdateMarker::GetActiveTS();
    return missing->second;
}

void DataStoreManager::RegisterExternalTS(const char* storage, std::uint64_t fileTime, std::uint32_t timeStamp) {
    if (fileTime == 0)
        return;
    if (storage && *storage) {
        auto [seen, isNew] = m_StorageTimes.try_emplace(storage, fileTime);
        if (!isNew && seen->second != fileTime) {
            seen->second = fileTime;
            m_Changed = true;
        }
        m_Changed |= isNew;
    }
    auto [entry, added] = m_ExternalTimes.try_emplace(fileTime, timeStamp);
    if (added) {
        m_Changed = true;
        return;
    }
    if (entry->second == timeStamp)
        return;
    // The items of one file, such as a grid and its palette in one image, each register the file's time with their
    // own time stamps: the file holds what the newest of them holds.
    if (storage && IsTimeOfAnotherItemOfTheFile(m_StorageTimes, storage, fileTime)) {
        if (entry->second < timeStamp) {
            entry->second = timeStamp;
            m_Changed = true;
        }
        return;
    }
    reportF(SeverityTypeID::ST_Error,
            "External FileDateTime %s was already registered at TimeStamp 0x%x which conflict with current "
            "registration of 0x%x",
            AsDateTimeString(fileTime), entry->second, timeStamp);
}

} // namespace kel
