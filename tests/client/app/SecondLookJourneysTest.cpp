// The colours and cell borders of maps in the running window: each journey drives the window as a user does
// and checks what is drawn.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "client/views/KelControl.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/DataView.h"
#include "viewer/themes/Palette.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kel::test {
namespace {

// clang-format off
const char* const SecondLookModel = R"kel(container slModel {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<UInt32> Corners: nrofrows = 4 {
    attribute<World> At: [{1, 1}, {1, 9}, {9, 9}, {9, 1}];
    attribute<Fields> Field: Expr = "value(id(Corners) * 0, Fields)";
    attribute<UInt32> Rank: Expr = "id(Corners)";
  }
  unit<UInt32> Fields: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Field, Corners/Rank)";
  }
  unit<UInt8> Kind: nrofrows = 2 {
    attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(200, 0, 0), rgb(0, 0, 200)];
  }
  unit<UInt8> DepthClass: nrofrows = 4;
  unit<SPoint> Small: Range = "[{0, 0}, {3, 3})" {
    attribute<Float32> Depth: Expr = "Float32(pointcol(id(Small)))", cdf = "DepthBreaks";
    attribute<Float32> DepthBreaks (DepthClass): [0, 1, 2, 3];
    attribute<Kind> Cell: Expr = "value(UInt8(pointcol(id(Small))) % UInt8(2), Kind)";
    attribute<Kind> Gap: Expr = "value(iif(pointcol(id(Small)) == Int16(1), UInt8(255), UInt8(0)), Kind)";
  }
}
)kel";
// clang-format on

class SecondLookJourneysTest : public MapJourneyTest {
protected:
    void Start(const QString& more = {}) {
        JourneyTestBase::Start(TracedSettings() + more);
        ASSERT_TRUE(Open(Write("cfg/slModel.kel", SecondLookModel))) << Failures();
    }
    /// The first device pixel at or after a device position: the first whose centre lies there or beyond, as
    /// the cells are filled.
    static int FirstPixelFrom(double position) { return int(std::ceil(position - 0.5)); }
};

// Cells of over 25 pixels show a border: the first pixel row and column of every cell take the colour of cells
// without a class, and the pixels that belong to a cell keep its colour up to its last.
TEST_F(SecondLookJourneysTest, LargeGridCellsShowTheirBorderOnTheirOwnFirstPixels) {
    Start();
    KelControl* map = OpenMap("Small/Cell");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "grid-borders");
    const Transformation<double> toDevice = PortOf(map).WorldToDevice();
    const QColor border(128, 128, 128); // the colour of no data, unless the user sets another
    const QColor red(200, 0, 0), blue(0, 0, 200);
    ASSERT_GT(std::abs(toDevice.m_Factor.second), 25.0) << "cells large enough for borders";
    // Halfway down the middle row of cells, across the columns: red, blue, red.
    const int y = int(std::floor(toDevice.Apply(DPoint(1.5, 0)).first));
    const QColor columns[] = {red, blue, red};
    for (int c = 1; c <= 2; ++c) {
        const int first = FirstPixelFrom(toDevice.Apply(DPoint(1.5, c)).second);
        EXPECT_EQ(Pixel(map, QPoint(first, y)), border) << "column " << c << " begins with its border";
        EXPECT_EQ(Pixel(map, QPoint(first - 1, y)), columns[c - 1]) << "column " << c - 1 << " up to its last pixel";
        EXPECT_EQ(Pixel(map, QPoint(first + 1, y)), columns[c]) << "column " << c << " after its border";
    }
    // Beyond the last cell no border is drawn.
    const int after = FirstPixelFrom(toDevice.Apply(DPoint(1.5, 3)).second);
    EXPECT_EQ(Pixel(map, QPoint(after - 1, y)), red);
    EXPECT_NE(Pixel(map, QPoint(after, y)), border) << "no border after the last column";
    // Down the first column, whichever way the rows run on screen: each begins with its border as well.
    const int x = int(std::floor(toDevice.Apply(DPoint(0, 0.5)).second));
    std::vector<int> edges;
    for (int r = 0; r <= 3; ++r)
        edges.push_back(FirstPixelFrom(toDevice.Apply(DPoint(r, 0.5)).first));
    std::sort(edges.begin(), edges.end());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Pixel(map, QPoint(x, edges[k])), border) << "row edge " << k << " begins a row";
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(Pixel(map, QPoint(x, edges[k] - 1)), red) << "the row before edge " << k << " up to its last pixel";
    EXPECT_NE(Pixel(map, QPoint(x, edges[3])), border) << "no border after the last row";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Cells without a class take the colour the user chose for no data, as the cells of a written bitmap do.
