// The window of one view inside the main window's MDI area: it holds one view frame, ties it to its view item in
// the active desktop, follows the frame's caption and does the desktop's bookkeeping when it closes.
#pragma once

#include "client/views/BasePrimaryDataControl.h"

#include <QMdiSubWindow>

namespace kel {

struct WindowPlacement;

class PrimaryDataViewer : public QWidget {
    Q_OBJECT
public:
    PrimaryDataViewer(ViewServices& services, KEL_TreeItem* viewItem);

    /// Takes the frame as its only child; the caption follows the frame's from now on.
    void Attach(BasePrimaryDataControl* frame);
    BasePrimaryDataControl* Frame() const { return m_Frame; }
    KEL_TreeItem* ViewItem() const { return m_ViewItem; }
    /// The MDI window around this one.
    QMdiSubWindow* SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

    /// The caption becomes the window title and the view item's label.
    void SetCaption(const QString& caption);
    /// The activation: the frame's view takes the focus.
    void Activate();
    /// The desktop hook: placement and the view's settings into the view item.
    void StoreDesktop();
    /// Applies a stored placement in the normal state; the stored window state itself is not applied.
    void RestorePlacement(const WindowPlacement& placement);
    WindowPlacement Placement() const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    ViewServices& m_Services;
    KEL_TreeItem* m_ViewItem;
    BasePrimaryDataControl* m_Frame = nullptr;
};

} // namespace kel
