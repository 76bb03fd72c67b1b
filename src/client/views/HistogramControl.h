// The client's own view: a bar chart of how many elements of a data item fall into each class. The libraries
// count: the frame makes a data item whose rule counts per class, lets it be calculated and draws its values.
#pragma once

#include "client/app/KelSession.h"
#include "client/views/BasePrimaryDataControl.h"
#include "client/views/HistogramChart.h"
#include "client/views/ThemaInfo.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kel {

class HistogramControl : public BasePrimaryDataControl {
    Q_OBJECT
public:
    /// Asks by which classification to count (null for none); false when the user cancels.
    using AskParameters = std::function<bool(const KEL_DataItem* item, const KEL_DataItem*& classification)>;

    HistogramControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem);
    ~HistogramControl() override;

    /// A data item that is no parameter, whose values can be classes themselves or have a classification, which
    /// the palette editor may derive in the place given (see HasClassification); `derived` receives one so made.
    static bool CanUseViewStyle(const KEL_TreeItem* item, int style, KEL_TreeItem* paletteEditorPlace = nullptr,
                                const KEL_DataItem** derived = nullptr);
    /// A data item over a real domain with numeric or Bool values.
    static bool CanShowHistogram(const KEL_TreeItem* item);

    bool CheckViewItem(KEL_TreeItem*) override { return true; }
    bool CanContain(const KEL_TreeItem*) override { return true; }
    /// The histogram of the item, replacing any shown before; false for an item that has no histogram or when
    /// the user cancels the parameters. The bars follow the counts from then on: a change of the counted values or
    /// of the classification draws them anew at the next idle pass.
    bool AddItem(const KEL_TreeItem* item) override;
    /// The count item goes with the window's view item: the bars are no longer read.
    void BeforeClose() override;

    HistogramChart* Chart() const { return m_Chart; }
    /// The classification that the parameters select first when they offer it: the one derived for the item.
    void SetPreferredClassification(const KEL_DataItem* classification);
    /// Replaces the parameters dialog, as tests do.
    void SetAskParameters(AskParameters ask) { m_Ask = std::move(ask); }

private:
    bool Ask(const KEL_DataItem* item, const KEL_DataItem*& classification);
    /// Reads the counts into the bars; the chart stays empty when they cannot be had.
    void FillBars();
    /// Fills the bars again once the counts or the labels of their classes changed since they were read.
    void IdleUpdate();
    /// The change time stamp of the labels of the classes that are counted; 0 where they have none.
    std::uint32_t LabelsStamp() const;

    HistogramChart* m_Chart;
    AskParameters m_Ask;
    ItemRef m_Preferred; ///< the classification selected first in the parameters, when offered
    std::unique_ptr<ThemaInfo> m_Info;
    ItemRef m_Count;               ///< keeps the count item while the bars show it
    std::uint32_t m_CountedAt = 0; ///< the count item's change time stamp when the bars were read
    std::uint32_t m_LabelsAt = 0;  ///< that of the labels of the classes then
    ItemRef m_Counted;             ///< the item whose values are counted
    bool m_CountedFailed = false;  ///< whether it had failed with its values when the bars were read
};

} // namespace kel
