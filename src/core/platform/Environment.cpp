/*
 * Answers questions about the process and its surroundings from system calls, environment
 * variables and the stored settings. SetExeDir stores the program folder under a mutex, tells the
 * font hook and marks the main thread. The two data folders are worked out once on first use and
 * then kept for the life of the process, starting from GetXdgDir, which falls back to the user's
 * home. The hooks are atomic function pointers, so they can be installed on one thread and called
 * on another.
 */
#include "core/platform/Environment.h"

#include "core/errors/ExportFrame.h"
#include "core/errors/KelException.h"
#include "core/platform/PathNames.h"
#include "core/platform/Settings.h"
#include "core/platform/Threads.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace kel {

std::uint32_t g_DispatchLockCount = 0;

namespace {

// A static inside a function is built at its first use, so the lock and the folder are ready even
// for a call made while other files' globals are still being built.
std::mutex& ExeDirLock() {
    static std::mutex lock;
    return lock;
}
SharedStr& ExeDir() {
    static SharedStr folder;
    return folder;
}

std::atomic<WaitingMessagesHook> s_WaitingMessagesHook = nullptr;
std::atomic<FontRegistrationHook> s_FontRegistrationHook = nullptr;

/// A data folder read once from the settings; failures give the default.
class DataDir {
public:
    // Only the pointers are kept, so both texts must outlive the object; the callers below pass
    // literals.
    DataDir(const char* setting, const char* belowDataHome) : m_Setting(setting), m_BelowDataHome(belowDataHome) {}
    SharedStr Get() {
        std::call_once(m_Once, [this] {
            // Set before the settings are read, so that WasUsed answers true as soon as the
            // reading has begun.
            m_Used = true;
            // The default goes in first, so a missing setting or an exception below leaves it
            // standing. As the exception is caught inside the lambda, call_once counts the run as
            // done and does not read the settings again.
            m_Folder = GetXdgDir("XDG_DATA_HOME", ".local/share") + "/" + m_BelowDataHome;
            try {
                SharedStr stored = ProcessSettings().GetString(m_Setting);
                if (stored.IsDefined())
                    m_Folder = ConvertDosFileName(stored);
            } catch (...) { // an unreadable setting gives the default
            }
        });
        // Nothing writes the folder after call_once, which also makes concurrent first callers
        // wait, so it is read here without a lock.
        return m_Folder;
    }
    bool WasUsed() const { return m_Used; }

private:
    const char* m_Setting;
    const char* m_BelowDataHome;
    std::once_flag m_Once;
    std::atomic<bool> m_Used = false;
    SharedStr m_Folder;
};

DataDir& LocalDataDir() {
    static DataDir dir("LocalDataDir", "Tarkel/LocalData");
    return dir;
}
DataDir& SourceDataDir() {
    static DataDir dir("SourceDataDir", "Tarkel/SourceData");
    return dir;
}

/// The account entry of a user: `found` is null when there is none, `error` the error number of the look-up.
struct AccountEntry {
    /// Room for the texts of an entry; far more than names and folders take.
    static constexpr std::size_t c_TextRoom = 4096;

    passwd entry{};
    passwd* found = nullptr;
    char texts[c_TextRoom];
    int error;

    // The look-up writes into the members declared above `error`. `error` must stay the last of
    // them: members are initialised in order of declaration, and a later `found = nullptr` would
    // wipe out the result. The texts of the entry point into `texts`, so they must be copied
    // before this object goes.
    explicit AccountEntry(uid_t user) : error(::getpwuid_r(user, &entry, texts, sizeof(texts), &found)) {}
};

SharedStr HomeDir() {
    // A relative HOME would put the user's folders below whichever folder a program runs in, so that two runs from
    // two folders would not share their local data and calculation caches: it is passed over, as a relative XDG
    // folder is, for the home of the user's account.
    SharedStr home = PlatformInfo::GetEnv("HOME");
    if (home.IsDefined() && !home.empty() && home.begin()[0] == '/')
        return home;
    const AccountEntry account(::getuid());
    if (account.error == 0 && account.found && account.found->pw_dir)
        return SharedStr(account.found->pw_dir);
    return SharedStr("/");
}

} // namespace

