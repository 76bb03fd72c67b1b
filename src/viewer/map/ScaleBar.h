// The scale bar in the lower right corner of a view port.
#pragma once

#include "viewer/scene/ScalableObject.h"

#include <QString>

namespace kel {

class UnitMetric;
class ViewPort;

/// What the bar shows: intervals of 1, 2 or 5 times a power of ten, each more than 16 and at most 40 pixels wide.
struct ScaleBarTicks {
    double tickWidth = 0; ///< device pixels per interval; 0 when there is nothing to show
    double tickValue = 0; ///< the distance of one interval in `unitName`
    int decimals = 0;     ///< what the labels need to show the tick values
    QString unitName;
};

/// The ticks for `scale` device pixels per world unit of the metric (none: the ticks count world units). A metre
/// based metric is shown in km, m, cm, mm or nm as the distance needs. Nothing for a scale that is not positive
/// and finite.
ScaleBarTicks ComputeScaleBarTicks(double scale, const UnitMetric* metric);

class ScaleBar : public ScalableObject {
public:
    explicit ScaleBar(ViewPort* port);
    /// Bars of five intervals, centred in the bar's rectangle: interval labels above, a black and red checker,
    /// the bar totals below. Nothing in a rectangle lower than 30 pixels or narrower than one bar.
    bool Draw(GraphDrawer& drawer) override;
    /// The lower right 250 x 48 pixels of the view port, or less of a smaller one.
    QRect GetAbsDeviceRect() const override;

    static constexpr int c_Width = 250, c_Height = 48, c_LeastHeight = 30;
    static constexpr int c_TicksPerBar = 5;

private:
    ViewPort* m_Port;
};

} // namespace kel
