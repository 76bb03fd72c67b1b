#include "viewer/map/ScaleBar.h"

#include "viewer/map/FontCache.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/GraphDrawer.h"

#include <QFontMetrics>

#include <cmath>

namespace kel {

ScaleBarLayout LayoutScaleBar(double pixelsPerUnit, double metresPerUnit, int maxPixels) {
    ScaleBarLayout layout;
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit) || maxPixels <= 0)
        return layout;
    const bool metric = metresPerUnit > 0 && std::isfinite(metresPerUnit);
    // Pixels per metre is pixels per unit divided by metres per unit.
    double pixelsPerMeasure = metric ? pixelsPerUnit / metresPerUnit : pixelsPerUnit;
    double measureFactor = 1;
    layout.unitText = metric ? QStringLiteral("m") : QString();
    if (metric) {
        const double metresOnBar = maxPixels / pixelsPerMeasure;
        if (metresOnBar >= 2000) {
            measureFactor = 1000;
            layout.unitText = QStringLiteral("km");
        } else if (metresOnBar < 0.2) {
            measureFactor = 0.001;
            layout.unitText = QStringLiteral("mm");
        }
    }
    const double pixelsPerLabelUnit = pixelsPerMeasure * measureFactor;
    // Four ticks of a round length that fit.
    const int wantedTicks = 4;
    const double rawTick = maxPixels / double(wantedTicks) / pixelsPerLabelUnit;
    const double power = std::pow(10.0, std::floor(std::log10(rawTick)));
    double tick = power;
    for (double m : {5.0, 2.0, 1.0})
        if (m * power <= rawTick) {
            tick = m * power;
            break;
        }
    layout.pixelsPerTick = tick * pixelsPerLabelUnit;
    layout.nrTicks = std::max(1, int(maxPixels / layout.pixelsPerTick));
    const int decimals = tick < 1 ? int(std::ceil(-std::log10(tick) - 1e-9)) : 0;
    for (int i = 0; i <= layout.nrTicks; ++i)
        layout.tickTexts.push_back(QString::number(i * tick, 'f', decimals));
    return layout;
}

ScaleBar::ScaleBar(ViewPort* port) : ScalableObject(port), m_Port(port) {}

namespace {
constexpr int c_BarMargin = 10;
constexpr int c_BarBoxHeight = 34;
int MaxBarPixels(const QRect& port) {
    return std::min(200, port.width() / 3);
}
} // namespace

QRect ScaleBar::GetAbsDeviceRect() const {
    const QRect port = ScalableObject::GetAbsDeviceRect();
    const int width = MaxBarPixels(port) + 2 * c_BarMargin + 40;
    return QRect(port.left(), port.bottom() + 1 - c_BarBoxHeight, width, c_BarBoxHeight) & port;
}

bool ScaleBar::Draw(GraphDrawer& drawer) {
    const QRect port = ScalableObject::GetAbsDeviceRect();
    const int maxPixels = MaxBarPixels(port);
    const ScaleBarLayout layout = LayoutScaleBar(std::abs(m_Port->Scale()), m_MetresPerUnit, maxPixels);
    if (layout.nrTicks == 0)
        return false;
    QPainter& p = drawer.Painter();
    p.save();
    p.setFont(GetFont(FontFace::Default, 12));
    const int x0 = port.left() + c_BarMargin;
    const int y0 = port.bottom() - 12;
    const int barHeight = 5;
    for (int i = 0; i < layout.nrTicks; ++i) {
        const QRectF box(x0 + i * layout.pixelsPerTick, y0 - barHeight, layout.pixelsPerTick, barHeight);
        p.fillRect(box, i % 2 ? Qt::white : Qt::black);
        p.setPen(Qt::black);
        p.drawRect(box);
    }
    p.setPen(Qt::black);
    // Texts that would run into the previous one are left out; the last one always shows, with the unit.
    const QFontMetrics metrics(p.font());
    double freeFrom = -1e9;
    for (int i = 0; i <= layout.nrTicks; ++i) {
        const double x = x0 + i * layout.pixelsPerTick;
        QString text = layout.tickTexts[std::size_t(i)];
        const bool last = i == layout.nrTicks;
        if (last && !layout.unitText.isEmpty())
            text += QStringLiteral(" ") + layout.unitText;
        const double left = x - metrics.horizontalAdvance(layout.tickTexts[std::size_t(i)]) / 2.0;
        if (left < freeFrom && !last)
            continue;
        p.drawText(QPointF(left, y0 - barHeight - 3), text);
        freeFrom = left + metrics.horizontalAdvance(text) + 4;
    }
    p.restore();
    return false;
}

} // namespace kel
