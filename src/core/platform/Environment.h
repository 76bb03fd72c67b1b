// The program and data folders, the environment, the platform's description, and the hooks by which the client
// answers what only a window system knows.
#pragma once

#include "core/text/SharedStr.h"

#include <cstdint>

namespace kel {

/// Records the program folder (a DOS-style name is turned into the internal form), registers its font file
/// "kel.ttf" through the font hook when one is installed, and makes the calling thread the main thread.
void SetExeDir(const char* folder);
/// The program folder; empty before SetExeDir.
SharedStr GetExeDir();

/// The data folders: the settings "LocalDataDir" and "SourceDataDir", read on the first call and kept, by
/// default "Tarkel/LocalData" and "Tarkel/SourceData" below $XDG_DATA_HOME (by default ~/.local/share).
SharedStr GetLocalDataDir();
SharedStr GetSourceDataDir();
/// True once the folder has been asked for; a changed setting takes effect only in a later process.
bool LocalDataDirWasUsed();
bool SourceDataDirWasUsed();

/// The folder that the XDG variable names when it holds an absolute path, else $HOME/fallbackBelowHome.
SharedStr GetXdgDir(const char* variable, const char* fallbackBelowHome);

struct PlatformInfo {
    /// The kernel's version: major in the low byte, minor in the next; the high bit is clear.
    static std::uint32_t GetVersion();
    static bool IsWinNT() { return !(GetVersion() & 0x80000000); }
    /// "%s %s: %s" with the system's name, release and version.
    static SharedStr GetVersionStr();
    /// The user name of the process; the system error "GetUserName" when there is none.
    static SharedStr GetUserNameA();
    /// The host name; the system error "GetComputerName" on failure.
    static SharedStr GetComputerNameA();
    /// The variable's value; the undefined string when it is not set, the empty string when it is set to nothing.
    static SharedStr GetEnv(const char* name);
    static SharedStr GetProgramFiles32() { return SharedStr("/usr"); }
};

/// Sleeps for the given time.
void Wait(unsigned milliseconds);

/// The number by which the system knows this process.
unsigned GetProcessNumber();
/// Whether a process of that number runs (also one of another user).
bool IsProcessRunning(unsigned number);

/// Installed by the client: dispatches waiting paint and timer messages and answers whether any other message
/// waits.
using WaitingMessagesHook = bool (*)();
void SetWaitingMessagesHook(WaitingMessagesHook hook);
/// Asks the hook, inside an exported-call frame (a failure counts as a waiting message); false without a hook.
bool HasWaitingMessages();
/// The nesting depth of HasWaitingMessages on the GUI thread.
extern std::uint32_t g_DispatchLockCount;

/// Installed by the client: registers a font file as a private font of the process.
using FontRegistrationHook = void (*)(const char* fontFile);
void SetFontRegistrationHook(FontRegistrationHook hook);

} // namespace kel
