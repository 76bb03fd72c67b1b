// Keys typed into a column header that is being edited rename the column's attribute, also after the user clicked
// a cell first: no key of the edit reaches the cells.
#include "JourneySupport.h"

#include "viewer/table/DataItemColumn.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const RoadsModel = R"kel(container hkModel {
  unit<UInt32> Roads: nrofrows = 3 {
    attribute<UInt32> Lanes: [2, 4, 6];
    attribute<UInt32> Width: [7, 8, 9];
  }
  container Kerbs {
    parameter<UInt32> KERBSIDE: Expr = "1";
  }
}
)kel";
// clang-format on

class HeaderEditKeysJourneysTest : public CleanJourneyTest {
protected:
    /// The roads' model opened and the table of its roads, as the user opens it.
    KelControl* OpenRoadsTable() {
        Start(DataSettings());
        EXPECT_TRUE(Open(Write("hkModel.kel", RoadsModel))) << Failures();
        DrawAll();
        return OpenTableOf("Roads");
    }
    static std::string CellText(KelControl* table, SizeT column, UInt32 row) {
        const SharedStr text = TableOf(table).GetColumn(column)->GetCellText(row);
        return text.IsDefined() ? text.c_str() : "(undefined)";
    }
};

// A cell clicked, then the header of its column (or of the next one) double-clicked: End, the typed characters,
// Backspace and Return all belong to the header's edit, which renames the attribute; the cells keep their values
// and the table's cursor stays on the clicked cell.
TEST_F(HeaderEditKeysJourneysTest, AHeaderEditedAfterACellClickTakesTheKeysUntilItsEditEnds) {
    KelControl* table = OpenRoadsTable();
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_EQ(TableOf(table).NrEntries(), 3u) << "the id and the two attributes";
    const struct {
        SizeT header;
        UInt32 clickedRow;
        const char* oldName;
        const char* newName;
    } cases[] = {{1, 0, "Lanes", "Lanes2"}, {2, 2, "Width", "Width2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        QTest::mouseClick(table, Qt::LeftButton, {}, TableOf(table).GetColumn(1)->CellRect(c.clickedRow).center());
        DrawAll();
        ASSERT_EQ(TableOf(table).RowRange().caret, c.clickedRow);
        QTest::mouseDClick(table, Qt::LeftButton, {}, HeaderRect(table, c.header).center());
        DrawAll();
        ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
        EXPECT_EQ(EditedText(table), c.oldName);

        QTest::keyClick(table, Qt::Key_End);
        QTest::keyClicks(table, "2x");
        QTest::keyClick(table, Qt::Key_Backspace);
        EXPECT_EQ(EditedText(table), c.newName);
        QTest::keyClick(table, Qt::Key_Return);
        DrawAll();

        EXPECT_FALSE(table->View()->GetTextEditState().IsEditing());
        EXPECT_TRUE(Item((std::string("Roads/") + c.newName).c_str())) << "the attribute is renamed";
        EXPECT_FALSE(Item((std::string("Roads/") + c.oldName).c_str()));
        EXPECT_EQ(std::string(HeadersOf(table).GetHeader(c.header)->GetText()), c.newName);
        EXPECT_EQ(TableOf(table).RowRange().caret, c.clickedRow) << "End did not move the table's cursor";
        const char* lanes[] = {"2", "4", "6"};
        const char* widths[] = {"7", "8", "9"};
        for (UInt32 row = 0; row != 3; ++row) {
            EXPECT_EQ(CellText(table, 1, row), lanes[row]) << row;
            EXPECT_EQ(CellText(table, 2, row), widths[row]) << row;
        }
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The other way round: with a header just renamed, a double click on a cell edits that cell, and its keys write
// the cell's value and leave the attribute's name alone.
TEST_F(HeaderEditKeysJourneysTest, ACellEditedAfterAHeaderEditTakesTheKeys) {
    KelControl* table = OpenRoadsTable();
    ASSERT_TRUE(table && table->View()) << Failures();
    QTest::mouseDClick(table, Qt::LeftButton, {}, HeaderRect(table, 1).center());
    QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(table, "Ways");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    ASSERT_TRUE(Item("Roads/Ways")) << Failures();

    QTest::mouseDClick(table, Qt::LeftButton, {}, TableOf(table).GetColumn(2)->CellRect(1).center());
    DrawAll();
    ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
    EXPECT_EQ(EditedText(table), "8");
    QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(table, "5");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    EXPECT_EQ(CellText(table, 2, 1), "5");
    EXPECT_EQ(CellText(table, 1, 1), "4");
    EXPECT_TRUE(Item("Roads/Ways"));
    EXPECT_TRUE(Item("Roads/Width"));
    EXPECT_EQ(std::string(HeadersOf(table).GetHeader(1)->GetText()), "Ways");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A header renamed to a word that the process met first in another spelling, or to its own name in other letters,
// names the attribute as typed: the header, the tree's node and the item show the typed spelling, and so does the full
// name of a new word.
TEST_F(HeaderEditKeysJourneysTest, ARenamedHeaderKeepsTheTypedSpelling) {
    KelControl* table = OpenRoadsTable();
    ASSERT_TRUE(table && table->View()) << Failures();
    ASSERT_TRUE(Item("Kerbs/KERBSIDE")) << "the word's first spelling";
    // The roads' attributes in view in the tree.
    m_Window->RevealItem(Item("Roads/Width"));
    RunIdle();
    const struct {
        SizeT header;
        const char* typed;
    } cases[] = {{1, "Kerbside"}, {2, "WIDTH"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QTest::mouseDClick(table, Qt::LeftButton, {}, HeaderRect(table, c.header).center());
        DrawAll();
        ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
        QTest::keyClick(table, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(table, c.typed);
        QTest::keyClick(table, Qt::Key_Return);
        DrawAll();
        const KEL_TreeItem* renamed = Item((std::string("Roads/") + c.typed).c_str());
        ASSERT_TRUE(renamed) << Failures();
        EXPECT_EQ(KelSession::Name(renamed), QString::fromLatin1(c.typed));
        EXPECT_EQ(std::string(HeadersOf(table).GetHeader(c.header)->GetText()), c.typed);
        RunIdle();
        EXPECT_EQ(m_Window->TreeModel()->IndexOf(renamed).data().toString(), QString::fromLatin1(c.typed))
            << "the tree";
    }
    EXPECT_EQ(KelSession::FullName(Item("Roads/Kerbside")), QStringLiteral("/Roads/Kerbside"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
