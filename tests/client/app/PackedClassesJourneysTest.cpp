// Maps of points and polygons classified by class units of packed types, and the legends beside them, as the user
// opens them: what the map draws for a value in no class, what the legend counts for it, and whether the legend's
// columns hold their texts.
#include "MapJourneySupport.h"

#include "client/views/PrimaryDataViewer.h"
#include "tree/api/Tree.h"
#include "tree/data/AbstrDataItem.h"
#include "tree/data/AbstrDataObject.h"
#include "tree/data/DataLocks.h"
#include "viewer/layers/FeatureLayer.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/Legend.h"
#include "viewer/scene/ScrollPort.h"
#include "viewer/table/DataItemColumn.h"
#include "viewer/table/PaletteControl.h"

#include <QScrollBar>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
/// Five towns scored by the sixteen four-bit grades, three of them below every break; three plots with a depth in
/// the four two-bit bands and a height in the two halves of truth values, the first plot below every break of both.
/// The last class of each unit has a colour of its own.
const char* const PackedModel = R"kel(container pcModel {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  unit<UInt4> Grades {
    attribute<Float64> Breaks: DialogType = "Classification", [10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160];
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 160, 0), rgb(0, 0, 0)];
  }
  unit<UInt2> Bands {
    attribute<Float64> Breaks: DialogType = "Classification", [10, 20, 30, 40];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 200, 0), rgb(0, 0, 200), rgb(200, 200, 0)];
  }
  unit<Bool> Halves {
    attribute<Float64> Breaks: DialogType = "Classification", [10, 20];
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
  }
  unit<UInt32> Towns: nrofrows = 5, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{20, 20}, {20, 50}, {20, 80}, {50, 20}, {50, 50}];
    attribute<Float64> Score: [165, 170, 5, 1, 2], cdf = "/Grades/Breaks";
  }
  unit<UInt32> Corners: nrofrows = 15 {
    attribute<World> At: [{10, 10}, {10, 30}, {30, 30}, {30, 10}, {10, 10}, {10, 40}, {10, 60}, {30, 60}, {30, 40}, {10, 40}, {10, 70}, {10, 90}, {30, 90}, {30, 70}, {10, 70}];
    attribute<UInt32> Rank: Expr = "id(Corners) % 5";
  }
  unit<UInt32> Plots: nrofrows = 3, DialogType = "map", DialogData = "Shape" {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, value(id(Corners) / 5, Plots), Corners/Rank)";
    attribute<Float64> Depth: [5, 15, 45], cdf = "/Bands/Breaks";
    attribute<Float64> Height: [5, 15, 25], cdf = "/Halves/Breaks";
  }
}
)kel";
/// Three wells with a depth in two classes of whole numbers, the second from 2^32 up.
const char* const WideBreaksModel = R"kel(container pcModel {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  unit<UInt8> Deep: nrofrows = 2 {
    attribute<Int64> Breaks: DialogType = "Classification", [0, 4294967296];
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(0, 160, 0), rgb(0, 0, 160)];
  }
  unit<UInt32> Wells: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{20, 20}, {50, 50}, {80, 80}];
    attribute<Int64> Depth: [5, 4294967296, 4294967299], cdf = "/Deep/Breaks";
  }
}
)kel";
/// Three wells of two kinds whose labels start with a text that the modeller may change.
const char* const NamedKindsModel = R"kel(container pcModel {
  unit<DPoint> World: Range = "[{0, 0}, {100, 100})";
  parameter<String> Prefix: Expr = "'a rather long name for the kind of well number '";
  unit<UInt8> Kind: nrofrows = 2 {
    attribute<String> Label: Expr = "Prefix + String(id(.))";
    attribute<UInt32> SymbolColor: DialogType = "SymbolColor", [rgb(0, 160, 0), rgb(0, 0, 160)];
  }
  unit<UInt32> Wells: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{20, 20}, {50, 50}, {80, 80}];
    attribute<Kind> Sort: [0, 1, 1];
  }
}
)kel";
// clang-format on

