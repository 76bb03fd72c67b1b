// Timings of full redraws, printed by bench_KelViewer (--gtest_filter='ViewerBench*' for these alone). They
// assert nothing about time.
#include "../ViewerTestSupport.h"
#include "BestTime.h"

#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <chrono>
#include <cstdio>

namespace kel::test {
namespace {

// The fixture adds nothing of its own; its name is what the test filter selects these timings by.
class ViewerBench : public ViewerTest {};

/// A window whose map, beside the legend's quarter, is 1600 pixels wide.
constexpr int c_WindowWidth = 1600 * 4 / 3;

TEST_F(ViewerBench, ClassifiedGridRedraw) {
    // This makes 100 000 000 cells of one byte each, a count that still fits in an Int32.
    const Int32 n = 10000;
    AbstrUnit* unit = GridUnit("vwrBenchGridUnit", n, n, n, 0, 1);
    AbstrDataItem* grid =
        CreateDataItem(m_Root.get(), TokenID("vwrBenchGrid"), unit, Unit<UInt8>::GetStaticClass()->CreateDefault());
    {
        DataWriteLock lock(grid, DwlType::NewPrimaryData);
        auto cells = debug_valcast<UInt8>(lock.operator->())->GetDataWrite();
        // Row plus column, divided by 80, gives diagonal bands. The largest sum is 9999 + 9999 =
        // 19998, which gives 249 and so fits in a UInt8. Cell 10080 is row 1, column 80, and gets
        // 81 / 80 = 1.
        for (SizeT i = 0; i < SizeT(cells.size()); ++i)
            cells[i] = UInt8((i / n + i % n) / 80);
        lock.Commit();
    }
    KEL_DataView* view = MapView({c_WindowWidth, 1000});
    ASSERT_TRUE(VWR_DataView_AddItem(view, grid));
    // The first draw stays outside the timing, so what is done just once doesn't count as redraw
    // time.
    DrawAll(view);
    SavePicture(view, "bench-grid");
    // The rectangle of the map alone: the legend beside it is not invalidated by the timed runs.
    const QRect port = static_cast<GraphDataView*>(view)->GetViewPort().GetAbsDeviceRect();
    const double draw = BestMilliseconds(5, [&] {
        view->InvalidateRect(port);
        view->UpdateView();
    });
    const QImage& image = view->GetImage();
    // Writing to a volatile keeps the compiler from dropping the copy, whose result is not used
    // otherwise.
    volatile int sink = 0;
    // Copying the same rectangle of pixels gives a yardstick for the speed of the machine, against
    // which the redraw is set.
    const double copy = BestMilliseconds(5, [&] { sink = sink + image.copy(port).width(); });
    // The limit is ten times the copy but at least 50 ms: a copy of 2 ms gives 50, one of 8 ms
    // gives 80. It is printed for the reader and not checked.
    std::printf("grid %d x %d, view %d x %d: redraw %.2f ms, image copy %.2f ms, ratio %.1f, limit %.1f ms\n", n, n,
                port.width(), port.height(), draw, copy, draw / copy, std::max(10 * copy, 50.0));
}

TEST_F(ViewerBench, PolygonRedraw) {
    const SizeT n = 100000;
    AbstrUnit* domain = Domain("vwrBenchPolyDomain", n);
    std::vector<DPolygon> polys;
    std::vector<Float64> values;
    const int side = 400; // 400 x 250 polygons of 6 points
    // Polygon 401 stands in row 1, column 1. Each reaches from c - 0.1 to c + 0.9, so neighbours
    // in a row touch at their points, while a gap of 0.2 separates the rows.
    for (SizeT i = 0; i < n; ++i) {
        const SizeT row = i / side;
        const double r = double(row), c = double(i % side);
        polys.push_back(
            {{r, c}, {r, c + 0.8}, {r + 0.4, c + 0.9}, {r + 0.8, c + 0.8}, {r + 0.8, c}, {r + 0.4, c - 0.1}});
        values.push_back(double(i % 1000));
    }
    // The geometry is not named again below; the values share its domain, and that is what links
    // the two.
    Polygons("vwrBenchPolyGeometry", domain, polys);
    AbstrDataItem* attr = Attr<Float64>("vwrBenchPolyValues", domain, values);
    KEL_DataView* view = MapView({c_WindowWidth, 1000});
    ASSERT_TRUE(VWR_DataView_AddItem(view, attr));
    // One-pixel outlines, as the bare loop draws them: no part of the pen grows with the zoom.
    static_cast<GraphDataView*>(view)->GetViewPort().GetLayerSet().GetLayer(0)->SetTheme(
        std::make_shared<Theme>(
            AspectNr::PenWorldWidth,
            Attr<Float64>("vwrBenchPenWorldWidth", Unit<Void>::GetStaticClass()->CreateDefault(), {0})),
        false);
    // Drawn after the pen theme is set, so the timed redraws start with the theme already in use.
    DrawAll(view);
    SavePicture(view, "bench-polygons");
    ViewPort& port = static_cast<GraphDataView*>(view)->GetViewPort();
    const QRect area = port.GetAbsDeviceRect();
    const double draw = BestMilliseconds(3, [&] {
        view->InvalidateRect(area);
        view->UpdateView();
    });

    // The same polygons in the same colours with a bare painter loop.
    std::vector<QColor> colors;
    // The product is cut to 32 bits, which spreads consecutive indices over unlike colours; the
    // top byte is then set to make them opaque. Index 1 gives 0xFF3779B1.
    for (SizeT i = 0; i < n; ++i)
        colors.push_back(QColor::fromRgb(0xFF000000u | UInt32(i * 2654435761u)));
    QImage target(view->GetImage().size(), QImage::Format_RGB32);
    // The view's own transformation puts the polygons at the same place and scale as in the
    // layer's redraw.
    const Transformation<double> t = port.WorldToDevice();
    const double bare = BestMilliseconds(3, [&] {
        QPainter p(&target);
        p.setClipRect(area);
        p.setPen(QColor(64, 64, 64));
        // One ring serves all polygons, so that the loop doesn't measure an allocation for each.
        QPolygon ring;
        for (SizeT i = 0; i < n; ++i) {
            ring.resize(int(polys[i].size()));
            for (std::size_t k = 0; k < polys[i].size(); ++k) {
                // A DPoint holds the row first and the column second, whereas QPoint takes x
                // before y, hence the swap in the next line.
                DPoint d = t.Apply(polys[i][k]);
                ring[int(k)] = QPoint(int(std::lround(d.second)), int(std::lround(d.first)));
            }
            p.setBrush(colors[i]);
            p.drawPolygon(ring, Qt::OddEvenFill);
        }
    });
    std::printf("%u polygons, view %d x %d: layer redraw %.2f ms, bare painter loop %.2f ms, ratio %.2f (limit 1.5)\n",
                n, area.width(), area.height(), draw, bare, draw / bare);
}

TEST_F(ViewerBench, ArcsRedrawnInASmallRegion) {
    // 100000 arcs of four points, each with a colour and a width of its own; a box of 40 pixels drawn anew, as
    // when the focus moves or a caret passes: the pens are the arcs' of the last pass.
    const SizeT n = 100000;
    AbstrUnit* domain = Domain("vwrBenchArcDomain", n);
    std::vector<DPolygon> arcs;
    std::vector<UInt32> colors;
    std::vector<Float64> widths;
    const int side = 400;
    for (SizeT i = 0; i < n; ++i) {
        const double r = double(i / side), c = double(i % side);
        arcs.push_back({{r, c}, {r + 0.3, c + 0.3}, {r + 0.1, c + 0.6}, {r + 0.5, c + 0.8}});
        // Just the low 24 bits are kept. As the multiplier is odd and there are fewer than 2^24
        // arcs, no two arcs get the same colour, so pens can't be shared between them.
        colors.push_back(UInt32(i * 2654435761u) & 0xFFFFFF);
        // The widths go 1, 2, 3, 4 and start again.
        widths.push_back(double(1 + i % 4));
    }
    AbstrDataItem* lines = Attr<DPolygon>("vwrBenchArcs", domain, arcs, m_World, VC_Sequence);
    KEL_DataView* view = MapView({c_WindowWidth, 1000});
    ASSERT_TRUE(VWR_DataView_AddItem(view, lines));
    ViewPort& port = static_cast<GraphDataView*>(view)->GetViewPort();
    GraphicLayer& layer = *port.GetLayerSet().GetLayer(0);
    layer.SetTheme(
        Theme::CreateThemeForAttribute(AspectNr::PenColor, Attr<UInt32>("vwrBenchArcColors", domain, colors)), false);
    layer.SetTheme(std::make_shared<Theme>(AspectNr::PenWidth, Attr<Float64>("vwrBenchArcWidths", domain, widths)),
                   false);
    DrawAll(view);
    SavePicture(view, "bench-arcs");
    const QRect area = port.GetAbsDeviceRect();
    // The centre of the map is the top left corner of the box, which extends 40 pixels right and
    // down from there.
    const QRect box(area.center(), QSize(40, 40));
    const double small = BestMilliseconds(5, [&] {
        view->InvalidateRect(box);
        view->UpdateView();
    });
    // The same two calls over the whole port, to show how far the cost follows the size of the
    // region.
    const double full = BestMilliseconds(3, [&] {
        view->InvalidateRect(area);
        view->UpdateView();
    });
    std::printf("%u arcs with pen themes, view %d x %d: a box of 40 pixels %.2f ms, the whole view %.2f ms\n", n,
                area.width(), area.height(), small, full);
}

} // namespace
} // namespace kel::test
