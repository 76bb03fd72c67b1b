// discrete_alloc and ipf_alloc reached from the rules of a loaded configuration.
#include "core/actors/InterestPtr.h"
#include "core/errors/KelException.h"
#include "spatial/api/SpatialLoad.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/DataLocks.h"
#include "tree/data/arrays/DataArray.h"
#include "tree/items/TreeItem.h"
#include "tree/units/AbstrUnit.h"

#include "operators/LoadedConfigTest.h"
#include "support/AllocationScripts.h"
#include "support/ScriptModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

namespace kel {

namespace {

using test::c_TwoTypesInOneRegion;

class DiscreteAllocTest : public test::LoadedConfigTest {
protected:
    void SetUp() override {
        KEL_Spa_Load();
        LoadedConfigTest::SetUp();
    }

    const AbstrDataItem* Calculated(const char* path, std::string& failure) {
        const TreeItem* item = m_Root->FindItem(TokenID(path));
        if (!item || !item->IsDataItem()) {
            failure = "<no data item>";
            return nullptr;
        }
        const auto* data = static_cast<const AbstrDataItem*>(item);
        m_Interests.emplace_back(data);
        try {
            if (!data->PrepareDataUsage(DRL_CertainUpdate) || data->WasFailed()) {
                failure = "failed: " + std::string(data->GetFailReason().c_str());
                return nullptr;
            }
        } catch (const KelException& error) {
            failure = "failed: " + std::string(error.GetAsText().c_str());
            return nullptr;
        }
        return data;
    }

    std::string Text(const char* path) {
        std::string failure;
        const AbstrDataItem* data = Calculated(path, failure);
        if (!data)
            return failure;
        PreparedDataReadLock lock(data, true);
        return std::string(data->GetRefObj()->GetValueAsSharedStr(0).c_str());
    }

    std::vector<UInt32> Numbers(const char* path) {
        std::string failure;
        const AbstrDataItem* data = Calculated(path, failure);
        EXPECT_NE(data, nullptr) << failure;
        if (!data)
            return {};
        PreparedDataReadLock lock(data, true);
        const SizeT n = data->GetAbstrDomainUnit()->GetCount();
        std::vector<UInt32> values(n);
        for (SizeT i = 0; i != n; ++i)
            values[i] = data->GetRefObj()->GetValueAsUInt32(i);
        return values;
    }

