/*
 * Checks the pick list from the order of its texts up to the dialog around it. Rows are objects,
 * here mostly lists of strings, and a column has a function that turns an object into the text of
 * its cell. The tests sort, filter and select through header clicks, a menu and direct calls, then
 * read the rows back from the view's model, so they see the order and the filter as the user does.
 * The last test loads a small configuration and compares the ready-made item columns with the
 * texts expected for it.
 */
#include "client/dialogs/PickList.h"
#include "client/dialogs/EditPropertyDialog.h"

#include "client/pages/GuiTestApp.h"
#include "support/TempFolder.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kel::test {
namespace {

TEST(PickList, ComparesNumbersAsNumbersAndAfterTexts) {
    // Texts come first and numbers follow by value: "1e3" is read as 1000 and so goes after "10",
    // and "9" before it. As plain texts "10" would come before "9".
    QStringList texts = {"10", "<undefined>", "9", "<not calcualed>", "abc", "Abc", "1e3", "9"};
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return CompareTexts(a, b) < 0; });
    EXPECT_EQ(texts, (QStringList{"<not calcualed>", "<undefined>", "Abc", "abc", "9", "9", "10", "1e3"}));
    EXPECT_EQ(CompareTexts("2.5", "2.50"), 0);
    EXPECT_EQ(CompareTexts("x", "x"), 0);
}

/// A column of plain texts: the object is the text itself.
PickColumn TextColumn(const char* title, int field) {
    // The field number is captured by value because the function outlives this call. A field
    // beyond the end of the list gives an empty text.
    return {QString::fromLatin1(title), 80,
            [field](const QVariant& object) { return object.toStringList().value(field); }};
}

QVariant Row(const char* name, const char* count) {
    return QStringList{QString::fromLatin1(name), QString::fromLatin1(count)};
}

class PickListTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        m_List = std::make_unique<TreeItemPickList>();
        m_List->AddColumn(TextColumn("Name", 0));
        m_List->AddColumn(TextColumn("Nr. elements", 1));
        m_List->SetMultiSelect(true);
        // The second argument names the object to select at the start. It is a separate but equal
        // value, so the row is found by comparing contents.
        m_List->AddItems({Row("Tab", "10"), Row("a-b", "9"), Row("ABC", "<undefined>"), Row("zeta", "100")},
                         Row("a-b", "9"));
        m_List->resize(400, 300);
        m_List->show();
    }
    QStringList Column(int column) const {
        QStringList texts;
        QAbstractItemModel* model = m_List->View()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    // Aims 10 pixels into the section, clear of its edge, where a press would start resizing the
    // column.
    void ClickHeader(int column) {
        QHeaderView* header = m_List->View()->header();
        Click(header->viewport(), QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    QStringList SelectedNames() const {
        QStringList names;
        for (int i = 0; i < m_List->SelCount(); ++i)
            names << m_List->Selected(i).toStringList()[0];
        return names;
    }

    std::unique_ptr<TreeItemPickList> m_List;
};

TEST_F(PickListTest, SortsByHeaderClicksAndFiltersKeepingTheOrder) {
    EXPECT_EQ(Column(0), (QStringList{"Tab", "a-b", "ABC", "zeta"})) << "unsorted at first";
    EXPECT_EQ(SelectedNames(), QStringList{"a-b"});
    ClickHeader(1);
    EXPECT_EQ(Column(1), (QStringList{"<undefined>", "9", "10", "100"}));
    ClickHeader(1);
    EXPECT_EQ(Column(1), (QStringList{"100", "10", "9", "<undefined>"})) << "a second click reverses";

    // The filter looks for the text anywhere in the cell and ignores case: "Tab" and "ABC" contain
    // "ab", while "a-b" does not. The rows keep the descending order by count, 10 before
    // "<undefined>".
    m_List->ApplyFilter(0, QStringLiteral("ab"));
    EXPECT_EQ(Column(0), (QStringList{"Tab", "ABC"}));
    EXPECT_EQ(m_List->StatusText(), "Filter: \"ab\" on Name");
    // A selection made under the filter is not kept: the empty filter brings back the one from before.
    m_List->View()->selectAll();
    m_List->ApplyFilter(0, QString());
    EXPECT_EQ(Column(1), (QStringList{"100", "10", "9", "<undefined>"}));
    EXPECT_EQ(SelectedNames(), QStringList{"a-b"});
    EXPECT_EQ(m_List->StatusText(), "Filter: <NO FILTER>");
    // One row is selected, so 0 is the last valid index.
    EXPECT_THROW(m_List->Selected(1), std::out_of_range);
}

TEST_F(PickListTest, ARowAddedUnderAFilterIsFilteredAndStaysWhenTheFilterGoes) {
    m_List->ApplyFilter(0, QStringLiteral("ab"));
    m_List->AddItem(Row("Cab", "7"), false);
    m_List->AddItem(Row("xyz", "8"), false);
    EXPECT_EQ(Column(0), (QStringList{"Tab", "ABC", "Cab"}));
    // "xyz" did not match and was not shown, but it was kept: without the filter both new rows
    // follow the first four in the order they were added.
    m_List->ApplyFilter(0, QString());
    EXPECT_EQ(Column(0), (QStringList{"Tab", "a-b", "ABC", "zeta", "Cab", "xyz"}));
}

TEST_F(PickListTest, SetsAFilterFromTheHeaderMenu) {
    WhenOpen(ActivePopup<QMenu>, [](QMenu* menu) {
        // Choosing the menu entry opens a second dialog that blocks the key press below, so its
        // action has to be registered before that key is sent.
        WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Set filter on: Nr. elements");
            Type(dialog->Edit(), "10");
            Key(dialog->Edit(), Qt::Key_Return);
        });
        menu->setActiveAction(menu->actions().value(0));
        Key(menu, Qt::Key_Return);
    });
    QHeaderView* header = m_List->View()->header();
    QPoint point(header->sectionViewportPosition(1) + 10, header->height() / 2);
    // The place of the event decides which column the filter is for: the point lies in section 1,
    // so the dialog's title names "Nr. elements".
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, header->viewport()->mapToGlobal(point));
    QApplication::sendEvent(header->viewport(), &event);
    // "10" is also part of "100", so "zeta" stays beside "Tab"; a filter compares text, not
    // numbers.
    EXPECT_EQ(Column(0), (QStringList{"Tab", "zeta"}));
}

