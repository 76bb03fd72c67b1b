/*
 * Paints a bar chart with its titles, grid and labels. The setters only store their data and ask
 * for a repaint; paintEvent works out the whole layout anew each time, so a resize needs no extra
 * step. PlotRect gives the area between the axes to both the painting and the label spacing, which
 * therefore agree. A failure text takes the place of grid, axes and bars, while the titles stay.
 */
#include "client/views/HistogramChart.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kel {
namespace {

constexpr int c_TitlePixels = 15;
constexpr int c_AxisPixels = 12;
constexpr int c_Margin = 8;
constexpr int c_LabelGap = 6;

// Measuring and painting both get their fonts here, so the room reserved for a text matches its
// drawn size.
QFont Font(int pixels, bool bold = false) {
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QString Number(double v) {
    return QString::number(v, 'g', 10);
}

} // namespace

HistogramChart::HistogramChart(QWidget* parent) : QWidget(parent) {
    setObjectName("chartDistribution");
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setMinimumSize(200, 150);
}

void HistogramChart::SetTitles(const HistogramTitles& titles) {
    m_Titles = titles;
    update();
}

void HistogramChart::SetBars(std::vector<HistogramBar> bars) {
    m_Bars = std::move(bars);
    update();
}

// The bars are kept meanwhile, and an empty reason shows them again.
void HistogramChart::SetFailure(const QString& reason) {
    m_Failure = reason;
    update();
}

// Answers that every n-th label is drawn. Labels of 40 pixels with a gap of 6 on slots of 10 need
// 4.6 slots, so every fifth is drawn. The result is at least 1, which paintEvent relies on when it
// divides by it.
int HistogramChart::LabelStep(double slotWidth, int widestLabel, int gap) {
    if (widestLabel <= 0 || slotWidth <= 0)
        return 1;
    return std::max(1, int(std::ceil((widestLabel + gap) / slotWidth)));
}

// Rounds the raw step up to 1, 2, 5 or 10 times a power of ten, and never goes below 1. A maximum
// of 70 with 4 ticks gives 17.5 raw and a power of 10; 10 is too small, so the step is 20.
double HistogramChart::TickStep(double maximum, int ticks) {
    if (maximum <= 0 || ticks <= 0)
        return 1;
    const double raw = maximum / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (f * power >= raw)
            return std::max(1.0, f * power);
    return std::max(1.0, 10 * power);
}

QRect HistogramChart::PlotRect() const {
    QFontMetrics title(Font(c_TitlePixels));
    QFontMetrics axis(Font(c_AxisPixels));
    const int titleLines =
        m_Titles.title.empty() ? 0 : int(std::count(m_Titles.title.begin(), m_Titles.title.end(), '\n')) + 1;
    const int top = c_Margin + titleLines * title.height() + c_Margin;
    double maximum = 0;
    for (const HistogramBar& b : m_Bars)
        maximum = std::max(maximum, b.count);
    const int tickWidth = axis.horizontalAdvance(Number(maximum)) + 6;
    const int left = c_Margin + axis.height() + 4 + tickWidth;
    // Leaves room for two lines of text below the plot: the bar labels and, under them, the bottom
    // title.
    const int bottom = height() - (c_Margin + 2 * axis.height() + 8);
    return QRect(QPoint(left, top), QPoint(width() - c_Margin - 4, bottom));
}

int HistogramChart::LabelStep() const {
    // Without bars the slot width below would be a division by zero.
    if (m_Bars.empty())
        return 1;
    QFontMetrics axis(Font(c_AxisPixels));
    int widest = 0;
    for (const HistogramBar& b : m_Bars)
        widest = std::max(widest, axis.horizontalAdvance(QString::fromStdString(b.label)));
    return LabelStep(double(PlotRect().width()) / double(m_Bars.size()), widest, c_LabelGap);
}

void HistogramChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot = PlotRect();
    QFontMetrics axis(Font(c_AxisPixels));

