#include "client/views/ViewHost.h"

#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/app/MdiChild.h"
#include "client/views/HistogramControl.h"
#include "client/views/KelControl.h"

#include "tree/units/api/Units.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kel {
namespace {

constexpr std::uint32_t c_UndefinedCount = 0xFFFFFFFFu;

constexpr int c_MinWindowWidth = 320;
constexpr int c_MinWindowHeight = 240;
constexpr const char* c_HistogramFrameClass = "TfraHistogramControl";

bool IsViewStyle(int style) {
    switch (ViewStyle(style)) {
    case ViewStyle::Map:
    case ViewStyle::Table:
    case ViewStyle::Classification:
    case ViewStyle::Palette:
    case ViewStyle::ContainerTable:
    case ViewStyle::Histogram: return true;
    default: return IsSchemaStyle(style);
    }
}

bool IsTableStyle(int style) {
    return style == int(ViewStyle::Table) || style == int(ViewStyle::ContainerTable);
}

/// Whether the item has a domain whose rows a table can show: a data item's domain, or that of a container's
/// attributes; not when it cannot be had or has failed, nor when it has no count, such as a grid that its
/// coordinates cannot cover.
bool HasTableDomain(const KEL_TreeItem* shown, bool adminMode) {
    QString failure;
    const bool has = KelSession::CallForEvent(
        [&] {
            const KEL_DataItem* data = AsDataItem(shown);
            const KEL_Unit* domain =
                data ? KEL_DataItem_GetDomainUnit(data) : VWR_DataContainer_GetDomain(shown, 1, adminMode);
            return domain && !KEL_TreeItem_IsFailed(AsItem(domain)) && KEL_Unit_GetCount(domain) != c_UndefinedCount;
        },
        failure);
    return has && failure.isEmpty();
}

bool IsHistogram(int style) {
    return style == int(ViewStyle::Histogram);
}

/// The view data of a desktop, where a palette editor makes the classes that it derives; null while there is none.
const KEL_TreeItem* ViewDataOf(const KEL_TreeItem* desktop) {
    for (const KEL_TreeItem* sub = desktop ? KEL_TreeItem_GetFirstSubItem(desktop) : nullptr; sub;
         sub = KEL_TreeItem_GetNextItem(sub))
        if (std::string_view(KEL_TreeItem_GetName(sub)) == "ViewData")
            return sub;
    return nullptr;
}

/// The items of a desktop's view data as they are, so that what a view that does not open made there can go again.
/// The windows of the desktop take their own items with them.
std::unordered_set<const KEL_TreeItem*> ViewDataItems(const KEL_TreeItem* desktop) {
    std::unordered_set<const KEL_TreeItem*> items;
    std::vector<const KEL_TreeItem*> pending;
    if (const KEL_TreeItem* viewData = ViewDataOf(desktop)) {
        items.insert(viewData);
        pending.push_back(viewData);
    }
    while (!pending.empty()) {
        const KEL_TreeItem* item = pending.back();
        pending.pop_back();
        for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item); sub; sub = KEL_TreeItem_GetNextItem(sub))
            if (items.insert(sub).second)
                pending.push_back(sub);
    }
    return items;
}

/// Lets go of the items of the desktop's view data that were not there before, the outermost of each new branch,
/// unless a calculation made it: the results of rules are the tree's own.
void TakeBackNewViewData(const KEL_TreeItem* desktop, const std::unordered_set<const KEL_TreeItem*>& before) {
    const KEL_TreeItem* viewData = ViewDataOf(desktop);
    if (!viewData)
        return;
    if (!before.contains(viewData)) {
        KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(viewData));
        return;
    }
    std::vector<const KEL_TreeItem*> added;
    std::vector<const KEL_TreeItem*> pending{viewData};
    while (!pending.empty()) {
        const KEL_TreeItem* item = pending.back();
        pending.pop_back();
        for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item); sub; sub = KEL_TreeItem_GetNextItem(sub))
            if (before.contains(sub))
                pending.push_back(sub);
            else if (!KEL_TreeItem_IsEndogenous(sub))
                added.push_back(sub);
    }
    for (const KEL_TreeItem* item : added)
        KEL_TreeItem_SetAutoDelete(const_cast<KEL_TreeItem*>(item));
}

} // namespace

ViewHost::ViewHost(QMdiArea* area, ViewServices& services) : m_Area(area), m_Services(services) {
    // An activated view window gives its view the keyboard.
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [this](QMdiSubWindow* window) {
        if (PrimaryDataViewer* viewer = ViewerOf(window))
            viewer->Activate();
    });
}