    std::vector<InterestPtr<const TreeItem>> m_Interests;
    void TearDown() override {
        m_Interests.clear();
        LoadedConfigTest::TearDown();
    }
};

} // namespace

TEST_F(DiscreteAllocTest, RulesReadTheResultItemsThroughTheContainer) {
    const std::string script =
        std::string("container daRoot {\n"
                    "  unit<UInt32> Land: nrofrows = 4;\n") +
        c_TwoTypesInOneRegion +
        "  attribute<Atoms> AtomOfCell (Land): [0, 0, 0, 0];\n"
        "  container Suit { attribute<Int32> A (Land): [10, 1, 5, 7]; attribute<Int32> B (Land): [1, 10, 6, 6]; }\n"
        "  container Minima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): [2]; }\n"
        "  container Maxima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): [2]; }\n"
        "  container Unused;\n"
        "  parameter<Int32> Threshold: [null];\n"
        "  container Alloc: Expr = \"discrete_alloc(TypeName, Land, Suit, TypePartitioning, PartitioningName, "
        "Atoms, AtomOfCell, Minima, Maxima, Threshold, Unused)\";\n"
        "  attribute<Types> LandUse (Land): Expr = \"Alloc/landuse\";\n"
        "  parameter<String> Report: Expr = \"Alloc/status\";\n"
        "}\n";
    Load(script.c_str());
    EXPECT_EQ(Text("Report"), "DiscreAlloc completed with a total magnified suitability of 33 over 4 land units = "
                              "8.250000 per land unit, which is optimal");
    EXPECT_EQ(Numbers("LandUse"), (std::vector<UInt32>{0, 1, 1, 0}));
}

TEST_F(DiscreteAllocTest, ASessionWhoseCacheAnotherProcessHoldsStillReadsTheResultItems) {
    // A configuration file whose cache folder is locked as another process would hold it: the session works in a
    // cache of its own, so the values of the allocation's sub-items are found again when they are read, and that
    // cache goes when the session ends.
    test::TempFolder folder;
    folder.Write("daMain/config.ini", "[directories]\nCalcCacheDir=" + (folder / "cache") + "\n");
    folder.Write("cache/CacheInfo.lock", "");
    const int lockFile = ::open((folder / "cache/CacheInfo.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lockFile, 0);
    ASSERT_EQ(::flock(lockFile, LOCK_EX | LOCK_NB), 0);
    folder.Write(
        "daMain.kel",
        std::string("container daRoot {\n"
                    "  unit<UInt32> Land: nrofrows = 400;\n") +
            c_TwoTypesInOneRegion +
            "  attribute<Atoms> AtomOfCell (Land): Expr = \"UInt16(id(Land) * 0)\";\n"
            "  container Suit {\n"
            "    attribute<Int32> A (Land): Expr = \"Int32(id(Land))\";\n"
            "    attribute<Int32> B (Land): Expr = \"Int32(400) - Int32(id(Land))\";\n"
            "  }\n"
            "  container Minima { attribute<UInt32> A (Regions0): [100]; attribute<UInt32> B (Regions0): [100]; }\n"
            "  container Maxima { attribute<UInt32> A (Regions0): [300]; attribute<UInt32> B (Regions0): [300]; }\n"
            "  container Unused;\n"
            "  parameter<Int32> Threshold: [null];\n"
            "  container Alloc: Expr = \"discrete_alloc(TypeName, Land, Suit, TypePartitioning, PartitioningName, "
            "Atoms, AtomOfCell, Minima, Maxima, Threshold, Unused)\";\n"
            "  attribute<Types> LandUse (Land): Expr = \"Alloc/landuse\";\n"
            "  attribute<UInt32> CountA (Regions0): Expr = \"sum(iif(UInt32(LandUse) == 0, 1, 0), "
            "Atoms/P0[AtomOfCell])\";\n"
            "}\n");
    m_Root = KEL_CreateTreeFromConfiguration((folder / "daMain.kel").c_str());
    ASSERT_NE(m_Root, nullptr);
    const std::string privateFolder = folder / ("cache." + std::to_string(::getpid()));
    EXPECT_TRUE(std::filesystem::is_directory(privateFolder));
    EXPECT_EQ(Numbers("CountA"), (std::vector<UInt32>{199})); // A suits the cells above 200 better
    m_Interests.clear();
    m_Root->EnableAutoDelete();
    m_Root = nullptr;
    SessionData::Release();
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
    EXPECT_FALSE(std::filesystem::exists(folder / "cache/CacheInfo.keldata")); // the held cache was left alone
    ::close(lockFile);
}

/// The script of an allocation whose land unit 1 lies in the atomic region 3 of one.
std::string AllocationOutOfRange() {
    return std::string("unit<UInt32> Land: nrofrows = 4;\n") + c_TwoTypesInOneRegion +
           "attribute<Atoms> AtomOfCell (Land): [0, 3, 0, 0];\n"
           "container Suit { attribute<Int32> A (Land): [10, 1, 5, 7]; attribute<Int32> B (Land): [1, 10, 6, 6]; }\n"
           "container Minima { attribute<UInt32> A (Regions0): [1]; attribute<UInt32> B (Regions0): [1]; }\n"
           "container Maxima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): [2]; }\n"
           "container Unused;\nparameter<Int32> Threshold: [null];\n"
           "container Alloc: Expr = \"discrete_alloc(TypeName, Land, Suit, TypePartitioning, PartitioningName, Atoms, "
           "AtomOfCell, Minima, Maxima, Threshold, Unused)\";\n";
}

// The update of a container of the failed result, and of the result itself, fails it with the reason of the
// allocation, with an interest in it or without one, as its items fail.
TEST(DiscreteAllocFailures, AContainerOfTheFailedResultFailsItsUpdate) {
    test::ScriptModel::LoadSpatialOperators();
    for (const char* path : {"Alloc/shadow_prices", "Alloc/total_allocated", "Alloc"}) {
        for (bool interest : {false, true}) {
            SCOPED_TRACE(std::string(path) + (interest ? " with interest" : " without interest"));
            test::TempFolder folder;
            test::ScriptModel script(folder);
            script.Load(AllocationOutOfRange());
            const KEL_TreeItem* item =
                interest ? script.Item(path) : KEL_TreeItem_GetItem(script.Root(), path, nullptr);
            ASSERT_NE(item, nullptr);
            KEL_TreeItem_Update(item);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(item));
            EXPECT_NE(
                std::string(KEL_TreeItem_GetFailReason(item)).find("Value 3 out of range of valid Atomic Regions"),
                std::string::npos)
                << KEL_TreeItem_GetFailReason(item);
            const KEL_TreeItem* first = KEL_TreeItem_GetFirstSubItem(item);
            ASSERT_NE(first, nullptr);
            KEL_TreeItem_Update(first);
            EXPECT_TRUE(KEL_TreeItem_IsFailed(first)) << KEL_TreeItem_GetName(first);
        }
    }
}

// A land unit outside every atomic region fails the allocation and each of its results, also a result asked for on
// its own and also when the claims cannot be met anyway, instead of leaving them unallocated and not failed.
// The reason names the atomic regions, also when the map is calculated and its values unit has no name of its own.
TEST(DiscreteAllocFailures, AnAtomicRegionOutOfRangeFailsEveryResult) {
    test::ScriptModel::LoadSpatialOperators();
    for (const char* atoms : {"[0, 3, 0, 0]", "[3, 3, 3, 3]", "Expr = \"UInt16(id(Land)) * UInt16(3)\""}) {
        SCOPED_TRACE(atoms);
        test::TempFolder folder;
        test::ScriptModel script(folder);
        script.Load(std::string("unit<UInt32> Land: nrofrows = 4;\n") + c_TwoTypesInOneRegion +
                    "attribute<Atoms> AtomOfCell (Land): " + atoms +
                    ";\n"
                    "container Suit { attribute<Int32> A (Land): [10, 1, 5, 7]; attribute<Int32> B (Land): [1, 10, "
                    "6, 6]; }\n"
                    "container Minima { attribute<UInt32> A (Regions0): [1]; attribute<UInt32> B (Regions0): [1]; }\n"
                    "container Maxima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): [2]; }\n"
                    "container Unused;\nparameter<Int32> Threshold: [null];\n"
                    "container Alloc: Expr = \"discrete_alloc(TypeName, Land, Suit, TypePartitioning, "
                    "PartitioningName, Atoms, AtomOfCell, Minima, Maxima, Threshold, Unused)\";\n"
                    "attribute<Types> LandUse (Land): Expr = \"Alloc/landuse\";\n");
        EXPECT_NE(script.Update("Alloc/LandUse").find("Value 3 out of range of valid Atomic Regions"),
                  std::string::npos);
        EXPECT_NE(script.Update("LandUse").find("Value 3 out of range of valid Atomic Regions"), std::string::npos);
        const std::string reason = script.Failure("Alloc/LandUse");
        EXPECT_NE(reason.find("Value 3 out of range of valid Atomic Regions"), std::string::npos) << reason;
        EXPECT_NE(reason.find("/Atoms: Unit<UInt16>\nValue 3"), std::string::npos) << reason;
    }
}

// Arguments that the allocations refuse, given by a data block or a rule: such an argument has no name of its own,
// so the reason says which one it is by its place in the call, as the operator's context lists them; an argument
// whose values were given to the item itself keeps the item's name.
TEST(DiscreteAllocFailures, ARefusedArgumentIsNamedByItsPlaceInTheCall) {
    test::ScriptModel::LoadSpatialOperators();
    const std::string tail = ", Land, Suit, TypePartitioning, PartitioningName, Atoms, AtomOfCell, Minima, Maxima, "
                             "Threshold, Unused)";
    struct Case {
        const char* rule;
        const char* reason;
    };
    const Case cases[] = {
        // Type names over a unit that is no UInt8 unit, from a data block and from a rule.
        {"discrete_alloc(WideName", "arg1: DataItem with DomainUnit of type UInt8 expected, but Domain is of type "
                                    "Unit<UInt32>"},
        {"discrete_alloc(WideName + ''", "arg1: DataItem with DomainUnit of type UInt8 expected"},
        {"ipf_alloc(WideName + '', Land, Suit, TypePartitioning, PartitioningName, Atoms, Minima, Maxima, Threshold, "
         "Unused)",
         "arg1: DataItem with DomainUnit of type UInt8 expected"},
        // A partitioning that the partitionings do not hold, from a data block.
        {"discrete_alloc(TypeName, Land, Suit, BadPartitioning, PartitioningName, Atoms, AtomOfCell, Minima, Maxima, "
         "Threshold, Unused)",
         "arg4: the partitioning of type B is not one of the 1 partitionings"},
        // The same values given to a named item itself, which the call refers to by its name.
        {"discrete_alloc(TypeName, Land, Suit, GivenPartitioning, PartitioningName, Atoms, AtomOfCell, Minima, "
         "Maxima, Threshold, Unused)",
         "/GivenPartitioning: DataItem[UInt8]\nthe partitioning of type B is not one of the 1 partitionings"},
    };
    test::TempFolder folder;
    test::ScriptModel script(folder);
    std::string body = std::string("unit<UInt32> Land: nrofrows = 4;\n") + c_TwoTypesInOneRegion +
                       "attribute<Atoms> AtomOfCell (Land): [0, 0, 0, 0];\n"
                       "container Suit { attribute<Int32> A (Land): [10, 1, 5, 7]; attribute<Int32> B (Land): [1, "
                       "10, 6, 6]; }\n"
                       "container Minima { attribute<UInt32> A (Regions0): [1]; attribute<UInt32> B (Regions0): "
                       "[1]; }\n"
                       "container Maxima { attribute<UInt32> A (Regions0): [2]; attribute<UInt32> B (Regions0): "
                       "[2]; }\n"
                       "container Unused;\nparameter<Int32> Threshold: [null];\n"
                       "unit<UInt32> Wide: nrofrows = 2;\n"
                       "attribute<String> WideName (Wide): ['A', 'B'];\n"
                       "attribute<Partitionings> BadPartitioning (Types): [0, 5];\n"
                       "attribute<Partitionings> GivenPartitioning (Types);\n";
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        const std::string rule = cases[i].rule;
        body += "container Alloc" + std::to_string(i) + ": Expr = \"" + rule +
                (rule.find(')') == std::string::npos ? tail : std::string()) + "\";\n";
    }
    script.Load(body);
    script.Fill("GivenPartitioning", {0, 5});
    for (std::size_t i = 0; i != std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].rule);
        const std::string path = "Alloc" + std::to_string(i);
        const std::string reason = script.Update(path.c_str());
        EXPECT_NE(reason.find(cases[i].reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find(": DataItem[String]\n"), std::string::npos) << reason;
        // The reason stays the item's failure after a second update.
        EXPECT_NE(script.Update(path.c_str()).find(cases[i].reason), std::string::npos);
    }
}

} // namespace kel
