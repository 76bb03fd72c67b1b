/*
 * Covers the expansion of placeholders when just a configuration folder is known and no item.
 * Values come from the folder layout, from the [directories] section of config.ini, from the
 * environment and from the platform folders. Full expands a name and joins a relative result to
 * the configuration folder, while Expanded shows the bare replacement. The project folder is
 * remembered between calls, so a test that changes projDir has to reset the memo before asking
 * again.
 */
#include "tree/storage/StorageNames.h"

#include "core/platform/Environment.h"
#include "core/platform/FileSystem.h"
#include "tree/storage/AbstrStorageManager.h"

#include "support/ErrorText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kel {
namespace {

/// A configuration file <folder>/p/cfg/main.kel, whose configuration folder is <folder>/p/cfg/main.
class StorageNamesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProjDirMemo(); }
    void TearDown() override { ResetProjDirMemo(); }

    std::string ConfigDir() const { return folder / "p/cfg/main"; }
    // Supplies the section header itself, so callers pass just key lines; each call writes the
    // file anew.
    void WriteIni(const std::string& lines) const { folder.Write("p/cfg/main/config.ini", "[directories]\n" + lines); }
    std::string Full(const char* name) const {
        return std::string(AbstrStorageManager::GetFullStorageName(ConfigDir().c_str(), name).view());
    }
    /// The expansion alone, not joined to the configuration folder.
    std::string Expanded(const char* name) const {
        SharedStr dir{std::string_view(ConfigDir())};
        return std::string(ExpandPlaceholders(SharedStr(name), dir, {}, [](WeakStr) {}).view());
    }

    test::TempFolder folder;
};

TEST_F(StorageNamesTest, ProjectFoldersWithoutConfigIni) {
    EXPECT_EQ(Full("%projDir%"), folder / "p");
    // Placeholder names are matched without regard to case.
    EXPECT_EQ(Full("%PROJDIR%/x"), folder / "p/x");
    // Uses Expanded because the result "p" is relative and Full would put the configuration folder
    // before it.
    EXPECT_EQ(Expanded("%projName%"), "p");
    EXPECT_EQ(Full("%projBase%"), folder.Path());
    EXPECT_EQ(Full("%configDir%"), ConfigDir());
    EXPECT_EQ(Full("%calcCacheDir%"), std::string(GetLocalDataDir().view()) + "/p/CalcCache");
    EXPECT_EQ(Full("%localDataProjDir%"), std::string(GetLocalDataDir().view()) + "/p");
    EXPECT_EQ(Full("%sourceDataDir%/a"), std::string(GetSourceDataDir().view()) + "/a");
    EXPECT_EQ(Expanded("[%exeDir%]"), "[" + std::string(GetExeDir().view()) + "]");
}

TEST_F(StorageNamesTest, ProjDirFromConfigIni) {
    struct Case {
        const char* value;
        std::string expected;
    };
    // Relative values start from p/cfg, the parent of the configuration folder. A value of dots
    // climbs one level for each dot after the first: "." stays in p/cfg and "..." reaches the
    // folder above p. In "..data" the dots belong to a name, so nothing is climbed.
    const Case cases[] = {
        {".", folder / "p/cfg"},
        {"../..", folder.Path()},
        {"./sub", folder / "p/cfg/sub"},
        {"...", folder.Path()},
        {"/abs/proj", "/abs/proj"},
        {"\\abs\\dos", "/abs/dos"},
        {"..data", folder / "p/cfg/..data"},
    };
    for (const Case& c : cases) {
        // All cases share one configuration folder, so without this the second case would get the
        // answer of the first.
        ResetProjDirMemo();
        WriteIni(std::string("projDir=") + c.value + "\n");
        EXPECT_EQ(Full("%projDir%"), c.expected) << c.value;
    }
    // the memo serves the same configuration folder until it is reset
    WriteIni("projDir=/changed\n");
    EXPECT_EQ(Full("%projDir%"), folder / "p/cfg/..data");
}

TEST_F(StorageNamesTest, IniKeysAndEnvironment) {
    // A value read from the file may hold placeholders itself: /ld/%projName% becomes /ld/p.
    WriteIni("LocalDataProjDir=/ld/%projName%\nCalcCacheDir=\\cache\\x\n");
    EXPECT_EQ(Full("%calcCacheDir%"), "/cache/x");
    EXPECT_EQ(Full("%localDataProjDir%/y"), "/ld/p/y");
    ::setenv("KEL_STORAGE_TEST_VAR", "a\\b", 1);
    // The slash in front makes the result absolute; the backslash in the variable's value is
    // turned into a slash as well.
    EXPECT_EQ(Full("/%env:KEL_STORAGE_TEST_VAR%/c"), "/a/b/c");
    ::unsetenv("KEL_STORAGE_TEST_VAR");
    // A variable that is not set expands to nothing and raises no error, so /x and y close up to
    // /xy.
    EXPECT_EQ(Full("/x%env:KEL_STORAGE_TEST_VAR%y"), "/xy");
    EXPECT_EQ(Full("rel/x.dbf"), ConfigDir() + "/rel/x.dbf");
    EXPECT_EQ(Full("/abs/x.dbf"), "/abs/x.dbf");
    EXPECT_FALSE(Full("%username%").empty());
    EXPECT_FALSE(Full("%tarkelVersion%").empty());
}

TEST_F(StorageNamesTest, BadPlaceholdersRaise) {
    struct Case {
        const char* name;
        std::string error;
    };
    // Two delimiters in a row form a placeholder with an empty name, and "env:" without a variable
    // name is unknown too. caseDir and dataDir depend on an item, which this form of the call does
    // not have. A single delimiter has no partner and gets a different error.
    const Case cases[] = {
        {"a%%b", "Unknown placeholder Error: "},
        {"%nothing%", "Unknown placeholder Error: nothing"},
        {"%env:%", "Unknown placeholder Error: env:"},
        {"%caseDir%/x", "Unknown placeholder Error: caseDir"},
        {"%dataDir%/x", "Unknown placeholder Error: dataDir"},
        {"a%b", "Tarkel Error: GetFullStorageName('a%b'): unbalanced placeholder delimiters (%)."},
    };
    // Compares just the start of the message, as long as the expected text, so anything that
    // follows it is left open.
    for (const Case& c : cases)
        EXPECT_EQ(test::TextOf([&] { Full(c.name); }).substr(0, c.error.size()), c.error) << c.name;
}

TEST_F(StorageNamesTest, APlaceholderThatLeadsBackToItselfStops) {
    // The value names its own key, so each replacement brings the same placeholder back; the limit
    // on replacements is what ends the loop.
    WriteIni("LocalDataProjDir=%localDataProjDir%\n");
    std::string error = test::TextOf([&] { Full("%localDataProjDir%"); });
    EXPECT_NE(error.find("more than 1000 placeholders replaced"), std::string::npos) << error;
}

TEST_F(StorageNamesTest, ARelativeConfigurationFolderIsTakenFromTheCurrentFolder) {
    // Both parts are relative here, so the current folder goes in front of the configuration
    // folder, and that in front of the name.
    SharedStr result = AbstrStorageManager::GetFullStorageName("rel/cfg", "x.dbf");
    EXPECT_EQ(std::string(result.view()), std::string(GetCurrentDir().view()) + "/rel/cfg/x.dbf");
}

} // namespace
} // namespace kel
