// Notice of changes to files in watched folders, so that a caller who keeps the change times of many files need
// not ask each file for its time to learn that none changed.
#pragma once

#include <memory>
#include <set>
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
    /// What may have changed since the last call.
    struct Changes {
        bool any = false; ///< something may have changed
        bool all = false; ///< any watched path may have changed; else only those in `paths`
        /// The paths, as given to Watch, that the events concern: those whose file an event in its folder named, and
        /// the folders watched with what is in them where anything in them changed.
        std::set<std::string> paths;
    };
    /// Takes the events that came since the last call and tells which watched paths they may have changed: all of
    /// them when a watch began since, when a name on the way to a watched path changed, when events were lost, and
    /// always once the notice is unreliable. Other files that come and go in the folder of a watched file concern
    /// no watched path.
    Changes TakeChanges();
    /// Whether something may have changed since the last call: TakeChanges().any.
    bool MayHaveChanged() { return TakeChanges().any; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

} // namespace kel
