#include "core/streams/SafeFileWriter.h"

#include "core/errors/DebugStream.h"
#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/platform/PathNames.h"
#include "core/text/Format.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <vector>

namespace kel {

namespace {

constexpr std::string_view c_ProcessMark = ".~kel";

std::atomic<SafeFileWriter::CommitStepHook>& CommitHook() {
    static std::atomic<SafeFileWriter::CommitStepHook> hook{nullptr};
    return hook;
}

/// One file has one writer whatever the spelling of its name: the key is the path that the system resolves the
/// name to, compared exactly. A name that cannot exist here resolves to nothing and keys as written.
std::string WriterKey(const char* fileName) {
    SharedStr name(fileName);
    SharedStr resolved = GetResolvedPath(name);
    return std::string(resolved.empty() ? name.view() : resolved.view());
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

SharedStr ProcessFileMark(unsigned process) {
    return mySSPrintF("%s%u", std::string(c_ProcessMark), process);
}

SharedStr ProcessFileMark() {
    return ProcessFileMark(GetProcessNumber());
}

std::optional<MarkedFileName> ParseMarkedFileName(std::string_view name) {
    constexpr std::size_t extension = 4; // ".tmp", ".new", ".old"
    if (name.size() <= extension)
        return std::nullopt;
    const std::string_view kind = name.substr(name.size() - extension);
    if (kind != ".tmp" && kind != ".new" && kind != ".old")
        return std::nullopt;
    name.remove_suffix(extension);
    const std::size_t mark = name.rfind(c_ProcessMark);
    if (mark == std::string_view::npos || mark == 0)
        return std::nullopt;
    const std::string_view digits = name.substr(mark + c_ProcessMark.size());
    unsigned process = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), process);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || digits.front() == '+')
        return std::nullopt;
    return MarkedFileName{name.substr(0, mark), process};
}