TEST_F(PickListTest, AsksTheCheckUntilTheFirstRefusal) {
    m_List->View()->selectAll();
    EXPECT_TRUE(m_List->ConfirmSelection()) << "without a check every selection is accepted";
    QStringList asked;
    m_List->SetCheckItem([&](const QVariant& object) {
        asked << object.toStringList()[0];
        // Refuses the second object it is asked about, so the remaining two of the four selected
        // rows must not be asked.
        return asked.size() != 2;
    });
    EXPECT_FALSE(m_List->ConfirmSelection());
    EXPECT_EQ(asked, (QStringList{"Tab", "a-b"}));
    // The selected rows count from 0; beyond them is a range error.
    EXPECT_EQ(m_List->Selected(m_List->SelCount() - 1).toStringList()[0], "zeta");
    // Tries the nearest index on either side of the valid range. The exception is caught by hand
    // because its text is checked too, not just its type.
    for (int outside : {-1, m_List->SelCount()})
        try {
            m_List->Selected(outside);
            ADD_FAILURE() << outside;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "Index out of range.");
        }
}

TEST(PickListDialog, ChoosesAfterASelectionAndAddsNewItems) {
    GuiTestApp();
    PickListDialog dialog;
    dialog.AddColumn(TextColumn("Name", 0));
    dialog.AddItems({Row("one", "1"), Row("two", "2")});
    int made = 0;
    // The first call makes a row; a further one would return an empty QVariant.
    dialog.SetNewItemHandler([&] { return ++made == 1 ? Row("new", "3") : QVariant(); });
    // Queued before Execute, it runs in the event loop of the dialog. Capturing by reference works
    // because Execute returns before these locals go.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        EXPECT_TRUE(dialog.NewButton()->isVisible());
        Click(dialog.NewButton());
        EXPECT_TRUE(dialog.OkButton()->isEnabled()) << "the new item is selected";
        Click(dialog.OkButton());
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.SelectedItem().toStringList()[0], "new");
    EXPECT_GE(dialog.width(), 858);
}

