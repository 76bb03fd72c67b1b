// A calculated result kept by the calculation cache: a configuration closed and loaded again takes the stored
// values instead of calculating them, and calculates them again when an input file changed in between.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "core/errors/SystemError.h"
#include "core/platform/Environment.h"
#include "core/platform/Library.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "formats/FormatTestSupport.h"
#include "support/TempFolder.h"
#include "syntax/api/ConfigLoad.h"
#include "tree/api/DataItems.h"
#include "tree/api/DataValues.h"
#include "tree/api/Tree.h"
#include "tree/cache/DataStoreManager.h"
#include "tree/cache/SessionData.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"

#include "operators/api/OperatorsLoad.h"
#include "tree/storage/StorageClass.h"

#include "support/FileSizeLimit.h"
#include "support/LoggedComplaints.h"
#include "support/SourceFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kel {

namespace {

using test::UseSourceRulesFile;

/// The cache keeps its files in the storage kind "FSS", which the operator library brings in.
void LoadStorageKinds() {
    KEL_Opr_Load();
    ASSERT_NE(StorageClass::Find(TokenID("fss")), nullptr);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

constexpr SizeT c_Rows = 20000; // 160,000 bytes of Float64: the cache keeps it in a file of its own

/// A configuration "ccMain.kel" whose config.ini puts the calculation cache in "cache".
std::string AsBytes(const std::vector<Float64>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(Float64));
}

class CacheAcrossSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseSourceRulesFile();
        LoadStorageKinds();
        m_Folder.Write("ccMain/config.ini", "[directories]\nCalcCacheDir=" + (m_Folder / "cache") + "\n");
    }
    void TearDown() override { Close(); }

    void Load(const std::string& body) {
        m_Folder.Write("ccMain.kel", "container ccRoot {\n" + body + "}\n");
        m_Root = KEL_CreateTreeFromConfiguration((m_Folder / "ccMain.kel").c_str());
        ASSERT_NE(m_Root, nullptr);
    }
    void Close() {
        if (!m_Root)
            return;
        m_Root->EnableAutoDelete();
        m_Root = nullptr;
        if (SessionData::Curr())
            SessionData::Release();
    }
    std::vector<Float64> Values(const char* path) { return ValuesOf(m_Root->GetItem(TokenID(path)), path); }
    /// The values of a found data item, calculated as a reader of its data would have them.
    static std::vector<Float64> ValuesOf(const TreeItem* found, const char* path) {
        EXPECT_TRUE(found && found->IsDataItem()) << path;
        if (!found || !found->IsDataItem())
            return {};
        const auto* item = static_cast<const AbstrDataItem*>(found);
        InterestPtr<const TreeItem> interest(item);
        EXPECT_TRUE(item->PrepareDataUsage(DRL_CertainUpdate)) << item->GetFailReason().c_str();
        DataReadLock lock(item, true);
        std::vector<Float64> values;
        for (SizeT i = 0, n = item->GetRefObj()->GetNrFeatures(); i != n; ++i)
            values.push_back(item->GetRefObj()->GetValueAsFloat64(i));
        return values;
    }
    /// Gives the attribute without rule these values and writes them to its storage.
    void Fill(const char* path, const std::vector<Float64>& values) {
        auto* item = const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(m_Root->GetItem(TokenID(path))));
        ASSERT_TRUE(item);
        {
            DataWriteLock lock(item, DwlType::NewPrimaryData);
            auto data = debug_valcast<Float64>(lock.operator->())->GetDataWrite();
            std::copy(values.begin(), values.end(), data.begin());
            lock.Commit();
        }
        KEL_TreeItem_Update(item);
        EXPECT_FALSE(item->WasFailed()) << item->GetFailReason().c_str();
    }
    /// The files below the cache folder whose bytes are exactly these values.
    std::vector<std::filesystem::path> CacheFilesHolding(const std::vector<Float64>& values) const {
        const std::string bytes = AsBytes(values);
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder / "cache"))
            if (entry.is_regular_file() && entry.path().extension() == ".keldata" && ReadFile(entry.path()) == bytes)
                found.push_back(entry.path());
        return found;
    }
    /// Gives the one stored file of these values another first value, 42, which a session that reads the stored
    /// result shows and one that calculates it again does not; `values` then hold what the file holds.
    void MarkStoredResult(std::vector<Float64>& values) const {
        std::vector<std::filesystem::path> kept = CacheFilesHolding(values);
        ASSERT_EQ(kept.size(), 1u);
        values[0] = 42.0;
        WriteFile(kept[0], AsBytes(values));
    }

    test::TempFolder m_Folder;
    TreeItem* m_Root = nullptr;
};

/// The numbers 0 to n - 1, each times the factor.
std::vector<Float64> Times(SizeT n, Float64 factor) {
    std::vector<Float64> values(n);
    for (SizeT i = 0; i != n; ++i)
        values[i] = Float64(i) * factor;
    return values;
}

const std::string c_TripledScript = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                                    ";\n"
                                    "attribute<Float64> ccTripled (ccRows): Expr = \"Float64(id(ccRows)) * 3.0\";\n";

} // namespace

TEST_F(CacheAcrossSessionsTest, TheNextSessionTakesAnUnchangedResultFromTheCache) {
    std::vector<Float64> expected = Times(c_Rows, 3.0);
    Load(c_TripledScript);
    EXPECT_EQ(Values("ccTripled"), expected);
    Close();

    // Changing the stored values shows whether the next session reads them or calculates them again.
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(expected));

    Load(c_TripledScript);
    EXPECT_EQ(Values("ccTripled"), expected);
}

TEST_F(CacheAcrossSessionsTest, AnInputFileChangedBetweenSessionsIsCalculatedAgain) {
    const std::string script = "unit<UInt32> ccRowsIn: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "container ccInput: storage = fss('" +
                               (m_Folder / "input") +
                               "') {\n"
                               "  attribute<Float64> ccGiven (ccRowsIn);\n"
                               "}\n"
                               "attribute<Float64> ccDoubled (ccRowsIn): Expr = \"ccInput/ccGiven * 2.0\";\n";
    std::vector<Float64> given(c_Rows), doubled(c_Rows);
    for (SizeT i = 0; i != c_Rows; ++i) {
        given[i] = Float64(i);
        doubled[i] = Float64(i) * 2.0;
    }
    Load(script);
    Fill("ccInput/ccGiven", given);
    Close();
    Load(script);
    EXPECT_EQ(Values("ccDoubled"), doubled);
    Close();

    // An unchanged input: the stored result, marked by a changed first value, is read back.
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(doubled));
    Load(script);
    EXPECT_EQ(Values("ccDoubled"), doubled);
    Close();

    // The input file gets other values and a later time: the result follows it. The stored values end the file,
    // after the count of elements.
    std::filesystem::path input = m_Folder / "input/ccGiven.keldata";
    std::string stored = ReadFile(input);
    ASSERT_GE(stored.size(), AsBytes(given).size());
    std::string head = stored.substr(0, stored.size() - AsBytes(given).size());
    ASSERT_EQ(head + AsBytes(given), stored);
    for (SizeT i = 0; i != c_Rows; ++i) {
        given[i] = Float64(i) + 0.5;
        doubled[i] = given[i] * 2.0;
    }
    auto time = std::filesystem::last_write_time(input);
    WriteFile(input, head + AsBytes(given));
    std::filesystem::last_write_time(input, time + std::chrono::seconds(10));
    Load(script);
    EXPECT_EQ(Values("ccDoubled"), doubled);
    Close();

    // A last-write time an hour ahead of the clock, then the file written again and given that time back: only its
    // status-change time moved, and the result follows the file once more.
    const auto ahead = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
    std::filesystem::last_write_time(input, ahead);
    Load(script);
    EXPECT_EQ(Values("ccDoubled"), doubled);
    Close();
    for (SizeT i = 0; i != c_Rows; ++i) {
        given[i] = Float64(i) + 1.5;
        doubled[i] = given[i] * 2.0;
    }
    WriteFile(input, head + AsBytes(given));
    std::filesystem::last_write_time(input, ahead);
    Load(script);
    EXPECT_EQ(Values("ccDoubled"), doubled);
}

