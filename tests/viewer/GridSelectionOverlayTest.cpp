// The selected cells of a grid, shown inverted over the map: which pixels the view inverts as the selection, the
// map's scale and its scrolling change, and that the paint event only inverts what the update pass worked out.
#include "ViewerTestSupport.h"

#include "viewer/layers/GridLayer.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/GridSelectionCache.h"
#include "viewer/map/ViewPort.h"
#include "viewer/themes/IndexCollector.h"
#include "viewer/themes/Selection.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace kel::test {
namespace {

constexpr int c_CellPixels = 10;

class GridSelectionOverlayTest : public ViewerTest {
protected:
    /// A map of a 10 x 10 grid over world rows 90 to 100 and columns 0 to 10, zoomed to 10 pixels a cell. All cells
    /// hold 0 but cell (4, 6), which holds 1, so that its pixels show where it is drawn.
    void Open(const char* name, const AbstrDataItem* shown = nullptr) {
        if (!shown) {
            AbstrUnit* grid = GridUnit((std::string(name) + "Unit").c_str(), 10, 10);
            std::vector<UInt8> cells(100, 0);
            cells[46] = 1;
            shown = Attr<UInt8>(name, grid, cells);
        }
        m_View = MapView({500, 400});
        ASSERT_TRUE(VWR_DataView_AddItem(m_View, shown));
        Zoom(c_CellPixels);
        DrawAll(m_View);
    }
    ViewPort& Port() const { return static_cast<GraphDataView*>(m_View)->GetViewPort(); }
    GridLayer& Layer() const { return static_cast<GridLayer&>(*Port().GetLayerSet().GetLayer(0)); }
    /// Shows `pixels` device pixels per world unit around the middle of the grid.
    void Zoom(double pixels) {
        const QRect area = Port().GetAbsDeviceRect();
        const double halfRows = area.height() / pixels / 2, halfCols = area.width() / pixels / 2;
        Port().SetROI({{95 - halfRows, 5 - halfCols}, {95 + halfRows, 5 + halfCols}});
    }
    QPoint DeviceOf(DPoint world) const {
        const DPoint d = Port().WorldToDevice().Apply(world);
        return QPoint(int(std::floor(d.second)), int(std::floor(d.first)));
    }
    /// The pixels of the port that the image shows in the colour of the pixel at `at`.
    QRegion PixelsLike(QPoint at) const {
        const QImage& image = m_View->GetImage();
        const QColor colour = image.pixelColor(at);
        QRegion like;
        const QRect area = Port().GetAbsDeviceRect();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y) == colour)
                    like += QRect(x, y, 1, 1);
        return like;
    }
    /// What a selected pixel of the colour shows: its inverse, but at the dots of the selection pattern each
    /// channel shifted by half its range. The pattern moves with the map's pans.
    QColor ShownSelected(const QColor& was, QPoint at) const {
        if (!DataView::IsSelectionDot(at, Port().GetScrollOffset()))
            return QColor(255 - was.red(), 255 - was.green(), 255 - was.blue());
        return QColor(std::abs(was.red() - 128), std::abs(was.green() - 128), std::abs(was.blue() - 128));
    }
    /// The pixels that the paint event shows otherwise than the image.
    QRegion PaintedOtherwise() const {
        QImage shown = m_View->GetImage().copy();
        {
            QPainter p(&shown);
            m_View->PaintOverlays(p);
        }
        QRegion changed;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != m_View->GetImage().pixel(x, y)) {
                    const QColor was = m_View->GetImage().pixelColor(x, y), now = shown.pixelColor(x, y);
                    EXPECT_EQ(now, ShownSelected(was, QPoint(x, y))) << x << "," << y;
                    changed += QRect(x, y, 1, 1);
                }
        return changed;
    }

    KEL_DataView* m_View = nullptr;
};

