// Table views driven through the exported functions with real Qt events.
#include "TableTestSupport.h"

#include "core/errors/MessageCapture.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/themes/Selection.h"

#include <QClipboard>

#include <functional>
#include <tuple>

namespace kel::test {
namespace {

// The last status text. It is a global because the callback is a plain function, and it keeps its
// text from one test to the next until a view reports again.
std::string s_Status;
void RecordStatus(KEL_ClientHandle, int32_t kind, const char* text) {
    // Texts of other kinds are dropped, so they cannot overwrite the one that the tests compare.
    if (kind == 1)
        s_Status = text;
}
std::vector<std::string> s_Actions;
void RecordAction(const KEL_TreeItem*, const char* action, int32_t, int32_t, int32_t, int32_t, int32_t) {
    s_Actions.push_back(action);
}

// Holds one domain with two attributes. Their orders run against each other, so a sort on the one
// and a sort on the other can be told apart.
class TableViewTest : public TableTest {
protected:
    static TableViewControl& ViewControlOf(KEL_DataView* view) {
        return static_cast<TableDataView*>(view)->GetViewControl();
    }
    /// A domain of n elements with values (n - i) x 10 and names "n<i>".
    void Fill(const char* domainName, SizeT n) {
        // The domain comes first, as both attributes are made on it.
        m_Domain = Domain(domainName, n);
        std::vector<Float64> values;
        std::vector<SharedStr> names;
        for (SizeT i = 0; i < n; ++i) {
            // For n = 5 the values are 50, 40, 30, 20, 10 and the names n0 to n4: values fall
            // while names rise with the element number.
            values.push_back(Float64(n - i) * 10);
            names.push_back(SharedStr(QString("n%1").arg(i).toStdString()));
        }
        m_Values = Attr<Float64>("vwrTblValues", m_Domain, values);
        m_Names = Attr<SharedStr>("vwrTblNames", m_Domain, names);
    }
    // Gives a drawn table with the id column at 0, the values at 1 and the names at 2. Many tests
    // rely on these column numbers.
    KEL_DataView* FilledView(SizeT n = 5) {
        Fill("vwrTblDomain", n);
        KEL_DataView* view = TableView();
        // Registered before the items are added, so the status text that follows from adding them
        // is recorded.
        VWR_DataView_SetStatusTextFunc(view, 0, &RecordStatus);
        EXPECT_TRUE(VWR_DataView_AddItem(view, m_Values));
        EXPECT_TRUE(VWR_DataView_AddItem(view, m_Names));
        DrawAll(view);
        return view;
    }
    AbstrUnit* m_Domain = nullptr;
    AbstrDataItem* m_Values = nullptr;
    AbstrDataItem* m_Names = nullptr;
};

TEST_F(TableViewTest, DroppedItemsGiveAnIdColumnAndAColumnEach) {
    KEL_DataView* view = FilledView();
    TableControl& table = TableOf(view);
    // Two items were added; the third entry is the id column, which came along with them.
    ASSERT_EQ(table.NrEntries(), 3u);
    EXPECT_TRUE(ColumnOf(view, 0).IsIdColumn());
    // The id column shows the calculated "id" item of the domain, kept in the view data of the view's container.
    const AbstrDataItem* id = ColumnOf(view, 0).GetActiveAttr();
    ASSERT_TRUE(id);
    EXPECT_STREQ(id->GetFullName().GetStr(), "/ViewData/vwrTblDomain/id");
    EXPECT_EQ(std::string(id->GetExpr().c_str()), "id(/vwrTblDomain)");
    // The ids are elements of the domain itself, so the domain is also their values unit.
    EXPECT_EQ(id->GetAbstrValuesUnit(), m_Domain);
    EXPECT_EQ(ColumnOf(view, 0).GetCellText(3), SharedStr("3"));
    EXPECT_FALSE(ColumnOf(view, 0).IsEditable());
    EXPECT_EQ(ColumnOf(view, 1).GetActiveAttr(), m_Values);
    EXPECT_EQ(ColumnOf(view, 1).CellWidth(), 60) << "numbers";
    EXPECT_EQ(ColumnOf(view, 2).CellWidth(), 120) << "texts";
    EXPECT_EQ(s_Status, "vwrTblDomain: 5 recs");
    EXPECT_EQ(table.NrRows(), 5u);
    SavePicture(view, "table");

    // Another domain does not fit; an item that the view refuses is reported, not added.
    AbstrUnit* other = Domain("vwrTblOther", 3);
    AbstrDataItem* foreign = Attr<Float64>("vwrTblForeign", other, {1, 2, 3});
    EXPECT_FALSE(VWR_DataView_CanContain(view, foreign));
    // Asking whether an item fits must not change the table.
    EXPECT_EQ(table.NrEntries(), 3u);

    // A view 20 pixels high gives the header all of them.
    KEL_DataView* flat = TableView({300, 20}, m_Root->CreateItem(TokenID("vwrTblFlat")));
    EXPECT_EQ(static_cast<TableDataView*>(flat)->GetViewControl().GetHeaderPort().GetSize().height(), 20);
    EXPECT_EQ(static_cast<TableDataView*>(flat)->GetViewControl().GetTablePort().GetSize().height(), 0);

    // Style 7 builds the same view.
    KEL_DataView* second =
        OpenView(m_Root->CreateItem(TokenID("vwrTblSeven")), KEL_VWR_STYLE_CONTAINER_TABLE, {300, 200});
    ASSERT_TRUE(VWR_DataView_AddItem(second, m_Values));
    // The id column and the values.
    EXPECT_EQ(TableOf(second).NrEntries(), 2u);
}

TEST_F(TableViewTest, AContainerGivesColumnsForItsItemsOfTheFirstDomain) {
    TreeItem* container = m_Root->CreateItem(TokenID("vwrTblContainer"));
    AbstrUnit* first = Domain("vwrTblFirst", 2);
    AbstrUnit* second = Domain("vwrTblSecond", 3);
    // Item b lies between the two that fit, so a table that took the first items in order, without
    // looking at their domain, would show it as column 2.
    for (auto [name, domain] : {std::pair{"a", first}, {"b", second}, {"c", first}}) {
        AbstrDataItem* item =
            CreateDataItem(container, TokenID(name), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
        // No values are written: the test looks at names, domains and the number of rows only.
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        lock.Commit();
    }
    KEL_DataView* view = TableView();
    TableControl& table = TableOf(view);
    ASSERT_TRUE(table.CanAddItem(container, false));
    // The id column fixes the domain of the table before the container is added; the items on
    // another domain are then passed over.
    table.AddIdColumn(first);
    table.AddColumnsFor(container, false);
    ASSERT_EQ(table.NrEntries(), 3u);
    EXPECT_EQ(std::string(ColumnOf(view, 1).GetActiveAttr()->GetName()), "a");
    // Item b has the second domain and got no column, so c follows a directly.
    EXPECT_EQ(std::string(ColumnOf(view, 2).GetActiveAttr()->GetName()), "c");
    EXPECT_EQ(table.NrRows(), 2u);
}

// A client that hands the container itself to the view, through the exported functions, gets the same columns;
// a container with no item of the table's domain is refused with the reason.
TEST_F(TableViewTest, TheExportedFunctionsTakeAContainerWithTheItemsOfTheTablesDomain) {
    TreeItem* container = m_Root->CreateItem(TokenID("vwrTblDropped"));
    TreeItem* other = m_Root->CreateItem(TokenID("vwrTblOther"));
    AbstrUnit* first = Domain("vwrTblDroppedFirst", 2);
    AbstrUnit* second = Domain("vwrTblDroppedSecond", 3);
    // The last item goes into a container of its own, which therefore holds nothing on the first
    // domain.
    for (auto [parent, name, domain] :
         {std::tuple{container, "a", first}, {container, "b", second}, {container, "c", first}, {other, "d", second}}) {
        AbstrDataItem* item =
            CreateDataItem(parent, TokenID(name), domain, Unit<Float64>::GetStaticClass()->CreateDefault());
        DataWriteLock lock(item, DwlType::NewPrimaryData);
        lock.Commit();
    }
    KEL_DataView* view = TableView();
    // The table is still empty here and has no domain to compare with; the columns checked below
    // show that it takes the domain of a.
    EXPECT_TRUE(VWR_DataView_CanContain(view, container));
    ASSERT_TRUE(VWR_DataView_AddItem(view, container)) << KEL_GetLastErrorMsg();
    TableControl& table = TableOf(view);
    ASSERT_EQ(table.NrEntries(), 3u);
    EXPECT_EQ(std::string(ColumnOf(view, 1).GetActiveAttr()->GetName()), "a");
    EXPECT_EQ(std::string(ColumnOf(view, 2).GetActiveAttr()->GetName()), "c");
    // The first domain has 2 elements; the second, with 3, left no trace.
    EXPECT_EQ(table.NrRows(), 2u);

    EXPECT_FALSE(VWR_DataView_CanContain(view, other));
    // As a client reports it: through its exception translator.
    static std::string reported;
    // The lambda captures nothing, since it must convert to a plain function pointer; it can use
    // the string because that is static.
    KEL_SetGlobalCppExceptionTranslator([](const char* text) { reported = text ? text : ""; });
    EXPECT_FALSE(VWR_DataView_AddItem(view, other));
    // Taken away before the checks, so that later failures do not end up in this string.
    KEL_SetGlobalCppExceptionTranslator(nullptr);
    EXPECT_NE(reported.find("Cannot be represented in this view"), std::string::npos) << reported;
    EXPECT_EQ(table.NrEntries(), 3u);
}

// Thirty rows are more than the view can show at once, which the checks on scrolling need.
TEST_F(TableViewTest, MouseWheelAndKeysMoveTheCursorAndTheSelection) {
    KEL_DataView* view = FilledView(30);
    VWR_SetCreateViewActionFunc(&RecordAction);
    // The list is shared by the tests of this file, so it is emptied before the first click.
    s_Actions.clear();
    TableControl& table = TableOf(view);
    Click(view, CellCentre(view, 1, 2));
    EXPECT_EQ(table.RowRange(), (CaretRange{2, 2, 2}));
    EXPECT_EQ(table.ColRange(), (CaretRange{1, 1, 1}));
    ASSERT_FALSE(s_Actions.empty());
    // The number at the end is that of the clicked row, 2.
    EXPECT_EQ(s_Actions.back(), "dp.vi.attr!2");

    // Shift keeps the row where the range began and moves the caret: from row 2, two steps give
    // the range 2 to 4 with the caret at 4.
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(table.RowRange(), (CaretRange{2, 4, 4}));
    Key(view, Qt::Key_Up);
    EXPECT_EQ(table.RowRange(), (CaretRange{2, 2, 2})) << "collapses to the begin";
    // A page is ten rows in a view of this size: from row 2 to row 12.
    Key(view, Qt::Key_PageDown);
    EXPECT_EQ(table.RowRange().caret, 12u);
    // The cursor is in column 1. The first step reaches column 2, the last one, so the second step
    // has to go on in the next row.
    Key(view, Qt::Key_Right);
    EXPECT_EQ(table.ColRange().caret, 2u);
    Key(view, Qt::Key_Right);
    EXPECT_EQ(table.RowRange().caret, 13u) << "wraps to the next row";
    EXPECT_EQ(table.ColRange().caret, 1u) << "skipping the id column";
    // Home goes to the first cell, from where Left has nowhere to go.
    Key(view, Qt::Key_Home);
    Key(view, Qt::Key_Left);
    EXPECT_EQ(table.RowRange().caret, 0u) << "nothing before the first cell";
    Key(view, Qt::Key_End);
    EXPECT_EQ(table.RowRange().caret, 29u);
    EXPECT_EQ(table.ColRange().caret, 2u);
    DrawAll(view);
    const ScrollPort& port = static_cast<TableDataView*>(view)->GetViewControl().GetTablePort();
    // The caret moved to row 29 by a key alone, so the offset can only come from the table
    // bringing the cell into sight.
    EXPECT_GT(port.GetOffset().y(), 0) << "the last row was scrolled into sight";
    EXPECT_TRUE(port.GetAbsDeviceRect().contains(ColumnOf(view, 2).CellRect(29)));

    // The table port's bars scroll it; the header row has none.
    const ScrollPort& tablePort = static_cast<TableDataView*>(view)->GetViewControl().GetTablePort();
    QScrollBar* bar = tablePort.GetScrollBar(Qt::Vertical);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisibleTo(Host(view)));
    // Bar and port follow each other: the bar shows the offset that the key caused, and setting
    // the bar moves the port back to the top.
    EXPECT_EQ(bar->value(), tablePort.GetOffset().y());
    bar->setValue(0);
    EXPECT_EQ(tablePort.GetOffset().y(), 0);
    EXPECT_FALSE(static_cast<TableDataView*>(view)->GetViewControl().GetHeaderPort().GetScrollBar(Qt::Horizontal));

    // An angle of 240 is two notches of 120, turned away from the user, so the caret goes up two
    // rows, from 29 to 27.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    Host(view)->event(&wheel);
    EXPECT_EQ(table.RowRange().caret, 27u);
    EXPECT_EQ(WheelRows(120), 1);
    // From one full notch on, a remainder counts as a whole row: 121 gives 2, not 1.
    EXPECT_EQ(WheelRows(121), 2);
    EXPECT_EQ(WheelRows(-240), -2);
    // Deltas of less than a notch add up; a turn the other way starts again.
    struct Case {
        std::vector<int> deltas;
        std::vector<int> rows;
    };
    // With -60 and -61 the sum reaches -121, which gives -2 at once. In the fourth case the turn
    // drops the 100, so -100 is less than a notch and -20 completes it. In the last case 240 is
    // used up, and 15 starts from zero.
    for (const Case& c : {Case{{121}, {2}}, Case{{15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
                          Case{{-60, -61}, {0, -2}}, Case{{100, -100, -20}, {0, 0, -1}}, Case{{240, 15}, {2, 0}}}) {
        // A new object for each case, as it carries the rest of earlier deltas along.
        WheelRowSteps steps;
        std::vector<int> rows;
        for (int d : c.deltas)
            rows.push_back(steps.Rows(d));
        EXPECT_EQ(rows, c.rows);
    }

    Key(view, Qt::Key_Escape);
    EXPECT_TRUE(table.RowRange().IsNone());
    EXPECT_TRUE(table.ColRange().IsNone());
    // With the cursor gone the status tells the number of records again.
    EXPECT_EQ(s_Status, "vwrTblDomain: 30 recs");
    // The function is set for the whole process, so it is removed before the next test.
    VWR_SetCreateViewActionFunc(nullptr);
}

TEST_F(TableViewTest, BorderedCellsShowTheFocusDottedAndTheRangeInvertedAroundThem) {
    KEL_DataView* view = FilledView(5);
    DataItemColumn& names = ColumnOf(view, 2);
    names.SetElemBorder(true);
    DrawAll(view);
    // A copy, because the next drawing changes the image of the view.
    const QImage plain = view->GetImage().copy();
    // Marks rows 1 and 2 of the names. The caret ends on row 2, which makes that the focus cell
    // and row 1 the rest of the range.
    Click(view, CellCentre(view, 2, 1));
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    DrawAll(view);
    const QImage& now = view->GetImage();
    // The focus cell, row 2: two dotted frames just inside its border that invert every other pixel.
    const QRect focus = names.CellRect(2);
    for (int inset : {0, 1}) {
        const int y = focus.top() + inset;
        int changed = 0;
        // The ends are left out, because the vertical sides of the frames meet the row of pixels
        // there and would break the pattern.
        for (int x = focus.left() + 4; x < focus.right() - 4; ++x) {
            const bool differs = now.pixel(x, y) != plain.pixel(x, y);
            changed += differs;
            // Of two neighbours exactly one must have changed. A solid line would fail here, and
            // so would a frame that is missing.
            EXPECT_NE(differs, now.pixel(x + 1, y) != plain.pixel(x + 1, y)) << "dotted at " << x << "," << y;
        }
        // Also fails when the cell is so narrow that the loop compared hardly any pixels.
        EXPECT_GT(changed, 10) << inset;
    }
    EXPECT_EQ(now.pixel(focus.center()), plain.pixel(focus.center())) << "its inside is not inverted";
    // The other cell of the range, row 1: its frame inverted, its inside as it was.
    const QRect other = names.CellRect(1);
    // The complement also turns the alpha byte to zero, so it is set to opaque again: white,
    // 0xFFFFFFFF, must have become black, 0xFF000000.
    EXPECT_EQ(now.pixel(other.left(), other.center().y()), ~plain.pixel(other.left(), other.center().y()) | 0xFF000000);
    EXPECT_EQ(now.pixel(other.center()), plain.pixel(other.center()));
}

TEST_F(TableViewTest, SortingOrdersTheRowsAndTheIdColumnRestoresTheNaturalOrder) {
    KEL_DataView* view = FilledView();
    TableControl& table = TableOf(view);
    // Values are 50, 40, 30, 20, 10: ascending shows the last element first.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Ascending"));
    // The heading stands before the chosen entry in the menu, so it is among the captions
    // recorded.
    EXPECT_TRUE(Offered("Sort on vwrTblValues"));
    EXPECT_EQ(table.GetRecordIndex(0), 4u);
    // The way back from element to row must agree with the way from row to element: element 4 is
    // in row 0.
    EXPECT_EQ(table.GetRowIndex(4), 0u);
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 2, 0), "Descending"));
    EXPECT_EQ(table.GetRecordIndex(0), 4u) << "names n4 ... n0 descending";
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 0, 0), "Ascending"));
    // The id column needs no index, as element order is the order of the rows without a sort.
    EXPECT_FALSE(table.IsSorted());
    EXPECT_EQ(table.GetRecordIndex(0), 0u);
    // Stored sorted back on the id column, the sort is an empty reference, which loads as none.
    VWR_DataView_StoreDesktopData(view);
    // The item is still there although nothing is sorted, so the restored view has to cope with a
    // reference that names nothing.
    ASSERT_TRUE(TableOf(view).GetContext()->GetSubTreeItemByID(TokenID("Index")));
    KEL_DataView* restored = TableView({500, 300}, m_TableContext, false);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(TableOf(restored).NrEntries(), 3u);
    EXPECT_FALSE(TableOf(restored).IsSorted());
    EXPECT_EQ(TableOf(restored).GetRecordIndex(0), 0u);
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 0, 0), "Descending"));
    // With 5 rows and no index, row 0 shows element 5 - 1 - 0 = 4.
    EXPECT_EQ(table.GetRecordIndex(0), 4u) << "flipped without an index";

    // Editing a cell of the flipped table changes the element shown there.
    Click(view, CellCentre(view, 1, 0));
    Key(view, Qt::Key_F2);
    // Home and then Shift+End mark the whole text, so the 7 replaces the old value 10 instead of
    // being added to it.
    Key(view, Qt::Key_Home, Qt::NoModifier);
    Key(view, Qt::Key_End, Qt::ShiftModifier);
    Type(view, "7");
    Key(view, Qt::Key_Return);
    // Element 4 changed, the one shown in row 0; writing to the row number would have changed the
    // 50.
    EXPECT_EQ(Values<Float64>(m_Values), (std::vector<Float64>{50, 40, 30, 20, 7}));
}