// Two files of one folder storage each have their own time: results of both are taken from the cache while neither
// changes, whichever is asked for first, and a change of the second alone makes its result be calculated again.
TEST_F(CacheAcrossSessionsTest, EachFileOfAFolderStorageKeepsItsOwnTime) {
    const std::string script = "unit<UInt32> ccRowsIn: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "container ccInput: storage = fss('" +
                               (m_Folder / "input") +
                               "') {\n"
                               "  attribute<Float64> ccFirst (ccRowsIn);\n"
                               "  attribute<Float64> ccSecond (ccRowsIn);\n"
                               "}\n"
                               "attribute<Float64> ccFromFirst (ccRowsIn): Expr = \"ccInput/ccFirst * 2.0\";\n"
                               "attribute<Float64> ccFromSecond (ccRowsIn): Expr = \"ccInput/ccSecond * 5.0\";\n";
    std::vector<Float64> first = Times(c_Rows, 1.0), second = Times(c_Rows, 3.0);
    Load(script);
    Fill("ccInput/ccFirst", first);
    Fill("ccInput/ccSecond", second);
    Close();
    std::vector<Float64> fromFirst = Times(c_Rows, 2.0), fromSecond = Times(c_Rows, 15.0);
    Load(script);
    EXPECT_EQ(Values("ccFromFirst"), fromFirst);
    EXPECT_EQ(Values("ccFromSecond"), fromSecond);
    Close();

    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(fromFirst));
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(fromSecond));
    Load(script);
    EXPECT_EQ(Values("ccFromFirst"), fromFirst);
    EXPECT_EQ(Values("ccFromSecond"), fromSecond);
    Close();

    // Only the second file gets other values, and a later time.
    std::filesystem::path input = m_Folder / "input/ccSecond.keldata";
    std::string stored = ReadFile(input);
    ASSERT_GE(stored.size(), AsBytes(second).size());
    std::string head = stored.substr(0, stored.size() - AsBytes(second).size());
    auto time = std::filesystem::last_write_time(input);
    WriteFile(input, head + AsBytes(Times(c_Rows, 4.0)));
    std::filesystem::last_write_time(input, time + std::chrono::seconds(10));
    Load(script);
    EXPECT_EQ(Values("ccFromFirst"), fromFirst);
    EXPECT_EQ(Values("ccFromSecond"), Times(c_Rows, 20.0));
}

// Intermediates of several megabytes, which the cache holds in memory rather than in their files, give the same
// stored result, which the next session reads back.
TEST_F(CacheAcrossSessionsTest, LargeIntermediatesGiveAStoredResultThatTheNextSessionReads) {
    constexpr SizeT rows = 1000000; // 8 MB of Float64 per intermediate
    const std::string script = "unit<UInt32> ccBig: nrofrows = " + std::to_string(rows) +
                               ";\n"
                               "attribute<Float64> ccBigSum (ccBig): Expr = \"Float64(id(ccBig)) * 3.0 + 1.0\";\n"
                               "unit<UInt32> ccPicked: Expr = \"subset(Float64(id(ccBig)) * 3.0 > 2000000.0)\";\n";
    std::vector<Float64> sums(rows), picked;
    for (SizeT i = 0; i != rows; ++i) {
        sums[i] = Float64(i) * 3.0 + 1.0;
        if (Float64(i) * 3.0 > 2000000.0)
            picked.push_back(Float64(i));
    }
    // The sub-item of the subset comes with the subset's calculation, which finding it by its path brings.
    auto pickedAt = [&] {
        const char* path = "ccPicked/nr_OrgEntity";
        return ValuesOf(KEL_TreeItem_GetItem(m_Root, path, nullptr), path);
    };
    Load(script);
    EXPECT_EQ(Values("ccBigSum"), sums);
    EXPECT_EQ(pickedAt(), picked);
    Close();

    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(sums));
    Load(script);
    EXPECT_EQ(Values("ccBigSum"), sums);
    EXPECT_EQ(pickedAt(), picked);
}

namespace {

constexpr SizeT c_LargeRows = 1000000; // 8 MB of Float64: values that the cache holds in memory until it closes

const std::string c_LargeScript = "unit<UInt32> ccLarge: nrofrows = " + std::to_string(c_LargeRows) +
                                  ";\n"
                                  "unit<UInt32> ccTiled: Expr = \"TiledUnit(convert(400000, ccLarge))\";\n"
                                  "attribute<Float64> ccWhole (ccLarge): Expr = \"Float64(id(ccLarge)) * 3.0\";\n"
                                  "attribute<Float64> ccTiles (ccTiled): Expr = \"Float64(id(ccTiled)) * 5.0\";\n";

/// The values of a data item of a tiled domain, as a client reads them through the C functions.
std::vector<Float64> TiledValues(const TreeItem* root, const char* path) {
    const TreeItem* found = KEL_TreeItem_GetItem(root, path, nullptr);
    EXPECT_TRUE(found && found->IsDataItem()) << path;
    if (!found || !found->IsDataItem())
        return {};
    InterestPtr<const TreeItem> interest(found);
    std::vector<Float64> values(c_LargeRows);
    KEL_NumericAttr_GetValuesAsFloat64Array(static_cast<const AbstrDataItem*>(found), 0, c_LargeRows, values.data());
    return values;
}

} // namespace

// Results whose values lie in memory, one of them still in use when the session ends, reach their files before
// the cache records them: the next session reads them back without calculating them, the whole one and each tile
// file of the tiled one.
TEST_F(CacheAcrossSessionsTest, ResultsHeldInMemoryAreStoredWhenTheSessionEnds) {
    std::vector<Float64> whole = Times(c_LargeRows, 3.0);
    const std::vector<Float64> tiles = Times(c_LargeRows, 5.0);
    Load(c_LargeScript);
    EXPECT_EQ(TiledValues(m_Root, "ccTiles"), tiles);
    const TreeItem* held = m_Root->GetItem(TokenID("ccWhole"));
    EXPECT_EQ(ValuesOf(held, "ccWhole"), whole);
    {
        InterestPtr<const TreeItem> inUse(held);
        Close();
    }
    // The file of the first tile holds its start, as many values as the file's size says.
    std::vector<std::string> tileStarts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder / "cache"))
        if (entry.path().filename() == "t0.keldata")
            tileStarts.push_back(ReadFile(entry.path()));
    ASSERT_EQ(tileStarts.size(), 1u);
    ASSERT_GE(tileStarts[0].size(), 2u << 20);
    EXPECT_EQ(tileStarts[0], AsBytes(tiles).substr(0, tileStarts[0].size()));
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(whole));
    Load(c_LargeScript);
    EXPECT_EQ(Values("ccWhole"), whole);
    EXPECT_EQ(TiledValues(m_Root, "ccTiles"), tiles);
}

