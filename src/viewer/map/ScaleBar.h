// The scale bar in the lower left corner of a view port.
#pragma once

#include "viewer/scene/ScalableObject.h"

#include <QString>
#include <vector>

namespace kel {

class ViewPort;

/// The ticks of a scale bar: a round length in the unit of the label, and its pixels.
struct ScaleBarLayout {
    double pixelsPerTick = 0;
    int nrTicks = 0;
    std::vector<QString> tickTexts;
    QString unitText;
};

/// Chooses ticks of 1, 2 or 5 times a power of ten, in metres, kilometres or smaller units, so that the bar
/// takes at most `maxPixels`. `pixelsPerUnit` is the map scale, `metresPerUnit` what one world unit measures
/// (0 when the unit has no metric: the ticks then count world units). Nothing for a scale that is not positive
/// and finite.
ScaleBarLayout LayoutScaleBar(double pixelsPerUnit, double metresPerUnit, int maxPixels);

class ScaleBar : public ScalableObject {
public:
    explicit ScaleBar(ViewPort* port);
    bool Draw(GraphDrawer& drawer) override;
    /// The lower left corner of the view port that the bar and its texts take.
    QRect GetAbsDeviceRect() const override;
    void SetMetresPerUnit(double m) { m_MetresPerUnit = m; }

private:
    ViewPort* m_Port;
    double m_MetresPerUnit = 0;
};

} // namespace kel
