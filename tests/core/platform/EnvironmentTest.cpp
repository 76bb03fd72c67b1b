#include "core/platform/Environment.h"
#include "core/errors/KelException.h"
#include "core/platform/ChildProcess.h"
#include "core/platform/Settings.h"
#include "core/platform/Threads.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace kel;

TEST(ChildProcess, SplitsByTheWindowsQuotingRules) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* commandLine;
        Args args;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog\t a  ", {"prog", "a"}},
        {"\"C:\\Program Files\\x.exe\" \"two words\" plain", {"C:\\Program Files\\x.exe", "two words", "plain"}},
        {"p a\\\\b \\\"q\\\"", {"p", "a\\\\b", "\"q\""}},  // lone backslashes stay; \" is a quote
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},              // 2n backslashes before a quote: n, and it closes
        {"p \"a\\\\\\\"b\"", {"p", "a\\\"b"}},             // 2n+1: n and a literal quote
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},     // a doubled quote inside quotes
        {"p ab\"c d\"e", {"p", "abc de"}},                 // quotes open and close inside a word
        {"p \"\"", {"p", ""}},                             // an empty argument
        {"p;rm -rf x $(y)", {"p;rm", "-rf", "x", "$(y)"}}, // no shell: these are plain characters
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.commandLine), c.args) << c.commandLine;
}

TEST(ChildProcess, RunsWithoutAShellAndAnswersTheExitCode) {
    test::TempFolder folder;
    std::string line = "sh -c \"exit 3\"";
    EXPECT_EQ(ExecuteChildProcess(nullptr, line.data()), 3);
    std::string marker = folder / "marker";
    line = "echo a;touch " + marker;
    EXPECT_EQ(ExecuteChildProcess("echo", line.data()), 0);
    EXPECT_FALSE(folder.Exists("marker"));
    line = "touch \"" + marker + "\"";
    EXPECT_EQ(ExecuteChildProcess("/usr/bin/touch", line.data()), 0);
    EXPECT_TRUE(folder.Exists("marker"));
    line = "no-such-program-here x";
    EXPECT_THROW(ExecuteChildProcess(nullptr, line.data()), KelException);
    line = "sh -c \"kill -9 $$\"";
    EXPECT_EQ(ExecuteChildProcess(nullptr, line.data()), 128 + 9);
}

TEST(Environment, VariablesAndPlatform) {
    ::setenv("KEL_TEST_EMPTY", "", 1);
    ::unsetenv("KEL_TEST_UNSET");
    EXPECT_FALSE(PlatformInfo::GetEnv("KEL_TEST_UNSET").IsDefined());
    SharedStr empty = PlatformInfo::GetEnv("KEL_TEST_EMPTY");
    EXPECT_TRUE(empty.IsDefined());
    EXPECT_TRUE(empty.empty());
    ::setenv("KEL_TEST_XDG", "/abs/where", 1);
    EXPECT_EQ(GetXdgDir("KEL_TEST_XDG", ".config").view(), "/abs/where");
    ::setenv("KEL_TEST_XDG", "relative", 1); // not absolute: ignored
    EXPECT_EQ(GetXdgDir("KEL_TEST_XDG", ".config").view(), (PlatformInfo::GetEnv("HOME") + "/.config").view());
    // Nor is a relative HOME, which would put the local data and the calculation caches below whichever folder a
    // program runs in: the home of the user's account stands in for it, as for a HOME that is not set.
    const SharedStr home = PlatformInfo::GetEnv("HOME");
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    for (const char* relative : {"relhome", "./relhome", ""}) {
        SCOPED_TRACE(relative);
        ::setenv("HOME", relative, 1);
        EXPECT_EQ(std::string(GetXdgDir("KEL_TEST_XDG", ".config").view()), std::string(account->pw_dir) + "/.config");
    }
    if (home.IsDefined())
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_FALSE(PlatformInfo::GetUserNameA().empty());
    EXPECT_FALSE(PlatformInfo::GetComputerNameA().empty());
    EXPECT_TRUE(PlatformInfo::GetVersionStr().view().starts_with("Linux "));
    EXPECT_TRUE(PlatformInfo::IsWinNT());
    EXPECT_NE(PlatformInfo::GetVersion(), 0u);
    EXPECT_EQ(PlatformInfo::GetProgramFiles32().view(), "/usr");
}

namespace {
int s_HookCalls = 0;
std::uint32_t s_DepthSeen = 0;
std::string s_FontFile;
bool WaitingHook() {
    ++s_HookCalls;
    s_DepthSeen = g_DispatchLockCount;
    return s_HookCalls == 2;
}
} // namespace

TEST(Environment, HooksOfTheClient) {
    s_HookCalls = 0; // the hook answers by its count of calls, also when the test runs again
    SetWaitingMessagesHook(nullptr);
    EXPECT_FALSE(HasWaitingMessages());
    SetWaitingMessagesHook(&WaitingHook);
    EXPECT_FALSE(HasWaitingMessages());
    EXPECT_TRUE(HasWaitingMessages());
    EXPECT_EQ(s_DepthSeen, 1u);
    EXPECT_EQ(g_DispatchLockCount, 0u);
    SetWaitingMessagesHook(nullptr);

    SetFontRegistrationHook([](const char* file) { s_FontFile = file; });
    // on a thread of its own, which becomes the main thread, so that the test thread stays what it was
    bool becameMain = false;
    std::thread([&] {
        SetExeDir("\\opt\\tarkel\\bin");
        becameMain = IsMainThread();
    }).join();
    EXPECT_TRUE(becameMain);
    EXPECT_FALSE(IsMainThread());
    EXPECT_EQ(GetExeDir().view(), "/opt/tarkel/bin");
    EXPECT_EQ(s_FontFile, "/opt/tarkel/bin/kel.ttf");
    SetFontRegistrationHook(nullptr);
}

TEST(Environment, DataFoldersDefaultBelowXdgDataHome) {
    ::setenv("XDG_CONFIG_HOME", "/nonexistent-kel-config", 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(GetSettingsFileName().view(), "/nonexistent-kel-config/Tarkel/settings.ini");
    bool wasUsed = LocalDataDirWasUsed();
    SharedStr local = GetLocalDataDir();
    EXPECT_TRUE(LocalDataDirWasUsed());
    if (!wasUsed) { // the process's settings are read once: only the first use sees these variables
        EXPECT_EQ(local.view(), "/data/home/Tarkel/LocalData");
    }
    EXPECT_EQ(GetLocalDataDir().GetArray(), local.GetArray()); // kept, not read again
    EXPECT_TRUE(GetSourceDataDir().view().ends_with("Tarkel/SourceData"));
}