// A result whose values could not be written when the session ended is not recorded: the next session calculates
// it again instead of reading what the file holds.
TEST_F(CacheAcrossSessionsTest, AResultThatCouldNotBeWrittenIsCalculatedAgain) {
    const std::vector<Float64> whole = Times(c_LargeRows, 3.0);
    Load(c_LargeScript);
    EXPECT_EQ(Values("ccWhole"), whole);
    {
        test::FileSizeLimit limit(c_LargeRows * sizeof(Float64) / 2);
        Close();
    }
    Load(c_LargeScript);
    EXPECT_EQ(Values("ccWhole"), whole);
    Close();
    EXPECT_EQ(CacheFilesHolding(whole).size(), 1u);
}

// A process that ends without closing its session leaves no record of values that were still in memory: the next
// session calculates them again.
TEST_F(CacheAcrossSessionsTest, AProcessEndingWithoutClosingLeavesNoRecordOfUnwrittenValues) {
    const std::vector<Float64> whole = Times(c_LargeRows, 3.0);
    // The child is a fork that shares the test's folder; it calculates on its own thread only.
    testing::GTEST_FLAG(death_test_style) = "fast";
    EXPECT_EXIT(
        {
            Load(c_LargeScript);
            if (Values("ccWhole") != whole)
                std::_Exit(1);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(m_Folder / "cache"));
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "cache/CacheInfo.keldata"));
    Load(c_LargeScript);
    EXPECT_EQ(Values("ccWhole"), whole);
}

// Two configurations loaded at once: each session ends with its own tree, in whichever order the trees go, and
// writes the bookkeeping of its cache then. Which session is current changes only when the current one ends: the
// one loaded before it is current again, so that the tree that is left goes on calculating. The next session of an
// ended configuration reads its stored result.
TEST_F(CacheAcrossSessionsTest, TwoModelsLoadedAtOnceEndEachWithItsOwnTree) {
    m_Folder.Write("ccOther/config.ini", "[directories]\nCalcCacheDir=" + (m_Folder / "cacheOther") + "\n");
    const std::string firstScript =
        c_TripledScript + "attribute<Float64> ccHalved (ccRows): Expr = \"Float64(id(ccRows)) * 0.5\";\n";
    m_Folder.Write("ccOther.kel", "container ccRoot {\n" + firstScript + "}\n");
    const std::vector<Float64> tripled = Times(c_Rows, 3.0), halved = Times(c_Rows, 0.5);
    for (bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first tree ends first" : "the second tree ends first");
        std::filesystem::remove_all(m_Folder / "cache");
        std::filesystem::remove_all(m_Folder / "cacheOther");

        Load(firstScript);
        SessionData* firstSession = SessionData::Curr();
        EXPECT_EQ(Values("ccTripled"), tripled);
        TreeItem* other = KEL_CreateTreeFromConfiguration((m_Folder / "ccOther.kel").c_str());
        ASSERT_NE(other, nullptr);
        SessionData* otherSession = SessionData::Curr();
        ASSERT_NE(otherSession, firstSession);
        EXPECT_EQ(ValuesOf(other->GetItem(TokenID("ccTripled")), "ccTripled"), tripled);

        if (firstEndsFirst) {
            m_Root->EnableAutoDelete();
            m_Root = nullptr;
            EXPECT_EQ(SessionData::Curr(), otherSession);
            EXPECT_TRUE(std::filesystem::exists(m_Folder / "cache/CacheInfo.keldata"));
            EXPECT_EQ(ValuesOf(other->GetItem(TokenID("ccHalved")), "ccHalved"), halved);
            other->EnableAutoDelete();
            EXPECT_EQ(SessionData::Curr(), nullptr);
        } else {
            other->EnableAutoDelete();
            EXPECT_EQ(SessionData::Curr(), firstSession);
            EXPECT_TRUE(std::filesystem::exists(m_Folder / "cacheOther/CacheInfo.keldata"));
            EXPECT_EQ(Values("ccHalved"), halved);
            m_Root->EnableAutoDelete();
            m_Root = nullptr;
        }
        EXPECT_TRUE(std::filesystem::exists(m_Folder / "cache/CacheInfo.keldata"));
        EXPECT_TRUE(std::filesystem::exists(m_Folder / "cacheOther/CacheInfo.keldata"));

        // The first configuration's next session takes its stored result.
        std::vector<Float64> stored = tripled;
        const auto kept = CacheFilesHolding(stored);
        ASSERT_EQ(kept.size(), 1u);
        stored[0] = 42.0;
        WriteFile(kept[0], AsBytes(stored));
        Load(firstScript);
        EXPECT_EQ(Values("ccTripled"), stored);
        Close();
    }
}

/// The last value of a data item, read through the exported functions by a client that holds the item only while it
/// reads, so that the item's values are let go and read from their file again by the next read.
double LastValueRead(const TreeItem* root, const char* path) {
    const KEL_TreeItem* item = KEL_TreeItem_GetItem(root, path, nullptr);
    const KEL_DataItem* data = KEL_TreeItem_AsAbstrDataItem(item);
    EXPECT_NE(data, nullptr) << path;
    if (!data)
        return -1;
    double value = -1;
    KEL_TreeItem_IncInterestCount(item);
    KEL_NumericAttr_GetValuesAsFloat64Array(data, c_Rows - 1, 1, &value);
    KEL_TreeItem_DecInterestCount(item);
    return value;
}

