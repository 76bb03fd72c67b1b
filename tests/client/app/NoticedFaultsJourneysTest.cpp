// Faults that users met in the running window: each journey drives the window as the user did and checks what is
// drawn or stored.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "client/views/KelControl.h"

#include "tree/data/AbstrDataItem.h"
#include "viewer/layers/WorldCoords.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/table/TableControl.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const FaultsModel = R"kel(container nfModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  attribute<Float32> Depth (Field): [1, 2, 2, 2, 3, 5, 8, null, 13, 13];
  unit<UInt8> DepthClass: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 5, 10];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<UInt8> Soil: nrofrows = 4 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
    attribute<String> Label: ['clay', 'sand', 'peat', 'loam'];
  }
  unit<SPoint> Land: StorageName = "%projDir%/data/soil.asc" {
    attribute<Soil> GridData;
    attribute<Soil> Turned: Expr = "value(UInt8(3) - UInt8(GridData), Soil)";
  }
}
)kel";
// clang-format on

class NoticedFaultsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        Write("data/soil.asc", QuadrantSoilGrid);
        ASSERT_TRUE(Open(Write("cfg/nfModel.kel", FaultsModel))) << Failures();
    }
    static DataItemColumn* ColumnOf(PaletteControl& palette, const AbstrDataItem* item) {
        for (SizeT c = 0; c != palette.NrEntries(); ++c)
            if (DataItemColumn* column = palette.GetColumn(c); column->GetActiveAttr() == item)
                return column;
        return nullptr;
    }
};

// A break typed with a decimal point into the palette editor is stored as typed, as whole numbers are.
TEST_F(NoticedFaultsJourneysTest, ADecimalBreakTypedIntoThePaletteEditorIsStoredAsTyped) {
    Start();
    const auto [map, editor, frame] = OpenMapAndPaletteEditor("Depth");
    ASSERT_TRUE(map && map->View());
    ASSERT_TRUE(editor);
    PaletteControl& palette = *editor->GetControl().GetPalette();
    DataItemColumn* breaks = ColumnOf(palette, palette.GetClassification());
    ASSERT_TRUE(breaks);
    ASSERT_GE(palette.NrRows(), 2u);
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"4", "4"}, {"1.5", "1.5"}, {"0.25", "0.25"}, {"2e1", "20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QPoint cell = breaks->CellRect(1).center();
        QTest::mouseDClick(frame, Qt::LeftButton, {}, cell);
        DrawAll();
        QWidget* typed = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        QTest::keyClick(typed, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(typed, c.typed);
        DrawAll();
        ASSERT_TRUE(frame->View()->GetTextEditState().IsEditing());
        QTest::keyClick(frame, Qt::Key_Return);
        DrawAll();
        EXPECT_FALSE(frame->View()->GetTextEditState().IsEditing());
        EXPECT_EQ(std::string(breaks->GetCellText(palette.GetRecordIndex(1)).c_str()), c.stored);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// "Default View" of a classification whose breaks the script writes as values opens the palette editor on those
// breaks and their colours.
TEST_F(NoticedFaultsJourneysTest, TheDefaultViewOfBreaksWrittenInTheScriptEditsThem) {
    Start();
    ClickItem("DepthClass/Breaks");
    const std::size_t before = Windows().size();
    QTest::keyClick(m_Window->TreeView(), Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(Windows().size(), before + 1) << Failures();
    KelControl* frame = FrameOf(Windows().back());
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor);
    PaletteControl* palette = editor->GetControl().GetPalette();
    ASSERT_TRUE(palette) << "the editor shows a palette table";
    EXPECT_EQ(palette->GetClassification(), Item("DepthClass/Breaks"));
    ASSERT_EQ(palette->NrRows(), 3u);
    DataItemColumn* breaks = ColumnOf(*palette, palette->GetClassification());
    ASSERT_TRUE(breaks);
    QStringList texts;
    for (UInt32 row = 0; row != palette->NrRows(); ++row)
        texts << QString::fromUtf8(breaks->GetCellText(palette->GetRecordIndex(row)).c_str());
    EXPECT_EQ(texts.join(' ').toStdString(), "0 5 10");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// With a map of soils calculated from a grid file open, filling a district of the file's own grid stores the new
// cells, redraws both maps and leaves the log without a conflict of the file's times.
TEST_F(NoticedFaultsJourneysTest, PaintingAFileGridUnderAMapCalculatedFromItKeepsTheFileTimesApart) {
    Start();
    // A click on the third row of a table of the soils makes peat the paint value of the soil maps.
    KelControl* table = OpenTableOf("Soil/Label");
    ASSERT_TRUE(table && table->View());
    QTest::mouseClick(table, Qt::LeftButton, {}, TableOf(table).GetColumn(1)->CellRect(2).center());
    DrawAll();
    KelControl* turned = OpenMap("Land/Turned");
    ASSERT_TRUE(turned && turned->View());
    KelControl* soil = OpenMap("Land/GridData");
    ASSERT_TRUE(soil && soil->View());
    const AbstrUnit* cells = AsDataItem(Item("Land/GridData"))->GetAbstrDomainUnit();
    const QPoint corner = At(soil, ToWorldTransformation(cells).Apply(DPoint(0.5, 0.5)));
    ChooseInNextPopup({"Fill District with 2 (peat)"});
    RightClick(soil, corner);
    DrawAll();
    EXPECT_EQ(Pixel(soil, corner), QColor(0, 0, 200)) << "peat";
    BringForward(turned);
    EXPECT_EQ(Pixel(turned, At(turned, ToWorldTransformation(cells).Apply(DPoint(0.5, 0.5)))), QColor(0, 200, 0))
        << "3 - peat is sand";
    EXPECT_EQ(m_Complaints.Take(), "");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
