// A file of the calculation cache that another program cuts short while a session has it in view: what is
// calculated from it in that session fails with the file's name, at every update, and so does every later read of
// it; the next session calculates the lost result again.
#include "support/ScriptModel.h"
#include "support/TempFolder.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kel {

namespace {

constexpr const char* c_Model = "unit<UInt32> E: nrofrows = 100000;\n"
                                "attribute<Float64> A (E): Expr = \"Float64(id(E)) * 0.5\";\n"
                                "parameter<Float64> S: Expr = \"sum(A)\";\n"
                                "parameter<Float64> T: Expr = \"max(A)\";";

/// The one file of the cache that holds A's values.
std::string CacheFileOfA(const test::TempFolder& folder) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "CalcCache"))
        if (entry.path().filename().string().starts_with("A_") && entry.path().extension() == ".keldata")
            found = entry.path().string();
    return found;
}

double ParamValue(test::ScriptModel& model, const char* path) {
    return KEL_NumericParam_GetValueAsFloat64(KEL_TreeItem_AsAbstrDataItem(model.Item(path)));
}

/// The failure names the file and says it was cut short: as the lost pages' fault reports it, or as a lock of the
/// values refuses them once the view is known to hold zeros.
void ExpectCutShortFailure(const std::string& failure, const std::string& file) {
    EXPECT_NE(failure.find(file), std::string::npos) << failure;
    EXPECT_NE(failure.find("cut short"), std::string::npos) << failure;
}

/// Calculates the sum in one session and opens the next, whose values of A, read from their file of the cache, are
/// in view.
void OpenWithCachedValuesInView(test::ScriptModel& model) {
    model.Load(c_Model);
    ASSERT_EQ(model.Update("S"), "");
    model.Close();
    model.Load(c_Model);
    ASSERT_EQ(model.Values("A").at(3), 1.5);
}

} // namespace

TEST(CacheFileCutShort, WhatItFedFailsAndTheNextSessionCalculatesItAgain) {
    test::TempFolder folder;
    test::ScriptModel model(folder);
    const double sum = 0.5 * 99999.0 * 100000.0 / 2.0;
    model.Load(c_Model);
    ASSERT_EQ(model.Update("S"), "");
    ASSERT_EQ(ParamValue(model, "S"), sum);
    model.Close();

    model.Load(c_Model);
    ASSERT_EQ(model.Values("A").at(3), 1.5); // the cached values, now in view
    const std::string file = CacheFileOfA(folder);
    ASSERT_FALSE(file.empty());
    std::filesystem::resize_file(file, 4096);

    const KEL_TreeItem* s = model.Item("S");
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        model.Update("S");
        ASSERT_TRUE(KEL_TreeItem_IsFailed(s)) << model.TakeErrors();
        ExpectCutShortFailure(KEL_TreeItem_GetFailReason(s), file);
        EXPECT_EQ(model.TakeErrors(), "");
    }
    // What reads the values later finds them lost as well, instead of reading zeros.
    model.Update("T");
    const KEL_TreeItem* t = model.Item("T");
    ASSERT_TRUE(KEL_TreeItem_IsFailed(t));
    EXPECT_NE(std::string(KEL_TreeItem_GetFailReason(t)).find(file), std::string::npos);
    EXPECT_TRUE(model.Values("A").empty());
    EXPECT_NE(model.TakeErrors().find("cut short"), std::string::npos);
    model.Close();

    model.Load(c_Model);
    EXPECT_EQ(model.Update("S"), "");
    EXPECT_EQ(ParamValue(model, "S"), sum);
    EXPECT_EQ(model.Values("A").at(99999), 99999.0 * 0.5);
}

// A program that holds the values in a read lock while the file is cut short: what is calculated from them later, and
// what the program reads through that lock, is refused as well, rather than read as the zeros that the view now holds.
TEST(CacheFileCutShort, AReadLockHeldOverTheCutReadsNoZerosForValues) {
    test::TempFolder folder;
    test::ScriptModel model(folder);
    ASSERT_NO_FATAL_FAILURE(OpenWithCachedValuesInView(model));
    const KEL_DataItem* a = KEL_TreeItem_AsAbstrDataItem(model.Item("A"));
    KEL_DataReadLock* lock = KEL_DataReadLock_Create(a, true);
    ASSERT_NE(lock, nullptr) << model.TakeErrors();
    const std::string file = CacheFileOfA(folder);
    std::filesystem::resize_file(file, 4096);

    model.Update("S");
    ASSERT_TRUE(KEL_TreeItem_IsFailed(model.Item("S"))) << model.TakeErrors();
    ExpectCutShortFailure(KEL_TreeItem_GetFailReason(model.Item("S")), file);
    model.TakeErrors();
    // The maximum, first calculated now, reads the lost part through the lock that the program holds.
    model.Update("T");
    const KEL_TreeItem* t = model.Item("T");
    ASSERT_TRUE(KEL_TreeItem_IsFailed(t)) << "max(A) = " << ParamValue(model, "T");
    EXPECT_NE(std::string(KEL_TreeItem_GetFailReason(t)).find(file), std::string::npos);
    model.TakeErrors();
    EXPECT_TRUE(model.Values("A").empty());
    EXPECT_NE(model.TakeErrors().find("cut short"), std::string::npos);
    KEL_DataReadLock_Release(lock);
    model.Close();
}

} // namespace kel