// Two sessions of one configuration open at once in one process, each with a rule of its own for one item: they
// named their cache files from the same bookkeeping, so that the second wrote over the file of the first, which then
// read the second's values for its own. The second session keeps its results in a cache of its own, as the session
// of another process does, and leaves the shared one to the first.
TEST_F(CacheAcrossSessionsTest, TwoSessionsOfOneConfigurationAtOnceKeepTheirValuesApart) {
    const auto script = [](const char* factor) {
        return "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
               ";\ncontainer ccArea { attribute<Float64> ccV (ccRows): Expr = \"Float64(id(ccRows)) * " + factor +
               "\"; }\n";
    };
    const double last = double(c_Rows - 1);
    test::LoggedComplaints complaints({"is in use by another session of this process"});
    Load(script("4.0"));
    EXPECT_EQ(LastValueRead(m_Root, "ccArea/ccV"), last * 4);
    m_Folder.Write("ccMain.kel", "container ccRoot {\n" + script("3.0") + "}\n");
    TreeItem* second = KEL_CreateTreeFromConfiguration((m_Folder / "ccMain.kel").c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(complaints.Text().find((m_Folder / "cache") + " is in use by another session of this process"),
              std::string::npos)
        << complaints.Text();
    EXPECT_EQ(LastValueRead(second, "ccArea/ccV"), last * 3);
    EXPECT_EQ(LastValueRead(m_Root, "ccArea/ccV"), last * 4);
    EXPECT_EQ(LastValueRead(second, "ccArea/ccV"), last * 3);
    second->EnableAutoDelete();
    // The second session's own cache went with it; the shared one holds the first session's values only.
    const std::filesystem::path own = m_Folder / ("cache." + std::to_string(::getpid()));
    EXPECT_FALSE(std::filesystem::exists(own));
    EXPECT_EQ(LastValueRead(m_Root, "ccArea/ccV"), last * 4);
    Close();
    EXPECT_EQ(CacheFilesHolding(Times(c_Rows, 4.0)).size(), 1u);
    EXPECT_TRUE(CacheFilesHolding(Times(c_Rows, 3.0)).empty());
}

// A program that gives a configuration back while it still holds one of its results keeps that result's files open
// in the cache, which its session wrote into the bookkeeping when it ended. The next session of that configuration
// found the result there and took the item for done, but its file stayed locked by the one still held: every read of
// the values failed ("Resource temporarily unavailable"), while the item itself was not failed. Such a result is
// calculated again, and the one still held keeps its own values.
TEST_F(CacheAcrossSessionsTest, AResultThatAnEndedSessionStillHoldsIsCalculatedAgainByTheNext) {
    const std::string path = (m_Folder / "ccMain.kel");
    m_Folder.Write("ccMain.kel", "container ccRoot {\n" + c_TripledScript + "}\n");
    const auto lastValue = [](const KEL_TreeItem* item) {
        double value = -1;
        try {
            KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item), c_Rows - 1, 1, &value);
        } catch (const KelException& error) {
            ADD_FAILURE() << error.GetAsText().c_str();
        }
        return value;
    };
    const double last = double(c_Rows - 1) * 3.0;
    KEL_TreeItem* first = KEL_CreateTreeFromConfiguration(path.c_str());
    ASSERT_NE(first, nullptr);
    const KEL_TreeItem* held = KEL_TreeItem_GetItem(first, "ccTripled", nullptr);
    ASSERT_NE(held, nullptr);
    KEL_TreeItem_IncInterestCount(held);
    KEL_TreeItem_Update(held);
    EXPECT_EQ(lastValue(held), last);
    KEL_TreeItem_SetAutoDelete(first);

    KEL_TreeItem* second = KEL_CreateTreeFromConfiguration(path.c_str());
    ASSERT_NE(second, nullptr);
    const KEL_TreeItem* next = KEL_TreeItem_GetItem(second, "ccTripled", nullptr);
    ASSERT_NE(next, nullptr);
    KEL_TreeItem_IncInterestCount(next);
    KEL_TreeItem_Update(next);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(next)) << KEL_TreeItem_GetFailReason(next);
    EXPECT_EQ(lastValue(next), last);
    EXPECT_EQ(lastValue(held), last);
    KEL_TreeItem_DecInterestCount(held);
    KEL_TreeItem_DecInterestCount(next);
    KEL_TreeItem_SetAutoDelete(second);

    // The first session's tree went with the interest; what the second stored is whole.
    m_Root = KEL_CreateTreeFromConfiguration(path.c_str());
    ASSERT_NE(m_Root, nullptr);
    EXPECT_EQ(Values("ccTripled"), Times(c_Rows, 3.0));
}

// A session that found the cache folder in use keeps its results in a folder of its own, which went with the session
// also while the program still held one of its results: a later read of the held values opened an empty file of
// that name again and failed ("changed its size"), while the item was not failed, and left that file behind. The
// folder stays until the tree goes, and a later session that needs a folder of its own takes another one.
TEST_F(CacheAcrossSessionsTest, AResultHeldPastTheEndOfASessionWithAFolderOfItsOwnStaysReadable) {
    const std::string path = (m_Folder / "ccMain.kel");
    const double last = double(c_Rows - 1) * 3.0;
    test::LoggedComplaints complaints({"is in use by another session of this process"});
    Load(c_TripledScript);
    EXPECT_EQ(LastValueRead(m_Root, "ccTripled"), last);
    const auto heldResult = [&path](TreeItem*& tree) {
        tree = KEL_CreateTreeFromConfiguration(path.c_str());
        const KEL_TreeItem* held = tree ? KEL_TreeItem_GetItem(tree, "ccTripled", nullptr) : nullptr;
        if (held) {
            KEL_TreeItem_IncInterestCount(held);
            KEL_TreeItem_Update(held);
        }
        return held;
    };
    const auto readLast = [](const KEL_TreeItem* item) {
        double value = -1;
        try {
            KEL_NumericAttr_GetValuesAsFloat64Array(KEL_TreeItem_AsAbstrDataItem(item), c_Rows - 1, 1, &value);
        } catch (const KelException& error) {
            ADD_FAILURE() << error.GetAsText().c_str();
        }
        return value;
    };
    TreeItem* second = nullptr;
    const KEL_TreeItem* held = heldResult(second);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(readLast(held), last);
    second->EnableAutoDelete();
    const std::filesystem::path own = m_Folder / ("cache." + std::to_string(::getpid()));
    EXPECT_TRUE(std::filesystem::exists(own));

    // A third session, while the second one's result is still held, has a folder of its own again.
    TreeItem* third = nullptr;
    const KEL_TreeItem* next = heldResult(third);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(next)) << KEL_TreeItem_GetFailReason(next);
    EXPECT_EQ(readLast(next), last);
    third->EnableAutoDelete();
    EXPECT_EQ(readLast(held), last);
    EXPECT_FALSE(KEL_TreeItem_IsFailed(held));
    EXPECT_EQ(readLast(next), last);

    // Each folder goes with the tree whose result it keeps.
    KEL_TreeItem_DecInterestCount(held);
    EXPECT_FALSE(std::filesystem::exists(own));
    KEL_TreeItem_DecInterestCount(next);
    for (const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("cache.")) << entry.path();
    EXPECT_EQ(LastValueRead(m_Root, "ccTripled"), last);
}

// Another build of the program may calculate an operator otherwise: a cache that another build wrote starts empty,
// and each build takes only its own stored results.
TEST_F(CacheAcrossSessionsTest, AResultStoredByAnotherBuildIsCalculatedAgain) {
    struct AnotherBuild {
        AnotherBuild() { SetBuildIdentity("another build"); }
        ~AnotherBuild() { SetBuildIdentity({}); }
    };
    const std::vector<Float64> calculated = Times(c_Rows, 3.0);
    std::vector<Float64> stored = calculated;
    Load(c_TripledScript);
    EXPECT_EQ(Values("ccTripled"), calculated);
    Close();
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(stored));
    Load(c_TripledScript);
    EXPECT_EQ(Values("ccTripled"), stored);
    Close();
    {
        AnotherBuild another;
        Load(c_TripledScript);
        EXPECT_EQ(Values("ccTripled"), calculated);
        Close();
        stored = calculated;
        ASSERT_NO_FATAL_FAILURE(MarkStoredResult(stored));
        Load(c_TripledScript);
        EXPECT_EQ(Values("ccTripled"), stored);
        Close();
    }
    Load(c_TripledScript);
    EXPECT_EQ(Values("ccTripled"), calculated);
}

/// The bookkeeping file with its first `length` bytes only, ended by a trailer whose check sum fits them, as the
/// cache writes one: the reader gets past the check and runs out of data in the middle.
std::string CutShortBookkeeping(const std::string& bytes, std::size_t length) {
    constexpr std::size_t c_Trailer = sizeof(std::uint32_t) + sizeof(std::uint64_t);
    std::string cut = bytes.substr(0, std::min(length, bytes.size() - c_Trailer));
    std::uint64_t sum = 0xcbf29ce484222325ULL;
    for (unsigned char c : cut)
        sum = (sum ^ c) * 0x100000001b3ULL;
    const std::uint32_t tag = 0x3449434B;
    cut.append(reinterpret_cast<const char*>(&tag), sizeof tag);
    cut.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return cut;
}

