// The main window and the views in it as a user meets them: the palette editor that Insert > Classification and
// Palette opens for an attribute of a small domain, and double clicks of the mouse's other buttons on a legend.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "tree/data/AbstrDataItem.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const PartsModel = R"kel(container mwpModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt8> Kind: nrofrows = 6 {
    attribute<Float32> Share: [0.1, 0.2, 0.2, 0.4, 0.5, 0.5];
  }
  unit<UInt16> Plot: nrofrows = 4 {
    attribute<Float64> Yield: [1.0, 3.0, 3.0, 7.0];
  }
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<Float64> Height: [25, 5, 15];
    attribute<String> Name: ['a', 'b', 'c'];
  }
}
)kel";
// clang-format on

class MainWindowPartsJourneysTest : public MapJourneyTest {
protected:
    void Start(std::uint32_t moreFlags = 0) {
        ASSERT_TRUE(OpenMapWorkbench("cfg/mwpModel.kel", PartsModel, moreFlags)) << Failures();
    }
    /// The captions of the table's columns, first to last.
    static QStringList Captions(KelControl* table) {
        QStringList captions;
        for (SizeT j = 0; j != TableOf(table).NrEntries(); ++j)
            captions << TableOf(table).GetColumn(j)->GetCaption(false);
        return captions;
    }
    /// The texts of the palette table's column of the item, row by row as the user reads them.
    static QStringList Texts(PaletteControl& palette, const AbstrDataItem* item) {
        QStringList texts;
        for (SizeT c = 0; c != palette.NrEntries(); ++c)
            if (DataItemColumn* column = palette.GetColumn(c); item && column->GetActiveAttr() == item)
                for (UInt32 row = 0; row != palette.NrRows(); ++row)
                    texts << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
        return texts;
    }
};

// Insert > Classification and Palette of an attribute of a byte or a 16-bit domain: the editor's count column
// shows how many of the attribute's entities fall into each class. Its counts were kept as 32-bit numbers, which
// counting the entities of such a domain does not give, so the column failed and showed no number.
TEST_F(MainWindowPartsJourneysTest, ThePaletteEditorCountsTheEntitiesOfASmallDomainPerClass) {
    Start(1); // the Insert menu is the administrator's
    // Every entity has a defined value, so every one of them is counted in its class.
    const std::pair<const char*, int> cases[] = {{"Kind/Share", 6}, {"Plot/Yield", 4}};
    for (const auto& [item, entities] : cases) {
        SCOPED_TRACE(item);
        const std::size_t before = Windows().size();
        ClickItem(item);
        ChooseMenu({"&Insert", "Classi&fication and Palette"});
        DrawAll();
        ASSERT_EQ(Windows().size(), before + 1) << Failures();
        KelControl* frame = ActiveFrame();
        EditPaletteView* editor = PaletteEditorOf(frame);
        ASSERT_TRUE(editor) << Failures();
        PaletteControl* palette = editor->GetControl().GetPalette();
        ASSERT_TRUE(palette && palette->GetCountItem());
        const QStringList counts = Texts(*palette, palette->GetCountItem());
        ASSERT_EQ(counts.size(), int(palette->NrRows()));
        int counted = 0;
        for (const QString& text : counts) {
            bool number = false;
            counted += text.toInt(&number);
            EXPECT_TRUE(number) << counts.join('|').toStdString();
        }
        EXPECT_EQ(counted, entities) << counts.join('|').toStdString();
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
}

// Double clicks on a legend entry: the left button's hides the layer, as it always did; a double click of the
// middle button, which does nothing on a single click, was taken for the left button's and hid the layer too.
TEST_F(MainWindowPartsJourneysTest, OnlyTheLeftButtonsDoubleClickOnALegendEntryHidesItsLayer) {
    Start();
    KelControl* map = OpenMap("Sites/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 1u);
    auto& entry = static_cast<LayerControl&>(*legend.GetEntry(0));
    const QPoint at = entry.GetAbsDeviceRect().topLeft() + QPoint(10, 5);
    ASSERT_TRUE(entry.GetLayer()->IsVisible());

    // What the window system sends for a double click: a click, then the double click and its release.
    const auto doubleClick = [&](Qt::MouseButton button) {
        QTest::mouseClick(map, button, {}, at);
        QTest::mouseDClick(map, button, {}, at);
        QTest::mouseRelease(map, button, {}, at);
    };
    doubleClick(Qt::MiddleButton);
    DrawAll();
    EXPECT_TRUE(entry.GetLayer()->IsVisible()) << "the middle button's double click";

    doubleClick(Qt::LeftButton);
    DrawAll();
    EXPECT_FALSE(entry.GetLayer()->IsVisible()) << "the left button's double click";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A column removed from a table stays away when its desktop is stored and opened again: the stored table kept
// the settings of its last column under the name that the removal left over, and brought that column back twice.
TEST_F(MainWindowPartsJourneysTest, AColumnRemovedFromATableStaysAwayWhenItsDesktopOpensAgain) {
    Start();
    NewDesktop("Tables");
    DrawAll();
    KelControl* table = OpenTableOf("Sites");
    ASSERT_TRUE(table && table->View()) << Failures();
    const QStringList all = Captions(table);
    ASSERT_EQ(all.size(), 4) << all.join('|').toStdString();
    const QString removed = all[2];
    ChooseInNextPopup({"&Remove " + removed});
    RightClick(table, TableOf(table).GetColumn(2)->CellRect(0).center());
    DrawAll();
    QStringList left = all;
    left.removeAt(2);
    ASSERT_EQ(Captions(table), left);
    ChooseMenu({"&File", "Save Desktop to &File"});

    // A new session on the same model, the desktop opened again.
    Start();
    OpenDesktop("Tables");
    table = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(table && table->View()) << Failures();
    EXPECT_EQ(Captions(table), left);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
