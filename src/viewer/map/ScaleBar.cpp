#include "viewer/map/ScaleBar.h"

#include "tree/units/AbstrUnit.h"
#include "tree/units/UnitMetric.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/ViewPort.h"
#include "viewer/scene/GraphDrawer.h"
#include "viewer/scene/PainterState.h"
#include "viewer/themes/Palette.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kel {
namespace {

/// The widths between which the interval is brought by powers of ten, and the least width of 1, 2 or 5 of them.
constexpr double c_MostDecadeWidth = 32, c_LeastDecadeWidth = 3.2, c_LeastTickWidth = 16;
/// Prefixed base units that the bar shows in metres, with their metres.
constexpr std::pair<const char*, double> c_MetreMultiples[] = {{"mm", 0.001}, {"cm", 0.01}, {"dm", 0.1}, {"km", 1000}};
/// The height of the label and the totals bands.
constexpr int c_TextBand = 14;
constexpr StoredColor c_FrameColor = 0xFF0000, c_FirstCheck = 0x000000, c_SecondCheck = 0x0000FF;

bool IsNamed(const QString& name, const char* wanted) {
    return name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
}

/// The unit's name and the metres of one world unit when the metric measures in metres; 1 otherwise.
std::pair<QString, double> MeasureOf(const UnitMetric& metric) {
    const auto& bases = metric.GetBaseUnits();
    if (bases.empty())
        return {QStringLiteral("m"), metric.GetFactor()};
    if (bases.size() > 1) {
        UnitMetric plain(metric);
        plain.SetFactor(1.0);
        return {QString::fromUtf8(plain.AsString().c_str()), metric.GetFactor()};
    }
    const QString name = QString::fromUtf8(bases.front().m_Name.c_str());
    for (const auto& [prefixed, metres] : c_MetreMultiples)
        if (IsNamed(name, prefixed))
            return {QStringLiteral("m"), metric.GetFactor() * metres};
    return {name, metric.GetFactor()};
}

/// The metric prefix for a decade n of metres; n becomes the decade in that unit.
QString MetrePrefix(int& n) {
    if (n >= 3) {
        n -= 3;
        return QStringLiteral("km");
    }
    if (n < -3) {
        n += 9;
        return QStringLiteral("nm");
    }
    if (n == -3) {
        n = 0;
        return QStringLiteral("mm");
    }
    if (n < 0) {
        n += 2;
        return QStringLiteral("cm");
    }
    return QStringLiteral("m");
}

/// Labels take the bar's font, or a smaller one down to this height where they would not fit.
constexpr int c_LeastFontHeight = 6;

/// The room that a label has in a box: within the frame, and a pixel of white on either side that keeps
/// neighbouring labels apart.
QRect TextRoom(QRect box) {
    return box.adjusted(2, 1, -2, -1);
}

/// The largest font up to the bar's own in which each of the texts fits the width of its box, so that all labels
/// of a band read alike; the least font when some fit in none, and are then cut at their box.
const QFont& BandFont(const std::vector<std::pair<QRect, QString>>& labels) {
    for (int height = c_FontSmall; height > c_LeastFontHeight; --height) {
        const QFont& font = GetFont(FontFace::Default, height);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(labels.begin(), labels.end(), [&](const auto& label) {
            return metrics.horizontalAdvance(label.second) <= TextRoom(label.first).width();
        });
        if (fits)
            return font;
    }
    return GetFont(FontFace::Default, c_LeastFontHeight);
}

/// A blue frame along the inside of each box, and its text centred within, on a white ground of the text's size.
void FramedTexts(QPainter& p, const std::vector<std::pair<QRect, QString>>& labels) {
    const QFont& font = BandFont(labels);
    const QFontMetrics metrics(font);
    p.setFont(font);
    for (const auto& [box, text] : labels) {
        p.setPen(QColor::fromRgb(ToArgb(c_FrameColor)));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        const QRect room = TextRoom(box);
        if (room.isEmpty())
            continue;
        const QSize size(metrics.horizontalAdvance(text) + 2, std::min(metrics.height(), room.height()));
        QRect ground(QPoint(0, 0), size);
        ground.moveCenter(room.center());
        p.fillRect(ground & box.adjusted(1, 1, -1, -1), Qt::white);
        p.save();
        p.setClipRect(room, Qt::IntersectClip);
        p.setPen(Qt::black);
        p.drawText(room, Qt::AlignCenter, text);
        p.restore();
    }
}

} // namespace

