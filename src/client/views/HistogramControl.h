// The client's own view: a bar chart of how many elements of a data item fall into each class. The libraries
// count: the frame makes a data item whose rule counts per class, lets it be calculated and draws its values.
#pragma once

#include "client/views/BasePrimaryDataControl.h"
#include "client/views/HistogramChart.h"

#include <functional>

namespace kel {

class HistogramControl : public BasePrimaryDataControl {
    Q_OBJECT
public:
    /// Asks by which classification to count (null for none); false when the user cancels.
    using AskParameters = std::function<bool(const KEL_DataItem* item, const KEL_DataItem*& classification)>;

    HistogramControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem);

    /// A data item that is no parameter, whose values can be classes themselves or have a classification, which
    /// the palette editor may derive in the place given (see HasClassification).
    static bool CanUseViewStyle(const KEL_TreeItem* item, int style, KEL_TreeItem* paletteEditorPlace = nullptr);
    /// A data item over a real domain with numeric or Bool values.
    static bool CanShowHistogram(const KEL_TreeItem* item);

    bool CheckViewItem(KEL_TreeItem*) override { return true; }
    bool CanContain(const KEL_TreeItem*) override { return true; }
    /// The histogram of the item, replacing any shown before; false for an item that has no histogram or when
    /// the user cancels the parameters.
    bool AddItem(const KEL_TreeItem* item) override;

    HistogramChart* Chart() const { return m_Chart; }
    /// Replaces the parameters dialog, as tests do.
    void SetAskParameters(AskParameters ask) { m_Ask = std::move(ask); }

private:
    bool Ask(const KEL_DataItem* item, const KEL_DataItem*& classification);

    HistogramChart* m_Chart;
    AskParameters m_Ask;
};

} // namespace kel
