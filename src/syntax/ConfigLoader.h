// Reading configuration files and texts into an item tree: the read context of one load, the frames of the files
// being read, inclusion and the two parse drivers.
#pragma once

#include "core/text/SharedStr.h"

#include <vector>

namespace kel {

class ConfigProd;
class TreeItem;

/// One per load of a configuration file or text, current while the load runs.
class ConfigReadContext {
public:
    /// Makes the context current; the folder is that of the main file (empty for a text).
    explicit ConfigReadContext(WeakStr configFolder);
    ~ConfigReadContext();
    ConfigReadContext(const ConfigReadContext&) = delete;
    ConfigReadContext& operator=(const ConfigReadContext&) = delete;

    static ConfigReadContext* Curr() { return s_Curr; }

    /// The shared copy of a file name read in this load; names are matched without regard to letter case.
    SharedStr InternFileName(WeakStr fileName);
    WeakStr GetConfigFolder() const { return m_ConfigFolder; }

private:
    std::vector<SharedStr> m_FileNames;
    SharedStr m_ConfigFolder;

    static ConfigReadContext* s_Curr;
};

/// One per file being read, on the stack of the reading routine; the frames of the including files follow
/// `previous`.
class IncludeFrame {
public:
    /// Refuses a file that is being read already, compared by its resolved path; then makes the frame current.
    IncludeFrame(WeakStr includeName, WeakStr fullPath);
    ~IncludeFrame();
    IncludeFrame(const IncludeFrame&) = delete;
    IncludeFrame& operator=(const IncludeFrame&) = delete;

    static IncludeFrame* Curr() { return s_Curr; }

    /// The file name relative to the configuration folder.
    WeakStr GetFileName() const { return m_FileName; }
    /// The folder, relative to the configuration folder, in which the file's own includes are sought.
    WeakStr GetBase() const { return m_Base; }

private:
    SharedStr m_FileName;
    SharedStr m_Base;
    SharedStr m_ResolvedPath;
    IncludeFrame* m_Previous;

    static IncludeFrame* s_Curr;
};

/// The name of the file being read, as the items' source locations keep it; empty for a text.
SharedStr CurrentIncludeFileName();

/// Reads one file below the context item (null: a new root), relative to the folder that accompanies the
/// including file; the item that the file's statement produced, or null when it holds no item definition.
TreeItem* AppendTreeFromConfiguration(const char* sourceFileName, TreeItem* context);

/// Whether the client's desktops are being read, beside the main file.
bool LoadsDesktops();
/// Reads a file that an include statement names, as AppendTreeFromConfiguration does. While the client's desktops
/// load, a file that fails is left out instead: what it made is let go, the failure is told to the user and the
/// result is null.
TreeItem* AppendDesktopFile(const char* sourceFileName, TreeItem* context);

/// The two parse drivers: the root item, or null when the text holds no item definition.
TreeItem* ParseConfigFile(ConfigProd& prod, WeakStr fullPath);
TreeItem* ParseConfigString(ConfigProd& prod, const char* text);

/// The loads behind the exported functions: they make the session, hold notifications back while the tree is
/// built, and open the session on the root.
TreeItem* CreateTreeFromConfiguration(const char* fileName);
TreeItem* CreateTreeFromString(const char* text);

/// Holds back the state-change notifications to the client while it lives.
class NotifyChangeLock {
public:
    NotifyChangeLock();
    ~NotifyChangeLock();
    NotifyChangeLock(const NotifyChangeLock&) = delete;
    NotifyChangeLock& operator=(const NotifyChangeLock&) = delete;
};

/// Tells the item tree that a configuration is being read while it lives.
class ConfigReadLock {
public:
    ConfigReadLock();
    ~ConfigReadLock();
    ConfigReadLock(const ConfigReadLock&) = delete;
    ConfigReadLock& operator=(const ConfigReadLock&) = delete;
};

} // namespace kel
