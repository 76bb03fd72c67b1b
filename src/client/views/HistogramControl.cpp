#include "client/views/HistogramControl.h"

#include "client/desktops/DesktopManager.h"
#include "client/desktops/ItemText.h"
#include "client/views/HistogramParameters.h"
#include "client/views/ItemKinds.h"

#include <QVBoxLayout>

#include <exception>

namespace kel {

HistogramControl::HistogramControl(QWidget* parent, ViewServices& services, KEL_TreeItem* viewItem)
    : BasePrimaryDataControl(parent, services, viewItem), m_Chart(new HistogramChart(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Chart);
}

HistogramControl::~HistogramControl() {
    Services().idle.Remove(this);
}

bool HistogramControl::CanUseViewStyle(const KEL_TreeItem* item, int, KEL_TreeItem* paletteEditorPlace,
                                       const KEL_DataItem** derived) {
    const KEL_DataItem* d = item::AsDataItem(item);
    if (!d || item::IsParameter(item))
        return false;
    // The counts are made per element of the class unit: values that cannot serve as one, such as signed numbers,
    // are counted in the classes of a classification, which the palette editor derives when there is none.
    return item::CanCountPerElement(KEL_DataItem_GetValuesUnit(d)) ||
           item::HasClassification(item, paletteEditorPlace, derived);
}

bool HistogramControl::CanShowHistogram(const KEL_TreeItem* item) {
    const KEL_DataItem* d = item::AsDataItem(item);
    return d && !item::IsParameter(item) && item::IsNumericOrBool(UnitValueTypeId(KEL_DataItem_GetValuesUnit(d)));
}

void HistogramControl::SetPreferredClassification(const KEL_DataItem* classification) {
    m_Preferred = ItemRef(item::AsItem(classification));
}

bool HistogramControl::Ask(const KEL_DataItem* item, const KEL_DataItem*& classification) {
    if (m_Ask)
        return m_Ask(item, classification);
    // The classifications of the configuration's container come before those of the active desktop.
    std::vector<const KEL_TreeItem*> containers;
    if (Services().classifications)
        containers.push_back(Services().classifications());
    if (Services().desktops)
        containers.push_back(Services().desktops->ViewDataContainer());
    return HistogramParameters::Execute(item, containers, classification, this, item::AsDataItem(m_Preferred.Item()));
}

bool HistogramControl::AddItem(const KEL_TreeItem* item) {
    if (!CanShowHistogram(item))
        return false;
    const KEL_DataItem* data = item::AsDataItem(item);
    const KEL_DataItem* classification = nullptr;
    if (!Ask(data, classification))
        return false;
    m_Counted = ItemRef(item);
    auto info = std::make_unique<ThemaInfo>(data, classification);
    const KEL_DataItem* count = info->CreateCountItem(ViewItem());
    m_Chart->SetTitles(info->GetTitles());
    m_Info = std::move(info);
    m_Count = ItemRef(item::AsItem(count));
    SetViewCaption("HistogramView");
    // The counts are a calculation like any other: a changed value or class break changes them, and bars read
    // before would show what no longer holds.
    Services().idle.Remove(this);
    Services().idle.Add(this, [this](bool&) { guarded([&] { IdleUpdate(); }); });
    if (m_Count.Item())
        FillBars();
    else
        m_Chart->SetBars({});
    return true;
}

void HistogramControl::BeforeClose() {
    Services().idle.Remove(this);
    m_Info.reset();
    m_Count.Reset();
    m_Counted.Reset();
}

namespace {

/// Whether the item failed after its values were there, at its integrity check or at the write to its storage. It
/// keeps them for the calculations that use them, such as the counts, which then do not fail. An item that failed
/// earlier fails the counts.
bool FailedWithValues(const KEL_TreeItem* item) {
    return item && KelSession::Call([&] {
               return KEL_TreeItem_IsFailed(item) && KEL_TreeItem_GetProgressState(item) > PrimaryDataState;
           });
}

/// Values that an integrity check may still refuse are not counted as good data: the check runs before they are
/// counted, as before a table or map shows them, and a refusal leaves the item failed with the check's reason, which
/// the chart then tells. The check is run by the item's update, the one way the library offers to run it; an item
/// kept in a storage is left to the user's own update, which would also write it there.
void CheckIntegrity(const KEL_TreeItem* item) {
    if (!item || item::Property(item, "IntegrityCheck").empty())
        return;
    const bool leave = KelSession::Call([&] {
        const char* file = KEL_TreeItem_GetAssociatedFilename(item);
        return KEL_TreeItem_IsFailed(item) || KEL_TreeItem_GetProgressState(item) >= ValidatedState || (file && *file);
    });
    if (leave)
        return;
    try {
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
    } catch (const std::exception&) {
        // The refusal is the item's failure, which the chart shows in place of the bars.
    }
}

} // namespace

void HistogramControl::FillBars() {
    const KEL_TreeItem* count = m_Count.Item();
    // The time stamp is taken first: a count that cannot be had is tried again only after the next change.
    m_CountedAt = KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(count); });
    m_LabelsAt = LabelsStamp();
    // Bars of the counts before a failure would show as the counts after it.
    m_Chart->SetBars({});
    m_Chart->SetFailure({});
    // The counts of values that were refused are not shown as good data: the chart tells the item's failure,
    // which was told where the item failed.
    const KEL_TreeItem* counted = m_Counted.Item();
    CheckIntegrity(counted);
    m_CountedFailed = FailedWithValues(counted);
    if (m_CountedFailed) {
        m_Chart->SetFailure(QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetFailReason(counted); })));
        return;
    }
    std::vector<HistogramBar> bars;
    try {
        m_Info->FillSeries(bars);
    } catch (const std::exception& error) {
        // The error box tells it once; the chart keeps telling it for as long as the counts fail.
        m_Chart->SetFailure(QString::fromUtf8(error.what()));
        throw;
    }
    m_Chart->SetBars(std::move(bars));
}

void HistogramControl::IdleUpdate() {
    const KEL_TreeItem* count = m_Count.Item();
    if (!m_Info || !count)
        return;
    // The title names the item and gives its description: an edited description shows at once.
    if (HistogramTitles titles = m_Info->GetTitles(); !(titles == m_Chart->Titles()))
        m_Chart->SetTitles(titles);
    // Labels of the classes that changed or failed since are no longer those of the bars.
    if (KelSession::Call([&] { return KEL_TreeItem_GetLastChangeTS(count); }) != m_CountedAt ||
        LabelsStamp() != m_LabelsAt || FailedWithValues(m_Counted.Item()) != m_CountedFailed)
        FillBars();
}

std::uint32_t HistogramControl::LabelsStamp() const {
    const KEL_DataItem* count = item::AsDataItem(m_Count.Item());
    return count ? KelSession::Call([&] {
        const KEL_TreeItem* labels = KEL_Unit_GetLabelAttr(KEL_DataItem_GetDomainUnit(count));
        return labels ? KEL_TreeItem_GetLastChangeTS(labels) : 0u;
    })
                 : 0u;
}

} // namespace kel