/// The item columns on a small model.
TEST(PickListColumns, DescribeItems) {
    QStringList errors;
    TestSession(errors);
    TempFolder folder;
    // Holds one item for each kind of cell: a unit with a count, ranges in and out of order, a
    // range of points, a container, and units whose expressions cannot be worked out because of a
    // missing file or an unknown name.
    folder.Write("plModel.kel", "container plModel {\n"
                                "  unit<UInt32> plRegion: nrofrows = 12;\n"
                                "  unit<Float64> plMeter: Range = \"[0, 250)\";\n"
                                "  unit<Int32> plReversed: Range = \"[7, 3)\";\n"
                                "  unit<DPoint> plWorld: Range = \"[{1, 2}, {3, 4})\";\n"
                                "  attribute<Float64> plValue (plRegion): Expr = \"Float64(id(plRegion))\";\n"
                                "  container plBox;\n"
                                "  unit<UInt32> plSource: StorageName = \"missing.dbf\" { attribute<Int32> V; }\n"
                                "  unit<UInt32> plBroken: Expr = \"unique(plSource/V)\";\n"
                                "  unit<UInt32> plUnknown: Expr = \"subset(nosuch)\";\n"
                                "}\n");
    const KEL_TreeItem* root = KelSession::LoadConfiguration(QString::fromStdString(folder / "plModel.kel"));
    ASSERT_NE(root, nullptr) << errors.join('\n').toStdString();
    auto item = [&](const char* path) { return ItemObject(KEL_TreeItem_GetItem(root, path, nullptr)); };
    // The count of plValue is that of its domain unit plRegion, 12 rows.
    KEL_TreeItem_Update(KEL_TreeItem_GetItem(root, "plRegion", nullptr));
    // Units that fail, once updated and not yet asked: no count or range to show, and the list goes on.
    KEL_TreeItem_Update(KEL_TreeItem_GetItem(root, "plBroken", nullptr));
    struct Case {
        PickColumn column;
        const char* path;
        const char* text;
    };
    // An item without the asked property gives a text in angle brackets instead of failing. "[7,
    // 3)" starts above its end and so has no range. plBroken was updated above and shows
    // "<undefined>" as its count, while plUnknown was not and shows another text.
    const Case cases[] = {
        {FullNameColumn(), "plValue", "/plValue"},
        {NameColumn(), "plValue", "plValue"},
        {DomainUnitColumn(), "plValue", "plRegion"},
        {DomainUnitColumn(), "plBox", "<not a dataitem>"},
        {ValuesUnitColumn(), "plBox", "<not a dataitem>"},
        {NrElementsColumn(), "plValue", "12"},
        {NrElementsColumn(), "plBox", "<not a dataitem>"},
        {RangeColumn(), "plBox", "<not a unit>"},
        {RangeColumn(), "plMeter", "0 - 250"},
        {RangeColumn(), "plReversed", "<undefined>"},
        // Points are given row first; the range shows them column first.
        {RangeColumn(), "plWorld", "(2 ,1) - (4 ,3)"},
        {ValueTypeColumn(), "plValue", "Float64"},
        {ValueTypeColumn(), "plBox", "<not a unit>"},
        {MetricColumn(), "plValue", "<not a unit>"},
        {NrElementsColumn(), "plBroken", "<undefined>"},
        {RangeColumn(), "plBroken", "<undefined>"},
        {RangeColumn(), "plUnknown", "<undefined>"},
        {NrElementsColumn(), "plUnknown", "<not calcualed>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.title.toStdString() + " " + c.path);
        EXPECT_EQ(c.column.cell(item(c.path)).toStdString(), c.text);
    }
    EXPECT_EQ(FullNameColumn().width, 400);
    EXPECT_EQ(NrElementsColumn().title, "Nr. elements");
    KelSession::FreeConfiguration(root);
    // Checked after the configuration is freed, so an error reported by a failing unit, a cell or
    // the freeing itself would show up here.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The list of errors is local to this test, so the session's sink is cleared while the list
    // still exists.
    ClientSession().SetErrorSink({});
}

} // namespace
} // namespace kel::test