TEST_F(TableViewTest, ASortIsACalculatedIndexThatTheStoredViewNames) {
    KEL_DataView* view = FilledView();
    TableControl& table = TableOf(view);
    // A descending sort uses the same ascending index and reads it from the end.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Descending"));
    const AbstrDataItem* index = table.GetSortAttr();
    ASSERT_TRUE(index);
    // Names keep the spelling that the process met first: "index" is also an operator.
    EXPECT_STRCASEEQ(index->GetFullName().GetStr(), "/ViewData/vwrTblValues/Index");
    EXPECT_EQ(std::string(index->GetExpr().c_str()), "direct_index(/vwrTblValues)");
    EXPECT_EQ(Values<UInt32>(index), (std::vector<UInt32>{4, 3, 2, 1, 0})) << "values 50 .. 10 ascending";
    // Row 0 reads the last position of the index, 4, which holds element 0 with the value 50.
    EXPECT_EQ(table.GetRecordIndex(0), 0u) << "flipped: the largest first";
    EXPECT_EQ(table.GetRowIndex(1), 1u);
    // The reference is in the context as soon as the sort is made; the test does not store the
    // view first.
    TreeItem* stored = table.GetContext()->GetSubTreeItemByID(TokenID("Index"));
    ASSERT_TRUE(stored);
    EXPECT_STRCASEEQ(stored->ReadPropertyText(TokenID("DialogData")).c_str(), "/ViewData/vwrTblValues/Index");

    // A second table sorted on the same attribute shares the index; its rule follows new values.
    KEL_DataView* other = TableView({500, 300}, m_Root->CreateItem(TokenID("vwrTblOtherContext")));
    ASSERT_TRUE(VWR_DataView_AddItem(other, m_Values));
    DrawAll(other);
    ASSERT_TRUE(ChooseFromMenu(other, CellCentre(other, 1, 0), "Ascending"));
    // The same item, not one with equal contents, although this table sorts the other way.
    EXPECT_EQ(TableOf(other).GetSortAttr(), index);
    {
        // The block ends the lock before the table is drawn and the index has to read the new
        // values.
        DataWriteLock lock(m_Values, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(4, 99);
        lock.Commit();
    }
    DrawAll(other);
    // The values are now 50, 40, 30, 20, 99, so the ascending order is 3, 2, 1, 0, 4.
    EXPECT_EQ(TableOf(other).GetRecordIndex(4), 4u) << "99 is the largest now";
    EXPECT_EQ(TableOf(other).GetRowIndex(3), 0u);
}

TEST_F(TableViewTest, ASortOfTiledDataIsRefusedByItsIndexAndTheRowsStayInOrder) {
    // A grid of 4 by 4 has 16 elements; the two tiles take 2 by 4 of them each, 8 elements.
    auto* unit = static_cast<Unit<SPoint>*>(GridUnit("vwrTblTiledGrid", 4, 4));
    std::vector<Range<SPoint>> tiles{{SPoint(0, 0), SPoint(2, 4)}, {SPoint(2, 0), SPoint(4, 4)}};
    unit->SetTiles(std::make_unique<TileRangeList<SPoint>>(tiles));
    AbstrDataItem* tiled =
        CreateDataItem(m_Root.get(), TokenID("vwrTblTiled"), unit, Unit<Float64>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(tiled, DwlType::NewPrimaryData, nullptr, false);
        for (tile_id t = 0; t < 2; ++t) {
            // The data are written tile by tile, so each one is locked before its cells are
            // fetched.
            lock.LockTile(t);
            auto cells = debug_valcast<Float64>(lock.operator->())->GetDataWrite(t);
            // Tile 0 gets 16 down to 9 and tile 1 gets 8 down to 1. The values fall in element
            // order, so rows that had been sorted ascending would not start with element 0.
            for (SizeT i = 0; i < SizeT(cells.size()); ++i)
                cells[i] = Float64(16 - 8 * t - i);
        }
        lock.Commit();
    }
    KEL_DataView* view = TableView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, tiled));
    DrawAll(view);
    // Lives until the end of the test, so the failures of all later steps are added to one count.
    ReportedErrors errors;
    // The result is not checked: the entry can be chosen, and it is the sort behind it that fails.
    ChooseFromMenu(view, CellCentre(view, 1, 0), "Ascending");
    DrawAll(view);
    EXPECT_GE(ReportedErrors::count, 1);
    EXPECT_NE(ReportedErrors::last.find("tile"), std::string::npos) << ReportedErrors::last;
    EXPECT_EQ(TableOf(view).NrRows(), 16u);
    EXPECT_EQ(TableOf(view).GetRecordIndex(0), 0u) << "element order";

    // Showing the selected rows only, a refused descending sort leaves them as they were: the selected rows, in
    // element order, and no sort stored for the view.
    TableControl& table = TableOf(view);
    // Marks rows 2 and 3, which are elements 2 and 3 because the table is in element order.
    Click(view, CellCentre(view, 1, 2));
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(Command(view, ToolButtonID::SelectMarkedRows));
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    ASSERT_EQ(table.NrRows(), 2u);
    // The first refusal is already in the count, so only an increase proves that this one was told
    // too.
    const int before = ReportedErrors::count;
    ChooseFromMenu(view, CellCentre(view, 1, 0), "Descending");
    DrawAll(view);
    EXPECT_GT(ReportedErrors::count, before) << "the refusal is told";
    EXPECT_FALSE(table.IsSorted());
    // The direction must be taken back along with the index; a flip left behind would show element
    // 3 before element 2.
    EXPECT_FALSE(table.IsFlipped());
    ASSERT_EQ(table.NrRows(), 2u) << "still the selected rows only";
    EXPECT_EQ((std::vector<UInt32>{table.GetRecordIndex(0), table.GetRecordIndex(1)}), (std::vector<UInt32>{2, 3}));
    EXPECT_EQ(table.GetStatusText(), QStringLiteral("vwrTblTiledGrid: 2/16 recs"));
    const TreeItem* stored = table.GetContext()->GetSubTreeItemByID(TokenID("Index"));
    // Both forms mean that no sort is stored: no item at all, or an item without a reference.
    EXPECT_TRUE(!stored || stored->ReadPropertyText(TokenID("DialogData")).empty()) << "no sort kept for later";

    // A stored view whose descending order cannot be made again shows its rows in element order.
    VWR_DataView_StoreDesktopData(view);
    // Made by hand, because the table kept no reference to a sort that it refused. The rule names
    // the tiled data, so it cannot be calculated either.
    AbstrDataItem* index = CreateDataItem(m_Root.get(), TokenID("vwrTblTiledIndex"), unit,
                                          Unit<UInt32>::GetStaticClass()->CreateDefault());
    index->SetExpr(SharedStr("direct_index(/vwrTblTiled)"));
    TreeItem* context = table.GetContext();
    // The item may have been left by the earlier attempts; it is used again if so, and created
    // otherwise.
    TreeItem* holder = context->GetSubTreeItemByID(TokenID("Index"));
    SetDialogDataRef(holder ? holder : context->CreateItem(TokenID("Index")), index);
    // Together with the reference this is what a stored descending sort looks like.
    WriteParam<Bool>(context, "FlipOrder", Bool(true));
    KEL_DataView* restored = TableView({500, 300}, context, false);
    ASSERT_NE(restored, nullptr);
    DrawAll(restored);
    TableControl& again = TableOf(restored);
    // The reference is kept, so the table still counts as sorted; only the order of its rows falls
    // back to that of the elements.
    EXPECT_TRUE(again.IsSorted());
    EXPECT_FALSE(again.FailReason().isEmpty()) << "the table tells why its rows are not in order";
    ASSERT_EQ(again.NrRows(), 16u) << "the restored view has no selection to show";
    EXPECT_EQ((std::vector<UInt32>{again.GetRecordIndex(0), again.GetRecordIndex(15)}), (std::vector<UInt32>{0, 15}))
        << "element order, not its reverse, which would look like the order asked for";
    // The way back from element to row must fall back in the same way, or cursor and rows would
    // disagree.
    EXPECT_EQ(again.GetRowIndex(3), 3u);
}

