// Tables and their column commands as a user meets them in the window.
#include "MapJourneySupport.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "tree/items/TreeItem.h"
#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TablesModel = R"kel(container twModel {
  unit<UInt32> Plots: nrofrows = 5 {
    attribute<Float64> Pop: [0, 1, 1, 1, 8];
    attribute<String> Name: ['a', 'b', 'c', 'd', 'e'];
    attribute<Float64> Twice: Expr = "Pop * 2.0";
  }
}
)kel";

/// Two containers whose attributes lie on two domains, each in another order, and an attribute of a third domain.
const char* const MixedDomainsModel = R"kel(container twModel {
  unit<UInt32> Parcels: nrofrows = 3;
  unit<UInt32> Roads: nrofrows = 2;
  unit<Int32> Signed: Range = "[1, 4)";
  container Mixed {
    attribute<Float64> Length (Parcels): [1, 2, 3];
    attribute<Float64> Width (Roads): [7, 8];
    attribute<UInt32> Count (Parcels): [10, 20, 30];
  }
  container More {
    attribute<Float64> Lanes (Roads): [1, 2];
    attribute<Float64> Depth (Parcels): [4, 5, 6];
  }
  attribute<Float64> Level (Signed): [1, 2, 3];
  container Partly {
    attribute<Float64> Bad (Parcels): Expr = "nosuchoperator(1.0)";
    attribute<Float64> Good (Parcels): [9, 8, 7];
  }
}
)kel";
// clang-format on

class TablesInTheWindowJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* model = TablesModel) {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("twModel.kel", model))) << Failures();
    }
    /// The names of the attributes that the table's columns show, from left to right.
    static QStringList ColumnNames(KelControl* table) {
        QStringList names;
        for (SizeT j = 0; j < TableOf(table).NrEntries(); ++j)
            if (const AbstrDataItem* attr = Column(table, j).GetActiveAttr())
                names << QString::fromUtf8(attr->GetName());
        return names;
    }
    /// The captions of the context menu of a column header, read as it opens and closed again.
    QString MenuOf(KelControl* table, SizeT j) {
        QString captions;
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* w) {
                     captions = Captions(static_cast<QMenu*>(w));
                     static_cast<QMenu*>(w)->close();
                 });
        RightClick(table, HeaderRect(table, j).center());
        DrawAll();
        return captions;
    }
    /// Whether a column's menu offers its ramp: "none", "grey" or "enabled".
    QString RampEntryOf(KelControl* table, SizeT j) {
        QString state = "none";
        WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                 [&](QWidget* w) {
                     if (QAction* ramp = FindAction(w->actions(), "Ramp Values"))
                         state = ramp->isEnabled() ? "enabled" : "grey";
                     static_cast<QMenu*>(w)->close();
                 });
        RightClick(table, HeaderRect(table, j).center());
        DrawAll();
        return state;
    }
    /// Marks rows 0 to 4 of a column, as a click and four Shift+Down do.
    void MarkAllRows(KelControl* table, SizeT j) {
        QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, j).CellRect(0).center());
        for (int k = 0; k < 4; ++k)
            QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        DrawAll();
    }
};

// The commands of a column's menu as the user picks them: relative display shows each value as a share of the
// total, a copy of a copied column takes the next free copy name, and a ramp over the marked rows of values that
// the script writes fills the rows between the first and the last by linear interpolation, in the attribute
// itself, where the values of a rule are left alone.
TEST_F(TablesInTheWindowJourneysTest, ColumnCommandsShowShareCopyUnderFreeNamesAndRampTheMarkedRows) {
    Start();
    KelControl* table = OpenTableOf("Plots");
    ASSERT_TRUE(table && table->View()) << Failures();
    SizeT pop = ColumnOf(table, "Pop");
    ASSERT_NE(pop, SizeT(-1));
    EXPECT_EQ(MenuOf(table, ColumnOf(table, "Name")), "Sort on Name|&Copy Name|&Remove Name");

    // A rule's values are not the user's to ramp: offered, grey.
    const SizeT twice = ColumnOf(table, "Twice");
    MarkAllRows(table, twice);
    ASSERT_EQ(TableOf(table).GetCursorColumn(), &Column(table, twice));
    EXPECT_EQ(RampEntryOf(table, twice), "grey");

    ChooseInNextPopup({"&Relative Display (as % of total)"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();
    QStringList shares;
    for (UInt32 r = 0; r < 5; ++r)
        shares << QString::fromUtf8(Column(table, pop).GetCellText(r).c_str());
    EXPECT_EQ(shares.join('|'), "0 %|9.09091 %|9.09091 %|9.09091 %|72.7273 %");

    ChooseInNextPopup({"&Copy Pop"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();
    ASSERT_EQ(ColumnOf(table, "PopCopy0"), pop) << "the copy stands left of its source";
    ChooseInNextPopup({"&Copy PopCopy0"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();
    EXPECT_EQ(ColumnOf(table, "PopCopy1"), pop);
    pop = ColumnOf(table, "Pop");

    // Rows 0 to 4 of Pop marked, the values that the script writes, 0 and 8 at the ends.
    MarkAllRows(table, pop);
    ASSERT_EQ(TableOf(table).RowRange(), CaretRange(0, 4, 4));
    ASSERT_EQ(RampEntryOf(table, pop), "enabled");
    ChooseInNextPopup({"Ramp Values"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();
    const auto* attr = static_cast<const AbstrDataItem*>(Item("Plots/Pop"));
    std::vector<Float64> values;
    {
        DataReadLock lock(attr, true);
        for (SizeT i = 0; i < 5; ++i)
            values.push_back(attr->GetRefObj()->GetValueAsFloat64(i));
    }
    EXPECT_EQ(values, (std::vector<Float64>{0, 2, 4, 6, 8}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A table opened on a container shows the attributes of the container's first domain; a container dropped on it
// adds those of its attributes that lie on the table's domain, even when its own first attribute lies on another;
// an attribute of another domain is refused with the message and adds nothing. A container with an attribute that
// fails opens a table of its other attributes, and the user is told of the failure.
TEST_F(TablesInTheWindowJourneysTest, AContainerDroppedOnATableAddsItsAttributesOfTheTablesDomain) {
    Start(MixedDomainsModel);
    KelControl* table = OpenTableOf("Mixed");
    ASSERT_TRUE(table && table->View()) << Failures();
    const QStringList opened = ColumnNames(table);
    ASSERT_EQ(opened.size(), 3) << opened.join('|').toStdString();
    EXPECT_EQ(opened.mid(1).join('|'), "Length|Count");

    DropItem(table, "More");
    EXPECT_EQ(ColumnNames(table).mid(1).join('|'), "Length|Count|Depth");
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();

    DropItem(table, "Level");
    EXPECT_EQ(ColumnNames(table).mid(1).join('|'), "Length|Count|Depth");
    EXPECT_EQ(m_Messages.join('|'), "Item is incompatible with this view.");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    m_Messages.clear();
    KelControl* partly = OpenTableOf("Partly");
    ASSERT_TRUE(partly && partly->View()) << Failures();
    EXPECT_EQ(ColumnNames(partly).mid(1).join('|'), "Good");
    const QStringList told = m_Errors + m_Messages;
    ASSERT_EQ(told.size(), 1) << Failures();
    EXPECT_TRUE(told[0].contains("nosuchoperator")) << Failures();
    m_Errors.clear();
    m_Complaints.Take(); // the failure is logged as well
}

} // namespace
} // namespace kel::test
