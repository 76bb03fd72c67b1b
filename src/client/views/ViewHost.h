// What the main window calls to open view windows: a view of an item in a view style, a window that the viewer
// asks for, and the stored views of a desktop. It keeps the windows in the main window's MDI area, gives the main
// window the tool bar of the active one and runs the views' idle drawing.
#pragma once

#include "client/desktops/DesktopManager.h"
#include "client/views/PrimaryDataViewer.h"
#include "client/views/ViewServices.h"

#include "tree/api/DataItems.h"

#include <QMdiArea>
#include <QPointer>

#include <vector>

namespace kel {

class ViewHost : public DesktopViews {
public:
    /// The services outlive the host; their desktop manager is set before the first view opens.
    ViewHost(QMdiArea* area, ViewServices& services);
    ~ViewHost() override;
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    /// Whether some frame can show the item in the style; a histogram (style 8) also needs numbers or truth
    /// values outside a template. With a place for it, the palette editor may derive a classification there,
    /// which `derived` receives.
    static bool CanOpenView(const KEL_TreeItem* item, int style, KEL_TreeItem* paletteEditorPlace = nullptr,
                            const KEL_DataItem** derived = nullptr);
    /// A new window with a view of the item in the style, shown and active; null (and no window) when no frame
    /// can show it that way. A histogram of numbers without a classification opens the palette editor that
    /// derives one; when the histogram does not open, that editor closes again.
    PrimaryDataViewer* OpenView(const KEL_TreeItem* item, int style);
    /// The window for a view that the viewer made (state-change code 23); writes its widget into the request.
    PrimaryDataViewer* OpenViewWindow(ViewRequest& request);

    /// The frame of the active view window, null when another window or none is active.
    BasePrimaryDataControl* ActiveFrame() const;
    /// Whether the active view accepts the item (a layer dragged onto a map); AddToActiveView puts it there.
    bool ActiveViewCanContain(const KEL_TreeItem* item) const;
    bool AddToActiveView(const KEL_TreeItem* item);

    /// The tool bar of the view in that MDI window, null for another window.
    QToolBar* ToolBarOf(QMdiSubWindow* window) const;
    PrimaryDataViewer* ViewerOf(QMdiSubWindow* window) const;
    std::vector<PrimaryDataViewer*> Windows() const;
    /// One idle pass over the views; false while one has work left.
    bool IdleUpdate() { return m_Services.idle.Run(); }

    void CloseAllViews() override;
    void StoreAllViews() override;
    bool OpenStoredView(KEL_TreeItem* viewItem, const ViewKind& kind) override;

private:
    PrimaryDataViewer* CreateNew(int style);
    /// Puts the window into the area; the first one is maximised unless it comes with a size.
    QMdiSubWindow* AddWindow(PrimaryDataViewer* viewer, bool maximiseFirst);
    void Activate(PrimaryDataViewer* viewer);

    QPointer<QMdiArea> m_Area;
    ViewServices& m_Services;
};

} // namespace kel