TEST_F(TableViewTest, SortingAndShowingSelectedRowsWorkOnSmallAndGridDomains) {
    // A domain counted in bytes and a grid of points: in neither case are the domain elements
    // themselves UInt32 numbers, as the row numbers are.
    AbstrUnit* small = Unit<UInt8>::GetStaticClass()->CreateUnit(m_Root.get(), TokenID("vwrTblSmallDomain"));
    static_cast<Unit<UInt8>*>(small)->SetCount(4);
    // Ascending these are 10, 20, 30, 40, which are the elements 1, 3, 0 and 2.
    const std::vector<Float64> values{30, 10, 40, 20};
    const AbstrUnit* domains[] = {small, GridUnit("vwrTblGridDomain", 2, 2)};
    for (const AbstrUnit* domain : domains) {
        SCOPED_TRACE(domain->GetName());
        // The names contain that of the domain, because both rounds create their items under the
        // same root.
        AbstrDataItem* attr = Attr<Float64>((std::string(domain->GetName()) + "Values").c_str(), domain, values);
        KEL_DataView* view =
            TableView({500, 300}, m_Root->CreateItem(TokenID((std::string(domain->GetName()) + "Context").c_str())));
        ASSERT_TRUE(VWR_DataView_AddItem(view, attr));
        DrawAll(view);
        TableControl& table = TableOf(view);
        ASSERT_EQ(table.NrRows(), 4u);
        ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Ascending"));
        EXPECT_EQ((std::vector<UInt32>{table.GetRecordIndex(0), table.GetRecordIndex(1), table.GetRecordIndex(2),
                                       table.GetRecordIndex(3)}),
                  (std::vector<UInt32>{1, 3, 0, 2}));
        // The text is asked for by element, not by row, so the row is translated first.
        EXPECT_EQ(ColumnOf(view, 1).GetCellText(table.GetRecordIndex(0)), SharedStr("10"));
        // Marking the first two rows (10 and 20) selects elements 1 and 3; only they show then, in sorted order.
        Click(view, CellCentre(view, 1, 0));
        // The click is on the row shown first, so the two marked rows are neighbours in sorted
        // order though their elements, 1 and 3, are not.
        Key(view, Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_TRUE(Command(view, ToolButtonID::SelectMarkedRows));
        ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
        ASSERT_EQ(table.NrRows(), 2u);
        EXPECT_EQ(table.GetRecordIndex(0), 1u);
        EXPECT_EQ(table.GetRecordIndex(1), 3u);
        // Element 0, with the value 30, is not selected and so has no row.
        EXPECT_EQ(table.GetRowIndex(0), c_NoPos);
    }
}

TEST_F(TableViewTest, CellsAreEditedInPlaceByCodePoint) {
    KEL_DataView* view = FilledView();
    // The names are in column 2, so the cell is that of element 1 with the text n1.
    DoubleClick(view, CellCentre(view, 2, 1));
    TextEditState& edit = view->GetTextEditState();
    ASSERT_TRUE(edit.IsEditing());
    EXPECT_EQ(edit.GetTextUtf8(), SharedStr("n1")) << "a double click edits from the value";
    Type(view, QString::fromUtf8("é€"));
    // The euro sign takes three bytes in UTF-8 and goes as a whole; the two bytes of the letter
    // before it must stay.
    Key(view, Qt::Key_Backspace, Qt::NoModifier, QString("\b"));
    EXPECT_EQ(edit.GetTextUtf8(), SharedStr("n1\xc3\xa9")) << "Backspace removes a code point, not a byte";
    DrawAll(view);
    SavePicture(view, "table-editing");
    Key(view, Qt::Key_Tab);
    EXPECT_FALSE(edit.IsEditing());
    EXPECT_EQ(Values<SharedStr>(m_Names)[1], SharedStr("n1\xc3\xa9"));
    // The edit was in the last column, so Tab goes on in the next row, at the first column after
    // the id column.
    EXPECT_EQ(TableOf(view).ColRange().caret, 1u) << "Tab commits and moves on";
    EXPECT_EQ(TableOf(view).RowRange().caret, 2u);

    // Typing starts an edit without F2 or a double click, and the typed text takes the place of
    // the old value.
    Type(view, "12");
    Key(view, Qt::Key_Escape);
    EXPECT_EQ(Values<Float64>(m_Values)[2], 30) << "Escape keeps the value";
    Type(view, "12");
    // Return commits but leaves the cursor where it is, so the edits that follow go to the same
    // cell, element 2.
    Key(view, Qt::Key_Return);
    EXPECT_EQ(Values<Float64>(m_Values)[2], 12);
    // An unreadable number, or one followed by more, is refused: a slip of the keys does not wipe or cut the
    // value. "null" asks for the undefined value.
    for (const char* typed : {"abc", "1o0"}) {
        Type(view, typed);
        // Made anew for each text, which sets the count back to 0; the check for exactly 1 depends
        // on that.
        ReportedErrors errors;
        Key(view, Qt::Key_Return);
        EXPECT_EQ(ReportedErrors::count, 1) << typed;
        EXPECT_EQ(Values<Float64>(m_Values)[2], 12) << typed;
        // A refused text must not mark the attribute itself as failed, or its whole column would
        // be lost.
        EXPECT_FALSE(m_Values->IsFailed());
    }
    Type(view, "null");
    Key(view, Qt::Key_Return);
    // The undefined value of a Float64 is stored as this number.
    EXPECT_EQ(Values<Float64>(m_Values)[2], -9999.0);
    EXPECT_FALSE(m_Values->IsFailed());
}

TEST_F(TableViewTest, ATextThatDoesNotConvertChangesNothing) {
    AbstrUnit* domain = Domain("vwrTblPointDomain", 2);
    AbstrDataItem* points = Points("vwrTblPoints", domain, {{1, 2}, {3, 4}});
    KEL_DataView* view = TableView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, points));
    DrawAll(view);
    Click(view, CellCentre(view, 1, 1));
    Type(view, "xx");
    {
        // In a block of its own, so that the translator is gone again before the later checks.
        ReportedErrors errors;
        Key(view, Qt::Key_Return);
        EXPECT_EQ(ReportedErrors::count, 1) << "the conversion error is reported";
    }
    // The edit ends although nothing was written; the user is not held in the cell by a text that
    // cannot be read.
    EXPECT_FALSE(view->GetTextEditState().IsEditing()) << "and ends the edit";
    EXPECT_FALSE(points->IsFailed()) << "the attribute keeps its values";
    EXPECT_EQ(Values<DPoint>(points), (std::vector<DPoint>{{1, 2}, {3, 4}}));
}