class PackedClassesJourneysTest : public MapJourneyTest {
protected:
    void Start(const char* model = PackedModel) { ASSERT_TRUE(OpenMapWorkbench("pcModel.kel", model)) << Failures(); }
    /// The palette of the map's first legend entry.
    static PaletteControl* LegendPalette(KelControl* map) {
        auto* entry = dynamic_cast<LayerControl*>(LegendOf(map).GetEntry(0));
        return entry ? entry->GetPalette() : nullptr;
    }
    /// The texts of the palette's column of the item, row by row.
    static QStringList Texts(PaletteControl& palette, const AbstrDataItem* item) {
        QStringList texts;
        for (SizeT c = 0; c != palette.NrEntries(); ++c)
            if (DataItemColumn* column = palette.GetColumn(c); item && column->GetActiveAttr() == item)
                for (UInt32 row = 0; row != palette.NrRows(); ++row)
                    texts << QString::fromUtf8(column->GetCellText(palette.GetRecordIndex(row)).c_str());
        return texts;
    }
    /// Whether the frame shows pixels of the colour within a few pixels of the world point.
    static bool Shows(KelControl* frame, DPoint world, const QColor& colour) {
        return PixelsAround(frame, world, 4, 4, [&](const QColor& p) { return p == colour; }) > 2;
    }
    /// Gives the window of the map the size, and draws; false when the map has no window of its own.
    [[nodiscard]] bool ResizeWindow(KelControl* map, QSize size) {
        auto* viewer = qobject_cast<PrimaryDataViewer*>(map->parentWidget());
        if (!viewer || !viewer->SubWindow())
            return false;
        viewer->SubWindow()->resize(size);
        DrawAll();
        return true;
    }
};

