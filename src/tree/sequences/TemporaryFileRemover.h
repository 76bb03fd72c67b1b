// Removes temporary files on a thread of its own. Removing a large file whose pages the system is still writing
// back waits for the disk; a calculation that drops many temporary tiles need not wait with it.
//
// What a caller may rely on:
// - Remove takes the file out of the way at once, under a name of its own beside it that ends in ".tmp", so that
//   its name may be used again straight away; the file itself goes later. A file that cannot be moved is removed
//   at once, and one that is not of the system's own kinds is refused as KillFileOrDir refuses it.
// - Drain returns once every file handed over is gone (or failed to go): call it before a folder of such files is
//   removed as a whole.
#pragma once

#include "core/text/SharedStr.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kel {

class TemporaryFileRemover {
public:
    static TemporaryFileRemover& Get();

    void Remove(WeakStr fileName);
    void Drain();

private:
    TemporaryFileRemover() = default;
    template <typename T>
    friend class Immortal;
    void Run();

    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<std::string> m_Pending; ///< native names, in the order handed over
    bool m_Removing = false;
    std::thread m_Thread;
    std::uint64_t m_NrMoved = 0;
};

} // namespace kel
