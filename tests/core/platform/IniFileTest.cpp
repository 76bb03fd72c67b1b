#include "core/platform/IniFile.h"
#include "core/errors/KelException.h"
#include "core/errors/MessageCapture.h"
#include "core/platform/Settings.h"
#include "core/streams/SafeFileWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;

namespace {

const char* const c_Fixture = "; a comment line\r\n"
                              "top=ignored\r\n"
                              "[General]\r\n"
                              "  Name = spaced value  \r\n"
                              "quoted=\"  kept blanks \"\r\n"
                              "single='x'\r\n"
                              ";commented=1\r\n"
                              "number = 42\r\n"
                              "hex=0x1F\r\n"
                              "bad=12abc\r\n"
                              "empty=\r\n"
                              "free text line\r\n"
                              "[ Other ]\r\n"
                              "name=other\r\n"
                              "[general]\r\n"
                              "late=second section of the same name\r\n"
                              "\x1A"
                              "[after]\r\nend=unseen\r\n";

} // namespace

TEST(IniFile, ReadRules) {
    test::TempFolder folder;
    folder.Write("config.ini", c_Fixture);
    SharedStr file = folder.Str("config.ini");
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"general", "NAME", "spaced value"},
        {"General", "quoted", "  kept blanks "},
        {"General", "single", "x"},
        {"General", "number", "42"},
        {"General", "empty", ""},
        {"other", "name", "other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetConfigKey(file, c.section, c.key).view(), c.value) << c.section << "." << c.key;
    for (const char* missing : {"commented", "top", "free text line", "late", "end"})
        EXPECT_FALSE(GetConfigKey(file, "General", missing).IsDefined()) << missing;
    EXPECT_FALSE(GetConfigKey(file, "after", "end").IsDefined()); // the text ends at 0x1A
    EXPECT_EQ(GetConfigKeyValue(file, "General", "number", 7), 42);
    EXPECT_EQ(GetConfigKeyValue(file, "General", "hex", 7), 31);
    EXPECT_EQ(GetConfigKeyValue(file, "General", "bad", 7), 7);
    EXPECT_EQ(GetConfigKeyValue(file, "General", "absent", 7), 7);
    EXPECT_STREQ(GetConfigKeyString(file, "General", "absent", "dflt"), "dflt");
    EXPECT_STREQ(GetConfigKeyString(file, "General", "name", "dflt"), "spaced value");
    const char* defaultText = "given";
    EXPECT_EQ(GetConfigKeyString(folder.Str("none.ini"), "a", "b", defaultText), defaultText);
    EXPECT_EQ(GetConfigKeyValue(folder.Str("none.ini"), "a", "b", -3), -3);
}

TEST(IniFile, WriteKeepsOtherLines) {
    test::TempFolder folder;
    folder.Write("config.ini", "; keep me\n[A]\nx=1\n; inner\ny=2\n\n[B]\nz=3\n");
    SharedStr file = folder.Str("config.ini");
    SetConfigKeyString(file, "a", "X", "10");    // replaced in place
    SetConfigKeyString(file, "A", "w", "new");   // added after the last key of its section
    SetConfigKeyString(file, "C", "v", " pad "); // a new section; blanks survive as quotes
    EXPECT_EQ(folder.Read("config.ini"), "; keep me\n[A]\nX=10\n; inner\ny=2\nw=new\n\n[B]\nz=3\n\n[C]\nv=\" pad \"\n");
    EXPECT_EQ(GetConfigKey(file, "c", "V").view(), " pad ");
    EXPECT_EQ(GetConfigKey(file, "A", "x").view(), "10");

    SetConfigKeyString(folder.Str("new/dir/fresh.ini"), "S", "k", "v");
    EXPECT_EQ(folder.Read("new/dir/fresh.ini"), "[S]\nk=v\n");
    // a line end would write a line of its own
    EXPECT_THROW(SetConfigKeyString(file, "A", "x", "1\n[Evil]\nk=v"), KelException);
    EXPECT_FALSE(GetConfigKey(file, "Evil", "k").IsDefined());
    // a write that cannot happen is an error, not silence
    folder.Write("blocker", "a file where a folder should be");
    EXPECT_THROW(SetConfigKeyString(folder.Str("blocker/x.ini"), "S", "k", "v"), KelException);
}

TEST(IniFile, AWriteRemovesTheWorkingFilesOfProcessesThatNoLongerRun) {
    test::TempFolder folder;
    folder.Write("config.ini", "[A]\nx=1\n");
    // 4194400 lies above the largest process number of the system, so no process runs under it.
    const std::string left = "config.ini" + std::string(ProcessFileMark(4194400).view()) + ".tmp";
    const std::string running = "config.ini" + std::string(ProcessFileMark(1).view()) + ".tmp";
    for (const std::string& name : {left, running, std::string("config.ini.tmp"), std::string("config.ini.2019.old"),
                                    std::string("other.ini") + std::string(ProcessFileMark(4194400).view()) + ".tmp"})
        folder.Write(name, "half a file");
    SetConfigKeyString(folder.Str("config.ini"), "A", "x", "2");
    EXPECT_EQ(folder.Read("config.ini"), "[A]\nx=2\n");
    EXPECT_FALSE(folder.Exists(left));
    // the working file of a process that runs, the user's own files and those of another file stay
    EXPECT_TRUE(folder.Exists(running));
    EXPECT_TRUE(folder.Exists("config.ini.tmp"));
    EXPECT_TRUE(folder.Exists("config.ini.2019.old"));
    EXPECT_TRUE(folder.Exists("other.ini" + std::string(ProcessFileMark(4194400).view()) + ".tmp"));
    // and the write leaves no working file of its own
    EXPECT_FALSE(folder.Exists("config.ini" + std::string(ProcessFileMark().view()) + ".tmp"));
}