void RemoveLeftTransientFiles(const std::vector<SharedStr>& targets) {
    // The file names of the targets by their folder, so that each folder is read once.
    std::map<std::string, std::vector<std::string>> byFolder;
    for (const SharedStr& target : targets) {
        std::string_view path = target.view();
        const std::size_t slash = path.rfind('/');
        std::string folder(slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash));
        byFolder[folder.empty() ? std::string("/") : folder].emplace_back(
            slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    for (const auto& [folder, names] : byFolder) {
        std::vector<std::pair<SharedStr, bool>> left;
        for (FindFileBlock entry(DelimitedConcat(folder.c_str(), "*.~kel*")); entry.IsValid(); entry.Next()) {
            const std::string_view name = entry.GetCurrFileName();
            const std::optional<MarkedFileName> marked = ParseMarkedFileName(name);
            if (!marked || std::none_of(names.begin(), names.end(), [&](const std::string& target) {
                    return SameNameIgnoringCase(target, marked->target);
                }))
                continue;
            // A number in use is left alone, whatever process it belongs to now.
            if (IsProcessRunning(marked->process))
                continue;
            // A folder of files is a working file too; a scratch file never is one.
            if (entry.IsDirectory() && name.ends_with(".new"))
                continue;
            left.emplace_back(DelimitedConcat(folder.c_str(), std::string(name).c_str()), entry.IsDirectory());
        }
        for (const auto& [file, isFolder] : left)
            try {
                if (KillFileOrDir(file, isFolder))
                    reportF(SeverityTypeID::ST_MajorTrace, "Removed %s, left by a process that no longer runs", file);
            } catch (const KelException& error) {
                reportF(SeverityTypeID::ST_Warning, "%s, left by a process that no longer runs, stays: %s", file,
                        error.GetAsText());
            }
    }
}

// The working name is this process's own: two processes that rewrite the same file at the same time then neither
// write into nor remove each other's working file, and the last rename stands.
SafeFileWriter::SafeFileWriter(const char* fileName)
    : m_GivenName(fileName), m_FileName(fileName), m_Suffix(ProcessFileMark()) {}

// A commit renames its working file over the target: done under the link's own name, it would replace the link by
// a plain file and leave the file that the link leads to with its old content.
void SafeFileWriter::FollowGivenName(FileCreationMode mode) {
    bool dangling = false;
    // What is to disappear is the name given, a link as much as a file.
    SharedStr target = mode == FCM_Delete ? SharedStr() : FollowLinks(m_GivenName, dangling);
    if (dangling) {
        const SharedStr first = GetLinkTarget(m_GivenName);
        // The first link's target as a path, to tell whether the chain goes on from there.
        const SharedStr givenText = ToNativePathText(m_GivenName);
        const std::string_view given = givenText.view();
        std::string firstPath(first.view());
        if (!firstPath.starts_with('/') && given.rfind('/') != std::string_view::npos)
            firstPath = std::string(given.substr(0, given.rfind('/') + 1)) + firstPath;
        const SharedStr missing = ToNativePathText(target);
        if (ToNativePathText(SharedStr(std::string_view(firstPath))) == missing)
            throwErrorF("SafeFileWriter", "%s is a link to %s, which is not there: it is not written", m_GivenName,
                        first);
        throwErrorF("SafeFileWriter", "%s is a link to %s, which leads to %s, which is not there: it is not written",
                    m_GivenName, first, missing);
    }
    if (target.empty())
        target = m_GivenName;
    if (target != m_FileName) {
        m_FileName = target;
        m_OwnTarget = false; // the link leads to another file than the one written before
    }
}

SafeFileWriter::~SafeFileWriter() {
    try {
        Discard();
    } catch (...) {
        // The error has been reported when it was made; a destructor cannot pass it on.
    }
}

SharedStr SafeFileWriter::GetWorkingFileName() const {
    return m_Redirected ? m_FileName + m_Suffix + ".tmp" : m_FileName;
}

SafeFileWriter::CommitStepHook SafeFileWriter::SetCommitStepHook(CommitStepHook hook) {
    return CommitHook().exchange(hook);
}

void SafeFileWriter::Step(CommitStep step) const {
    if (auto hook = CommitHook().load())
        hook(step, m_FileName);
}

void SafeFileWriter::Open(FileCreationMode mode, bool redirectNew) {
    const bool looked = !m_Open;
    if (looked && mode != FCM_ReadOnly)
        FollowGivenName(mode);
    if (looked)
        m_Existed = IsFileOrDirAccessible(m_FileName);
    if (m_Existed && mode == FCM_CreateNew)
        KelException::throwMsgF("SafeFileWriter[%s].Open(FCM_CreateNew): Cannot overwrite existing file", m_FileName);
    // A folder, a device or a pipe under the name is no previous version: the commit would move it aside as ".old"
    // and put a file in its place (a super user's write to /dev/null would replace the device), and a later commit
    // would try to remove it. A file that another process replaces meanwhile may be gone for a moment: no refusal.
    if (looked && m_Existed && mode != FCM_ReadOnly && mode != FCM_Delete) {
        const PathKind kind = GetPathKind(m_FileName);
        if (kind == PathKind::Folder)
            throwErrorF("SafeFileWriter", "%s is a folder: no file of that name can be written", m_FileName);
        if (kind == PathKind::Other)
            throwErrorF("SafeFileWriter", "%s is a device or a pipe, not a file: it is not written over", m_FileName);
    }
    const bool redirects = m_Existed ? mode != FCM_ReadOnly : redirectNew && looked && mode == FCM_CreateAlways;
    bool newlyRedirected = redirects && !m_Redirected;
    if (newlyRedirected && m_Existed) {
        // The working file replaces the target by a rename, which the target's own protection does not stop.
        if (mode != FCM_Delete)
            GetWritePermission(m_FileName);
        LockTarget();
    }
    if (newlyRedirected)
        m_Redirected = true;
    if (newlyRedirected || mode == FCM_Delete) {
        RemoveWorkingFile();
        if (m_Redirected && (mode == FCM_OpenAlways || mode == FCM_OpenExisting))
            CopyFileOrDir(m_FileName.c_str(), GetWorkingFileName().c_str());
    }
    if (!m_Existed && mode == FCM_ReadOnly)
        KelException::throwMsgF("SafeFileWriter[%s].Open(FCM_ReadOny): File Does Not exist", m_FileName);
    // A target that did not exist is written in place unless redirected. Just found missing, it needs only its
    // folders: a second look for the missing name would find that out again.
    if (!m_Existed && mode != FCM_Delete) {
        if (looked)
            MakeDirsForFile(GetWorkingFileName());
        else
            GetWritePermission(GetWorkingFileName());
    }
    m_Open = true;
    m_LastOpenDeletes = mode == FCM_Delete;
}

void SafeFileWriter::Commit() {
    if (!m_Open)
        return;
    SafeFileWriterContextHandle context(this);
    if (m_Redirected) {
        SharedStr working = GetWorkingFileName();
        bool hasWorking = IsFileOrDirAccessible(working);
        if (!hasWorking && m_Written)
            throwErrorF("SafeFileWriter", "The working file %s of %s has gone: the new data were not stored", working,
                        m_FileName);
        if (hasWorking) {
            SyncFile(working);
            Step(CommitStep::WorkingFileSynced);
        }
        // Without a working file there is nothing to swap in, unless the file is to disappear.
        if (hasWorking || m_LastOpenDeletes) {
            SharedStr old = m_FileName + ".old";
            // A target that this set wrote before is no previous version to keep: it stays under a name of its
            // own until the commit is through, and the ".old" of the files as they were before is left alone.
            // Nor is a file that another process made while this one wrote a new file.
            if ((m_OwnTarget || !m_Existed) && hasWorking) {
                if (IsFileOrDirAccessible(m_FileName)) {
                    m_KeptName = m_FileName + m_Suffix + ".old";
                    KillFileOrDir(m_KeptName, false);
                    if (!LinkFile(m_FileName, m_KeptName))
                        MovePreviousAside(m_KeptName);
                    m_OldKept = true;
                    Step(CommitStep::PreviousKept);
                }
                MoveWorkingFileIn(working);
                SyncFolderOf(m_FileName);
                m_Open = false;
                return;
            }
            m_KeptName = old;
            if (IsFileOrDirAccessible(old)) {
                KillFileOrDir(old, true);
                Step(CommitStep::StaleOldRemoved);
            }
            if (IsFileOrDirAccessible(m_FileName)) {
                // A second name keeps the previous version under its own name until the rename replaces it,
                // so that there is no moment without a whole file under the target's name. The second name is
                // made under a name of this process's own and renamed over ".old", where another process may have
                // put a version of its own meanwhile.
                if (!hasWorking || !KeepPreviousVersion(old))
                    MovePreviousAside(old);
                m_OldKept = true;
                Step(CommitStep::PreviousKept);
            }
            if (hasWorking)
                MoveWorkingFileIn(working);
            SyncFolderOf(m_FileName);
        }
    } else if (!m_Existed && !m_LastOpenDeletes && IsFileOrDirAccessible(m_FileName)) {
        SyncFile(m_FileName);
        Step(CommitStep::WorkingFileSynced);
    }
    m_Open = false;
}

void SafeFileWriter::MoveWorkingFileIn(WeakStr working) {
    FileIdentity identity;
    m_MovedInIdentity = GetFileIdentity(working, identity) ? std::optional(identity) : std::nullopt;
    MoveFileReplacing(working, m_FileName);
    m_MovedIn = true;
    Step(CommitStep::NewMovedIn);
}

void SafeFileWriter::MovePreviousAside(WeakStr aside) const {
    // The file that went between the look and the move, or that is gone at the move itself, or another one that
    // stands there after a failed move, is the work of another process that writes it: its commit took the file
    // aside, and may have moved its own in since. The aside name was cleared before; a file under it now is the
    // previous version that another process's commit of the same file put there meanwhile, and is replaced as that
    // commit would replace ours.
    FileDateTime before = 0;
    if (!GetFileOrDirChangeStamp(m_FileName, before))
        throwErrorF("SafeFileWriter", "%s is being written by another process", m_FileName);
    try {
        MoveFileReplacing(m_FileName, aside);
    } catch (const KelException&) {
        FileDateTime after = 0;
        if (!GetFileOrDirChangeStamp(m_FileName, after) || after != before)
            throwErrorF("SafeFileWriter", "%s is being written by another process", m_FileName);
        throw;
    }
}

bool SafeFileWriter::KeepPreviousVersion(WeakStr old) const {
    SharedStr aside = m_FileName + m_Suffix + ".old";
    KillFileOrDir(aside, false);
    if (!LinkFile(m_FileName, aside))
        return false;
    try {
        MoveFileReplacing(aside, old);
    } catch (...) {
        KillFileOrDir(aside, false);
        throw;
    }
    // A rename between two names of one file does nothing: another process's commit made ".old" a name of the same
    // previous version, and the second name would stay behind.
    KillFileOrDir(aside, false);
    return true;
}

void SafeFileWriter::Rollback() {
    SafeFileWriterContextHandle context(this);
    // Another process that writes the same file may have put its version in after ours: that one stands, and the
    // previous version that this commit kept aside is then no longer the one to bring back.
    bool replaced = false;
    if (m_Redirected && m_MovedIn) {
        replaced = !TakeBackMovedIn();
        m_MovedIn = false;
        m_Open = true;
    }
    if (m_OldKept) {
        RestorePreviousVersion(replaced);
        m_OldKept = false;
    }
    if (!m_Existed)
        m_Open = true;
}

bool SafeFileWriter::IsReplaced() const {
    FileIdentity found;
    return m_MovedInIdentity && GetFileIdentity(m_FileName, found) && found != *m_MovedInIdentity;
}

bool SafeFileWriter::TakeBackMovedIn() const {
    if (IsReplaced())
        return false;
    if (!IsFileOrDirAccessible(m_FileName))
        return true;
    try {
        MoveFileOrDir(m_FileName.c_str(), GetWorkingFileName().c_str());
    } catch (const KelException&) {
        // Taken away or replaced between the look and the move: by another process, whose version it then is.
        if (!IsFileOrDirAccessible(m_FileName))
            return true;
        if (IsReplaced())
            return false;
        throw;
    }
    return true;
}

void SafeFileWriter::RestorePreviousVersion(bool replaced) const {
    const bool ownName = m_KeptName != m_FileName + ".old";
    // A ".old" that stays where another process's version came in is what the commits put aside; a name of this
    // process's own is not left behind.
    if (replaced) {
        if (ownName)
            KillFileOrDir(m_KeptName, false);
        return;
    }
    // The target still there is the second name of the old version: the new one never came in.
    if (IsFileOrDirAccessible(m_FileName)) {
        KillFileOrDir(m_KeptName, true);
        return;
    }
    try {
        MoveFileOrDir(m_KeptName.c_str(), m_FileName.c_str());
    } catch (const KelException&) {
        // Another process put its version in meanwhile, which stands.
        if (!IsFileOrDirAccessible(m_FileName))
            throw;
        if (ownName)
            KillFileOrDir(m_KeptName, false);
    }
}

void SafeFileWriter::Discard() {
    if (!m_Open)
        return;
    if (m_Existed && !m_Redirected) { // opened for reading only: the file is not ours
        m_Open = false;
        return;
    }
    RemoveWorkingFile();
    Reset();
}

void SafeFileWriter::RemoveWorkingFile() const {
    // Only a ".tmp" name may be a leftover of our own, to be removed whatever it is; a file written in place is
    // removed as the one file it is.
    KillFileOrDir(GetWorkingFileName(), m_Redirected);
}

void SafeFileWriter::LockTarget() {
    platform::NativeFile target;
    if (target.Open(ToNativePath(m_FileName).c_str(), platform::FileAccess::ReadWrite,
                    platform::OpenDisposition::OpenExisting) != 0)
        return; // a target that cannot be opened for writing (a folder of files, say) is rewritten as before
    if (target.TryLockForWriter() == EWOULDBLOCK)
        throwErrorF("SafeFileWriter", "%s is being written by another process", m_FileName);
    m_TargetLock = std::move(target);
}

void SafeFileWriter::Committed() {
    if (m_OldKept && m_KeptName != m_FileName + ".old")
        KillFileOrDir(m_KeptName, false);
    m_OwnTarget = !m_LastOpenDeletes && (m_OwnTarget || m_MovedIn || !m_Existed);
    Reset();
}

void SafeFileWriter::Reset() {
    m_TargetLock.Close();
    m_Existed = false;
    m_Redirected = false;
    m_Open = false;
    m_MovedIn = false;
    m_OldKept = false;
    m_LastOpenDeletes = false;
    m_Written = false;
    m_KeptName = SharedStr();
    m_MovedInIdentity.reset();
}

SafeFileWriterArray::~SafeFileWriterArray() {
    try {
        Clear();
    } catch (...) {
        // Reported when made; the remaining writers discard themselves as they are destroyed.
    }
}

std::string SafeFileWriterArray::KeyOf(const char* fileName) const {
    // Every open, read and drop of a file of the set asks, and resolving a name costs a look at each of its
    // folders: the tiles of one item would pay it many times over.
    std::lock_guard lock(m_KeysLock);
    auto [known, added] = m_Keys.try_emplace(fileName);
    if (added) {
        try {
            known->second = WriterKey(fileName);
        } catch (...) {
            m_Keys.erase(known);
            throw;
        }
    }
    return known->second;
}

SafeFileWriter* SafeFileWriterArray::FindExisting(const char* fileName) const {
    // Readers ask for every file that they look at: a set without writers need not resolve the name.
    if (m_Writers.empty())
        return nullptr;
    auto hit = m_Writers.find(KeyOf(fileName));
    return hit == m_Writers.end() ? nullptr : hit->second.get();
}

SafeFileWriter* SafeFileWriterArray::OpenOrCreate(const char* fileName, FileCreationMode mode, bool redirectNew) {
    auto& slot = m_Writers[KeyOf(fileName)];
    if (!slot)
        slot = std::make_unique<SafeFileWriter>(fileName);
    slot->Open(mode, redirectNew);
    slot->m_OpenNumber = ++m_OpenCount;
    return slot.get();
}

SharedStr SafeFileWriterArray::GetWorkingFileName(WeakStr fileName, FileCreationMode mode) {
    if (mode != FCM_ReadOnly) {
        // Asked for by openers that make the working file next.
        SafeFileWriter* writer = OpenOrCreate(fileName.c_str(), mode);
        if (mode != FCM_Delete)
            writer->MarkWritten();
        return writer->GetWorkingFileName();
    }
    SafeFileWriter* writer = FindExisting(fileName.c_str());
    return writer ? writer->GetWorkingFileName() : SharedStr(fileName);
}

void SafeFileWriterArray::CommitInOrder(const std::vector<SafeFileWriter*>& writers, SharedStr* failedFile) const {
    std::size_t done = 0;
    try {
        for (; done != writers.size(); ++done)
            writers[done]->Commit();
    } catch (...) {
        if (failedFile)
            *failedFile = SharedStr(writers[done]->GetFileName());
        // The one that failed is rolled back too: it may have kept the previous version aside.
        for (std::size_t i = done + 1; i-- != 0;)
            writers[i]->Rollback();
        throw;
    }
    std::string swept(m_SweptFolder.view());
    if (!swept.empty() && swept.back() != '/')
        swept += '/';
    std::vector<SharedStr> written;
    for (SafeFileWriter* writer : writers) {
        if (swept.size() < 2 || !writer->GetFileName().view().starts_with(swept))
            written.emplace_back(writer->GetFileName());
        writer->Committed();
    }
    if (written.empty())
        return;
    try {
        RemoveLeftTransientFiles(written);
    } catch (const KelException& error) {
        // What was written stands; the files left beside it go with a later write.
        reportF(SeverityTypeID::ST_Warning, "Files left by processes that no longer run stay: %s", error.GetAsText());
    }
}

void SafeFileWriterArray::Commit() {
    std::vector<SafeFileWriter*> open;
    for (auto& [key, writer] : m_Writers)
        if (writer->IsOpen())
            open.push_back(writer.get());
    CommitInOrder(open);
}

std::vector<SafeFileWriter*> SafeFileWriterArray::OpenedSince(std::uint64_t openCount, WeakStr keptFolder) const {
    std::string kept(keptFolder.view());
    if (!kept.empty() && kept.back() != '/')
        kept += '/';
    std::vector<SafeFileWriter*> chosen;
    for (const auto& [key, writer] : m_Writers)
        if (writer->IsOpen() && writer->m_OpenNumber > openCount &&
            (kept.size() < 2 || !writer->GetFileName().view().starts_with(kept)))
            chosen.push_back(writer.get());
    return chosen;
}

std::vector<SharedStr> SafeFileWriterArray::FilesOpenedSince(std::uint64_t openCount, WeakStr keptFolder) const {
    std::vector<SharedStr> files;
    for (const SafeFileWriter* writer : OpenedSince(openCount, keptFolder))
        files.emplace_back(writer->GetFileName());
    return files;
}

void SafeFileWriterArray::DiscardOpenedSince(std::uint64_t openCount, WeakStr keptFolder) {
    for (SafeFileWriter* writer : OpenedSince(openCount, keptFolder))
        writer->Discard();
}

void SafeFileWriterArray::CommitOpenedSince(std::uint64_t openCount, WeakStr keptFolder, SharedStr* failedFile) {
    std::vector<SafeFileWriter*> chosen = OpenedSince(openCount, keptFolder);
    try {
        CommitInOrder(chosen, failedFile);
    } catch (...) {
        for (SafeFileWriter* writer : chosen)
            writer->Discard();
        throw;
    }
}

bool SafeFileWriterArray::Discard(const char* fileName) {
    auto hit = m_Writers.find(KeyOf(fileName));
    if (hit == m_Writers.end())
        return false;
    hit->second->Discard();
    m_Writers.erase(hit);
    return true;
}

void SafeFileWriterArray::Forget(const char* fileName) {
    auto hit = m_Writers.find(KeyOf(fileName));
    if (hit == m_Writers.end())
        return;
    if (hit->second->m_Redirected)
        hit->second->Discard(); // its working file is its own
    else
        hit->second->Reset();
    m_Writers.erase(hit);
}

void SafeFileWriterArray::Clear() {
    while (!m_Writers.empty()) {
        auto first = m_Writers.begin();
        first->second->Discard();
        m_Writers.erase(first);
    }
}

SharedStr GetWorkingFileName(SafeFileWriterArray* writers, WeakStr fileName, FileCreationMode mode) {
    return writers ? writers->GetWorkingFileName(fileName, mode) : SharedStr(fileName);
}

void SafeFileWriterContextHandle::GenerateDescription() {
    SetText(mySSPrintF("during SafeFileWriter::Commit of file '%s'\nNew data (with suffix: .tmp)and possibly its "
                       "previous version (with suffix: .old) may still reside on disk.\nCheck all altered result "
                       "files for version consistency before restarting the system.\nIn case of doubt: remove "
                       "the contents of the CalcCache folder",
                       m_Writer->GetFileName()));
}

} // namespace kel