// A bookkeeping file cut short starts an empty cache, and the warning names the file whose data ran out.
TEST_F(CacheAcrossSessionsTest, ACutShortBookkeepingFileIsNamedInTheWarning) {
    const std::vector<Float64> calculated = Times(c_Rows, 3.0);
    Load(c_TripledScript);
    EXPECT_EQ(Values("ccTripled"), calculated);
    Close();
    const std::filesystem::path bookkeeping = m_Folder / "cache/CacheInfo.keldata";
    const std::string whole = ReadFile(bookkeeping);
    ASSERT_GT(whole.size(), 40u);
    for (std::size_t length : {std::size_t(3), std::size_t(11), whole.size() - 20}) {
        SCOPED_TRACE(length);
        WriteFile(bookkeeping, CutShortBookkeeping(whole, length));
        test::LoggedComplaints warnings({"starts empty"});
        Load(c_TripledScript);
        EXPECT_EQ(Values("ccTripled"), calculated);
        EXPECT_NE(warnings.Text().find("unexpected end of data in " + bookkeeping.string() + " at position"),
                  std::string::npos)
            << warnings.Text();
        Close();
    }
}

namespace {

/// The text of element i of the attribute at path, read as a client reads it; the error's text when it fails.
std::string TextAt(TreeItem* root, const char* path, SizeT i) {
    const TreeItem* found = KEL_TreeItem_GetItem(root, path, nullptr);
    EXPECT_TRUE(found && found->IsDataItem()) << path;
    if (!found || !found->IsDataItem())
        return {};
    const auto* item = static_cast<const AbstrDataItem*>(found);
    InterestPtr<const TreeItem> interest(item);
    try {
        KEL_TreeItem_Update(item);
        if (item->WasFailed())
            return "failed: " + std::string(item->GetFailReason().c_str());
        char text[64] = {};
        KEL_AnyDataItem_GetValueAsCharArray(item, UInt32(i), text, sizeof text);
        return text;
    } catch (const KelException& error) {
        return "error: " + std::string(error.GetAsText().c_str());
    }
}

/// The stored index of a text result with one element whose range reaches far beyond the text's characters,
/// the size of the file unchanged.
void DamageTextIndex(const std::filesystem::path& cache, SizeT element) {
    std::vector<std::filesystem::path> indices;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
        if (entry.is_regular_file() && entry.path().filename().string().ends_with("seq.keldata"))
            indices.push_back(entry.path());
    ASSERT_EQ(indices.size(), 1u);
    std::string bytes = ReadFile(indices[0]);
    const std::size_t end = element * 2 * sizeof(std::uint32_t) + sizeof(std::uint32_t);
    ASSERT_LE(end + sizeof(std::uint32_t), bytes.size());
    const std::uint32_t far = 0x7FFFFFF0;
    bytes.replace(end, sizeof far, reinterpret_cast<const char*>(&far), sizeof far);
    WriteFile(indices[0], bytes);
}

} // namespace

// A stored text result whose index was damaged since, its size kept, fails the read that meets it, with the file
// named; the result is then dropped: an update in the same session calculates it again, and so does the next
// session, rather than each reading the damaged file and failing.
TEST_F(CacheAcrossSessionsTest, AStoredTextResultWithADamagedIndexIsCalculatedAgain) {
    const std::string script = "unit<UInt32> ccNames: nrofrows = 200000;\n"
                               "attribute<String> ccName (ccNames): Expr = \"'v' + String(id(ccNames))\";\n";
    Load(script);
    EXPECT_EQ(TextAt(m_Root, "ccName", 5), "v5");
    Close();
    for (int session = 0; session != 2; ++session) {
        SCOPED_TRACE(session);
        ASSERT_NO_FATAL_FAILURE(DamageTextIndex(m_Folder / "cache", 5));
        test::LoggedComplaints warnings({"drops a result"});
        Load(script);
        // The reader that meets the damage has the result calculated again at once; the warning says where.
        EXPECT_EQ(TextAt(m_Root, "ccName", 5), "v5") << "calculated again in the session";
        EXPECT_NE(warnings.Text().find("element 5"), std::string::npos) << warnings.Text();
        EXPECT_NE(warnings.Text().find(m_Folder / "cache"), std::string::npos) << warnings.Text();
        EXPECT_EQ(TextAt(m_Root, "ccName", 199999), "v199999");
        Close();
        Load(script);
        EXPECT_EQ(TextAt(m_Root, "ccName", 5), "v5") << "calculated again, or stored anew, for the next session";
        Close();
    }
}

// The index of a stored result of texts overwritten between sessions, so that it points past the texts: the next
// session drops the result with a warning and calculates it again, at once for the reader that found the damage,
// and the session after that takes the result stored then.
TEST_F(CacheAcrossSessionsTest, AResultWhoseStoredIndexIsDamagedIsCalculatedAgain) {
    const std::string script = "unit<UInt32> ccRows: nrofrows = 2000;\n"
                               "attribute<String> ccNames (ccRows): Expr = \"String(id(ccRows)) + 'abc'\";\n";
    const auto texts = [this] {
        const auto* item = static_cast<const AbstrDataItem*>(m_Root->GetItem(TokenID("ccNames")));
        std::vector<std::string> read;
        if (!item)
            return read;
        InterestPtr<const TreeItem> interest(item);
        EXPECT_TRUE(item->PrepareDataUsage(DRL_CertainUpdate)) << item->GetFailReason().c_str();
        try {
            DataReadLock lock(item, true);
            for (SizeT i = 0, n = item->GetRefObj()->GetNrFeatures(); i != n; ++i)
                read.push_back(item->GetRefObj()->GetValueAsSharedStr(i).c_str());
        } catch (const KelException& error) {
            ADD_FAILURE() << error.GetAsText().c_str();
        }
        return read;
    };
    std::vector<std::string> expected;
    for (int i = 0; i != 2000; ++i)
        expected.push_back(std::to_string(i) + "abc");
    Load(script);
    ASSERT_EQ(texts(), expected);
    Close();
    std::filesystem::path index;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder / "cache"))
        if (entry.path().filename().string().ends_with("seq.keldata"))
            index = entry.path();
    ASSERT_FALSE(index.empty());
    std::string bytes = ReadFile(index);
    ASSERT_GT(bytes.size(), 900u);
    // Element 100 on: ranges that begin and end past the 12890 bytes of texts.
    for (std::size_t at = 800; at != 864; at += 8) {
        const std::uint32_t range[2] = {10000 + std::uint32_t(at), 20000 + std::uint32_t(at)};
        bytes.replace(at, sizeof range, reinterpret_cast<const char*>(range), sizeof range);
    }
    WriteFile(index, bytes);
    {
        test::LoggedComplaints warnings({"drops a result"});
        Load(script);
        EXPECT_EQ(texts(), expected);
        EXPECT_NE(warnings.Text().find("The calculation cache drops a result and calculates it again"),
                  std::string::npos)
            << warnings.Text();
        EXPECT_FALSE(m_Root->GetItem(TokenID("ccNames"))->WasFailed());
        Close();
    }
    test::LoggedComplaints warnings({"drops a result"});
    Load(script);
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(warnings.Text(), "");
}

