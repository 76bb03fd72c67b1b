// Takes dropped temporary files out of the way: keeps some of them for reuse by new temporary files of the same
// size, and removes the others on a thread of its own. A new file's pages cost the system a fault and a clearing
// each, and removing a large file whose pages are still being written back waits for the disk; a calculation
// that drops many temporary tiles and makes new ones of the same size need not pay for either.
//
// What a caller may rely on:
// - Remove takes the file out of the way at once, under a name of its own beside it that ends in ".tmp", so that
//   its name may be used again straight away; the file itself is kept idle or goes later. A file that cannot be
//   moved is removed at once, and one that is not of the system's own kinds is refused as KillFileOrDir refuses it.
// - Idle files together hold at most GetMaxIdleBytes(); a file that does not fit goes.
// - Reuse moves an idle file of exactly the asked size to the given name (making its folder when missing),
//   replacing what lies there, and answers whether it did; its content is whatever the dropped file held. A file
//   that cannot be moved there (another file system) goes instead.
// - Drain returns once every file handed over is gone (or failed to go), the idle ones too: call it before a
//   folder of such files is removed as a whole.
#pragma once

#include "core/text/SharedStr.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace kel {

class TemporaryFileRemover {
public:
    static TemporaryFileRemover& Get();

    /// `size` is the file's length; files of length 0 are never kept idle.
    void Remove(WeakStr fileName, std::uint64_t size = 0);
    bool Reuse(std::uint64_t size, WeakStr fileName);
    void Drain();

    static std::uint64_t GetMaxIdleBytes();
    static void SetMaxIdleBytes(std::uint64_t bytes);

private:
    TemporaryFileRemover() = default;
    template <typename T>
    friend class Immortal;
    void Run();
    /// Hands a native name to the thread that removes; the lock must be held.
    void Discard(std::string name);
    /// In a process made by fork, forgets the thread of the parent; the lock must be held.
    void ForgetThreadOfParent();

    std::mutex m_Lock;
    /// Signalled when files are handed over and when one has gone; made anew in a process made by fork, whose
    /// copy still counts the parent's waiting thread.
    std::condition_variable* m_Changed = new std::condition_variable;
    std::deque<std::string> m_Pending;                ///< native names, in the order handed over
    std::multimap<std::uint64_t, std::string> m_Idle; ///< native names by length
    std::uint64_t m_IdleBytes = 0;
    bool m_Removing = false;
    /// The thread that removes, and the process it runs in.
    std::thread* m_Thread = nullptr;
    pid_t m_ThreadProcess = 0;
    std::uint64_t m_NrMoved = 0;
};

} // namespace kel