// A value below every break of a class unit of four bits, two bits or truth values falls in no class, which such a
// unit keeps as its largest code: the map draws it in the colour of that class, as grids do, and as the legend
// counts it. Values in a class keep their own.
TEST_F(PackedClassesJourneysTest, FeaturesInNoClassOfPackedClassesShowTheClassOfTheLargestCodeAsTheLegendCountsThem) {
    Start();
    const QColor black(0, 0, 0), green(0, 160, 0);
    KelControl* towns = OpenMap("Towns/Score");
    ASSERT_TRUE(towns && towns->View()) << Failures();
    DrawAll();
    SavePicture(towns, "packed-towns");
    const DPoint places[] = {{20, 20}, {20, 50}, {20, 80}, {50, 20}, {50, 50}};
    int shownBlack = 0;
    for (const DPoint& at : places)
        shownBlack += Shows(towns, at, black);
    EXPECT_EQ(shownBlack, 5) << "two towns in class 15 and three in no class, which is class 15";
    EXPECT_FALSE(Shows(towns, places[2], green));
    PaletteControl* palette = LegendPalette(towns);
    ASSERT_TRUE(palette) << Failures();
    const QStringList counts = Texts(*palette, palette->GetCountItem());
    ASSERT_EQ(counts.size(), 16) << counts.join(' ').toStdString();
    EXPECT_EQ(counts.back(), QString::number(shownBlack)) << "the legend counts what the map shows";

    struct Case {
        const char* path;
        QColor noClass, second; ///< the colours of the first plot and of the second
        QString lastCount;
    };
    const Case cases[] = {
        {"Plots/Depth", QColor(200, 200, 0), QColor(200, 0, 0), "2"}, // 5 and 45 in the fourth band
        {"Plots/Height", QColor(0, 0, 200), QColor(200, 0, 0), "2"},  // 5 and 25 in the second half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        KelControl* plots = OpenMap(c.path);
        ASSERT_TRUE(plots && plots->View()) << Failures();
        DrawAll();
        SavePicture(plots, c.path + 6);
        EXPECT_EQ(Pixel(plots, At(plots, {20, 20})), c.noClass) << "below every break";
        EXPECT_EQ(Pixel(plots, At(plots, {20, 50})), c.second);
        PaletteControl* plotPalette = LegendPalette(plots);
        ASSERT_TRUE(plotPalette) << Failures();
        const QStringList plotCounts = Texts(*plotPalette, plotPalette->GetCountItem());
        ASSERT_FALSE(plotCounts.isEmpty());
        EXPECT_EQ(plotCounts.back(), c.lastCount) << plotCounts.join(' ').toStdString();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The legend's column of class breaks is as wide as its widest text: 4294967296 shows whole, and the count column
// beside it moves along instead of covering it.
TEST_F(PackedClassesJourneysTest, TheLegendsColumnOfBreaksHoldsItsLongestText) {
    Start(WideBreaksModel);
    KelControl* map = OpenMap("Wells/Depth");
    ASSERT_TRUE(map && map->View()) << Failures();
    DrawAll();
    SavePicture(map, "wide-breaks");
    PaletteControl* palette = LegendPalette(map);
    ASSERT_TRUE(palette) << Failures();
    DataItemColumn* breaks = nullptr;
    for (SizeT c = 0; c != palette->NrEntries(); ++c)
        if (palette->GetColumn(c)->GetActiveAttr() == Item("Deep/Breaks"))
            breaks = palette->GetColumn(c);
    ASSERT_TRUE(breaks);
    ASSERT_EQ(Texts(*palette, AsDataItem(Item("Deep/Breaks"))).join(' '), "0 4294967296");
    // The ink of the second break's text, from its first column to its last, as wide as the text in its font.
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    const QRect cell = breaks->CellRect(1);
    int first = -1, last = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            if (image.pixelColor(QPoint(x, y) * image.devicePixelRatio()).lightness() < 128) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    ASSERT_GE(first, 0) << "the break is written";
    const QRect text = QFontMetrics(GetFont(FontFace::Default, c_FontSmall)).boundingRect("4294967296");
    EXPECT_GE(last - first + 1, text.width() - 2) << "the whole text shows";
    EXPECT_LT(last, cell.right() - 1) << "with room to its right";
    EXPECT_GE(breaks->CellWidth(), text.width() + 2);
    // A width that the user drags the column's edge to stays, narrow as it may be.
    const QPoint edge(breaks->GetAbsDeviceRect().right() + 1, breaks->CellRect(0).center().y());
    Drag(map, edge, QPoint(breaks->GetAbsDeviceRect().left() + 50, edge.y()));
    DrawAll();
    EXPECT_EQ(breaks->CellWidth(), 50);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// In a narrow map window the legend is wider than its pane, since its columns hold their texts: the pane shows a
// bar across, and the bar moved to its end brings the count column whole into sight. Breaks that become short
// again give their column back its usual width, and the legend fits the pane once more.
TEST_F(PackedClassesJourneysTest, ALegendWiderThanItsPaneScrollsAcrossAndItsColumnsShrinkWithTheirTexts) {
    Start(WideBreaksModel);
    KelControl* map = OpenMap("Wells/Depth");
    ASSERT_TRUE(map && map->View()) << Failures();
    ASSERT_TRUE(ResizeWindow(map, QSize(700, 400)));
    SavePicture(map, "narrow-legend");
    ScrollPort& pane = static_cast<GraphDataView*>(map->View())->GetMapControl().GetLegendPane();
    PaletteControl* palette = LegendPalette(map);
    ASSERT_TRUE(palette) << Failures();
    DataItemColumn* count = nullptr;
    DataItemColumn* breaks = nullptr;
    for (SizeT c = 0; c != palette->NrEntries(); ++c) {
        if (palette->GetColumn(c)->GetActiveAttr() == palette->GetCountItem())
            count = palette->GetColumn(c);
        if (palette->GetColumn(c)->GetActiveAttr() == Item("Deep/Breaks"))
            breaks = palette->GetColumn(c);
    }
    ASSERT_TRUE(count && breaks);
    ASSERT_GT(count->GetAbsDeviceRect().right(), pane.GetEntriesArea().right()) << "the legend is wider than its pane";
    QScrollBar* bar = pane.GetScrollBar(Qt::Horizontal);
    ASSERT_TRUE(bar && bar->isVisible()) << "a bar across the pane";
    EXPECT_EQ(bar->geometry().bottom(), pane.GetAbsDeviceRect().bottom());
    // The bar's right arrow held until the end, as the user scrolls.
    for (int i = 0; i != 100 && bar->value() != bar->maximum(); ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    DrawAll();
    SavePicture(map, "narrow-legend-scrolled");
    const QRect area = pane.GetEntriesArea();
    const QRect counted = count->GetAbsDeviceRect();
    EXPECT_LE(counted.right(), area.right()) << "the count column ends inside the pane";
    EXPECT_GE(counted.left(), area.left());
    // The count of the second class, 2, is drawn in sight: dark ink inside its cell.
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    const QRect cell = count->CellRect(1) & area;
    int ink = 0;
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            ink += image.pixelColor(QPoint(x, y) * image.devicePixelRatio()).lightness() < 128;
    EXPECT_GT(ink, 5) << "the count shows";

    // Short breaks again: the column takes its usual width, and in a wider window the legend needs no bar.
    const int wide = breaks->CellWidth();
    {
        auto* item = const_cast<AbstrDataItem*>(AsDataItem(Item("Deep/Breaks")));
        DataWriteLock lock(item, DwlType::UpdatePrimaryData);
        lock->SetValueAsFloat64(1, 5);
        lock.Commit();
    }
    ASSERT_TRUE(ResizeWindow(map, QSize(1200, 400)));
    ASSERT_EQ(Texts(*palette, AsDataItem(Item("Deep/Breaks"))).join(' '), "0 5");
    EXPECT_LT(breaks->CellWidth(), wide);
    EXPECT_EQ(breaks->CellWidth(), DataItemColumn::c_NumericWidth);
    EXPECT_FALSE(pane.ShowsScrollBar(Qt::Horizontal));
    EXPECT_LE(count->GetAbsDeviceRect().right(), pane.GetEntriesArea().right());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The texts of a column of class values carry the labels of their unit. When the labels become short, because the
// rule that makes them changed, the column that grew to the long ones fits itself to the short ones again.
TEST_F(PackedClassesJourneysTest, AColumnThatGrewToLongLabelsShrinksWhenTheLabelsBecomeShort) {
    Start(NamedKindsModel);
    KelControl* map = OpenMap("Wells/Sort");
    ASSERT_TRUE(map && map->View()) << Failures();
    // A window wide enough for the whole legend, so that every column is drawn.
    ASSERT_TRUE(ResizeWindow(map, QSize(2400, 400)));
    PaletteControl* palette = LegendPalette(map);
    ASSERT_TRUE(palette) << Failures();
    DataItemColumn* kinds = nullptr;
    for (SizeT c = 0; c != palette->NrEntries(); ++c)
        if (const AbstrDataItem* attr = palette->GetColumn(c)->GetActiveAttr();
            attr && static_cast<const TreeItem*>(attr->GetAbstrValuesUnit()) == Item("Kind"))
            kinds = palette->GetColumn(c);
    ASSERT_TRUE(kinds) << "a column shows the kinds with their labels";
    ASSERT_EQ(QString::fromUtf8(kinds->GetCellText(1).c_str()), "1 (a rather long name for the kind of well number 1)");
    // A pass finds the texts too long for the column, and the next one draws it grown to them.
    DrawAll();
    const int wide = kinds->CellWidth();
    const QRect text = QFontMetrics(GetFont(FontFace::Default, c_FontSmall))
                           .boundingRect("1 (a rather long name for the kind of well number 1)");
    ASSERT_GE(wide, text.width()) << "the column grew to its long texts";

    auto* prefix = const_cast<KEL_TreeItem*>(reinterpret_cast<const KEL_TreeItem*>(Item("Prefix")));
    KelSession::Call([&] { KEL_TreeItem_SetExpr(prefix, "'w'"); });
    DrawAll();
    DrawAll();
    EXPECT_EQ(QString::fromUtf8(kinds->GetCellText(1).c_str()), "1 (w1)");
    EXPECT_LT(kinds->CellWidth(), wide) << "the column shrinks with its texts";
    EXPECT_LE(kinds->CellWidth(), DataItemColumn::c_TextWidth);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
