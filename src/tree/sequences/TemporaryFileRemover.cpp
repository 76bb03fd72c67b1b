#include "tree/sequences/TemporaryFileRemover.h"

#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Memory.h"
#include "core/platform/NativePath.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kel {

namespace {

/// Enough for the temporary tiles of a few large items; idle files keep their blocks on the disk and their pages
/// in the system's file cache.
constexpr std::uint64_t c_DefaultMaxIdleBytes = std::uint64_t(256) << 20;

std::atomic<std::uint64_t> s_MaxIdleBytes = c_DefaultMaxIdleBytes;

} // namespace

TemporaryFileRemover& TemporaryFileRemover::Get() {
    static Immortal<TemporaryFileRemover> s_Remover;
    return s_Remover.get();
}

void TemporaryFileRemover::Remove(WeakStr fileName, std::uint64_t size) {
    const std::string native(ToNativePath(fileName).view());
    struct stat info;
    if (native.empty() || ::stat(native.c_str(), &info) != 0)
        return;
    if (!IsOwnFileKind(fileName.c_str())) {
        KillFileOrDir(fileName, true); // refuses, as for any file that is not of our kinds
        return;
    }
    // The name aside is our own, next to the file: taken as written, it needs no look for other letter cases.
    std::unique_lock lock(m_Lock);
    std::string aside = native + "." + std::to_string(++m_NrMoved) + ".tmp";
    lock.unlock();
    if (std::rename(native.c_str(), aside.c_str()) != 0) {
        KillFileOrDir(fileName, true);
        return;
    }
    lock.lock();
    if (size != 0 && m_IdleBytes + size <= s_MaxIdleBytes.load()) {
        m_Idle.emplace(size, std::move(aside));
        m_IdleBytes += size;
        return;
    }
    Discard(std::move(aside));
}

bool TemporaryFileRemover::Reuse(std::uint64_t size, WeakStr fileName) {
    std::unique_lock lock(m_Lock);
    auto idle = m_Idle.find(size);
    if (idle == m_Idle.end())
        return false;
    std::string name = std::move(idle->second);
    m_Idle.erase(idle);
    m_IdleBytes -= size;
    lock.unlock();
    const SharedStr target = ToNativePathText(fileName);
    bool moved = std::rename(name.c_str(), target.c_str()) == 0;
    if (!moved && errno == ENOENT && ::access(name.c_str(), F_OK) == 0) {
        // The first file of an item: its folder is still to be made.
        try {
            MakeDirsForFile(fileName);
            moved = std::rename(name.c_str(), target.c_str()) == 0;
        } catch (const KelException&) {
            // The caller makes the file anew and reports what stands in the way.
        }
    }
    if (!moved) {
        lock.lock();
        Discard(std::move(name));
    }
    return moved;
}

void TemporaryFileRemover::Discard(std::string name) {
    m_Pending.push_back(std::move(name));
    // The thread waits for work for as long as the process lives; it holds nothing that must be given back.
    ForgetThreadOfParent();
    if (!m_Thread) {
        m_Thread = new std::thread([this] { Run(); });
        m_ThreadProcess = ::getpid();
    }
    m_Changed->notify_all();
}

void TemporaryFileRemover::ForgetThreadOfParent() {
    // A process made by fork inherits the thread's object but not the thread, nor the file it was removing, and a
    // condition that still counts that thread as waiting: the child's files go on a thread of its own, signalled
    // by a condition of its own. The parent's objects are left as they are; they cannot be taken down here.
    if (m_Thread && m_ThreadProcess != ::getpid()) {
        m_Thread = nullptr;
        m_Changed = new std::condition_variable;
        m_Removing = false;
    }
}

void TemporaryFileRemover::Drain() {
    std::unique_lock lock(m_Lock);
    ForgetThreadOfParent();
    for (auto& [size, name] : m_Idle)
        Discard(std::move(name));
    m_Idle.clear();
    m_IdleBytes = 0;
    m_Changed->wait(lock, [this] { return m_Pending.empty() && !m_Removing; });
}

std::uint64_t TemporaryFileRemover::GetMaxIdleBytes() {
    return s_MaxIdleBytes.load();
}

void TemporaryFileRemover::SetMaxIdleBytes(std::uint64_t bytes) {
    s_MaxIdleBytes.store(bytes);
}

void TemporaryFileRemover::Run() {
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_Changed->wait(lock, [this] { return !m_Pending.empty(); });
        std::string name = std::move(m_Pending.front());
        m_Pending.pop_front();
        m_Removing = true;
        lock.unlock();
        // A file that does not go stays in the folder of temporary files, which goes as a whole later.
        std::remove(name.c_str());
        lock.lock();
        m_Removing = false;
        m_Changed->notify_all();
    }
}

} // namespace kel