TEST_F(TableViewTest, AColumnWhoseDataFailShowsRedWithTheFailureInItsMenu) {
    AbstrUnit* domain = Domain("vwrTblFailDomain", 3);
    AbstrDataItem* values = Attr<Float64>("vwrTblFailValues", domain, {1, 2, 3});
    KEL_DataView* view = TableView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    DrawAll(view);
    values->Fail("broken on purpose", PS_PrimaryData);
    // The failure is set directly on the item, so the test asks for the redraw itself.
    view->InvalidateAll();
    DrawAll(view);
    const QPoint p = CellCentre(view, 1, 1);
    EXPECT_EQ(Pixel(view, p.x(), p.y()), QColor(Qt::red));
    // The result is ignored: the menu is opened for the captions that it leaves in s_Offered.
    ChooseFromMenu(view, p, "");
    // One entry names the level and the class, the lines of the reason follow it.
    const auto entry = std::find(s_Offered.begin(), s_Offered.end(), "See FailReason Level 5 of DataItemColumn");
    // Must stop the test when the entry is missing, because the search below starts one past it.
    ASSERT_NE(entry, s_Offered.end());
    EXPECT_TRUE(
        std::any_of(entry + 1, s_Offered.end(), [](const QString& c) { return c.contains("broken on purpose"); }));
}

