// A bar chart of one series: a title, two axis titles, one bar per class and the class labels below them,
// thinned to every n-th where they would not fit. It draws only what it is given.
#pragma once

#include "client/views/ThemaInfo.h"

#include <QWidget>

#include <vector>

namespace kel {

class HistogramChart : public QWidget {
    Q_OBJECT
public:
    explicit HistogramChart(QWidget* parent = nullptr);

    void SetTitles(const HistogramTitles& titles);
    void SetBars(std::vector<HistogramBar> bars);
    const std::vector<HistogramBar>& Bars() const { return m_Bars; }
    /// Why the counts could not be had; empty when they could. While it is set the chart shows the reason in the
    /// failed colour where the bars would be, and no scale: an empty chart would pass for counts of nothing.
    void SetFailure(const QString& reason);
    const QString& Failure() const { return m_Failure; }
    const HistogramTitles& Titles() const { return m_Titles; }
    /// The labels drawn: every step-th from the first.
    int LabelStep() const;

    /// Every how many slots a label is drawn when the widest takes that many pixels.
    static int LabelStep(double slotWidth, int widestLabel, int gap);
    /// A tick distance of 1, 2 or 5 times a power of ten that gives about `ticks` ticks up to the maximum.
    static double TickStep(double maximum, int ticks);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QRect PlotRect() const;

    HistogramTitles m_Titles;
    std::vector<HistogramBar> m_Bars;
    QString m_Failure;
};

} // namespace kel