    p.setPen(Qt::black);
    p.setFont(Font(c_TitlePixels));
    // A long full name loses its middle rather than both ends.
    QFontMetrics titleMetrics(p.font());
    const int titleWidth = width() - 2 * c_Margin;
    QStringList lines = QString::fromStdString(m_Titles.title).split('\n');
    for (QString& line : lines)
        line = titleMetrics.elidedText(line, Qt::ElideMiddle, titleWidth);
    p.drawText(QRect(c_Margin, c_Margin, titleWidth, plot.top() - c_Margin), Qt::AlignHCenter | Qt::AlignTop,
               lines.join('\n'));
    p.setFont(Font(c_AxisPixels));
    p.drawText(QRect(plot.left(), height() - c_Margin - axis.height(), plot.width(), axis.height()), Qt::AlignHCenter,
               QString::fromStdString(m_Titles.bottom));
    p.save();
    // After the turn, x runs up the window from the middle of the plot, so a rectangle as wide as
    // the plot is high, centred on 0, centres the left title along the axis.
    p.translate(c_Margin, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, 0, plot.height(), axis.height()), Qt::AlignHCenter,
               QString::fromStdString(m_Titles.left));
    p.restore();
    if (!m_Failure.isEmpty()) {
        // The colour in which the tables show the cells of a failed item.
        p.setPen(QColor(255, 0, 0));
        p.drawText(plot, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_Failure);
        return;
    }

    double maximum = 0;
    for (const HistogramBar& b : m_Bars)
        maximum = std::max(maximum, b.count);
    // Allows about one tick for three text heights, and at least two in a low plot.
    const double step = TickStep(maximum, std::max(2, plot.height() / (3 * axis.height())));
    // The scale ends on a whole step: a maximum of 70 with step 20 gives 80. With no counts above
    // zero it is still one step, so that yOf does not divide by zero.
    const double top = std::max(step, std::ceil(maximum / step) * step);
    auto yOf = [&](double v) { return plot.bottom() - v / top * plot.height(); };
    p.setPen(QColor(0xC8, 0xC8, 0xC8));
    // The half step of slack keeps the top line when repeated addition rounds slightly past it.
    for (double v = 0; v <= top + step / 2; v += step) {
        const int y = int(std::lround(yOf(v)));
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    p.setPen(Qt::black);
    for (double v = 0; v <= top + step / 2; v += step) {
        const int y = int(std::lround(yOf(v)));
        p.drawText(QRect(0, y - axis.height() / 2, plot.left() - 4, axis.height()), Qt::AlignRight | Qt::AlignVCenter,
                   Number(v));
    }
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    if (m_Bars.empty())
        return;

    const double slot = double(plot.width()) / double(m_Bars.size());
    const int labelStep = LabelStep();
    for (std::size_t i = 0; i < m_Bars.size(); ++i) {
        const double x0 = plot.left() + static_cast<double>(i) * slot;
        // Leaves 15 percent free on each side, so a slot of 20 pixels holds a bar of 14; slots of
        // 4 pixels or less have no gaps to spare.
        const double inset = slot > 4 ? slot * 0.15 : 0;
        // Bars narrower than a pixel still take one: many classes share a column and the highest shows.
        const int left = int(std::floor(x0 + inset));
        const int right = std::max(left + 1, int(std::floor(x0 + slot - inset)));
        const int top = int(std::lround(yOf(m_Bars[i].count)));
        // Bars end one pixel above the axis line. A count too small for the scale still gets a
        // height of one pixel, which tells it from zero.
        if (m_Bars[i].count > 0)
            p.fillRect(QRect(QPoint(left, std::min(top, plot.bottom() - 1)), QPoint(right - 1, plot.bottom() - 1)),
                       QColor(0, 0, 255));
        if (int(i) % labelStep == 0) {
            const QString label = QString::fromStdString(m_Bars[i].label);
            const int w = axis.horizontalAdvance(label);
            // Centred on the slot, but free to be wider than it, since the label step keeps the
            // drawn ones apart.
            p.drawText(QRectF(x0 + slot / 2 - w / 2.0 - 1, plot.bottom() + 3, w + 2, axis.height()), Qt::AlignCenter,
                       label);
        }
    }
}

} // namespace kel