ViewHost::~ViewHost() = default;

bool ViewHost::CanOpenView(const KEL_TreeItem* item, int style, KEL_TreeItem* paletteEditorPlace,
                           const KEL_DataItem** derived) {
    // The default styles of a calculated item (2) and a container (6) name no view: no empty window for them.
    if (!item || !IsViewStyle(style))
        return false;
    if (IsHistogram(style))
        return HistogramControl::CanShowHistogram(item) && !KEL_TreeItem_InTemplate(item) &&
               HistogramControl::CanUseViewStyle(item, style, paletteEditorPlace, derived);
    return KelControl::CanUseViewStyle(item, style, paletteEditorPlace);
}

PrimaryDataViewer* ViewHost::CreateNew(int style) {
    const char* frameClass = IsHistogram(style) ? c_HistogramFrameClass : DesktopManager::c_ViewFrameClass;
    KEL_TreeItem* viewItem =
        m_Services.desktops
            ? m_Services.desktops->CreateViewItem(nullptr, DesktopManager::c_ViewWindowClass, style, frameClass)
            : nullptr;
    auto* viewer = new PrimaryDataViewer(m_Services, viewItem);
    if (IsHistogram(style))
        viewer->Attach(new HistogramControl(viewer, m_Services, viewItem));
    else
        viewer->Attach(new KelControl(viewer, m_Services, viewItem, style, true));
    return viewer;
}

PrimaryDataViewer* ViewHost::OpenView(const KEL_TreeItem* item, int style) {
    if (!m_Area)
        return nullptr;
    // An item without a classification gets one from the palette editor of the active desktop. A histogram
    // offers that one first, and when the histogram does not open, the editor opened for it goes again.
    // The classification and labels that the editor makes below the desktop go with it, so that a desktop saved
    // afterwards does not keep them.
    const bool histogram = IsHistogram(style);
    const QList<QMdiSubWindow*> before = m_Area->subWindowList();
    KEL_TreeItem* editorPlace = m_Services.desktops ? m_Services.desktops->ActiveDesktop() : nullptr;
    const std::unordered_set<const KEL_TreeItem*> itemsBefore =
        histogram ? KelSession::Call([&] { return ViewDataItems(editorPlace); })
                  : std::unordered_set<const KEL_TreeItem*>();
    const KEL_DataItem* derived = nullptr;
    const bool can = CanOpenView(item, style, editorPlace, histogram ? &derived : nullptr);
    std::vector<QPointer<QMdiSubWindow>> editors;
    for (QMdiSubWindow* window : m_Area->subWindowList())
        if (histogram && !before.contains(window))
            editors.emplace_back(window);
    const auto closeEditors = [&] {
        if (editors.empty())
            return;
        for (const QPointer<QMdiSubWindow>& editor : editors)
            if (editor)
                editor->close();
        KelSession::Call([&] { TakeBackNewViewData(editorPlace, itemsBefore); });
    };
    if (!can) {
        closeEditors();
        return nullptr;
    }
    ItemInterest interest(item);
    PrimaryDataViewer* viewer = CreateNew(style);
    if (auto* chart = qobject_cast<HistogramControl*>(viewer->Frame()))
        chart->SetPreferredClassification(derived);
    QMdiSubWindow* window = AddWindow(viewer, true);
    bool added = viewer->Frame()->AddItem(item);
    if (!added && histogram) {
        // The user cancelled the parameters: no empty chart is left behind.
        window->close();
        closeEditors();
        return nullptr;
    }
    // A map that refused the item it was opened for would look like one that has nothing to draw: it is asked to
    // take the item after all, so that it tells why it cannot. (A layer that failed as the map took it was told.)
    if (!added && style == int(ViewStyle::Map))
        if (auto* map = qobject_cast<KelControl*>(viewer->Frame()); map && !map->CanContain(item))
            map->AddRefusedItem(item);
    // A table that took nothing of the item it was opened for and has no domain to show the rows of would stay an
    // empty window that names no domain: the user was told why as it failed to take the item, and the window goes.
    if (!added && IsTableStyle(style) && !HasTableDomain(item, m_Services.AdminMode())) {
        window->close();
        return nullptr;
    }
    Activate(viewer);
    return viewer;
}

