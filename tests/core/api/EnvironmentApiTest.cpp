#include "core/api/Environment.h"
#include "core/errors/KelException.h"
#include "core/platform/Environment.h"
#include "core/platform/Settings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace kel;

TEST(EnvironmentApi, SettingsPassedInByTheClient) {
    COR_SetRegDWord(0, 75);
    EXPECT_EQ(COR_GetRegDWord(0), 75u);
    EXPECT_THROW(COR_GetRegDWord(1), KelException); // no such setting; no translator is installed
    std::uint32_t previous = GetRegStatusFlags();
    KEL_Appl_SetRegStatusFlags(0x100);
    EXPECT_EQ(GetRegStatusFlags(), 0x80000100u);
    EXPECT_TRUE(IsMultiThreaded());
    EXPECT_FALSE(IsMultiThreaded2());
    KEL_Appl_SetRegStatusFlags(previous & ~c_StatusFlagsLoaded);
    COR_SetRegDWord(0, 90);
}

TEST(EnvironmentApi, MakeDirsForADosName) {
    test::TempFolder folder;
    std::string dosName = folder.Path() + "\\one\\two\\file.txt";
    KEL_MakeDirsForFile(dosName.c_str());
    EXPECT_TRUE(folder.Exists("one/two"));
    EXPECT_THROW(KEL_MakeDirsForFile(nullptr), KelException);
    EXPECT_THROW(KEL_Appl_SetExeDir(nullptr), KelException);
}

TEST(EnvironmentApi, TheClientSeesThatADataFolderWasUsed) {
    GetSourceDataDir();
    EXPECT_TRUE(KEL_Appl_SourceDataDirWasUsed());
    GetLocalDataDir();
    EXPECT_TRUE(KEL_Appl_LocalDataDirWasUsed());
}