// One selected cell of 10 by 10 pixels adds exactly the block that shows it, and the paint event inverts exactly
// that block; deselecting it takes the block away again. Nothing selected shows nothing.
TEST_F(GridSelectionOverlayTest, OneCellAddsExactlyItsBlock) {
    Open("vwrSelBlock");
    const QPoint cell = DeviceOf(DPoint(95.5, 6.5));
    const QRegion block = PixelsLike(cell);
    ASSERT_EQ(block.rectCount(), 1);
    ASSERT_EQ(block.boundingRect().size(), QSize(c_CellPixels, c_CellPixels));
    EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty());
    const QColor drawn = m_View->GetImage().pixelColor(cell);

    // A selection that holds no cell shows nothing.
    ASSERT_TRUE(Layer().SelectPoint(DPoint(92.5, 2.5), 0, 0));
    ASSERT_TRUE(Layer().SelectAll(false));
    DrawAll(m_View);
    EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty());
    EXPECT_TRUE(PaintedOtherwise().isEmpty());

    ASSERT_TRUE(Layer().SelectPoint(DPoint(95.5, 6.5), 0, 0));
    DrawAll(m_View);
    EXPECT_EQ(m_View->GetSelectionOverlay(), block);
    EXPECT_EQ(PaintedOtherwise(), block);
    EXPECT_EQ(m_View->GetImage().pixelColor(cell), drawn) << "the image itself is not inverted";

    // Ctrl takes it out again, at once: the view has its area of selected cells already.
    ASSERT_TRUE(Layer().SelectPoint(DPoint(95.5, 6.5), 0, UInt32(EventID::CtrlKey)));
    EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty());
    EXPECT_TRUE(PaintedOtherwise().isEmpty());
}

// The area follows the map: a rectangle of cells, a zoom that doubles the cells' size, a pan by 5 pixels, and the
// layer hidden and shown again.
TEST_F(GridSelectionOverlayTest, TheAreaFollowsZoomPanAndVisibility) {
    Open("vwrSelFollow");
    ASSERT_TRUE(Layer().SelectRect({{93, 2}, {96, 5}}, 0)); // the cells of rows 4 to 6, columns 2 to 4
    DrawAll(m_View);
    const QRegion cells = m_View->GetSelectionOverlay();
    EXPECT_EQ(cells.boundingRect().size(), QSize(3 * c_CellPixels, 3 * c_CellPixels));
    EXPECT_EQ(cells.rectCount(), 1);
    EXPECT_TRUE(cells.boundingRect().contains(DeviceOf(DPoint(94.5, 3.5))));

    Zoom(2 * c_CellPixels);
    EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty()) << "a new scale shows nothing until it is worked out";
    DrawAll(m_View);
    EXPECT_EQ(m_View->GetSelectionOverlay().boundingRect().size(), QSize(6 * c_CellPixels, 6 * c_CellPixels));
    EXPECT_EQ(PaintedOtherwise(), m_View->GetSelectionOverlay());

    const QRegion before = m_View->GetSelectionOverlay();
    Port().Pan(QPoint(5, 0));
    EXPECT_EQ(m_View->GetSelectionOverlay(), before.translated(5, 0)) << "moved with the pixels at once";
    DrawAll(m_View);
    EXPECT_EQ(m_View->GetSelectionOverlay(), before.translated(5, 0));
    EXPECT_EQ(PaintedOtherwise(), m_View->GetSelectionOverlay());

    Layer().SetIsVisible(false);
    EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty()) << "a hidden layer takes its cells away";
    Layer().SetIsVisible(true);
    DrawAll(m_View);
    EXPECT_EQ(m_View->GetSelectionOverlay(), before.translated(5, 0));
}

