// Crash-safe writing of result files: a file that exists is rewritten under a working name ending in ".tmp",
// and only a commit swaps it in, keeping the previous version under ".old". The working, scratch and aside names
// of a process carry its mark (ProcessFileMark), so that a commit can tell the ones that a killed process left
// beside its target from a user's own files, and remove them.
#pragma once

#include "core/errors/ContextHandle.h"
#include "core/platform/FileSystem.h"
#include "core/platform/MappedFile.h"
#include "core/text/SharedStr.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kel {

/// The mark that follows a target's name in the names of the transient files that a process makes beside it:
/// ".~kel" and the number of the process; the name then ends in ".tmp" (working file), ".new" (scratch file) or
/// ".old" (a previous version set aside). Nothing stored refers to these names.
SharedStr ProcessFileMark(unsigned process);
/// The mark of this process.
SharedStr ProcessFileMark();

/// What a marked transient name says: the name of its target and the number of the process that made it.
struct MarkedFileName {
    std::string_view target;
    unsigned process = 0;
};
/// The target and process of a marked name ("<target>.~kel<digits>.tmp", ".new" or ".old"); nothing for any other
/// name, such as a user's "data.asc.2019.old".
std::optional<MarkedFileName> ParseMarkedFileName(std::string_view name);

enum FileCreationMode {
    FCM_CreateNew = 1,    ///< the target must not exist; written in place
    FCM_CreateAlways = 2, ///< ".tmp" when the target exists; starts empty
    FCM_Delete = 3,       ///< the target disappears at commit
    FCM_OpenAlways = 4,   ///< ".tmp" when the target exists; starts as a copy of it
    FCM_OpenExisting = 5, ///< as FCM_OpenAlways
    FCM_ReadOnly = 6,     ///< reads the working file of an uncommitted write, else the target
};

/// The working file and the commit of one target file.
class SafeFileWriter {
public:
    /// The moments of a commit at which a test may stop the process.
    enum class CommitStep { WorkingFileSynced, StaleOldRemoved, PreviousKept, NewMovedIn };
    using CommitStepHook = void (*)(CommitStep step, WeakStr fileName);

    explicit SafeFileWriter(const char* fileName);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    /// While writes are redirected the file name + the mark of this process + ".tmp", else the file name. A name
    /// that is a symbolic link stands for the file that the link leads to: that file is rewritten, and its working
    /// and aside files lie beside it, so that the link stays a link.
    SharedStr GetWorkingFileName() const;
    /// The file written: the name given, or the file that it links to.
    WeakStr GetFileName() const { return m_FileName; }
    bool IsOpen() const { return m_Open; }

    /// With redirectNew, a target that does not exist is written under the working name as well, and comes in
    /// by the rename at the commit: a write that fails then never removes a file that another process made.
    void Open(FileCreationMode mode, bool redirectNew = false);
    /// Records that the working file has been made: a commit that then finds it gone fails instead of keeping
    /// the previous file as if nothing had been written.
    void MarkWritten() { m_Written = true; }
    /// Swaps the working file in. Does nothing for a writer that is not open.
    void Commit();
    /// Undoes what Commit did; the writer is then open again where a file of its own remains.
    void Rollback();
    /// Deletes what the writer wrote (the working file, or a new file written in place).
    void Discard();
    /// Forgets a finished commit, so that the next open starts from the files as they are.
    void Reset();
    /// Ends a commit that went through: the target is then a version of this set's own.
    void Committed();

    static CommitStepHook SetCommitStepHook(CommitStepHook hook);

private:
    void Step(CommitStep step) const;
    void RemoveWorkingFile() const;
    /// Gives the target the second name ".old" by a link; false when the file system cannot link it.
    bool KeepPreviousVersion(WeakStr old) const;
    /// Moves the target aside under the name, over what another process's commit put there since it was cleared; a
    /// target that went meanwhile, or that another file replaced when the move failed, is being written by another
    /// process.
    void MovePreviousAside(WeakStr aside) const;
    /// Moves the working file in under the target's name, noting which file it is.
    void MoveWorkingFileIn(WeakStr working);
    /// Whether the target is now another file than the one this writer moved in.
    bool IsReplaced() const;
    /// Moves the file that this writer moved in back to the working name; false, leaving the target as it is, when
    /// another file has taken its place since.
    bool TakeBackMovedIn() const;
    /// Brings the previous version kept aside back, or drops this writer's name of it where the target went on to
    /// another process's version.
    void RestorePreviousVersion(bool replaced) const;
    /// Holds the existing target while it is rewritten: another process rewriting it at the same time would share
    /// the working name and mix the two writes, so it is refused.
    void LockTarget();
    /// Takes the file that the given name leads to now as the target; refuses a link that leads nowhere.
    void FollowGivenName(FileCreationMode mode);

