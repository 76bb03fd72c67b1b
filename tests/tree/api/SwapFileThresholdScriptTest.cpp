// The size from which calculated values go to files of the calculation cache is that of the configuration in use:
// one that sets none in its config.ini has the program's, whatever a configuration loaded before it set.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include "tree/api/DataStore.h"
#include "tree/calculation/ItemAsLisp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kel::test {
namespace {

TEST(SwapFileThresholdScript, EachConfigurationHasItsOwnOrTheProgramsThreshold) {
    const std::uint32_t before = GetSwapFileMinSize();
    struct Load {
        const char* settings;
        std::uint32_t threshold;
    };
    // The program sets 6000; configurations with and without a threshold of their own follow one another.
    KEL_DataStoreManager_SetSwapfileMinSize(6000);
    const Load loads[] = {{"[CalcCache]\nSwapFileMinSize=16\n", 16},
                          {"", 6000},
                          {"[calccache]\nswapfileminsize=0\n", 0},
                          {"[CalcCache]\nSwapFileMinSize=-5\n", 6000},
                          {"", 6000}};
    for (const Load& load : loads) {
        SCOPED_TRACE(load.settings);
        TempFolder folder;
        ScriptModel model(folder);
        model.LoadWithSettings("unit<UInt32> D: nrofrows = 3;\n", load.settings);
        EXPECT_EQ(GetSwapFileMinSize(), load.threshold);
    }
    // A program that sets the threshold while a configuration is in use has it from then on.
    TempFolder folder;
    ScriptModel model(folder);
    model.LoadWithSettings("unit<UInt32> D: nrofrows = 3;\n", "[CalcCache]\nSwapFileMinSize=16\n");
    KEL_DataStoreManager_SetSwapfileMinSize(9000);
    EXPECT_EQ(GetSwapFileMinSize(), 9000u);
    model.Close();
    TempFolder next;
    ScriptModel without(next);
    without.LoadWithSettings("unit<UInt32> D: nrofrows = 3;\n", "");
    EXPECT_EQ(GetSwapFileMinSize(), 9000u);
    KEL_DataStoreManager_SetSwapfileMinSize(before);
}

/// Whether the calculation cache in the folder holds a file of the item's values.
bool HasCacheFileOf(const TempFolder& folder, const std::string& item) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "CalcCache", ignored))
        if (entry.path().filename().string().rfind(item + "_", 0) == 0)
            return true;
    return false;
}

// Two configurations open at once, one with a low threshold and one without any: the values of each go where its own
// threshold says, whichever of them was loaded last. The threshold was the process's, set by the last load, so the
// configuration loaded first calculated by the other's.
TEST(SwapFileThresholdScript, TwoConfigurationsOpenAtOnceKeepTheirOwnThresholds) {
    const std::uint32_t before = GetSwapFileMinSize();
    const char* const body = "unit<UInt32> D: nrofrows = 200;\n"
                             "attribute<Float64> X (D): Expr = \"Float64(id(D)) * 1.5\";\n";
    for (bool lowFirst : {true, false}) {
        SCOPED_TRACE(lowFirst ? "the low threshold loaded first" : "the low threshold loaded last");
        TempFolder lowFolder, plainFolder;
        ScriptModel low(lowFolder), plain(plainFolder);
        if (lowFirst)
            low.LoadWithSettings(body, "[CalcCache]\nSwapFileMinSize=100\n");
        plain.LoadWithSettings(body, "");
        if (!lowFirst)
            low.LoadWithSettings(body, "[CalcCache]\nSwapFileMinSize=100\n");
        // 1600 bytes: a file below the threshold of 100, memory below the program's 4000.
        EXPECT_EQ(low.Values("X").size(), 200u);
        EXPECT_EQ(plain.Values("X").size(), 200u);
        EXPECT_TRUE(HasCacheFileOf(lowFolder, "X"));
        EXPECT_FALSE(HasCacheFileOf(plainFolder, "X"));
        EXPECT_EQ(low.TakeErrors() + plain.TakeErrors(), "");
    }
    EXPECT_EQ(GetSwapFileMinSize(), before);
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// A text that a client writes into a parameter that it made goes to a file of the calculation cache where the
// threshold is small. A later session that makes the parameter again, in the same cache, writes and reads its own
// text: it was refused, as the files that the earlier session left under the parameter's name were taken for its
// values ("element 0 (0, 37) lies outside the 0 values of …/orgConfig.keldata").
TEST(SwapFileThresholdScript, AParameterMadeAgainInALaterSessionTakesItsOwnText) {
    TempFolder folder;
    const char* texts[] = {"%projdir%/cfg/model.kel-and-some-more", "another text, of another length"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ScriptModel model(folder);
        model.LoadWithSettings("unit<UInt32> D: nrofrows = 3;\n", "[CalcCache]\nSwapFileMinSize=16\n");
        auto* root = const_cast<KEL_TreeItem*>(model.Root());
        KEL_TreeItem* parent = KEL_CreateTreeItem(root, "ConfigSettings/directories");
        KEL_DataItem* param =
            KEL_CreateParam(parent, "orgConfig", KEL_GetDefaultUnit(KEL_StringUnit_GetStaticClass()), KEL_VC_SINGLE);
        ASSERT_NE(param, nullptr);
        KEL_StringParam_SetValue(param, text);
        EXPECT_EQ(model.TakeErrors(), "");
        EXPECT_STREQ(KEL_StringParam_GetValue(param), text);
        EXPECT_EQ(model.CloseAndTakeErrors(), "");
    }
}

} // namespace
} // namespace kel::test
