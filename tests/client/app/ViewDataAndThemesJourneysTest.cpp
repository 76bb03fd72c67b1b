// Maps of attributes whose classes the model gives: the items that the view makes for them, and what the user
// sees of those classes when the model's items change.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"

#include "tree/data/AbstrDataItem.h"
#include "tree/units/AbstrUnit.h"
#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/PaletteControl.h"
#include "viewer/themes/Palette.h"
#include "viewer/themes/Theme.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const ClassesModel = R"kel(container vdModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Row: Range = "[{0, 0}, {1, 6})", DialogData = "World";
  attribute<Float32> Rain (Row): [0, 0.5, 1, 2, 3, null], cdf = "WetClass/Breaks";
  unit<UInt8> WetClass: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 3];
  }
  unit<Float32> Depth: Range = "[0, 10)";
  attribute<Depth> Level (Row): [0, 1, 2, 3, 4, 5];
  unit<UInt8> LevelClass: nrofrows = 2 {
    attribute<Depth> Breaks: DialogType = "Classification", [0, 3];
  }
}
)kel";
// clang-format on

class ViewDataAndThemesJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("vdModel.kel", ClassesModel))) << Failures();
    }
    /// The colours of the six cells of the row, as the map shows them.
    static QStringList RowColours(KelControl* map) {
        QStringList colours;
        for (int cell = 0; cell != 6; ++cell)
            colours << Pixel(map, At(map, DPoint(0.5, cell + 0.5))).name();
        return colours;
    }
    /// The colours of a ramp of default colours over n classes, as the map draws them.
    static QStringList Ramp(UInt32 n) {
        QStringList colours;
        for (StoredColor c : CreateDefaultPalette(n, true))
            colours << QColor::fromRgb(ToArgb(c)).name();
        return colours;
    }
    static QString NoClass() { return QColor::fromRgb(ToArgb(GetDefaultColor(c_NoClassColorIndex))).name(); }
    /// The name that the stored view keeps for a reference of the layer's theme of the aspect.
    static std::string StoredRef(KelControl* map, const char* aspect, const char* ref) {
        const TreeItem* context = PortOf(map).GetLayerSet().GetLayer(0)->GetContext();
        const TreeItem* theme = context ? context->GetConstSubTreeItemByID(TokenID(aspect)) : nullptr;
        const TreeItem* stored = theme ? theme->GetConstSubTreeItemByID(TokenID(ref)) : nullptr;
        return stored ? GetDialogData(stored).c_str() : "<none>";
    }
};

// A classification that the attribute's cdf names, whose class unit has no colours: the map takes the model's
// classes in a ramp of default colours, kept as a palette of the class unit in the desktop's view data, and stores
// the model's classification with the view. A break typed in the palette editor of the model's classification moves
// the cells of the map.
TEST_F(ViewDataAndThemesJourneysTest, ModelClassesWithoutColoursTakeARampOnTheirClassUnitAndFollowItsBreaks) {
    Start();
    NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    KelControl* map = OpenMap("Rain");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QStringList ramp = Ramp(3);
    EXPECT_EQ(RowColours(map), (QStringList{ramp[0], ramp[0], ramp[1], ramp[1], ramp[2], NoClass()}));
    const TreeItem* desktop = PortOf(map).GetContext();
    while (desktop && desktop->GetParent() && std::string(desktop->GetParent()->GetName()) != "Desktops")
        desktop = desktop->GetParent();
    ASSERT_TRUE(desktop);
    const std::string palettePath = std::string(desktop->GetFullName().GetStr()) + "/ViewData/WetClass/BrushColor";
    const KEL_TreeItem* palette = Item(palettePath.c_str());
    ASSERT_TRUE(palette) << "the ramp is a palette of the class unit in the desktop's view data, " << palettePath;
    EXPECT_EQ(std::string(palette->ReadPropertyText(TokenID("DialogType")).c_str()), "BrushColor");
    EXPECT_EQ(StoredRef(map, "BrushColor", "ClassBreaks"), "/WetClass/Breaks");
    EXPECT_EQ(StoredRef(map, "BrushColor", "PaletteAttr"), palettePath);

    // The model's classification in its own palette editor: a second break of 2 puts the cell of 1 in the first
    // class.
    KelControl* frame = OpenDefaultView("WetClass/Breaks");
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor) << Failures();
    PaletteControl& classes = *editor->GetControl().GetPalette();
    DataItemColumn* breaks = nullptr;
    for (SizeT c = 0; c != classes.NrEntries(); ++c)
        if (classes.GetColumn(c)->GetActiveAttr() == AsDataItem(Item("WetClass/Breaks")))
            breaks = classes.GetColumn(c);
    ASSERT_TRUE(breaks);
    QTest::mouseClick(frame, Qt::LeftButton, {}, breaks->CellRect(1).center());
    QTest::keyClicks(frame, "2");
    QTest::keyClick(frame, Qt::Key_Return);
    DrawAll();
    ASSERT_EQ(ValuesOf("WetClass/Breaks", 3), (QStringList{"0", "2", "3"})) << Failures();
    BringForward(map);
    const QStringList moved{ramp[0], ramp[0], ramp[0], ramp[1], ramp[2], NoClass()};
    EXPECT_EQ(RowColours(map), moved);

    // The desktop taken up again shows the model's classes in the same palette.
    OpenDesktop("<Default Desktop>");
    ASSERT_TRUE(Windows().empty());
    OpenDesktop("Work");
    map = FrameOfStyle(ViewStyle::Map);
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_EQ(RowColours(map), moved);
    const ClassificationItems& items =
        PortOf(map).GetLayerSet().GetLayer(0)->GetActiveTheme()->GetClassificationItems();
    EXPECT_EQ(items.breaks, AsDataItem(Item("WetClass/Breaks")));
    EXPECT_EQ(items.palette, AsDataItem(palette));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A classification of the values unit chosen in the layer's "Classification" menu, whose class unit has no
// colours, shows its classes in the default ramp, not every cell in the colour of no class.
TEST_F(ViewDataAndThemesJourneysTest, AClassificationWithoutColoursChosenInTheLayersMenuShowsItsClasses) {
    Start();
    KelControl* map = OpenMap("Level");
    ASSERT_TRUE(map && map->View()) << Failures();
    const QPoint cell = At(map, DPoint(0.5, 0.5));
    ASSERT_TRUE(MenuEntriesAt(map, cell, false).contains("Level/Classification//LevelClass/Breaks")) << Failures();
    ChooseInNextPopup({"Level", "Classification", "/LevelClass/Breaks"});
    RightClick(map, cell);
    DrawAll();
    const QStringList ramp = Ramp(2);
    EXPECT_EQ(RowColours(map), (QStringList{ramp[0], ramp[0], ramp[0], ramp[1], ramp[1], ramp[1]}));
    EXPECT_TRUE(Item("DesktopRoot/Desktops/DefaultDesktop/ViewData/LevelClass/BrushColor"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