TEST_F(TableViewTest, ASortOnDataThatFailReportsTheFailureOnce) {
    KEL_DataView* view = FilledView();
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Ascending"));
    // Made after the sort that succeeds, so that only failures from here on are counted.
    ReportedErrors errors;
    // New values that fail: the rows are sorted anew, which fails.
    {
        DataWriteLock lock(m_Values, DwlType::UpdatePrimaryData);
        // The write makes the index out of date, and the failure set after it meets the table when
        // it sorts anew.
        lock->SetValueAsFloat64(0, 5);
        lock.Commit();
    }
    m_Values->Fail("broken on purpose", PS_PrimaryData);
    // Each drawing is an update at which the table could try the failed sort again and report it
    // again.
    for (int update = 0; update < 5; ++update)
        DrawAll(view);
    EXPECT_EQ(ReportedErrors::count, 1) << "once, not again at every update";
    // The rows do not depend on the sort having worked.
    EXPECT_EQ(TableOf(view).NrRows(), 5u);
}

TEST_F(TableViewTest, SelectionAndFocusAreSharedWithAMap) {
    AbstrUnit* domain = Domain("vwrTblSelDomain", 4);
    // The points belong to the same domain as the values, which is what lets the map and the table
    // share one selection and one focus.
    AbstrDataItem* points = Points("vwrTblSelPoints", domain, {{92, 2}, {92, 8}, {98, 2}, {98, 8}});
    AbstrDataItem* values = Attr<Float64>("vwrTblSelValues", domain, {10, 20, 30, 40});
    KEL_DataView* map = MapView();
    ASSERT_TRUE(VWR_DataView_AddItem(map, points));
    DrawAll(map);
    KEL_DataView* view = TableView();
    VWR_DataView_SetStatusTextFunc(view, 0, &RecordStatus);
    ASSERT_TRUE(VWR_DataView_AddItem(view, values));
    DrawAll(view);
    TableControl& table = TableOf(view);
    auto& layer =
        static_cast<FeatureLayer&>(*static_cast<GraphDataView*>(map)->GetViewPort().GetLayerSet().GetLayer(0));

    // Without any selection the mode cannot be switched on: its tool is disabled and every row stays.
    auto state = [&] {
        // The state comes back through result; the return value of the dispatch is not used.
        intptr_t result = -1;
        VWR_DataView_DispatchMessage(view, nullptr, KEL_VWR_MSG_COMMAND_STATE,
                                     uintptr_t(ToolButtonID::ShowSelectedOnlyOn), 0, &result);
        return result;
    };
    EXPECT_EQ(state(), intptr_t(KEL_VWR_STATE_DISABLED));
    // The result is not looked at; what counts is that the command changes neither the mode nor
    // the rows.
    Command(view, ToolButtonID::ShowSelectedOnlyOn);
    EXPECT_FALSE(table.Has(GraphicFlag::ShowSelectedOnly));
    EXPECT_EQ(table.NrRows(), 4u);

    Click(view, CellCentre(view, 1, 1));
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(Command(view, ToolButtonID::SelectMarkedRows));
    // The marked rows 1 and 2 are elements 1 and 2, as the table is not sorted.
    EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 4), (std::vector<bool>{false, true, true, false}))
        << "the map sees the rows marked in the table";
    // The caret ended on row 2 after Shift+Down, and that element is the focus for the map as
    // well.
    EXPECT_EQ(ReadFocus(layer.GetFocusItem(false)), 2u) << "and the table's cursor as its focus";

    EXPECT_EQ(state(), intptr_t(KEL_VWR_STATE_UP)) << "a selection makes the mode available";
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    EXPECT_EQ(state(), intptr_t(KEL_VWR_STATE_DOWN));
    EXPECT_EQ(table.NrRows(), 2u);
    EXPECT_EQ(s_Status, "vwrTblSelDomain: 2/4 recs");
    // Rows and elements differ now: row 1 is element 2, and element 0 has no row.
    EXPECT_EQ(table.GetRecordIndex(1), 2u);
    EXPECT_EQ(table.GetRowIndex(0), c_NoPos);
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOff));

    // The map's focus moves the table's cursor at its next update.
    ASSERT_TRUE(Command(map, ToolButtonID::Info));
    // The position of the last point, element 3.
    const DPoint world(98, 8);
    const DPoint d = static_cast<GraphDataView*>(map)->GetViewPort().WorldToDevice().Apply(world);
    // The device point has its vertical coordinate first, while QPoint takes the horizontal one
    // first, so the two are swapped.
    Click(map, QPoint(int(d.second), int(d.first)));
    // The shared focus changes with the click itself; the caret of the table is compared only
    // after the table has been drawn.
    EXPECT_EQ(ReadFocus(layer.GetFocusItem(false)), 3u);
    DrawAll(view);
    EXPECT_EQ(table.RowRange().caret, 3u);

    ASSERT_TRUE(Command(view, ToolButtonID::SelectAll));
    EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 4), std::vector<bool>(4, true));
    ASSERT_TRUE(Command(view, ToolButtonID::SelectNone));
    EXPECT_EQ(ReadSelection(layer.GetSelectionAttr(false), 4), std::vector<bool>(4, false));
    ASSERT_TRUE(ApplySelection(layer.GetSelectionAttr(false), {2}, SelectMode::Replace));
    // Moves the caret away to row 0, so the zoom has to bring it to row 2.
    Key(view, Qt::Key_Home);
    ASSERT_TRUE(Command(view, ToolButtonID::ZoomSelected));
    EXPECT_EQ(table.RowRange().caret, 2u) << "to the first selected row";
}