PrimaryDataViewer* ViewHost::OpenViewWindow(ViewRequest& request) {
    request.window = nullptr;
    if (!m_Area)
        return nullptr;
    const int style = int(request.style & 0xFF);
    if (m_Services.desktops)
        m_Services.desktops->CreateViewItem(request.viewItem, DesktopManager::c_ViewWindowClass, style,
                                            DesktopManager::c_ViewFrameClass);
    auto* viewer = new PrimaryDataViewer(m_Services, request.viewItem);
    auto* frame = new KelControl(viewer, m_Services, request);
    viewer->Attach(frame);
    QMdiSubWindow* window = AddWindow(viewer, !request.hasSize);
    if (request.hasSize) {
        window->showNormal();
        const QSize frame0 = window->size() - viewer->size();
        window->resize(frame0 + QSize(request.width, request.height));
        // Placed for its first size, a window that fits is moved to lie inside the area. One that does not fit
        // keeps its size, so that nothing of the view is cut away; the area's scroll bars reach the rest.
        const QRect area(QPoint(0, 0), m_Area->viewport()->size());
        if (window->width() <= area.width() && window->height() <= area.height())
            window->setGeometry(ClampToArea(window->geometry(), area));
    }
    Activate(viewer);
    request.window = frame;
    return viewer;
}

QMdiSubWindow* ViewHost::AddWindow(PrimaryDataViewer* viewer, bool maximiseFirst) {
    QMdiSubWindow* window = m_Area->addSubWindow(viewer);
    window->setWindowTitle(viewer->windowTitle());
    // A window opened while another is maximised opens maximised too; its normal size must still be usable.
    const QSize area = m_Area->viewport()->size();
    window->resize(std::max(c_MinWindowWidth, area.width() * 2 / 3),
                   std::max(c_MinWindowHeight, area.height() * 2 / 3));
    if (maximiseFirst) {
        MdiChildKeeper::Show(m_Area, window);
        return window;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

void ViewHost::Activate(PrimaryDataViewer* viewer) {
    if (QMdiSubWindow* window = viewer->SubWindow())
        m_Area->setActiveSubWindow(window);
    viewer->Activate();
}

PrimaryDataViewer* ViewHost::ViewerOf(QMdiSubWindow* window) const {
    return window ? qobject_cast<PrimaryDataViewer*>(window->widget()) : nullptr;
}

BasePrimaryDataControl* ViewHost::ActiveFrame() const {
    PrimaryDataViewer* viewer = m_Area ? ViewerOf(m_Area->activeSubWindow()) : nullptr;
    return viewer ? viewer->Frame() : nullptr;
}

bool ViewHost::ActiveViewCanContain(const KEL_TreeItem* item) const {
    BasePrimaryDataControl* frame = ActiveFrame();
    return frame && item && frame->CanContain(item);
}

bool ViewHost::AddToActiveView(const KEL_TreeItem* item) {
    BasePrimaryDataControl* frame = ActiveFrame();
    if (!frame || !item || !frame->CanContain(item))
        return false;
    ItemInterest interest(item);
    return frame->AddItem(item);
}

QToolBar* ViewHost::ToolBarOf(QMdiSubWindow* window) const {
    PrimaryDataViewer* viewer = ViewerOf(window);
    return viewer && viewer->Frame() ? viewer->Frame()->ToolBar() : nullptr;
}

std::vector<PrimaryDataViewer*> ViewHost::Windows() const {
    std::vector<PrimaryDataViewer*> windows;
    if (!m_Area)
        return windows;
    for (QMdiSubWindow* w : m_Area->subWindowList(QMdiArea::CreationOrder))
        if (PrimaryDataViewer* v = ViewerOf(w))
            windows.push_back(v);
    return windows;
}

void ViewHost::CloseAllViews() {
    // Freed, not closed: their view items stay in the desktop that was just stored.
    std::vector<PrimaryDataViewer*> windows = Windows();
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        std::unique_ptr<QMdiSubWindow> freed((*w)->SubWindow());
}

void ViewHost::StoreAllViews() {
    std::vector<PrimaryDataViewer*> windows = Windows();
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        (*w)->StoreDesktop();
}

bool ViewHost::OpenStoredView(KEL_TreeItem* viewItem, const ViewKind& kind) {
    if (!m_Area)
        return false;
    // The window is placed where it was stored and kept inside the area: the area must have the size that the
    // panels of the desktop being opened leave it, not the one of the desktop before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* viewer = new PrimaryDataViewer(m_Services, viewItem);
    auto* frame = new KelControl(viewer, m_Services, viewItem, kind.style, false);
    viewer->Attach(frame);
    frame->CheckViewItem(viewItem);
    AddWindow(viewer, true);
    if (m_Services.desktops)
        if (std::optional<WindowPlacement> placement = m_Services.desktops->StoredWindowPos(viewItem))
            viewer->RestorePlacement(*placement);
    Activate(viewer);
    return true;
}

} // namespace kel
