// Column commands of tables and parts of the main window, driven as a user does.
#include "MapJourneySupport.h"

#include "client/app/ItemHelpers.h"
#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TownsModel = R"kel(container cmModel {
  unit<UInt8> PopClasses: nrofrows = 2 {
    attribute<Float64> ClassBreaks: DialogType = "Classification", [0, 4];
  }
  unit<UInt32> Towns: nrofrows = 5 {
    attribute<Float64> Pop: Label = "Population", cdf = "/PopClasses/ClassBreaks", url = "pop.htm", [0, 1, 2, 3, 8];
  }
}
)kel";
// clang-format on

class ColumnsAndMainWindowJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cmModel.kel", TownsModel))) << Failures();
    }
};

// "Copy" on a column's menu makes a copy that still stands for the same values: it keeps the classification and
// the metadata page of its source, but not its label, so that the new column and its node show the copy's name.
TEST_F(ColumnsAndMainWindowJourneysTest, ACopiedColumnKeepsItsClassificationAndMetadataButNotItsLabel) {
    Start();
    KelControl* table = OpenTableOf("Towns");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT pop = ColumnOf(table, "Pop");
    ASSERT_NE(pop, SizeT(-1));
    ChooseInNextPopup({"&Copy Population"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();

    const KEL_TreeItem* copy = Item("Towns/PopCopy0");
    ASSERT_TRUE(copy) << Failures();
    EXPECT_EQ(ColumnOf(table, "PopCopy0"), pop) << "the copy stands left of its source";
    EXPECT_EQ(Column(table, pop).GetCaption(false), "PopCopy0");
    EXPECT_EQ(PropertyText(copy, "Label"), "");
    EXPECT_EQ(PropertyText(copy, "cdf"), "/PopClasses/ClassBreaks");
    EXPECT_EQ(PropertyText(copy, "url"), "pop.htm");
    EXPECT_EQ(ValuesOf("Towns/PopCopy0", 5).join('|'), "0|1|2|3|8");
}

} // namespace
} // namespace kel::test
