// Notice of changes to files in watched folders, so that a caller who keeps the change times of many files need
// not ask each file for its time to learn that none changed.
#pragma once

#include <memory>
#include <string>

namespace kel {

/// Watches the folders of files (and the folder a link leads to) for changes made by any process on this machine.
/// Not thread-safe: the caller guards it.
class FileChangeNotice {
public:
    FileChangeNotice();
    ~FileChangeNotice();
    FileChangeNotice(const FileChangeNotice&) = delete;
    FileChangeNotice& operator=(const FileChangeNotice&) = delete;

    /// Starts watching what can change the file of the native path: its folder, the folder of the file it is a link
    /// to, and the file itself when it is a folder. A file whose changes cannot be noticed, as on a network share or
    /// beyond the system's limit of watches, makes the notice unreliable from then on.
    void Watch(const std::string& nativePath);
    /// Whether something may have changed since the last call: true when a watched folder reported an event, when a
    /// watch began since, and always once the notice is unreliable. Takes the events that it read.
    bool MayHaveChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace kel