TEST_F(TableViewTest, ATableFollowsChangesMadeElsewhereAtItsNextUpdate) {
    KEL_DataView* view = FilledView();
    TableControl& table = TableOf(view);
    // Writes through the item alone, as other code would, without telling the view; the table has
    // to notice the change when it is drawn.
    auto write = [](AbstrDataItem* item, SizeT i, Float64 v) {
        DataWriteLock lock(item, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(i, v);
        lock.Commit();
    };

    // A value written elsewhere shows in its cell.
    const QRect cell = ColumnOf(view, 1).CellRect(2);
    // Copies only the area of the cell, so a change elsewhere in the image cannot satisfy the
    // check.
    const QImage before = view->GetImage().copy(cell);
    write(m_Values, 2, 12345);
    DrawAll(view);
    EXPECT_NE(view->GetImage().copy(cell), before);

    // A sorted table sorts new values anew: 50, 40, 12345, 20, 10 ascending.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Ascending"));
    // The order is 4, 3, 1, 0, 2, so the new value of element 2 is in the last row.
    EXPECT_EQ(table.GetRecordIndex(4), 2u);
    write(m_Values, 2, 0);
    DrawAll(view);
    // With 0 the same element is the smallest and moves from the last row to the first.
    EXPECT_EQ(table.GetRecordIndex(0), 2u);
    // Back to element order, so the parts below start without a sort.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 0, 0), "Ascending"));

    // Showing selected elements only, the rows follow a selection made in another view.
    AbstrDataItem* selection = table.GetSelectionAttr(true);
    ASSERT_TRUE(ApplySelection(selection, {1, 3}, SelectMode::Replace));
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOn));
    ASSERT_EQ(table.NrRows(), 2u);
    // The mode stays on while the selection grows, so the number of rows has to go from 2 to 3
    // without a command to the table.
    ASSERT_TRUE(ApplySelection(selection, {0, 1, 3}, SelectMode::Replace));
    DrawAll(view);
    EXPECT_EQ(table.NrRows(), 3u);
    EXPECT_EQ(s_Status, "vwrTblDomain: 3/5 recs");
    ASSERT_TRUE(Command(view, ToolButtonID::ShowSelectedOnlyOff));

    // Another count of the domain: rows, cursor and status follow.
    Click(view, CellCentre(view, 1, 4));
    // The cursor stands on row 4, which no longer exists once the domain has 3 elements.
    static_cast<Unit<UInt32>*>(m_Domain)->SetCount(3);
    DrawAll(view);
    EXPECT_EQ(table.NrRows(), 3u);
    EXPECT_EQ(s_Status, "vwrTblDomain: 3 recs");
    // Either outcome will do: no cursor, or one on a row that is left.
    EXPECT_TRUE(table.RowRange().IsNone() || table.RowRange().caret < 3u);
}

TEST_F(TableViewTest, ColumnsSortAndCursorAreStoredAndRestored) {
    KEL_DataView* view = FilledView();
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "Descending"));
    // A cursor that is neither in the first row nor in the first column, so restoring it cannot be
    // confused with a default.
    Click(view, CellCentre(view, 2, 3));
    // Far wider than a stored size can say, to see what the restored column makes of it.
    ColumnOf(view, 2).SetWidth(40000);
    VWR_DataView_StoreDesktopData(view);
    EXPECT_EQ(TableOf(view).GetContext(), m_TableContext->GetSubTreeItemByID(TokenID("Contents")))
        << "the table's settings lie in a sub-item of the view's";
    // The columns are stored below that sub-item too and not directly in the context of the view.
    EXPECT_FALSE(m_TableContext->GetSubTreeItemByID(TokenID("DataItemColumn0")));

    KEL_DataView* restored = TableView({500, 300}, m_TableContext, false);
    DrawAll(restored);
    TableControl& table = TableOf(restored);
    ASSERT_EQ(table.NrEntries(), 3u);
    EXPECT_TRUE(ColumnOf(restored, 0).IsIdColumn());
    EXPECT_EQ(ColumnOf(restored, 2).GetActiveAttr(), m_Names);
    EXPECT_EQ(ColumnOf(restored, 2).CellWidth(), DataItemColumn::c_TextWidth) << "too wide is stored as no size";
    EXPECT_TRUE(table.IsSorted());
    EXPECT_TRUE(table.IsFlipped());
    // Descending, the largest value, 50, comes first, and that is element 0.
    EXPECT_EQ(table.GetRecordIndex(0), 0u) << "descending on values 50 .. 10";
    EXPECT_EQ(table.RowRange(), (CaretRange{3, 3, 3}));
    EXPECT_EQ(table.ColRange(), (CaretRange{2, 2, 2}));

    // The data shrank: stored numbers beyond the rows are clamped.
    const std::string kept = "9;9;12;1;2;7";
    TreeItem* viewData = TableOf(view).GetContext()->GetSubTreeItemByID(TokenID("ViewData"));
    ASSERT_TRUE(viewData);
    TreeItem::GetStaticClass()->FindPropDef(TokenID("DialogData"))->SetValueAsCharArray(viewData, kept.c_str());
    KEL_DataView* clamped = TableView({500, 300}, m_TableContext, false);
    EXPECT_EQ(TableOf(clamped).RowRange(), (CaretRange{4, 4, 4}));
    EXPECT_EQ(TableOf(clamped).ColRange(), (CaretRange{1, 2, 2}));
    TreeItem::GetStaticClass()
        ->FindPropDef(TokenID("DialogData"))
        ->SetValueAsCharArray(viewData, "null;null;null;null;null;null");
    KEL_DataView* none = TableView({500, 300}, m_TableContext, false);
    // Undefined numbers are not clamped to a row; they mean that there is no cursor.
    EXPECT_TRUE(TableOf(none).RowRange().IsNone());

    // A stored size that is not positive is no size.
    TreeItem* columnContext = TableOf(view).GetContext()->GetSubTreeItemByID(TokenID("DataItemColumn2"));
    ASSERT_TRUE(columnContext);
    WriteParam<SPoint>(columnContext, "ElemSize", SPoint(-9999, -9999));
    KEL_DataView* sized = TableView({500, 300}, m_TableContext, false);
    // Width and height both fall back to the defaults for a column of texts.
    EXPECT_EQ(ColumnOf(sized, 2).CellWidth(), 120);
    EXPECT_EQ(ColumnOf(sized, 2).CellHeight(), 20);
}

