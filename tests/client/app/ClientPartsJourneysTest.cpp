// Maps, legends, tables and palette editors driven through the main window as a user does: what the scale bar
// labels, what a legend's commands edit, and what a view does with a text being edited.
#include "MapJourneySupport.h"

#include "client/views/KelControl.h"
#include "client/views/PrimaryDataViewer.h"

#include "tree/units/AbstrUnit.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ScaleBar.h"
#include "viewer/map/ViewPort.h"

#include <QTest>
#include <QWheelEvent>

namespace kel::test {
namespace {

// clang-format off
const char* const PartsModel = R"kel(container cpModel {
  unit<DPoint> World: Range = "[{0, 0}, {100000, 100000})";
  unit<UInt32> Corners: nrofrows = 4 {
    attribute<World> At: [{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}];
    attribute<Plots> Plot: Expr = "value(id(Corners) / 4, Plots)";
    attribute<UInt32> Rank: Expr = "id(Corners) % 4";
  }
  unit<UInt32> Plots: nrofrows = 1 {
    attribute<World> Shape (polygon): Expr = "points2sequence(Corners/At, Corners/Plot, Corners/Rank)";
    attribute<UInt32> V: [1];
  }
}
)kel";
// clang-format on

class ClientPartsJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(DataSettings());
        ASSERT_TRUE(Open(Write("cpModel.kel", PartsModel))) << Failures();
    }
    static void Wheel(QWidget* w, QPoint at, int notches) {
        QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, notches * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
    }
};

TEST_F(ClientPartsJourneysTest, EveryTickOfTheScaleBarIsCaptionedAtEveryZoom) {
    Start();
    // A world of 100 km without a metric: the ticks count world units, from tens of thousands down to ones.
    KelControl* map = OpenMap("Plots/Shape");
    ASSERT_TRUE(map && map->View());
    ViewPort& port = PortOf(map);
    for (int notch = 0; notch < 14; ++notch) {
        const ScaleBarTicks ticks = ComputeScaleBarTicks(std::abs(port.Scale()), nullptr);
        SCOPED_TRACE(fmt::sprintf("ticks of %g", ticks.tickValue));
        ASSERT_GT(ticks.tickWidth, 0);
        const QRect bar = port.GetScaleBar().GetAbsDeviceRect();
        const int h = bar.height(), t1 = h / 3, labelTop = std::max(t1 - 14, 0);
        const double barLength = ScaleBar::c_TicksPerBar * ticks.tickWidth;
        const int bars = int(bar.width() / barLength);
        ASSERT_GT(bars, 0);
        double x = (bar.width() - bars * barLength) * 0.5;
        for (int tick = 0; tick < bars * ScaleBar::c_TicksPerBar; ++tick) {
            const int left = bar.left() + int(x), right = bar.left() + int(x + ticks.tickWidth);
            int ink = 0;
            for (int y = bar.top() + labelTop + 1; y < bar.top() + t1 - 1; ++y)
                for (int px = left + 1; px < right; ++px)
                    ink += Pixel(map, QPoint(px, y)).lightness() < 128;
            EXPECT_GT(ink, 0) << "tick " << tick << " has no caption";
            x += ticks.tickWidth;
        }
        if (HasFailure()) {
            SavePicture(map, "scale-bar-uncaptioned");
            break;
        }
        Wheel(map, port.GetAbsDeviceRect().center(), 1);
        DrawAll();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
