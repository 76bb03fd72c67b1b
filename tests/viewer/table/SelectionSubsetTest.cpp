// The rows of a table that shows only its selected elements come from a subset unit below the table's context
// item, calculated from the selection (through the sort index when the table is sorted).
#include "TableTestSupport.h"

#include "viewer/table/TableControl.h"
#include "viewer/themes/Selection.h"

namespace kel::test {
namespace {

class SelectionSubsetTest : public TableTest {};

std::vector<UInt32> Rows(const TableControl& table) {
    std::vector<UInt32> rows;
    for (UInt32 row = 0; row < table.NrRows(); ++row)
        rows.push_back(table.GetRecordIndex(row));
    return rows;
}

TEST_F(SelectionSubsetTest, TheSelectedRowsAreASubsetUnitWithTheElementOfEachRow) {
    AbstrUnit* domain = Domain("ssDomain", 5);
    AbstrDataItem* values = Attr<Float64>("ssValues", domain, {50, 10, 40, 20, 30});
    TreeItem* context = m_Root->CreateItem(TokenID("ssContext"));
    KEL_DataView* view = TableView({500, 300}, context);
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    DrawAll(view);
    TableControl& table = TableOf(view);
    // Rows 1 to 3 in element order: elements 1, 2 and 3.
    Click(view, CellCentre(view, 1, 1));
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(Command(view, ToolButtonID::SelectMarkedRows));
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    EXPECT_EQ(Rows(table), (std::vector<UInt32>{1, 2, 3}));

    const TreeItem* tableContext = table.GetContext();
    ASSERT_TRUE(tableContext);
    const TreeItem* subset = tableContext->GetConstSubTreeItemByID(TokenID("SelSet"));
    ASSERT_TRUE(subset && subset->IsUnit());
    const TreeItem* rowMap = subset->GetConstSubTreeItemByID(TokenID("SelID"));
    ASSERT_TRUE(rowMap && rowMap->IsDataItem());
    const AbstrDataItem* selected = table.GetSelectionAttr(false);
    ASSERT_TRUE(selected);
    const std::string selectedName = selected->GetFullName().GetStr();
    EXPECT_EQ(std::string(subset->GetExpr().c_str()), "SubSet(" + selectedName + ")");
    EXPECT_EQ(std::string(rowMap->GetExpr().c_str()), "nr_OrgEntity");
    EXPECT_EQ(static_cast<const AbstrUnit*>(subset)->GetCount(), 3u);

    // Sorted, the subset is taken over the sorted positions and each row looks up its element in the index.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Ascending"));
    EXPECT_EQ(Rows(table), (std::vector<UInt32>{1, 3, 2})) << "10, 20, 40";
    const std::string rule = subset->GetExpr().c_str();
    EXPECT_EQ(rule.rfind("SubSet(lookup(", 0), 0u) << rule;
    EXPECT_NE(rule.find(", " + selectedName + "))"), std::string::npos) << rule;
    EXPECT_EQ(std::string(rowMap->GetExpr().c_str()).rfind("lookup(nr_OrgEntity, ", 0), 0u);

    // A selection made elsewhere reaches the rows.
    ASSERT_TRUE(SelectAllOrNone(table.GetSelectionAttr(true), true));
    DrawAll(view);
    EXPECT_EQ(Rows(table), (std::vector<UInt32>{1, 3, 4, 2, 0}));

    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOff));
    EXPECT_EQ(table.NrRows(), 5u);
}

} // namespace
} // namespace kel::test
