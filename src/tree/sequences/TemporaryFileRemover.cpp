#include "tree/sequences/TemporaryFileRemover.h"

#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Memory.h"
#include "core/platform/NativePath.h"

#include <cstdio>

namespace kel {

TemporaryFileRemover& TemporaryFileRemover::Get() {
    static Immortal<TemporaryFileRemover> s_Remover;
    return s_Remover.get();
}

void TemporaryFileRemover::Remove(WeakStr fileName) {
    if (!IsFileOrDirAccessible(fileName))
        return;
    if (!IsOwnFileKind(fileName.c_str())) {
        KillFileOrDir(fileName, true); // refuses, as for any file that is not of our kinds
        return;
    }
    std::unique_lock lock(m_Lock);
    SharedStr aside = mySSPrintF("%s.%u.tmp", fileName, ++m_NrMoved);
    lock.unlock();
    try {
        MoveFileReplacing(fileName, aside);
    } catch (const KelException&) {
        KillFileOrDir(fileName, true);
        return;
    }
    lock.lock();
    m_Pending.emplace_back(ConvertKelFileName(aside).c_str());
    // The thread waits for work for as long as the process lives; it holds nothing that must be given back.
    if (!m_Thread.joinable())
        m_Thread = std::thread([this] { Run(); });
    m_Changed.notify_all();
}

void TemporaryFileRemover::Drain() {
    std::unique_lock lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_Pending.empty() && !m_Removing; });
}

void TemporaryFileRemover::Run() {
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_Changed.wait(lock, [this] { return !m_Pending.empty(); });
        std::string name = std::move(m_Pending.front());
        m_Pending.pop_front();
        m_Removing = true;
        lock.unlock();
        // A file that does not go stays in the folder of temporary files, which goes as a whole later.
        std::remove(name.c_str());
        lock.lock();
        m_Removing = false;
        m_Changed.notify_all();
    }
}

} // namespace kel