void SetExeDir(const char* folder) {
    KEL_PRECONDITION(folder);
    SharedStr exeDir = ConvertDosFileName(SharedStr(folder));
    {
        // The lock is let go before the hook runs, so a hook that calls GetExeDir does not block
        // on a mutex its own thread holds.
        std::lock_guard guard(ExeDirLock());
        ExeDir() = exeDir;
    }
    if (FontRegistrationHook hook = s_FontRegistrationHook.load())
        hook(DelimitedConcat(exeDir.c_str(), "kel.ttf").c_str()); // the outcome is not checked
    SetMainThreadID();
}

SharedStr GetExeDir() {
    std::lock_guard guard(ExeDirLock());
    return ExeDir();
}

SharedStr GetLocalDataDir() {
    return LocalDataDir().Get();
}
SharedStr GetSourceDataDir() {
    return SourceDataDir().Get();
}
bool LocalDataDirWasUsed() {
    return LocalDataDir().WasUsed();
}
bool SourceDataDirWasUsed() {
    return SourceDataDir().WasUsed();
}

SharedStr GetXdgDir(const char* variable, const char* fallbackBelowHome) {
    SharedStr value = PlatformInfo::GetEnv(variable);
    if (value.IsDefined() && !value.empty() && value.begin()[0] == '/')
        return value;
    return DelimitedConcat(HomeDir().c_str(), fallbackBelowHome);
}

// For a release "6.8.0" the first number stops at the dot, the second is 8, and the answer is 6 |
// 8 << 8 = 0x0806. A failing uname gives 0.
std::uint32_t PlatformInfo::GetVersion() {
    utsname name;
    if (::uname(&name) != 0)
        return 0;
    char* end = nullptr;
    unsigned long major = std::strtoul(name.release, &end, 10);
    unsigned long minor = *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0;
    return std::uint32_t((major & 0xFF) | ((minor & 0xFF) << 8));
}

SharedStr PlatformInfo::GetVersionStr() {
    utsname name;
    if (::uname(&name) != 0)
        throwLastSystemError("uname");
    return mySSPrintF("%s %s: %s", name.sysname, name.release, name.version);
}

SharedStr PlatformInfo::GetUserNameA() {
    const AccountEntry account(::geteuid());
    if (account.error == 0 && account.found && account.found->pw_name)
        return SharedStr(account.found->pw_name);
    SharedStr user = GetEnv("USER");
    if (user.IsDefined() && !user.empty())
        return user;
    // The look-up reports no error when the user simply has no entry, so ENOENT stands in for the
    // zero.
    throwSystemError(account.error ? account.error : ENOENT, "GetUserName");
}

SharedStr PlatformInfo::GetComputerNameA() {
    // One byte less than the room is offered, so the zeroed last byte ends the name even when it
    // fills the rest.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        throwLastSystemError("GetComputerName");
    return SharedStr(name);
}

SharedStr PlatformInfo::GetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? SharedStr(value) : SharedStr::Undefined();
}

unsigned GetProcessNumber() {
    return static_cast<unsigned>(getpid());
}

bool IsProcessRunning(unsigned number) {
    // Signal 0 delivers nothing and only checks the target; EPERM means that the process exists
    // but may not be signalled by us.
    return ::kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

void Wait(unsigned milliseconds) {
    // 1500 milliseconds become 1 second and 500000000 nanoseconds; nanosleep refuses a nanosecond
    // part of a full second or more. When a signal interrupts it, it writes the remainder back to
    // `left`, and the loop sleeps just that.
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SetWaitingMessagesHook(WaitingMessagesHook hook) {
    s_WaitingMessagesHook = hook;
}

bool HasWaitingMessages() {
    // Loaded once, so that the pointer tested is the one called, even if the hook is changed
    // meanwhile.
    WaitingMessagesHook hook = s_WaitingMessagesHook.load();
    if (!hook)
        return false;
    // The destructor takes the count back on every way out of the function, an exception included.
    struct DispatchCount {
        DispatchCount() { ++g_DispatchLockCount; }
        ~DispatchCount() { --g_DispatchLockCount; }
    } count;
    return ExportFrame([hook] { return hook(); }, true);
}

void SetFontRegistrationHook(FontRegistrationHook hook) {
    s_FontRegistrationHook = hook;
}

} // namespace kel