namespace {

/// Lets the process open no file for the life of the object, as when every file handle is in use.
class NoFileHandleLeft {
public:
    NoFileHandleLeft() {
        ::getrlimit(RLIMIT_NOFILE, &m_Old);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit limit = m_Old;
        limit.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~NoFileHandleLeft() { ::setrlimit(RLIMIT_NOFILE, &m_Old); }
    NoFileHandleLeft(const NoFileHandleLeft&) = delete;
    NoFileHandleLeft& operator=(const NoFileHandleLeft&) = delete;

private:
    rlimit m_Old;
};

/// The size and time of every file in the folder and below it, by name.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
FilesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

} // namespace

// A session in which the system opens no more files fails the reads of stored results, as it must, yet drops none
// of them: the refusal tells nothing of what their files hold. The next session takes the same files as they were,
// rather than calculating every result that the busy session touched again.
TEST_F(CacheAcrossSessionsTest, AResultThatTheSystemCouldNotOpenStaysStored) {
    const std::string script = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "attribute<Float64> ccA (ccRows): Expr = \"Float64(id(ccRows)) * 1.5\";\n"
                               "attribute<Float64> ccB (ccRows): Expr = \"Float64(id(ccRows)) + 0.25\";\n"
                               "attribute<String> ccNames (ccRows): Expr = \"String(id(ccRows)) + 'abc'\";\n";
    const char* const paths[] = {"ccA", "ccB", "ccNames"};
    const auto read = [this](const char* path) -> std::string {
        const auto* item = static_cast<const AbstrDataItem*>(m_Root->GetItem(TokenID(path)));
        if (!item)
            return "missing";
        InterestPtr<const TreeItem> interest(item);
        try {
            if (!item->PrepareDataUsage(DRL_CertainUpdate))
                return item->GetFailReason().c_str();
            DataReadLock lock(item, true);
            return "read: " + std::string(item->GetRefObj()->GetValueAsSharedStr(7).c_str());
        } catch (const KelException& error) {
            return error.GetAsText().c_str();
        }
    };
    Load(script);
    EXPECT_EQ(read("ccA"), "read: 10.5");
    EXPECT_EQ(read("ccB"), "read: 7.25");
    EXPECT_EQ(read("ccNames"), "read: 7abc");
    Close();
    const auto stored = FilesIn(m_Folder / "cache");
    ASSERT_GE(stored.size(), 4u);

#ifdef __SANITIZE_ADDRESS__
    // The sanitizers need file handles of their own the first time they check the dynamic type of an object: without
    // one left they take a sound object for a damaged one. They meet the types of reading stored results and of a
    // refused system call here, while handles are left.
    Load(script);
    for (const char* path : paths)
        read(path);
    Close();
    (void)SystemError(SharedStr("a first refusal"), 24).GetCode();
#endif
    Load(script);
    std::string refused;
    {
        NoFileHandleLeft none;
        for (const char* path : paths)
            refused += read(path) + "\n";
    }
    EXPECT_NE(refused.find("ErrorCode 24"), std::string::npos) << refused;
    EXPECT_NE(refused.find("keldata"), std::string::npos) << refused;
    Close();
    EXPECT_EQ(FilesIn(m_Folder / "cache"), stored);

    Load(script);
    EXPECT_EQ(read("ccA"), "read: 10.5");
    EXPECT_EQ(read("ccB"), "read: 7.25");
    EXPECT_EQ(read("ccNames"), "read: 7abc");
    Close();
    EXPECT_EQ(FilesIn(m_Folder / "cache"), stored) << "taken as stored, not calculated again";
}

// A rule that reads a property or expands a placeholder by a name that a data block or a rule gives: what it reads
// is neither in the rule nor in what made its items, so that the result follows a change of that text between
// sessions only when it is calculated in each of them. Read by a literal name, the text is compared instead.
TEST_F(CacheAcrossSessionsTest, ATextReadByAGivenNameFollowsItsChangeBetweenSessions) {
    struct Case {
        const char* name;
        const char* which; // the declaration of ccWhich, which names what is read
        const char* read;  // the call that reads the text
    };
    const Case cases[] = {
        {"property named by a data block", "parameter<String> ccWhich: ['Label'];", "PropValue(ccArea, ccWhich)"},
        {"property named by a rule", "parameter<String> ccWhich: Expr = \"'Lab' + 'el'\";",
         "PropValue(ccArea, ccWhich)"},
        {"placeholder given by a data block", "parameter<String> ccWhich: ['%env:KEL_CACHE_TEXT%'];",
         "expand(ccArea, ccWhich)"},
    };
    auto script = [&](const Case& c, const std::string& text) {
        return "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
               ";\n"
               "attribute<Float64> ccArea (ccRows): Expr = \"Float64(id(ccRows))\", Label = \"" +
               text + "\";\n" + c.which + "\nattribute<Float64> ccLength (ccRows): Expr = \"Float64(strlen(" + c.read +
               ") + id(ccRows))\";\n";
    };
    auto lengths = [](std::size_t length) {
        std::vector<Float64> values = Times(c_Rows, 1.0);
        for (Float64& value : values)
            value += Float64(length);
        return values;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_Folder / "cache");
        for (const std::string text : {"ab", "abcde", "ab"}) {
            ::setenv("KEL_CACHE_TEXT", text.c_str(), 1);
            Load(script(c, text));
            EXPECT_EQ(Values("ccLength"), lengths(text.size())) << text;
            Close();
        }
    }
    ::unsetenv("KEL_CACHE_TEXT");

    // A literal name is part of what the cache compares: with the label unchanged, the stored result is read back.
    const Case literal{"literal name", "", "PropValue(ccArea, 'Label')"};
    std::filesystem::remove_all(m_Folder / "cache");
    Load(script(literal, "ab"));
    std::vector<Float64> stored = lengths(2);
    EXPECT_EQ(Values("ccLength"), stored);
    Close();
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(stored));
    Load(script(literal, "ab"));
    EXPECT_EQ(Values("ccLength"), stored);
}

// The range of a unit that has it from the unit its rule names is what a rule reads of it in each session: a change
// of the count it comes from between sessions gives another result, not the stored one.
TEST_F(CacheAcrossSessionsTest, ARangeReadOfAUnitFollowsTheCountItComesFromBetweenSessions) {
    auto script = [](int count) {
        return "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
               ";\nunit<UInt32> ccCount: nrofrows = " + std::to_string(count) + ";\n" +
               "unit<UInt32> ccNamed: Expr = \"ccCount\";\n"
               "attribute<Float64> ccLength (ccRows): Expr = \"Float64(strlen(PropValue(ccNamed, 'Range')) + "
               "id(ccRows))\";\n";
    };
    // Reading the range to compare it prepares the unit while the lookup holds it, as every reader of a range does.
    test::LoggedComplaints checks({"check failure"});
    for (const int count : {3, 30, 3, 3}) {
        Load(script(count));
        std::vector<Float64> expected = Times(c_Rows, 1.0);
        for (Float64& value : expected)
            value += Float64(std::string("[0, " + std::to_string(count) + ") ").size());
        EXPECT_EQ(Values("ccLength"), expected) << count;
        Close();
    }
    EXPECT_EQ(checks.Text(), "");
}

