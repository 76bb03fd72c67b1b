#include "viewer/map/ScaleBar.h"

#include <vector>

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
    // The last text always shows, with the unit; walking back from it, a text that would run into the next one
    // shown is left out.
    const QFontMetrics metrics(p.font());
    const int n = layout.nrTicks;
    std::vector<QString> texts(layout.tickTexts.begin(), layout.tickTexts.end());
    if (!layout.unitText.isEmpty())
        texts[std::size_t(n)] += QStringLiteral(" ") + layout.unitText;
    std::vector<double> lefts(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        lefts[std::size_t(i)] =
            x0 + i * layout.pixelsPerTick - metrics.horizontalAdvance(layout.tickTexts[std::size_t(i)]) / 2.0;
    std::vector<bool> shown(std::size_t(n) + 1, false);
    shown[std::size_t(n)] = true;
    double nextLeft = lefts[std::size_t(n)];
    for (int i = n - 1; i >= 0; --i)
        if (lefts[std::size_t(i)] + metrics.horizontalAdvance(texts[std::size_t(i)]) + 4 <= nextLeft) {
            shown[std::size_t(i)] = true;
            nextLeft = lefts[std::size_t(i)];
        }
    for (int i = 0; i <= n; ++i)
        if (shown[std::size_t(i)])
            p.drawText(QPointF(lefts[std::size_t(i)], y0 - barHeight - 3), texts[std::size_t(i)]);
    p.restore();
    return false;
}

} // namespace kel