// The area cache of a view port on its own: a clip beside the grid changes nothing, a cell that an index grid
// leaves without entity is never part of the area, and a cache that goes takes its pixels with it.
TEST_F(GridSelectionOverlayTest, TheCacheOfAnIndexGrid) {
    // Four regions' grid: 0, 1, 2 in three quarters of the 4 x 4 cells, none in the fourth.
    AbstrUnit* regions = Domain("vwrSelRegions", 3);
    AbstrUnit* cells = GridUnit("vwrSelRegionCells", 4, 4);
    std::vector<UInt32> numbers;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            numbers.push_back(r < 2 ? (c < 2 ? 0 : 1) : (c < 2 ? 2 : 0xFFFFFFFF));
    AbstrDataItem* indexGrid = Attr<UInt32>("vwrSelRegionGrid", cells, numbers, regions);
    AbstrDataItem* selection = Attr<Bool>("vwrSelRegionSelected", regions, {Bool(1), Bool(1), Bool(1)});
    m_View = MapView({500, 400});
    ASSERT_TRUE(VWR_DataView_AddItem(m_View, indexGrid));
    Zoom(c_CellPixels);
    DrawAll(m_View);

    {
        std::shared_ptr<GridSelectionCache> cache =
            Port().GetGridSelectionCache(selection, GetIndexCollector(indexGrid, nullptr), cells);
        EXPECT_EQ(Port().GetGridSelectionCache(selection, GetIndexCollector(indexGrid, nullptr), cells), cache)
            << "one cache per selection and collector";
        cache->Update(QRegion(Port().GetAbsDeviceRect().right() - 2, 0, 2, 2));
        EXPECT_FALSE(cache->IsValid()) << "a clip beside the grid";
        EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty());

        cache->Update(QRegion(Port().GetAbsDeviceRect()));
        ASSERT_TRUE(cache->IsValid());
        const QRegion shown = m_View->GetSelectionOverlay();
        EXPECT_EQ(cache->GetRegion(), shown);
        EXPECT_EQ(shown.boundingRect().size(), QSize(4 * c_CellPixels, 4 * c_CellPixels));
        int pixels = 0;
        for (const QRect& r : shown)
            pixels += r.width() * r.height();
        EXPECT_EQ(pixels, 12 * c_CellPixels * c_CellPixels) << "three quarters of the cells";
        EXPECT_FALSE(shown.contains(DeviceOf(DPoint(97, 3)))) << "the quarter without entity";
        EXPECT_TRUE(shown.contains(DeviceOf(DPoint(97, 1))));
    }
    EXPECT_TRUE(m_View->GetSelectionOverlay().isEmpty()) << "the cache went with its pixels";
}

// A rectangle is rounded to whole cells half up before it selects: in grid units its first cell is the one its
// lower edge rounds to and it ends before the one its upper edge rounds to, so that an edge through the middle of a
// cell takes the cell at the upper edge and leaves it at the lower one. The grid's rows run down from world row 100,
// so a world rectangle's upper row is its lower edge in grid rows.
TEST_F(GridSelectionOverlayTest, ARectangleSelectsTheCellsOfItsEdgesRoundedHalfUp) {
    Open("vwrSelRounded");
    struct Case {
        WorldRect rect;
        std::vector<SizeT> cells; ///< row * 10 + column
    };
    const Case cases[] = {
        // Grid rows 4 to 5.5 and columns 2.5 to 5: rows 4 and 5, columns 3 and 4.
        {{{94.5, 2.5}, {96, 5}}, {43, 44, 53, 54}},
        // Grid rows 4.5 to 7 and columns 0.4 to 1.6: rows 5 and 6, columns 0 and 1.
        {{{93, 0.4}, {95.5, 1.6}}, {50, 51, 60, 61}},
        // Within one cell, from 0.6 to 1.4 in both directions: no cell at all, the selection stays.
        {{{98.6, 0.6}, {99.4, 1.4}}, {50, 51, 60, 61}},
    };
    for (const Case& c : cases) {
        Layer().SelectRect(c.rect, 0);
        const std::vector<bool> bits = ReadSelection(Layer().GetSelectionAttr(false), 100);
        std::vector<SizeT> selected;
        for (SizeT i = 0; i < SizeT(bits.size()); ++i)
            if (bits[i])
                selected.push_back(i);
        EXPECT_EQ(selected, c.cells) << c.rect.first.first << "," << c.rect.first.second << " to "
                                     << c.rect.second.first << "," << c.rect.second.second;
    }
}

} // namespace
} // namespace kel::test