// Values that a client writes into an attribute without rule, storage or data block are the session's own: a result
// made of them is not taken from the cache by a later session, which has other values or none.
TEST_F(CacheAcrossSessionsTest, AResultOfValuesGivenInTheSessionIsNotTakenForOneOfALaterSession) {
    const std::string script = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "attribute<Float64> ccGiven (ccRows);\n"
                               "attribute<Float64> ccDoubled (ccRows): Expr = \"ccGiven * 2.0\";\n";
    auto give = [&](const std::vector<Float64>& values) {
        auto* given =
            const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(m_Root->GetItem(TokenID("ccGiven"))));
        ASSERT_TRUE(given);
        KEL_NumericAttr_SetValuesAsFloat64Array(given, 0, SizeT(values.size()), values.data());
    };
    Load(script);
    ASSERT_NO_FATAL_FAILURE(give(Times(c_Rows, 1.0)));
    EXPECT_EQ(Values("ccDoubled"), Times(c_Rows, 2.0));
    Close();

    Load(script);
    {
        const TreeItem* doubled = m_Root->GetItem(TokenID("ccDoubled"));
        ASSERT_TRUE(doubled);
        InterestPtr<const TreeItem> interest(doubled);
        doubled->PrepareDataUsage(DRL_CertainUpdate);
        EXPECT_TRUE(doubled->WasFailed());
        EXPECT_NE(std::string(doubled->GetFailReason().c_str()).find("no specific primary data"), std::string::npos)
            << doubled->GetFailReason().c_str();
    }
    Close();

    Load(script);
    ASSERT_NO_FATAL_FAILURE(give(Times(c_Rows, 5.0)));
    EXPECT_EQ(Values("ccDoubled"), Times(c_Rows, 10.0));
}

// The same for a rule that is only the name of such an attribute, and for a template that takes it as its argument:
// their key is the attribute itself, whose values a later session has not been given either.
TEST_F(CacheAcrossSessionsTest, ValuesGivenInTheSessionAreNotFoundByTheirNameInALaterSession) {
    const std::string rows = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                             ";\n"
                             "attribute<Float64> ccGiven (ccRows);\n";
    const struct {
        const char* rule;
        const char* result;
        Float64 factor; ///< of the given values in the first session
    } cases[] = {
        {"attribute<Float64> ccSame (ccRows): Expr = \"ccGiven\";\n", "ccSame", 1.0},
        {"container ccTwice: IsTemplate = \"True\" {\n"
         "    attribute<Float64> ccInput (ccRows);\n"
         "    attribute<Float64> ccOutput (ccRows): Expr = \"ccInput * 2.0\";\n"
         "}\n"
         "container ccInstance: Expr = \"ccTwice(ccGiven)\";\n",
         "ccInstance/ccOutput", 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        std::filesystem::remove_all(m_Folder / "cache");
        const std::string script = rows + c.rule;
        Load(script);
        auto* given =
            const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(m_Root->GetItem(TokenID("ccGiven"))));
        ASSERT_TRUE(given);
        const std::vector<Float64> values = Times(c_Rows, 1.0);
        KEL_NumericAttr_SetValuesAsFloat64Array(given, 0, SizeT(values.size()), values.data());
        const TreeItem* result = KEL_TreeItem_GetItem(m_Root, c.result, nullptr);
        ASSERT_TRUE(result);
        EXPECT_EQ(ValuesOf(result, c.result), Times(c_Rows, c.factor));
        Close();

        Load(script);
        for (const char* path : {c.result, "ccGiven"}) {
            const TreeItem* item = KEL_TreeItem_GetItem(m_Root, path, nullptr);
            ASSERT_TRUE(item) << path;
            InterestPtr<const TreeItem> interest(item);
            item->PrepareDataUsage(DRL_CertainUpdate);
            if (!item->WasFailed()) {
                ADD_FAILURE() << path << " has values that no one gave in this session";
                continue;
            }
            EXPECT_NE(std::string(item->GetFailReason().c_str()).find("no specific primary data"), std::string::npos)
                << path << ": " << item->GetFailReason().c_str();
        }
        Close();
    }
}

// Each session gives the attribute values of its own, with the cache kept between them: the file that the former
// session left under the attribute's name is replaced by the new values. Finding the former result again dropped it,
// and took away the file that the new values were being written to, so that every later session failed to write
// them and failed once more when it closed.
TEST_F(CacheAcrossSessionsTest, ValuesGivenInEachSessionAreWrittenOverThoseOfTheFormer) {
    const std::string script = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "attribute<Float64> ccGiven (ccRows);\n"
                               "attribute<Float64> ccDoubled (ccRows): Expr = \"ccGiven * 2.0\";\n";
    for (int session = 0; session != 3; ++session) {
        SCOPED_TRACE(session);
        Load(script);
        auto* given =
            const_cast<AbstrDataItem*>(static_cast<const AbstrDataItem*>(m_Root->GetItem(TokenID("ccGiven"))));
        ASSERT_TRUE(given);
        std::vector<Float64> values = Times(c_Rows, 1.0);
        for (Float64& v : values)
            v += Float64(session);
        KEL_NumericAttr_SetValuesAsFloat64Array(given, 0, SizeT(values.size()), values.data());
        EXPECT_FALSE(given->WasFailed()) << given->GetFailReason().c_str();
        EXPECT_EQ(Values("ccGiven"), values);
        for (Float64& v : values)
            v *= 2.0;
        EXPECT_EQ(Values("ccDoubled"), values);
        Close();
    }
}

// ExistingFile gives the name of a file that may come between sessions: a result made of it is not taken from the
// cache, where the name of the other file would stay.
TEST_F(CacheAcrossSessionsTest, AResultOfExistingFileFollowsAFileThatCameSinceTheLastSession) {
    const std::string fallback = m_Folder / "fallback.txt", own = m_Folder / "own.txt";
    const std::string script =
        "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
        ";\n"
        "parameter<String> ccChosen: Expr = \"ExistingFile('" +
        fallback + "', '" + own +
        "')\";\n"
        "attribute<Float64> ccLength (ccRows): Expr = \"Float64(strlen(ccChosen) + id(ccRows))\";\n";
    auto lengths = [](const std::string& name) {
        std::vector<Float64> values = Times(c_Rows, 1.0);
        for (Float64& value : values)
            value += Float64(name.size());
        return values;
    };
    Load(script);
    EXPECT_EQ(Values("ccLength"), lengths(fallback));
    Close();
    m_Folder.Write("own.txt");
    Load(script);
    EXPECT_EQ(Values("ccLength"), lengths(own));
}

} // namespace kel