    SharedStr m_GivenName;
    SharedStr m_FileName; ///< the given name, or the file that it links to
    SharedStr m_Suffix;   ///< the mark of this process
    bool m_Existed = false;
    bool m_Redirected = false;
    bool m_Open = false;
    bool m_MovedIn = false;
    bool m_OldKept = false;
    bool m_LastOpenDeletes = false;
    bool m_Written = false;
    bool m_OwnTarget = false; ///< the target is a version that this writer committed; outlasts Reset
    SharedStr m_KeptName;     ///< where the commit kept the previous version
    std::optional<FileIdentity> m_MovedInIdentity; ///< the file that the commit moved in
    std::uint64_t m_OpenNumber = 0;                ///< when it was last opened, counted by its set
    platform::NativeFile m_TargetLock;

    friend class SafeFileWriterArray;
};

/// The writers of a set of files, keyed by the path that the system resolves their names to.
class SafeFileWriterArray {
public:
    SafeFileWriterArray() = default;
    ~SafeFileWriterArray();
    SafeFileWriterArray(const SafeFileWriterArray&) = delete;
    SafeFileWriterArray& operator=(const SafeFileWriterArray&) = delete;

    SafeFileWriter* FindExisting(const char* fileName) const;
    SafeFileWriter* OpenOrCreate(const char* fileName, FileCreationMode mode, bool redirectNew = false);
    /// For reading: the working name of an uncommitted write, or the name itself; creates no writer.
    SharedStr GetWorkingFileName(WeakStr fileName, FileCreationMode mode);
    /// Commits every open writer in name order; when one fails, it and all before it are rolled back and the
    /// error is raised again. Committed writers are reset and stay in the set.
    void Commit();
    /// The number of opens so far, to be given to CommitOpenedSince.
    std::uint64_t GetOpenCount() const { return m_OpenCount; }
    /// Commits, as Commit does, the open writers opened after the given count, except those of files below the
    /// folder kept for later. When one fails, those committed are rolled back, all of them are discarded, so that
    /// neither a working file nor a new file remains, and the error is raised again; `failedFile`, when given, then
    /// receives the name of the file whose commit failed.
    void CommitOpenedSince(std::uint64_t openCount, WeakStr keptFolder, SharedStr* failedFile = nullptr);
    /// Discards the same writers, for a write that failed.
    void DiscardOpenedSince(std::uint64_t openCount, WeakStr keptFolder);
    /// The files of the same writers: those that a write made since the count, beside its own file too.
    std::vector<SharedStr> FilesOpenedSince(std::uint64_t openCount, WeakStr keptFolder) const;
    /// Discards one writer and removes it from the set; false when the set has none for the name.
    bool Discard(const char* fileName);
    /// Removes the writer of a new file that was never written, and leaves the file of that name alone: another
    /// process may have made it meanwhile.
    void Forget(const char* fileName);
    /// Discards every open writer and removes all.
    void Clear();
    std::size_t size() const { return m_Writers.size(); }

    /// A commit removes, beside each file it put in place, the marked transient files of that file that processes
    /// which no longer run left; not below this folder, whose owner sweeps it as a whole (none by default).
    void SetFolderSweptAsAWhole(WeakStr folder) { m_SweptFolder = folder; }

    /// Whether files written through this set may hold their content in memory until their owner writes it out:
    /// set only by an owner that has every such content written before it commits the set.
    bool MayHoldContentInMemory() const { return m_MayHoldContentInMemory; }
    void SetMayHoldContentInMemory(bool may) { m_MayHoldContentInMemory = may; }

private:
    /// The key of a name: the path that the system resolves it to, worked out once per name as given.
    std::string KeyOf(const char* fileName) const;

    /// Commits the writers in the order given; when one fails, rolls back those before it, names it in `failedFile`
    /// when given, and raises again.
    void CommitInOrder(const std::vector<SafeFileWriter*>& writers, SharedStr* failedFile = nullptr) const;
    std::vector<SafeFileWriter*> OpenedSince(std::uint64_t openCount, WeakStr keptFolder) const;

    std::map<std::string, std::unique_ptr<SafeFileWriter>> m_Writers;
    std::uint64_t m_OpenCount = 0;
    mutable std::mutex m_KeysLock;
    mutable std::unordered_map<std::string, std::string> m_Keys;
    bool m_MayHoldContentInMemory = false;
    SharedStr m_SweptFolder;
};

/// Removes the marked transient files of the targets whose processes no longer run, reading each folder once;
/// those of processes that run, also of this one, and every unmarked file stay. A file that cannot be removed is
/// reported as a warning: what was written stands all the same.
void RemoveLeftTransientFiles(const std::vector<SharedStr>& targets);

/// As SafeFileWriterArray::GetWorkingFileName; without a set the name itself.
SharedStr GetWorkingFileName(SafeFileWriterArray* writers, WeakStr fileName, FileCreationMode mode);

/// Describes the commit or rollback of one writer in every error raised meanwhile.
class SafeFileWriterContextHandle : public ContextHandle {
public:
    explicit SafeFileWriterContextHandle(const SafeFileWriter* writer) : m_Writer(writer) {}

protected:
    void GenerateDescription() override;

private:
    const SafeFileWriter* m_Writer;
};

} // namespace kel