// A desktop file gives the parameters of a view by rules (data blocks), and the data of a calculated attribute are
// made and kept only for a holder of interest. Restoring the view holds one in a parameter while it reads it; a
// column holds one in what it shows for as long as it shows it.
TEST_F(TableViewTest, RuledParametersAndShownAttributesAreReadUnderInterest) {
    // Only the items are needed: the view comes from a context built by hand, as a file would give
    // it.
    Fill("vwrTblRuledDomain", 3);
    TreeItem* context = m_Root->CreateItem(TokenID("vwrTblRuledContext"));
    TreeItem::GetStaticClass()
        ->FindPropDef(TokenID("DialogData"))
        ->SetValueAsCharArray(context->CreateItem(TokenID("Domain")), m_Domain->GetFullName().GetStr());
    TreeItem* column = context->CreateItem(TokenID("DataItemColumn0"));
    // On a Void domain the item holds a single value, as a parameter does.
    AbstrDataItem* label = CreateDataItem(column, TokenID("LabelText"), Unit<Void>::GetStaticClass()->CreateDefault(),
                                          Unit<SharedStr>::GetStaticClass()->CreateDefault());
    // The quotes make the rule a constant text, the full name of the values, which the column then
    // has to look up.
    label->SetExpr(SharedStr((std::string("'") + m_Values->GetFullName().GetStr() + "'").c_str()));

    // Starts before the view is opened, because the parameters are read while it is being
    // restored.
    MessageCapture capture;
    KEL_DataView* view = TableView({500, 300}, context, false);
    DrawAll(view);
    for (const CapturedMessage& m : capture.messages)
        EXPECT_EQ(m.text.find("check failure"), std::string::npos) << m.text;
    // The context describes one column, and restoring adds no id column to it.
    ASSERT_EQ(TableOf(view).NrEntries(), 1u);
    EXPECT_EQ(ColumnOf(view, 0).GetActiveAttr(), m_Values);
    EXPECT_EQ(label->GetInterestCount(), 0u) << "a parameter is held only while it is read";
    EXPECT_EQ(m_Values->GetInterestCount(), 1u) << "a shown attribute is held";
    // Putting another attribute in the same place must let go of the first and hold the second, so
    // the two counts change together.
    ColumnOf(view, 0).Themes()[AspectNr::LabelText] = m_Names;
    EXPECT_EQ(m_Values->GetInterestCount(), 0u);
    EXPECT_EQ(m_Names->GetInterestCount(), 1u);
    TableOf(view).RemoveEntry(0);
    EXPECT_EQ(m_Names->GetInterestCount(), 0u) << "and let go with its column";
}

TEST_F(TableViewTest, ColumnMenuRelativeDisplayCopyRemoveAndRamp) {
    AbstrUnit* domain = Domain("vwrTblRampDomain", 5);
    AbstrDataItem* pop = Attr<Float64>("Pop", domain, {0, -9999, -9999, -9999, 8});
    KEL_DataView* view = TableView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, pop));
    DrawAll(view);
    TableControl& table = TableOf(view);

    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "&Relative Display (as % of total)"));
    // The total skips the undefined values and is 0 + 8 = 8, so the last element has all of it.
    EXPECT_EQ(ColumnOf(view, 1).GetCellText(4), SharedStr("100 %"));
    EXPECT_EQ(ColumnOf(view, 1).GetCellText(1), SharedStr("null")) << "undefined stays undefined";
    // Switched back, so the column shows plain values again for the rest of the test.
    ColumnOf(view, 1).ToggleRelativeDisplay();

    // Ramp: rows 0 to 4 with 0 and 8 at the ends.
    Click(view, CellCentre(view, 1, 0));
    // Extends the range from row 0 to row 4, so that the 0 and the 8 are its ends.
    for (int i = 0; i < 4; ++i)
        Key(view, Qt::Key_Down, Qt::ShiftModifier);
    // The menu is opened on a row inside the range, and the range must survive that click.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 2), "Ramp Values"));
    // The steps between the ends are equal: (8 - 0) / 4 = 2 for each row, also where the values
    // were undefined.
    EXPECT_EQ(Values<Float64>(pop), (std::vector<Float64>{0, 2, 4, 6, 8}));
    // With an undefined end nothing is written.
    {
        DataWriteLock lock(pop, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(4, -9999);
        lock.Commit();
    }
    // The entry can still be chosen; it is the ramp itself that does nothing without a second end.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 2), "Ramp Values"));
    EXPECT_EQ(Values<Float64>(pop), (std::vector<Float64>{0, 2, 4, 6, -9999}));

    // A copy stands left of its source, in the domain unit, named like it while that name is free there.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "&Copy Pop"));
    // The id column, the copy and its source, which moved from column 1 to column 2.
    ASSERT_EQ(table.NrEntries(), 3u);
    EXPECT_EQ(ColumnOf(view, 2).GetActiveAttr(), pop);
    EXPECT_EQ(ColumnOf(view, 1).GetActiveAttr()->GetParent(), domain);
    EXPECT_EQ(Values<Float64>(ColumnOf(view, 1).GetActiveAttr()), Values<Float64>(pop));
    // Column 1 is now the copy, which is also named Pop. That name is taken in the domain unit, so
    // the new copy gets a number.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "&Copy Pop"));
    EXPECT_EQ(std::string(ColumnOf(view, 1).GetActiveAttr()->GetName()), "PopCopy0");
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "&Copy PopCopy0"));
    // The copy of a copy counts on from the same base name; it does not become PopCopy0Copy0.
    EXPECT_EQ(std::string(ColumnOf(view, 1).GetActiveAttr()->GetName()), "PopCopy1");
    // The last copy stands at column 1, and after it is gone the one before it stands there, so
    // both are removed at the same place.
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "&Remove PopCopy1"));
    ASSERT_TRUE(ChooseFromMenu(view, CellCentre(view, 1, 0), "&Remove PopCopy0"));
    EXPECT_EQ(table.NrEntries(), 3u);

    // Ctrl+N copies the table as text.
    Key(view, Qt::Key_N, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    // A line with the headers, then one line for each row, separated by semicolons; the two
    // columns named Pop are the copy and its source.
    EXPECT_TRUE(text.startsWith("id;Pop;Pop\n0;0;0\n1;2;2\n")) << text.toStdString();
}

TEST_F(TableViewTest, RampIsGreyForDerivedValues) {
    AbstrUnit* domain = Domain("vwrTblDerivedDomain", 3);
    AbstrDataItem* source = Attr<Float64>("vwrTblDerivedSource", domain, {0, 1, 8});
    AbstrDataItem* ruled = CreateDataItem(m_Root.get(), TokenID("vwrTblDerivedRuled"), domain,
                                          Unit<Float64>::GetStaticClass()->CreateDefault());
    // The rule is just the name of the source, which is enough to make the values calculated.
    ruled->SetExpr(SharedStr(source->GetFullName().GetStr()));
    KEL_DataView* view = TableView();
    ASSERT_TRUE(VWR_DataView_AddItem(view, ruled));
    DrawAll(view);
    Click(view, CellCentre(view, 1, 0));
    // Three rows are marked with defined values at both ends, so the range gives no reason for the
    // entry to be grey.
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    Key(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(ChooseFromMenu(view, CellCentre(view, 1, 1), "Ramp Values"));
    EXPECT_TRUE(Offered("Ramp Values")) << "offered, grey";
    EXPECT_TRUE(IsDerivedData(ruled));
    EXPECT_FALSE(IsDerivedData(source));
}

TEST_F(TableViewTest, HeaderEdgesAndTheGapsBetweenHeadersSizeColumns) {
    KEL_DataView* view = FilledView();
    // A reference to the header control, which stays in use while the columns change size.
    TableHeaderControl& header = *static_cast<TableDataView*>(view)->GetViewControl().GetHeader();
    ASSERT_EQ(header.NrEntries(), 3u);
    // Asked for anew at each call, because a drag moves the headers to its right.
    auto rect = [&](SizeT i) { return header.GetHeader(i)->GetAbsDeviceRect(); };
    // Where a press starts, as the headers lie at that moment, and the column whose width the drag sets.
    struct Case {
        // Names the round in the trace of a failed check.
        const char* where;
        std::function<QPoint()> press;
        SizeT column;
    };
    // An edge belongs to the column on its left: a press just inside the left edge of header 2
    // sizes column 1, as the gap does.
    const Case cases[] = {
        {"the left edge of the third header", [&] { return QPoint(rect(2).left() + 1, rect(2).center().y()); }, 1},
        {"the gap right of the second header", [&] { return QPoint(rect(1).right() + 1, rect(1).center().y()); }, 1},
        {"the right edge of the third header", [&] { return QPoint(rect(2).right() - 1, rect(2).center().y()); }, 2},
    };
    int width = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint press = c.press();
        // The new width is the distance from the left edge of the column to the pointer, so the
        // target is that edge plus the wanted width.
        const int to = ColumnOf(view, c.column).GetAbsDeviceRect().left() + width;
        Mouse(view, QEvent::MouseButtonPress, press);
        Mouse(view, QEvent::MouseMove, QPoint(to, press.y()));
        Mouse(view, QEvent::MouseButtonRelease, QPoint(to, press.y()));
        EXPECT_EQ(ColumnOf(view, c.column).CellWidth(), width);
        // The drag must have let go of the pointer at the release, or the next press would go to
        // it.
        EXPECT_EQ(view->GetController(), nullptr);
        // Brings the headers to their new places before the next round asks for them.
        DrawAll(view);
        // Another width for each round, so a drag that does nothing cannot pass with the width
        // that the round before has set.
        width += 10;
    }
}

