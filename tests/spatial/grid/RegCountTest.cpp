// reg_count: cells per region and per class of the partition that each region names.
#include "spatial/grid/GridTestSupport.h"
#include "support/ErrorText.h"

using namespace kel;
using kel::test::ErrorOf;

namespace {

// Calls reg_count on attributes built in memory and reads each count attribute back from the
// result by the name of its region. The partitions are looked up by name in the container
// argument, here the root, so they must exist there before the call. Values of regions and classes
// do not start at 0, which shows that counts are placed by position in the unit.
class RegCountTest : public kel::test::GridTest {
protected:
    // The upper bound is excluded: 1 to 3 gives the two regions 1 and 2.
    template <typename T>
    const AbstrUnit* Ranged(const char* name, T lower, T upper) {
        auto* unit = static_cast<Unit<T>*>(Unit<T>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID(name)));
        unit->SetRange(Range<T>(lower, upper));
        return unit;
    }
    // Gives null when the item found is not a data item, so a missing result shows up in the
    // assertion on it.
    static const AbstrDataItem* Counts(const TreeItem* root, const char* name) {
        return dynamic_cast<const AbstrDataItem*>(root->GetSubTreeItemByID(TokenID(name)));
    }
};

} // namespace

TEST_F(RegCountTest, CountsFollowThePositionsOfRegionsAndClassesInTheirUnits) {
    // Regions and classes both start above 0: region 1 is the first, class 2 the first.
    const AbstrUnit* cells = Domain("rcCells", 6, 4);
    const AbstrUnit* regionUnit = Ranged<UInt8>("rcRegions", 1, 3);
    const AbstrUnit* landUnit = Ranged<UInt8>("rcLandClasses", 2, 5);
    // The last cell holds 7, outside the range of the regions, and adds to no count.
    const AbstrDataItem* regions = Attr<UInt8>("rcRegionOf", cells, {1, 1, 2, 2, 1, 7}, regionUnit);
    // The returned item is not kept, because reg_count finds it through the name in
    // rcPartitionNames.
    Attr<UInt8>("rcLand", cells, {2, 3, 3, 4, 255, 2}, landUnit);
    const AbstrDataItem* names = Attr<SharedStr>("rcNames", regionUnit, {SharedStr("rcA"), SharedStr("rcB")});
    const AbstrDataItem* partitions =
        Attr<SharedStr>("rcPartitionNames", regionUnit, {SharedStr("rcLand"), SharedStr("")});
    const TreeItem* root = Call("reg_count", {regions, names, m_Root.get(), partitions});
    ASSERT_TRUE(root);
    const AbstrDataItem* a = Counts(root, "rcA");
    const AbstrDataItem* b = Counts(root, "rcB");
    ASSERT_TRUE(a && b);
    // The counts have one value per class, so their domain is the values unit of the partition.
    EXPECT_EQ(a->GetAbstrDomainUnit(), landUnit);
    EXPECT_EQ(a->GetAbstrValuesUnit(), DefaultUnit<UInt32>());
    // Region 1 holds cells 0, 1 and 4: classes 2 and 3 once each; the undefined class counts nowhere.
    EXPECT_EQ(Values<UInt32>(a), (std::vector<UInt32>{1, 1, 0}));
    // Region 2 names no partition: its number of cells.
    EXPECT_EQ(Values<UInt32>(b), (std::vector<UInt32>{2}));

    const AbstrDataItem* missing =
        Attr<SharedStr>("rcMissingNames", regionUnit, {SharedStr("rcNowhere"), SharedStr("")});
    EXPECT_NE(ErrorOf([&] {
                  Call("reg_count", {regions, names, m_Root.get(), missing});
              }).find("Partition rcNowhere not found in partition container"),
              std::string::npos);
}

TEST_F(RegCountTest, GridRegionsAreNumberedRowByRow) {
    const AbstrUnit* cells = Domain("rcGridCells", 3);
    const AbstrUnit* regionUnit = Ranged<SPoint>("rcGridRegions", SPoint(10, 20), SPoint(12, 23));
    // Point (11, 22) is row 1 and column 2 of the range, so its position is 1 * 3 + 2 = 5: the
    // region named rcG5.
    const AbstrDataItem* regions =
        Attr<SPoint>("rcGridRegionOf", cells, {SPoint(11, 22), SPoint(11, 22), SPoint(-9999, -9999)}, regionUnit);
    constexpr std::size_t nrRegions = 6; // the 2 x 3 points of the region unit
    std::vector<SharedStr> text;
    text.reserve(nrRegions);
    for (std::size_t i = 0; i < nrRegions; ++i)
        text.push_back(SharedStr(("rcG" + std::to_string(i)).c_str()));
    const AbstrDataItem* names = Attr<SharedStr>("rcGridNames", regionUnit, text);
    const AbstrDataItem* none =
        Attr<SharedStr>("rcGridNone", regionUnit, std::vector<SharedStr>(nrRegions, SharedStr("")));
    const TreeItem* root = Call("reg_count", {regions, names, m_Root.get(), none});
    EXPECT_EQ(Values<UInt32>(Counts(root, "rcG5")), (std::vector<UInt32>{2}));
    // A region without cells still gets its attribute, and the undefined point is not counted
    // under the first region.
    EXPECT_EQ(Values<UInt32>(Counts(root, "rcG0")), (std::vector<UInt32>{0}));
}
