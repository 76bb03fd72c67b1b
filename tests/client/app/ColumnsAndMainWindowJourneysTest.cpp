// Column commands of tables and parts of the main window, driven as a user does.
#include "MapJourneySupport.h"

#include "client/app/ItemHelpers.h"
#include "client/views/KelControl.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/scene/ContextParams.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/EditPaletteControl.h"
#include "viewer/table/PaletteControl.h"

#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const TownsModel = R"kel(container cmModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<SPoint> Field: Range = "[{0, 0}, {1, 10})", DialogData = "World";
  attribute<Float32> Rain (Field): [0, 0.5, 1, 2, 3, null, 4, 5, 6, 7], cdf = "RainClass/Breaks";
  unit<UInt8> RainClass: nrofrows = 3 {
    attribute<Float32> Breaks: DialogType = "Classification", [0, 1, 3];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255)];
  }
  unit<UInt8> PopClasses: nrofrows = 2 {
    attribute<Float64> ClassBreaks: DialogType = "Classification", [0, 4];
  }
  unit<UInt32> Towns: nrofrows = 5 {
    attribute<Float64> Pop: Label = "Population", cdf = "/PopClasses/ClassBreaks", url = "pop.htm", [0, 1, 2, 3, 8];
  }
}
)kel";
// Two fields drawn with their outlines, each with one outline colour for all: undefined for Fields, green for
// Plots.
const char* const OutlinesModel = R"kel(container olModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Corners: nrofrows = 8 {
    attribute<World> At: [{100, 100}, {100, 400}, {400, 400}, {400, 100}, {500, 500}, {500, 900}, {900, 900}, {900, 500}];
    attribute<UInt32> Shape: Expr = "id(Corners) / 4";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Fields: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(Corners/Shape, Fields), Corners/Rank)" {
      parameter<UInt32> Outline: DialogType = "PenColor", [null];
    }
  }
  unit<UInt32> Plots: nrofrows = 2 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(Corners/Shape, Plots), Corners/Rank)" {
      parameter<UInt32> Outline: DialogType = "PenColor", [rgb(0, 160, 0)];
    }
  }
}
)kel";
// clang-format on

class ColumnsAndMainWindowJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cmModel.kel", TownsModel))) << Failures();
    }
};

// "Copy" on a column's menu makes a copy that still stands for the same values: it keeps the classification and
// the metadata page of its source, but not its label, so that the new column and its node show the copy's name.
TEST_F(ColumnsAndMainWindowJourneysTest, ACopiedColumnKeepsItsClassificationAndMetadataButNotItsLabel) {
    Start();
    KelControl* table = OpenTableOf("Towns");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT pop = ColumnOf(table, "Pop");
    ASSERT_NE(pop, SizeT(-1));
    ChooseInNextPopup({"&Copy Population"});
    RightClick(table, HeaderRect(table, pop).center());
    DrawAll();

    const KEL_TreeItem* copy = Item("Towns/PopCopy0");
    ASSERT_TRUE(copy) << Failures();
    EXPECT_EQ(ColumnOf(table, "PopCopy0"), pop) << "the copy stands left of its source";
    EXPECT_EQ(Column(table, pop).GetCaption(false), "PopCopy0");
    EXPECT_EQ(PropertyText(copy, "Label"), "");
    EXPECT_EQ(PropertyText(copy, "cdf"), "/PopClasses/ClassBreaks");
    EXPECT_EQ(PropertyText(copy, "url"), "pop.htm");
    EXPECT_EQ(ValuesOf("Towns/PopCopy0", 5).join('|'), "0|1|2|3|8");
}

// A palette editor kept with its desktop refers to its items as every stored view does: each reference is a
// sub-item of the view's "PaletteControl" item whose DialogData holds the full name; the editor comes back with
// them when the desktop opens again.
TEST_F(ColumnsAndMainWindowJourneysTest, APaletteEditorKeepsItsItemsAsReferencesInItsDesktop) {
    Start();
    JourneyTestBase::NewDesktop("Work");
    QApplication::setActiveWindow(m_Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
    KelControl* map = OpenMap("Rain");
    ASSERT_TRUE(map && map->View()) << Failures();
    EditPaletteView* editor = EditPalette(map);
    ASSERT_TRUE(editor) << Failures();
    const std::string context = editor->GetContext()->GetFullName().GetStr();
    OpenDesktop("<Default Desktop>");

    const auto* stored = static_cast<const TreeItem*>(Item((context + "/PaletteControl").c_str()));
    ASSERT_TRUE(stored) << context;
    const std::pair<const char*, const char*> refs[] = {
        {"ThemeAttr", "/Rain"}, {"ClassBreaks", "/RainClass/Breaks"}, {"PaletteAttr", "/RainClass/BrushColor"}};
    for (auto [name, full] : refs) {
        SCOPED_TRACE(name);
        const TreeItem* ref = stored->GetConstSubTreeItemByID(TokenID(name));
        ASSERT_TRUE(ref);
        EXPECT_FALSE(ref->IsDataItem()) << "a reference, not a parameter";
        EXPECT_EQ(std::string(GetDialogData(ref).c_str()), full);
    }

    OpenDesktop("Work");
    DrawAll();
    EditPaletteView* shown = nullptr;
    for (PrimaryDataViewer* viewer : Windows())
        shown = shown ? shown : PaletteEditorOf(FrameOf(viewer));
    ASSERT_TRUE(shown) << Failures();
    const PaletteControl& palette = *shown->GetControl().GetPalette();
    ASSERT_TRUE(palette.GetClassification() && palette.GetThemeAttr());
    EXPECT_EQ(std::string(palette.GetClassification()->GetFullName().GetStr()), "/RainClass/Breaks");
    EXPECT_EQ(std::string(palette.GetThemeAttr()->GetFullName().GetStr()), "/Rain");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// An outline colour given as one value for all polygons draws every outline in it; where that value is undefined
// the outlines keep the colour that polygon layers draw them in by default, instead of vanishing.
TEST_F(ColumnsAndMainWindowJourneysTest, AnUndefinedOutlineColourForAllPolygonsLeavesTheirOwnColour) {
    JourneyTestBase::Start(TracedSettings());
    ASSERT_TRUE(Open(Write("olModel.kel", OutlinesModel))) << Failures();
    struct Case {
        const char* map;
        StoredColor outline;
    };
    for (const Case& c : {Case{"Fields/Shape", FeatureLayer::c_DefaultOutlineColor}, Case{"Plots/Shape", 0x00A000}}) {
        SCOPED_TRACE(c.map);
        KelControl* map = OpenMap(c.map);
        ASSERT_TRUE(map && map->View()) << Failures();
        const QColor outline = QColor::fromRgb(ToArgb(c.outline));
        // On the upper edge of the first field.
        EXPECT_GT(PixelsAround(map, DPoint(400, 250), 3, 3, [&](const QColor& p) { return p == outline; }), 0);
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