namespace kel {

// A unit of one tile per element puts every tile in a file of its own, all in one folder: each is made without a
// read of the folder for a name of other case, and the next session reads every tile back.
TEST_F(CacheAcrossSessionsTest, AUnitOfManySmallTilesIsCalculatedAndReadBack) {
    constexpr SizeT tiles = 3000;
    const std::string script = "unit<UInt32> ccK: Expr = \"range(UInt32, 0, " + std::to_string(tiles) +
                               ")\";\n"
                               "attribute<UInt32> ccFirst (ccK): Expr = \"id(ccK)\";\n"
                               "attribute<UInt32> ccLast (ccK): Expr = \"id(ccK) + 1\";\n"
                               "unit<UInt32> ccEach: Expr = \"TiledUnit(ccFirst, ccLast)\";\n"
                               "attribute<UInt32> ccIds (ccEach): Expr = \"id(ccEach) * 3\";\n";
    auto read = [&] {
        const TreeItem* found = KEL_TreeItem_GetItem(m_Root, "ccIds", nullptr);
        EXPECT_TRUE(found && found->IsDataItem());
        if (!found || !found->IsDataItem())
            return std::vector<Float64>();
        InterestPtr<const TreeItem> interest(found);
        std::vector<Float64> values(tiles, -1.0);
        KEL_NumericAttr_GetValuesAsFloat64Array(static_cast<const AbstrDataItem*>(found), 0, tiles, values.data());
        return values;
    };
    const std::uint64_t before = FolderReadsForLetterCase();
    Load(script);
    EXPECT_EQ(read(), Times(tiles, 3.0));
    Close();
    EXPECT_LT(FolderReadsForLetterCase() - before, 100u);
    SizeT tileFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder / "cache"))
        tileFiles += entry.path().filename().string().starts_with("t") && entry.path().extension() == ".keldata";
    EXPECT_EQ(tileFiles, tiles);
    Load(script);
    EXPECT_EQ(read(), Times(tiles, 3.0));
}

} // namespace kel

namespace kel {

namespace {

/// Makes the working folder another one while it lives, as the program is started from another folder.
class InWorkingFolder {
public:
    explicit InWorkingFolder(const std::filesystem::path& folder) : m_Previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InWorkingFolder() { std::filesystem::current_path(m_Previous); }
    InWorkingFolder(const InWorkingFolder&) = delete;
    InWorkingFolder& operator=(const InWorkingFolder&) = delete;

private:
    std::filesystem::path m_Previous;
};

/// Each row's number plus the sum of the table's V.
std::vector<Float64> RowsPlus(Float64 sum) {
    std::vector<Float64> values = Times(c_Rows, 1.0);
    for (Float64& value : values)
        value += sum;
    return values;
}

} // namespace

// A database whose file the program does not know (a server, or a plain name that the SQLite driver opens in the
// working folder) tells no time at which it changed: a result made of it is calculated anew in each session, as
// another working folder gives another database, and rows added since make other values.
TEST_F(CacheAcrossSessionsTest, AResultOfADatabaseWithoutATimeIsCalculatedInEachSession) {
    std::filesystem::create_directories(m_Folder / "A");
    std::filesystem::create_directories(m_Folder / "B");
    test::ExecuteSql(m_Folder / "A/z", {"CREATE TABLE T (V INTEGER)", "INSERT INTO T VALUES (1), (5)"});
    test::ExecuteSql(m_Folder / "B/z", {"CREATE TABLE T (V INTEGER)", "INSERT INTO T VALUES (10), (50), (60)"});
    const std::string script = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "container ccDb: StorageName = \"!Driver=SQLite3;Database=z\", StorageType = \"odbc\" "
                               "{ unit<UInt32> T { attribute<Int32> V; } }\n"
                               "attribute<Float64> ccPlus (ccRows): Expr = \"Float64(id(ccRows)) + "
                               "Float64(sum(ccDb/T/V))\";\n";
    auto session = [&](const char* folder, Float64 sum) {
        SCOPED_TRACE(folder);
        InWorkingFolder in(m_Folder / folder);
        Load(script);
        EXPECT_EQ(Values("ccPlus"), RowsPlus(sum));
        // Kept within the session.
        EXPECT_EQ(Values("ccPlus"), RowsPlus(sum));
        Close();
    };
    session("A", 6.0);
    // The result went to the cache as any other, for this session's use.
    EXPECT_EQ(CacheFilesHolding(RowsPlus(6.0)).size(), 1u);
    session("B", 120.0);
    test::ExecuteSql(m_Folder / "B/z", {"INSERT INTO T VALUES (100)"});
    session("B", 220.0);
    session("A", 6.0);
}

// The same database named by its file has the file's time: an unchanged file gives the stored result.
TEST_F(CacheAcrossSessionsTest, AResultOfADatabaseFileIsTakenFromTheCacheWhileTheFileIsUnchanged) {
    test::ExecuteSql(m_Folder / "z.db", {"CREATE TABLE T (V INTEGER)", "INSERT INTO T VALUES (1), (5)"});
    const std::string script = "unit<UInt32> ccRows: nrofrows = " + std::to_string(c_Rows) +
                               ";\n"
                               "container ccDb: StorageName = \"!Driver=SQLite3;Database=" +
                               (m_Folder / "z.db") +
                               "\", StorageType = \"odbc\" { unit<UInt32> T { attribute<Int32> V; } }\n"
                               "attribute<Float64> ccPlus (ccRows): Expr = \"Float64(id(ccRows)) + "
                               "Float64(sum(ccDb/T/V))\";\n";
    std::vector<Float64> expected = RowsPlus(6.0);
    Load(script);
    EXPECT_EQ(Values("ccPlus"), expected);
    Close();
    ASSERT_NO_FATAL_FAILURE(MarkStoredResult(expected));
    Load(script);
    EXPECT_EQ(Values("ccPlus"), expected);
}

} // namespace kel

namespace kel {

namespace {

bool s_CommitsFail = false;

void FailingCommitStep(SafeFileWriter::CommitStep, WeakStr fileName) {
    if (s_CommitsFail)
        throwErrorF("Test", "no commit of %s", fileName);
}

} // namespace

// A session whose cache cannot be committed when its tree goes still ends: its files are no longer held as being
// written, so the next sessions in the same process, which take the same file names as it recorded none, rewrite
// them. Each round's rule differs from the first, so that the files of the rounds are new to the bookkeeping.
TEST_F(CacheAcrossSessionsTest, ASessionWhoseCacheFailsToCommitHoldsNoFileAfterItEnds) {
    const std::string tiled = "unit<UInt32> ccLarge: nrofrows = " + std::to_string(c_LargeRows) +
                              ";\nunit<UInt32> ccTiled: Expr = \"TiledUnit(convert(400000, ccLarge))\";\n";
    Load(tiled + "attribute<Float64> ccTiles (ccTiled): Expr = \"Float64(id(ccTiled)) * 5.0\";\n");
    EXPECT_EQ(TiledValues(m_Root, "ccTiles"), Times(c_LargeRows, 5.0));
    Close();
    const std::string changed =
        tiled + "attribute<Float64> ccTiles (ccTiled): Expr = \"Float64(id(ccTiled)) * 7.0\";\n";
    const auto previous = SafeFileWriter::SetCommitStepHook(&FailingCommitStep);
    for (int round = 0; round != 3; ++round) {
        SCOPED_TRACE(round);
        Load(changed);
        EXPECT_EQ(TiledValues(m_Root, "ccTiles"), Times(c_LargeRows, 7.0));
        s_CommitsFail = round != 2;
        std::string failure;
        try {
            KEL_TreeItem_SetAutoDelete(m_Root);
        } catch (const KelException& error) {
            failure = error.GetAsText().c_str();
        }
        if (round != 2)
            EXPECT_NE(failure.find("no commit of"), std::string::npos) << failure;
        else
            EXPECT_EQ(failure, "");
        s_CommitsFail = false;
        m_Root = nullptr;
        EXPECT_EQ(SessionData::Curr(), nullptr);
    }
    SafeFileWriter::SetCommitStepHook(previous);
    Load(changed);
    EXPECT_EQ(TiledValues(m_Root, "ccTiles"), Times(c_LargeRows, 7.0));
}

} // namespace kel