TEST_F(TableViewTest, ThePointerShowsWhereTextIsEditedAndColumnsAreSized) {
    KEL_DataView* view = FilledView();
    TableHeaderControl& header = *static_cast<TableDataView*>(view)->GetViewControl().GetHeader();
    auto shapeAt = [&](QPoint p) {
        // Not sent through Mouse, which reports the left button as held during a move; here the
        // pointer only hovers.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(Host(view)->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        Host(view)->event(&move);
        return Host(view)->cursor().shape();
    };
    const QRect values = ColumnOf(view, 1).CellRect(1);
    EXPECT_EQ(shapeAt(values.center()), Qt::IBeamCursor) << "an editable cell";
    // The same cell as above: at its edge, sizing goes before editing.
    EXPECT_EQ(shapeAt(QPoint(values.right(), values.center().y())), Qt::SizeHorCursor) << "a column's edge";
    EXPECT_EQ(shapeAt(CellCentre(view, 0, 1)), Qt::ArrowCursor) << "the id column";
    const QRect name = header.GetHeader(2)->GetAbsDeviceRect();
    EXPECT_EQ(shapeAt(name.center()), Qt::IBeamCursor) << "a header that renames its attribute";
    EXPECT_EQ(shapeAt(QPoint(name.left(), name.center().y())), Qt::SizeHorCursor) << "a header's edge";
    const QRect below = ColumnOf(view, 2).GetAbsDeviceRect();
    // Twenty pixels under the last row there is no cell, although the point is within the width of
    // an editable column.
    EXPECT_EQ(shapeAt(QPoint(below.center().x(), below.bottom() + 20)), Qt::ArrowCursor) << "below the rows";
}

TEST_F(TableViewTest, HeadersRenameMoveAndSizeTheirColumns) {
    KEL_DataView* view = FilledView();
    TableHeaderControl& header = *static_cast<TableDataView*>(view)->GetViewControl().GetHeader();
    ASSERT_EQ(header.NrEntries(), 3u);
    EXPECT_EQ(std::string(header.GetHeader(1)->GetText()), "vwrTblValues");
    // A rename shows in the header at once.
    DoubleClick(view, header.GetHeader(1)->GetAbsDeviceRect().center());
    ASSERT_TRUE(view->GetTextEditState().IsEditing());
    // The caret is at the end of the text when the edit begins, so Shift+Home marks all of it and
    // the typing replaces it.
    Key(view, Qt::Key_Home, Qt::ShiftModifier);
    Type(view, "vwrTblAmounts");
    Key(view, Qt::Key_Return);
    // The edit renames the attribute itself, not just the caption of the column.
    EXPECT_EQ(std::string(m_Values->GetName()), "vwrTblAmounts");
    EXPECT_EQ(std::string(header.GetHeader(1)->GetText()), "vwrTblAmounts");
    // So does a change of letter case alone.
    header.GetHeader(1)->SetText(SharedStr("VWRTBLAMOUNTS"));
    // A comparison of names that ignores case would see no change here and leave the old text in
    // the header.
    EXPECT_EQ(std::string(header.GetHeader(1)->GetText()), "VWRTBLAMOUNTS");

    // Dragging the third header onto the second puts its column before it, also when the pointer strays
    // below the header row: the drag is tied to the row.
    const QPoint from = header.GetHeader(2)->GetAbsDeviceRect().center();
    // One hundred pixels under the middle of the second header, which is well outside the header
    // row.
    const QPoint to = header.GetHeader(1)->GetAbsDeviceRect().center() + QPoint(0, 100);
    Mouse(view, QEvent::MouseButtonPress, from);
    Mouse(view, QEvent::MouseMove, to);
    Mouse(view, QEvent::MouseButtonRelease, to);
    EXPECT_EQ(view->GetController(), nullptr) << "the tie ends with the release";
    // The names were in column 2 and now stand before the values.
    EXPECT_EQ(ColumnOf(view, 1).GetActiveAttr(), m_Names);
    DrawAll(view);
    EXPECT_EQ(std::string(header.GetHeader(1)->GetText()), "vwrTblNames");

    // Scrolling the table right moves the headers along; scrolling down leaves them.
    ColumnOf(view, 2).SetWidth(800);
    // A column of 800 pixels makes the table wider than the view, so there is something to scroll
    // to the right.
    DrawAll(view);
    ViewControlOf(view).GetTablePort().ScrollTo(QPoint(30, 40));
    DrawAll(view);
    EXPECT_EQ(ViewControlOf(view).GetTablePort().GetOffset().x(), 30);
    // The header takes over the 30 to the right but not the 40 down, or its row would slide out of
    // sight.
    EXPECT_EQ(ViewControlOf(view).GetHeaderPort().GetOffset(), QPoint(30, 0));
    // What the shared offset is for: each header stays exactly above its column.
    EXPECT_EQ(header.GetHeader(1)->GetAbsDeviceRect().left(), ColumnOf(view, 1).GetAbsDeviceRect().left());
    // Offset and width are put back, so the positions used below lie within the view again.
    ViewControlOf(view).GetTablePort().ScrollTo(QPoint(0, 0));
    ColumnOf(view, 2).SetWidth(120);
    DrawAll(view);

    // Dragging a right edge sizes the column, never below 6 pixels, wherever the pointer goes.
    const QRect c = ColumnOf(view, 2).GetAbsDeviceRect();
    // The press is in the body of the table, not in the header: the edge of a column can be
    // dragged there as well.
    Mouse(view, QEvent::MouseButtonPress, QPoint(c.right(), c.top() + 5));
    // Fifty pixels to the left of the column the width would be negative, so the smallest width is
    // taken.
    Mouse(view, QEvent::MouseMove, QPoint(c.left() - 50, c.top() + 80));
    Mouse(view, QEvent::MouseButtonRelease, QPoint(c.left() - 50, c.top() + 80));
    EXPECT_EQ(ColumnOf(view, 2).CellWidth(), DataItemColumn::c_MinWidth);
    EXPECT_EQ(view->GetController(), nullptr);
    // The right edge is now at the smallest width from the left one. The left edge did not move,
    // so the rectangle taken before the first drag still serves.
    Mouse(view, QEvent::MouseButtonPress, QPoint(c.left() + DataItemColumn::c_MinWidth, c.top() + 5));
    Mouse(view, QEvent::MouseMove, QPoint(c.left() + 70, c.top() - 30));
    Mouse(view, QEvent::MouseButtonRelease, QPoint(c.left() + 70, c.top() - 30));
    // The width follows the horizontal distance alone, 70; that the pointer went above the column
    // does not matter.
    EXPECT_EQ(ColumnOf(view, 2).CellWidth(), 70);
}

} // namespace
} // namespace kel::test
