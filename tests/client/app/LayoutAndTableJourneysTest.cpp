// Tables and their scroll ports as the user meets them in a small window: the keys that scroll a table without
// moving its cursor.
#include "JourneySupport.h"

#include "viewer/scene/ScrollPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/TextEditState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

namespace kel::test {
namespace {

// clang-format off
const char* const WideModel = R"kel(container ltModel {
  unit<UInt32> Rows: nrofrows = 300 {
    attribute<UInt32> A: Expr = "UInt32(id(Rows)) * 1000000";
    attribute<UInt32> B: Expr = "UInt32(id(Rows)) * 2000000";
    attribute<UInt32> C: Expr = "UInt32(id(Rows)) * 3000000";
    attribute<UInt32> D: Expr = "UInt32(id(Rows)) * 4000000";
    attribute<UInt32> E: Expr = "UInt32(id(Rows)) * 5000000";
    attribute<UInt32> F: Expr = "UInt32(id(Rows)) * 6000000";
    attribute<UInt32> G: Expr = "UInt32(id(Rows)) * 7000000";
    attribute<UInt32> H: Expr = "UInt32(id(Rows)) * 8000000";
  }
}
)kel";

const char* const LabelledModel = R"kel(container lbModel {
  unit<Float32> m: Expr = "BaseUnit('m', Float32)";
  unit<UInt32> Roads: nrofrows = 2 {
    attribute<UInt32> Lanes: Label = "Number of lanes", [2, 4];
    attribute<m> Len: Label = "Length of the road", [150, 2500];
    attribute<UInt32> Plain: [7, 8];
  }
}
)kel";
// clang-format on

class LayoutAndTableJourneysTest : public CleanJourneyTest {
protected:
    void StartWithTheModel() {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("ltModel.kel", WideModel))) << Failures();
        DrawAll();
    }
    static ScrollPort& TablePortOf(KelControl* table) {
        return static_cast<TableDataView*>(table->View())->GetViewControl().GetTablePort();
    }
};

// A table wider and taller than its window. Ctrl with the arrows scrolls by a hundred pixels, Ctrl+End shows the
// last rows from the first column on, however far the table was scrolled across, and Ctrl+Home the first rows;
// the cursor stays where it was.
TEST_F(LayoutAndTableJourneysTest, CtrlEndShowsTheLastRowsFromTheirStart) {
    StartWithTheModel();
    KelControl* table = OpenTableOf("Rows");
    ASSERT_TRUE(table && table->View()) << Failures();
    table->parentWidget()->resize(260, 220);
    DrawAll();
    TableControl& rows = TableOf(table);
    ASSERT_EQ(rows.NrRows(), 300u);
    DataItemColumn* first = ColumnNamed(table, "A");
    ASSERT_TRUE(first) << Failures();
    ScrollPort& port = TablePortOf(table);
    ASSERT_TRUE(port.ShowsScrollBar(Qt::Horizontal)) << "the table is wider than its window";
    ASSERT_TRUE(port.ShowsScrollBar(Qt::Vertical));
    const QRect sight = port.GetEntriesArea();
    auto inSight = [&](UInt32 row) { return sight.contains(first->CellRect(row)); };
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(table, k, modifiers);
        DrawAll();
    };
    QTest::mouseClick(table, Qt::LeftButton, {}, first->CellRect(2).center());
    DrawAll();
    ASSERT_EQ(rows.RowRange().caret, 2u);

    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(port.GetOffset().x(), 200);
    EXPECT_FALSE(sight.contains(first->CellRect(2))) << "the first column is scrolled out of sight";
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(port.GetOffset().x(), 100);

    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(port.GetOffset().x(), 0);
    EXPECT_GT(port.GetOffset().y(), 0);
    EXPECT_TRUE(inSight(299)) << "the last row of the first column";
    EXPECT_EQ(port.GetScrollBar(Qt::Horizontal)->value(), 0);
    EXPECT_EQ(port.GetScrollBar(Qt::Vertical)->value(), port.GetScrollBar(Qt::Vertical)->maximum());
    EXPECT_EQ(rows.RowRange().caret, 2u);

    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(port.GetOffset(), QPoint(0, 0));
    EXPECT_TRUE(inSight(0));
    EXPECT_EQ(rows.RowRange().caret, 2u);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Columns of attributes with a label are headed by the label, as the tree shows them, in the header and in the
// table copied as text; editing a header still starts from the name.
TEST_F(LayoutAndTableJourneysTest, ColumnsAreHeadedByTheLabelsOfTheirAttributes) {
    Start(TracedSettings());
    ASSERT_TRUE(Open(Write("lbModel.kel", LabelledModel))) << Failures();
    DrawAll();
    KelControl* table = OpenTableOf("Roads");
    ASSERT_TRUE(table && table->View()) << Failures();
    TableControl& rows = TableOf(table);
    ASSERT_EQ(rows.NrEntries(), 4u) << "the id and the three attributes";
    auto header = [&](SizeT j) { return std::string(HeadersOf(table).GetHeader(j)->GetText()); };
    EXPECT_EQ(header(1), "Number of lanes");
    const std::string metric =
        rows.GetColumn(2)->GetActiveAttr()->GetAbstrValuesUnit()->GetFormattedMetricStr().c_str();
    EXPECT_FALSE(metric.empty()) << "metres";
    EXPECT_EQ(header(2), "Length of the road" + metric);
    EXPECT_EQ(header(3), "Plain") << "no label: the name";

    QTest::mouseClick(table, Qt::LeftButton, {}, rows.GetColumn(1)->CellRect(0).center());
    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
    DrawAll();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), "id;Number of lanes;Length of the road" + metric + ";Plain");
    EXPECT_EQ(lines[1].toStdString(), "0;2;150;7");

    // Editing a header starts from the attribute's name, not from its label.
    QTest::mouseDClick(table, Qt::LeftButton, {}, HeaderRect(table, 1).center());
    EXPECT_EQ(EditedText(table), "Lanes");
    QTest::keyClick(table, Qt::Key_Escape);
    DrawAll();
    EXPECT_EQ(header(1), "Number of lanes");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
