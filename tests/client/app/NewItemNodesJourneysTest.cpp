// Items that a view's command makes appear in the item tree at once, under the nodes that the user opened, without
// the tree being closed and opened again.
#include "MapJourneySupport.h"

#include "tree/data/AbstrDataItem.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const NewItemsModel = R"kel(container niModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  attribute<Float32> Rain (Field): [0, 0.5, 1, 2, 3, null, 4, 5, 6, 7], cdf = "RainClass/Breaks";
  unit<UInt8> RainClass: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
    attribute<String> Label: DialogType = "Labels", ['dry', 'wet', 'soaked'];
  }
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> Pop: [1, 2, 3];
  }
}
)kel";
// clang-format on

class NewItemNodesJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("niModel.kel", NewItemsModel))) << Failures();
    }
    /// Opens the item's node in the tree as the user clicks its expansion button.
    void ExpandNode(const char* path) {
        m_Window->RevealItem(Item(path));
        const QModelIndex index = m_Window->TreeModel()->IndexOf(Item(path));
        ASSERT_TRUE(index.isValid()) << path;
        m_Window->TreeView()->expand(index);
        DrawAll();
        ASSERT_TRUE(m_Window->TreeView()->isExpanded(index)) << path;
    }
    /// The names of the rows that the tree shows under the item's node (the root's for ""), in their order.
    QStringList ShownChildren(const char* path) {
        const ItemTreeModel& model = *m_Window->TreeModel();
        const QModelIndex parent = model.IndexOf(*path ? Item(path) : m_Window->Root());
        QStringList names;
        for (int r = 0; r != model.rowCount(parent); ++r)
            names << model.index(r, 0, parent).data().toString();
        return names;
    }
};

// A column's copy in a table is a new attribute of the table's unit: the opened node of the unit shows it at once,
// beside its source, and the tree knows its node without anyone asking for it.
TEST_F(NewItemNodesJourneysTest, ACopiedColumnGetsItsNodeUnderTheOpenedUnit) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    ExpandNode("Plots");
    ASSERT_EQ(ShownChildren("Plots").join('|'), "Pop");
    const SizeT pop = ColumnOf(table, "Pop");
    ASSERT_NE(pop, SizeT(-1));
    ChooseInNextPopup({"&Copy Pop"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();
    ASSERT_TRUE(Item("Plots/PopCopy0")) << Failures();
    EXPECT_EQ(ShownChildren("Plots").join('|'), "Pop|PopCopy0");
    EXPECT_TRUE(m_Window->TreeModel()->IndexOf(Item("Plots/PopCopy0")).isValid());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The palette editor's copy of its class unit stands beside the unit under the configuration's opened root, and a
// copy of a unit whose parent was never opened adds no node there.
TEST_F(NewItemNodesJourneysTest, ACopiedClassUnitGetsItsNodeUnderTheOpenedRoot) {
    Start();
    MapAndPaletteEditor opened = OpenMapAndPaletteEditor("Rain");
    ASSERT_TRUE(opened.editor) << Failures();
    const QStringList before = ShownChildren("");
    ASSERT_TRUE(before.contains("RainClass")) << before.join('|').toStdString();
    ASSERT_FALSE(m_Window->TreeModel()->IndexOf(Item("RainClass/Breaks")).isValid()) << "RainClass is not opened";
    ChooseInNextPopup({"Copy Table RainClass"});
    RightClick(opened.frame, opened.editor->GetControl().GetPalette()->GetColumn(0)->CellRect(0).center());
    DrawAll();
    ASSERT_TRUE(Item("RainClassCopy0")) << Failures();
    const QStringList after = ShownChildren("");
    EXPECT_EQ(after.count("RainClassCopy0"), 1) << after.join('|').toStdString();
    EXPECT_EQ(after.size(), before.size() + 1) << after.join('|').toStdString();
    EXPECT_FALSE(m_Window->TreeModel()->IndexOf(Item("RainClassCopy0/Breaks")).isValid())
        << "the copy's node is not opened";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// clang-format off
const char* const ResultsModel = R"kel(container rsModel {
  unit<UInt32> Pt: nrofrows = 3;
  attribute<UInt32> Ord (Pt): [0, 1, 1];
  unit<UInt32> Chosen: Expr = "subset(Ord == 1)";
  unit<UInt32> Distinct: Expr = "unique(Ord)";
  unit<UInt32> Line: nrofrows = 1;
  attribute<DPoint> XY (Pt): [{0, 0}, {0, 10}, {0, 20}];
  attribute<Line> OnLine (Pt): [0, 0, 0];
  attribute<UInt32> Seq (Pt): [0, 1, 2];
  attribute<DPoint> Road (arc, Line): Expr = "points2sequence(XY, OnLine, Seq)";
  unit<UInt32> Stops: nrofrows = 1;
  attribute<DPoint> At (Stops): [{1, 5}];
  container Info: Expr = "connect_info(Road, At)";
}
)kel";
// clang-format on

// The sub-items that a rule's result makes are hidden items below the rule's item: the administrator, who sees
// hidden items, finds them under its opened node in the operator's order.
TEST_F(NewItemNodesJourneysTest, TheAdministratorSeesTheSubItemsOfARuleResultUnderItsNode) {
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("rsModel.kel", ResultsModel))) << Failures();
    ExpandNode("Chosen");
    EXPECT_EQ(ShownChildren("Chosen").join('|'), "nr_OrgEntity");
    ExpandNode("Distinct");
    EXPECT_EQ(ShownChildren("Distinct").join('|'), "Values");
    ExpandNode("Info");
    EXPECT_EQ(ShownChildren("Info").join('|'), "dist|ArcID|CutPoint|InArc|InSegm|SegmID");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