ScaleBarTicks ComputeScaleBarTicks(double scale, const UnitMetric* metric) {
    ScaleBarTicks ticks;
    double width = scale;
    if (metric) {
        // Pixels per metre are pixels per world unit divided by the metres of a world unit.
        const auto [name, unitsPerWorldUnit] = MeasureOf(*metric);
        ticks.unitName = name;
        width = scale / unitsPerWorldUnit;
    }
    if (!(width > 0) || !std::isfinite(width))
        return {};
    int n = 0;
    while (width > c_MostDecadeWidth) {
        width *= 0.1;
        --n;
    }
    while (width <= c_LeastDecadeWidth) {
        width *= 10;
        ++n;
    }
    double step = 1;
    if (width <= c_LeastTickWidth) {
        step = 2;
        width *= 2;
        if (width <= c_LeastTickWidth) {
            step = 5;
            width *= 2.5;
        }
    }
    if (IsNamed(ticks.unitName, "m"))
        ticks.unitName = MetrePrefix(n);
    ticks.tickWidth = width;
    ticks.tickValue = step * std::pow(10.0, n);
    ticks.decimals = std::max(0, -n);
    return ticks;
}

ScaleBar::ScaleBar(ViewPort* port) : ScalableObject(port), m_Port(port) {}

QRect ScaleBar::GetAbsDeviceRect() const {
    const QRect port = ScalableObject::GetAbsDeviceRect();
    const int left = std::max(port.right() + 1 - c_Width, port.left());
    const int top = std::max(port.bottom() + 1 - c_Height, port.top());
    return QRect(QPoint(left, top), port.bottomRight());
}

bool ScaleBar::Draw(GraphDrawer& drawer) {
    const QRect r = GetAbsDeviceRect();
    const AbstrUnit* world = m_Port->GetWorldCrdUnit();
    const ScaleBarTicks ticks = ComputeScaleBarTicks(std::abs(m_Port->Scale()), world ? world->GetMetric() : nullptr);
    const int w = r.width(), h = r.height();
    if (h < c_LeastHeight || ticks.tickWidth <= 0)
        return false;
    const double barLength = c_TicksPerBar * ticks.tickWidth;
    const int bars = int(w / barLength);
    if (bars == 0)
        return false;
    // Bands from the top: labels, the checker in two halves, totals.
    const int t1 = h / 3, labelTop = std::max(t1 - c_TextBand, 0), t2 = h - t1;
    const int totalsBottom = std::min(t2 + c_TextBand, h), middle = (t1 + t2) / 2;
    QPainter& p = drawer.Painter();
    const PainterState state(p);
    auto text = [&](double v) { return QString::number(v, 'f', ticks.decimals); };
    QColor first = QColor::fromRgb(ToArgb(c_FirstCheck)), second = QColor::fromRgb(ToArgb(c_SecondCheck));
    double x = (w - bars * barLength) * 0.5, tickSum = 0, barSum = 0;
    std::vector<std::pair<QRect, QString>> labels, totals;
    for (int bar = 0; bar < bars; ++bar) {
        barSum += c_TicksPerBar * ticks.tickValue;
        // Boxes end before their right and bottom coordinates, so that a box stays out of the band below it.
        totals.emplace_back(QRect(QPoint(r.left() + int(x), r.top() + t2),
                                  QPoint(r.left() + int(x + barLength) - 1, r.top() + totalsBottom - 1)),
                            text(barSum) + ticks.unitName);
        for (int tick = 0; tick < c_TicksPerBar; ++tick) {
            const double xb = x + ticks.tickWidth;
            tickSum += ticks.tickValue;
            const int left = r.left() + int(x), right = r.left() + int(xb);
            labels.emplace_back(QRect(QPoint(left, r.top() + labelTop), QPoint(right - 1, r.top() + t1 - 1)),
                                text(tickSum));
            p.fillRect(QRect(QPoint(left, r.top() + t1), QPoint(right - 1, r.top() + middle - 1)), first);
            p.fillRect(QRect(QPoint(left, r.top() + middle), QPoint(right - 1, r.top() + t2 - 1)), second);
            std::swap(first, second);
            x = xb;
        }
    }
    FramedTexts(p, totals);
    FramedTexts(p, labels);
    return false;
}

} // namespace kel