namespace kel {

// A cut that ends within the last page of the file takes no page away: the kernel gives the rest of that page as
// zeros and tells nobody, so the sum read those zeros and was not failed. The file's length, asked at the next use
// of the view, tells of it: what that use makes fails as for pages that were lost.
TEST(CacheFileCutShort, ACutWithinTheLastPageFailsWhatReadsTheFileAfterIt) {
    test::TempFolder folder;
    test::ScriptModel model(folder);
    model.Load(c_Model);
    ASSERT_EQ(model.Update("S"), "");
    model.Close();

    model.Load(c_Model);
    const KEL_TreeItem* a = model.Item("A");
    KEL_TreeItem_IncInterestCount(a); // keeps the view of the cached values
    ASSERT_EQ(model.Values("A").at(3), 1.5);
    const std::string file = CacheFileOfA(folder);
    ASSERT_FALSE(file.empty());
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size % 4096, 800u) << "the cut below stays within the last page";
    std::filesystem::resize_file(file, size - 800);

    const KEL_TreeItem* s = model.Item("S");
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        model.Update("S");
        ASSERT_TRUE(KEL_TreeItem_IsFailed(s)) << ParamValue(model, "S");
        ExpectCutShortFailure(KEL_TreeItem_GetFailReason(s), file);
        EXPECT_EQ(model.TakeErrors(), "");
    }
    EXPECT_TRUE(model.Values("A").empty());
    EXPECT_NE(model.TakeErrors().find("cut short"), std::string::npos);
    KEL_TreeItem_DecInterestCount(a);
    model.Close();

    model.Load(c_Model);
    EXPECT_EQ(model.Update("S"), "");
    EXPECT_EQ(ParamValue(model, "S"), 0.5 * 99999.0 * 100000.0 / 2.0);
}

} // namespace kel

namespace kel {

// A cut within the last page while the program holds the values in a read lock: no page goes and no fault tells of
// it, so the lock that the sum takes over the held one must measure the file as a fresh use does, or the sum reads the
// zeros beyond the new end.
TEST(CacheFileCutShort, AReadLockHeldOverACutWithinTheLastPageReadsNoZerosForValues) {
    test::TempFolder folder;
    test::ScriptModel model(folder);
    ASSERT_NO_FATAL_FAILURE(OpenWithCachedValuesInView(model));
    const KEL_DataItem* a = KEL_TreeItem_AsAbstrDataItem(model.Item("A"));
    KEL_DataReadLock* lock = KEL_DataReadLock_Create(a, true);
    ASSERT_NE(lock, nullptr) << model.TakeErrors();
    const std::string file = CacheFileOfA(folder);
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size % 4096, 800u) << "the cut below stays within the last page";
    std::filesystem::resize_file(file, size - 800);

    const KEL_TreeItem* s = model.Item("S");
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        model.Update("S");
        ASSERT_TRUE(KEL_TreeItem_IsFailed(s)) << "sum(A) = " << ParamValue(model, "S");
        ExpectCutShortFailure(KEL_TreeItem_GetFailReason(s), file);
        model.TakeErrors();
    }
    model.Update("T");
    ASSERT_TRUE(KEL_TreeItem_IsFailed(model.Item("T"))) << "max(A) = " << ParamValue(model, "T");
    model.TakeErrors();
    KEL_DataReadLock_Release(lock);
    model.Close();
}

} // namespace kel

namespace kel {

// Texts keep their characters and where each text starts in two files; both cut within their last page after the
// texts were read: what reads them next fails instead of counting the zeros there as characters.
TEST(CacheFileCutShort, TextsWhoseTwoFilesAreCutWithinTheirLastPagesFailWhatReadsThem) {
    constexpr const char* model_text = "unit<UInt32> E: nrofrows = 100000;\n"
                                       "attribute<String> A (E): Expr = \"String(id(E)) + 'abcdefgh'\";\n"
                                       "parameter<UInt32> S: Expr = \"sum(strlen(A))\";";
    test::TempFolder folder;
    test::ScriptModel model(folder);
    model.Load(model_text);
    ASSERT_EQ(model.Update("S"), "");
    const double length = ParamValue(model, "S");
    model.Close();

    model.Load(model_text);
    const KEL_TreeItem* a = model.Item("A");
    KEL_TreeItem_IncInterestCount(a); // keeps the views of the cached texts
    ASSERT_EQ(model.Texts("A").at(2), "2abcdefgh");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "CalcCache"))
        if (entry.path().filename().string().starts_with("A_"))
            files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        const auto size = std::filesystem::file_size(file);
        ASSERT_GT(size % 4096, 8u) << file;
        std::filesystem::resize_file(file, size - size % 4096 + 8);
    }

    const KEL_TreeItem* s = model.Item("S");
    for (int update = 0; update != 2; ++update) {
        SCOPED_TRACE(update);
        model.Update("S");
        ASSERT_TRUE(KEL_TreeItem_IsFailed(s)) << "sum(strlen(A)) = " << ParamValue(model, "S") << " for " << length;
        EXPECT_NE(std::string(KEL_TreeItem_GetFailReason(s)).find("cut short"), std::string::npos);
        model.TakeErrors();
    }
    KEL_TreeItem_DecInterestCount(a);
    model.Close();
}

} // namespace kel