TEST(Settings, ReadOnceAndDefaults) {
    test::TempFolder folder;
    SettingsFile missing(folder.Str("settings.ini"));
    {
        test::MessageCapture capture;
        EXPECT_EQ(missing.GetStatusFlags(), c_DefaultStatusFlags); // no loaded mark
        EXPECT_EQ(missing.GetDWord(0), 90u);
        FlushDebugStream();
        EXPECT_TRUE(capture.messages.empty()); // a missing setting is no error
    }
    folder.Write("settings.ini", "[Settings]\nStatusFlags=256\nMemoryFlushThreshold=70\n");
    EXPECT_EQ(missing.GetStatusFlags(), c_DefaultStatusFlags); // read once, also when missing
    EXPECT_EQ(missing.GetDWord(0), 90u);

    SettingsFile present(folder.Str("settings.ini"));
    EXPECT_EQ(present.GetStatusFlags(), 0x80000100u);
    EXPECT_EQ(present.GetDWord(0), 70u);
    present.SetStatusFlags(0);
    EXPECT_EQ(present.GetStatusFlags(), 0x80000000u);
    EXPECT_THROW(present.GetDWord(1), KelException);

    SettingsFile set(folder.Str("settings.ini"));
    set.SetDWord(0, 75);
    EXPECT_EQ(set.GetDWord(0), 75u);

    folder.Write("odd.ini", "[Settings]\nStatusFlags=lots\nLocalDataDir=C:\\Data\\Local\n");
    SettingsFile odd(folder.Str("odd.ini"));
    EXPECT_EQ(odd.GetStatusFlags(), c_DefaultStatusFlags);
    EXPECT_EQ(odd.GetString("LocalDataDir").view(), "C:\\Data\\Local");
    EXPECT_FALSE(odd.GetString("SourceDataDir").IsDefined());
}

// The threshold of memory load takes only what the program's options take, 10 to 100: a value below would make
// every new file view wait for a load that the machine never gets down to.
TEST(Settings, AThresholdOutsideItsRangeIsTakenAsTheNearestBound) {
    test::TempFolder folder;
    struct Case {
        const char* stored;
        std::uint32_t taken;
        bool warned;
    };
    for (Case c : {Case{"0", 10, true}, Case{"5", 10, true}, Case{"10", 10, false}, Case{"100", 100, false},
                   Case{"1000", 100, true}, Case{"0xFFFFFFFF", 100, true}}) {
        folder.Write("settings.ini", std::string("[Settings]\nMemoryFlushThreshold=") + c.stored + "\n");
        SettingsFile settings(folder.Str("settings.ini"));
        test::MessageCapture capture;
        EXPECT_EQ(settings.GetDWord(0), c.taken) << c.stored;
        EXPECT_EQ(settings.GetDWord(0), c.taken) << c.stored; // kept, and told once
        FlushDebugStream();
        ASSERT_EQ(capture.messages.size(), c.warned ? 1u : 0u) << c.stored;
        if (c.warned) {
            EXPECT_EQ(capture.messages[0].severity, int(SeverityTypeID::ST_Warning));
            EXPECT_NE(capture.messages[0].text.find("MemoryFlushThreshold"), std::string::npos);
            EXPECT_NE(capture.messages[0].text.find(std::to_string(c.taken) + " is taken"), std::string::npos)
                << capture.messages[0].text;
        }
    }
    // a host that passes a value in chose it: it is kept as given
    SettingsFile set(folder.Str("none.ini"));
    set.SetDWord(0, 0);
    EXPECT_EQ(set.GetDWord(0), 0u);
}

// The flags are read inline from a published word: each change of the process's settings must reach it, while
// another settings file leaves it alone.
TEST(Settings, TheMultiThreadingFlagsFollowTheProcessSettings) {
    const std::uint32_t old = GetRegStatusFlags();
    for (std::uint32_t flags : {0x100u, 0x200u, 0x300u, 0u}) {
        ProcessSettings().SetStatusFlags(flags);
        EXPECT_EQ(GetRegStatusFlags(), flags | c_StatusFlagsLoaded);
        EXPECT_EQ(IsMultiThreaded(), (flags & 0x100) != 0) << flags;
        EXPECT_EQ(IsMultiThreaded2(), (flags & 0x200) != 0) << flags;
    }
    test::TempFolder folder;
    SettingsFile other(folder.Str("settings.ini"));
    other.SetStatusFlags(0x300);
    EXPECT_FALSE(IsMultiThreaded());
    ProcessSettings().SetStatusFlags(old & ~c_StatusFlagsLoaded);
    EXPECT_EQ(GetRegStatusFlags(), old | c_StatusFlagsLoaded);
}

TEST(IniFile, ADriveNameIsRefused) {
    test::TempFolder folder;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    EXPECT_THROW(SetConfigKeyString(SharedStr("C:/config.ini"), "S", "k", "v"), KelException);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())); // no stray file beside
    std::filesystem::current_path(previous);
}