TEST_F(SecondLookJourneysTest, CellsWithoutAClassShowTheColourOfNoDataThatTheUserChose) {
    Start("[Colors]\nNoData=" + QString::number(0x00A05000) + "\n"); // stored as blue, green, red: (0, 80, 160)
    KelControl* map = OpenMap("Small/Gap");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "no-data-colour");
    EXPECT_EQ(Pixel(map, At(map, DPoint(1.5, 0.5))), QColor(200, 0, 0)) << "a cell of the first class";
    EXPECT_EQ(Pixel(map, At(map, DPoint(1.5, 1.5))), QColor(0, 80, 160)) << "an undefined cell";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A classification without a palette of its own gets a ramp between the two colours the user chose for its ends:
// from black to white over four classes the channels step 0, 63, 127.
TEST_F(SecondLookJourneysTest, ADefaultRampRunsBetweenTheColoursTheUserChoseForItsEnds) {
    Start("[Colors]\nRampStart=0\nRampEnd=" + QString::number(0x00FFFFFF) + "\n");
    KelControl* map = OpenMap("Small/Depth");
    ASSERT_TRUE(map && map->View());
    SavePicture(map, "ramp");
    EXPECT_EQ(Pixel(map, At(map, DPoint(1.5, 0.5))), QColor(0, 0, 0)) << "the first class: the start";
    EXPECT_EQ(Pixel(map, At(map, DPoint(1.5, 1.5))), QColor(63, 63, 63));
    EXPECT_EQ(Pixel(map, At(map, DPoint(1.5, 2.5))), QColor(127, 127, 127));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A polygon selected with the select tool is filled in entry 1 of the colours that the bitmap storage keeps.
TEST_F(SecondLookJourneysTest, APolygonSelectedWithTheSelectToolIsFilledInTheStoragesSecondColour) {
    Start();
    KelControl* map = OpenMap("Fields/Shape");
    ASSERT_TRUE(map && map->View());
    EXPECT_EQ(Pixel(map, At(map, DPoint(5, 5))), QColor(Qt::white)) << "plain polygons show their outlines";
    ClickTool(map, "sbSelectObject");
    QTest::mouseClick(map, Qt::LeftButton, {}, At(map, DPoint(5, 5)));
    DrawAll();
    SavePicture(map, "selected-polygon");
    EXPECT_EQ(Pixel(map, At(map, DPoint(5, 5))), QColor(0x80, 0xC0, 0xF0)) << "selected";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Two cells of the middle row selected with the rectangle tool, the first red, the second without a class and so
// in the middle grey of no data: the window shows both selected. Inverting alone would turn the grey into 127, which
// no eye tells from 128; the dots of the selection show it dark.
TEST_F(SecondLookJourneysTest, ASelectedCellWithoutAClassLooksSelected) {
    Start();
    KelControl* map = OpenMap("Small/Gap");
    ASSERT_TRUE(map && map->View());
    ClickTool(map, "sbSelectRect");
    Drag(map, At(map, DPoint(1.2, 0.2)), At(map, DPoint(1.8, 1.8)));
    DrawAll();
    const QRegion& overlay = static_cast<DataView*>(map->View())->GetSelectionOverlay();
    ASSERT_TRUE(overlay.contains(At(map, DPoint(1.5, 0.5))) && overlay.contains(At(map, DPoint(1.5, 1.5))));
    ASSERT_FALSE(overlay.contains(At(map, DPoint(0.5, 1.5))));
    const QImage shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& image = static_cast<DataView*>(map->View())->GetImage();
    ASSERT_EQ(image.devicePixelRatio(), 1.0);
    // The pixels of a cell, inside its border, that the window shows at least a quarter of the range away from the
    // drawn colour, and those it shows as drawn.
    auto measure = [&](double row, double col, int& marked, int& plain) {
        marked = plain = 0;
        const QRect cell =
            QRect(At(map, DPoint(row + 0.1, col + 0.1)), At(map, DPoint(row + 0.9, col + 0.9))).normalized();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor was = image.pixelColor(x, y), now = shown.pixelColor(x, y);
                const int change = std::max({std::abs(now.red() - was.red()), std::abs(now.green() - was.green()),
                                             std::abs(now.blue() - was.blue())});
                marked += change >= 64;
                plain += change == 0;
            }
        return cell.width() * cell.height();
    };
    int marked = 0, plain = 0;
    const int area = measure(1, 1, marked, plain);
    EXPECT_EQ(Pixel(map, At(map, DPoint(1.5, 1.5))), QColor(128, 128, 128)) << "drawn in the colour of no data";
    ASSERT_GT(area, 100);
    EXPECT_GE(marked, area / 5) << "the selected cell without a class shows marked pixels";
    EXPECT_EQ(plain, 0);
    measure(1, 0, marked, plain);
    EXPECT_EQ(marked, area) << "the selected red cell shows every pixel changed";
    measure(0, 1, marked, plain);
    EXPECT_EQ(plain, area) << "a cell without a class that is not selected shows as drawn";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
